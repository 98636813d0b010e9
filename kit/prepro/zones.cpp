// Picture blocks and polygon zones of a 1-bit mask: multi-crop finds the connected blocks and copies
// each out of the mask or of the page under its own runs; polygon zones describe each block by the
// outline of its pixels, a chain of horizontal sides; box closing fills the white gaps inside black
// areas that are closed off from above and from below.
#include "bits.h"
#include "box_finder.h"
#include "prepro.h"
#include "quneprepro.h"
#include "zones.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

struct stt_mcrop {
    std::unique_ptr<prepro::RunList> runs;
    std::unique_ptr<prepro::BoxList> blocks;
};

struct stt_polyg {
    std::shared_ptr<prepro::ZoneList> zones;
    std::shared_ptr<prepro::SideList> sides;
};

namespace prepro {

namespace {

constexpr int64_t kLargestSide = 32767;

bool mask_ok(const uint8_t* mask, int h, int w, int bpl)
{
    return mask && h <= kLargestSide && w <= kLargestSide && bitonal_fits(h, w, bpl);
}

// The block at position `index` of the list, or -1.
int block_at(const BoxList& blocks, int index)
{
    if (index < 0)
        return -1;
    int b = blocks.first;
    for (int i = 0; i < index && blocks.live(b); ++i)
        b = blocks.next(b);
    return blocks.live(b) ? b : -1;
}

// The block at position `index` when it lies inside a page of `height` x `width`, or null.
const stt_box* block_inside(const stt_mcrop* handle, int index, int height, int width)
{
    const int b = block_at(*handle->blocks, index);
    if (b < 0)
        return nullptr;
    const stt_box& box = (*handle->blocks)[b];
    return height < box.y2 || width < box.x2 ? nullptr : &box;
}

template <typename Visit>
void for_runs(const RunList& runs, int first, Visit visit)
{
    int guard = runs.slots();
    for (int r = first; runs.live(r) && guard-- > 0; r = runs[r].next)
        visit(runs[r]);
}

} // namespace

int mcrop_cpy_bmp(stt_mcrop* handle, int index, const uint8_t* mask, int height, int bpl, int width, uint8_t* out)
{
    if (!handle || !mask || !out || !bitonal_fits(height, width, bpl))
        return kRefused;
    const stt_box* found = block_inside(handle, index, height, width);
    if (!found)
        return kRefused;
    const stt_box& box = *found;
    for_runs(*handle->runs, box.first_run, [&](const run& r) {
        for (int x = r.x0; x < r.x1; ++x)
            if (pixel(mask + int64_t(r.y) * bpl, x))
                set_pixel(out + int64_t(r.y) * bpl, x);
    });
    return kDone;
}

int mcrop_cpy_img(stt_mcrop* handle, int bpp, int index, const uint8_t* page, int height, int width, int bpl,
                  uint8_t* out)
{
    if (!handle || !page || !out || bpp < 1 || bpp > 4 || !pixels_fit(height, width, bpp, bpl))
        return kRefused;
    const stt_box* found = block_inside(handle, index, height, width);
    if (!found)
        return kRefused;
    const stt_box& box = *found;
    for_runs(*handle->runs, box.first_run, [&](const run& r) {
        const int64_t at = int64_t(r.y) * bpl + int64_t(r.x0) * bpp;
        std::copy(page + at, page + at + int64_t(r.x1 - r.x0) * bpp, out + at);
    });
    return kDone;
}

int mcrop_sum_img(stt_mcrop* handle, int index, const uint8_t* grey, int height, int width, int bpl, int* count,
                  int* sum, int* squares)
{
    if (!handle || !grey || !count || !sum || !squares || !pixels_fit(height, width, 1, bpl))
        return kRefused;
    const stt_box* found = block_inside(handle, index, height, width);
    if (!found)
        return kRefused;
    const stt_box& box = *found;
    *count = *sum = *squares = 0;
    for_runs(*handle->runs, box.first_run, [&](const run& r) {
        for (int x = r.x0; x < r.x1; ++x)
            if (const int v = grey[int64_t(r.y) * bpl + x]) {
                ++*count;
                *sum += v;
                *squares += v * v;
            }
    });
    return kDone;
}

int mcrop_nruns(stt_mcrop* handle, int index, int* count)
{
    if (!handle || !count)
        return kRefused;
    const int b = block_at(*handle->blocks, index);
    if (b < 0)
        return kRefused;
    *count = (*handle->blocks)[b].nruns;
    return kDone;
}

int mcrop_free(stt_mcrop* handle, int index)
{
    if (!handle)
        return kRefused;
    const int b = block_at(*handle->blocks, index);
    if (b < 0)
        return kRefused;
    handle->blocks->remove(b);
    return kDone;
}

// ---- Polygon zones -------------------------------------------------------------------------------------

namespace {

// One horizontal edge of a block's outline at boundary y: the pixels [x0, x1) are black on exactly
// one side of it. Each end links to the end of the edge that continues the outline there.
struct hside {
    int x0 = 0, x1 = 0, y = 0;
    int hole = 1;
    int link[2] = {-1, -1};     // edge continuing the outline at the x0 end and at the x1 end
    int link_end[2] = {-1, -1}; // which end of that edge
    int zone = -1;
    bool removed = false;
    int end(int k) const { return k == 0 ? x0 : x1; }
};

// Edges between consecutive rows: the symmetric difference of the two rows' runs.
void row_edges(const std::vector<Span>& above, const std::vector<Span>& here, int y, std::vector<hside>& edges)
{
    std::vector<int> values;
    values.reserve(2 * (above.size() + here.size()));
    for (const Span& s : above)
        values.push_back(s.x0), values.push_back(s.x1);
    for (const Span& s : here)
        values.push_back(s.x0), values.push_back(s.x1);
    std::sort(values.begin(), values.end());
    for (size_t i = 0; i + 1 < values.size(); i += 2) {
        if (values[i] == values[i + 1])
            continue;
        hside e;
        e.x0 = values[i], e.x1 = values[i + 1], e.y = y;
        // Marked 0 only when x0 lies in the row's first run (later runs are looked at while
        // a run starts strictly inside the edge).
        e.hole = 1;
        for (const Span& r : here) {
            if (r.x0 <= e.x0 && e.x0 < r.x1) {
                e.hole = 0;
                break;
            }
            if (!(e.x0 < r.x0 && r.x0 < e.x1))
                break;
        }
        edges.push_back(e);
    }
}

// Pairs the ends of the edges that meet at the same x, in creation order; false when an end stays
// alone (the outline cannot close).
bool link_edges(std::vector<hside>& edges)
{
    std::map<int, std::vector<std::pair<int, int>>> ends; // x -> (edge, end) in creation order
    for (int i = 0; i < int(edges.size()); ++i)
        for (int k = 0; k < 2; ++k)
            ends[edges[size_t(i)].end(k)].push_back({i, k});
    for (auto& [x, list] : ends) {
        if (list.size() % 2)
            return false;
        for (size_t i = 0; i < list.size(); i += 2) {
            const auto [a, ka] = list[i];
            const auto [b, kb] = list[i + 1];
            edges[size_t(a)].link[ka] = b, edges[size_t(a)].link_end[ka] = kb;
            edges[size_t(b)].link[kb] = a, edges[size_t(b)].link_end[kb] = ka;
        }
    }
    return true;
}

// Walks the outline from edge `start`, leaving it through its x0 end: visit(edge, entered end) for
// every further edge until the walk is back at `start`. The walk is bounded by the number of edges;
// false when the outline does not close.
template <typename Visit>
bool walk_outline(std::vector<hside>& edges, int start, Visit visit)
{
    int e = edges[size_t(start)].link[0], k = edges[size_t(start)].link_end[0];
    for (size_t steps = 0; steps <= edges.size(); ++steps) {
        if (e < 0 || k < 0)
            return false;
        if (e == start)
            return true;
        visit(edges[size_t(e)], k);
        const hside& here = edges[size_t(e)];
        const int next = here.link[1 - k], next_end = here.link_end[1 - k];
        e = next, k = next_end;
    }
    return false;
}

} // namespace

int vek_gr_run2side(const VekError* error, int, int first_run, const RunList& runs, ZoneList& zones, SideList& sides)
{
    // The block's runs (sorted by row, then x) grouped by row.
    std::vector<std::pair<int, std::vector<Span>>> rows;
    for_runs(runs, first_run, [&](const run& r) {
        if (rows.empty() || rows.back().first != r.y)
            rows.push_back({r.y, {}});
        rows.back().second.push_back({r.x0, r.x1});
    });
    std::vector<hside> edges;
    const std::vector<Span> none;
    for (size_t i = 0; i < rows.size(); ++i) {
        const int y = rows[i].first;
        if (i > 0 && rows[i - 1].first == y - 1) {
            row_edges(rows[i - 1].second, rows[i].second, y, edges);
        } else {
            if (i > 0)
                row_edges(rows[i - 1].second, none, rows[i - 1].first + 1, edges);
            row_edges(none, rows[i].second, y, edges);
        }
    }
    if (rows.empty())
        return kDone;
    row_edges(rows.back().second, none, rows.back().first + 1, edges); // bottom edges, all marked
    if (!link_edges(edges))
        return kRefused; // an outline that cannot close
    for (size_t first = 0; first < edges.size(); ++first) {
        hside& start = edges[first];
        if (start.zone >= 0 || start.removed)
            continue;
        if (start.hole) {
            start.removed = true;
            if (!walk_outline(edges, int(first), [](hside& e, int) { e.removed = true; }))
                return kRefused;
            continue;
        }
        const int z = zones.insert(-2);
        if (z < 0)
            return no_memory(error, kNoMemoryNumber);
        izone& zone = zones[z];
        zone = izone{};
        zone.x1 = int16_t(start.x0), zone.x2 = int16_t(start.x1), zone.y1 = zone.y2 = int16_t(start.y);
        start.zone = z;
        auto add_side = [&](int xs, int xe, int y) {
            const int s = sides.insert(-2);
            if (s < 0)
                return false;
            sides[s] = iside{int16_t(xs), int16_t(xe), int16_t(y), z, -1, -1};
            izone& zz = zones[z];
            if (zz.last_side >= 0)
                sides[zz.last_side].next = s;
            else
                zz.first_side = s;
            zz.last_side = s;
            ++zz.side_count;
            return true;
        };
        if (!add_side(start.x1, start.x0, start.y))
            return no_memory(error, kNoMemoryNumber);
        bool full = false;
        const bool closed = walk_outline(edges, int(first), [&](hside& e, int entered) {
            e.zone = z;
            izone& zz = zones[z];
            zz.x1 = int16_t(std::min<int>(zz.x1, e.x0)), zz.x2 = int16_t(std::max<int>(zz.x2, e.x1));
            zz.y2 = int16_t(std::max<int>(zz.y2, e.y));
            full = full || !add_side(e.end(entered), e.end(1 - entered), e.y);
        });
        if (full)
            return no_memory(error, kNoMemoryNumber);
        if (!closed)
            return kRefused;
    }
    return kDone;
}

int vek_gr_polyg_set(const VekError* error, int mode, const uint8_t* mask, int height, int width, int bpl,
                     ZoneList& zones, SideList& sides)
{
    BoxList blocks;
    RunList runs;
    const stt_param param;
    if (vek_zn_boxes_rect(error, param, mode, 0, mask, bpl, 0, width, 0, height, blocks, &runs) != 0 ||
        vek_zn_boxes_sort_runs(error, blocks, runs) != 0)
        return kRefused;
    int guard = blocks.slots();
    for (int b = blocks.first; blocks.live(b) && guard-- > 0; b = blocks.next(b))
        if (vek_gr_run2side(error, blocks[b].x2 - blocks[b].x1, blocks[b].first_run, runs, zones, sides) != 0)
            return kRefused;
    return kDone;
}

// ---- Box closing -----------------------------------------------------------------------------------------

void vek_gr_close_runs(uint8_t* row, int mode, int nref, const int* ref, int ncur, const int* cur)
{
    int j = 0;
    for (int i = 0; i + 1 < nref; i += 2) {
        const int b = ref[i], c = ref[i + 1];
        while (j + 1 < ncur && cur[j + 1] < b)
            j += 2;
        int k = j;
        while (k + 3 < ncur && cur[k + 2] <= c) {
            fill_span(row, cur[k + 1], cur[k + 2], mode == 0);
            k += 2;
        }
        j = k;
    }
}

int vek_gr_close_boxes(const VekError* error, int mode, uint8_t* image, int height, int width, int bpl)
{
    if (!image || int64_t(height) * bpl <= 0 || !bitonal_fits(height, width, bpl))
        return kRefused;
    try {
        const size_t bytes = size_t(height) * size_t(bpl);
        std::vector<uint8_t> copy(image, image + bytes);
        std::vector<int> ref(size_t(width) + 2), cur(size_t(width) + 2);
        auto pass = [&](uint8_t* bits, bool downward) {
            for (int k = 1; k < height; ++k) {
                const int r = downward ? k : height - 1 - k, before = downward ? r - 1 : r + 1;
                const int nref = vek_sgrunlen(mode, bits + int64_t(before) * bpl, 0, width, ref.data());
                const int ncur = vek_sgrunlen(mode, bits + int64_t(r) * bpl, 0, width, cur.data());
                vek_gr_close_runs(bits + int64_t(r) * bpl, mode, nref, ref.data(), ncur, cur.data());
            }
        };
        pass(image, true);
        pass(copy.data(), false);
        for (size_t i = 0; i < bytes; ++i)
            image[i] = mode == 0 ? uint8_t(image[i] & copy[i]) : uint8_t(image[i] | copy[i]);
        return kDone;
    } catch (const std::bad_alloc&) {
        return no_memory(error, kNoMemoryNumber);
    }
}

} // namespace prepro

using namespace prepro;

// ---- Multi-crop exports --------------------------------------------------------------------------------

QUNE_EXPORT stt_mcrop* mcrop_set(int mode, const uint8_t* mask, int height, int width, int bpl)
{
    if (!mask_ok(mask, height, width, bpl))
        return nullptr;
    return guarded(static_cast<stt_mcrop*>(nullptr), [&]() -> stt_mcrop* {
        auto handle = std::make_unique<stt_mcrop>();
        handle->runs = std::make_unique<RunList>();
        handle->blocks = std::make_unique<BoxList>();
        const stt_param param;
        if (vek_zn_boxes_rect(nullptr, param, mode, 0, mask, bpl, 0, width, 0, height, *handle->blocks,
                              handle->runs.get()) != 0)
            return nullptr;
        return handle.release();
    });
}

QUNE_EXPORT int mcrop_nbr(stt_mcrop* handle) { return handle ? handle->blocks->count : kRefused; }

QUNE_EXPORT int mcrop_rect(stt_mcrop* handle, int index, int* x1, int* x2, int* y1, int* y2, int* pixels)
{
    if (!handle || !x1 || !x2 || !y1 || !y2 || !pixels)
        return kRefused;
    const int b = block_at(*handle->blocks, index);
    if (b < 0)
        return kRefused;
    const stt_box& box = (*handle->blocks)[b];
    *x1 = box.x1, *x2 = box.x2, *y1 = box.y1, *y2 = box.y2, *pixels = box.npix;
    return kDone;
}

QUNE_EXPORT int mcrop_bmp(stt_mcrop* handle, int index, const uint8_t* mask, int height, int bpl, int width,
                          uint8_t* out, int out_height, int out_width, int out_bpl)
{
    if (!handle || !mask || !out || !bitonal_fits(height, width, bpl) || !bitonal_fits(out_height, out_width, out_bpl))
        return kRefused;
    const stt_box* found = block_inside(handle, index, height, width);
    if (!found || out_height < found->y2 - found->y1 || out_width < found->x2 - found->x1)
        return kRefused;
    const stt_box& box = *found;
    std::fill(out, out + int64_t(out_height) * out_bpl, 0);
    for_runs(*handle->runs, box.first_run, [&](const run& r) {
        const uint8_t* m = mask + int64_t(r.y) * bpl;
        uint8_t* o = out + int64_t(r.y - box.y1) * out_bpl;
        for (int x = r.x0; x < r.x1; ++x)
            if (pixel(m, x))
                set_pixel(o, x - box.x1);
    });
    return kDone;
}

QUNE_EXPORT int mcrop_img(stt_mcrop* handle, int bpp, int index, const uint8_t* page, int height, int width, int bpl,
                          uint8_t* out, int out_height, int out_width, int out_bpl)
{
    if (!handle || !page || !out || bpp < 1 || bpp > 4 || !pixels_fit(height, width, bpp, bpl) ||
        !pixels_fit(out_height, out_width, bpp, out_bpl))
        return kRefused;
    const stt_box* found = block_inside(handle, index, height, width);
    if (!found || out_height < found->y2 - found->y1 || out_width < found->x2 - found->x1)
        return kRefused;
    const stt_box& box = *found;
    for_runs(*handle->runs, box.first_run, [&](const run& r) {
        const uint8_t* src = page + int64_t(r.y) * bpl + int64_t(r.x0) * bpp;
        std::copy(src, src + int64_t(r.x1 - r.x0) * bpp,
                  out + int64_t(r.y - box.y1) * out_bpl + int64_t(r.x0 - box.x1) * bpp);
    });
    return kDone;
}

QUNE_EXPORT int mcrop_upset(stt_mcrop* handle)
{
    if (!handle)
        return kRefused;
    handle->blocks.reset();
    handle->runs.reset();
    delete handle;
    return kDone;
}

QUNE_EXPORT int mcrop_fill(int mode, uint8_t* image, int height, int width, int bpl)
{
    return guarded(kRefused, [&] { return vek_gr_close_boxes(nullptr, mode, image, height, width, bpl); });
}

// ---- Polygon zone exports ------------------------------------------------------------------------------

QUNE_EXPORT stt_polyg* polyg_set(int mode, const uint8_t* mask, int height, int width, int bpl)
{
    if (!mask_ok(mask, height, width, bpl))
        return nullptr;
    return guarded(static_cast<stt_polyg*>(nullptr), [&]() -> stt_polyg* {
        auto handle = std::make_unique<stt_polyg>();
        handle->zones = std::make_shared<ZoneList>();
        handle->sides = std::make_shared<SideList>();
        if (vek_gr_polyg_set(nullptr, mode, mask, height, width, bpl, *handle->zones, *handle->sides) != 0)
            return nullptr;
        return handle.release();
    });
}

QUNE_EXPORT int polyg_nbr(stt_polyg* handle) { return handle ? handle->zones->count : kRefused; }

QUNE_EXPORT int polyg_zone(stt_polyg* handle, int index, int* x1, int* x2, int* y1, int* y2, int* count)
{
    if (!handle || !x1 || !x2 || !y1 || !y2 || !count || !handle->zones->live(index))
        return kRefused;
    const izone& z = (*handle->zones)[index];
    if (z.x1 < 0 || z.x2 < 0 || z.y1 < 0 || z.y2 < 0 || z.side_count < 0)
        return kRefused;
    *x1 = z.x1, *x2 = z.x2, *y1 = z.y1, *y2 = z.y2, *count = z.side_count;
    return kDone;
}

namespace {

int read_side(stt_polyg* handle, int index, int side, int* y, int* xs, int* xe)
{
    izone& z = (*handle->zones)[index];
    if (!handle->sides->live(side)) {
        z.cursor = -1;
        return kRefused;
    }
    const iside& s = (*handle->sides)[side];
    z.cursor = s.next;
    if (s.y < 0 || s.x0 < 0 || s.x1 < 0)
        return kRefused;
    *y = s.y, *xs = s.x0, *xe = s.x1;
    return kDone;
}

} // namespace

QUNE_EXPORT int polyg_get_first(stt_polyg* handle, int index, int* y, int* xs, int* xe)
{
    if (!handle || !y || !xs || !xe || !handle->zones->live(index))
        return kRefused;
    return read_side(handle, index, (*handle->zones)[index].first_side, y, xs, xe);
}

QUNE_EXPORT int polyg_get_next(stt_polyg* handle, int index, int* y, int* xs, int* xe)
{
    if (!handle || !y || !xs || !xe || !handle->zones->live(index) || (*handle->zones)[index].cursor < 0)
        return kRefused;
    return read_side(handle, index, (*handle->zones)[index].cursor, y, xs, xe);
}

QUNE_EXPORT int polyg_upset(stt_polyg* handle)
{
    if (!handle)
        return kRefused;
    delete handle;
    return kDone;
}
