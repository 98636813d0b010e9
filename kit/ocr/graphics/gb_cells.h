// Cell rectangles of the reduced masks and bitwise logic limited to a rectangle, shared by the
// solid-graphics, block-filter and recognizer-check sources.
#pragma once

#include "gr_internal.h"
#include "masks.h"
#include "vek_stages.h"

#include <algorithm>

namespace gb
{

struct Cells {
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

// The cells a page rectangle covers: [x0 / R, ceil(x1 / R)) x [y0 / R, ceil(y1 / R)), clipped.
inline Cells cells_of(int R, int x0, int x1, int y0, int y1, const stt_image* m)
{
    const int w = std::min<int>(m->width, 8 * m->bytes_per_row);
    return { std::max(0, x0 / R), std::min(w, (x1 + R - 1) / R), std::max(0, y0 / R),
        std::min<int>(m->height, (y1 + R - 1) / R) };
}

inline uint8_t* row(stt_image* m, int y) { return m->data + size_t(y) * m->bytes_per_row; }
inline const uint8_t* row(const stt_image* m, int y) { return m->data + size_t(y) * m->bytes_per_row; }

enum class Op { Copy, And, Or, AndNot };

// dst = dst op src inside the rectangle; pixels outside it are left alone.
inline void apply(Op op, stt_image* dst, const stt_image* src, const Cells& r)
{
    if (r.empty())
        return;
    for (int y = r.y0; y < r.y1; ++y) {
        uint8_t* d = row(dst, y);
        const uint8_t* s = row(src, y);
        for (int k = r.x0 >> 3; k <= (r.x1 - 1) >> 3; ++k) {
            const uint8_t m = gr::span_mask(k, r.x0, r.x1);
            uint8_t v = d[k];
            switch (op) {
            case Op::Copy:
                v = s[k];
                break;
            case Op::And:
                v = uint8_t(v & s[k]);
                break;
            case Op::Or:
                v = uint8_t(v | s[k]);
                break;
            case Op::AndNot:
                v = uint8_t(v & ~s[k]);
                break;
            }
            d[k] = uint8_t((d[k] & ~m) | (v & m));
        }
    }
}

inline void clear(stt_image* m, const Cells& r)
{
    if (!r.empty())
        for (int y = r.y0; y < r.y1; ++y)
            gr::fill_span(row(m, y), r.x0, r.x1, false);
}

inline bool any_black(const stt_image* m, const Cells& r)
{
    if (!r.empty())
        for (int y = r.y0; y < r.y1; ++y)
            if (gr::first_black(row(m, y), r.x0, r.x1) >= 0)
                return true;
    return false;
}

// Painting and touching a box: the cells of its page rectangle.
inline void paint(int R, const stt_cbox& b, stt_image* m)
{
    vek_gr_fill_rect(
        R, b.x0, b.x1, b.y0, b.y1, m->data, m->height, std::min<int>(m->width, 8 * m->bytes_per_row), m->bytes_per_row);
}
inline bool touches(int R, const stt_cbox& b, const stt_image* m)
{
    return any_black(m, cells_of(R, b.x0, b.x1, b.y0, b.y1, m));
}

// Releases a box through segmentation; without it, the record just leaves the list.
inline int free_box(CBoxList& boxes, int i)
{
    const auto release = vek_stages().vek_sg_free_box;
    return release ? release(boxes, i) : boxes.remove(i);
}

} // namespace gb
