// The Asian bundle's binding over stand-in bundles loaded by absolute path like the real one: the
// first interface's zone reading with its code conversion and slant correction, the second
// interface attached to an environment and read through the segmentation's line reader, the
// loaders' reports, and who releases what.
#include "fake_stages.h"
#include "log_capture.h"
#include "quneocr.h"
#include "sg_base.h"
#include "sg_subengines.h"
#include "vek_env.h"
#include "vek_asian_binding.h"
#include "vek_run_records.h"

#include "alloc/alloc_hooks.h"
#include "result/prepro_functions.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <libgen.h>

#include <cstring>
#include <string>
#include <vector>

struct vek_asian_library;
extern "C" {
vek_asian_library* vekD_load_asian_library_v1(const char* name, const char* folder);
vek_asian_library* vekD_load_asian_library_v2(const char* name, const char* folder);
vek_asian_library* vekE_load_asian_library_v2(const char* name, const char* folder, VekLogger* logger);
vek_asian_library* vekE_load_asian_library_v1(const char* name, const char* folder, VekLogger* logger);
int vekD_free_asian_library(vek_asian_library* library);
void* vekD_load_asian_ocr_v1(vek_asian_library* library, const char* path);
void* vekD_load_asian_ocr_v2(vek_asian_library* library, const char* path);
int vekD_destroy_asian_ocr(vek_asian_library* library, void* engine);
int vekD_set_env_asianocr(stt_infos* env, vek_asian_library* library, void* engine);
int vekD_reset_env_asianocr(stt_infos* env);
const char* vek_asian_get_version_number(vek_asian_library* library);
const char* vek_asian_get_sha(vek_asian_library* library);
}
int vek_asian_bundle_language(void* library, void* engine);

namespace {

int capture(void* ctx, int owner, int severity, int code, const char* text)
{
    return LogCapture::deliver(ctx, owner, severity, code, text);
}

struct Bundle {
    std::string folder, name;
    explicit Bundle(const char* path)
    {
        std::string copy = path;
        folder = dirname(copy.data());
        name = std::string(path).substr(folder.size() + 1);
    }
};

// An entry of a stand-in bundle that tests ask (the bundle must be loaded already).
template <class F>
F standIn(const char* path, const char* entry)
{
    void* b = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (!b)
        return nullptr;
    auto f = reinterpret_cast<F>(dlsym(b, entry));
    dlclose(b);
    return f;
}

bool loaded(const char* path)
{
    void* b = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (b)
        dlclose(b);
    return b != nullptr;
}

// A 1-bit page (rows of width / 8 bytes, leftmost pixel in the high bit) with vertical bars of
// `thickness` pixels over rows [top, bottom], each leaning right by `slant` pixels per row upwards.
struct Page {
    int width = 96, height = 40;
    std::vector<uint8_t> bits = std::vector<uint8_t>(size_t(96 / 8 * 40), 0);
    void set(int x, int y) { bits[size_t(y * (width / 8) + x / 8)] |= uint8_t(0x80 >> (x % 8)); }
    // The bar's extent on the page.
    std::pair<int, int> bar(int x0, int thickness, int top, int bottom, double slant)
    {
        int lo = width, hi = -1;
        for (int y = top; y <= bottom; ++y)
            for (int x = x0; x < x0 + thickness; ++x) {
                const int xs = x + int((bottom - y) * slant);
                set(xs, y);
                lo = std::min(lo, xs), hi = std::max(hi, xs);
            }
        return {lo, hi};
    }
};

struct Reading {
    int status = 0, direction = -1, italic = -1, lines = -1, count = -1;
    sOCRResult* results = nullptr;
    ~Reading() { vek_asianocr_free_results(results); }
};

Reading read(const stt_asianlib_v1* lib, void* engine, Page& page, int htype = 1)
{
    Reading r;
    r.status = vek_asianocr_do(lib, engine, nullptr, 0, 0, page.bits.data(), page.width, page.height, 0, 0,
                               page.width - 1, page.height - 1, 300, htype, &r.direction, &r.italic, &r.lines,
                               kAsianResultCapacity, &r.count, &r.results);
    return r;
}

} // namespace

TEST(AsianLibrary, CodePagesAndTheirParticulars)
{
    // Values as Windows' code pages give them (checked against Python's codecs as well).
    const struct {
        int codePage;
        uint16_t code, unicode;
    } pages[] = {
        {936, 0xD6D0, 0x4E2D}, {932, 0x82A0, 0x3042}, {949, 0xB0A1, 0xAC00}, {950, 0xA440, 0x4E00},
        {936, 0x0041, 0x0041}, // single bytes on page 1
        {936, 0x0080, 0x20AC}, // the euro sign of 936
        {932, 0xF040, 0},      // 932's user-defined area
        {932, 0x0080, 0},      {932, 0x00A0, 0}, {932, 0x00FD, 0},
        {932, 0x815F, 0xFF3C}, {950, 0xA246, 0xFFE0},
        {950, 0xC6A1, 0},      {950, 0xC740, 0}, // 950 beyond 0xC6A0
        {932, 0x8000, 0},      // a lead byte without a page
        {1252, 0x0041, 0},     // not one of the four
    };
    for (const auto& c : pages)
        EXPECT_EQ(dbcs2uni(c.codePage, c.code), c.unicode) << c.codePage << " " << std::hex << c.code;
    EXPECT_EQ(dbcs_multi(932, 0x81), 1);
    EXPECT_EQ(dbcs_multi(932, 0xA0), 0);
    EXPECT_EQ(dbcs_multi(949, 0), 1);
    EXPECT_EQ(dbcs_multi(437, 0x81), 0);

    const struct {
        int type;
        uint16_t code, unicode;
        const char* why;
    } types[] = {
        {4, 0xA3A1, 0x0021, "Korean reads every fullwidth form as ASCII"},
        {1, 0xA3A1, 0xFF01, "others keep the fullwidth !"},
        {1, 0xA3C1, 0x0041, "fullwidth letters become ASCII"},
        {1, 0xA3B0, 0x0030, "fullwidth digits become ASCII"},
        {1, 0xA1E7, 0x0024, "fullwidth $"},
        {1, 0xA3A5, 0x0025, "fullwidth %"},
        {1, 0xA1E9, 0x00A2, "fullwidth cent"},
        {3, 0x8191, 0x00A2, "fullwidth cent, 932"},
        {2, 0xA440, 0x4E00, "Big5 through type 2"},
        {5, 0xA440, 0xFFFF, "no such type"},
        {0, 0xA440, 0xFFFF, "no such type"},
    };
    for (const auto& c : types)
        EXPECT_EQ(vek_asianocr_dbcs2uni(c.type, c.code), c.unicode) << c.why;
    for (auto [type, language] : {std::pair{1, 56}, {2, 57}, {3, 37}, {4, 55}, {0, -1}, {5, -1}})
        EXPECT_EQ(vek_asian_langid(type), language);
}

TEST(AsianLibrary, LoadersReportWhatIsMissing)
{
    LogCapture log;
    VekLogger* logger = vekE_logger_create(capture, &log);
    const Bundle v1(FAKE_ASIAN_BUNDLE), incomplete(FAKE_ASIAN_INCOMPLETE), v2(FAKE_ASIAN_V2);
    VekError error(logger->clone());

    EXPECT_EQ(vekE_load_asian_library_v2("quneasian215", "/nonexistent", nullptr), nullptr);
    EXPECT_EQ(vekE_load_asian_library_v2("quneasian215", "/nonexistent", logger), nullptr);
    EXPECT_TRUE(log.has(16, "Fail to load Asian OCR V2 library."));
    EXPECT_FALSE(log.has(17)) << "a bundle that does not open has no entries to miss";
    EXPECT_TRUE(log.has(107, "Fail to load Asian OCR library (v2)."));
    EXPECT_EQ(vekD_free_asian_library(nullptr), -1);

    const struct {
        const Bundle& bundle;
        int api;
        bool loads;
        int essential, load;
        const char* why;
    } cases[] = {
        {v1, 1, false, 17, 16, "a first-interface bundle lacks the second interface"},
        {incomplete, 0, false, 65, 64, "without asian_ocr_free_clone"},
        {v2, 0, false, 65, 64, "a second-interface bundle lacks the first"},
        {v1, 0, true, 0, 0, "all ten entries"},
        {v2, 1, true, 0, 0, "the three identification entries are optional"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        log.records.clear();
        stt_asianlib_wrapper* w = vek_load_asian_library(c.api, c.bundle.name.c_str(), c.bundle.folder.c_str(), &error);
        EXPECT_EQ(w != nullptr, c.loads);
        if (!c.loads) {
            EXPECT_TRUE(log.has(c.essential, "Fail to get essential functions in Asian OCR"));
            EXPECT_TRUE(log.has(c.load, "Fail to load Asian OCR"));
        } else {
            EXPECT_EQ(vek_get_asian_library_version_v2(w), c.api);
        }
        vek_free_asian_library(w);
    }
    // The folder is made absolute: a relative one is the current folder's.
    EXPECT_EQ(vekD_load_asian_library_v1(v1.name.c_str(), "relative/folder"), nullptr);
    vekE_logger_destroy(logger);
}

// Interface 1: the zone is read line by line, the candidates come out in Unicode with their
// confidences, and the environment works with its own clone.
TEST(AsianLibrary, InterfaceOneReadsAZone)
{
    fakes::Installed stages;
    const Bundle b(FAKE_ASIAN_BUNDLE);
    vek_asian_library* library = vekD_load_asian_library_v1(b.name.c_str(), b.folder.c_str());
    ASSERT_NE(library, nullptr);
    void* engine = vekD_load_asian_ocr_v1(library, "/res/asian.dat");
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(vekD_destroy_asian_ocr(library, nullptr), -1);
    auto live = standIn<int (*)()>(FAKE_ASIAN_BUNDLE, "asian_fake_live_engines");
    auto readings = standIn<int (*)()>(FAKE_ASIAN_BUNDLE, "asian_fake_readings");
    auto answer = standIn<void (*)(int)>(FAKE_ASIAN_BUNDLE, "asian_fake_set_segment_answer");
    ASSERT_TRUE(live && readings && answer);
    const int before = live();

    stt_infos* env = vekD_create_vek(nullptr, nullptr);
    ASSERT_EQ(vekD_set_env_asianocr(env, library, engine), 0);
    EXPECT_EQ(live(), before + 1) << "the environment has its own clone";
    std::vector<uint8_t> bitmap(size_t(4) * 8, 0);
    vek_set_image(env, bitmap.data(), 8, 8, 4);
    vek_set_script(env, 1);
    void* output = nullptr;
    // The language comes from the bundle's language type; the page reader itself is a stage not
    // in the module.
    EXPECT_EQ(vekOcr(env, &output), -1);
    EXPECT_EQ(env->asian_language, 56);
    EXPECT_EQ(vek_asian_bundle_language(library, engine), 56);

    // Two upright bars: two characters on one line, read once.
    const stt_asianlib_v1* lib = vek_load_asian_library_v1(b.name.c_str(), b.folder.c_str(), nullptr);
    ASSERT_NE(lib, nullptr);
    Page page;
    page.bar(10, 3, 5, 30, 0);
    page.bar(40, 5, 5, 30, 0);
    const int first = readings();
    {
        Reading r = read(lib, engine, page);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(readings(), first + 1) << "upright lines are not read again";
        EXPECT_EQ(r.italic, 0);
        EXPECT_EQ(r.direction, 0);
        ASSERT_EQ(r.lines, 1);
        ASSERT_EQ(r.count, 2);
        const sOCRResult* e = vek_asianocr_first(r.results);
        int n = 0;
        EXPECT_EQ(vek_asianocr_ncand(e, &n), 0);
        EXPECT_EQ(n, 2);
        uint16_t code = 0;
        uint8_t confidence = 0;
        ASSERT_EQ(vek_asianocr_cand(lib, engine, e, 0, &code, &confidence), 0);
        EXPECT_EQ(code, 0x4E2D);
        EXPECT_EQ(confidence, 3000 / 4096);
        ASSERT_EQ(vek_asianocr_cand(lib, engine, e, 1, &code, &confidence), 0);
        EXPECT_EQ(code, 'A') << "fullwidth A reads as ASCII";
        EXPECT_EQ(confidence, 6);
        EXPECT_EQ(vek_asianocr_cand(lib, engine, e, 2, &code, &confidence), -1);
        uint16_t l = 0, rt = 0, t = 0, bt = 0;
        vek_asianocr_coord(e, &l, &rt, &t, &bt);
        EXPECT_EQ(std::vector<int>({l, rt, t, bt}), std::vector<int>({10, 12, 5, 31}));
        EXPECT_TRUE(vek_asianocr_word(e));
        EXPECT_FALSE(vek_asianocr_line(e));
        const sOCRResult* second = vek_asianocr_next(const_cast<sOCRResult*>(e));
        EXPECT_TRUE(vek_asianocr_line(second)) << "the last element ends the line";
        EXPECT_FALSE(vek_asianocr_underline(second));
    }
    // Vertical text reads with its direction flag; a zone with nothing on it succeeds empty; a
    // failing segmentation fails.
    {
        Page empty;
        Reading r = read(lib, engine, empty);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.lines, 0);
        EXPECT_EQ(r.count, 0);
        EXPECT_EQ(r.results, nullptr);
        answer(7);
        Reading failed = read(lib, engine, page);
        EXPECT_EQ(failed.status, -1);
        EXPECT_EQ(failed.results, nullptr);
        answer(0);
    }
    // Scores convert to confidences by 4096, at most 255.
    sOCRResult made{};
    made.ncand = 2;
    made.cand[0] = made.cand[1] = 0xD6D0;
    made.score[0] = 4096 * 300;
    made.score[1] = 8191;
    uint16_t code = 0;
    uint8_t confidence = 0;
    vek_asianocr_cand(lib, engine, &made, 0, &code, &confidence);
    EXPECT_EQ(confidence, 255);
    vek_asianocr_cand(lib, engine, &made, 1, &code, &confidence);
    EXPECT_EQ(confidence, 1);
    vek_free_asian_library_v1(const_cast<stt_asianlib_v1*>(lib));

    EXPECT_EQ(vekD_reset_env_asianocr(env), 0);
    EXPECT_EQ(live(), before) << "the clone is freed through the first interface";
    vekD_destroy_vek(env);
    EXPECT_EQ(vekD_destroy_asian_ocr(library, engine), 0);
    EXPECT_EQ(vekD_free_asian_library(library), 0);
    EXPECT_TRUE(loaded(FAKE_ASIAN_BUNDLE)) << "a first-interface bundle stays loaded";
}

// A slanted line is sheared upright and read again; the better reading stands, its characters
// marked italic and their boxes mapped back onto the slanted page.
TEST(AsianLibrary, SlantedLinesAreReadAgainUpright)
{
    const Bundle b(FAKE_ASIAN_BUNDLE);
    stt_asianlib_v1* lib = vek_load_asian_library_v1(b.name.c_str(), b.folder.c_str(), nullptr);
    ASSERT_NE(lib, nullptr);
    void* engine = vek_load_asianocr(lib, "/res/asian.dat");
    ASSERT_NE(engine, nullptr);
    auto readings = standIn<int (*)()>(FAKE_ASIAN_BUNDLE, "asian_fake_readings");
    Page page;
    const auto first = page.bar(8, 3, 4, 35, 0.25);
    const auto second = page.bar(48, 3, 4, 35, 0.25);
    const int before = readings();
    Reading r = read(lib, engine, page);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(readings(), before + 2);
    EXPECT_EQ(r.italic, 1);
    ASSERT_EQ(r.count, 2);
    ASSERT_EQ(r.lines, 1);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const sOCRResult& e = r.results[k];
        EXPECT_TRUE(e.flags & kAsianItalic);
        EXPECT_LT(e.score[0], 9000) << "the upright reading is the better one";
        // The box covers the slanted stroke on the page it came from.
        const auto extent = k == 0 ? first : second;
        EXPECT_LE(e.left, extent.first + 1);
        EXPECT_GE(e.right, extent.second - 1);
        EXPECT_GE(e.left, 0);
        EXPECT_LE(e.right, page.width);
    }
    // Vertical text keeps its first reading.
    Reading vertical = read(lib, engine, page, 2);
    EXPECT_EQ(vertical.status, 0);
    EXPECT_EQ(vek_unload_asianocr(lib, engine), 0);
    vek_free_asian_library_v1(lib);
}

// Interface 2: loading hands over the allocator hooks, the engine gets the module's despeckle and
// line removal, an environment attaches with its own clone (the fault was that attaching and
// destroying used the first interface's entries, so such an engine never attached), the
// segmentation reads a line through it, and everything is released again.
TEST(AsianLibrary, InterfaceTwoAttachesAndReadsThroughTheSegmentation)
{
    fakes::Installed stages;
    const Bundle b(FAKE_ASIAN_V2);
    LogCapture log;
    VekLogger* logger = vekE_logger_create(capture, &log);
    vek_asian_library* library = vekE_load_asian_library_v2(b.name.c_str(), b.folder.c_str(), logger);
    ASSERT_NE(library, nullptr) << "the bundle has no branch or revision text and still loads";
    EXPECT_EQ(standIn<int (*)()>(FAKE_ASIAN_V2, "asian_fake_hooks_received")(), 7);
    EXPECT_EQ(standIn<void* (*)()>(FAKE_ASIAN_V2, "asian_fake_malloc_hook")(),
              reinterpret_cast<void*>(get_redefined_malloc()));
    EXPECT_STREQ(vek_asian_get_version_number(library), "asian 2.1");
    EXPECT_EQ(vek_asian_get_sha(library), nullptr);

    void* engine = vekD_load_asian_ocr_v2(library, "/res/asian/asian.desc");
    ASSERT_NE(engine, nullptr);
    auto* table = static_cast<const prepro_functions*>(standIn<const void* (*)()>(FAKE_ASIAN_V2, "asian_fake_prepro_table")());
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->despeckl_c_mem && table->despeckl_mem && table->lrm_init_mem && table->lrm_do_horz &&
                table->lrm_do_vert && table->lrm_exit);
    EXPECT_FALSE(table->despeckl_selective || table->bi_setup || table->skbitmap_mem);
    auto live = standIn<int (*)()>(FAKE_ASIAN_V2, "asian_fake_live_engines");
    EXPECT_EQ(live(), 1);

    stt_infos* env = vekD_create_vek(nullptr, nullptr);
    ASSERT_EQ(vekD_set_env_asianocr(env, library, engine), 0);
    EXPECT_EQ(live(), 2);
    EXPECT_EQ(vek_asian_bundle_language(library, engine), 56);

    // A line through the segmentation's reader: two characters with the bundle's values, weights
    // and boxes.
    stt_segocr context;
    context.environment = env;
    context.asian_library = env->asian_library;
    context.asian_engine = env->asian_engine;
    stt_segmset settings;
    stt_param param{&context, &settings, nullptr, 300};
    std::vector<uint8_t> line(size_t(4) * 2 * 20, 0);
    line[40] = 0xFF;
    BlobList blobs;
    VekError error;
    ASSERT_EQ(vek_sg_asianocr_line(&error, &param, 0, blobs, line.data(), 20, 2, 0, 64, 0, 0, 300), 0);
    std::vector<uint16_t> codes;
    std::vector<int> weights, lefts;
    for (int k : sg::members(blobs)) {
        codes.push_back(blobs[k].alternatives[0]);
        weights.push_back(blobs[k].weight_ocr[0]);
        lefts.push_back(blobs[k].rect.x0);
    }
    EXPECT_EQ(codes, (std::vector<uint16_t>{0x4E2D, 0x6587}));
    EXPECT_EQ(weights, (std::vector<int>{int((1 - 0.9) * 255), int((1 - 0.6) * 255)}));
    EXPECT_EQ(lefts, (std::vector<int>{0, 32}));
    // The engine functions and the environment reach the bundle for the reading only.
    EXPECT_NE(standIn<const void* (*)()>(FAKE_ASIAN_V2, "asian_fake_vek_table")(), nullptr);
    EXPECT_EQ(standIn<void* (*)()>(FAKE_ASIAN_V2, "asian_fake_env_at_read")(), env);
    EXPECT_EQ(standIn<void* (*)()>(FAKE_ASIAN_V2, "asian_fake_env_now")(), nullptr);

    EXPECT_EQ(vekD_reset_env_asianocr(env), 0);
    EXPECT_EQ(live(), 1) << "the clone is closed through the second interface";
    vekD_destroy_vek(env);
    EXPECT_EQ(vekD_destroy_asian_ocr(library, engine), 0);
    EXPECT_EQ(live(), 0);
    EXPECT_EQ(vekD_free_asian_library(library), 0);
    EXPECT_FALSE(loaded(FAKE_ASIAN_V2)) << "a second-interface bundle is released";
    vekE_logger_destroy(logger);
}
