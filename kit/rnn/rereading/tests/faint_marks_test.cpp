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
