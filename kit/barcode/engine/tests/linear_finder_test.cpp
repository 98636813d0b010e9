// The linear finder's window schedule and bar lists on drawn symbols: windows across the zone,
// bars summed over the scan lines that cross the symbol cleanly, slots arbitrated.
#include "bar_list.h"
#include "qunebarcode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qbc;

namespace {

// A page of `height` rows with bars drawn from module widths (bar first) at `ppm` pixels a
// module after a quiet zone of `quiet` pixels.
struct Page {
    int width = 0, height = 0, pitch = 0;
    std::vector<uint8_t> bits;
    void set(int x, int y) { bits[size_t(y) * size_t(pitch) + size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7)); }
};

Page draw(const std::vector<int>& modules, int ppm, int quiet, int height, int top = 0, int rows = -1)
{
    int total = 0;
    for (int m : modules)
        total += m;
    Page p;
    p.width = total * ppm + 2 * quiet;
    p.height = height;
    p.pitch = (p.width + 7) / 8;
    p.bits.assign(size_t(p.pitch) * size_t(p.height), 0);
    if (rows < 0)
        rows = height - top;
    int x = quiet;
    for (size_t i = 0; i < modules.size(); ++i) {
        const int w = modules[i] * ppm;
        if (i % 2 == 0)
            for (int y = top; y < top + rows; ++y)
                for (int k = 0; k < w; ++k)
                    p.set(x + k, y);
        x += w;
    }
    return p;
}

// The same page turned a quarter: columns become rows.
Page transpose(const Page& a)
{
    Page p;
    p.width = a.height, p.height = a.width, p.pitch = (p.width + 7) / 8;
    p.bits.assign(size_t(p.pitch) * size_t(p.height), 0);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if ((a.bits[size_t(y) * size_t(a.pitch) + size_t(x >> 3)] >> (7 - (x & 7))) & 1)
                p.set(y, x);
    return p;
}

// Modules of a Code 128 symbol: START B, "Ab", check, stop (as the character table gives them).
std::vector<int> code128_ab()
{
    const char* chars[] = {"211214", "111323", "121421", "111224"}; // START B, 'A', 'b', check 63
    std::vector<int> m;
    for (const char* c : chars)
        for (const char* p = c; *p; ++p)
            m.push_back(*p - '0');
    for (const char* p = "2331112"; *p; ++p)
        m.push_back(*p - '0');
    return m;
}

struct Handle {
    find_ha_barcode_handle* h;
    explicit Handle(int slots) : h(find_ha_barcode_handle_new(slots)) {}
    ~Handle() { find_ha_barcode_handle_destroy(h); }
};

int read(find_ha_barcode_handle* h, Page& p, int code, std::string& text)
{
    find_ha_idescr* d = find_ha_idescr_new(p.bits.data(), p.width, p.pitch, p.height, 300);
    char buf[256] = {};
    const int r = find_ha_oriented_barcode(h, d, buf, int32_t(sizeof buf), code);
    find_ha_idescr_destroy(d);
    text = buf;
    return r;
}

TEST(LinearFinder, ReadsAStraightSymbolAlongBothAxes)
{
    Handle h(1);
    find_ha_barcode_set_type(h.h, 0, 16);
    Page p = draw(code128_ab(), 3, 30, 40);
    std::string text;
    EXPECT_EQ(read(h.h, p, 0, text), 0);
    EXPECT_EQ(text, "Ab");
    EXPECT_GE(h.h->h.work_count, 1);
    Page t = transpose(p);
    EXPECT_EQ(read(h.h, t, 1, text), 0);
    EXPECT_EQ(text, "Ab");
    // read along the wrong axis: nothing
    EXPECT_EQ(read(h.h, p, 1, text), -11);
}

TEST(LinearFinder, ReadingCodesOutsideTheTableReadNothing)
{
    Handle h(1);
    find_ha_barcode_set_type(h.h, 0, 16);
    Page p = draw(code128_ab(), 3, 30, 40);
    std::string text;
    for (int code : {17, 37, -17, 21, 100})
        EXPECT_EQ(read(h.h, p, code, text), -11) << code;
}

TEST(LinearFinder, ZonesTooThinForAWindowAreRefused)
{
    Handle h(1);
    find_ha_barcode_set_type(h.h, 0, 16);
    Page p = draw(code128_ab(), 3, 30, 10);
    std::string text;
    h.h->h.work_level = 0; // one window: the whole zone
    EXPECT_EQ(read(h.h, p, 0, text), 0);
    EXPECT_EQ(h.h->h.work_count, 1);
    h.h->h.work_level = 5; // three windows: a step of 3 pixels, 3 x 3 < 10
    EXPECT_EQ(read(h.h, p, 0, text), -11);
    EXPECT_EQ(h.h->h.work_count, 0);
}

TEST(LinearFinder, ForbiddenOrientationEndsTheSearch)
{
    Handle h(1);
    find_ha_barcode_set_type(h.h, 0, 16);
    find_ha_barcode_set_orientation(h.h, 0, 2); // vertical only
    h.h->h.work_level = 0;
    Page p = draw(code128_ab(), 3, 30, 40);
    std::string text;
    EXPECT_EQ(read(h.h, p, 0, text), -11);
    EXPECT_EQ(h.h->h.work_count, 1);
}

TEST(LinearFinder, MirroredSymbolReadsWithAngle180)
{
    Handle h(1);
    find_ha_barcode_set_type(h.h, 0, 16);
    const std::vector<int> m = code128_ab();
    const std::vector<int> r(m.rbegin(), m.rend());
    Page p = draw(r, 3, 30, 40);
    std::string text;
    EXPECT_EQ(read(h.h, p, 0, text), 0);
    EXPECT_EQ(text, "Ab");
    EXPECT_EQ(find_ha_barcode_get_orientation(h.h, 0), 180);
}

TEST(BarList, BarsAreSummedOverTheBandOfCleanScanLines)
{
    const std::vector<int> m = code128_ab();
    Page p = draw(m, 2, 20, 32);
    find_ha_idescr d{p.bits.data(), int16_t(p.width), int16_t(p.height), int16_t(p.pitch), 300};
    BarWindow w;
    ASSERT_EQ(prepare_bar_window(w, d, 0, 32, 0), 0);
    EXPECT_EQ(w.lines, 8);
    std::vector<find_ha_bar> bars;
    ASSERT_TRUE(extract_bar_list(w, 0, 0, bars));
    ASSERT_EQ(bars.size(), (m.size() + 1) / 2);
    int x = 20;
    for (size_t i = 0; i < bars.size(); ++i) {
        EXPECT_EQ(bars[i].start, 8 * x) << i;
        EXPECT_EQ(bars[i].width, 8 * 2 * m[2 * i]) << i;
        x += 2 * m[2 * i] + (2 * i + 1 < m.size() ? 2 * m[2 * i + 1] : 0);
    }
    // the same extent at the same threshold is tried once per window
    EXPECT_FALSE(extract_bar_list(w, 1, 0, bars));
    EXPECT_TRUE(extract_bar_list(w, 0, 1, bars));
}

TEST(BarList, TextOverTheBarsIsLeftOutOfTheBand)
{
    const std::vector<int> m = code128_ab();
    Page p = draw(m, 2, 20, 64);
    // two scan lines crossed by a stroke that splits every bar: more runs than the others
    for (int y = 24; y < 32; ++y)
        for (int x = 0; x < p.width; x += 3)
            p.bits[size_t(y) * size_t(p.pitch) + size_t(x >> 3)] &= uint8_t(~(0x80 >> (x & 7)));
    find_ha_idescr d{p.bits.data(), int16_t(p.width), int16_t(p.height), int16_t(p.pitch), 300};
    BarWindow w;
    ASSERT_EQ(prepare_bar_window(w, d, 0, 64, 0), 0);
    std::vector<find_ha_bar> bars;
    ASSERT_TRUE(extract_bar_list(w, 0, 0, bars));
    ASSERT_EQ(bars.size(), (m.size() + 1) / 2);
    // the band: the six clean scan lines above the stroke
    EXPECT_EQ(bars[0].start, 6 * 20);
    EXPECT_EQ(bars[0].width, 6 * 2 * m[0]);
}

TEST(BarList, ThinWindowsHaveNoHeights)
{
    Page p = draw(code128_ab(), 2, 20, 4);
    find_ha_idescr d{p.bits.data(), int16_t(p.width), int16_t(p.height), int16_t(p.pitch), 300};
    BarWindow w;
    ASSERT_EQ(prepare_bar_window(w, d, 0, 4, 0), 0);
    for (int q = 0; q < w.r; ++q)
        ASSERT_EQ(w.heights[size_t(q)], 0);
    std::vector<find_ha_bar> bars;
    EXPECT_FALSE(extract_bar_list(w, 0, 0, bars));
    EXPECT_EQ(prepare_bar_window(w, d, 0, 4, 17), -32);
}

} // namespace
