// A text zone read by the recurrent engine becomes the engine's own lines, words and blobs: the
// records a zone makes, from a scripted reading handed to segmentation through the stage table's
// recurrent walkers.
#include "segment_pages.h"
#include "sg_subengines.h"
#include "vek_env.h"
#include "vek_stages.h"

#include "text/AllFontMetrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <utility>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using sgpage::Environment;

struct Box {
    int x0, x1, y0, y1;
};

struct Char {
    std::wstring text;
    Box box;
    double p = 1.0;
    bool italic = false, bold = false, dropcap = false, underlined = false;
    int size = 10, stretch = 100;
};

struct Word {
    std::vector<Char> chars;
    Box box;
    bool dictionary = false;
};

struct Line {
    std::vector<Word> words;
    Box box;
};

// What the fake engine reads for a zone: its lines (no text zone when `no_text_zone`), its first
// language, and a failing read with its last error.
struct Script {
    std::vector<Line> lines;
    bool no_text_zone = false;
    int language = 1;
    bool fail = false;
    // What the read was given, and the debug folder and mode the engine was given before it.
    int width = 0, height = 0, xdpi = 0;
    std::string debug_folder;
    int debug_mode = -1;
    bool debug_before_read = false;
    bool grey = false;
    std::vector<uint8_t> grey_seen;
    // The bitmap the read was given; with `ink_rows`, each character's rows become the rows of
    // the ink in its columns (a reading that finds the letters where the picture has them).
    std::vector<uint8_t> bits_seen;
    int bpl_seen = 0;
    bool ink_rows = false;
    // Single-line reads (table cells): the lines each read gives in turn, the reads refused, and
    // the ink count and size of each picture read.
    std::vector<std::vector<Line>> line_reads;
    std::vector<bool> refused;
    std::vector<int> ink_seen;
    std::vector<std::pair<int, int>> sizes_seen;
    size_t calls = 0;
    // The line regions the engine holds, and those it held when the zone was read.
    std::vector<vek_rect> regions, regions_read;
};

Script* script = nullptr;

// Ids: line l is l; word (l, w) is 1000 l + w; char (l, w, c) is 1000000 l + 1000 w + c.
const Line& L(int id) { return script->lines[size_t(id)]; }
const Word& W(int id) { return script->lines[size_t(id / 1000)].words[size_t(id % 1000)]; }
const Char& C(int id) { return W(id / 1000).chars[size_t(id % 1000)]; }

void* create_result() { return script; }
void delete_result(void*) {}
// The first and one past the last row with ink in columns [x0, x1) of a bitmap; {0, 0} without ink.
std::pair<int, int> ink_span(const uint8_t* bits, int bpl, int height, int x0, int x1)
{
    int top = -1, bottom = -1;
    for (int y = 0; y < height; ++y)
        for (int x = x0; x < x1; ++x)
            if (bits[size_t(y) * size_t(bpl) + size_t(x / 8)] & (0x80 >> (x % 8))) {
                top = top < 0 ? y : top, bottom = y + 1;
                break;
            }
    return top < 0 ? std::pair<int, int>{0, 0} : std::pair<int, int>{top, bottom};
}

int read(roviv_engine*, void*, const uint8_t* grey, const uint8_t* bits, int width, int height, int bpl, int xdpi, int)
{
    script->width = width, script->height = height, script->xdpi = xdpi, script->grey = grey != nullptr;
    script->bits_seen.assign(bits, bits + size_t(bpl) * size_t(height));
    script->bpl_seen = bpl;
    if (script->ink_rows)
        for (auto& line : script->lines)
            for (auto& word : line.words)
                for (auto& c : word.chars) {
                    const auto [top, bottom] = ink_span(bits, bpl, height, c.box.x0, c.box.x1);
                    c.box.y0 = top, c.box.y1 = bottom;
                }
    script->debug_before_read = script->debug_mode == 1;
    script->regions_read = script->regions;
    if (grey)
        script->grey_seen.assign(grey, grey + size_t(width) * size_t(height));
    return script->fail ? -10004 : 0;
}
int read_one_line(roviv_engine*, void*, const uint8_t* bits, const uint8_t*, int width, int height, int bpl, int, int)
{
    const size_t call = script->calls++;
    int ink = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ink += (bits[size_t(y) * size_t(bpl) + size_t(x / 8)] >> (7 - x % 8)) & 1;
    script->ink_seen.push_back(ink);
    script->sizes_seen.push_back({width, height});
    script->lines = call < script->line_reads.size() ? script->line_reads[call] : std::vector<Line>{};
    return call < script->refused.size() && script->refused[call] ? -10004 : 0;
}
int set_line_regions(roviv_engine*, const vek_rect* regions, int count)
{
    script->regions.assign(regions, regions + count);
    return 0;
}
int first_page(void*) { return 0; }
int first_text_zone(void*, int) { return script->no_text_zone ? -1 : 0; }
int first_line(void*, int zone) { return zone == 0 && !script->lines.empty() ? 0 : -1; }
int next_line(void*, int l) { return size_t(l + 1) < script->lines.size() ? l + 1 : -1; }
int first_word(void*, int l) { return L(l).words.empty() ? -1 : 1000 * l; }
int next_word(void*, int w) { return size_t(w % 1000 + 1) < L(w / 1000).words.size() ? w + 1 : -1; }
int first_blob(void*, int w) { return W(w).chars.empty() ? -1 : 1000 * w; }
int next_blob(void*, int b) { return size_t(b % 1000 + 1) < W(b / 1000).chars.size() ? b + 1 : -1; }
void put(const Box& b, int* x0, int* x1, int* y0, int* y1) { *x0 = b.x0, *x1 = b.x1, *y0 = b.y0, *y1 = b.y1; }
void line_box(void*, int l, int* x0, int* x1, int* y0, int* y1) { put(L(l).box, x0, x1, y0, y1); }
void word_box(void*, int w, int* x0, int* x1, int* y0, int* y1) { put(W(w).box, x0, x1, y0, y1); }
void blob_box(void*, int b, int* x0, int* x1, int* y0, int* y1) { put(C(b).box, x0, x1, y0, y1); }
void blob_value(void*, int b, wchar_t* text, int room)
{
    const std::wstring& t = C(b).text;
    int n = 0;
    for (; n < room - 1 && size_t(n) < t.size(); ++n)
        text[n] = t[size_t(n)];
    text[n] = 0;
}
double blob_probability(void*, int b) { return C(b).p; }
int point_size(void*, int b) { return C(b).size; }
int stretching(void*, int b) { return C(b).stretch; }
int italic(void*, int b) { return C(b).italic; }
int bold(void*, int b) { return C(b).bold; }
int dropcap(void*, int b) { return C(b).dropcap; }
int underlined(void*, int b) { return C(b).underlined; }
int direction(void*, int) { return 2; }
int in_dictionary(void*, int w) { return W(w).dictionary; }
int nth_language(roviv_engine*, int n) { return n == 0 ? script->language : -1; }
const char* last_error(roviv_engine*) { return "the fake engine could not read"; }
void debug_folder(roviv_engine*, const char* folder) { script->debug_folder = folder ? folder : "(null)"; }
void debug_mode(roviv_engine*, int on) { script->debug_mode = on; }

// The stage table with the fake engine for the test's duration, the earlier one back after it.
class ZoneReading : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved_ = vek_stages();
        VekStages& s = vek_stages();
        VekRecurrentReader& r = s.recurrent;
        r = VekRecurrentReader{};
        r.create_result = create_result, r.delete_result = delete_result, r.read = read;
        r.read_one_line = read_one_line, r.first_page = first_page, r.first_text_zone = first_text_zone;
        r.first_line = first_line, r.next_line = next_line, r.first_word = first_word, r.next_word = next_word;
        r.first_blob = first_blob, r.next_blob = next_blob, r.line_box = line_box, r.word_box = word_box;
        r.blob_box = blob_box, r.blob_value = blob_value, r.blob_probability = blob_probability;
        r.blob_point_size = point_size, r.blob_stretching = stretching, r.blob_italic = italic, r.blob_bold = bold;
        r.blob_dropcap = dropcap, r.blob_underlined = underlined, r.blob_direction = direction;
        r.word_in_dictionary = in_dictionary, r.set_line_regions = set_line_regions;
        s.roviv_get_nth_language = nth_language;
        s.roviv_get_last_error = last_error;
        s.roviv_set_debug_log_directory = debug_folder;
        s.roviv_set_debug_mode = debug_mode;
        // The recurrent engine's list writer stays; its re-reading roads are not this test's.
        s.vek_roviv_lines = nullptr, s.vek_roviv_zones = nullptr;
        s.vek_roviv_line_picture_first = nullptr, s.vek_roviv_may_be_line_picture = nullptr;
        s.vek_roviv_line_picture = nullptr;
        env_ = std::make_unique<Environment>(&messages_);
        env_->get()->font_metrics = std::make_shared<common::AllFontMetrics>();
        env_->get()->font_metrics->setResourceFilePath(common::AllFontMetrics::DEFAULT_SCRIPT,
                                                       QUNE_RESOURCE_DIR "/fontmetrics.bin");
        env_->get()->resolution = 240;
        context_.environment = env_->get();
        zone_ = zones_.insert(-2);
        zones_[zone_].type = ZONE_TEXT;
        zones_[zone_].inverted = 1; // reverse video changes nothing on this path
    }
    void TearDown() override
    {
        vek_stages() = saved_;
        script = nullptr;
    }

    int read_zone(Script& s, int left = 64, int top = 30, std::vector<uint8_t> bits = {},
        const std::vector<vek_rect>* wanted = nullptr)
    {
        script = &s;
        bits.resize(size_t(BPL) * ROWS, 0);
        stt_image page;
        page.resolution = 200;
        return vek_sg_roviv_zone(&param_, env_->get()->err(), &page, bits.data(), ROWS, 8 * BPL, BPL, left, top, zone_,
            zones_, lines_, words_, blobs_, reinterpret_cast<roviv_engine*>(&s), wanted);
    }

    // The lines of the zone along its links, each line's words, each word's blobs.
    std::vector<std::vector<std::vector<int>>> walk() const
    {
        std::vector<std::vector<std::vector<int>>> out;
        for (int l = zones_[zone_].first_child; l >= 0; l = lines_[l].next_in_parent) {
            auto& ln = out.emplace_back();
            for (int w = lines_[l].leftmost_word(); w >= 0; w = words_[w].right_in_line) {
                auto& wd = ln.emplace_back();
                for (int b = words_[w].leftmost_blob; b >= 0; b = blobs_[b].right_in_word)
                    wd.push_back(b);
            }
        }
        return out;
    }

    static std::u16string text_of(const sblob& b)
    {
        std::u16string t;
        for (int i = 0; i < BLOB_ALTERNATIVE_UNITS && b.alternatives[i]; ++i)
            t.push_back(char16_t(b.alternatives[i]));
        return t;
    }

    int times_mark()
    {
        const int i = env_->get()->font_metrics->fontIndex(common::FontMetrics::TimesNewRoman_FontName);
        EXPECT_GE(i, 0) << "the shipped catalogue names Times New Roman";
        return 100 + i;
    }

    static constexpr int ROWS = 60, BPL = 40;
    VekStages saved_;
    std::string messages_;
    std::unique_ptr<Environment> env_;
    stt_segocr context_;
    stt_segmset settings_;
    stt_param param_{&context_, &settings_, nullptr, 335};
    ZoneList zones_;
    LineList lines_;
    WordList words_;
    BlobList blobs_;
    int zone_ = -1;
};

Char ch(const wchar_t* t, int x0, int x1, double p = 1.0) { return Char{t, {x0, x1, 5, 25}, p}; }

// The shape of what a zone makes: lines in order, words in reading order, texts, counts, boxes at
// the zone's origin, and the links of one chain.
struct ShapeCase {
    const char* name;
    std::vector<Line> lines;
    std::vector<std::vector<std::u16string>> texts; // per line, per word
};

std::vector<ShapeCase> shape_cases()
{
    const Line hello{{{{ch(L"H", 2, 12), ch(L"i", 13, 17)}, {2, 17, 4, 26}, true},
                      {{ch(L"y", 25, 34), ch(L"o", 35, 44), ch(L"u", 45, 54)}, {25, 54, 5, 27}, false}},
                     {2, 54, 4, 27}};
    Line second{{{{ch(L"4", 3, 11), ch(L"2", 12, 20)}, {3, 20, 30, 50}, false}}, {3, 20, 30, 50}};
    for (auto& c : second.words[0].chars)
        c.box.y0 = 31, c.box.y1 = 49;
    const Line empty{{}, {0, 40, 52, 58}};
    // A right-to-left line as the engine gives it: reading order, first word rightmost.
    const Line hebrew{{{{ch(L"\u05E9", 40, 50), ch(L"\u05DC", 30, 39)}, {30, 50, 4, 26}, false},
                       {{ch(L"\u05D0", 10, 20)}, {10, 20, 4, 26}, false}},
                      {10, 50, 4, 26}};
    return {
        {"empty_zone", {}, {}},
        {"one_line", {hello}, {{u"Hi", u"you"}}},
        {"several_lines", {hello, second, hello}, {{u"Hi", u"you"}, {u"42"}, {u"Hi", u"you"}}},
        {"line_without_words", {hello, empty}, {{u"Hi", u"you"}, {}}},
        {"right_to_left_line", {hebrew}, {{u"\u05E9\u05DC", u"\u05D0"}}},
    };
}

void PrintTo(const ShapeCase& c, std::ostream* o) { *o << c.name; }

class ZoneShapes : public ZoneReading, public ::testing::WithParamInterface<ShapeCase>
{
};

TEST_P(ZoneShapes, LinesWordsAndBlobsInReadingOrder)
{
    const ShapeCase& c = GetParam();
    Script s;
    s.lines = c.lines;
    const int left = 64, top = 30;
    ASSERT_EQ(read_zone(s, left, top), 0) << messages_;
    EXPECT_EQ(s.xdpi, 200) << "the page's resolution, not a fixed one";

    const auto chain = walk();
    ASSERT_EQ(chain.size(), c.texts.size());
    EXPECT_EQ(zones_[zone_].nb_lines, int(c.texts.size()));
    EXPECT_EQ(zones_[zone_].first_child_read, zones_[zone_].first_child);
    int l = zones_[zone_].first_child, previous = -1;
    for (size_t i = 0; i < chain.size(); ++i, previous = l, l = lines_[l].next_in_parent) {
        const line& Ln = lines_[l];
        const Line& in = c.lines[i];
        EXPECT_EQ(Ln.parent, zone_);
        EXPECT_EQ(Ln.prev_in_parent, previous);
        EXPECT_EQ(Ln.rect.x0, in.box.x0 + left);
        EXPECT_EQ(Ln.rect.x1, in.box.x1 + left);
        EXPECT_EQ(Ln.rect.y0, in.box.y0 + top);
        EXPECT_EQ(Ln.rect.y1, in.box.y1 + top);
        ASSERT_EQ(chain[i].size(), c.texts[i].size()) << "line " << i;
        EXPECT_EQ(Ln.nb_items, int(c.texts[i].size()));
        EXPECT_EQ(Ln.first_word, Ln.leftmost_word());
        if (chain[i].empty()) {
            EXPECT_EQ(Ln.leftmost_word(), -1);
        }
        int pw = -1, wi = Ln.leftmost_word();
        for (size_t w = 0; w < chain[i].size(); ++w, pw = wi, wi = words_[wi].right_in_line) {
            const word& Wd = words_[wi];
            const Word& iw = in.words[w];
            EXPECT_EQ(Wd.line, l);
            EXPECT_EQ(Wd.left_in_line, pw);
            EXPECT_EQ(Wd.next_in_line, Wd.right_in_line) << "display links equal reading links";
            EXPECT_EQ(Wd.first_blob, Wd.leftmost_blob);
            EXPECT_EQ(Wd.rect.x0, iw.box.x0 + left);
            EXPECT_EQ(Wd.rect.x1, iw.box.x1 + left);
            EXPECT_EQ(Wd.rect.y0, iw.box.y0 + top);
            EXPECT_EQ(Wd.rect.y1, iw.box.y1 + top);
            EXPECT_EQ(Wd.lexicon, iw.dictionary ? 1 : 0);
            EXPECT_EQ(Wd.nb_blobs, int(chain[i][w].size()));
            EXPECT_EQ(Wd.rightmost_blob, chain[i][w].back());
            std::u16string text;
            for (size_t b = 0; b < chain[i][w].size(); ++b) {
                const sblob& B = blobs_[chain[i][w][b]];
                EXPECT_EQ(B.word, wi);
                EXPECT_EQ(B.next_in_word, B.right_in_word);
                EXPECT_EQ(B.left_in_word, b == 0 ? -1 : chain[i][w][b - 1]);
                EXPECT_EQ(B.rect.x0, iw.chars[b].box.x0 + left);
                EXPECT_EQ(B.rect.y1, iw.chars[b].box.y1 + top);
                EXPECT_EQ(B.word_mark, b + 1 == chain[i][w].size() ? 1 : 0) << "end-of-word mark";
                EXPECT_EQ(B.dir, 0);
                text += text_of(B);
            }
            EXPECT_EQ(text, c.texts[i][w]);
            if (w + 1 == chain[i].size()) {
                EXPECT_EQ(Ln.rightmost_word(), wi);
            }
        }
    }
    if (c.texts.empty()) {
        EXPECT_EQ(zones_[zone_].first_child, -1);
        EXPECT_EQ(lines_.first, -1);
        EXPECT_EQ(words_.first, -1);
        EXPECT_EQ(blobs_.first, -1);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ZoneShapes, ::testing::ValuesIn(shape_cases()),
                         [](const auto& i) { return std::string(i.param.name); });

// Each field of a blob from its character: font mark, point size, stretching, scores, style,
// colours, language and lexicon answer, prototype key.
struct BlobCase {
    const char* name;
    Char in;
    int language;
    bool dictionary;
    std::u16string text;
    int alternatives, score1, score2;
    uint16_t style;
};

std::vector<BlobCase> blob_cases()
{
    Char plain = ch(L"a", 1, 9, 1.0);
    Char unsure = ch(L"b", 1, 9, 0.0);
    Char half = ch(L"c", 1, 9, 0.5);
    half.italic = half.bold = true;
    half.size = 24, half.stretch = 80;
    Char drop = ch(L"D", 1, 9, 0.9);
    drop.dropcap = true;
    drop.underlined = true; // the engine's underline answer is not taken
    Char ligature = ch(L"ffi", 1, 9, 1.0);
    Char eight = ch(L"abcdefgh", 1, 9, 1.0);
    Char astral = ch(L"\U0001D400", 1, 9, 1.0);
    Char none = ch(L"", 1, 9, 0.75);
    Char nan = ch(L"e", 1, 9, std::nan(""));
    Char toolong = ch(std::wstring(40, L'x').c_str(), 1, 9, 1.0);
    return {
        {"sure", plain, 1, true, u"a", 1, 0, 78, 0},
        {"unsure", unsure, 1, false, u"b", 1, 255, 78, 0},
        {"half_bold_italic", half, 1, false, u"c", 1, 127, 78, BLOB_ITALIC | BLOB_BOLD},
        {"drop_cap_not_underlined", drop, 1, false, u"D", 1, 25, 78, BLOB_DROPCAP},
        {"three_units", ligature, 1, false, u"ffi", 1, 0, 54, 0},
        {"eight_units", eight, 1, false, u"abcdefgh", 1, 0, 0, 0},
        {"beyond_the_basic_plane_keeps_its_low_16_bits", astral, 1, false, u"\xD400", 1, 0, 78, 0},
        {"empty_text_is_unreadable", none, 1, false, u"\x001F", 0, 63, 78, 0},
        {"probability_not_a_number", nan, 1, false, u"e", 1, 255, 78, 0},
        {"thirty_one_units_at_most", toolong, 1, false, std::u16string(31, u'x'), 1, 0, 0, 0},
        {"thai", plain, 173, false, u"a", 1, 0, 78, 0},
    };
}

void PrintTo(const BlobCase& c, std::ostream* o) { *o << c.name; }

class ZoneBlobs : public ZoneReading, public ::testing::WithParamInterface<BlobCase>
{
};

TEST_P(ZoneBlobs, FieldsComeFromTheCharacter)
{
    const BlobCase& c = GetParam();
    Script s;
    s.language = c.language;
    s.lines = {Line{{Word{{c.in}, {1, 9, 5, 25}, c.dictionary}}, {1, 9, 5, 25}}};
    ASSERT_EQ(read_zone(s), 0) << messages_;
    const auto chain = walk();
    ASSERT_EQ(chain.size(), 1u);
    ASSERT_EQ(chain[0].size(), 1u);
    ASSERT_EQ(chain[0][0].size(), 1u);
    const sblob& B = blobs_[chain[0][0][0]];
    EXPECT_EQ(text_of(B), c.text);
    EXPECT_EQ(B.nb_alternatives, c.alternatives);
    EXPECT_EQ(B.weight_ocr[0], c.score1);
    EXPECT_EQ(B.weight_lic[0], c.score2);
    EXPECT_EQ(B.weight_typ[0], 0);
    EXPECT_EQ(B.style, c.style);
    EXPECT_EQ(B.point_size, c.in.size);
    EXPECT_EQ(B.stretching, c.in.stretch);
    EXPECT_EQ(B.language, uint8_t(c.language));
    EXPECT_EQ(B.lexicon, c.dictionary ? 1 : 0);
    EXPECT_EQ(B.shape, -1) << "a zone has no classic blob to take a prototype from";
    EXPECT_EQ(B.fcolor, 0) << "black on white even in a reverse-video zone";
    EXPECT_EQ(B.bcolor, 1);
    EXPECT_EQ(B.first_cleanup, -1);
    EXPECT_EQ(B.line, zones_[zone_].first_child);
    const auto& fonts = *env_->get()->font_metrics;
    const int index = fonts.fontIndex(c.language == 173 ? common::FontMetrics::Tahoma_FontName
                                                        : common::FontMetrics::TimesNewRoman_FontName);
    ASSERT_GE(index, 0) << "the shipped catalogue names the font";
    EXPECT_EQ(uint8_t(B.font), uint8_t(100 + index));
}

INSTANTIATE_TEST_SUITE_P(Cases, ZoneBlobs, ::testing::ValuesIn(blob_cases()),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(ZoneReading, ThaiAndLatinNameDifferentFonts)
{
    const auto& fonts = *env_->get()->font_metrics;
    EXPECT_NE(fonts.fontIndex(common::FontMetrics::Tahoma_FontName),
              fonts.fontIndex(common::FontMetrics::TimesNewRoman_FontName));
    EXPECT_GE(times_mark(), 100);
}

// Blob gaps run over the whole zone: each blob's distance to the one read before it, 0 first.
TEST_F(ZoneReading, GapsToThePreviousBlob)
{
    Script s;
    s.lines = {Line{{Word{{ch(L"a", 2, 10), ch(L"b", 14, 20)}, {2, 20, 5, 25}}, Word{{ch(L"c", 30, 38)}, {30, 38, 5, 25}}},
                    {2, 38, 5, 25}},
               Line{{Word{{ch(L"d", 1, 9)}, {1, 9, 5, 25}}}, {1, 9, 30, 50}}};
    ASSERT_EQ(read_zone(s), 0);
    std::vector<int> gaps;
    for (const auto& ln : walk())
        for (const auto& wd : ln)
            for (int b : wd) {
                EXPECT_EQ(blobs_[b].spacing[0], blobs_[b].spacing[2]);
                gaps.push_back(blobs_[b].spacing[0]);
            }
    EXPECT_EQ(gaps, (std::vector<int>{0, 4, 10, 0}));
}

// The grey page under the zone goes to the engine beside the bitmap, white past the page's edge.
TEST_F(ZoneReading, TheGreyPageUnderTheZoneIsRead)
{
    stt_infos* env = env_->get();
    std::vector<uint8_t> grey(size_t(100) * 80);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x)
            grey[size_t(y) * 100 + size_t(x)] = uint8_t((x + 2 * y) % 200);
    env->grey = grey.data(), env->height = 80, env->width = 100;
    Script s;
    const int status = read_zone(s, 64, 30);
    env->grey = nullptr; // not the environment's to free
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(s.grey);
    ASSERT_EQ(s.grey_seen.size(), size_t(8 * BPL) * ROWS);
    const int width = 8 * BPL;
    EXPECT_EQ(s.grey_seen[0], uint8_t((64 + 60) % 200));
    EXPECT_EQ(s.grey_seen[size_t(10) * width + 5], uint8_t((69 + 80) % 200));
    EXPECT_EQ(s.grey_seen[size_t(10) * width + 36], 255) << "column 100 is past the page";
    EXPECT_EQ(s.grey_seen[size_t(55) * width + 5], 255) << "row 85 is past the page";
}

// A read the engine fails fails the zone with the engine's own words, and leaves no line.
TEST_F(ZoneReading, AFailedReadKeepsNoLineAndSaysWhy)
{
    Script s;
    s.fail = true;
    s.lines = shape_cases()[1].lines;
    EXPECT_EQ(read_zone(s), -1);
    EXPECT_NE(messages_.find("the fake engine could not read"), std::string::npos) << messages_;
    EXPECT_EQ(zones_[zone_].first_child, -1);
    EXPECT_EQ(zones_[zone_].nb_lines, 0);
    EXPECT_EQ(lines_.first, -1);
    EXPECT_EQ(blobs_.first, -1);
}

TEST_F(ZoneReading, AReadingWithoutTextZoneKeepsNoLine)
{
    Script s;
    s.no_text_zone = true;
    s.lines = shape_cases()[1].lines;
    EXPECT_EQ(read_zone(s), 0);
    EXPECT_EQ(zones_[zone_].first_child, -1);
    EXPECT_EQ(lines_.first, -1);
}


// The zone's lines are written by the recurrent engine's own list writer, each line's words
// placed on the page and given the run's font mark; without that writer the zone is not read.
struct WriterCall {
    int line, before, language, fontMark;
    std::vector<vek_rect> words;
};
std::vector<WriterCall>* writerCalls = nullptr;
decltype(VekStages::vek_rnn_words_into_line) realWriter = nullptr;

int recording_writer(LineList& lines, WordList& words, BlobList& blobs, const std::vector<VekRnnWord>& reading,
                     int line, int before, int language, int fontMark, std::vector<int>* madeWords,
                     std::vector<int>* madeBlobs)
{
    WriterCall& c = writerCalls->emplace_back(WriterCall{line, before, language, fontMark, {}});
    for (const VekRnnWord& w : reading)
        c.words.push_back(w.rect);
    return realWriter(lines, words, blobs, reading, line, before, language, fontMark, madeWords, madeBlobs);
}

TEST_F(ZoneReading, TheLinesAreWrittenByTheRecurrentEnginesListWriter)
{
    ASSERT_NE(vek_stages().vek_rnn_words_into_line, nullptr) << "the engine's writer is linked in";
    std::vector<WriterCall> calls;
    writerCalls = &calls;
    realWriter = vek_stages().vek_rnn_words_into_line;
    vek_stages().vek_rnn_words_into_line = recording_writer;
    Script s;
    s.language = 7;
    s.lines = shape_cases()[2].lines; // three lines with words
    const int left = 64, top = 30;
    ASSERT_EQ(read_zone(s, left, top), 0) << messages_;
    const auto chain = walk();
    ASSERT_EQ(calls.size(), chain.size());
    int l = zones_[zone_].first_child;
    for (size_t i = 0; i < calls.size(); ++i, l = lines_[l].next_in_parent) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[i].line, l);
        EXPECT_EQ(calls[i].before, -1);
        EXPECT_EQ(calls[i].language, 7);
        EXPECT_EQ(calls[i].fontMark, times_mark());
        ASSERT_EQ(calls[i].words.size(), s.lines[i].words.size());
        const Box& b = s.lines[i].words[0].box;
        EXPECT_EQ(calls[i].words[0].x0, b.x0 + left);
        EXPECT_EQ(calls[i].words[0].y1, b.y1 + top);
        EXPECT_EQ(blobs_[chain[i][0][0]].font, times_mark());
    }

    vek_stages().vek_rnn_words_into_line = nullptr;
    zones_[zone_].first_child = -1;
    messages_.clear();
    EXPECT_EQ(read_zone(s, left, top), -1);
    EXPECT_NE(messages_.find("not available"), std::string::npos) << messages_;
    EXPECT_EQ(zones_[zone_].first_child, -1);
    EXPECT_EQ(zones_[zone_].nb_lines, 0);
    writerCalls = nullptr;
}

// A recognition run's zones are read by the environment's recurrent engine when the best-accuracy
// setting asks for it, though the run's line context carries no engine.
TEST_F(ZoneReading, ARecognitionRunReadsItsZonesWithTheEnvironmentsEngine)
{
    sgpage::Options o;
    o.width_inches = 3, o.height_inches = 2, o.sizes = {12};
    const sgpage::Page page = sgpage::render(o);
    env_->set_page(sgpage::Bits{page.bitmap.data(), page.width, page.height, page.bytes_per_row, page.dpi});
    ASSERT_EQ(env_->zone(), 0) << messages_;
    Script s;
    s.lines = shape_cases()[1].lines;
    script = &s;
    stt_infos* E = env_->get();
    E->best_accuracy = 2;
    E->roviv = reinterpret_cast<roviv_engine*>(&s);
    const int status = env_->segment(nullptr, &messages_);
    E->roviv = nullptr; // not the environment's to close
    ASSERT_EQ(status, 0) << messages_;
    int zonesRead = 0;
    for (int z = E->zones->first; E->zones->live(z); z = E->zones->next(z)) {
        const stt_zone& Z = (*E->zones)[z];
        if (Z.type != ZONE_TEXT)
            continue;
        ++zonesRead;
        ASSERT_EQ(Z.nb_lines, 1);
        const line& Ln = (*E->lines)[Z.first_child];
        const int w = Ln.leftmost_word();
        ASSERT_GE(w, 0);
        EXPECT_EQ((*E->blobs)[(*E->words)[w].leftmost_blob].alternatives[0], u'H');
        EXPECT_EQ(Ln.rect.x0, s.lines[0].box.x0 + Z.rect.x0 / 8 * 8);
    }
    EXPECT_GT(zonesRead, 0);
}


// The environment's recurrent debug setting hands the engine its debug folder and turns its debug
// mode on before the zone is read; without the setting the engine is left as it is.
TEST_F(ZoneReading, TheDebugSettingReachesTheEngineBeforeTheRead)
{
    stt_infos* E = env_->get();
    std::snprintf(E->debug_directory.data(), E->debug_directory.size(), "%s", "/tmp/zone-debug");
    for (const bool on : {false, true}) {
        E->debug_roviv = on ? 1 : 0;
        Script s;
        s.lines = shape_cases()[1].lines;
        ASSERT_EQ(read_zone(s), 0);
        EXPECT_EQ(s.debug_folder, on ? "/tmp/zone-debug" : "") << on;
        EXPECT_EQ(s.debug_mode, on ? 1 : -1) << on;
        EXPECT_EQ(s.debug_before_read, on) << on;
    }
}

// Lines the engine reads as marks at low probability (rows of specks) are refused; marks read
// with confidence (leaders), letters at any probability, and lines with as many letters as marks
// stay.
TEST_F(ZoneReading, LinesReadAsLowProbabilityMarksAreRefused)
{
    struct Case {
        const char* name;
        std::vector<const wchar_t*> texts;
        double p;
        bool kept;
    };
    const Case cases[] = {
        {"specks", {L".", L",", L"'", L".", L"-"}, 0.3, false},
        {"specks_with_one_letter", {L".", L"i", L"'", L"."}, 0.4, false},
        {"leaders_read_with_confidence", {L".", L".", L".", L"."}, 0.97, true},
        {"letters_at_low_probability", {L"r", L"n", L"m"}, 0.2, true},
        {"greek_letters_are_letters", {L"\u03B1", L"\u03B2", L"\u03B3"}, 0.2, true},
        {"as_many_letters_as_marks", {L"a", L".", L"b", L","}, 0.2, true},
        {"latin1_signs_are_marks", {L"\u00B7", L"\u00A8", L"\u00B4"}, 0.5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lines_.clear(), words_.clear(), blobs_.clear();
        Script s;
        Word w{{}, {2, 60, 30, 50}};
        int x = 2;
        for (const wchar_t* t : c.texts)
            w.chars.push_back(Char{t, {x, x + 6, 31, 49}, c.p}), x += 10;
        s.lines = {shape_cases()[1].lines[0], Line{{w}, {2, 60, 30, 50}}};
        ASSERT_EQ(read_zone(s), 0) << messages_;
        const auto chain = walk();
        ASSERT_EQ(chain.size(), c.kept ? 2u : 1u);
        EXPECT_EQ(zones_[zone_].nb_lines, int(chain.size()));
        EXPECT_EQ(text_of(blobs_[chain[0][0][0]]), u"H") << "the text line stays";
    }
}

// Ink for a fixture picture of the zone's size: a filled rectangle [x0, x1) x [y0, y1).
void fill(std::vector<uint8_t>& bits, int bpl, int x0, int x1, int y0, int y1)
{
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            bits[size_t(y) * size_t(bpl) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
}

// The texts of the zone's first line, word by word.
std::vector<std::u16string> first_line_words(const std::vector<std::vector<std::vector<int>>>& chain,
                                             const BlobList& blobs)
{
    std::vector<std::u16string> out;
    if (chain.empty())
        return out;
    for (const auto& w : chain[0]) {
        std::u16string t;
        for (int b : w)
            for (int i = 0; i < BLOB_ALTERNATIVE_UNITS && blobs[b].alternatives[i]; ++i)
                t.push_back(char16_t(blobs[b].alternatives[i]));
        out.push_back(t);
    }
    return out;
}

// A letter the engine reads at low probability from a speck (pieces of ink no taller and no wider
// than a quarter of its line, over the line's rows in the letter's columns) is left out, and a word
// left without a letter goes. Kept: a confident letter, a mark (a period is a speck), a doubtful
// letter on a letter's ink, a box drawn around part of a tall letter or between its stems (its
// ink there a piece of the letter), a box over no ink.
TEST_F(ZoneReading, SpeckLettersAtLowProbabilityAreLeftOut)
{
    struct Case {
        const char* name;
        const wchar_t* text;
        double p;
        int inkTop, inkBottom, inkWidth; // the ink under the doubtful character's box, rows 10..50 the line
        std::vector<std::u16string> words;
        bool arch = false; // the box is one column under the arch of an h, between its stems
    };
    const Case cases[] = {
        {"speck_read_as_a_letter", L"x", 0.3, 40, 43, 3, {u"ab", u"cd"}},
        {"speck_at_a_quarter_of_the_line", L"x", 0.3, 35, 45, 10, {u"ab", u"cd"}},
        {"speck_read_with_confidence", L"x", 0.9, 40, 43, 3, {u"abx", u"cd"}},
        {"speck_read_as_a_mark", L".", 0.3, 40, 43, 3, {u"ab.", u"cd"}},
        {"doubtful_letter_on_a_letters_ink", L"x", 0.3, 25, 45, 8, {u"abx", u"cd"}},
        {"box_over_part_of_a_tall_letter", L"l", 0.3, 12, 45, 3, {u"abl", u"cd"}},
        {"box_over_no_ink", L"x", 0.3, 0, 0, 0, {u"abx", u"cd"}},
        {"box_between_the_stems_of_a_letter", L"h", 0.3, 0, 0, 0, {u"abh", u"cd"}, true},
        {"speck_beside_a_letter", L"x", 0.3, 40, 43, 3, {u"ab", u"cd"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lines_.clear(), words_.clear(), blobs_.clear();
        std::vector<uint8_t> bits(size_t(BPL) * ROWS, 0);
        fill(bits, BPL, 2, 12, 25, 45), fill(bits, BPL, 14, 24, 25, 45); // a, b
        fill(bits, BPL, 60, 70, 25, 45), fill(bits, BPL, 72, 82, 25, 45); // c, d
        if (c.inkWidth > 0)
            fill(bits, BPL, 30, 30 + c.inkWidth, c.inkTop, c.inkBottom);
        // The engine's box of the doubtful character: its ink's columns, a few rows of them; with
        // the h, one column under its arch (an h's stems at 40 and 47, the arch over rows 25..28).
        if (c.arch)
            fill(bits, BPL, 40, 43, 12, 45), fill(bits, BPL, 40, 50, 25, 28), fill(bits, BPL, 47, 50, 25, 45);
        const Char doubtful = c.arch && c.inkWidth == 0 ? Char{c.text, {45, 46, 38, 45}, c.p}
                                                        : Char{c.text, {30, 30 + std::max(c.inkWidth, 3), 38, 45}, c.p};
        const Char a{L"a", {2, 12, 25, 45}, 0.4}, b{L"b", {14, 24, 25, 45}, 0.4};
        const Char cc{L"c", {60, 70, 25, 45}, 0.9}, d{L"d", {72, 82, 25, 45}, 0.9};
        Script s;
        s.lines = {Line{{Word{{a, b, doubtful}, {2, 30 + c.inkWidth, 25, 45}}, Word{{cc, d}, {60, 82, 25, 45}}},
                        {2, 82, 10, 50}}};
        ASSERT_EQ(read_zone(s, 64, 30, bits), 0) << messages_;
        EXPECT_EQ(first_line_words(walk(), blobs_), c.words);
    }
    // A word of a speck letter alone goes; the line keeps its other words, their gaps to each other.
    lines_.clear(), words_.clear(), blobs_.clear();
    std::vector<uint8_t> bits(size_t(BPL) * ROWS, 0);
    fill(bits, BPL, 2, 12, 25, 45), fill(bits, BPL, 40, 43, 40, 43), fill(bits, BPL, 80, 90, 25, 45);
    Script s;
    s.lines = {Line{{Word{{Char{L"a", {2, 12, 25, 45}, 0.9}}, {2, 12, 25, 45}},
                     Word{{Char{L"i", {40, 43, 40, 43}, 0.2}}, {40, 43, 40, 43}},
                     Word{{Char{L"b", {80, 90, 25, 45}, 0.9}}, {80, 90, 25, 45}}},
                    {2, 90, 10, 50}}};
    ASSERT_EQ(read_zone(s, 64, 30, bits), 0) << messages_;
    const auto chain = walk();
    EXPECT_EQ(first_line_words(chain, blobs_), (std::vector<std::u16string>{u"a", u"b"}));
    ASSERT_EQ(chain[0].size(), 2u);
    EXPECT_EQ(lines_[zones_[zone_].first_child].nb_items, 2);
    EXPECT_EQ(blobs_[chain[0][1][0]].spacing[0], 80 - 12);
}

// Words of the engine's reading given as (text, left, right): each word's characters share its
// box evenly.
Line line_of(std::initializer_list<std::tuple<const wchar_t*, int, int>> words)
{
    Line l;
    for (const auto& [text, x0, x1] : words) {
        Word w{{}, {x0, x1, 5, 25}};
        const int n = int(std::wcslen(text));
        for (int i = 0; i < n; ++i)
            w.chars.push_back(ch(std::wstring(1, text[i]).c_str(), x0 + (x1 - x0) * i / n, x0 + (x1 - x0) * (i + 1) / n,
                                 0.9));
        l.words.push_back(w);
    }
    l.box = {l.words.front().box.x0, l.words.back().box.x1, 5, 25};
    return l;
}

// Letter-spaced or monospaced print read with a space between every letter becomes its words: a
// run of three letters or more standing alone, spaced closer than the line's other words, is
// joined, cut where a gap is a space wider than the run's usual one. Letters standing alone at
// the line's word spacing (x y z), two alone (a b) and digits stay apart.
TEST_F(ZoneReading, LettersSpelledApartAreJoined)
{
    struct Case {
        const char* name;
        Line line;
        std::vector<std::u16string> words;
    };
    const Case cases[] = {
        {"monospaced_word", line_of({{L"W", 0, 10}, {L"O", 16, 26}, {L"R", 32, 42}, {L"D", 48, 58}}), {u"WORD"}},
        {"monospaced_words",
         line_of({{L"W", 0, 10}, {L"O", 16, 26}, {L"R", 32, 42}, {L"D", 48, 58}, {L"N", 84, 94}, {L"E", 100, 110},
                  {L"X", 116, 126}, {L"T", 132, 142}}),
         {u"WORD", u"NEXT"}},
        {"letter_spaced_in_a_line",
         line_of({{L"the", 0, 30}, {L"S", 42, 50}, {L"P", 54, 62}, {L"A", 66, 74}, {L"C", 78, 86}, {L"E", 90, 98},
                  {L"word", 110, 150}}),
         {u"the", u"SPACE", u"word"}},
        {"letters_at_the_word_spacing",
         line_of({{L"sum", 0, 30}, {L"of", 42, 60}, {L"x", 72, 80}, {L"y", 92, 100}, {L"z", 112, 120},
                  {L"here", 132, 170}}),
         {u"sum", u"of", u"x", u"y", u"z", u"here"}},
        {"two_letters_alone", line_of({{L"see", 0, 30}, {L"a", 34, 42}, {L"b", 46, 54}, {L"now", 70, 100}}),
         {u"see", u"a", u"b", u"now"}},
        {"digits_stay_apart", line_of({{L"1", 0, 8}, {L"2", 12, 20}, {L"3", 24, 32}, {L"4", 36, 44}}),
         {u"1", u"2", u"3", u"4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lines_.clear(), words_.clear(), blobs_.clear();
        Script s;
        s.lines = {c.line};
        ASSERT_EQ(read_zone(s), 0) << messages_;
        const auto chain = walk();
        EXPECT_EQ(first_line_words(chain, blobs_), c.words);
        // A joined word spans its letters and keeps its blobs' gaps.
        for (size_t w = 0; w < chain[0].size(); ++w) {
            const word& W = words_[blobs_[chain[0][w].front()].word];
            EXPECT_EQ(W.rect.x0, blobs_[chain[0][w].front()].rect.x0);
            EXPECT_EQ(W.rect.x1, blobs_[chain[0][w].back()].rect.x1);
            EXPECT_EQ(W.nb_blobs, int(chain[0][w].size()));
        }
        EXPECT_EQ(lines_[zones_[zone_].first_child].nb_items, int(c.words.size()));
    }
}

// A zone the zoning found turned (its skew: rows a line rises over 512 columns) is straightened
// before the engine reads it, so that one line of the page is one row band of the picture; the
// boxes of the reading come back onto the turned page, where the ink is. A zone turned otherwise
// than its page is straightened by its own slant. Under three rows of slant across the zone, or
// when the zone's own lines run straight (the page's skew measured elsewhere), the picture is
// read as it is.
TEST_F(ZoneReading, ATurnedZoneIsStraightenedBeforeItIsRead)
{
    const int width = 8 * BPL;
    struct Case {
        int zoneSkew, skew; // the zoning's, and the ink's
    };
    for (const auto [zoneSkew, skew] : {Case{24, 24}, Case{-24, -24}, Case{60, 60}, Case{4, 4}, Case{24, 0},
                                        Case{32000, 0}, Case{-32000, 0}, Case{0, 24}, Case{0, -40}, Case{-24, 24},
                                        Case{32000, 24}}) {
        SCOPED_TRACE(std::to_string(zoneSkew) + " " + std::to_string(skew));
        lines_.clear(), words_.clear(), blobs_.clear();
        // A line three rows thick across the zone, rising `skew` rows over 512 columns.
        std::vector<uint8_t> bits(size_t(BPL) * ROWS, 0);
        auto row_at = [&](int x) { return 45 - int(std::lround(double(skew) * x / 512.0)); };
        for (int x = 0; x < width; ++x)
            for (int y = row_at(x) - 1; y <= row_at(x) + 1; ++y)
                if (y >= 0 && y < ROWS)
                    bits[size_t(y) * BPL + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        Script s;
        s.ink_rows = true;
        Word w{{ch(L"a", 0, 12), ch(L"b", 150, 162), ch(L"c", width - 12, width)}, {0, width, 0, 0}};
        s.lines = {Line{{w}, {0, width, 0, 0}}};
        zones_[zone_].skew = int16_t(zoneSkew);
        const int left = 64, top = 30;
        ASSERT_EQ(read_zone(s, left, top, bits), 0) << messages_;
        // A zone whose ink slants otherwise than the zoning's skew says (its own slant, or a skew
        // that is no measure) is straightened by its own slant, found to a row across the zone.
        const int across = std::abs(int(std::lround(double(skew) * (width - 1) / 512.0)));
        const bool straightened = across >= 3;
        if (straightened && zoneSkew != skew)
            EXPECT_LE(std::abs(s.height - (ROWS + across)), 1);
        else
            EXPECT_EQ(s.height, straightened ? ROWS + across : ROWS);
        // Straightened, the line's ink lies in one band of three rows (four with rounding).
        const auto [first, end] = ink_span(s.bits_seen.data(), s.bpl_seen, s.height, 0, width);
        if (straightened)
            EXPECT_LE(end - first, 4);
        else
            EXPECT_EQ(s.bits_seen, bits);
        // Each character's box covers the ink of its columns on the page, and little more.
        const auto chain = walk();
        ASSERT_EQ(chain.size(), 1u);
        ASSERT_EQ(chain[0].size(), 1u);
        ASSERT_EQ(chain[0][0].size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            const Char& c = w.chars[i];
            const sblob& B = blobs_[chain[0][0][i]];
            const auto [inkTop, inkEnd] = ink_span(bits.data(), BPL, ROWS, c.box.x0, c.box.x1);
            EXPECT_LE(B.rect.y0, inkTop + top) << i;
            EXPECT_GE(B.rect.y1, inkEnd + top) << i;
            EXPECT_LE((B.rect.y1 - B.rect.y0) - (inkEnd - inkTop), 2) << i;
            EXPECT_EQ(B.rect.x0, c.box.x0 + left) << i;
        }
    }
}

// The page rectangles whose lines are wanted reach the engine in the pixels of the picture it
// reads, straightened or not: each holds the ink it holds on the page. The engine reads every
// line again after the read; without wanted rectangles it is given none.
TEST_F(ZoneReading, WantedRectanglesAreTheirInkInThePictureRead)
{
    const int width = 8 * BPL, left = 64, top = 30;
    for (const int skew : { 0, 24, -40, 60 }) {
        SCOPED_TRACE(skew);
        lines_.clear(), words_.clear(), blobs_.clear();
        // A line three rows thick across the zone, rising `skew` rows over 512 columns.
        std::vector<uint8_t> bits(size_t(BPL) * ROWS, 0);
        auto row_at = [&](int x) { return 45 - int(std::lround(double(skew) * x / 512.0)); };
        for (int x = 0; x < width; ++x)
            for (int y = row_at(x) - 1; y <= row_at(x) + 1; ++y)
                if (y >= 0 && y < ROWS)
                    bits[size_t(y) * BPL + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        zones_[zone_].skew = int16_t(skew);
        struct Columns {
            int x0, x1;
        };
        std::vector<vek_rect> wanted;
        const Columns columns[] = { { 0, 12 }, { 150, 162 }, { width - 40, width } };
        for (const Columns& c : columns) {
            const auto [inkTop, inkEnd] = ink_span(bits.data(), BPL, ROWS, c.x0, c.x1);
            wanted.push_back(
                { int16_t(c.x0 + left), int16_t(c.x1 + left), int16_t(inkTop + top), int16_t(inkEnd + top) });
        }
        Script s;
        s.lines = { Line { { Word { { ch(L"a", 0, 12) }, { 0, 12, 0, 0 } } }, { 0, width, 0, 0 } } };
        ASSERT_EQ(read_zone(s, left, top, bits, &wanted), 0) << messages_;
        ASSERT_EQ(s.regions_read.size(), wanted.size());
        for (size_t i = 0; i < wanted.size(); ++i) {
            const auto [first, end] = ink_span(s.bits_seen.data(), s.bpl_seen, s.height, columns[i].x0, columns[i].x1);
            const vek_rect& r = s.regions_read[i];
            EXPECT_LE(r.x0, columns[i].x0) << i;
            EXPECT_GE(r.x1, columns[i].x1) << i;
            EXPECT_LE(r.y0, first) << i;
            EXPECT_GE(r.y1, end) << i;
            // No taller than the ink on the page (which rises over its columns), those rows again
            // and the room on both sides.
            const int rise = std::abs(int(std::lround(double(skew) * (columns[i].x1 - columns[i].x0) / 512.0)));
            EXPECT_LE((r.y1 - r.y0) - (end - first), 2 * rise + 2 * LINE_REGION_ROOM + 3) << i;
        }
        EXPECT_TRUE(s.regions.empty()) << "the engine reads every line after the read";
        Script every;
        every.lines = s.lines;
        lines_.clear(), words_.clear(), blobs_.clear();
        ASSERT_EQ(read_zone(every, left, top, bits), 0) << messages_;
        EXPECT_TRUE(every.regions_read.empty());
    }
}

// A zone of grain (specks strewn at random, no line in it) has some shear whose row profile is a
// little sharper than its own by chance: it is read as it is, as a zone of straight lines is.
TEST_F(ZoneReading, AZoneOfGrainIsReadAsItIs)
{
    for (const int specks : {10, 20, 40, 100, 400}) { // of three pixels by three
        SCOPED_TRACE(specks);
        lines_.clear(), words_.clear(), blobs_.clear();
        std::vector<uint8_t> bits(size_t(BPL) * ROWS, 0);
        uint32_t state = 12345u + uint32_t(specks);
        const auto next = [&](int n) { return int(((state = state * 1664525u + 1013904223u) >> 8) % uint32_t(n)); };
        for (int i = 0; i < specks; ++i) {
            const int x = next(8 * BPL - 3), y = next(ROWS - 3);
            fill(bits, BPL, x, x + 3, y, y + 3);
        }
        Script s;
        s.lines = shape_cases()[1].lines;
        zones_[zone_].skew = 0;
        ASSERT_EQ(read_zone(s, 64, 30, bits), 0) << messages_;
        EXPECT_EQ(s.height, ROWS);
        EXPECT_EQ(s.bits_seen, bits);
    }
}

// A table zone's cells keep the lines the classic segmentation cut in them, and each line is read
// by the engine from its own rectangle of the page: the words come at the line's place on the
// page, in the cells' own lines. A line the segmentation found made of specks is not read; a line
// the engine refuses is told and keeps no words, while the other cells are read.
TEST_F(ZoneReading, TableCellLinesAreReadOneByOne)
{
    constexpr int PW = 200, PH = 80, PBPL = PW / 8;
    stt_image page;
    page.storage.assign(size_t(PBPL) * PH, 0);
    page.data = page.storage.data(), page.width = PW, page.height = PH, page.bytes_per_row = PBPL;
    page.resolution = 300;
    // Ink: a block in each line's rectangle, and a rule beside them that no line covers.
    auto ink = [&](int x0, int x1, int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                page.data[size_t(y) * PBPL + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    };
    const vek_rect rects[] = {{10, 60, 10, 30}, {110, 170, 10, 30}, {10, 60, 40, 60}, {110, 170, 40, 60}};
    for (const vek_rect& r : rects)
        ink(r.x0 + 2, r.x1 - 2, r.y0 + 2, r.y1 - 2);
    ink(95, 97, 0, PH);

    struct Case {
        const char* name;
        std::vector<bool> refused;
        bool specks; // the third line made of specks
    };
    for (const Case& c : {Case{"all_read", {}, false}, Case{"second_refused", {false, true}, false},
                          Case{"third_specks", {}, true}}) {
        SCOPED_TRACE(c.name);
        messages_.clear();
        ZoneList zones;
        CellList cells;
        LineList lines;
        WordList words;
        BlobList blobs;
        const int z = zones.insert(-2);
        zones[z].type = ZONE_TABLE;
        int previous = -1;
        std::vector<int> lineOf;
        for (int i = 0; i < 4; ++i) {
            const int k = cells.insert(-2), l = lines.insert(-2);
            lines[l].rect = rects[i];
            lines[l].first_box = lines[l].last_box = 7; // a box chain of the classic segmentation
            if (c.specks && i == 2)
                lines[l].first_box = lines[l].last_box = -1;
            cells[k].first_line = cells[k].last_line = l, cells[k].nb_lines = 1, cells[k].zone = z;
            if (previous >= 0)
                cells[previous].right_in_zone = k;
            else
                zones[z].first_child = k;
            previous = k;
            lineOf.push_back(l);
        }
        Script s;
        s.refused = c.refused;
        const int reads = c.specks ? 3 : 4;
        for (int i = 0; i < reads; ++i)
            s.line_reads.push_back({Line{{Word{{ch(i == 0 ? L"A" : L"b", 4, 12)}, {4, 12, 2, 18}}}, {4, 12, 2, 18}}});
        script = &s;
        ASSERT_EQ(vek_sg_roviv_cells(&param_, env_->get()->err(), &page, z, zones, cells, lines, words, blobs,
                                     reinterpret_cast<roviv_engine*>(&s)),
                  0)
            << messages_;
        ASSERT_EQ(s.calls, size_t(reads));
        for (size_t i = 0, j = 0; i < 4; ++i) {
            if (c.specks && i == 2)
                continue;
            const vek_rect& r = rects[i];
            EXPECT_EQ(s.ink_seen[j], (r.x1 - r.x0 - 4) * (r.y1 - r.y0 - 4)) << "only the line's own ink: line " << i;
            EXPECT_GT(s.sizes_seen[j].first, r.x1 - r.x0) << "white room around it: line " << i;
            ++j;
        }
        size_t read = 0;
        for (int i = 0; i < 4; ++i) {
            const line& L = lines[lineOf[size_t(i)]];
            const bool skipped = c.specks && i == 2;
            const bool refused = !skipped && read < c.refused.size() && c.refused[read];
            if (!skipped)
                ++read;
            if (skipped || refused) {
                EXPECT_EQ(L.nb_items, 0) << i;
                EXPECT_EQ(L.leftmost_word(), -1) << i;
                continue;
            }
            ASSERT_EQ(L.nb_items, 1) << i;
            const word& W = words[L.leftmost_word()];
            EXPECT_EQ(W.line, lineOf[size_t(i)]);
            const sblob& B = blobs[W.leftmost_blob];
            EXPECT_EQ(text_of(B), i == 0 ? u"A" : u"b");
            // The picture's columns 4..12 and rows 5..25, back at the line's place on the page:
            // the picture has two rows of white room above the line and some columns before it.
            EXPECT_GE(B.rect.x0, rects[i].x0 - 10) << i;
            EXPECT_LE(B.rect.x1, rects[i].x1) << i;
            EXPECT_EQ(B.rect.y0 - rects[i].y0, 5 - 2) << i;
            EXPECT_EQ(B.rect.y1 - B.rect.y0, 20) << i;
        }
        if (!c.refused.empty()) {
            EXPECT_NE(messages_.find("the fake engine could not read"), std::string::npos) << messages_;
        }
    }
}

} // namespace
