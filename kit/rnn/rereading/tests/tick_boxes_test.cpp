// A form's tick box is no letter of the line beside it: its ink stays out of the line's picture,
// while letters no blob holds (a ring, a bold block, a frame too tall for a tick box) go in.
#include "rereading.h"
#include "ink/ink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace rereading;

namespace
{

struct Page {
    int width = 160, height = 100;
    size_t bytesPerRow = 20;
    std::vector<uint8_t> bits = std::vector<uint8_t>(20 * 100, 0);

    void set(int x, int y)
    {
        if (x >= 0 && y >= 0 && x < width && y < height)
            bits[size_t(y) * bytesPerRow + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    }
    void fill(int x0, int x1, int y0, int y1)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                set(x, y);
    }
    void clear(int x0, int x1, int y0, int y1)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                bits[size_t(y) * bytesPerRow + size_t(x / 8)] &= uint8_t(~(0x80 >> (x % 8)));
    }
    void frame(int x0, int x1, int y0, int y1, int stroke)
    {
        fill(x0, x1, y0, y0 + stroke), fill(x0, x1, y1 - stroke, y1);
        fill(x0, x0 + stroke, y0, y1), fill(x1 - stroke, x1, y0, y1);
    }
    PageInk ink() const { return { bits.data(), width, height, bytesPerRow, false }; }
};

// The line's rows are 40..60; its one claimed letter stands at 20..32.
const vek_rect ROWS { 0, 160, 40, 60 };
const std::vector<vek_rect> CLAIMED { { 20, 32, 40, 60 } };

struct Case {
    const char* what;
    std::function<void(Page&)> draw;
    bool letter; // the piece goes into the line's picture
};

} // namespace

TEST(TickBoxes, AFrameBesideTheWordsStaysOutOfTheLinesPicture)
{
    const Case cases[] = {
        // The page's bilevel copy: a thin square frame a little taller than the line's rows.
        { "hollow box", [](Page& p) { p.frame(40, 62, 36, 58, 2); }, false },
        { "box with a stroke more", [](Page& p) { p.frame(40, 63, 36, 59, 3); }, false },
        { "ticked box",
            [](Page& p) {
                p.frame(40, 62, 36, 58, 2);
                for (int k = 0; k <= 16; ++k)
                    p.fill(42 + k, 44 + k, 54 - k, 56 - k);
            },
            false },
        { "box with a worn corner", [](Page& p) { p.frame(40, 62, 36, 58, 2), p.fill(40, 41, 36, 37); }, false },
        // Letters no blob holds.
        { "ring (an O)",
            [](Page& p) {
                for (int y = 36; y < 58; ++y)
                    for (int x = 40; x < 62; ++x) {
                        const double r = std::hypot((x + 0.5 - 51) / 11.0, (y + 0.5 - 47) / 11.0);
                        if (r <= 1.0 && r >= 0.8)
                            p.set(x, y);
                    }
            },
            true },
        { "bold block (an I)", [](Page& p) { p.fill(40, 56, 40, 60); }, true },
        { "frame open on one side (a C)",
            [](Page& p) {
                p.frame(40, 62, 36, 58, 2);
                p.clear(60, 62, 40, 54);
            },
            true },
        { "frame of a table's cell", [](Page& p) { p.frame(40, 90, 10, 95, 2); }, true },
    };
    for (const Case& c : cases) {
        Page page;
        page.fill(20, 32, 40, 60);
        c.draw(page);
        const PageInk ink = page.ink();
        const size_t all = unclaimed_pieces(ink, CLAIMED, ROWS).size();
        ASSERT_GE(all, 1u) << c.what;
        EXPECT_EQ(unclaimed_letter_pieces(ink, CLAIMED, ROWS).size(), c.letter ? all : 0u) << c.what;
    }
}

TEST(TickBoxes, ALineEndDoesNotGrowOverATickBoxAfterIt)
{
    Page page;
    page.fill(20, 32, 40, 60);
    page.frame(40, 62, 36, 58, 2);
    EXPECT_EQ(grow_over_unclaimed_ink(page.ink(), CLAIMED, { 20, 32, 40, 60 }, 0, 160).second, 32);
    Page open = page;
    open.clear(60, 62, 40, 54); // the frame opened: a letter of the line, which it grows over
    EXPECT_EQ(grow_over_unclaimed_ink(open.ink(), CLAIMED, { 20, 32, 40, 60 }, 0, 160).second, 62);
}
