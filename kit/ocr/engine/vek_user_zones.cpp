// The caller's own layout: zones with their outlines, lines with their boxes, graphic
// shapes; the same functions read back the layout that zoning produced. Coordinates are the
// caller's input pixels.
#include "quneocr.h"
#include "vek_env.h"
#include "vek_export.h"
#include "vek_stages.h"
#include "zn_records.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

namespace {

int refuse(const stt_infos* env, const char* text)
{
    vek_fail(env, vek::CODE_INVALID_PARAMETERS, text);
    return -3;
}

int failed(const stt_infos* env, int code)
{
    errorpath(env->err(), vek::OWNER_API, vek::SEV_ERROR, code);
    return -1;
}

// Every layout function needs the zone, side and graphic-shape lists.
bool layouts(const stt_infos* env) { return env->zones && env->sides && env->gshapes; }

} // namespace

#define LAYOUT_OR(code)         \
    if (!env)                   \
        return -3;              \
    if (!layouts(env))          \
        return failed(env, code);

VEK_EXPORT int vek_get_nb_zones(stt_infos* env, uint16_t* count)
{
    LAYOUT_OR(0x40A)
    if (!count)
        return refuse(env, "Invalid parameters.");
    *count = uint16_t(env->zones->count);
    return 0;
}

VEK_EXPORT int vek_get_zone(stt_infos* env, uint16_t zone, uint16_t* x0, uint16_t* x1, uint16_t* y0, uint16_t* y1,
                            uint16_t* order, uint16_t* sides, uint64_t* type)
{
    LAYOUT_OR(0x401)
    const char* names[] = {"Invalid parameters: x0.", "Invalid parameters: x1.", "Invalid parameters: y0.",
                           "Invalid parameters: y1.", "Invalid parameters: order.", "Invalid parameters: number of sides."};
    uint16_t* outs[] = {x0, x1, y0, y1, order, sides};
    for (int i = 0; i < 6; ++i)
        if (!outs[i])
            return refuse(env, names[i]);
    if (!type)
        return refuse(env, "Invalid parameters: type.");
    int v[7];
    if (vek_zn_zone_get(env->zones.get(), zone, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]) != 0)
        return failed(env, 0x401);
    for (int i = 0; i < 6; ++i)
        *outs[i] = uint16_t(v[i]);
    *type = uint64_t(v[6]);
    return 0;
}

namespace {
int side(stt_infos* env, uint16_t zone, uint16_t* y, uint16_t* x0, uint16_t* x1, bool first)
{
    if (!y)
        return refuse(env, "Invalid parameters: y.");
    if (!x0)
        return refuse(env, "Invalid parameters: x0.");
    if (!x1)
        return refuse(env, "Invalid parameters: x1.");
    int vy, vx0, vx1;
    int r = first ? vek_zn_sides_get_first(env->zones.get(), env->sides.get(), zone, &vy, &vx0, &vx1)
                  : vek_zn_sides_get_next(env->zones.get(), env->sides.get(), zone, &vy, &vx0, &vx1);
    if (r != 0)
        return failed(env, 0x402);
    *y = uint16_t(vy);
    *x0 = uint16_t(vx0);
    *x1 = uint16_t(vx1);
    return 0;
}
} // namespace

VEK_EXPORT int vek_get_first_side(stt_infos* env, uint16_t zone, uint16_t* y, uint16_t* x0, uint16_t* x1)
{
    LAYOUT_OR(0x402)
    return side(env, zone, y, x0, x1, true);
}

VEK_EXPORT int vek_get_next_side(stt_infos* env, uint16_t zone, uint16_t* y, uint16_t* x0, uint16_t* x1)
{
    LAYOUT_OR(0x402)
    return side(env, zone, y, x0, x1, false);
}

VEK_EXPORT int vek_set_add_zone(stt_infos* env, uint64_t type, uint64_t order, uint16_t* index)
{
    LAYOUT_OR(0x401)
    if (!index)
        return refuse(env, "Invalid parameters: zone.");
    if (type >= 4)
        return refuse(env, "Invalid parameters: type.");
    int z;
    if (order > 32767 || vek_zn_zone_add(env->err(), env->zones.get(), int(type), int(order), &z) != 0)
        return failed(env, 0x401);
    *index = uint16_t(z);
    return 0;
}

VEK_EXPORT int vek_set_order_zone(stt_infos* env, uint16_t zone, uint64_t order)
{
    LAYOUT_OR(0x406)
    if (order > 32767 || vek_zn_zone_set_order(env->zones.get(), zone, int(order)) != 0)
        return failed(env, 0x406);
    return 0;
}

VEK_EXPORT int vek_set_typeocr_zone(stt_infos* env, uint16_t zone, uint64_t type)
{
    LAYOUT_OR(0x406)
    if (type > 32767 || vek_zn_zone_set_typeocr(env->zones.get(), zone, int(type)) != 0)
        return failed(env, 0x406);
    return 0;
}

VEK_EXPORT int vek_set_add_side(stt_infos* env, uint16_t zone, uint64_t y, uint64_t x0, uint64_t x1)
{
    LAYOUT_OR(0x402)
    if (y > 32767 || x0 > 32767 || x1 > 32767 ||
        vek_zn_sides_add_one(env->zones.get(), env->sides.get(), zone, int(y), int(x0), int(x1)) < 0)
        return failed(env, 0x402);
    return 0;
}

VEK_EXPORT int vek_set_zone_sides_sort(stt_infos* env, uint16_t zone)
{
    LAYOUT_OR(0x415)
    const auto& st = vek_stages();
    if (!st.vek_zn_zone_sides_sort || st.vek_zn_zone_sides_sort(env->err(), zone, env->zones.get(), env->sides.get()) != 0)
        return failed(env, 0x415);
    return 0;
}

VEK_EXPORT int vek_set_clear_one_zone(stt_infos* env, uint16_t zone)
{
    LAYOUT_OR(0x408)
    if (vek_zn_sides_clear_one(env->zones.get(), zone, env->sides.get(), env->cells.get(), env->squares.get(),
                               env->lines.get(), env->boxes.get()) != 0)
        return failed(env, 0x408);
    return 0;
}

VEK_EXPORT int vek_set_clear_all_zones(stt_infos* env)
{
    LAYOUT_OR(0x408)
    if (vek_zn_sides_clear_all(env->zones.get(), env->sides.get(), env->cells.get(), env->squares.get(),
                               env->lines.get(), env->boxes.get()) != 0 ||
        vek_zn_gshapes_clear(env->gshapes.get()) != 0)
        return failed(env, 0x408);
    env->input_lines.clear();
    env->input_boxes.clear();
    return 0;
}

VEK_EXPORT int vek_set_add_line_in_zone(stt_infos* env, uint16_t zone, uint16_t* line)
{
    LAYOUT_OR(0x403)
    if (!line)
        return refuse(env, "Invalid parameters: line.");
    if (!env->lines) {
        try {
            env->lines = std::make_shared<LineList>();
        } catch (...) {
            vek_reset_entries(env);
            vek_fail(env, 55, "Cannot allocate memory. Fail to setup internal objects.");
            return -1;
        }
    }
    int l;
    if (vek_zn_line_add_in_zone(env->err(), env->zones.get(), zone, env->lines.get(), &l) != 0)
        return failed(env, 0x403);
    try {
        env->input_lines.push_back(l);
    } catch (const std::bad_alloc&) {
        env->lines->remove(l);
        vek_fail(env, 55, "Cannot allocate memory. Fail to setup internal objects.");
        return -1;
    }
    *line = uint16_t(l);
    return 0;
}

VEK_EXPORT int vek_set_add_box_in_line(stt_infos* env, uint16_t line, int16_t x0, int16_t x1, int16_t y0, int16_t y1,
                                       uint64_t flag)
{
    LAYOUT_OR(0x404)
    if (flag > 1)
        return -3;
    if (!env->boxes) {
        try {
            env->boxes = std::make_shared<BoxList>();
        } catch (...) {
            return failed(env, 0x404);
        }
    }
    if (vek_zn_box_add_in_line(env->err(), env->lines.get(), line, x0, x1, y0, y1, int(flag), env->boxes.get()) != 0)
        return failed(env, 0x404);
    try {
        env->input_boxes.push_back((*env->lines)[line].last_box);
    } catch (const std::bad_alloc&) {
        return failed(env, 0x404);
    }
    return 0;
}

VEK_EXPORT int vek_rotate_zones(stt_infos* env, uint64_t orientation)
{
    LAYOUT_OR(0x409)
    if (orientation > 3)
        return refuse(env, "Invalid parameters: orientation.");
    if (orientation == 0)
        return 0;
    const auto& st = vek_stages();
    using ZoneTurn = int (*)(const VekError*, ZoneList*, SideList*, int, int);
    using ShapeTurn = int (*)(GShapeList*, int, int);
    ZoneTurn zones = orientation == 1 ? st.vek_zn_zones_rotate_270 : orientation == 2 ? st.vek_zn_zones_rotate_180 : st.vek_zn_zones_rotate_090;
    ShapeTurn shapes = orientation == 1 ? st.vek_zn_gshapes_rotate_270 : orientation == 2 ? st.vek_zn_gshapes_rotate_180 : st.vek_zn_gshapes_rotate_090;
    if (!zones || !shapes || !st.vek_zn_zones_in2ext ||
        zones(env->err(), env->zones.get(), env->sides.get(), env->height, env->width) != 0 ||
        shapes(env->gshapes.get(), env->height, env->width) != 0 ||
        st.vek_zn_zones_in2ext(env->err(), env->zones.get(), env->sides.get(), env->cells.get(), env->squares.get(),
                               env->lines.get(), env->boxes.get(), env->resolution, env->input_resolution) != 0)
        return failed(env, 0x409);
    return 0;
}

VEK_EXPORT int vek_get_nb_gshapes(stt_infos* env, uint16_t* count)
{
    LAYOUT_OR(0x40A)
    if (!count)
        return refuse(env, "Invalid parameters.");
    *count = uint16_t(env->gshapes->count);
    return 0;
}

VEK_EXPORT int vek_get_gshape(stt_infos* env, int32_t index, int32_t* type, int32_t* flag, int32_t* c0, int32_t* c1,
                              int32_t* c2, int32_t* c3, int32_t* c4, int32_t* c5, int32_t* c6, int32_t* c7)
{
    LAYOUT_OR(0x415)
    int32_t* outs[] = {type, flag, c0, c1, c2, c3, c4, c5, c6, c7};
    for (auto* o : outs)
        if (!o)
            return refuse(env, "Invalid parameters.");
    int t, f, c[8];
    if (vek_zn_gshape_get(env->err(), env->gshapes.get(), index, &t, &f, c) != 0)
        return failed(env, 0x415);
    *type = t;
    *flag = f;
    for (int i = 0; i < 8; ++i)
        *outs[2 + i] = c[i];
    return 0;
}

VEK_EXPORT int vek_set_add_gshape(stt_infos* env, int32_t type, int32_t flag, int32_t c0, int32_t c1, int32_t c2,
                                  int32_t c3, int32_t c4, int32_t c5, int32_t c6, int32_t c7)
{
    LAYOUT_OR(0x415)
    if (type != 1 && type != 2)
        return refuse(env, "Invalid parameters: type.");
    if (flag != 0 && flag != 1)
        return refuse(env, "Invalid parameters: is inverted.");
    const int c[8] = {c0, c1, c2, c3, c4, c5, c6, c7};
    if (vek_zn_gshape_add(env->err(), env->gshapes.get(), type, flag, c) != 0)
        return failed(env, 0x415);
    return 0;
}

int vek_user_lines_to_working(stt_infos* env) noexcept
{
    if (!env)
        return -1;
    const int R = env->resolution, E = env->input_resolution;
    LineList* lines = env->lines.get();
    BoxList* boxes = env->boxes.get();
    try {
        if (R > 0 && E > 0 && R != E && lines) {
            // As the zones' sides: working = input x R / E, rounded down.
            auto in = [&](int v) { return int16_t(std::clamp<int64_t>(int64_t(R) * v / E, INT16_MIN, INT16_MAX)); };
            auto unique = [](std::vector<int32_t>& v) {
                std::sort(v.begin(), v.end());
                v.erase(std::unique(v.begin(), v.end()), v.end());
            };
            unique(env->input_boxes);
            std::vector<int32_t> touched = env->input_lines;
            for (int b : env->input_boxes) {
                if (!boxes || !boxes->get(b))
                    continue;
                vek_rect& r = (*boxes)[b].rect;
                r = vek_rect{in(r.x0), in(r.x1), in(r.y0), in(r.y1)};
                touched.push_back((*boxes)[b].line);
            }
            unique(touched);
            // A line's rectangle is its boxes' union and its height its last box's, as when the
            // boxes were added; a line without boxes is scaled as it stands.
            for (int l : touched) {
                if (!lines->get(l))
                    continue;
                line& L = (*lines)[l];
                bool any = false;
                int guard = boxes ? boxes->slots() : 0;
                for (int b = L.first_box; boxes && boxes->get(b) && guard-- > 0; b = (*boxes)[b].next_in_line) {
                    const vek_rect& r = (*boxes)[b].rect;
                    if (!any)
                        L.rect = r;
                    L.rect.x0 = std::min(L.rect.x0, r.x0), L.rect.x1 = std::max(L.rect.x1, r.x1);
                    L.rect.y0 = std::min(L.rect.y0, r.y0), L.rect.y1 = std::max(L.rect.y1, r.y1);
                    L.height = int16_t(r.y1 - r.y0);
                    any = true;
                }
                if (!any) {
                    L.rect = vek_rect{in(L.rect.x0), in(L.rect.x1), in(L.rect.y0), in(L.rect.y1)};
                    L.height = in(L.height);
                }
            }
        }
    } catch (const std::bad_alloc&) {
        return -1;
    }
    env->input_lines.clear();
    env->input_boxes.clear();
    return 0;
}
