// The non-text mask of a zone and the measures that go with it.
#include "nontext.h"

#include "gr_internal.h"
#include "tbars.h"
#include "zones.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Intervals of every zone row, top to bottom (the same intervals a bottom-up scan gives, since
// a closed outline's sides above a row and below it cover the same columns an odd number of times).
class Rows {
public:
    Rows(const stt_zone& z, const SideList& sides) : z_(z), sides_(sides) {}
    // Calls f(y, a, b) for every interval of every row.
    template <class F>
    int each(F f)
    {
        std::vector<int> order;
        int guard = sides_.slots();
        for (int s = z_.first_side; sides_.live(s) && guard-- > 0; s = sides_[s].next_in_zone)
            order.push_back(s);
        std::sort(order.begin(), order.end(), [&](int a, int c) {
            const stt_side &p = sides_[a], &q = sides_[c];
            if (p.y != q.y)
                return p.y < q.y;
            const int pm = std::min(p.x0, p.x1), qm = std::min(q.x0, q.x1);
            return pm != qm ? pm < qm : a < c;
        });
        std::vector<int> b;
        size_t cursor = 0;
        for (int y = z_.rect.y0; y < z_.rect.y1; ++y) {
            bool any = false;
            while (cursor < order.size() && sides_[order[cursor]].y <= y) {
                const stt_side& s = sides_[order[cursor++]];
                b.push_back(std::min<int>(s.x0, s.x1));
                b.push_back(std::max<int>(s.x0, s.x1));
                any = true;
            }
            if (any) {
                std::sort(b.begin(), b.end());
                std::vector<int> kept;
                for (size_t i = 0; i < b.size();) {
                    if (i + 1 < b.size() && b[i] == b[i + 1])
                        i += 2;
                    else
                        kept.push_back(b[i++]);
                }
                b.swap(kept);
            }
            for (size_t i = 0; i + 1 < b.size(); i += 2)
                if (f(y, b[i], b[i + 1]) < 0)
                    return -1;
        }
        return 0;
    }

private:
    const stt_zone& z_;
    const SideList& sides_;
};

} // namespace

void vek_gr_reduce_row(int f, bool clear, const uint8_t* work, int k0, int k1, uint8_t* mrow, int mask_bits)
{
    // A byte changes nothing when it holds no ink to set, or all ink where bits are cleared:
    // most of a page's bytes, passed over eight at a time. The bytes reach the mask bits only
    // up to the mask's width (a bit a byte for f = 8, a bit a half byte for f = 4).
    const uint64_t idle = clear ? ~uint64_t(0) : uint64_t(0);
    const int last = std::min(k1, f == 8 ? mask_bits : (mask_bits + 1) / 2);
    for (int k = k0; k < last;) {
        if (last - k >= 8) {
            uint64_t eight;
            std::memcpy(&eight, work + k, sizeof eight);
            if (eight == idle) {
                k += 8;
                continue;
            }
        }
        const uint8_t v = work[k];
        if (f == 8) {
            if (!clear && v)
                gr::set_pixel(mrow, k);
            else if (clear && v != 0xFF)
                gr::clear_pixel(mrow, k);
        } else {
            for (int h = 0; h < 2 && 2 * k + h < mask_bits; ++h) {
                const int bit = 2 * k + h;
                const uint8_t half = h == 0 ? uint8_t(v >> 4) : uint8_t(v & 0x0F);
                if (!clear && half)
                    gr::set_pixel(mrow, bit);
                else if (clear && half != 0x0F)
                    gr::clear_pixel(mrow, bit);
            }
        }
        ++k;
    }
}

int vek_gr_mask_bpl(int f, int bpl) { return f > 0 ? 4 * (((bpl + 3) / 4 + f - 1) / f) : 0; }

stt_image* vek_gr_create(VekError* e, int f, int rows, int width, int bpl, int resolution,
                         boost::shared_ptr<stt_image>& out)
{
    if (f != 4 && f != 8)
        return nullptr;
    const int h = (rows + f - 1) / f, w = (width + f - 1) / f, mbpl = vek_gr_mask_bpl(f, bpl);
    boost::shared_ptr<stt_image> held;
    stt_image* m = vek_alloc_image(held, 32 * ((h + 31) / 32), w, mbpl, resolution / f);
    if (!m) {
        gr::no_memory(e);
        return nullptr;
    }
    m->height = uint16_t(h);
    out = held;
    return m;
}

int vek_gr_scale0(VekError* e, int f, int invert, int clear, const uint8_t* page, int page_bpl, const stt_zone* zone,
                  const SideList& sides, uint8_t* mask)
{
    if (f != 4 && f != 8)
        return -1;
    if (!page || !mask || !zone || page_bpl <= 0)
        return -1;
    const int mbpl = vek_gr_mask_bpl(f, page_bpl), bits = 8 * mbpl;
    try {
        std::vector<uint8_t> work(static_cast<size_t>(page_bpl));
        Rows rows(*zone, sides);
        return rows.each([&](int y, int a, int b) {
            a = std::max(a, 0), b = std::min(b, 8 * page_bpl);
            if (y < 0 || a >= b)
                return 0;
            const int k0 = a / 8, k1 = (b + 7) / 8;
            const uint8_t* src = page + size_t(y) * page_bpl;
            for (int k = k0; k < k1; ++k)
                work[size_t(k)] = invert ? uint8_t(~src[k]) : src[k];
            work[size_t(k0)] &= uint8_t(0xFF >> (a & 7));
            if (b & 7)
                work[size_t(k1 - 1)] &= uint8_t(0xFF << (8 - (b & 7)));
            vek_gr_reduce_row(f, clear != 0, work.data(), k0, k1, mask + size_t(y / f) * mbpl, bits);
            return 0;
        });
    } catch (const std::bad_alloc&) {
        return gr::no_memory(e);
    }
}

int vek_gr_max_char_height(const stt_param* param)
{
    const stt_segmset* s = param ? param->settings : nullptr;
    // The settings builder stores the limit already scaled to the working resolution and capped;
    // scaling it again would shrink it below 300 dpi and turn the neutral 32767 into 400.
    if (!s || s->box_height_limit <= 0)
        return 32767;
    return s->box_height_limit;
}

int vek_gr_framh_hmean(VekError* e, int colour, const uint8_t* page, int bpl, int x0, int x1, int y0, int y1,
                       int* mean, int* variance)
{
    if (!page || !mean || !variance || bpl <= 0)
        return -1;
    *mean = 0, *variance = 0;
    x0 = std::max(0, x0), x1 = std::min(x1, 8 * bpl);
    if (x0 >= x1 || y0 >= y1)
        return 0;
    try {
        std::vector<int> top(size_t(x1 - x0), -1), bottom(size_t(x1 - x0), -1);
        for (int y = std::max(0, y0); y < y1; ++y) {
            const uint8_t* row = page + size_t(y) * bpl;
            for (int x = x0; x < x1; ++x)
                if (gr::pixel(row, x) != (colour == 1)) {
                    if (top[size_t(x - x0)] < 0)
                        top[size_t(x - x0)] = y;
                    bottom[size_t(x - x0)] = y + 1;
                }
        }
        int k = -1, E = -1;
        for (int x = x0; x < x1; ++x)
            if (top[size_t(x - x0)] >= 0) {
                if (k < 0)
                    k = x;
                E = x;
            }
        const int m = (y1 - y0) / 8, n = x1 - x0 - 2 * m;
        if (k < 0 || n <= 0)
            return 0;
        long sum = 0;
        for (int x = k + m; x < E - m; ++x)
            sum += bottom[size_t(x - x0)] - top[size_t(x - x0)];
        const long mu = sum / n;
        long var = 0;
        for (int x = k + m; x < E - m; ++x) {
            const long d = bottom[size_t(x - x0)] - top[size_t(x - x0)];
            var += (mu - d) * (mu - d);
        }
        *mean = int(mu), *variance = int(var / n);
        return 0;
    } catch (const std::bad_alloc&) {
        return gr::no_memory(e);
    }
}

int vek_gr_framv_hmean(VekError* e, int colour, const uint8_t* page, int bpl, int x0, int x1, int y0, int y1,
                       int* mean, int* variance)
{
    if (!page || !mean || !variance || bpl <= 0)
        return -1;
    *mean = 0, *variance = 0;
    x0 = std::max(0, x0), x1 = std::min(x1, 8 * bpl), y0 = std::max(0, y0);
    if (x0 >= x1 || y0 >= y1)
        return 0;
    try {
        std::vector<int> left(size_t(y1 - y0), -1), right(size_t(y1 - y0), -1);
        int first = -1, last = -1;
        for (int y = y0; y < y1; ++y) {
            const uint8_t* row = page + size_t(y) * bpl;
            for (int x = x0; x < x1; ++x)
                if (gr::pixel(row, x) != (colour == 1)) {
                    if (left[size_t(y - y0)] < 0)
                        left[size_t(y - y0)] = x;
                    right[size_t(y - y0)] = x + 1;
                }
            if (left[size_t(y - y0)] >= 0) {
                if (first < 0)
                    first = y;
                last = y;
            }
        }
        if (first < 0)
            return 0;
        const int m = (x1 - x0) / 8, t = (last - first + 1) - 2 * m;
        if (t <= 0)
            return 0;
        long sum = 0;
        for (int y = first + m; y < first + m + t; ++y)
            sum += right[size_t(y - y0)] - left[size_t(y - y0)];
        const long mu = sum / t;
        long var = 0;
        for (int y = first + m; y < first + m + t; ++y) {
            const long d = right[size_t(y - y0)] - left[size_t(y - y0)];
            var += (mu - d) * (mu - d);
        }
        *mean = int(mu), *variance = int(var / t);
        return 0;
    } catch (const std::bad_alloc&) {
        return gr::no_memory(e);
    }
}

int vek_gr_mask_boxes(int limit, uint8_t* mask, int rows, int, int bpl, const CBoxList& boxes)
{
    if (!mask || rows <= 0 || bpl <= 0)
        return 0;
    std::memset(mask, 0, size_t(rows) * bpl);
    int guard = boxes.slots();
    for (int i = boxes.first; boxes.live(i) && guard-- > 0; i = boxes.next(i)) {
        const stt_cbox& b = boxes[i];
        if (b.x1 - b.x0 >= limit || b.y1 - b.y0 >= limit || b.y0 >= b.y1)
            continue;
        const int x0 = std::max<int>(0, b.x0), x1 = std::min<int>(b.x1, 8 * bpl);
        for (int y = std::max<int>(0, b.y0); y < std::min<int>(b.y1, rows); ++y)
            gr::fill_span(mask + size_t(y) * bpl, x0, x1, true);
    }
    return 0;
}

CrossingBoxes::CrossingBoxes(const CBoxList& boxes, std::vector<int> members)
    : boxes_(boxes)
    , by_top_(std::move(members))
{
    std::stable_sort(by_top_.begin(), by_top_.end(), [&](int p, int q) { return boxes_[p].y0 < boxes_[q].y0; });
}

const std::vector<int>& CrossingBoxes::at(int y)
{
    if (y < row_) {
        entered_ = 0;
        active_.clear();
    }
    row_ = y;
    active_.erase(
        std::remove_if(active_.begin(), active_.end(), [&](int i) { return boxes_[i].y1 <= y; }), active_.end());
    for (; entered_ < by_top_.size() && boxes_[by_top_[entered_]].y0 <= y; ++entered_)
        if (y < boxes_[by_top_[entered_]].y1)
            active_.push_back(by_top_[entered_]);
    return active_;
}

namespace {

// Where a failure of the non-text mask is told: the mask itself, the band measure of its Asian
// rules and those rules, the erosions of an inverted zone's dark areas.
constexpr int LOC_NONTEXT = 514, LOC_BAND = 578, LOC_ASIAN_RULES = 568, LOC_ERODE_X = 612, LOC_ERODE_Y = 613;

// The boxes for which `leaves(box)` holds leave the list.
template <class F>
void remove_boxes_if(CBoxList& boxes, F leaves)
{
    int guard = boxes.slots();
    for (int i = boxes.first; boxes.live(i) && guard-- > 0;) {
        const int next = boxes.next(i);
        if (leaves(boxes[i]))
            boxes.remove(i);
        i = next;
    }
}

// Thin bands of Asian pages that are rules rather than characters go.
int drop_asian_rules(VekError* e, const stt_param* param, int v, const stt_image* page, CBoxList& boxes)
{
    const int bpl = page->bytes_per_row;
    int guard = boxes.slots();
    for (int i = boxes.first; boxes.live(i) && guard-- > 0;) {
        const int next = boxes.next(i);
        const stt_cbox& b = boxes[i];
        const int w = b.x1 - b.x0, h = b.y1 - b.y0;
        if (w > vek_gr_u(param, 256) && h <= vek_gr_u(param, 40) && 8 * h < w) {
            int t = 0, s = 0;
            if (vek_gr_framh_hmean(e, v, page->data, bpl, b.x0, b.x1, b.y0, b.y1, &t, &s) < 0) {
                gr::fail(e, LOC_BAND);
                return gr::fail(e, LOC_ASIAN_RULES);
            }
            if (t < vek_gr_u(param, 12) || (8 * t < w && 64L * s < long(t) * t && 3L * w * t < 4L * b.npix))
                boxes.remove(i);
        }
        i = next;
    }
    return 0;
}

// Pictures (text boxes too wide or too large for characters among them) stay in the mask: they
// leave the list and are not erased.
void set_pictures_apart(const stt_param* param, CBoxList& boxes)
{
    const int big_w = vek_gr_u(param, 512);
    const long mch = vek_gr_max_char_height(param);
    remove_boxes_if(boxes, [&](stt_cbox& b) {
        const long w = b.x1 - b.x0, h = b.y1 - b.y0;
        if (b.kind == BOX_TEXT && (w > big_w || w * h > mch * mch))
            b.kind = BOX_IMAGE;
        return b.kind == BOX_IMAGE;
    });
}

// The zone's page content without its text boxes, reduced by R into the mask.
int mask_content(VekError* e, int R, int v, const stt_image* page, const stt_zone* zone, const SideList& sides,
                 const CBoxList& boxes, stt_image* mask)
{
    const int bpl = page->bytes_per_row;
    try {
        std::vector<uint8_t> work(static_cast<size_t>(bpl));
        std::vector<int> active;
        const int mbits = 8 * mask->bytes_per_row;
        Rows rows(*zone, sides);
        int current = -1;
        int k_lo = 0, k_hi = 0;
        auto flush = [&]() {
            if (current < 0)
                return;
            // Clear the pixels of the active boxes, then reduce.
            for (int i : active) {
                const stt_cbox& b = boxes[i];
                if (b.kind == BOX_UNDERLINE || b.kind == BOX_CUT_TEXT)
                    continue;
                gr::fill_span(work.data(), std::max<int>(0, b.x0), std::min<int>(b.x1, 8 * bpl), false);
            }
            if (current / R < mask->height)
                vek_gr_reduce_row(R, false, work.data(), k_lo, k_hi, mask->data + size_t(current / R) * mask->bytes_per_row,
                           mbits);
        };
        // Active boxes are those crossing the row; the list is in decreasing y1, so boxes enter in
        // list order as the rows go up. Rows are visited top to bottom here; keep the set exact.
        std::vector<int> all;
        int guard = boxes.slots();
        for (int i = boxes.first; boxes.live(i) && guard-- > 0; i = boxes.next(i))
            all.push_back(i);
        CrossingBoxes crossing(boxes, std::move(all));
        const int r = rows.each([&](int y, int a, int b) {
            if (y != current) {
                flush();
                current = y;
                std::fill(work.begin(), work.end(), 0);
                k_lo = bpl, k_hi = 0;
                active = crossing.at(y);
            }
            a = std::max(a, 0), b = std::min(b, 8 * bpl);
            if (y < 0 || y >= page->height || a >= b)
                return 0;
            const uint8_t* src = page->data + size_t(y) * bpl;
            const int k0 = a / 8, k1 = (b + 7) / 8;
            for (int k = k0; k < k1; ++k)
                work[size_t(k)] = v ? uint8_t(~src[k]) : src[k];
            k_lo = std::min(k_lo, k0), k_hi = std::max(k_hi, k1);
            return 0;
        });
        flush();
        if (r < 0)
            return gr::fail(e, LOC_NONTEXT);
    } catch (const std::bad_alloc&) {
        gr::no_memory(e);
        return gr::fail(e, LOC_NONTEXT);
    }
    return 0;
}

// An inverted zone: the mask keeps only its dark areas.
int keep_dark_areas(VekError* e, const stt_param* param, int R, const stt_image* page, const stt_zone* zone,
                    const SideList& sides, stt_image* mask)
{
    const size_t size = size_t(mask->height) * mask->bytes_per_row;
    std::vector<uint8_t> dark;
    try {
        dark.assign(size + 4, 0);
    } catch (const std::bad_alloc&) {
        return gr::no_memory(e);
    }
    if (vek_gr_scale0(e, R, 0, 0, page->data, page->bytes_per_row, zone, sides, dark.data()) < 0)
        return gr::fail(e, LOC_NONTEXT);
    const int mb = mask->bytes_per_row;
    const int X0 = std::max(0, zone->rect.x0 / R), X1 = std::min(8 * mb, (zone->rect.x1 + R - 1) / R);
    const int Y0 = std::max(0, zone->rect.y0 / R), Y1 = std::min<int>(mask->height, (zone->rect.y1 + R - 1) / R);
    if (X0 < X1 && Y0 < Y1) {
        if (vek_gr_eroding_x(e, 2, dark.data(), mb, X0, X1, Y0, Y1) < 0)
            return gr::fail(e, LOC_ERODE_X);
        if (vek_gr_eroding_y(e, vek_gr_u(param, 2), dark.data(), mb, X0, X1, Y0, Y1) < 0)
            return gr::fail(e, LOC_ERODE_Y);
        const int c = vek_gr_u(param, 256) / R;
        if (vek_gr_close_rows_columns(e, c, c, dark.data(), mb, X0, X1, Y0, Y1) < 0)
            return -1;
    }
    vek_gr_and(mask->data, dark.data(), mask->height, mb);
    return 0;
}

// The mask trimmed to the page reduced by 4 with truncation.
void trim_to_page(const stt_image* page, stt_image* mask)
{
    const int H = page->height >> 2, W = page->width >> 2;
    if (H < mask->height) {
        std::memset(mask->data + size_t(H) * mask->bytes_per_row, 0, size_t(mask->height - H) * mask->bytes_per_row);
        mask->height = uint16_t(H > 0 ? H : 1);
    }
    if (W < mask->width) {
        for (int y = 0; y < mask->height; ++y)
            gr::fill_span(mask->data + size_t(y) * mask->bytes_per_row, W, 8 * mask->bytes_per_row, false);
        mask->width = uint16_t(W > 0 ? W : 1);
    }
}

} // namespace

int vek_gr_nontext(VekError* e, const stt_param* param, int v, const stt_image* page, const stt_zone* zone,
                   const SideList& sides, CBoxList& boxes, stt_image* mask)
{
    if (!page || !page->data || !zone || !mask || !mask->data)
        return -1;
    const int R = vek_gr_reduction(param);
    if (R != 4 && R != 8)
        return gr::fail(e, LOC_NONTEXT);
    const stt_segmset* set = param ? param->settings : nullptr;
    if (set && set->asian == 1 && drop_asian_rules(e, param, v, page, boxes) < 0)
        return -1;
    set_pictures_apart(param, boxes);
    if (mask_content(e, R, v, page, zone, sides, boxes, mask) < 0)
        return -1;
    if (v == 1 && keep_dark_areas(e, param, R, page, zone, sides, mask) < 0)
        return -1;
    // Graphics and superseded boxes leave the list.
    remove_boxes_if(boxes, [](const stt_cbox& b) { return b.kind == BOX_IMAGE || b.kind == BOX_SUPERSEDED; });
    trim_to_page(page, mask);
    return 0;
}
