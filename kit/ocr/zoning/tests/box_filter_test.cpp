// The box filter on marks that are no text: a form's tick boxes, empty or ticked, and a separator
// typed with a monospaced face's dashes go; letters and digits that look square, square dots,
// leader dots and a few dashes stay.
#include "zn_boxes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

constexpr int WIDTH = 800, HEIGHT = 200, BPL = WIDTH / 8;

struct Rect {
    int x0, x1, y0, y1;
};

// A black-on-white page; each shape is drawn and given its box.
struct Page {
    std::vector<uint8_t> bits = std::vector<uint8_t>(size_t(BPL) * HEIGHT, 0);
    std::vector<Rect> boxes;

    void ink(int x, int y) { bits[size_t(y) * BPL + size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7)); }
    void fill(int x0, int x1, int y0, int y1)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                ink(x, y);
    }
    // A square frame of `stroke` pixels, crossed corner to corner when `ticked`.
    void square(int x, int y, int side, int stroke, bool ticked)
    {
        fill(x, x + side, y, y + stroke), fill(x, x + side, y + side - stroke, y + side);
        fill(x, x + stroke, y, y + side), fill(x + side - stroke, x + side, y, y + side);
        for (int i = 0; ticked && i < side; ++i)
            fill(x + i, std::min(x + side, x + i + stroke), y + i, y + i + 1),
                fill(x + side - 1 - i, std::min(x + side, x + side - 1 - i + stroke), y + i, y + i + 1);
        boxes.push_back({ x, x + side, y, y + side });
    }
    void ring(int x, int y, int side, int stroke)
    {
        const double r = side / 2.0;
        for (int j = 0; j < side; ++j)
            for (int i = 0; i < side; ++i) {
                const double d = std::hypot(i + 0.5 - r, j + 0.5 - r);
                if (d <= r && d > r - stroke)
                    ink(x + i, y + j);
            }
        boxes.push_back({ x, x + side, y, y + side });
    }
    // A bold serifed n: thick stems, an arch over them and feet with a gap between them.
    void bold_n(int x, int y, int side)
    {
        fill(x + 2, x + side - 2, y, y + 4);
        fill(x + 2, x + 8, y, y + side), fill(x + side - 8, x + side - 2, y, y + side);
        fill(x, x + 10, y + side - 3, y + side), fill(x + side - 10, x + side, y + side - 3, y + side);
        boxes.push_back({ x, x + side, y, y + side });
    }
    // A serifed n as small type sets it: stems near its sides, an arch across, feet with an
    // opening of `gap` between them (a page turned on its side meets such boxes).
    void serif_n(int x, int y, int side, int stroke, int gap)
    {
        fill(x + 1, x + side - 1, y, y + stroke);
        fill(x + 1, x + 1 + stroke, y, y + side), fill(x + side - 1 - stroke, x + side - 1, y, y + side);
        fill(x, x + (side - gap) / 2, y + side - 3, y + side), fill(x + (side + gap) / 2, x + side, y + side - 3, y + side);
        boxes.push_back({ x, x + side, y, y + side });
    }
    // A square open on its right (a bracket pair's look).
    void open_square(int x, int y, int side, int stroke)
    {
        fill(x, x + side, y, y + stroke), fill(x, x + side, y + side - stroke, y + side);
        fill(x, x + stroke, y, y + side);
        boxes.push_back({ x, x + side, y, y + side });
    }
    void block(int x, int y, int w, int h)
    {
        fill(x, x + w, y, y + h);
        boxes.push_back({ x, x + w, y, y + h });
    }
    // `n` marks of w x h, `gap` apart, each `drop` lower than the one before.
    void row(int x, int y, int n, int w, int h, int gap, int drop = 0)
    {
        for (int k = 0; k < n; ++k)
            block(x + k * (w + gap), y + k * drop, w, h);
    }
};

struct FilterCase {
    std::string name;
    void (*draw)(Page&);
    int kept; // boxes left
};

} // namespace

TEST(BoxFilter, TickBoxesAndDashedSeparatorsGoAndSquareLettersStay)
{
    const std::vector<FilterCase> cases = {
        { "an empty tick box", [](Page& p) { p.square(100, 50, 30, 2, false); }, 0 },
        { "a ticked box", [](Page& p) { p.square(100, 50, 30, 2, true); }, 0 },
        { "a small box in a worn copy's thin stroke", [](Page& p) { p.square(100, 50, 20, 1, false); }, 0 },
        { "a square dot", [](Page& p) { p.block(100, 50, 14, 14); }, 1 },
        { "a round letter", [](Page& p) { p.ring(100, 50, 30, 3); }, 1 },
        { "a bold serifed n", [](Page& p) { p.bold_n(100, 50, 22); }, 1 },
        { "a serifed n of 20 pixels", [](Page& p) { p.serif_n(100, 50, 20, 4, 2); }, 1 },
        { "a light serifed n", [](Page& p) { p.serif_n(100, 50, 24, 3, 6); }, 1 },
        { "a frame open on one side", [](Page& p) { p.open_square(100, 50, 30, 2); }, 1 },
        { "a frame of heavy strokes", [](Page& p) { p.square(100, 50, 24, 6, false); }, 1 },
        { "a separator of eight dashes", [](Page& p) { p.row(100, 50, 8, 15, 3, 6); }, 0 },
        { "the two bars of a row of equals signs",
          [](Page& p) {
              p.row(100, 50, 10, 15, 3, 6);
              p.row(100, 58, 10, 15, 3, 6);
          },
          0 },
        { "three dashes", [](Page& p) { p.row(100, 50, 3, 15, 3, 6); }, 3 },
        { "dashes further apart than they are long", [](Page& p) { p.row(100, 50, 8, 15, 3, 20); }, 8 },
        { "dashes stepping down a line each", [](Page& p) { p.row(100, 20, 8, 15, 3, 6, 12); }, 8 },
        { "leader dots", [](Page& p) { p.row(100, 50, 12, 4, 4, 8); }, 12 },
    };
    for (const FilterCase& c : cases) {
        Page page;
        c.draw(page);
        std::vector<Rect> sorted = page.boxes;
        std::stable_sort(sorted.begin(), sorted.end(), [](const Rect& a, const Rect& b) { return a.y0 < b.y0; });
        CBoxList boxes;
        for (const Rect& r : sorted) {
            const int k = boxes.insert(boxes.last);
            ASSERT_GE(k, 0);
            boxes[k] = stt_cbox{};
            boxes[k].x0 = int16_t(r.x0), boxes[k].x1 = int16_t(r.x1);
            boxes[k].y0 = int16_t(r.y0), boxes[k].y1 = int16_t(r.y1);
            boxes[k].kind = BOX_TEXT;
        }
        ASSERT_EQ(vek_zn_boxes_filter(nullptr, nullptr, 1, 0, page.bits.data(), BPL, boxes), 0) << c.name;
        EXPECT_EQ(boxes.count, c.kept) << c.name;
    }
}

// The background estimate of a pixel, the mean grey of the clean paper (no ink in the in-image
// 3 x 3 square round it) on the border of its 5 x 5 window cut to the image, reads as it reads
// pixel by pixel: random
// bitmaps of every small size, their rows' bytes past the width holding stray bits the estimate
// must not see, at every pixel, through both entries.
TEST(BoxFilter, RingEstimateAsThePixelByPixelMean)
{
    const auto pixel = [](const std::vector<uint8_t>& bits, int bpl, int x, int y) {
        return (bits[size_t(y) * size_t(bpl) + size_t(x >> 3)] >> (7 - (x & 7))) & 1;
    };
    uint32_t seed = 5;
    const auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    int counted = 0, none = 0;
    for (int round = 0; round < 300; ++round) {
        const int width = 1 + int(next() % 40), height = 1 + int(next() % 12);
        const int bpl = (width + 7) / 8 + int(next() % 3);
        const unsigned density = 2 + next() % 9;
        std::vector<uint8_t> bits(size_t(bpl) * size_t(height));
        for (uint8_t& b : bits)
            b = uint8_t(next() % density == 0 ? next() : 0);
        std::vector<uint8_t> grey(size_t(width) * size_t(height));
        for (uint8_t& g : grey)
            g = uint8_t(next());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                long sum = 0;
                int count = 0;
                const int c0 = std::max(0, x - 2), c1 = std::min(width - 1, x + 2);
                const int r0 = std::max(0, y - 2), r1 = std::min(height - 1, y + 2);
                for (int cy = r0; cy <= r1; ++cy)
                    for (int cx = c0; cx <= c1; ++cx) {
                        if (cx != c0 && cx != c1 && cy != r0 && cy != r1)
                            continue; // inside the ring
                        const uint8_t* r = bits.data() + size_t(cy) * size_t(bpl);
                        if (!pixel(bits, bpl, cx, cy) && vek_zn_boxes_border_w(cx, cy, r, height, width, bpl) == 0)
                            sum += grey[size_t(cy) * size_t(width) + size_t(cx)], ++count;
                    }
                const int want = count ? int(sum / count) : -1;
                counted += count > 0;
                none += count == 0;
                const uint8_t* row = bits.data() + size_t(y) * size_t(bpl);
                const uint8_t* greyRow = grey.data() + size_t(y) * size_t(width);
                ASSERT_EQ(vek_zn_boxes_max3_optimized(x, y, row, greyRow, height, width, bpl), want)
                    << "round " << round << " at " << x << "," << y << " of " << width << "x" << height;
                ASSERT_EQ(vek_zn_boxes_max3_x_mod(x, y, row, greyRow, height, width, bpl), want)
                    << "round " << round << " at " << x << "," << y << " of " << width << "x" << height;
            }
    }
    EXPECT_GT(counted, 10000);
    EXPECT_GT(none, 1000);
}
