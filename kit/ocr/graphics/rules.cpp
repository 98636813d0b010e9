// Rule extraction (long thin runs with small gaps closed) and the closing of interrupted rules.
#include "graphics.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

using Member = int (*)(VekError*, int, uint8_t*, int, int, int, int, int);

struct Axes {
    Member close_along, open_along, remove_across, dilate_across;
};
constexpr Axes HORIZONTAL{vek_gr_closing_x, vek_gr_opening_x, vek_gr_removing_y, vek_gr_dilating_y};
constexpr Axes VERTICAL{vek_gr_closing_y, vek_gr_opening_y, vek_gr_removing_x, vek_gr_dilating_x};

stt_image* bar(VekError* e, const Axes& ax, int R, int L, int a, int b, int c, int n, const stt_image* image, int x0,
               int x1, int y0, int y1, boost::shared_ptr<stt_image>& out)
{
    if (!image || R <= 0)
        return nullptr;
    boost::shared_ptr<stt_image> result;
    stt_image* o = vek_gr_copy(e, image, result);
    if (!o)
        return nullptr;
    const int bpl = o->bytes_per_row, rows = o->height;
    const size_t size = size_t(rows) * bpl;
    std::vector<uint8_t> tmp;
    try {
        tmp.resize(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    auto on = [&](Member m, uint8_t* bits, int len) { return m(e, len, bits, bpl, x0, x1, y0, y1) == 0; };
    const int a1 = a / R, b1 = b / R, c1 = c / R, L1 = L / R;
    if (!on(ax.close_along, o->data, a1))
        return nullptr;
    std::memcpy(tmp.data(), o->data, size);
    if (!on(ax.open_along, tmp.data(), b1) || !on(ax.remove_across, tmp.data(), c1) ||
        !on(ax.dilate_across, tmp.data(), n) || !on(ax.dilate_across, o->data, n) ||
        !on(ax.open_along, o->data, b1) || !on(ax.remove_across, o->data, c1))
        return nullptr;
    vek_gr_or(o->data, tmp.data(), rows, bpl);
    if (!on(ax.close_along, o->data, a1))
        return nullptr;
    std::memcpy(tmp.data(), o->data, size);
    if (!on(ax.open_along, o->data, L1) || !on(ax.dilate_across, o->data, n))
        return nullptr;
    vek_gr_and(o->data, tmp.data(), rows, bpl);
    out = result;
    return o;
}

stt_image* prepro_bar(VekError* e, bool horizontal, int L, int a, int b, int c, const stt_image* image,
                      boost::shared_ptr<stt_image>& out)
{
    if (!image)
        return nullptr;
    boost::shared_ptr<stt_image> result, copy;
    stt_image* o = vek_alloc_image(result, image->height, image->width, image->bytes_per_row, image->resolution);
    if (!o)
        return nullptr;
    const int rows = o->height, bpl = o->bytes_per_row, w = 8 * bpl;
    (horizontal ? vek_gr_dilate_y : vek_gr_dilate_x)(image->data, rows, bpl, o->data);
    stt_image* t = vek_gr_copy(e, o, copy);
    if (!t)
        return nullptr;
    auto on = [&](Member m, int len) { return m(e, len, o->data, bpl, 0, w, 0, rows) == 0; };
    const bool ok = horizontal ? on(vek_gr_removing_y, c) && on(vek_gr_opening_x, b) && on(vek_gr_closing_x, a)
                               : on(vek_gr_removing_x, c) && on(vek_gr_opening_y, b) && on(vek_gr_closing_y, a);
    if (!ok)
        return nullptr;
    vek_gr_and(o->data, t->data, rows, bpl);
    if (!on(horizontal ? vek_gr_opening_x : vek_gr_opening_y, L))
        return nullptr;
    vek_gr_and(o->data, image->data, rows, bpl);
    out = result;
    return o;
}

int u(int k, int res) { return (k * res + 299) / 300; }

} // namespace

stt_image* vek_gr_bar_h(VekError* e, int R, int L, int a, int b, int c, int n, const stt_image* image, int x0, int x1,
                        int y0, int y1, boost::shared_ptr<stt_image>& out)
{
    return bar(e, HORIZONTAL, R, L, a, b, c, n, image, x0, x1, y0, y1, out);
}

stt_image* vek_gr_bar_v(VekError* e, int R, int L, int a, int b, int c, int n, const stt_image* image, int x0, int x1,
                        int y0, int y1, boost::shared_ptr<stt_image>& out)
{
    return bar(e, VERTICAL, R, L, a, b, c, n, image, x0, x1, y0, y1, out);
}

stt_image* vek_gr_prepro_bar_h(VekError* e, int L, int a, int b, int c, const stt_image* image,
                               boost::shared_ptr<stt_image>& out)
{
    return prepro_bar(e, true, L, a, b, c, image, out);
}

stt_image* vek_gr_prepro_bar_v(VekError* e, int L, int a, int b, int c, const stt_image* image,
                               boost::shared_ptr<stt_image>& out)
{
    return prepro_bar(e, false, L, a, b, c, image, out);
}

int vek_gr_close_bar_with(VekError* e, int min_shape_size, stt_image* image)
{
    if (!image)
        return -1;
    const int res = image->resolution, rows = image->height, bpl = image->bytes_per_row, w = 8 * bpl;
    for (bool horizontal : {true, false}) {
        boost::shared_ptr<stt_image> tmp_holder, rules;
        stt_image* tmp = vek_gr_copy(e, image, tmp_holder);
        if (!tmp || (horizontal ? vek_gr_closing_x : vek_gr_closing_y)(e, u(2, res) + 1, tmp->data, bpl, 0, w, 0, rows))
            return -1;
        stt_image* r = (horizontal ? vek_gr_prepro_bar_h : vek_gr_prepro_bar_v)(e, min_shape_size, u(7, res),
                                                                                u(40, res), u(8, res), tmp, rules);
        if (!r)
            return -1;
        vek_gr_or(image->data, r->data, rows, bpl);
    }
    return 0;
}

int vek_gr_prepro_with(VekError* e, bool interrupted_lines, int min_shape_size, const stt_image* page,
                       stt_image* cleaned, stt_image* out)
{
    if (!page || !cleaned || !out)
        return -1;
    const size_t size = size_t(page->height) * page->bytes_per_row;
    if (!interrupted_lines) {
        std::memcpy(out->data, page->data, size);
        return 0;
    }
    std::memcpy(out->data, cleaned->data, size);
    if (vek_gr_close_bar_with(e, min_shape_size, out) != 0)
        return -1;
    for (size_t i = 0; i < size; ++i) {
        cleaned->data[i] |= out->data[i];
        out->data[i] |= page->data[i];
    }
    return 0;
}
