// Border clean-up of scanned pages: black regions touching the border of a 1-bit page, the dark
// scanner border of a grey or colour page, border colours and colour replacement, and the text
// filter that keeps text-like components only.
#include "bits.h"
#include "cleanup.h"
#include "graphics.h"
#include "prepro.h"
#include "quneprepro.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace prepro {

namespace {

constexpr int kWhite = 255;

// ---- cropbmp ------------------------------------------------------------------------------------

// One pass of border marking: `order` walks the rows; the row handled before the first is black.
void mark_pass(const uint8_t* src, int h, int w, int bpl, uint8_t* marks, bool downward)
{
    std::vector<Span> runs, marked;
    for (int k = 0; k < h; ++k) {
        const int y = downward ? k : h - 1 - k;
        const int before = downward ? y - 1 : y + 1;
        if (k == 0)
            marked.assign(1, {0, w}); // the virtual black row
        else
            row_runs(marks + size_t(before) * bpl, 0, w, marked);
        row_runs(src + size_t(y) * bpl, 0, w, runs);
        uint8_t* out = marks + size_t(y) * bpl;
        size_t p = 0;
        for (const Span& r : runs) {
            bool mark = r.x0 == 0 || r.x1 == w;
            while (p < marked.size() && marked[p].x1 < r.x0)
                ++p;
            if (!mark && p < marked.size() && marked[p].x0 <= r.x1)
                mark = true;
            if (mark)
                fill_span(out, r.x0, r.x1);
        }
    }
}

// ---- cropimg ------------------------------------------------------------------------------------

constexpr int kTypeGrey = 1, kTypeBgr = 2, kTypeRgb = 3, kTypeFour = 4;
constexpr int kSmallestBorderedSide = 24;
constexpr int kWidening = 8;
constexpr int kWeightR = 299, kWeightG = 587, kWeightB = 114, kWeightSum = 1000;

int bytes_per_pixel(int type) { return type == kTypeGrey ? 1 : type == kTypeFour ? 4 : 3; }

std::vector<uint8_t> grey_copy(const uint8_t* px, int type, int h, int w, int bpl)
{
    std::vector<uint8_t> grey(size_t(h) * size_t(w));
    const int bpp = bytes_per_pixel(type);
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = px + size_t(y) * bpl;
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = row + size_t(x) * bpp + (type == kTypeFour ? 1 : 0);
            const int r = type == kTypeBgr ? p[2] : p[0], g = p[1], b = type == kTypeBgr ? p[0] : p[2];
            grey[size_t(y) * w + x] = uint8_t((kWeightR * r + kWeightG * g + kWeightB * b) / kWeightSum);
        }
    }
    return grey;
}

class BorderMask {
public:
    BorderMask(int h, int w) : h_(h), w_(w), bpl_((w + 7) / 8), bits_(size_t(h) * size_t(bpl_)) {}
    bool at(int x, int y) const { return pixel(row(y), x); }
    void set(int x, int y) { set_pixel(row(y), x); }
    uint8_t* row(int y) { return bits_.data() + size_t(y) * bpl_; }
    const uint8_t* row(int y) const { return bits_.data() + size_t(y) * bpl_; }
    int bpl() const { return bpl_; }

    // One pixel wider up, down, left and right.
    void widen()
    {
        const std::vector<uint8_t> old = bits_;
        for (int y = 0; y < h_; ++y) {
            uint8_t* out = row(y);
            const uint8_t* r = old.data() + size_t(y) * bpl_;
            for (int k = 0; k < bpl_; ++k) {
                uint8_t v = r[k] | uint8_t(r[k] << 1) | uint8_t(r[k] >> 1);
                if (k > 0)
                    v |= uint8_t(r[k - 1] << 7);
                if (k + 1 < bpl_)
                    v |= uint8_t(r[k + 1] >> 7);
                if (y > 0)
                    v |= old[size_t(y - 1) * bpl_ + k];
                if (y + 1 < h_)
                    v |= old[size_t(y + 1) * bpl_ + k];
                out[k] = v;
            }
        }
    }

private:
    int h_, w_, bpl_;
    std::vector<uint8_t> bits_;
};

struct Rect {
    int left, right, top, bottom;
};

// A pixel darker than `border_limit` joins the mask through neighbours visited before it in the
// sweep that are in the mask, when it differs from each by less than `step_limit`.
void grow(BorderMask& m, const std::vector<uint8_t>& grey, int h, int w, int border_limit, int step_limit, bool forward)
{
    const int d = forward ? -1 : 1;
    for (int k = 0; k < h; ++k) {
        const int y = forward ? k : h - 1 - k;
        for (int j = 0; j < w; ++j) {
            const int x = forward ? j : w - 1 - j;
            const int g = grey[size_t(y) * w + x];
            if (m.at(x, y) || g >= border_limit)
                continue;
            const int nx[3] = {x + d, x, x + d}, ny[3] = {y, y + d, y + d};
            bool any = false, close = true;
            for (int n = 0; n < 3; ++n) {
                if (nx[n] < 0 || nx[n] >= w || ny[n] < 0 || ny[n] >= h || !m.at(nx[n], ny[n]))
                    continue;
                any = true;
                close = close && std::abs(g - grey[size_t(ny[n]) * w + nx[n]]) < step_limit;
            }
            if (any && close)
                m.set(x, y);
        }
    }
}

Rect border_search(BorderMask& m, const std::vector<uint8_t>& grey, int h, int w, int dark, int border, int step)
{
    for (int x = 0; x < w; ++x)
        for (int y : {0, h - 1})
            if (grey[size_t(y) * w + x] < dark)
                m.set(x, y);
    for (int y = 0; y < h; ++y)
        for (int x : {0, w - 1})
            if (grey[size_t(y) * w + x] < dark)
                m.set(x, y);
    grow(m, grey, h, w, border, step, true);
    grow(m, grey, h, w, border, step, false);
    grow(m, grey, h, w, border, step, true);
    const int n = std::min({kWidening, h, w});
    for (int i = 0; i < n; ++i)
        m.widen();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (y < n || y >= h - n - 1 || x < n || x >= w - n - 1)
                m.set(x, y);
    // Bits beyond the width count as border, so that a zero byte is eight page pixels.
    for (int y = 0; y < h; ++y)
        for (int x = w; x < 8 * m.bpl(); ++x)
            m.set(x, y);
    Rect r{w, -1, -1, -1};
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = m.row(y);
        for (int k = 0; k < m.bpl(); ++k)
            if (row[k] == 0) {
                if (r.top < 0)
                    r.top = y;
                r.bottom = y;
            }
        for (int x = 0; x < w; ++x)
            if (!pixel(row, x)) {
                r.left = std::min(r.left, x);
                r.right = std::max(r.right, x);
            }
    }
    if (r.top < 0)
        return {w / 2, w / 2 + 1, h / 2, h / 2 + 1};
    return r;
}

int crop_image(uint8_t* px, int type, int h, int w, int bpl, int dark, int border, int step, int* left, int* right,
               int* top, int* bottom)
{
    if (!px || !left || !right || !top || !bottom || type < kTypeGrey || type > kTypeFour || h < 0 || w < 0 ||
        !pixels_fit(h, w, bytes_per_pixel(type), bpl))
        return kRefused;
    if (h < kSmallestBorderedSide || w < kSmallestBorderedSide) {
        *left = 0, *right = w, *top = 0, *bottom = h;
        return kDone;
    }
    std::vector<uint8_t> grey;
    if (type == kTypeGrey) {
        grey.resize(size_t(h) * size_t(w));
        for (int y = 0; y < h; ++y)
            std::memcpy(grey.data() + size_t(y) * w, px + size_t(y) * bpl, size_t(w));
    } else {
        grey = grey_copy(px, type, h, w, bpl);
    }
    BorderMask m(h, w);
    const Rect r = border_search(m, grey, h, w, dark, border, step);
    const int bpp = bytes_per_pixel(type), skip = type == kTypeFour ? 1 : 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (m.at(x, y))
                std::memset(px + size_t(y) * bpl + size_t(x) * bpp + skip, kWhite, size_t(bpp - skip));
    *left = r.left, *right = r.right, *top = r.top, *bottom = r.bottom;
    return kDone;
}

// ---- border colours ------------------------------------------------------------------------------

// Visits the first pixel found by every scan of the border colour search: rows from the left and
// the right, columns from the top and the bottom. `found(x, y)` says whether a pixel counts.
template <typename Found, typename Take>
void border_scans(int h, int w, bool grey_rows, Found found, Take take)
{
    auto scan = [&](int x, int y, int dx, int dy, int steps) {
        for (int i = 0; i < steps; ++i, x += dx, y += dy)
            if (found(x, y)) {
                take(x, y);
                return;
            }
    };
    // The grey search skips the first and last rows and reads each row from column 1 to w - 2.
    const int y0 = grey_rows ? 1 : 0, y1 = grey_rows ? h - 1 : h;
    for (int y = y0; y < y1; ++y) {
        if (!grey_rows)
            scan(0, y, 1, 0, w);
        else if (w >= 3)
            scan(1, y, 1, 0, w - 2);
        scan(w - 1, y, -1, 0, w);
    }
    for (int x = 0; x < w; ++x) {
        scan(x, 0, 0, 1, h);
        scan(x, h - 1, 0, -1, h);
    }
}

} // namespace

uint8_t median9(uint8_t* p)
{
    auto sort2 = [&](int a, int b) {
        if (p[a] > p[b])
            std::swap(p[a], p[b]);
    };
    static constexpr std::array<std::array<int, 2>, 19> kNetwork = {{{1, 2}, {4, 5}, {7, 8}, {0, 1}, {3, 4},
                                                                     {6, 7}, {1, 2}, {4, 5}, {7, 8}, {0, 3},
                                                                     {5, 8}, {4, 7}, {3, 6}, {1, 4}, {2, 5},
                                                                     {4, 7}, {4, 2}, {6, 4}, {4, 2}}};
    for (const auto& e : kNetwork)
        sort2(e[0], e[1]);
    return p[4];
}

} // namespace prepro

using namespace prepro;

QUNE_EXPORT int cropbmp(int colour, const uint8_t* src, int h, int w, int bpl, uint8_t* dst)
{
    if (!src || !dst || !bitonal_fits(h, w, bpl))
        return kRefused;
    return guarded(kRefused, [&] {
        const size_t bytes = size_t(h) * size_t(bpl);
        if (colour != 0) {
            std::memmove(dst, src, bytes);
            return kDone;
        }
        std::vector<uint8_t> marks(bytes); // the caller's buffer is written only once this worked
        mark_pass(src, h, w, bpl, marks.data(), true);
        mark_pass(src, h, w, bpl, marks.data(), false);
        for (size_t i = 0; i < bytes; ++i)
            dst[i] = uint8_t(src[i] ^ marks[i]);
        return kDone;
    });
}

QUNE_EXPORT int cropimg(uint8_t* px, int type, int h, int w, int bpl, int dark, int border, int step, int* left,
                        int* right, int* top, int* bottom)
{
    return guarded(kRefused,
                   [&] { return crop_image(px, type, h, w, bpl, dark, border, step, left, right, top, bottom); });
}

QUNE_EXPORT int cropgrey_get(int* value, const uint8_t* px, int h, int w, int bpl)
{
    if (!value || !px || h < 0 || w < 0 || !pixels_fit(h, w, 1, bpl))
        return kRefused;
    int64_t sum = 0, count = 0;
    border_scans(
        h, w, true, [&](int x, int y) { return px[size_t(y) * bpl + x] != kWhite; },
        [&](int x, int y) { sum += px[size_t(y) * bpl + x], ++count; });
    *value = count ? int(sum / count) : kWhite;
    return kDone;
}

QUNE_EXPORT int cropcolor_get(uint8_t* colour, const uint8_t* px, int h, int w, int ppl)
{
    if (!colour || !px || h < 0 || w < 0 || ppl < w || !pixels_fit(h, w, 3, int64_t(ppl) * 3))
        return kRefused;
    auto at = [&](int x, int y) { return px + (size_t(y) * size_t(ppl) + size_t(x)) * 3; };
    int64_t sum[3] = {0, 0, 0}, count = 0;
    border_scans(
        h, w, false,
        [&](int x, int y) {
            const uint8_t* p = at(x, y);
            return p[0] != kWhite || p[1] != kWhite || p[2] != kWhite;
        },
        [&](int x, int y) {
            for (int c = 0; c < 3; ++c)
                sum[c] += at(x, y)[c];
            ++count;
        });
    for (int c = 0; c < 3; ++c)
        colour[c] = count ? uint8_t(sum[c] / count) : 0;
    return kDone;
}

QUNE_EXPORT int cropgrey_replace(int old_value, int new_value, uint8_t* px, int h, int w, int bpl)
{
    if (h <= 0 || w <= 0)
        return kDone;
    if (!px || !pixels_fit(h, w, 1, bpl))
        return kRefused;
    const uint8_t from = uint8_t(old_value), to = uint8_t(new_value);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = px + size_t(y) * bpl;
        std::replace(row, row + w, from, to);
    }
    return kDone;
}

QUNE_EXPORT int cropcolor_replace(const uint8_t* old_colour, const uint8_t* new_colour, uint8_t* px, int h, int w,
                                  int ppl)
{
    if (h <= 0 || w <= 0)
        return kDone;
    if (!old_colour || !new_colour || !px || ppl < w || !pixels_fit(h, w, 3, int64_t(ppl) * 3))
        return kRefused;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = px + (size_t(y) * size_t(ppl) + size_t(x)) * 3;
            if (p[0] == old_colour[0] && p[1] == old_colour[1] && p[2] == old_colour[2])
                std::memcpy(p, new_colour, 3);
        }
    return kDone;
}

namespace {

// The text filter's limits, as the component tracker hands them to the decision.
struct TvaLimits {
    uint16_t largest_height, density;
};

// 1 erases a component: taller than the limit, or with fewer black pixels than the density times
// its width or its height. The tracker reports the rows a component spans.
int fnct_callback(void* context, int rows, int width, int pixels)
{
    const auto* l = static_cast<const TvaLimits*>(context);
    const int64_t height = rows - 1;
    return height > l->largest_height || pixels < int64_t(l->density) * width || pixels < int64_t(l->density) * height
               ? 1
               : 0;
}

constexpr int64_t kTrackerLimit = 65535;
constexpr int kTvaCloseX = 2, kTvaCloseY = 1;

} // namespace

QUNE_EXPORT int pre_tva(uint8_t* page, int h, int w, int bpl, int largest_height, int density)
{
    if (!page || int64_t(h) * bpl <= 0 || h > kTrackerLimit || w > kTrackerLimit || bpl > kTrackerLimit ||
        !bitonal_fits(h, w, bpl))
        return kRefused;
    return guarded(kRefused, [&] {
        const size_t bytes = size_t(h) * size_t(bpl);
        const std::vector<uint8_t> copy(page, page + bytes);
        if (vek_gr_closing_x(nullptr, kTvaCloseX, page, bpl, 0, w, 0, h) != 0 ||
            vek_gr_closing_y(nullptr, kTvaCloseY, page, bpl, 0, w, 0, h) != 0)
            return kRefused;
        stt_image image;
        image.data = page;
        image.height = uint16_t(h), image.width = uint16_t(w), image.bytes_per_row = uint16_t(bpl);
        TvaLimits limits{uint16_t(largest_height), uint16_t(density)};
        if (sp_boxes_cb(nullptr, fnct_callback, &limits, 0, &image) < 0)
            return kRefused;
        vek_gr_and(page, copy.data(), h, bpl);
        return kDone;
    });
}
