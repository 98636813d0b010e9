// A stand-in for zoning's box builder behind the engine's stage table: 8-connected components
// of one polarity in a rectangle, listed in decreasing order of their bottom edge, with their
// runs; and the drawing of a box's runs. Install with FakeZoning guard; the table is restored
// when the guard goes.
#pragma once

#include "masks.h"
#include "vek_stages.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace fake_zoning {

inline int boxes_rect(const VekError*, stt_param*, int polarity, int, const uint8_t* bitmap, int bpl, int x0, int x1,
                      int y0, int y1, VekListT<stt_cbox>& boxes, VekListT<stt_run>* runs)
{
    struct Run {
        int x0, x1, y;
    };
    std::vector<Run> all;
    std::vector<int> row_start;
    auto pix = [&](int x, int y) { return ((bitmap[size_t(y) * bpl + x / 8] >> (7 - x % 8)) & 1) != polarity; };
    for (int y = y0; y < y1; ++y) {
        row_start.push_back(int(all.size()));
        for (int x = x0; x < x1;) {
            if (!pix(x, y)) {
                ++x;
                continue;
            }
            const int s = x;
            while (x < x1 && pix(x, y))
                ++x;
            all.push_back({s, x, y});
        }
    }
    row_start.push_back(int(all.size()));
    std::vector<int> parent(all.size());
    std::iota(parent.begin(), parent.end(), 0);
    auto find = [&](int a) {
        while (parent[size_t(a)] != a)
            a = parent[size_t(a)] = parent[size_t(parent[size_t(a)])];
        return a;
    };
    for (size_t r = 1; r + 1 < row_start.size(); ++r)
        for (int a = row_start[r]; a < row_start[r + 1]; ++a)
            for (int b = row_start[r - 1]; b < row_start[r]; ++b)
                if (all[size_t(a)].x0 <= all[size_t(b)].x1 && all[size_t(b)].x0 <= all[size_t(a)].x1)
                    parent[size_t(find(a))] = find(b);
    std::vector<int> roots;
    std::vector<stt_cbox> comp(all.size());
    std::vector<int> last_run(all.size(), -1);
    for (size_t i = 0; i < all.size(); ++i) {
        const int r = find(int(i));
        stt_cbox& c = comp[size_t(r)];
        const Run& q = all[i];
        if (c.nruns == 0) {
            roots.push_back(r);
            c.x0 = int16_t(q.x0), c.x1 = int16_t(q.x1), c.y0 = int16_t(q.y), c.y1 = int16_t(q.y + 1);
        }
        c.x0 = std::min<int16_t>(c.x0, int16_t(q.x0)), c.x1 = std::max<int16_t>(c.x1, int16_t(q.x1));
        c.y1 = std::max<int16_t>(c.y1, int16_t(q.y + 1));
        c.nruns += 1, c.npix += q.x1 - q.x0;
        c.polarity = uint8_t(polarity);
        if (runs) {
            const int k = runs->insert(-2);
            stt_run run;
            run.x0 = int16_t(q.x0), run.x1 = int16_t(q.x1), run.y = int16_t(q.y);
            (*runs)[k] = run;
            if (last_run[size_t(r)] == -1)
                c.first_run = k;
            else
                (*runs)[last_run[size_t(r)]].next = k;
            last_run[size_t(r)] = k;
        }
    }
    std::stable_sort(roots.begin(), roots.end(), [&](int a, int b) { return comp[size_t(a)].y1 < comp[size_t(b)].y1; });
    for (int r : roots) {
        stt_cbox c = comp[size_t(r)];
        c.y1_moved = c.y1;
        c.perimeter = 2 * ((c.x1 - c.x0) + (c.y1 - c.y0));
        const int k = boxes.insert(-1);
        boxes[k] = c;
    }
    return 0;
}

inline int box2bmp(int clear, uint8_t* bitmap, int bpl, int first, const VekListT<stt_run>& runs)
{
    for (int r = first; runs.live(r); r = runs[r].next)
        for (int x = runs[r].x0; x < runs[r].x1; ++x) {
            uint8_t& b = bitmap[size_t(runs[r].y) * bpl + x / 8];
            b = clear ? uint8_t(b & ~(0x80 >> (x % 8))) : uint8_t(b | (0x80 >> (x % 8)));
        }
    return 0;
}

struct FakeZoning {
    VekStages saved = vek_stages();
    explicit FakeZoning(bool install = true)
    {
        if (install) {
            vek_stages().vek_zn_boxes_rect = boxes_rect;
            vek_stages().vek_zn_box2bmp = box2bmp;
        } else {
            vek_stages().vek_zn_boxes_rect = nullptr;
            vek_stages().vek_zn_box2bmp = nullptr;
        }
    }
    ~FakeZoning() { vek_stages_install(saved); }
};

} // namespace fake_zoning
