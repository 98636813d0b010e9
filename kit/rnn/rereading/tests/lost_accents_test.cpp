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
