// The classic engine's wrappers over the flat interface, with the tiny line model: loading with
// the injected pre-processing, rectangles at and past the page's edges, a model asking for a
// step the injected table lacks, 16-bit character sets, the function-table binder, the path
// utilities, the injected functions' refusals, the stage table's recurrent entries, Arabic zones into
// the classic lists and the re-reading step's whole-page reading over the module's holders.
#include "vek_rnnocr.h"
#include "rereading.h"

#include "single_line_segmentor.h"
#include "roviv_text.h"
#include "tiny_model.h"

#include "alloc/alloc_hooks.h"
#include "base/basic_exception.h"
#include "result/prepro_functions.h"
#include "vek_logger.h"
#include "vek_stages.h"
#include "sg_subengines.h"
#include "segment_pages.h"
#include "vek_env.h"
#include "text/AllFontMetrics.h"
#include "zn_records.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

namespace fs = boost::filesystem;

extern "C" {
struct stt_hqocrlib;
stt_hqocrlib* load_roviv_library(const char*, const void*, VekLogger*);
roviv_engine* load_roviv(stt_hqocrlib* library, const char* path);
int destroy_roviv(stt_hqocrlib* library, roviv_engine* engine);
int free_roviv_library(stt_hqocrlib* library);
}

namespace
{

using roviv_test::text_of;

// The classic engine's records with one zone over `rect`, for a reading to be put in.
struct OneZone {
    explicit OneZone(const vek_rect& rect)
    {
        z = zones.insert(-2);
        zones[z] = stt_zone {};
        zones[z].rect = rect;
    }
    ZoneList zones;
    LineList lines;
    WordList words;
    BlobList blobs;
    int z = -1;
};

// A page with the tiny model's bars, in the given format: rows of `row_bytes` bytes, followed
// by nothing (so that a read past a row's end is seen by the address checker).
struct Page {
    int width = 0, height = 0, row_bytes = 0;
    std::vector<unsigned char> bytes;
};

Page page_of(int type, int margin, int padding)
{
    const common::BasicImage bars = tiny::bars_line(3);
    Page p;
    p.width = bars.width() + 2 * margin;
    p.height = bars.height() + 2 * margin;
    const int bpp = type == 3 ? 3 : 1;
    p.row_bytes = (type == 1 ? (p.width + 7) / 8 : p.width * bpp) + padding;
    p.bytes.assign(size_t(p.row_bytes) * size_t(p.height), type == 1 ? 0 : 255);
    for (int y = 0; y < bars.height(); ++y)
        for (int x = 0; x < bars.width(); ++x) {
            if (!bars.get_pixel(x, y))
                continue;
            const int px = x + margin, py = y + margin;
            unsigned char* row = p.bytes.data() + size_t(py) * size_t(p.row_bytes);
            if (type == 1)
                row[px / 8] |= uint8_t(0x80 >> (px % 8));
            else
                std::memset(row + px * bpp, 0, size_t(bpp));
        }
    return p;
}

class Wrappers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path()
            / ("qune-vek-rnnocr-" + std::to_string(getpid()) + "-"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        folder_text = folder.string();
        paths[0] = folder_text.c_str();
        result = roviv_create_ocr_result();
    }
    void TearDown() override
    {
        roviv_delete_ocr_result(result);
        if (engine)
            vek_rnnocr_close(engine);
        fs::remove_all(folder);
    }
    template <class Tweak> void load(Tweak tweak)
    {
        const tiny::Files files = tiny::write_model(folder, "tiny", [&](ocr::DUVIZAZivezo& s) {
            s.segmentor.reset(new ocr::SingleLineSegmentor());
            s.remove_horizontal_lines = true;
            s.remove_vertical_lines = false;
            tweak(s);
        });
        model = files.model.string();
        ASSERT_EQ(vek_rnnocr_load(&engine, model.c_str(), paths, paths + 1, nullptr), 0)
            << (engine ? roviv_get_last_error(engine) : "no handle");
    }
    void load()
    {
        load([](ocr::DUVIZAZivezo&) {});
    }

    fs::path folder;
    std::string folder_text, model;
    const char* paths[1] = {};
    roviv_engine* engine = nullptr;
    roviv_ocr_result* result = nullptr;
};

TEST_F(Wrappers, LoadingInstallsTheModulesOwnPreprocessingWithoutSkewDeskewOrColourToGrey)
{
    load();
    const prepro_functions* t = PreproInstance::get_global();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->prepro_redefine_malloc, nullptr);
    EXPECT_EQ(t->prepro_redefine_gpu_free, nullptr);
    EXPECT_NE(t->bi_setup, nullptr);
    EXPECT_NE(t->bi_gradl_do_with_resolution, nullptr);
    EXPECT_NE(t->lrm_init_mem, nullptr);
    EXPECT_NE(t->bicubic_rgb, nullptr);
    EXPECT_EQ(t->skbitmap_mem, nullptr);
    EXPECT_EQ(t->skrotbmp_mem, nullptr);
    EXPECT_EQ(t->sk_color_mem, nullptr);
    EXPECT_EQ(t->skrotdim, nullptr);
    EXPECT_EQ(t->skrotimg_bg_mem, nullptr);
    EXPECT_EQ(t->bi_color2greybuf, nullptr);
}

// Rectangles are brought inside the page whatever side sticks out: the engine reads the same
// page, and nothing is read outside the caller's buffer (the address checker sees the rows'
// ends). Grey and colour rows longer than the width are packed before the engine sees them.
TEST_F(Wrappers, RectanglesAtAndPastThePagesEdgesReadThePage)
{
    load();
    struct Case {
        const char* what;
        int type, padding, left_out, right_out, top_out, bottom_out;
    };
    const Case cases[] = {
        { "black and white, exact", 1, 0, 0, 0, 0, 0 },
        { "black and white, every side out", 1, 0, 7, 500, 3, 9 },
        { "black and white, padded rows, left and top out", 1, 3, 40, 0, 20, 0 },
        { "grey, every side out", 2, 0, 5, 100, 5, 100 },
        { "grey, padded rows", 2, 13, 0, 1, 0, 1 },
        { "colour, padded rows, every side out", 3, 5, 2, 2, 2, 2 },
        // A rectangle inside the page: the engine binarizes a view narrower than the page's rows.
        { "grey, a zone inside the page", 2, 0, -3, -3, -2, -2 },
        { "colour, a zone inside the page", 3, 4, -5, -4, -1, -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Page p = page_of(c.type, 6, c.padding);
        ASSERT_EQ(vek_rnnocr_read(engine, result, p.bytes.data(), p.width, p.height, p.row_bytes, c.type, 300, 300,
                      -c.left_out, p.width + c.right_out, -c.top_out, p.height + c.bottom_out, nullptr),
            0)
            << roviv_get_last_error(engine);
        EXPECT_EQ(text_of(result), L"\u00C9\u00C9\u00C9");
        roviv_box page_box {};
        ASSERT_EQ(roviv_get_bbox_page(result, 0, &page_box), 0);
        EXPECT_DOUBLE_EQ(page_box.left, 0);
        EXPECT_DOUBLE_EQ(page_box.top, 0);
        EXPECT_DOUBLE_EQ(page_box.right, p.width);
        EXPECT_DOUBLE_EQ(page_box.bottom, p.height);
    }
}

TEST_F(Wrappers, RefusedReadsLeaveTheResultHolderUntouched)
{
    load();
    Page p = page_of(2, 0, 0);
    Page bw = page_of(1, 0, 0);
    struct Case {
        const char* what;
        unsigned char* page;
        int type, row_bytes, left, right, top, bottom;
    };
    const Case cases[] = {
        { "type 4", p.bytes.data(), 4, p.row_bytes, 0, p.width, 0, p.height },
        { "type 0", p.bytes.data(), 0, p.row_bytes, 0, p.width, 0, p.height },
        { "rectangle right of the page", p.bytes.data(), 2, p.row_bytes, p.width, p.width + 10, 0, p.height },
        { "rectangle above the page", p.bytes.data(), 2, p.row_bytes, 0, p.width, -20, 0 },
        { "empty rectangle", p.bytes.data(), 2, p.row_bytes, 10, 10, 0, p.height },
        { "grey rows shorter than the width", p.bytes.data(), 2, p.width - 1, 0, p.width, 0, p.height },
        { "colour rows shorter than three bytes a pixel", p.bytes.data(), 3, p.width * 2, 0, p.width, 0, p.height },
        { "no buffer", nullptr, 2, p.row_bytes, 0, p.width, 0, p.height },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_LT(vek_rnnocr_read(engine, result, c.page, p.width, p.height, c.row_bytes, c.type, 300, 300,
                      c.left, c.right, c.top, c.bottom, nullptr),
            0);
        EXPECT_EQ(roviv_get_first_page(result), -1);
    }
    // One-line reads with a rectangle: the same correction.
    EXPECT_LT(vek_rnnocr_read_one_line_with_box(engine, result, bw.bytes.data(), nullptr, bw.width, bw.height,
                  bw.row_bytes, 300, 300, bw.width, bw.width + 5, 0, bw.height, nullptr),
        0);
    EXPECT_EQ(roviv_get_first_page(result), -1);
    ASSERT_EQ(vek_rnnocr_read_one_line_with_box(engine, result, bw.bytes.data(), nullptr, bw.width, bw.height,
                  bw.row_bytes, 300, 300, -4, bw.width + 50, -1, bw.height + 2, nullptr),
        0)
        << roviv_get_last_error(engine);
    EXPECT_EQ(text_of(result), L"\u00C9\u00C9\u00C9");
}

// A model whose settings ask for a step the injected table does not hold: a clear failure
// with the engine's text, never a call through an empty entry.
TEST_F(Wrappers, AModelAskingForDeskewFailsWithAClearError)
{
    load([](ocr::DUVIZAZivezo& s) { s.deskew_image = true; });
    for (int type : { 1, 2, 3 }) {
        SCOPED_TRACE(type);
        Page p = page_of(type, 4, 0);
        const int status = vek_rnnocr_read(engine, result, p.bytes.data(), p.width, p.height, p.row_bytes, type, 300,
            300, 0, p.width, 0, p.height, nullptr);
        EXPECT_LT(status, 0);
        EXPECT_EQ(std::string(roviv_get_last_error(engine)).rfind("error, deskew in vek", 0), 0u)
            << roviv_get_last_error(engine);
        EXPECT_EQ(roviv_get_first_page(result), -1);
    }
}

TEST_F(Wrappers, AScaledPageIsResampledWithTheModulesOwnCode)
{
    load([](ocr::DUVIZAZivezo& s) {
        s.change_image_size = true;
        s.scale_factor = 2.0;
    });
    Page p = page_of(2, 4, 0);
    ASSERT_EQ(vek_rnnocr_read(engine, result, p.bytes.data(), p.width, p.height, p.row_bytes, 2, 300, 300, 0, p.width,
                  0, p.height, nullptr),
        0)
        << roviv_get_last_error(engine);
    EXPECT_EQ(text_of(result), L"\u00C9\u00C9\u00C9");
}

TEST_F(Wrappers, LanguagesAndCharacterSets)
{
    load();
    // An engine without a language list answers its main language (English, 1) alone; no handle
    // answers none.
    ASSERT_EQ(roviv_get_nb_languages(engine), 1);
    for (int code : { 0, 2, 9, 173, 174, 300, -1 })
        EXPECT_EQ(vek_rnnocr_is_this_language_set(engine, code), 0) << code;
    EXPECT_EQ(vek_rnnocr_is_this_language_set(engine, 1), 1);
    EXPECT_EQ(vek_rnnocr_is_this_language_set(nullptr, 1), 0);

    // "E" then a surrogate pair: each unit becomes a character of its own. É is then out of the
    // set and its letter without the accent is in it, so the bars read as E.
    const char16_t set[] = { u'E', char16_t(0xD83D), char16_t(0xDE00), 0 };
    ASSERT_EQ(vek_rnnocr_set_character_set(engine, set), 0) << roviv_get_last_error(engine);
    Page p = page_of(1, 0, 0);
    ASSERT_EQ(vek_rnnocr_read_one_line(engine, result, p.bytes.data(), nullptr, p.width, p.height, p.row_bytes, 300,
                  300, nullptr),
        0)
        << roviv_get_last_error(engine);
    EXPECT_EQ(text_of(result), L"EEE");
    EXPECT_LT(vek_rnnocr_set_character_set(nullptr, set), 0);

    // Latin re-processing without a classic environment is refused, not reported as done.
    EXPECT_LT(vek_rnnocr_set_vek_engine_for_reprocessing(engine, nullptr), 0);
    EXPECT_NE(std::string(roviv_get_last_error(engine)).find("classic engine environment"), std::string::npos)
        << roviv_get_last_error(engine);
    EXPECT_EQ(vek_rnnocr_set_latin_reprocessing(engine, 1), 0);
    EXPECT_EQ(roviv_has_latin_reprocessing(engine), 0); // no Latin engine to re-read with
}

TEST(VekFunctionsBinder, FillsTheBindersSlotsAndKeepsTheOthers)
{
    VEK_functions table {};
    auto* const sentinel = reinterpret_cast<int (*)(stt_infos*, uint64_t)>(0x1234);
    table.vek_set_script = sentinel;
    table.vek_set_debug_segmentation = sentinel;
    table.vek_set_gr_filter = sentinel;
    table.vekD_set_status_report = reinterpret_cast<decltype(table.vekD_set_status_report)>(0x1234);
    table.vek_set_image_add_grey = reinterpret_cast<decltype(table.vek_set_image_add_grey)>(0x1234);
    table.vekD_load_asian_library_v2 = reinterpret_cast<decltype(table.vekD_load_asian_library_v2)>(0x1234);
    vek_set_vek_functions(&table, nullptr);
    EXPECT_EQ(table.vek_set_script, sentinel);
    EXPECT_EQ(table.vek_set_debug_segmentation, sentinel);
    EXPECT_EQ(table.vek_set_gr_filter, sentinel);
    EXPECT_EQ(reinterpret_cast<void*>(table.vekD_set_status_report), reinterpret_cast<void*>(0x1234));
    EXPECT_EQ(reinterpret_cast<void*>(table.vek_set_image_add_grey), reinterpret_cast<void*>(0x1234));
    EXPECT_EQ(reinterpret_cast<void*>(table.vekD_load_asian_library_v2), reinterpret_cast<void*>(0x1234));
    // Bound: the module's own functions (no lookup by name).
    EXPECT_NE(table.vekD_load_ocr, nullptr);
    EXPECT_NE(table.vekD_clone_vek, nullptr);
    EXPECT_NE(table.vekOcr, nullptr);
    EXPECT_NE(table.vek_read_alternative, nullptr);
    EXPECT_NE(table.vek_set_inverted_text, nullptr);
    EXPECT_NE(table.vek_set_page_analysis_favors_images_over_text, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(table.load_roviv), reinterpret_cast<void*>(&load_roviv));
    // Left alone: the Asian sub-engine's slots and the status report (only the loader binds them).
    VEK_functions fresh {};
    vek_set_vek_functions(&fresh, nullptr);
    EXPECT_EQ(fresh.vekD_set_env_asianocr, nullptr);
    EXPECT_EQ(fresh.vekD_destroy_asian_ocr, nullptr);
    EXPECT_EQ(fresh.vekD_set_status_report, nullptr);
    vek_set_vek_functions(nullptr, nullptr);
}

TEST(VekPathUtilities, SplitAtTheLastSeparatorOfEitherKind)
{
    struct Case {
        const char* path;
        const char* directory;
        const char* name;
    };
    const Case cases[] = {
        { "/a/b\\c.rnn", "/a/b\\", "c.rnn" },
        { "a\\b/c", "a\\b/", "c" },
        { "model.rnn", "", "model.rnn" },
        { "/models/", "/models/", "" },
        { "", "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        char* directory = nullptr;
        char* name = nullptr;
        ASSERT_EQ(split_file_path(c.path, &directory, &name), 0);
        EXPECT_STREQ(directory, c.directory);
        EXPECT_STREQ(name, c.name);
        free_with_hook(directory);
        free_with_hook(name);
    }
    char* directory = nullptr;
    char* name = nullptr;
    EXPECT_EQ(split_file_path(nullptr, &directory, &name), -1);
    EXPECT_EQ(directory, nullptr);

    const char* text = "a.b.c";
    EXPECT_EQ(search_last_occurence(text, "."), text + 3);
    EXPECT_EQ(search_last_occurence(text, "xyz"), nullptr);
    EXPECT_EQ(search_last_occurence("", "."), nullptr);
    EXPECT_EQ(search_last_occurence(nullptr, "."), nullptr);

    EXPECT_EQ(file_exists("/"), 1);
    EXPECT_EQ(file_exists("/no/such/qune/file"), 0);
    EXPECT_EQ(file_exists(nullptr), 0);
}

// The injected functions check the caller's geometry before they touch a byte.
TEST(InjectedPreprocessing, RefusesGeometryOutsideTheBuffers)
{
    const prepro_functions t = vek_rnnocr_prepro_table();
    std::vector<unsigned char> bits(8 * 16, 0), grey(16 * 16, 255), out(64 * 64, 0);
    EXPECT_EQ(t.despeckl_mem(nullptr, 16, 64, 8, 3), -1);
    EXPECT_EQ(t.despeckl_mem(bits.data(), 16, 64, 7, 3), -1); // rows shorter than the width
    EXPECT_EQ(t.despeckl_mem(bits.data(), 16, 64, 8, 3), 0);
    EXPECT_EQ(t.despeckl_c_mem(bits.data(), -1, 64, 8, 3, 1), -1);
    EXPECT_EQ(t.bilinear_grey(grey.data(), 16, 16, 15, out.data(), 32, 32, 32), -1);
    EXPECT_EQ(t.bilinear_grey(grey.data(), 16, 16, 16, out.data(), 32, 32, 32), 0);
    EXPECT_EQ(t.bicubic_rgb(grey.data(), 4, 16, 16, out.data(), 8, 8, 24), -1); // source rows hold 5 pixels
    EXPECT_EQ(t.bilinear_bitonal(bits.data(), 16, 64, 7, out.data(), 8, 32, 4), -1);
    EXPECT_EQ(t.bi_gradl_do(nullptr, nullptr, 1, 16, 0, 16, 0, 16, out.data()), -1);
    stt_lrmcontext* r = t.lrm_init_mem(bits.data(), 16, 64, 8);
    ASSERT_NE(r, nullptr);
    r->zone_x1 = 65; // past the width
    EXPECT_EQ(t.lrm_do_horz(r), -1);
    r->zone_x1 = 64;
    r->vert_max_gap = -1;
    EXPECT_EQ(t.lrm_do_vert(r), -1);
    EXPECT_EQ(t.lrm_exit(r), 0);
    EXPECT_EQ(t.lrm_init_mem(bits.data(), 16, 64, 4), nullptr);
    EXPECT_EQ(t.bi_upset(nullptr), -1);
}

// Arabic zones through the same engine: a zone bitmap read between its edges, its score, and a
// model that is not there told as such.
TEST_F(Wrappers, ArabicZonesAreReadScoredAndAMissingModelIsTold)
{
    load();
    roviv_engine* other = nullptr;
    try {
        vek_arabicocr_load(&other, (folder / "arabic.rnn").c_str(), paths, paths + 1, nullptr);
        FAIL() << "loaded";
    } catch (const common::KitError& e) {
        const std::string text = e.what();
        EXPECT_EQ(text.rfind("Couldn't load rnn engine. ", 0), 0u) << text;
        EXPECT_NE(text.find("arabic.rnn"), std::string::npos) << text;
    }
    vek_rnnocr_close(other);

    // The bars start 16 px into the bitmap's first bytes: the zone's left edge is inside them.
    Page p = page_of(1, 8, 0);
    ASSERT_EQ(p.width % 8, 0);
    EXPECT_EQ(vek_arabicocr_do(engine, p.bytes.data(), p.height, 0, 0, 8, result), -1); // no row length
    ASSERT_EQ(vek_arabicocr_do(engine, p.bytes.data(), p.height, p.row_bytes, 3, p.width, result), 0)
        << roviv_get_last_error(engine);
    EXPECT_EQ(text_of(result), L"\u00C9\u00C9\u00C9");
    int count = -1, sum = -1;
    ASSERT_EQ(vek_arabicocr_score(result, &count, &sum), 0);
    EXPECT_EQ(count, 3);
    EXPECT_GE(sum, 0);
    EXPECT_LT(sum, 3 * 128); // confident bars
    roviv_ocr_result* empty = roviv_create_ocr_result();
    ASSERT_EQ(vek_arabicocr_score(empty, &count, &sum), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(sum, 0);
    roviv_delete_ocr_result(empty);
}

// An Arabic zone's reading into the classic lists: lines, words and characters under the zone,
// moved by the offsets, with the reading's texts and confidences; a zone too small for the
// reading stops at its first line with the logged code; an empty result adds nothing.
TEST_F(Wrappers, ArabicReadingsBecomeTheZonesLinesWordsAndCharacters)
{
    load();
    Page p = page_of(1, 8, 0);
    ASSERT_EQ(vek_arabicocr_do(engine, p.bytes.data(), p.height, p.row_bytes, 0, p.width, result), 0)
        << roviv_get_last_error(engine);
    struct Case {
        const char* what;
        vek_rect zone;
        int answer;
        const char* logged; // "" nothing
    };
    const int W = p.width, H = p.height;
    const std::vector<Case> cases = {
        { "a zone holding the reading", { 100, int16_t(100 + W), 50, int16_t(50 + H) }, 0, "" },
        { "a zone too small for the line", { 100, int16_t(100 + W / 2), 50, int16_t(50 + H) }, -1,
            "Internal Error: 0x1ad0,192,0x0015" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto logger = std::make_shared<VekLoggerFomrString>(160, 0, 1);
        VekError error(logger);
        OneZone zone(c.zone);
        auto& [zones, lines, words, blobs, z] = zone;
        EXPECT_EQ(vek_arabicocr_get(&error, nullptr, 0, result, 0, 1, 100, 50, z, zones, lines, words, blobs),
            c.answer);
        EXPECT_NE(logger->get_last_line().find(c.logged), std::string::npos) << logger->get_last_line();
        if (c.answer != 0) {
            EXPECT_EQ(lines.count, 0);
            EXPECT_EQ(zones[z].first_child, -1);
            continue;
        }
        ASSERT_EQ(zones[z].nb_lines, 1);
        const int l = zones[z].first_child;
        EXPECT_EQ(lines[l].parent, z);
        std::u16string text;
        int n = 0;
        for (int w = lines[l].first_word; w != -1; w = words[w].next_in_line) {
            EXPECT_EQ(words[w].line, l);
            for (int b = words[w].first_blob; b != -1; b = blobs[b].next_in_word, ++n) {
                const sblob& B = blobs[b];
                text += char16_t(B.alternatives[0]);
                EXPECT_EQ(B.word, w);
                // Inside the zone, and confident bars: a low weight.
                EXPECT_GE(B.rect.x0, 100);
                EXPECT_LE(B.rect.x1, 100 + W);
                EXPECT_LT(B.weight_ocr[0], 128);
                EXPECT_EQ(B.fcolor, 1);
                EXPECT_EQ(B.bcolor, 0);
                EXPECT_EQ(B.dir, 0); // the reading runs left to right
            }
        }
        EXPECT_EQ(text, u"\u00C9\u00C9\u00C9");
        int count = 0, sum = 0;
        ASSERT_EQ(vek_arabicocr_score(result, &count, &sum), 0);
        EXPECT_EQ(n, count);
    }
    // An empty result adds nothing.
    roviv_ocr_result* empty = roviv_create_ocr_result();
    OneZone zone(vek_rect { 0, 1000, 0, 1000 });
    auto& [zones, lines, words, blobs, z] = zone;
    EXPECT_EQ(vek_arabicocr_get(nullptr, nullptr, 0, empty, 0, 0, 0, 0, z, zones, lines, words, blobs), 0);
    EXPECT_EQ(lines.count, 0);
    roviv_delete_ocr_result(empty);
}

// A line of three bars read by a model whose ink is an Arabic letter, a European digit or an
// Arabic-Indic digit: the letters come right to left (the rightmost bar first, each a
// right-to-left character), the digits left to right, in the engine's result and in the classic
// lists; a page without ink gives no line, adds nothing and scores nothing.
TEST_F(Wrappers, ArabicLinesComeInReadingOrderIntoTheClassicLists)
{
    struct Case {
        const char* what;
        wchar_t ink;
        bool rightToLeft;
    };
    const Case cases[] = {
        { "Arabic letters", L'\u0628', true },
        { "European digits", L'1', false },
        { "Arabic-Indic digits", L'\u0661', false },
    };
    Page p = page_of(1, 8, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (engine)
            vek_rnnocr_close(engine), engine = nullptr;
        load([&](ocr::DUVIZAZivezo& s) {
            s.defaultWalphabet = tiny::kAlphabet;
            s.defaultWalphabet[size_t(tiny::kInk)] = c.ink;
        });
        roviv_ocr_result* read = roviv_create_ocr_result();
        ASSERT_EQ(vek_arabicocr_do(engine, p.bytes.data(), p.height, p.row_bytes, 0, p.width, read), 0)
            << roviv_get_last_error(engine);
        EXPECT_EQ(text_of(read), std::wstring(3, c.ink));
        OneZone zone(vek_rect { 0, int16_t(p.width), 0, int16_t(p.height) });
        auto& [zones, lines, words, blobs, z] = zone;
        ASSERT_EQ(vek_arabicocr_get(nullptr, nullptr, 0, read, 0, 0, 0, 0, z, zones, lines, words, blobs), 0);
        ASSERT_EQ(zones[z].nb_lines, 1);
        const int l = zones[z].first_child;
        ASSERT_EQ(lines[l].nb_items, 1) << "one word";
        const int w = lines[l].first_word;
        std::vector<int> lefts;
        for (int b = words[w].first_blob; b != -1; b = blobs[b].next_in_word) {
            lefts.push_back(blobs[b].rect.x0);
            EXPECT_EQ(blobs[b].alternatives[0], uint16_t(c.ink));
            EXPECT_EQ(blobs[b].dir, c.rightToLeft ? 2 : 0);
        }
        ASSERT_EQ(lefts.size(), 3u);
        if (c.rightToLeft)
            EXPECT_TRUE(lefts[0] > lefts[1] && lefts[1] > lefts[2]) << lefts[0] << " " << lefts[1] << " " << lefts[2];
        else
            EXPECT_TRUE(lefts[0] < lefts[1] && lefts[1] < lefts[2]) << lefts[0] << " " << lefts[1] << " " << lefts[2];
        roviv_delete_ocr_result(read);
    }
    // Paper only.
    std::vector<unsigned char> paper(p.bytes.size(), 0);
    roviv_ocr_result* none = roviv_create_ocr_result();
    vek_arabicocr_do(engine, paper.data(), p.height, p.row_bytes, 0, p.width, none);
    EXPECT_EQ(text_of(none), L"");
    OneZone zone(vek_rect { 0, int16_t(p.width), 0, int16_t(p.height) });
    auto& [zones, lines, words, blobs, z] = zone;
    EXPECT_EQ(vek_arabicocr_get(nullptr, nullptr, 0, none, 0, 0, 0, 0, z, zones, lines, words, blobs), 0);
    EXPECT_EQ(lines.count, 0);
    EXPECT_EQ(zones[z].first_child, -1);
    int count = -1, sum = -1;
    ASSERT_EQ(vek_arabicocr_score(none, &count, &sum), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(sum, 0);
    roviv_delete_ocr_result(none);
}

// The re-reading step's whole-page reading over the module's own engine and result holders: the
// bars page becomes one text zone with the bars' characters.
TEST_F(Wrappers, AWholePageIsReadAsOneLineThroughTheEnginesHolders)
{
    load();
    const Page p = page_of(1, 8, 0);
    stt_image image;
    image.storage = p.bytes;
    image.data = image.storage.data();
    image.width = uint16_t(p.width), image.height = uint16_t(p.height);
    image.bytes_per_row = uint16_t(p.row_bytes), image.resolution = 300;
    stt_imcolor grey;
    ZoneList zones;
    CellList cells;
    LineList lines;
    WordList words;
    BlobList blobs;
    rereading::RovivLineReader reader(engine, false);
    rereading::PosprocessWithROVIV step(nullptr, reader, nullptr, image, grey, zones, cells, lines, words, blobs, 50, 1);
    ASSERT_EQ(step.recognize_whole_image_as_one_line(image), 0);
    ASSERT_EQ(zones.count, 1);
    const int l = zones[zones.first].first_child;
    ASSERT_TRUE(lines.live(l));
    std::u16string text;
    for (int w = lines[l].first_word; w != -1; w = words[w].next_in_line)
        for (int b = words[w].first_blob; b != -1; b = blobs[b].next_in_word)
            for (int i = 0; i < BLOB_ALTERNATIVE_UNITS && blobs[b].alternatives[i]; ++i)
                text += char16_t(blobs[b].alternatives[i]);
    EXPECT_EQ(text, u"\u00C9\u00C9\u00C9");
}

// Each element of an Arabic reading goes in only when its box lies inside its parent's.
TEST(ArabicElements, BoxesMustLieInsideTheirParents)
{
    struct Case {
        const char* what;
        int left, right, top, bottom;
        bool added;
    };
    const std::vector<Case> cases = {
        { "inside", 20, 30, 20, 30, true },
        { "on the parent's edges", 10, 50, 10, 40, true },
        { "empty", 20, 20, 20, 30, false },
        { "upside down", 30, 20, 20, 30, false },
        { "past the right edge", 20, 51, 20, 30, false },
        { "above the top", 20, 30, 9, 30, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OneZone zone(vek_rect { 10, 50, 10, 40 });
        auto& [zones, lines, words, blobs, z] = zone;
        const int l = vek_sg_arab_add_line(nullptr, lines, zones, z, c.left, c.right, c.top, c.bottom, 1, 0);
        EXPECT_EQ(l >= 0, c.added);
        // The word and the character below a line and a word of the zone's whole box.
        const int l2 = vek_sg_arab_add_line(nullptr, lines, zones, z, 10, 50, 10, 40, 1, 0);
        ASSERT_GE(l2, 0);
        const int w = vek_sg_arab_add_word(nullptr, words, lines, l2, c.left, c.right, c.top, c.bottom, 0, 0);
        EXPECT_EQ(w >= 0, c.added);
        const int w2 = vek_sg_arab_add_word(nullptr, words, lines, l2, 10, 50, 10, 40, 0, 0);
        ASSERT_GE(w2, 0);
        const uint16_t text[] = { 0x0628, 0 };
        const int b = vek_sg_arab_add_blob(nullptr, nullptr, blobs, words, w2, c.left, c.right, c.top, c.bottom, text,
            300, 12, true, true, 0, 2);
        EXPECT_EQ(b >= 0, c.added);
        if (b >= 0) {
            EXPECT_EQ(blobs[b].weight_ocr[0], 255); // brought into 0 ... 255
            EXPECT_EQ(blobs[b].alternatives[0], 0x0628);
            EXPECT_EQ(blobs[b].style, BLOB_BOLD | BLOB_ITALIC);
            EXPECT_EQ(blobs[b].point_size, 12);
            EXPECT_EQ(blobs[b].dir, 2);
            EXPECT_EQ(words[w2].first_blob, b);
        }
        // Lines chain in the zone in the order they were added.
        EXPECT_EQ(zones[z].nb_lines, c.added ? 2 : 1);
        EXPECT_EQ(lines[zones[z].first_child].next_in_parent, c.added ? l2 : -1);
    }
}

// The classic engine loads recurrent-network engines through the stage table's entries.
TEST_F(Wrappers, TheStageTableLoadsClonesAndReadsThroughTheWrappers)
{
    const VekStages& st = vek_stages();
    ASSERT_NE(st.vek_rnnocr_load, nullptr);
    ASSERT_NE(st.recurrent.read_one_line, nullptr);
    tiny::write_model(folder, "tiny", [](ocr::DUVIZAZivezo& s) { s.segmentor.reset(new ocr::SingleLineSegmentor()); });
    stt_hqocrlib* library = load_roviv_library("no_more_dll", nullptr, nullptr);
    ASSERT_NE(library, nullptr);
    roviv_engine* loaded = load_roviv(library, (folder / "tiny.xml").c_str());
    ASSERT_NE(loaded, nullptr);
    roviv_engine* clone = st.vek_rnnocr_clone(loaded);
    ASSERT_NE(clone, nullptr);
    void* r = st.recurrent.create_result();
    Page p = page_of(1, 0, 0);
    ASSERT_EQ(st.recurrent.read_one_line(clone, r, p.bytes.data(), nullptr, p.width, p.height, p.row_bytes, 300, 300),
        0);
    const int line = st.recurrent.first_line(r, st.recurrent.first_text_zone(r, st.recurrent.first_page(r)));
    const int blob = st.recurrent.first_blob(r, st.recurrent.first_word(r, line));
    ASSERT_GE(blob, 0);
    wchar_t text[4] = {};
    st.recurrent.blob_value(r, blob, text, 4);
    EXPECT_EQ(std::wstring(text), L"\u00C9");
    int x0 = -1, x1 = -1, y0 = -1, y1 = -1;
    st.recurrent.blob_box(r, blob, &x0, &x1, &y0, &y1);
    EXPECT_LE(x0, 20);
    EXPECT_GE(x1, 32);
    EXPECT_GT(st.recurrent.blob_probability(r, blob), 0.5);
    // A missing blob: no text, no crash.
    wchar_t none[4] = { L'x', 0 };
    st.recurrent.blob_value(r, 9999, none, 4);
    EXPECT_EQ(none[0], 0);
    st.recurrent.delete_result(r);
    st.vek_rnnocr_close(clone);
    EXPECT_EQ(destroy_roviv(library, loaded), 0);
    EXPECT_EQ(free_roviv_library(library), 0);

    // A model that is not there: no engine handed out.
    stt_hqocrlib* second = load_roviv_library("no_more_dll", nullptr, nullptr);
    EXPECT_EQ(load_roviv(second, (folder / "missing.xml").c_str()), nullptr);
    free_roviv_library(second);
}


// A zone read through the stage table's walkers becomes lines, words and blobs that are the
// engine's own boxes at the zone's place, with its texts and the engine's lexicon answers.
TEST_F(Wrappers, AZoneReadThroughTheStageTableIsTheEnginesReadingAtTheZonesPlace)
{
    load();
    const VekStages& st = vek_stages();
    ASSERT_NE(st.recurrent.word_box, nullptr);
    ASSERT_NE(st.recurrent.word_in_dictionary, nullptr);
    Page p = page_of(1, 6, 0);
    ASSERT_EQ(vek_rnnocr_read(engine, result, nullptr, p.bytes.data(), p.width, p.height, p.row_bytes, 300, 300,
                  nullptr),
        0);
    ZoneList zones;
    LineList lines;
    WordList words;
    BlobList blobs;
    const int z = zones.insert(-2);
    const int left = 40, top = 16;
    ASSERT_EQ(vek_sg_roviv_zone(nullptr, nullptr, nullptr, p.bytes.data(), p.height, p.width, p.row_bytes, left, top,
                  z, zones, lines, words, blobs, engine),
        0);
    int l = zones[z].first_child;
    int rl = roviv_get_first_line(result, roviv_get_first_text_zone(result, roviv_get_first_page(result)));
    ASSERT_GE(rl, 0);
    ASSERT_GE(l, 0);
    int nwords = 0;
    for (; rl >= 0; rl = roviv_get_next_line(result, rl), l = lines[l].next_in_parent) {
        ASSERT_GE(l, 0);
        int w = lines[l].leftmost_word();
        for (int rw = roviv_get_first_word(result, rl); rw >= 0; rw = roviv_get_next_word(result, rw)) {
            ASSERT_GE(w, 0);
            int x0, x1, y0, y1;
            vek_rnnocr_get_bbox_word(result, rw, &x0, &x1, &y0, &y1);
            EXPECT_EQ(words[w].rect.x0, x0 + left);
            EXPECT_EQ(words[w].rect.x1, x1 + left);
            EXPECT_EQ(words[w].rect.y0, y0 + top);
            EXPECT_EQ(words[w].rect.y1, y1 + top);
            EXPECT_EQ(words[w].lexicon, roviv_is_word_in_dictionary(result, rw) == 1 ? 1 : 0);
            int b = words[w].leftmost_blob;
            for (int rb = roviv_get_first_blob(result, rw); rb >= 0; rb = roviv_get_next_blob(result, rb)) {
                ASSERT_GE(b, 0);
                wchar_t text[32] = {};
                roviv_get_blob_value(result, rb, text, 32);
                EXPECT_EQ(blobs[b].alternatives[0], uint16_t(text[0]));
                vek_rnnocr_get_bbox_blob(result, rb, &x0, &x1, &y0, &y1);
                EXPECT_EQ(blobs[b].rect.x0, x0 + left);
                EXPECT_EQ(blobs[b].rect.y1, y1 + top);
                EXPECT_EQ(blobs[b].point_size, roviv_get_blob_point_size(result, rb));
                EXPECT_EQ(blobs[b].language, uint8_t(roviv_get_nth_language(engine, 0)));
                EXPECT_EQ(blobs[b].font, 1) << "no environment, so no font catalogue: made by the engine";
                b = blobs[b].right_in_word;
            }
            EXPECT_EQ(b, -1);
            w = words[w].right_in_line;
            ++nwords;
        }
        EXPECT_EQ(w, -1);
    }
    EXPECT_EQ(l, -1);
    EXPECT_GT(nwords, 0);
}

} // namespace

namespace
{

// What the page's Arabic reading left in the classic lists: per line, its box and per word the
// texts and directions of its characters, with their boxes.
struct ArabicZoneReading {
    int status = -1;
    std::vector<vek_rect> lineBoxes;
    std::vector<std::vector<std::u16string>> texts; // per line, per word
    std::vector<uint8_t> dirs;
    std::vector<vek_rect> blobBoxes;
    vek_rect zone{};
};

// The bars page read as an Arabic page: the bars at (x, y) of a page of `width` x `height`, one
// text zone over them, read by the segmentation's Arabic page step with `engine`.
ArabicZoneReading read_arabic_page(roviv_engine* engine, int x, int y, int width, int height, bool rightToLeft,
                                   const vek_rect* dot = nullptr, bool fonts = true, std::string* log = nullptr)
{
    const Page bars = page_of(1, 0, 0);
    const int bpl = (width + 7) / 8;
    std::vector<uint8_t> bits(size_t(bpl) * size_t(height), 0);
    for (int r = 0; r < bars.height; ++r)
        for (int c = 0; c < bars.width; ++c)
            if (bars.bytes[size_t(r) * size_t(bars.row_bytes) + size_t(c / 8)] & (0x80 >> (c % 8)))
                bits[size_t(y + r) * size_t(bpl) + size_t((x + c) / 8)] |= uint8_t(0x80 >> ((x + c) % 8));
    if (dot)
        for (int r = dot->y0; r < dot->y1; ++r)
            for (int c = dot->x0; c < dot->x1; ++c)
                bits[size_t(r) * size_t(bpl) + size_t(c / 8)] |= uint8_t(0x80 >> (c % 8));
    stt_image page;
    page.data = bits.data(), page.width = width, page.height = height, page.bytes_per_row = bpl;
    page.resolution = 300;
    sgpage::Environment environment(log);
    if (fonts) {
        environment.get()->font_metrics = std::make_shared<common::AllFontMetrics>();
        environment.get()->font_metrics->setResourceFilePath(common::AllFontMetrics::DEFAULT_SCRIPT,
                                                             QUNE_RESOURCE_DIR "/fontmetrics.bin");
    } else {
        environment.get()->font_metrics.reset();
    }
    stt_segocr context;
    context.environment = environment.get();
    context.roviv_engine = engine;
    stt_segmset settings;
    settings.right_to_left = rightToLeft ? 1 : 0;
    stt_advance progress;
    stt_param param{&context, &settings, &progress, 0};
    ZoneList zones;
    SideList sides;
    CellList cells;
    SquareList squares;
    LineList lines;
    WordList words;
    BlobList blobs;
    const int z = zones.insert(-2);
    zones[z] = stt_zone{};
    zones[z].type = ZONE_TEXT;
    const vek_rect r{int16_t(x - 5), int16_t(x + bars.width + 5), int16_t(y - 4), int16_t(y + bars.height + 4)};
    zones[z].rect = r;
    vek_zn_sides_add_one(&zones, &sides, z, r.y0, r.x0, r.x1);
    vek_zn_sides_add_one(&zones, &sides, z, r.y1, r.x1, r.x0);
    ArabicZoneReading out;
    out.status = vek_sg_arabicocr(environment.get()->err(), nullptr, &param, nullptr, &page, &page, nullptr, &zones, &sides, &cells,
                                  &squares, &lines, &words, &blobs, nullptr);
    out.zone = zones[z].rect;
    for (int l = zones[z].first_child; lines.live(l); l = lines[l].next_in_parent) {
        out.lineBoxes.push_back(lines[l].rect);
        auto& t = out.texts.emplace_back();
        for (int w = lines[l].first_word; words.live(w); w = words[w].next_in_line) {
            auto& word = t.emplace_back();
            for (int b = words[w].first_blob; blobs.live(b); b = blobs[b].next_in_word) {
                word += char16_t(blobs[b].alternatives[0]);
                out.dirs.push_back(blobs[b].dir);
                out.blobBoxes.push_back(blobs[b].rect);
            }
        }
    }
    return out;
}

} // namespace

// An Arabic page as the segmentation's Arabic step reads it: the text zone's bars become one line
// of one word whose characters are the model's letters, each a right-to-left character, inside
// the zone and on the bars' place of the page, wherever the zone starts within its first byte.
TEST_F(Wrappers, AnArabicPageIsReadZoneByZoneIntoTheClassicLists)
{
    load([](ocr::DUVIZAZivezo& s) {
        s.defaultWalphabet = tiny::kAlphabet;
        s.defaultWalphabet[size_t(tiny::kInk)] = L'\u0628';
    });
    const Page bars = page_of(1, 0, 0);
    for (int x : {40, 37, 45}) {
        SCOPED_TRACE(x);
        const int y = 20;
        const ArabicZoneReading a = read_arabic_page(engine, x, y, 200, 80, true);
        ASSERT_EQ(a.status, 0);
        ASSERT_EQ(a.texts.size(), 1u);
        ASSERT_EQ(a.texts[0].size(), 1u);
        EXPECT_EQ(a.texts[0][0], u"\u0628\u0628\u0628");
        for (uint8_t d : a.dirs)
            EXPECT_EQ(d, 2);
        const vek_rect& L = a.lineBoxes[0];
        EXPECT_GE(L.x0, a.zone.x0);
        EXPECT_LE(L.x1, a.zone.x1);
        EXPECT_GE(L.y0, a.zone.y0);
        EXPECT_LE(L.y1, a.zone.y1);
        EXPECT_EQ(a.zone.x0, x - 5) << "the zone keeps its place on the page";
        ASSERT_EQ(a.blobBoxes.size(), 3u);
        // The letters come right to left over the bars' columns.
        EXPECT_GT(a.blobBoxes[0].x0, a.blobBoxes[2].x0);
        for (const vek_rect& b : a.blobBoxes) {
            EXPECT_GE(b.x0, x - 2);
            EXPECT_LE(b.x1, x + bars.width + 2);
            EXPECT_GE(b.y1, y + bars.height / 2);
            EXPECT_LE(b.y0, y + bars.height / 2);
        }
    }
}

// The characters reach over the ink they lie on: a dot two rows above a letter (a mark the reader
// leaves out of its box) stretches that letter, its word and its line up to the dot; a run
// without the font catalogue its characters name their font in reads nothing and says so.
TEST_F(Wrappers, AnArabicZonesCharactersReachOverTheirInkAndARunWithoutFontsFails)
{
    load([](ocr::DUVIZAZivezo& s) {
        s.defaultWalphabet = tiny::kAlphabet;
        s.defaultWalphabet[size_t(tiny::kInk)] = L'\u0628';
    });
    const int x = 40, y = 20;
    const ArabicZoneReading plain = read_arabic_page(engine, x, y, 200, 80, true);
    ASSERT_EQ(plain.status, 0);
    ASSERT_EQ(plain.blobBoxes.size(), 3u);
    const vek_rect first = plain.blobBoxes[2]; // the leftmost letter
    const vek_rect dot{int16_t(first.x0 + 2), int16_t(first.x0 + 5), int16_t(first.y0 - 4), int16_t(first.y0 - 2)};
    const ArabicZoneReading dotted = read_arabic_page(engine, x, y, 200, 80, true, &dot);
    ASSERT_EQ(dotted.status, 0);
    ASSERT_EQ(dotted.texts.size(), 1u);
    EXPECT_EQ(dotted.texts[0][0], u"\u0628\u0628\u0628");
    ASSERT_EQ(dotted.blobBoxes.size(), 3u);
    EXPECT_EQ(dotted.blobBoxes[2].y0, dot.y0) << "the letter under the dot";
    EXPECT_EQ(dotted.blobBoxes[0].y0, first.y0) << "the others keep their tops";
    EXPECT_EQ(dotted.lineBoxes[0].y0, dot.y0);

    std::string log;
    const ArabicZoneReading noFonts = read_arabic_page(engine, x, y, 200, 80, true, nullptr, false, &log);
    EXPECT_EQ(noFonts.status, -1);
    EXPECT_TRUE(noFonts.texts.empty());
    EXPECT_NE(log.find("194"), std::string::npos) << log;
    EXPECT_EQ(noFonts.zone.x0, x - 5) << "the zone stays where it was";
}

namespace
{

rereading::LineImage line_image_of(const common::BasicImage& bars, int resolution, double widening)
{
    rereading::LineImage image;
    image.width = bars.width(), image.height = bars.height();
    image.bytes_per_row = (image.width + 7) / 8;
    image.resolution = resolution;
    image.widening = widening;
    image.bits = tiny::packed_rows(bars);
    return image;
}

} // namespace

// A reader gives a picture it has just read the engine's own reading and activations again: in a
// run of pictures, some read before (at another resolution or widening too), some asked for
// their activations only when read again, each answer equals a fresh reader's, the engine read
// by another between them.
TEST_F(Wrappers, ALineReadAgainGivesTheEnginesReadingAndActivations)
{
    load();
    const rereading::LineImage three = line_image_of(tiny::bars_line(3), 300, 1.0);
    const rereading::LineImage two = line_image_of(tiny::bars_line(2), 300, 1.0);
    const rereading::LineImage lower = line_image_of(tiny::bars_line(3), 150, 1.0);
    const rereading::LineImage wider = line_image_of(tiny::bars_line(3), 300, 2.0);
    struct Step {
        const char* what;
        const rereading::LineImage* image;
        bool activations;
    };
    const std::vector<Step> steps = {
        { "three bars", &three, false },
        { "two bars", &two, true },
        { "three bars again, activations asked only now", &three, true },
        { "three bars at a lower resolution", &lower, true },
        { "three bars widened", &wider, true },
        { "three bars once more", &three, true },
        { "two bars again", &two, false },
        { "two bars again, activations asked", &two, true },
        { "widened again", &wider, true },
        { "the widened picture's activations, the engine read another before", &wider, true },
    };
    rereading::RovivLineReader reader(engine, false);
    for (size_t k = 0; k < steps.size(); ++k) {
        const Step& s = steps[k];
        SCOPED_TRACE(s.what);
        rereading::RnnReading got;
        const int status = reader.read(*s.image, got);
        rereading::LineActivations view;
        const bool viewed = s.activations && reader.activations(view);
        // What a reader with nothing read before gives, over the same engine.
        rereading::RovivLineReader fresh(engine, false);
        rereading::RnnReading want;
        ASSERT_EQ(status, fresh.read(*s.image, want));
        EXPECT_EQ(got.has_line, want.has_line);
        EXPECT_EQ(got.text, want.text);
        EXPECT_EQ(got.mean_proba, want.mean_proba);
        EXPECT_EQ(got.min_proba, want.min_proba);
        ASSERT_EQ(got.words.size(), want.words.size());
        for (size_t w = 0; w < got.words.size(); ++w) {
            ASSERT_EQ(got.words[w].chars.size(), want.words[w].chars.size());
            for (size_t c = 0; c < got.words[w].chars.size(); ++c) {
                EXPECT_EQ(got.words[w].chars[c].box.left, want.words[w].chars[c].box.left);
                EXPECT_EQ(got.words[w].chars[c].box.right, want.words[w].chars[c].box.right);
                EXPECT_EQ(got.words[w].chars[c].proba, want.words[w].chars[c].proba);
            }
        }
        if (!s.activations)
            continue;
        rereading::LineActivations wanted;
        ASSERT_EQ(viewed, fresh.activations(wanted));
        EXPECT_EQ(view.labels, wanted.labels);
        EXPECT_EQ(view.alphabet, wanted.alphabet);
        EXPECT_EQ(view.probs, wanted.probs);
        if (k + 1 < steps.size() && steps[k + 1].image == s.image) {
            // The engine reads another picture before the same one is asked again.
            rereading::RnnReading other;
            fresh.read(s.image == &two ? three : two, other);
        }
    }
    // Three bars and two read apart, the widened picture's frames twice the plain one's.
    rereading::LineActivations plain, widened;
    rereading::RnnReading r;
    ASSERT_EQ(reader.read(three, r), 0);
    EXPECT_EQ(r.text, u"\u00C9\u00C9\u00C9");
    ASSERT_TRUE(reader.activations(plain));
    ASSERT_EQ(reader.read(two, r), 0);
    EXPECT_EQ(r.text, u"\u00C9\u00C9");
    ASSERT_EQ(reader.read(wider, r), 0);
    ASSERT_TRUE(reader.activations(widened));
    EXPECT_GT(widened.frames(), plain.frames());
}
