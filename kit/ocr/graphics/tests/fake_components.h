// A plain connected-component finder standing in for zoning's box builder in the graphics
// tests: 8-connected components of one colour inside a rectangle or a zone outline, put at the
// head of the list in the order they end (so the list runs in decreasing y1), with their pixel,
// run and edge counts. Also a stand-in for segmentation's box release.
#pragma once

#include "masks.h"
#include "vek_stages.h"
#include "zones.h"

#include <algorithm>
#include <vector>

namespace fake {

struct Area {
    int x0, x1, y0, y1;
    std::vector<std::vector<int>> spans; // per row: boundaries [b0, b1), [b2, b3), ...
};

inline int find(const uint8_t* bm, int bpl, int colour, int drop, const Area& a, CBoxList& boxes)
{
    const int W = a.x1 - a.x0, H = a.y1 - a.y0;
    if (W <= 0 || H <= 0)
        return 0;
    std::vector<int> label(size_t(W) * H, -1);
    auto in_area = [&](int x, int y) {
        const auto& s = a.spans[size_t(y - a.y0)];
        for (size_t k = 0; k + 1 < s.size(); k += 2)
            if (x >= s[k] && x < s[k + 1])
                return true;
        return false;
    };
    auto wanted = [&](int x, int y) {
        if (x < a.x0 || x >= a.x1 || y < a.y0 || y >= a.y1 || !in_area(x, y))
            return false;
        const bool black = (bm[size_t(y) * bpl + x / 8] >> (7 - x % 8)) & 1;
        return colour == 0 ? black : !black;
    };
    struct Comp {
        stt_cbox box;
        bool border = false;
        int order = 0;
    };
    std::vector<Comp> comps;
    std::vector<std::pair<int, int>> stack;
    for (int y = a.y0; y < a.y1; ++y)
        for (int x = a.x0; x < a.x1; ++x) {
            if (!wanted(x, y) || label[size_t(y - a.y0) * W + (x - a.x0)] >= 0)
                continue;
            const int id = int(comps.size());
            Comp c;
            c.order = id;
            c.box.x0 = int16_t(x), c.box.x1 = int16_t(x + 1), c.box.y0 = int16_t(y), c.box.y1 = int16_t(y + 1);
            c.box.nforks = 1;
            c.box.polarity = uint8_t(colour);
            stack.assign(1, {x, y});
            label[size_t(y - a.y0) * W + (x - a.x0)] = id;
            while (!stack.empty()) {
                const auto [px, py] = stack.back();
                stack.pop_back();
                ++c.box.npix;
                c.box.x0 = int16_t(std::min<int>(c.box.x0, px)), c.box.x1 = int16_t(std::max<int>(c.box.x1, px + 1));
                c.box.y0 = int16_t(std::min<int>(c.box.y0, py)), c.box.y1 = int16_t(std::max<int>(c.box.y1, py + 1));
                if (!wanted(px - 1, py))
                    ++c.box.nruns;
                for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
                    if (!wanted(px + dx, py + dy))
                        ++c.box.perimeter;
                const auto& s = a.spans[size_t(py - a.y0)];
                if (py == a.y0 || py == a.y1 - 1 || (!s.empty() && (px == s.front() || px == s.back() - 1)))
                    c.border = true;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = px + dx, ny = py + dy;
                        if (!wanted(nx, ny) || label[size_t(ny - a.y0) * W + (nx - a.x0)] >= 0)
                            continue;
                        label[size_t(ny - a.y0) * W + (nx - a.x0)] = id;
                        stack.emplace_back(nx, ny);
                    }
            }
            c.box.y1_moved = c.box.y1;
            comps.push_back(c);
        }
    std::stable_sort(comps.begin(), comps.end(), [](const Comp& p, const Comp& q) { return p.box.y1 < q.box.y1; });
    for (const Comp& c : comps) {
        if (drop && c.border)
            continue;
        const int k = boxes.insert(-1);
        if (k < 0)
            return -1;
        boxes[k] = c.box;
    }
    return 0;
}

inline int boxes_rect(const VekError*, stt_param*, int colour, int drop, const uint8_t* bm, int bpl, int x0, int x1,
                      int y0, int y1, CBoxList& boxes, VekListT<stt_run>*)
{
    Area a{x0, x1, y0, y1, {}};
    a.spans.assign(size_t(std::max(0, y1 - y0)), {x0, x1});
    return find(bm, bpl, colour, drop, a, boxes);
}

inline int boxes_zone(const VekError*, stt_param*, int colour, int drop, const uint8_t* bm, int bpl, const uint8_t*,
                      int height, int width, stt_zone* zone, SideList& sides, const uint8_t*, CBoxList& boxes,
                      VekListT<stt_run>*)
{
    Area a{0, width, 0, height, {}};
    int cursor = zone->first_side, count = 0;
    std::vector<int> b(64);
    for (int y = 0; y < height; ++y) {
        if (vek_gr_sides2runs(y, sides, &cursor, &count, b.data(), int(b.size())) < 0)
            return -1;
        a.spans.emplace_back(b.begin(), b.begin() + 2 * count);
    }
    return find(bm, bpl, colour, drop, a, boxes);
}

inline int free_box(CBoxList& boxes, int index)
{
    if (!boxes.live(index))
        return -1;
    stt_cbox& b = boxes[index];
    if (b.kind == BOX_UNDERLINE && boxes.live(b.ulink)) {
        int* at = &boxes[b.ulink].unext;
        while (*at >= 0 && *at != index)
            at = &boxes[*at].unext;
        if (*at == index)
            *at = b.unext;
    } else if (b.kind == BOX_CUT_TEXT) {
        for (int k = b.unext; boxes.live(k); k = boxes[k].unext)
            boxes[k].ulink = -1;
    }
    return boxes.remove(index);
}

// Installs the fakes for one test and puts the table back afterwards.
struct Stages {
    VekStages saved = vek_stages();
    Stages()
    {
        VekStages& st = vek_stages();
        st.vek_zn_boxes_rect = boxes_rect;
        st.vek_zn_boxes = boxes_zone;
        st.vek_sg_free_box = free_box;
    }
    ~Stages() { vek_stages_install(saved); }
};

// A white 1-bit page; bytes per row a multiple of 4.
struct Page {
    boost::shared_ptr<stt_image> hold;
    stt_image* im = nullptr;
    explicit Page(int width, int height, int resolution = 300)
    {
        im = vek_alloc_image(hold, height, width, 4 * ((width + 31) / 32), resolution);
    }
    void fill(int x0, int x1, int y0, int y1, bool black = true)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                uint8_t& byte = im->data[size_t(y) * im->bytes_per_row + x / 8];
                byte = black ? uint8_t(byte | (0x80 >> (x % 8))) : uint8_t(byte & ~(0x80 >> (x % 8)));
            }
    }
};

} // namespace fake
