// A picture that holds one text line, read whole by the re-reading step: which pictures are taken
// for one line, when the whole reading replaces the classic lines, the image the reader is given
// (the picture with its margins, ink by the grey, not only the classic blobs), and what the lists
// hold afterwards (no classic line: a new zone; a line cut in two: one line).
#include "rereading.h"
#include "ink/ink.h"
#include "reading/reading.h"
#include "reading/words.h"
#include "rules/dashes.h"
#include "rules/figures.h"
#include "rules/periods_commas.h"
#include "rules/quotes.h"
#include "hand_page.h"
#include "frame_activations.h"

#include "dec_lexenv.h"
#include "image/scaling.h"
#include "lexicon.h"
#include "text/Languages.h"
#include "vek_stages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace rereading;

void vek_install_rereading(VekStages& s);

namespace
{

// A white bilevel line picture, width × height.
LineImage blank_line(int width, int height)
{
    LineImage img;
    img.width = width, img.height = height, img.bytes_per_row = (width + 7) / 8;
    img.bits.assign(size_t(img.bytes_per_row) * size_t(height), 0);
    return img;
}

// Ink over the columns x0..x1 and rows y0..y1, both ends included.
void lay_ink(LineImage& img, int x0, int x1, int y0, int y1)
{
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            img.bits[size_t(y) * size_t(img.bytes_per_row) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
}

// A grey line picture W wide, H tall: paper, and a row of dark stripes three pixels wide from
// column 20 to 20 short of its end, on rows 12 to 27.
std::vector<uint8_t> striped_line(int W, int H)
{
    std::vector<uint8_t> line(size_t(W) * size_t(H), 235);
    for (int y = 12; y < 28; ++y)
        for (int x = 20; x < W - 20; ++x)
            if ((x - 20) / 3 % 2 == 0)
                line[size_t(y) * size_t(W) + size_t(x)] = 20;
    return line;
}

// A reader that keeps the image it was given and answers with the words it was told, each
// character 12 pixels wide from the image's left.
class TellingReader : public LineReader
{
public:
    std::vector<std::u16string> words;
    double proba = 0.9;
    int reads = 0;
    LineImage seen;

    int read(const LineImage& image, RnnReading& out) override
    {
        ++reads;
        seen = image;
        out = RnnReading();
        out.has_line = true;
        int x = 4;
        for (const std::u16string& t : words) {
            RnnWord w;
            w.box = {x, x + 12 * int(t.size()), 0, image.height};
            for (char16_t c : t) {
                RnnChar ch;
                ch.text = std::u16string(1, c);
                ch.box = {x, x + 10, 0, image.height};
                ch.proba = proba;
                w.chars.push_back(ch);
                x += 12;
            }
            x += 8;
            if (!out.text.empty())
                out.text += u' ';
            out.text += t;
            out.words.push_back(w);
        }
        out.mean_proba = out.min_proba = proba;
        return 0;
    }
    std::unique_ptr<LineReader> clone() override { return nullptr; }

    bool ink(int x, int y) const
    {
        return (seen.bits[size_t(y) * seen.bytes_per_row + size_t(x / 8)] & (0x80 >> (x % 8))) != 0;
    }
};

// A page without its first zone's empty text zone: the hand page's zone holds no line yet.
struct Picture : rereading_test::HandPage {
    Picture(int w, int h) : HandPage(w, h) {}
    RereadingCounts reread(LineReader& reader, int depth = 20)
    {
        return reread_page(nullptr, reader, &param, &image, &grey, &zones, &cells, &lines, &words, &blobs, depth,
                           nullptr, 1);
    }
    // The text of every line of every text zone, lines apart by " | ".
    std::u16string text() const
    {
        std::u16string t;
        for (int z = zones.first; z >= 0; z = zones.next(z))
            for (int l = zones[z].first_child; l != -1; l = lines[l].next_in_parent) {
                const std::u16string s = line_text(l);
                if (s.empty())
                    continue;
                if (!t.empty())
                    t += u" | ";
                t += s;
            }
        return t;
    }
};

using rereading_test::english;
using rereading_test::TellingFakeReader;

} // namespace

TEST(LinePicture, WhichPicturesHoldOneLine)
{
    struct Case {
        const char* what;
        PictureShape shape;
        bool line;
    };
    // width, height, resolution, ink width, ink height, lines, tallest line
    const std::vector<Case> cases = {
        {"a tight book line, one classic line", {1800, 60, 300, 1780, 52, 1, 44}, true},
        {"no classic line found", {620, 53, 300, 600, 45, 0, 0}, true},
        {"a speckle band beside the line", {1250, 42, 300, 1246, 42, 2, 34}, true},
        {"the line cut into three zones", {900, 50, 300, 880, 40, 3, 30}, true},
        {"two lines of text", {1800, 110, 300, 1780, 100, 2, 44}, false},
        {"a page holding one line", {1200, 400, 300, 600, 20, 1, 20}, false},
        {"ink taller than half an inch", {2000, 200, 300, 1900, 160, 1, 150}, false},
        {"a column of letters", {40, 300, 300, 30, 290, 0, 0}, false},
        {"a blank picture", {600, 50, 300, 0, 0, 0, 0}, false},
        {"at 600 dpi, a tall line is still one", {3600, 110, 600, 3500, 100, 1, 90}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_line_picture(c.shape), c.line) << c.what;
}

TEST(LinePicture, WholeReadingAcceptance)
{
    auto lex = [](int known, int words) {
        LexiconCount n;
        n.known = known, n.words = words;
        return n;
    };
    struct Case {
        const char* what;
        std::u16string classic, recurrent;
        double mean;
        LexiconCount classicLex, recurrentLex;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"more known words", u"tbe g0od", u"the good", 0.6, lex(0, 2), lex(2, 2), true},
        {"fewer known words", u"the good", u"tbe gocd", 0.99, lex(2, 2), lex(0, 2), false},
        {"old spelling, a likely line", u"Tlie Vnivcrfitie", u"The Vniverfitie", 0.9, lex(0, 2), lex(0, 2), true},
        {"old spelling, an unlikely line", u"Tlie Vnivcrfitie", u"Tl1e Vuiverfiti", 0.6, lex(0, 2), lex(0, 2), false},
        {"no classic line, a likely reading", u"", u"replikering", 0.6, lex(0, 0), lex(0, 1), true},
        {"no classic line, noise", u"", u".,'", 0.3, lex(0, 0), lex(0, 0), false},
        {"the same text", u"the good", u"thegood", 0.99, lex(2, 2), lex(0, 1), false},
        {"an empty reading", u"the good", u"", 0.99, lex(2, 2), lex(0, 0), false},
    };
    // The same cases over a classic line its weights doubt, and what changes there.
    const std::vector<Case> doubtful = {
        { "as many known words, a fair line", u"Tlie Vnivcrfitie", u"The Vniverfitie", 0.65, lex(1, 2), lex(1, 2),
            true },
        { "as many known words, an unlikely line", u"Tlie Vnivcrfitie", u"Tl1e Vuiverfiti", 0.5, lex(1, 2), lex(1, 2),
            false },
        { "a known word fewer, a confident line", u"the c:(e1::)", u"tho debian.com", 0.95, lex(1, 2), lex(0, 2),
            true },
        { "a known word fewer, a fair line", u"the c:(e1::)", u"tho debian.com", 0.8, lex(1, 2), lex(0, 2), false },
    };
    const auto input = [](const Case& c) {
        AcceptanceInput in;
        in.classic = c.classic, in.recurrent = c.recurrent, in.mean_proba = c.mean, in.min_proba = c.mean;
        in.classicLex = c.classicLex, in.recurrentLex = c.recurrentLex;
        return in;
    };
    for (const Case& c : doubtful) {
        AcceptanceInput in = input(c);
        in.averageWeight = 120;
        EXPECT_EQ(accept_line_picture_reading(in), c.accepted) << c.what;
        in.averageWeight = 20;
        EXPECT_FALSE(accept_line_picture_reading(in)) << c.what << ", over a confident classic line";
    }
    for (const Case& c : cases)
        EXPECT_EQ(accept_line_picture_reading(input(c)), c.accepted) << c.what;
}

TEST(LinePicture, LookAlikeLettersTakeTheWordsAlphabet)
{
    struct Case {
        std::u16string word, folded;
        std::u16string line = {};
    };
    const std::vector<Case> cases = {
        {u"O\u03BA\u03C4\u03C9\u03B2pio\u03C5", u"\u039F\u03BA\u03C4\u03C9\u03B2\u03C1\u03B9\u03BF\u03C5"}, // Oκτωβpioυ
        {u"\u0438\u0437\u043C\u0435\u043D\u0438\u0442\u044Ce", u"\u0438\u0437\u043C\u0435\u043D\u0438\u0442\u044C\u0435"}, // a Latin e
        {u"com\u03BF", u"como"},                                                     // a Greek omicron
        {u"\u0441\u043Em", u"com"},                                                 // Cyrillic с and о
        {u"debian.\u0441om", u"debian.com"},
        {u"\u03B2\u03AC\u03C3\u03B7", u"\u03B2\u03AC\u03C3\u03B7"},            // Greek alone: kept
        {u"OK", u"OK"},                                                               // no letter of one alphabet alone
        {u"COMMENT\u0391\u0397\u0399\u039F", u"COMMENTAHIO"}, // capitals: most read Latin
        {u"\u039A\u0391\u0399", u"\u039A\u0391\u0399"},                       // a Greek capital word: kept
        {u"\u039FK", u"\u039FK"},                                                  // one of each: kept
        // Read in two alphabets: the line's telling letters choose.
        {u"\u039AAI", u"\u039A\u0391\u0399", u"\u03BA\u03B1\u03B9 \u039AAI"},               // ΚAI in a Greek line
        {u"\u039AAI", u"KAI", u"the \u039AAI"},                                            // ... in an English one
        {u"\u039A\u0391\u0399", u"\u039A\u0391\u0399", u"the \u039A\u0391\u0399"},       // ΚΑΙ read Greek: kept
        {u"2017-07-27", u"2017-07-27"},
        {u"", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fold_look_alikes(c.word, c.line), c.folded) << std::string(c.word.begin(), c.word.end());
}

// Page analysis found no line in a line-shaped picture: the whole picture is read, margins and
// all, and its reading is the page's text in a new zone.
TEST(LinePicture, APictureWithoutAClassicLineIsReadWhole)
{
    Picture p(400, 40);
    p.ink({5, 395, 10, 30});
    TellingReader reader;
    reader.words = {u"replikering", u"vid"};
    const RereadingCounts n = p.reread(reader);
    EXPECT_EQ(reader.reads, 1);
    // The ink grown by half its height, 10: the whole picture and white columns past its sides.
    EXPECT_EQ(reader.seen.width, 410);
    EXPECT_EQ(reader.seen.height, 40);
    EXPECT_FALSE(reader.ink(9, 20));
    EXPECT_TRUE(reader.ink(10, 20));
    EXPECT_EQ(n.linesReplaced, 1);
    EXPECT_EQ(p.text(), u"replikering vid");
    p.check_links();
}

// A line that page analysis cut in two (the line and a band of speckles beside it) and whose
// classic blobs miss ink (an accent the classic left out) becomes one line holding the reading;
// the reader saw every inked pixel of the picture, not only the classic blobs'.
TEST(LinePicture, ALineCutInTwoIsReadWholeIntoOneLine)
{
    Picture p(300, 44);
    const int first = p.add_line();
    p.add_word(first, 20, 12, u"qzx", 200);
    p.add_word(first, 80, 12, u"vvkq", 200);
    const int second = p.add_line();
    p.add_word(second, 160, 14, u".,", 200);
    p.ink({30, 33, 4, 7}); // ink of no classic blob
    TellingReader reader;
    reader.words = {u"the", u"good", u"text"};
    const RereadingCounts n = p.reread(reader);
    ASSERT_EQ(reader.reads, 1);
    // The ink (x 20..182, y 4..34) grown by half its height, 15: x 5..197, y -11..49 (white
    // past the picture's top and bottom).
    EXPECT_EQ(reader.seen.width, 197 - 5);
    EXPECT_EQ(reader.seen.height, 60);
    EXPECT_TRUE(reader.ink(30 - 5, 4 + 11));
    EXPECT_EQ(n.linesRead, 1);
    EXPECT_EQ(n.linesReplaced, 1);
    EXPECT_EQ(p.line_text(first), u"the good text");
    EXPECT_EQ(p.text(), u"the good text");
    // The speckle line is gone from the zone; the line's box is its new words'.
    EXPECT_FALSE(p.lines.live(second));
    EXPECT_EQ(p.zones[p.zone].first_child, first);
    EXPECT_EQ(p.lines[first].next_in_parent, -1);
    const int w0 = p.lines[first].leftmost_word(), w1 = p.lines[first].rightmost_word();
    EXPECT_EQ(p.lines[first].rect.x0, p.words[w0].rect.x0);
    EXPECT_EQ(p.lines[first].rect.x1, p.words[w1].rect.x1);
    EXPECT_EQ(p.words[w0].rect.x0, 5 + 4); // the reader's first box, at the image's origin
    p.check_links();
}

// Where the page has grey, ink is the grey at the model's level: a light stain the page's own
// binarization made black is not ink for the reader, and the grey goes beside the bits.
TEST(LinePicture, InkIsTheGreyAtTheModelsLevel)
{
    Picture p(200, 30);
    std::vector<uint8_t> grey(size_t(200) * 30, 255);
    auto paint = [&](int x0, int x1, int y0, int y1, uint8_t v) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                grey[size_t(y) * 200 + size_t(x)] = v;
        p.ink({int16_t(x0), int16_t(x1), int16_t(y0), int16_t(y1)});
    };
    paint(10, 150, 8, 22, 40);   // the text
    paint(160, 190, 8, 22, 170); // a light stain
    p.grey.data = grey.data(), p.grey.width = 200, p.grey.height = 30, p.grey.bytes_per_row = 200;
    TellingReader reader;
    reader.words = {u"text"};
    p.reread(reader);
    // The ink (x 10..190, y 8..22) grown by half its height, 7: x 3..197, y 1..29.
    ASSERT_EQ(reader.reads, 1);
    ASSERT_EQ(reader.seen.width, 194);
    ASSERT_EQ(reader.seen.height, 28);
    ASSERT_EQ(reader.seen.grey.size(), size_t(194) * 28);
    const int row = 15 - 1;
    EXPECT_TRUE(reader.ink(50 - 3, row));
    EXPECT_FALSE(reader.ink(170 - 3, row));
    EXPECT_EQ(reader.seen.grey[size_t(row) * 194 + (170 - 3)], 170);
    EXPECT_EQ(reader.seen.grey[size_t(row) * 194 + (50 - 3)], 40);
}

// A classic line the lexicon knows is kept against a whole reading it knows less of, and the
// line phase then finds nothing to doubt in it.
TEST(LinePicture, AKnownClassicLineIsKept)
{
    ASSERT_NE(english(), nullptr);
    Picture p(300, 40);
    p.context.lexicon_set = english();
    const int l = p.add_line();
    p.add_word(l, 20, 10, u"the", 2);
    p.add_word(l, 70, 10, u"good", 2);
    p.add_word(l, 140, 10, u"text", 2);
    TellingReader reader;
    reader.words = {u"tbe", u"gocd", u"lext"};
    reader.proba = 0.99;
    const RereadingCounts n = p.reread(reader);
    EXPECT_EQ(n.linesReplaced, 0);
    EXPECT_EQ(p.line_text(l), u"the good text");
    p.check_links();
}

// Which whole readings stand without the classic reading (the classic engine then never reads
// the picture): those the reader is as sure of as the acceptance asks over a doubted classic
// line, with no word spelled apart; the acceptance takes them over such a line of as many known
// words.
TEST(LinePicture, AReadingStandsAloneWhenTheReaderIsSureOfIt)
{
    auto lex = [](int known, int words, int spelled = 0) {
        LexiconCount n;
        n.known = known, n.words = words, n.spelled = spelled;
        return n;
    };
    struct Case {
        const char* what;
        std::u16string recurrent;
        double mean;
        LexiconCount lex;
        bool stands;
        std::vector<int> languages = {};
    };
    const std::vector<Case> cases = {
        {"every word known, confident", u"the good text", 0.95, lex(3, 3), true},
        {"a letter foreign to the language", u"des ersten Båndchens", 0.95, lex(2, 3), false, {common::GERMAN}},
        {"a letter of the language", u"des ersten Bändchens", 0.95, lex(2, 3), true, {common::GERMAN}},
        {"å in Swedish", u"des ersten Båndchens", 0.95, lex(2, 3), true, {common::SWEDISH}},
        {"foreign letters beside another alphabet's", u"der Satz ἰδέσθε ólov", 0.95, lex(2, 4), true,
            {common::GERMAN}},
        {"old spelling, a fair line", u"Tlie Vniverfitie", 0.7, lex(0, 2), true},
        {"at the bar", u"the gocd text", 0.6, lex(2, 3), true},
        {"under the bar, every word known", u"the good text", 0.55, lex(3, 3), false},
        {"a number", u"525", 0.99, lex(0, 0), true},
        {"spelled apart", u"t h e g o o d", 0.99, lex(1, 1, 1), false},
        {"an empty reading", u"", 0.99, lex(0, 0), false},
    };
    for (const Case& c : cases) {
        AcceptanceInput in;
        in.recurrent = c.recurrent, in.mean_proba = c.mean, in.min_proba = c.mean, in.recurrentLex = c.lex;
        in.languages = c.languages;
        EXPECT_EQ(stands_without_classic_reading(in), c.stands) << c.what;
        if (!c.stands)
            continue;
        in.classic.assign(1, u'x');
        in.classicLex = c.lex;
        in.averageWeight = 120;
        EXPECT_TRUE(accept_line_picture_reading(in)) << c.what << ", over a doubted classic line";
    }
}

// A grey picture of one line read before the classic engine: the reader sees the ink box grown
// by half its height; a reading it is sure of stands, a doubted one, one spelled apart and a
// picture of two lines go to the page road.
TEST(LinePicture, AOneLinePictureIsReadBeforeTheClassicEngine)
{
    ASSERT_NE(english(), nullptr);
    constexpr int W = 300, H = 40;
    auto picture = [&](std::initializer_list<std::array<int, 4>> boxes) {
        std::vector<uint8_t> grey(size_t(W) * H, 250);
        for (const auto& b : boxes)
            for (int y = b[2]; y < b[3]; ++y)
                for (int x = b[0]; x < b[1]; ++x)
                    grey[size_t(y) * W + size_t(x)] = 30;
        return grey;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> grey;
        std::vector<std::u16string> words;
        double proba;
        int status;
        int resolution = 300;
    };
    const std::vector<Case> cases = {
        {"known and confident", picture({{10, 290, 12, 28}}), {u"the", u"good", u"text"}, 0.95, 1},
        {"known, doubted", picture({{10, 290, 12, 28}}), {u"the", u"good", u"text"}, 0.5, 0},
        {"spelled apart", picture({{10, 290, 12, 28}}), {u"t", u"h", u"e", u"g", u"o"}, 0.95, 0},
        {"two lines", picture({{10, 290, 2, 16}, {10, 290, 22, 36}}), {u"the", u"good", u"text"}, 0.95, 0},
        {"a blank picture", picture({}), {u"the"}, 0.95, 0},
        // A degraded line's letters can measure a third of its resolution: its ink then measures
        // taller than half an inch, and it is one line still.
        {"a low resolution guess", picture({{10, 290, 12, 28}}), {u"the", u"good", u"text"}, 0.95, 1, 24},
    };
    // The module's check before the engine is made says a picture may be one line exactly where
    // the reader is asked to read it: a page of many lines spares the engine, a line is read.
    VekStages stages;
    vek_install_rereading(stages);
    ASSERT_NE(stages.vek_roviv_may_be_line_picture, nullptr);
    for (const Case& c : cases) {
        TellingReader reader;
        reader.words = c.words;
        reader.proba = c.proba;
        std::u16string text;
        EXPECT_EQ(read_line_picture_first(nullptr, reader, english(), c.grey.data(), W, H, c.resolution, text),
                  c.status)
            << c.what;
        EXPECT_EQ(text, c.status == 1 ? u"the good text" : u"") << c.what;
        EXPECT_EQ(stages.vek_roviv_may_be_line_picture(c.grey.data(), W, H), reader.reads > 0 ? 1 : 0) << c.what;
    }
    TellingReader reader;
    reader.words = {u"text"};
    std::u16string text;
    const std::vector<uint8_t> grey = picture({{10, 290, 12, 28}});
    read_line_picture_first(nullptr, reader, english(), grey.data(), W, H, 300, text);
    // The ink x 10..290, y 12..28 grown by half its height, 8: x 2..298, y 4..36.
    ASSERT_EQ(reader.reads, 1);
    EXPECT_EQ(reader.seen.width, 296);
    EXPECT_EQ(reader.seen.height, 32);
    EXPECT_TRUE(reader.ink(10 - 2, 12 - 4));
    EXPECT_FALSE(reader.ink(9 - 2, 12 - 4));
    EXPECT_EQ(reader.seen.grey[size_t(20 - 4) * 296 + (150 - 2)], 30);
}

// A line cut tight from its page, its ink on the picture's edges: the reader still sees the ink
// box grown by half its height, white past the picture's edge (without white under its
// descenders, a line's periods read as commas).
TEST(LinePicture, ATightCropIsReadWithWhiteMarginsPastItsEdges)
{
    ASSERT_NE(english(), nullptr);
    constexpr int W = 300, H = 16;
    std::vector<uint8_t> grey(size_t(W) * H, 30); // ink from edge to edge
    for (int x = 100; x < 110; ++x)
        grey[size_t(4) * W + size_t(x)] = 250; // a white notch: the line is not one black box
    TellingReader reader;
    reader.words = { u"text" };
    std::u16string text;
    read_line_picture_first(nullptr, reader, english(), grey.data(), W, H, 300, text);
    // The ink x 0..300, y 0..16 grown by 8 on every side.
    ASSERT_EQ(reader.reads, 1);
    ASSERT_EQ(reader.seen.width, W + 16);
    ASSERT_EQ(reader.seen.height, H + 16);
    for (int y : { 0, 7, H + 8, H + 15 })
        for (int x : { 0, 7, 8, W / 2, W + 8, W + 15 }) {
            const bool past = y < 8 || y >= H + 8 || x < 8 || x >= W + 8;
            EXPECT_EQ(reader.seen.grey[size_t(y) * size_t(reader.seen.width) + size_t(x)], past ? 255 : 30)
                << x << "," << y;
            EXPECT_EQ(reader.ink(x, y), !past) << x << "," << y;
        }
    EXPECT_EQ(reader.seen.grey[size_t(4 + 8) * size_t(reader.seen.width) + 105 + 8], 250);
}

// A grey line cut tight from a camera page: past the picture's edge the reader sees the page's
// paper, not white (a white band beside grey paper is no margin the model's lines had); a
// speck of the paper lighter or darker does not move it.
TEST(LinePicture, ATightGreyCropIsGrownWithItsPaper)
{
    ASSERT_NE(english(), nullptr);
    constexpr int W = 300, H = 16, PAPER = 180;
    std::vector<uint8_t> grey(size_t(W) * H, PAPER);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if ((x / 4) % 2)
                grey[size_t(y) * W + size_t(x)] = 40; // strokes from the top edge to the bottom
    grey[1] = 250, grey[2] = 140;
    TellingReader reader;
    reader.words = { u"text" };
    std::u16string text;
    read_line_picture_first(nullptr, reader, english(), grey.data(), W, H, 300, text);
    ASSERT_EQ(reader.reads, 1);
    // The ink x 4..300, y 0..16 grown by 8: rows 0..7 and 24..31 are past the picture's edge.
    ASSERT_EQ(reader.seen.height, H + 16);
    for (int y : { 0, 7, H + 8, H + 15 })
        for (int x : { 0, reader.seen.width / 2, reader.seen.width - 1 })
            EXPECT_EQ(reader.seen.grey[size_t(y) * size_t(reader.seen.width) + size_t(x)], PAPER) << x << "," << y;
}

// The band of a picture of one line: capitals apart from small letters by a row or two, margins
// up to four bands, specks and a neighbour's edge; two lines, or a column, are no such picture.
// Given as a line (the line road's picture), any margin and a word shorter than twice its height
// are one line too; two lines, a speck, a rule's stroke and a blank picture still are not.
TEST(LinePicture, TheBandOfOneLine)
{
    constexpr int W = 400;
    struct Case {
        const char* what;
        int height;
        std::vector<std::array<int, 3>> rows; // first row, rows, ink columns of each
        int band, given;
    };
    const std::vector<Case> cases = {
        {"a tight line", 30, {{5, 20, 300}}, 20, 20},
        {"capitals two rows above the small letters", 40, {{4, 6, 100}, {12, 20, 300}}, 28, 28},
        {"margins: four bands tall", 80, {{30, 20, 300}}, 20, 20},
        {"margins over four bands", 90, {{35, 20, 300}}, 0, 20},
        {"a word shorter than twice its height", 30, {{5, 20, 30}}, 0, 20},
        {"a speck row and a neighbour's edge", 60, {{2, 3, 80}, {20, 24, 300}, {55, 5, 60}}, 24, 24},
        {"two lines", 60, {{5, 20, 300}, {33, 20, 300}}, 0, 0},
        {"two lines set close", 50, {{5, 20, 300}, {29, 20, 300}}, 0, 0},
        {"a column", 200, {{0, 200, 30}}, 0, 200},
        {"a speck in a wide margin", 40, {{20, 2, 2}}, 0, 0},
        {"a rule's stroke", 40, {{18, 3, 300}}, 0, 0},
        {"a blank picture", 30, {}, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> grey(size_t(W) * size_t(c.height), 240);
        for (const auto& r : c.rows)
            for (int y = r[0]; y < r[0] + r[1]; ++y)
                for (int x = 20; x < 20 + r[2]; ++x)
                    grey[size_t(y) * W + size_t(x)] = 20;
        EXPECT_EQ(line_picture_rows(grey.data(), W, c.height).rows(), c.band) << c.what;
        EXPECT_EQ(line_picture_rows(grey.data(), W, c.height, true).rows(), c.given) << c.what;
    }
}

// A line picture read whole keeps its own margins, as the model's training lines had them, up to
// once and a half its band's height on every side: a margin of many line heights read whole began
// the line with a dash.
TEST(LinePicture, APictureReadWholeKeepsItsMarginsUpToTheTrainingLinesWidest)
{
    struct Case {
        const char* what;
        int width, height, x0, x1, y0, y1; // the picture, its ink
        int seen_width, seen_height;
    };
    const Case cases[] = {
        { "margins under the widest", 300, 40, 20, 280, 12, 28, 300, 40 },
        { "margins of many heights", 900, 200, 300, 560, 92, 108, 260 + 48, 16 + 48 },
        { "wide above, narrow beside", 300, 120, 10, 290, 80, 96, 300, 16 + 24 + 24 },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> grey(size_t(c.width) * size_t(c.height), 235);
        for (int y = c.y0; y < c.y1; ++y)
            for (int x = c.x0; x < c.x1; ++x)
                if (((x - c.x0) / 3) % 2 == 0)
                    grey[size_t(y) * size_t(c.width) + size_t(x)] = 20;
        LineImage img;
        ASSERT_TRUE(line_picture_image(grey.data(), c.width, c.height, 300, true, img, true)) << c.what;
        EXPECT_EQ(img.width, c.seen_width) << c.what;
        EXPECT_EQ(img.height, c.seen_height) << c.what;
    }
}

// The ink box is measured at the picture's own cut where its tones put the fixed threshold wrong:
// faint grey print whose only pixels under it are a few stroke cores, a camera's dark paper under
// it, a shadow darkening the paper over part of the line. Clean print, also on browned paper, keeps
// the fixed threshold.
TEST(LinePicture, TheInkBoxIsMeasuredAtThePicturesOwnCut)
{
    constexpr int W = 300, H = 40;
    struct Case {
        const char* what;
        int (*paper)(int x);
        int (*ink)(int x, int paper);
        bool own; // measured at the picture's own cut
    };
    const Case cases[] = {
        { "clean black on white", [](int) { return 235; }, [](int, int) { return 20; }, false },
        // 128 lies near this paper's side of the depth, yet well inside it: it cuts as it is.
        { "black on browned paper", [](int) { return 164; }, [](int, int) { return 8; }, false },
        { "faint grey print", [](int) { return 235; }, [](int, int) { return 180; }, true },
        { "dark paper", [](int) { return 120; }, [](int, int) { return 40; }, true },
        { "a shadow over the line's end", [](int x) { return 235 - 135 * x / (W - 1); },
          [](int, int paper) { return paper - 90; }, true },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> grey(size_t(W) * H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const int paper = c.paper(x);
                const bool inked = y >= 12 && y < 28 && x >= 20 && x < 280 && ((x - 20) / 3) % 2 == 0;
                grey[size_t(y) * W + size_t(x)] = uint8_t(inked ? c.ink(x, paper) : paper);
            }
        // The faint line's few stroke cores under the fixed threshold, at its start.
        if (c.ink(0, 235) == 180)
            for (int y = 14; y < 17; ++y)
                for (int x = 20; x < 23; ++x)
                    grey[size_t(y) * W + size_t(x)] = 110;
        EXPECT_EQ(tone_measure(grey.data(), W, H).empty(), !c.own) << c.what;
        LineImage img;
        std::pair<int, int> origin;
        if (!line_picture_image(grey.data(), W, H, 300, false, img, false, &origin)) {
            ADD_FAILURE() << c.what << ": no line";
            continue;
        }
        // The ink box (20..280, 12..28) grown by half its height.
        EXPECT_EQ(origin, std::make_pair(20 - 8, 12 - 8)) << c.what;
        EXPECT_EQ(img.width, 260 + 16) << c.what;
        EXPECT_EQ(img.height, 16 + 16) << c.what;
    }
}

// A picture given as one line is cut at its band; ink to every edge of it (a black patch) is no
// line on paper.
TEST(LinePicture, APictureGivenAsALineIsCutWhereItHasPaper)
{
    constexpr int W = 300, H = 40;
    std::vector<uint8_t> line(size_t(W) * H, 235), patch(size_t(W) * H, 10);
    for (int y = 12; y < 28; ++y)
        for (int x = 20; x < 280; ++x)
            if ((x / 3) % 2)
                line[size_t(y) * W + size_t(x)] = 20;
    LineImage img;
    ASSERT_TRUE(line_picture_image(line.data(), W, H, 300, true, img));
    EXPECT_EQ(img.height, 16 + 2 * 8); // the band grown by half its height above and below
    EXPECT_FALSE(line_picture_image(patch.data(), W, H, 300, true, img));
}

// A round dot on the baseline that the reader read as a comma is read a period before the
// reading stands.
TEST(LinePicture, ADotReadAsACommaIsAPeriod)
{
    ASSERT_NE(english(), nullptr);
    constexpr int W = 300, H = 40;
    std::vector<uint8_t> grey(size_t(W) * H, 250);
    auto ink = [&](int x0, int x1, int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                grey[size_t(y) * W + size_t(x)] = 30;
    };
    ink(40, 100, 10, 30); // small letters, the baseline row 29
    ink(160, 280, 10, 30);
    // Read from x 30 (the ink grown by 10): the reader's comma, its ninth character, spans
    // x 96..106 there; the dot under it.
    ink(30 + 99, 30 + 104, 25, 30);
    TellingReader reader;
    reader.words = { u"the", u"good," };
    std::u16string text;
    EXPECT_EQ(read_line_picture_first(nullptr, reader, english(), grey.data(), W, H, 300, text), 1);
    EXPECT_EQ(text, u"the good.");
}

// A hyphen the reader read whose ink is a bar as long as a dash is a dash; a hyphen's or an en
// dash's bar, one run into its letters or a thick one stay as read.
TEST(LinePicture, AHyphenAsLongAsADashIsADash)
{
    constexpr int W = 200, H = 40, XH = 16; // small letters in rows 12..27
    struct Case {
        const char* what;
        int barLeft, barRight, barTop, barBottom; // the bar's ink, inclusive
        const char16_t* expected;
    };
    const Case cases[] = {
        {"a dash's bar, two letters long", 84, 115, 19, 20, u"a\u2014b"},
        {"a hyphen's bar", 94, 103, 19, 20, u"a-b"},
        {"an en dash's bar, a letter long", 92, 107, 19, 20, u"a-b"},
        {"a dash's length run into the letter before it", 60, 115, 19, 20, u"a-b"},
        {"a block as thick as half a letter", 84, 115, 16, 23, u"a-b"},
    };
    for (const Case& c : cases) {
        LineImage img = blank_line(W, H);
        auto ink = [&](int x0, int x1, int y0, int y1) { lay_ink(img, x0, x1, y0, y1); };
        ink(40, 60, 12, 12 + XH - 1); // the letters either side
        ink(140, 160, 12, 12 + XH - 1);
        ink(c.barLeft, c.barRight, c.barTop, c.barBottom);
        RnnReading r;
        r.has_line = true;
        RnnWord w;
        w.chars = {RnnChar{u"a", {40, 61, 0, H}, 0.9}, RnnChar{u"-", {95, 105, 0, H}, 0.9},
                   RnnChar{u"b", {140, 161, 0, H}, 0.9}};
        r.words = {w};
        spell_from_words(r);
        settle_dashes(r, img);
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << c.what;
        EXPECT_EQ(r.words[0].chars[1].text, std::u16string(1, c.expected[1])) << c.what;
    }
}

// A re-read line's hyphen over a dash's bar is a dash there too, standing alone between words (the
// reader's "- När" for "— När") or inside one; a hyphen's bar stays a hyphen.
TEST(LinePicture, AReReadLinesHyphenAsLongAsADashIsADash)
{
    constexpr int W = 200, H = 40, XH = 16; // small letters in rows 12..27
    struct Case {
        const char* what;
        int barLeft, barRight; // the bar's ink, rows 19..20
        bool ownWord;          // the hyphen read as a word of its own
        const char16_t* expected;
    };
    const Case cases[] = {
        {"a dash's bar alone between words", 84, 115, true, u"a \u2014 b"},
        {"a dash's bar inside a word", 84, 115, false, u"a\u2014b"},
        {"a hyphen's bar alone between words", 94, 103, true, u"a - b"},
        {"a hyphen's bar inside a word", 94, 103, false, u"a-b"},
    };
    for (const Case& c : cases) {
        LineImage img = blank_line(W, H);
        auto ink = [&](int x0, int x1, int y0, int y1) { lay_ink(img, x0, x1, y0, y1); };
        ink(40, 60, 12, 12 + XH - 1); // the letters either side
        ink(140, 160, 12, 12 + XH - 1);
        ink(c.barLeft, c.barRight, 19, 20);
        RnnReading r;
        r.has_line = true;
        const RnnChar a { u"a", { 40, 61, 0, H }, 0.9 }, hyphen { u"-", { 95, 105, 0, H }, 0.9 },
            b { u"b", { 140, 161, 0, H }, 0.9 };
        RnnWord w1, w2, w3;
        if (c.ownWord) {
            w1.chars = { a }, w2.chars = { hyphen }, w3.chars = { b };
            r.words = { w1, w2, w3 };
        } else {
            w1.chars = { a, hyphen, b };
            r.words = { w1 };
        }
        spell_from_words(r);
        settle_reread_marks_by_ink(r, img, u"");
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << c.what;
    }
}

// A hyphen the reader read at a word's end whose ink is a dot in the small letters' rows is the
// period a face sets raised; a hyphen's bar, and a dot inside a word, stay as read.
TEST(LinePicture, ADotReadAsAHyphenAtAWordsEndIsAPeriod)
{
    constexpr int W = 200, H = 40, XH = 16; // small letters in rows 12..27
    struct Case {
        const char* what;
        int inkLeft, inkRight, inkTop, inkBottom; // the mark's ink, inclusive
        bool inside;                              // a letter after the mark in its word
        const char16_t* expected;
    };
    const Case cases[] = {
        {"a raised dot", 96, 101, 17, 22, false, u"a."},
        {"a bold dot, half the small letters tall", 95, 102, 15, 22, false, u"a."},
        {"a hyphen's bar", 94, 103, 19, 20, false, u"a-"},
        {"a speck under a sixth of the small letters wide", 98, 99, 18, 20, false, u"a-"},
        {"a dot inside a word", 96, 101, 17, 22, true, u"a-b"},
    };
    for (const Case& c : cases) {
        LineImage img = blank_line(W, H);
        auto ink = [&](int x0, int x1, int y0, int y1) { lay_ink(img, x0, x1, y0, y1); };
        ink(40, 60, 12, 12 + XH - 1); // the letters either side
        ink(140, 160, 12, 12 + XH - 1);
        ink(c.inkLeft, c.inkRight, c.inkTop, c.inkBottom);
        RnnReading r;
        r.has_line = true;
        RnnWord w;
        w.chars = {RnnChar{u"a", {40, 61, 0, H}, 0.9}, RnnChar{u"-", {95, 105, 0, H}, 0.9}};
        if (c.inside)
            w.chars.push_back(RnnChar{u"b", {140, 161, 0, H}, 0.9});
        r.words = {w};
        spell_from_words(r);
        settle_dotted_hyphens(r, img);
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << c.what;
    }
}

// A dash's bar that no character of the reading was read from is put into the reading: in its
// word before the character right of it, between words at the end of the word before; a box
// that ran over it is cut back to its edge.
TEST(LinePicture, ADashTheReaderPassedOverIsPutBack)
{
    constexpr int W = 300, H = 40, XH = 16; // small letters in rows 12..27
    struct Case {
        const char* what;
        std::vector<std::vector<std::pair<const char16_t*, RnnBox>>> words;
        const char16_t* expected;
        int bLeft; // where the b's box begins after
    };
    // Letters' ink at x 40..60 and 140..160; the bar at x 84..115, rows 19..20.
    const RnnBox a {40, 61, 0, H}, b {140, 161, 0, H}, bWithBar {84, 161, 0, H}, onBar {90, 110, 0, H};
    const std::vector<Case> cases = {
        {"passed over inside a word", {{{u"a", a}, {u",", {62, 66, 0, H}}, {u"b", b}}}, u"a,\u2014b", 140},
        {"the next letter's box runs over it", {{{u"a", a}, {u"b", bWithBar}}}, u"a\u2014b", 116},
        {"between words", {{{u"a", a}}, {{u"b", b}}}, u"a\u2014 b", 140},
        {"read as a hyphen", {{{u"a", a}, {u"-", onBar}, {u"b", b}}}, u"a-b", 140},
        {"read as another mark", {{{u"a", a}, {u"~", onBar}, {u"b", b}}}, u"a~b", 140},
    };
    for (const Case& c : cases) {
        LineImage img = blank_line(W, H);
        auto ink = [&](int x0, int x1, int y0, int y1) { lay_ink(img, x0, x1, y0, y1); };
        ink(40, 60, 12, 12 + XH - 1);
        ink(140, 160, 12, 12 + XH - 1);
        ink(84, 115, 19, 20);
        RnnReading r;
        r.has_line = true;
        for (const auto& word : c.words) {
            RnnWord w;
            for (const auto& [text, box] : word)
                w.chars.push_back(RnnChar{text, box, 0.9});
            r.words.push_back(w);
        }
        spell_from_words(r);
        put_back_dashes(r, img);
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << c.what;
        for (const RnnWord& w : r.words)
            for (const RnnChar& ch : w.chars)
                if (ch.text == u"b") {
                    EXPECT_EQ(ch.box.left, c.bLeft) << c.what;
                }
    }
}

// A lone 0 after a word of letters whose ink is the size of the line's o's inside words is the
// letter o where the lexicon holds o as a word (OCR-A's zero stands as tall as its capitals), or
// between two letters alone, a list of letters; a zero that rises over the o's, one before a
// figure, one on a line with no o inside a word and one the lexicon does not confirm outside such
// a list stay.
TEST(LinePicture, ALoneZeroTheSizeOfTheLinesOsIsTheLetterO)
{
    constexpr int W = 300, H = 40;
    struct Case {
        const char* what;
        int zeroTop;        // the zero's ink: x 90..101, rows zeroTop..27
        const char16_t* o;  // the second letter of the first word: an o, or another small letter
        const char16_t* next;
        bool oIsAWord;
        const char16_t* expected;
        const char16_t* before = nullptr; // a word between the first and the zero
    };
    const Case cases[] = {
        {"as tall as the o", 12, u"o", u"b", true, u"do o b"},
        {"at the line's end", 12, u"o", nullptr, true, u"do o"},
        {"rising over the o", 6, u"o", u"b", true, u"do 0 b"},
        {"before a figure", 12, u"o", u"5", true, u"do 0 5"},
        {"no o inside a word", 12, u"e", u"b", true, u"de 0 b"},
        {"the lexicon lacks the word o", 12, u"o", u"b", false, u"do 0 b"},
        {"listed between quoted letters", 12, u"o", u"\u201Eb\u201C,", false, u"do \u201Ex\u201C, o \u201Eb\u201C,",
            u"\u201Ex\u201C,"},
        {"after a letter alone, before a word", 12, u"o", u"bb", false, u"do x 0 bb", u"x"},
        {"listed, rising over the o", 6, u"o", u"b", false, u"do x 0 b", u"x"},
    };
    for (const Case& c : cases) {
        LineImage img = blank_line(W, H);
        auto ink = [&](int x0, int x1, int y0, int y1) { lay_ink(img, x0, x1, y0, y1); };
        ink(40, 52, 6, 27);  // d
        ink(56, 67, 12, 27); // its o (or e)
        ink(90, 101, c.zeroTop, 27);
        ink(150, 162, 6, 27);
        RnnReading r;
        r.has_line = true;
        RnnWord first, zero, next;
        first.chars = {RnnChar{u"d", {40, 53, 0, H}, 0.9}, RnnChar{c.o, {55, 68, 0, H}, 0.9}};
        zero.chars = {RnnChar{u"0", {89, 102, 0, H}, 0.9}};
        r.words = {first};
        if (c.before) {
            ink(74, 84, 12, 27);
            RnnWord before;
            before.chars = {RnnChar{c.before, {72, 86, 0, H}, 0.9}};
            r.words.push_back(before);
        }
        r.words.push_back(zero);
        if (c.next) {
            next.chars = {RnnChar{c.next, {149, 163, 0, H}, 0.9}};
            r.words.push_back(next);
        }
        spell_from_words(r);
        settle_lone_zero_read_as_o(r, img, [&](const std::u16string& w) { return c.oIsAWord && w == u"o"; });
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << c.what;
    }
}

// A word's last s read over OCR-A's hooked comma (a head at the middle of the small letters over
// a stem down to the baseline, paper above it) is the comma; a whole s, an s broken at its spine
// whose upper bowl stands over the hook, and an s inside a word stay.
TEST(LinePicture, AHookedCommaReadAsAWordsLastSIsAComma)
{
    constexpr int W = 300, H = 40, XH = 16; // small letters in rows 12..27
    enum Ink { HOOK, WHOLE_S, BROKEN_S };
    struct Case {
        const char* what;
        Ink ink;
        const char16_t* last; // the word's letter after the s, if any
        const char16_t* expected;
    };
    const Case cases[] = {
        {"a hook", HOOK, nullptr, u"as, b"},
        {"a whole s", WHOLE_S, nullptr, u"ass b"},
        {"an s broken at its spine", BROKEN_S, nullptr, u"ass b"},
        {"inside a word", HOOK, u"a", u"assa b"},
    };
    const RnnBox a {40, 61, 0, H}, s {64, 72, 0, H}, mark {76, 94, 0, H}, after {96, 110, 0, H}, b {150, 171, 0, H};
    for (const Case& c : cases) {
        LineImage img = blank_line(W, H);
        auto ink = [&](int x0, int x1, int y0, int y1) { lay_ink(img, x0, x1, y0, y1); };
        ink(40, 60, 12, 12 + XH - 1);
        ink(64, 71, 12, 12 + XH - 1);
        ink(150, 170, 12, 12 + XH - 1);
        if (c.ink == WHOLE_S)
            ink(80, 90, 12, 27);
        else {
            ink(80, 90, 19, 21), ink(88, 90, 19, 27);
            if (c.ink == BROKEN_S)
                ink(80, 90, 12, 15);
        }
        if (c.last)
            ink(98, 108, 12, 27);
        RnnReading r;
        r.has_line = true;
        RnnWord w;
        w.chars = {RnnChar{u"a", a, 0.9}, RnnChar{u"s", s, 0.9}, RnnChar{u"s", mark, 0.9}};
        if (c.last)
            w.chars.push_back(RnnChar{c.last, after, 0.9});
        r.words.push_back(w);
        RnnWord next;
        next.chars = {RnnChar{u"b", b, 0.9}};
        r.words.push_back(next);
        spell_from_words(r);
        settle_hooked_commas_read_as_s(r, img);
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << c.what;
    }
}

// A stroke alone after a line's last letter that the reader passed over is put back as its
// hyphen: a flat bar in the middle rows, or a stroke rising to the right set apart from the
// letter (a face that slants its hyphen), even where the letter's box runs over it. A hairline
// hugging the letter (a y's broken arm), a chevron, a slash down to the base line, a stroke read
// already and a reading that ends in a mark stay.
TEST(LinePicture, ALineEndHyphenTheReaderPassedOverIsPutBack)
{
    constexpr int W = 300, H = 40, XH = 16; // small letters in rows 12..27
    enum Stroke { FLAT, RISING, RISING_CLOSE, CHEVRON, SLASH };
    struct Case {
        const char* what;
        Stroke stroke;
        std::vector<std::pair<const char16_t*, RnnBox>> word;
        const char16_t* expected;
    };
    const RnnBox a {40, 61, 0, H}, b {140, 161, 0, H}, bOver {140, 178, 0, H}, onStroke {165, 177, 0, H};
    const std::vector<Case> cases = {
        {"a flat bar", FLAT, {{u"a", a}, {u"b", b}}, u"ab-"},
        {"a stroke rising to the right", RISING, {{u"a", a}, {u"b", b}}, u"ab-"},
        {"under the letter's box", RISING, {{u"a", a}, {u"b", bOver}}, u"ab-"},
        {"a hairline against the letter", RISING_CLOSE, {{u"a", a}, {u"b", b}}, u"ab"},
        {"a chevron", CHEVRON, {{u"a", a}, {u"b", b}}, u"ab"},
        {"a slash", SLASH, {{u"a", a}, {u"b", b}}, u"ab"},
        {"read already", FLAT, {{u"a", a}, {u"b", b}, {u"-", onStroke}}, u"ab-"},
        {"after a mark", FLAT, {{u"a", a}, {u",", b}}, u"a,"},
    };
    for (const Case& c : cases) {
        LineImage img = blank_line(W, H);
        auto ink = [&](int x0, int x1, int y0, int y1) { lay_ink(img, x0, x1, y0, y1); };
        ink(40, 60, 12, 12 + XH - 1);
        ink(140, 160, 12, 12 + XH - 1);
        switch (c.stroke) {
        case FLAT: ink(166, 175, 19, 20); break;
        case RISING:
            for (int i = 0; i < 10; ++i)
                ink(166 + i, 167 + i, 24 - i, 25 - i);
            break;
        case RISING_CLOSE:
            for (int i = 0; i < 10; ++i)
                ink(162 + i, 163 + i, 24 - i, 25 - i);
            break;
        case CHEVRON:
            for (int i = 0; i < 5; ++i)
                ink(166 + i, 167 + i, 15 + i, 15 + i), ink(166 + i, 167 + i, 24 - i, 24 - i);
            break;
        case SLASH:
            for (int i = 0; i < 18; ++i)
                ink(166 + i / 2, 167 + i / 2, 28 - i, 28 - i);
            break;
        }
        RnnReading r;
        r.has_line = true;
        RnnWord w;
        for (const auto& [text, box] : c.word)
            w.chars.push_back(RnnChar{text, box, 0.9});
        r.words.push_back(w);
        spell_from_words(r);
        put_back_line_end_hyphen(r, img);
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << c.what;
    }
}

// An en dash read over a bar shorter than four fifths of the small letters' height is a hyphen
// (a hyphen quoted alone, „-“); over an en dash's bar, or with no bar under it, it stays.
TEST(LinePicture, AnEnDashReadOverAHyphensBarIsAHyphen)
{
    constexpr int W = 300, H = 40, XH = 16; // small letters in rows 12..27
    struct Case {
        const char* what;
        int barRight; // the bar's ink: x 98..barRight, rows 19..21; none when below 98
        const char16_t* expected;
    };
    const Case cases[] = {
        {"a hyphen's bar", 107, u"a \u201E-\u201C b"},
        {"just under four fifths", 109, u"a \u201E-\u201C b"},
        {"an en dash's bar", 113, u"a \u201E\u2013\u201C b"},
        {"no bar", 0, u"a \u201E\u2013\u201C b"},
    };
    for (const Case& c : cases) {
        LineImage img = blank_line(W, H);
        auto ink = [&](int x0, int x1, int y0, int y1) { lay_ink(img, x0, x1, y0, y1); };
        ink(40, 60, 12, 12 + XH - 1);
        ink(160, 180, 12, 12 + XH - 1);
        if (c.barRight >= 98)
            ink(98, c.barRight, 19, 21);
        RnnReading r;
        r.has_line = true;
        RnnWord a, q, b;
        a.chars = {RnnChar{u"a", {40, 61, 0, H}, 0.9}};
        q.chars = {RnnChar{u"\u201E", {85, 92, 0, H}, 0.9}, RnnChar{u"\u2013", {96, 110, 0, H}, 0.9},
            RnnChar{u"\u201C", {112, 120, 0, H}, 0.9}};
        b.chars = {RnnChar{u"b", {160, 181, 0, H}, 0.9}};
        r.words = {a, q, b};
        spell_from_words(r);
        settle_short_en_dashes(r, img);
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << c.what;
    }
}

// The whole reading of a line picture has its dashes measured before it stands.
TEST(LinePicture, ALinePicturesHyphensAreMeasuredBeforeTheReadingStands)
{
    ASSERT_NE(english(), nullptr);
    constexpr int W = 300, H = 40;
    std::vector<uint8_t> grey(size_t(W) * H, 250);
    auto ink = [&](int x0, int x1, int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                grey[size_t(y) * W + size_t(x)] = 30;
    };
    ink(40, 60, 10, 30); // small letters, rows 10..29
    ink(120, 280, 10, 30);
    // Read from x 30 (the ink grown by 10): the reader's hyphen, its fifth character, spans
    // x 52..62 there; a bar 40 long under it, clear of the letters.
    ink(70, 110, 19, 21);
    TellingReader reader;
    reader.words = { u"good-bye" };
    std::u16string text;
    EXPECT_EQ(read_line_picture_first(nullptr, reader, english(), grey.data(), W, H, 300, text), 1);
    EXPECT_EQ(text, u"good\u2014bye");
}

// The tips of the next line's letters cut at a line picture's foot are not given to the reader
// (it reads them as underscores); the line's own descenders, and ink a quarter of the band tall
// or more, are.
TEST(LinePicture, TheNextLinesTipsAtThePicturesFootAreLeftOut)
{
    ASSERT_NE(english(), nullptr);
    constexpr int W = 300, H = 44;
    std::vector<uint8_t> grey(size_t(W) * H, 250);
    auto ink = [&](int x0, int x1, int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                grey[size_t(y) * W + size_t(x)] = 30;
    };
    ink(10, 290, 12, 32); // the line's band, rows 12..31
    ink(40, 44, 32, 44); // a descender down to the foot, joined to its letter
    ink(100, 104, 40, 44); // a tip of the next line: four rows, wholly below the band
    ink(200, 204, 36, 44); // a loop come apart from its letter: eight rows
    const LineBand band = line_picture_rows(grey.data(), W, H);
    ASSERT_EQ(band.first, 12);
    ASSERT_EQ(band.last, 31);
    const std::vector<bool> edge = neighbour_edge_ink(grey.data(), W, H, band);
    EXPECT_TRUE(edge[size_t(41) * W + 101]);
    EXPECT_FALSE(edge[size_t(41) * W + 41]);
    EXPECT_FALSE(edge[size_t(41) * W + 201]);
    EXPECT_FALSE(edge[size_t(20) * W + 150]);

    TellingReader reader;
    reader.words = { u"text" };
    std::u16string text;
    read_line_picture_first(nullptr, reader, english(), grey.data(), W, H, 300, text);
    // The ink box x 10..290, y 12..44 grown by 16: read from x -6, y -4.
    ASSERT_EQ(reader.reads, 1);
    EXPECT_FALSE(reader.ink(101 + 6, 41 + 4));
    EXPECT_TRUE(reader.ink(41 + 6, 41 + 4));
    EXPECT_TRUE(reader.ink(201 + 6, 41 + 4));
}

// Both crops a line picture is read in, the grown ink box (past the picture's edges on a tight
// crop) and the whole picture with its margins, are the picture's grey pixel for pixel with the next
// line's tips made paper and paper past its edges, and their bits its ink.
TEST(LinePicture, BothCropsAreThePictureWithTheNextLinesTipsMadePaper)
{
    constexpr int W = 300, H = 44;
    constexpr uint8_t PAPER = 250;
    std::vector<uint8_t> grey(size_t(W) * H, PAPER);
    auto ink = [&](int x0, int x1, int y0, int y1, uint8_t g) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                grey[size_t(y) * W + size_t(x)] = g;
    };
    ink(10, 290, 12, 32, 30); // the band
    ink(60, 70, 14, 30, 140); // a grey stroke lighter than the ink's level
    ink(40, 44, 32, 44, 30); // a descender to the foot
    ink(100, 104, 40, 44, 30); // a tip of the next line
    ink(200, 204, 36, 44, 30); // a loop come apart from its letter
    const std::vector<bool> edge = neighbour_edge_ink(grey.data(), W, H, line_picture_rows(grey.data(), W, H));
    ASSERT_TRUE(edge[size_t(41) * W + 101]);
    for (const bool whole : { false, true }) {
        LineImage img;
        std::pair<int, int> origin { 0, 0 };
        ASSERT_TRUE(line_picture_image(grey.data(), W, H, 300, false, img, whole, &origin)) << whole;
        ASSERT_EQ(img.grey.size(), size_t(img.width) * size_t(img.height));
        if (!whole) {
            EXPECT_TRUE(origin.first < 0 && origin.second < 0); // the grown box reaches past the picture
        }
        int wrong = 0, wrongBits = 0;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                const int sx = origin.first + x, sy = origin.second + y;
                const bool inside = sx >= 0 && sy >= 0 && sx < W && sy < H;
                const size_t at = size_t(sy) * W + size_t(sx);
                const uint8_t want = inside && !edge[at] ? grey[at] : PAPER;
                const uint8_t got = img.grey[size_t(y) * size_t(img.width) + size_t(x)];
                wrong += got != want;
                const bool bit = (img.bits[size_t(y) * size_t(img.bytes_per_row) + size_t(x / 8)] >> (7 - x % 8)) & 1;
                wrongBits += bit != (got < 128);
            }
        EXPECT_EQ(wrong, 0) << whole;
        EXPECT_EQ(wrongBits, 0) << whole;
    }
}

// The neighbouring lines' fragments a line picture cut from its page holds at its top and foot
// (the line above's descenders, the next line's tops, apart from the line's own ink or joined to
// its descenders, black or a camera's grey, their blurred rims and pieces) are paper in both crops
// the reader sees; the line's own ascenders, accents, descenders and commas' tails, and a speckled
// margin's specks, are not.
TEST(LinePicture, TheNeighbouringLinesFragmentsAreLeftOut)
{
    constexpr int W = 400;
    struct Probe {
        int x, y;
        bool leftOut;
    };
    struct Case {
        const char* what;
        int height;
        uint8_t paper, ink;
        std::vector<std::array<int, 4>> strokes; // x0, x1, y0, y1 (ends excluded), beside the line's
        std::vector<Probe> probes;
        std::vector<std::array<int, 4>> light = {}; // strokes of grey 225
    };
    // The line: eighteen letters 12 wide from x 20, their small part on rows 26..39, every third
    // one an ascender up to row 20; `top` rows more of paper above when the crop is tight.
    auto line = [](int top) {
        std::vector<std::array<int, 4>> letters;
        for (int i = 0; i < 18; ++i)
            letters.push_back({ 20 + 20 * i, 32 + 20 * i, (i % 3 == 0 ? 20 : 26) - top, 40 - top });
        return letters;
    };
    auto with = [](std::vector<std::array<int, 4>> a, const std::vector<std::array<int, 4>>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    std::vector<std::array<int, 4>> above, below, specks;
    for (int k = 0; k < 6; ++k)
        above.push_back({ 25 + 60 * k, 29 + 60 * k, 0, 8 }); // descenders cut by the top, 8 rows of 20
    for (int k = 0; k < 8; ++k)
        below.push_back({ 30 + 45 * k, 40 + 45 * k, 52, 60 }); // tops cut by the foot, 8 rows
    for (unsigned y = 0, seed = 7; y < 60; ++y)
        for (int x = 0; x < W; ++x)
            if ((y < 16 || y >= 44) && ((seed = seed * 1103515245u + 12345u) >> 16) % 97 < 2)
                specks.push_back({ x, x + 1, int(y), int(y) + 1 });
    // A camera's blur: each of the next line's tops with a light grey rim three pixels wide, under
    // the reader's level and the darkness measured, and a piece of one apart from the edge.
    std::vector<std::array<int, 4>> rims;
    for (int k = 0; k < 8; ++k)
        rims.push_back({ 27 + 45 * k, 30 + 45 * k, 52, 60 }), rims.push_back({ 40 + 45 * k, 43 + 45 * k, 52, 60 });
    // The line above's descenders reaching down beside a capital's accent.
    std::vector<std::array<int, 4>> beside;
    for (int k = 0; k < 6; ++k)
        beside.push_back({ 40 + 60 * k, 43 + 60 * k, 0, 16 });
    std::vector<std::array<int, 4>> accents, descenders;
    for (int k = 0; k < 6; ++k) // over six letters, three rows over a capital's top, cut by the picture's top
        accents.push_back({ 22 + 60 * k, 30 + 60 * k, 0, 3 });
    for (int k = 0; k < 5; ++k) // g, p and y down to the foot
        descenders.push_back({ 44 + 80 * k, 48 + 80 * k, 20, 30 });
    const std::vector<Case> cases {
        { "the line above's descenders at the top", 60, 250, 30, with(line(0), above),
          { { 27, 3, true }, { 27, 7, true }, { 26, 30, false }, { 26, 21, false } } },
        { "the next line's tops at the foot, over a quarter band tall", 60, 250, 30, with(line(0), below),
          { { 35, 55, true }, { 35, 52, true }, { 26, 30, false }, { 86, 39, false } } },
        { "the next line's tops joined to a descender", 60, 250, 30,
          with(with(line(0), below), { { 73, 77, 40, 53 } }),
          { { 35, 55, true }, { 78, 56, true }, { 75, 44, false }, { 75, 40, false } } },
        { "a camera's grey line, the line above's feet grey at the top", 60, 200, 110,
          with(line(0), { { 25, 29, 0, 8 }, { 85, 89, 0, 8 }, { 145, 149, 0, 8 }, { 205, 209, 0, 8 },
                          { 265, 269, 0, 8 }, { 325, 329, 0, 8 } }),
          { { 27, 3, true }, { 26, 30, false } } },
        { "the next line's blurred tops beside a comma's tail", 60, 250, 30,
          with(with(line(0), below), { { 64, 70, 54, 57 }, { 150, 153, 36, 57 } }),
          { { 28, 55, true }, { 41, 57, true }, { 67, 55, true }, { 151, 55, false }, { 151, 45, false } },
          rims },
        { "the line above's descenders beside a capital's accent", 60, 250, 30,
          with(with(line(0), beside), { { 83, 89, 13, 18 } }),
          { { 41, 10, true }, { 41, 15, true }, { 86, 14, false }, { 86, 17, false }, { 86, 21, false } } },
        { "a tight crop of a line's own accents and descenders", 30, 250, 30,
          with(with(line(17), accents), descenders),
          { { 25, 1, false }, { 265, 1, false }, { 46, 26, false }, { 46, 29, false }, { 26, 13, false } } },
        { "a speckled margin", 60, 250, 30, with(line(0), specks), {} },
    };
    for (const Case& c : cases) {
        const int H = c.height;
        std::vector<uint8_t> grey(size_t(W) * size_t(H), c.paper);
        for (const auto& [x0, x1, y0, y1] : c.strokes)
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    grey[size_t(y) * W + size_t(x)] = c.ink;
        for (const auto& [x0, x1, y0, y1] : c.light)
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    grey[size_t(y) * W + size_t(x)] = 225;
        for (const bool whole : { false, true }) {
            LineImage img;
            std::pair<int, int> origin { 0, 0 };
            ASSERT_TRUE(line_picture_image(grey.data(), W, H, 300, true, img, whole, &origin)) << c.what;
            auto shown = [&](int x, int y) {
                const int ix = x - origin.first, iy = y - origin.second;
                return ix >= 0 && iy >= 0 && ix < img.width && iy < img.height
                    && img.grey[size_t(iy) * size_t(img.width) + size_t(ix)] == grey[size_t(y) * W + size_t(x)];
            };
            for (const Probe& p : c.probes)
                EXPECT_EQ(!shown(p.x, p.y), p.leftOut) << c.what << (whole ? " (whole)" : " (grown)") << " at "
                                                        << p.x << "," << p.y;
            // Every speck in the crop off the edge rows is shown (the foot's tips left out are a
            // pixel or two, and so is a speck on the bottom row).
            if (c.probes.empty())
                for (const auto& [x0, x1, y0, y1] : c.strokes)
                    if (y0 > 0 && y0 < H - 1 && y0 >= origin.second && y0 < origin.second + img.height) {
                        EXPECT_TRUE(shown(x0, y0)) << c.what << " at " << x0 << "," << y0;
                    }
        }
    }
}

namespace
{

// Activations over the alphabet "ab" and the blank, frame after frame.
LineActivations ab_activations(std::vector<std::array<float, 3>> frames)
{
    LineActivations v;
    v.labels = 3;
    v.alphabet = u"ab";
    for (const auto& f : frames)
        v.probs.insert(v.probs.end(), f.begin(), f.end());
    return v;
}

// Two views of one line: the first reads "a" over "b" (likelihoods .42 and .24), the second "b"
// over "a" by far more (.51 and .16); together they support "b" (.1224 against .0672).
const LineActivations FIRST_VIEW = ab_activations({ { .5f, .2f, .3f }, { .4f, .4f, .2f } });
const LineActivations SECOND_VIEW = ab_activations({ { .1f, .6f, .3f }, { .3f, .3f, .4f } });

} // namespace

// The log-likelihood of a text under a line's activations, summed over its alignments, against
// values worked by hand (and by torch's ctc_loss): a character held over frames or between blanks,
// two equal characters needing a blank between, a text longer than the frames allow, a long line.
TEST(LineViews, TheLikelihoodOfATextSumsItsAlignments)
{
    const double never = -std::numeric_limits<double>::infinity();
    const LineActivations one = ab_activations({ { .6f, .3f, .1f } });
    const LineActivations three = ab_activations({ { .5f, .2f, .3f }, { .4f, .4f, .2f }, { .7f, .1f, .2f } });
    struct Case {
        const char* what;
        const LineActivations& view;
        std::u16string text;
        double likelihood; // 0: none
    };
    const Case cases[] = {
        {"one frame, one character", one, u"a", .6},
        {"one frame, no character: the blank", one, u"", .1},
        {"one frame, two characters", one, u"ab", 0},
        {"two frames: aa, a-, -a", FIRST_VIEW, u"a", .5 * .4 + .5 * .2 + .3 * .4},
        {"two frames: ab only", FIRST_VIEW, u"ab", .5 * .4},
        {"two frames: bb, b-, -b", FIRST_VIEW, u"b", .2 * .4 + .2 * .2 + .3 * .4},
        {"two frames: blanks only", FIRST_VIEW, u"", .3 * .2},
        {"two equal characters need a blank between", FIRST_VIEW, u"aa", 0},
        {"three frames: a-a only", three, u"aa", .5 * .2 * .7},
        {"three frames, one character", three, u"a", .35},
        {"three frames, two characters", three, u"ba", .24},
        {"a character the alphabet lacks", three, u"c", 0},
    };
    for (const Case& c : cases) {
        const double ll = ctc_log_likelihood(c.view, c.text);
        if (c.likelihood == 0)
            EXPECT_EQ(ll, never) << c.what;
        else
            EXPECT_NEAR(ll, std::log(c.likelihood), 1e-6) << c.what;
    }
    EXPECT_EQ(ctc_log_likelihood(LineActivations(), u"a"), never) << "no frames";
    // Over a long line the likelihood lies far below the smallest double: blanks only over 1000
    // frames of .2 each; one "b" over 1000 frames that give it and the blank nothing, each frame's
    // nothing the least probability (1e-30), the b held over any of the 1000 * 1001 / 2 runs.
    const LineActivations grey = ab_activations(std::vector<std::array<float, 3>>(1000, { .5f, .3f, .2f }));
    EXPECT_NEAR(ctc_log_likelihood(grey, u""), 1000 * std::log(double(.2f)), 1e-6) << "a long line's blanks";
    const LineActivations allA = ab_activations(std::vector<std::array<float, 3>>(1000, { 1.f, 0.f, 0.f }));
    EXPECT_NEAR(ctc_log_likelihood(allA, u"b"), 1000 * std::log(1e-30) + std::log(1000.0 * 1001 / 2), 1e-6)
        << "a long line's letter it never reads";
}

// Of a line's readings, the one its views support best together, the lexicons' say added; the
// first where a reading cannot be weighed under a view.
TEST(LineViews, TheReadingBothViewsSupportIsKept)
{
    struct Case {
        const char* what;
        std::vector<std::u16string> readings;
        std::vector<LineActivations> views;
        std::vector<double> prior;
        size_t kept;
    };
    const Case cases[] = {
        {"the first view alone", {u"a", u"b"}, {FIRST_VIEW}, {}, 0},
        {"the second view alone", {u"a", u"b"}, {SECOND_VIEW}, {}, 1},
        {"both views: the second's reading", {u"a", u"b"}, {FIRST_VIEW, SECOND_VIEW}, {}, 1},
        {"both views, readings the other way round", {u"b", u"a"}, {FIRST_VIEW, SECOND_VIEW}, {}, 0},
        {"a third reading neither supports", {u"ab", u"a", u"b"}, {FIRST_VIEW, SECOND_VIEW}, {}, 2},
        {"the lexicons' say tips it", {u"a", u"b"}, {FIRST_VIEW, SECOND_VIEW}, {1.0, 0.0}, 0},
        {"too little say to tip it", {u"a", u"b"}, {FIRST_VIEW, SECOND_VIEW}, {0.5, 0.0}, 1},
        {"a reading that cannot be weighed", {u"a", u"c"}, {FIRST_VIEW, SECOND_VIEW}, {}, 0},
        {"the first cannot be weighed", {u"c", u"b"}, {FIRST_VIEW, SECOND_VIEW}, {}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(best_supported_reading(c.readings, c.views, c.prior), c.kept) << c.what;
}

namespace
{

// A reader that reads the picture cut to its grown ink box one way and the whole picture
// another, and tells the activations of each view; it fails on the whole picture enlarged (a
// third view), so that the line is read in these two.
class TwoViewReader : public TellingFakeReader
{
public:
    int width = 0, height = 0; // the whole picture's
    std::u16string grownText, wholeText;
    LineActivations grown, whole;
    std::vector<LineImage> pictures;

    int read(const LineImage& image, RnnReading& out) override
    {
        out = RnnReading();
        if (image.width == 2 * width && image.height == 2 * height)
            return -1;
        pictures.push_back(image);
        const bool isWhole = image.width == width && image.height == height;
        last_ = isWhole ? whole : grown;
        out = RnnReading();
        out.has_line = true;
        // A word at each run of letters, one blank between; every letter's box the same.
        const std::u16string& text = isWhole ? wholeText : grownText;
        out.text = text;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == u' ')
                continue;
            if (i == 0 || text[i - 1] == u' ')
                out.words.emplace_back();
            out.words.back().chars.push_back({ std::u16string(1, text[i]), { 4, 14, 0, image.height - 1 }, 0.9 });
        }
        out.mean_proba = out.min_proba = 0.9;
        return 0;
    }
};

} // namespace

// A line picture is read cut to its ink box grown by half its height and whole, with its own
// margins; the reading both views' activations support best is kept, the image its rules settle
// it by that view's. A picture already cut to its grown box, or a reader that cannot tell its
// activations, is read once.
TEST(LineViews, ALinePictureIsReadInTwoViews)
{
    struct Case {
        const char* what;
        int width, height, x0, x1, y0, y1; // the picture, its ink's columns and rows (ends excluded)
        bool given_as_line, tells;
        LineActivations grown, whole;
        std::u16string kept;
        size_t reads;
    };
    const Case cases[] = {
        {"the whole view's reading, both views supporting it", 300, 40, 20, 280, 12, 28, true, true, FIRST_VIEW,
            SECOND_VIEW, u"b", 2},
        {"the grown view's reading, both views supporting it", 300, 40, 20, 280, 12, 28, true, true, FIRST_VIEW,
            FIRST_VIEW, u"a", 2},
        {"a picture cut from a page", 300, 40, 20, 280, 12, 28, false, true, FIRST_VIEW, SECOND_VIEW, u"b", 2},
        {"a picture already cut to its grown box: one view", 276, 32, 8, 268, 8, 24, true, true, FIRST_VIEW,
            SECOND_VIEW, u"b", 1},
        {"a reader that cannot tell its activations", 300, 40, 20, 280, 12, 28, true, false, FIRST_VIEW,
            SECOND_VIEW, u"a", 1},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> line(size_t(c.width) * size_t(c.height), 235);
        for (int y = c.y0; y < c.y1; ++y)
            for (int x = c.x0; x < c.x1; ++x)
                if ((x - c.x0) / 3 % 2 == 0)
                    line[size_t(y) * size_t(c.width) + size_t(x)] = 20;
        TwoViewReader reader;
        reader.width = c.width, reader.height = c.height;
        reader.grownText = u"a", reader.wholeText = u"b";
        reader.grown = c.grown, reader.whole = c.whole, reader.tells = c.tells;
        RnnReading reading;
        ASSERT_TRUE(read_line_picture(reader, line.data(), c.width, c.height, 300, c.given_as_line, reading))
            << c.what;
        EXPECT_EQ(spelled_text(reading), c.kept) << c.what;
        ASSERT_EQ(reader.pictures.size(), c.reads) << c.what;
        EXPECT_EQ(reader.pictures.front().width, c.x1 - c.x0 + (c.y1 - c.y0)) << c.what << ": the grown view first";
        if (c.reads == 2) {
            EXPECT_EQ(reader.pictures.back().width, c.width) << c.what;
        }
    }
}

// A band of ink far taller than any line the reader was trained on is read shrunk, so that the
// views grown around it stay a line's size; a line of ordinary height is read as it is. Its
// reading's boxes are in the picture's own pixels.
TEST(LinePicture, ABandFarTallerThanALineIsReadShrunk)
{
    struct SizeReader : TellingReader {
        int tallest = 0;
        int read(const LineImage& image, RnnReading& out) override
        {
            tallest = std::max(tallest, image.height);
            return TellingReader::read(image, out);
        }
    };
    struct Case {
        const char* what;
        int width, height, x0, x1, y0, y1; // the picture and its ink (ends excluded)
        int tallest;                       // the tallest image read, at most
        int times;                         // how many times over the reading's boxes were shrunk
    };
    const Case cases[] = {
        {"a line", 300, 40, 20, 280, 12, 28, 32, 1},
        {"a column of ink given as a line", 100, 6000, 30, 70, 0, 6000, 2 * 400 + 2, 15},
        {"a poster's one letter", 1300, 1300, 100, 1200, 100, 1200, 2 * 400 + 2, 3},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> line(size_t(c.width) * size_t(c.height), 235);
        for (int y = c.y0; y < c.y1; ++y)
            for (int x = c.x0; x < c.x1; ++x)
                line[size_t(y) * size_t(c.width) + size_t(x)] = 20;
        SizeReader reader;
        reader.words = {u"ab"};
        RnnReading reading;
        ASSERT_TRUE(read_line_picture(reader, line.data(), c.width, c.height, 300, true, reading)) << c.what;
        EXPECT_EQ(spelled_text(reading), u"ab") << c.what;
        EXPECT_GT(reader.tallest, 0) << c.what;
        EXPECT_LE(reader.tallest, c.tallest) << c.what;
        ASSERT_EQ(reading.words.size(), 1u) << c.what;
        EXPECT_EQ(reading.words[0].box.right, (4 + 24) * c.times) << c.what;
    }
}

TEST(LinePicture, AGreyPictureShrunkIsTheMeanOfItsPixels)
{
    const std::vector<uint8_t> grey = {0, 255, 100, 10, 255, 0, 200, 30, 50};
    int w = 0, h = 0;
    const std::vector<uint8_t> two = common::grey_shrunk(grey.data(), 3, 3, 2, w, h);
    ASSERT_EQ(w, 2);
    ASSERT_EQ(h, 2);
    EXPECT_EQ(two, (std::vector<uint8_t>{130, 50, 115, 50}));
    const std::vector<uint8_t> one = common::grey_shrunk(grey.data(), 3, 3, 1, w, h);
    EXPECT_EQ(one, grey);
    EXPECT_TRUE(common::grey_shrunk(grey.data(), 0, 3, 2, w, h).empty());
    EXPECT_EQ(w, 0);
}

namespace
{

// Activations over the alphabet "ab" and the word space.
LineActivations word_activations(const std::vector<std::vector<std::pair<char16_t, float>>>& frames)
{
    return rereading_test::frame_activations(u"ab ", frames);
}

// The line "ab ba" in two views: the first sure of "ab" and unsure of the second word ("bb" a
// little over "ba"), the second unsure of the first ("aa" a little over "ab") and sure of "ba".
const LineActivations SURE_FIRST = word_activations(
    { { { u'a', .9f } }, { { u'b', .9f } }, { { u' ', .9f } }, { { u'b', .9f } }, { { u'-', .9f } },
        { { u'b', .5f }, { u'a', .4f } } });
const LineActivations SURE_SECOND = word_activations(
    { { { u'a', .9f } }, { { u'-', .9f } }, { { u'a', .5f }, { u'b', .4f } }, { { u' ', .9f } }, { { u'b', .9f } },
        { { u'a', .9f } } });

// A reading of words (a blank between, the text so), each letter's box at x0 + 10 * its place.
RnnReading words_read(const std::vector<std::u16string>& words, int x0, const std::vector<bool>& known = {})
{
    RnnReading r;
    r.has_line = true;
    int place = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        RnnWord w;
        w.in_dictionary = i < known.size() && known[i];
        for (char16_t c : words[i]) {
            w.chars.push_back({ std::u16string(1, c), { x0 + 10 * place, x0 + 10 * place + 8, 2, 20 }, 0.5 });
            ++place;
        }
        w.box = { w.chars.front().box.left, w.chars.back().box.right, 2, 20 };
        r.text += (r.text.empty() ? u"" : u" ") + words[i];
        r.words.push_back(w);
        ++place;
    }
    r.mean_proba = r.min_proba = 0.5;
    return r;
}

} // namespace

// Two readings of one line are spliced word by word where the sum over the views of their
// likelihoods, with the lexicons' say, rises; the boxes those of the view whose letters the splice
// mostly holds.
TEST(LineViews, TwoReadingsAreSplicedWhereBothViewsSupportIt)
{
    struct Case {
        const char* what;
        std::vector<std::u16string> first, second;
        std::vector<bool> firstKnown, secondKnown;
        std::vector<LineActivations> views;
        double gain;
        std::u16string kept;
        size_t from;
        bool mixed;
        std::array<size_t, 2> wordsFrom; // the readings the splice's words come from
    };
    const Case cases[] = {
        {"each view right in one word", {u"ab", u"bb"}, {u"aa", u"ba"}, {}, {}, {SURE_FIRST, SURE_SECOND}, 0.7,
            u"ab ba", 1, true, {0, 1}},
        {"the same, the readings the other way round", {u"aa", u"ba"}, {u"ab", u"bb"}, {}, {},
            {SURE_FIRST, SURE_SECOND}, 0.7, u"ab ba", 0, true, {1, 0}},
        {"a splice that lowers the sum is not taken", {u"ab", u"bb"}, {u"aa", u"ba"}, {}, {},
            {SURE_FIRST, SURE_FIRST}, 0.7, u"ab bb", 0, false, {}},
        {"a word the lexicons know keeps its run", {u"ab", u"bb"}, {u"aa", u"ba"}, {}, {true, false},
            {SURE_FIRST, SURE_SECOND}, 9.0, u"aa ba", 1, false, {}},
        {"equal readings untouched", {u"ab", u"ba"}, {u"ab", u"ba"}, {}, {}, {SURE_FIRST, SURE_SECOND}, 0.7,
            u"ab ba", 0, false, {}},
        {"a reading that cannot be weighed: the first", {u"ab", u"bb"}, {u"ac", u"ba"}, {}, {},
            {SURE_FIRST, SURE_SECOND}, 0.7, u"ab bb", 0, false, {}},
        {"two words one view reads as one: one run, weighed whole", {u"ab", u"bb"}, {u"abba"}, {}, {},
            {SURE_FIRST, SURE_SECOND}, 0.7, u"abba", 1, false, {1, 1}},
    };
    // The first view's image begins 6 columns right of the second's (the picture's) and 3 rows down.
    const std::vector<std::pair<int, int>> origin { { 6, 3 }, { 0, 0 } };
    for (const Case& c : cases) {
        const RnnReading first = words_read(c.first, 0, c.firstKnown), second = words_read(c.second, 0, c.secondKnown);
        const SplicedReading s = spliced_reading({ &first, &second }, origin, c.views, c.gain);
        EXPECT_EQ(s.reading.text, c.kept) << c.what;
        EXPECT_EQ(s.from, c.from) << c.what;
        EXPECT_EQ(s.mixed, c.mixed) << c.what;
        if (!c.mixed)
            continue;
        ASSERT_EQ(s.reading.words.size(), 2u) << c.what;
        // Each word comes from one view: a word's boxes are moved from its view's frame into the
        // splice's by the offset between them.
        for (size_t k = 0; k < 2; ++k) {
            const int dx = origin[c.wordsFrom[k]].first - origin[c.from].first;
            const int dy = origin[c.wordsFrom[k]].second - origin[c.from].second;
            EXPECT_EQ(s.reading.words[k].chars[0].box.left, 30 * int(k) + dx) << c.what << ", word " << k;
            EXPECT_EQ(s.reading.words[k].chars[0].box.top, 2 + dy) << c.what << ", word " << k;
            EXPECT_EQ(s.reading.words[k].box.left, 30 * int(k) + dx) << c.what << ", word " << k;
        }
        EXPECT_DOUBLE_EQ(s.reading.mean_proba, 0.5) << c.what;
    }
}

namespace
{

// One word over three frames: two views lean a little to "ab" (a, the blank, then b over a),
// the third is sure of "aa". Under the three together "aa" is the likelier by e^3.9.
const LineActivations LEANS_AB = word_activations({ { { u'a', .9f } }, { { u'-', .9f } }, { { u'b', .5f }, { u'a', .4f } } });
const LineActivations SURE_AA = word_activations({ { { u'a', .9f } }, { { u'-', .9f } }, { { u'a', .97f }, { u'b', .01f } } });
// Two views lean to "ab" whole (the blank over the space between), the third is sure of the
// space: under the three "a b" is the likelier by e^2.2.
const LineActivations LEANS_WHOLE
    = word_activations({ { { u'a', .9f } }, { { u'-', .6f }, { u' ', .3f } }, { { u'b', .9f } } });
const LineActivations SURE_SPACE = word_activations({ { { u'a', .9f } }, { { u' ', .98f } }, { { u'b', .9f } } });

} // namespace

// Of three readings, a word one reads alone, where the other two read alike, is not spliced in
// where it turns a word the lexicons know into one they do not, or puts a space in a word the two
// read whole, however its view's output favours it; it is weighed as any where another reading
// reads it too, where the lexicons know it, or where the two others' word is unknown.
TEST(LineViews, AWordOneReadingAloneReadsIsOutvotedByTwo)
{
    struct Case {
        const char* what;
        std::array<std::vector<std::u16string>, 3> words;
        std::array<std::vector<bool>, 3> known;
        std::array<LineActivations, 3> views;
        std::u16string kept;
    };
    const Case cases[] = {
        {"a known word two read, turned unknown by the third", {{{u"ab"}, {u"ab"}, {u"aa"}}},
            {{{true}, {true}, {false}}}, {{LEANS_AB, LEANS_AB, SURE_AA}}, u"ab"},
        {"the same, the lone reading the first", {{{u"aa"}, {u"ab"}, {u"ab"}}}, {{{false}, {true}, {true}}},
            {{SURE_AA, LEANS_AB, LEANS_AB}}, u"ab"},
        {"a second reading reads the unknown word too", {{{u"ab"}, {u"aa"}, {u"aa"}}},
            {{{true}, {false}, {false}}}, {{LEANS_AB, LEANS_AB, SURE_AA}}, u"aa"},
        {"the lone word known too", {{{u"ab"}, {u"ab"}, {u"aa"}}}, {{{true}, {true}, {true}}},
            {{LEANS_AB, LEANS_AB, SURE_AA}}, u"aa"},
        {"the word the two read unknown", {{{u"ab"}, {u"ab"}, {u"aa"}}}, {}, {{LEANS_AB, LEANS_AB, SURE_AA}}, u"aa"},
        {"a space in a word two read whole", {{{u"ab"}, {u"ab"}, {u"a", u"b"}}}, {},
            {{LEANS_WHOLE, LEANS_WHOLE, SURE_SPACE}}, u"ab"},
        {"a second reading reads the space too", {{{u"ab"}, {u"a", u"b"}, {u"a", u"b"}}}, {},
            {{LEANS_WHOLE, LEANS_WHOLE, SURE_SPACE}}, u"a b"},
    };
    const std::vector<std::pair<int, int>> origin(3, { 0, 0 });
    for (const Case& c : cases) {
        std::array<RnnReading, 3> r;
        for (size_t i = 0; i < 3; ++i)
            r[i] = words_read(c.words[i], 0, c.known[i]);
        const SplicedReading s = spliced_reading({ &r[0], &r[1], &r[2] }, origin,
            { c.views[0], c.views[1], c.views[2] }, 0.6931471805599453);
        EXPECT_EQ(s.reading.text, c.kept) << c.what;
    }
}

// A line picture whose two views each read one word right is read as their splice.
TEST(LineViews, ALinePictureIsReadAsItsViewsSplice)
{
    const int W = 300, H = 40;
    std::vector<uint8_t> line = striped_line(W, H);
    TwoViewReader reader;
    reader.width = W, reader.height = H;
    reader.grownText = u"ab bb", reader.wholeText = u"aa ba";
    reader.grown = SURE_FIRST, reader.whole = SURE_SECOND;
    RnnReading reading;
    ASSERT_TRUE(read_line_picture(reader, line.data(), W, H, 300, true, reading));
    EXPECT_EQ(spelled_text(reading), u"ab ba");
    ASSERT_EQ(reading.words.size(), 2u);
    // The whole view began the splice and holds as many letters: its frame. The grown view, the
    // ink box (20, 12) grown by 8, begins at (12, 4) in it.
    EXPECT_EQ(reading.words[0].chars[0].box.left, 4 + 12);
    EXPECT_EQ(reading.words[0].chars[0].box.top, 0 + 4);
    EXPECT_EQ(reading.words[1].chars[0].box.left, 4);
}

namespace
{

// A reader that reads any picture as the steps given, one word, each step's box its own ten
// columns; it cannot tell its activations, so the picture is read in one view.
class StepsReader : public LineReader
{
public:
    std::vector<std::u16string> steps;
    int read(const LineImage& image, RnnReading& out) override
    {
        out = RnnReading();
        out.has_line = true;
        RnnWord w;
        int x = 2;
        for (const std::u16string& s : steps)
            w.chars.push_back({ s, { x, x + 9, 0, image.height - 1 }, 0.9 }), x += 12;
        out.words.push_back(w);
        spell_from_words(out);
        out.mean_proba = out.min_proba = 0.9;
        return 0;
    }
    bool activations(LineActivations&) override { return false; }
    std::unique_ptr<LineReader> clone() override { return nullptr; }
};

} // namespace

// The line road drops a figure the reader read in one step with the letter it looks like a
// stroke of, as the page road does ("xz2" for "xz"); a figure unlike its letter stays.
TEST(LinePicture, AFigureReadInOneStepWithItsLetterGoesOnTheLineRoad)
{
    struct Case {
        std::vector<std::u16string> steps;
        const char16_t* expected;
    };
    const Case cases[] = {
        { { u"x", u"z2" }, u"xz" },
        { { u"3z", u"u" }, u"zu" },
        { { u"m", u"p3" }, u"mp3" },
    };
    for (const Case& c : cases) {
        const int W = 120, H = 40;
        std::vector<uint8_t> line = striped_line(W, H);
        StepsReader reader;
        reader.steps = c.steps;
        RnnReading reading;
        ASSERT_TRUE(read_line_picture(reader, line.data(), W, H, 300, true, reading));
        EXPECT_EQ(spelled_text(reading), std::u16string(c.expected));
    }
}

// An image enlarged twice: each new pixel a quarter of an old pixel from the nearest old centre,
// weighed 3 to 1 against the next one in each direction, the edge held past the edge.
TEST(LineViews, ALineImageEnlargedTwiceBlendsItsNeighbours)
{
    struct Case {
        const char* what;
        int width, height;
        std::vector<uint8_t> grey;
        std::vector<uint8_t> enlarged; // its rows
    };
    const Case cases[] = {
        {"one row", 2, 1, {0, 160}, {0, 40, 120, 160, 0, 40, 120, 160}},
        {"one column", 1, 2, {0, 255}, {0, 0, 64, 64, 191, 191, 255, 255}},
        {"both ways", 2, 2, {0, 160, 160, 160},
            {0, 40, 120, 160, 40, 70, 130, 160, 120, 130, 150, 160, 160, 160, 160, 160}},
    };
    for (const Case& c : cases) {
        LineImage img;
        img.width = c.width, img.height = c.height, img.resolution = 150;
        img.grey = c.grey;
        const LineImage big = line_image_enlarged_twice(img);
        ASSERT_EQ(big.width, 2 * c.width) << c.what;
        ASSERT_EQ(big.height, 2 * c.height) << c.what;
        EXPECT_EQ(big.resolution, 300) << c.what;
        EXPECT_EQ(big.grey, c.enlarged) << c.what;
        for (int y = 0; y < big.height; ++y)
            for (int x = 0; x < big.width; ++x)
                EXPECT_EQ((big.bits[size_t(y) * size_t(big.bytes_per_row) + size_t(x / 8)] & (0x80 >> (x % 8))) != 0,
                    big.grey[size_t(y) * size_t(big.width) + size_t(x)] <= 128)
                    << c.what << " at " << x << ", " << y;
    }
}

namespace
{

// A reader that reads each of a line picture's views its own way: the picture cut to its grown
// ink box, the whole picture, and the whole picture enlarged twice, told apart by their sizes.
class ViewsReader : public TellingFakeReader
{
public:
    int width = 0, height = 0; // the whole picture's
    std::array<std::u16string, 3> texts; // grown, whole, enlarged
    std::array<LineActivations, 3> views;
    std::array<bool, 3> known {}; // whether each view's word was read through the lexicons
    std::vector<LineImage> pictures;

    int read(const LineImage& image, RnnReading& out) override
    {
        pictures.push_back(image);
        const size_t v = image.width == 2 * width && image.height == 2 * height ? 2
            : image.width == width && image.height == height                   ? 1
                                                                                : 0;
        last_ = views[v];
        out = RnnReading();
        out.has_line = true;
        out.text = texts[v];
        out.words.emplace_back();
        for (char16_t c : texts[v])
            out.words.back().chars.push_back({ std::u16string(1, c), { 4, 14, 0, image.height - 1 }, 0.9 });
        out.words.back().box = { 4, 14, 0, image.height - 1 };
        out.words.back().in_dictionary = known[v];
        out.mean_proba = out.min_proba = 0.9;
        return 0;
    }
};

// Three frames over "ab" and the blank. The grown view reads "aa" ("a-a"), the whole one "bb";
// each is sure of one letter of "ab" and unsure of the other, and under both "aa" is a little
// more likely than "bb".
const LineActivations GROWN_AA = ab_activations({ { .9f, .05f, .05f }, { .05f, .05f, .9f }, { .5f, .35f, .15f } });
const LineActivations WHOLE_BB = ab_activations({ { .4f, .5f, .1f }, { .05f, .05f, .9f }, { .05f, .9f, .05f } });
// The enlarged view sure of "ab"; or leaning to "ba", which the other two all but rule out.
const LineActivations FINER_AB = ab_activations({ { .9f, .05f, .05f }, { .05f, .05f, .9f }, { .05f, .9f, .05f } });
const LineActivations FINER_BA = ab_activations({ { .3f, .6f, .1f }, { .05f, .05f, .9f }, { .6f, .3f, .1f } });

} // namespace

// Where the two views of a line picture read it apart, the whole picture enlarged twice is read
// as a third view and spliced with them under all three outputs: its reading is kept where the
// others' outputs support it too, refused where they rule it out. Where the two agree it is not
// read.
TEST(LineViews, WhereTwoViewsPartTheWholeEnlargedIsAThird)
{
    struct Case {
        const char* what;
        std::array<std::u16string, 3> texts;
        LineActivations finer;
        std::u16string kept;
        size_t reads;
        int firstLeft; // the kept reading's first letter's left edge
    };
    const Case cases[] = {
        {"the views agree: two reads", {u"aa", u"aa", u"ab"}, FINER_AB, u"aa", 2, 4},
        {"the enlarged view's reading, half of each other view's, kept", {u"aa", u"bb", u"ab"}, FINER_AB, u"ab", 3,
            2},
        {"the enlarged view's reading the other two rule out, refused", {u"aa", u"bb", u"ba"}, FINER_BA, u"aa", 3, 4},
    };
    const int W = 300, H = 40;
    std::vector<uint8_t> line = striped_line(W, H);
    for (const Case& c : cases) {
        ViewsReader reader;
        reader.width = W, reader.height = H;
        reader.texts = c.texts;
        reader.views = { GROWN_AA, WHOLE_BB, c.finer };
        RnnReading reading;
        ASSERT_TRUE(read_line_picture(reader, line.data(), W, H, 300, true, reading)) << c.what;
        EXPECT_EQ(spelled_text(reading), c.kept) << c.what;
        ASSERT_EQ(reader.pictures.size(), c.reads) << c.what;
        if (c.reads == 3) {
            EXPECT_EQ(reader.pictures[2].width, 2 * W) << c.what;
            EXPECT_EQ(reader.pictures[2].grey, line_image_enlarged_twice(reader.pictures[1]).grey) << c.what;
        }
        // The enlarged view's boxes halved into the whole picture's pixels.
        ASSERT_FALSE(reading.words.empty()) << c.what;
        EXPECT_EQ(reading.words[0].chars[0].box.left, c.firstLeft) << c.what;
    }
}

namespace
{

// A reader that answers any picture with the words it was told, their characters' boxes laid out
// as `boxes` says: spread over the picture, running past its every edge, empty, or inverted (a
// run spliced in from another view's frame can lie anywhere).
class OddBoxesReader : public rereading_test::TellingFakeReader
{
public:
    enum Boxes { SPREAD, PAST_EDGES, EMPTY, INVERTED };
    std::u16string text;
    Boxes boxes = SPREAD;

    int read(const LineImage& image, RnnReading& out) override
    {
        out = RnnReading();
        out.has_line = true;
        int letters = 0;
        for (char16_t c : text)
            letters += c != u' ';
        const int step = std::max(1, image.width / std::max(1, letters));
        int n = 0;
        bool newWord = true;
        for (char16_t c : text) {
            if (c == u' ') {
                newWord = true;
                continue;
            }
            if (newWord)
                out.words.emplace_back(), newWord = false;
            RnnChar ch;
            ch.text = std::u16string(1, c);
            ch.proba = 0.8;
            const int x = n * step;
            switch (boxes) {
            case SPREAD: ch.box = {x, x + step - 1, 0, image.height - 1}; break;
            case PAST_EDGES: ch.box = {x - 3 * image.width, x + 3 * image.width, -image.height, 2 * image.height}; break;
            case EMPTY: ch.box = {x, x, 0, 0}; break;
            case INVERTED: ch.box = {x + step, x, image.height - 1, 0}; break;
            }
            ++n;
            RnnWord& w = out.words.back();
            if (w.chars.empty())
                w.box = ch.box;
            w.box.left = std::min(w.box.left, ch.box.left), w.box.right = std::max(w.box.right, ch.box.right);
            w.chars.push_back(ch);
        }
        spell_from_words(out);
        out.mean_proba = 0.8, out.min_proba = 0.8;
        return 0;
    }
};

} // namespace

// Every rule that settles a line picture's reading keeps to the picture's pixels whatever the
// reader answers and whatever the picture: boxes past its edges, empty or inverted, on pictures
// of a few rows, a dot or ink to all but one edge; the reading stays its words spelled.
TEST(LinePicture, TheRulesKeepToThePictureWhateverTheBoxes)
{
    struct Picture {
        const char* what;
        int width, height, x0, x1, y0, y1; // the ink (ends excluded), stripes three pixels wide
        bool striped;
    };
    const Picture pictures[] = {
        {"a line", 300, 40, 20, 280, 12, 28, true},
        {"a strip of five rows", 400, 5, 0, 400, 0, 5, true},
        {"a dot", 60, 40, 30, 31, 20, 21, false},
        {"ink to all but one edge", 50, 50, 0, 50, 1, 50, false},
        {"a column", 8, 300, 2, 6, 0, 300, false},
    };
    const std::u16string texts[] = {
        u"a.b ,c: d-e _f 'g\" \u201Ch\u201D \u017Fs 1l I9 z2 \u2014 \u2013 ... . . . fi \u00DF \u00E9",
        u"1,5 2029\u201303\u201327 1.000 (a) [b] \u00AB c \u00BB ; : ! ? x_y",
        u". , - _ ' \" :",
        u"\u0391\u03B2\u03B3. \u0416\u0437\u0438, \u00E6\u00F8\u00E5 \u0133",
    };
    const OddBoxesReader::Boxes layouts[] = {OddBoxesReader::SPREAD, OddBoxesReader::PAST_EDGES,
        OddBoxesReader::EMPTY, OddBoxesReader::INVERTED};
    LineWords words;
    words.known = [](const std::u16string& w) { return w.size() > 2; };
    words.writes = [](char16_t) { return true; };
    for (const Picture& p : pictures)
        for (const std::u16string& text : texts)
            for (OddBoxesReader::Boxes layout : layouts) {
                std::vector<uint8_t> line(size_t(p.width) * size_t(p.height), 235);
                for (int y = p.y0; y < p.y1; ++y)
                    for (int x = p.x0; x < p.x1; ++x)
                        if (!p.striped || (x - p.x0) / 3 % 2 == 0)
                            line[size_t(y) * size_t(p.width) + size_t(x)] = 20;
                OddBoxesReader reader;
                reader.text = text;
                reader.boxes = layout;
                RnnReading reading;
                if (!read_line_picture(reader, line.data(), p.width, p.height, 300, true, reading, &words))
                    continue;
                RnnReading spelled = reading;
                spell_from_words(spelled);
                EXPECT_EQ(spelled_text(reading), spelled.text) << p.what << ", layout " << int(layout);
            }
}

// A line too long for the reader to read whole is cut where its paper is widest: a stretch at most
// 200 bands long, cut at the middle of the widest gap 100 to 200 bands on, else at the column of
// least ink.
TEST(LinePicture, ALineTooLongIsCutAtItsWidestPaper)
{
    struct Case {
        const char* what;
        int width;
        std::vector<std::pair<int, int>> gaps; // columns without ink, [first, last)
        std::vector<int> thin;                 // columns of one pixel of ink among columns of two
        std::vector<int> ends;
    };
    const Case cases[] = {
        {"a short line: one stretch", 400, {{100, 120}}, {}, {400}},
        {"the widest gap of each stretch", 1000, {{250, 260}, {380, 382}, {600, 606}, {700, 720}}, {}, {255, 603, 1000}},
        {"no gap: the column of least ink", 900, {}, {300, 700}, {301, 701, 900}},
    };
    for (const Case& c : cases) {
        const int height = 4;
        std::vector<uint8_t> grey(size_t(c.width) * size_t(height), 255);
        for (int x = 0; x < c.width; ++x) {
            bool gap = false;
            for (const auto& [a, b] : c.gaps)
                gap = gap || (x >= a && x < b);
            if (gap)
                continue;
            const bool thin = std::find(c.thin.begin(), c.thin.end(), x) != c.thin.end();
            for (int y = 1; y < (thin ? 2 : 3); ++y)
                grey[size_t(y) * size_t(c.width) + size_t(x)] = 0;
        }
        EXPECT_EQ(line_stretch_ends(grey.data(), c.width, height, 2), c.ends) << c.what;
    }
}

// Such a line is read stretch by stretch, where the reader would read it whole as nothing: every
// stretch's words in a row, their boxes in the picture's pixels; a line of ordinary length is read
// whole.
TEST(LinePicture, ALineTooLongIsReadInStretches)
{
    // The reader reads no line wider than its columns allow.
    struct NarrowReader : TellingReader {
        int widest = 0, reads = 0;
        int read(const LineImage& image, RnnReading& out) override
        {
            ++reads;
            if (image.width > 6000) {
                out = RnnReading();
                return 0;
            }
            widest = std::max(widest, image.width);
            return TellingReader::read(image, out);
        }
    };
    for (const int width : {3000, 30000}) {
        const std::vector<uint8_t> line = striped_line(width, 40);
        NarrowReader reader;
        reader.words = {u"ab"};
        RnnReading reading;
        ASSERT_TRUE(read_line_picture(reader, line.data(), width, 40, 300, true, reading)) << width;
        const size_t stretches = width == 3000 ? 1 : line_stretch_ends(line.data(), width, 40, 16).size();
        EXPECT_GT(stretches, width == 3000 ? 0u : 7u);
        ASSERT_EQ(reading.words.size(), stretches) << width;
        for (size_t i = 1; i < reading.words.size(); ++i)
            EXPECT_GT(reading.words[i].box.left, reading.words[i - 1].box.right) << width << ", word " << i;
        EXPECT_GT(reading.words.back().box.left, width - 4000) << width;
        std::u16string text;
        for (size_t i = 0; i < stretches; ++i)
            text += (i ? u" ab" : u"ab");
        EXPECT_EQ(spelled_text(reading), text) << width;
    }
}

namespace
{

// Three frames, "a", the blank, then a over b: "aa" likelier than "ab" by e^0.92 a view (of three,
// by e^2.77: more than ln 2 a letter of a known "ab" under each, less than ln 3), or by e^1.57.
const LineActivations LEANS_AA = ab_activations({ { .9f, .05f, .05f }, { .05f, .05f, .9f }, { .7f, .25f, .05f } });
const LineActivations SURER_AA = ab_activations({ { .9f, .05f, .05f }, { .05f, .05f, .9f }, { .8f, .15f, .05f } });

} // namespace

// The splice of a line picture's views gives a known word's letters after its first ln 3 each
// under every view: a known word a little less likely under the outputs than an unknown one is
// kept, one far less likely is not.
TEST(LineViews, TheSpliceWeighsAKnownWordsLettersAtLnThree)
{
    struct Case {
        const char* what;
        LineActivations view;
        bool known;
        std::u16string kept;
    };
    const Case cases[] = {
        {"a known word a little less likely", LEANS_AA, true, u"ab"},
        {"the same word unknown", LEANS_AA, false, u"aa"},
        {"a known word far less likely", SURER_AA, true, u"aa"},
    };
    const int W = 300, H = 40;
    std::vector<uint8_t> line = striped_line(W, H);
    for (const Case& c : cases) {
        ViewsReader reader;
        reader.width = W, reader.height = H;
        reader.texts = { u"aa", u"ab", u"aa" };
        reader.known = { false, c.known, false };
        reader.views = { c.view, c.view, c.view };
        RnnReading reading;
        ASSERT_TRUE(read_line_picture(reader, line.data(), W, H, 300, true, reading)) << c.what;
        EXPECT_EQ(spelled_text(reading), c.kept) << c.what;
        ASSERT_EQ(reader.pictures.size(), 3u) << c.what;
    }
}

namespace
{

constexpr uint8_t SPECKLED_PAPER = 240, SPECKLED_INK = 20;

// A grey line picture of letters' strokes five pixels wide (24 rows tall, 15 apart), a period on
// their baseline, an i's dot over a shorter stroke, an accent and a comma, and, with `specks`,
// that many lone one- and two-pixel specks where the paper around them is clear. `marks`: the
// pixels of the period, the dot, the accent and the comma.
struct SpeckledLine {
    static constexpr int W = 420, H = 64;
    std::vector<uint8_t> grey = std::vector<uint8_t>(size_t(W) * H, SPECKLED_PAPER);
    std::vector<size_t> marks, specks;

    explicit SpeckledLine(int speckCount, int strokeWidth = 5, uint8_t paper = SPECKLED_PAPER)
    {
        std::fill(grey.begin(), grey.end(), paper);
        auto lay = [&](int x0, int x1, int y0, int y1, std::vector<size_t>* into) {
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) {
                    grey[size_t(y) * W + size_t(x)] = SPECKLED_INK;
                    if (into)
                        into->push_back(size_t(y) * W + size_t(x));
                }
        };
        for (int x = 20; x < 300; x += 15)
            lay(x, x + strokeWidth - 1, 20, 43, nullptr);
        lay(310, 314, 39, 43, &marks); // a period
        lay(325, 329, 26, 43, nullptr), lay(325, 329, 16, 20, &marks); // an i and its dot
        for (int k = 0; k < 6; ++k) // an acute accent, three pixels wide, over a stroke
            lay(345 + k / 2, 347 + k / 2, 18 - k, 18 - k, &marks);
        lay(340, 344, 26, 43, nullptr);
        lay(360, 363, 39, 43, &marks), lay(359, 360, 44, 47, &marks); // a comma
        uint32_t seed = 12345;
        auto next = [&](int n) { return int((seed = seed * 1103515245u + 12345u) >> 16) % n; };
        for (int tries = 0; int(specks.size()) < speckCount && tries < 100000; ++tries) {
            const int x = 2 + next(W - 5), y = 2 + next(H - 4), wide = 1 + next(2);
            bool clear = true;
            for (int dy = -2; dy <= 2 && clear; ++dy)
                for (int dx = -2; dx <= wide + 1 && clear; ++dx)
                    clear = grey[size_t(y + dy) * W + size_t(x + dx)] == paper;
            if (!clear)
                continue;
            for (int dx = 0; dx < wide; ++dx) {
                grey[size_t(y) * W + size_t(x + dx)] = 5;
                specks.push_back(size_t(y) * W + size_t(x + dx));
            }
        }
    }
};

} // namespace

TEST(LineSpecks, ASpeckledLineLosesItsSpecksAndKeepsItsMarks)
{
    // Specks from a tenth to near a half of the ink: each goes, each mark stays.
    for (const int speckCount : { 400, 900, 1600 }) {
        const SpeckledLine line(speckCount);
        ASSERT_GE(int(line.specks.size()), speckCount);
        const SpeckMeasure m = measure_specks(line.grey.data(), line.W, line.H);
        EXPECT_EQ(m.stroke, 5) << speckCount;
        EXPECT_EQ(m.speckInk, int(line.specks.size())) << speckCount;
        const std::vector<uint8_t> clean
            = line_picture_without_specks(line.grey.data(), line.W, line.H, SPECKLED_PAPER);
        ASSERT_EQ(clean.size(), line.grey.size()) << speckCount;
        int left = 0, lost = 0, changed = 0;
        for (size_t i : line.specks)
            left += clean[i] != SPECKLED_PAPER;
        for (size_t i : line.marks)
            lost += clean[i] != SPECKLED_INK;
        for (size_t i = 0; i < clean.size(); ++i)
            changed += clean[i] != line.grey[i];
        EXPECT_EQ(left, 0) << speckCount;
        EXPECT_EQ(lost, 0) << speckCount;
        EXPECT_EQ(changed, int(line.specks.size())) << speckCount; // the letters are untouched
    }
}

TEST(LineSpecks, ALineNotSpeckledOrTooThinOrFaintIsReadAsGiven)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> grey;
    };
    std::vector<Case> cases;
    cases.push_back({ "clean", SpeckledLine(0).grey });
    cases.push_back({ "a few specks", SpeckledLine(60).grey });
    cases.push_back({ "strokes two pixels wide", SpeckledLine(400, 2).grey });
    {
        // Faint print under specks: with most of its strokes lighter than ink, the specks hold
        // more than half of what ink is left.
        SpeckledLine under(1600);
        for (int y = 20; y <= 43; ++y)
            for (int x = 80; x < 300; ++x)
                if (under.grey[size_t(y) * SpeckledLine::W + size_t(x)] == SPECKLED_INK)
                    under.grey[size_t(y) * SpeckledLine::W + size_t(x)] = 160;
        const SpeckMeasure m = measure_specks(under.grey.data(), SpeckledLine::W, SpeckledLine::H);
        ASSERT_GT(2 * m.speckInk, m.ink);
        cases.push_back({ "more specks than letters", under.grey });
    }
    {
        // Faint print broken at the ink level: small blots, but the stroke's grey about them.
        SpeckledLine faint(0);
        for (size_t i = 0; i < faint.grey.size(); ++i)
            if (faint.grey[i] == SPECKLED_INK)
                faint.grey[i] = (i * 7) % 5 == 0 ? 120 : 150;
        cases.push_back({ "faint print", faint.grey });
    }
    for (const Case& c : cases)
        EXPECT_TRUE(line_picture_without_specks(c.grey.data(), SpeckledLine::W, SpeckledLine::H, SPECKLED_PAPER)
                        .empty())
            << c.what;
}

namespace
{

// A reader that reads "a" where the picture holds a speck (grey 5), weakly ("a" over "b", .42 and
// .24), and "b" where it holds none, by far more (.51 and .16).
class SpeckReader : public TellingFakeReader
{
public:
    std::vector<LineImage> pictures;

    int read(const LineImage& image, RnnReading& out) override
    {
        pictures.push_back(image);
        const bool specked = std::find(image.grey.begin(), image.grey.end(), uint8_t(5)) != image.grey.end();
        last_ = specked ? FIRST_VIEW : SECOND_VIEW;
        out = RnnReading();
        out.has_line = true;
        out.text = specked ? u"a" : u"b";
        out.words.emplace_back();
        out.words.back().chars.push_back({ out.text, { 4, 14, 0, image.height - 1 }, 0.9 });
        out.mean_proba = out.min_proba = 0.9;
        return 0;
    }
};

} // namespace

// A speckled line is read in two more views, its lone specks made paper, and spliced with the
// others: the cleaned views' reading is kept where their outputs support it. A line of few specks
// is read as before, in its two views.
TEST(LineSpecks, ASpeckledLineIsReadAlsoWithoutItsSpecks)
{
    struct Case {
        const char* what;
        int specks;
        std::u16string kept;
        size_t reads, readClean;
    };
    const Case cases[] = {
        { "speckled", 900, u"b", 4, 2 },
        { "a few specks", 60, u"a", 2, 0 },
    };
    for (const Case& c : cases) {
        const SpeckledLine line(c.specks);
        SpeckReader reader;
        RnnReading reading;
        ASSERT_TRUE(read_line_picture(reader, line.grey.data(), line.W, line.H, 300, true, reading)) << c.what;
        EXPECT_EQ(spelled_text(reading), c.kept) << c.what;
        ASSERT_EQ(reader.pictures.size(), c.reads) << c.what;
        size_t clean = 0;
        for (const LineImage& p : reader.pictures) {
            const bool specked = std::find(p.grey.begin(), p.grey.end(), uint8_t(5)) != p.grey.end();
            clean += !specked;
            if (!specked) { // a cleaned view keeps the letters
                EXPECT_NE(std::find(p.grey.begin(), p.grey.end(), SPECKLED_INK), p.grey.end()) << c.what;
            }
        }
        EXPECT_EQ(clean, c.readClean) << c.what;
    }
}
