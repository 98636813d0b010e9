#include "container_writer.h"
#include "fake_stages.h"
#include "log_capture.h"
#include "ocr_resources.h"
#include "quneocr.h"
#include "al_library.h"
#include "base/basic_exception.h"
#include "text/ProgressMonitor.h"

#include <stdexcept>

#include <gtest/gtest.h>

using namespace test_container;

int do_binarize(stt_infos* env);
extern "C" {
int vekFormat(stt_infos* env);
int do_xml_output(stt_infos* env, const char* path);
int vekAutoLang(stt_infos* env, int32_t* l1, uint8_t* c1, int32_t* l2, uint8_t* c2, int32_t* l3, uint8_t* c3);
int vek_set_alphabet(stt_infos* env, uint64_t value);
int vek_set_halftone(stt_infos* env, uint64_t value);
int vek_set_gr_filter(stt_infos* env, uint64_t value);
int vek_rec(stt_infos* env, const uint8_t* bitmap, int height, int width, int maximum, int* count, uint16_t* codes,
            uint8_t* weights);
int vek_lrn_get_n_index(void* state);
int vek_get_number_of_shapes(stt_infos* env);
}

namespace {

// An environment with a logger we read, a classifier and a lexicon set attached.
struct Ready {
    LogCapture log;
    VekLogger* logger;
    stt_ocrenv* ocr;
    stt_zelklex* zelklex;
    void* lexicon;
    stt_infos* env;
    std::vector<uint8_t> bitmap = std::vector<uint8_t>(size_t(8) * 40, 0);
    void* output = nullptr;

    static int capture(void* ctx, int owner, int severity, int code, const char* text)
    {
        return LogCapture::deliver(ctx, owner, severity, code, text);
    }
    Ready()
    {
        logger = vekE_logger_create(capture, &log);
        vekE_logger_set_level(logger, 160);
        MemoryFile file;
        file.data = container({});
        g_file = &file;
        ocr = vekD_load_ocr("d", memOpen, memClose, memRead, nullptr, nullptr);
        g_file = nullptr;
        zelklex = vekD_load_zelklex();
        lexicon = vekD_load_lex(zelklex, "l");
        env = vekE_create_vek(logger);
        vekD_set_env_ocr(env, ocr);
        vekD_set_env_lex(env, zelklex, lexicon);
        vek_set_image(env, bitmap.data(), 40, 40, 8);
        uint16_t z;
        vek_set_add_zone(env, 0, 0, &z);
        vek_set_add_side(env, z, 0, 0, 40);
        vek_set_add_side(env, z, 40, 0, 40);
    }
    ~Ready()
    {
        if (output)
            vekFreeOutput(env, output);
        vekD_destroy_vek(env);
        vekD_destroy_lex(zelklex, lexicon);
        vekD_free_zelklex(zelklex);
        vekD_destroy_ocr(ocr);
        vekE_logger_destroy(logger);
    }
};

} // namespace

TEST(RecognitionDriver, RefusalsBeforeAnyStage)
{
    fakes::Installed stages;
    Ready r;
    ASSERT_EQ(vek_set_roviv_reprocessing(r.env, 1), 0);
    ASSERT_EQ(vek_set_work_depth(r.env, 0), 0);
    EXPECT_EQ(vekOcr(r.env, &r.output), -3);
    EXPECT_TRUE(r.log.has(50, "Can not enable roviv postprocessing and put work depth to 0 at the same time."));
    EXPECT_TRUE(stages.calls.names.empty());

    vek_set_roviv_reprocessing(r.env, 0);
    vekD_reset_env_lex(r.env);
    EXPECT_EQ(vekOcr(r.env, &r.output), -3);
    EXPECT_TRUE(r.log.has(51, "Decision environment is missing."));
}

TEST(RecognitionDriver, BestAccuracyTwoEndsAfterSegmentation)
{
    fakes::Installed stages;
    Ready r;
    ASSERT_EQ(vek_set_best_accuracy(r.env, 2), 0);
    ASSERT_EQ(vekOcr(r.env, &r.output), 0);
    EXPECT_NE(r.output, nullptr);
    EXPECT_FALSE(stages.called("vek_dec_text"));
    EXPECT_TRUE(stages.called("alpgquit"));
}

TEST(RecognitionDriver, StageFailuresAndStops)
{
    struct Case {
        int segmentation, decision, expected, code;
    };
    for (Case c : {Case{-1, 0, -1, 56}, Case{1, 0, 1, 0}, Case{0, -1, -1, 59}, Case{0, 1, 1, 0}}) {
        fakes::Installed stages;
        stages.calls.segmentationResult = c.segmentation;
        stages.calls.decisionResult = c.decision;
        Ready r;
        EXPECT_EQ(vekOcr(r.env, &r.output), c.expected);
        if (c.code) {
            EXPECT_TRUE(r.log.has(c.code));
        }
        EXPECT_EQ(vek_get_word_first(r.env), -3); // results dropped
        EXPECT_NE(vek_get_zone_first(r.env), -3); // zones stay
    }
}

// A re-reading step that fails, whatever it throws, is the run's failure with its text; a stop
// in it is the run's stop, as in the stages before, with no failure told. Either way the results
// and the output are dropped, and no exception leaves the exported call.
TEST(RecognitionDriver, FailedOrStoppedRereadingEndsTheRun)
{
    struct Case {
        void (*stage)(const VekError*, roviv_engine*, stt_param*, stt_image*, stt_imcolor*, ZoneList*, CellList*,
                      LineList*, WordList*, BlobList*, int, common::ProgressMonitor*, int);
        const char* told; // null: nothing
        int status;
    };
    const Case cases[] = {
        {+[](const VekError*, roviv_engine*, stt_param*, stt_image*, stt_imcolor*, ZoneList*, CellList*, LineList*,
             WordList*, BlobList*, int, common::ProgressMonitor*,
             int) { throw common::KitError("VEK line has not been registered in roviv reprocessing."); },
         "Internal: Fail to perform roviv reprocessing.VEK line has not been registered in roviv reprocessing.", -1},
        {+[](const VekError*, roviv_engine*, stt_param*, stt_image*, stt_imcolor*, ZoneList*, CellList*, LineList*,
             WordList*, BlobList*, int, common::ProgressMonitor*, int) { throw std::runtime_error("reader broke"); },
         "Internal: Fail to perform roviv reprocessing. reader broke", -1},
        {+[](const VekError*, roviv_engine*, stt_param*, stt_image*, stt_imcolor*, ZoneList*, CellList*, LineList*,
             WordList*, BlobList*, int, common::ProgressMonitor*, int) { throw common::ProgressMonitorStop(); },
         nullptr, 1},
    };
    for (const Case& c : cases) {
        VekStages table = fakes::all();
        table.vek_roviv_lines = c.stage;
        fakes::Installed stages(table);
        Ready r;
        ASSERT_EQ(vek_set_roviv_reprocessing(r.env, 1), 0);
        ASSERT_EQ(vek_set_work_depth(r.env, 40), 0);
        const std::string name = c.told ? c.told : "stop";
        EXPECT_EQ(vekOcr(r.env, &r.output), c.status) << name;
        // The whole text.
        std::vector<std::string> told;
        for (const auto& record : r.log.records)
            if (record.code == 60)
                told.push_back(record.text);
        EXPECT_EQ(told, c.told ? std::vector<std::string>{c.told} : std::vector<std::string>{}) << name;
        EXPECT_EQ(vek_get_word_first(r.env), -3) << name; // results dropped
        EXPECT_EQ(r.output, nullptr) << name;
    }
}

namespace {

enum EntryPoint { OCR, ZONES, FORMAT, XML, AUTOLANG, ONE_CHAR };

// The drivers' fakes and stand-ins for the formatting, XML, language-detection and
// one-character stages, so that every entry point below can succeed.
VekStages complete()
{
    VekStages s = fakes::all();
    s.vek_fo_style = +[](const VekError*, const VekFormatInput&, VekFormatPools*) { return 0; };
    s.do_section_detection = +[](stt_infos*) { return 0; };
    s.vek_fo_zones_distance = +[](const VekError*, SectionPool*, ColumnPool*, ZoneList*, SideList*, CellList*,
                                  LineList*) { return 0; };
    s.xml_output_format = +[](stt_infos*, const char*) { return 0; };
    s.alarinit = alshinit;
    s.alarquit = alshquit;
    s.vek_sg_autolang_pageDecomposition = +[](const VekError*, stt_param*, ZoneList*, SideList*, CellList*, LineList*,
                                              BoxList*, SquareList*, AutoLangResult&, stt_image*, stt_image*) {
        return 0;
    };
    s.vek_sg_ocr_one_char = +[](const VekError*, stt_segocr*, const uint8_t*, int, int, const uint8_t*, const uint8_t*,
                                int, int, int, int, int, int*, int*, int*, int*, int, int* count, uint16_t*, uint8_t*) {
        *count = 0;
        return 0;
    };
    return s;
}

int run(EntryPoint what, Ready& r)
{
    switch (what) {
    case OCR:
        return vekOcr(r.env, &r.output);
    case ZONES:
        return vekZones(r.env);
    case FORMAT:
    case XML: {
        int status = vekOcr(r.env, &r.output);
        if (status == 0)
            status = vekFormat(r.env);
        if (status == 0 && what == XML)
            status = do_xml_output(r.env, "/nonexistent/page.xml");
        return status;
    }
    case AUTOLANG: {
        vek_set_alphabet(r.env, 1);
        int32_t l1, l2, l3;
        uint8_t c1, c2, c3;
        return vekAutoLang(r.env, &l1, &c1, &l2, &c2, &l3, &c3);
    }
    case ONE_CHAR: {
        uint8_t bitmap[4 * 8] = {};
        int count = 0;
        uint16_t codes[4];
        uint8_t weights[4];
        return vek_rec(r.env, bitmap, 8, 8, 4, &count, codes, weights);
    }
    }
    return 0;
}

} // namespace

// Every stage of another part of the engine is reached through the seam; with its entry empty
// the entry point that needs it fails with a logged error, never calls through null.
TEST(StageSeam, MissingStageIsALoggedFailureNotACrash)
{
    for (EntryPoint what : {OCR, ZONES, FORMAT, XML, AUTOLANG, ONE_CHAR}) {
        fakes::Installed stages(complete());
        Ready r;
        EXPECT_EQ(run(what, r), 0) << "with every stage present, run " << what;
    }
    struct Entry {
        const char* name;
        void (*clear)(VekStages&);
        EntryPoint run;
        int code;              // the error the entry point reports
        const char* fragment;  // in that error's text
    };
#define CLEAR(f) [](VekStages& s) { s.f = nullptr; }
    const Entry entries[] = {
        {"vek_sg_ocr", CLEAR(vek_sg_ocr), OCR, 1, "segmentation stage (vek_sg_ocr)"},
        {"vek_dec_text", CLEAR(vek_dec_text), OCR, 1, "(vek_dec_text) is not available"},
        {"vek_sg_add_links", CLEAR(vek_sg_add_links), OCR, 1, "(vek_sg_add_links) is not available"},
        {"alpginit", CLEAR(alpginit), OCR, 1, "(alpginit) is not available"},
        {"nn_chset", CLEAR(nn_chset), OCR, 1, "(nn_chset) is not available"},
        {"vek_zn_zones_ext2in", CLEAR(vek_zn_zones_ext2in), OCR, 1, "(vek_zn_zones_ext2in) is not available"},
        {"vek_gr_prepro", CLEAR(vek_gr_prepro), OCR, 1, "(vek_gr_prepro) is not available"},
        {"vek_zn_texts", CLEAR(vek_zn_texts), ZONES, 1, "(vek_zn_texts) is not available"},
        {"vek_zn_zones_in2ext", CLEAR(vek_zn_zones_in2ext), ZONES, 1, "(vek_zn_zones_in2ext) is not available"},
        {"vek_fo_style", CLEAR(vek_fo_style), FORMAT, 145, "Fail to perform formatting."},
        {"do_section_detection", CLEAR(do_section_detection), FORMAT, 145, "Fail to perform formatting."},
        {"xml_output_format", CLEAR(xml_output_format), XML, 151, "Fail to output format xml."},
        {"vek_sg_autolang_pageDecomposition", CLEAR(vek_sg_autolang_pageDecomposition), AUTOLANG, 336,
         "Internal: Fail to process vek_sg_autolang_pageDecomposition()."},
        {"alarinit", CLEAR(alarinit), AUTOLANG, 1025, ""},
        {"vek_sg_ocr_one_char", CLEAR(vek_sg_ocr_one_char), ONE_CHAR, 56, "Internal: Fail to perform OCR processing."},
    };
#undef CLEAR
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        VekStages s = complete();
        e.clear(s);
        fakes::Installed stages(s);
        Ready r;
        EXPECT_LT(run(e.run, r), 0); // an output block made before the failing stage stays the host's
        EXPECT_TRUE(r.log.has(e.code, e.fragment));
    }
}

// The module as it ships today: binarization, page graphics and zoning are in; recognition and
// the rest answer that their stage is missing.
TEST(StageSeam, ShippedTableReportsTheStagesItLacks)
{
    fakes::Installed stages(vek_stages_default());
    LogCapture log;
    VekLogger* handle = vekE_logger_create(&LogCapture::deliver, &log);
    stt_infos* env = vekE_create_vek(handle);
    ASSERT_NE(env, nullptr);
    std::vector<uint8_t> bitmap(size_t(8) * 40, 0);
    ASSERT_EQ(vek_set_image(env, bitmap.data(), 40, 40, 8), 0);
    ASSERT_EQ(vek_set_halftone(env, 0), 0);
    ASSERT_EQ(vek_set_gr_filter(env, 0), 0);
    EXPECT_EQ(vekZones(env), 0); // a blank page has no zone
    uint16_t count = 1;
    EXPECT_EQ(vek_get_nb_zones(env, &count), 0);
    EXPECT_EQ(count, 0);
    void* output = nullptr;
    EXPECT_EQ(vekOcr(env, &output), -3); // no classifier can be attached without the classifier stage
    EXPECT_EQ(output, nullptr);
    EXPECT_EQ(vek_lrn_get_n_index(nullptr), -1);
    EXPECT_EQ(vek_get_number_of_shapes(env), 0); // the shape library is shipped: empty, not missing
    EXPECT_EQ(vekD_destroy_vek(env), 0);
    vekE_logger_destroy(handle);
}

TEST(AsianPath, WithoutTheLibraryTheSubEngineIsReportedMissing)
{
    fakes::Installed stages;
    Ready r;
    ASSERT_EQ(vek_set_script(r.env, 1), 0);
    EXPECT_EQ(vekOcr(r.env, &r.output), -3);
    EXPECT_TRUE(r.log.has(98, "asianocr environment is missing."));
    EXPECT_TRUE(r.log.has(97, "Cannot retrieve the asian language from the resource."));
    EXPECT_FALSE(stages.called("vek_sg_ocr"));
}

TEST(ArabicPath, WithoutItsReaderTheRunFails)
{
    fakes::Installed stages;
    Ready r;
    ASSERT_EQ(vek_set_script(r.env, 3), 0);
    EXPECT_EQ(vekOcr(r.env, &r.output), -1);
    EXPECT_TRUE(r.log.has(130, "Internal: Fail to perform Arabic OCR."));
}

namespace {
struct Rows {
    int width;
    static int read(void* ctx, int, unsigned char* out)
    {
        std::memset(out, 200, size_t(static_cast<Rows*>(ctx)->width));
        return 0;
    }
};
} // namespace

TEST(Binarization, EnlargementKeepsCoordinatesInSixteenBits)
{
    struct Case {
        int width, height, dpi;
        int workingDpi, workingWidth;
        bool capped;
    };
    // 150 dpi becomes 290; 100 dpi becomes 200; a page that would pass 32767 pixels is capped.
    for (Case c : {Case{300, 20, 150, 290, 580, false}, Case{300, 20, 100, 200, 600, false},
                   Case{20000, 20, 100, 163, 32600, true}}) {
        fakes::Installed stages;
        Ready r;
        Rows rows{c.width};
        ASSERT_EQ(vek_set_resolution(r.env, uint64_t(c.dpi)), 0);
        ASSERT_EQ(vek_set_image_grey(r.env, Rows::read, &rows, uint64_t(c.width), uint64_t(c.height)), 0);
        ASSERT_EQ(do_binarize(r.env), 0);
        EXPECT_EQ(r.env->resolution, c.workingDpi);
        EXPECT_EQ(r.env->width, c.workingWidth);
        EXPECT_LE(r.env->width, VEK_MAX_COORDINATE);
        EXPECT_EQ(r.env->bytes_per_row, (c.workingWidth + 31) / 32 * 4);
        EXPECT_EQ(r.log.has(0, "Enlargement capped"), c.capped);
    }
}

// A caller whose new page is refused may free the old one; the engine must not read it again.
TEST(Binarization, ARefusedPageLetsGoOfThePageBeforeIt)
{
    struct Case {
        const char* what;
        int (*refuse)(stt_infos*);
    };
    const Case cases[] = {
        {"rows beyond the maximum",
         [](stt_infos* e) { return vek_set_image_grey(e, Rows::read, nullptr, 40000, 10); }},
        {"bitmap beyond the maximum", [](stt_infos* e) { return vek_set_image(e, nullptr, 40000, 10, 5000); }},
        {"bitmap with a short byte width", [](stt_infos* e) { return vek_set_image(e, nullptr, 100, 10, 4); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fakes::Installed stages;
        Ready r;
        Rows rows{100};
        ASSERT_EQ(vek_set_image_grey(r.env, Rows::read, &rows, 100, 10), 0);
        EXPECT_EQ(c.refuse(r.env), -3);
        EXPECT_EQ(r.env->row_reader, nullptr);
        EXPECT_EQ(r.env->row_reader_context, nullptr);
        EXPECT_EQ(r.env->bitmap, nullptr);
        EXPECT_NE(vekZones(r.env), 0);
    }
}

TEST(Binarization, DarkPageIsNotEnlargedAndStopReleases)
{
    fakes::Installed stages;
    stages.calls.blackLevel = 60;
    Ready r;
    Rows rows{100};
    vek_set_resolution(r.env, 150);
    vek_set_image_grey(r.env, Rows::read, &rows, 100, 10);
    ASSERT_EQ(do_binarize(r.env), 0);
    EXPECT_EQ(r.env->resolution, 150);

    vek_set_image_grey(r.env, Rows::read, &rows, 100, 10);
    vekD_set_status_report(r.env, [](void*, int, int, int) { return -1; }, nullptr);
    EXPECT_EQ(do_binarize(r.env), 1);
    EXPECT_EQ(r.env->grey, nullptr);
    EXPECT_EQ(r.env->bitmap, nullptr);
}
