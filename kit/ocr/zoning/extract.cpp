// Zone extraction: the pixels of zones cut out of a 1-bit page along their polygons (even-odd
// spans of the sorted sides, row by row): one zone into its own bitmap, all graphic zones into one
// bitmap, all zones of a type into a page-sized bitmap or mask. Buffers come from the module's
// allocation hooks; the caller frees them.
#include "zn_extract.h"

#include "alloc/alloc_hooks.h"
#include "gr_internal.h"
#include "zn_codes.h"
#include "zn_zones.h"

#include <cstring>

namespace {

constexpr uint8_t ALL_SET = 0xFF;

// The even-odd spans of each row of a zone, from its sides in (row, smaller x) order.
class Spans {
public:
    Spans(const stt_zone& zone, const SideList& sides)
    {
        for (int s : zn_zone_chain(zone, sides))
            sides_.push_back({sides[s].y, std::min(sides[s].x0, sides[s].x1), std::max(sides[s].x0, sides[s].x1)});
        std::stable_sort(sides_.begin(), sides_.end(), [](const Edge& a, const Edge& b) { return a.y < b.y; });
    }
    // The spans of row y (rows must be asked in increasing order).
    const std::vector<int>& row(int y)
    {
        bool changed = false;
        while (next_ < sides_.size() && sides_[next_].y <= y) {
            bounds_.push_back(sides_[next_].lo);
            bounds_.push_back(sides_[next_].hi);
            ++next_;
            changed = true;
        }
        if (changed) {
            std::sort(bounds_.begin(), bounds_.end());
            std::vector<int> kept;
            for (size_t i = 0; i < bounds_.size();) {
                size_t j = i;
                while (j < bounds_.size() && bounds_[j] == bounds_[i])
                    ++j;
                if ((j - i) % 2 == 1)
                    kept.push_back(bounds_[i]);
                i = j;
            }
            bounds_.swap(kept);
        }
        return bounds_;
    }

private:
    struct Edge {
        int y, lo, hi;
    };
    std::vector<Edge> sides_;
    size_t next_ = 0;
    std::vector<int> bounds_;
};

int row_size(int X0, int X1) { return ((X1 - 1) / 8 - X0 / 8 + 4) / 4 * 4; }

} // namespace

int vek_zn_extract_one(const VekError* e, int invert, stt_zone& zone, SideList& sides, const uint8_t* page, int height,
                       int bpl, int X0, int X1, int Y0, uint8_t* out, int out_rows)
{
    if (zone.nb_sides <= 0 || !sides.live(zone.first_side))
        return zn::no_memory(e);
    try {
        zn_zone_sort_sides(zone, sides);
    } catch (const std::exception&) {
        return zn::fail(e, zn::CODE_SIDES_SORT);
    }
    const int S = row_size(X0, X1), base = 8 * (X0 / 8), page_pixels = 8 * bpl;
    Spans spans(zone, sides);
    for (int t = zone.rect.y0; t < zone.rect.y1; ++t) {
        const std::vector<int>& b = spans.row(t);
        if (t < 0 || (height > 0 && t >= height) || t - Y0 < 0 || t - Y0 >= out_rows)
            continue;
        const uint8_t* src = page + size_t(t) * bpl;
        uint8_t* dst = out + size_t(t - Y0) * S;
        for (size_t i = 0; i + 1 < b.size(); i += 2) {
            const int a = std::max({b[i], 0, base}), z = std::min({b[i + 1], page_pixels, base + 8 * S});
            for (int x = a; x < z; ++x) {
                const bool black = gr::pixel(src, x) != (invert != 0);
                if (black)
                    gr::set_pixel(dst, x - base);
                else
                    gr::clear_pixel(dst, x - base);
            }
        }
    }
    return 0;
}

uint8_t* vek_zn_extract_1zone(const VekError* e, int invert, ZoneList& zones, int z, SideList& sides,
                              const uint8_t* page, int height, int bpl, int* out_rows, int* out_size)
{
    if (!zones.live(z))
        return nullptr;
    stt_zone& Z = zones[z];
    if (Z.nb_sides > 0 && sides.live(Z.first_side)) {
        try {
            zn_zone_sort_sides(Z, sides);
        } catch (const std::exception&) {
            zn::fail(e, zn::CODE_SIDES_SORT);
            return nullptr;
        }
    }
    const int rows = Z.rect.y1 - Z.rect.y0, S = row_size(Z.rect.x0, Z.rect.x1);
    const int64_t size = int64_t(rows + 1) * S;
    auto* buffer = rows > 0 && S > 0 ? static_cast<uint8_t*>(malloc_with_hook(uint64_t(size))) : nullptr;
    if (!buffer) {
        zn::no_memory(e);
        return nullptr;
    }
    std::memset(buffer, 0, size_t(rows) * size_t(S));
    if (vek_zn_extract_one(e, invert, Z, sides, page, height, bpl, Z.rect.x0, Z.rect.x1, Z.rect.y0, buffer, rows) < 0) {
        free_with_hook(buffer);
        return nullptr;
    }
    *out_rows = rows;
    *out_size = S;
    return buffer;
}

int vek_zn_extract_zone(const VekError* e, int invert, stt_zone& zone, SideList& sides, const uint8_t* page,
                        int height, int bpl, std::vector<uint8_t>& out, int* out_rows, int* out_size)
{
    if (zone.nb_sides > 0 && sides.live(zone.first_side)) {
        try {
            zn_zone_sort_sides(zone, sides);
        } catch (const std::exception&) {
            return zn::fail(e, zn::CODE_SIDES_SORT);
        }
    }
    const int rows = zone.rect.y1 - zone.rect.y0, S = row_size(zone.rect.x0, zone.rect.x1);
    if (rows <= 0 || S <= 0)
        return zn::no_memory(e);
    try {
        out.resize(size_t(rows + 1) * size_t(S));
    } catch (const std::bad_alloc&) {
        return zn::no_memory(e);
    }
    std::memset(out.data(), 0, size_t(rows) * size_t(S));
    if (vek_zn_extract_one(e, invert, zone, sides, page, height, bpl, zone.rect.x0, zone.rect.x1, zone.rect.y0,
                           out.data(), rows) < 0)
        return -1;
    *out_rows = rows;
    *out_size = S;
    return 0;
}

uint8_t* vek_zn_extract_graphic(const VekError* e, int invert, ZoneList& zones, SideList& sides, const uint8_t* page,
                                int height, int bpl, int* out_rows, int* out_size)
{
    int x0 = 8 * bpl, x1 = 0, y0 = height, y1 = 0;
    for (int z : zn::members(zones))
        if (zones[z].type == ZONE_GRAPHIC) {
            const vek_rect& r = zones[z].rect;
            x0 = std::min<int>(x0, r.x0), x1 = std::max<int>(x1, r.x1), y0 = std::min<int>(y0, r.y0),
            y1 = std::max<int>(y1, r.y1);
        }
    if (y1 < y0 || x1 < x0) {
        *out_rows = *out_size = 0;
        return nullptr;
    }
    const int rows = y1 - y0, S = row_size(x0, x1);
    auto* buffer = rows > 0 && S > 0 ? static_cast<uint8_t*>(malloc_with_hook(uint64_t(rows) * uint64_t(S))) : nullptr;
    if (!buffer) {
        zn::no_memory(e);
        return nullptr;
    }
    std::memset(buffer, invert ? ALL_SET : 0, size_t(rows) * size_t(S));
    for (int z : zn::members(zones))
        if (zones[z].type == ZONE_GRAPHIC &&
            vek_zn_extract_one(e, invert, zones[z], sides, page, height, bpl, x0, x1, y0, buffer, rows) < 0) {
            free_with_hook(buffer);
            return nullptr;
        }
    *out_rows = rows;
    *out_size = S;
    return buffer;
}

uint8_t* vek_zn_xtract_image_zonetype(const VekError* e, int invert, int type, ZoneList& zones, SideList& sides,
                                      const uint8_t* page, int height, int bpl)
{
    const int64_t size = int64_t(height) * bpl;
    auto* buffer = size > 0 ? static_cast<uint8_t*>(malloc_with_hook(uint64_t(size))) : nullptr;
    if (!buffer) {
        zn::no_memory(e);
        return nullptr;
    }
    std::memset(buffer, invert ? ALL_SET : 0, size_t(size));
    for (int z : zn::members(zones))
        if (zones[z].type == type &&
            vek_zn_extract_one(e, invert, zones[z], sides, page, height, bpl, 0, 8 * bpl, 0, buffer, height) < 0) {
            free_with_hook(buffer);
            return nullptr;
        }
    return buffer;
}

int vek_zn_mask_create(const VekError* e, int type, int height, int, int bpl, ZoneList& zones, SideList& sides,
                       uint8_t** out)
{
    *out = nullptr;
    const int64_t size = int64_t(height) * bpl;
    auto* mask = size > 0 ? static_cast<uint8_t*>(malloc_with_hook(uint64_t(size))) : nullptr;
    if (!mask)
        return -1;
    std::memset(mask, 0, size_t(size));
    for (int z : zn::members(zones)) {
        stt_zone& Z = zones[z];
        if (Z.type != type)
            continue;
        try {
            zn_zone_sort_sides(Z, sides);
        } catch (const std::exception&) {
            free_with_hook(mask);
            return zn::fail(e, zn::CODE_SIDES_SORT);
        }
        Spans spans(Z, sides);
        for (int t = Z.rect.y0; t < Z.rect.y1; ++t) {
            const std::vector<int>& b = spans.row(t);
            if (t < 0 || t >= height)
                continue;
            for (size_t i = 0; i + 1 < b.size(); i += 2)
                gr::fill_span(mask + size_t(t) * bpl, std::max(0, b[i]), std::min(8 * bpl, b[i + 1]), true);
        }
    }
    *out = mask;
    return 0;
}
