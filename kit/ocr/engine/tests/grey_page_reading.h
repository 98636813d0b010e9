// A grey page read by the engine with its shipped dictionary and English lexicon, as the tests
// of whole pages do: the words of its lines, one space apart.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pagereading
{

constexpr int DPI = 300;

struct GreyPage {
    int width = 0, height = 0;
    std::vector<uint8_t> grey; // 0 black .. 255 white
    std::u16string truth; // the words as set, one space between words and lines
    int row = 0;
    static int read(void* context, int next, unsigned char* out);
};

// The page read at 300 dpi, its decision on `decisionThreads` threads; every error the engine
// reports is a test failure.
std::u16string read_page(GreyPage& page, uint64_t decisionThreads = 1);

// The page read as the caller's one line: one zone over the whole page holding one line of one
// box, columns [x0, x1) and rows [y0, y1) in the page's pixels at `dpi`, without the engine's
// zoning.
std::u16string read_as_one_line(GreyPage& page, int dpi, int x0, int x1, int y0, int y1);

} // namespace pagereading
