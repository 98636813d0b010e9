// Result walkers: the host reads the page through index walks over the result lists. An
// index is valid when it lies inside the list's slots and its slot is in use; coordinates
// come out in the caller's input pixels unless the name ends in _i.
#include "quneocr.h"
#include "vek_env.h"
#include "vek_export.h"
#include "vek_stages.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

template <class L>
int first_of(const std::shared_ptr<L>& list)
{
    return list ? list->first : -3;
}

template <class L>
int next_of(const std::shared_ptr<L>& list, int i)
{
    if (!list)
        return -3;
    return list->get(i) ? list->next(i) : -1;
}

// A field of a live element, or -1 (or -3 without the list).
template <class L, class F>
int link(const std::shared_ptr<L>& list, int i, F field)
{
    if (!list)
        return -3;
    auto* e = list->get(i);
    return e ? int(field(*e)) : -1;
}

int rect_out(const stt_infos* env, const vek_rect& r, int* x0, int* x1, int* y0, int* y1, bool convert)
{
    if (!x0 || !x1 || !y0 || !y1)
        return -1;
    *x0 = r.x0;
    *x1 = r.x1;
    *y0 = r.y0;
    *y1 = r.y1;
    if (!r.valid())
        return -1;
    if (convert && env->resolution) {
        *x0 = vek_to_input_low(r.x0, env->input_resolution, env->resolution);
        *y0 = vek_to_input_low(r.y0, env->input_resolution, env->resolution);
        *x1 = vek_to_input_high(r.x1, env->input_resolution, env->resolution);
        *y1 = vek_to_input_high(r.y1, env->input_resolution, env->resolution);
    }
    return 0;
}

// Cells and squares: all four edges rounded down, a collapsed edge widened by one.
int cell_rect_out(const stt_infos* env, const vek_rect& r, int* x0, int* x1, int* y0, int* y1)
{
    if (!x0 || !x1 || !y0 || !y1)
        return -1;
    int w = env->resolution, in = env->input_resolution;
    *x0 = r.x0;
    *x1 = r.x1;
    *y0 = r.y0;
    *y1 = r.y1;
    if (w == in || !w)
        return 0;
    *x0 = r.x0 * in / w;
    *x1 = r.x1 * in / w;
    *y0 = r.y0 * in / w;
    *y1 = r.y1 * in / w;
    if (*x1 == *x0)
        *x1 = *x0 + 1;
    if (*y1 == *y0)
        *y1 = *y0 + 1;
    return 0;
}

// One field of a live element into *out: 0, or -1 (no element or no out), or -3 (no list).
template <class L, class V, class F>
int field_out(stt_infos* env, const std::shared_ptr<L> stt_infos::*member, int i, V* out, F field)
{
    if (!env || !(env->*member))
        return -3;
    auto* e = (env->*member)->get(i);
    if (!e || !out)
        return -1;
    *out = field(*e);
    return 0;
}

template <class L>
int coordinates(stt_infos* env, const std::shared_ptr<L> stt_infos::*member, int i, int* x0, int* x1, int* y0, int* y1,
                bool convert = true)
{
    if (!env || !(env->*member))
        return -3;
    auto* e = (env->*member)->get(i);
    if (!e)
        return -1;
    return rect_out(env, e->rect, x0, x1, y0, y1, convert);
}

// The n-th alternative of a blob; the texts are zero-terminated strings one after another.
int alternative(const sblob& b, int n, uint16_t* text, uint16_t* sum, uint16_t* ocr, uint16_t* typ, uint16_t* lic)
{
    if (text)
        text[0] = 0;
    for (uint16_t* o : {sum, ocr, typ, lic})
        if (o)
            *o = 0;
    if (b.nb_alternatives == 0) {
        if (n != 0)
            return -1;
        if (text) {
            text[0] = 0x1F;
            text[1] = 0;
        }
        if (ocr)
            *ocr = 255;
        if (typ)
            *typ = 255;
        if (lic)
            *lic = 255;
        if (sum)
            *sum = 765;
        return 0;
    }
    if (n < 0 || n >= b.nb_alternatives || n >= BLOB_MAX_ALTERNATIVES)
        return -1;
    int pos = 0;
    for (int k = 0; k < n; ++k) {
        if (pos >= BLOB_ALTERNATIVE_UNITS || b.alternatives[pos] == 0)
            return -1;
        while (pos < BLOB_ALTERNATIVE_UNITS && b.alternatives[pos])
            ++pos;
        ++pos;
    }
    if (pos >= BLOB_ALTERNATIVE_UNITS || b.alternatives[pos] == 0)
        return -1;
    int i = 0;
    for (; pos + i < BLOB_ALTERNATIVE_UNITS && b.alternatives[pos + i]; ++i)
        if (text)
            text[i] = b.alternatives[pos + i];
    if (text)
        text[i] = 0;
    if (ocr)
        *ocr = b.weight_ocr[n];
    if (typ)
        *typ = b.weight_typ[n];
    if (lic)
        *lic = b.weight_lic[n];
    if (sum)
        *sum = uint16_t(b.weight_ocr[n] + b.weight_typ[n] + b.weight_lic[n]);
    return 0;
}

// The blob's solution: its first alternative, U+001F when it has none.
std::u16string solution(const sblob& b)
{
    std::u16string s;
    for (int i = 0; i < BLOB_ALTERNATIVE_UNITS && b.alternatives[i]; ++i)
        s.push_back(char16_t(b.alternatives[i]));
    if (s.empty())
        s.push_back(u'\x1F');
    return s;
}

// Appends a word's text; -1 when a character lands on the buffer's last place, -2 unreadable.
int append_word(const stt_infos* env, int w, wchar_t* buffer, int capacity, int& pos)
{
    if (!env->words || !env->words->get(w))
        return -2;
    int guard = env->blobs ? env->blobs->slots() : 0;
    for (int b = (*env->words)[w].first_blob; b != -1; b = (*env->blobs)[b].next_in_word) {
        if (!env->blobs || !env->blobs->get(b) || guard-- <= 0)
            return -2;
        for (char16_t c : solution((*env->blobs)[b])) {
            if (pos >= capacity - 1) {
                if (pos < capacity)
                    buffer[pos] = wchar_t(c);
                return -1;
            }
            buffer[pos++] = wchar_t(c);
        }
    }
    return 0;
}

int line_text(const stt_infos* env, int l, wchar_t* buffer, int capacity)
{
    if (!env || !env->lines || !env->lines->get(l) || !buffer || capacity < 1)
        return -2;
    int pos = 0;
    buffer[0] = 0;
    bool first = true;
    int guard = env->words ? env->words->slots() + 1 : 1;
    for (int w = (*env->lines)[l].first_word; w != -1 && guard-- > 0; w = (*env->words)[w].next_in_line) {
        if (!first) {
            if (pos >= capacity - 1)
                return -1;
            buffer[pos++] = L' ';
        }
        first = false;
        int r = append_word(env, w, buffer, capacity, pos);
        if (r != 0)
            return r;
        buffer[pos] = 0;
    }
    buffer[pos] = 0;
    return 0;
}

} // namespace

// --- Page ---
VEK_EXPORT int vek_get_page_size(stt_infos* env, int* height, int* width)
{
    if (!env || !height || !width)
        return -3;
    *height = vek_to_input_high(env->height, env->input_resolution, env->resolution);
    *width = vek_to_input_high(env->width, env->input_resolution, env->resolution);
    return 0;
}
VEK_EXPORT int vek_get_page_size_i(stt_infos* env, int* height, int* width)
{
    if (!env || !height || !width)
        return -3;
    *height = env->height;
    *width = env->width;
    return 0;
}
VEK_EXPORT int vek_get_page_resolution(stt_infos* env, int* resolution)
{
    if (!env || !resolution)
        return -3;
    *resolution = env->input_resolution;
    return 0;
}
VEK_EXPORT int vek_get_page_language(stt_infos* env, int* language)
{
    if (!env || !language)
        return -3;
    if (env->script == 4)
        return -3; // the recurrent-network engine's languages are not in this module
    if (env->script == 3) {
        *language = env->roviv_language;
        return 0;
    }
    if (env->script == 1) {
        *language = env->asian_language;
        return 0;
    }
    *language = 0;
    const auto& st = vek_stages();
    int master = env->lexicon_set && st.vek_lex_master_language ? st.vek_lex_master_language(env->lexicon_set) : -1;
    if (master < 0)
        return -1;
    *language = master;
    return 0;
}

// --- Zones ---
VEK_EXPORT int vek_get_zone_first(stt_infos* env) { return env ? first_of(env->zones) : -3; }
VEK_EXPORT int vek_get_zone_next(stt_infos* env, int z) { return env ? next_of(env->zones, z) : -3; }
VEK_EXPORT int vek_get_zone_type(stt_infos* env, int z, int* type)
{
    int v = env ? link(env->zones, z, [](const stt_zone& e) { return e.type; }) : -3;
    if (v < 0 || !type)
        return v < 0 ? v : -1;
    *type = v;
    return 0;
}
VEK_EXPORT int vek_get_zone_order(stt_infos* env, int z, int* order)
{
    return field_out(env, &stt_infos::zones, z, order, [](const auto& e) { return e.order; });
}
VEK_EXPORT int vek_get_zone_skew(stt_infos* env, int z, int* skew, int* unit)
{
    if (!env || !env->zones)
        return -3;
    auto* e = env->zones->get(z);
    if (!e || !skew || !unit)
        return -1;
    *skew = e->skew;
    *unit = 512;
    return 0;
}
VEK_EXPORT int vek_get_zone_text_direction(stt_infos* env, int z, int* direction)
{
    return field_out(env, &stt_infos::zones, z, direction, [](const auto& e) { return e.text_direction; });
}
VEK_EXPORT int vek_get_zone_coordinates(stt_infos* env, int z, int* x0, int* x1, int* y0, int* y1)
{
    return coordinates(env, &stt_infos::zones, z, x0, x1, y0, y1);
}
int vek_get_zone_coordinates_i(stt_infos* env, int z, int* x0, int* x1, int* y0, int* y1)
{
    return coordinates(env, &stt_infos::zones, z, x0, x1, y0, y1, false);
}
VEK_EXPORT int vek_get_zone_first_child(stt_infos* env, int z)
{
    return env ? link(env->zones, z, [](const stt_zone& e) { return e.type == ZONE_TABLE ? e.first_child_read : e.first_child; })
               : -3;
}
VEK_EXPORT int vek_get_zone_topleft_cell(stt_infos* env, int z)
{
    return env ? link(env->zones, z, [](const stt_zone& e) { return e.type == ZONE_TABLE ? e.first_child : -1; }) : -3;
}
VEK_EXPORT int vek_get_zone_first_side(stt_infos* env, int z)
{
    return env ? link(env->zones, z, [](const stt_zone& e) { return e.first_side; }) : -3;
}
VEK_EXPORT int vek_get_zone_first_square(stt_infos* env, int z)
{
    return env ? link(env->zones, z, [](const stt_zone& e) { return e.first_square; }) : -3;
}

// --- Sides ---
VEK_EXPORT int vek_get_side_next_in_zone(stt_infos* env, int s)
{
    return env ? link(env->sides, s, [](const stt_side& e) { return e.next_in_zone; }) : -3;
}
VEK_EXPORT int vek_get_side_coordinates(stt_infos* env, int s, int* y, int* x0, int* x1)
{
    if (!env || !env->sides)
        return -3;
    auto* e = env->sides->get(s);
    if (!e || !y || !x0 || !x1)
        return -1;
    *y = e->ext_y;
    *x0 = e->ext_x0;
    *x1 = e->ext_x1;
    return 0;
}
int vek_get_side_coordinates_i(stt_infos* env, int s, int* y, int* x0, int* x1)
{
    if (!env || !env->sides)
        return -3;
    auto* e = env->sides->get(s);
    if (!e || !y || !x0 || !x1)
        return -1;
    *y = e->y;
    *x0 = e->x0;
    *x1 = e->x1;
    return 0;
}

// --- Tables ---
namespace {
int table_size(stt_infos* env, int z, int* count, bool columns)
{
    if (!env || !env->zones)
        return -3;
    auto* zone = env->zones->get(z);
    if (!zone || zone->type != ZONE_TABLE || !count || !env->cells)
        return -1;
    *count = 0;
    int largest = 0;
    int guard = env->cells->slots() + 1;
    for (int c = zone->first_child; c != -1 && env->cells->get(c) && guard-- > 0; c = (*env->cells)[c].right_in_zone)
        largest = std::max(largest, (columns ? (*env->cells)[c].col_last : (*env->cells)[c].row_last) + 1);
    *count = std::max(largest, 1);
    return 0;
}
} // namespace
VEK_EXPORT int vek_get_table_ncols(stt_infos* env, int z, int* count) { return table_size(env, z, count, true); }
VEK_EXPORT int vek_get_table_nrows(stt_infos* env, int z, int* count) { return table_size(env, z, count, false); }
#define CELL_LINK(name, expr)                                                              \
    VEK_EXPORT int name(stt_infos* env, int c)                                             \
    {                                                                                      \
        if (!env)                                                                          \
            return -3;                                                                     \
        if (!env->cells)                                                                   \
            return -1;                                                                     \
        return link(env->cells, c, [](const cell& e) { return expr; });                    \
    }
VEK_EXPORT int vek_get_cell_first(stt_infos* env) { return !env ? -3 : env->cells ? env->cells->first : -1; }
VEK_EXPORT int vek_get_cell_next(stt_infos* env, int c) { return !env ? -3 : env->cells ? next_of(env->cells, c) : -1; }
CELL_LINK(vek_get_cell_next_in_zone, e.next_in_zone)
CELL_LINK(vek_get_cell_right_in_zone, e.right_in_zone)
CELL_LINK(vek_get_cell_zone, e.zone)
VEK_EXPORT int vek_get_cell_first_line(stt_infos* env, int c)
{
    return env ? link(env->cells, c, [](const cell& e) { return e.first_line; }) : -3;
}
VEK_EXPORT int vek_get_cell_cols(stt_infos* env, int c, int* first, int* extra)
{
    if (!env)
        return -3;
    auto* e = env->cells ? env->cells->get(c) : nullptr;
    if (!e || !first || !extra)
        return -1;
    *first = e->col_first;
    *extra = e->col_last - e->col_first;
    return 0;
}
VEK_EXPORT int vek_get_cell_rows(stt_infos* env, int c, int* first, int* extra)
{
    if (!env)
        return -3;
    auto* e = env->cells ? env->cells->get(c) : nullptr;
    if (!e || !first || !extra)
        return -1;
    *first = e->row_first;
    *extra = e->row_last - e->row_first;
    return 0;
}
VEK_EXPORT int vek_get_cell_border(stt_infos* env, int c, uint8_t* border)
{
    if (!env)
        return -3;
    auto* e = env->cells ? env->cells->get(c) : nullptr;
    if (!e || !border)
        return -1;
    *border = e->border;
    return 0;
}
VEK_EXPORT int vek_get_cell_coordinates(stt_infos* env, int c, int* x0, int* x1, int* y0, int* y1)
{
    if (!env || !env->cells)
        return -3;
    auto* e = env->cells->get(c);
    return e ? cell_rect_out(env, e->rect, x0, x1, y0, y1) : -1;
}
VEK_EXPORT int vek_get_square_first(stt_infos* env) { return env ? first_of(env->squares) : -3; }
VEK_EXPORT int vek_get_square_next(stt_infos* env, int q) { return env ? next_of(env->squares, q) : -3; }
VEK_EXPORT int vek_get_square_next_in_zone(stt_infos* env, int q)
{
    return env ? link(env->squares, q, [](const square& e) { return e.next_in_zone; }) : -3;
}
VEK_EXPORT int vek_get_square_zone(stt_infos* env, int q)
{
    return env ? link(env->squares, q, [](const square& e) { return e.zone; }) : -3;
}
VEK_EXPORT int vek_get_square_cell(stt_infos* env, int q)
{
    return env ? link(env->squares, q, [](const square& e) { return e.cell; }) : -3;
}
VEK_EXPORT int vek_get_square_row(stt_infos* env, int q, int* row)
{
    return field_out(env, &stt_infos::squares, q, row, [](const auto& e) { return e.row; });
}
VEK_EXPORT int vek_get_square_col(stt_infos* env, int q, int* col)
{
    return field_out(env, &stt_infos::squares, q, col, [](const auto& e) { return e.col; });
}
VEK_EXPORT int vek_get_square_coordinates(stt_infos* env, int q, int* x0, int* x1, int* y0, int* y1)
{
    if (!env || !env->squares)
        return -3;
    auto* e = env->squares->get(q);
    return e ? cell_rect_out(env, e->rect, x0, x1, y0, y1) : -1;
}

// --- Lines ---
VEK_EXPORT int vek_get_line_first(stt_infos* env) { return env ? first_of(env->lines) : -3; }
VEK_EXPORT int vek_get_line_next(stt_infos* env, int l) { return env ? next_of(env->lines, l) : -3; }
VEK_EXPORT int vek_get_line_next_in_parent(stt_infos* env, int l)
{
    return env ? link(env->lines, l, [](const line& e) { return e.next_in_parent; }) : -3;
}
VEK_EXPORT int vek_get_line_zone(stt_infos* env, int l)
{
    return env ? link(env->lines, l, [](const line& e) { return e.parent; }) : -3;
}
VEK_EXPORT int vek_get_line_cell(stt_infos* env, int l) { return vek_get_line_zone(env, l); }
VEK_EXPORT int vek_get_line_next_in_row(stt_infos* env, int l)
{
    if (!env || !env->lines)
        return -3;
    auto* e = env->lines->get(l);
    if (!e || !env->cells)
        return -1;
    auto* parent = env->cells->get(e->parent);
    if (!parent || parent->next_in_zone == -1)
        return -1;
    auto* next = env->cells->get(parent->next_in_zone);
    return next ? next->first_line : -1;
}
VEK_EXPORT int vek_get_line_dubious(stt_infos* env, int l, int* flag)
{
    return field_out(env, &stt_infos::lines, l, flag, [](const auto& e) { return e.dubious; });
}
VEK_EXPORT int vek_get_line_coordinates(stt_infos* env, int l, int* x0, int* x1, int* y0, int* y1)
{
    return coordinates(env, &stt_infos::lines, l, x0, x1, y0, y1);
}
VEK_EXPORT int vek_get_line_first_word(stt_infos* env, int l)
{
    return env ? link(env->lines, l, [](const line& e) { return e.first_word; }) : -3;
}
VEK_EXPORT int vek_get_line_leftmost_word(stt_infos* env, int l)
{
    return env ? link(env->lines, l, [](const line& e) { return e.leftmost_word(); }) : -3;
}
VEK_EXPORT int vek_get_line_first_box(stt_infos* env, int l)
{
    return env ? link(env->lines, l, [](const line& e) { return e.first_box; }) : -3;
}
VEK_EXPORT int vek_get_line_solution(stt_infos* env, int l, wchar_t* buffer, int capacity)
{
    return line_text(env, l, buffer, capacity);
}

// --- Words ---
VEK_EXPORT int vek_get_word_first(stt_infos* env) { return env ? first_of(env->words) : -3; }
VEK_EXPORT int vek_get_word_next(stt_infos* env, int w) { return env ? next_of(env->words, w) : -3; }
VEK_EXPORT int vek_get_word_next_in_line(stt_infos* env, int w)
{
    return env ? link(env->words, w, [](const word& e) { return e.next_in_line; }) : -3;
}
VEK_EXPORT int vek_get_word_right_in_line(stt_infos* env, int w)
{
    return env ? link(env->words, w, [](const word& e) { return e.right_in_line; }) : -3;
}
VEK_EXPORT int vek_get_word_line(stt_infos* env, int w)
{
    return env ? link(env->words, w, [](const word& e) { return e.line; }) : -3;
}
VEK_EXPORT int vek_get_word_coordinates(stt_infos* env, int w, int* x0, int* x1, int* y0, int* y1)
{
    return coordinates(env, &stt_infos::words, w, x0, x1, y0, y1);
}
VEK_EXPORT int vek_get_word_first_blob(stt_infos* env, int w)
{
    return env ? link(env->words, w, [](const word& e) { return e.first_blob; }) : -3;
}
VEK_EXPORT int vek_get_word_leftmost_blob(stt_infos* env, int w)
{
    return env ? link(env->words, w, [](const word& e) { return e.leftmost_blob; }) : -3;
}
VEK_EXPORT int vek_get_word_solution(stt_infos* env, int w, wchar_t* buffer, int capacity)
{
    if (!env || !buffer || capacity < 1)
        return -2;
    int pos = 0;
    int r = append_word(env, w, buffer, capacity, pos);
    if (r != 0)
        return r;
    buffer[pos] = 0;
    return 0;
}

// --- Blobs ---
VEK_EXPORT int vek_get_blob_first(stt_infos* env) { return env ? first_of(env->blobs) : -3; }
VEK_EXPORT int vek_get_blob_next(stt_infos* env, int b) { return env ? next_of(env->blobs, b) : -3; }
VEK_EXPORT int vek_get_blob_next_in_word(stt_infos* env, int b)
{
    return env ? link(env->blobs, b, [](const sblob& e) { return e.next_in_word; }) : -3;
}
VEK_EXPORT int vek_get_blob_right_in_word(stt_infos* env, int b)
{
    return env ? link(env->blobs, b, [](const sblob& e) { return e.right_in_word; }) : -3;
}
VEK_EXPORT int vek_get_blob_word(stt_infos* env, int b)
{
    return env ? link(env->blobs, b, [](const sblob& e) { return e.word; }) : -3;
}
VEK_EXPORT int vek_get_blob_solution(stt_infos* env, uint16_t b, uint16_t* text)
{
    if (!env || !env->blobs)
        return -3;
    auto* e = env->blobs->get(b);
    if (!e || !text)
        return -1;
    std::u16string s = solution(*e);
    std::copy(s.begin(), s.end(), text);
    text[s.size()] = 0;
    return e->shape == -1 ? 0 : e->shape;
}
VEK_EXPORT int vek_read_one(stt_infos* env, uint16_t b, uint16_t* text) { return vek_get_blob_solution(env, b, text); }
#define BLOB_BIT(name, bit)                                                                            \
    VEK_EXPORT int name(stt_infos* env, int b)                                                         \
    {                                                                                                  \
        return env ? link(env->blobs, b, [](const sblob& e) { return (e.style >> (bit)) & 1; }) : -3; \
    }
BLOB_BIT(vek_get_blob_bold, 3)
BLOB_BIT(vek_get_blob_italic, 4)
BLOB_BIT(vek_get_blob_fix, 5)
BLOB_BIT(vek_get_blob_underline, 1)
BLOB_BIT(vek_get_blob_underline_start, 8)
BLOB_BIT(vek_get_blob_underline_end, 9)
BLOB_BIT(vek_get_blob_dropcap, 0)
VEK_EXPORT int vek_get_blob_supscript(stt_infos* env, int b)
{
    return env ? link(env->blobs, b, [](const sblob& e) {
        return (e.style & 0xC0) == 0xC0 ? -1 : (e.style >> 6) & 1;
    })
               : -3;
}
VEK_EXPORT int vek_get_blob_subscript(stt_infos* env, int b)
{
    return env ? link(env->blobs, b, [](const sblob& e) {
        return (e.style & 0xC0) == 0xC0 ? -1 : (e.style >> 7) & 1;
    })
               : -3;
}
VEK_EXPORT int vek_get_blob_is_in_lexicon(stt_infos* env, int b)
{
    return env ? link(env->blobs, b, [](const sblob& e) { return e.lexicon == 1 ? 1 : 0; }) : -3;
}
VEK_EXPORT int vek_get_blob_coordinates(stt_infos* env, int b, int* x0, int* x1, int* y0, int* y1)
{
    return coordinates(env, &stt_infos::blobs, b, x0, x1, y0, y1);
}
VEK_EXPORT int vek_read_coordinates(stt_infos* env, uint16_t b, int16_t* rect)
{
    int x0, x1, y0, y1;
    if (!env || !rect || coordinates(env, &stt_infos::blobs, b, &x0, &x1, &y0, &y1) != 0)
        return -1;
    rect[0] = int16_t(x0);
    rect[1] = int16_t(y0);
    rect[2] = int16_t(x1);
    rect[3] = int16_t(y1);
    return 0;
}
VEK_EXPORT int vek_get_blob_first_blobcleanup(stt_infos* env, int b)
{
    return env ? link(env->blobs, b, [](const sblob& e) { return e.first_cleanup; }) : -3;
}
VEK_EXPORT int vek_get_blobcleanup_next_in_blob(stt_infos* env, int p)
{
    return env ? link(env->cleanups, p, [](const blobcleanup& e) { return e.next_in_blob; }) : -3;
}
VEK_EXPORT int vek_get_blobcleanup_coordinates(stt_infos* env, int p, int* x0, int* x1, int* y0, int* y1)
{
    return coordinates(env, &stt_infos::cleanups, p, x0, x1, y0, y1);
}

// --- Alternatives ---
VEK_EXPORT int vek_get_blob_nbr_alternatives(stt_infos* env, int b)
{
    return env ? link(env->blobs, b, [](const sblob& e) { return e.nb_alternatives ? int(e.nb_alternatives) : 1; }) : -3;
}
VEK_EXPORT int vek_get_blob_nbr_context_alternatives(stt_infos* env, int b) { return vek_get_blob_nbr_alternatives(env, b); }
VEK_EXPORT int vek_read_nbr_alternatives(stt_infos* env, uint16_t b) { return vek_get_blob_nbr_alternatives(env, b); }
VEK_EXPORT int vek_get_blob_context_alternative(stt_infos* env, int b, int n, uint16_t* text, uint16_t* sum,
                                                uint16_t* ocr, uint16_t* typ, uint16_t* lic)
{
    if (!env || !env->blobs)
        return -3;
    auto* e = env->blobs->get(b);
    if (!e) {
        for (uint16_t* o : {sum, ocr, typ, lic})
            if (o)
                *o = 0;
        return -1;
    }
    return alternative(*e, n, text, sum, ocr, typ, lic);
}
VEK_EXPORT int vek_get_blob_alternative(stt_infos* env, uint16_t b, uint16_t n, uint16_t* text, uint8_t* weight)
{
    uint16_t ocr = 0;
    int r = vek_get_blob_context_alternative(env, b, n, text, nullptr, &ocr, nullptr, nullptr);
    if (weight)
        *weight = uint8_t(std::min<int>(ocr, 255));
    return r;
}
VEK_EXPORT int vek_read_alternative(stt_infos* env, uint16_t b, uint16_t n, uint16_t* text, uint8_t* weight)
{
    return vek_get_blob_alternative(env, b, n, text, weight);
}
VEK_EXPORT int vek_get_blob_shape(stt_infos* env, uint16_t b)
{
    if (!env || !env->blobs)
        return -1;
    auto* e = env->blobs->get(b);
    return e ? e->shape : -1;
}
VEK_EXPORT int vek_read_number(stt_infos* env, uint16_t b) { return vek_get_blob_shape(env, b); }
VEK_EXPORT int vek_get_best_alternative(stt_infos* env) { return env ? 0 : -3; }
VEK_EXPORT int vek_get_blob_best_alternative(stt_infos* env) { return env ? 0 : -3; }
VEK_EXPORT int vek_write_one(stt_infos* env, uint16_t b, const uint16_t* text)
{
    if (!env || !env->blobs)
        return -1;
    auto* e = env->blobs->get(b);
    if (!e || !text || !text[0])
        return -1;
    int i = 0;
    for (; i < 15 && text[i]; ++i)
        e->alternatives[i] = text[i];
    e->alternatives[i] = 0;
    return e->shape;
}
VEK_EXPORT int vek_write_all(stt_infos* env, uint16_t b, const uint16_t* text) { return vek_write_one(env, b, text); }

// --- Boxes ---
VEK_EXPORT int vek_get_box_next_in_line(stt_infos* env, int x)
{
    return env ? link(env->boxes, x, [](const stt_box& e) { return e.next_in_line; }) : -3;
}
VEK_EXPORT int vek_get_box_is_underline(stt_infos* env, int x)
{
    return env ? link(env->boxes, x, [](const stt_box& e) { return (e.underline & 3) ? 1 : 0; }) : -3;
}
VEK_EXPORT int vek_get_box_is_dropcap(stt_infos* env, int x)
{
    return env ? link(env->boxes, x, [](const stt_box& e) { return e.dropcap ? 1 : 0; }) : -3;
}
VEK_EXPORT int vek_get_box_is_inverted(stt_infos* env, int x)
{
    return env ? link(env->boxes, x, [](const stt_box& e) { return int(e.inverted); }) : -3;
}
VEK_EXPORT int vek_get_box_coordinates(stt_infos* env, int x, int* x0, int* x1, int* y0, int* y1)
{
    return coordinates(env, &stt_infos::boxes, x, x0, x1, y0, y1);
}

// --- Zone text ---
VEK_EXPORT int vek_get_zone_solution(stt_infos* env, int z, wchar_t* buffer, int capacity)
{
    if (!env || !env->zones || !buffer || capacity < 1)
        return -2;
    auto* zone = env->zones->get(z);
    if (!zone)
        return -2;
    buffer[0] = 0;
    if (zone->type == ZONE_TEXT) {
        int pos = 0;
        bool first = true;
        int guard = env->lines ? env->lines->slots() + 1 : 0;
        for (int l = zone->first_child; l != -1 && env->lines && guard-- > 0; l = (*env->lines)[l].next_in_parent) {
            if (!env->lines->get(l))
                return -2;
            if (!first) {
                if (pos >= capacity - 1)
                    return -1;
                buffer[pos++] = L' ';
            }
            first = false;
            int r = line_text(env, l, buffer + pos, capacity - pos);
            if (r != 0)
                return r;
            while (buffer[pos])
                ++pos;
        }
        buffer[pos] = 0;
        return 0;
    }
    if (zone->type != ZONE_TABLE)
        return 0;
    int cols = 0, rows = 0;
    if (vek_get_table_ncols(env, z, &cols) != 0 || vek_get_table_nrows(env, z, &rows) != 0)
        return -2;
    // Cells in reading order, each line of a cell one row down; printed with aligned columns.
    std::vector<std::vector<std::wstring>> grid(static_cast<size_t>(rows), std::vector<std::wstring>(static_cast<size_t>(cols)));
    std::vector<wchar_t> text(256);
    int guard = env->cells->slots() + 1;
    for (int c = zone->first_child_read; c != -1 && env->cells->get(c) && guard-- > 0; c = (*env->cells)[c].next_in_zone) {
        const cell& e = (*env->cells)[c];
        int k = 0;
        int lguard = env->lines ? env->lines->slots() + 1 : 0;
        for (int l = e.first_line; l != -1 && env->lines && env->lines->get(l) && lguard-- > 0;
             l = (*env->lines)[l].next_in_parent, ++k) {
            int r = line_text(env, l, text.data(), int(text.size()));
            if (r != 0)
                return r;
            int row = e.row_first + k;
            if (row >= 0 && row < rows && e.col_first >= 0 && e.col_first < cols)
                grid[size_t(row)][size_t(e.col_first)] = text.data(); // lines beyond the grid are dropped
        }
    }
    std::vector<size_t> widths(size_t(cols), 0);
    for (const auto& row : grid)
        for (size_t c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], row[c].size());
    std::wstring out;
    for (const auto& row : grid) {
        for (size_t c = 0; c < row.size(); ++c) {
            out += row[c];
            if (c + 1 < row.size())
                out += std::wstring(widths[c] - row[c].size() + 1, L' ');
        }
        out += L'\n';
    }
    if (out.size() < size_t(capacity))
        std::copy(out.c_str(), out.c_str() + out.size() + 1, buffer);
    return 0;
}
