#include "box_finder.h"

#include "components.h"
#include "prepro.h"

#include <algorithm>
#include <vector>

namespace prepro {

int vek_zn_boxes_rect(const VekError* error, const stt_param& param, int mode, int, const uint8_t* page, int bpl,
                      int x0, int x1, int y0, int y1, BoxList& boxes, RunList* runs)
{
    if (!page || x0 < 0 || y0 < 0 || x1 < x0 || y1 < y0 || int64_t(x1) > int64_t(bpl) * 8)
        return kRefused;
    try {
        ComponentTracker tracker;
        tracker.scan(page, bpl, x0, x1, y0, y1, mode, [&](TrackedComponent& c, bool finished) {
            if (!finished)
                return false;
            if (c.pixels < param.min_pixels || c.x1 - c.x0 > param.max_width || c.y1 - c.y0 > param.max_height)
                return true;
            const int b = boxes.insert(-2);
            if (b < 0)
                throw std::bad_alloc();
            stt_box& box = boxes[b];
            box = stt_box{};
            box.x1 = int16_t(c.x0), box.x2 = int16_t(c.x1), box.y1 = int16_t(c.y0), box.y2 = int16_t(c.y1);
            box.npix = int32_t(std::min<int64_t>(c.pixels, INT32_MAX));
            box.edges = int32_t(std::min<int64_t>(c.edges, INT32_MAX));
            box.nruns = int32_t(c.runs.size());
            if (runs) {
                int last = -1;
                for (const TrackedRun& t : c.runs) {
                    const int r = runs->insert(-2);
                    if (r < 0)
                        throw std::bad_alloc();
                    (*runs)[r] = run{int16_t(t.x0), int16_t(t.x1), int16_t(t.y), b, -1};
                    if (last < 0)
                        boxes[b].first_run = r;
                    else
                        (*runs)[last].next = r;
                    last = r;
                }
            }
            return true;
        });
    } catch (const std::bad_alloc&) {
        return no_memory(error, kNoMemoryNumber);
    }
    return kDone;
}

int vek_zn_boxes_sort_runs(const VekError* error, BoxList& boxes, RunList& runs)
{
    try {
        std::vector<int> chain;
        int guard = boxes.slots();
        for (int b = boxes.first; boxes.live(b) && guard-- > 0; b = boxes.next(b)) {
            chain.clear();
            for (int r = boxes[b].first_run; runs.live(r) && chain.size() <= size_t(runs.slots()); r = runs[r].next)
                chain.push_back(r);
            std::stable_sort(chain.begin(), chain.end(), [&](int a, int c) {
                return runs[a].y != runs[c].y ? runs[a].y < runs[c].y : runs[a].x0 < runs[c].x0;
            });
            boxes[b].first_run = chain.empty() ? -1 : chain.front();
            for (size_t i = 0; i < chain.size(); ++i)
                runs[chain[i]].next = i + 1 < chain.size() ? chain[i + 1] : -1;
        }
    } catch (const std::bad_alloc&) {
        return no_memory(error, kNoMemoryNumber);
    }
    return kDone;
}

} // namespace prepro
