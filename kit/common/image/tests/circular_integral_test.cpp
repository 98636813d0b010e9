#include "image/circular_integral.h"
#include "image/integral_image.h"

#include <gtest/gtest.h>

#include <random>

using namespace common;

namespace {

BasicImage grey_page(int h, int w, unsigned seed)
{
    BasicImage image({ w, h }, IMAGE_TYPE_GREY, 300, 300);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.set_pixel(x, y, rng() % 4 ? 230u : rng() & 127u);
    return image;
}

TEST(CircularBuffer, RingSlots)
{
    CircularBuffer2D<int> ring(4, 3);
    EXPECT_EQ(ring.row_count(), 0u);
    for (int r = 0; r < 5; ++r) {
        int row[3] = {r, r, r};
        ring.write_row(row);
    }
    EXPECT_EQ(ring.row_count(), 4u);
    EXPECT_EQ(ring.first_slot(), 2);
    EXPECT_EQ(ring.first_row()[0], 1);
    EXPECT_EQ(ring.last_row()[0], 4);
    ring.pop_first_row();
    ring.pop_first_row();
    ring.pop_first_row();
    EXPECT_EQ(ring.row_count(), 1u);
    EXPECT_EQ(ring.first_row()[0], 4);
    ring.pop_first_row();
    EXPECT_EQ(ring.row_count(), 0u);
    int row[3] = {9, 9, 9};
    ring.write_row(row);
    EXPECT_EQ(ring.first_slot(), 1);
    EXPECT_EQ(ring.first_row()[0], 9);
}

// Window sums from the ring's first and last rows equal those of the whole-page integral image.
TEST(CircularBuffer, SlidingWindowsMatchTheIntegralImage)
{
    const BasicImage page = grey_page(40, 37, 5);
    const IntegralImage black(page, IntegralImage::SUM_OF_BLACK_PIXELS, IntegralImage::FAST, 1);
    const IntegralImage segments(page, IntegralImage::HORIZONTAL_SUM_OF_SEGMENTS, IntegralImage::FAST, 1);
    struct Case {
        IntegralImageCircularBuffer::Mode mode;
        const IntegralImage* whole;
    } cases[] = {{IntegralImageCircularBuffer::SUM_OF_BLACK_PIXELS, &black},
                 {IntegralImageCircularBuffer::HORIZONTAL_SUM_OF_SEGMENT_LENGTHS, &segments}};
    for (const auto& c : cases) {
        const int rows = 6;
        IntegralImageCircularBuffer ring(page, rows, rows, c.mode, 1);
        for (int top = 1; top + rows <= 40; ++top) {
            ring.insertNextRowToBuffer(page.get_nth_line(top + rows - 1));
            auto table = ring.getIntegralTable();
            ASSERT_EQ(ring.height(), rows);
            const int x0 = 3, x1 = 30;
            const int from_ring = table->last_row()[x1] - table->last_row()[x0 - 1] - table->first_row()[x1] +
                                  table->first_row()[x0 - 1];
            const int expected = c.mode == IntegralImageCircularBuffer::SUM_OF_BLACK_PIXELS
                                     ? c.whole->get_black_pixel_sum_in_window({x0, top + 1}, {x1, top + rows - 1})
                                     : c.whole->get_segment_length_sum_in_window({x0, top + 1}, {x1, top + rows - 1});
            EXPECT_EQ(from_ring, expected) << c.mode << " top " << top;
        }
    }
}

TEST(CircularBuffer, EdgeRunsKeepTheStartMarkOverLevelStretches)
{
    std::vector<int> values(11, 0);
    values.push_back(60);
    values.push_back(60);
    BasicImage row({ int(values.size()), 1 }, IMAGE_TYPE_GREY, 300, 300);
    for (size_t x = 0; x < values.size(); ++x)
        row.set_pixel(int(x), 0, unsigned(values[x]));
    IntegralImageCircularBuffer ring(row, 1, 2, IntegralImageCircularBuffer::HORIZONTAL_SUM_OF_TRANSITIONS, 1);
    EXPECT_EQ(ring.getIntegralTable()->last_row()[12], 0); // length 12: not an edge
    IntegralImage whole(row, IntegralImage::SUM_OF_TRANSITIONS, IntegralImage::FAST, 1);
    EXPECT_EQ(whole.get_horizontal_edges_sum_in_window({0, 0}, {12, 0}), 1);

    // Column steps write only the ends of each group of four.
    BasicImage dark({ 10, 3 }, IMAGE_TYPE_GREY, 300, 300);
    IntegralImageCircularBuffer stepped(dark, 1, 3, IntegralImageCircularBuffer::SUM_OF_BLACK_PIXELS, 4);
    stepped.insertNextRowToBuffer(dark.get_nth_line(1));
    const int* last = stepped.getIntegralTable()->last_row();
    EXPECT_EQ(last[0], 2);
    EXPECT_EQ(last[3], 8);
    EXPECT_EQ(last[1], 0); // not written: the slot's old value
    EXPECT_EQ(last[9], 20);
}

} // namespace
