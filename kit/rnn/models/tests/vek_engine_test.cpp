// The classic engine adapter, its result view and its single-character results: over a scripted
// engine behind the function table (every call and argument visible), and over the real engine
// linked into this program.
#include "engines.h"
#include "single_blob.h"
#include "vek_resources.h"
#include "vek_result.h"

#include "base/basic_exception.h"
#include "image/boxed_image.h"
#include "lexicon.h"
#include "quneocr.h"
#include "result/meta_data.h"
#include "text/ProgressMonitor.h"
#include "text_pages.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cmath>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <limits>

namespace fs = std::filesystem;

namespace
{

// ---- a scripted engine ----------------------------------------------------------------------

struct FakeBlob {
    std::vector<std::u16string> readings; // reading 0 is the blob's own text
    std::vector<uint8_t> scores;
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

struct Fake {
    std::vector<std::vector<int>> words; // blob indices of each word of the one line
    std::vector<FakeBlob> blobs;
    int zone_type = 0;
    bool zones = true;
    // What the adapter handed over.
    uint64_t resolution = 0, image_width = 0, image_height = 0, bytes_per_row = 0;
    std::vector<std::vector<uint8_t>> rows;
    int bytes_per_pixel = 0;
    std::vector<std::string> calls;
    std::vector<uint16_t> limit;
    int best_accuracy = -1;
    int frees = 0, destroyed = 0;
    int ocr_status = 0;
    vek_fn_status_cb status = nullptr;
    void* status_context = nullptr;
    vek_fn_row_reader_cb reader = nullptr;
    void* reader_context = nullptr;
};
Fake fake;
int env_handle = 7;
stt_infos* const ENV = reinterpret_cast<stt_infos*>(&env_handle);

int f_zone_first(stt_infos*) { return fake.zones ? 0 : -1; }
int f_zone_next(stt_infos*, int) { return -1; }
int f_zone_type(stt_infos*, int, int* type) { return *type = fake.zone_type, 0; }
int f_zone_child(stt_infos*, int z) { return z == 0 ? 0 : -1; }
int f_line_next(stt_infos*, int) { return -1; }
int f_line_first_word(stt_infos*, int l) { return l == 0 && !fake.words.empty() ? 0 : -1; }
int f_word_next(stt_infos*, int w) { return w + 1 < int(fake.words.size()) ? w + 1 : -1; }
int f_word_first_blob(stt_infos*, int w)
{
    return w >= 0 && w < int(fake.words.size()) ? fake.words[size_t(w)][0] : -1;
}
int f_blob_next(stt_infos*, int b)
{
    for (const auto& w : fake.words)
        for (size_t i = 0; i + 1 < w.size(); ++i)
            if (w[i] == b)
                return w[i + 1];
    return -1;
}
int f_nbr(stt_infos*, int b)
{
    return b >= 0 && b < int(fake.blobs.size()) ? int(fake.blobs[size_t(b)].readings.size()) : -1;
}
int f_read_nbr(stt_infos* e, uint16_t b) { return f_nbr(e, b); }
void copy_text(const std::u16string& t, uint16_t* out)
{
    for (size_t i = 0; i < t.size(); ++i)
        out[i] = t[i];
    out[t.size()] = 0;
}
int f_solution(stt_infos*, uint16_t b, uint16_t* out)
{
    if (b >= fake.blobs.size())
        return -1;
    copy_text(fake.blobs[b].readings[0], out);
    return 0;
}
int f_read_alternative(stt_infos*, uint16_t b, uint16_t n, uint16_t* out, uint8_t* score)
{
    if (b >= fake.blobs.size() || n >= fake.blobs[b].readings.size())
        return -1;
    copy_text(fake.blobs[b].readings[n], out);
    *score = n < fake.blobs[b].scores.size() ? fake.blobs[b].scores[n] : 0;
    return 0;
}
int f_blob_rect(stt_infos*, int b, int* x0, int* x1, int* y0, int* y1)
{
    if (b < 0 || b >= int(fake.blobs.size()))
        return -1;
    const FakeBlob& f = fake.blobs[size_t(b)];
    *x0 = f.x0, *x1 = f.x1, *y0 = f.y0, *y1 = f.y1;
    return 0;
}
int f_zone_rect(stt_infos*, int z, int* x0, int* x1, int* y0, int* y1)
{
    if (z != 0)
        return -1;
    *x0 = 0, *x1 = 100, *y0 = 0, *y1 = 50;
    return 0;
}
int f_page_size(stt_infos*, int* h, int* w) { return *h = 3508, *w = 2480, 0; }
int f_set_image(stt_infos*, uint8_t*, uint64_t w, uint64_t h, uint64_t bpr)
{
    fake.image_width = w, fake.image_height = h, fake.bytes_per_row = bpr, fake.bytes_per_pixel = 0;
    fake.calls.push_back("image");
    return 0;
}
int f_set_grey(stt_infos*, vek_fn_row_reader_cb r, void* c, uint64_t w, uint64_t h)
{
    fake.reader = r, fake.reader_context = c, fake.image_width = w, fake.image_height = h, fake.bytes_per_pixel = 1;
    fake.calls.push_back("grey");
    return 0;
}
int f_set_colour(stt_infos* e, vek_fn_row_reader_cb r, void* c, uint64_t w, uint64_t h)
{
    f_set_grey(e, r, c, w, h);
    fake.bytes_per_pixel = 3;
    fake.calls.back() = "colour";
    return 0;
}
int f_clear(stt_infos*) { return fake.calls.push_back("clear"), 0; }
int f_add_zone(stt_infos*, uint64_t, uint64_t, uint16_t* z) { return *z = 0, fake.calls.push_back("zone"), 0; }
int f_add_side(stt_infos*, uint16_t, uint64_t y, uint64_t x0, uint64_t x1)
{
    fake.calls.push_back("side " + std::to_string(y) + " " + std::to_string(x0) + " " + std::to_string(x1));
    return 0;
}
int f_add_line(stt_infos*, uint16_t, uint16_t* l) { return *l = 0, fake.calls.push_back("line"), 0; }
int f_add_box(stt_infos*, uint16_t, int16_t x0, int16_t x1, int16_t y0, int16_t y1, uint64_t)
{
    fake.calls.push_back(
        "box " + std::to_string(x0) + " " + std::to_string(x1) + " " + std::to_string(y0) + " " + std::to_string(y1));
    return 0;
}
int f_resolution(stt_infos*, uint64_t dpi) { return fake.resolution = dpi, 0; }
int block = 0;
int f_ocr(stt_infos*, void** out)
{
    if (fake.reader) {
        fake.rows.clear();
        std::vector<uint8_t> row(size_t(fake.image_width) * size_t(fake.bytes_per_pixel));
        for (int next = 0; fake.reader(fake.reader_context, next, row.data()) == 0; next = 1)
            fake.rows.push_back(row);
    }
    *out = &block;
    if (fake.ocr_status != 0 && fake.status)
        fake.status(fake.status_context, 6144, 192, 4242);
    return fake.ocr_status;
}
int f_free_only(stt_infos*, void* b) { return b == &block ? (++fake.frees, 0) : -1; }
stt_infos* f_create(vek_fn_status_cb cb, void* ctx) { return fake.status = cb, fake.status_context = ctx, ENV; }
int f_destroy(stt_infos* e) { return e == ENV ? (++fake.destroyed, 0) : -1; }
int f_set_ocr(stt_infos*, stt_ocrenv*) { return 0; }
int f_set_lex(stt_infos*, stt_zelklex*, void*) { return 0; }
int f_best(stt_infos*, uint64_t m) { return fake.best_accuracy = int(m), 0; }
int f_inverted(stt_infos*, uint64_t) { return 0; }
const std::u16string kCharset = u"0Oabc";
int f_charset_size(int64_t) { return int(kCharset.size()) + 1; }
int f_charset(int64_t, int64_t capacity, uint16_t* out)
{
    if (capacity < int64_t(kCharset.size()) + 1)
        return -4;
    copy_text(kCharset, out);
    return 0;
}
int f_limit(stt_infos*, const uint16_t* list)
{
    fake.limit.clear();
    for (; *list; ++list)
        fake.limit.push_back(*list);
    return 0;
}

VEK_functions fake_table()
{
    VEK_functions f;
    f.vek_get_zone_first = f_zone_first;
    f.vek_get_zone_next = f_zone_next;
    f.vek_get_zone_type = f_zone_type;
    f.vek_get_zone_first_child = f_zone_child;
    f.vek_get_line_next_in_parent = f_line_next;
    f.vek_get_line_next = f_line_next;
    f.vek_get_line_first_word = f_line_first_word;
    f.vek_get_word_next_in_line = f_word_next;
    f.vek_get_word_first_blob = f_word_first_blob;
    f.vek_get_blob_next_in_word = f_blob_next;
    f.vek_get_blob_nbr_alternatives = f_nbr;
    f.vek_read_nbr_alternatives = f_read_nbr;
    f.vek_get_blob_solution = f_solution;
    f.vek_read_alternative = f_read_alternative;
    f.vek_get_blob_coordinates = f_blob_rect;
    f.vek_get_page_size = f_page_size;
    f.vek_get_zone_coordinates = f_zone_rect;
    f.vek_set_image = f_set_image;
    f.vek_set_image_grey = f_set_grey;
    f.vek_set_image_color = f_set_colour;
    f.vek_set_clear_all_zones = f_clear;
    f.vek_set_add_zone = f_add_zone;
    f.vek_set_add_side = f_add_side;
    f.vek_set_add_line_in_zone = f_add_line;
    f.vek_set_add_box_in_line = f_add_box;
    f.vek_set_resolution = f_resolution;
    f.vekOcr = f_ocr;
    f.vekFreeOnlyOutput = f_free_only;
    f.vekD_create_vek = f_create;
    f.vekD_destroy_vek = f_destroy;
    f.vekD_set_env_ocr = f_set_ocr;
    f.vekD_set_env_lex = f_set_lex;
    f.vek_set_best_accuracy = f_best;
    f.vek_set_inverted_text = f_inverted;
    f.vek_get_charset_lang_size = f_charset_size;
    f.vek_get_charset_lang = f_charset;
    f.vek_set_limit_charset = f_limit;
    return f;
}

// One word of the given blobs.
void script(std::vector<FakeBlob> blobs, std::vector<std::vector<int>> words = {})
{
    fake = Fake();
    fake.blobs = std::move(blobs);
    if (words.empty()) {
        std::vector<int> all;
        for (size_t i = 0; i < fake.blobs.size(); ++i)
            all.push_back(int(i));
        words.push_back(all);
    }
    fake.words = std::move(words);
}

std::vector<std::wstring> readings(const ocr::OCRResult& r, common::ID<ocr::Blob> b)
{
    std::vector<std::wstring> out;
    for (; !b.is_null(); b = r.get_next_alternate(b))
        out.push_back(r.get_value(b));
    return out;
}

ocr::ShapesMap zero_map()
{
    ocr::ShapesMap m;
    m[L'0'] = { L"0", L"O", L"o", L"\u00B0" };
    m[L'\''] = { L"'", L"," };
    return m;
}

// An adapter over the scripted engine with an environment of its own.
struct FakeAdapter {
    VEK_functions table = fake_table();
    ocr::OCREngineFromVEK adapter;
    FakeAdapter(bool english = false)
    {
        adapter.load_english_decision = english;
        adapter.set_auto_init_latin_resources(false);
        adapter.set_latin_resources(
            boost::make_shared<common::VEKRessources>(nullptr, false, nullptr, nullptr, false, nullptr, false, table));
        adapter.init_vek();
    }
};

common::DummyProgressMonitor progress;

} // namespace

// ---- the result view ------------------------------------------------------------------------------

TEST(VekResultView, BlobIdsPackBlobReadingAndForm)
{
    const ocr::VEKId id(5, 2, 1);
    EXPECT_EQ(id.make_blob_id().id, 329);
    EXPECT_EQ(ocr::VEKId::get_vek_blob_id(329), 5);
    EXPECT_EQ(ocr::VEKId(common::ID<ocr::Blob>(-1)).make_blob_id().id, -1);
    const ocr::VEKId back { common::ID<ocr::Blob>(329) };
    EXPECT_EQ(back.blob, 5);
    EXPECT_EQ(back.alternative, 2);
    EXPECT_EQ(back.form, 1);
}

TEST(VekResultView, ReadingsAndTheirForms)
{
    struct Case {
        const char* name;
        std::vector<std::u16string> engine;
        std::vector<std::wstring> expected;
    };
    const std::vector<Case> cases {
        { "digit zero offers its look-alikes, then the next reading", { u"0", u"8" },
            { L"0", L"O", L"o", L"\u00B0", L"8" } },
        { "two apostrophes read as two commas in form 1", { u"''" }, { L"''", L",," } },
        { "U+0001 before a letter reads as l", { u"\u0001a" }, { L"la" } },
        { "U+0001 alone, unmapped, stays", { u"\u0001" }, { L"\u0001" } },
        { "an empty blob arrives as U+001F", { u"\u001f" }, { L"\u001f" } },
        { "a two-letter reading is not mapped", { u"rn", u"m" }, { L"rn", L"m" } },
    };
    const VEK_functions table = fake_table();
    const ocr::ShapesMap shapes = zero_map();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script({ FakeBlob { c.engine, {}, 0, 10, 0, 12 } });
        ocr::OCRResultFromVEK view(ENV, table, shapes);
        const auto word = view.get_first_word(view.get_first_line(view.get_first_page()));
        EXPECT_EQ(readings(view, view.get_first_blob(word)), c.expected);
    }
    // Twenty engine alternatives: sixteen readings.
    std::vector<std::u16string> many;
    for (int i = 0; i < 20; ++i)
        many.push_back(std::u16string(1, char16_t(u'a' + i)));
    script({ FakeBlob { many, {}, 0, 10, 0, 12 } });
    ocr::OCRResultFromVEK view(ENV, table, shapes);
    const auto first = view.get_first_blob(view.get_first_word(0));
    EXPECT_EQ(readings(view, first).size(), 16u);
    // A value is asked once and handed out as the same string.
    EXPECT_EQ(&view.get_value(first), &view.get_value(first));
}

TEST(VekResultView, DistancesBoxesAndWalks)
{
    const VEK_functions table = fake_table();
    const ocr::ShapesMap none;
    script({ FakeBlob { { u"a", u"b", u"c" }, { 12, 40, 255 }, 3, 13, 4, 16 },
        FakeBlob { { u"d" }, { 0 }, 20, 30, 4, 16 } });
    ocr::OCRResultFromVEK view(ENV, table, none);
    const auto b = view.get_first_blob(view.get_first_word(0));
    EXPECT_EQ(view.get_distance_to_model(b), 12);
    EXPECT_EQ(view.get_distance_to_model(view.get_next_alternate(b)), 41);
    EXPECT_EQ(view.get_distance_to_model(view.get_next_alternate(view.get_next_alternate(b))), 255);
    EXPECT_EQ(view.nb_pixels(b), 120);
    const ocr::Box page = view.get_coordinates(view.get_first_page());
    EXPECT_EQ(page.right(), 2480);
    EXPECT_EQ(page.bottom(), 3508);
    // The next blob of any reading is the next blob's own reading.
    EXPECT_EQ(view.get_next_blob(view.get_next_alternate(b)).id, 64);
    EXPECT_TRUE(view.get_next_blob(view.get_next_blob(b)).is_null());
    EXPECT_THROW(view.get_next_cell_in_column(0), common::KitError);
    // No zones: every walk answers none.
    fake.zones = false;
    ocr::OCRResultFromVEK empty(ENV, table, none);
    EXPECT_TRUE(empty.get_first_line(empty.get_first_page()).is_null());
    EXPECT_TRUE(empty.get_first_text_zone(1).is_null());
    EXPECT_TRUE(empty.get_first_table(1).is_null());
}

// ---- single-character results -------------------------------------------------------------------

TEST(SingleBlobResults, SortDeduplicateCapAndCut)
{
    using ocr::BasicSingleBlob;
    struct Case {
        const char* name;
        std::vector<BasicSingleBlob> in;
        int cap;
        double ratio;
        std::vector<std::wstring> expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const ocr::Box box(1, 1, 0, 0);
    const std::vector<Case> cases {
        { "duplicates keep the better",
            { { 0.5, 1, L"a", box, 1, false }, { 0.7, 1, L"a", box, 1, false }, { 0.6, 1, L"b", box, 1, false } }, 10,
            100, { L"a", L"b" } },
        { "equal probabilities: smaller distance first",
            { { 0.5, 9, L"a", box, 1, false }, { 0.5, 2, L"b", box, 1, false } }, 10, 100, { L"b", L"a" } },
        { "equal probability and distance: by text",
            { { 0.5, 2, L"b", box, 1, false }, { 0.5, 2, L"a", box, 1, false } }, 10, 100, { L"a", L"b" } },
        { "ratio 100 cuts 0.005 under 0.8, keeps 0.01",
            { { 0.8, 0, L"a", box, 1, false }, { 0.01, 0, L"b", box, 1, false }, { 0.005, 0, L"c", box, 1, false } },
            10, 100, { L"a", L"b" } },
        { "cap", { { 0.9, 0, L"a", box, 1, false }, { 0.8, 0, L"b", box, 1, false }, { 0.7, 0, L"c", box, 1, false } },
            2, 100, { L"a", L"b" } },
        { "cap 0 empties", { { 0.9, 0, L"a", box, 1, false } }, 0, 100, {} },
        { "a probability that is not a number goes last",
            { { nan, 0, L"z", box, 1, false }, { 0.9, 0, L"a", box, 1, false } }, 10, 100, { L"a", L"z" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ocr::BasicSingleBlobResult r;
        for (const BasicSingleBlob& b : c.in)
            r.push(b);
        r.sort_and_cap(c.cap, c.ratio);
        std::vector<std::wstring> texts;
        for (const BasicSingleBlob& b : r.get_readings())
            texts.push_back(b.text);
        EXPECT_EQ(texts, c.expected);
    }
    ocr::BasicSingleBlobResult empty;
    EXPECT_EQ(empty.get_best_proba(), 0);
    EXPECT_TRUE(empty.get_blob().is_null());
    EXPECT_THROW(empty.get_value(0), common::KitError);
}

TEST(SingleBlobResults, FromAPageResultWithAndWithoutMerging)
{
    const VEK_functions table = fake_table();
    const ocr::ShapesMap none;
    std::vector<std::u16string> twelve;
    for (int i = 0; i < 12; ++i)
        twelve.push_back(std::u16string(1, char16_t(u'a' + i)));
    struct Case {
        const char* name;
        std::vector<FakeBlob> blobs;
        std::vector<std::vector<int>> words;
        bool merge;
        size_t max_readings;
        size_t min_readings;
    };
    const std::vector<Case> cases {
        { "one piece of twelve readings: at most ten", { FakeBlob { twelve, {}, 0, 10, 0, 10 } }, {}, false, 10, 1 },
        { "two pieces without merging: nothing",
            { FakeBlob { { u"a" }, {}, 0, 5, 0, 10 }, FakeBlob { { u"b" }, {}, 5, 10, 0, 10 } }, {}, false, 0, 0 },
        { "two words without merging: nothing",
            { FakeBlob { { u"a" }, {}, 0, 5, 0, 10 }, FakeBlob { { u"b" }, {}, 5, 10, 0, 10 } }, { { 0 }, { 1 } },
            false, 0, 0 },
        { "two words with merging: the first word",
            { FakeBlob { { u"a" }, {}, 0, 5, 0, 10 }, FakeBlob { { u"b" }, {}, 5, 10, 0, 10 } }, { { 0 }, { 1 } }, true,
            1, 1 },
        { "two pieces merged: 4 x 4 at most, ten kept",
            { FakeBlob { twelve, {}, 0, 5, 0, 10 }, FakeBlob { twelve, {}, 5, 10, 0, 10 } }, {}, true, 10, 10 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script(c.blobs, c.words);
        ocr::OCRResultFromVEK view(ENV, table, none);
        ocr::BasicSingleBlobResult r;
        r.reset(view, 10, 100.0, c.merge);
        EXPECT_LE(r.size(), c.max_readings);
        EXPECT_GE(r.size(), c.min_readings);
        for (const auto& b : r.get_readings()) {
            EXPECT_LE(b.probability, c.merge ? 0.8 : 1.0);
            if (c.merge && c.words.empty()) {
                EXPECT_EQ(b.text.size(), 2u); // first piece's reading, then the second's
            }
        }
    }
}

// ---- the adapter over the scripted engine ---------------------------------------------------------

TEST(VekAdapter, ReadHandsTheImageAsOneLineAtItsOwnResolution)
{
    FakeAdapter a;
    struct Case {
        const char* name;
        common::ImageType type;
        int dpi;
        int bytes_per_pixel;
        std::string set;
    };
    const std::vector<Case> cases {
        { "grey at 200 dpi", common::IMAGE_TYPE_GREY, 200, 1, "grey" },
        { "colour at 150 dpi", common::IMAGE_TYPE_RGB, 150, 3, "colour" },
        { "no resolution reads as 300", common::IMAGE_TYPE_GREY, 0, 1, "grey" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script({ FakeBlob { { u"x" }, {}, 0, 5, 0, 5 } });
        common::BasicImage page(common::ImageSize { 37, 9 }, c.type, c.dpi, c.dpi);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 37; ++x)
                page.set_pixel(x, y,
                    c.type == common::IMAGE_TYPE_RGB ? unsigned(x * 65536 + y * 256 + x + y) : unsigned(x + 7 * y));
        ocr::MetaData metadata;
        const auto result = a.adapter.read(page, progress, metadata);
        EXPECT_EQ(fake.resolution, uint64_t(c.dpi > 0 ? c.dpi : 300));
        // One line box only where the engine keeps the input's pixels (its line boxes are not
        // brought to another working resolution); elsewhere the zone alone.
        std::vector<std::string> expected { c.set, "clear", "zone", "side 0 0 37", "side 9 0 37" };
        if (fake.resolution == 300)
            expected.insert(expected.end(), { "line", "box 0 37 0 9" });
        EXPECT_EQ(fake.calls, expected);
        // The rows the engine pulled are the image's rows, whatever their stride.
        ASSERT_EQ(fake.rows.size(), 9u);
        for (int y = 0; y < 9; ++y)
            EXPECT_EQ(
                0, std::memcmp(fake.rows[size_t(y)].data(), page.get_nth_line(y), size_t(37 * c.bytes_per_pixel)));
        EXPECT_EQ(fake.frees, 1);
        ASSERT_TRUE(dynamic_cast<ocr::BasicOCRResult*>(result.get()));
        EXPECT_EQ(result->get_value(
                      result->get_first_blob(result->get_first_word(result->get_first_line(result->get_first_page())))),
            L"x");
    }
    // A view cut out of a larger page: its own rows, not the page's.
    script({ FakeBlob { { u"x" }, {}, 0, 5, 0, 5 } });
    common::BasicImage big(common::ImageSize { 100, 50 }, common::IMAGE_TYPE_GREY, 300, 300);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
            big.set_pixel(x, y, unsigned((x * 3 + y) & 255));
    common::BoxedImage view(big, common::BasicBox<double>(60, 30, 20, 10));
    ocr::MetaData metadata;
    a.adapter.read(view, progress, metadata);
    ASSERT_EQ(fake.rows.size(), 20u);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(fake.rows[size_t(y)][size_t(x)], big.get_pixel(x + 20, y + 10));
    // A bitmap is handed over with its pixel width, not its padded row length.
    script({ FakeBlob { { u"x" }, {}, 0, 5, 0, 5 } });
    common::BasicImage bitmap(common::ImageSize { 33, 5 }, common::IMAGE_TYPE_BINARY, 300, 300);
    a.adapter.read(bitmap, progress, metadata);
    EXPECT_EQ(fake.image_width, 33u);
    EXPECT_EQ(fake.bytes_per_row, uint64_t(bitmap.byte_width()));
}

TEST(VekAdapter, FailedRecognitionIsSeenAndFreesTheOutput)
{
    FakeAdapter a;
    script({ FakeBlob { { u"x" }, {}, 0, 5, 0, 5 } });
    fake.status = nullptr;
    a.adapter.init_vek(); // the scripted engine keeps this environment's report callback
    fake.ocr_status = -1;
    common::BasicImage page(common::ImageSize { 10, 10 }, common::IMAGE_TYPE_GREY, 300, 300);
    ocr::MetaData metadata;
    try {
        a.adapter.read(page, progress, metadata);
        ADD_FAILURE() << "a failed recognition passed";
    } catch (const common::KitError& e) {
        EXPECT_EQ(std::string(e.what()), "error in vek: code 4242 severity 192\n");
    }
    EXPECT_EQ(fake.frees, 1);
    // Unready adapters and bad images are refused.
    ocr::OCREngineFromVEK unready;
    EXPECT_THROW(unready.read(page, progress, metadata), common::KitError);
    common::BasicImage empty;
    EXPECT_THROW(a.adapter.read(empty, progress, metadata), common::KitError);
    EXPECT_THROW(a.adapter.analyse_page(page, progress, metadata), common::KitError); // grey
    const std::vector<common::ExtendedUnicode> list { L'a' };
    EXPECT_THROW(a.adapter.read_one_character(page, progress, metadata, false, &list, nullptr), common::KitError);
}

TEST(VekAdapter, SettingsReachTheEnvironment)
{
    script({});
    {
        FakeAdapter neutral(false);
        EXPECT_EQ(fake.best_accuracy, 0);
        // The engine's own Latin set went in, sorted, with the space.
        EXPECT_EQ(fake.limit, (std::vector<uint16_t> { u' ', u'0', u'O', u'a', u'b', u'c' }));
        // A set restricted to '0' and the degree sign: the map offers those two for '0'.
        common::CharacterSet set(false);
        set.set(L"0\u00B0a", false);
        neutral.adapter.set_character_set(set);
        EXPECT_EQ(neutral.adapter.get_shapes_map().at(L'0'), (std::vector<std::wstring> { L"0", L"\u00B0" }));
        EXPECT_EQ(fake.limit, (std::vector<uint16_t> { u' ', u'0', u'a' })); // a set always holds the space
    }
    EXPECT_EQ(fake.destroyed, 1); // the owned environment goes with the adapter
    FakeAdapter english(true);
    EXPECT_EQ(fake.best_accuracy, 1);
    // A clone gets an environment of its own only through the engine's clone function.
    EXPECT_THROW(english.adapter.clone(true), common::KitError);
    // A copy carries settings only.
    const ocr::OCREngineFromVEK copy(english.adapter);
    EXPECT_FALSE(copy.is_ready());
    EXPECT_TRUE(copy.load_english_decision);
}

// ---- the adapter over the real engine -----------------------------------------------------------

namespace
{

struct RealResources {
    fs::path folder = fs::temp_directory_path() / ("vek-adapter-" + std::to_string(::getpid()));
    std::vector<boost::filesystem::path> dirs;
    RealResources()
    {
        fs::create_directories(folder);
        fs::copy_file(
            fs::path(QUNE_RESOURCE_DIR) / "latin.ocr", folder / "latin.ocr", fs::copy_options::overwrite_existing);
        std::ofstream(folder / "words.txt") << "the\nof\n";
        std::ofstream(folder / "info.txt") << "Neutral *0*\n";
        EXPECT_EQ(lex_build((folder / "words.txt").c_str(), (folder / "nop.zlex").c_str(),
                      (folder / "info.txt").c_str(), 1, 0, nullptr, nullptr),
            1);
        dirs.push_back(folder.string());
    }
    ~RealResources() { fs::remove_all(folder); }
};

std::wstring page_text(const ocr::OCRResult& r)
{
    std::wstring text;
    for (auto z = r.get_first_text_zone(r.get_first_page()); !z.is_null(); z = r.get_next_text_zone(z))
        for (auto l = r.get_first_line(z); !l.is_null(); l = r.get_next_line(l))
            for (auto w = r.get_first_word(l); !w.is_null(); w = r.get_next_word(w)) {
                if (!text.empty())
                    text += L' ';
                for (auto b = r.get_first_blob(w); !b.is_null(); b = r.get_next_blob(b))
                    text += r.get_value(b);
            }
    return text;
}

} // namespace

TEST(VekAdapterReal, ReadsLinesOfARenderedPageAsTheEngineDoes)
{
    RealResources res;
    ocr::OCREngineFromVEK adapter;
    boost::shared_ptr<common::RessourcesManager> manager;
    adapter.init(res.dirs.data(), res.dirs.data() + res.dirs.size(), manager);
    ASSERT_TRUE(adapter.is_ready());
    const textpages::Page p = textpages::render(1200, 700, 12, textpages::Paper::Clean, 9);
    common::BasicImage binary(common::ImageSize { p.width, p.height }, common::IMAGE_TYPE_BINARY, 300, 300);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            binary.set_pixel(x, y, p.ink[size_t(y) * p.width + x]);
    ocr::MetaData metadata;
    // Page analysis through the adapter finds the lines; each line read alone gives words.
    const auto analysis = adapter.analyse_page(binary, progress, metadata);
    std::vector<ocr::Box> lines;
    for (auto l = analysis->get_first_line(analysis->get_first_page()); !l.is_null(); l = analysis->get_next_line(l))
        lines.push_back(analysis->get_coordinates(l));
    ASSERT_GE(lines.size(), 5u);
    int letters = 0;
    for (const ocr::Box& box : lines) {
        common::BoxedImage line(binary, box, true);
        const auto result = adapter.read(line, progress, metadata);
        const std::wstring text = page_text(*result);
        for (wchar_t c : text)
            letters += std::iswalpha(c) ? 1 : 0;
        EXPECT_FALSE(text.empty());
    }
    EXPECT_GT(letters, 100);
    // A clone reads the same line the same way, in an environment of its own.
    auto clone = boost::dynamic_pointer_cast<ocr::OCREngineFromVEK>(adapter.clone(true));
    ASSERT_TRUE(clone);
    EXPECT_NE(clone->get_environment(), adapter.get_environment());
    common::BoxedImage first(binary, lines[0], true);
    EXPECT_EQ(page_text(*clone->read(first, progress, metadata)), page_text(*adapter.read(first, progress, metadata)));
    // Single characters: a glyph cut from the line reads with candidates, best first.
    common::BoxedImage glyph(
        binary, ocr::Box(lines[0].left() + 40, lines[0].bottom(), lines[0].left(), lines[0].top()), true);
    const int before = adapter.current_char_index;
    adapter.read_one_character(glyph, progress, metadata, false, nullptr, nullptr);
    EXPECT_EQ(adapter.current_char_index, before + 1);
}

// The renormalized engine over the adapter's environment: the same reading as the adapter's, in
// an environment of its own, with every first candidate of the line given the curve's value.
TEST(VekAdapterReal, RenormalizedEngineRecomputesTheLinesProbabilities)
{
    RealResources res;
    ocr::OCREngineFromVEK adapter;
    boost::shared_ptr<common::RessourcesManager> manager;
    adapter.init(res.dirs.data(), res.dirs.data() + res.dirs.size(), manager);
    ASSERT_TRUE(adapter.is_ready());
    ocr::RenormalizedOCREngineFromVEK renormalized(adapter.get_environment(), adapter.get_latin_resources()->functions);
    EXPECT_NE(renormalized.get_environment(), adapter.get_environment());
    EXPECT_TRUE(renormalized.owns_vek_environment());
    EXPECT_TRUE(renormalized.skip_sub_recognizer_init);
    const textpages::Page p = textpages::render(1200, 700, 12, textpages::Paper::Clean, 9);
    common::BasicImage binary(common::ImageSize { p.width, p.height }, common::IMAGE_TYPE_BINARY, 300, 300);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            binary.set_pixel(x, y, p.ink[size_t(y) * p.width + x]);
    ocr::MetaData metadata;
    const auto analysis = adapter.analyse_page(binary, progress, metadata);
    const auto first_line = analysis->get_first_line(analysis->get_first_page());
    ASSERT_FALSE(first_line.is_null());
    common::BoxedImage line(binary, analysis->get_coordinates(first_line), true);
    const auto plain = adapter.read(line, progress, metadata);
    const auto read = renormalized.read(line, progress, metadata);
    ASSERT_EQ(page_text(*read), page_text(*plain));
    const auto& r = dynamic_cast<const ocr::BasicOCRResult&>(*read);
    int characters = 0, changed = 0;
    const auto l = r.get_first_line(r.get_first_text_zone(r.get_first_page()));
    const auto pl = plain->get_first_line(plain->get_first_text_zone(plain->get_first_page()));
    for (auto w = r.get_first_word(l), pw = plain->get_first_word(pl); !w.is_null(); w = r.get_next_word(w), pw = plain->get_next_word(pw))
        for (auto b = r.get_first_blob(w), pb = plain->get_first_blob(pw); !b.is_null(); b = r.get_next_blob(b), pb = plain->get_next_blob(pb)) {
            const double n = double(std::clamp<size_t>(r.get_value(b).size(), 1, 4));
            double expected = 1.0 / (std::exp(0.2 * r.get_distance_to_model(b) / n - 2.6) + 1.0);
            if (expected > 0.8 && r.get_value(b).size() > 1)
                expected = 0.8;
            EXPECT_NEAR(r.get_local_proba(b), expected, 1e-12);
            ++characters;
            changed += r.get_local_proba(b) != plain->get_local_proba(pb);
        }
    EXPECT_GT(characters, 10);
    EXPECT_GT(changed, 0);
}
