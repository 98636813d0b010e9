// Format walkers and section builders: the host and the XML writer read the formatted page
// (sections, columns, typefaces, fonts, colours, paragraphs, styles, tab stops, lists, cell
// styles, graphic shapes, barcodes) through index walks over the environment's formatting
// pools; section detection records sections and columns through the builders. Lengths come
// out in the caller's input pixels unless a value is named unconverted.
#include "vek_env.h"
#include "vek_export.h"
#include "vek_format_records.h"
#include "vek_stages.h"

#include <algorithm>

namespace {

template <class P>
P* pool_of(stt_infos* env, P VekFormatPools::*member)
{
    return env && env->format ? &(env->format.get()->*member) : nullptr;
}

template <class P>
int first_in(stt_infos* env, P VekFormatPools::*member)
{
    P* p = pool_of(env, member);
    return p ? p->first : -3;
}

template <class P>
int next_in(stt_infos* env, P VekFormatPools::*member, int i)
{
    if (!env)
        return -3;
    P* p = pool_of(env, member);
    return p && p->get(i) ? p->next(i) : -1;
}

// A field of a live element (-1 for none, -3 without environment).
template <class P, class F>
int value_of(stt_infos* env, P VekFormatPools::*member, int i, F field)
{
    if (!env)
        return -3;
    P* p = pool_of(env, member);
    auto* e = p ? p->get(i) : nullptr;
    return e ? int(field(*e)) : -1;
}

// A field of a live element into *out: 0, -1 (no element or no out), -3 without environment.
template <class P, class V, class F>
int out_of(stt_infos* env, P VekFormatPools::*member, int i, V* out, F field)
{
    if (!env)
        return -3;
    P* p = pool_of(env, member);
    auto* e = p ? p->get(i) : nullptr;
    if (!e || !out)
        return -1;
    *out = V(field(*e));
    return 0;
}

// The same over one of the environment's page lists.
template <class L, class V, class F>
int list_out(stt_infos* env, const std::shared_ptr<L> stt_infos::*member, int i, V* out, F field)
{
    if (!env)
        return -3;
    auto* e = env->*member ? (env->*member)->get(i) : nullptr;
    if (!e || !out)
        return -1;
    *out = V(field(*e));
    return 0;
}

template <class L, class F>
int list_value(stt_infos* env, const std::shared_ptr<L> stt_infos::*member, int i, F field)
{
    int v = 0;
    const int status = list_out(env, member, i, &v, field);
    return status == 0 ? v : status;
}

// Working to input pixels.
int down(const stt_infos* env, int v)
{
    return env->resolution ? int(int64_t(v) * env->input_resolution / env->resolution) : v;
}
int up(const stt_infos* env, int v)
{
    if (!env->resolution)
        return v;
    const int64_t n = int64_t(v) * env->input_resolution;
    return int(n >= 0 ? (n + env->resolution - 1) / env->resolution : n / env->resolution);
}

int rect_to(const stt_infos* env, const vek_rect& r, int* x0, int* x1, int* y0, int* y1, bool checked)
{
    if (!x0 || !x1 || !y0 || !y1)
        return -1;
    if (checked && !r.valid())
        return -1;
    *x0 = down(env, r.x0);
    *x1 = up(env, r.x1);
    *y0 = down(env, r.y0);
    *y1 = up(env, r.y1);
    return 0;
}

template <class P>
int rect_of(stt_infos* env, P VekFormatPools::*member, int i, int* x0, int* x1, int* y0, int* y1, bool checked = true)
{
    if (!env)
        return -3;
    P* p = pool_of(env, member);
    auto* e = p ? p->get(i) : nullptr;
    return e ? rect_to(env, e->rect, x0, x1, y0, y1, checked) : -1;
}

// A zone's new rectangle: its rectangle moved edge by edge by the formatter's correction.
bool new_rect(const stt_zone& z, vek_rect& r)
{
    r.x0 = int16_t(z.rect.x0 + z.new_delta[0]);
    r.x1 = int16_t(z.rect.x1 + z.new_delta[1]);
    r.y0 = int16_t(z.rect.y0 + z.new_delta[2]);
    r.y1 = int16_t(z.rect.y1 + z.new_delta[3]);
    return r.valid();
}

// Smallest (or largest) new edge over the zone chain.
int margin(stt_infos* env, int* out, int16_t vek_rect::*edge, bool largest, int pageSize)
{
    if (!env)
        return -3;
    if (!out)
        return -1;
    int best = 0;
    bool any = false;
    if (env->zones)
        for (int z = env->zones->first; z != -1; z = env->zones->next(z)) {
            vek_rect r;
            new_rect((*env->zones)[z], r);
            const int v = r.*edge;
            best = !any ? (largest ? std::max(0, v) : v) : largest ? std::max(best, v) : std::min(best, v);
            any = true;
        }
    *out = down(env, largest ? pageSize - best : best);
    return 0;
}

using Z = stt_zone;

} // namespace

// ---- Page margins ---------------------------------------------------------------------------

VEK_EXPORT int vek_get_page_margin_top(stt_infos* env, int* out) { return margin(env, out, &vek_rect::y0, false, 0); }
VEK_EXPORT int vek_get_page_margin_left(stt_infos* env, int* out) { return margin(env, out, &vek_rect::x0, false, 0); }
VEK_EXPORT int vek_get_page_margin_bottom(stt_infos* env, int* out)
{
    return margin(env, out, &vek_rect::y1, true, env ? env->height : 0);
}
VEK_EXPORT int vek_get_page_margin_right(stt_infos* env, int* out)
{
    return margin(env, out, &vek_rect::x1, true, env ? env->width : 0);
}

// ---- Sections and columns -----------------------------------------------------------------

VEK_EXPORT int vek_get_section_first(stt_infos* env) { return first_in(env, &VekFormatPools::sections); }
VEK_EXPORT int vek_get_section_next(stt_infos* env, int s) { return next_in(env, &VekFormatPools::sections, s); }
VEK_EXPORT int vek_get_section_ncolumns(stt_infos* env, int s, int* out)
{
    return out_of(env, &VekFormatPools::sections, s, out, [](const section& e) { return e.nb_columns; });
}
VEK_EXPORT int vek_get_section_line_between(stt_infos* env, int s, int* out)
{
    return out_of(env, &VekFormatPools::sections, s, out, [](const section& e) { return e.line_between; });
}
VEK_EXPORT int vek_get_section_coordinates(stt_infos* env, int s, int* x0, int* x1, int* y0, int* y1)
{
    return rect_of(env, &VekFormatPools::sections, s, x0, x1, y0, y1, false);
}
VEK_EXPORT int vek_get_section_first_column(stt_infos* env, int s)
{
    return value_of(env, &VekFormatPools::sections, s, [](const section& e) { return e.first_column; });
}
VEK_EXPORT int vek_get_section_first_zone(stt_infos* env, int s)
{
    return value_of(env, &VekFormatPools::sections, s, [](const section& e) { return e.first_zone; });
}
VEK_EXPORT int vek_get_column_next_in_section(stt_infos* env, int c)
{
    return value_of(env, &VekFormatPools::columns, c, [](const column& e) { return e.next_in_section; });
}
VEK_EXPORT int vek_get_column_coordinates(stt_infos* env, int c, int* x0, int* x1, int* y0, int* y1)
{
    return rect_of(env, &VekFormatPools::columns, c, x0, x1, y0, y1);
}
VEK_EXPORT int vek_get_column_first_zone(stt_infos* env, int c)
{
    return value_of(env, &VekFormatPools::columns, c, [](const column& e) { return e.first_zone; });
}
VEK_EXPORT int vek_get_zone_next_in_section(stt_infos* env, int z)
{
    return list_value(env, &stt_infos::zones, z, [](const Z& e) { return e.next_in_section; });
}
VEK_EXPORT int vek_get_zone_next_in_column(stt_infos* env, int z)
{
    return list_value(env, &stt_infos::zones, z, [](const Z& e) { return e.next_in_column; });
}

// ---- Zone formatting values ----------------------------------------------------------------

namespace {
int zone_new_coordinates(stt_infos* env, int z, int* x0, int* x1, int* y0, int* y1, bool convert)
{
    if (!env)
        return -3;
    const stt_zone* e = env->zones ? env->zones->get(z) : nullptr;
    if (!e || !x0 || !x1 || !y0 || !y1)
        return -1;
    vek_rect r;
    if (!new_rect(*e, r))
        return -1;
    if (convert)
        return rect_to(env, r, x0, x1, y0, y1, true);
    *x0 = r.x0, *x1 = r.x1, *y0 = r.y0, *y1 = r.y1;
    return 0;
}
} // namespace

VEK_EXPORT int vek_get_zone_new_coordinates(stt_infos* env, int z, int* x0, int* x1, int* y0, int* y1)
{
    return zone_new_coordinates(env, z, x0, x1, y0, y1, true);
}
int vek_get_zone_new_coordinates_i(stt_infos* env, int z, int* x0, int* x1, int* y0, int* y1)
{
    return zone_new_coordinates(env, z, x0, x1, y0, y1, false);
}
VEK_EXPORT int vek_get_zone_text_distances(stt_infos* env, int z, int* x0, int* x1, int* y0, int* y1)
{
    if (!env)
        return -3;
    const stt_zone* e = env->zones ? env->zones->get(z) : nullptr;
    if (!e || !x0 || !x1 || !y0 || !y1)
        return -1;
    *x0 = down(env, e->text_distance[0]);
    *x1 = down(env, e->text_distance[1]);
    *y0 = down(env, e->text_distance[2]);
    *y1 = down(env, e->text_distance[3]);
    return 0;
}
int vek_get_zone_rect_overlap(stt_infos* env, int z, int* out)
{
    return list_out(env, &stt_infos::zones, z, out, [](const Z& e) { return e.rect_overlap; });
}
VEK_EXPORT int vek_get_zone_first_fparag(stt_infos* env, int z)
{
    return list_value(env, &stt_infos::zones, z, [](const Z& e) { return e.first_fparag; });
}

// ---- Typefaces and glyphs ------------------------------------------------------------------

VEK_EXPORT int vek_get_typeface_first(stt_infos* env) { return first_in(env, &VekFormatPools::typefaces); }
VEK_EXPORT int vek_get_typeface_next(stt_infos* env, int t) { return next_in(env, &VekFormatPools::typefaces, t); }
namespace {
const char* typeface_name(stt_infos* env, int t, bool family)
{
    TypefacePool* p = pool_of(env, &VekFormatPools::typefaces);
    stt_typeface* e = p ? p->get(t) : nullptr;
    if (!e)
        return nullptr;
    char* name = family ? e->family_name : e->font_name;
    name[sizeof e->family_name - 1] = 0; // always a terminated text
    return name;
}
} // namespace
VEK_EXPORT const char* vek_get_typeface_family_name(stt_infos* env, int t) { return typeface_name(env, t, true); }
VEK_EXPORT const char* vek_get_typeface_font_name(stt_infos* env, int t) { return typeface_name(env, t, false); }
VEK_EXPORT int vek_get_typeface_family_type(stt_infos* env, int t, int* out)
{
    return out_of(env, &VekFormatPools::typefaces, t, out, [](const stt_typeface& e) { return e.family_type; });
}
VEK_EXPORT int vek_get_typeface_weight(stt_infos* env, int t, int* out)
{
    return out_of(env, &VekFormatPools::typefaces, t, out, [](const stt_typeface& e) { return e.weight; });
}
VEK_EXPORT int vek_get_typeface_style(stt_infos* env, int t, int* out)
{
    return out_of(env, &VekFormatPools::typefaces, t, out, [](const stt_typeface& e) { return e.style; });
}
VEK_EXPORT int vek_get_typeface_asian(stt_infos* env, int t, int* out)
{
    return out_of(env, &VekFormatPools::typefaces, t, out, [](const stt_typeface& e) { return e.asian; });
}
VEK_EXPORT int vek_get_typeface_first_glyph(stt_infos* env, int t)
{
    return value_of(env, &VekFormatPools::typefaces, t, [](const stt_typeface& e) { return e.first_glyph; });
}
VEK_EXPORT int vek_get_glyph_next_in_typeface(stt_infos* env, int g)
{
    return value_of(env, &VekFormatPools::glyphs, g, [](const stt_glyph& e) { return e.next_in_typeface; });
}
VEK_EXPORT int vek_get_glyph_unicode(stt_infos* env, int g, uint16_t* out)
{
    return out_of(env, &VekFormatPools::glyphs, g, out, [](const stt_glyph& e) { return e.unicode; });
}

// ---- Fonts and colours ----------------------------------------------------------------------

VEK_EXPORT int vek_get_font_first(stt_infos* env) { return first_in(env, &VekFormatPools::fonts); }
VEK_EXPORT int vek_get_font_next(stt_infos* env, int f) { return next_in(env, &VekFormatPools::fonts, f); }
VEK_EXPORT int vek_get_font_typeface(stt_infos* env, int f, int* out)
{
    return out_of(env, &VekFormatPools::fonts, f, out, [](const stt_font& e) { return e.typeface; });
}
VEK_EXPORT int vek_get_font_size(stt_infos* env, int f, int* out)
{
    return out_of(env, &VekFormatPools::fonts, f, out, [](const stt_font& e) { return e.size; });
}
VEK_EXPORT int vek_get_font_stretch(stt_infos* env, int f, int* out)
{
    return out_of(env, &VekFormatPools::fonts, f, out, [](const stt_font& e) { return e.stretch; });
}
VEK_EXPORT int vek_get_blob_font(stt_infos* env, int b)
{
    return list_value(env, &stt_infos::blobs, b, [](const sblob& e) { return e.font; });
}
VEK_EXPORT int vek_get_color_first(stt_infos* env) { return first_in(env, &VekFormatPools::colors); }
VEK_EXPORT int vek_get_color_next(stt_infos* env, int c) { return next_in(env, &VekFormatPools::colors, c); }
VEK_EXPORT int vek_get_color_rgb(stt_infos* env, int c, uint8_t* red, uint8_t* green, uint8_t* blue)
{
    if (!env)
        return -3;
    ColorPool* p = pool_of(env, &VekFormatPools::colors);
    const stt_color* e = p ? p->get(c) : nullptr;
    if (!e || !red || !green || !blue)
        return -1;
    *red = e->red, *green = e->green, *blue = e->blue;
    return 0;
}
VEK_EXPORT int vek_get_color_type(stt_infos* env, int c, int* out)
{
    return out_of(env, &VekFormatPools::colors, c, out, [](const stt_color& e) { return e.type; });
}
VEK_EXPORT int vek_get_blob_fcolor(stt_infos* env, int b)
{
    return list_value(env, &stt_infos::blobs, b, [](const sblob& e) { return e.fcolor; });
}
VEK_EXPORT int vek_get_blob_bcolor(stt_infos* env, int b)
{
    return list_value(env, &stt_infos::blobs, b, [](const sblob& e) { return e.bcolor; });
}

// ---- Paragraphs -----------------------------------------------------------------------------
// One list-level reader per field serves both paragraph pools.

namespace {
int parag_field(const ParagPool* pool, int p, int32_t stt_parag::*field)
{
    auto* e = pool ? pool->get(p) : nullptr;
    return e ? e->*field : -1;
}
} // namespace

int vek_sg_get_parag_next_in_parent(const ParagPool* pool, int p) { return parag_field(pool, p, &stt_parag::next_in_parent); }
int vek_sg_get_parag_parent(const ParagPool* pool, int p) { return parag_field(pool, p, &stt_parag::parent); }
int vek_sg_get_parag_pstyle(const ParagPool* pool, int p) { return parag_field(pool, p, &stt_parag::pstyle); }
int vek_sg_get_parag_type(const ParagPool* pool, int p, int* out)
{
    auto* e = pool ? pool->get(p) : nullptr;
    if (!e || !out)
        return -1;
    *out = e->type;
    return 0;
}
int vek_sg_get_parag_list(const ParagPool* pool, int p) { return parag_field(pool, p, &stt_parag::list); }
int vek_sg_get_parag_prev_in_list(const ParagPool* pool, int p) { return parag_field(pool, p, &stt_parag::prev_in_list); }
int vek_sg_get_parag_next_in_list(const ParagPool* pool, int p) { return parag_field(pool, p, &stt_parag::next_in_list); }
int vek_sg_get_parag_coordinates(const ParagPool* pool, int p, int* x0, int* x1, int* y0, int* y1)
{
    auto* e = pool ? pool->get(p) : nullptr;
    if (!e || !x0 || !x1 || !y0 || !y1)
        return -1;
    *x0 = e->rect.x0;
    *x1 = e->rect.x1;
    *y0 = e->rect.y0;
    *y1 = e->rect.y1;
    return e->rect.valid() ? 0 : -1;
}
int vek_sg_get_parag_first_child(const ParagPool* pool, int p) { return parag_field(pool, p, &stt_parag::first_child); }
int vek_sg_get_parag_first_line(const ParagPool* pool, int p) { return vek_sg_get_parag_first_child(pool, p); }

namespace {
// A missing line list answers as a missing line.
int line_field(const LineList* lines, int l, int* out, bool formatted)
{
    auto* e = lines ? lines->get(l) : nullptr;
    if (!e || !out)
        return -1;
    *out = formatted ? e->fendpar : e->endpar;
    return 0;
}
} // namespace
int vek_sg_get_line_next_in_parag(const LineList* lines, int l)
{
    auto* e = lines ? lines->get(l) : nullptr;
    return e ? e->next_in_parag : -1;
}
int vek_sg_get_line_parag(const LineList* lines, int l)
{
    auto* e = lines ? lines->get(l) : nullptr;
    return e ? e->parag : -1;
}
int vek_sg_get_line_endpar(const LineList* lines, int l, int* out) { return line_field(lines, l, out, false); }
int vek_sg_get_line_fendpar(const LineList* lines, int l, int* out) { return line_field(lines, l, out, true); }

namespace {
const ParagPool* parags_of(stt_infos* env, bool formatted)
{
    return env->format ? (formatted ? &env->format->fparags : &env->format->parags) : nullptr;
}
} // namespace

#define VEK_PARAG(name, formatted, sg) \
    VEK_EXPORT int name(stt_infos* env, int p) { return env ? vek_sg_get_parag_##sg(parags_of(env, formatted), p) : -3; }
VEK_PARAG(vek_get_fparag_next_in_zone, true, next_in_parent)
VEK_PARAG(vek_get_parag_next_in_fparag, false, next_in_parent)
VEK_PARAG(vek_get_fparag_zone, true, parent)
VEK_PARAG(vek_get_parag_fparag, false, parent)
VEK_PARAG(vek_get_fparag_pstyle, true, pstyle)
VEK_PARAG(vek_get_parag_pstyle, false, pstyle)
VEK_PARAG(vek_get_fparag_list, true, list)
VEK_PARAG(vek_get_parag_list, false, list)
VEK_PARAG(vek_get_fparag_prev_in_list, true, prev_in_list)
VEK_PARAG(vek_get_parag_prev_in_list, false, prev_in_list)
VEK_PARAG(vek_get_fparag_next_in_list, true, next_in_list)
VEK_PARAG(vek_get_parag_next_in_list, false, next_in_list)
VEK_PARAG(vek_get_fparag_first_parag, true, first_child)
VEK_PARAG(vek_get_parag_first_line, false, first_line)
#undef VEK_PARAG
VEK_EXPORT int vek_get_fparag_type(stt_infos* env, int p, int* out)
{
    return env ? vek_sg_get_parag_type(parags_of(env, true), p, out) : -3;
}
VEK_EXPORT int vek_get_parag_type(stt_infos* env, int p, int* out)
{
    return env ? vek_sg_get_parag_type(parags_of(env, false), p, out) : -3;
}
namespace {
int parag_coordinates(stt_infos* env, bool formatted, int p, int* x0, int* x1, int* y0, int* y1)
{
    if (!env)
        return -3;
    int r = vek_sg_get_parag_coordinates(parags_of(env, formatted), p, x0, x1, y0, y1);
    if (r != 0)
        return r;
    vek_rect raw{int16_t(*x0), int16_t(*x1), int16_t(*y0), int16_t(*y1)};
    return rect_to(env, raw, x0, x1, y0, y1, true);
}
} // namespace
VEK_EXPORT int vek_get_fparag_coordinates(stt_infos* env, int p, int* x0, int* x1, int* y0, int* y1)
{
    return parag_coordinates(env, true, p, x0, x1, y0, y1);
}
VEK_EXPORT int vek_get_parag_coordinates(stt_infos* env, int p, int* x0, int* x1, int* y0, int* y1)
{
    return parag_coordinates(env, false, p, x0, x1, y0, y1);
}

VEK_EXPORT int vek_get_line_next_in_parag(stt_infos* env, int l)
{
    return env ? vek_sg_get_line_next_in_parag(env->lines.get(), l) : -3;
}
VEK_EXPORT int vek_get_line_parag(stt_infos* env, int l) { return env ? vek_sg_get_line_parag(env->lines.get(), l) : -3; }
VEK_EXPORT int vek_get_line_endpar(stt_infos* env, int formatted, int l, int* out)
{
    if (!env)
        return -3;
    return formatted ? vek_sg_get_line_fendpar(env->lines.get(), l, out) : vek_sg_get_line_endpar(env->lines.get(), l, out);
}
VEK_EXPORT int vek_get_line_pstyle(stt_infos* env, int formatted, int l)
{
    if (!env)
        return -3;
    const int parag = vek_sg_get_line_parag(env->lines.get(), l);
    if (parag < 0)
        return -1;
    if (!formatted)
        return vek_sg_get_parag_pstyle(parags_of(env, false), parag);
    const int parent = vek_sg_get_parag_parent(parags_of(env, false), parag);
    return parent < 0 ? -1 : vek_sg_get_parag_pstyle(parags_of(env, true), parent);
}
VEK_EXPORT int vek_get_line_origin_y(stt_infos* env, int l, int* out)
{
    return list_out(env, &stt_infos::lines, l, out, [env](const line& e) { return down(env, e.origin_y); });
}
VEK_EXPORT int vek_get_blob_origin_y(stt_infos* env, int b, int* out)
{
    return list_out(env, &stt_infos::blobs, b, out, [env](const sblob& e) { return down(env, e.origin_y); });
}

// ---- Paragraph styles and tab stops ---------------------------------------------------------

VEK_EXPORT int vek_get_pstyle_first(stt_infos* env) { return first_in(env, &VekFormatPools::pstyles); }
VEK_EXPORT int vek_get_pstyle_next(stt_infos* env, int s) { return next_in(env, &VekFormatPools::pstyles, s); }

namespace {
int pstyle_value(stt_infos* env, int s, int* out, int16_t stt_pstyle::*field, bool convert)
{
    return out_of(env, &VekFormatPools::pstyles, s, out,
                  [env, field, convert](const stt_pstyle& e) { return convert ? down(env, e.*field) : int(e.*field); });
}
int pstyle_index(stt_infos* env, int s, int* out, int32_t stt_pstyle::*field)
{
    return out_of(env, &VekFormatPools::pstyles, s, out, [field](const stt_pstyle& e) { return e.*field; });
}
int partab_value(stt_infos* env, int t, int* out, int16_t stt_partab::*field, bool convert)
{
    return out_of(env, &VekFormatPools::partabs, t, out,
                  [env, field, convert](const stt_partab& e) { return convert ? down(env, e.*field) : int(e.*field); });
}
} // namespace

VEK_EXPORT int vek_get_pstyle_flow(stt_infos* env, int s, int* o) { return pstyle_value(env, s, o, &stt_pstyle::flow, false); }
VEK_EXPORT int vek_get_pstyle_text_align(stt_infos* env, int s, int* o) { return pstyle_value(env, s, o, &stt_pstyle::text_align, false); }
VEK_EXPORT int vek_get_pstyle_text_indent(stt_infos* env, int s, int* o) { return pstyle_value(env, s, o, &stt_pstyle::text_indent, true); }
VEK_EXPORT int vek_get_pstyle_margin_top(stt_infos* env, int s, int* o) { return pstyle_value(env, s, o, &stt_pstyle::margin_top, true); }
VEK_EXPORT int vek_get_pstyle_margin_bottom(stt_infos* env, int s, int* o) { return pstyle_value(env, s, o, &stt_pstyle::margin_bottom, true); }
VEK_EXPORT int vek_get_pstyle_margin_left(stt_infos* env, int s, int* o) { return pstyle_value(env, s, o, &stt_pstyle::margin_left, true); }
VEK_EXPORT int vek_get_pstyle_margin_right(stt_infos* env, int s, int* o) { return pstyle_value(env, s, o, &stt_pstyle::margin_right, true); }
VEK_EXPORT int vek_get_pstyle_line_height(stt_infos* env, int s, int* out)
{
    if (!env)
        return -3;
    PStylePool* p = pool_of(env, &VekFormatPools::pstyles);
    const stt_pstyle* e = p ? p->get(s) : nullptr;
    if (!e || !out)
        return -1;
    if (e->line_height < 0) {
        *out = e->line_height;
        return -1;
    }
    *out = up(env, e->line_height);
    return 0;
}
VEK_EXPORT int vek_get_pstyle_font(stt_infos* env, int s, int* o) { return pstyle_index(env, s, o, &stt_pstyle::font); }
VEK_EXPORT int vek_get_pstyle_fcolor(stt_infos* env, int s, int* o) { return pstyle_index(env, s, o, &stt_pstyle::fcolor); }
VEK_EXPORT int vek_get_pstyle_bcolor(stt_infos* env, int s, int* o) { return pstyle_index(env, s, o, &stt_pstyle::bcolor); }
VEK_EXPORT int vek_get_pstyle_font_drop(stt_infos* env, int s, int* o) { return pstyle_index(env, s, o, &stt_pstyle::font_drop); }
VEK_EXPORT int vek_get_pstyle_npartabs(stt_infos* env, int s, int* o) { return pstyle_index(env, s, o, &stt_pstyle::npartabs); }
VEK_EXPORT int vek_get_pstyle_first_partab(stt_infos* env, int s)
{
    return value_of(env, &VekFormatPools::pstyles, s, [](const stt_pstyle& e) { return e.first_partab; });
}
VEK_EXPORT int vek_get_partab_next_in_pstyle(stt_infos* env, int t)
{
    return value_of(env, &VekFormatPools::partabs, t, [](const stt_partab& e) { return e.next_in_pstyle; });
}
VEK_EXPORT int vek_get_word_first_partab(stt_infos* env, int w)
{
    return list_value(env, &stt_infos::words, w, [](const word& e) { return e.first_partab; });
}
VEK_EXPORT int vek_get_word_npartabs(stt_infos* env, int w, int* out)
{
    if (!env)
        return -3;
    const word* e = env->words ? env->words->get(w) : nullptr;
    if (!e || !out)
        return -1;
    *out = e->nb_partabs;
    return e->nb_partabs >= 1 && e->first_partab == -1 ? -1 : 0;
}
VEK_EXPORT int vek_get_partab_width(stt_infos* env, int t, int* out)
{
    return out_of(env, &VekFormatPools::partabs, t, out, [env](const stt_partab& e) { return up(env, e.right - e.left); });
}
VEK_EXPORT int vek_get_partab_value(stt_infos* env, int t, int* out)
{
    return out_of(env, &VekFormatPools::partabs, t, out, [env](const stt_partab& e) { return up(env, e.value); });
}
VEK_EXPORT int vek_get_partab_padding_left(stt_infos* env, int t, int* o) { return partab_value(env, t, o, &stt_partab::padding_left, true); }
VEK_EXPORT int vek_get_partab_padding_right(stt_infos* env, int t, int* o) { return partab_value(env, t, o, &stt_partab::padding_right, true); }
VEK_EXPORT int vek_get_partab_align(stt_infos* env, int t, int* o) { return partab_value(env, t, o, &stt_partab::align, false); }
VEK_EXPORT int vek_get_partab_leader(stt_infos* env, int t, int* o) { return partab_value(env, t, o, &stt_partab::leader, false); }

// ---- Lists ----------------------------------------------------------------------------------

VEK_EXPORT int vek_get_list_first(stt_infos* env) { return first_in(env, &VekFormatPools::lists); }
VEK_EXPORT int vek_get_list_next(stt_infos* env, int l) { return next_in(env, &VekFormatPools::lists, l); }
namespace {
int vlist_value(stt_infos* env, int l, int* out, int16_t stt_vlist::*field)
{
    return out_of(env, &VekFormatPools::lists, l, out, [field](const stt_vlist& e) { return e.*field; });
}
} // namespace
VEK_EXPORT int vek_get_list_flow(stt_infos* env, int l, int* o) { return vlist_value(env, l, o, &stt_vlist::flow); }
VEK_EXPORT int vek_get_list_type(stt_infos* env, int l, int* o) { return vlist_value(env, l, o, &stt_vlist::type); }
VEK_EXPORT int vek_get_list_style(stt_infos* env, int l, int* o) { return vlist_value(env, l, o, &stt_vlist::style); }
VEK_EXPORT int vek_get_list_number_start(stt_infos* env, int l, int* o) { return vlist_value(env, l, o, &stt_vlist::number_start); }
VEK_EXPORT int vek_get_list_number_post(stt_infos* env, int l, uint16_t* out)
{
    return out_of(env, &VekFormatPools::lists, l, out, [](const stt_vlist& e) { return e.number_post; });
}
VEK_EXPORT int vek_get_list_coordinates(stt_infos* env, int l, int* x0, int* x1, int* y0, int* y1)
{
    return rect_of(env, &VekFormatPools::lists, l, x0, x1, y0, y1);
}

// ---- Cell styles ----------------------------------------------------------------------------

VEK_EXPORT int vek_get_cell_style(stt_infos* env, int c)
{
    return list_value(env, &stt_infos::cells, c, [](const cell& e) { return e.style; });
}
VEK_EXPORT int vek_get_cellstyle_first(stt_infos* env) { return first_in(env, &VekFormatPools::cellstyles); }
VEK_EXPORT int vek_get_cellstyle_next(stt_infos* env, int s) { return next_in(env, &VekFormatPools::cellstyles, s); }
namespace {
int cellstyle_value(stt_infos* env, int s, int* out, int16_t stt_cellstyle::*field, bool convert)
{
    return out_of(env, &VekFormatPools::cellstyles, s, out,
                  [env, field, convert](const stt_cellstyle& e) { return convert ? down(env, e.*field) : int(e.*field); });
}
int border_width(stt_infos* env, int s, int* out, uint8_t stt_cellstyle::*field)
{
    return out_of(env, &VekFormatPools::cellstyles, s, out, [env, field](const stt_cellstyle& e) { return up(env, e.*field); });
}
int cellstyle_index(stt_infos* env, int s, int16_t stt_cellstyle::*field)
{
    return value_of(env, &VekFormatPools::cellstyles, s, [field](const stt_cellstyle& e) { return e.*field; });
}
} // namespace
VEK_EXPORT int vek_get_cellstyle_align(stt_infos* env, int s, int* o) { return cellstyle_value(env, s, o, &stt_cellstyle::align, false); }
VEK_EXPORT int vek_get_cellstyle_valign(stt_infos* env, int s, int* o) { return cellstyle_value(env, s, o, &stt_cellstyle::valign, false); }
VEK_EXPORT int vek_get_cellstyle_border(stt_infos* env, int s, int* o) { return cellstyle_value(env, s, o, &stt_cellstyle::border, false); }
VEK_EXPORT int vek_get_cellstyle_font(stt_infos* env, int s, int* out)
{
    return out_of(env, &VekFormatPools::cellstyles, s, out, [](const stt_cellstyle& e) { return e.font; });
}
VEK_EXPORT int vek_get_cellstyle_padding_left(stt_infos* env, int s, int* o) { return cellstyle_value(env, s, o, &stt_cellstyle::padding_left, true); }
VEK_EXPORT int vek_get_cellstyle_padding_right(stt_infos* env, int s, int* o) { return cellstyle_value(env, s, o, &stt_cellstyle::padding_right, true); }
VEK_EXPORT int vek_get_cellstyle_border_width_left(stt_infos* env, int s, int* o) { return border_width(env, s, o, &stt_cellstyle::border_width_left); }
VEK_EXPORT int vek_get_cellstyle_border_width_right(stt_infos* env, int s, int* o) { return border_width(env, s, o, &stt_cellstyle::border_width_right); }
VEK_EXPORT int vek_get_cellstyle_border_width_top(stt_infos* env, int s, int* o) { return border_width(env, s, o, &stt_cellstyle::border_width_top); }
VEK_EXPORT int vek_get_cellstyle_border_width_bottom(stt_infos* env, int s, int* o) { return border_width(env, s, o, &stt_cellstyle::border_width_bottom); }
VEK_EXPORT int vek_get_cellstyle_border_color_left(stt_infos* env, int s) { return cellstyle_index(env, s, &stt_cellstyle::border_color_left); }
VEK_EXPORT int vek_get_cellstyle_border_color_right(stt_infos* env, int s) { return cellstyle_index(env, s, &stt_cellstyle::border_color_right); }
VEK_EXPORT int vek_get_cellstyle_border_color_top(stt_infos* env, int s) { return cellstyle_index(env, s, &stt_cellstyle::border_color_top); }
VEK_EXPORT int vek_get_cellstyle_border_color_bottom(stt_infos* env, int s) { return cellstyle_index(env, s, &stt_cellstyle::border_color_bottom); }
VEK_EXPORT int vek_get_cellstyle_fcolor(stt_infos* env, int s)
{
    return value_of(env, &VekFormatPools::cellstyles, s, [](const stt_cellstyle& e) { return e.fcolor; });
}
VEK_EXPORT int vek_get_cellstyle_bcolor(stt_infos* env, int s)
{
    return value_of(env, &VekFormatPools::cellstyles, s, [](const stt_cellstyle& e) { return e.bcolor; });
}

// ---- Graphic shapes and barcodes -----------------------------------------------------------

VEK_EXPORT int vek_get_gshape_first(stt_infos* env)
{
    return env && env->gshapes ? env->gshapes->first : -3;
}
VEK_EXPORT int vek_get_gshape_next(stt_infos* env, int g)
{
    if (!env)
        return -3;
    return env->gshapes && env->gshapes->get(g) ? env->gshapes->next(g) : -1;
}
VEK_EXPORT int vek_get_gshape_type(stt_infos* env, int g, int* out)
{
    return list_out(env, &stt_infos::gshapes, g, out, [](const stt_gshape& e) { return e.type; });
}
namespace {
int gshape_pair(stt_infos* env, int g, int* a, int* b, bool convert, const int16_t* (*pick)(const stt_gshape&))
{
    if (!env)
        return -3;
    const stt_gshape* e = env->gshapes ? env->gshapes->get(g) : nullptr;
    if (!e || !a || !b)
        return -1;
    const int16_t* v = pick(*e);
    *a = convert ? down(env, v[0]) : v[0];
    *b = convert ? down(env, v[1]) : v[1];
    return 0;
}
} // namespace
VEK_EXPORT int vek_get_gshape_center(stt_infos* env, int g, int* x, int* y)
{
    return gshape_pair(env, g, x, y, true, [](const stt_gshape& e) { return &e.center.x; });
}
VEK_EXPORT int vek_get_gshape_dim(stt_infos* env, int g, int* a, int* b)
{
    return gshape_pair(env, g, a, b, true, [](const stt_gshape& e) { return static_cast<const int16_t*>(e.dim); });
}
VEK_EXPORT int vek_get_gshape_skew(stt_infos* env, int g, int* a, int* b)
{
    return gshape_pair(env, g, a, b, false, [](const stt_gshape& e) { return static_cast<const int16_t*>(e.skew); });
}
VEK_EXPORT int vek_get_gshape_color(stt_infos* env, int g)
{
    return list_value(env, &stt_infos::gshapes, g, [](const stt_gshape& e) { return e.color; });
}
VEK_EXPORT int vek_get_gshape_coordinates(stt_infos* env, int g, int* x0, int* x1, int* y0, int* y1)
{
    if (!env)
        return -3;
    const stt_gshape* e = env->gshapes ? env->gshapes->get(g) : nullptr;
    return e ? rect_to(env, e->rect, x0, x1, y0, y1, true) : -1;
}
VEK_EXPORT int vek_get_barcode_font(stt_infos* env, int b, int* out)
{
    return list_out(env, &stt_infos::barcodes, b, out, [](const barcode& e) { return e.font; });
}
VEK_EXPORT int vek_get_barcode_decode(stt_infos* env, int b, const uint16_t** text)
{
    if (!env)
        return -3;
    if (!env->barcodes || !env->barcodes->get(b) || !text)
        return -1;
    *text = nullptr; // the decoded value is not handed out here
    return 0;
}
VEK_EXPORT int vek_get_word_hyperlink(stt_infos* env, int w, int* out)
{
    return list_out(env, &stt_infos::words, w, out, [](const word& e) { return e.hyperlink; });
}

// ---- Section builders ------------------------------------------------------------------------

int vek_sg_new_section(SectionPool* sections)
{
    if (!sections)
        return -1;
    const int s = sections->insert(-2);
    if (s >= 0)
        (*sections)[s] = section{};
    return s;
}

int vek_sg_set_section_line_between(SectionPool* sections, int s, int value)
{
    section* e = sections ? sections->get(s) : nullptr;
    if (!e)
        return -1;
    e->line_between = int16_t(value);
    return 0;
}

namespace {
vek_rect rect16(int x0, int x1, int y0, int y1) { return {int16_t(x0), int16_t(x1), int16_t(y0), int16_t(y1)}; }

// Appends an element to a chain kept as first / last / count in its owner; `link(i)` is the
// next-link of element i.
template <class Owner, class Link>
void append(Owner& owner, int32_t Owner::*first, int32_t Owner::*last, int32_t Owner::*count, Link link, int index)
{
    if (owner.*first == -1)
        owner.*first = index;
    else if (int32_t* tail = link(owner.*last))
        *tail = index;
    *link(index) = -1;
    owner.*last = index;
    ++(owner.*count);
}

template <class L, class E>
auto next_link(L* list, int32_t E::*field)
{
    return [list, field](int i) -> int32_t* {
        E* e = list->get(i);
        return e ? &(e->*field) : nullptr;
    };
}
} // namespace

int vek_sg_set_section_coordinates(SectionPool* sections, int s, int x0, int x1, int y0, int y1)
{
    section* e = sections ? sections->get(s) : nullptr;
    if (!e)
        return -1;
    e->rect = rect16(x0, x1, y0, y1);
    return 0;
}

int vek_sg_new_column(ColumnPool* columns)
{
    if (!columns)
        return -1;
    const int c = columns->insert(-2);
    if (c >= 0)
        (*columns)[c] = column{};
    return c;
}

int vek_sg_add_column_in_section(SectionPool* sections, ColumnPool* columns, int s, int c)
{
    section* e = sections ? sections->get(s) : nullptr;
    if (!e || !columns || !columns->get(c))
        return -1;
    append(*e, &section::first_column, &section::last_column, &section::nb_columns,
           next_link(columns, &column::next_in_section), c);
    return 0;
}

int vek_sg_set_column_coordinates(ColumnPool* columns, int c, int x0, int x1, int y0, int y1)
{
    column* e = columns ? columns->get(c) : nullptr;
    if (!e)
        return -1;
    e->rect = rect16(x0, x1, y0, y1);
    return 0;
}

int vek_sg_add_zone_in_section(SectionPool* sections, ZoneList* zones, int s, int z)
{
    section* e = sections ? sections->get(s) : nullptr;
    if (!e || !zones || !zones->get(z))
        return -1;
    append(*e, &section::first_zone, &section::last_zone, &section::nb_zones,
           next_link(zones, &stt_zone::next_in_section), z);
    return 0;
}

int vek_sg_add_zone_in_column(ColumnPool* columns, ZoneList* zones, int c, int z)
{
    column* e = columns ? columns->get(c) : nullptr;
    if (!e || !zones || !zones->get(z))
        return -1;
    append(*e, &column::first_zone, &column::last_zone, &column::nb_zones, next_link(zones, &stt_zone::next_in_column),
           z);
    return 0;
}

// The environment-level builders section detection calls.
namespace {
SectionPool* sections_of(stt_infos* env) { return pool_of(env, &VekFormatPools::sections); }
ColumnPool* columns_of(stt_infos* env) { return pool_of(env, &VekFormatPools::columns); }
} // namespace

int vek_new_section(stt_infos* env) { return vek_sg_new_section(sections_of(env)); }
int vek_set_section_line_between(stt_infos* env, int s, int value)
{
    return vek_sg_set_section_line_between(sections_of(env), s, value);
}
int vek_set_section_coordinates(stt_infos* env, int s, int x0, int x1, int y0, int y1)
{
    return vek_sg_set_section_coordinates(sections_of(env), s, x0, x1, y0, y1);
}
int vek_new_column(stt_infos* env) { return vek_sg_new_column(columns_of(env)); }
int vek_add_column_in_section(stt_infos* env, int s, int c)
{
    return vek_sg_add_column_in_section(sections_of(env), columns_of(env), s, c);
}
int vek_set_column_coordinates(stt_infos* env, int c, int x0, int x1, int y0, int y1)
{
    return vek_sg_set_column_coordinates(columns_of(env), c, x0, x1, y0, y1);
}
int vek_add_zone_in_section(stt_infos* env, int s, int z)
{
    return vek_sg_add_zone_in_section(sections_of(env), env ? env->zones.get() : nullptr, s, z);
}
int vek_add_zone_in_column(stt_infos* env, int c, int z)
{
    return vek_sg_add_zone_in_column(columns_of(env), env ? env->zones.get() : nullptr, c, z);
}

// Section detection, then the zones' text distances section by section.
int vek_section(stt_infos* env)
{
    if (!env || !env->format)
        return -1;
    const auto& st = vek_stages();
    if (!st.do_section_detection || st.do_section_detection(env) < 0)
        return -1;
    if (!st.vek_fo_zones_distance ||
        st.vek_fo_zones_distance(env->err(), &env->format->sections, &env->format->columns, env->zones.get(),
                                 env->sides.get(), env->cells.get(), env->lines.get()) < 0)
        return -1;
    return 0;
}
