// Stops of a line read alone judged again by their ink: a number's one period whose head passes
// the baseline is its decimal comma where the ink or the grey copy holds a comma's tail, and a dot
// the reader passed over is put back as a period only on a line not strewn with specks.
#include "rereading.h"
#include "reading/reading.h"
#include "reading/words.h"
#include "rules/marks_accents.h"
#include "rules/periods_commas.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using namespace rereading;

namespace
{

// A line image, paper white in the grey copy, its small letters on rows 20..39 (the baseline row 39).
struct Picture {
    LineImage img;
    Picture(int width, int height)
    {
        img.width = width, img.height = height, img.bytes_per_row = (width + 7) / 8;
        img.bits.assign(size_t(img.bytes_per_row) * size_t(height), 0);
        img.grey.assign(size_t(width) * size_t(height), 255);
    }
    // [x0, x1) x [y0, y1) set to `shade`; ink in the bits where it is darker than the threshold's half.
    void paint(int x0, int x1, int y0, int y1, uint8_t shade)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                img.grey[size_t(y) * size_t(img.width) + size_t(x)] = shade;
                const uint8_t bit = uint8_t(0x80 >> (x % 8));
                uint8_t& byte = img.bits[size_t(y) * size_t(img.bytes_per_row) + size_t(x / 8)];
                byte = shade < 128 ? uint8_t(byte | bit) : uint8_t(byte & ~bit);
            }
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
    return w;
}

} // namespace

// The figures "1", "0", "5" around a stop read as a period, its head in columns 25..27: a head one
// row under the baseline is a comma only where the grey copy's next two rows still hold its tail
// (a small face's comma that the line's threshold cut to its head); with paper under it, or a
// head ending on the baseline however grey under it, it stays a period. Two rows under the
// baseline keep the shape's say.
TEST(Stops, ADecimalCommaCutToItsHeadIsToldByItsGreyTail)
{
    struct Case {
        const char* what;
        int headBottom;   // the head's last row (the baseline is row 39)
        uint8_t tail;     // the grey of the two rows under the head (255: paper)
        std::u16string expected;
    };
    const std::vector<Case> cases = {
        { "one row under the baseline, a grey tail under it", 40, 170, u"1,05" },
        { "one row under the baseline, paper under it", 40, 255, u"1.05" },
        { "one row under the baseline, a trace too light for a tail", 40, 235, u"1.05" },
        { "on the baseline, a grey tail under it", 39, 170, u"1.05" },
    };
    for (const Case& c : cases) {
        Picture p(140, 60);
        p.paint(11, 20, 20, 40, 0); // "1"
        p.paint(25, 28, c.headBottom - 2, c.headBottom + 1, 0);
        p.paint(25, 28, c.headBottom + 1, c.headBottom + 3, c.tail);
        p.paint(35, 44, 20, 40, 0); // "0"
        p.paint(47, 56, 20, 40, 0); // "5"
        p.paint(80, 115, 20, 40, 0); // a word after
        RnnReading r;
        r.has_line = true;
        r.words = { word_of({ { u"1", { 10, 20 } }, { u".", { 23, 31 } }, { u"0", { 34, 44 } }, { u"5", { 46, 56 } } }),
            word_of({ { u"b", { 80, 115 } } }) };
        r.text = u"1.05 b";
        settle_commas_between_figures(r, p.img);
        EXPECT_EQ(r.words[0].text(), c.expected) << c.what;
        EXPECT_EQ(spelled_text(r), c.expected + u" b") << c.what;
    }
}

// The line's last stop read as a period is a comma where its ink is one blot whose tail hangs a
// quarter of the small letters' height under the baseline or more, a closing quote after it or
// not; a round dot, and a tail ending nearer the baseline (a blurred period's foot, as a comma's
// shape alone allows), stay periods.
TEST(Stops, ALinesLastPeriodWithAHangingTailIsAComma)
{
    struct Case {
        const char* what;
        int bottom; // the mark's last row (the baseline is row 39); 39: a round dot
        bool quote; // a closing quote after the stop
        std::u16string expected;
    };
    const std::vector<Case> cases = {
        { "a tail hanging six rows", 45, false, u"ab," },
        { "a tail hanging six rows, a quote after it", 45, true, u"ab,\u00BB" },
        { "a round dot", 39, false, u"ab." },
        { "a tail hanging four rows", 43, false, u"ab." },
    };
    for (const Case& c : cases) {
        Picture p(140, 60);
        p.paint(10, 50, 20, 40, 0); // the word's letters, rows 20..39
        p.paint(60, 65, 35, 40, 0); // the stop's head
        if (c.bottom > 39)
            p.paint(61, 63, 40, c.bottom + 1, 0);
        if (c.quote)
            p.paint(74, 78, 24, 30, 0);
        RnnReading r;
        r.has_line = true;
        std::vector<std::pair<std::u16string, std::array<int, 2>>> chars { { u"a", { 10, 29 } }, { u"b", { 30, 50 } },
            { u".", { 57, 68 } } };
        if (c.quote)
            chars.push_back({ u"\u00BB", { 72, 80 } });
        r.words = { word_of(chars) };
        r.text = r.words[0].text();
        settle_line_end_comma(r, p.img);
        EXPECT_EQ(spelled_text(r), c.expected) << c.what;
    }
}

// A period the reader read between two letters with no ink of its own (a camera's blur runs it
// into the letter beside it) stays where the word ends in a site's or a file's known name ending
// ("exampleodebian.eu", its "@" misread, "opcodes.h"), and goes where the letters after it are a
// word's own ("wa.s" of a broken s, "Sta.dt", or a short word that is no such ending, "at").
TEST(Stops, APeriodBeforeASitesOrFilesNameEndingStays)
{
    struct Case {
        const char16_t* read; // on the letters' columns 20..70
        const char16_t* expected;
    };
    const std::vector<Case> cases = {
        { u"B.a", u"xyBa" },
        { u"B.eu", u"xyB.eu" },
        { u"B.h", u"xyB.h" },
        { u"B.html", u"xyB.html" },
        { u"B.dt", u"xyBdt" },
        { u"B.at", u"xyBat" },
    };
    for (const Case& c : cases) {
        Picture p(120, 60);
        const auto letter = [&](int x0, int x1, int y0, int y1) {
            p.paint(x0, x1, y0, y0 + 2, 0);
            for (int x = x0; x + 2 <= x1; x += 4)
                p.paint(x, x + 2, y0, y1, 0);
            p.paint(x1 - 2, x1, y0, y1, 0);
        };
        letter(20, 40, 10, 40);
        letter(46, 70, 20, 40);
        letter(75, 115, 20, 40); // the next word: the small letters' rows stay 20..39
        p.paint(38, 45, 34, 40, 0); // the dot, run into the capital's foot
        RnnReading r;
        r.has_line = true;
        r.words = { word_of({ { u"xy", { 2, 12 } }, { c.read, { 20, 70 } } }) };
        r.text = r.words[0].text();
        drop_strokes_read_as_marks(r, p.img);
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << int(std::u16string(c.read).size());
    }
    EXPECT_TRUE(ends_as_site_or_file_name(u"«mail.gr»:"));
    EXPECT_FALSE(ends_as_site_or_file_name(u"mail.gr.x"));
    EXPECT_FALSE(ends_as_site_or_file_name(u".eu"));
    EXPECT_FALSE(ends_as_site_or_file_name(u"1.eu"));
}
