// Result walkers: the host reads the page through index walks over the result lists. An
// index is valid when it lies inside the list's slots and its slot is in use; coordinates
// come out in the caller's input pixels unless the name ends in _i. Each exported walker picks
// its list out of the environment and hands the work to its list-level counterpart.
#include "vek_walkers.h"

#include "quneocr.h"
#include "vek_env.h"
#include "vek_export.h"
#include "vek_stages.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

template <class L>
int first_of(const L* list)
{
    return list ? list->first : -3;
}

template <class L>
int next_of(const L* list, int i)
{
    if (!list)
        return -3;
    return list->get(i) ? list->next(i) : -1;
}

// A field of a live element, or -1 (or -3 without the list).
template <class L, class F>
int link(const L* list, int i, F field)
{
    if (!list)
        return -3;
    auto* e = list->get(i);
    return e ? int(field(*e)) : -1;
}

// One field of a live element into *out: 0, or -1 (no element or no out), or -3 (no list).
template <class L, class V, class F>
int field_out(const L* list, int i, V* out, F field)
{
    if (!list)
        return -3;
    auto* e = list->get(i);
    if (!e || !out)
        return -1;
    *out = field(*e);
    return 0;
}

// The raw rectangle; -1 (values written) when it is not a rectangle.
int raw_rect(const vek_rect& r, int* x0, int* x1, int* y0, int* y1)
{
    if (!x0 || !x1 || !y0 || !y1)
        return -1;
    *x0 = r.x0;
    *x1 = r.x1;
    *y0 = r.y0;
    *y1 = r.y1;
    return r.valid() ? 0 : -1;
}

template <class L>
int rect_of(const L* list, int i, int* x0, int* x1, int* y0, int* y1)
{
    if (!list)
        return -3;
    auto* e = list->get(i);
    return e ? raw_rect(e->rect, x0, x1, y0, y1) : -1;
}

// Cells and squares hand out their rectangle unchecked.
template <class L>
int cell_rect_of(const L* list, int i, int* x0, int* x1, int* y0, int* y1)
{
    if (!list)
        return -3;
    auto* e = list->get(i);
    if (!e || !x0 || !x1 || !y0 || !y1)
        return -1;
    *x0 = e->rect.x0;
    *x1 = e->rect.x1;
    *y0 = e->rect.y0;
    *y1 = e->rect.y1;
    return 0;
}

// Working to input pixels: the low edges rounded down, the high edges up.
int to_input(const stt_infos* env, int status, int* x0, int* x1, int* y0, int* y1)
{
    if (status != 0 || !env->resolution)
        return status;
    *x0 = vek_to_input_low(*x0, env->input_resolution, env->resolution);
    *y0 = vek_to_input_low(*y0, env->input_resolution, env->resolution);
    *x1 = vek_to_input_high(*x1, env->input_resolution, env->resolution);
    *y1 = vek_to_input_high(*y1, env->input_resolution, env->resolution);
    return 0;
}

// Cells and squares: all four edges rounded down, a collapsed edge widened by one.
int cell_to_input(const stt_infos* env, int status, int* x0, int* x1, int* y0, int* y1)
{
    int w = env->resolution, in = env->input_resolution;
    if (status != 0 || w == in || !w)
        return status;
    *x0 = *x0 * in / w;
    *x1 = *x1 * in / w;
    *y0 = *y0 * in / w;
    *y1 = *y1 * in / w;
    if (*x1 == *x0)
        *x1 = *x0 + 1;
    if (*y1 == *y0)
        *y1 = *y0 + 1;
    return 0;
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

// A space before every item of a text but its first; false where the buffer has no room for it.
bool separate(wchar_t* buffer, int capacity, int& pos, bool& first)
{
    if (!first) {
        if (pos >= capacity - 1)
            return false;
        buffer[pos++] = L' ';
    }
    first = false;
    return true;
}

// Appends a word's text; -1 when a character lands on the buffer's last place, -2 unreadable.
int append_word(const WordList* words, const BlobList* blobs, int w, wchar_t* buffer, int capacity, int& pos)
{
    if (!words || !words->get(w))
        return -2;
    int guard = blobs ? blobs->slots() : 0;
    for (int b = (*words)[w].first_blob; b != -1; b = (*blobs)[b].next_in_word) {
        if (!blobs || !blobs->get(b) || guard-- <= 0)
            return -2;
        for (char16_t c : solution((*blobs)[b])) {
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

int blob_bit(const BlobList* blobs, int b, int bit)
{
    return link(blobs, b, [bit](const sblob& e) { return (e.style >> bit) & 1; });
}

// Superscript and subscript exclude each other; both bits set is no answer.
int script_bit(const BlobList* blobs, int b, int bit)
{
    return link(blobs, b, [bit](const sblob& e) { return (e.style & 0xC0) == 0xC0 ? -1 : (e.style >> bit) & 1; });
}

int table_size(const ZoneList* zones, int z, const CellList* cells, int* count, bool columns)
{
    if (!zones)
        return -3;
    auto* zone = zones->get(z);
    if (!zone || zone->type != ZONE_TABLE || !count || !cells)
        return -1;
    *count = 0;
    int largest = 0;
    int guard = cells->slots() + 1;
    for (int c = zone->first_child; c != -1 && cells->get(c) && guard-- > 0; c = (*cells)[c].right_in_zone)
        largest = std::max(largest, (columns ? (*cells)[c].col_last : (*cells)[c].row_last) + 1);
    *count = std::max(largest, 1);
    return 0;
}

// The page language a script gives without the lexicons: 1 when it is the script's, with the
// language written (or the failure in *status), 0 for the scripts that read the lexicons.
bool script_language(const stt_infos* env, int* language, int* status)
{
    *status = 0;
    if (env->script == VEK_SCRIPT_ASIAN_RNN) {
        const auto& st = vek_stages();
        if (!env->roviv || !st.roviv_get_nth_language)
            *status = -3;
        else
            *language = st.roviv_get_nth_language(env->roviv, 0);
        return true;
    }
    if (env->script == VEK_SCRIPT_ARABIC) {
        *language = env->roviv_language;
        return true;
    }
    if (env->script == VEK_SCRIPT_ASIAN) {
        *language = env->asian_language;
        return true;
    }
    return false;
}

// A side's row and ends, as found or as extended.
int side_coordinates(const SideList* sides, int s, bool extended, int* y, int* x0, int* x1)
{
    if (!sides)
        return -3;
    auto* e = sides->get(s);
    if (!e || !y || !x0 || !x1)
        return -1;
    *y = extended ? e->ext_y : e->y;
    *x0 = extended ? e->ext_x0 : e->x0;
    *x1 = extended ? e->ext_x1 : e->x1;
    return 0;
}

} // namespace

// ---- List level ---------------------------------------------------------------------------

int vek_sg_get_zone_first(const ZoneList* zones) { return first_of(zones); }
int vek_sg_get_zone_next(const ZoneList* zones, int z) { return next_of(zones, z); }
int vek_sg_get_zone_type(const ZoneList* zones, int z, int* type)
{
    return field_out(zones, z, type, [](const stt_zone& e) { return e.type; });
}
int vek_sg_get_zone_order(const ZoneList* zones, int z, int* order)
{
    return field_out(zones, z, order, [](const stt_zone& e) { return e.order; });
}
int vek_sg_get_zone_skew(const ZoneList* zones, int z, int* skew, int* unit)
{
    if (!zones)
        return -3;
    auto* e = zones->get(z);
    if (!e || !skew || !unit)
        return -1;
    *skew = e->skew;
    *unit = 512;
    return 0;
}
int vek_sg_get_zone_text_direction(const ZoneList* zones, int z, int* direction)
{
    return field_out(zones, z, direction, [](const stt_zone& e) { return e.text_direction; });
}
int vek_sg_get_zone_coordinates(const ZoneList* zones, int z, int* x0, int* x1, int* y0, int* y1)
{
    return rect_of(zones, z, x0, x1, y0, y1);
}
int vek_sg_get_zone_first_child(const ZoneList* zones, int z)
{
    return link(zones, z, [](const stt_zone& e) { return e.type == ZONE_TABLE ? e.first_child_read : e.first_child; });
}
int vek_sg_get_zone_topleft_cell(const ZoneList* zones, int z)
{
    return link(zones, z, [](const stt_zone& e) { return e.type == ZONE_TABLE ? e.first_child : -1; });
}
int vek_sg_get_zone_first_side(const ZoneList* zones, int z)
{
    return link(zones, z, [](const stt_zone& e) { return e.first_side; });
}
int vek_sg_get_zone_first_square(const ZoneList* zones, int z)
{
    return link(zones, z, [](const stt_zone& e) { return e.first_square; });
}

int vek_sg_get_side_next_in_zone(const SideList* sides, int s)
{
    return link(sides, s, [](const stt_side& e) { return e.next_in_zone; });
}
int vek_sg_get_side_coordinates(const SideList* sides, int s, int* y, int* x0, int* x1)
{
    return side_coordinates(sides, s, false, y, x0, x1);
}
int vek_sg_get_side_coordinates_ext(const SideList* sides, int s, int* y, int* x0, int* x1)
{
    return side_coordinates(sides, s, true, y, x0, x1);
}

int vek_sg_get_table_ncols(const ZoneList* zones, int z, const CellList* cells, int* count)
{
    return table_size(zones, z, cells, count, true);
}
int vek_sg_get_table_nrows(const ZoneList* zones, int z, const CellList* cells, int* count)
{
    return table_size(zones, z, cells, count, false);
}
int vek_sg_get_cell_first(const CellList* cells) { return cells ? cells->first : -1; }
int vek_sg_get_cell_next(const CellList* cells, int c) { return cells ? next_of(cells, c) : -1; }
int vek_sg_get_cell_next_in_zone(const CellList* cells, int c)
{
    return cells ? link(cells, c, [](const cell& e) { return e.next_in_zone; }) : -1;
}
int vek_sg_get_cell_right_in_zone(const CellList* cells, int c)
{
    return cells ? link(cells, c, [](const cell& e) { return e.right_in_zone; }) : -1;
}
int vek_sg_get_cell_zone(const CellList* cells, int c)
{
    return cells ? link(cells, c, [](const cell& e) { return e.zone; }) : -1;
}
int vek_sg_get_cell_first_line(const CellList* cells, int c)
{
    return link(cells, c, [](const cell& e) { return e.first_line; });
}
int vek_sg_get_cell_cols(const CellList* cells, int c, int* first, int* extra)
{
    auto* e = cells ? cells->get(c) : nullptr;
    if (!e || !first || !extra)
        return -1;
    *first = e->col_first;
    *extra = e->col_last - e->col_first;
    return 0;
}
int vek_sg_get_cell_rows(const CellList* cells, int c, int* first, int* extra)
{
    auto* e = cells ? cells->get(c) : nullptr;
    if (!e || !first || !extra)
        return -1;
    *first = e->row_first;
    *extra = e->row_last - e->row_first;
    return 0;
}
int vek_sg_get_cell_border(const CellList* cells, int c, uint8_t* border)
{
    auto* e = cells ? cells->get(c) : nullptr;
    if (!e || !border)
        return -1;
    *border = e->border;
    return 0;
}
int vek_sg_get_cell_coordinates(const CellList* cells, int c, int* x0, int* x1, int* y0, int* y1)
{
    return cell_rect_of(cells, c, x0, x1, y0, y1);
}
int vek_sg_get_square_first(const SquareList* squares) { return first_of(squares); }
int vek_sg_get_square_next(const SquareList* squares, int q) { return next_of(squares, q); }
int vek_sg_get_square_next_in_zone(const SquareList* squares, int q)
{
    return link(squares, q, [](const square& e) { return e.next_in_zone; });
}
int vek_sg_get_square_zone(const SquareList* squares, int q)
{
    return link(squares, q, [](const square& e) { return e.zone; });
}
int vek_sg_get_square_cell(const SquareList* squares, int q)
{
    return link(squares, q, [](const square& e) { return e.cell; });
}
int vek_sg_get_square_row(const SquareList* squares, int q, int* row)
{
    return field_out(squares, q, row, [](const square& e) { return e.row; });
}
int vek_sg_get_square_col(const SquareList* squares, int q, int* col)
{
    return field_out(squares, q, col, [](const square& e) { return e.col; });
}
int vek_sg_get_square_coordinates(const SquareList* squares, int q, int* x0, int* x1, int* y0, int* y1)
{
    return cell_rect_of(squares, q, x0, x1, y0, y1);
}

int vek_sg_get_line_first(const LineList* lines) { return first_of(lines); }
int vek_sg_get_line_next(const LineList* lines, int l) { return next_of(lines, l); }
int vek_sg_get_line_next_in_parent(const LineList* lines, int l)
{
    return link(lines, l, [](const line& e) { return e.next_in_parent; });
}
int vek_sg_get_line_zone(const LineList* lines, int l)
{
    return link(lines, l, [](const line& e) { return e.parent; });
}
int vek_sg_get_line_cell(const LineList* lines, int l) { return vek_sg_get_line_zone(lines, l); }
int vek_sg_get_line_next_in_row(const LineList* lines, const CellList* cells, int l)
{
    if (!lines)
        return -3;
    auto* e = lines->get(l);
    if (!e || !cells)
        return -1;
    auto* parent = cells->get(e->parent);
    if (!parent || parent->next_in_zone == -1)
        return -1;
    auto* next = cells->get(parent->next_in_zone);
    return next ? next->first_line : -1;
}
int vek_sg_get_line_dubious(const LineList* lines, int l, int* flag)
{
    return field_out(lines, l, flag, [](const line& e) { return e.dubious; });
}
int vek_sg_get_line_coordinates(const LineList* lines, int l, int* x0, int* x1, int* y0, int* y1)
{
    return rect_of(lines, l, x0, x1, y0, y1);
}
int vek_sg_get_line_first_word(const LineList* lines, int l)
{
    return link(lines, l, [](const line& e) { return e.first_word; });
}
int vek_sg_get_line_leftmost_word(const LineList* lines, int l)
{
    return link(lines, l, [](const line& e) { return e.leftmost_word(); });
}
int vek_sg_get_line_first_box(const LineList* lines, int l)
{
    return link(lines, l, [](const line& e) { return e.first_box; });
}

int vek_sg_get_word_first(const WordList* words) { return first_of(words); }
int vek_sg_get_word_next(const WordList* words, int w) { return next_of(words, w); }
int vek_sg_get_word_next_in_line(const WordList* words, int w)
{
    return link(words, w, [](const word& e) { return e.next_in_line; });
}
int vek_sg_get_word_right_in_line(const WordList* words, int w)
{
    return link(words, w, [](const word& e) { return e.right_in_line; });
}
int vek_sg_get_word_line(const WordList* words, int w)
{
    return link(words, w, [](const word& e) { return e.line; });
}
int vek_sg_get_word_coordinates(const WordList* words, int w, int* x0, int* x1, int* y0, int* y1)
{
    return rect_of(words, w, x0, x1, y0, y1);
}
int vek_sg_get_word_first_blob(const WordList* words, int w)
{
    return link(words, w, [](const word& e) { return e.first_blob; });
}
int vek_sg_get_word_leftmost_blob(const WordList* words, int w)
{
    return link(words, w, [](const word& e) { return e.leftmost_blob; });
}

int vek_sg_get_word_solution(const WordList* words, const BlobList* blobs, int w, wchar_t* buffer, int capacity)
{
    if (!buffer || capacity < 1)
        return -2;
    int pos = 0;
    int r = append_word(words, blobs, w, buffer, capacity, pos);
    if (r != 0)
        return r;
    buffer[pos] = 0;
    return 0;
}

int vek_sg_get_line_solution(const LineList* lines, const WordList* words, const BlobList* blobs, int l,
                             wchar_t* buffer, int capacity)
{
    if (!lines || !lines->get(l) || !buffer || capacity < 1)
        return -2;
    int pos = 0;
    buffer[0] = 0;
    bool first = true;
    int guard = words ? words->slots() + 1 : 1;
    for (int w = (*lines)[l].first_word; w != -1 && guard-- > 0; w = (*words)[w].next_in_line) {
        if (!separate(buffer, capacity, pos, first))
            return -1;
        int r = append_word(words, blobs, w, buffer, capacity, pos);
        if (r != 0)
            return r;
        buffer[pos] = 0;
    }
    buffer[pos] = 0;
    return 0;
}

int vek_sg_get_zone_solution(const ZoneList* zones, const CellList* cells, const LineList* lines,
                             const WordList* words, const BlobList* blobs, int z, wchar_t* buffer, int capacity)
{
    if (!zones || !buffer || capacity < 1)
        return -2;
    auto* zone = zones->get(z);
    if (!zone)
        return -2;
    buffer[0] = 0;
    if (zone->type == ZONE_TEXT) {
        int pos = 0;
        bool first = true;
        int guard = lines ? lines->slots() + 1 : 0;
        for (int l = zone->first_child; l != -1 && lines && guard-- > 0; l = (*lines)[l].next_in_parent) {
            if (!lines->get(l))
                return -2;
            if (!separate(buffer, capacity, pos, first))
                return -1;
            int r = vek_sg_get_line_solution(lines, words, blobs, l, buffer + pos, capacity - pos);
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
    if (vek_sg_get_table_ncols(zones, z, cells, &cols) != 0 || vek_sg_get_table_nrows(zones, z, cells, &rows) != 0)
        return -2;
    // Cells in reading order, each line of a cell one row down; printed with aligned columns.
    std::vector<std::vector<std::wstring>> grid(static_cast<size_t>(rows), std::vector<std::wstring>(static_cast<size_t>(cols)));
    std::vector<wchar_t> text(256);
    int guard = cells->slots() + 1;
    for (int c = zone->first_child_read; c != -1 && cells->get(c) && guard-- > 0; c = (*cells)[c].next_in_zone) {
        const cell& e = (*cells)[c];
        int k = 0;
        int lguard = lines ? lines->slots() + 1 : 0;
        for (int l = e.first_line; l != -1 && lines && lines->get(l) && lguard-- > 0; l = (*lines)[l].next_in_parent, ++k) {
            int r = vek_sg_get_line_solution(lines, words, blobs, l, text.data(), int(text.size()));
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

int vek_sg_get_blob_first(const BlobList* blobs) { return first_of(blobs); }
int vek_sg_get_blob_next(const BlobList* blobs, int b) { return next_of(blobs, b); }
int vek_sg_get_blob_next_in_word(const BlobList* blobs, int b)
{
    return link(blobs, b, [](const sblob& e) { return e.next_in_word; });
}
int vek_sg_get_blob_right_in_word(const BlobList* blobs, int b)
{
    return link(blobs, b, [](const sblob& e) { return e.right_in_word; });
}
int vek_sg_get_blob_word(const BlobList* blobs, int b)
{
    return link(blobs, b, [](const sblob& e) { return e.word; });
}
int vek_sg_read_one(const BlobList* blobs, uint16_t b, uint16_t* text)
{
    if (!blobs)
        return -3;
    auto* e = blobs->get(b);
    if (!e || !text)
        return -1;
    std::u16string s = solution(*e);
    std::copy(s.begin(), s.end(), text);
    text[s.size()] = 0;
    return e->shape == -1 ? 0 : e->shape;
}
int vek_sg_read_number(const BlobList* blobs, uint16_t b)
{
    auto* e = blobs ? blobs->get(b) : nullptr;
    return e ? e->shape : -1;
}
int vek_sg_get_blob_bold(const BlobList* blobs, int b) { return blob_bit(blobs, b, 3); }
int vek_sg_get_blob_italic(const BlobList* blobs, int b) { return blob_bit(blobs, b, 4); }
int vek_sg_get_blob_fix(const BlobList* blobs, int b) { return blob_bit(blobs, b, 5); }
int vek_sg_get_blob_underline(const BlobList* blobs, int b) { return blob_bit(blobs, b, 1); }
int vek_sg_get_blob_underline_start(const BlobList* blobs, int b) { return blob_bit(blobs, b, 8); }
int vek_sg_get_blob_underline_end(const BlobList* blobs, int b) { return blob_bit(blobs, b, 9); }
int vek_sg_get_blob_dropcap(const BlobList* blobs, int b) { return blob_bit(blobs, b, 0); }
int vek_sg_get_blob_supscript(const BlobList* blobs, int b) { return script_bit(blobs, b, 6); }
int vek_sg_get_blob_subscript(const BlobList* blobs, int b) { return script_bit(blobs, b, 7); }
int vek_sg_get_blob_is_in_lexicon(const BlobList* blobs, int b)
{
    return link(blobs, b, [](const sblob& e) { return e.lexicon == 1 ? 1 : 0; });
}
// These three answer -3 for any failure.
int vek_sg_get_blob_dir(const BlobList* blobs, int b, int* dir)
{
    return field_out(blobs, b, dir, [](const sblob& e) { return e.dir; }) == 0 ? 0 : -3;
}
int vek_sg_get_blob_pentab(const BlobList* blobs, int b, int* mark)
{
    return field_out(blobs, b, mark, [](const sblob& e) { return e.pentab; }) == 0 ? 0 : -3;
}
int vek_sg_get_blob_language(const BlobList* blobs, int b, int* language)
{
    return field_out(blobs, b, language, [](const sblob& e) { return e.language; }) == 0 ? 0 : -3;
}
int vek_sg_get_blob_coordinates(const BlobList* blobs, int b, int* x0, int* x1, int* y0, int* y1)
{
    return rect_of(blobs, b, x0, x1, y0, y1);
}
int vek_sg_get_blob_first_blobcleanup(const BlobList* blobs, int b)
{
    return link(blobs, b, [](const sblob& e) { return e.first_cleanup; });
}
int vek_sg_get_blobcleanup_next_in_blob(const CleanupList* cleanups, int p)
{
    return link(cleanups, p, [](const blobcleanup& e) { return e.next_in_blob; });
}
int vek_sg_get_blobcleanup_coordinates(const CleanupList* cleanups, int p, int* x0, int* x1, int* y0, int* y1)
{
    return rect_of(cleanups, p, x0, x1, y0, y1);
}

int vek_sg_get_blob_nbr_context_alternatives(const BlobList* blobs, int b)
{
    return link(blobs, b, [](const sblob& e) { return e.nb_alternatives ? int(e.nb_alternatives) : 1; });
}
int vek_sg_get_blob_nbr_alternatives(const BlobList* blobs, int b) { return vek_sg_get_blob_nbr_context_alternatives(blobs, b); }
int vek_sg_get_blob_context_alternative(const BlobList* blobs, int b, int n, uint16_t* text, uint16_t* sum,
                                        uint16_t* ocr, uint16_t* typ, uint16_t* lic)
{
    if (!blobs)
        return -3;
    auto* e = blobs->get(b);
    if (!e) {
        for (uint16_t* o : {sum, ocr, typ, lic})
            if (o)
                *o = 0;
        return -1;
    }
    return alternative(*e, n, text, sum, ocr, typ, lic);
}
int vek_sg_get_blob_alternative(const BlobList* blobs, int b, int n, uint16_t* text, uint8_t* weight)
{
    uint16_t ocr = 0;
    int r = vek_sg_get_blob_context_alternative(blobs, b, n, text, nullptr, &ocr, nullptr, nullptr);
    if (weight)
        *weight = uint8_t(ocr & 0xFF);
    return r;
}
int vek_sg_write_one(BlobList* blobs, uint16_t b, const uint16_t* text)
{
    auto* e = blobs ? blobs->get(b) : nullptr;
    if (!e || !text || !text[0])
        return -1;
    int i = 0;
    for (; i < 15 && text[i]; ++i)
        e->alternatives[i] = text[i];
    e->alternatives[i] = 0;
    return e->shape;
}
int vek_sg_write_all(BlobList* blobs, uint16_t b, const uint16_t* text)
{
    if (!blobs || blobs->first == -1)
        return -1;
    return vek_sg_write_one(blobs, b, text);
}
int vek_sg_write_weight(BlobList* blobs, uint16_t b, uint8_t weight)
{
    auto* e = blobs ? blobs->get(b) : nullptr;
    if (!e)
        return -1;
    e->weight_ocr[0] = weight;
    return e->shape;
}

int vek_sg_get_box_next_in_line(const BoxList* boxes, int x)
{
    return link(boxes, x, [](const stt_box& e) { return e.next_in_line; });
}
int vek_sg_get_box_is_underline(const BoxList* boxes, int x)
{
    return link(boxes, x, [](const stt_box& e) { return (e.underline & 3) ? 1 : 0; });
}
int vek_sg_get_box_is_dropcap(const BoxList* boxes, int x)
{
    return link(boxes, x, [](const stt_box& e) { return e.dropcap ? 1 : 0; });
}
int vek_sg_get_box_is_inverted(const BoxList* boxes, int x)
{
    return link(boxes, x, [](const stt_box& e) { return int(e.inverted); });
}
int vek_sg_get_box_coordinates(const BoxList* boxes, int x, int* x0, int* x1, int* y0, int* y1)
{
    return rect_of(boxes, x, x0, x1, y0, y1);
}

int vek_sg_get_page_language(void* lexiconSet, int* language)
{
    if (!language)
        return -1;
    *language = 0;
    const auto& st = vek_stages();
    int master = lexiconSet && st.vek_lex_master_language ? st.vek_lex_master_language(lexiconSet) : -1;
    if (master < 0)
        return -1;
    *language = master;
    return 0;
}

// ---- Exported: the environment's lists, input pixels -------------------------------------

// A walker over one list of the environment: -3 without environment.
#define VEK_WALK(name, member, ...) (env ? vek_sg_##name(env->member.get(), __VA_ARGS__) : -3)
#define VEK_WALK0(name, member) (env ? vek_sg_##name(env->member.get()) : -3)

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
    int status = 0;
    if (script_language(env, language, &status))
        return status;
    return vek_sg_get_page_language(env->lexicon_set, language);
}
VEK_EXPORT int vek_get_number_of_shapes(stt_infos* env)
{
    if (!env)
        return -3;
    const auto& st = vek_stages();
    return env->shapes && st.vek_al_nbr_key_pro ? st.vek_al_nbr_key_pro(env->err(), env->shapes) : -1;
}

// --- Zones ---
VEK_EXPORT int vek_get_zone_first(stt_infos* env) { return VEK_WALK0(get_zone_first, zones); }
VEK_EXPORT int vek_get_zone_next(stt_infos* env, int z) { return VEK_WALK(get_zone_next, zones, z); }
VEK_EXPORT int vek_get_zone_type(stt_infos* env, int z, int* type) { return VEK_WALK(get_zone_type, zones, z, type); }
VEK_EXPORT int vek_get_zone_order(stt_infos* env, int z, int* order) { return VEK_WALK(get_zone_order, zones, z, order); }
VEK_EXPORT int vek_get_zone_skew(stt_infos* env, int z, int* skew, int* unit)
{
    return VEK_WALK(get_zone_skew, zones, z, skew, unit);
}
VEK_EXPORT int vek_get_zone_text_direction(stt_infos* env, int z, int* direction)
{
    return VEK_WALK(get_zone_text_direction, zones, z, direction);
}
VEK_EXPORT int vek_get_zone_coordinates(stt_infos* env, int z, int* x0, int* x1, int* y0, int* y1)
{
    return env ? to_input(env, vek_sg_get_zone_coordinates(env->zones.get(), z, x0, x1, y0, y1), x0, x1, y0, y1) : -3;
}
int vek_get_zone_coordinates_i(stt_infos* env, int z, int* x0, int* x1, int* y0, int* y1)
{
    return VEK_WALK(get_zone_coordinates, zones, z, x0, x1, y0, y1);
}
VEK_EXPORT int vek_get_zone_first_child(stt_infos* env, int z) { return VEK_WALK(get_zone_first_child, zones, z); }
VEK_EXPORT int vek_get_zone_topleft_cell(stt_infos* env, int z) { return VEK_WALK(get_zone_topleft_cell, zones, z); }
VEK_EXPORT int vek_get_zone_first_side(stt_infos* env, int z) { return VEK_WALK(get_zone_first_side, zones, z); }
VEK_EXPORT int vek_get_zone_first_square(stt_infos* env, int z) { return VEK_WALK(get_zone_first_square, zones, z); }
VEK_EXPORT int vek_get_zone_solution(stt_infos* env, int z, wchar_t* buffer, int capacity)
{
    if (!env)
        return -2;
    return vek_sg_get_zone_solution(env->zones.get(), env->cells.get(), env->lines.get(), env->words.get(),
                                    env->blobs.get(), z, buffer, capacity);
}

// --- Sides ---
VEK_EXPORT int vek_get_side_next_in_zone(stt_infos* env, int s) { return VEK_WALK(get_side_next_in_zone, sides, s); }
VEK_EXPORT int vek_get_side_coordinates(stt_infos* env, int s, int* y, int* x0, int* x1)
{
    return VEK_WALK(get_side_coordinates_ext, sides, s, y, x0, x1);
}
int vek_get_side_coordinates_i(stt_infos* env, int s, int* y, int* x0, int* x1)
{
    return VEK_WALK(get_side_coordinates, sides, s, y, x0, x1);
}

// --- Tables, cells and squares ---
VEK_EXPORT int vek_get_table_ncols(stt_infos* env, int z, int* count)
{
    return env ? vek_sg_get_table_ncols(env->zones.get(), z, env->cells.get(), count) : -3;
}
VEK_EXPORT int vek_get_table_nrows(stt_infos* env, int z, int* count)
{
    return env ? vek_sg_get_table_nrows(env->zones.get(), z, env->cells.get(), count) : -3;
}
VEK_EXPORT int vek_get_cell_first(stt_infos* env) { return VEK_WALK0(get_cell_first, cells); }
VEK_EXPORT int vek_get_cell_next(stt_infos* env, int c) { return VEK_WALK(get_cell_next, cells, c); }
VEK_EXPORT int vek_get_cell_next_in_zone(stt_infos* env, int c) { return VEK_WALK(get_cell_next_in_zone, cells, c); }
VEK_EXPORT int vek_get_cell_right_in_zone(stt_infos* env, int c) { return VEK_WALK(get_cell_right_in_zone, cells, c); }
VEK_EXPORT int vek_get_cell_zone(stt_infos* env, int c) { return VEK_WALK(get_cell_zone, cells, c); }
VEK_EXPORT int vek_get_cell_first_line(stt_infos* env, int c) { return VEK_WALK(get_cell_first_line, cells, c); }
VEK_EXPORT int vek_get_cell_cols(stt_infos* env, int c, int* first, int* extra)
{
    return VEK_WALK(get_cell_cols, cells, c, first, extra);
}
VEK_EXPORT int vek_get_cell_rows(stt_infos* env, int c, int* first, int* extra)
{
    return VEK_WALK(get_cell_rows, cells, c, first, extra);
}
VEK_EXPORT int vek_get_cell_border(stt_infos* env, int c, uint8_t* border) { return VEK_WALK(get_cell_border, cells, c, border); }
VEK_EXPORT int vek_get_cell_coordinates(stt_infos* env, int c, int* x0, int* x1, int* y0, int* y1)
{
    return env ? cell_to_input(env, vek_sg_get_cell_coordinates(env->cells.get(), c, x0, x1, y0, y1), x0, x1, y0, y1) : -3;
}
VEK_EXPORT int vek_get_square_first(stt_infos* env) { return VEK_WALK0(get_square_first, squares); }
VEK_EXPORT int vek_get_square_next(stt_infos* env, int q) { return VEK_WALK(get_square_next, squares, q); }
VEK_EXPORT int vek_get_square_next_in_zone(stt_infos* env, int q) { return VEK_WALK(get_square_next_in_zone, squares, q); }
VEK_EXPORT int vek_get_square_zone(stt_infos* env, int q) { return VEK_WALK(get_square_zone, squares, q); }
VEK_EXPORT int vek_get_square_cell(stt_infos* env, int q) { return VEK_WALK(get_square_cell, squares, q); }
VEK_EXPORT int vek_get_square_row(stt_infos* env, int q, int* row) { return VEK_WALK(get_square_row, squares, q, row); }
VEK_EXPORT int vek_get_square_col(stt_infos* env, int q, int* col) { return VEK_WALK(get_square_col, squares, q, col); }
VEK_EXPORT int vek_get_square_coordinates(stt_infos* env, int q, int* x0, int* x1, int* y0, int* y1)
{
    return env ? cell_to_input(env, vek_sg_get_square_coordinates(env->squares.get(), q, x0, x1, y0, y1), x0, x1, y0, y1)
               : -3;
}

// --- Lines ---
VEK_EXPORT int vek_get_line_first(stt_infos* env) { return VEK_WALK0(get_line_first, lines); }
VEK_EXPORT int vek_get_line_next(stt_infos* env, int l) { return VEK_WALK(get_line_next, lines, l); }
VEK_EXPORT int vek_get_line_next_in_parent(stt_infos* env, int l) { return VEK_WALK(get_line_next_in_parent, lines, l); }
VEK_EXPORT int vek_get_line_zone(stt_infos* env, int l) { return VEK_WALK(get_line_zone, lines, l); }
VEK_EXPORT int vek_get_line_cell(stt_infos* env, int l) { return VEK_WALK(get_line_cell, lines, l); }
VEK_EXPORT int vek_get_line_next_in_row(stt_infos* env, int l)
{
    return env ? vek_sg_get_line_next_in_row(env->lines.get(), env->cells.get(), l) : -3;
}
VEK_EXPORT int vek_get_line_dubious(stt_infos* env, int l, int* flag) { return VEK_WALK(get_line_dubious, lines, l, flag); }
VEK_EXPORT int vek_get_line_coordinates(stt_infos* env, int l, int* x0, int* x1, int* y0, int* y1)
{
    return env ? to_input(env, vek_sg_get_line_coordinates(env->lines.get(), l, x0, x1, y0, y1), x0, x1, y0, y1) : -3;
}
VEK_EXPORT int vek_get_line_first_word(stt_infos* env, int l) { return VEK_WALK(get_line_first_word, lines, l); }
VEK_EXPORT int vek_get_line_leftmost_word(stt_infos* env, int l) { return VEK_WALK(get_line_leftmost_word, lines, l); }
VEK_EXPORT int vek_get_line_first_box(stt_infos* env, int l) { return VEK_WALK(get_line_first_box, lines, l); }
VEK_EXPORT int vek_get_line_solution(stt_infos* env, int l, wchar_t* buffer, int capacity)
{
    return env ? vek_sg_get_line_solution(env->lines.get(), env->words.get(), env->blobs.get(), l, buffer, capacity) : -2;
}

// --- Words ---
VEK_EXPORT int vek_get_word_first(stt_infos* env) { return VEK_WALK0(get_word_first, words); }
VEK_EXPORT int vek_get_word_next(stt_infos* env, int w) { return VEK_WALK(get_word_next, words, w); }
VEK_EXPORT int vek_get_word_next_in_line(stt_infos* env, int w) { return VEK_WALK(get_word_next_in_line, words, w); }
VEK_EXPORT int vek_get_word_right_in_line(stt_infos* env, int w) { return VEK_WALK(get_word_right_in_line, words, w); }
VEK_EXPORT int vek_get_word_line(stt_infos* env, int w) { return VEK_WALK(get_word_line, words, w); }
VEK_EXPORT int vek_get_word_coordinates(stt_infos* env, int w, int* x0, int* x1, int* y0, int* y1)
{
    return env ? to_input(env, vek_sg_get_word_coordinates(env->words.get(), w, x0, x1, y0, y1), x0, x1, y0, y1) : -3;
}
VEK_EXPORT int vek_get_word_first_blob(stt_infos* env, int w) { return VEK_WALK(get_word_first_blob, words, w); }
VEK_EXPORT int vek_get_word_leftmost_blob(stt_infos* env, int w) { return VEK_WALK(get_word_leftmost_blob, words, w); }
VEK_EXPORT int vek_get_word_solution(stt_infos* env, int w, wchar_t* buffer, int capacity)
{
    return env ? vek_sg_get_word_solution(env->words.get(), env->blobs.get(), w, buffer, capacity) : -2;
}

// --- Blobs ---
VEK_EXPORT int vek_get_blob_first(stt_infos* env) { return VEK_WALK0(get_blob_first, blobs); }
VEK_EXPORT int vek_get_blob_next(stt_infos* env, int b) { return VEK_WALK(get_blob_next, blobs, b); }
VEK_EXPORT int vek_get_blob_next_in_word(stt_infos* env, int b) { return VEK_WALK(get_blob_next_in_word, blobs, b); }
VEK_EXPORT int vek_get_blob_right_in_word(stt_infos* env, int b) { return VEK_WALK(get_blob_right_in_word, blobs, b); }
VEK_EXPORT int vek_get_blob_word(stt_infos* env, int b) { return VEK_WALK(get_blob_word, blobs, b); }
VEK_EXPORT int vek_get_blob_solution(stt_infos* env, uint16_t b, uint16_t* text)
{
    return env ? vek_sg_read_one(env->blobs.get(), b, text) : -3;
}
VEK_EXPORT int vek_read_one(stt_infos* env, uint16_t b, uint16_t* text) { return vek_get_blob_solution(env, b, text); }
VEK_EXPORT int vek_get_blob_bold(stt_infos* env, int b) { return VEK_WALK(get_blob_bold, blobs, b); }
VEK_EXPORT int vek_get_blob_italic(stt_infos* env, int b) { return VEK_WALK(get_blob_italic, blobs, b); }
VEK_EXPORT int vek_get_blob_fix(stt_infos* env, int b) { return VEK_WALK(get_blob_fix, blobs, b); }
VEK_EXPORT int vek_get_blob_underline(stt_infos* env, int b) { return VEK_WALK(get_blob_underline, blobs, b); }
VEK_EXPORT int vek_get_blob_underline_start(stt_infos* env, int b) { return VEK_WALK(get_blob_underline_start, blobs, b); }
VEK_EXPORT int vek_get_blob_underline_end(stt_infos* env, int b) { return VEK_WALK(get_blob_underline_end, blobs, b); }
VEK_EXPORT int vek_get_blob_dropcap(stt_infos* env, int b) { return VEK_WALK(get_blob_dropcap, blobs, b); }
VEK_EXPORT int vek_get_blob_supscript(stt_infos* env, int b) { return VEK_WALK(get_blob_supscript, blobs, b); }
VEK_EXPORT int vek_get_blob_subscript(stt_infos* env, int b) { return VEK_WALK(get_blob_subscript, blobs, b); }
VEK_EXPORT int vek_get_blob_is_in_lexicon(stt_infos* env, int b) { return VEK_WALK(get_blob_is_in_lexicon, blobs, b); }
VEK_EXPORT int vek_get_blob_dir(stt_infos* env, int b, int* dir) { return VEK_WALK(get_blob_dir, blobs, b, dir); }
VEK_EXPORT int vek_get_blob_pentab(stt_infos* env, int b, int* mark) { return VEK_WALK(get_blob_pentab, blobs, b, mark); }
// A blob without its own language takes the page's where the script gives one.
VEK_EXPORT int vek_get_blob_language(stt_infos* env, int b, int* language)
{
    if (!env)
        return -3;
    int r = vek_sg_get_blob_language(env->blobs.get(), b, language);
    if (r != 0 || *language != 0)
        return r;
    int status = 0;
    script_language(env, language, &status);
    return status;
}
VEK_EXPORT int vek_get_blob_coordinates(stt_infos* env, int b, int* x0, int* x1, int* y0, int* y1)
{
    return env ? to_input(env, vek_sg_get_blob_coordinates(env->blobs.get(), b, x0, x1, y0, y1), x0, x1, y0, y1) : -3;
}
VEK_EXPORT int vek_read_coordinates(stt_infos* env, uint16_t b, int16_t* rect)
{
    int x0, x1, y0, y1;
    if (!env || !rect || vek_get_blob_coordinates(env, b, &x0, &x1, &y0, &y1) != 0)
        return -1;
    rect[0] = int16_t(x0);
    rect[1] = int16_t(y0);
    rect[2] = int16_t(x1);
    rect[3] = int16_t(y1);
    return 0;
}
VEK_EXPORT int vek_get_blob_first_blobcleanup(stt_infos* env, int b) { return VEK_WALK(get_blob_first_blobcleanup, blobs, b); }
VEK_EXPORT int vek_get_blobcleanup_next_in_blob(stt_infos* env, int p)
{
    return VEK_WALK(get_blobcleanup_next_in_blob, cleanups, p);
}
VEK_EXPORT int vek_get_blobcleanup_coordinates(stt_infos* env, int p, int* x0, int* x1, int* y0, int* y1)
{
    return env ? to_input(env, vek_sg_get_blobcleanup_coordinates(env->cleanups.get(), p, x0, x1, y0, y1), x0, x1, y0, y1)
               : -3;
}

// --- Alternatives ---
VEK_EXPORT int vek_get_blob_nbr_alternatives(stt_infos* env, int b)
{
    return VEK_WALK(get_blob_nbr_context_alternatives, blobs, b);
}
VEK_EXPORT int vek_get_blob_nbr_context_alternatives(stt_infos* env, int b)
{
    return VEK_WALK(get_blob_nbr_context_alternatives, blobs, b);
}
VEK_EXPORT int vek_read_nbr_alternatives(stt_infos* env, uint16_t b) { return vek_get_blob_nbr_alternatives(env, b); }
VEK_EXPORT int vek_get_blob_context_alternative(stt_infos* env, int b, int n, uint16_t* text, uint16_t* sum,
                                                uint16_t* ocr, uint16_t* typ, uint16_t* lic)
{
    return VEK_WALK(get_blob_context_alternative, blobs, b, n, text, sum, ocr, typ, lic);
}
// The classifier weight, 255 for anything above.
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
VEK_EXPORT int vek_get_blob_shape(stt_infos* env, uint16_t b) { return env ? vek_sg_read_number(env->blobs.get(), b) : -1; }
VEK_EXPORT int vek_read_number(stt_infos* env, uint16_t b) { return vek_get_blob_shape(env, b); }
VEK_EXPORT int vek_get_best_alternative(stt_infos* env) { return env ? 0 : -3; }
VEK_EXPORT int vek_get_blob_best_alternative(stt_infos* env) { return env ? 0 : -3; }
VEK_EXPORT int vek_write_one(stt_infos* env, uint16_t b, const uint16_t* text)
{
    return env ? vek_sg_write_one(env->blobs.get(), b, text) : -1;
}
VEK_EXPORT int vek_write_all(stt_infos* env, uint16_t b, const uint16_t* text)
{
    return env ? vek_sg_write_all(env->blobs.get(), b, text) : -1;
}

// --- Boxes ---
VEK_EXPORT int vek_get_box_next_in_line(stt_infos* env, int x) { return VEK_WALK(get_box_next_in_line, boxes, x); }
VEK_EXPORT int vek_get_box_is_underline(stt_infos* env, int x) { return VEK_WALK(get_box_is_underline, boxes, x); }
VEK_EXPORT int vek_get_box_is_dropcap(stt_infos* env, int x) { return VEK_WALK(get_box_is_dropcap, boxes, x); }
VEK_EXPORT int vek_get_box_is_inverted(stt_infos* env, int x) { return VEK_WALK(get_box_is_inverted, boxes, x); }
VEK_EXPORT int vek_get_box_coordinates(stt_infos* env, int x, int* x0, int* x1, int* y0, int* y1)
{
    return env ? to_input(env, vek_sg_get_box_coordinates(env->boxes.get(), x, x0, x1, y0, y1), x0, x1, y0, y1) : -3;
}
