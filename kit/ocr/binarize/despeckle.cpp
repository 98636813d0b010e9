// Connected-component despeckle: runs of consecutive rows that overlap or touch diagonally are
// joined (union-find over runs); a component is judged as soon as a row passes without it.
#include "cleanup.h"

#include "graphics.h"
#include "image/region_masks.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <numeric>
#include <vector>

namespace {

struct Run {
    int x0, x1, y; // [x0, x1) of row y
    int parent;    // union-find
    int next;      // next run of the same component (a chain from its root)
};

struct Component {
    int first = -1, last = -1;
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    long long pixels = 0;
    int last_row = -1;
};

inline bool pixel(const uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

// Hands every complete component of the image to `done(component, runs)` as its rows end.
int track_components(stt_image* image, int colour,
                     const std::function<void(const Component&, const std::vector<Run>&)>& done)
{
    if (!image || image->height == 0 || image->width == 0)
        return 0;
    const int H = image->height, W = image->width, bpl = image->bytes_per_row;
    try {
        std::vector<Run> runs;
        std::vector<Component> comps; // indexed by root run
        std::vector<int> prev, cur;   // runs of the row above and of this row
        auto find = [&](int r) {
            while (runs[r].parent != r)
                r = runs[r].parent = runs[runs[r].parent].parent;
            return r;
        };
        std::vector<int> open; // roots of components still growing
        auto finish = [&](int root) { done(comps[root], runs); };
        for (int y = 0; y <= H; ++y) {
            cur.clear();
            if (y < H) {
                const uint8_t* row = image->data + size_t(y) * bpl;
                for (int x = 0; x < W;) {
                    if (pixel(row, x) != (colour == 0)) {
                        ++x;
                        continue;
                    }
                    const int s = x;
                    while (x < W && pixel(row, x) == (colour == 0))
                        ++x;
                    const int id = int(runs.size());
                    runs.push_back({s, x, y, id, -1});
                    comps.push_back({id, id, s, x, y, y + 1, x - s, y});
                    cur.push_back(id);
                }
                // Join with the runs above that overlap or touch diagonally.
                size_t p = 0;
                for (int r : cur) {
                    while (p < prev.size() && runs[prev[p]].x1 < runs[r].x0)
                        ++p;
                    for (size_t q = p; q < prev.size() && runs[prev[q]].x0 <= runs[r].x1; ++q) {
                        int a = find(r), b = find(prev[q]);
                        if (a == b)
                            continue;
                        if (a < b)
                            std::swap(a, b); // the older root stays
                        runs[a].parent = b;
                        Component &cb = comps[b], &ca = comps[a];
                        runs[cb.last].next = ca.first;
                        cb.last = ca.last;
                        cb.x0 = std::min(cb.x0, ca.x0), cb.x1 = std::max(cb.x1, ca.x1);
                        cb.y0 = std::min(cb.y0, ca.y0), cb.y1 = std::max(cb.y1, ca.y1);
                        cb.pixels += ca.pixels;
                        cb.last_row = std::max(cb.last_row, ca.last_row);
                    }
                }
                for (int r : cur)
                    comps[find(r)].last_row = y;
            }
            // Components of the row above that gained nothing on this row are complete.
            for (int r : prev) {
                const int root = find(r);
                if (comps[root].last_row >= 0 && comps[root].last_row != y) {
                    comps[root].last_row = -2; // judged once
                    finish(root);
                }
            }
            prev.swap(cur);
        }
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return 0;
}

// Paints a component's runs white (black false) or black.
void paint(stt_image* image, const Component& c, const std::vector<Run>& runs, bool black)
{
    for (int r = c.first; r != -1; r = runs[r].next) {
        uint8_t* row = image->data + size_t(runs[r].y) * image->bytes_per_row;
        for (int x = runs[r].x0; x < runs[r].x1; ++x)
            row[x >> 3] = black ? uint8_t(row[x >> 3] | (0x80 >> (x & 7))) : uint8_t(row[x >> 3] & ~(0x80 >> (x & 7)));
    }
}

// Judges every complete component of the image; `erase(height, width, pixels)` decides.
int track(stt_image* image, int colour, const std::function<bool(int, int, long long)>& erase)
{
    return track_components(image, colour, [&](const Component& c, const std::vector<Run>& runs) {
        if (erase(c.y1 - c.y0, c.x1 - c.x0, c.pixels))
            paint(image, c, runs, colour != 0);
    });
}

struct Wrapped {
    stt_image image;
    Wrapped(uint8_t* bitmap, int height, int width, int bpl)
    {
        image.data = bitmap;
        image.height = uint16_t(height), image.width = uint16_t(width), image.bytes_per_row = uint16_t(bpl);
    }
};

bool bad_geometry(int height, int width, int bpl)
{
    return height < 0 || width < 0 || bpl < 0 || height > 65535 || width > 65535 || bpl > 65535 ||
           int64_t(bpl) * 8 < width;
}

int proximity(uint8_t* bitmap, int height, int width, int bpl, int distance, const std::function<int()>& pass)
{
    if (distance == 0)
        return pass();
    std::vector<uint8_t> saved;
    try {
        saved.assign(bitmap, bitmap + size_t(height) * bpl);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    if (pass() != 0)
        return -1;
    if (vek_gr_dilating_x(nullptr, distance, bitmap, bpl, 0, width, 0, height) != 0 ||
        vek_gr_dilating_y(nullptr, distance, bitmap, bpl, 0, width, 0, height) != 0)
        return -1;
    vek_gr_or(bitmap, saved.data(), height, bpl);
    if (pass() != 0)
        return -1;
    vek_gr_and(bitmap, saved.data(), height, bpl);
    return 0;
}

} // namespace

int sp_boxes(VekError*, int limit, int colour, stt_image* image)
{
    return track(image, colour, [limit](int, int, long long pixels) { return pixels <= limit; });
}

int sp_boxes_seed(VekError*, int value, const uint8_t* seed, stt_image* image)
{
    if (!image || !image->data || !seed)
        return -1;
    // A component's pixels change only once it is complete, after every run of it was read.
    bool written = false;
    const int bpl = image->bytes_per_row;
    const int r = track_components(image, 0, [&](const Component& c, const std::vector<Run>& runs) {
        for (int k = c.first; k != -1; k = runs[k].next) {
            const uint8_t* row = seed + size_t(runs[k].y) * bpl;
            for (int x = runs[k].x0; x < runs[k].x1; ++x)
                if (pixel(row, x)) {
                    paint(image, c, runs, value != 0);
                    written = true;
                    return;
                }
        }
    });
    return r < 0 ? -1 : written ? 1 : 0;
}

int sp_boxes_cb(VekError*, SpeckleTest test, void* context, int colour, stt_image* image)
{
    if (!test)
        return -1;
    return track(image, colour, [&](int h, int w, long long pixels) {
        return test(context, h, w, int(std::min<long long>(pixels, INT32_MAX))) == 1;
    });
}

int vek_despeckl_mem(uint8_t* bitmap, int height, int width, int bpl, int limit)
{
    if (bad_geometry(height, width, bpl))
        return -1;
    Wrapped w(bitmap, height, width, bpl);
    return sp_boxes(nullptr, limit, 0, &w.image) < 0 ? -1 : 0;
}

int vek_despeckl_cb_mem(uint8_t* bitmap, int height, int width, int bpl, SpeckleTest test, void* context)
{
    if (bad_geometry(height, width, bpl))
        return -1;
    Wrapped w(bitmap, height, width, bpl);
    return sp_boxes_cb(nullptr, test, context, 0, &w.image) < 0 ? -1 : 0;
}

int vek_despeckl_c_mem(uint8_t* bitmap, int height, int width, int bpl, int limit, int distance)
{
    if (bad_geometry(height, width, bpl))
        return -1;
    Wrapped w(bitmap, height, width, bpl);
    return proximity(bitmap, height, width, bpl, distance,
                     [&] { return sp_boxes(nullptr, limit, 0, &w.image) < 0 ? -1 : 0; });
}

int vek_despeckl_ccb_mem(uint8_t* bitmap, int height, int width, int bpl, SpeckleTest test, void* context,
                         int distance)
{
    if (bad_geometry(height, width, bpl))
        return -1;
    Wrapped w(bitmap, height, width, bpl);
    return proximity(bitmap, height, width, bpl, distance,
                     [&] { return sp_boxes_cb(nullptr, test, context, 0, &w.image) < 0 ? -1 : 0; });
}

int vek_despeckl_selective(uint8_t* bitmap, int height, int width, int bpl, int resolution, int limit, int density)
{
    if (bad_geometry(height, width, bpl))
        return -1;
    if (height == 0 || width == 0)
        return 0;
    boost::shared_ptr<stt_image> work_holder;
    stt_image* work = vek_alloc_image(work_holder, height, width, bpl, resolution);
    if (!work)
        return -1;
    std::memcpy(work->data, bitmap, size_t(height) * bpl);
    boost::shared_ptr<common::BasicImage> mask;
    try {
        mask = common::create_speckled_region_mask_with_subsampling(bitmap, width, height, bpl, density, 65, 65);
    } catch (...) {
        return -1; // the image library throws its allocation failure as a text
    }
    const int bytes = (width + 7) / 8;
    for (int y = 0; y < height; ++y) {
        const uint8_t* m = mask->get_nth_line(y);
        uint8_t* r = work->data + size_t(y) * bpl;
        for (int i = 0; i < bytes; ++i)
            r[i] &= m[i];
    }
    if (sp_boxes(nullptr, limit, 0, work) < 0)
        return -1;
    for (int y = 0; y < height; ++y) {
        const uint8_t* m = mask->get_nth_line(y);
        const uint8_t* r = work->data + size_t(y) * bpl;
        uint8_t* s = bitmap + size_t(y) * bpl;
        for (int i = 0; i < bytes; ++i)
            s[i] = uint8_t((s[i] & ~m[i]) | (r[i] & m[i]));
    }
    return 0;
}
