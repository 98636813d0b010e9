// Rule thickness: the borders of table cells and the graphic rules are snapped onto the ink of
// the 1-bit page along their length, their widths measured there, and the border widths of the
// page made uniform where they differ by one pixel.
#include "fo_common.h"
#include "fo_format.h"

#include <algorithm>
#include <array>
#include <vector>

namespace fo {

namespace {

// One line across the image: `along` is the row (vertical line) or column (horizontal line)
// axis, `across` the other; ink(a, b) reads the pixel at along a, across b.
struct Image {
    const uint8_t* bits;
    int bytesPerRow;
    int rows, cols;
    bool reverse;
    bool black(int x, int y) const { return (bits[size_t(y) * size_t(bytesPerRow) + size_t(x / 8)] & (0x80 >> (x % 8))) != 0; }
    bool ink(int x, int y) const { return black(x, y) != reverse; }
};

// Snaps a line from (c, first) to (d, end) onto the ink, `vertical` telling whether first and
// end are rows (the profile then runs over columns). 0, or -1 when end comes before first.
int measure(const Image& im, bool vertical, int* thickness, int c, int first, int d, int end, int* outC, int* outD)
{
    *outC = c, *outD = d;
    if (*thickness == 0)
        return 0;
    if (end < first)
        return -1;
    if (end == first) {
        *thickness = 1;
        return 0;
    }
    const int w = std::max((*thickness + 1) / 2, 4);
    const int limit = vertical ? im.cols : im.rows;   // across the line
    const int length = vertical ? im.rows : im.cols;  // along the line
    std::vector<long> profile(size_t(2 * w));
    auto clip = [&](int v) { return std::clamp(v, 0, limit); };
    long count = 0;
    for (int round = 0; round < 3; ++round) {
        std::fill(profile.begin(), profile.end(), 0);
        count = 0;
        // Only rows (columns) of the image are read; the count is still spread over the whole line.
        for (int a = std::max(first, 0); a < std::min(end, length); ++a) {
            const int x = c + int((long(a - first) * (d - c)) / (end - first));
            const int from = clip(x - w), to = clip(x + w);
            for (int b = from; b < to; ++b) {
                const bool on = vertical ? im.ink(b, a) : im.ink(a, b);
                if (on) {
                    ++profile[size_t(b - (x - w))];
                    ++count;
                }
            }
        }
        if (count == 0)
            break;
        long moment = 0;
        for (size_t k = 0; k < profile.size(); ++k)
            moment += long(k) * profile[k];
        const int m = int(moment / count);
        if (m == w)
            break;
        c = clip(c - w + m);
        d = clip(d - w + m);
    }
    *outC = c, *outD = d;
    *thickness = std::max(1, int(count / (end - first)));
    return 0;
}

} // namespace

int vek_fo_thick_vert(const uint8_t* image, int rows, int width, int bytesPerRow, int reverse, int* thickness, int xTop,
                      int yTop, int xBottom, int yBottom, int* outTop, int* outBottom)
{
    const Image im{image, bytesPerRow, rows, width, reverse != 0};
    return measure(im, true, thickness, xTop, yTop, xBottom, yBottom, outTop, outBottom);
}

int vek_fo_thick_horz(const uint8_t* image, int rows, int width, int bytesPerRow, int reverse, int* thickness, int xLeft,
                      int yLeft, int xRight, int yRight, int* outLeft, int* outRight)
{
    const Image im{image, bytesPerRow, rows, width, reverse != 0};
    return measure(im, false, thickness, yLeft, xLeft, yRight, xRight, outLeft, outRight);
}

namespace {

// A cell's four borders measured on the page: each one's width, and the cell's corners moved
// onto the border's ink where they stay inside the cell. 0, or -1.
int measure_cell_borders(const VekFormatInput& in, int reverse, cell& cl)
{
    vek_point& tl = cl.corners[0];
    vek_point& tr = cl.corners[1];
    vek_point& bl = cl.corners[2];
    vek_point& br = cl.corners[3];
    int t = 0, a = 0, b = 0;
    // Left border.
    t = cl.border_width[0];
    if (vek_fo_thick_vert(in.bitmap, in.height, in.width, in.bytesPerRow, reverse, &t, tl.x, tl.y, bl.x, bl.y, &a, &b) <
        0)
        return -1;
    if (a < tr.x)
        tl.x = int16_t(a);
    if (b < br.x)
        bl.x = int16_t(b);
    cl.border_width[0] = uint8_t(std::min(t, 255));
    // Right border.
    t = cl.border_width[1];
    if (vek_fo_thick_vert(in.bitmap, in.height, in.width, in.bytesPerRow, reverse, &t, tr.x, tr.y, br.x, br.y, &a, &b) <
        0)
        return -1;
    if (a > tl.x)
        tr.x = int16_t(a);
    if (b > bl.x)
        br.x = int16_t(b);
    cl.border_width[1] = uint8_t(std::min(t, 255));
    // Top border.
    t = cl.border_width[2];
    if (vek_fo_thick_horz(in.bitmap, in.height, in.width, in.bytesPerRow, reverse, &t, tl.x, tl.y, tr.x, tr.y, &a, &b) <
        0)
        return -1;
    if (a < bl.y)
        tl.y = int16_t(a);
    if (b < br.y)
        tr.y = int16_t(b);
    cl.border_width[2] = uint8_t(std::min(t, 255));
    // Bottom border.
    t = cl.border_width[3];
    if (vek_fo_thick_horz(in.bitmap, in.height, in.width, in.bytesPerRow, reverse, &t, bl.x, bl.y, br.x, br.y, &a, &b) <
        0)
        return -1;
    if (a > tl.y)
        bl.y = int16_t(a);
    if (b > tr.y)
        br.y = int16_t(b);
    cl.border_width[3] = uint8_t(std::min(t, 255));
    return 0;
}

// Widths one pixel apart become the commoner one.
void snap_border_widths(Page& p)
{
    std::array<int, 256> histogram{};
    for (int c : members(p.cells))
        for (uint8_t w : p.cells[c].border_width)
            if (w)
                ++histogram[w];
    int lo = 256, hi = 0;
    for (int w = 1; w < 256; ++w)
        if (histogram[size_t(w)])
            lo = std::min(lo, w), hi = std::max(hi, w);
    for (;;) {
        int g = 0;
        for (int w = lo; w <= hi; ++w)
            if (histogram[size_t(w)] > (g ? histogram[size_t(g)] : 0))
                g = w;
        if (!g)
            break;
        for (int c : members(p.cells))
            for (uint8_t& w : p.cells[c].border_width)
                if (w && std::abs(int(w) - g) <= 1)
                    w = uint8_t(g);
        for (int w = std::max(lo, g - 1); w <= std::min(hi, g + 1); ++w)
            histogram[size_t(w)] = 0;
    }
}

// A graphic rule's ends, centre and dimensions, and with the page (`image`) its thickness and
// position across from the ink. 0, or -1.
int measure_rule(const VekFormatInput& in, bool image, stt_gshape& s)
{
    bool corners = false;
    for (const vek_point& c : s.corners)
        corners |= c.x != 0 || c.y != 0;
    if (!corners) // a shape known only by its rectangle
        s.corners[0] = {s.rect.x0, s.rect.y0}, s.corners[1] = {s.rect.x1, s.rect.y0},
        s.corners[2] = {s.rect.x0, s.rect.y1}, s.corners[3] = {s.rect.x1, s.rect.y1};
    const vek_point tl = s.corners[0], tr = s.corners[1], bl = s.corners[2], br = s.corners[3];
    const int height = (bl.y + br.y - tl.y - tr.y) / 2;
    const int width = (tr.x + br.x - tl.x - bl.x) / 2;
    s.center = {int16_t((tl.x + tr.x + bl.x + br.x) / 4), int16_t((tl.y + tr.y + bl.y + br.y) / 4)};
    s.dim[0] = int16_t(height);
    s.dim[1] = int16_t(width);
    const int reverse = s.color == 1 ? 1 : 0;
    if (width < height) {
        int x0 = (tl.x + tr.x) / 2, y0 = (tl.y + tr.y) / 2, x1 = (bl.x + br.x) / 2, y1 = (bl.y + br.y) / 2;
        s.work[0] = int16_t(x0), s.work[1] = int16_t(x1), s.work[2] = int16_t(y0), s.work[3] = int16_t(y1);
        if (!image)
            return 0;
        int t = width, a = x0, b = x1;
        if (vek_fo_thick_vert(in.bitmap, in.height, in.width, in.bytesPerRow, reverse, &t, x0, y0, x1, y1, &a, &b) < 0)
            return -1;
        s.work[0] = int16_t(a), s.work[1] = int16_t(b);
        s.center.x = int16_t((a + b) / 2);
        s.dim[1] = int16_t(t);
    } else {
        int x0 = (tl.x + bl.x) / 2, y0 = (tl.y + bl.y) / 2, x1 = (tr.x + br.x) / 2, y1 = (tr.y + br.y) / 2;
        s.work[0] = int16_t(x0), s.work[1] = int16_t(x1), s.work[2] = int16_t(y0), s.work[3] = int16_t(y1);
        if (!image)
            return 0;
        int t = height, a = y0, b = y1;
        if (vek_fo_thick_horz(in.bitmap, in.height, in.width, in.bytesPerRow, reverse, &t, x0, y0, x1, y1, &a, &b) < 0)
            return -1;
        s.work[2] = int16_t(a), s.work[3] = int16_t(b);
        s.center.y = int16_t((a + b) / 2);
        s.dim[0] = int16_t(t);
    }
    return 0;
}

} // namespace

int vek_fo_thickness(Page& p)
{
    const VekFormatInput& in = *p.in;
    const bool image = in.bitmap && in.height > 0 && in.width > 0 && in.bytesPerRow * 8 >= in.width;
    if (image)
        for (int c : members(p.cells)) {
            cell& cl = p.cells[c];
            const stt_zone* zone = p.zones.get(cl.zone);
            if (measure_cell_borders(in, zone && zone->inverted ? 1 : 0, cl) < 0)
                return -1;
        }
    snap_border_widths(p);
    for (int g : members(p.gshapes))
        if (measure_rule(in, image, p.gshapes[g]) < 0)
            return -1;
    return 0;
}

} // namespace fo
