// Small vowels read bare whose mark only the grey shows (lighter than the bits' ink level) take
// the form its shape, the languages and the lexicon allow; grain, a letter's own top, an i's dot,
// a lone letter and a shapeless mark over a word known bare leave them as read.
#include "rereading.h"
#include "ink/ink.h"
#include "reading/reading.h"
#include "reading/words.h"
#include "rules/marks_accents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace rereading;

namespace
{

// Paper and ink greys, the bits cut where the reader's models cut (128 and darker is ink).
constexpr uint8_t PAPER = 235, INK = 30, FAINT = 190;
// Small letters 20 rows tall (rows 25..44), each a character box 16 columns wide from x = 10.
constexpr int X_TOP = 25, X_FOOT = 45, CELL = 16, FIRST = 10;

struct Line {
    LineImage img;
    RnnReading reading;
    Line(int width, int height)
    {
        img.width = width, img.height = height, img.bytes_per_row = (width + 7) / 8;
        img.grey.assign(size_t(width) * size_t(height), PAPER);
        reading.has_line = true;
    }
    void grey(int x, int y, uint8_t g)
    {
        if (x >= 0 && y >= 0 && x < img.width && y < img.height)
            img.grey[size_t(y) * size_t(img.width) + size_t(x)] = std::min(g, img.grey[size_t(y) * size_t(img.width) + size_t(x)]);
    }
    void fill(int x0, int x1, int y0, int y1, uint8_t g) // [x0, x1) x [y0, y1)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                grey(x, y, g);
    }
    // A stroke two pixels thick from (x, y) `rows` rows up, leaning `lean` columns a row.
    void stroke(int x, int y, int rows, int lean, uint8_t g)
    {
        for (int k = 0; k < rows; ++k)
            fill(x + lean * k, x + lean * k + 2, y - k, y - k + 1, g);
    }
    // A ring one pixel thick about (cx, cy), broken in four blobs at its slants (a thin ring
    // the grey loses in places).
    void broken_ring(int cx, int cy, int radius, uint8_t g)
    {
        for (int k = 0; k < 64; ++k) {
            if (k % 16 >= 6 && k % 16 <= 10)
                continue;
            const double a = 2 * M_PI * k / 64;
            grey(cx + int(std::lround(radius * std::cos(a))), cy + int(std::lround(radius * std::sin(a))), g);
        }
    }
    // The word's letters (one character each) from cell `cell` on, each drawn as two stems and a
    // bar at the small letters' top and foot.
    void word(const std::u16string& letters, int cell)
    {
        RnnWord w;
        for (size_t k = 0; k < letters.size(); ++k) {
            const int x0 = FIRST + CELL * (cell + int(k)), x1 = x0 + CELL - 1;
            RnnChar c;
            c.text = letters.substr(k, 1);
            c.box = { x0, x1, 0, img.height - 1 };
            w.chars.push_back(c);
            const int l = x0 + 3, r = x1 - 2;
            fill(l, l + 3, X_TOP, X_FOOT, INK), fill(r - 3, r, X_TOP, X_FOOT, INK);
            fill(l, r, X_TOP, X_TOP + 3, INK), fill(l, r, X_FOOT - 3, X_FOOT, INK);
        }
        reading.words.push_back(w);
        reading.text = reading.text.empty() ? w.text() : reading.text + u" " + w.text();
    }
    void cut_bits()
    {
        img.bits.assign(size_t(img.bytes_per_row) * size_t(img.height), 0);
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x)
                if (img.grey[size_t(y) * size_t(img.width) + size_t(x)] <= 128)
                    img.bits[size_t(y) * size_t(img.bytes_per_row) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    }
    int left_of(int cell) const { return FIRST + CELL * cell; }
};

struct Case {
    const char* what;
    std::u16string read;
    int markCell; // the letter the mark is drawn over (-1 none)
    enum Mark { None, Acute, Grave, Ring, Blot, Grain, Halo, IDot, Specks, TwoDots, AcuteBesideSpeck } mark;
    std::vector<std::u16string> known;
    std::u16string writes; // the marked letters the languages write
    std::u16string expected;
};

} // namespace

TEST(FaintMarks, ASmallVowelTakesTheMarkOnlyTheGreyShows)
{
    const std::u16string latin = u"\u00E1\u00E0\u00E2\u00E9\u00E8\u00EA\u00F3\u00F2\u00F4\u00FA\u00F9";
    const std::vector<Case> cases = {
        { "a faint acute where both forms are known", u"utilise", 6, Case::Acute, { u"utilise", u"utilis\u00E9" }, latin,
            u"utilis\u00E9" },
        { "a faint grave: the shape chooses between the known forms", u"tres", 2, Case::Grave,
            { u"tr\u00E9s", u"tr\u00E8s" }, latin, u"tr\u00E8s" },
        { "a thin ring the grey breaks", u"pa", 1, Case::Ring, { u"pa", u"p\u00E5" }, u"\u00E5\u00E4\u00F6", u"p\u00E5" },
        { "a shapeless mark over a word unknown bare: the lexicon chooses", u"cafe", 3, Case::Blot,
            { u"caf\u00E9" }, latin, u"caf\u00E9" },
        { "a shapeless mark over a word known bare", u"utilise", 6, Case::Blot, { u"utilise", u"utilis\u00E9" }, latin,
            u"utilise" },
        { "a ring the languages do not write", u"pa", 1, Case::Ring, { u"pa", u"p\u00E5" }, latin, u"pa" },
        { "no mark", u"utilise", -1, Case::None, { u"utilise", u"utilis\u00E9" }, latin, u"utilise" },
        { "the paper's grain over the letters", u"cafe", 3, Case::Grain, { u"caf\u00E9" }, latin, u"cafe" },
        { "the blur over the vowel's own top", u"cafe", 3, Case::Halo, { u"caf\u00E9" }, latin, u"cafe" },
        { "an i's dot beside the vowel", u"oi", 0, Case::IDot, { u"\u00F3i" }, latin, u"oi" },
        { "a lone letter", u"a", 0, Case::Grave, { u"a", u"\u00E0" }, latin, u"a" },
        { "an i's own dot: its marks are left to the rules that know its dot", u"indice", 0, Case::Acute,
            { u"\u00EDndice" }, latin + u"\u00ED", u"indice" },
        { "specks over the letter", u"cafe", 3, Case::Specks, { u"caf\u00E9" }, latin, u"cafe" },
        { "a speck of grain nearer the letter's middle than its mark", u"cafe", 3, Case::AcuteBesideSpeck,
            { u"cafe", u"caf\u00E9" }, latin, u"caf\u00E9" },
        { "two dots", u"Vietnamees", 2, Case::TwoDots, { u"Vietnamees", u"Vi\u00EBtnamees" }, u"\u00EB", u"Vi\u00EBtnamees" },
    };
    for (const Case& c : cases) {
        Line line(400, 60);
        line.word(u"on", 0);
        line.word(c.read, 3);
        const int x = c.markCell >= 0 ? line.left_of(3 + c.markCell) : 0;
        switch (c.mark) {
        case Case::Acute:
            line.stroke(x + 5, X_TOP - 3, 7, 1, FAINT);
            break;
        case Case::Grave:
            line.stroke(x + 10, X_TOP - 3, 7, -1, FAINT);
            break;
        case Case::Ring:
            line.broken_ring(x + 7, X_TOP - 8, 4, FAINT);
            break;
        case Case::Blot:
            line.fill(x + 5, x + 10, X_TOP - 8, X_TOP - 3, FAINT);
            break;
        case Case::Grain: {
            // Specks of a pixel, lighter than the ink, all over the paper.
            std::mt19937 rng(7);
            for (int k = 0; k < 900; ++k)
                line.grey(int(rng() % 400), int(rng() % 60), FAINT);
            break;
        }
        case Case::Halo: // two rows lighter than the ink over the letter's top bar, joined to it
            line.fill(x + 3, x + 14, X_TOP - 2, X_TOP, FAINT);
            break;
        case Case::IDot: // the next letter's dot, nearer its middle than the vowel's
            line.fill(x + 17, x + 22, X_TOP - 8, X_TOP - 3, FAINT);
            break;
        case Case::Specks: // four specks of two pixels scattered over the letter, a mark's span apart
            line.fill(x + 4, x + 6, X_TOP - 9, X_TOP - 8, FAINT), line.fill(x + 9, x + 11, X_TOP - 6, X_TOP - 5, FAINT);
            line.fill(x + 6, x + 8, X_TOP - 4, X_TOP - 3, FAINT), line.fill(x + 11, x + 13, X_TOP - 8, X_TOP - 7, FAINT);
            break;
        case Case::AcuteBesideSpeck:
            line.stroke(x + 8, X_TOP - 3, 7, 1, FAINT), line.fill(x + 7, x + 8, X_TOP - 16, X_TOP - 15, FAINT);
            break;
        case Case::TwoDots:
            line.fill(x + 3, x + 6, X_TOP - 7, X_TOP - 4, FAINT), line.fill(x + 9, x + 12, X_TOP - 7, X_TOP - 4, FAINT);
            break;
        case Case::None:
            break;
        }
        line.cut_bits();
        const auto known = [&](const std::u16string& w) { return std::find(c.known.begin(), c.known.end(), w) != c.known.end(); };
        const auto writes = [&](char16_t l) { return c.writes.find(l) != std::u16string::npos; };
        put_back_faint_small_marks(line.reading, line.img, known, writes);
        EXPECT_EQ(line.reading.words[1].text(), c.expected) << c.what;
    }
}

// A mark dark enough for the bits is read as well: the grey holds it too.
TEST(FaintMarks, AMarkTheBitsHoldToo)
{
    Line line(400, 60);
    line.word(u"on", 0);
    line.word(u"cafe", 3);
    line.stroke(line.left_of(6) + 5, X_TOP - 3, 7, 1, INK);
    line.cut_bits();
    const auto known = [](const std::u16string& w) { return w == u"caf\u00E9"; };
    EXPECT_EQ(put_back_faint_small_marks(line.reading, line.img, known, [](char16_t) { return true; }), 1);
    EXPECT_EQ(spelled_text(line.reading), u"on caf\u00E9");
}
