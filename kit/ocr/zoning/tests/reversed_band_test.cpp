// The band of a dark bar in a graphic zone: white letters that reach past the bar's edge keep
// their part inside it, apart from the light page around the bar; the page seen between the bar
// and the shapes beside it and a notch of page at the edge are made dark with the page around.
#include "zn_sides.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

constexpr int W = 400, H = 200, BPL = W / 8;

struct Bitmap {
    std::vector<uint8_t> bits = std::vector<uint8_t>(size_t(BPL) * H, 0);

    void ink(int x0, int x1, int y0, int y1, bool black = true)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                uint8_t& b = bits[size_t(y) * BPL + x / 8];
                b = black ? uint8_t(b | (0x80 >> (x % 8))) : uint8_t(b & ~(0x80 >> (x % 8)));
            }
    }
    bool black(int x, int y) const { return (bits[size_t(y) * BPL + x / 8] >> (7 - x % 8)) & 1; }
};

vek_rect rect(int x0, int x1, int y0, int y1) { return {int16_t(x0), int16_t(x1), int16_t(y0), int16_t(y1)}; }

const vek_rect ZONE = rect(0, W, 0, H);

// A bar over rows [60, 140) of the zone's width, a round shape at its left end reaching
// from row 20 to row 180.
Bitmap logo()
{
    Bitmap b;
    b.ink(0, W, 60, 140);
    b.ink(0, 40, 20, 180);
    return b;
}

TEST(DarkBand, IsTheRowsTheBarFills)
{
    struct Case {
        const char* name;
        Bitmap bitmap;
        std::pair<int, int> band;
    };
    Bitmap letters = logo();
    letters.ink(100, 130, 50, 120, false); // a white letter over the bar's top edge
    letters.ink(200, 230, 50, 120, false);
    Bitmap dark;
    dark.ink(0, W, 0, H);
    Bitmap split = logo();
    split.ink(0, W, 96, 104, false); // a light stripe across the bar's middle stays in it
    const std::vector<Case> cases = {
        {"a bar with a shape beside it", logo(), {60, 140}},
        {"letters over its top edge", letters, {60, 140}},
        {"a zone dark throughout", dark, {0, H}},
        {"a light stripe inside the bar", split, {60, 140}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zn_dark_band(c.bitmap.bits.data(), BPL, ZONE), c.band) << c.name;
    const Bitmap light;
    const auto none = zn_dark_band(light.bits.data(), BPL, ZONE);
    EXPECT_GE(none.first, none.second) << "no dark row, no band";
    for (const auto& [bits, zone] : {std::pair{static_cast<const uint8_t*>(nullptr), ZONE},
                                     std::pair{static_cast<const uint8_t*>(dark.bits.data()), rect(10, 10, 0, H)}}) {
        const auto empty = zn_dark_band(bits, BPL, zone);
        EXPECT_EQ(empty.first, empty.second) << "no page or an empty zone: no band";
    }
}

TEST(DarkBand, KeepsOnlyTheLettersThatReachPastTheEdge)
{
    Bitmap b = logo();
    b.ink(100, 130, 50, 120, false); // a letter reaching past the top edge
    b.ink(200, 230, 70, 120, false); // a letter inside the bar
    b.ink(40, 50, 0, 140, false);    // the page between the shape and the bar, as high as the band
    b.ink(300, 330, 60, 70, false);  // a notch of page in the edge
    zn_darken_around_band(b.bits.data(), BPL, ZONE, 60, 140);
    struct Probe {
        const char* name;
        int x, y;
        bool black;
    };
    const std::vector<Probe> probes = {
        {"the page above the bar", 300, 30, true},
        {"the page below the bar", 300, 170, true},
        {"the letter's part above the edge goes with the page", 115, 55, true},
        {"the letter's part inside the bar stays white", 115, 100, false},
        {"the letter inside the bar stays white", 215, 100, false},
        {"the page between shape and bar is made dark", 45, 100, true},
        {"the notch is made dark", 315, 62, true},
        {"the bar stays dark", 250, 100, true},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(b.black(p.x, p.y), p.black) << p.name;
}

} // namespace
