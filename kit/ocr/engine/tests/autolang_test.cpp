// Language detection over a zoned page, the alphabet character lists and the script-and-
// orientation entry, with the detection stages as fakes.
#include "container_writer.h"
#include "fake_stages.h"
#include "log_capture.h"
#include "quneocr.h"
#include "al_library.h"
#include "base/basic_exception.h"
#include "text/ProgressMonitor.h"
#include "vek_env.h"

#include <gtest/gtest.h>

#include <vector>

using namespace test_container;

extern "C" {
int vekAutoLang(stt_infos* env, int32_t* l1, uint8_t* c1, int32_t* l2, uint8_t* c2, int32_t* l3, uint8_t* c3);
int vek_get_charset_alphabet(int64_t alphabet, uint16_t* list);
int vek_recognize_alphabet_and_orientation(stt_infos* env, ALPHABET_ORIENATATION_RESULT* result, int flag);
int vek_set_alphabet(stt_infos* env, uint64_t value);
int vek_set_halftone(stt_infos* env, uint64_t value);
int vek_set_gr_filter(stt_infos* env, uint64_t value);
}

namespace {

int capture(void* ctx, int owner, int severity, int code, const char* text)
{
    return LogCapture::deliver(ctx, owner, severity, code, text);
}

// The number of allowed characters the classifier was handed last.
int g_handed = -1;
int counting_chset(const VekError*, stt_nn*, uint8_t* allowed)
{
    g_handed = 0;
    for (int c = 0; c < VEK_CHARSET_SIZE; ++c)
        g_handed += allowed[c] != 0;
    return 0;
}

int g_alphabet_seen = -1;
int detect(const VekError*, stt_param* param, ZoneList*, SideList*, CellList*, LineList*, BoxList*,
           AutoLangResult& result, stt_image*, stt_image*)
{
    fakes::note("vek_sg_autolang");
    g_alphabet_seen = param->context->alphabet;
    result.language1 = 2, result.confidence1 = 80;
    result.language2 = 3, result.confidence2 = 12;
    result.language3 = 10, result.confidence3 = 4;
    return 0;
}

int detect_decomposing(const VekError*, stt_param*, ZoneList*, SideList*, CellList*, LineList*, BoxList*, SquareList*,
                       AutoLangResult& result, stt_image*, stt_image*)
{
    fakes::note("vek_sg_autolang_pageDecomposition");
    result.language1 = 32, result.confidence1 = 70;
    return 0;
}

stt_al* ar_init(const VekError* e) { return alshinit(e); }
void ar_quit(const VekError* e, stt_al* shapes) { alshquit(e, shapes); }

VekStages detection_stages()
{
    VekStages s = fakes::all();
    s.nn_chset = counting_chset;
    s.vek_sg_autolang = detect;
    s.vek_sg_autolang_pageDecomposition = detect_decomposing;
    s.alarinit = ar_init;
    s.alarquit = ar_quit;
    return s;
}

// A zoned page with a classifier and a lexicon attached.
struct ZonedPage {
    LogCapture log;
    VekLogger* logger = nullptr;
    stt_infos* env = nullptr;
    stt_ocrenv* ocr = nullptr;
    stt_zelklex* zelklex = nullptr;
    void* lexicon = nullptr;
    std::vector<uint8_t> bitmap = std::vector<uint8_t>(size_t(8) * 100, 0);
    ZonedPage()
    {
        logger = vekE_logger_create(capture, &log);
        vekE_logger_set_level(logger, 160);
        env = vekE_create_vek(logger);
        MemoryFile file;
        file.data = container({});
        g_file = &file;
        ocr = vekD_load_ocr("d", memOpen, memClose, memRead, nullptr, nullptr);
        g_file = nullptr;
        zelklex = vekD_load_zelklex();
        lexicon = vekD_load_lex(zelklex, "x");
        vekD_set_env_ocr(env, ocr);
        vekD_set_env_lex(env, zelklex, lexicon);
        vek_set_image(env, bitmap.data(), 60, 100, 8);
    }
    ~ZonedPage()
    {
        vekD_destroy_vek(env);
        vekD_destroy_lex(zelklex, lexicon);
        vekD_free_zelklex(zelklex);
        vekD_destroy_ocr(ocr);
        vekE_logger_destroy(logger);
    }
    struct Out {
        int32_t l[3] = {-1, -1, -1};
        uint8_t c[3] = {7, 7, 7};
    };
    int run(Out& o) { return vekAutoLang(env, &o.l[0], &o.c[0], &o.l[1], &o.c[1], &o.l[2], &o.c[2]); }
};

} // namespace

TEST(AutoLang, AlphabetsWithAnImmediateAnswer)
{
    fakes::Installed stages(detection_stages());
    ZonedPage page;
    ZonedPage::Out out;
    vek_reset_layouts(page.env);
    EXPECT_EQ(page.run(out), -3); // no layout
    EXPECT_TRUE(page.log.has(0, "Autolang need page decompsition first!"));
    ASSERT_EQ(vekZones(page.env), 0);

    const struct {
        int alphabet, status, language;
        uint8_t confidence;
    } cases[] = {{2, 0, 17, 99}, {4, 0, 79, 99}, {5, 0, 55, 99}, {7, 0, 173, 99}, {8, 0, 37, 99}, {0, 0, 0, 0}};
    for (const auto& c : cases) {
        ASSERT_EQ(vek_set_alphabet(page.env, uint64_t(c.alphabet)), 0);
        stages.calls.names.clear();
        ZonedPage::Out o;
        EXPECT_EQ(page.run(o), c.status) << c.alphabet;
        EXPECT_EQ(o.l[0], c.language) << c.alphabet;
        EXPECT_EQ(o.c[0], c.confidence) << c.alphabet;
        EXPECT_EQ(o.l[1], 0);
        EXPECT_EQ(o.c[2], 0);
        EXPECT_TRUE(stages.calls.names.empty()) << "the page is not read";
    }
    EXPECT_TRUE(page.log.has(336, "no alphabet information"));
    page.env->alphabet = 10;
    EXPECT_EQ(page.run(out), -1);
    EXPECT_TRUE(page.log.has(336, "Please do auto alphabet first."));
    // Chinese detection needs the Asian script.
    page.env->alphabet = 6;
    EXPECT_EQ(page.run(out), -1);
    EXPECT_TRUE(page.log.has(336, "VEK_SCRIPT_ASIAN"));
}

TEST(AutoLang, LatinPageIsReadWithTheLatinListAndTheSettingsComeBack)
{
    fakes::Installed stages(detection_stages());
    ZonedPage page;
    ASSERT_EQ(vekZones(page.env), 0);
    ASSERT_EQ(vek_set_alphabet(page.env, 1), 0);
    const auto allowedBefore = page.env->allowed;
    const int16_t scriptBefore = page.env->script;

    ZonedPage::Out out;
    ASSERT_EQ(page.run(out), 0);
    EXPECT_EQ(out.l[0], 2);
    EXPECT_EQ(out.c[0], 80);
    EXPECT_EQ(out.l[2], 10);
    EXPECT_EQ(g_alphabet_seen, 1);
    // The Latin list: 317 entries, all below the table's end and all distinct.
    EXPECT_EQ(g_handed, 317);
    EXPECT_TRUE(stages.called("vek_sg_autolang"));
    EXPECT_TRUE(page.log.has(0, "Autolang: Finish Autolang processing."));
    EXPECT_TRUE(page.env->allowed == allowedBefore);
    EXPECT_EQ(page.env->script, scriptBefore);

    // Zones without lines: the detection decomposes the page itself.
    for (int z = page.env->zones->first; z != -1; z = page.env->zones->next(z))
        (*page.env->zones)[z].first_child = -1;
    ASSERT_EQ(page.run(out), 0);
    EXPECT_EQ(out.l[0], 32);
    EXPECT_TRUE(stages.called("vek_sg_autolang_pageDecomposition"));

    // Only graphic zones: nothing to read.
    for (int z = page.env->zones->first; z != -1; z = page.env->zones->next(z))
        (*page.env->zones)[z].type = ZONE_GRAPHIC;
    ASSERT_EQ(page.run(out), 0);
    EXPECT_EQ(out.l[0], 0);
    EXPECT_TRUE(page.log.has(336, "No text zone/tables is available for autolang."));
    EXPECT_TRUE(page.env->allowed == allowedBefore);
}

TEST(AutoLang, DetectionStageMissingIsAFailure)
{
    VekStages table = detection_stages();
    table.vek_sg_autolang = nullptr;
    fakes::Installed stages(table);
    ZonedPage page;
    ASSERT_EQ(vekZones(page.env), 0);
    ASSERT_EQ(vek_set_alphabet(page.env, 3), 0);
    const auto allowedBefore = page.env->allowed;
    ZonedPage::Out out;
    EXPECT_EQ(page.run(out), -1);
    EXPECT_TRUE(page.log.has(336, "Internal: Fail to process vek_sg_autolang()."));
    EXPECT_TRUE(page.env->allowed == allowedBefore);
}

TEST(AutoLang, AlphabetLists)
{
    std::vector<uint16_t> list(400, 0xFFFF);
    auto length = [&] {
        size_t n = 0;
        while (list[n] != 0)
            ++n;
        return n;
    };
    ASSERT_EQ(vek_get_charset_alphabet(1, list.data()), 0);
    EXPECT_EQ(length(), 317u);
    EXPECT_EQ(list[length() - 1], 0x259);
    ASSERT_EQ(vek_get_charset_alphabet(3, list.data()), 0);
    EXPECT_EQ(length(), 189u);
    EXPECT_EQ(list[0], u'0');
    EXPECT_EQ(list[10], 0xB5); // no Latin letters in the Cyrillic list
    ASSERT_EQ(vek_get_charset_alphabet(6, list.data()), 0);
    EXPECT_EQ(length(), 317u);
    std::fill(list.begin(), list.end(), 0xFFFF);
    EXPECT_EQ(vek_get_charset_alphabet(2, list.data()), -1);
    EXPECT_EQ(list[0], 0xFFFF);
    EXPECT_EQ(vek_get_charset_alphabet(1, nullptr), 0);
}

namespace {
// Slots of the script-and-orientation step: one that finds Cyrillic turned a half turn, one that
// fails with a reason, one that is stopped.
void orient(void* engine, const VekBinaryPage& page, int, common::ProgressMonitor&, ALPHABET_ORIENATATION_RESULT* records,
            int count)
{
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(page.bitmap, nullptr);
    if (count > 0)
        records[0].alphabet = 3, records[0].orientation = 2, records[0].first_confidence = 0.9;
}
void orient_failing(void*, const VekBinaryPage&, int, common::ProgressMonitor&, ALPHABET_ORIENATATION_RESULT*, int)
{
    throw common::KitError("the network gave 40 values a frame instead of 42");
}
void orient_stopped(void*, const VekBinaryPage&, int, common::ProgressMonitor&, ALPHABET_ORIENATATION_RESULT*, int)
{
    throw common::ProgressMonitorStop();
}
} // namespace

TEST(AutoLang, ScriptAndOrientationEntry)
{
    fakes::Installed stages;
    ZonedPage page;
    ALPHABET_ORIENATATION_RESULT result;
    EXPECT_EQ(vek_recognize_alphabet_and_orientation(nullptr, &result, 1), -3);
    EXPECT_EQ(vek_recognize_alphabet_and_orientation(page.env, nullptr, 1), -3);
    EXPECT_TRUE(page.log.has(0, "Allocated memory for alphabetOrientationResult"));
    page.env->auto_alphabet = 1;
    EXPECT_EQ(vek_recognize_alphabet_and_orientation(page.env, &result, 1), -3);
    EXPECT_TRUE(page.log.has(0, "set auto-alphabet and auto-orient to OFF"));
    page.env->auto_alphabet = 0;
    VekStages without = fakes::all();
    without.recognize_alphabet_and_orientation = nullptr;
    vek_stages_install(without);
    EXPECT_EQ(vek_recognize_alphabet_and_orientation(page.env, &result, 1), -1); // no engine in the module
    EXPECT_TRUE(page.log.has(0, "The alphabet and orientation engine is not available."));

    VekStages table = fakes::all();
    table.recognize_alphabet_and_orientation = orient;
    vek_stages_install(table);
    page.env->alphabet = 1;
    ASSERT_EQ(vek_recognize_alphabet_and_orientation(page.env, &result, 1), 0); // no engine attached: untouched
    EXPECT_EQ(page.env->alphabet, 1);
    page.env->alphabet_engine = std::make_shared<int>(7);
    ASSERT_EQ(vek_recognize_alphabet_and_orientation(page.env, &result, 1), 0);
    EXPECT_EQ(result.alphabet, 3);
    EXPECT_EQ(page.env->alphabet, 3);
    EXPECT_EQ(page.env->orientation, 2);

    // The step's failure is told once, here, with its reason; a stop is told as a stop.
    table.recognize_alphabet_and_orientation = orient_failing;
    vek_stages_install(table);
    page.env->alphabet = 1;
    EXPECT_EQ(vek_recognize_alphabet_and_orientation(page.env, &result, 1), -1);
    EXPECT_TRUE(page.log.has(72, "alphabet and orientation: the network gave 40 values a frame instead of 42"));
    EXPECT_EQ(page.env->alphabet, 1);
    table.recognize_alphabet_and_orientation = orient_stopped;
    vek_stages_install(table);
    EXPECT_EQ(vek_recognize_alphabet_and_orientation(page.env, &result, 1), 1);
    EXPECT_EQ(page.env->alphabet, 1);
}
