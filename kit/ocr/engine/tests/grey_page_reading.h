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

// The page read at 300 dpi; every error the engine reports is a test failure.
std::u16string read_page(GreyPage& page);

} // namespace pagereading
