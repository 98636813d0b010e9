// Commas of a reading looked at again in the image read: a round dot on the baseline is a period,
// a mark with a tail (joined or come apart) stays a comma, and so does a mark that cannot be told;
// a period passed over is put back; straight quotes whose ink has a curly one's shape become
// curly; an s rising over the small letters is a long s, the small letters measured on the words'
// letters (leader dots are none).
#include "rereading.h"
#include "ink/ink.h"
#include "reading/reading.h"
#include "reading/words.h"
#include "rules/case.h"
#include "rules/dashes.h"
#include "rules/figures.h"
#include "rules/long_s.h"
#include "rules/lookalikes.h"
#include "rules/marks_accents.h"
#include "rules/periods_commas.h"
#include "rules/quotes.h"
#include "text/Languages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

using namespace rereading;

namespace
{

// A line image: small letters as blocks, rows 20..39 (the baseline row 39), and marks as boxes.
struct Drawn {
    LineImage img;
    Drawn(int width, int height)
    {
        img.width = width, img.height = height, img.bytes_per_row = (width + 7) / 8;
        img.bits.assign(size_t(img.bytes_per_row) * size_t(height), 0);
    }
    void ink(int x0, int x1, int y0, int y1) // [x0, x1) x [y0, y1)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                img.bits[size_t(y) * size_t(img.bytes_per_row) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    }
    // A letter of book weight in [x0, x1) x [y0, y1): stems two pixels wide, two apart, joined by a
    // bar along its top (solid blocks are heavy ink's letters).
    void letter(int x0, int x1, int y0, int y1)
    {
        ink(x0, x1, y0, y0 + 2);
        for (int x = x0; x + 2 <= x1; x += 4)
            ink(x, x + 2, y0, y1);
        ink(x1 - 2, x1, y0, y1);
    }
    void clear(int x0, int x1, int y0, int y1) // [x0, x1) x [y0, y1) made paper
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                img.bits[size_t(y) * size_t(img.bytes_per_row) + size_t(x / 8)] &= uint8_t(~(0x80 >> (x % 8)));
    }
};

// A character of the reader's read in the columns x0..x1, its box the line's height.
void add_char(RnnWord& w, const std::u16string& text, int x0, int x1)
{
    RnnChar c;
    c.text = text;
    c.box = { x0, x1, 0, 60 };
    w.chars.push_back(c);
}

// The word "ox" drawn at the line's start, its small letters on rows 20..39: the word before the
// one a test judges, whose letters give the line's small letters' rows.
RnnWord drawn_ox(Drawn& d)
{
    d.letter(12, 19, 20, 40), d.letter(22, 29, 20, 40);
    RnnWord w;
    add_char(w, u"o", 10, 19), add_char(w, u"x", 20, 29);
    return w;
}

RnnReading reading_of(const std::vector<std::pair<std::u16string, std::array<int, 2>>>& chars)
{
    RnnReading r;
    r.has_line = true;
    RnnWord w;
    for (const auto& [text, columns] : chars) {
        add_char(w, text, columns[0], columns[1]);
        r.text += text;
    }
    r.words.push_back(w);
    return r;
}

// A line of two words, each the one word of a reading_of.
RnnReading line_of(const RnnReading& first, const RnnReading& second)
{
    RnnReading r;
    r.has_line = true;
    r.words = { first.words[0], second.words[0] };
    r.text = first.text + u" " + second.text;
    return r;
}

} // namespace

TEST(Marks, ARoundDotOnTheBaselineIsAPeriod)
{
    struct Case {
        const char* what;
        std::array<int, 4> mark; // x0, x1, y0, y1 of the mark's ink
        std::array<int, 4> tail; // more ink under it (x1 <= x0: none)
        char16_t read;
    };
    const std::vector<Case> cases = {
        { "a dot on the baseline", { 60, 65, 35, 40 }, { 0, 0, 0, 0 }, u'.' },
        { "a dot a row under the baseline", { 60, 65, 36, 41 }, { 0, 0, 0, 0 }, u'.' },
        { "a comma, its tail joined", { 60, 65, 35, 40 }, { 61, 64, 40, 47 }, u',' },
        { "a comma, its tail come apart", { 60, 65, 35, 40 }, { 62, 64, 42, 47 }, u',' },
        { "a tall mark ending on the baseline", { 60, 64, 31, 40 }, { 0, 0, 0, 0 }, u',' },
        { "a dot run into its letter", { 46, 65, 35, 40 }, { 0, 0, 0, 0 }, u',' },
    };
    for (const Case& c : cases) {
        Drawn d(120, 60);
        d.ink(10, 50, 20, 40); // the word's letters
        d.ink(75, 110, 20, 40);
        d.ink(c.mark[0], c.mark[1], c.mark[2], c.mark[3]);
        if (c.tail[1] > c.tail[0])
            d.ink(c.tail[0], c.tail[1], c.tail[2], c.tail[3]);
        RnnReading r = reading_of({ { u"a", { 10, 50 } }, { u",", { 58, 67 } }, { u"b", { 75, 110 } } });
        EXPECT_EQ(settle_commas(r, d.img), c.read == u'.' ? 1 : 0) << c.what;
        EXPECT_EQ(r.words[0].chars[1].text, std::u16string(1, c.read)) << c.what;
        EXPECT_EQ(spelled_text(r), std::u16string(u"a") + c.read + u"b") << c.what;
    }
}

// An italic comma's tail is short: a blot on the baseline as tall as wide whose top stands right
// of its foot stays a comma, where an upright round dot and an italic face's sheared square dot
// (wider than tall, leaning less) are periods.
TEST(Marks, ALeaningCommaStaysAComma)
{
    struct Case {
        const char* what;
        int top, rows, width, shiftEvery; // each row `width` wide, one pixel further left every `shiftEvery` rows
        char16_t read;
    };
    const std::vector<Case> cases = {
        { "a comma leaning as italics do", 33, 9, 5, 2, u',' },
        { "a round dot", 35, 5, 5, 0, u'.' },
        { "a sheared square dot", 36, 6, 6, 3, u'.' },
    };
    for (const Case& c : cases) {
        Drawn d(120, 60);
        d.ink(10, 50, 20, 40); // the word's letters
        d.ink(75, 110, 20, 40);
        for (int k = 0; k < c.rows; ++k) {
            const int x = 64 - (c.shiftEvery > 0 ? k / c.shiftEvery : 0);
            d.ink(x, x + c.width, c.top + k, c.top + k + 1);
        }
        RnnReading r = reading_of({ { u"a", { 10, 50 } }, { u",", { 58, 67 } }, { u"b", { 75, 110 } } });
        settle_commas(r, d.img);
        EXPECT_EQ(spelled_text(r), std::u16string(u"a") + c.read + u"b") << c.what;
    }
}

// A round dot on the baseline read as a comma that ends a word stays a comma before a word of small
// Latin or Cyrillic letters (no sentence ends there: a soft comma's tail lost), and is a period before
// any other word (ancient Greek begins its sentences small), or after an abbreviation's few letters
// ("ff. and") or a word with digits.
TEST(Marks, ACommaAfterAWordBeforeAWordOfSmallLettersStaysAComma)
{
    struct Case {
        const char* what;
        std::u16string word; // the word before the comma, without it
        std::u16string next; // the next word's text
        char16_t read;
    };
    const std::vector<Case> cases = {
        { "a small Latin letter", u"word", u"b", u',' },
        { "a small accented letter", u"word", u"\u00E9", u',' },
        { "a small Cyrillic letter", u"word", u"\u0430", u',' },
        { "a small Greek letter", u"word", u"\u03B1", u'.' },
        { "a quoted word before", u"\u201Cword\"", u"b", u',' },
        { "a capital", u"word", u"B", u'.' },
        { "a digit", u"word", u"7", u'.' },
        { "an opening bracket", u"word", u"(", u'.' },
        { "after an abbreviation", u"ff", u"b", u'.' },
        { "after three letters", u"vgl", u"b", u'.' },
        { "after a word with a digit", u"wor1", u"b", u'.' },
    };
    for (const Case& c : cases) {
        Drawn d(120, 60);
        d.ink(10, 50, 20, 40);
        d.ink(60, 65, 35, 40); // a round dot on the baseline
        d.ink(75, 110, 20, 40);
        RnnReading r;
        r.has_line = true;
        RnnWord first, second;
        add_char(first, c.word, 10, 50);
        add_char(first, u",", 58, 67);
        add_char(second, c.next, 75, 110);
        r.words = { first, second };
        r.text = c.word + u", " + c.next;
        EXPECT_EQ(settle_commas(r, d.img), c.read == u'.' ? 1 : 0) << c.what;
        EXPECT_EQ(r.words[0].chars[1].text, std::u16string(1, c.read)) << c.what;
    }
}

// A comma before a capital whose ink is no taller than the page's periods (a fax's period smeared
// a few rows under the baseline) ends a sentence: a period, where the page's commas stand taller.
TEST(Marks, ASmallCommaBeforeACapitalIsAPeriodWhereThePageSetsTallerCommas)
{
    // The small letters fill rows 20..39; a smeared period is a head on rows 35..39 and two rows
    // of tail under it (8 rows), a comma's tail runs on to row 48 (14 rows).
    struct Case {
        const char* what;
        int tailBottom, markTop; // the mark's last row of tail (exclusive) and its head's top
        PageStops page;
        std::u16string next, following; // the next word (none: the comma ends the reading)
        std::u16string expected;
    };
    const PageStops fax { 8, 14 };
    const std::vector<Case> cases = {
        { "a smeared period before a capital", 43, 35, fax, u"Exit", u"", u"ab. Exit" },
        { "before a small letter", 43, 35, fax, u"exit", u"", u"ab, exit" },
        { "a comma's whole tail", 49, 35, fax, u"Exit", u"", u"ab, Exit" },
        { "commas no taller than periods", 43, 35, PageStops { 8, 9 }, u"Exit", u"", u"ab, Exit" },
        { "a page with too few marks", 43, 35, PageStops {}, u"Exit", u"", u"ab, Exit" },
        { "a mark clear of the baseline", 33, 28, fax, u"Exit", u"", u"ab, Exit" },
        { "the line's last word, a capital on the next line", 43, 35, fax, u"", u"Exit", u"ab." },
        { "the line's last word, nothing after it", 43, 35, fax, u"", u"", u"ab," },
    };
    for (const Case& c : cases) {
        Drawn d(160, 60);
        d.ink(10, 50, 20, 40); // the word's letters
        d.ink(60, 65, c.markTop, std::min(c.markTop + 5, c.tailBottom));
        if (c.tailBottom > c.markTop + 5)
            d.ink(61, 64, c.markTop + 5, c.tailBottom);
        RnnReading r;
        r.has_line = true;
        RnnWord first;
        add_char(first, u"ab", 10, 50);
        add_char(first, u",", 58, 67);
        r.words.push_back(first);
        if (!c.next.empty()) {
            d.ink(80, 120, 20, 40);
            RnnWord next;
            add_char(next, c.next, 80, 120);
            r.words.push_back(next);
        }
        settle_sentence_commas_by_page(r, d.img, c.page, [](const std::u16string& w) {
            return !w.empty() && w[0] >= u'A' && w[0] <= u'Z';
        }, c.following);
        std::u16string text;
        for (const RnnWord& w : r.words) {
            if (!text.empty())
                text += u' ';
            for (const RnnChar& ch : w.chars)
                text += ch.text;
        }
        EXPECT_EQ(text, c.expected) << c.what;
    }
}

// A semicolon whose lower mark is no taller than the page's smeared periods is a colon (its lower
// dot smeared on a fax); a semicolon's whole tail, a page whose commas are not taller than its
// periods, and a mark clear of the baseline keep it.
TEST(Marks, ASemicolonWithAPeriodsLowerDotIsAColonWhereThePageSetsTallerCommas)
{
    struct Case {
        const char* what;
        int tailBottom, markTop; // the lower mark's last row of tail (exclusive) and its head's top
        PageStops page;
        const char16_t* expected;
    };
    const PageStops fax { 8, 14 };
    const std::vector<Case> cases = {
        { "a smeared lower dot", 43, 35, fax, u"ab:" },
        { "a semicolon's whole tail", 49, 35, fax, u"ab;" },
        { "commas no taller than periods", 43, 35, PageStops { 8, 9 }, u"ab;" },
        { "a page with too few marks", 43, 35, PageStops {}, u"ab;" },
        { "a mark clear of the baseline", 33, 28, fax, u"ab;" },
    };
    for (const Case& c : cases) {
        Drawn d(100, 60);
        d.ink(10, 50, 20, 40); // the word's letters
        d.ink(60, 65, 20, 25); // the upper dot
        d.ink(60, 65, c.markTop, std::min(c.markTop + 5, c.tailBottom));
        if (c.tailBottom > c.markTop + 5)
            d.ink(61, 64, c.markTop + 5, c.tailBottom);
        RnnReading r = reading_of({ { u"ab", { 10, 50 } }, { u";", { 58, 67 } } });
        settle_semicolons_by_page(r, d.img, c.page);
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << c.what;
    }
}

// The other way: a period of the reading whose ink has a tail under the baseline is a comma.
TEST(Marks, AHeadOnTheBaselineWithATailUnderItIsAComma)
{
    struct Case {
        const char* what;
        std::array<int, 4> mark; // x0, x1, y0, y1 of the mark's ink
        std::array<int, 4> tail; // more ink under it (x1 <= x0: none)
        char16_t read;
    };
    const std::vector<Case> cases = {
        { "a comma, its tail joined", { 60, 65, 35, 40 }, { 61, 64, 40, 47 }, u',' },
        { "a comma, its tail bent left", { 60, 65, 35, 40 }, { 58, 61, 40, 46 }, u',' },
        { "a tail come apart: a speck under a period as well", { 60, 65, 35, 40 }, { 62, 64, 42, 47 }, u'.' },
        { "a dot on the baseline", { 60, 65, 35, 40 }, { 0, 0, 0, 0 }, u'.' },
        { "a dot a row under the baseline", { 60, 65, 36, 41 }, { 0, 0, 0, 0 }, u'.' },
        { "a tail too short to tell", { 60, 65, 35, 40 }, { 61, 64, 40, 42 }, u'.' },
        { "a mark as wide as a letter", { 55, 67, 35, 40 }, { 60, 63, 40, 47 }, u'.' },
        { "a dot run into its letter", { 46, 65, 35, 40 }, { 61, 64, 40, 47 }, u'.' },
        // Heavy ink: the head as wide as the tail is long.
        { "a heavy comma, its tail a fifth of the letters under the baseline", { 59, 67, 34, 40 }, { 60, 66, 40, 44 },
            u',' },
        { "a heavy comma's tail too short to tell", { 59, 67, 34, 40 }, { 60, 66, 40, 42 }, u'.' },
        { "a heavy blot as tall as wide, as low", { 59, 67, 36, 44 }, { 0, 0, 0, 0 }, u'.' },
        // A bold round comma: twice as tall as wide, hanging a fifth of itself.
        { "a short comma, a fifth of it under the baseline", { 60, 66, 31, 40 }, { 60, 66, 40, 43 }, u',' },
        { "a tall mark a row under the baseline", { 60, 66, 31, 40 }, { 60, 66, 40, 41 }, u'.' },
    };
    for (const Case& c : cases) {
        Drawn d(120, 60);
        d.ink(10, 50, 20, 40); // the word's letters
        d.ink(75, 110, 20, 40);
        d.ink(c.mark[0], c.mark[1], c.mark[2], c.mark[3]);
        if (c.tail[1] > c.tail[0])
            d.ink(c.tail[0], c.tail[1], c.tail[2], c.tail[3]);
        RnnReading r = reading_of({ { u"a", { 10, 50 } }, { u".", { 57, 68 } }, { u"b", { 75, 110 } } });
        EXPECT_EQ(settle_periods(r, d.img), c.read == u',' ? 1 : 0) << c.what;
        EXPECT_EQ(r.words[0].chars[1].text, std::u16string(1, c.read)) << c.what;
        EXPECT_EQ(spelled_text(r), std::u16string(u"a") + c.read + u"b") << c.what;
    }
}

// On a line read alone, a period with a comma's tail becomes a comma where no sentence's end,
// number or address sets it: ending a word inside the line, or between letters of a word a comma
// already parts. The same tail ending the line, beside a figure, in an address, or between
// letters of a word no comma parts stays a period; a round dot stays one anywhere.
TEST(Marks, APeriodInsideALineReadAloneIsACommaWhereItsInkHasATail)
{
    using Steps = std::vector<std::pair<std::u16string, std::array<int, 2>>>;
    struct Case {
        const char* what;
        Steps first, second; // the words' steps (second empty: a line of one word)
        bool tail;           // the mark at columns 60..64 has a comma's tail
        const char16_t* expected;
    };
    const Steps b { { u"b", { 75, 110 } } };
    const std::vector<Case> cases = {
        { "a word's end inside the line", { { u"a", { 10, 50 } }, { u".", { 57, 68 } } }, b, true, u"a, b" },
        { "a round dot there", { { u"a", { 10, 50 } }, { u".", { 57, 68 } } }, b, false, u"a. b" },
        { "the line's end", { { u"a", { 10, 50 } }, { u".", { 57, 68 } } }, {}, true, u"a." },
        { "after a figure", { { u"1", { 10, 50 } }, { u".", { 57, 68 } } }, b, true, u"1. b" },
        { "in an address", { { u"a@a", { 10, 50 } }, { u".", { 57, 68 } } }, b, true, u"a@a. b" },
        { "a site's name", { { u"WWW", { 10, 50 } }, { u".", { 57, 68 } } }, b, true, u"WWW. b" },
        { "after another dot", { { u"a.", { 10, 50 } }, { u".", { 57, 68 } } }, b, true, u"a.. b" },
        { "between letters a comma parts",
            { { u"a", { 10, 50 } }, { u".", { 57, 68 } }, { u"b", { 75, 110 } }, { u",", { 112, 122 } },
                { u"c", { 130, 160 } } },
            {}, true, u"a,b,c" },
        { "between letters no comma parts",
            { { u"a", { 10, 50 } }, { u".", { 57, 68 } }, { u"b", { 75, 110 } }, { u"c", { 130, 160 } } }, {}, true,
            u"a.bc" },
        { "joined to its letter in one step", { { u"a", { 10, 50 } }, { u"a.", { 52, 68 } } }, b, true, u"aa, b" },
    };
    for (const Case& c : cases) {
        Drawn d(200, 60);
        d.ink(10, 50, 20, 40); // the letters
        d.ink(75, 110, 20, 40);
        d.ink(130, 160, 20, 40);
        d.ink(60, 65, 35, 40); // the mark's head on the baseline
        if (c.tail)
            d.ink(61, 64, 40, 47);
        d.ink(114, 119, 35, 40), d.ink(115, 118, 40, 47); // the comma of "b,"
        RnnReading r = c.second.empty() ? reading_of(c.first) : line_of(reading_of(c.first), reading_of(c.second));
        settle_periods_inside_line(r, d.img);
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << c.what;
    }
}

// A heavy face's comma whose head touches its letter's foot (by a serif) is one blob with the
// letter: cut from it at the letter's last stem and the serif's thinnest column, its shape is
// judged as a mark's standing alone; a period so joined stays a period, and so does ink too
// wide to be one mark.
TEST(Marks, ACommaRunIntoItsLettersFootIsCutFromIt)
{
    struct Case {
        const char* what;
        std::array<int, 4> serif; // x0, x1, y0, y1 of the ink joining letter and mark
        std::array<int, 4> mark;
        char16_t read;
    };
    const std::vector<Case> cases = {
        { "a comma joined by a serif", { 50, 56, 37, 39 }, { 56, 60, 33, 44 }, u',' },
        { "a comma joined by a long serif", { 50, 60, 37, 39 }, { 60, 64, 33, 44 }, u',' },
        { "a period joined by a serif", { 50, 56, 37, 39 }, { 56, 61, 35, 40 }, u'.' },
        { "a comma's shape as wide as a letter", { 50, 56, 37, 39 }, { 56, 68, 33, 44 }, u'.' },
        { "a comma's shape clear of the baseline", { 50, 56, 30, 32 }, { 56, 60, 26, 34 }, u'.' },
    };
    for (const Case& c : cases) {
        Drawn d(120, 60);
        d.ink(10, 50, 20, 40); // the word's letters
        d.ink(85, 110, 20, 40);
        d.ink(c.serif[0], c.serif[1], c.serif[2], c.serif[3]);
        d.ink(c.mark[0], c.mark[1], c.mark[2], c.mark[3]);
        RnnReading r = reading_of({ { u"a", { 10, 50 } }, { u".", { 50, 66 } }, { u"B", { 85, 110 } } });
        EXPECT_EQ(settle_periods(r, d.img), c.read == u',' ? 1 : 0) << c.what;
        EXPECT_EQ(r.words[0].chars[1].text, std::u16string(1, c.read)) << c.what;
    }
}

// In the grey copy a comma's darkness spreads down, its tail under its head, where a period's
// spreads alike both ways: a mark the bits make a period (a head on the baseline, its tail lost
// to the threshold) is a comma by its grey wherever it stands (before a capital, at the line's
// end), where a round dot's grey, a tall bar's even one, a dot too small to tell or the bits
// alone leave it a period.
TEST(Marks, APeriodWhoseGreySpreadsDownFromItsHeadIsAComma)
{
    struct Case {
        const char* what;
        std::array<int, 4> mark; // x0, x1, y0, y1 of the mark's bits
        int tail; // the grey of columns 61..62 in the three rows under the mark (230: paper)
        bool grey;
        char16_t read;
    };
    const std::vector<Case> cases = {
        { "a head with a fading tail under it", { 60, 64, 34, 40 }, 90, true, u',' },
        { "a round dot", { 60, 65, 35, 40 }, 230, true, u'.' },
        { "a round dot, a faint shade under it", { 60, 65, 35, 40 }, 200, true, u'.' },
        { "a tall bar of even grey", { 60, 64, 32, 40 }, 230, true, u'.' },
        { "a small dot's few rows, a shade under it", { 60, 63, 36, 40 }, 90, true, u'.' },
        { "the bits alone", { 60, 64, 34, 40 }, 90, false, u'.' },
    };
    for (const Case& c : cases) {
        Drawn d(120, 60);
        d.ink(10, 50, 20, 40); // the letters of both words
        d.ink(75, 110, 20, 40);
        d.ink(c.mark[0], c.mark[1], c.mark[2], c.mark[3]);
        if (c.grey) {
            d.img.grey.assign(size_t(d.img.width) * size_t(d.img.height), 230);
            for (int y = 0; y < d.img.height; ++y)
                for (int x = 0; x < d.img.width; ++x) {
                    uint8_t& g = d.img.grey[size_t(y) * size_t(d.img.width) + size_t(x)];
                    if (d.img.bits[size_t(y) * size_t(d.img.bytes_per_row) + size_t(x / 8)] & (0x80 >> (x % 8)))
                        g = 40;
                    else if (x >= 61 && x < 63 && y >= c.mark[3] && y < c.mark[3] + 3)
                        g = uint8_t(c.tail);
                }
        }
        RnnReading r = reading_of({ { u"a", { 10, 50 } }, { u".", { 57, 68 } }, { u"B", { 75, 110 } } });
        EXPECT_EQ(settle_periods(r, d.img), c.read == u',' ? 1 : 0) << c.what;
        EXPECT_EQ(r.words[0].chars[1].text, std::u16string(1, c.read)) << c.what;
    }
}

// A broken face's comma is a thin stroke the threshold cuts to a round head on the baseline; the
// grey copy keeps its tail fading under the baseline and its darkness leaning to its top. Such a
// period before a word of small letters is a comma; before a capital (a sentence's start), a
// round dot's even grey, a head darkening downwards or the bits alone, it stays a period.
TEST(Marks, APeriodWhoseGreyFadesUnderTheBaselineBeforeASmallLetterIsAComma)
{
    struct Case {
        const char* what;
        std::array<int, 5> head; // the grey of the head's five rows, 35..39 (the baseline)
        int tail; // the grey of the four rows under the baseline in the head's columns
        char16_t next; // the next word's first letter
        bool grey; // the image read has a grey copy
        char16_t read;
    };
    const std::vector<Case> cases = {
        { "a fading tail before a small letter", { 40, 40, 80, 120, 120 }, 170, u'b', true, u',' },
        { "before a capital", { 40, 40, 80, 120, 120 }, 170, u'B', true, u'.' },
        { "a round dot's even grey", { 60, 60, 60, 60, 60 }, 230, u'b', true, u'.' },
        { "a dot's grey under the baseline, no lean", { 60, 60, 60, 60, 60 }, 170, u'b', true, u'.' },
        { "a head darkening downwards", { 120, 120, 80, 40, 40 }, 170, u'b', true, u'.' },
        { "leaning up, the rows under the baseline paper", { 40, 40, 80, 120, 120 }, 225, u'b', true, u'.' },
        { "the bits alone", { 40, 40, 80, 120, 120 }, 170, u'b', false, u'.' },
    };
    for (const Case& c : cases) {
        Drawn d(120, 60);
        d.ink(10, 50, 20, 40); // the letters of both words
        d.ink(75, 110, 20, 40);
        d.ink(60, 65, 35, 40); // the head, all the bits hold
        if (c.grey) {
            d.img.grey.assign(size_t(d.img.width) * size_t(d.img.height), 230);
            for (int y = 0; y < d.img.height; ++y)
                for (int x = 0; x < d.img.width; ++x) {
                    uint8_t& g = d.img.grey[size_t(y) * size_t(d.img.width) + size_t(x)];
                    if (x >= 60 && x < 65 && y >= 35 && y < 40)
                        g = uint8_t(c.head[size_t(y - 35)]);
                    else if (x >= 60 && x < 65 && y >= 40 && y < 44)
                        g = uint8_t(c.tail);
                    else if (d.img.bits[size_t(y) * size_t(d.img.bytes_per_row) + size_t(x / 8)] & (0x80 >> (x % 8)))
                        g = 40;
                }
        }
        RnnReading r = reading_of({ { u"a", { 10, 50 } }, { u".", { 57, 68 } } });
        RnnWord next;
        add_char(next, std::u16string(1, c.next), 75, 110);
        r.words.push_back(next);
        r.text = std::u16string(u"a. ") + c.next;
        EXPECT_EQ(settle_periods(r, d.img), c.read == u',' ? 1 : 0) << c.what;
        EXPECT_EQ(r.words[0].chars[1].text, std::u16string(1, c.read)) << c.what;
    }
}

// A Gothic face's comma is a wedge standing on the baseline, its tail hardly under it at a page's
// scale: bits narrowing row by row from their top to a point. Before a word of small letters such
// a period is a comma; a lozenge (widest at its middle), a round dot, a wedge standing on its
// point's other end, an even bar, a wedge too short to tell, or one before a capital stays a period.
TEST(Marks, APeriodNarrowingToAPointOnTheBaselineBeforeASmallLetterIsAComma)
{
    struct Case {
        const char* what;
        std::vector<int> rows; // the mark's widths row by row, its last row on the baseline (39)
        char16_t next; // the next word's first letter
        char16_t read;
    };
    const std::vector<Case> cases = {
        { "a wedge before a small letter", { 4, 4, 3, 3, 2, 2, 1 }, u'b', u',' },
        { "a wedge, its top row round", { 2, 4, 4, 3, 3, 1 }, u'b', u',' },
        { "a wedge before a capital", { 4, 4, 3, 3, 2, 2, 1 }, u'B', u'.' },
        { "a tall lozenge", { 1, 2, 3, 4, 3, 2, 1 }, u'b', u'.' },
        { "a round dot", { 2, 4, 4, 4, 4, 2 }, u'b', u'.' },
        { "a wedge standing on its head", { 1, 2, 2, 3, 3, 4, 4 }, u'b', u'.' },
        { "an even bar", { 4, 4, 4, 4, 4, 4, 4 }, u'b', u'.' },
        { "a dot narrowing down", { 4, 4, 3, 2, 1 }, u'b', u'.' },
        { "a wedge of three rows", { 3, 2, 1 }, u'b', u'.' },
    };
    for (const Case& c : cases) {
        Drawn d(120, 60);
        d.ink(10, 50, 20, 40); // the letters of both words
        d.ink(75, 110, 20, 40);
        const int top = 40 - int(c.rows.size());
        for (size_t k = 0; k < c.rows.size(); ++k)
            d.ink(60, 60 + c.rows[k], top + int(k), top + int(k) + 1);
        RnnReading r = reading_of({ { u"a", { 10, 50 } }, { u".", { 57, 68 } } });
        RnnWord next;
        add_char(next, std::u16string(1, c.next), 75, 110);
        r.words.push_back(next);
        r.text = std::u16string(u"a. ") + c.next;
        EXPECT_EQ(settle_periods(r, d.img), c.read == u',' ? 1 : 0) << c.what;
        EXPECT_EQ(r.words[0].chars[1].text, std::u16string(1, c.read)) << c.what;
    }
}

namespace
{

// A word "ab" of book-weight letters (stems two pixels wide, small letters on rows 20..39) with the
// grey copy a noisy page gives: paper 230, the letters' ink 30; then `marks` inked at their grey.
struct GrainCase {
    const char* what;
    std::vector<std::array<int, 5>> marks; // x0, x1, y0, y1 ([x0, x1) x [y0, y1)) and grey
    const char16_t* expected;
};

Drawn word_with_grain(const GrainCase& c)
{
    Drawn d(120, 60);
    d.letter(10, 30, 20, 40);
    d.letter(34, 54, 20, 40);
    d.img.grey.assign(size_t(d.img.width) * size_t(d.img.height), 230);
    for (int y = 0; y < d.img.height; ++y)
        for (int x = 0; x < d.img.width; ++x)
            if (d.img.bits[size_t(y) * size_t(d.img.bytes_per_row) + size_t(x / 8)] & (0x80 >> (x % 8)))
                d.img.grey[size_t(y) * size_t(d.img.width) + size_t(x)] = 30;
    for (const auto& m : c.marks) {
        d.ink(m[0], m[1], m[2], m[3]);
        for (int y = m[2]; y < m[3]; ++y)
            for (int x = m[0]; x < m[1]; ++x)
                d.img.grey[size_t(y) * size_t(d.img.width) + size_t(x)] = uint8_t(m[4]);
    }
    return d;
}

} // namespace

// The classic reading's mark after the line's last word, which the reader did not read, goes
// where the picture past that word's last letter holds grain alone; a dot of a period's size
// there, a mark the reader read too, and heavy ink (its mark may be run into the letter) keep it.
TEST(Marks, AClassicEndMarkOnGrainIsDropped)
{
    struct Case {
        const char* what;
        std::vector<std::array<int, 5>> marks;
        bool readerReadIt, heavy;
        const char16_t* expected;
    };
    const std::vector<Case> cases = {
        { "a pale blot past the word", { { 58, 64, 30, 40, 226 } }, false, false, u"ab" },
        { "a speck under the baseline", { { 60, 61, 44, 45, 30 } }, false, false, u"ab" },
        { "a period", { { 58, 62, 36, 40, 30 } }, false, false, u"ab." },
        { "nothing past the word", {}, false, false, u"ab." },
        { "the reader read the mark", { { 58, 64, 30, 40, 226 } }, true, false, u"ab." },
        { "heavy ink", { { 58, 64, 30, 40, 226 } }, false, true, u"ab." },
    };
    for (const Case& c : cases) {
        Drawn d = word_with_grain({ c.what, c.marks, u"" });
        if (c.heavy) {
            d.ink(10, 30, 20, 40), d.ink(34, 54, 20, 40);
            for (int y = 20; y < 40; ++y)
                for (int x = 10; x < 54; ++x)
                    if (x < 30 || x >= 34)
                        d.img.grey[size_t(y) * size_t(d.img.width) + size_t(x)] = 30;
        }
        RnnReading read = reading_of({ { u"a", { 10, 30 } }, { u"b", { 34, 54 } } });
        if (c.readerReadIt)
            read = reading_of({ { u"a", { 10, 30 } }, { u"b", { 34, 54 } }, { u".", { 56, 64 } } });
        RnnReading r = reading_of({ { u"a", { 10, 30 } }, { u"b", { 34, 54 } }, { u".", { 54, 54 } } });
        drop_classic_end_marks_on_specks(r, read, d.img);
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << c.what;
    }
}

// A small face's comma is a period's size and hangs only two rows lower: its head above narrowing
// to a tail on the left tells it from a round dot as tall and as low. The reader's step that holds
// a word's last letters with the mark ("en.") has the mark judged in its last columns.
TEST(Marks, ASmallCommaIsToldByItsTail)
{
    struct Row {
        int x0, x1; // [x0, x1) inked on the row
    };
    struct Case {
        const char* what;
        std::vector<Row> rows; // from row 36 down (the baseline is row 39)
        const char16_t* read;
        const char16_t* expected;
    };
    const std::vector<Row> comma = { { 60, 64 }, { 60, 63 }, { 60, 63 }, { 60, 62 }, { 60, 62 }, { 60, 61 } };
    const std::vector<Row> dot = { { 61, 63 }, { 60, 64 }, { 60, 64 }, { 60, 64 }, { 60, 64 }, { 61, 63 } };
    const std::vector<Row> bent = { { 60, 64 }, { 60, 64 }, { 61, 64 }, { 61, 64 }, { 62, 64 }, { 63, 64 } };
    const std::vector<Case> cases = {
        { "a small comma", comma, u".", u"a,b" },
        { "a round dot as tall and as low", dot, u".", u"a.b" },
        { "a tail bent to the right (no comma's)", bent, u".", u"a.b" },
        { "a small comma read as a comma", comma, u",", u"a,b" },
        { "a small comma in the step of the word's last letters", comma, u"a.", u"a,b" },
        { "a round dot in the step of the word's last letters", dot, u"a.", u"a.b" },
    };
    for (const Case& c : cases) {
        Drawn d(120, 60);
        d.ink(10, 50, 20, 40); // the word's letters
        d.ink(75, 110, 20, 40);
        for (size_t k = 0; k < c.rows.size(); ++k)
            d.ink(c.rows[k].x0, c.rows[k].x1, 36 + int(k), 37 + int(k));
        const bool step = std::u16string(c.read).size() > 1;
        RnnReading r = step ? reading_of({ { c.read, { 10, 67 } }, { u"b", { 75, 110 } } })
                            : reading_of({ { u"a", { 10, 50 } }, { c.read, { 57, 68 } }, { u"b", { 75, 110 } } });
        settle_periods(r, d.img);
        settle_commas(r, d.img);
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << c.what;
    }
}

// A skewed line's rows drift along it: a mark is measured against the rows of the letters at its
// place, drawn between those of the line's ends, not against the whole line's spread rows.
TEST(Marks, AMarkOnASkewedLineIsMeasuredWhereItStands)
{
    struct Case {
        const char* what;
        int drift; // rows the baseline falls from the line's left end to its right
        bool tail; // the mark's tail under its head
        char16_t read, expected;
    };
    const std::vector<Case> cases = {
        { "a comma on a skewed line", 30, true, u'.', u',' },
        { "a round dot on a skewed line", 30, false, u'.', u'.' },
        { "a round dot read as a comma on a skewed line", 30, false, u',', u'.' },
        { "a comma on a level line", 0, true, u'.', u',' },
    };
    constexpr int WIDTH = 400, LEFT_BASE = 20, X_HEIGHT = 12;
    for (const Case& c : cases) {
        const auto base = [&](int x) { return LEFT_BASE + c.drift * x / WIDTH; };
        Drawn d(WIDTH, 70);
        for (int x = 10; x + 8 <= WIDTH - 10; x += 11) // letters, a word gap about the mark
            if (x + 8 < 56 || x > 72)
                d.ink(x, x + 8, base(x + 4) - X_HEIGHT + 1, base(x + 4) + 1);
        const int b = base(62);
        d.ink(60, 65, b - 4, b + 1); // the head on the baseline
        if (c.tail)
            d.ink(61, 64, b + 1, b + 6);
        RnnReading r
            = reading_of({ { u"a", { 10, 50 } }, { std::u16string(1, c.read), { 57, 68 } }, { u"b", { 74, 390 } } });
        settle_periods(r, d.img);
        settle_commas(r, d.img);
        EXPECT_EQ(r.words[0].chars[1].text, std::u16string(1, c.expected)) << c.what;
    }
}

// OCR-A's comma is a hook: a head at the middle of the small letters over a stem down to the
// baseline, read as a hyphen by its head's bar. A bar, a thin stroke and a block stay hyphens.
TEST(Marks, AHyphenWhoseInkHooksDownToTheBaselineIsAComma)
{
    struct Case {
        const char* what;
        std::vector<std::array<int, 4>> parts; // x0, x1, y0, y1 of the mark's ink
        char16_t read;
    };
    const std::vector<Case> cases = {
        { "a hook", { { 57, 67, 29, 33 }, { 62, 67, 33, 40 } }, u',' },
        { "a hook whose stem narrows", { { 57, 67, 29, 33 }, { 62, 67, 33, 38 }, { 63, 65, 38, 40 } }, u',' },
        { "a hyphen's bar", { { 56, 66, 28, 31 } }, u'-' },
        { "a thin stroke down to the baseline", { { 61, 63, 28, 40 } }, u'-' },
        { "a block as wide at its foot", { { 57, 67, 29, 40 } }, u'-' },
        { "a hook ending over the baseline", { { 57, 67, 27, 30 }, { 62, 67, 30, 35 } }, u'-' },
    };
    for (const Case& c : cases) {
        Drawn d(120, 60);
        d.ink(10, 50, 20, 40); // the word's letters
        d.ink(75, 110, 20, 40);
        for (const auto& p : c.parts)
            d.ink(p[0], p[1], p[2], p[3]);
        RnnReading r = reading_of({ { u"a", { 10, 50 } }, { u"-", { 56, 68 } }, { u"b", { 75, 110 } } });
        EXPECT_EQ(settle_hooked_commas(r, d.img), c.read == u',' ? 1 : 0) << c.what;
        EXPECT_EQ(spelled_text(r), std::u16string(u"a") + c.read + u"b") << c.what;
    }
}

// A quote opening a word and a period between its letters are the reader's, not the page's, when
// the ink under them runs on into a letter (the lead-in stroke of a swash capital, the ball at
// the foot of an S); a mark with ink of its own there stays, whether the reader gave it a box of
// its own or put it on the letter's.
TEST(Marks, AMarkReadFromALettersStrokeGoes)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::u16string, std::array<int, 2>>> chars;
        std::vector<std::array<int, 4>> ink; // x0, x1, y0, y1 beside the letters' blocks
        const char16_t* expected;
    };
    // Letters: blocks [20, 40) x [10, 40) (a capital) and [46, 70) x [20, 40).
    const std::vector<Case> cases = {
        { "a lead-in stroke joined to the capital", { { u"\u2018", { 12, 19 } }, { u"B", { 20, 40 } }, { u"a", { 44, 70 } } },
            { { 12, 21, 8, 11 } }, u"Ba" },
        { "the stroke on the capital's own box", { { u"\u2018B", { 12, 40 } }, { u"a", { 44, 70 } } },
            { { 12, 21, 8, 11 } }, u"Ba" },
        { "a quote standing alone", { { u"\u2018", { 12, 18 } }, { u"B", { 20, 40 } }, { u"a", { 44, 70 } } },
            { { 13, 17, 8, 15 } }, u"\u2018Ba" },
        { "a quote alone, read on the capital's box", { { u"'B", { 12, 40 } }, { u"a", { 44, 70 } } },
            { { 13, 17, 8, 15 } }, u"'Ba" },
        { "a ball joined to the letter", { { u"B.a", { 20, 70 } } }, { { 38, 45, 34, 40 } }, u"Ba" },
        { "a period of its own between letters", { { u"B", { 20, 40 } }, { u".", { 41, 43 } }, { u"a", { 46, 70 } } },
            { { 41, 44, 35, 39 } }, u"B.a" },
        { "a period ending the word", { { u"Ba", { 20, 70 } }, { u".", { 71, 75 } } }, {}, u"Ba." },
    };
    for (const Case& c : cases) {
        Drawn d(120, 60);
        d.letter(20, 40, 10, 40);
        d.letter(46, 70, 20, 40);
        d.letter(75, 115, 20, 40); // the next word: the small letters' rows stay 20..39
        for (const auto& i : c.ink)
            d.ink(i[0], i[1], i[2], i[3]);
        RnnReading r = reading_of(c.chars);
        const int before = int(r.text.size());
        EXPECT_EQ(drop_strokes_read_as_marks(r, d.img), before - int(std::u16string(c.expected).size())) << c.what;
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << c.what;
    }
}

// A period between two letters of a web or mail address stays though its ink runs into a letter
// (a camera's blur joins the dot to the letters beside it): a word holding "@" or "://", or
// beginning with "www", holds its periods there. In any other word the ball joined to the letter goes.
TEST(Marks, AnAddressPeriodJoinedToALetterStays)
{
    struct Case {
        const char16_t* before; // read before the letters, on columns 2..12, where there is no ink
        const char16_t* expected;
    };
    const std::vector<Case> cases = {
        { u"xy", u"xyBa" },
        { u"x@", u"x@B.a" },
        { u"www", u"wwwB.a" },
        { u"WWW", u"WWWB.a" },
        { u"h://", u"h://B.a" },
    };
    for (const Case& c : cases) {
        Drawn d(120, 60);
        d.letter(20, 40, 10, 40);
        d.letter(46, 70, 20, 40);
        d.letter(75, 115, 20, 40); // the next word: the small letters' rows stay 20..39
        d.ink(38, 45, 34, 40);     // the dot, run into the capital's foot
        RnnReading r = reading_of({ { c.before, { 2, 12 } }, { u"B.a", { 20, 70 } } });
        drop_strokes_read_as_marks(r, d.img);
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << int(std::u16string(c.before).size());
    }
}

// On a skewed line (a camera's picture) the small letters' rows climb along it: a period of its
// own between two letters at its high end stands above the whole line's middle and stays ("een.nl"),
// measured against the rows at its place; a ball joined to a letter there still goes.
TEST(Marks, APeriodAtASkewedLinesHighEndStays)
{
    struct Case {
        const char* what;
        bool joined; // the dot's ink runs into the letter before it
        const char16_t* expected;
    };
    const std::vector<Case> cases = {
        { "a period of its own", false, u"abcdefghijk.l" },
        { "a ball joined to the letter", true, u"abcdefghijkl" },
    };
    for (const Case& c : cases) {
        Drawn d(320, 70);
        std::vector<std::pair<std::u16string, std::array<int, 2>>> chars;
        // Twelve letters 16 wide, 24 apart, their tops climbing from row 34 to row 12.
        int dotLeft = 0, dotBottom = 0;
        for (int k = 0; k < 12; ++k) {
            const int x = 10 + 24 * k, top = 34 - 2 * k;
            d.letter(x, x + 16, top, top + 20);
            chars.push_back({ std::u16string(1, char16_t(u'a' + k)), { x, x + 15 } });
            if (k == 10)
                dotLeft = x + 18, dotBottom = top + 20;
        }
        d.ink(c.joined ? dotLeft - 4 : dotLeft, dotLeft + 4, dotBottom - 4, dotBottom);
        chars.insert(chars.begin() + 11, { u".", { dotLeft, dotLeft + 3 } });
        RnnReading r = reading_of(chars);
        drop_strokes_read_as_marks(r, d.img);
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << c.what;
    }
}

// An L opening small letters inside a sentence is an l where its foot curls out right of its stem
// (a sans l's tail) and the lexicon knows the word with the l; an L whose bar meets its stem
// square, under it or with a serif left of it, one whose bar's lowest row alone is ragged, and a
// word opening the line or a sentence stay.
TEST(Marks, AnLWhoseFootCurlsOutIsASmallL)
{
    enum Foot { Curl, Square, Serif, Ragged };
    struct Case {
        const char* what;
        Foot foot;
        std::vector<std::u16string> words; // the lexicon
        const char16_t* before; // the word before (none: the line's first)
        const char16_t* expected;
    };
    const std::vector<Case> cases = {
        { "a curled foot", Curl, { u"lina" }, u"da", u"lina" },
        { "a square bar", Square, { u"lina" }, u"da", u"Lina" },
        { "a serif's bar", Serif, { u"lina" }, u"da", u"Lina" },
        { "a bar's lowest row ragged", Ragged, { u"lina" }, u"da", u"Lina" },
        { "no word with the l", Curl, { u"Lina" }, u"da", u"Lina" },
        { "after a sentence's end", Curl, { u"lina" }, u"da.", u"Lina" },
        { "the line's first word", Curl, { u"lina" }, nullptr, u"Lina" },
    };
    for (const Case& c : cases) {
        const auto known = [&](const std::u16string& w) { return std::find(c.words.begin(), c.words.end(), w) != c.words.end(); };
        Drawn d(160, 50);
        RnnReading r;
        r.has_line = true;
        if (c.before) {
            RnnWord b;
            d.letter(2, 12, 20, 40), add_char(b, std::u16string(c.before), 2, 12);
            r.words.push_back(b);
        }
        RnnWord w;
        if (c.foot == Curl)
            d.ink(22, 26, 6, 36), d.ink(24, 34, 36, 39), d.ink(27, 32, 39, 40);
        else if (c.foot == Ragged)
            d.ink(22, 26, 6, 39), d.ink(22, 38, 36, 39), d.ink(27, 38, 39, 40);
        else
            d.ink(22, 26, 6, 40), d.ink(c.foot == Serif ? 19 : 22, 38, 36, 40);
        add_char(w, u"L", 19, 38);
        int x = 42;
        for (const char16_t* letter : { u"i", u"n", u"a" })
            d.letter(x, x + 10, 20, 40), add_char(w, letter, x, x + 10), x += 14;
        r.words.push_back(w);
        spell_from_words(r);
        const std::u16string expected = (c.before ? std::u16string(c.before) + u" " : std::u16string()) + c.expected;
        const int changes = r.text == expected ? 0 : 1;
        EXPECT_EQ(settle_curled_capital_l(r, d.img, known), changes) << c.what;
        EXPECT_EQ(spelled_text(r), expected) << c.what;
    }
}

// A dash read beside a plus is the plus's wide bar where the ink under it is the plus's one blot,
// whether the reader put the two in one step or two; a flat dash of its own ink stays.
TEST(Marks, ADashReadFromAPlussBarGoes)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::u16string, std::array<int, 2>>> chars;
        bool ownDash; // a flat dash apart before a narrow plus, else one wide plus
        const char16_t* expected;
    };
    const std::vector<Case> cases = {
        { "one step", { { u"u", { 10, 28 } }, { u"\u2014+", { 30, 52 } }, { u"r", { 56, 70 } } }, false, u"u+r" },
        { "two steps", { { u"u", { 10, 28 } }, { u"\u2014", { 30, 40 } }, { u"+", { 41, 52 } }, { u"r", { 56, 70 } } },
            false, u"u+r" },
        { "the plus first", { { u"u", { 10, 28 } }, { u"+", { 30, 41 } }, { u"-", { 42, 52 } }, { u"r", { 56, 70 } } },
            false, u"u+r" },
        { "a dash of its own", { { u"u", { 10, 28 } }, { u"\u2014", { 30, 39 } }, { u"+", { 40, 52 } }, { u"r", { 56, 70 } } },
            true, u"u\u2014+r" },
    };
    for (const Case& c : cases) {
        Drawn d(90, 60);
        d.letter(10, 28, 20, 40);
        d.letter(56, 70, 20, 40);
        if (c.ownDash)
            d.ink(30, 38, 27, 29), d.ink(45, 48, 22, 34), d.ink(41, 52, 27, 29);
        else
            d.ink(40, 43, 18, 37), d.ink(31, 52, 26, 29);
        RnnReading r = reading_of(c.chars);
        const int changes = r.text == c.expected ? 0 : 1;
        EXPECT_EQ(drop_dashes_read_from_plus_bars(r, d.img), changes) << c.what;
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << c.what;
    }
}

// Heavy ink runs a true mark into its letter: a quote or a period joined to heavy letters stays.
TEST(Marks, HeavyInkKeepsTheMarksItJoinsToLetters)
{
    Drawn d(140, 60);
    d.ink(20, 40, 10, 40); // a heavy capital and small letters, stems as wide as a third of their height
    d.ink(46, 52, 20, 40), d.ink(58, 64, 20, 40), d.ink(46, 64, 20, 24);
    d.ink(75, 81, 20, 40), d.ink(87, 93, 20, 40), d.ink(99, 105, 20, 40), d.ink(75, 105, 20, 24);
    d.ink(12, 21, 8, 11); // the quote, run into the capital
    d.ink(38, 47, 34, 40); // a period run into both letters
    RnnReading r = reading_of({ { u"\u2018B.a", { 12, 64 } } });
    EXPECT_EQ(drop_strokes_read_as_marks(r, d.img), 0);
    EXPECT_EQ(spelled_text(r), u"\u2018B.a");
}

// A small letter's acute or grave over which the ink is specks alone (smaller than the stroke) is
// a noisy copy's grain the reader took for the accent: the letter goes bare where the lexicon
// knows the bare word. An accent's stroke, ink run down into the letter, a word the lexicon knows
// only marked, and no ink at all (nothing to judge) keep it.
TEST(Marks, AnAccentOnASpeckGoesWhereTheBareWordIsKnown)
{
    struct Case {
        const char* what;
        std::vector<std::array<int, 4>> ink; // x0, x1, y0, y1 over the second letter
        const char16_t* knownWord;
        const char16_t* expected;
    };
    const std::vector<Case> cases = {
        { "a speck over the letter", { { 44, 45, 12, 13 } }, u"se", u"se" },
        { "two specks", { { 40, 41, 10, 11 }, { 47, 48, 13, 14 } }, u"se", u"se" },
        { "an acute's stroke", { { 46, 48, 10, 12 }, { 45, 47, 12, 14 }, { 44, 46, 14, 16 } }, u"se", u"s\u00E9" },
        { "a speck on a stroke run into the letter", { { 44, 46, 12, 20 } }, u"se", u"s\u00E9" },
        { "a word known only marked", { { 44, 45, 12, 13 } }, u"s\u00E9", u"s\u00E9" },
        { "no ink over the letter", {}, u"se", u"s\u00E9" },
    };
    for (const Case& c : cases) {
        Drawn d(80, 60);
        d.letter(10, 30, 20, 40);
        d.letter(34, 54, 20, 40);
        for (const auto& i : c.ink)
            d.ink(i[0], i[1], i[2], i[3]);
        RnnReading r = reading_of({ { u"s", { 10, 30 } }, { u"\u00E9", { 34, 54 } } });
        const std::u16string known = c.knownWord;
        drop_accents_on_specks(r, d.img, [&](const std::u16string& w) { return w == known; });
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << c.what;
    }
}

// An l whose stem stops short of the line's ascenders (a t that lost its bar on a fax) is a t where
// that makes the word one the lexicon knows; an l as tall as the ascenders, a word known as read,
// two l's either of which would do, and a line with too few ascenders to measure stay.
TEST(Marks, AShortLReadForATIsAT)
{
    struct Case {
        const char* what;
        int stemTop;    // the l's first row of ink (the small letters from row 20, ascenders from 8)
        int ascenders;  // the h's drawn before the word
        const char16_t *word, *knownWord, *alsoKnown, *expected;
    };
    const std::vector<Case> cases = {
        { "a stem stopping short", 16, 4, u"ils", u"its", u"", u"its" },
        { "a stem as tall as the ascenders", 8, 4, u"ils", u"its", u"", u"ils" },
        { "a word known as read", 16, 4, u"ils", u"ils", u"", u"ils" },
        { "two l's either of which makes a word", 16, 4, u"lil", u"til", u"lit", u"lil" },
        { "too few ascenders on the line", 16, 2, u"ils", u"its", u"", u"ils" },
    };
    for (const Case& c : cases) {
        Drawn d(240, 60);
        RnnReading r;
        r.has_line = true;
        int x = 10;
        for (int k = 0; k < c.ascenders; ++k, x += 24) {
            d.ink(x, x + 2, 8, 40), d.letter(x, x + 16, 20, 40);
            RnnWord h;
            add_char(h, u"h", x, x + 16);
            r.words.push_back(h);
        }
        RnnWord w;
        const std::u16string word = c.word;
        for (size_t i = 0; i < word.size(); ++i, x += 12) {
            const bool l = word[i] == u'l';
            d.ink(x + 4, x + 6, l ? c.stemTop : 20, 40);
            if (word[i] == u'i')
                d.ink(x + 4, x + 6, 12, 15);
            if (word[i] == u's')
                d.letter(x, x + 10, 20, 40);
            add_char(w, std::u16string(1, word[i]), x, x + 10);
        }
        r.words.push_back(w);
        spell_from_words(r);
        const std::u16string known = c.knownWord, also = c.alsoKnown;
        settle_short_l_read_for_t(
            r, d.img, [&](const std::u16string& t) { return t == known || (!also.empty() && t == also) || t == u"h"; });
        EXPECT_EQ(r.words.back().text(), std::u16string(c.expected)) << c.what;
    }
}

// A t whose ink stays within the small letters is an r where the line's other t's rise over them
// and the lexicon knows the word with the r: a blackletter's r, its arm's flag over its stem, read
// as the t ("nut" for "nur"). A t rising as the others do, one rising a little, a line whose other
// t's stay as low or that holds none, and a word the lexicon lacks with the r stay.
TEST(Marks, ALowTReadForAnRIsTheR)
{
    struct Case {
        const char* what;
        int doubtTop; // the doubted t's first row of ink (the small letters from row 20)
        int otherTop; // the first row of the other word's t; 0: that word has none
        const char16_t *knownWord, *expected;
    };
    const std::vector<Case> cases = {
        { "a t as low as the small letters", 20, 14, u"nur", u"nur" },
        { "a t rising as the line's other", 14, 14, u"nur", u"nut" },
        { "a t rising a little", 17, 14, u"nur", u"nut" },
        { "the line's other t as low", 20, 20, u"nur", u"nut" },
        { "no other t on the line", 20, 0, u"nur", u"nut" },
        { "the lexicon lacks the word with the r", 20, 14, u"nux", u"nut" },
    };
    for (const Case& c : cases) {
        Drawn d(240, 60);
        RnnReading r;
        r.has_line = true;
        int x = 10;
        const auto word = [&](const std::u16string& letters, int tTop) {
            RnnWord w;
            for (const char16_t l : letters) {
                if (l == u't')
                    d.ink(x + 4, x + 7, tTop, 40), d.ink(x + 1, x + 10, 20, 22);
                else
                    d.letter(x, x + 10, 20, 40);
                add_char(w, std::u16string(1, l), x, x + 10);
                x += 13;
            }
            r.words.push_back(w);
            x += 12;
        };
        word(c.otherTop > 0 ? u"mit" : u"mun", c.otherTop);
        word(u"nun", 0);
        word(u"nut", c.doubtTop);
        spell_from_words(r);
        const std::u16string known = c.knownWord;
        settle_low_t_read_for_r(r, d.img, [&](const std::u16string& t) { return t == known; });
        EXPECT_EQ(r.words.back().text(), std::u16string(c.expected)) << c.what;
    }
}

// An asterisk read between two letters whose ink stands on the small letters' middle (an upright
// arm reaching under it, crossed by a bar) is a plus; a raised asterisk, and one beside a figure,
// stay.
TEST(Marks, AnAsteriskOnTheSmallLettersMiddleBetweenLettersIsAPlus)
{
    struct Case {
        const char* what;
        std::array<int, 4> upright, bar; // x0, x1, y0, y1 (the small letters on rows 20..39)
        const char16_t* after;            // the step after the mark
        const char16_t* expected;
    };
    const std::vector<Case> cases = {
        { "a plus", { 39, 41, 16, 36 }, { 35, 46, 25, 27 }, u"r", u"u+r" },
        { "a raised asterisk", { 39, 41, 6, 18 }, { 35, 46, 11, 13 }, u"r", u"u*r" },
        { "beside a figure", { 39, 41, 16, 36 }, { 35, 46, 25, 27 }, u"1", u"u*1" },
    };
    for (const Case& c : cases) {
        Drawn d(90, 60);
        d.letter(10, 30, 20, 40);
        d.letter(50, 70, 20, 40);
        d.ink(c.upright[0], c.upright[1], c.upright[2], c.upright[3]);
        d.ink(c.bar[0], c.bar[1], c.bar[2], c.bar[3]);
        RnnReading r = reading_of({ { u"u", { 10, 30 } }, { u"*", { 34, 46 } }, { c.after, { 50, 70 } } });
        settle_asterisks_between_letters(r, d.img);
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << c.what;
    }
}

// An i whose mark leans as an acute's stroke (its top right) or a grave's (its top left) takes
// that accent where the word with it is known (the run of letters before a hyphen alone) and the
// page's languages write it; an upright dot, an unknown word or a letter of another language
// keeps the i. Heavy ink's letters (a bold face's) change nothing: the mark stands clear over them.
TEST(Marks, AnIsLeaningMarkIsItsAccent)
{
    const std::vector<std::u16string> words = { u"línea", u"linea", u"così", u"cosi", u"vírgula", u"distribuí", u"lo" };
    const auto known = [&](const std::u16string& w) { return std::find(words.begin(), words.end(), w) != words.end(); };
    enum Mark { DOT, ACUTE, GRAVE };
    struct Case {
        const char* what;
        const char16_t* read;
        Mark mark;
        bool writes; // the page's languages write the accented i
        const char16_t* expected;
        bool heavy = false; // the letters solid blocks, stems half as wide as their height
    };
    const std::vector<Case> cases = {
        { "an acute over the i", u"linea", ACUTE, true, u"línea" },
        { "a dot over the i", u"linea", DOT, true, u"linea" },
        { "an acute, the language writes no í", u"linea", ACUTE, false, u"linea" },
        { "a grave over the i", u"cosi", GRAVE, true, u"così" },
        { "an acute where only the grave makes a word", u"cosi", ACUTE, true, u"cosi" },
        { "an acute, the word unknown with it", u"lineb", ACUTE, true, u"lineb" },
        { "the word read with its acute", u"vírgula", ACUTE, true, u"vírgula" },
        { "an acute in a word before a hyphen", u"distribui-lo", ACUTE, true, u"distribuí-lo" },
        { "a dot in a word before a hyphen", u"distribui-lo", DOT, true, u"distribui-lo" },
        { "an acute over a heavy i", u"linea", ACUTE, true, u"línea", true },
        { "a dot over a heavy i", u"linea", DOT, true, u"linea", true },
    };
    for (const Case& c : cases) {
        Drawn d(260, 60);
        std::vector<std::pair<std::u16string, std::array<int, 2>>> chars;
        const std::u16string read = c.read;
        for (size_t k = 0; k < read.size(); ++k) {
            const int x0 = 10 + 12 * int(k), x1 = x0 + 11;
            chars.push_back({ read.substr(k, 1), { x0, x1 } });
            if (c.heavy)
                d.ink(x0 + 1, x1, 20, 40);
            else
                d.letter(x0 + 2, x1 - 1, 20, 40); // each letter's body, rows 20..39
            if (read[k] != u'i' && read[k] != u'\u00ED')
                continue;
            if (c.mark == DOT)
                d.ink(x0 + 4, x0 + 8, 12, 16);
            for (int y = 10; y < 16 && c.mark != DOT; ++y) { // a stroke two pixels wide, six rows tall
                const int x = c.mark == ACUTE ? x0 + 3 + (15 - y) : x0 + 3 + (y - 10);
                d.ink(x, x + 2, y, y + 1);
            }
        }
        if (c.heavy)
            d.ink(260 - 50, 260 - 10, 20, 40);
        else
            d.letter(260 - 50, 260 - 10, 20, 40); // the next word: the small letters' rows stay 20..39
        RnnReading r = reading_of(chars);
        const bool changes = std::u16string(c.expected) != r.text;
        EXPECT_EQ(settle_leaning_i_marks(r, d.img, known, [&](char16_t) { return c.writes; }), changes ? 1 : 0) << c.what;
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << c.what;
    }
}

// An a read under two dots whose mark is one ring takes the ring, and the reverse, where the word
// with it is known and the languages write it; a mark that is neither, a word unknown with it or a
// letter the languages do not write keeps the reading. A ring only the grey copy holds (the line
// above's blob, set tight) counts. In heavy ink, which runs the mark into its letter's top and
// the reader's boxes off its letters, the ink over the small letters is the mark, a ring one blot
// that closes round paper wherever it stands over the letter; two dots run into one blot close
// round none, and a capital's own top stands there.
TEST(Marks, ARingOrTwoDotsOverAnATellItsMark)
{
    const std::vector<std::u16string> words = { u"från", u"frän", u"läsa", u"låsa", u"åt", u"FRÅN", u"FRÄN" };
    const auto known = [&](const std::u16string& w) { return std::find(words.begin(), words.end(), w) != words.end(); };
    enum Mark { RING, DOTS, BAR, GREY_RING, HEAVY_RING, HEAVY_DOTS, HEAVY_BLOT, HEAVY_RING_BY_STEM };
    struct Case {
        const char* what;
        const char16_t* read;
        Mark mark;
        bool writes;
        const char16_t* expected;
    };
    const std::vector<Case> cases = {
        { "a ring read as two dots", u"frän", RING, true, u"från" },
        { "two dots read as a ring", u"låsa", DOTS, true, u"läsa" },
        { "two dots read so", u"frän", DOTS, true, u"frän" },
        { "a ring read so", u"från", RING, true, u"från" },
        { "a bar across the letter and beside it", u"frän", BAR, true, u"frän" },
        { "the languages write no ring", u"frän", RING, false, u"frän" },
        { "the word unknown with the ring", u"främ", RING, true, u"främ" },
        { "a ring in the grey copy alone", u"frän", GREY_RING, true, u"från" },
        { "heavy: a ring joined to its letter, off the box's middle", u"frän", HEAVY_RING, true, u"från" },
        { "heavy: two dots joined to their letter", u"låsa", HEAVY_DOTS, true, u"läsa" },
        { "heavy: two dots run into one blot", u"frän", HEAVY_BLOT, true, u"frän" },
        { "heavy: a ring read so", u"från", HEAVY_RING, true, u"från" },
        { "heavy: a capital's mark", u"FRÄN", HEAVY_RING, true, u"FRÄN" },
        { "heavy: a ring beside an ascender's top", u"från", HEAVY_RING_BY_STEM, true, u"från" },
    };
    for (const Case& c : cases) {
        Drawn d(200, 60);
        std::vector<std::array<int, 4>> greyOnly; // ink the bits leave out
        std::vector<std::pair<std::u16string, std::array<int, 2>>> chars;
        const std::u16string read = c.read;
        const bool heavy = c.mark == HEAVY_RING || c.mark == HEAVY_DOTS || c.mark == HEAVY_BLOT || c.mark == HEAVY_RING_BY_STEM;
        for (size_t k = 0; k < read.size(); ++k) {
            const int x0 = 10 + 12 * int(k), x1 = x0 + 11;
            chars.push_back({ read.substr(k, 1), { x0, x1 } });
            if (heavy)
                d.ink(x0 + 1, x1, 20, 40); // a heavy letter's body, its strokes run together
            else
                d.letter(x0 + 2, x1 - 1, 20, 40); // each letter's body, rows 20..39
            if (read[k] != u'\u00E4' && read[k] != u'\u00E5' && read[k] != u'\u00C4')
                continue;
            // A ring six pixels across, rows 10..15.
            const std::vector<std::array<int, 4>> ring = { { x0 + 3, x0 + 9, 10, 11 }, { x0 + 3, x0 + 9, 15, 16 },
                { x0 + 3, x0 + 4, 10, 16 }, { x0 + 8, x0 + 9, 10, 16 } };
            switch (c.mark) {
            case RING:
                for (const auto& r : ring)
                    d.ink(r[0], r[1], r[2], r[3]);
                break;
            case GREY_RING:
                greyOnly = ring;
                break;
            case DOTS: // two dots either side of the middle
                d.ink(x0 + 2, x0 + 4, 12, 14), d.ink(x0 + 8, x0 + 10, 12, 14);
                break;
            case BAR: // a bar from over the letter on past its neighbours
                d.ink(x0 - 12, x0 + 20, 12, 14);
                break;
            case HEAVY_RING: // a ring left of the box's middle, its foot on the letter's top
                d.ink(x0 + 1, x0 + 7, 13, 15), d.ink(x0 + 1, x0 + 7, 18, 20), d.ink(x0 + 1, x0 + 3, 13, 20),
                    d.ink(x0 + 5, x0 + 7, 13, 20);
                break;
            case HEAVY_DOTS: // two dots either side of the middle, on the letter's top
                d.ink(x0 + 1, x0 + 5, 15, 20), d.ink(x0 + 7, x0 + 11, 15, 20);
                break;
            case HEAVY_BLOT: // two dots run into one blot on the letter's top
                d.ink(x0 + 2, x0 + 10, 15, 20);
                break;
            case HEAVY_RING_BY_STEM: // a ring right of the middle, a neighbour's ascender left of it
                d.ink(x0 + 1, x0 + 3, 10, 20);
                d.ink(x0 + 6, x0 + 12, 13, 15), d.ink(x0 + 6, x0 + 12, 18, 20), d.ink(x0 + 6, x0 + 8, 13, 20),
                    d.ink(x0 + 10, x0 + 12, 13, 20);
                break;
            }
        }
        if (heavy)
            d.ink(200 - 50, 200 - 10, 20, 40);
        else
            d.letter(200 - 50, 200 - 10, 20, 40); // the next word: the small letters' rows stay 20..39
        d.img.grey.assign(size_t(200) * 60, 255);
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 200; ++x)
                if (d.img.bits[size_t(y) * size_t(d.img.bytes_per_row) + size_t(x / 8)] & (0x80 >> (x % 8)))
                    d.img.grey[size_t(y) * 200 + size_t(x)] = 0;
        for (const auto& r : greyOnly)
            for (int y = r[2]; y < r[3]; ++y)
                for (int x = r[0]; x < r[1]; ++x)
                    d.img.grey[size_t(y) * 200 + size_t(x)] = 0;
        RnnReading r = reading_of(chars);
        const bool changes = std::u16string(c.expected) != r.text;
        EXPECT_EQ(settle_ring_marks(r, d.img, known, [&](char16_t) { return c.writes; }), changes ? 1 : 0) << c.what;
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << c.what;
    }
}

// A line read alone settles its letters' marks as the page road does once its languages' words
// and letters are given: the ring over the a read with two dots is put back where the word with it
// is known and the languages write it; without words (an engine with no languages) the reading
// stays as read.
TEST(Marks, ALineReadAloneSettlesItsMarksByItsLanguagesWords)
{
    struct Case {
        const char* what;
        bool words, writes;
        const char16_t* expected;
    };
    const std::vector<Case> cases = {
        { "the words and letters given", true, true, u"från" },
        { "no words given", false, true, u"frän" },
        { "the languages write no ring", true, false, u"frän" },
    };
    for (const Case& c : cases) {
        Drawn d(200, 60);
        std::vector<std::pair<std::u16string, std::array<int, 2>>> chars;
        const std::u16string read = u"frän";
        for (size_t k = 0; k < read.size(); ++k) {
            const int x0 = 10 + 12 * int(k), x1 = x0 + 11;
            chars.push_back({ read.substr(k, 1), { x0, x1 } });
            d.letter(x0 + 2, x1 - 1, 20, 40);
            if (read[k] == u'\u00E4') // a ring six pixels across over the a, rows 10..15
                d.ink(x0 + 3, x0 + 9, 10, 11), d.ink(x0 + 3, x0 + 9, 15, 16), d.ink(x0 + 3, x0 + 4, 10, 16),
                    d.ink(x0 + 8, x0 + 9, 10, 16);
        }
        d.letter(150, 190, 20, 40);
        RnnReading r = reading_of(chars);
        LineWords words;
        if (c.words) {
            words.known = [](const std::u16string& w) { return w == u"från" || w == u"frän"; };
            words.writes = [&](char16_t) { return c.writes; };
        }
        const bool changes = std::u16string(c.expected) != r.text;
        EXPECT_EQ(settle_marks_by_words(r, d.img, words), changes ? 1 : 0) << c.what;
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << c.what;
    }
    EXPECT_FALSE(line_words_of(nullptr).known) << "no engine: no words";
}

// Letters a few rows tall leave a pixel too large a share of a mark: their commas are kept.
TEST(Marks, SmallLettersKeepTheirCommas)
{
    Drawn d(60, 20);
    d.ink(5, 25, 8, 14);
    d.ink(27, 29, 12, 14);
    RnnReading r = reading_of({ { u"a", { 5, 25 } }, { u",", { 26, 30 } } });
    EXPECT_EQ(settle_commas(r, d.img), 0);
    EXPECT_EQ(spelled_text(r), u"a,");
}

namespace
{

// A quote mark drawn row by row: ink [x0, x1) on row y, shifted by the mark's place.
struct MarkRow {
    int y, x0, x1;
};

// Rows y0 .. y1 - 1 inked over [x0, x1).
std::vector<MarkRow> mark_rows(int y0, int y1, int x0, int x1)
{
    std::vector<MarkRow> out;
    for (int y = y0; y < y1; ++y)
        out.push_back({ y, x0, x1 });
    return out;
}

std::vector<MarkRow> joined_rows(std::vector<MarkRow> a, const std::vector<MarkRow>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

// Straight quotes of a reading looked at again: a mark leaning or with a round head over a thin
// tail is a curly one, closing with its head above and opening with it below; an upright wedge
// or bar stays straight, and so does a quote with no ink of its own above the letters.
TEST(Marks, ALeaningOrRoundHeadedQuoteIsCurly)
{
    using Row = MarkRow;
    struct Case {
        const char* what;
        std::vector<Row> rows;
        char16_t read;
    };
    const auto rows = mark_rows;
    const auto joined = joined_rows;
    std::vector<Row> slanted;
    for (int y = 10; y < 22; ++y)
        slanted.push_back({ y, 64 - (y - 10) / 3, 67 - (y - 10) / 3 });
    const std::vector<Case> cases = {
        { "a head above, its tail below on the left", joined(rows(10, 16, 60, 67), rows(16, 22, 60, 63)), u'\u2019' },
        { "a head below, its tail above on the right", joined(rows(10, 16, 64, 67), rows(16, 22, 60, 67)), u'\u2018' },
        { "a slim mark leaning right", slanted, u'\u2019' },
        { "an upright wedge", joined(rows(10, 16, 61, 65), rows(16, 22, 62, 64)), u'\'' },
        { "an upright bar", rows(10, 22, 61, 64), u'\'' },
        { "no ink above the letters", {}, u'\'' },
    };
    for (const Case& c : cases) {
        Drawn d(120, 60);
        d.ink(10, 50, 20, 40); // the word's letters
        d.ink(75, 110, 20, 40);
        for (const Row& r : c.rows)
            d.ink(r.x0, r.x1, r.y, r.y + 1);
        RnnReading r = reading_of({ { u"a", { 10, 50 } }, { u"'", { 58, 68 } }, { u"b", { 75, 110 } } });
        EXPECT_EQ(settle_quote_shapes(r, d.img), c.read == u'\'' ? 0 : 1) << c.what;
        EXPECT_EQ(r.words[0].chars[1].text, std::u16string(1, c.read)) << c.what;
        EXPECT_EQ(spelled_text(r), std::u16string(u"a") + c.read + u"b") << c.what;
    }
}

// On a line whose letters lean (an italic's), a straight quote leans with them: a slim mark leaning
// right stays straight there, and a round head over a thin tail is still a curly quote.
TEST(Marks, AQuoteLeaningWithItalicLettersStaysStraight)
{
    struct Case {
        const char* what;
        bool headed; // a head above narrowing to a tail on the left, else a slim leaning mark
        char16_t read;
    };
    for (const Case& c : std::vector<Case> { { "a slim mark leaning right", false, u'\'' },
             { "a head above, its tail below on the left", true, u'\u2019' } }) {
        Drawn d(120, 60);
        // The letters' stems, three pixels wide, lean right a pixel in four rows.
        for (const int x0 : { 10, 18, 26, 34, 42, 76, 84, 92, 100 })
            for (int y = 20; y < 40; ++y)
                d.ink(x0 + (39 - y) / 4, x0 + (39 - y) / 4 + 3, y, y + 1);
        if (c.headed) {
            d.ink(60, 67, 10, 16);
            d.ink(60, 63, 16, 22);
        } else {
            for (int y = 10; y < 22; ++y)
                d.ink(64 - (y - 10) / 3, 67 - (y - 10) / 3, y, y + 1);
        }
        RnnReading r = reading_of({ { u"a", { 10, 50 } }, { u"'", { 58, 68 } }, { u"b", { 75, 110 } } });
        EXPECT_EQ(settle_quote_shapes(r, d.img), c.read == u'\'' ? 0 : 1) << c.what;
        EXPECT_EQ(r.words[0].chars[1].text, std::u16string(1, c.read)) << c.what;
    }
}

// The two quotes of a pair around a stretch are set alike: after an opening one straight by its ink
// the closing one is straight, though curly by its ink or as read; both curly by their ink stay
// curly, and so does an opening one curly by its ink before a straight closing one.
TEST(Marks, TheQuotesOfAPairAreSetAlike)
{
    enum class Tick { Bar, Opening, Closing }; // an upright bar; a head below, tail up right; head above, tail down left
    struct Case {
        const char* what;
        Tick open, close;
        std::u16string closeRead; // the reader's closing quote
        std::u16string text;
    };
    const std::vector<Case> cases = {
        { "a straight one and a curly one", Tick::Bar, Tick::Closing, u"'", u"'ab' c" },
        { "both curly", Tick::Opening, Tick::Closing, u"'", u"\u2018ab\u2019 c" },
        { "both straight", Tick::Bar, Tick::Bar, u"'", u"'ab' c" },
        { "a straight one and one read curly", Tick::Bar, Tick::Bar, u"\u2019", u"'ab' c" },
        { "a curly one and one read curly", Tick::Opening, Tick::Bar, u"\u2019", u"\u2018ab\u2019 c" },
        { "a curly opening one and a straight one", Tick::Opening, Tick::Bar, u"'", u"\u2018ab' c" },
    };
    const auto draw = [](Drawn& d, Tick t, int x) {
        if (t == Tick::Bar)
            d.ink(x + 1, x + 4, 10, 22);
        else if (t == Tick::Opening)
            d.ink(x + 4, x + 7, 10, 16), d.ink(x, x + 7, 16, 22);
        else
            d.ink(x, x + 7, 10, 16), d.ink(x, x + 3, 16, 22);
    };
    for (const Case& c : cases) {
        Drawn d(160, 60);
        d.ink(20, 60, 20, 40); // the quoted word's letters
        d.ink(90, 130, 20, 40);
        draw(d, c.open, 8);
        draw(d, c.close, 64);
        RnnReading r;
        r.has_line = true;
        RnnWord quoted, after;
        add_char(quoted, u"'", 6, 17);
        add_char(quoted, u"ab", 20, 60);
        add_char(quoted, c.closeRead, 62, 73);
        add_char(after, u"c", 90, 130);
        r.words = { quoted, after };
        r.text = u"'ab" + c.closeRead + u" c";
        settle_quote_shapes(r, d.img);
        EXPECT_EQ(spelled_text(r), c.text) << c.what;
    }
}

// A run of dots read as periods and ellipses mixed, or as two periods or more, is as many periods
// as its ink holds dots where that is four or more; three dots read so, an ellipsis alone, a lone
// period, or periods as many as the dots are left as read, and so is a run over grain too small
// for periods.
TEST(Marks, AMixedRunOfPeriodsAndEllipsesIsTheDotsOfItsInk)
{
    struct Case {
        const char* what;
        int dots; // round dots, six pixels across, on the baseline from column 54, twelve apart
        int side; // their width and height
        std::vector<std::pair<std::u16string, std::array<int, 2>>> run; // the run as read, after "a"
        const char16_t* expected;
    };
    const std::vector<Case> cases = {
        { "four dots read .\u2026", 4, 6, { { u".", { 53, 61 } }, { u"\u2026", { 62, 95 } } }, u"a.... b" },
        { "four dots read .\u2026.", 4, 6,
            { { u".", { 53, 61 } }, { u"\u2026", { 62, 85 } }, { u".", { 86, 97 } } }, u"a.... b" },
        { "five dots read ..\u2026", 5, 6,
            { { u".", { 53, 61 } }, { u".", { 65, 73 } }, { u"\u2026", { 74, 108 } } }, u"a..... b" },
        { "three dots read .\u2026", 3, 6, { { u".", { 53, 61 } }, { u"\u2026", { 62, 85 } } }, u"a.\u2026 b" },
        { "four dots read \u2026 alone", 4, 6, { { u"\u2026", { 53, 97 } } }, u"a\u2026 b" },
        { "four dots read as three periods", 4, 6,
            { { u".", { 53, 61 } }, { u".", { 65, 73 } }, { u".", { 77, 85 } } }, u"a.... b" },
        { "five dots read as two periods", 5, 6, { { u".", { 53, 70 } }, { u".", { 71, 110 } } }, u"a..... b" },
        { "five dots read as six periods", 5, 6,
            { { u".", { 53, 61 } }, { u".", { 62, 67 } }, { u".", { 68, 79 } }, { u".", { 80, 91 } },
                { u".", { 92, 100 } }, { u".", { 101, 110 } } },
            u"a..... b" },
        { "four dots read as four periods", 4, 6,
            { { u".", { 53, 61 } }, { u".", { 65, 73 } }, { u".", { 77, 85 } }, { u".", { 89, 97 } } }, u"a.... b" },
        { "three dots read as two periods", 3, 6, { { u".", { 53, 61 } }, { u".", { 65, 85 } } }, u"a.. b" },
        { "four dots read as one period", 4, 6, { { u".", { 53, 97 } } }, u"a. b" },
        { "four specks of grain read as three periods", 4, 2,
            { { u".", { 53, 61 } }, { u".", { 65, 73 } }, { u".", { 77, 85 } } }, u"a... b" },
        { "four specks of grain read .\u2026", 4, 2, { { u".", { 53, 61 } }, { u"\u2026", { 62, 95 } } },
            u"a.\u2026 b" },
    };
    for (const Case& c : cases) {
        Drawn d(170, 60);
        d.ink(10, 50, 20, 40); // the letters, the small letters' rows 20..39
        d.ink(125, 160, 20, 40);
        for (int k = 0; k < c.dots; ++k)
            d.ink(54 + 12 * k, 54 + 12 * k + c.side, 40 - c.side, 40);
        auto first = c.run;
        first.insert(first.begin(), { u"a", { 10, 50 } });
        RnnReading r = line_of(reading_of(first), reading_of({ { u"b", { 125, 160 } } }));
        const bool settles = std::u16string(c.expected) != r.text;
        EXPECT_EQ(settle_mixed_dot_runs(r, d.img), settles ? 1 : 0) << c.what;
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << c.what;
    }
}

// A leader read as a word of its own counts the dots under its room only: the period ending the
// word before it, within a letter's width of its first dot, is that word's, and the word after's
// first period its own.
TEST(Marks, ALeaderCountsNoDotOfTheWordsBesideIt)
{
    struct Case {
        const char* what;
        bool periodBefore, periodAfter; // the words beside the leader end and begin with a period
        const char16_t* expected;
    };
    const std::vector<Case> cases = {
        { "no period beside it", false, false, u"a .... b" },
        { "the word before ends with a period", true, false, u"a. .... b" },
        { "the word after begins with a period", false, true, u"a .... .b" },
    };
    for (const Case& c : cases) {
        Drawn d(200, 60);
        d.ink(10, 40, 20, 40); // a, the small letters' rows 20..39
        d.ink(140, 170, 20, 40); // b
        for (int k = 0; k < 4; ++k) // the leader's four dots
            d.ink(60 + 12 * k, 66 + 12 * k, 34, 40);
        std::vector<std::pair<std::u16string, std::array<int, 2>>> before = { { u"a", { 10, 40 } } };
        std::vector<std::pair<std::u16string, std::array<int, 2>>> after = { { u"b", { 140, 170 } } };
        if (c.periodBefore)
            d.ink(44, 50, 34, 40), before.push_back({ u".", { 43, 51 } });
        if (c.periodAfter)
            d.ink(106, 112, 34, 40), after.insert(after.begin(), { u".", { 105, 113 } });
        RnnReading r;
        r.has_line = true;
        r.words = { reading_of(before).words[0],
            reading_of({ { u".", { 59, 67 } }, { u".", { 71, 79 } }, { u".", { 83, 91 } } }).words[0],
            reading_of(after).words[0] };
        r.text = reading_of(before).text + u" ... " + reading_of(after).text;
        EXPECT_EQ(settle_mixed_dot_runs(r, d.img), 1) << c.what;
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << c.what;
    }
}

// A colon after a leader: its lower dot stands on the baseline beside the run, but the ink over it
// in the small letters' rows makes it no dot of the run; where the reader ran the colon into the
// run's last period, nothing read after it, the colon is put back.
TEST(Marks, AColonAfterALeaderIsNoDotOfIt)
{
    struct Case {
        const char* what;
        int dots; // the leader's dots, from column 54, twelve apart
        bool colonRead; // the reader read the colon after the run
        std::vector<std::pair<std::u16string, std::array<int, 2>>> run; // the run as read, after "a"
        const char16_t* expected;
        int upper = 23; // the last row of the colon's upper dot, from row 20
    };
    const auto periods = [](int count, int lastRight) {
        std::vector<std::pair<std::u16string, std::array<int, 2>>> run;
        for (int k = 0; k < count; ++k)
            run.push_back({ u".", { 53 + 12 * k, k + 1 == count ? lastRight : 61 + 12 * k } });
        return run;
    };
    const std::vector<Case> cases = {
        { "four dots and a colon read", 4, true, periods(3, 97), u"a....: b" },
        { "four dots read, the colon run into the last", 4, false, periods(4, 109), u"a....: b" },
        { "three dots read, the colon run into the last", 3, false, periods(3, 97), u"a...: b" },
        { "four dots read, the colon read", 4, true, periods(4, 97), u"a....: b" },
        { "four dots read, the colon run into the last, its upper dot near", 4, false, periods(4, 109), u"a....: b",
            30 },
    };
    for (const Case& c : cases) {
        Drawn d(200, 60);
        d.ink(10, 50, 20, 40); // the letters, the small letters' rows 20..39
        d.ink(140, 170, 20, 40);
        for (int k = 0; k < c.dots; ++k)
            d.ink(54 + 12 * k, 60 + 12 * k, 34, 40);
        const int colon = 54 + 12 * c.dots;
        d.ink(colon, colon + 6, 20, c.upper), d.ink(colon, colon + 6, 34, 40);
        auto first = c.run;
        first.insert(first.begin(), { u"a", { 10, 50 } });
        if (c.colonRead)
            first.push_back({ u":", { colon - 1, colon + 7 } });
        RnnReading r = line_of(reading_of(first), reading_of({ { u"b", { 140, 170 } } }));
        settle_mixed_dot_runs(r, d.img);
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << c.what;
    }
}

// A period the classic word keeps where the reader's word ends before a small letter is put back
// only where the ink shows a period's dot at the classic period's columns that the reader passed
// over ("signatur. eller" in blurred print): not from the classic text alone, not from a comma's
// dot with its tail, not without the line's picture. Before a capital the classic period is kept
// as before.
TEST(Marks, AClassicPeriodBeforeASmallLetterIsKeptWhereTheInkShowsItsDot)
{
    struct Case {
        const char* what;
        bool dot, tail, image;
        const char16_t* next;
        const char16_t* expected;
    };
    const std::vector<Case> cases = {
        { "its dot on the baseline", true, false, true, u"b", u"a. b" },
        { "no dot in the ink", false, false, true, u"b", u"a b" },
        { "a comma's dot and tail", true, true, true, u"b", u"a b" },
        { "no picture of the line", true, false, false, u"b", u"a b" },
        { "before a capital, no dot needed", false, false, true, u"B", u"a. B" },
    };
    for (const Case& c : cases) {
        Drawn d(150, 60);
        for (const int x0 : { 10, 95 })
            for (int x = x0; x + 2 <= x0 + 40; x += 4)
                d.ink(x, x + 2, 20, 40); // the small letters' rows 20..39
        if (c.dot)
            d.ink(53, 58, 35, 40);
        if (c.tail)
            d.ink(55, 57, 40, 47);
        RnnReading r = line_of(reading_of({ { u"a", { 10, 50 } } }), reading_of({ { c.next, { 95, 130 } } }));
        r.words[0].box = { 10, 50, 0, 60 }, r.words[1].box = { 95, 130, 0, 60 };
        const std::vector<ClassicWordBox> classic = { { u"a.", { 10, 58, 20, 40 } } };
        keep_classic_periods(r, classic, u"", c.image ? &d.img : nullptr);
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << c.what;
    }
}

// Early roman print's raised point, a round dot in the middle of the small letters' rows that the
// reader passed over, is put back as a period after a word where a sentence ends ("program·
// Secret"): not before a small letter, nor a ring, nor a dot with ink over it in its columns (a
// letter's piece), nor one the reader read as a mark, nor one on the baseline (a period's own rule).
TEST(Marks, ARaisedPointIsPutBackAsAPeriodWhereASentenceEnds)
{
    struct Case {
        const char* what;
        int dot, top; // the dot's first column and first row (a 5-pixel square)
        bool ring; // the dot's middle is paper
        bool inkOver; // a stroke over the dot, above the small letters
        bool readAsMark; // the reader read a middle dot on it
        const char16_t* next; // the second word
        const char16_t* following; // the word after the reading
        const char16_t* expected;
    };
    const std::vector<Case> cases = {
        { "after a word, before a capital", 53, 27, false, false, false, u"B", u"", u"a. B" },
        { "after a word, before a small letter", 53, 27, false, false, false, u"b", u"", u"a b" },
        { "a ring", 53, 27, true, false, false, u"B", u"", u"a B" },
        { "ink over it", 53, 27, false, true, false, u"B", u"", u"a B" },
        { "read as a mark", 53, 27, false, false, true, u"B", u"", u"a\u00B7 B" },
        { "on the baseline", 53, 35, false, false, false, u"B", u"", u"a B" },
        { "after the last word, nothing following", 133, 27, false, false, false, u"b", u"", u"a b." },
        { "after the last word, before a small letter", 133, 27, false, false, false, u"b", u"next", u"a b" },
    };
    for (const Case& c : cases) {
        Drawn d(150, 60);
        const auto letters = [&](int x0, int x1) {
            for (int x = x0; x + 3 <= x1; x += 6)
                d.ink(x, x + 3, 20, 40); // the small letters' rows 20..39
        };
        letters(10, 50);
        letters(95, 130);
        d.ink(c.dot, c.dot + 5, c.top, c.top + 5);
        if (c.ring) // a hole of three pixels square in its middle
            for (int y = 1; y <= 3; ++y)
                for (int x = 1; x <= 3; ++x)
                    d.img.bits[size_t(c.top + y) * size_t(d.img.bytes_per_row) + size_t((c.dot + x) / 8)]
                        &= uint8_t(~(0x80 >> ((c.dot + x) % 8)));
        if (c.inkOver)
            d.ink(c.dot + 1, c.dot + 4, 8, 14);
        const RnnReading first = c.readAsMark ? reading_of({ { u"a", { 10, 50 } }, { u"\u00B7", { 52, 58 } } })
                                              : reading_of({ { u"a", { 10, 50 } } });
        const RnnReading second = reading_of({ { c.next, { 95, 130 } } });
        RnnReading r = line_of(first, second);
        const auto capital = [](const std::u16string& w) { return !w.empty() && w[0] >= u'A' && w[0] <= u'Z'; };
        const bool put = std::u16string(c.expected).find(u'.') != std::u16string::npos;
        EXPECT_EQ(put_back_raised_points(r, d.img, capital, c.following), put ? 1 : 0) << c.what;
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << c.what;
    }
}

// An s inside a word whose ink is one stem in its middle columns, rising over the small letters
// and reaching down into their lowest quarter, is a long s, whether it descends under the baseline
// (Fraktur) or stands on it (a Schwabacher, a roman); a round s (neither), a stem that stops in
// the small letters' middle, one with only a descender, one whose ink above and below is apart
// from its own (a neighbour's), and an s that ends its word stay. A stem whose foot the bits lose
// (a Schwabacher's tapering long s on a light scan) is one where the grey copy holds the foot
// darker than a letter's edges, not where it holds only a pale trace; over the small letters'
// middle the bits alone count (a blurred round s's top is as grey).
TEST(Marks, AnSRisingOverTheSmallLettersIsALongS)
{
    struct Case {
        const char* what;
        int top, bottom; // the rows of the letter's stem in its middle columns
        bool gap; // paper across the stem in the small letters' rows
        bool last; // the s ends its word
        const char16_t* expected;
        int greyFrom = 0, greyTo = 0; // the grey copy's stem has these rows too, as grey as
        int grey = 255; // this
    };
    const std::vector<Case> cases = {
        { "a stem above and below", 8, 50, false, false, u"a\u017Fb" },
        { "a round s", 20, 40, false, false, u"asb" },
        { "a stem above, standing on the baseline", 8, 40, false, false, u"a\u017Fb" },
        { "a stem above, stopping in the small letters' middle", 8, 31, false, false, u"asb" },
        { "a stem below only", 20, 50, false, false, u"asb" },
        { "ink above and below apart from the s", 8, 50, true, false, u"asb" },
        { "a stem above and below, ending the word", 8, 50, false, true, u"as" },
        { "a stem whose faint foot the grey holds", 8, 31, false, false, u"a\u017Fb", 31, 40, 170 },
        { "a stem over a pale trace in the grey", 8, 31, false, false, u"asb", 31, 40, 220 },
        { "a round s whose blurred top the grey holds", 20, 40, false, false, u"asb", 8, 20, 170 },
    };
    for (const Case& c : cases) {
        Drawn d(120, 60);
        d.ink(10, 50, 20, 40); // the letters, the small letters' rows 20..39
        d.ink(75, 110, 20, 40);
        d.ink(59, 62, c.top, c.bottom);
        if (c.gap)
            d.clear(55, 66, 25, 35);
        if (c.greyTo > 0) {
            d.img.grey.assign(size_t(d.img.width) * size_t(d.img.height), 255);
            for (int y = 0; y < d.img.height; ++y)
                for (int x = 0; x < d.img.width; ++x)
                    if (d.img.bits[size_t(y) * size_t(d.img.bytes_per_row) + size_t(x / 8)] & (0x80 >> (x % 8)))
                        d.img.grey[size_t(y) * size_t(d.img.width) + size_t(x)] = 0;
            for (int y = c.greyFrom; y < c.greyTo; ++y)
                for (int x = 59; x < 62; ++x)
                    d.img.grey[size_t(y) * size_t(d.img.width) + size_t(x)] = uint8_t(c.grey);
        }
        std::vector<std::pair<std::u16string, std::array<int, 2>>> chars = { { u"a", { 10, 50 } }, { u"s", { 55, 66 } } };
        if (!c.last)
            chars.push_back({ u"b", { 75, 110 } });
        RnnReading r = reading_of(chars);
        const bool long_s = std::u16string(c.expected).find(u'\u017F') != std::u16string::npos;
        EXPECT_EQ(settle_long_s(r, d.img), long_s ? 1 : 0) << c.what;
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << c.what;
    }
}

// A skewed line's small letters' rows drift along it (a camera's picture): each s is measured
// against the rows about it, not the whole line's, spread over the drift, where a round s at the
// line's higher end rose over their top by a third of their height and passed for a long one.
TEST(Marks, ASkewedLinesSIsMeasuredAgainstTheRowsAboutIt)
{
    struct Case {
        const char* what;
        int at; // the s's first column
        bool stem; // its ink rises a long s's height over the small letters
        const char16_t* expected; // its word
    };
    const std::vector<Case> cases = {
        { "a round s at the higher end", 46, false, u"aaasa" },
        { "a long s at the higher end", 46, true, u"aaa\u017Fa" },
        { "a round s at the lower end", 526, false, u"aaasa" },
        { "a long s at the lower end", 526, true, u"aaa\u017Fa" },
    };
    for (const Case& c : cases) {
        // Rows 20..39 at the left, 34..53 at the right: letters 8 columns wide, 2 apart.
        Drawn d(600, 90);
        const auto top = [](int x) { return 20 + 14 * x / 600; };
        RnnReading r;
        r.has_line = true;
        for (int w0 = 10; w0 + 50 <= 600; w0 += 60) {
            RnnWord w;
            for (int k = 0; k < 5; ++k) {
                const int x = w0 + 12 * k;
                const bool s = x == c.at;
                if (s)
                    d.ink(x + 3, x + 6, top(x) - (c.stem ? 14 : 0), top(x) + 20);
                else
                    d.letter(x, x + 8, top(x), top(x) + 20);
                add_char(w, s ? u"s" : u"a", x, x + 9);
            }
            r.text += (r.words.empty() ? u"" : u" ") + w.text();
            r.words.push_back(w);
        }
        settle_long_s(r, d.img);
        const size_t word = size_t((c.at - 10) / 60);
        EXPECT_EQ(r.words[word].text(), std::u16string(c.expected)) << c.what;
    }
}

// A round s read is made long only where its stem rises clear of the small letters beside it: a
// blurred or small line's letters top out over the rows measured for it, and a round s's top with
// them, a third of those rows' height over their top. Where no letter that rises over none stands
// near, the rows alone tell.
TEST(Marks, AnSIsLongOnlyWhereItRisesClearOfTheSmallLetters)
{
    struct Case {
        const char* what;
        int top; // the first row of the s's stem
        bool capped; // the small letters beside it top out four rows over their solid rows
        const char16_t* expected;
    };
    const std::vector<Case> cases = {
        { "three rows over the letters' tops", 13, true, u"aso" },
        { "an ascender's height over them", 6, true, u"a\u017Fo" },
        { "three rows over bare rows", 13, false, u"a\u017Fo" },
    };
    for (const Case& c : cases) {
        Drawn d(120, 60);
        d.ink(10, 50, 20, 40); // the letters, the small letters' rows 20..39
        d.ink(75, 110, 20, 40);
        if (c.capped)
            d.ink(28, 32, 16, 20), d.ink(90, 94, 16, 20);
        d.ink(59, 62, c.top, 40);
        RnnReading r = reading_of({ { u"a", { 10, 50 } }, { u"s", { 55, 66 } }, { u"o", { 75, 110 } } });
        settle_long_s(r, d.img);
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << c.what;
    }
}

// No spelling ends a word with a long s: where the s's that end the line's words rise as stems
// too, two at least, the face draws every s long, and each long s, the reader's own too, is a
// round s. Where they are round, as many round as stems, or one alone, the s inside a word keeps
// its stem's reading.
TEST(Marks, AFaceThatDrawsEveryEssLongSpellsRoundEsses)
{
    struct Case {
        const char* what;
        std::vector<bool> finalStems; // each word after the first ends with an s: a stem or round
        const char16_t* inner; // the first word's s as the reader read it
        const char16_t* expected; // the first word
    };
    const std::vector<Case> cases = {
        { "the words' last s's stems too", { true, true }, u"s", u"asb" },
        { "and the reader's own long s", { true, true }, u"\u017F", u"asb" },
        { "the words' last s's round", { false, false }, u"s", u"a\u017Fb" },
        { "as many round as stems", { true, false }, u"s", u"a\u017Fb" },
        { "one word's last s a stem (a Fraktur ß read as s)", { true }, u"s", u"a\u017Fb" },
        { "no word ends with an s", {}, u"\u017F", u"a\u017Fb" },
    };
    for (const Case& c : cases) {
        Drawn d(120 + 60 * int(c.finalStems.size()), 60);
        d.ink(10, 50, 20, 40); // the letters, the small letters' rows 20..39
        d.ink(75, 110, 20, 40);
        d.ink(59, 62, 8, 50); // the first word's s, a stem
        RnnReading r = reading_of({ { u"a", { 10, 50 } }, { c.inner, { 55, 66 } }, { u"b", { 75, 110 } } });
        for (size_t k = 0; k < c.finalStems.size(); ++k) {
            const int x = 130 + 60 * int(k);
            d.ink(x, x + 20, 20, 40);
            d.ink(x + 29, x + 32, c.finalStems[k] ? 8 : 20, c.finalStems[k] ? 50 : 40);
            RnnWord w;
            add_char(w, u"a", x, x + 20);
            add_char(w, u"s", x + 25, x + 36);
            r.words.push_back(w);
            r.text += u" as";
        }
        settle_long_s(r, d.img);
        EXPECT_EQ(spelled_text(r).substr(0, 3), std::u16string(c.expected)) << c.what;
        EXPECT_EQ(spelled_text(r).find(u"\u017F", 3), std::u16string::npos) << c.what;
    }
}

// Where a line ends more of its words with round s's than with stems, or as many, a stem ending a
// word after its letters is a blackletter's ß the reader took for an s ("das" for "daß"); one stem
// alone shows no face, more stems than round s's are a face that draws every s long, and an s that
// is a word by itself stays.
TEST(Marks, AStemEndingAWordAmongRoundEndingsIsAnEszett)
{
    struct Case {
        const char* what;
        std::vector<bool> finalStems; // each word after the first ends with an s: a stem or round
        const char16_t* expected; // the words after the first
        bool alone = false; // the first of them is the s alone
        int stemTop = 8; // a stem's first row
        bool capped = false; // the small letters top out four rows over their solid rows
    };
    const std::vector<Case> cases = {
        { "a stem among round s's", { true, false }, u" a\u00DF as" },
        { "two stems among as many round", { true, true, false, false }, u" a\u00DF a\u00DF as as" },
        { "one stem alone", { true }, u" as" },
        { "more stems than round s's", { true, true, false }, u" as as as" },
        { "an s alone as a word", { true, false }, u" s as", true },
        { "a stem three rows over the letters' tops", { true, false }, u" as as", false, 13, true },
    };
    for (const Case& c : cases) {
        Drawn d(120 + 60 * int(c.finalStems.size()), 60);
        d.ink(10, 50, 20, 40); // the letters, the small letters' rows 20..39
        d.ink(75, 110, 20, 40);
        RnnReading r = reading_of({ { u"a", { 10, 50 } }, { u"b", { 75, 110 } } });
        for (size_t k = 0; k < c.finalStems.size(); ++k) {
            const int x = 130 + 60 * int(k);
            const bool alone = c.alone && k == 0;
            if (!alone)
                d.ink(x, x + 20, 20, 40);
            if (!alone && c.capped)
                d.ink(x + 8, x + 12, 16, 20);
            d.ink(x + 29, x + 32, c.finalStems[k] ? c.stemTop : 20, c.finalStems[k] ? 50 : 40);
            RnnWord w;
            if (!alone)
                add_char(w, u"a", x, x + 20);
            add_char(w, u"s", x + 25, x + 36);
            r.words.push_back(w);
            r.text += alone ? u" s" : u" as";
        }
        settle_long_s(r, d.img);
        EXPECT_EQ(spelled_text(r).substr(2), std::u16string(c.expected)) << c.what;
    }
}

// A stem ending a word after its letters, where the line's endings tell neither way (its one
// ending, or as many stems as round ones but fewer than two), is left to the page: the tally names
// its word and its place in the word's text. A stem among more round s's is settled on the line,
// and a line of stems draws every s long.
TEST(Marks, AStemEndingAWordTheLineCannotJudgeIsLeftToThePage)
{
    struct Case {
        const char* what;
        std::vector<bool> finalStems; // each word after the first ends with an s: a stem or round
        size_t undecided; // of the first of them
    };
    const std::vector<Case> cases = {
        { "one stem alone", { true }, 1 },
        { "a stem among round s's", { true, false }, 0 },
        { "more stems than round s's", { true, true, false }, 0 },
        { "round s's alone", { false, false }, 0 },
    };
    for (const Case& c : cases) {
        Drawn d(120 + 60 * int(c.finalStems.size()), 60);
        d.ink(10, 50, 20, 40); // the letters, the small letters' rows 20..39
        d.ink(75, 110, 20, 40);
        RnnReading r = reading_of({ { u"a", { 10, 50 } }, { u"b", { 75, 110 } } });
        for (size_t k = 0; k < c.finalStems.size(); ++k) {
            const int x = 130 + 60 * int(k);
            d.ink(x, x + 20, 20, 40);
            d.ink(x + 29, x + 32, c.finalStems[k] ? 8 : 20, c.finalStems[k] ? 50 : 40);
            RnnWord w;
            add_char(w, u"a", x, x + 20);
            add_char(w, u"s", x + 25, x + 36);
            r.words.push_back(w);
            r.text += u" as";
        }
        WordEndingS tally;
        settle_long_s(r, d.img, &tally);
        ASSERT_EQ(tally.undecided.size(), c.undecided) << c.what;
        if (c.undecided > 0) {
            EXPECT_TRUE(tally.undecided[0] == std::make_pair(size_t(1), size_t(1))) << c.what;
        }
    }
}

// A Gothic ß read as a word's last s stands its stem at the box's left edge, the z's body across
// the middle columns, which hold no stem: a stem there whose top hooks right, joined to the body,
// is the ß, alone on its line too, but not where the line's other endings show a face that draws
// every s long. So too where its hook runs down into the z's top and the box's middle holds a stem
// (a heavy Fraktur's "daß" alone on its line). A square top and a stem standing apart from a round
// s (a lagging box's l before it) stay.
TEST(Marks, AHookedStemJoinedToAWordsLastSIsAnEszett)
{
    struct Case {
        const char* what;
        int hook; // the columns the stem's top reaches right of it
        int body; // the first column of the body after the stem's (+3: joined)
        std::vector<bool> others; // each other word ends with an s: a stem or round
        const char16_t* expected; // the word
        bool hookRunsDown = false; // the hook runs down into the z's top: a stem in the middle
    };
    const std::vector<Case> cases = {
        { "a hooked stem joined to the body", 5, 3, { false }, u"a\u00DF" },
        { "alone on its line", 5, 3, {}, u"a\u00DF" },
        { "a square stem joined to the body", 0, 3, { false }, u"as" },
        { "a hooked stem apart from the body", 5, 6, { false }, u"as" },
        { "other endings stems", 5, 3, { true, true }, u"as" },
        { "its hook run down, alone on its line", 5, 3, {}, u"a\u00DF", true },
        { "its hook run down, among round endings", 5, 3, { false }, u"a\u00DF", true },
        { "its hook run down, other endings stems", 5, 3, { true, true }, u"as", true },
        { "a square stem apart, a stem in the middle", 0, 6, {}, u"as", true },
    };
    for (const Case& c : cases) {
        Drawn d(320, 60);
        d.ink(10, 50, 20, 40); // the letters, the small letters' rows 20..39
        d.ink(75, 110, 20, 40);
        RnnReading r = reading_of({ { u"a", { 10, 50 } }, { u"b", { 75, 110 } } });
        // The word "as": its s's box on 155..174, the middle columns 160..169.
        d.ink(130, 150, 20, 40);
        d.ink(155, 158, 8, 40);
        if (c.hook > 0)
            d.ink(158, 158 + c.hook, 8, 11);
        if (c.hookRunsDown)
            d.ink(163, 166, 8, 24);
        d.ink(155 + c.body, 175, 20, 24); // the z's top, then its bowl
        d.ink(170, 175, 20, 40);
        RnnWord w;
        add_char(w, u"a", 130, 150), add_char(w, u"s", 155, 174);
        r.words.push_back(w);
        r.text += u" as";
        for (size_t k = 0; k < c.others.size(); ++k) {
            const int x = 190 + 60 * int(k);
            d.ink(x, x + 20, 20, 40);
            d.ink(x + 29, x + 32, c.others[k] ? 8 : 20, c.others[k] ? 50 : 40);
            RnnWord other;
            add_char(other, u"a", x, x + 20), add_char(other, u"s", x + 25, x + 36);
            r.words.push_back(other);
            r.text += u" as";
        }
        settle_long_s(r, d.img);
        EXPECT_EQ(r.words[1].text(), std::u16string(c.expected)) << c.what;
    }
}

// A blackletter's ß is the long s joined to a z whose tail runs under the baseline, which the
// reader reads as two s's ("muſs" for "muß"): a tail in the second s's share, right of the long
// s's stem, is the z's, where the lexicon knows the word with the ß or with the newer ss. A round
// s on the baseline, a long s descending under it itself, and a word known neither way stay.
TEST(Marks, ATailUnderTheSecondOfTwoEssesIsAnEszett)
{
    const auto known = [](const std::u16string& w) { return w == u"mu\u00DF" || w == u"dass"; };
    enum class Tail { NONE, Z, LONG_S };
    struct Case {
        const char* what;
        const char16_t* before; // the word's letters before the two s's
        Tail tail;
        const char16_t* expected;
    };
    const std::vector<Case> cases = {
        { "the z's tail under the baseline", u"mu", Tail::Z, u"mu\u00DF" },
        { "known with the newer ss", u"da", Tail::Z, u"da\u00DF" },
        { "a round s on the baseline", u"mu", Tail::NONE, u"mu\u017Fs" },
        { "the long s descending itself", u"mu", Tail::LONG_S, u"mu\u017Fs" },
        { "a word known neither way", u"xu", Tail::Z, u"xu\u017Fs" },
    };
    for (const Case& c : cases) {
        Drawn d(160, 60);
        d.ink(10, 50, 20, 40); // the letters, the small letters' rows 20..39
        d.ink(100, 140, 20, 40);
        d.ink(55, 59, 8, c.tail == Tail::LONG_S ? 48 : 40); // the long s's stem
        d.ink(64, 79, 20, 40); // the second s's body
        if (c.tail == Tail::Z)
            d.ink(72, 76, 30, 48);
        RnnReading r = reading_of({ { c.before, { 10, 50 } }, { u"\u017F", { 54, 62 } }, { u"s", { 63, 80 } } });
        EXPECT_EQ(settle_sharp_s_by_tail(r, d.img, known), std::u16string(c.expected).find(u'\u00DF') != std::u16string::npos ? 1 : 0)
            << c.what;
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << c.what;
    }
}

// A line whose words end in no s cannot tell by itself that its face draws every s long: the
// word-ending s's each line shows are added to the page's tally, stems and round apart, and the
// page's judges the line with none (Sobreſcribe on a line of "haber", "otro"). A line of Fraktur
// ends its words in round s's, and one ß read as s among them leaves the page's tally round.
TEST(Marks, TheWordEndingEssesOfEachLineAddUpToThePagesFace)
{
    struct Case {
        const char* what;
        std::vector<std::vector<bool>> lines; // each line's word-ending s's: a stem or round
        int stems, round;
        bool everySLong;
    };
    const std::vector<Case> cases = {
        { "one line's two stems, another's none", { { true, true }, {} }, 2, 0, true },
        { "a stem on each of two lines", { { true }, { true } }, 2, 0, true },
        { "a stem on each of two lines, round ones on a third", { { true }, { true }, { false, false } }, 2, 2, false },
        { "one ß read as s among round s's", { { false, true }, { false } }, 1, 2, false },
        { "no word ends with an s", { {}, {} }, 0, 0, false },
    };
    for (const Case& c : cases) {
        WordEndingS page;
        for (const std::vector<bool>& finals : c.lines) {
            Drawn d(120 + 60 * int(finals.size()), 60);
            d.ink(10, 50, 20, 40); // the letters, the small letters' rows 20..39
            d.ink(75, 110, 20, 40);
            d.ink(59, 62, 8, 50); // an s inside the first word, a stem
            RnnReading r = reading_of({ { u"a", { 10, 50 } }, { u"\u017F", { 55, 66 } }, { u"b", { 75, 110 } } });
            for (size_t k = 0; k < finals.size(); ++k) {
                const int x = 130 + 60 * int(k);
                d.ink(x, x + 20, 20, 40);
                d.ink(x + 29, x + 32, finals[k] ? 8 : 20, finals[k] ? 50 : 40);
                RnnWord w;
                add_char(w, u"a", x, x + 20);
                add_char(w, u"s", x + 25, x + 36);
                r.words.push_back(w);
                r.text += u" as";
            }
            WordEndingS line;
            settle_long_s(r, d.img, &line);
            // A line with no word-ending s keeps its long s: only the page can tell.
            if (finals.empty()) {
                EXPECT_EQ(spelled_text(r), u"a\u017Fb") << c.what;
            }
            page.stems += line.stems, page.round += line.round;
        }
        EXPECT_EQ(page.stems, c.stems) << c.what;
        EXPECT_EQ(page.round, c.round) << c.what;
        EXPECT_EQ(draws_every_s_long(page), c.everySLong) << c.what;
    }
}

// A table of contents' leader dots after the words put more ink on their rows than the letters
// do: the small letters are measured on the words' letters, so a round s stays one and a long s
// is still found.
TEST(Marks, LeaderDotsAreNoSmallLetters)
{
    for (bool stem : { false, true }) {
        Drawn d(620, 60);
        d.ink(10, 50, 20, 40); // the letters, the small letters' rows 20..39
        d.ink(75, 110, 20, 40);
        d.ink(59, 62, stem ? 8 : 20, 40);
        RnnReading r = reading_of({ { u"a", { 10, 50 } }, { u"s", { 55, 66 } }, { u"b", { 75, 110 } } });
        RnnWord dots;
        for (int x = 130; x + 6 <= 610; x += 12) {
            d.ink(x, x + 6, 31, 40);
            add_char(dots, u".", x, x + 5);
        }
        r.words.push_back(dots);
        r.text += u" " + std::u16string(dots.chars.size(), u'.');
        EXPECT_EQ(settle_long_s(r, d.img), stem ? 1 : 0) << stem;
        EXPECT_EQ(spelled_text(r).substr(0, 3), stem ? std::u16string(u"a\u017Fb") : std::u16string(u"asb")) << stem;
    }
}

// The reader reads the letters of one connected blob as one character ("sb" of heavy blackletter):
// an s of two such letters is judged on its half of the box, the long s's stem in the left half
// of "sb"; an s ending the word stays, and so do the letters of a longer blob (a word run
// together), whose shares of the box do not find the s.
TEST(Marks, AnSJoinedToItsNeighbourIsJudgedOnItsShareOfTheBox)
{
    struct Case {
        const char* what;
        const char16_t* joined;
        int stem; // the column the long s's stem starts on
        const char16_t* expected;
    };
    const std::vector<Case> cases = {
        { "a long s joined to the letter after it", u"sb", 59, u"a\u017Fb" },
        { "a round s joined to the letter after it", u"sb", -1, u"asb" },
        { "an s ending the word after a joined letter", u"bs", 79, u"abs" },
        { "an s among three joined letters", u"sbb", 59, u"asbb" },
    };
    for (const Case& c : cases) {
        Drawn d(120, 60);
        d.ink(10, 50, 20, 40); // the letters, the small letters' rows 20..39
        d.ink(75, 90, 20, 40);
        if (c.stem >= 0)
            d.ink(c.stem, c.stem + 3, 8, 50);
        RnnReading r = reading_of({ { u"a", { 10, 50 } }, { c.joined, { 55, 90 } } });
        const bool long_s = std::u16string(c.expected).find(u'\u017F') != std::u16string::npos;
        EXPECT_EQ(settle_long_s(r, d.img), long_s ? 1 : 0) << c.what;
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << c.what;
    }
}

// The letters of a longer blob (a heavy Gothic's "ſter") are too unequal for shares: where the blob
// holds one s inside the word and no other letter with an ascender, its longest stem, clear of any
// other (a t's top the hook runs into), is the long s's where the s's share is the nearest to it;
// a stem nearer another letter's share, one no longer than the t's, a blob holding an l and one
// with no stem leave the s.
TEST(Marks, TheLongestStemOfABlobNearestItsSIsTheLongS)
{
    struct Case {
        const char* what;
        const char16_t* blob;
        int stem, stemBottom; // the column the long stem starts on (-1: none), the row under it
        int tTop; // the first row of the t's stem
        const char16_t* expected;
        int hook = 0, tHook = 0; // the columns the stem's top and the t's reach right of them
    };
    const std::vector<Case> cases = {
        { "a long stem in the s's share, a t's shorter", u"ster", 59, 50, 14, u"a\u017Fter" },
        { "standing on the baseline, a t's shorter", u"ster", 59, 40, 14, u"a\u017Fter" },
        { "the long stem nearer the t's share", u"ster", 77, 50, 20, u"aster" },
        { "a t as long as the stem", u"ster", 59, 40, 8, u"aster" },
        { "a t as long as the stem, which hooks right", u"ster", 59, 40, 8, u"a\u017Fter", 5 },
        { "a t as long as the stem, both hooking right", u"ster", 59, 40, 8, u"aster", 5, 5 },
        { "a t as long as the stem, the t alone hooking right", u"ster", 59, 40, 8, u"aster", 0, 5 },
        { "a stem hardly hooking beside a t as long", u"ster", 59, 40, 8, u"aster", 2 },
        { "a blob holding an l", u"sler", 59, 50, 14, u"asler" },
        { "no long stem", u"ster", -1, 0, 14, u"aster" },
    };
    for (const Case& c : cases) {
        Drawn d(140, 60);
        d.ink(10, 50, 20, 40); // the letters, the small letters' rows 20..39
        d.ink(86, 94, 20, 40);
        d.ink(100, 108, 20, 40);
        d.ink(72, 75, c.tTop, 40);
        if (c.tHook > 0)
            d.ink(74, 75 + c.tHook, c.tTop, c.tTop + 3);
        if (c.stem >= 0)
            d.ink(c.stem, c.stem + 3, 8, c.stemBottom);
        if (c.hook > 0)
            d.ink(c.stem + 2, c.stem + 3 + c.hook, 8, 11);
        RnnReading r = reading_of({ { u"a", { 10, 50 } }, { c.blob, { 55, 110 } } });
        settle_long_s(r, d.img);
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << c.what;
    }
}

// A blackletter's ſſi read as one character "ssi": as many stems across the s's shares of the box
// as it has s's, rising a quarter of the small letters' height over them at least, are long s's,
// whatever the i's dot (run into its stem or not) and however short their necks; one stem, none,
// stems too short for an ascender, and a blob with a tall letter leave it.
TEST(Marks, AsManyStemsInABlobOfEssesAsItsEssesAreLongEsses)
{
    struct Case {
        const char* what;
        const char16_t* blob;
        std::vector<int> stems; // the columns the stems start on
        int top; // their first row
        bool dotJoined; // the i's dot run into its stem
        const char16_t* expected;
    };
    const std::vector<Case> cases = {
        { "two stems", u"ssi", { 58, 70 }, 8, false, u"a\u017F\u017Fi" },
        { "two stems, short necked", u"ssi", { 58, 70 }, 14, false, u"a\u017F\u017Fi" },
        { "two stems, the i's dot run into its stem", u"ssi", { 58, 70 }, 8, true, u"a\u017F\u017Fi" },
        { "one stem", u"ssi", { 58 }, 8, false, u"assi" },
        { "no stem", u"ssi", {}, 8, false, u"assi" },
        { "stems hardly over the small letters", u"ssi", { 58, 70 }, 17, false, u"assi" },
        { "a tall letter in the blob", u"ssl", { 58, 70 }, 8, false, u"assl" },
    };
    for (const Case& c : cases) {
        Drawn d(140, 60);
        d.ink(10, 50, 20, 40); // the letters, the small letters' rows 20..39
        d.ink(55, 80, 20, 24); // the s's tops and the i
        for (int x : c.stems)
            d.ink(x, x + 3, c.top, 50);
        d.ink(84, 88, c.dotJoined ? 12 : 20, 40);
        if (!c.dotJoined)
            d.ink(84, 88, 12, 16);
        RnnReading r = reading_of({ { u"a", { 10, 50 } }, { c.blob, { 55, 90 } } });
        settle_long_s(r, d.img);
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << c.what;
    }
}

// The reader's box of two joined letters lags their ink: a long s's stem standing after its share
// of the box, within half the box's width after it, is its stem where neither the other letter
// nor the next one rises over the small letters (whose ascender it could be), and not otherwise.
// After an i or before a t ("ist"), whose dot and top rise a little, only a stem whose top hooks
// right is the long s's, and only one past the i's share.
TEST(Marks, ALongSsStemAfterItsShareOfALaggingBoxIsItsStem)
{
    struct Case {
        const char* what;
        const char16_t *joined, *next;
        int stem; // the column the long s's stem starts on
        const char16_t* expected;
        int hook = 0; // the columns its top reaches right of it
        int joinedRight = 80, nextLeft = 84; // the boxes' edges between the two characters
    };
    const std::vector<Case> cases = {
        { "a stem after the box, a short letter next", u"es", u"e", 82, u"ae\u017Fe" },
        { "a stem after the box, a tall letter next", u"es", u"b", 82, u"aesb" },
        { "a stem after the box of a tall letter's", u"ls", u"e", 82, u"alse" },
        { "a stem too far after the box", u"es", u"e", 96, u"aese" },
        { "no stem", u"es", u"e", -1, u"aese" },
        { "a hooked stem after the box of an i's, a t next", u"is", u"t", 82, u"ai\u017Ft", 6 },
        { "a straight stem after the box of an i's, a t next", u"is", u"t", 82, u"aist" },
        { "a hooked stem after the box of an i's, a tall letter next", u"is", u"b", 82, u"aisb", 6 },
        { "a hooked stem in the i's share", u"is", u"t", 58, u"aist", 6 },
        { "a hooked stem in the next character's first quarter after a narrow box", u"is", u"t", 76, u"ai\u017Ft", 6, 66, 68 },
        { "a straight stem in the next character's first quarter after a narrow box", u"is", u"t", 76, u"aist", 0, 66, 68 },
        { "a hooked stem past the next character's first quarter after a narrow box", u"is", u"t", 86, u"aist", 6, 66, 68 },
    };
    for (const Case& c : cases) {
        Drawn d(140, 60);
        d.ink(10, 50, 20, 40); // the letters, the small letters' rows 20..39
        d.ink(55, 66, 20, 40);
        d.ink(100, 120, 20, 40);
        if (c.stem >= 0)
            d.ink(c.stem, c.stem + 3, 8, 50);
        if (c.hook > 0)
            d.ink(c.stem + 3, c.stem + 3 + c.hook, 8, 11);
        RnnReading r = reading_of({ { u"a", { 10, 50 } }, { c.joined, { 55, c.joinedRight } }, { c.next, { c.nextLeft, 120 } } });
        const bool long_s = std::u16string(c.expected).find(u'\u017F') != std::u16string::npos;
        EXPECT_EQ(settle_long_s(r, d.img), long_s ? 1 : 0) << c.what;
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << c.what;
    }
}

// A character of two s's (a blackletter's joined ſſ) whose box lags the ink: two stems apart in
// the box and half its width after it are both long s's, whatever the halves of the box hold; one
// stem leaves the halves to judge, and so does a third (the next letter's ascender).
TEST(Marks, TwoStemsInACharacterOfTwoEssesAreTwoLongEsses)
{
    struct Case {
        const char* what;
        std::vector<int> stems; // the columns the stems start on
        const char16_t* expected;
    };
    const std::vector<Case> cases = {
        { "two stems, the second after the box", { 57, 79 }, u"a\u017F\u017Fe" },
        { "two stems in the box's left half", { 56, 62 }, u"a\u017F\u017Fe" },
        { "one stem in the left half", { 57 }, u"a\u017Fse" },
        { "one stem after the box", { 79 }, u"asse" },
        { "two stems and a tall letter's", { 57, 79, 86 }, u"a\u017Fse" },
        { "no stem", {}, u"asse" },
    };
    for (const Case& c : cases) {
        Drawn d(140, 60);
        d.ink(10, 50, 20, 40); // the letters, the small letters' rows 20..39
        d.ink(100, 120, 20, 40);
        for (int x : c.stems)
            d.ink(x, x + 3, 8, 50);
        RnnReading r = reading_of({ { u"a", { 10, 50 } }, { u"ss", { 55, 78 } }, { u"e", { 84, 120 } } });
        EXPECT_EQ(spelled_text(r), std::u16string(u"asse")) << c.what;
        settle_long_s(r, d.img);
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << c.what;
    }
}

// A short line of capitals, ascenders and figures beside few small letters ("Wie ſu, aber 35")
// sets its rows' top over the small letters' ink: the tops of its short letters, three at least,
// tell the small letters' top, and a stem rising a third of their height over it is a long s.
TEST(Marks, TheShortLettersTopsTellTheSmallLettersTopForALongS)
{
    struct Case {
        const char* what;
        int sTop, sBottom; // the rows of the s's ink in its middle columns
        bool tall; // the capitals and figures beside the words
        const char16_t* expected;
    };
    const std::vector<Case> cases = {
        { "a stem beside capitals and figures", 8, 50, true, u"W \u017Fu aber 35" },
        { "a round s beside capitals and figures", 20, 40, true, u"W su aber 35" },
        { "an s hardly over the small letters beside capitals and figures", 17, 40, true, u"W su aber 35" },
        { "a stem on a line of small letters", 8, 50, false, u"W \u017Fu aber 35" },
    };
    for (const Case& c : cases) {
        Drawn d(260, 60);
        // The small letters' rows 20..39; the capital, the b and the figures rise to row 8.
        const int tallTop = c.tall ? 8 : 20;
        d.ink(10, 40, tallTop, 40);
        d.ink(66, 78, 20, 24);
        d.ink(70, 74, c.sTop, c.sBottom);
        d.ink(80, 96, 20, 40);
        d.ink(110, 125, 20, 40);
        d.ink(130, 145, 8, 40);
        d.ink(150, 165, 20, 40);
        d.ink(170, 185, 20, 40);
        d.ink(200, 220, tallTop, 40);
        d.ink(225, 245, tallTop, 40);
        RnnReading r;
        r.has_line = true;
        const std::vector<std::vector<std::pair<std::u16string, std::array<int, 2>>>> words = {
            { { u"W", { 10, 40 } } },
            { { u"s", { 66, 78 } }, { u"u", { 80, 96 } } },
            { { u"a", { 110, 125 } }, { u"b", { 130, 145 } }, { u"e", { 150, 165 } }, { u"r", { 170, 185 } } },
            { { u"3", { 200, 220 } }, { u"5", { 225, 245 } } },
        };
        for (const auto& chars : words) {
            RnnWord w;
            for (const auto& [text, columns] : chars)
                add_char(w, text, columns[0], columns[1]);
            r.words.push_back(w);
        }
        r.text = u"W su aber 35";
        settle_long_s(r, d.img);
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << c.what;
    }
}

// A blob of letters read as one character ("ales" of "aleſen") lags its ink past its box: a stem
// across the word's boxes more than its other letters rise with, one of them past the blob's box,
// is the long s's. One stem a letter, or one more that could be another's, leaves the s round; a
// t that the line does not show rising or not is counted only where its stem is there too.
TEST(Marks, AStemMoreInAWordThanItsBlobsRisersIsALongS)
{
    struct Case {
        const char* what;
        const char16_t* blob;
        std::vector<int> stems; // the columns the stems start on
        const char16_t* expected;
    };
    const std::vector<Case> cases = {
        { "the l's stem and one past the blob's box", u"ales", { 26, 66 }, u"ale\u017Fen" },
        { "the l's stem alone", u"ales", { 26 }, u"alesen" },
        { "a stem more than the l's and the s's", u"ales", { 26, 66, 92 }, u"alesen" },
        { "the t's stem and the s's", u"ates", { 26, 66 }, u"ate\u017Fen" },
        { "one stem beside a t", u"ates", { 66 }, u"atesen" },
        { "both stems in the blob's box", u"ales", { 26, 50 }, u"alesen" },
    };
    for (const Case& c : cases) {
        Drawn d(140, 60);
        d.ink(10, 22, 20, 40); // the small letters' rows 20..39
        d.ink(32, 44, 20, 40);
        d.ink(75, 110, 20, 40);
        for (int x : c.stems)
            d.ink(x, x + 3, 8, 50);
        RnnReading r = reading_of({ { c.blob, { 10, 60 } }, { u"en", { 62, 110 } } });
        settle_long_s(r, d.img);
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << c.what;
    }
}

// A doubled long s split over two characters ("as", "s"): the first s's stem stands past its share,
// in the next character's box. Two stems from its share to the end of the next s's are both long
// s's; one is the second's alone, the first a round s before a long one ("Ausſicht").
TEST(Marks, TwoStemsAcrossAnSAndTheNextCharactersSAreTwoLongEsses)
{
    struct Case {
        const char* what;
        std::vector<int> stems; // the columns the stems start on
        const char16_t* expected;
    };
    const std::vector<Case> cases = {
        { "two stems, the first past its share", { 74, 86 }, u"aa\u017F\u017Fe" },
        { "the second's stem alone", { 86 }, u"aas\u017Fe" },
        { "no stem", {}, u"aasse" },
    };
    for (const Case& c : cases) {
        Drawn d(140, 60);
        d.ink(10, 50, 20, 40); // the letters, the small letters' rows 20..39
        d.ink(55, 61, 20, 40);
        d.ink(100, 120, 20, 40);
        for (int x : c.stems)
            d.ink(x, x + 3, 8, 50);
        RnnReading r = reading_of(
            { { u"a", { 10, 50 } }, { u"as", { 55, 70 } }, { u"s", { 72, 92 } }, { u"e", { 96, 120 } } });
        settle_long_s(r, d.img);
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << c.what;
    }
}

// A Fraktur long s rises over the small letters and descends under them, and the reader's box of
// it lags its ink into the next letter's ("Verſion" read "Version"): such a stem nearer the s's
// share than any other letter's that may own one (an f) is the s's; two standing close, hardly
// apart, are a joined ſſ. A stem standing on the baseline, a round s's ink, an f's stem, a word's
// last s and a stem a letter's height away stay.
TEST(Marks, AStemThroughTheSmallLettersBesideAnSIsALongS)
{
    struct Case {
        const char* what;
        const char16_t* next; // the letter after the s; none: the s ends the word
        int stem, top, bottom; // the stem's first column and its rows
        const char16_t* expected;
        int nextRight = 120; // the next letter's box's right edge
        const char16_t* esses = u"s"; // the character read at 55..66
        int secondLeft = 0, secondRight = -1; // a second stem's columns [left, right), over and under
    };
    const std::vector<Case> cases = {
        { "over and under, in the next letter's box", u"o", 68, 8, 50, u"a\u017Fo" },
        { "over and under, in the s's share", u"o", 59, 8, 50, u"a\u017Fo" },
        { "standing on the baseline", u"o", 68, 8, 40, u"aso" },
        { "a round s's rows", u"o", 68, 20, 40, u"aso" },
        { "nearer the f's share", u"f", 72, 8, 50, u"asf", 80 },
        { "the s ends the word", nullptr, 62, 8, 50, u"as" },
        { "a letter's height past the s", u"o", 96, 8, 50, u"aso" },
        { "two stems standing close, a joined ss", u"o", 55, 8, 50, u"a\u017F\u017Fo", 120, u"ss", 60, 67 },
    };
    for (const Case& c : cases) {
        Drawn d(140, 60);
        d.ink(10, 50, 20, 40); // the letters, the small letters' rows 20..39
        d.ink(100, 120, 20, 40);
        d.ink(c.stem, c.stem + 3, c.top, c.bottom);
        if (c.secondRight > c.secondLeft)
            d.ink(c.secondLeft, c.secondRight, 8, 50);
        std::vector<std::pair<std::u16string, std::array<int, 2>>> chars = { { u"a", { 10, 50 } }, { c.esses, { 55, 66 } } };
        if (c.next)
            chars.push_back({ c.next, { 68, c.nextRight } });
        RnnReading r = reading_of(chars);
        const std::u16string expected(c.expected);
        const int made = int(std::count(expected.begin(), expected.end(), u'\u017F'));
        EXPECT_EQ(settle_long_s_by_descent(r, d.img), made) << c.what;
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << c.what;
    }
}

// A Gothic face's long s stands on the baseline with a hook at its top, and the reader takes it for
// an opening bracket: a bracket's ink that is one stem from over the small letters down to the
// baseline and no deeper, before a small letter, is a long s where the lexicon knows the word with
// an s in its place, or with one other letter read as its lookalike too where one such spelling
// alone is known; a bracket going under the baseline, a round one (no stem over the small
// letters), a word not known so (nor with one lookalike, but two or either of two) and a word
// that closes the bracket stay. Between letters the s may join a compound's two known parts, four
// letters each at least, the later written small.
TEST(Marks, ABracketStandingOnTheBaselineIsALongS)
{
    const auto known = [](const std::u16string& w) {
        return w == u"sind" || w == u"dasind" || w == u"sicher" || w == u"sasse" || w == u"safe" || w == u"sare"
            || w == u"soll" || w == u"Zeit" || w == u"Punkt" || w == u"Satz" || w == u"Ab";
    };
    struct Case {
        const char* what;
        int top, bottom; // the rows of the bracket's stem in its middle columns
        const char16_t *before, *after; // the word's letters before and after the bracket
        const char16_t* expected;
    };
    const std::vector<Case> cases = {
        { "a stem standing on the baseline", 8, 40, u"", u"ind", u"\u017Find" },
        { "inside a word", 8, 40, u"da", u"ind", u"da\u017Find" },
        { "a stem going under the baseline", 8, 50, u"", u"ind", u"(ind" },
        { "no stem over the small letters", 20, 40, u"", u"ind", u"(ind" },
        { "a word not known with the s", 8, 40, u"", u"ank", u"(ank" },
        { "a word closing the bracket", 8, 40, u"", u"ind)", u"(ind)" },
        { "an e read for a c too", 8, 40, u"", u"ieher", u"\u017Ficher" },
        { "an l read for a second long s", 8, 40, u"", u"alse", u"\u017Fa\u017Fse" },
        { "an a read for an o", 8, 40, u"", u"all", u"\u017Foll" },
        { "a lookalike, the stem going under the baseline", 8, 50, u"", u"ieher", u"(ieher" },
        { "two letters misread", 8, 40, u"", u"iehet", u"(iehet" },
        { "a t known as an f and as an r", 8, 40, u"", u"ate", u"(ate" },
        { "the s joining a compound", 8, 40, u"Zeit", u"punkt", u"Zeit\u017Fpunkt" },
        { "the s opening a compound's later part", 8, 40, u"Zeit", u"atz", u"Zeit\u017Fatz" },
        { "a compound with a lookalike too", 8, 40, u"Zeit", u"punkf", u"Zeit\u017Fpunkt" },
        { "a compound's part under four letters", 8, 40, u"Ab", u"punkt", u"Ab(punkt" },
        { "a compound's later part not known", 8, 40, u"Zeit", u"pank", u"Zeit(pank" },
        { "a compound, the stem going under the baseline", 8, 50, u"Zeit", u"punkt", u"Zeit(punkt" },
    };
    for (const Case& c : cases) {
        Drawn d(160, 60);
        d.ink(10, 50, 20, 40); // the letters, the small letters' rows 20..39
        d.ink(75, 110, 20, 40);
        d.ink(59, 62, c.top, c.bottom);
        std::vector<std::pair<std::u16string, std::array<int, 2>>> chars;
        if (*c.before)
            chars.push_back({ c.before, { 10, 50 } });
        chars.push_back({ u"(", { 55, 66 } });
        chars.push_back({ c.after, { 75, 110 } });
        RnnReading r = reading_of(chars);
        const bool long_s = std::u16string(c.expected).find(u'\u017F') != std::u16string::npos;
        EXPECT_EQ(settle_brackets_read_for_long_s(r, d.img, known), long_s ? 1 : 0) << c.what;
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << c.what;
    }
}

// A long compound of a blackletter book holds several long s read as brackets, doubled or linking
// its parts ("Proze((ausführung(umgebung"): each bracket whose ink is a long s's stem is one where
// the word, every such bracket an s, is a compound of known parts of four letters at least, joined
// directly or by a linking s. A part the lexicon does not know, one under four letters and a
// bracket going under the baseline leave the brackets.
TEST(Marks, BracketsInALongCompoundAreLongS)
{
    const auto known = [](const std::u16string& w) {
        return w == u"Prozess" || w == u"Ausführung" || w == u"Umgebung" || w == u"Klasse" || w == u"Zeit"
            || w == u"Ab" || w == u"Prozessumgebung";
    };
    struct Case {
        const char* what;
        std::vector<const char16_t*> pieces; // the word's letters between its brackets
        bool doubled; // the first bracket is doubled
        int bottom; // the last row of the brackets' stems
        const char16_t* settled; // by settle_brackets_read_for_long_s
    };
    const std::vector<Case> cases = {
        { "a doubled s and a linking one", { u"Proze", u"ausführung", u"umgebung" }, true, 40,
            u"Proze\u017F\u017Fausführung\u017Fumgebung" },
        { "a doubled s ending a part", { u"Proze", u"umgebung" }, true, 40, u"Proze\u017F\u017Fumgebung" },
        { "a part not known", { u"Proze", u"ausfuhrung", u"umgebung" }, true, 40, u"Proze((ausfuhrung(umgebung" },
        { "a part under four letters", { u"Ab", u"zeit", u"umgebung" }, false, 40, u"Ab(zeit(umgebung" },
        { "stems going under the baseline", { u"Proze", u"ausführung", u"umgebung" }, true, 50,
            u"Proze((ausführung(umgebung" },
        { "two parts, a linking s", { u"Klasse", u"zeit" }, false, 40, u"Klasse\u017Fzeit" },
    };
    for (const Case& c : cases) {
        Drawn d(400, 60);
        std::vector<std::pair<std::u16string, std::array<int, 2>>> chars;
        int x = 10;
        for (size_t k = 0; k < c.pieces.size(); ++k) {
            const int brackets = k == 0 ? 0 : (k == 1 && c.doubled ? 2 : 1);
            for (int b = 0; b < brackets; ++b, x += 14) {
                d.ink(x + 4, x + 7, 8, c.bottom);
                chars.push_back({ u"(", { x, x + 11 } });
            }
            d.ink(x, x + 40, 20, 40); // the letters, the small letters' rows 20..39
            chars.push_back({ c.pieces[k], { x, x + 40 } });
            x += 45;
        }
        RnnReading r = reading_of(chars);
        const bool changes = std::u16string(c.settled).find(u'\u017F') != std::u16string::npos;
        EXPECT_EQ(settle_brackets_read_for_long_s(r, d.img, known), changes ? 1 : 0) << c.what;
        EXPECT_EQ(spelled_text(r), std::u16string(c.settled)) << c.what;
    }
}

// A Gothic face's long s stands on the baseline as an l does, told from it by the hook at its top:
// an l whose stem bears a hook reaching right over the small letters, before a letter that
// rises over none, is a long s where the lexicon knows the word so spelled (round) and the line
// writes the long s (as read, or in an s whose ink is a long s's stem), or its sure l's (in words known as read and not with an s) bear no hook; a
// doubled one read "ll" takes both hooks. A square top, a word not known so, a tall letter after
// it (whose ascender the hook could be) and a line with no long s and no plain l, or whose sure l
// is hooked too (a face whose l has such a top), leave it an l; on the sure l's word alone, so
// does a word the lexicon knows as read where the hook may be the next letter's ink (its box
// reaching over it).
TEST(Marks, AnLWithAHookedTopIsALongS)
{
    const auto known = [](const std::u16string& w) {
        return w == u"dase" || w == u"dasb" || w == u"dasse" || w == u"alo" || w == u"dasa"
            || w == u"dala" || w == u"dasi" || w == u"dassi";
    };
    enum Other { LONG_S, ROUND_S, PLAIN_L, HOOKED_L, STEM_S };
    struct Case {
        const char* what;
        int hook; // columns the hook reaches right of the stem (0: a square top)
        const char16_t *after, *expected;
        Other other = LONG_S; // the line's other word: "ſ", "s", or "alo" with a square or hooked l
        int firstHook = -1; // for a doubled letter, the first l's hook (-1: a single l)
        int afterLeft = 82; // where the next letter's box starts (left of 70: the hook is in it)
    };
    const std::vector<Case> cases = {
        { "a hooked top", 5, u"e", u"da\u017Fe" },
        { "a square top", 0, u"e", u"dale" },
        { "a hooked top, not known with an s", 5, u"o", u"dalo" },
        { "a hooked top before a tall letter", 5, u"b", u"dalb" },
        { "a hooked top in a line with no long s", 5, u"e", u"dale", ROUND_S },
        { "a hooked top in a line whose sure l is square", 5, u"e", u"da\u017Fe", PLAIN_L },
        { "a hooked top in a line whose sure l is square, known as read", 5, u"a", u"da\u017Fa", PLAIN_L },
        { "a hook in the next letter's box, in a line whose sure l is square, known as read", 5, u"a", u"dala",
            PLAIN_L, -1, 66 },
        { "a hooked top in a line whose sure l is hooked too", 5, u"e", u"dale", HOOKED_L },
        { "a hooked top in a line whose s's stem shows a long s, known as read", 5, u"a", u"da\u017Fa", STEM_S },
        { "a square top in a line whose sure l is square", 0, u"e", u"dale", PLAIN_L },
        { "two hooked tops", 5, u"e", u"da\u017F\u017Fe", LONG_S, 5 },
        { "two hooked tops in a line whose sure l is square", 5, u"e", u"da\u017F\u017Fe", PLAIN_L, 5 },
        { "a square top before a hooked one", 5, u"e", u"dalle", LONG_S, 0 },
        { "a hooked top before an i, its hook in its own box", 5, u"i", u"da\u017Fi" },
        { "a hook in the i's box", 5, u"i", u"dali", LONG_S, -1, 66 },
        { "two hooked tops before an i", 5, u"i", u"da\u017F\u017Fi", LONG_S, 5 },
    };
    for (const Case& c : cases) {
        Drawn d(220, 60);
        d.ink(10, 50, 20, 40); // "da", the small letters' rows 20..39
        const bool pair = c.firstHook >= 0;
        std::vector<std::pair<std::u16string, std::array<int, 2>>> chars
            = { { u"d", { 10, 30 } }, { u"a", { 31, 50 } } };
        if (pair) {
            // The first stem on 56..58, the second on 66..68: the second's stem lies within a
            // hook's reach of the first, whose hook is its own ink only up to the second's box.
            d.ink(56, 59, 6, 40);
            if (c.firstHook > 0)
                d.ink(59, 59 + c.firstHook, 6, 9);
            chars.push_back({ u"l", { 52, 63 } });
            d.ink(66, 69, 6, 40);
            if (c.hook > 0)
                d.ink(69, 69 + c.hook, 6, 9);
            chars.push_back({ u"l", { 64, 76 } });
        } else {
            d.ink(60, 64, 6, 40); // the stem, rising 14 rows over them
            if (c.hook > 0)
                d.ink(64, 64 + c.hook, 6, 9);
            chars.push_back({ u"l", { 56, 68 } });
        }
        d.ink(84, 110, 20, 40);
        chars.push_back({ c.after, { c.afterLeft, 112 } });
        RnnReading r = reading_of(chars);
        RnnWord other;
        if (c.other == LONG_S || c.other == ROUND_S) {
            add_char(other, c.other == LONG_S ? u"\u017F" : u"s", 126, 134);
        } else {
            // "alo": known as read, not as "aso"; its l's top is the face's. "aso": the s's ink a
            // long s's stem, rising over the small letters and descending under them.
            d.ink(130, 146, 20, 40);
            d.ink(152, 156, 6, c.other == STEM_S ? 50 : 40);
            if (c.other == HOOKED_L)
                d.ink(156, 161, 6, 9);
            d.ink(168, 190, 20, 40);
            add_char(other, u"a", 128, 148), add_char(other, c.other == STEM_S ? u"s" : u"l", 149, 162);
            add_char(other, u"o", 166, 192);
        }
        r.words.push_back(other);
        r.text += u' ';
        r.text += other.text();
        const bool long_s = std::u16string(c.expected).find(u'\u017F') != std::u16string::npos;
        EXPECT_EQ(settle_hooked_long_s(r, d.img, known), long_s ? 1 : 0) << c.what;
        EXPECT_EQ(r.words[0].text(), std::u16string(c.expected)) << c.what;
    }
}

// A line that shows neither a long s nor a sure l leaves its hooked l's to the page: an l before a
// letter that rises over none or a t, its own ink hooked (up to the next letter's box), in a word
// the lexicon knows with an s there, is one, as its word and its place in the word's text. A square
// top, a hook in the next letter's box, a tall letter after it and a word not known so are none.
TEST(Marks, AHookedLOnALineThatShowsNoLongSIsLeftToThePage)
{
    const auto known = [](const std::u16string& w) { return w == u"dase" || w == u"dasb" || w == u"dast"; };
    struct Case {
        const char* what;
        int hook; // columns the hook reaches right of the stem (0: a square top)
        const char16_t* after;
        bool left; // the l is left to the page
        int afterLeft = 82; // where the next letter's box starts (left of 70: the hook is in it)
        bool joined = false; // the l read in one character with the a before it
    };
    const std::vector<Case> cases = {
        { "a hooked top", 5, u"e", true },
        { "a hook short of a sixth of the small letters' height by a pixel's part", 3, u"e", true },
        { "a top reaching two columns over its stem", 2, u"e", false },
        { "a hooked top read with the letter before it", 5, u"e", true, 82, true },
        { "a square top read with the letter before it", 0, u"e", false, 82, true },
        { "a square top", 0, u"e", false },
        { "a hook in the next letter's box", 5, u"e", false, 66 },
        { "a hooked top before a tall letter", 5, u"b", false },
        { "a hooked top, not known with an s", 5, u"o", false },
        { "a hooked top before a t", 5, u"t", true },
        { "a hooked top read with the letter before it, before a t", 5, u"t", true, 82, true },
        { "a hook in the box of a t after it", 5, u"t", false, 66 },
    };
    for (const Case& c : cases) {
        Drawn d(160, 60);
        d.ink(10, 50, 20, 40); // "da", the small letters' rows 20..39
        d.ink(60, 64, 6, 40); // the stem, rising 14 rows over them
        if (c.hook > 0)
            d.ink(64, 64 + c.hook, 6, 9);
        d.ink(84, 110, 20, 40);
        if (std::u16string(c.after) == u"t")
            d.ink(86, 90, 16, 20); // the t's top, rising a little
        RnnReading r = c.joined
            ? reading_of({ { u"d", { 10, 30 } }, { u"al", { 31, 68 } }, { c.after, { c.afterLeft, 112 } } })
            : reading_of(
                { { u"d", { 10, 30 } }, { u"a", { 31, 50 } }, { u"l", { 56, 68 } }, { c.after, { c.afterLeft, 112 } } });
        RnnWord other; // a word before it, so that the place counts in the reading's words
        add_char(other, u"o", 120, 140);
        r.words.insert(r.words.begin(), other);
        d.ink(120, 140, 20, 40);
        const std::vector<HookedL> left = hooked_ls_left_to_the_page(r, d.img, known);
        ASSERT_EQ(left.size(), c.left ? 1u : 0u) << c.what;
        if (c.left) {
            EXPECT_TRUE(left[0].word == 1 && left[0].at == 2) << c.what;
        }
        EXPECT_EQ(settle_hooked_long_s(r, d.img, known), 0) << c.what; // the line alone tells none
    }
}

TEST(Marks, ARaisedStemAfterAWordIsTheDigitOne)
{
    // The small letters fill rows 20..39: a raised one's stem stands on rows 4..21 after the
    // word, an apostrophe's wedge is half as tall.
    struct Case {
        const char* what;
        std::u16string before, read;
        int x0, x1, y0, y1; // the mark's ink [x0, x1) x [y0, y1)
        std::u16string expected;
    };
    const std::vector<Case> cases = {
        { "a raised one after a period", u".", u"'", 60, 64, 2, 19, u"1" },
        { "a raised one read as a closing quote", u"e", u"\u2019", 60, 64, 2, 19, u"1" },
        { "an apostrophe", u"e", u"'", 60, 64, 8, 18, u"'" },
        { "a quote as wide as tall", u"e", u"\u2019", 58, 70, 6, 18, u"\u2019" },
        { "a stem down into the letters", u".", u"'", 60, 64, 2, 35, u"'" },
        { "after a digit", u"4", u"'", 60, 64, 2, 19, u"'" },
        { "a raised one read as an asterisk", u".", u"*", 60, 64, 2, 19, u"1" },
        { "a heavy one, its foot's serifs two thirds as wide as it is tall", u".", u"*", 58, 69, 2, 19, u"1" },
        { "an asterisk as tall as a raised one, wider", u".", u"*", 56, 70, 2, 19, u"*" },
    };
    for (const Case& c : cases) {
        Drawn d(120, 60);
        d.ink(10, 50, 20, 40); // the word's letters
        if (c.before == u".")
            d.ink(52, 56, 36, 40);
        d.ink(c.x0, c.x1, c.y0, c.y1);
        RnnReading r = reading_of({ { u"a", { 10, 50 } }, { c.before, { 51, 56 } }, { c.read, { 57, 71 } } });
        settle_raised_ones(r, d.img);
        EXPECT_EQ(r.words[0].chars[2].text, c.expected) << c.what;
        EXPECT_EQ(spelled_text(r), u"a" + c.before + c.expected) << c.what;
    }
}

// A note's figure raised after a word, before its period, that the classic engine read as the
// figure: the reader's mark over it, or its passing over it, gives way only where the ink stands
// as tall as a figure above the small letters' middle.
TEST(Marks, AClassicRaisedFigureIsKeptWhereTheImageHoldsOne)
{
    // The small letters fill rows 20..39; a raised figure stands on rows 4..19, a quote's tick
    // on 8..17.
    struct Case {
        const char* what;
        std::u16string read; // the reader's character over the mark (none: passed over)
        int y0, y1;          // the mark's ink rows [y0, y1) (y1 <= y0: none)
        std::u16string expected;
    };
    const std::vector<Case> cases = {
        { "a figure read as a quote", u"'", 4, 20, u"wor2." },
        { "a figure read as a degree sign", u"\u00B0", 4, 20, u"wor2." },
        { "a figure passed over", u"", 4, 20, u"wor2." },
        { "a blurred figure read as a hyphen", u"-", 4, 20, u"wor2." },
        { "a blurred figure read as a closing angle", u">", 4, 20, u"wor2." },
        { "a hyphen's bar in the letters' middle", u"-", 28, 31, u"wor-." },
        { "a quote's tick", u"'", 8, 18, u"wor'." },
        { "a tick passed over", u"", 8, 18, u"wor." },
        { "no ink at all", u"", 0, 0, u"wor." },
        { "ink reaching down into the letters", u"'", 4, 32, u"wor'." },
    };
    for (const Case& c : cases) {
        Drawn d(120, 60);
        d.ink(10, 50, 20, 40); // the word's letters
        d.ink(64, 68, 36, 40); // its period
        if (c.y1 > c.y0)
            d.ink(54, 59, c.y0, c.y1);
        std::vector<std::pair<std::u16string, std::array<int, 2>>> chars = { { u"wor", { 10, 50 } } };
        if (!c.read.empty())
            chars.push_back({ c.read, { 52, 61 } });
        chars.push_back({ u".", { 62, 69 } });
        RnnReading r = reading_of(chars);
        keep_classic_raised_figures(r, u"wor2.", &d.img);
        EXPECT_EQ(spelled_text(r), c.expected) << c.what;
    }
}

// A note's period under its raised figure, which the reader took for a comma or a question mark
// (the figure's foot over it), is the classic period where the image holds the raised figure.
TEST(Marks, APeriodUnderARaisedFigureIsTheClassicPeriod)
{
    // The small letters fill rows 20..39, the figure's ink rows y0..y1, the period rows 36..39.
    struct Case {
        const char* what;
        std::u16string figure, mark; // the reader's characters over the figure and the period
        int y0, y1;
        std::u16string expected;
    };
    const std::vector<Case> cases = {
        { "a raised 2 over its period read as a question mark", u"2", u"?", 4, 20, u"wor2." },
        { "the period read as a comma", u"2", u",", 4, 20, u"wor2." },
        { "the figure read as an angle, the period as a comma", u">", u",", 4, 20, u"wor2." },
        { "a figure of the letters' height", u"2", u"?", 20, 40, u"wor2?" },
        { "no figure's ink", u"2", u"?", 0, 0, u"wor2?" },
    };
    for (const Case& c : cases) {
        Drawn d(120, 60);
        d.ink(10, 50, 20, 40);
        d.ink(64, 68, 36, 40);
        if (c.y1 > c.y0)
            d.ink(54, 59, c.y0, c.y1);
        RnnReading r = reading_of({ { u"wor", { 10, 50 } }, { c.figure, { 52, 61 } }, { c.mark, { 62, 69 } } });
        keep_classic_raised_figures(r, u"wor2.", &d.img);
        EXPECT_EQ(spelled_text(r), c.expected) << c.what;
    }
}

// A figure raised after a unit's symbol or a number is its power, written as the superscript
// figure wherever the image holds it; a figure of the letters' height stays as read.
TEST(Marks, ARaisedFigureAfterAUnitOrANumberIsItsPower)
{
    // The letters (or figures) fill rows 20..39, the raised figure's ink rows y0..y1.
    struct Case {
        const char* what;
        std::u16string word, read, classic; // read: the reader's character after the word
        int y0, y1;
        std::u16string expected;
    };
    const std::vector<Case> cases = {
        { "a unit's power read as a degree sign", u"km", u"\u00B0", u"km2", 4, 20, u"km\u00B2" },
        { "a unit's power read as the figure", u"km", u"2", u"km2", 4, 20, u"km\u00B2" },
        { "a unit's power passed over", u"m", u"", u"m2", 4, 20, u"m\u00B2" },
        { "a number's power", u"10", u"'", u"103", 4, 20, u"10\u00B3" },
        { "a figure of the number's height", u"10", u"3", u"103", 20, 40, u"103" },
        { "a prime's tick", u"10", u"'", u"103", 8, 18, u"10'" },
        { "a short word's note before a period", u"is", u"\u00B0", u"is5.", 4, 20, u"is5." },
        { "a unit's figure before a period: a note's", u"km", u"\u00B0", u"km2.", 4, 20, u"km2." },
    };
    for (const Case& c : cases) {
        Drawn d(120, 60);
        d.ink(10, 50, 20, 40);
        d.ink(54, 59, c.y0, c.y1);
        std::vector<std::pair<std::u16string, std::array<int, 2>>> chars = { { c.word, { 10, 50 } } };
        if (!c.read.empty())
            chars.push_back({ c.read, { 52, 61 } });
        if (c.classic.back() == u'.') {
            d.ink(64, 68, 36, 40);
            chars.push_back({ u".", { 62, 69 } });
        }
        RnnReading r = reading_of(chars);
        keep_classic_raised_figures(r, c.classic, &d.img);
        EXPECT_EQ(spelled_text(r), c.expected) << c.what;
    }
}

namespace
{

// Reads every picture as one word of `text`, each character `proba` sure, and keeps the pictures.
class FigureReader : public LineReader
{
public:
    FigureReader(std::u16string text, double proba) : text_(std::move(text)), proba_(proba) {}
    int read(const LineImage& image, RnnReading& out) override
    {
        pictures.push_back(image);
        out = RnnReading();
        out.has_line = true;
        RnnWord w;
        for (char16_t c : text_)
            w.chars.push_back({ std::u16string(1, c), { 0, image.width - 1, 0, image.height - 1 }, proba_ });
        out.words.push_back(w);
        out.text = text_;
        out.mean_proba = out.min_proba = proba_;
        return 0;
    }
    std::unique_ptr<LineReader> clone() override { return std::make_unique<FigureReader>(text_, proba_); }
    std::vector<LineImage> pictures;

private:
    std::u16string text_;
    double proba_;
};

} // namespace

// A raised figure the reader read as a mark, or passed over, that the classic engine did not
// read either: the figure's ink read alone, at its own size, gives it where the reader is sure.
TEST(Marks, ARaisedFigureIsReadAloneWhereTheLineReadingLostIt)
{
    // The small letters fill rows 20..39; the mark's ink stands on rows y0..y1 after the word.
    struct Case {
        const char* what;
        std::u16string word, read, tail; // the reader's word, its mark (none: passed over) and its end
        int y0, y1;
        std::u16string alone; // what the figure reads as alone
        double proba;
        std::u16string expected;
    };
    const std::vector<Case> cases = {
        { "a note read as a degree sign", u"wer", u"\u00B0", u".", 4, 20, u"8", 0.9, u"wer8." },
        { "a note passed over", u"wer", u"", u".", 4, 20, u"7", 0.9, u"wer7." },
        { "a note at the word's end", u"wer", u"&", u"", 4, 20, u"8", 0.9, u"wer8" },
        { "a unit's power", u"km", u"'", u"", 4, 20, u"2", 0.9, u"km\u00B2" },
        { "read alone unsurely", u"wer", u"\u00B0", u".", 4, 20, u"8", 0.3, u"wer\u00B0." },
        { "read alone as no figure", u"wer", u"'", u".", 4, 20, u"'", 0.9, u"wer'." },
        { "read alone as two figures", u"wer", u"'", u".", 4, 20, u"18", 0.9, u"wer'." },
        { "a quote's tick, not read alone", u"wer", u"'", u".", 8, 18, u"1", 0.9, u"wer'." },
        { "nothing raised", u"wer", u"", u".", 0, 0, u"1", 0.9, u"wer." },
        { "a two-letter word's note before a period", u"is", u"\u00B0", u".", 4, 20, u"5", 0.9, u"is5." },
        { "a figure after a word of marks", u"--", u"'", u".", 4, 20, u"5", 0.9, u"--'." },
        { "a bracket the reader read for the figure", u"wer", u")", u".", 4, 20, u"1", 0.9, u"wer1." },
        { "a bracket closing the word's own", u"(wer", u")", u".", 4, 20, u"1", 0.9, u"(wer)1." },
        { "a quote closing the word's own", u"\u201Dwer", u"\u201D", u"", 4, 20, u"2", 0.9, u"\u201Dwer\u201D" },
    };
    for (const Case& c : cases) {
        Drawn d(120, 60);
        d.ink(10, 50, 20, 40);
        if (c.y1 > c.y0)
            d.ink(54, 59, c.y0, c.y1);
        std::vector<std::pair<std::u16string, std::array<int, 2>>> chars = { { c.word, { 10, 50 } } };
        if (!c.read.empty())
            chars.push_back({ c.read, { 52, 61 } });
        if (!c.tail.empty()) {
            d.ink(64, 68, 36, 40);
            chars.push_back({ c.tail, { 62, 69 } });
        }
        RnnReading r = reading_of(chars);
        FigureReader reader(c.alone, c.proba);
        read_raised_figures_alone(r, d.img, reader);
        EXPECT_EQ(spelled_text(r), c.expected) << c.what;
        // The picture read is the figure's ink with paper around it, not the line.
        for (const LineImage& p : reader.pictures)
            EXPECT_TRUE(p.width < 20 && p.height < 30) << c.what << ": " << p.width << "x" << p.height;
    }
}

// A formula's lowered figure the reader passed over between its capitals, read alone.
TEST(Marks, ALoweredFigureBetweenAFormulasCapitalsIsReadAlone)
{
    // The capitals fill rows 20..39; the lowered ink rows y0..y1 between them.
    struct Case {
        const char* what;
        std::u16string first, second;
        int y0, y1;
        std::u16string alone;
        std::u16string expected;
        std::u16string look = u""; // what the reader read the figure as (none: passed over)
    };
    const std::vector<Case> cases = {
        { "a lowered two", u"H", u"O", 28, 45, u"2", u"H\u2082O" },
        { "a comma's size", u"H", u"O", 37, 45, u"2", u"HO" },
        { "ink up to the capitals' top", u"H", u"O", 21, 45, u"2", u"HO" },
        { "no figure read alone", u"H", u"O", 28, 45, u",", u"HO" },
        { "small letters: a word", u"h", u"o", 28, 45, u"2", u"ho" },
        { "a face's subscript on the line", u"H", u"O", 25, 40, u"2", u"H\u2082O" },
        { "on the line, a letter's height", u"H", u"O", 22, 40, u"2", u"HO" },
        { "small, clear of the line", u"H", u"O", 25, 37, u"2", u"HO" },
        { "a lowered two read as a comma", u"H", u"O", 28, 45, u"2", u"H\u2082O", u"," },
        { "on the line, read as a period", u"H", u"O", 25, 40, u"2", u"H\u2082O", u"." },
        { "a comma between capitals", u"H", u"O", 37, 45, u"2", u"H,O", u"," },
        { "a comma between small letters", u"h", u"o", 28, 45, u"2", u"h,o", u"," },
    };
    for (const Case& c : cases) {
        Drawn d(120, 60);
        d.ink(10, 28, 20, 40);
        d.ink(38, 56, 20, 40);
        d.ink(31, 35, c.y0, c.y1);
        RnnReading r = c.look.empty()
            ? reading_of({ { c.first, { 10, 29 } }, { c.second, { 36, 56 } } })
            : reading_of({ { c.first, { 10, 29 } }, { c.look, { 30, 35 } }, { c.second, { 36, 56 } } });
        FigureReader reader(c.alone, 0.9);
        read_raised_figures_alone(r, d.img, reader);
        EXPECT_EQ(spelled_text(r), c.expected) << c.what;
    }
}

// A classic word ending in a power's figure that stands raised: the figure is the superscript.
TEST(Marks, AClassicPowersRaisedFigureIsTheSuperscript)
{
    // The small letters of a word fill rows 20..39; the figures before the last rows 12..39.
    struct Case {
        const char* what;
        std::u16string first, second, last;
        int y0, y1;         // the last figure's rows
        bool secondRaised;  // the figure before it raised too
        std::u16string expected;
    };
    const std::vector<Case> cases = {
        { "a number's power", u"1", u"0", u"3", 6, 20, false, u"10\u00B3" },
        { "a unit's power", u"k", u"m", u"2", 6, 20, false, u"km\u00B2" },
        { "the figure on the line", u"1", u"0", u"3", 12, 40, false, u"103" },
        { "a number raised whole", u"1", u"2", u"3", 6, 20, true, u"123" },
        { "after a bracket: no power", u"1", u")", u"3", 6, 20, false, u"1)3" },
        { "no figure 1 to 9", u"1", u"0", u"0", 6, 20, false, u"100" },
    };
    for (const Case& c : cases) {
        Drawn d(160, 60);
        d.ink(70, 150, 20, 40); // the line's small letters
        d.ink(10, 16, 12, 40);
        if (c.secondRaised)
            d.ink(22, 28, 6, 20);
        else
            d.ink(22, 28, 12, 40);
        d.ink(34, 40, c.y0, c.y1);
        RnnReading r = reading_of({ { c.first, { 9, 17 } }, { c.second, { 21, 29 } }, { c.last, { 33, 41 } } });
        settle_classic_raised_powers(r, d.img);
        EXPECT_EQ(spelled_text(r), c.expected) << c.what;
    }
}

// A footnote's line opens with its raised number standing alone before the first word.
TEST(Marks, ARaisedStemOpeningALineIsTheDigitOne)
{
    struct Case {
        const char* what;
        std::u16string read;
        int x0, x1, y0, y1; // the mark's ink [x0, x1) x [y0, y1)
        bool first;         // the reading's first word
        std::u16string expected;
    };
    const std::vector<Case> cases = {
        { "read as an asterisk", u"*", 12, 16, 2, 19, true, u"1" },
        { "read as an apostrophe", u"'", 12, 16, 2, 19, true, u"1" },
        { "an asterisk as tall as a raised one, wider", u"*", 6, 20, 2, 19, true, u"*" },
        { "an apostrophe's wedge", u"'", 12, 16, 8, 18, true, u"'" },
        { "a lone mark between words", u"*", 12, 16, 2, 19, false, u"*" },
    };
    for (const Case& c : cases) {
        Drawn d(160, 60);
        d.ink(c.x0, c.x1, c.y0, c.y1);
        d.ink(40, 80, 20, 40); // the words' letters
        d.ink(100, 140, 20, 40);
        RnnReading r;
        r.has_line = true;
        RnnWord mark, before, after;
        mark.chars = { { c.read, { 6, 22, 0, 60 }, 1 } };
        before.chars = { { u"Exit", { 100, 140, 0, 60 }, 1 } };
        after.chars = { { u"Avsluta", { 40, 80, 0, 60 }, 1 } };
        if (c.first)
            r.words = { mark, after };
        else
            r.words = { before, mark, after }; // the boxes' order does not matter here
        spell_from_words(r);
        settle_raised_ones(r, d.img);
        EXPECT_EQ(r.words[c.first ? 0 : 1].chars[0].text, c.expected) << c.what;
    }
}

namespace
{

// A picture drawn row by row, '#' for ink.
LineImage picture_of(const std::vector<std::string>& rows)
{
    LineImage img;
    img.height = int(rows.size());
    img.width = rows.empty() ? 0 : int(rows[0].size());
    img.bytes_per_row = (img.width + 7) / 8;
    img.bits.assign(size_t(img.bytes_per_row) * size_t(img.height), 0);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width && x < int(rows[size_t(y)].size()); ++x)
            if (rows[size_t(y)][size_t(x)] == '#')
                img.bits[size_t(y) * size_t(img.bytes_per_row) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    return img;
}

} // namespace

// The ink of a classic blob read as a quote, cut from the page: ticks that lean (a geometric
// face's slanted bars, a head with its tail swept aside either way up) curl, their heavier half
// telling the side; upright bars and wedges narrowing down their middle, ticks curling apart and
// untold shapes stay straight (0).
TEST(Marks, AQuoteBlobCurlsFromTheLeanOfItsTicks)
{
    struct Case {
        const char* what;
        bool doubled;
        std::vector<std::string> rows;
        char16_t curl;
    };
    const std::vector<Case> cases = {
        { "two bars slanting right (a closing double of a geometric face)", true,
            { "....####....####", "....####....###.", "...####....####.", "...####....####.", "...###....####..",
                "..####....####..", "..###....####...", ".####....####...", ".###....####....", "####....####...." },
            u'\u201D' },
        { "two bars slanting left (its opening double)", true,
            { "####....####....", ".###....####....", ".####....####...", "..###....####...", "..####....####..",
                "...###....####..", "...####....####.", "...####....####.", "....####....###.", "....####....####" },
            u'\u201C' },
        { "two heads above, tails down on the left", true,
            { "..###...###", ".####..####", ".####..####", "..###...###", "..##....##.", ".##....##..", "##....##..." },
            u'\u201D' },
        { "two heads below, tails up on the right", true,
            { "...##....##", "..##....##.", ".##....##..", "###...###..", "####..####.", "####..####.", "####..####.",
                ".##....##.." },
            u'\u201C' },
        { "one head above read as a single tick", false, { ".###", "####", "####", ".###", "..##", ".##.", "##..", "#..." },
            u'\u2019' },
        { "two ticks read as one", false,
            { "..###...###", ".####..####", ".####..####", "..###...###", "..##....##.", ".##....##..", "##....##..." },
            u'\u201D' },
        { "upright heads above, tails drawn in from the right (a serif face's closing double)", true,
            { ".###.....####.", "#####....#####", "#####....#####", ".####.....####", "...##.......##",
                "...##.......##", "..##.......##.", ".##.......##..", ".#........#..." },
            u'\u201D' },
        { "upright heads below, tails drawn in from the left (a sans face's opening double)", true,
            { "...#.........", ".###......###", ".###.....###.", "###......###.", "###.....###..", "##......##...",
                "###.....###..", "####....#####", "#####...#####", "#####...#####", "####....#####",
                "####....#####", ".##.......#.." },
            u'\u201C' },
        { "upright heads above, tails drawn in from the left", true,
            { ".###.....###.", "#####...#####", "#####...#####", "####.....####", "##.......##..", "##.......##..",
                ".##.......##.", "..##.......##", "...#........#" },
            0 },
        { "a square head, a thin neck, a tail turned left as wide as the neck's ink (a sans face's apostrophe)",
            false,
            { "####.", "####.", "####.", "####.", "####.", ".###.", "..##.", "..##.", "..##.", ".###.", "###..",
                "###.." },
            u'\u2019' },
        { "a square head, a neck, a tail turned right below it (its opening quote)", false,
            { "..###", "..###", "..###", ".###.", ".##..", ".##..", ".##..", ".###.", ".####", ".####", ".####",
                ".####" },
            u'\u2018' },
        { "a neck over a tail standing under the head (a wedge thinned by the scan)", false,
            { "####", "####", "####", "####", ".##.", ".#..", ".##.", ".##." }, 0 },
        { "two upright wedges (typewriter)", true,
            { "####..####", "####..####", ".##....##.", ".##....##.", ".##....##.", ".#......#." }, 0 },
        { "two upright bars", true, { "##..##", "##..##", "##..##", "##..##", "##..##" }, 0 },
        { "one curled, one upright", true,
            { "..###..###", ".####..###", ".####..###", "..###..###", "..##....#.", ".##.....#.", "##......#." }, 0 },
        { "ticks curling apart", true,
            { "..###.##..", ".####..##.", ".####..###", "..###.####", "..##..####", ".##....###" }, 0 },
        { "too few rows to tell", true, { "##.##", "##.##" }, 0 },
        { "three pieces", true, { "#.#.#", "#.#.#", "#.#.#", "#.#.#" }, 0 },
        { "no ink", true, { "....", "....", "...." }, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(int(curly_quote_of_mark(picture_of(c.rows), c.doubled)), int(c.curl)) << c.what;
}

// On a skewed line the small letters' rows drift along it: a raised one at its end is measured
// against the rows at its place, not the whole line's, which spread over the drift.
TEST(Marks, ARaisedStemAtASkewedLinesEndIsTheDigitOne)
{
    struct Case {
        const char* what;
        int drift; // rows the small letters sink from the line's start to its end
        int y0, y1; // the mark's rows [y0, y1), over the last word's letters at rows 20..39
        std::u16string expected;
    };
    const std::vector<Case> cases = {
        { "a raised one at a skewed line's end", 10, 2, 19, u"1" },
        { "an apostrophe there", 10, 10, 19, u"'" },
        { "a raised one on a level line", 0, 2, 19, u"1" },
    };
    for (const Case& c : cases) {
        Drawn d(240, 60);
        const int lefts[] = { 10, 70, 120, 180 }, rights[] = { 50, 110, 160, 215 };
        std::vector<std::pair<std::u16string, std::array<int, 2>>> chars;
        for (int k = 0; k < 4; ++k) {
            const int sink = c.drift * (3 - k) / 3; // the last word's letters at rows 20..39
            d.ink(lefts[k], rights[k], 20 - sink, 40 - sink);
            chars.push_back({ u"a", { lefts[k], rights[k] } });
        }
        d.ink(217, 221, 36, 40); // the period
        d.ink(224, 228, c.y0, c.y1);
        chars.push_back({ u".", { 216, 222 } });
        chars.push_back({ u"'", { 223, 230 } });
        RnnReading r = reading_of(chars);
        settle_raised_ones(r, d.img);
        EXPECT_EQ(r.words.back().chars.back().text, c.expected) << c.what;
    }
}

// A footnote opens with its raised number: the reading's first character, read as a tick alone or
// into the first word before its letters, whose ink is the raised stem, is the digit one, a word
// of its own. An apostrophe there, half as tall, and a tick before digits stay.
TEST(Marks, ARaisedStemOpeningTheReadingIsTheDigitOne)
{
    struct Case {
        const char* what;
        std::u16string tick; // what the reader read
        bool own_word; // the tick read as a word of its own
        std::u16string after; // the first letter after the tick
        int y0; // the top row of the tick's ink, which ends on row 19
        std::u16string expected;
    };
    const std::vector<Case> cases = {
        { "a raised one read as a word of its own", u"'", true, u"L", 2, u"1 La" },
        { "a raised one read into the first word", u"'", false, u"N", 2, u"1 Na" },
        { "a raised one read as a closing quote", u"\u2019", true, u"L", 2, u"1 La" },
        { "an apostrophe of its own", u"'", true, u"L", 10, u"' La" },
        { "an apostrophe opening the word", u"'", false, u"N", 10, u"'Na" },
        { "a raised stem before a digit", u"'", false, u"4", 2, u"'4a" },
    };
    for (const Case& c : cases) {
        Drawn d(120, 60);
        d.ink(4, 8, c.y0, 19);
        d.ink(20, 26, 8, 40); // the first letter, a capital's stem
        d.ink(32, 70, 20, 40); // the small letters' rows 20..39
        const std::u16string& tick = c.tick;
        RnnReading r;
        if (c.own_word) {
            const RnnReading one = reading_of({ { tick, { 2, 10 } } });
            const RnnReading word = reading_of({ { c.after, { 18, 28 } }, { u"a", { 30, 70 } } });
            r.words = { one.words[0], word.words[0] };
            r.text = one.text + u" " + word.text;
        } else {
            r = reading_of({ { tick, { 2, 10 } }, { c.after, { 18, 28 } }, { u"a", { 30, 70 } } });
            r.words[0].box = { 2, 70, 0, 60 };
        }
        r.has_line = true;
        const bool one = c.expected.front() == u'1';
        EXPECT_EQ(settle_raised_ones(r, d.img), one ? 1 : 0) << c.what;
        EXPECT_EQ(spelled_text(r), c.expected) << c.what;
        if (one) {
            ASSERT_EQ(r.words.size(), 2u) << c.what;
            EXPECT_EQ(r.words[0].chars.size(), 1u) << c.what;
        }
        if (one && !c.own_word) { // the one's word is the one's box, the word after it begins at its letter
            EXPECT_EQ(r.words[0].box.left, 2) << c.what;
            EXPECT_EQ(r.words[0].box.right, 10) << c.what;
            EXPECT_EQ(r.words[1].box.left, 18) << c.what;
        }
    }
}

// A capital I opening a line, read as a one, a bracket or a bar before a short word it opens (It,
// Il) or alone before a word of small letters (I de): its ink, a plain stem as tall as a capital
// on the baseline, makes it the I. A one's flag, a bracket's bars, a bar's descent keep it; so do
// a list number, a figure's unit or ordinal, a figure after it, and no ink.
TEST(Marks, APlainStemOpeningTheLineReadAsAOneIsTheCapitalI)
{
    enum Shape { STEM, SERIF_STEM, LEANING_STEM, FLAGGED, BRACKET, DESCENDING, NO_INK };
    struct Case {
        const char* what;
        Shape shape;
        std::u16string first; // what the reader read for the stem
        std::u16string tail; // the rest of the first word ("" for the stem alone)
        std::u16string next; // the next word
        std::u16string expected;
        int language = common::SWEDISH; // the reader's
    };
    const std::vector<Case> cases = {
        { "a plain stem alone before a small word", STEM, u"1", u"", u"de", u"I de" },
        { "a plain stem alone where I alone is no word", STEM, u"1", u"", u"exactamente", u"1 exactamente",
            common::SPANISH },
        { "a plain stem before t where I alone is no word", STEM, u"1", u"t", u"is", u"It is", common::SPANISH },
        { "a plain stem read as a bracket before t", STEM, u"[", u"t", u"is", u"It is" },
        { "a serif stem before l", SERIF_STEM, u"1", u"l", u"numero", u"Il numero" },
        { "a leaning serif stem (italic) before t", LEANING_STEM, u"[", u"t", u"is", u"It is" },
        { "a bar's plain stem before a comma", STEM, u"|", u"t,", u"is", u"It, is" },
        { "a one's flag", FLAGGED, u"1", u"", u"de", u"1 de" },
        { "a one's flag before l", FLAGGED, u"1", u"l", u"numero", u"1l numero" },
        { "a bracket's bars", BRACKET, u"[", u"t", u"is", u"[t is" },
        { "a bar hanging below the baseline", DESCENDING, u"|", u"t", u"is", u"|t is" },
        { "a list number", STEM, u"1", u".", u"de", u"1. de" },
        { "an ordinal", STEM, u"1", u"st", u"de", u"1st de" },
        { "a figure's unit, one letter", STEM, u"1", u"", u"x", u"1 x" },
        { "a figure after it", STEM, u"1", u"", u"25", u"1 25" },
        { "a short word before a figure", STEM, u"1", u"n", u"25", u"1n 25" },
        { "no ink", NO_INK, u"1", u"", u"de", u"1 de" },
    };
    for (const Case& c : cases) {
        Drawn d(120, 60);
        switch (c.shape) { // the stem in columns 6..9, rows 8..39 (a capital's height on the baseline)
        case STEM:
            d.ink(6, 10, 8, 40);
            break;
        case SERIF_STEM:
            d.ink(6, 10, 8, 40), d.ink(3, 13, 8, 10), d.ink(3, 13, 38, 40);
            break;
        case LEANING_STEM:
            for (int y = 8; y < 40; ++y)
                d.ink(5 + (39 - y) / 5, 9 + (39 - y) / 5, y, y + 1);
            d.ink(8, 18, 8, 10), d.ink(2, 12, 38, 40);
            break;
        case FLAGGED:
            d.ink(6, 10, 8, 40), d.ink(1, 6, 8, 13);
            break;
        case BRACKET:
            d.ink(6, 10, 8, 40), d.ink(10, 15, 8, 11), d.ink(10, 15, 37, 40);
            break;
        case DESCENDING:
            d.ink(6, 10, 8, 50);
            break;
        case NO_INK:
            break;
        }
        if (!c.tail.empty())
            d.letter(20, 28, 20, 40);
        d.letter(40, 60, 20, 40), d.letter(64, 84, 20, 40); // the small letters' rows 20..39
        RnnReading first = reading_of({ { c.first, { 2, 14 } } });
        if (!c.tail.empty())
            first = reading_of({ { c.first, { 2, 14 } }, { c.tail, { 18, 30 } } });
        const RnnReading next = reading_of({ { c.next, { 40, 84 } } });
        RnnReading r;
        r.has_line = true;
        r.language = c.language;
        r.words = { first.words[0], next.words[0] };
        r.text = first.text + u" " + next.text;
        const bool capital = c.expected.front() == u'I';
        EXPECT_EQ(settle_opening_capital_i(r, d.img), capital ? 1 : 0) << c.what;
        EXPECT_EQ(spelled_text(r), c.expected) << c.what;
    }
    // A box reaching out of the picture is read within it.
    Drawn d(40, 60);
    d.ink(36, 40, 8, 40), d.letter(4, 24, 20, 40);
    RnnReading r = reading_of({ { u"1", { 30, 90 } }, { u"t", { 92, 99 } } });
    EXPECT_EQ(settle_opening_capital_i(r, d.img), 1);
    EXPECT_EQ(spelled_text(r), u"It");
}

// A small marked letter the classic reading put back over the reader's bare one stays marked only
// where ink rises over the small letters in its box's middle.
TEST(Marks, AClassicMarkWithoutInkAboveItsLetterGoes)
{
    struct Case {
        const char* what;
        std::u16string read, kept; // the reader's letter, the one the classic reading put back
        std::array<int, 4> mark;   // x0, x1, y0, y1 of ink above the letter (x1 <= x0: none)
        std::u16string expected;
    };
    const std::vector<Case> cases = {
        { "a single-storey a read as ä", u"a", u"\u00E4", { 0, 0, 0, 0 }, u"a" },
        { "a single-storey a read as à", u"a", u"\u00E0", { 0, 0, 0, 0 }, u"a" },
        { "an ä with its dots", u"a", u"\u00E4", { 54, 58, 12, 16 }, u"\u00E4" },
        { "an é with its accent", u"e", u"\u00E9", { 55, 60, 10, 17 }, u"\u00E9" },
        { "an å whose ring is joined", u"a", u"\u00E5", { 0, 0, 0, 0 }, u"\u00E5" },
        { "a ç, its mark below", u"c", u"\u00E7", { 0, 0, 0, 0 }, u"\u00E7" },
        { "an accent blurred into its letter", u"e", u"\u00E8", { 55, 60, 10, 21 }, u"\u00E8" },
        { "a round letter's overshoot is no mark", u"a", u"\u00E0", { 52, 64, 18, 20 }, u"a" },
        { "a neighbour's ascender at the box's edge", u"a", u"\u00E0", { 65, 66, 4, 20 }, u"a" },
        { "a capital keeps its mark", u"E", u"\u00C8", { 0, 0, 0, 0 }, u"\u00C8" },
        { "the reader's own other letter", u"o", u"\u00E4", { 0, 0, 0, 0 }, u"\u00E4" },
    };
    for (const Case& c : cases) {
        Drawn d(120, 60);
        d.ink(10, 45, 20, 40); // the letters before and after
        d.ink(50, 66, 20, 40);
        d.ink(75, 110, 20, 40);
        if (c.mark[1] > c.mark[0])
            d.ink(c.mark[0], c.mark[1], c.mark[2], c.mark[3]);
        const RnnReading read = reading_of({ { u"o", { 10, 45 } }, { c.read, { 50, 66 } }, { u"n", { 75, 110 } } });
        RnnReading r = reading_of({ { u"o", { 10, 45 } }, { c.kept, { 50, 66 } }, { u"n", { 75, 110 } } });
        drop_marks_without_ink(r, read, d.img);
        EXPECT_EQ(r.words[0].chars[1].text, c.expected) << c.what;
        EXPECT_EQ(spelled_text(r), u"o" + c.expected + u"n") << c.what;
    }
}

// The small letters' top is told by the reading's short letters, not by the line's core: in a
// line of capitals the core is the capitals' rows, and an accent standing at their height is
// over the small letters all the same.
TEST(Marks, ASmallLettersMarkIsMeasuredAgainstTheShortLetters)
{
    struct Case {
        const char* what;
        std::u16string before, after; // the letters beside the marked one
        std::u16string expected;
    };
    const std::vector<Case> cases = {
        { "beside capitals, short letters after it", u"E", u"nu", u"\u00E8" },
        { "beside capitals alone: no top to measure", u"E", u"EE", u"\u00E8" },
    };
    for (const Case& c : cases) {
        Drawn d(200, 60);
        // Capitals rows 10..39 from x 0 to 49, the marked letter's body rows 20..39 at 60..75 and
        // its accent rows 10..14, then the letters after it.
        d.ink(0, 50, 10, 40);
        d.ink(60, 76, 20, 40);
        d.ink(64, 70, 10, 15);
        const bool shortAfter = c.after[0] != u'E';
        d.ink(90, 110, shortAfter ? 20 : 10, 40);
        d.ink(120, 140, shortAfter ? 20 : 10, 40);
        const RnnReading read = reading_of({ { c.before, { 0, 50 } }, { u"e", { 60, 76 } },
            { c.after.substr(0, 1), { 90, 110 } }, { c.after.substr(1, 1), { 120, 140 } } });
        RnnReading r = reading_of({ { c.before, { 0, 50 } }, { u"\u00E8", { 60, 76 } },
            { c.after.substr(0, 1), { 90, 110 } }, { c.after.substr(1, 1), { 120, 140 } } });
        drop_marks_without_ink(r, read, d.img);
        EXPECT_EQ(r.words[0].chars[1].text, c.expected) << c.what;
    }
}

// Rows of every width (a byte and less, whole bytes, eight bytes and more) in rows padded with
// stray bits past the width: the count is that of the ink pixels read one by one.
TEST(RowInk, CountsThePixelsOfTheWidthOrColumnsAlone)
{
    std::mt19937 rng(87);
    for (int round = 0; round < 500; ++round) {
        LineImage img;
        img.width = 1 + int(rng() % 200), img.height = 1 + int(rng() % 4);
        img.bytes_per_row = (img.width + 7) / 8 + int(rng() % 3);
        img.bits.resize(size_t(img.bytes_per_row) * size_t(img.height));
        const unsigned density = rng() % 4;
        for (auto& b : img.bits)
            b = density == 0 ? 0xFF : uint8_t(rng() & (density == 1 ? rng() : 0xFFu));
        for (int y = 0; y < img.height; ++y) {
            int want = 0;
            for (int x = 0; x < img.width; ++x)
                want += (img.bits[size_t(y) * size_t(img.bytes_per_row) + size_t(x / 8)] >> (7 - x % 8)) & 1;
            ASSERT_EQ(row_ink(img, y), want) << "round " << round << " width " << img.width << " row " << y;
            // And of any stretch of columns: within a byte, across bytes, the row's ends.
            for (int k = 0; k < 8; ++k) {
                const int x0 = int(rng() % unsigned(img.width)), x1 = x0 + int(rng() % unsigned(img.width - x0));
                int stretch = 0;
                for (int x = x0; x <= x1; ++x)
                    stretch += (img.bits[size_t(y) * size_t(img.bytes_per_row) + size_t(x / 8)] >> (7 - x % 8)) & 1;
                ASSERT_EQ(ink_between(img, y, x0, x1), stretch) << "columns " << x0 << ".." << x1;
            }
        }
    }
}

namespace
{

// The blots a fill from pixel to pixel finds in the rows top..bottom, walking the rows from..to
// left to right, in the order it meets them.
std::vector<InkBlot> filled_blots(const LineImage& img, int top, int bottom, int from, int to)
{
    const auto ink = [&](int x, int y) {
        return x >= 0 && x < img.width && (img.bits[size_t(y) * size_t(img.bytes_per_row) + size_t(x / 8)] >> (7 - x % 8)) & 1;
    };
    std::vector<InkBlot> want;
    std::vector<uint8_t> seen(size_t(img.width) * size_t(img.height), 0);
    for (int y = from; y <= to; ++y)
        for (int x = 0; x < img.width; ++x) {
            if (!ink(x, y) || seen[size_t(y) * size_t(img.width) + size_t(x)])
                continue;
            InkBlot b { x, x, y, y, 0 };
            std::vector<std::pair<int, int>> todo { { x, y } };
            seen[size_t(y) * size_t(img.width) + size_t(x)] = 1;
            while (!todo.empty()) {
                const auto [px, py] = todo.back();
                todo.pop_back();
                ++b.pixels;
                b.left = std::min(b.left, px), b.right = std::max(b.right, px);
                b.top = std::min(b.top, py), b.bottom = std::max(b.bottom, py);
                for (int ny = std::max(top, py - 1); ny <= std::min(bottom, py + 1); ++ny)
                    for (int nx = px - 1; nx <= px + 1; ++nx)
                        if (ink(nx, ny) && !seen[size_t(ny) * size_t(img.width) + size_t(nx)]) {
                            seen[size_t(ny) * size_t(img.width) + size_t(nx)] = 1;
                            todo.push_back({ nx, ny });
                        }
            }
            want.push_back(b);
        }
    return want;
}

std::vector<std::array<int, 5>> boxes_of(const std::vector<InkBlot>& blots)
{
    std::vector<std::array<int, 5>> out;
    for (const InkBlot& b : blots)
        out.push_back({ b.left, b.right, b.top, b.bottom, b.pixels });
    return out;
}

} // namespace

// The blots of random ink, sparse to solid, in rows padded with stray bits past the width, within
// bands of rows and met in bands inside them: those a fill from pixel to pixel finds, walking the
// met rows left to right, in that order and of the same boxes and pixels.
TEST(InkBlots, AreThoseAFillFromPixelToPixelMeets)
{
    std::mt19937 rng(41);
    for (int round = 0; round < 400; ++round) {
        LineImage img;
        img.width = 1 + int(rng() % 90), img.height = 1 + int(rng() % 30);
        img.bytes_per_row = (img.width + 7) / 8 + int(rng() % 2);
        img.bits.resize(size_t(img.bytes_per_row) * size_t(img.height));
        const unsigned density = rng() % 5;
        for (auto& b : img.bits)
            b = density == 0 ? 0xFF : density == 1 ? 0 : uint8_t(rng() & rng() & (density == 2 ? rng() : 0xFFu));
        const int top = int(rng() % unsigned(img.height)), bottom = top + int(rng() % unsigned(img.height - top));
        const int from = top + int(rng() % unsigned(bottom - top + 1)), to = from + int(rng() % unsigned(bottom - from + 1));
        const std::vector<InkBlot> want = filled_blots(img, top, bottom, from, to);
        const std::vector<InkBlot> got = ink_blots(img, top, bottom, from, to);
        ASSERT_EQ(got.size(), want.size()) << "round " << round;
        for (size_t i = 0; i < want.size(); ++i)
            ASSERT_EQ(boxes_of(got)[i], boxes_of(want)[i]) << "round " << round << " blot " << i;
    }
}

// The blots of pictures asked for again and again, as a line's rules ask for them: a few
// pictures in turn, each in several bands, some changed a pixel at a time in place between the
// asking (the same rows, the same size) and others of another width over the same bytes: every
// answer is the fill's of the picture as it stands then, never one made of it before.
TEST(InkBlots, AskedAgainAreThoseOfThePictureAsItStands)
{
    std::mt19937 rng(97);
    std::vector<LineImage> pictures(3);
    for (LineImage& img : pictures) {
        img.width = 20 + int(rng() % 60), img.height = 6 + int(rng() % 20);
        img.bytes_per_row = (img.width + 7) / 8;
        img.bits.resize(size_t(img.bytes_per_row) * size_t(img.height));
        for (auto& b : img.bits)
            b = uint8_t(rng() & rng());
    }
    int changed = 0;
    for (int turn = 0; turn < 600; ++turn) {
        LineImage& img = pictures[rng() % pictures.size()];
        switch (rng() % 4) {
        case 0: { // a pixel turned in place
            const int x = int(rng() % unsigned(img.width)), y = int(rng() % unsigned(img.height));
            img.bits[size_t(y) * size_t(img.bytes_per_row) + size_t(x / 8)] ^= uint8_t(0x80u >> (x % 8));
            ++changed;
            break;
        }
        case 1: // the same bytes read a column narrower or wider
            if (img.width % 8 != 0 && img.width > 1)
                img.width += rng() % 2 ? 1 : -1;
            break;
        default:
            break;
        }
        const bool whole = rng() % 2;
        const int top = whole ? 0 : int(rng() % unsigned(img.height));
        const int bottom = whole ? img.height - 1 : top + int(rng() % unsigned(img.height - top));
        const int from = whole ? 0 : top, to = bottom;
        ASSERT_EQ(boxes_of(ink_blots(img, top, bottom, from, to)), boxes_of(filled_blots(img, top, bottom, from, to)))
            << "turn " << turn;
    }
    EXPECT_GT(changed, 100);
}

// A vowel read under a diaeresis whose mark is one caret takes the circumflex ("c\u00F6te" for
// "c\u00F4te"), one read under a circumflex whose mark is two dots the diaeresis; a mark whose ink
// says neither, or says the mark read, leaves it.
TEST(Marks, ADiaeresisOrCircumflexIsTheMarkItsInkShows)
{
    using Rects = std::vector<std::array<int, 4>>; // x0, x1, y0, y1 of ink over the vowel
    // A caret: a narrow apex over two arms spreading down, over the vowel's middle (column 65).
    Rects caret;
    for (int k = 0; k < 7; ++k)
        caret.push_back({ 64 - k, 67 - k, 8 + k, 9 + k }), caret.push_back({ 64 + k, 67 + k, 8 + k, 9 + k });
    // Its left arm a row shorter than its right, as a scan's edge leaves it.
    Rects uneven(caret.begin(), caret.end() - 2);
    uneven.push_back(caret.back());
    const Rects dots = { { 58, 62, 11, 15 }, { 68, 72, 11, 15 } };
    const Rects bar = { { 58, 72, 11, 15 } };      // two dots blurred into one flat piece
    const Rects speck = { { 64, 66, 13, 15 } };    // too small to judge
    struct Case {
        const char* what;
        std::u16string vowel; // as read
        Rects mark;
        std::vector<std::u16string> words; // the words the lexicon knows
        std::u16string expected;
    };
    const std::vector<Case> cases = {
        { "a caret read as two dots", u"\u00F6", caret, {}, u"c\u00F4te" },
        { "a caret of uneven arms read as two dots", u"\u00F6", uneven, {}, u"c\u00F4te" },
        { "an e's caret read as two dots", u"\u00EB", caret, {}, u"c\u00EAte" },
        { "two dots read as a caret", u"\u00F4", dots, {}, u"c\u00F6te" },
        { "two dots read as two dots", u"\u00F6", dots, {}, u"c\u00F6te" },
        { "a caret read as a caret", u"\u00F4", caret, {}, u"c\u00F4te" },
        { "dots blurred into a bar", u"\u00F6", bar, {}, u"c\u00F6te" },
        { "a speck", u"\u00F6", speck, {}, u"c\u00F6te" },
        { "no ink over the vowel", u"\u00F6", {}, {}, u"c\u00F6te" },
        { "the word as read known, the caret's not", u"\u00F6", caret, { u"c\u00F6te" }, u"c\u00F6te" },
        { "both known: the ink tells", u"\u00F6", caret, { u"c\u00F6te", u"c\u00F4te" }, u"c\u00F4te" },
        { "a y has no circumflex", u"\u00FF", caret, {}, u"c\u00FFte" },
    };
    for (const Case& c : cases) {
        Drawn d(140, 60);
        d.ink(10, 30, 20, 40); // c
        d.ink(55, 75, 20, 40); // the vowel
        d.ink(82, 88, 8, 40);  // t, its stem rising over the small letters
        d.ink(95, 115, 20, 40); // e
        for (const auto& m : c.mark)
            d.ink(m[0], m[1], m[2], m[3]);
        RnnReading r = reading_of({ { u"c", { 10, 30 } }, { c.vowel, { 55, 75 } }, { u"t", { 79, 91 } }, { u"e", { 95, 115 } } });
        const auto known = [&](const std::u16string& w) {
            return std::find(c.words.begin(), c.words.end(), w) != c.words.end();
        };
        settle_diaeresis_circumflex(r, d.img, known);
        EXPECT_EQ(spelled_text(r), c.expected) << c.what;
    }
}

// A figure rises over the small letters; a roman z stands at their height, and a blackletter's
// hangs under the baseline where the reader reads a 3, and a blackletter's round s drawn as an 8
// stands within them. The one figure of a word of letters whose top stands at the small letters'
// is the z (the 8 the s), unless the line's words of figures alone show
// figures at their height (a face's old-style figures); a figure rising over them stays, and so
// do two figures in one word and a figure numbering a word of capitals.
TEST(Marks, AFigureAtTheSmallLettersHeightInAWordOfLettersIsTheZ)
{
    struct Case {
        const char* what;
        std::u16string word; // read, its figures drawn from column 52 on, one each 12 columns
        std::array<int, 2> rows; // of its figures' ink
        std::array<int, 2> others; // rows of the ink of a word of figures after it (none: 0, 0)
        std::u16string expected;
    };
    const std::vector<Case> cases = {
        { "a 2 at the small letters' height", u"x2", { 20, 40 }, { 0, 0 }, u"xz" },
        { "a 3 hanging under the baseline", u"x3", { 20, 46 }, { 0, 0 }, u"xz" },
        { "a 2 rising over the small letters", u"x2", { 8, 40 }, { 0, 0 }, u"x2" },
        { "the line's figures rising", u"x2", { 20, 40 }, { 8, 40 }, u"xz" },
        { "the line's figures at the small letters' height", u"x2", { 20, 40 }, { 20, 40 }, u"x2" },
        { "two figures", u"x22", { 20, 40 }, { 0, 0 }, u"x22" },
        { "a 5", u"x5", { 20, 40 }, { 0, 0 }, u"x5" },
        { "an 8 at the small letters' height", u"x8", { 20, 40 }, { 0, 0 }, u"xs" },
        { "an 8 rising over them", u"x8", { 8, 40 }, { 0, 0 }, u"x8" },
        { "a 2 numbering a word of capitals", u"X2", { 20, 40 }, { 0, 0 }, u"X2" },
    };
    for (const Case& c : cases) {
        Drawn d(160, 60);
        d.letter(10, 30, 20, 40); // a word before, for the line's rows
        d.letter(38, 48, 20, 40); // x
        RnnReading r = reading_of({ { u"o", { 10, 30 } } });
        RnnWord w;
        add_char(w, c.word.substr(0, 1), 36, 50);
        for (size_t k = 1; k < c.word.size(); ++k) {
            const int x = 52 + 12 * int(k - 1);
            d.ink(x, x + 9, c.rows[0], c.rows[1]);
            add_char(w, c.word.substr(k, 1), x - 1, x + 10);
        }
        r.words.push_back(w);
        if (c.others[1] > c.others[0]) {
            RnnWord figures;
            d.ink(120, 129, c.others[0], c.others[1]), d.ink(132, 141, c.others[0], c.others[1]);
            add_char(figures, u"1", 119, 130), add_char(figures, u"2", 131, 142);
            r.words.push_back(figures);
        }
        spell_from_words(r);
        EXPECT_EQ(settle_small_z_read_as_figure(r, d.img), c.expected != c.word ? 1 : 0) << c.what;
        EXPECT_EQ(r.words[1].text(), c.expected) << c.what;
    }
}

// A figure the reader read in one step with a letter, on the letter's one blob, is a stroke of
// that letter read twice where it looks like one ("3zu" for "zu": a blackletter z's tail; "daß3":
// an ß's bow): it goes. A figure unlike the letter, a word with another figure, and a word of one
// letter stay.
TEST(Marks, AFigureReadInOneStepWithItsLetterGoes)
{
    struct Case {
        const char* what;
        std::vector<std::u16string> steps; // the word's characters, as the reader read them
        std::u16string expected;
    };
    const std::vector<Case> cases = {
        { "a 3 before a z", { u"3z", u"u" }, u"zu" },
        { "a 2 after a z", { u"x", u"z2" }, u"xz" },
        { "a 3 after an \u00DF", { u"d", u"a", u"\u00DF3" }, u"da\u00DF" },
        { "a 1 after an l", { u"a", u"l1" }, u"al" },
        { "a figure unlike its letter", { u"m", u"p3" }, u"mp3" },
        { "a 4 after an r", { u"e", u"r4" }, u"er4" },
        { "another figure in the word", { u"x", u"z2", u"2" }, u"xz22" },
        { "a word of one letter", { u"z2" }, u"z2" },
    };
    for (const Case& c : cases) {
        RnnReading r;
        r.has_line = true;
        RnnWord w;
        int x = 10;
        for (const std::u16string& step : c.steps)
            add_char(w, step, x, x + 10), x += 13;
        r.words.push_back(w);
        spell_from_words(r);
        const bool changes = c.expected != r.text;
        EXPECT_EQ(drop_figures_read_with_their_letters(r), changes ? 1 : 0) << c.what;
        EXPECT_EQ(r.words[0].text(), c.expected) << c.what;
    }
}

// The figure of an abbreviation's letters or a compound's first part, joined to the word's next
// letter by a period or a hyphen ("(2.B." for "(z.B."), is the z where its top stands at the small
// letters' height amid words of small letters; one rising over them, one no letter follows, and
// one amid words of capitals (whose rows the line's may be) stay.
TEST(Marks, AFigureJoinedToALetterAtTheSmallLettersHeightIsTheZ)
{
    struct Case {
        const char* what;
        std::u16string word;     // read: an opening bracket, the figure, then marks and capitals
        std::array<int, 2> rows; // of the figure's ink
        const char16_t* beside;  // the word before it
        std::u16string expected;
        bool oneStep = false;    // the figure and the mark after it read as one character
    };
    const std::vector<Case> cases = {
        { "a 2 before a period and a capital", u"(2.B.", { 20, 40 }, u"on", u"(z.B." },
        { "a 2 before a hyphen and a small letter", u"(2-s", { 20, 40 }, u"on", u"(z-s" },
        { "a 3 hanging under the baseline", u"(3.B.", { 20, 46 }, u"on", u"(z.B." },
        { "a 2 and its period read in one step", u"(2.B.", { 20, 40 }, u"on", u"(z.B.", true },
        { "a 2 rising over the small letters", u"(2.B.", { 8, 40 }, u"on", u"(2.B." },
        { "a 2 rising, read in one step with its period", u"(2.B.", { 8, 40 }, u"on", u"(2.B.", true },
        { "a 2 before a period alone", u"(2.)", { 20, 40 }, u"on", u"(2.)" },
        { "amid words of capitals", u"(2.B.", { 20, 40 }, u"ON", u"(2.B." },
    };
    for (const Case& c : cases) {
        Drawn d(300, 60);
        d.letter(10, 30, 20, 40); // the word before, and small letters after, for the line's rows
        for (int k = 0; k < 8; ++k)
            d.letter(160 + 16 * k, 172 + 16 * k, 20, 40);
        RnnReading r = reading_of({ { c.beside, { 10, 30 } } });
        RnnWord w;
        int x = 40;
        for (const char16_t ch : c.word) {
            const std::u16string one(1, ch);
            if (ch >= u'0' && ch <= u'9' && c.oneStep)
                d.ink(x, x + 9, c.rows[0], c.rows[1]), d.ink(x + 12, x + 15, 37, 40), add_char(w, one + u'.', x - 1, x + 16),
                    x += 18;
            else if (ch >= u'0' && ch <= u'9')
                d.ink(x, x + 9, c.rows[0], c.rows[1]), add_char(w, one, x - 1, x + 10), x += 12;
            else if (ch == u'.' && c.oneStep && w.chars.back().text.size() == 2)
                continue; // read with its figure
            else if (ch == u'.')
                d.ink(x, x + 3, 37, 40), add_char(w, one, x - 1, x + 4), x += 6;
            else if (ch == u'-')
                d.ink(x, x + 6, 28, 31), add_char(w, one, x - 1, x + 7), x += 9;
            else if (ch == u'(' || ch == u')')
                d.ink(x, x + 2, 8, 46), add_char(w, one, x - 1, x + 3), x += 6;
            else if (ch == u'B')
                d.letter(x, x + 10, 8, 40), add_char(w, one, x - 1, x + 11), x += 13;
            else
                d.letter(x, x + 10, 20, 40), add_char(w, one, x - 1, x + 11), x += 13;
        }
        r.words.push_back(w);
        RnnWord after; // the small letters after it, or capitals where the word before is
        for (int k = 0; k < 8; ++k)
            add_char(after, c.beside[0] == u'O' ? u"N" : u"n", 160 + 16 * k, 172 + 16 * k);
        r.words.push_back(after);
        spell_from_words(r);
        EXPECT_EQ(settle_small_z_read_as_figure(r, d.img), c.expected != c.word ? 1 : 0) << c.what;
        EXPECT_EQ(r.words[1].text(), c.expected) << c.what;
    }
}

// A broken face's A carries a flat bar over its apex, which the reader takes for a diaeresis: an
// Ä with no dots apart over it whose ink opens with a bar across it is the A where the lexicon
// knows the word so; an A under two dots, one with a narrow apex, or one whose word the lexicon
// lacks stays as read.
TEST(Marks, AFlatToppedAReadWithADiaeresisIsTheA)
{
    using Rects = std::vector<std::array<int, 4>>;
    // The A's legs from row 14 down, its bar across them; its top from row 8 (a capital's).
    const Rects legs = { { 40, 44, 14, 40 }, { 52, 56, 14, 40 }, { 40, 56, 28, 31 } };
    const Rects flat = { { 38, 58, 8, 11 }, { 44, 52, 11, 14 } }; // the bar over the apex
    const Rects apex = { { 46, 50, 8, 11 }, { 43, 53, 11, 14 } }; // narrow, widening down
    const Rects dots = { { 42, 46, 1, 5 }, { 50, 54, 1, 5 } };
    struct Case {
        const char* what;
        std::vector<Rects> ink;
        bool known; // the lexicon knows "Ab"
        std::u16string expected;
    };
    const std::vector<Case> cases = {
        { "a bar over the apex", { legs, flat }, true, u"Ab" },
        { "a bar, two dots over it", { legs, flat, dots }, true, u"\u00C4b" },
        { "a narrow apex", { legs, apex }, true, u"\u00C4b" },
        { "the word with an A unknown", { legs, flat }, false, u"\u00C4b" },
    };
    for (const Case& c : cases) {
        Drawn d(120, 60);
        d.letter(10, 30, 20, 40); // a small letter before the word, for the line's rows
        for (const Rects& part : c.ink)
            for (const auto& m : part)
                d.ink(m[0], m[1], m[2], m[3]);
        d.ink(62, 66, 6, 40), d.letter(62, 76, 20, 40); // b
        RnnReading r = reading_of({ { u"o", { 10, 30 } } });
        RnnWord w;
        add_char(w, u"\u00C4", 36, 60);
        add_char(w, u"b", 62, 76);
        r.words.push_back(w);
        spell_from_words(r);
        std::vector<std::u16string> words = { u"o" };
        if (c.known)
            words.push_back(u"Ab");
        const auto known = [&](const std::u16string& t) { return std::find(words.begin(), words.end(), t) != words.end(); };
        EXPECT_EQ(settle_flat_topped_a(r, d.img, known), c.expected == u"Ab" ? 1 : 0) << c.what;
        EXPECT_EQ(r.words.back().text(), c.expected) << c.what;
    }
}

// A capital A the reader passed over, its ink kept in the box of the word's first letter, is put
// back where its ink rises as a capital before the letter's, closed at the top on two feet, and the
// lexicon knows the word with it; a U's ink (open at the top), a small letter's, a box with the
// letter's ink alone, a word known under an R too or unknown with the A stay as read. The word's
// f's and t's may be read one for the other as well.
TEST(Marks, ACapitalAPassedOverIsPutBackByItsInk)
{
    using Rects = std::vector<std::array<int, 4>>;
    // The A's legs from row 14 down, its bar across them; its top from row 8 (a capital's).
    const Rects legs = { { 40, 44, 14, 40 }, { 52, 56, 14, 40 }, { 40, 56, 28, 31 } };
    const Rects flat = { { 38, 58, 8, 11 }, { 44, 52, 11, 14 } }; // a broken face's bar over the apex
    const Rects apex = { { 46, 50, 8, 11 }, { 43, 53, 11, 14 } }; // a roman's, narrow
    const Rects u = { { 40, 44, 8, 40 }, { 52, 56, 8, 40 }, { 40, 56, 36, 40 } }; // two arms, one foot
    const Rects low = { { 40, 44, 20, 40 }, { 52, 56, 20, 40 }, { 40, 56, 20, 23 } }; // a small letter's height
    struct Case {
        const char* what;
        std::vector<Rects> ink;
        std::vector<std::u16string> lexicon;
        std::u16string expected;
    };
    const std::vector<Case> cases = {
        { "a broken face's A", { legs, flat }, { u"Auto" }, u"Auto" },
        { "a roman A", { legs, apex }, { u"Auto" }, u"Auto" },
        { "a U's ink", { u }, { u"Auto", u"Uuto" }, u"uto" },
        { "no capital's ink", {}, { u"Auto" }, u"uto" },
        { "ink of a small letter's height", { low }, { u"Auto" }, u"uto" },
        { "an R's word known too", { legs, flat }, { u"Auto", u"Ruto" }, u"uto" },
        { "the word with an A unknown", { legs, flat }, {}, u"uto" },
        { "its f read as a t as well", { legs, flat }, { u"Aufo" }, u"Aufo" },
        { "an R's word known with an f", { legs, flat }, { u"Auto", u"Rufo" }, u"uto" },
    };
    for (const Case& c : cases) {
        Drawn d(140, 60);
        d.letter(10, 30, 20, 40); // a small letter before the word, for the line's rows
        for (const Rects& part : c.ink)
            for (const auto& m : part)
                d.ink(m[0], m[1], m[2], m[3]);
        d.letter(62, 76, 20, 40), d.letter(80, 88, 20, 40), d.letter(92, 104, 20, 40); // u, t, o
        RnnReading r = reading_of({ { u"o", { 10, 30 } } });
        RnnWord w;
        add_char(w, u"u", 36, 77); // the A's columns in the u's box
        add_char(w, u"t", 79, 89);
        add_char(w, u"o", 91, 105);
        r.words.push_back(w);
        spell_from_words(r);
        std::vector<std::u16string> words = c.lexicon;
        words.push_back(u"o");
        const auto known = [&](const std::u16string& t) { return std::find(words.begin(), words.end(), t) != words.end(); };
        EXPECT_EQ(put_back_passed_over_a(r, d.img, known), c.expected != u"uto" ? 1 : 0) << c.what;
        EXPECT_EQ(r.words.back().text(), c.expected) << c.what;
        if (c.expected != u"uto") {
            EXPECT_LT(r.words.back().chars[0].box.right, r.words.back().chars[1].box.left) << c.what;
        }
    }
}

// A word of small letters the lexicon knows with an A before it, and under no other capital of
// the A's outline, counts as known to the rules settling its letters first ("bschnitt", its round
// s settled, before its A is put back); so with a broken face's lookalikes in it, and not where
// the word is known as read, opens with a capital, is too short or is known under an R too.
TEST(Marks, AWordKnownAfterAPassedOverAIsToldByTheLexicon)
{
    struct Case {
        const char16_t* letters;
        std::vector<std::u16string> words;
        bool expected;
    };
    const std::vector<Case> cases = {
        { u"bschnitt", { u"Abschnitt" }, true },
        { u"ufkorderung", { u"Aufforderung" }, true }, // its f read k
        { u"bschnitt", { u"Abschnitt", u"bschnitt" }, false }, // known as read
        { u"Bschnitt", { u"ABschnitt" }, false },
        { u"us", { u"Aus" }, false },
        { u"uder", { u"Auder", u"Ruder" }, false },
        { u"bachnitt", { u"Abschnitt" }, false },
    };
    for (const Case& c : cases) {
        const auto known
            = [&](const std::u16string& w) { return std::find(c.words.begin(), c.words.end(), w) != c.words.end(); };
        EXPECT_EQ(known_after_passed_over_a(c.letters, known), c.expected) << "case " << (&c - cases.data());
    }
}

// A face of small capitals draws its d as a small D, which the reader reads b or p, and its t as
// a small T and its f as a small F, read r: a b or p that neither rises nor descends and closes
// one counter down its height is the d, where the lexicon knows the word so, even as read; an r
// whose top reaches to both sides of its stem the t, and one with an arm apart from its top bar
// about its middle the f, and a d or an a whose round bowl holds a tail across its lower half
// the q (a small Q), where it knows the word so and not as read. A p's stem descending, a small
// P's counter over its middle, a small B's two, an r's flag to one side, an E's foot, a bowl
// without a tail or with a D's stem, or no word so leave it.
TEST(Marks, ASmallCapitalReadAsAnotherLetterIsItsOwn)
{
    enum Shape { SmallD, DescendingP, SmallP, SmallB, SmallT, FlaggedR, SmallF, SmallE, LongFlaggedR, SmallQ, SmallO };
    struct Case {
        const char* what;
        Shape shape;
        const char16_t* read;
        std::vector<std::u16string> words;
        const char16_t* expected;
    };
    const std::vector<Case> cases = {
        { "a small D read p", SmallD, u"p", { u"de", u"pe" }, u"de" },
        { "a small D read b", SmallD, u"b", { u"de" }, u"de" },
        { "a p's stem descending", DescendingP, u"p", { u"de" }, u"pe" },
        { "a small P", SmallP, u"p", { u"de" }, u"pe" },
        { "a small B", SmallB, u"b", { u"de" }, u"be" },
        { "no word so", SmallD, u"p", { u"pe" }, u"pe" },
        { "a small T read r", SmallT, u"r", { u"te" }, u"te" },
        { "a small T in a word known as read", SmallT, u"r", { u"te", u"re" }, u"re" },
        { "an r's flag", FlaggedR, u"r", { u"te" }, u"re" },
        { "a small F read r", SmallF, u"r", { u"fe" }, u"fe" },
        { "a small F in a word known as read", SmallF, u"r", { u"fe", u"re" }, u"re" },
        { "a small E", SmallE, u"r", { u"fe" }, u"re" },
        { "an r's flag down to its middle", LongFlaggedR, u"r", { u"fe" }, u"re" },
        { "a small Q read d", SmallQ, u"d", { u"qe" }, u"qe" },
        { "a small Q read a", SmallQ, u"a", { u"qe" }, u"qe" },
        { "a small Q in a word known as read", SmallQ, u"a", { u"qe", u"ae" }, u"ae" },
        { "a bowl without a tail", SmallO, u"d", { u"qe" }, u"de" },
        { "a small D read d", SmallD, u"d", { u"qe" }, u"de" },
    };
    for (const Case& c : cases) {
        Drawn d(60, 60);
        switch (c.shape) {
        case SmallT:
            d.ink(15, 18, 20, 41), d.ink(8, 25, 20, 23);      // a stem under a bar to both sides
            break;
        case FlaggedR:
            d.ink(10, 13, 20, 41), d.ink(10, 22, 20, 23);     // a stem under a flag to its right
            break;
        case SmallF:
        case SmallE:
            d.ink(10, 13, 20, 41), d.ink(10, 22, 20, 23);     // a stem under a bar to its right
            d.ink(10, 20, 29, 32);                            // an arm about its middle
            if (c.shape == SmallE)
                d.ink(10, 22, 38, 41);                        // a foot
            break;
        case LongFlaggedR:
            d.ink(10, 13, 20, 41), d.ink(10, 22, 20, 30);     // a flag reaching down to the middle
            break;
        case SmallQ:
        case SmallO:
            d.ink(13, 20, 20, 23), d.ink(13, 20, 38, 41);     // a round bowl's top and bottom
            d.ink(10, 13, 23, 38), d.ink(20, 23, 23, 38);     // and its sides
            if (c.shape == SmallQ)
                d.ink(15, 18, 30, 38);                        // a tail down into its bottom
            break;
        default:
            d.ink(10, 13, 20, c.shape == DescendingP ? 50 : 41); // the stem
            d.ink(10, 22, 20, 23);                                // the top
        }
        if (c.shape == SmallD || c.shape == DescendingP)
            d.ink(19, 22, 20, 41), d.ink(10, 22, 38, 41);     // a bowl down the height
        if (c.shape == SmallP || c.shape == SmallB)
            d.ink(19, 22, 20, 32), d.ink(10, 22, 29, 32);     // a bowl over the middle
        if (c.shape == SmallB)
            d.ink(19, 22, 29, 41), d.ink(10, 22, 38, 41);     // and one under it
        d.letter(30, 40, 20, 41);                             // e
        RnnReading r = reading_of({ { c.read, { 6, 26 } }, { u"e", { 28, 42 } } });
        const auto known
            = [&](const std::u16string& w) { return std::find(c.words.begin(), c.words.end(), w) != c.words.end(); };
        const bool changes = std::u16string(c.expected) != std::u16string(c.read) + u"e";
        EXPECT_EQ(settle_small_capitals_read_as_letters(r, d.img, known), changes ? 1 : 0) << c.what;
        EXPECT_EQ(spelled_text(r), c.expected) << c.what;
    }
}

// A v whose box holds a tail under the baseline that runs up into its body is a y where the lexicon
// knows the word so; a speck under it, or the tail of the next letter leaning under it, leaves it a v.
TEST(Marks, AVWithAYsTailIsAY)
{
    const std::vector<std::u16string> words = { u"yet", u"vet", u"you", u"vat" };
    const auto known = [&](const std::u16string& w) { return std::find(words.begin(), words.end(), w) != words.end(); };
    struct Case {
        const char* what;
        const char16_t* read; // three letters, at columns 10..19, 20..29, 30..39
        std::vector<std::array<int, 4>> under; // ink [x0, x1) x [y0, y1) besides the letters' bodies
        const char16_t* expected;
    };
    const std::vector<Case> cases = {
        { "a y's tail", u"vet", { { 14, 16, 30, 50 } }, u"yet" },
        { "a y's tail, the word unknown as read", u"vou", { { 14, 16, 30, 50 } }, u"you" },
        { "a y's tail, neither spelling known", u"vzq", { { 14, 16, 30, 50 } }, u"vzq" },
        { "no tail", u"vet", {}, u"vet" },
        { "a speck under the v", u"vet", { { 13, 16, 44, 47 } }, u"vet" },
        { "the next letter's tail leaning under the v", u"vpt", { { 22, 24, 30, 50 }, { 17, 24, 42, 50 } }, u"vpt" },
        { "a known word the y makes unknown", u"vat", { { 14, 16, 30, 50 } }, u"vat" },
    };
    for (const Case& c : cases) {
        Drawn d(140, 60);
        std::vector<std::pair<std::u16string, std::array<int, 2>>> chars;
        for (int k = 0; k < 3; ++k) {
            d.letter(10 * k + 12, 10 * k + 19, 20, 40); // each letter's body, rows 20..39
            chars.push_back({ std::u16string(1, c.read[k]), { 10 * k + 10, 10 * k + 19 } });
        }
        d.letter(60, 110, 20, 40); // the next word: the small letters' rows stay 20..39
        for (const auto& part : c.under)
            d.ink(part[0], part[1], part[2], part[3]);
        RnnReading r = reading_of(chars);
        const bool changes = std::u16string(c.expected) != r.text;
        EXPECT_EQ(settle_descender_v(r, d.img, known), changes ? 1 : 0) << c.what;
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << c.what;
    }
}

// A v with a y's tail in a word the lexicon lacks parts it into two words it knows at the word's
// one wide gap ("ifvou" for "if you"); a gap no wider than a letter's own, or two as wide, part
// nothing, nor does a part the lexicon does not know.
TEST(Marks, AVWithAYsTailPartsTheWordRunIntoTheOneBefore)
{
    const std::vector<std::u16string> words = { u"of", u"you" };
    const auto known = [&](const std::u16string& w) { return std::find(words.begin(), words.end(), w) != words.end(); };
    struct Case {
        const char* what;
        const char16_t* read; // five letters, ten columns apart
        int gap; // columns more after the second letter
        int gapAfterFourth; // columns more after the fourth
        const char16_t* expected;
    };
    const std::vector<Case> cases = {
        { "a wide gap after the first word", u"ofvou", 8, 0, u"of you" },
        { "a gap as narrow as the letters'", u"ofvou", 3, 0, u"ofvou" },
        { "two wide gaps", u"ofvou", 8, 6, u"ofvou" },
        { "the first part unknown", u"ozvou", 8, 0, u"ozvou" },
    };
    for (const Case& c : cases) {
        Drawn d(160, 60);
        RnnReading r;
        r.has_line = true;
        RnnWord w;
        int x = 10;
        for (int k = 0; k < 5; ++k) {
            d.letter(x + 2, x + 9, 20, 40); // each letter's body, rows 20..39
            if (k == 2)
                d.ink(x + 4, x + 6, 30, 50); // the y's tail
            add_char(w, std::u16string(1, c.read[k]), x, x + 9);
            x += 10 + (k == 1 ? c.gap : 0) + (k == 3 ? c.gapAfterFourth : 0);
        }
        r.words.push_back(w);
        spell_from_words(r);
        const bool changes = std::u16string(c.expected) != r.text;
        EXPECT_EQ(settle_descender_v(r, d.img, known), changes ? 1 : 0) << c.what;
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << c.what;
        if (changes) {
            ASSERT_EQ(r.words.size(), 2u) << c.what;
            EXPECT_EQ(r.words[1].box.left, r.words[1].chars.front().box.left) << c.what;
        }
    }
}

// A round character of a code's part of figures is the O where its ink is a fifth wider than the
// line's figures, and the zero where it is no wider beside such an O; a fixed pitch face's O, two
// rounds run together, a word's part and a word that is no code keep what was read.
TEST(Marks, AWideRoundInACodesFiguresIsTheO)
{
    constexpr int FIGURE = 8, ROUND = 11, PAIR = 17;
    struct Case {
        const char* what;
        const char16_t* read; // one character each, a hyphen drawn as a short bar
        std::vector<int> widths; // each character's ink width but the hyphen's
        const char16_t* expected;
    };
    const std::vector<Case> cases = {
        { "a wide zero", u"8028-5", { FIGURE, ROUND, FIGURE, FIGURE, FIGURE }, u"8O28-5" },
        { "a fixed pitch face", u"8028-5", { FIGURE, FIGURE, FIGURE, FIGURE, FIGURE }, u"8028-5" },
        { "a narrow O beside a wide one", u"8OO8-5", { FIGURE, ROUND, FIGURE, FIGURE, FIGURE }, u"8O08-5" },
        { "a narrow O alone", u"8O28-5", { FIGURE, FIGURE, FIGURE, FIGURE, FIGURE }, u"8O28-5" },
        { "no figures: the narrowest round measures", u"Z0Z-0Z", { FIGURE, ROUND, FIGURE, FIGURE, FIGURE }, u"ZOZ-0Z" },
        { "two rounds run together", u"808-5", { FIGURE, PAIR, FIGURE, FIGURE }, u"808-5" },
        { "a part of a word's letters", u"P0-28", { FIGURE, ROUND, FIGURE, FIGURE }, u"P0-28" },
        { "no code", u"80285", { FIGURE, ROUND, FIGURE, FIGURE, FIGURE }, u"80285" },
    };
    for (const Case& c : cases) {
        Drawn d(200, 60);
        std::vector<std::pair<std::u16string, std::array<int, 2>>> chars;
        int x = 10;
        size_t inked = 0;
        for (const char16_t* p = c.read; *p; ++p) {
            const bool hyphen = *p == u'-';
            const int width = hyphen ? 5 : c.widths[inked++];
            if (hyphen)
                d.ink(x, x + width, 28, 31);
            else
                d.letter(x, x + width, 20, 40);
            chars.push_back({ std::u16string(1, *p), { x, x + width - 1 } });
            x += width + 3;
        }
        RnnReading r = reading_of(chars);
        const bool changes = std::u16string(c.expected) != r.text;
        EXPECT_EQ(settle_round_letters_in_codes(r, d.img, nullptr) > 0, changes) << c.what;
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << c.what;
    }
}

// A face that sets the closing “ low draws two strokes where a comma has one: the reader takes the
// mark for a comma, and in a language that opens with „ a comma of two strokes after a word's
// letters closes its quotation. Strokes as the ten-point face at 300 dpi draws them, two pixels
// wide, one or two apart, from a little over the baseline to a third of the small letters under it.
TEST(Marks, TwoLowStrokesAfterAWordAreTheClosingDoubleMark)
{
    struct Stroke {
        int x0, x1, y0, y1;
    };
    struct Case {
        const char* what;
        std::vector<Stroke> ink;
        bool two;
    };
    const std::vector<Case> cases = {
        { "two strokes apart", { { 56, 58, 35, 46 }, { 60, 62, 35, 46 } }, true },
        { "two strokes joined at places", { { 56, 58, 35, 46 }, { 60, 62, 35, 46 }, { 58, 60, 35, 37 }, { 58, 60, 41, 42 } },
            true },
        { "a comma", { { 56, 61, 35, 40 }, { 57, 60, 40, 46 } }, false },
        { "a comma and grain beside it", { { 56, 61, 35, 40 }, { 57, 60, 40, 46 }, { 63, 64, 38, 39 } }, false },
        { "strokes a word space apart", { { 56, 58, 35, 46 }, { 66, 68, 35, 46 } }, false },
        { "a comma's tail and a period", { { 56, 58, 35, 46 }, { 60, 63, 36, 40 } }, false },
        { "two strokes over the baseline", { { 56, 58, 31, 39 }, { 60, 62, 31, 39 } }, false },
        // Leaning, one's foot under the other's head in a column they share without touching.
        { "two leaning strokes sharing a column",
            { { 57, 60, 35, 40 }, { 56, 58, 40, 47 }, { 62, 64, 35, 40 }, { 61, 63, 40, 44 }, { 59, 61, 44, 47 } }, true },
    };
    for (const Case& c : cases) {
        Drawn d(120, 60);
        d.letter(10, 28, 20, 40);
        d.letter(32, 50, 20, 40);
        d.letter(80, 110, 20, 40);
        for (const Stroke& s : c.ink)
            d.ink(s.x0, s.x1, s.y0, s.y1);
        RnnReading r = reading_of({ { u"d", { 10, 27 } }, { u"e", { 32, 49 } }, { u",", { 55, 63 } } });
        EXPECT_EQ(ends_with_two_low_strokes(d.img, r.words[0]), c.two) << c.what;
        RnnReading closingRight = r;
        settle_low_quotation_marks(r, false, nullptr, true, &d.img);
        EXPECT_EQ(spelled_text(r), std::u16string(c.two ? u"de\u201C" : u"de,")) << c.what;
        // A language that closes „ with ” (Polish, Dutch) is not told its mark by the strokes.
        settle_low_quotation_marks(closingRight, false, nullptr, false, &d.img);
        EXPECT_EQ(closingRight.text, u"de,") << c.what;
        // The comma's box over the word's last letter too: the mark in its last columns.
        RnnReading joined = reading_of({ { u"d", { 10, 27 } }, { u"e,", { 32, 63 } } });
        EXPECT_EQ(ends_with_two_low_strokes(d.img, joined.words[0]), c.two) << c.what;
    }
}

// A blurred scan fills the gap between the strokes in the bits; the grey copy still holds a
// lighter ridge between them, running down along them, where a comma's grey darkens to its
// middle and a noisy scan's grain rises inside a heavy mark's ink at random places.
TEST(Marks, TwoLowStrokesRunIntoOneAreToldByTheirGrey)
{
    struct Case {
        const char* what;
        int ridge; // the grey of the column between the strokes
        int ridgeBelow; // the same under the mark's middle row
        int grain; // the ink's grey varies by up to this much at random
        int bottom; // the blot's last row + 1 (the baseline is row 40, the small letters 20 tall)
        bool two;
        bool twoInsideAQuotation; // with a quotation open before it
    };
    const std::vector<Case> cases = {
        { "a ridge between two valleys", 150, 150, 0, 47, true, true },
        { "a ridge within the scan's grain", 66, 66, 0, 47, false, false },
        // A line resampled blurs the gap further, and the strokes' tails run together under
        // their heads: a mark hanging this deep is no comma.
        { "heads apart, tails joined, hanging deep", 76, 60, 0, 47, false, true },
        { "heads apart, tails joined, at a comma's depth", 76, 60, 0, 44, false, false },
        { "heads joined, tails apart", 60, 76, 0, 47, false, false },
        { "as dark as the strokes", 60, 60, 0, 47, false, false },
        { "grain in the ink", 60, 60, 60, 47, false, false },
    };
    std::mt19937 random(7);
    for (const Case& c : cases) {
        Drawn d(120, 60);
        d.letter(10, 28, 20, 40);
        d.letter(32, 50, 20, 40);
        d.letter(80, 110, 20, 40);
        d.ink(56, 63, 35, c.bottom); // one blot in the bits
        d.img.grey.assign(size_t(d.img.width) * size_t(d.img.height), 230);
        for (int y = 0; y < d.img.height; ++y)
            for (int x = 0; x < d.img.width; ++x)
                if (d.img.bits[size_t(y) * size_t(d.img.bytes_per_row) + size_t(x / 8)] & (0x80 >> (x % 8)))
                    d.img.grey[size_t(y) * size_t(d.img.width) + size_t(x)] = uint8_t(
                        (x == 59 ? (y <= (35 + c.bottom - 1) / 2 ? c.ridge : c.ridgeBelow) : 60) + (c.grain > 0 ? int(random() % unsigned(c.grain)) - c.grain / 2 : 0));
        RnnReading r = reading_of({ { u"d", { 10, 27 } }, { u"e", { 32, 49 } }, { u",", { 55, 63 } } });
        EXPECT_EQ(ends_with_two_low_strokes(d.img, r.words[0]), c.two) << c.what;
        EXPECT_EQ(ends_with_two_low_strokes(d.img, r.words[0], true), c.twoInsideAQuotation) << c.what;
        RnnReading quoted = reading_of({ { u"\u201E", { 2, 7 } }, { u"d", { 10, 27 } }, { u"e", { 32, 49 } }, { u",", { 55, 63 } } });
        settle_low_quotation_marks(quoted, false, nullptr, true, &d.img);
        EXPECT_EQ(spelled_text(quoted), std::u16string(c.twoInsideAQuotation ? u"\u201Ede\u201C" : u"\u201Ede,")) << c.what;
        d.img.grey.clear(); // the bits alone: one blot, one run a row
        EXPECT_FALSE(ends_with_two_low_strokes(d.img, r.words[0], true)) << c.what;
    }
}

// A blurred scan of a deep low mark bends the grey ridge between its strokes a column this way or
// that from row to row, as a face drawing its closing “ low shows at 200 dpi: no lean sums it up,
// yet row by row one ridge stands between two valleys down from the heads. Inside an open
// quotation that is the double mark; a comma's grey, a ridge in the tails alone or one wandering
// across the mark (grain) is none, nor a mark no deeper than a comma.
TEST(Marks, TwoLowStrokesWhoseGreyRidgeBendsAreTheClosingDoubleMark)
{
    struct Case {
        const char* what;
        const char* ridge; // the ridge's column less 56 in each row from 35 down ('.': none)
        int bottom; // the blot's last row + 1 (the baseline is row 40, the small letters 20 tall)
        bool twoInsideAQuotation;
    };
    const std::vector<Case> cases = {
        { "a ridge bending a column at places", ".4433.44334.", 47, true },
        { "the same, a comma's depth", ".4433.44", 43, false },
        { "a comma's grey", "............", 47, false },
        { "a ridge in the tails alone", "......4433..", 47, false },
        { "a ridge wandering across the mark", ".1525.26153.", 47, false },
    };
    for (const Case& c : cases) {
        Drawn d(120, 60);
        d.letter(10, 28, 20, 40);
        d.letter(32, 50, 20, 40);
        d.letter(80, 110, 20, 40);
        d.ink(56, 64, 35, c.bottom); // one blot in the bits
        d.img.grey.assign(size_t(d.img.width) * size_t(d.img.height), 230);
        for (int y = 0; y < d.img.height; ++y)
            for (int x = 0; x < d.img.width; ++x)
                if (d.img.bits[size_t(y) * size_t(d.img.bytes_per_row) + size_t(x / 8)] & (0x80 >> (x % 8))) {
                    const int row = y - 35;
                    const bool ridge = row >= 0 && row < int(std::char_traits<char>::length(c.ridge)) && c.ridge[row] != '.'
                        && x == 56 + (c.ridge[row] - '0');
                    d.img.grey[size_t(y) * size_t(d.img.width) + size_t(x)] = uint8_t(ridge ? 76 : 60);
                }
        RnnReading r = reading_of({ { u"d", { 10, 27 } }, { u"e", { 32, 49 } }, { u",", { 55, 64 } } });
        EXPECT_FALSE(ends_with_two_low_strokes(d.img, r.words[0])) << c.what;
        EXPECT_EQ(ends_with_two_low_strokes(d.img, r.words[0], true), c.twoInsideAQuotation) << c.what;
        RnnReading quoted = reading_of({ { u"\u201E", { 2, 7 } }, { u"d", { 10, 27 } }, { u"e", { 32, 49 } }, { u",", { 55, 64 } } });
        settle_low_quotation_marks(quoted, false, nullptr, true, &d.img);
        EXPECT_EQ(spelled_text(quoted), std::u16string(c.twoInsideAQuotation ? u"\u201Ede\u201C" : u"\u201Ede,")) << c.what;
    }
}

// A blackletter's round s drawn as an 8 is read as the a: an a of an unknown word whose ink
// closes two counters one over the other is the s where the lexicon knows the word so; an a
// closing one counter (its bowl) or two side by side stays, and so does a word known as read,
// one the lexicon lacks with the s, and every word of a line where a known word's a closes two.
TEST(Marks, ARoundSReadAsTheAIsTheSWhereItsInkClosesTwoCounters)
{
    enum Shape { Bowl, Eight, SideBySide };
    struct Case {
        const char* what;
        Shape shape; // the doubted a's, after an E
        std::vector<std::u16string> lexicon;
        std::optional<Shape> witness; // the a of a known "da" before the word
        const char16_t* expected;
    };
    const std::vector<Case> cases = {
        { "an 8", Eight, { u"Es" }, std::nullopt, u"Es" },
        { "an 8, a known a with its bowl", Eight, { u"Es", u"da" }, Bowl, u"Es" },
        { "a bowl", Bowl, { u"Es" }, std::nullopt, u"Ea" },
        { "two counters side by side", SideBySide, { u"Es" }, std::nullopt, u"Ea" },
        { "the word with an s unknown", Eight, {}, std::nullopt, u"Ea" },
        { "the word known as read", Eight, { u"Es", u"Ea" }, std::nullopt, u"Ea" },
        { "a known a closing two: no measure in this face", Eight, { u"Es", u"da" }, Eight, u"Ea" },
    };
    // The letter's ink in [x, x + 12) over the small letters' rows 20..39, its counters cleared.
    const auto draw = [](Drawn& d, int x, Shape shape) {
        d.ink(x, x + 12, 20, 40);
        if (shape == Eight)
            d.clear(x + 3, x + 9, 23, 28), d.clear(x + 3, x + 9, 32, 37);
        else if (shape == Bowl)
            d.clear(x + 3, x + 9, 26, 37);
        else
            d.clear(x + 2, x + 5, 23, 37), d.clear(x + 7, x + 10, 23, 37);
    };
    for (const Case& c : cases) {
        Drawn d(160, 60);
        RnnReading r;
        r.has_line = true;
        if (c.witness) {
            RnnWord w;
            d.letter(10, 22, 20, 40);
            add_char(w, u"d", 9, 23);
            draw(d, 26, *c.witness);
            add_char(w, u"a", 25, 39);
            r.words.push_back(w);
        }
        RnnWord w;
        d.letter(80, 92, 20, 40);
        add_char(w, u"E", 79, 93);
        draw(d, 96, c.shape);
        add_char(w, u"a", 95, 109);
        r.words.push_back(w);
        spell_from_words(r);
        const auto known
            = [&](const std::u16string& t) { return std::find(c.lexicon.begin(), c.lexicon.end(), t) != c.lexicon.end(); };
        const bool changes = r.words.back().text() != c.expected;
        EXPECT_EQ(settle_round_s_read_as_a(r, d.img, known), changes ? 1 : 0) << c.what;
        EXPECT_EQ(r.words.back().text(), std::u16string(c.expected)) << c.what;
    }
}

// The reader reads a round s drawn as an 8, as wide as two letters, as one character ss: its ink,
// one blot in the small letters' rows closing two counters one over the other, is one s; two 8's
// in the box, a blot rising over the small letters (an ß's long s) and a bowl stay ss.
TEST(Marks, ARoundSReadAsSsIsOneSWhereItsInkIsOneEight)
{
    struct Case {
        const char* what;
        int top; // the letter's ink from this row to row 40, the small letters' from row 20
        int eights; // 8's side by side in the box, a bowl for none
        const char16_t* expected;
    };
    const std::vector<Case> cases = {
        { "one 8", 20, 1, u"das" },
        { "two 8's", 20, 2, u"dass" },
        { "rising over the small letters", 6, 1, u"dass" },
        { "a bowl", 20, 0, u"dass" },
    };
    for (const Case& c : cases) {
        Drawn d(160, 60);
        RnnReading r;
        r.has_line = true;
        RnnWord w;
        d.letter(10, 22, 20, 40), add_char(w, u"d", 9, 23);
        d.letter(26, 38, 20, 40), add_char(w, u"a", 25, 39);
        if (c.eights == 0)
            d.ink(42, 58, c.top, 40), d.clear(45, 55, c.top + 6, 37);
        for (int k = 0; k < c.eights; ++k) {
            const int x = 42 + 16 * k, width = c.eights == 1 ? 18 : 13;
            d.ink(x, x + width, c.top, 40);
            d.clear(x + 3, x + width - 3, c.top + 3, 28), d.clear(x + 3, x + width - 3, 32, 37);
        }
        add_char(w, u"ss", 41, c.eights == 2 ? 73 : 61);
        r.words.push_back(w);
        d.letter(90, 102, 20, 40); // a word after, for the line's rows
        RnnWord after;
        add_char(after, u"o", 89, 103);
        r.words.push_back(after);
        spell_from_words(r);
        const bool changes = std::u16string(c.expected) != u"dass";
        EXPECT_EQ(settle_round_s_read_twice(r, d.img), changes ? 1 : 0) << c.what;
        EXPECT_EQ(r.words.front().text(), std::u16string(c.expected)) << c.what;
    }
}

// A face's round zero read as a lone small o is the figure where its ink rises over the small
// letters (a sixth of their height) and twice as far as the line's o's inside words, its foot on
// the baseline; an o at their height, one whose word's o's rise as far, and one hanging under the
// baseline stay.
TEST(Marks, ALoneORisingOverTheSmallLettersIsTheZero)
{
    struct Case {
        const char* what;
        int top, bottom; // the lone o's ink rows, the small letters' 20..39
        int wordTop; // the top of the o inside the word before it
        const char16_t* expected;
    };
    const std::vector<Case> cases = {
        { "rising a quarter", 15, 40, 20, u"0" },
        { "at the small letters' height", 20, 40, 20, u"o" },
        { "the word's o rising as far", 15, 40, 17, u"o" },
        { "hanging under the baseline", 15, 48, 20, u"o" },
    };
    for (const Case& c : cases) {
        Drawn d(200, 60);
        RnnReading r;
        r.has_line = true;
        RnnWord word, lone;
        d.letter(10, 22, 20, 40), add_char(word, u"d", 9, 23);
        d.ink(26, 38, c.wordTop, 40), d.clear(29, 35, c.wordTop + 3, 37), add_char(word, u"o", 25, 39);
        d.letter(42, 54, 20, 40), add_char(word, u"n", 41, 55);
        d.ink(70, 82, c.top, c.bottom), d.clear(73, 79, c.top + 3, c.bottom - 3), add_char(lone, u"o", 69, 83);
        add_char(lone, u",", 84, 88);
        r.words = { word, lone };
        spell_from_words(r);
        const bool changes = std::u16string(c.expected) != u"o";
        EXPECT_EQ(settle_lone_o_read_as_zero(r, d.img), changes ? 1 : 0) << c.what;
        EXPECT_EQ(r.words.back().text(), std::u16string(c.expected) + u",") << c.what;
    }
}

// A zero alone in a sentence read as the capital O is the figure where the classic word at its
// place reads 0 and its ink is four fifths of its height wide or narrower; a round O, one the
// classic reads O, an option's letter (-O) and one beside a word of capitals (the article of a
// line in capitals) stay.
TEST(Marks, ALoneCapitalONarrowerThanTallWhereTheClassicReadsZeroIsTheZero)
{
    struct Case {
        const char* what;
        int width; // the O's ink columns, 30 rows tall
        const char16_t* before; // the word before it
        const char16_t* word; // the reader's word: O, a mark beside it at most
        const char16_t* classic; // the classic word at its place
        const char16_t* expected;
    };
    const std::vector<Case> cases = {
        { "a narrow zero", 20, u"is", u"O", u"0", u"0" },
        { "at four fifths, quoted", 24, u"is", u"\u201DO\u201D", u"\u201D0\u201D", u"\u201D0\u201D" },
        { "a round O", 28, u"is", u"O", u"0", u"O" },
        { "the classic O", 20, u"is", u"O", u"O", u"O" },
        { "an option's letter", 20, u"is", u"-O", u"-0", u"-O" },
        { "after a word of capitals", 20, u"IS", u"O", u"0", u"O" },
    };
    for (const Case& c : cases) {
        Drawn d(200, 60);
        RnnReading r;
        r.has_line = true;
        RnnWord word, lone, after;
        int x = 10;
        for (const char16_t* p = c.before; *p; ++p, x += 16)
            d.letter(x, x + 12, 20, 40), add_char(word, std::u16string(1, *p), x - 1, x + 13);
        x += 14;
        const int left = x;
        for (const char16_t* p = c.word; *p; ++p)
            if (*p == u'O')
                d.ink(x, x + c.width, 10, 40), d.clear(x + 4, x + c.width - 4, 14, 36),
                    add_char(lone, u"O", x - 1, x + c.width + 1), x += c.width + 2;
            else
                d.ink(x, x + 3, 10, 16), add_char(lone, std::u16string(1, *p), x - 1, x + 4), x += 6;
        lone.box = { left - 1, x, 0, 60 };
        const std::vector<ClassicWordBox> classic = { { c.classic, lone.box } };
        x += 14;
        d.letter(x, x + 12, 20, 40), add_char(after, u"o", x - 1, x + 13);
        r.words = { word, lone, after };
        spell_from_words(r);
        const bool changes = std::u16string(c.expected).find(u'0') != std::u16string::npos;
        EXPECT_EQ(settle_lone_capital_o_read_as_zero(r, d.img, classic), changes ? 1 : 0) << c.what;
        EXPECT_EQ(r.words[1].text(), std::u16string(c.expected)) << c.what;
    }
}

// The reader gives a round s drawn as an 8 beside a round letter no character of its own: a
// letter's box holding its own ink and an 8 apart (two counters one over the other, within the
// small letters' rows) takes the s on the 8's side where the lexicon knows the word so; two
// letters neither an 8, two 8's, an 8 rising over the small letters and a word unknown so stay.
TEST(Marks, ARoundSPassedOverBesideALetterIsPutBack)
{
    enum Ink { Plain, Eight, TallEight };
    struct Case {
        const char* what;
        Ink first, second; // the two blots in the e's box, left to right
        std::vector<std::u16string> lexicon;
        const char16_t* expected;
    };
    const std::vector<Case> cases = {
        { "an 8 after the e", Plain, Eight, { u"es", u"sein" }, u"es" },
        { "an 8 before the e", Eight, Plain, { u"es", u"se" }, u"se" },
        { "two plain blots", Plain, Plain, { u"es" }, u"e" },
        { "two 8's", Eight, Eight, { u"es" }, u"e" },
        { "an 8 rising over the small letters", Plain, TallEight, { u"es" }, u"e" },
        { "the word unknown with the s", Plain, Eight, {}, u"e" },
    };
    // A blot in [x, x + 12) over the small letters' rows 20..39 (a tall one from row 6): an e's
    // bowl closing one counter, or an 8's two.
    const auto draw = [](Drawn& d, int x, Ink ink) {
        const int top = ink == TallEight ? 6 : 20;
        d.ink(x, x + 12, top, 40);
        if (ink == Plain)
            d.clear(x + 3, x + 9, top + 3, 28), d.clear(x + 3, x + 12, 31, 37);
        else
            d.clear(x + 3, x + 9, top + 3, 28), d.clear(x + 3, x + 9, 32, 37);
    };
    for (const Case& c : cases) {
        Drawn d(160, 60);
        draw(d, 10, c.first), draw(d, 26, c.second);
        RnnReading r = reading_of({ { u"e", { 9, 39 } } });
        RnnWord after; // a word after, for the line's rows and its letters' width
        for (int x = 80; x < 128; x += 16)
            d.letter(x, x + 12, 20, 40), add_char(after, u"o", x - 1, x + 13);
        r.words.push_back(after);
        spell_from_words(r);
        const auto known = [&](const std::u16string& t) { return std::find(c.lexicon.begin(), c.lexicon.end(), t) != c.lexicon.end(); };
        const bool changes = std::u16string(c.expected) != u"e";
        EXPECT_EQ(put_back_round_s_passed_over(r, d.img, known), changes ? 1 : 0) << c.what;
        EXPECT_EQ(r.words.front().text(), std::u16string(c.expected)) << c.what;
        EXPECT_EQ(r.words.front().chars.size(), changes ? 2u : 1u) << c.what;
    }
}

// A blackletter r the reader passed over leaves its stem in the box of the letter beside it: an
// i's box holding two strokes across the small letters' middle takes the r where the lexicon
// knows the word so, even where it knows it as read too; an i of its one stroke, a stroke the
// box cuts (a neighbour's), no word, or a word on either side leave it as read.
TEST(Marks, AnRPassedOverBesideALetterOfPlainStrokesIsPutBack)
{
    struct Case {
        const char* what;
        bool rStem;  // the r's stem in the i's box
        int iRight;  // the i's box's last column
        std::vector<std::u16string> words;
        const char16_t* expected;
    };
    const std::vector<Case> cases = {
        { "the r's stem in the i's box", true, 56, { u"wird" }, u"wird" },
        { "the word known as read too", true, 56, { u"wird", u"wid" }, u"wird" },
        { "the i's own stroke alone", false, 56, { u"wird" }, u"wid" },
        { "a stroke the box cuts", true, 48, { u"wird" }, u"wid" },
        { "no word so", true, 56, { u"wid" }, u"wid" },
        { "a word on either side of the i", true, 56, { u"wird", u"wrid" }, u"wid" },
    };
    for (const Case& c : cases) {
        Drawn d(100, 60);
        for (int x : { 12, 19, 26 }) // w
            d.ink(x, x + 3, 20, 41);
        d.ink(12, 29, 20, 22);
        d.ink(37, 40, 20, 41), d.ink(37, 40, 12, 15); // i and its dot
        if (c.rStem)
            d.ink(47, 50, 20, 41), d.ink(50, 54, 20, 23); // r, its stem and its flag
        d.ink(62, 65, 20, 41), d.ink(74, 77, 8, 41), d.ink(62, 77, 38, 41); // d
        RnnReading r = reading_of({ { u"w", { 10, 30 } }, { u"i", { 34, c.iRight } }, { u"d", { 60, 80 } } });
        const auto known
            = [&](const std::u16string& w) { return std::find(c.words.begin(), c.words.end(), w) != c.words.end(); };
        const bool changes = std::u16string(c.expected) != u"wid";
        EXPECT_EQ(put_back_passed_over_r(r, d.img, known), changes ? 1 : 0) << c.what;
        EXPECT_EQ(spelled_text(r), c.expected) << c.what;
    }
}

// So beside a blackletter's a, whose bowl closes on its stem (two strokes across the middle): on
// a line that writes the long s, an a's box holding a third stroke, a stem of its own ink apart
// from the a's on the side where the r makes a word, takes the r. A line of no long s (a roman
// a may cross the row three times), the stroke joined to the a's ink, or rising over the small
// letters (a neighbour's ascender) leave it as read.
TEST(Marks, AnRPassedOverBesideABlackletterAIsPutBack)
{
    enum Stroke { Apart, None, Joined, Rising };
    struct Case {
        const char* what;
        Stroke stroke;
        bool longS; // the line writes the long s
        const char16_t* expected;
    };
    const std::vector<Case> cases = {
        { "an r's stem apart in the a's box", Apart, true, u"wrad" },
        { "a line of no long s", Apart, false, u"wad" },
        { "the a's own two strokes alone", None, true, u"wad" },
        { "the stroke joined to the a's ink", Joined, true, u"wad" },
        { "the stroke rising over the small letters", Rising, true, u"wad" },
    };
    for (const Case& c : cases) {
        Drawn d(110, 60);
        for (int x : { 12, 19, 26 }) // w
            d.ink(x, x + 3, 20, 41);
        d.ink(12, 29, 20, 22);
        if (c.stroke != None)
            d.ink(44, 47, c.stroke == Rising ? 6 : 20, 41), d.ink(47, 49, 20, 23); // the r's stem and flag
        if (c.stroke == Joined)
            d.ink(47, 52, 20, 22);
        d.ink(52, 55, 20, 41), d.ink(62, 65, 20, 41), d.ink(52, 65, 20, 22), d.ink(52, 65, 38, 41); // a
        d.ink(74, 77, 20, 41), d.ink(86, 89, 8, 41), d.ink(74, 89, 38, 41); // d
        RnnReading r = reading_of({ { u"w", { 10, 30 } }, { u"a", { 42, 68 } }, { u"d", { 72, 92 } } });
        if (c.longS) {
            RnnWord w; // a word of the long s, its ink aside
            add_char(w, u"\u017F", 100, 104);
            r.words.push_back(w);
            spell_from_words(r);
        }
        const auto known = [](const std::u16string& w) { return w == u"wrad"; };
        const bool changes = std::u16string(c.expected) != u"wad";
        EXPECT_EQ(put_back_passed_over_r(r, d.img, known), changes ? 1 : 0) << c.what;
        EXPECT_EQ(r.words.front().text(), std::u16string(c.expected)) << c.what;
    }
}

// A blackletter's f's run into the letter after them are read as one t: the t's box stands on
// two stems, each rising over the small letters, and takes the f's where the lexicon knows the
// word so, even where it knows it as read (the t before it the ligature's first f where that
// alone makes the word), on a line whose other known words' t's stand on one stem. A second
// stroke within the small letters (a round side, an r), one stem, two spellings known or no
// witness leave it as read.
TEST(Marks, ATStandingOnTwoRisingStemsIsTheFs)
{
    struct Case {
        const char* what;
        int secondTop; // the second stroke's top row (0: none)
        bool tBefore;  // a t of one stem before the place
        std::vector<std::u16string> words;
        const char16_t* expected;
    };
    const std::vector<Case> cases = {
        { "two rising stems", 8, false, { u"it", u"affa" }, u"affa" },
        { "the word known as read too", 8, false, { u"it", u"affa", u"ata" }, u"affa" },
        { "the t before it the first f", 8, true, { u"it", u"affta" }, u"affta" },
        { "a second stroke within the small letters", 20, false, { u"it", u"affa" }, u"ata" },
        { "one stem", 0, false, { u"it", u"affa", u"afa" }, u"ata" },
        { "two spellings known", 8, false, { u"it", u"affa", u"afta" }, u"ata" },
        { "no known t to witness", 8, false, { u"affa" }, u"ata" },
    };
    for (const Case& c : cases) {
        Drawn d(100, 60);
        d.ink(4, 7, 20, 41), d.ink(4, 7, 12, 15);                    // i and its dot
        d.ink(12, 15, 14, 41), d.ink(9, 19, 20, 22);                 // t, its stem and its bar
        d.letter(26, 36, 20, 41);                                    // a
        if (c.tBefore)
            d.ink(42, 45, 14, 41), d.ink(40, 48, 20, 22);            // t
        d.ink(57, 60, 8, 41), d.ink(57, 64, 8, 10);                  // f, its stem and its flag
        if (c.secondTop > 0)
            d.ink(67, 70, c.secondTop, 41);
        d.letter(80, 90, 20, 41);                                    // a
        RnnReading r;
        r.has_line = true;
        RnnWord witness, w;
        add_char(witness, u"i", 2, 8), add_char(witness, u"t", 8, 20);
        add_char(w, u"a", 24, 38);
        if (c.tBefore)
            add_char(w, u"t", 39, 49);
        add_char(w, u"t", 52, 76), add_char(w, u"a", 78, 92);
        r.words = { witness, w };
        const std::u16string read = c.tBefore ? u"atta" : u"ata";
        r.text = u"it " + read;
        const auto known
            = [&](const std::u16string& s) { return std::find(c.words.begin(), c.words.end(), s) != c.words.end(); };
        const bool changes = std::u16string(c.expected) != read;
        EXPECT_EQ(settle_t_read_for_f_stems(r, d.img, known), changes ? 1 : 0) << c.what;
        EXPECT_EQ(r.words[1].text(), c.expected) << c.what;
    }
}

// A blackletter's k and f share the stem and its flag; the k's leg, apart from the stem in the
// small letters' lowest third, tells them. A k standing on its stem alone is an f where the
// lexicon knows the word so (even where it knows it as read), on a line whose other known
// words' k's stand on legs and f's on stems; a k on a leg stays, and so does a stem without
// such a witness or without the word.
TEST(Marks, AKStandingOnItsStemAloneIsAnF)
{
    enum Shape { Leg, Stem };
    struct Letter {
        char16_t read;
        Shape shape;
    };
    struct Case {
        const char* what;
        std::vector<Letter> sure; // a known word's letter after an a, from column 10
        Shape doubt; // the shape of the k after an e, from column 80
        bool fKnown; // the lexicon knows "ef"
        const char16_t* expected; // the second word
    };
    const std::vector<Case> cases = {
        { "a k on its stem, the known k on a leg", { { u'k', Leg } }, Stem, true, u"ef" },
        { "a k on its stem, the known f on its stem", { { u'f', Stem } }, Stem, true, u"ef" },
        { "a k on a leg", { { u'k', Leg } }, Leg, true, u"ek" },
        { "no witness", {}, Stem, true, u"ek" },
        { "the known k on its stem: no measure in this face", { { u'k', Stem } }, Stem, true, u"ek" },
        { "the known f on a leg", { { u'f', Leg } }, Stem, true, u"ek" },
        { "the word with an f unknown", { { u'k', Leg } }, Stem, false, u"ek" },
    };
    for (const Case& c : cases) {
        std::vector<std::u16string> words = { u"ak", u"af", u"ek" };
        if (c.fKnown)
            words.push_back(u"ef");
        const auto known = [&](const std::u16string& w) { return std::find(words.begin(), words.end(), w) != words.end(); };
        Drawn d(160, 60);
        RnnReading r;
        r.has_line = true;
        const auto word = [&](int x, char16_t first, const std::vector<Letter>& letters) {
            RnnWord w;
            d.letter(x + 2, x + 9, 20, 40); // the small letters' rows 20..39
            add_char(w, std::u16string(1, first), x, x + 9);
            x += 10;
            for (const Letter& l : letters) {
                d.ink(x + 2, x + 5, 4, 40); // the stem and its flag
                d.ink(x + 2, x + 11, 4, 7);
                if (l.shape == Leg) // the arm from the stem and the leg down from it
                    d.ink(x + 5, x + 11, 24, 28), d.ink(x + 8, x + 11, 28, 40);
                else // the bar
                    d.ink(x + 2, x + 11, 20, 23);
                add_char(w, std::u16string(1, l.read), x, x + 12);
                x += 14;
            }
            r.words.push_back(w);
        };
        if (!c.sure.empty())
            word(10, u'a', c.sure);
        word(80, u'e', { { u'k', c.doubt } });
        spell_from_words(r);
        const bool changes = r.words.back().text() != c.expected;
        EXPECT_EQ(settle_k_read_for_f_by_ink(r, d.img, known), changes ? 1 : 0) << c.what;
        EXPECT_EQ(r.words.back().text(), std::u16string(c.expected)) << c.what;
    }
}

// An f or a t of a word the lexicon lacks is the letter the ink of its top tells (a hook beside
// the stem over the bar, or a plain stem) where a witness agrees: the known words' f's and t's so
// shaped, and never the letter itself so, or the classic word with that letter there.
TEST(Marks, AnFOrATIsTheLetterItsTopOverTheBarTells)
{
    enum Shape { Hook, Plain, Round };
    struct Letter {
        char16_t read;
        Shape shape;
    };
    struct Case {
        const char* what;
        std::vector<Letter> sure; // a known word's letters after an a, from column 10
        std::vector<Letter> doubt; // the unknown word's letters after an o, from column 80
        const char16_t* classic;
        const char16_t* expected; // the doubted word
    };
    const std::vector<Case> cases = {
        { "a plain t read f, the known t's plain", { { u't', Plain } }, { { u'f', Plain } }, u"", u"ot" },
        { "two plain t's read f", { { u't', Plain } }, { { u'f', Plain }, { u'f', Plain } }, u"", u"ott" },
        { "a plain t read f, the known f's hooked", { { u'f', Hook } }, { { u'f', Plain } }, u"", u"ot" },
        { "a hooked f read f", { { u't', Plain } }, { { u'f', Hook } }, u"", u"of" },
        { "a plain t read f, the classic word with a t", {}, { { u'f', Plain } }, u"ot", u"ot" },
        { "the classic word one other letter apart", {}, { { u'f', Plain } }, u"et", u"ot" },
        { "the classic word two other letters apart", {}, { { u'f', Plain }, { u'f', Plain } }, u"etz", u"off" },
        { "no witness", {}, { { u'f', Plain } }, u"of", u"of" },
        { "the known f's plain too: a face without a hook", { { u't', Plain }, { u'f', Plain } },
            { { u'f', Plain } }, u"", u"of" },
        { "the known t's hooked", { { u't', Hook } }, { { u'f', Plain } }, u"", u"of" },
        { "a hooked t read t, the known f's hooked", { { u'f', Hook } }, { { u't', Hook } }, u"", u"of" },
        { "a hooked t read t, the classic word with an f", {}, { { u't', Hook } }, u"of", u"of" },
        { "no bar across the stem tells nothing", { { u't', Plain } }, { { u'f', Round } }, u"ot", u"of" },
    };
    const std::vector<std::u16string> words = { u"at", u"af", u"atf" };
    const auto known = [&](const std::u16string& w) { return std::find(words.begin(), words.end(), w) != words.end(); };
    for (const Case& c : cases) {
        Drawn d(160, 60);
        RnnReading r;
        r.has_line = true;
        const auto word = [&](int x, char16_t first, const std::vector<Letter>& letters) {
            RnnWord w;
            d.letter(x + 2, x + 9, 20, 40); // the small letters' rows 20..39
            add_char(w, std::u16string(1, first), x, x + 9);
            x += 10;
            for (const Letter& l : letters) {
                d.ink(x + 4, x + 7, l.shape == Plain ? 8 : 4, 40); // the stem
                d.ink(x + 1, x + 10, 20, 23); // the bar
                if (l.shape == Hook)
                    d.ink(x + 4, x + 12, 4, 7);
                if (l.shape == Round) // a bowl over the bar as wide as it
                    d.ink(x + 1, x + 10, 4, 7), d.ink(x + 1, x + 4, 4, 20);
                add_char(w, std::u16string(1, l.read), x, x + 9);
                x += 12;
            }
            r.words.push_back(w);
        };
        if (!c.sure.empty())
            word(10, u'a', c.sure);
        word(80, u'o', c.doubt);
        spell_from_words(r);
        const bool changes = r.words.back().text() != c.expected;
        EXPECT_EQ(settle_twin_letters_by_ink(r, d.img, known, c.classic), changes ? 1 : 0) << c.what;
        EXPECT_EQ(r.words.back().text(), std::u16string(c.expected)) << c.what;
        if (!c.sure.empty()) {
            EXPECT_TRUE(known(r.words.front().text())) << c.what;
        }
    }
}

// A b or an h of a word the lexicon lacks is the letter its foot tells (a bowl closed along the
// baseline, or a leg standing apart from the stem) where the known words' b's and h's, or the
// classic word, agree: an early roman's h, its leg curving in, is the reader's b ("passpbrase").
TEST(Marks, ABOrAnHIsTheLetterItsFootTells)
{
    enum Foot { Bowl, Leg, Serifs };
    struct Case {
        const char* what;
        std::vector<std::pair<char16_t, Foot>> sure; // a known word's letters after an a
        std::pair<char16_t, Foot> doubt; // the unknown word's letter after an o
        const char16_t* classic;
        const char16_t* expected;
    };
    const std::vector<Case> cases = {
        { "a leg read b, the known h's with legs", { { u'h', Leg } }, { u'b', Leg }, u"", u"oh" },
        { "a leg read b, the classic word with an h", {}, { u'b', Leg }, u"oh", u"oh" },
        { "a leg read b, no witness", {}, { u'b', Leg }, u"ob", u"ob" },
        { "a bowl read b", { { u'h', Leg } }, { u'b', Bowl }, u"", u"ob" },
        { "a bowl read h, the known b's with bowls", { { u'b', Bowl } }, { u'h', Bowl }, u"", u"ob" },
        { "the known b's open too: a face whose bowl is open", { { u'b', Leg }, { u'h', Leg } }, { u'b', Leg }, u"",
            u"ob" },
        { "foot serifs all but meeting tell nothing", { { u'h', Leg } }, { u'b', Serifs }, u"oh", u"ob" },
    };
    const std::vector<std::u16string> words = { u"ab", u"ah", u"abh" };
    const auto known = [&](const std::u16string& w) { return std::find(words.begin(), words.end(), w) != words.end(); };
    for (const Case& c : cases) {
        Drawn d(160, 60);
        RnnReading r;
        r.has_line = true;
        const auto word = [&](int x, const std::vector<std::pair<char16_t, Foot>>& letters, char16_t first) {
            RnnWord w;
            d.letter(x + 2, x + 9, 20, 40); // the small letters' rows 20..39
            add_char(w, std::u16string(1, first), x, x + 9);
            x += 10;
            for (const auto& [read, foot] : letters) {
                d.ink(x + 1, x + 3, 6, 40); // the ascender's stem
                d.ink(x + 1, x + 11, 20, 22); // the arch or the bowl's top
                d.ink(x + 9, x + 11, 20, 40); // the leg or the bowl's side
                if (foot == Bowl)
                    d.ink(x + 1, x + 11, 38, 40);
                if (foot == Serifs)
                    d.ink(x + 1, x + 5, 38, 40), d.ink(x + 7, x + 11, 38, 40);
                add_char(w, std::u16string(1, read), x, x + 11);
                x += 14;
            }
            r.words.push_back(w);
        };
        if (!c.sure.empty())
            word(10, c.sure, u'a');
        word(80, { c.doubt }, u'o');
        spell_from_words(r);
        const bool changes = r.words.back().text() != c.expected;
        EXPECT_EQ(settle_twin_letters_by_ink(r, d.img, known, c.classic), changes ? 1 : 0) << c.what;
        EXPECT_EQ(r.words.back().text(), std::u16string(c.expected)) << c.what;
    }
}

// A capital I opening a word is the small i where a dot stands over it, apart from its stem or,
// where heavy ink ran the two together, over a serif that flags out at the small letters' top;
// and the lexicon knows the word with the i. A stem that rises unbroken, one that rises over the
// dot's reach, a capital's serif at its top, a word the lexicon lacks with the i and a capital
// after the I stay.
TEST(Marks, ADottedCapitalIOpeningAWordIsTheSmallI)
{
    enum Stem { DotApart, DotOnFlag, Unbroken, Tall, TopSerif };
    struct Case {
        const char* what;
        Stem stem;
        const char16_t *read, *expected;
        int shared; // letters after the I in its own character (0: the I alone)
    };
    const std::vector<Case> cases = {
        { "a dot apart", DotApart, u"Inno", u"inno", 0 },
        { "a dot run into a flagged serif", DotOnFlag, u"Inno", u"inno", 0 },
        { "a dot apart, the I read with the letters after it", DotApart, u"Inno", u"inno", 2 },
        { "a stem rising unbroken", Unbroken, u"Inno", u"Inno", 0 },
        { "a stem rising over the dot's reach", Tall, u"Inno", u"Inno", 0 },
        { "a capital's serif at its top", TopSerif, u"Inno", u"Inno", 0 },
        { "no word with the i", DotApart, u"Inna", u"Inna", 0 },
        { "a capital after it", DotApart, u"INNO", u"INNO", 0 },
        { "too short to tell", DotApart, u"In", u"In", 0 },
    };
    const std::vector<std::u16string> words = { u"inno", u"iNNO", u"in" };
    const auto known = [&](const std::u16string& w) { return std::find(words.begin(), words.end(), w) != words.end(); };
    for (const Case& c : cases) {
        Drawn d(200, 60);
        // The small letters' rows are 20..39; the I's stem stands in columns 12..15.
        const int x = 10;
        switch (c.stem) {
        case DotApart:
            d.ink(x + 2, x + 6, 12, 17), d.ink(x + 2, x + 6, 20, 40);
            break;
        case DotOnFlag:
            d.ink(x + 2, x + 6, 12, 20), d.ink(x - 1, x + 6, 20, 24), d.ink(x + 2, x + 6, 24, 40);
            break;
        case Unbroken:
            d.ink(x + 2, x + 6, 12, 40);
            break;
        case Tall:
            d.ink(x + 2, x + 6, 4, 40);
            break;
        case TopSerif:
            d.ink(x, x + 8, 12, 15), d.ink(x + 2, x + 6, 15, 40);
            break;
        }
        RnnReading r;
        r.has_line = true;
        RnnWord w;
        const std::u16string read = c.read;
        int at = x + 10;
        for (size_t k = 1; k < read.size(); ++k, at += 12)
            d.letter(at + 1, at + 10, 20, 40);
        if (c.shared > 0) {
            add_char(w, read.substr(0, size_t(c.shared) + 1), x, x + 10 + 12 * c.shared - 1 + 1);
            for (size_t k = size_t(c.shared) + 1; k < read.size(); ++k)
                add_char(w, read.substr(k, 1), x + 10 + 12 * int(k - 1), x + 10 + 12 * int(k) - 1);
        } else {
            add_char(w, read.substr(0, 1), x, x + 9);
            for (size_t k = 1; k < read.size(); ++k)
                add_char(w, read.substr(k, 1), x + 10 + 12 * int(k - 1), x + 10 + 12 * int(k) - 1);
        }
        r.words.push_back(w);
        spell_from_words(r);
        const bool changes = read != c.expected;
        EXPECT_EQ(settle_dotted_capital_i_by_ink(r, d.img, known), changes ? 1 : 0) << c.what;
        EXPECT_EQ(r.words.back().text(), std::u16string(c.expected)) << c.what;
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << c.what;
    }
}

// A b of a word the lexicon lacks is an h where its foot stands open, paper between the two legs
// at the base line, and that b alone read h makes a word the lexicon knows: the classic shapes
// read an early roman's h, its leg curving in, as a b ("sbort"). A closed bowl, a word known as
// read, two b's that each make a word and a word too short to tell stay.
TEST(Marks, AnOpenLegReadBOfAnUnknownWordIsAnH)
{
    enum Foot { Bowl, Leg };
    struct Case {
        const char* what;
        std::vector<Foot> feet; // the b's after an o
        bool tail; // an a after them
        std::vector<std::u16string> words; // the lexicon
        const char16_t* expected;
    };
    const std::vector<Case> cases = {
        { "an open leg", { Leg }, true, { u"oha" }, u"oha" },
        { "a closed bowl", { Bowl }, true, { u"oha" }, u"oba" },
        { "a word known as read", { Leg }, true, { u"oba", u"oha" }, u"oba" },
        { "no word with the h", { Leg }, true, { u"ova" }, u"oba" },
        { "two b's that each make a word", { Leg, Leg }, true, { u"ohba", u"obha" }, u"obba" },
        { "one of two b's that makes a word", { Bowl, Leg }, true, { u"obha" }, u"obha" },
        { "too short to tell", { Leg }, false, { u"oh" }, u"ob" },
    };
    for (const Case& c : cases) {
        const auto known = [&](const std::u16string& w) { return std::find(c.words.begin(), c.words.end(), w) != c.words.end(); };
        Drawn d(160, 60);
        RnnReading r;
        r.has_line = true;
        RnnWord w;
        int x = 10;
        d.letter(x + 2, x + 9, 20, 40); // the small letters' rows 20..39
        add_char(w, u"o", x, x + 9);
        x += 10;
        for (const Foot foot : c.feet) {
            d.ink(x + 1, x + 3, 6, 40); // the ascender's stem
            d.ink(x + 1, x + 11, 20, 22); // the arch or the bowl's top
            d.ink(x + 9, x + 11, 20, 40); // the leg or the bowl's side
            if (foot == Bowl)
                d.ink(x + 1, x + 11, 38, 40);
            add_char(w, u"b", x, x + 11);
            x += 14;
        }
        if (c.tail)
            d.letter(x + 2, x + 9, 20, 40), add_char(w, u"a", x, x + 9);
        r.words.push_back(w);
        spell_from_words(r);
        const bool changes = r.words.back().text() != c.expected;
        EXPECT_EQ(settle_h_read_as_b_by_ink(r, d.img, known), changes ? 1 : 0) << c.what;
        EXPECT_EQ(r.words.back().text(), std::u16string(c.expected)) << c.what;
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << c.what;
    }
}

// A b whose word the lexicon knows with an h as well, or neither way, is an h where its foot stands
// open, even where a roman h's serifs reach in under its arch and leave two bare columns; a bowl
// broken open by one column, a word the lexicon holds to as read, or a line whose other b stands
// open or whose h is closed keeps it.
TEST(Marks, AnOpenFootReadBOfAWordTheLexiconCannotTellIsAnH)
{
    enum Foot { Bowl, Leg, Serifs, Broken, None };
    struct Case {
        const char* what;
        Foot foot; // the b's after an o, an a after it
        std::vector<std::u16string> words; // the lexicon
        char16_t otherLetter; // of a second word "o?e" the lexicon knows as read
        Foot otherFoot; // its foot (None: no second word)
        const char16_t* expected;
    };
    const std::vector<Case> cases = {
        { "both words known, an open leg", Leg, { u"oba", u"oha" }, u'b', None, u"oha" },
        { "neither word known, serifs reaching in", Serifs, {}, u'b', None, u"oha" },
        { "the h's word alone known, serifs reaching in", Serifs, { u"oha" }, u'b', None, u"oha" },
        { "the b's word alone known", Leg, { u"oba" }, u'b', None, u"oba" },
        { "a closed bowl", Bowl, { u"oba", u"oha" }, u'b', None, u"oba" },
        { "a bowl broken open by one column", Broken, {}, u'b', None, u"oba" },
        { "the line's other b closed", Serifs, { u"obe" }, u'b', Bowl, u"oha" },
        { "the line's other b open", Serifs, { u"obe" }, u'b', Leg, u"oba" },
        { "the line's other h closed", Serifs, { u"ohe" }, u'h', Bowl, u"oba" },
    };
    for (const Case& c : cases) {
        const auto known = [&](const std::u16string& w) { return std::find(c.words.begin(), c.words.end(), w) != c.words.end(); };
        Drawn d(200, 60);
        RnnReading r;
        r.has_line = true;
        // The letter at x: its stem, its arch or bowl's top and its leg or bowl's side, and its foot.
        const auto draw_b = [&](int x, Foot foot) {
            d.ink(x + 1, x + 3, 6, 40); // the ascender's stem
            d.ink(x + 1, x + 11, 20, 22);
            d.ink(x + 9, x + 11, 20, 40);
            if (foot == Bowl)
                d.ink(x + 1, x + 11, 38, 40);
            if (foot == Serifs)
                d.ink(x + 1, x + 6, 38, 40), d.ink(x + 8, x + 11, 38, 40);
            if (foot == Broken)
                d.ink(x + 1, x + 7, 38, 40), d.ink(x + 8, x + 11, 38, 40);
        };
        const auto add_word = [&](int x, char16_t letter, Foot foot, const char16_t* last) {
            RnnWord w;
            d.letter(x + 2, x + 9, 20, 40); // the small letters' rows 20..39
            add_char(w, u"o", x, x + 9);
            draw_b(x + 10, foot);
            add_char(w, std::u16string(1, letter), x + 10, x + 21);
            d.letter(x + 24, x + 31, 20, 40), add_char(w, last, x + 24, x + 31);
            r.words.push_back(w);
        };
        add_word(10, u'b', c.foot, u"a");
        if (c.otherFoot != None)
            add_word(60, c.otherLetter, c.otherFoot, u"e");
        spell_from_words(r);
        const bool changes = r.words.front().text() != c.expected;
        EXPECT_EQ(settle_b_the_lexicon_leaves_open_by_ink(r, d.img, known), changes ? 1 : 0) << c.what;
        EXPECT_EQ(r.words.front().text(), std::u16string(c.expected)) << c.what;
    }
}

// A p of a word the lexicon lacks is a y where its arms draw in to where they meet and the known
// words' y's so shaped, the classic word or the lexicon's word with the y agree: a blackletter y,
// its right arm closing on a stem that goes down as a p's, is the reader's p ("Onlp"). A body as
// wide low as high tells nothing: a fraktur y's is a p's.
TEST(Marks, APOrAYIsTheLetterItsBodyTells)
{
    enum Body { Bowl, Taper, Standing };
    struct Case {
        const char* what;
        std::vector<std::pair<char16_t, Body>> sure; // a known word's letters after an a
        std::pair<char16_t, Body> doubt; // the unknown word's letter after an o
        const char16_t* classic;
        bool yKnown; // the lexicon knows "oy"
        const char16_t* expected;
    };
    const std::vector<Case> cases = {
        { "arms drawing in read p, the known y's drawing in", { { u'y', Taper } }, { u'p', Taper }, u"", false, u"oy" },
        { "arms drawing in read p, the known p's round: no witness", { { u'p', Bowl } }, { u'p', Taper }, u"", false,
            u"op" },
        { "arms drawing in read p, the lexicon knows the y", {}, { u'p', Taper }, u"", true, u"oy" },
        { "arms drawing in read p, the classic word with a y", {}, { u'p', Taper }, u"oy", false, u"oy" },
        { "arms drawing in read p, no witness", {}, { u'p', Taper }, u"op", false, u"op" },
        { "a round bowl read p", { { u'p', Bowl } }, { u'p', Bowl }, u"", true, u"op" },
        { "a round bowl read y stays: a fraktur y's body is a p's", { { u'y', Taper } }, { u'y', Bowl }, u"op", false,
            u"oy" },
        { "the known p's drawing in too: a face whose p narrows", { { u'p', Taper }, { u'y', Taper } },
            { u'p', Taper }, u"", false, u"op" },
        { "no tail under the baseline tells nothing", { { u'p', Bowl } }, { u'p', Standing }, u"oy", true, u"op" },
    };
    for (const Case& c : cases) {
        std::vector<std::u16string> words = { u"ap", u"ay", u"apy", u"ayp", u"ayy", u"app" };
        if (c.yKnown)
            words.push_back(u"oy");
        const auto known = [&](const std::u16string& w) { return std::find(words.begin(), words.end(), w) != words.end(); };
        Drawn d(160, 60);
        RnnReading r;
        r.has_line = true;
        const auto word = [&](int x, const std::vector<std::pair<char16_t, Body>>& letters, char16_t first) {
            RnnWord w;
            d.letter(x + 2, x + 9, 20, 40); // the small letters' rows 20..39
            add_char(w, std::u16string(1, first), x, x + 9);
            x += 10;
            for (const auto& [read, body] : letters) {
                d.ink(x + 1, x + 4, 20, body == Standing ? 40 : 50); // the stem, down under the baseline
                d.ink(x + 1, x + 13, 20, 23); // the bowl's top or the arms' tops
                if (body == Taper) // the right arm drawing in to the stem at the baseline
                    for (int y = 20; y < 40; ++y)
                        d.ink(x + 10 - (y - 20) * 7 / 20, x + 13 - (y - 20) * 7 / 20, y, y + 1);
                else // the bowl's side and its foot
                    d.ink(x + 10, x + 13, 20, 40), d.ink(x + 1, x + 13, 37, 40);
                add_char(w, std::u16string(1, read), x, x + 13);
                x += 16;
            }
            r.words.push_back(w);
        };
        if (!c.sure.empty())
            word(10, c.sure, u'a');
        word(90, { c.doubt }, u'o');
        spell_from_words(r);
        const bool changes = r.words.back().text() != c.expected;
        EXPECT_EQ(settle_twin_letters_by_ink(r, d.img, known, c.classic), changes ? 1 : 0) << c.what;
        EXPECT_EQ(r.words.back().text(), std::u16string(c.expected)) << c.what;
    }
}

// An l of a word the lexicon lacks is an f where a bar crosses its stem at the small letters' top
// (as far right of it as left) and the known words' f's and l's, the classic word or the lexicon's
// word with the f agree; a plain stem, a long s's stub on its left alone and a plain stem read f
// stay (the ink never makes the reader's f an l).
TEST(Marks, AnFOrAnLIsTheLetterItsBarTells)
{
    enum Stem { Barred, Plain, Stub };
    struct Case {
        const char* what;
        std::vector<std::pair<char16_t, Stem>> sure; // a known word's letters after an a
        std::pair<char16_t, Stem> doubt; // the unknown word's letter after an o
        const char16_t* classic;
        bool fKnown; // the lexicon knows "of"
        bool lKnown; // the lexicon knows "ol"
        const char16_t* expected;
    };
    const std::vector<Case> cases = {
        { "a barred stem read l, the lexicon knows the f", {}, { u'l', Barred }, u"ol", true, false, u"of" },
        { "a barred stem read l, the known f's barred and l's plain", { { u'f', Barred }, { u'l', Plain } },
            { u'l', Barred }, u"", false, false, u"of" },
        { "a barred stem read l, no witness", {}, { u'l', Barred }, u"ol", false, false, u"ol" },
        { "a plain stem read l", { { u'f', Barred } }, { u'l', Plain }, u"", true, false, u"ol" },
        { "a stub on the left alone", { { u'f', Barred } }, { u'l', Stub }, u"", true, false, u"ol" },
        { "a plain stem read f stays", { { u'l', Plain } }, { u'f', Plain }, u"ol", false, true, u"of" },
    };
    for (const Case& c : cases) {
        std::vector<std::u16string> words = { u"af", u"al", u"afl" };
        if (c.fKnown)
            words.push_back(u"of");
        if (c.lKnown)
            words.push_back(u"ol");
        const auto known = [&](const std::u16string& w) { return std::find(words.begin(), words.end(), w) != words.end(); };
        Drawn d(160, 60);
        RnnReading r;
        r.has_line = true;
        const auto word = [&](int x, const std::vector<std::pair<char16_t, Stem>>& letters, char16_t first) {
            RnnWord w;
            d.letter(x + 2, x + 9, 20, 40); // the small letters' rows 20..39
            add_char(w, std::u16string(1, first), x, x + 9);
            x += 11;
            for (const auto& [read, stem] : letters) {
                d.ink(x + 2, x + 5, 6, 40); // an ascender's stem
                if (stem == Barred)
                    d.ink(x, x + 8, 20, 23);
                else if (stem == Stub)
                    d.ink(x - 1, x + 3, 20, 23);
                add_char(w, std::u16string(1, read), x, x + 7);
                x += 10;
            }
            r.words.push_back(w);
        };
        if (!c.sure.empty())
            word(10, c.sure, u'a');
        word(90, { c.doubt }, u'o');
        spell_from_words(r);
        const bool changes = r.words.back().text() != c.expected;
        EXPECT_EQ(settle_twin_letters_by_ink(r, d.img, known, c.classic), changes ? 1 : 0) << c.what;
        EXPECT_EQ(r.words.back().text(), std::u16string(c.expected)) << c.what;
    }
}

// An l of a word the lexicon lacks is an i where its stem stands at the small letters' height
// under a dot apart and the known words' i's and l's, the classic word or the lexicon's word with
// the i agree; a tall stem read i stays (a worn i's dot runs into its stem).
TEST(Marks, AnIOrAnLIsTheLetterItsStemTells)
{
    enum Stem { Dotted, Tall, Bare };
    struct Case {
        const char* what;
        std::vector<std::pair<char16_t, Stem>> sure; // a known word's letters after an a
        std::pair<char16_t, Stem> doubt; // the unknown word's letter after an o
        const char16_t* classic;
        bool iKnown; // the lexicon knows "oi"
        const char16_t* expected;
    };
    const std::vector<Case> cases = {
        { "a dotted stem read l, the known i's dotted", { { u'i', Dotted } }, { u'l', Dotted }, u"", false, u"oi" },
        { "a tall stem read i stays: a worn i's dot runs into its stem", { { u'l', Tall } }, { u'i', Tall }, u"ol",
            false, u"oi" },
        { "a dotted stem read l, the lexicon knows the i", {}, { u'l', Dotted }, u"ol", true, u"oi" },
        { "a dotted stem read l, no witness", {}, { u'l', Dotted }, u"ol", false, u"ol" },
        { "a tall stem read l", { { u'i', Dotted } }, { u'l', Tall }, u"", true, u"ol" },
        { "the known l's dotted: no measure in this face", { { u'l', Dotted }, { u'i', Dotted } }, { u'l', Dotted },
            u"", false, u"ol" },
        { "a short stem without a dot tells nothing", { { u'i', Dotted } }, { u'l', Bare }, u"oi", true, u"ol" },
    };
    for (const Case& c : cases) {
        std::vector<std::u16string> words = { u"ai", u"al", u"ail", u"ali", u"aii", u"all" };
        if (c.iKnown)
            words.push_back(u"oi");
        const auto known = [&](const std::u16string& w) { return std::find(words.begin(), words.end(), w) != words.end(); };
        Drawn d(160, 60);
        RnnReading r;
        r.has_line = true;
        const auto word = [&](int x, const std::vector<std::pair<char16_t, Stem>>& letters, char16_t first) {
            RnnWord w;
            d.letter(x + 2, x + 9, 20, 40); // the small letters' rows 20..39
            add_char(w, std::u16string(1, first), x, x + 9);
            x += 10;
            for (const auto& [read, stem] : letters) {
                d.ink(x + 2, x + 5, stem == Tall ? 6 : 20, 40);
                if (stem == Dotted)
                    d.ink(x + 2, x + 5, 13, 17);
                add_char(w, std::u16string(1, read), x, x + 7);
                x += 9;
            }
            r.words.push_back(w);
        };
        if (!c.sure.empty())
            word(10, c.sure, u'a');
        word(90, { c.doubt }, u'o');
        spell_from_words(r);
        const bool changes = r.words.back().text() != c.expected;
        EXPECT_EQ(settle_twin_letters_by_ink(r, d.img, known, c.classic), changes ? 1 : 0) << c.what;
        EXPECT_EQ(r.words.back().text(), std::u16string(c.expected)) << c.what;
    }
}

// A c of a word the lexicon lacks is an e where a bar runs across its middle and the known
// words' c's and e's, the classic word or the lexicon's word with the e agree; an open middle
// read e stays (a thin bar comes apart from the e's side).
TEST(Marks, ACIsAnEWhereABarRunsAcrossItsMiddle)
{
    enum Middle { Bar, Open };
    struct Case {
        const char* what;
        std::vector<std::pair<char16_t, Middle>> sure; // a known word's letters after an a
        std::pair<char16_t, Middle> doubt; // the unknown word's letter after an o
        const char16_t* classic;
        bool eKnown; // the lexicon knows "oe"
        const char16_t* expected;
    };
    const std::vector<Case> cases = {
        { "a bar read c, the known e's barred", { { u'e', Bar } }, { u'c', Bar }, u"", false, u"oe" },
        { "a bar read c, the classic word with an e", {}, { u'c', Bar }, u"oe", false, u"oe" },
        { "a bar read c, the lexicon knows the e", {}, { u'c', Bar }, u"oc", true, u"oe" },
        { "a bar read c, no witness", {}, { u'c', Bar }, u"oc", false, u"oc" },
        { "an open middle read c", { { u'e', Bar } }, { u'c', Open }, u"", true, u"oc" },
        { "an open middle read e stays", { { u'c', Open } }, { u'e', Open }, u"oc", false, u"oe" },
        { "the known c's barred too: no measure in this face", { { u'c', Bar }, { u'e', Bar } }, { u'c', Bar }, u"",
            false, u"oc" },
    };
    for (const Case& c : cases) {
        std::vector<std::u16string> words = { u"ac", u"ae", u"ace", u"aec", u"acc", u"aee" };
        if (c.eKnown)
            words.push_back(u"oe");
        const auto known = [&](const std::u16string& w) { return std::find(words.begin(), words.end(), w) != words.end(); };
        Drawn d(160, 60);
        RnnReading r;
        r.has_line = true;
        const auto word = [&](int x, const std::vector<std::pair<char16_t, Middle>>& letters, char16_t first) {
            RnnWord w;
            d.letter(x + 2, x + 9, 20, 40); // the small letters' rows 20..39
            add_char(w, std::u16string(1, first), x, x + 9);
            x += 10;
            for (const auto& [read, middle] : letters) {
                d.ink(x + 1, x + 4, 20, 40), d.ink(x + 1, x + 13, 20, 23), d.ink(x + 1, x + 13, 37, 40); // the c
                if (middle == Bar) // the eye's right side and its bar
                    d.ink(x + 10, x + 13, 20, 32), d.ink(x + 1, x + 13, 29, 32);
                add_char(w, std::u16string(1, read), x, x + 13);
                x += 16;
            }
            r.words.push_back(w);
        };
        if (!c.sure.empty())
            word(10, c.sure, u'a');
        word(90, { c.doubt }, u'o');
        spell_from_words(r);
        const bool changes = r.words.back().text() != c.expected;
        EXPECT_EQ(settle_twin_letters_by_ink(r, d.img, known, c.classic), changes ? 1 : 0) << c.what;
        EXPECT_EQ(r.words.back().text(), std::u16string(c.expected)) << c.what;
    }
}

// A reading differs from the classic words in twins of one body alone, each shaped as the reader
// reads it: an h whose leg stands apart read for the classic b ("passphrase" for "passpbrase"),
// also inside a character of two letters; a bowl read h, another letter read otherwise or the
// words not matching leave the classic text its judge.
TEST(Marks, ReadingTwinsTheInkTellsDiffersFromTheClassicByThemAlone)
{
    enum Foot { Bowl, Leg };
    struct Case {
        const char* what;
        Foot foot; // of the letter after the o
        const char16_t* read; // the reader's characters over the o, that letter and the r, "|" apart
        const char16_t* classic;
        bool tells;
    };
    const std::vector<Case> cases = {
        { "a leg read h for the classic b", Leg, u"o|h|r", u"ox obr", true },
        { "a leg read h in a character of two letters", Leg, u"o|hr", u"ox obr", true },
        { "a bowl read h", Bowl, u"o|h|r", u"ox obr", false },
        { "another letter read otherwise too", Leg, u"o|h|r", u"ox obt", false },
        { "the same text", Leg, u"o|h|r", u"ox ohr", false },
        { "the classic words apart", Leg, u"o|h|r", u"ox ob r", false },
    };
    for (const Case& c : cases) {
        Drawn d(160, 60);
        RnnReading r;
        r.has_line = true;
        RnnWord first = drawn_ox(d);
        r.words.push_back(first);
        d.letter(82, 89, 20, 40); // the o
        d.ink(91, 93, 6, 40), d.ink(91, 101, 20, 22), d.ink(99, 101, 20, 40); // the stem, arch and leg
        if (c.foot == Bowl)
            d.ink(91, 101, 38, 40);
        d.ink(106, 108, 20, 40), d.ink(106, 112, 20, 22); // the r
        const std::u16string read = c.read;
        const int columns[][2] = { { 80, 89 }, { 90, 102 }, { 104, 113 } };
        RnnWord second;
        size_t from = 0, k = 0;
        while (from <= read.size()) {
            const size_t bar = std::min(read.find(u'|', from), read.size());
            const std::u16string text = read.substr(from, bar - from);
            const int right = columns[std::min(k + text.size() - 1, size_t(2))][1];
            add_char(second, text, columns[k][0], right);
            k += text.size(), from = bar + 1;
        }
        r.words.push_back(second);
        spell_from_words(r);
        EXPECT_EQ(reads_twins_the_ink_tells(r, d.img, c.classic), c.tells) << c.what;
    }
}

// A reading that differs from the classic words by a period for a comma, or a comma for a
// period, alone is told by the ink under that mark: a round dot on the baseline where the word's
// letters and figures end is a period ("1." for "1,"), a tail curling under its head a comma; a
// dot between figures tells nothing (a geometric sans's comma is as round).
TEST(Marks, ReadingTwinsTheInkTellsJudgesAPeriodForACommaByItsInk)
{
    enum Ink { Dot, Tail };
    struct Case {
        const char* what;
        Ink ink;
        const char16_t* read; // the reader's mark after "ab"
        const char16_t* classic;
        bool tells;
    };
    const std::vector<Case> cases = {
        { "a dot read as a period for the classic comma", Dot, u".", u"ox ab,", true },
        { "a tail read as a period for the classic comma", Tail, u".", u"ox ab,", false },
        { "a tail read as a comma for the classic period", Tail, u",", u"ox ab.", true },
        { "a dot read as a comma for the classic period", Dot, u",", u"ox ab.", false },
        { "a dot read as a period between figures", Dot, u".", u"ox ab,5", false },
    };
    for (const Case& c : cases) {
        Drawn d(160, 60);
        RnnReading r;
        r.has_line = true;
        RnnWord first = drawn_ox(d), second;
        d.letter(82, 89, 20, 40), d.letter(92, 99, 20, 40);
        add_char(second, u"a", 80, 89), add_char(second, u"b", 90, 99);
        if (c.ink == Dot)
            d.ink(102, 106, 36, 40);
        else // a head on the baseline, its tail curling down to the left
            d.ink(102, 106, 35, 40), d.ink(104, 106, 40, 44), d.ink(102, 104, 44, 47);
        add_char(second, c.read, 100, 108);
        if (std::u16string(c.classic).back() == u'5')
            d.letter(112, 119, 20, 40), add_char(second, u"5", 110, 119);
        r.words = { first, second };
        spell_from_words(r);
        EXPECT_EQ(reads_twins_the_ink_tells(r, d.img, c.classic), c.tells) << c.what;
    }
}

// An apostrophe the reader reads for the classic comma between two letters ("d’ab" for "d,ab") is
// told by the ink between them: no mark standing alone low there, a comma's place.
TEST(Marks, ReadingTwinsTheInkTellsJudgesAnApostropheForACommaByItsInk)
{
    enum Ink { High, Low };
    struct Case {
        const char* what;
        Ink ink;
        const char16_t* read; // the reader's mark between "d" and "ab"
        const char16_t* classic;
        bool tells;
    };
    const std::vector<Case> cases = {
        { "a tick over the small letters for the classic comma", High, u"\u2019", u"ox d,ab", true },
        { "a straight apostrophe so", High, u"'", u"ox d,ab", true },
        { "a comma on the baseline", Low, u"\u2019", u"ox d,ab", false },
        { "the classic comma after a figure", High, u"\u2019", u"ox 1,ab", false },
        { "another mark for the classic one", High, u"\u2019", u"ox d;ab", false },
    };
    for (const Case& c : cases) {
        Drawn d(160, 60);
        RnnReading r;
        r.has_line = true;
        RnnWord first = drawn_ox(d), second;
        d.letter(82, 89, 20, 40);
        add_char(second, std::u16string(1, c.classic[3]), 80, 89);
        if (c.ink == High)
            d.ink(92, 95, 12, 19);
        else // a head on the baseline, its tail curling down to the left
            d.ink(92, 96, 35, 40), d.ink(94, 96, 40, 44), d.ink(92, 94, 44, 47);
        add_char(second, c.read, 90, 97);
        d.letter(100, 107, 20, 40), d.letter(110, 117, 20, 40);
        add_char(second, u"a", 98, 107), add_char(second, u"b", 108, 117);
        r.words = { first, second };
        spell_from_words(r);
        EXPECT_EQ(reads_twins_the_ink_tells(r, d.img, c.classic), c.tells) << c.what;
    }
}

// A letter the reader reads for a classic bracket or dollar sign, the words otherwise alike, is
// told by the ink under it: a stroke hanging under the baseline is the mark's, a letter's stands on it.
TEST(Marks, AMarkHangingUnderTheBaselineTheInkLacksIsTheReadersLetter)
{
    enum Ink { Standing, Hanging };
    struct Case {
        const char* what;
        Ink ink; // the first character's stroke
        const char16_t *read, *classic;
        int lacks;
    };
    const std::vector<Case> cases = {
        { "an l standing on the baseline for the classic bracket", Standing, u"list)", u"ox (ist)", 1 },
        { "a bracket hanging under it", Hanging, u"list)", u"ox (ist)", 0 },
        { "an S for the classic dollar sign", Standing, u"SSH)", u"ox $SH)", 1 },
        { "another letter read otherwise too", Standing, u"liet)", u"ox (ist)", 0 },
        { "a letter for a classic letter", Standing, u"list)", u"ox lost)", 0 },
        { "a mark for the classic bracket", Standing, u"[ist)", u"ox (ist)", 0 },
        { "nothing read otherwise", Standing, u"(ist)", u"ox (ist)", 0 },
        { "a word more", Standing, u"list)", u"ox ox (ist)", 0 },
    };
    for (const Case& c : cases) {
        Drawn d(160, 60);
        RnnReading r;
        r.has_line = true;
        RnnWord first = drawn_ox(d), second;
        d.ink(82, 84, 10, c.ink == Standing ? 40 : 48);
        const std::u16string read = c.read;
        add_char(second, read.substr(0, 1), 80, 86);
        for (int k = 1; k < 4; ++k) {
            const int x = 80 + 10 * k;
            d.letter(x + 2, x + 9, 20, 40);
            add_char(second, read.substr(size_t(k), 1), x, x + 9);
        }
        d.ink(122, 124, 10, 48); // the closing bracket, read alike
        add_char(second, read.substr(4), 120, 126);
        r.words = { first, second };
        spell_from_words(r);
        EXPECT_EQ(marks_the_ink_lacks(r, d.img, c.classic), c.lacks) << c.what;
    }
}

// A period the reader reads for a classic colon or semicolon after the same letters is told by
// the ink over its dot: a colon's upper dot is a blot of its own there, a letter's arm reaching
// over the period is not one.
TEST(Marks, AColonsUpperDotTheInkLacksIsTheReadersPeriod)
{
    enum Over { Nothing, UpperDot, Arm };
    struct Case {
        const char* what;
        Over over; // the ink over the period's dot
        const char16_t *read, *classic;
        int lacks;
    };
    const std::vector<Case> cases = {
        { "a lone dot for the classic colon", Nothing, u"ab.", u"ox ab:", 1 },
        { "a lone dot for the classic semicolon", Nothing, u"ab.", u"ox ab;", 1 },
        { "a letter's arm over the dot", Arm, u"ab.", u"ox ab:", 1 },
        { "a colon's upper dot", UpperDot, u"ab.", u"ox ab:", 0 },
        { "another letter read otherwise too", Nothing, u"ab.", u"ox ob:", 0 },
        { "a classic comma", Nothing, u"ab.", u"ox ab,", 0 },
        { "nothing read otherwise", Nothing, u"ab:", u"ox ab:", 0 },
        { "a word more", Nothing, u"ab.", u"ox ox ab:", 0 },
    };
    for (const Case& c : cases) {
        Drawn d(120, 60);
        RnnReading r;
        r.has_line = true;
        RnnWord first = drawn_ox(d), second;
        d.letter(52, 59, 20, 40), d.letter(62, 69, 20, 40);
        const std::u16string read = c.read;
        add_char(second, read.substr(0, 1), 50, 59), add_char(second, read.substr(1, 1), 60, 69);
        d.ink(71, 76, 35, 40); // the period's dot
        if (c.over == UpperDot)
            d.ink(71, 76, 24, 29);
        if (c.over == Arm)
            d.ink(66, 76, 20, 22);
        add_char(second, read.substr(2), 70, 77);
        r.words = { first, second };
        spell_from_words(r);
        EXPECT_EQ(colons_the_ink_lacks(r, d.img, c.classic), c.lacks) << c.what;
    }
}

// A g or a q of a word the lexicon lacks is the letter its tail tells (sweeping back under the
// bowl, or straight down from its right side) where the known words' g's and q's, or the classic
// word (of the same length, or of another with the letter in its place from the end), agree.
TEST(Marks, AGOrAQIsTheLetterItsTailTells)
{
    enum Tail { Back, Straight, Short };
    struct Case {
        const char* what;
        std::vector<std::pair<char16_t, Tail>> sure; // a known word's letters after an a
        std::pair<char16_t, Tail> doubt; // the unknown word's letter after an o
        const char16_t* classic;
        const char16_t* expected;
    };
    const std::vector<Case> cases = {
        { "a straight tail read g, the known g's sweeping back", { { u'g', Back } }, { u'g', Straight }, u"", u"oq" },
        { "a tail sweeping back read q, the classic word with a g", {}, { u'q', Back }, u"og", u"og" },
        { "a straight tail read q", { { u'g', Back } }, { u'q', Straight }, u"", u"oq" },
        { "a straight tail read g, no witness", {}, { u'g', Straight }, u"og", u"og" },
        { "the known q's sweeping back too", { { u'g', Back }, { u'q', Back } }, { u'g', Straight }, u"", u"og" },
        { "a tail too short to tell", { { u'g', Back } }, { u'g', Short }, u"oq", u"og" },
        // The classic engine read a letter before it as pieces: its word, of another length, has
        // the q in the same place from the end.
        { "a straight tail read g, the classic word with a q after pieces", {}, { u'g', Straight }, u"o1.oq", u"oq" },
        { "a straight tail read g, the classic q in a word of another first letter", {}, { u'g', Straight }, u"a1.oq", u"og" },
        { "a straight tail read g, the classic word with a g after pieces", {}, { u'g', Straight }, u"o1.og", u"og" },
    };
    const std::vector<std::u16string> words = { u"ag", u"agq" };
    const auto known = [&](const std::u16string& w) { return std::find(words.begin(), words.end(), w) != words.end(); };
    for (const Case& c : cases) {
        Drawn d(160, 60);
        RnnReading r;
        r.has_line = true;
        const auto word = [&](int x, const std::vector<std::pair<char16_t, Tail>>& letters, char16_t first) {
            RnnWord w;
            d.letter(x + 2, x + 9, 20, 40); // the small letters' rows 20..39
            add_char(w, std::u16string(1, first), x, x + 9);
            x += 10;
            for (const auto& [read, tail] : letters) {
                d.letter(x + 2, x + 9, 20, 40); // the bowl
                d.ink(x + 7, x + 9, 40, tail == Short ? 43 : 50); // the tail down its right side
                if (tail == Back)
                    d.ink(x + 2, x + 9, 48, 50);
                add_char(w, std::u16string(1, read), x, x + 9);
                x += 12;
            }
            r.words.push_back(w);
        };
        if (!c.sure.empty())
            word(10, c.sure, u'a');
        word(80, { c.doubt }, u'o');
        spell_from_words(r);
        const bool changes = r.words.back().text() != c.expected;
        EXPECT_EQ(settle_twin_letters_by_ink(r, d.img, known, c.classic), changes ? 1 : 0) << c.what;
        EXPECT_EQ(r.words.back().text(), std::u16string(c.expected)) << c.what;
    }
}

namespace
{

// A reader that reads its pictures, in turn, as the texts given (a single word each), the last one
// over again; it keeps the pictures it was given.
class ScriptedReader : public LineReader
{
public:
    explicit ScriptedReader(std::vector<std::u16string> texts) : texts_(std::move(texts)) {}
    int read(const LineImage& image, RnnReading& out) override
    {
        pictures.push_back(image);
        out = RnnReading();
        if (texts_.empty())
            return -1;
        const std::u16string& t = texts_[std::min(pictures.size() - 1, texts_.size() - 1)];
        out.has_line = true;
        RnnWord w;
        for (char16_t c : t)
            w.chars.push_back({ std::u16string(1, c), { 0, image.width - 1, 0, image.height - 1 }, 0.2 });
        out.words.push_back(w);
        out.text = t;
        return 0;
    }
    std::unique_ptr<LineReader> clone() override { return std::make_unique<ScriptedReader>(texts_); }
    std::vector<LineImage> pictures;

private:
    std::vector<std::u16string> texts_;
};

} // namespace

// A word of capitals the lexicon does not know, read unsurely, is read alone from its columns as it
// is and a quarter wider; the first reading whose capitals the lexicon knows, as long as the word
// or a little longer and sharing half its letters in order, takes its place, the marks kept.
TEST(Marks, AnUnknownWordOfCapitalsIsReadAlone)
{
    const auto known = [](const std::u16string& w) {
        return w == u"GARANTIE" || w == u"BESTAND" || w == u"KANTE" || w == u"TERM" || w == u"OPTIE";
    };
    struct Case {
        const char* what;
        std::u16string word;
        double proba; // the least of its characters'
        std::vector<std::u16string> alone; // the readings alone, in turn
        std::u16string expected;
        size_t reads; // how many pictures were read
    };
    const std::vector<Case> cases = {
        { "read alone as a known word", u"GXATTE,", 0.5, { u"GARANTIE." }, u"GARANTIE,", 1 },
        { "known read a quarter wider", u"GXATTE,", 0.5, { u"GXNTFE", u"GARANTIE" }, u"GARANTIE,", 2 },
        { "a figure among the capitals", u"BE9T1D2", 0.4, { u"BESTAND2" }, u"BESTAND2", 1 },
        { "alone shorter than the word", u"GXATTE", 0.5, { u"KANTE" }, u"GXATTE", 4 },
        { "alone far longer", u"GXAT", 0.5, { u"GARANTIE" }, u"GXAT", 4 },
        { "alone sharing too few letters", u"XQWZTE", 0.5, { u"GARANTIE" }, u"XQWZTE", 4 },
        { "alone with small letters", u"GXATTE", 0.5, { u"Garantie" }, u"GXATTE", 4 },
        { "a word read surely", u"TERN", 0.9, { u"TERM" }, u"TERN", 0 },
        { "a word the lexicon knows", u"OPTIE", 0.5, { u"GARANTIE" }, u"OPTIE", 0 },
        { "small letters", u"Gxatte", 0.5, { u"GARANTIE" }, u"Gxatte", 0 },
        { "too few capitals", u"GXA", 0.5, { u"GARA" }, u"GXA", 0 },
    };
    for (const Case& c : cases) {
        Drawn d(300, 60);
        d.ink(10, 40, 20, 40);
        d.ink(60, 200, 10, 40);
        d.ink(230, 280, 20, 40);
        RnnReading r;
        r.has_line = true;
        RnnWord before, word, after;
        add_char(before, u"is", 10, 40);
        for (size_t k = 0; k < c.word.size(); ++k)
            add_char(word, c.word.substr(k, 1), 60 + int(k) * 140 / int(c.word.size()),
                     60 + int(k + 1) * 140 / int(c.word.size()) - 1);
        for (RnnChar& ch : word.chars)
            ch.proba = 0.95;
        word.chars.back().proba = c.proba;
        add_char(after, u"voor", 230, 280);
        before.chars[0].proba = after.chars[0].proba = 0.99;
        r.words = { before, word, after };
        r.text = u"is " + c.word + u" voor";
        ScriptedReader reader(c.alone);
        read_capital_words_alone(r, d.img, reader, known);
        EXPECT_EQ(spelled_text(r), u"is " + c.expected + u" voor") << c.what;
        EXPECT_EQ(reader.pictures.size(), c.reads) << c.what;
        // The word's columns with paper around them, first as read in the line, then wider.
        if (!reader.pictures.empty()) {
            EXPECT_EQ(reader.pictures[0].widening, 1.0) << c.what;
            EXPECT_LT(reader.pictures[0].width, 200) << c.what;
        }
        if (reader.pictures.size() > 1) {
            EXPECT_EQ(reader.pictures[1].widening, 1.25) << c.what;
        }
    }
}

namespace
{

// A line of "is" and a word of capitals after it, its characters side by side over the word's ink,
// each as sure as `probas` gives.
Drawn capital_word_line()
{
    Drawn d(300, 60);
    d.ink(10, 40, 20, 40);
    d.ink(60, 200, 10, 40);
    return d;
}

RnnReading capital_word_reading(const std::u16string& text, const std::vector<double>& probas)
{
    RnnReading r;
    r.has_line = true;
    RnnWord before, word;
    add_char(before, u"is", 10, 40);
    before.chars[0].proba = 0.99;
    for (size_t k = 0; k < text.size(); ++k) {
        add_char(word, text.substr(k, 1), 60 + int(k) * 140 / int(text.size()), 60 + int(k + 1) * 140 / int(text.size()) - 1);
        word.chars.back().proba = probas.at(k);
    }
    r.words = { before, word };
    r.text = u"is " + text;
    return r;
}

} // namespace

// A word of capitals whose character after them the reader read unsurely is read alone as it is:
// where that reading gives a figure there, in place of an unsure character, and changes only unsure
// capitals besides, it is taken (a name's figure read as a bracket or a letter); a capital's mark
// stays as the line read it.
TEST(Marks, AFigureAfterCapitalsIsReadAlone)
{
    struct Case {
        const char* what;
        std::u16string word;
        std::vector<double> probas; // its characters'
        std::u16string alone;       // the reading alone
        std::u16string expected;
        size_t reads;
    };
    const std::vector<Case> cases = {
        { "a bracket after capitals read a figure", u"FILE)", { 0.99, 0.99, 0.99, 0.95, 0.49 }, u"FILE1", u"FILE1", 1 },
        { "a letter and an unsure capital", u"K\u00C9PI", { 0.1, 0.76, 0.99, 0.18 }, u"R\u00C8P1", u"R\u00C9P1", 1 },
        { "a figure read surely stays", u"DES1,", { 0.99, 0.99, 0.99, 0.92, 0.94 }, u"DEST,", u"DES1,", 0 },
        { "a sure capital changed alone", u"KEPI", { 0.9, 0.99, 0.99, 0.18 }, u"REP1", u"KEPI", 1 },
        { "alone changes a mark", u"FILE1,", { 0.97, 0.78, 0.99, 0.98, 0.05, 0.33 }, u"FILE1-", u"FILE1,", 1 },
        { "alone loses the figure", u"FILE&", { 0.98, 0.98, 0.99, 0.98, 0.25 }, u"FILE", u"FILE&", 1 },
        { "a figure after one capital", u"AI", { 0.9, 0.3 }, u"A1", u"AI", 1 },
        { "a letter after the figure", u"FILEA", { 0.9, 0.9, 0.9, 0.3, 0.3 }, u"FIL1A", u"FILEA", 1 },
        { "small letters", u"Filel", { 0.9, 0.9, 0.9, 0.9, 0.3 }, u"File1", u"Filel", 0 },
    };
    for (const Case& c : cases) {
        Drawn d = capital_word_line();
        RnnReading r = capital_word_reading(c.word, c.probas);
        ScriptedReader reader({ c.alone, u"FILE2" });
        EXPECT_EQ(read_figures_after_capitals_alone(r, d.img, reader), c.expected != c.word ? 1 : 0) << c.what;
        EXPECT_EQ(spelled_text(r), u"is " + c.expected) << c.what;
        EXPECT_EQ(reader.pictures.size(), c.reads) << c.what;
    }
}

// A word of capitals with square brackets or bars among them, one read unsurely, is read alone: a
// reading of three capitals or more the lexicon knows, as long as the word or shorter by two at most,
// is taken with the figures after it (a blurred capital's stem read as a bracket, an L's foot as a
// period); round brackets, sure marks and small letters keep the word as read.
TEST(Marks, CapitalsReadAsStemMarksAreReadAlone)
{
    const auto known = [](const std::u16string& w) { return w == u"FILE" || w == u"SOURCES"; };
    struct Case {
        const char* what;
        std::u16string word;
        double markProba; // the stem marks' probability, the capitals' 0.99
        std::u16string alone;
        std::u16string expected;
        size_t reads; // 0: the word is not read alone, else it is, as many times as it takes
    };
    const std::vector<Case> cases = {
        { "stems read as brackets and a period", u"F[[.E1", 0.4, u"FILE1", u"FILE1", 1 },
        { "a bar for the I", u"F|LE", 0.5, u"FILE", u"FILE", 1 },
        { "sure marks", u"F[[.E1", 0.95, u"FILE1", u"F[[.E1", 0 },
        { "alone not known", u"F[[.E1", 0.4, u"FIIE1", u"F[[.E1", 1 },
        { "alone too short", u"F[[.E1", 0.4, u"FIL", u"F[[.E1", 1 },
        { "the figure read alone", u"F[[.E", 0.4, u"FILE2", u"FILE2", 1 },
        { "a round bracket is a word's own", u"SOURCE(S)", 0.4, u"SOURCES", u"SOURCE(S)", 0 },
        { "small letters", u"F[le", 0.4, u"FILE", u"F[le", 0 },
    };
    for (const Case& c : cases) {
        Drawn d = capital_word_line();
        std::vector<double> probas;
        for (char16_t ch : c.word)
            probas.push_back(ch >= u'A' && ch <= u'Z' ? 0.99 : c.markProba);
        RnnReading r = capital_word_reading(c.word, probas);
        ScriptedReader reader({ c.alone });
        EXPECT_EQ(read_capitals_read_as_stem_marks_alone(r, d.img, reader, known), c.expected != c.word ? 1 : 0) << c.what;
        EXPECT_EQ(spelled_text(r), u"is " + c.expected) << c.what;
        EXPECT_EQ(reader.pictures.empty(), c.reads == 0) << c.what;
    }
}

// An italic's word of capitals is read made upright too, after the pictures as they are; an upright
// face's never (above: its letters leaned back read as others).
TEST(Marks, AnItalicWordOfCapitalsIsReadUprightAlone)
{
    const auto known = [](const std::u16string& w) { return w == u"GARANTIE"; };
    struct Case {
        const char* what;
        int lean; // pixels the stems' tops stand right of their feet
        std::vector<std::u16string> alone;
        std::u16string expected;
        size_t reads;
    };
    const std::vector<Case> cases = {
        { "an italic, known upright", 6, { u"GXNTFE", u"GXNTFE", u"GARANTIE" }, u"GARANTIE,", 3 },
        { "an italic, known upright at the second slant", 6, { u"GXNTFE", u"GXNTFE", u"RANJTE", u"GARANTIE" }, u"GARANTIE,", 4 },
        { "an upright face", 0, { u"GXNTFE", u"GXNTFE", u"GXNTFE", u"GXNTFE", u"GARANTIE" }, u"GXATTE,", 4 },
    };
    for (const Case& c : cases) {
        Drawn d(300, 60);
        // Stems two pixels wide, rows 10..39, leaning `lean` pixels over their height.
        for (int x0 = 60; x0 < 200; x0 += 10)
            for (int y = 10; y < 40; ++y) {
                const int x = x0 + c.lean * (39 - y) / 30;
                d.ink(x, x + 2, y, y + 1);
            }
        RnnReading r;
        r.has_line = true;
        RnnWord word;
        const std::u16string read = u"GXATTE,";
        for (size_t k = 0; k < read.size(); ++k)
            add_char(word, read.substr(k, 1), 60 + int(k) * 20, 60 + int(k) * 20 + 19);
        for (RnnChar& ch : word.chars)
            ch.proba = 0.5;
        r.words = { word };
        r.text = read;
        ScriptedReader reader(c.alone);
        read_capital_words_alone(r, d.img, reader, known);
        EXPECT_EQ(spelled_text(r), c.expected) << c.what;
        EXPECT_EQ(reader.pictures.size(), c.reads) << c.what;
        // Made upright, the picture is wider by the rows' shift and its stems stand straighter.
        if (c.lean > 0 && reader.pictures.size() > 2) {
            EXPECT_GT(reader.pictures[2].width, reader.pictures[0].width) << c.what;
        }
    }
}

// A word's capital the reader was unsure of, the word unknown, is read alone: a reading that
// changes that capital alone into a known word gives it.
TEST(Marks, AnUnsureOpeningCapitalIsReadAlone)
{
    const auto known = [](const std::u16string& w) { return w == u"No" || w == u"Yo" || w == u"Nu"; };
    struct Case {
        const char* what;
        std::u16string word;
        double proba; // the capital's
        std::vector<std::u16string> alone;
        std::u16string expected;
        size_t reads;
    };
    const std::vector<Case> cases = {
        { "read alone as a known word", u"Wo", 0.5, { u"No" }, u"No", 1 },
        { "marks around it kept", u"(Wo,", 0.5, { u"No." }, u"(No,", 1 },
        { "known read wider", u"Wo", 0.5, { u"Wo", u"No" }, u"No", 2 },
        { "alone with other small letters", u"Wo", 0.5, { u"Nu" }, u"Wo", 4 },
        { "alone in capitals", u"Wo", 0.5, { u"NO" }, u"Wo", 4 },
        { "a capital read surely", u"Wo", 0.9, { u"No" }, u"Wo", 0 },
        { "a known word", u"Yo", 0.5, { u"No" }, u"Yo", 0 },
        { "no capital", u"wo", 0.5, { u"No" }, u"wo", 0 },
        { "a capital alone", u"W", 0.5, { u"N" }, u"W", 0 },
    };
    for (const Case& c : cases) {
        Drawn d(300, 60);
        d.ink(10, 40, 20, 40);
        d.ink(60, 120, 10, 40);
        d.ink(230, 280, 20, 40);
        RnnReading r;
        r.has_line = true;
        RnnWord before, word, after;
        add_char(before, u"esto.", 10, 40);
        for (size_t k = 0; k < c.word.size(); ++k)
            add_char(word, c.word.substr(k, 1), 60 + int(k) * 15, 60 + int(k) * 15 + 14);
        for (RnnChar& ch : word.chars)
            ch.proba = ch.text[0] >= u'A' && ch.text[0] <= u'Z' ? c.proba : 0.95;
        add_char(after, u"coincide", 230, 280);
        r.words = { before, word, after };
        r.text = u"esto. " + c.word + u" coincide";
        ScriptedReader reader(c.alone);
        read_opening_capitals_alone(r, d.img, reader, known);
        EXPECT_EQ(spelled_text(r), u"esto. " + c.expected + u" coincide") << c.what;
        EXPECT_EQ(reader.pictures.size(), c.reads) << c.what;
    }
}

// A comma the reader read as a word of its own after a word's letter, ink it passed over before
// it (in the blank, or in the mark's box stretched over it) half as tall as that letter at least,
// is read alone from that ink on: figures and the mark give it its figures ("ist ," read
// alone "0,"). A mark's own ink, a speck, and a reading alone of letters leave it.
TEST(Marks, AFigurePassedOverBeforeACommaIsReadAlone)
{
    struct Case {
        const char* what;
        bool zero; // the old style zero's ink before the mark
        std::array<int, 4> speck; // ink before the mark besides (x1 <= x0: none)
        int markLeft; // the left of the mark's box
        std::vector<std::u16string> alone;
        std::u16string expected;
        size_t reads;
    };
    const std::vector<Case> cases = {
        { "a zero in the blank", true, { 0, 0, 0, 0 }, 86, { u"0," }, u"ist 0, falls", 1 },
        { "a zero in the mark's stretched box", true, { 0, 0, 0, 0 }, 66, { u"0," }, u"ist 0, falls", 1 },
        { "two figures", true, { 0, 0, 0, 0 }, 86, { u"10," }, u"ist 10, falls", 1 },
        { "read alone a letter", true, { 0, 0, 0, 0 }, 86, { u"o," }, u"ist , falls", 4 },
        { "the mark's own ink alone", false, { 0, 0, 0, 0 }, 86, { u"0," }, u"ist , falls", 0 },
        { "a speck before the mark", false, { 72, 75, 30, 34 }, 86, { u"0," }, u"ist , falls", 0 },
    };
    for (const Case& c : cases) {
        Drawn d(300, 60);
        d.ink(10, 20, 20, 40), d.ink(24, 36, 20, 40), d.ink(45, 60, 12, 40); // "ist", the t rising
        if (c.zero)
            d.ink(70, 84, 20, 40);
        if (c.speck[1] > c.speck[0])
            d.ink(c.speck[0], c.speck[1], c.speck[2], c.speck[3]);
        d.ink(88, 92, 35, 45); // the comma
        d.ink(120, 200, 12, 40); // "falls"
        RnnReading r;
        r.has_line = true;
        RnnWord before, mark, after;
        add_char(before, u"i", 10, 20), add_char(before, u"s", 24, 36), add_char(before, u"t", 45, 60);
        add_char(mark, u",", c.markLeft, 94);
        add_char(after, u"falls", 120, 200);
        r.words = { before, mark, after };
        r.text = u"ist , falls";
        ScriptedReader reader(c.alone);
        read_lost_figures_before_marks_alone(r, d.img, reader);
        EXPECT_EQ(spelled_text(r), c.expected) << c.what;
        EXPECT_EQ(reader.pictures.size(), c.reads) << c.what;
    }
}

// The mark nearest a comma's middle may be a speck of grain: no side of it an eighth of the small
// letters' height (here 20 rows) tells nothing of the comma's shape, and the comma stays one,
// where a dot of a period's size is a period.
TEST(Marks, ASpeckOfGrainUnderACommaIsNoDot)
{
    struct Case {
        const char* what;
        std::array<int, 4> mark; // x0, x1, y0, y1 of the ink under the comma
        char16_t read;
    };
    const std::vector<Case> cases = {
        { "a round dot", { 60, 65, 35, 40 }, u'.' },
        { "a small dot three pixels across", { 61, 64, 37, 40 }, u'.' },
        { "a speck of one pixel", { 62, 63, 38, 39 }, u',' },
        { "a speck of two pixels across", { 62, 64, 38, 40 }, u',' },
    };
    for (const Case& c : cases) {
        Drawn d(120, 60);
        d.ink(10, 50, 20, 40);
        d.ink(75, 110, 20, 40);
        d.ink(c.mark[0], c.mark[1], c.mark[2], c.mark[3]);
        RnnReading r = reading_of({ { u"a", { 10, 50 } }, { u",", { 58, 67 } }, { u"b", { 75, 110 } } });
        EXPECT_EQ(settle_commas(r, d.img), c.read == u'.' ? 1 : 0) << c.what;
        EXPECT_EQ(spelled_text(r), std::u16string(u"a") + c.read + u"b") << c.what;
    }
}

// A number's one period between figures whose ink has a comma's tail, two rows under the baseline
// or more, is its decimal comma ("1,50"); a round dot, a tail of one row (a blurred period's edge)
// and the periods of a date or version (two stops or more) stay periods, and a step holding the
// figure with its stop ("0." of "10.01") is judged in its last columns.
TEST(Marks, ANumbersOnePeriodWithACommasTailIsADecimalComma)
{
    struct Mark {
        std::array<int, 4> head, tail; // x0, x1, y0, y1; a tail with x1 <= x0 is none
    };
    const Mark COMMA { { 25, 30, 35, 40 }, { 26, 29, 40, 47 } };
    const Mark DOT { { 25, 30, 35, 40 }, { 0, 0, 0, 0 } };
    const Mark SHORT { { 26, 29, 36, 41 }, { 0, 0, 0, 0 } }; // comma-shaped, one row under the baseline
    struct Case {
        const char* what;
        std::vector<std::pair<std::u16string, std::array<int, 2>>> steps;
        std::vector<Mark> marks; // the marks under the stops, the first at columns 25..29
        std::u16string expected;
    };
    const auto steps = [](std::initializer_list<std::pair<std::u16string, std::array<int, 2>>> s) {
        return std::vector<std::pair<std::u16string, std::array<int, 2>>>(s);
    };
    const std::vector<Case> cases = {
        { "a comma's tail", steps({ { u"1", { 10, 20 } }, { u".", { 23, 31 } }, { u"5", { 34, 44 } }, { u"0", { 46, 56 } } }),
            { COMMA }, u"1,50" },
        { "a round dot", steps({ { u"1", { 10, 20 } }, { u".", { 23, 31 } }, { u"5", { 34, 44 } }, { u"0", { 46, 56 } } }),
            { DOT }, u"1.50" },
        { "a tail of one row", steps({ { u"1", { 10, 20 } }, { u".", { 23, 31 } }, { u"5", { 34, 44 } }, { u"0", { 46, 56 } } }),
            { SHORT }, u"1.50" },
        { "a figure and its stop in one step",
            steps({ { u"1", { 2, 8 } }, { u"0.", { 10, 31 } }, { u"5", { 34, 44 } }, { u"0", { 46, 56 } } }), { COMMA },
            u"10,50" },
        { "two stops", steps({ { u"1", { 10, 20 } }, { u".", { 23, 31 } }, { u"5", { 34, 44 } }, { u".", { 47, 55 } },
                                 { u"0", { 58, 68 } } }),
            { COMMA, { { 49, 54, 35, 40 }, { 50, 53, 40, 47 } } }, u"1.5.0" },
        { "between letters", steps({ { u"a", { 10, 20 } }, { u".", { 23, 31 } }, { u"b", { 34, 44 } } }), { COMMA },
            u"a.b" },
    };
    for (const Case& c : cases) {
        Drawn d(120, 60);
        // Figures and letters, rows 20..39; a step holding a stop holds its figure in its first columns.
        for (const auto& [text, columns] : c.steps)
            if (text != u".")
                d.ink(columns[0] + 1, text.back() == u'.' ? columns[1] - 9 : columns[1], 20, 40);
        for (const Mark& m : c.marks) {
            d.ink(m.head[0], m.head[1], m.head[2], m.head[3]);
            if (m.tail[1] > m.tail[0])
                d.ink(m.tail[0], m.tail[1], m.tail[2], m.tail[3]);
        }
        d.ink(80, 115, 20, 40); // a word after
        RnnReading r = line_of(reading_of(c.steps), reading_of({ { u"b", { 80, 115 } } }));
        const int changed = settle_commas_between_figures(r, d.img);
        EXPECT_EQ(r.words[0].text(), c.expected) << c.what;
        EXPECT_EQ(spelled_text(r), c.expected + u" b") << c.what;
        EXPECT_EQ(changed, c.expected.find(u',') != std::u16string::npos ? 1 : 0) << c.what;
    }
}

// A run of three periods or more is spaced as its dots' ink is: gaps as wide as the line's spaces
// between words or near it (four fifths) are spaces, narrower ones none; a run spaced at places, or
// of two dots, is left as read, however the reader spaced it. A figure a space off the spaced run's
// last dot is a word of its own.
TEST(Marks, ARunOfDotsIsSpacedAsItsInkIs)
{
    struct Case {
        const char* what;
        int gap; // between the dots' ink, and between the last dot and what follows it
        std::vector<int> words; // the dots read: how many in each word, one after the other
        bool figure; // a figure "0" read right after the last dot, in its word
        const char16_t* expected;
        int firstGap = -1; // the gap after the first dot where it differs
    };
    // The line's space between words: "ab" to "cd", 19 columns.
    const std::vector<Case> cases = {
        { "spaced dots read as one word", 20, { 3 }, false, u"ab cd . . . ef" },
        { "spaced dots, a gap at four fifths of a space", 16, { 3 }, false, u"ab cd . . . ef" },
        { "spaced dots read in two words", 20, { 1, 2 }, false, u"ab cd . . . ef" },
        { "spaced dots and the figure after them", 20, { 3 }, true, u"ab cd . . . 0 ef" },
        { "close dots read as one word", 6, { 3 }, false, u"ab cd ... ef" },
        { "close dots read in two words", 6, { 1, 2 }, false, u"ab cd ... ef" },
        { "close dots and the figure after them", 6, { 3 }, true, u"ab cd ...0 ef" },
        { "two spaced dots", 20, { 2 }, false, u"ab cd .. ef" },
        { "a run spaced at places", 6, { 3 }, false, u"ab cd ... ef", 20 },
        { "a run spaced at places, read apart", 6, { 1, 2 }, false, u"ab cd . .. ef", 20 },
    };
    for (const Case& c : cases) {
        Drawn d(400, 60);
        RnnReading r;
        r.has_line = true;
        const auto word = [&](std::vector<std::pair<std::u16string, std::array<int, 2>>> chars) {
            for (const auto& [t, x] : chars)
                d.letter(x[0], x[1], t == u"0" ? 14 : 20, 40);
            r.words.push_back(reading_of(chars).words[0]);
        };
        word({ { u"a", { 10, 20 } }, { u"b", { 22, 30 } } });
        word({ { u"c", { 50, 60 } }, { u"d", { 62, 70 } } });
        int x = 90;
        for (int n : c.words) {
            RnnWord w;
            for (int k = 0; k < n; ++k) {
                d.ink(x, x + 5, 35, 40);
                add_char(w, u".", x, x + 4);
                x += 5 + (x == 90 && c.firstGap >= 0 ? c.firstGap : c.gap);
            }
            r.words.push_back(w);
        }
        if (c.figure) {
            d.letter(x, x + 10, 14, 40);
            add_char(r.words.back(), u"0", x, x + 10);
            x += 10; // "ef" a space of 19 columns off it
        }
        word({ { u"e", { x + 20, x + 30 } }, { u"f", { x + 32, x + 40 } } });
        spell_from_words(r);
        const std::u16string before = r.text;
        const int settled = settle_spaced_dot_runs(r, d.img);
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << c.what;
        EXPECT_EQ(settled, before != spelled_text(r) ? 1 : 0) << c.what;
    }
}

// A number's one period hanging under the baseline but too small for its ink's shape to tell
// (a 150 dpi line's comma, three pixels across), whose grey copy shows a comma's tail
// lighter than the line's threshold under it, two rows down at least (in its columns or one beside
// them), is its decimal comma; a tail of one row, one too faint, or none leaves the period.
TEST(Marks, ASmallCommasTailInTheGreyMakesItADecimalComma)
{
    struct Case {
        const char* what;
        int rows; // of tail under the dot, in the grey only
        int tone; // the tail's grey
        int shift; // its columns against the dot's
        const char16_t* expected;
    };
    const std::vector<Case> cases = {
        { "a tail of two rows", 2, 150, 0, u"1,50" },
        { "a tail of three rows", 3, 170, 0, u"1,50" },
        { "an italic tail a column left", 2, 150, -1, u"1,50" },
        { "a tail of one row", 1, 150, 0, u"1.50" },
        { "a tail too faint", 2, 215, 0, u"1.50" },
        { "no tail", 0, 150, 0, u"1.50" },
    };
    for (const Case& c : cases) {
        Drawn d(120, 60);
        d.ink(11, 20, 20, 40), d.ink(35, 44, 20, 40), d.ink(47, 56, 20, 40); // "1", "5", "0"
        d.ink(80, 115, 20, 40); // a word after
        d.ink(25, 28, 38, 42); // the dot: three columns, four rows, two under the baseline
        LineImage& img = d.img;
        img.grey.assign(size_t(img.width) * size_t(img.height), 255);
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x)
                if (img.bits[size_t(y) * size_t(img.bytes_per_row) + size_t(x / 8)] & (0x80 >> (x % 8)))
                    img.grey[size_t(y) * size_t(img.width) + size_t(x)] = 20;
        for (int y = 42; y < 42 + c.rows; ++y)
            img.grey[size_t(y) * size_t(img.width) + size_t(26 + c.shift)] = uint8_t(c.tone);
        RnnReading r = line_of(
            reading_of({ { u"1", { 10, 20 } }, { u".", { 23, 31 } }, { u"5", { 34, 44 } }, { u"0", { 46, 56 } } }),
            reading_of({ { u"b", { 80, 115 } } }));
        settle_commas_between_figures(r, img);
        EXPECT_EQ(r.words[0].text(), std::u16string(c.expected)) << c.what;
    }
}
