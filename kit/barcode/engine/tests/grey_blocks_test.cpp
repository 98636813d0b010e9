// The local block thresholds that binarize QR Code crops: modules come out in their colours
// where light falls off across the picture so far that the ink on one side is lighter than the
// paper on the other, paper and faint noise stay light, and every row width (whole and partial
// groups of sixteen pixels, partial blocks) is cut alike.
#include "grey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace {

struct Case {
    const char* name;
    int width, height;
    int paper_left, paper_right, ink_left, ink_right;
    int noise;         // levels added, uniform in [-noise, noise]
    bool modules;      // a field of modules in the middle, or paper only
};

constexpr int kModule = 5;
constexpr int kMargin = 48; // paper round the field of modules

TEST(GreyBlocks, ModulesUnderUnevenLightAndPlainPaper)
{
    const Case cases[] = {
        {"even light", 256, 160, 220, 220, 30, 30, 3, true},
        {"light falling off: ink on the left lighter than paper on the right", 256, 160, 240, 80, 120, 10, 3, true},
        {"rows of 203 pixels: partial groups and blocks", 203, 97, 230, 110, 90, 20, 3, true},
        {"rows narrower than sixteen pixels: paper only", 13, 40, 200, 200, 0, 0, 8, false},
        {"faint noise on paper", 150, 120, 180, 180, 0, 0, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(7);
        const int cells_x = (c.width - 2 * kMargin) / kModule, cells_y = (c.height - 2 * kMargin) / kModule;
        std::vector<uint8_t> dark_cell(size_t(std::max(0, cells_x * cells_y)));
        for (auto& d : dark_cell)
            d = uint8_t(rng() % 2);
        auto cell = [&](int x, int y, int* cx, int* cy) {
            if (!c.modules || x < kMargin || y < kMargin)
                return false;
            *cx = (x - kMargin) / kModule, *cy = (y - kMargin) / kModule;
            return *cx < cells_x && *cy < cells_y;
        };
        std::vector<uint8_t> grey(size_t(c.width) * size_t(c.height));
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const double f = double(x) / c.width;
                int cx, cy;
                const bool dark = cell(x, y, &cx, &cy) && dark_cell[size_t(cy * cells_x + cx)];
                const double level = dark ? c.ink_left + f * (c.ink_right - c.ink_left)
                                          : c.paper_left + f * (c.paper_right - c.paper_left);
                const int noise = c.noise ? int(rng() % unsigned(2 * c.noise + 1)) - c.noise : 0;
                grey[size_t(y) * size_t(c.width) + size_t(x)] = uint8_t(std::clamp(int(level) + noise, 0, 255));
            }
        std::unique_ptr<uint8_t[]> bits;
        int stride = 0;
        ASSERT_EQ(qbc::binarize_by_blocks(grey.data(), c.width, c.height, bits, &stride), 0);
        ASSERT_GE(stride * 8, c.width);
        int wrong_modules = 0, dark_paper = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const bool black = (bits[size_t(y) * size_t(stride) + size_t(x >> 3)] >> (7 - (x & 7))) & 1;
                int cx, cy;
                if (cell(x, y, &cx, &cy)) {
                    // a module's inside, clear of the blur its edges would get in a camera
                    const int ux = (x - kMargin) % kModule, uy = (y - kMargin) % kModule;
                    if (ux >= 1 && ux < kModule - 1 && uy >= 1 && uy < kModule - 1)
                        wrong_modules += black != bool(dark_cell[size_t(cy * cells_x + cx)]);
                } else if (black) {
                    ++dark_paper;
                }
            }
        EXPECT_EQ(wrong_modules, 0);
        EXPECT_EQ(dark_paper, 0);
    }
}

} // namespace
