// Underscores the reader lost, put back from the line image's grey: a bar in a word gap joins the
// words, one before the line's first letter opens it; true spaces, dashes, commas, underlines, the
// next line's tips and a camera's shading stay as read.
#include "rereading.h"
#include "ink/ink.h"
#include "reading/reading.h"
#include "reading/words.h"
#include "rules/dashes.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using namespace rereading;

namespace
{

constexpr uint8_t PAPER = 220, INK = 40;

// A line image drawn in grey: letters of book weight on rows 20..39 (the baseline row 39), its
// bits cut at the reader's threshold as a line picture's are.
struct GreyLine {
    LineImage img;
    GreyLine(int width, int height)
    {
        img.width = width, img.height = height, img.bytes_per_row = (width + 7) / 8;
        img.grey.assign(size_t(width) * size_t(height), PAPER);
    }
    void fill(int x0, int x1, int y0, int y1, uint8_t tone) // [x0, x1) x [y0, y1)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                img.grey[size_t(y) * size_t(img.width) + size_t(x)] = tone;
    }
    // Stems two pixels wide, two apart, joined by a bar along the top.
    void letter(int x0, int x1)
    {
        fill(x0, x1, 20, 22, INK);
        for (int x = x0; x + 2 <= x1; x += 4)
            fill(x, x + 2, 20, 40, INK);
        fill(x1 - 2, x1, 20, 40, INK);
    }
    const LineImage& cut()
    {
        img.bits.assign(size_t(img.bytes_per_row) * size_t(img.height), 0);
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x)
                if (img.grey[size_t(y) * size_t(img.width) + size_t(x)] <= RNN_INK_THRESHOLD)
                    img.bits[size_t(y) * size_t(img.bytes_per_row) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        return img;
    }
};

RnnWord word_of(const std::vector<std::pair<std::u16string, std::array<int, 2>>>& chars)
{
    RnnWord w;
    for (const auto& [text, columns] : chars) {
        RnnChar c;
        c.text = text;
        c.box = { columns[0], columns[1], 0, 60 };
        w.chars.push_back(c);
    }
    w.box = { w.chars.front().box.left, w.chars.back().box.right, 0, 60 };
    return w;
}

RnnReading line_of(std::vector<RnnWord> words)
{
    RnnReading r;
    r.has_line = true;
    r.words = std::move(words);
    spell_from_words(r);
    return r;
}

struct Ink {
    int x0, x1, y0, y1;
    uint8_t tone;
};

} // namespace

// Letters [10, 30) and [50, 70), then [90, 130): read "n o p" (or "n. o p") with whatever lies in
// the gap between the first two.
TEST(LineUnderscores, ABarInAWordGapJoinsTheWords)
{
    struct Case {
        const char* what;
        std::vector<Ink> ink;
        bool period; // the reader read a period after the n
        const char16_t* expected;
    };
    const std::vector<Case> cases = {
        { "a faint bar under the gap, no pixel of it at the threshold", { { 32, 48, 41, 43, 135 } }, false, u"n_o p" },
        { "a dark bar under the gap", { { 32, 48, 41, 43, INK } }, false, u"n_o p" },
        { "a bar on the baseline", { { 32, 48, 38, 40, INK } }, false, u"n_o p" },
        { "a bar just under the baseline, run into the letters' feet", { { 30, 50, 40, 42, INK } }, false, u"n_o p" },
        { "a bar read as a period", { { 32, 48, 41, 43, INK } }, true, u"n_o p" },
        { "a true space", {}, false, u"n o p" },
        { "a period that is one", { { 38, 42, 36, 40, INK } }, true, u"n. o p" },
        { "a dash at the small letters' middle", { { 33, 47, 28, 31, INK } }, false, u"n o p" },
        { "a comma", { { 38, 42, 36, 40, INK }, { 39, 41, 40, 46, INK } }, false, u"n o p" },
        { "a smudge paler than a bar's ink", { { 32, 48, 41, 43, 165 } }, false, u"n o p" },
        { "a short speck", { { 38, 42, 41, 43, INK } }, false, u"n o p" },
        { "an underline under the words", { { 5, 75, 41, 43, INK } }, false, u"n o p" },
        { "an underline under both letters", { { 10, 70, 41, 43, INK } }, false, u"n o p" },
        { "the next line's tips in a row under the letters",
          { { 14, 24, 44, 47, INK }, { 32, 48, 44, 47, INK }, { 54, 64, 44, 47, INK } }, false, u"n o p" },
        { "a camera's shading along the foot", { { 0, 140, 41, 46, 190 } }, false, u"n o p" },
        { "a bar far under the line", { { 32, 48, 53, 55, INK } }, false, u"n o p" },
        { "a letter's foot turned into the gap", { { 28, 30, 22, 40, INK }, { 28, 44, 38, 40, INK } }, false,
          u"n o p" },
        { "a descender's hook swept back under the gap", { { 50, 52, 40, 48, INK }, { 36, 52, 46, 48, INK } }, false,
          u"n o p" },
    };
    for (const Case& c : cases) {
        GreyLine d(140, 60);
        d.letter(10, 30), d.letter(50, 70), d.letter(90, 130);
        for (const Ink& i : c.ink)
            d.fill(i.x0, i.x1, i.y0, i.y1, i.tone);
        RnnWord n = c.period ? word_of({ { u"n", { 10, 30 } }, { u".", { 34, 44 } } }) : word_of({ { u"n", { 10, 30 } } });
        RnnReading r = line_of({ n, word_of({ { u"o", { 50, 70 } } }), word_of({ { u"p", { 90, 130 } } }) });
        const std::u16string expected = c.expected;
        const int put = put_back_faint_underscores(r, d.cut());
        EXPECT_EQ(spelled_text(r), expected) << c.what;
        EXPECT_EQ(put, expected.find(u'_') != std::u16string::npos ? 1 : 0) << c.what;
    }
}

// Two underscores in a row join three words into one, the joined word's end looked at again.
TEST(LineUnderscores, UnderscoresInARowJoinEveryWord)
{
    GreyLine d(140, 60);
    d.letter(10, 30), d.letter(50, 70), d.letter(90, 110);
    d.fill(32, 48, 41, 43, 135), d.fill(72, 88, 41, 43, 135);
    RnnReading r = line_of({ word_of({ { u"n", { 10, 30 } } }), word_of({ { u"o", { 50, 70 } } }),
                             word_of({ { u"p", { 90, 110 } } }) });
    EXPECT_EQ(put_back_faint_underscores(r, d.cut()), 2);
    EXPECT_EQ(spelled_text(r), u"n_o_p");
    ASSERT_EQ(r.words.size(), 1u);
    EXPECT_FALSE(r.words[0].in_dictionary);
}

// Before the line's first letter [50, 70) (read "o p"), a bar reaching to the letter opens the word.
TEST(LineUnderscores, ABarBeforeTheFirstLetterOpensTheLine)
{
    struct Case {
        const char* what;
        std::vector<Ink> ink;
        const char16_t* expected;
    };
    const std::vector<Case> cases = {
        { "a bar before the letter", { { 26, 46, 41, 43, INK } }, u"_o p" },
        { "a faint bar before the letter", { { 26, 46, 41, 43, 135 } }, u"_o p" },
        { "nothing before it", {}, u"o p" },
        { "a dash before it", { { 30, 46, 28, 31, INK } }, u"o p" },
        { "a bar far from the letter", { { 4, 22, 41, 43, INK } }, u"o p" },
    };
    for (const Case& c : cases) {
        GreyLine d(140, 60);
        d.letter(50, 70), d.letter(90, 130);
        for (const Ink& i : c.ink)
            d.fill(i.x0, i.x1, i.y0, i.y1, i.tone);
        RnnReading r = line_of({ word_of({ { u"o", { 50, 70 } } }), word_of({ { u"p", { 90, 130 } } }) });
        put_back_faint_underscores(r, d.cut());
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << c.what;
    }
}

// A picture with no grey copy, or of paper alone, reads as it was.
TEST(LineUnderscores, NoGreyOrNoInkLeavesTheReading)
{
    GreyLine d(140, 60);
    RnnReading r = line_of({ word_of({ { u"n", { 10, 30 } } }), word_of({ { u"o", { 50, 70 } } }) });
    EXPECT_EQ(put_back_faint_underscores(r, d.cut()), 0);
    d.letter(10, 30), d.letter(50, 70), d.fill(32, 48, 41, 43, INK);
    LineImage bitsOnly = d.cut();
    bitsOnly.grey.clear();
    EXPECT_EQ(put_back_faint_underscores(r, bitsOnly), 0);
    EXPECT_EQ(spelled_text(r), u"n o");
}

// A view puts paper past the picture's edges: a bar on the picture's last row, paper under it in
// the view, is the next line's letters cut there (a capital's flat top under a word gap); the
// same bar a row inside the picture is this line's.
TEST(LineUnderscores, ABarOnThePicturesEdgeRowIsTheNextLines)
{
    struct Case {
        const char* what;
        int pictureBottom;
        const char16_t* expected;
    };
    const std::vector<Case> cases = {
        { "the picture ends on the bar's row", 42, u"n o p" },
        { "the picture ends a row under the bar", 43, u"n_o p" },
        { "the view inside the picture", INT_MAX, u"n_o p" },
    };
    for (const Case& c : cases) {
        GreyLine d(140, 60);
        d.letter(10, 30), d.letter(50, 70), d.letter(90, 130);
        d.fill(32, 48, 41, 43, INK);
        RnnReading r = line_of({ word_of({ { u"n", { 10, 30 } } }), word_of({ { u"o", { 50, 70 } } }),
                                 word_of({ { u"p", { 90, 130 } } }) });
        put_back_faint_underscores(r, d.cut(), INT_MIN, c.pictureBottom);
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << c.what;
    }
}
