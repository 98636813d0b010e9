// Capitals read bare whose mark the ink shows apart take it: a Latin capital's accent over its
// top, a Greek capital's tonos before it at its top; a quote, an i's dot, a speck or an
// apostrophe beside a capital leave it bare.
#include "rereading.h"
#include "ink/ink.h"
#include "reading/reading.h"
#include "reading/words.h"
#include "rules/marks_accents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

using namespace rereading;

namespace
{

// Capitals 30 rows tall (rows 20..49), each a character box 20 columns wide from x = 10, drawn
// as book-weight strokes; marks drawn apart.
constexpr int CAP_TOP = 20, CAP_FOOT = 50, CELL = 20, FIRST = 10;

struct Line {
    LineImage img;
    RnnReading reading;
    Line(int width, int height)
    {
        img.width = width, img.height = height, img.bytes_per_row = (width + 7) / 8;
        img.bits.assign(size_t(img.bytes_per_row) * size_t(height), 0);
        reading.has_line = true;
    }
    void ink(int x0, int x1, int y0, int y1) // [x0, x1) x [y0, y1)
    {
        for (int y = std::max(0, y0); y < y1; ++y)
            for (int x = std::max(0, x0); x < x1; ++x)
                img.bits[size_t(y) * size_t(img.bytes_per_row) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    }
    // A stroke two pixels thick from (x, y) `rows` rows up, leaning `lean` columns a row
    // (+1 an acute, -1 a grave, 0 upright).
    void stroke(int x, int y, int rows, int lean)
    {
        for (int k = 0; k < rows; ++k)
            ink(x + lean * k, x + lean * k + 2, y - k, y - k + 1);
    }
    // The word's capitals (one character each) from cell `cell` on; each drawn as two stems and
    // a bar at its top and at its foot, its letter's columns the cell's less two each side.
    void word(const std::u16string& letters, int cell)
    {
        RnnWord w;
        for (size_t k = 0; k < letters.size(); ++k) {
            const int x0 = FIRST + CELL * (cell + int(k)), x1 = x0 + CELL - 1;
            RnnChar c;
            c.text = letters.substr(k, 1);
            c.box = { x0, x1, 0, img.height - 1 };
            w.chars.push_back(c);
            if (std::u16string_view(u"'\u2019\"").find(c.text[0]) != std::u16string_view::npos)
                continue; // a quote's ink is drawn by the case
            const int l = x0 + 4, r = x1 - 3;
            ink(l, l + 2, CAP_TOP, CAP_FOOT), ink(r - 2, r, CAP_TOP, CAP_FOOT);
            ink(l, r, CAP_TOP, CAP_TOP + 2), ink(l, r, CAP_FOOT - 2, CAP_FOOT);
        }
        reading.words.push_back(w);
        reading.text = reading.text.empty() ? w.text() : reading.text + u" " + w.text();
    }
    int left_of(int cell) const { return FIRST + CELL * cell; }
};

struct Case {
    const char* what;
    std::u16string read;
    int markCell; // the cell the mark is drawn over or before (-1 none)
    enum Mark { None, Acute, Grave, Blot, Tonos, Speck, Quote, IDot, ApostropheRead } mark;
    std::vector<std::u16string> known;
    std::u16string expected;
};

} // namespace

TEST(LostAccents, ACapitalReadBareTakesTheMarkItsInkShows)
{
    const std::vector<Case> cases = {
        { "an acute over a capital in a known word", u"NECESSITE", 1, Case::Acute, { u"N\u00C9CESSITE" },
            u"N\u00C9CESSITE" },
        { "a mark whose shape tells none: the lexicon chooses", u"CAFE", 3, Case::Blot, { u"CAF\u00C9" }, u"CAF\u00C9" },
        { "a grave over a lone capital: the shape tells", u"E", 0, Case::Grave, {}, u"\u00C8" },
        { "the tonos before a Greek capital at its top", u"\u039F\u039D\u039F\u039C\u0391", 0, Case::Tonos,
            { u"\u038C\u039D\u039F\u039C\u0391" }, u"\u038C\u039D\u039F\u039C\u0391" },
        { "the tonos inside a Greek word", u"\u0391\u039D\u0399\u03A7\u039D\u0395\u03A5\u03A3\u0397", 2, Case::Tonos,
            { u"\u0391\u039D\u038A\u03A7\u039D\u0395\u03A5\u03A3\u0397" },
            u"\u0391\u039D\u038A\u03A7\u039D\u0395\u03A5\u03A3\u0397" },
        { "no ink over the capital", u"NECESSITE", -1, Case::None, { u"N\u00C9CESSITE" }, u"NECESSITE" },
        { "a speck of grain over the capital", u"NECESSITE", 1, Case::Speck, { u"N\u00C9CESSITE" }, u"NECESSITE" },
        { "an acute over a word the lexicon knows only bare", u"ENTRE", 0, Case::Acute, { u"ENTRE" }, u"ENTRE" },
        { "a quote hanging from the capital's top", u"ECHEC", 0, Case::Quote, { u"\u00C9CHEC" }, u"ECHEC" },
        { "an i's dot beside the capital", u"Ei", 1, Case::IDot, { u"\u00C9i", u"Ei" }, u"Ei" },
        { "an apostrophe read before a Greek capital", u"\u2019\u039F\u039D\u039F\u039C\u0391", 1, Case::ApostropheRead,
            { u"\u038C\u039D\u039F\u039C\u0391" }, u"\u2019\u039F\u039D\u039F\u039C\u0391" },
        { "no stroke before a Greek capital", u"\u039F\u039D\u039F\u039C\u0391", -1, Case::None,
            { u"\u038C\u039D\u039F\u039C\u0391" }, u"\u039F\u039D\u039F\u039C\u0391" },
    };
    for (const Case& c : cases) {
        Line line(400, 70);
        line.word(u"LA", 0);
        line.word(c.read, 3);
        const int x = c.markCell >= 0 ? line.left_of(3 + c.markCell) : 0;
        switch (c.mark) {
        case Case::Acute:
            line.stroke(x + 7, CAP_TOP - 3, 6, 1);
            break;
        case Case::Grave:
            line.stroke(x + 12, CAP_TOP - 3, 6, -1);
            break;
        case Case::Blot:
            line.ink(x + 8, x + 13, CAP_TOP - 8, CAP_TOP - 3);
            break;
        case Case::Tonos: // before the capital's stem, from its top down a fifth of it
            line.stroke(x + 1, CAP_TOP + 5, 6, 0);
            break;
        case Case::Speck: // a row of grain, a mark's width but one pixel tall
            line.ink(x + 7, x + 13, CAP_TOP - 5, CAP_TOP - 4);
            break;
        case Case::Quote: // an opening quote before the capital's top, read with no box of its own
            line.ink(x + 1, x + 3, CAP_TOP - 2, CAP_TOP + 9);
            break;
        case Case::IDot: // the dot of the i after the capital, at the i's left, nearer its middle
            line.ink(x, x + 5, CAP_TOP - 7, CAP_TOP - 2);
            break;
        case Case::ApostropheRead: // the apostrophe's character is the cell before the capital
            line.ink(x - 8, x - 5, CAP_TOP, CAP_TOP + 7);
            break;
        case Case::None:
            break;
        }
        LineWords words;
        words.known = [&](const std::u16string& w) {
            return std::find(c.known.begin(), c.known.end(), w) != c.known.end();
        };
        words.writes = [](char16_t) { return true; };
        put_back_capitals_marks(line.reading, line.img, words.known, words.writes);
        EXPECT_EQ(line.reading.words[1].text(), c.expected) << c.what;
    }
}

// The capitals of a line photographed askew climb along it: each capital's mark is judged by
// the capitals about it, not the line's.
TEST(LostAccents, AMarkOnASkewedLineIsJudgedByTheCapitalsAboutIt)
{
    Line line(600, 120);
    RnnWord w;
    const std::u16string letters = u"NECESSITEUNECLAUSE";
    for (size_t k = 0; k < letters.size(); ++k) {
        const int x0 = FIRST + CELL * int(k), x1 = x0 + CELL - 1, top = 60 - 2 * int(k), foot = top + 30;
        RnnChar c;
        c.text = letters.substr(k, 1);
        c.box = { x0, x1, 0, 119 };
        w.chars.push_back(c);
        const int l = x0 + 4, r = x1 - 3;
        line.ink(l, l + 2, top, foot), line.ink(r - 2, r, top, foot);
        line.ink(l, r, top, top + 2), line.ink(l, r, foot - 2, foot);
    }
    // The acute over the E of cell 1 (its top row 58): far under the line's middle capitals' top.
    line.stroke(FIRST + CELL + 7, 58 - 3, 6, 1);
    line.reading.words.push_back(w);
    line.reading.text = letters;
    const auto known = [](const std::u16string& t) { return t == u"N\u00C9CESSITEUNECLAUSE"; };
    EXPECT_EQ(put_back_capitals_marks(line.reading, line.img, known, [](char16_t) { return true; }), 1);
    EXPECT_EQ(spelled_text(line.reading), u"N\u00C9CESSITEUNECLAUSE");
}

// A Greek word in capitals the reader read with a tonos keeps it where the ink shows the stroke
// before the capital, though a small face runs it into the bar of the letter before; where the
// print is bare (the lexicon beam's tonos), or the ink there runs on down (a stem), or the
// reader read none, the word stays bare.
TEST(LostAccents, AToneTheReaderReadStaysWhereItsStrokeHangsBeforeTheCapital)
{
    struct ToneCase {
        const char* what;
        bool readToned;
        enum Ink { None, Hanging, Stem } ink;
        bool known;
        bool keeps;
    };
    const std::vector<ToneCase> cases = {
        { "a stroke hanging from the bar before the capital", true, ToneCase::Hanging, true, true },
        { "bare print: nothing before the capital", true, ToneCase::None, true, false },
        { "a stroke running on down to the foot", true, ToneCase::Stem, true, false },
        { "the reader read no tonos", false, ToneCase::Hanging, true, false },
        { "the lexicon knows no such word", true, ToneCase::Hanging, false, false },
    };
    // ΑΥΤΟΜΑΤΗ: its Ο (cell 3) after a Τ whose bar reaches on right to the stroke.
    const std::u16string bare = u"\u0391\u03A5\u03A4\u039F\u039C\u0391\u03A4\u0397";
    std::u16string toned = bare;
    toned[3] = u'\u038C';
    for (const ToneCase& c : cases) {
        Line line(400, 70);
        line.word(u"LA", 0);
        line.word(bare, 3);
        const int x = line.left_of(3 + 3);
        // The Τ's bar run on over the gap before the Ο's stem (its cell's columns 4 and 5).
        line.ink(x - 5, x + 3, CAP_TOP, CAP_TOP + 2);
        if (c.ink == ToneCase::Hanging) // from the bar's end down to the left, in the gap
            line.stroke(x - 3, CAP_TOP + 6, 5, 1);
        else if (c.ink == ToneCase::Stem)
            line.ink(x - 3, x - 1, CAP_TOP, CAP_FOOT);
        RnnReading unfolded = line.reading;
        if (c.readToned)
            unfolded.words[1].chars[3].text = std::u16string(1, u'\u038C');
        const auto known = [&](const std::u16string& w) { return c.known && w == toned; };
        RnnReading apart = line.reading;
        EXPECT_EQ(put_back_capitals_marks(apart, line.img, known, [](char16_t) { return true; }), 0)
            << c.what << ": the stroke joins the bar, no mark stands apart";
        EXPECT_EQ(keep_seen_tonos(line.reading, unfolded, line.img, known), c.keeps ? 1 : 0) << c.what;
        EXPECT_EQ(line.reading.words[1].text(), c.keeps ? toned : bare) << c.what;
    }
}
