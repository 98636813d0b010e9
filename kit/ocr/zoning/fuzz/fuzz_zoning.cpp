// Random pages, zone sets and user zones through zoning and the reading order.
//
// The input drives three things in turn: a small page of random blocks of ink zoned through the
// engine's interface (whole page or a rectangle), user zones with arbitrary sides added, sorted,
// turned and read back through the interface, and a set of closed rectilinear zones on a random
// bitmap put through the zone list services, the side filter, the cuts and the reading order.
// The input is read in order, never twice in one call's arguments (whose order compilers choose).
#include "alloc/alloc_hooks.h"
#include "quneocr.h"
#include "zn_extract.h"
#include "zn_order.h"
#include "zn_records.h"
#include "zn_zones.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" {
int vek_set_gr_filter(stt_infos* env, uint64_t value);
int vek_set_halftone(stt_infos* env, uint64_t value);
int vek_set_zone_sides_sort(stt_infos* env, uint16_t zone);
int vek_rotate_zones(stt_infos* env, uint64_t orientation);
}

namespace {

constexpr int MIN_SIDE = 16, PAGE_STEPS = 15, PAGE_STEP = 16; // pages of 16 to 256 pixels a side
constexpr int MAX_BLOCKS = 24, MAX_USER_ZONES = 6, MAX_USER_SIDES = 10, MAX_ZONES = 8;
constexpr int RESOLUTIONS[] = {150, 200, 300, 400};

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    int below(int n) { return n > 0 ? byte() % n : 0; }
    int word()
    {
        const int low = byte();
        return low | int(byte()) << 8;
    }
    bool empty() const { return at_ >= size_; }

private:
    const uint8_t* data_;
    size_t size_, at_ = 0;
};

struct Page {
    int width = 0, height = 0, bpl = 0;
    std::vector<uint8_t> bits;
    void set(int x, int y)
    {
        if (x >= 0 && y >= 0 && x < width && y < height)
            bits[size_t(y) * bpl + x / 8] |= uint8_t(0x80 >> (x % 8));
    }
};

// Blocks of ink: solid bars, hollow frames, and rows of small letter-like marks.
Page random_page(Reader& in)
{
    Page p;
    p.width = MIN_SIDE + PAGE_STEP * in.below(PAGE_STEPS);
    p.height = MIN_SIDE + PAGE_STEP * in.below(PAGE_STEPS);
    p.bpl = (p.width + 31) / 32 * 4;
    p.bits.assign(size_t(p.bpl) * p.height, 0);
    const int blocks = in.below(MAX_BLOCKS);
    for (int b = 0; b < blocks; ++b) {
        const int kind = in.below(3), x0 = in.below(p.width), y0 = in.below(p.height);
        const int w = 1 + in.below(p.width / 2), h = 1 + in.below(p.height / 2);
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) {
                const bool edge = x == x0 || y == y0 || x == x0 + w - 1 || y == y0 + h - 1;
                const bool mark = (x - x0) % 6 < 4 && (y - y0) % 10 < 7;
                if (kind == 0 || (kind == 1 && edge) || (kind == 2 && mark))
                    p.set(x, y);
            }
    }
    return p;
}

struct EnvDeleter {
    void operator()(stt_infos* env) const { vekD_destroy_vek(env); }
};

void read_zones_back(stt_infos* env)
{
    uint16_t count = 0;
    if (vek_get_nb_zones(env, &count) != 0)
        return;
    for (uint16_t z = 0; z < count; ++z) {
        uint16_t x0, x1, y0, y1, order, sides, y, s0, s1;
        uint64_t type;
        vek_get_zone(env, z, &x0, &x1, &y0, &y1, &order, &sides, &type);
        int guard = 4 * int(sides) + 4;
        for (int r = vek_get_first_side(env, z, &y, &s0, &s1); r == 0 && guard-- > 0;
             r = vek_get_next_side(env, z, &y, &s0, &s1))
            ;
    }
}

// The page through the engine, then user zones on the same environment.
void through_the_interface(Reader& in, Page& page)
{
    std::unique_ptr<stt_infos, EnvDeleter> env(vekD_create_vek(nullptr, nullptr));
    if (!env)
        return;
    vek_set_image(env.get(), page.bits.data(), uint64_t(page.width), uint64_t(page.height), uint64_t(page.bpl));
    vek_set_resolution(env.get(), uint64_t(RESOLUTIONS[in.below(4)]));
    vek_set_gr_filter(env.get(), in.below(2));
    vek_set_halftone(env.get(), 0);
    if (in.below(2)) {
        vekZones(env.get());
    } else {
        const int x0 = in.below(page.width), y0 = in.below(page.height);
        const int x1 = x0 + 1 + in.below(page.width), y1 = y0 + 1 + in.below(page.height);
        vekZonesRect(env.get(), uint64_t(x0), uint64_t(x1), uint64_t(y0), uint64_t(y1));
    }
    read_zones_back(env.get());

    const int zones = in.below(MAX_USER_ZONES);
    for (int z = 0; z < zones; ++z) {
        uint16_t index = 0;
        const int type = in.below(4), order = in.word();
        if (vek_set_add_zone(env.get(), uint64_t(type), uint64_t(order), &index) != 0)
            continue;
        const int sides = in.below(MAX_USER_SIDES);
        for (int s = 0; s < sides; ++s) {
            const int y = in.word() % (2 * page.height + 1), x0 = in.word() % (2 * page.width + 1),
                      x1 = in.word() % (2 * page.width + 1);
            vek_set_add_side(env.get(), index, uint64_t(y), uint64_t(x0), uint64_t(x1));
        }
        if (in.below(2))
            vek_set_zone_sides_sort(env.get(), index);
    }
    vek_rotate_zones(env.get(), uint64_t(in.below(5)));
    read_zones_back(env.get());
    if (in.below(2))
        vek_set_clear_one_zone(env.get(), uint16_t(in.below(zones + 1)));
    read_zones_back(env.get());
}

// A closed rectilinear outline inside the page: a rectangle with steps cut into its corners.
void add_outline(Reader& in, const Page& page, ZoneList& zones, SideList& sides)
{
    int z = -1;
    if (vek_zn_zone_add(nullptr, &zones, in.below(3), zones.count, &z) != 0)
        return;
    const int x0 = in.below(page.width - 2), y0 = in.below(page.height - 2);
    const int x1 = x0 + 2 + in.below(page.width - x0 - 1), y1 = y0 + 2 + in.below(page.height - y0 - 1);
    const int xm = x0 + 1 + in.below(x1 - x0 - 1), ym = y0 + 1 + in.below(y1 - y0 - 1);
    switch (in.below(3)) {
    case 0: // rectangle
        zn_zone_add_one_side(zones[z], sides, y0, x0, x1);
        zn_zone_add_one_side(zones[z], sides, y1, x1, x0);
        break;
    case 1: // the top right corner cut away
        zn_zone_add_one_side(zones[z], sides, y0, x0, xm);
        zn_zone_add_one_side(zones[z], sides, ym, xm, x1);
        zn_zone_add_one_side(zones[z], sides, y1, x1, x0);
        break;
    default: // the bottom left corner cut away
        zn_zone_add_one_side(zones[z], sides, y0, x0, x1);
        zn_zone_add_one_side(zones[z], sides, y1, x1, xm);
        zn_zone_add_one_side(zones[z], sides, ym, xm, x0);
        break;
    }
    zn_zone_sort_sides(zones[z], sides);
}

void through_the_lists(Reader& in, Page& page)
{
    if (page.width < 4 || page.height < 4)
        return;
    ZoneList zones;
    SideList sides;
    GShapeList shapes;
    const int count = 1 + in.below(MAX_ZONES);
    for (int k = 0; k < count; ++k)
        add_outline(in, page, zones, sides);
    // Now and then a side link is bent into a loop that misses the first side.
    if (in.below(4) == 0 && sides.count > 2) {
        const int s = in.below(sides.slots()), t = in.below(sides.slots());
        if (sides.live(s) && sides.live(t))
            sides[s].next_in_zone = t;
    }
    try {
        for (int z : zn::members(zones)) {
            std::vector<int> chain = zn_zone_chain(zones[z], sides);
            (void)chain;
            int a = -1, b = -1;
            zn_zone_sides_follow(zones[z], sides, false, &a, &b);
            zn_zone_null_or_overlapping_sides(zones[z], sides, false, &a, &b);
        }
        check_sides_of_all_zones_follow_each_others_properly(zones, sides, false);
        cut_zones_with_ovelapping_sides(zones, sides, nullptr, nullptr, nullptr, nullptr, false);
        for (int z : zn::members(zones)) {
            int rows = 0, size = 0;
            free_with_hook(vek_zn_extract_1zone(nullptr, in.below(2), zones, z, sides, page.bits.data(), page.height,
                                                page.bpl, &rows, &size));
        }
        vek_zn_zones_ext2in(nullptr, &zones, &sides, 300, RESOLUTIONS[in.below(4)]);
        vek_zn_zones_rotate(nullptr, in.below(4), zones, sides, page.height, page.width);
        vek_zn_zones_rotate(nullptr, (4 - in.below(4)) % 4, zones, sides, page.height, page.width);
        vek_zn_order_zones(zones, sides, shapes, page.bits.data(), page.height, page.width, page.bpl, 300,
                           in.below(2), 0, 0);
    } catch (const std::exception&) {
        // Running out of memory is the only failure the services throw.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in(data, size);
    Page page = random_page(in);
    through_the_interface(in, page);
    through_the_lists(in, page);
    return 0;
}
