// Bar reduction of zone windows into ink-count profiles; the engine's run-line operations.
#include "reduce.h"
#include "run_ops.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Image {
    int w, h, pitch;
    std::vector<uint8_t> bits;
    Image(int width, int height) : w(width), h(height), pitch((width + 7) / 8), bits(size_t(pitch) * size_t(height)) {}
    void set(int x, int y) { bits[size_t(y) * size_t(pitch) + size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7)); }
};

TEST(Reduction, StraightHorizontal)
{
    // 10 pixels wide, every byte black: whole bytes are read, so positions up to 15 count
    Image im(10, 8);
    for (uint8_t& b : im.bits)
        b = 0xFF;
    const int step = (8 + 3) / 4;
    std::vector<uint8_t> profile(size_t(32 * step), 0);
    qbc::bcredhor(profile.data(), step, im.bits.data(), im.pitch, im.w, 8, 0);
    for (int p = 0; p < 16; ++p) {
        EXPECT_EQ(profile[size_t(p * step)], 4) << p;
        EXPECT_EQ(profile[size_t(p * step + 1)], 4) << p;
    }
    EXPECT_EQ(profile[size_t(16 * step)], 0);

    // a window of 3 rows is one scan line; rows outside it do not count
    Image bar(16, 10);
    for (int y = 0; y < 10; ++y)
        bar.set(5, y);
    std::vector<uint8_t> one(32, 0);
    qbc::bcreduce(one.data(), 1, bar.bits.data(), bar.pitch, bar.w, 3, 4);
    EXPECT_EQ(one[5], 3);
    EXPECT_EQ(one[4], 0);
}

TEST(Reduction, StraightVertical)
{
    // columns 8 to 15 of a 24-wide image; a black row 6 and a black pixel at (9, 2)
    Image im(24, 12);
    for (int x = 0; x < 24; ++x)
        im.set(x, 6);
    im.set(9, 2);
    const int step = (8 + 3) / 4;
    std::vector<uint8_t> profile(size_t(32 * step), 0);
    qbc::bcredver(profile.data(), step, im.bits.data(), im.pitch, im.h, 8, 8);
    EXPECT_EQ(profile[size_t(6 * step)], 4);
    EXPECT_EQ(profile[size_t(6 * step + 1)], 4);
    EXPECT_EQ(profile[size_t(2 * step)], 1); // column 9 is window pixel 1: scan line 0
    EXPECT_EQ(profile[size_t(2 * step + 1)], 0);
}

TEST(Reduction, SlantedLinesDriftAcrossTheWindow)
{
    // slope 16 on 256 columns: the scan lines stray up to 8 rows, so ink 8 rows below a
    // 4-row window still counts where a line passes it, 9 rows below does not
    const int start = 20, length = 4;
    auto counted = [&](int row) {
        Image im(256, 40);
        for (int x = 0; x < 256; ++x)
            im.set(x, row);
        std::vector<uint8_t> profile(256, 0);
        qbc::bcredhorslant(profile.data(), 1, im.bits.data(), im.pitch, im.w, im.h, start, length, 16);
        int n = 0;
        for (uint8_t c : profile)
            n += c;
        return n;
    };
    EXPECT_GT(counted(31), 0);
    EXPECT_EQ(counted(32), 0);
    EXPECT_GT(counted(22), 0);

    // a straight horizontal line read with slope -3 pixel by pixel keeps away from the ends
    Image line(64, 16);
    for (int x = 0; x < 64; ++x)
        line.set(x, 8);
    std::vector<uint8_t> p3(64 * 4, 0);
    qbc::bcredhorslant(p3.data(), 4, line.bits.data(), line.pitch, line.w, line.h, 0, 16, -3);
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(p3[size_t(63 * 4 + s)], 0);
    int total = 0;
    for (uint8_t c : p3)
        total += c;
    EXPECT_GT(total, 40);

    // vertical slanted: every pixel of a black column falls into some scan line of its row
    Image col(32, 64);
    for (int y = 0; y < 64; ++y)
        col.set(16, y);
    const int vstep = (16 + 3) / 4;
    std::vector<uint8_t> pv(size_t(64 * vstep), 0);
    qbc::bcredverslant(pv.data(), vstep, col.bits.data(), col.pitch, col.h, col.w, 8, 16, 8);
    int rows_with_ink = 0;
    for (int y = 0; y < 64; ++y) {
        int s = 0;
        for (int c = 0; c < vstep; ++c)
            s += pv[size_t(y * vstep + c)];
        rows_with_ink += s > 0;
    }
    EXPECT_EQ(rows_with_ink, 64);
}

} // namespace

namespace {

TEST(RunOps, EngineTablesAndEnlarging)
{
    const uint16_t a[] = {2, 4, 2}, b[] = {4, 4};
    uint16_t out[8];
    auto pick = [&](int n) { return std::vector<uint16_t>(out, out + n); };
    EXPECT_EQ(pick(qbc::dtct_runs_and(a, 3, b, 2, out)), (std::vector<uint16_t>{4, 2, 2}));
    EXPECT_EQ(pick(qbc::dtct_runs_or(a, 3, b, 2, out)), (std::vector<uint16_t>{2, 6}));
    EXPECT_EQ(pick(qbc::dtct_runs_xor(a, 3, b, 2, out)), (std::vector<uint16_t>{2, 2, 2, 2}));
    EXPECT_EQ(pick(qbc::dtct_runs_any(a, 3, b, 2, out, qbc::dtct_and_truth)), (std::vector<uint16_t>{4, 2, 2}));
    // enlarging keeps the line's length: nothing is reported
    const uint16_t e1[] = {10, 2, 3, 2, 10};
    testing::internal::CaptureStderr();
    EXPECT_EQ(pick(qbc::dtct_enlarge_runs(e1, 5, out, 1)), (std::vector<uint16_t>{9, 4, 1, 4, 9}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(qbc::dtct_analyze_extent(1, 2, 3), 3);
}

} // namespace
