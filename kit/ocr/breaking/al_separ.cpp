// Separation and division after the decision. The prototype's character boxes are in list
// units, `scale` times its bitmap; its bitmap has two blank rows above and below the character
// rows. Coordinates handed back are at the blob's size: the bitmap's times 2^level.
#include "al_separ.h"

#include "al_library.h"
#include "al_solutions.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace al {

namespace {

constexpr int PAD = 2;             // blank rows above and below a prototype's character rows
constexpr int BOUNDARY_SLACK = 4;  // columns a break may lie off a character boundary
constexpr int MAX_CHARACTERS = 32; // a blob's text, and the callers' arrays of one entry a character

using List = ::stt_alblob;

List cleared()
{
    List l;
    std::memset(&l, 0, sizeof l);
    return l;
}

int text_length(const uint16_t* t)
{
    int n = 0;
    while (t && n < MAX_CHARACTERS && t[n])
        ++n;
    return n;
}

int offset_of(const List& l, int k) { return std::clamp(int(l.item(List::OFFSET, k)), 0, TEXT_UNITS - 1); }

int length_of(const List& l, int k)
{
    int n = 0;
    for (int i = offset_of(l, k); i < TEXT_UNITS && l.text[i]; ++i)
        ++n;
    return n;
}

int gap_of(const List& l, int i) { return int8_t(l.dx[i]); }

// The weight and the six further values of alternative k copied into alternative j of `to`.
void copy_values(const List& from, int k, List& to, int j)
{
    for (List::Column c : {List::WEIGHT, List::ITALIC, List::UNUSED, List::SIZE_A, List::SIZE_B, List::DY1, List::DY2})
        to.item(c, j) = from.item(c, k);
}

// A coordinate of the prototype's bitmap at the blob's size.
int at_level(int v, int level) { return level >= 0 ? v << level : v / (1 << -level); }

// The prototype's record and readings; false after reporting.
bool load(const VekError* error, stt_al* shapes, int key, List& list, const uint8_t** record)
{
    *record = alsolulock(error, shapes, key);
    if (!*record)
        return step_fail(error, CODE_PROTO_RECORD), false;
    alsoluchar(*record, &list);
    return true;
}

// The prototype's bitmap with its blank rows and its level; false after reporting.
bool load_bitmap(const VekError* error, stt_al* shapes, int key, const uint8_t* record, Bits& bits, int* level)
{
    uint16_t height = 0, width = 0;
    int status = 0;
    if (!alprobmp(shapes, key, &height, &width, &status) || status < 0)
        return step_fail(error, CODE_PROTO_BITMAP), false;
    bits = Bits(height + 2 * PAD, width);
    int rows = 0, w = 0;
    alsolupro(record, bits.words.data(), &rows, &w, level);
    if (rows != bits.rows || w != bits.width)
        return step_fail(error, CODE_PROTO_BITMAP), false;
    return true;
}

// The list's alternative 0 replaced by one of the text with characters of equal width over the
// first n character slots.
void equal_characters(const uint16_t* text, int n, List& list)
{
    int total = 0, bottom = 0;
    for (int i = 0; i < n && i < TEXT_UNITS; ++i)
        total += gap_of(list, i) + list.cwidth[i], bottom = std::max<int>(bottom, list.bottom[i]);
    const int a = std::max(total / n, 1), rest = total > n ? total % n : 0;
    List one = cleared();
    one.count = 1;
    for (int i = 0; i < n && i + 1 < TEXT_UNITS; ++i) {
        one.text[i] = text[i];
        one.cwidth[i] = uint8_t(std::min(a + (i == n - 1 ? rest : 0), 255));
        one.bottom[i] = uint8_t(bottom);
    }
    copy_values(list, 0, one, 0);
    one.width = list.width, one.flag = list.flag;
    list = one;
}

// Seeks the bitmap's shape after the decision, learning it when it is new. false after
// reporting; key -1 when the library neither finds nor learns it.
bool seek_or_learn(const VekError* error, stt_al* shapes, const Bits& bits, int level, List& list, int* key,
                   int* solution)
{
    *key = -1, *solution = -1;
    if (alprseek_after_decision(error, shapes, bits.words.data(), bits.rows, bits.width, level, &list, key, solution) < 0)
        return step_fail(error, CODE_SEEK), false;
    if (*key == -1 &&
        alpradap_after_decision(error, shapes, bits.words.data(), bits.rows, bits.width, level, &list, key, solution) < 0)
        return step_fail(error, CODE_ADAPT), false;
    return true;
}

// The prototype of `key` as the divisions take it: its readings aligned with the text, its
// bitmap. 0, 1 (it declines) or -1.
int prototype(const VekError* error, stt_al* shapes, const uint16_t* text, int key, int alt, List& list, Bits& bits,
              int* level)
{
    if (alt == -1 || vek_is_confirmed_user(error, shapes, key) != 0)
        return 1;
    const uint8_t* record = nullptr;
    if (!load(error, shapes, key, list, &record))
        return -1;
    if (vek_al_make_double_shapes_simple(text, alt, &list) == 1)
        return 1;
    if (!load_bitmap(error, shapes, key, record, bits, level))
        return -1;
    if (bits.rows < 2 * PAD + 1 || list.flag == 0 || alt < 0 || alt >= std::min(int(list.count), MAX_ALTERNATIVES))
        return -1;
    return 0;
}

} // namespace

int vek_al_make_double_shapes_simple(const uint16_t* text, int alt, ::stt_alblob* list)
{
    if (alt == -1)
        return 0;
    if (!text || !list || alt < 0 || alt >= std::min(int(list->count), MAX_ALTERNATIVES))
        return 1;
    const int n = text_length(text), m = length_of(*list, alt);
    if (m == n)
        return 0;
    if (m < n)
        return 1;
    // The pairs of an alternative against the text: for each text character whether the two
    // alternative characters there make it.
    const auto pairs = [&](int k, std::vector<bool>* pair) {
        const uint16_t* t = list->text + offset_of(*list, k);
        const int len = length_of(*list, k);
        int i = 0, count = 0;
        for (int j = 0; j < n && i < len - 1; ++j) {
            const bool two = alpro_sol_is_double_shape(text[j], t[i], t[i + 1]) != 0;
            if (pair)
                pair->push_back(two);
            count += two;
            i += two ? 2 : 1;
        }
        return count;
    };
    if (m != n + pairs(alt, nullptr))
        return 1;
    List out = *list;
    std::fill(std::begin(out.text), std::end(out.text), uint16_t(0));
    std::fill(std::begin(out.dx), std::end(out.dx), uint8_t(0));
    std::fill(std::begin(out.cwidth), std::end(out.cwidth), uint8_t(0));
    std::fill(std::begin(out.top), std::end(out.top), uint8_t(0));
    std::fill(std::begin(out.bottom), std::end(out.bottom), uint8_t(0));
    int at = 0;
    for (int k = 0; k < std::min(int(list->count), MAX_ALTERNATIVES); ++k) {
        const int from = offset_of(*list, k), len = length_of(*list, k);
        std::vector<bool> pair;
        const int count = pairs(k, &pair);
        const bool rewrite = len == n + count;
        if (at + (rewrite ? n : len) + 1 > TEXT_UNITS)
            return 1;
        out.item(List::OFFSET, k) = at;
        int i = 0;
        for (int j = 0; i < len; ++j) {
            const int src = from + i;
            if (rewrite && j < int(pair.size()) && pair[size_t(j)]) {
                out.text[at] = text[j];
                out.dx[at] = list->dx[src];
                out.cwidth[at] = uint8_t(std::min(list->cwidth[src] + gap_of(*list, src + 1) + list->cwidth[src + 1], 255));
                out.top[at] = std::min(list->top[src], list->top[src + 1]);
                out.bottom[at] = std::max(list->bottom[src], list->bottom[src + 1]);
                i += 2;
            } else {
                out.text[at] = list->text[src];
                out.dx[at] = list->dx[src], out.cwidth[at] = list->cwidth[src];
                out.top[at] = list->top[src], out.bottom[at] = list->bottom[src];
                i += 1;
            }
            ++at;
        }
        out.text[at++] = 0; // the terminator's planes stay 0
    }
    *list = out;
    return 0;
}

int vek_al_separ(const VekError* error, stt_al* shapes, const uint16_t* text, int key, int alt, int* keys, int* alts,
                 int* x0, int* x1, int* y0, int* y1)
{
    if (!text || !keys || !alts || !x0 || !x1 || !y0 || !y1)
        return -1;
    if (alt == -1 || vek_is_confirmed_user(error, shapes, key) != 0)
        return 1; // a shape the user confirmed is never separated
    List list = cleared();
    const uint8_t* record = nullptr;
    if (!load(error, shapes, key, list, &record))
        return -1;
    const int n = text_length(text);
    int chosen = alt;
    if (vek_al_make_double_shapes_simple(text, alt, &list) == 1) {
        chosen = 0;
        if (n >= 2)
            equal_characters(text, n, list);
    }
    if (chosen < 0 || chosen >= std::min(int(list.count), MAX_ALTERNATIVES) || length_of(list, chosen) != n)
        return -1;
    // Alternatives cut the same way: as many characters, the same boxes.
    const int base = offset_of(list, chosen);
    std::vector<int> same;
    for (int k = 0; k < std::min(int(list.count), MAX_ALTERNATIVES); ++k) {
        if (k == chosen || length_of(list, k) != n)
            continue;
        const int o = offset_of(list, k);
        bool equal = true;
        for (int i = 0; i < n && equal; ++i)
            equal = list.dx[o + i] == list.dx[base + i] && list.cwidth[o + i] == list.cwidth[base + i] &&
                    list.top[o + i] == list.top[base + i] && list.bottom[o + i] == list.bottom[base + i];
        if (equal)
            same.push_back(k);
    }
    Bits bits;
    int level = 0;
    if (!load_bitmap(error, shapes, key, record, bits, &level))
        return -1;
    const int R = bits.rows, W = bits.width, scale = list.flag;
    if (R < 2 * PAD + 1 || scale == 0)
        return -1;
    int t = 0;
    for (int k = 0; k < n; ++k) {
        const int c = base + k;
        int bottom = std::min(list.bottom[c] / scale, R - 2 * PAD);
        if (bottom == 0)
            bottom = 1;
        const int top = std::min(list.top[c] / scale, bottom - 1);
        t += gap_of(list, c) / scale;
        int end = std::min(t + list.cwidth[c] / scale, W);
        if (end <= 0)
            end = 1;
        const int start = std::clamp(t, 0, end - 1);
        const Bits columns = crop(bits, start, end, 0, R);
        // The character's ink rows between its top and bottom.
        int t2 = 0, b2 = bottom - top;
        int inkTop, inkBottom;
        if (vek_al_redh(crop(columns, 0, columns.width, top + PAD, bottom + PAD), &inkTop, &inkBottom))
            t2 = inkTop, b2 = inkBottom;
        List one = cleared();
        one.count = 1;
        one.text[0] = list.text[c];
        one.cwidth[0] = list.cwidth[c], one.top[0] = list.top[c];
        one.bottom[0] = uint8_t(list.bottom[c] ? list.bottom[c] : 1);
        copy_values(list, chosen, one, 0);
        int at = 2;
        std::u16string seen;
        for (int k2 : same) {
            const int o = offset_of(list, k2) + k;
            const char16_t ch = char16_t(list.text[o]);
            if (seen.find(ch) != std::u16string::npos || one.count >= MAX_ALTERNATIVES || at + 2 > TEXT_UNITS)
                continue;
            seen.push_back(ch);
            one.item(List::OFFSET, one.count) = at;
            one.text[at] = ch;
            one.cwidth[at] = list.cwidth[c], one.top[at] = list.top[c];
            one.bottom[at] = one.bottom[0];
            copy_values(list, k2, one, one.count);
            at += 2;
            ++one.count;
        }
        one.width = int16_t(columns.width);
        one.flag = uint8_t(scale);
        // From two rows above the first ink row to two below the last.
        const Bits shape = crop(columns, 0, columns.width, top + t2, top + b2 + 2 * PAD);
        int found = -1, solution = -1;
        if (!seek_or_learn(error, shapes, shape, level, one, &found, &solution))
            return -1;
        if (found == -1)
            return 1;
        if (t2 >= b2)
            return -1;
        keys[k] = found, alts[k] = solution;
        x0[k] = at_level(start, level), x1[k] = at_level(end, level);
        y0[k] = at_level(top + t2, level), y1[k] = at_level(top + b2, level);
        t = start + list.cwidth[c] / scale;
    }
    return 0;
}

int vek_al_divide2(const VekError* error, stt_al* shapes, const uint16_t* text, int key, int alt, int* x0, int* x1,
                   int* y0, int* y1)
{
    if (!text || !x0 || !x1 || !y0 || !y1)
        return -1;
    List list = cleared();
    Bits bits;
    int level = 0;
    const int r = prototype(error, shapes, text, key, alt, list, bits, &level);
    if (r != 0)
        return r;
    const int n = text_length(text), R = bits.rows, W = bits.width, scale = list.flag;
    if (n == 0)
        return 0;
    if (length_of(list, alt) < n)
        return -1;
    const int base = offset_of(list, alt);
    int o = 0;
    for (int k = 0; k < n; ++k) {
        const int c = base + k;
        const int bottom = std::min(list.bottom[c] / scale, R - 2 * PAD);
        const int gap = gap_of(list, c) / scale, width = list.cwidth[c] / scale;
        const int end = std::min(o + gap + width, W);
        o = o + gap < end ? o + gap : end - 1;
        x0[k] = at_level(o, level), x1[k] = at_level(end, level);
        y0[k] = at_level(std::min(list.top[c] / scale, bottom - 1), level), y1[k] = at_level(bottom, level);
        o += width;
    }
    return 0;
}

void vek_al_divide_proto_fill(const ::stt_alblob& list, int start, int end, int alt, ::stt_alblob& piece, int* offset,
                              int* count)
{
    const int from = offset_of(list, alt), len = length_of(list, alt);
    int position = 0, first = -1;
    for (int i = 0; i < len; ++i) {
        const int c = from + i;
        position += gap_of(list, c);
        const int begins = position;
        position += list.cwidth[c];
        if (first < 0 && begins == start)
            first = i;
        if (position != end)
            continue;
        if (first < 0)
            return;
        const int n = i - first + 1;
        if (*count >= MAX_ALTERNATIVES || *offset + n + 1 > TEXT_UNITS)
            return;
        const int at = *offset;
        for (int j = 0; j < n; ++j) {
            const int s = from + first + j;
            piece.text[at + j] = list.text[s];
            piece.dx[at + j] = list.dx[s], piece.cwidth[at + j] = list.cwidth[s];
            piece.top[at + j] = list.top[s], piece.bottom[at + j] = list.bottom[s];
        }
        piece.text[at + n] = 0;
        piece.dx[at + n] = piece.cwidth[at + n] = piece.top[at + n] = piece.bottom[at + n] = 0;
        // A later alternative with the text of an earlier one adds nothing.
        for (int k = 0; k < *count; ++k) {
            const int o = offset_of(piece, k);
            if (length_of(piece, k) == n && std::equal(piece.text + o, piece.text + o + n, piece.text + at))
                return;
        }
        piece.item(List::OFFSET, *count) = at;
        copy_values(list, alt, piece, *count);
        ++*count;
        piece.count = *count;
        *offset = at + n + 1;
        return;
    }
}

int vek_al_divide_proto1(const VekError* error, stt_al* shapes, const Bits& bitmap, const ::stt_alblob& list, int alt,
                         int level, int first, int last, int* key, int* solution)
{
    *key = -1, *solution = -1;
    const int scale = list.flag;
    if (scale == 0 || first < 0 || last <= first || length_of(list, alt) < last)
        return -1;
    const int base = offset_of(list, alt);
    int position = 0, start = 0, end = 0, top = 255, bottom = 0;
    for (int i = 0; i < last; ++i) {
        const int c = base + i;
        position += gap_of(list, c);
        if (i == first)
            start = position;
        position += list.cwidth[c];
        if (i >= first) {
            end = position;
            top = std::min<int>(top, list.top[c]), bottom = std::max<int>(bottom, list.bottom[c]);
        }
    }
    List piece = cleared();
    piece.flag = uint8_t(scale);
    int offset = 0, count = 0;
    vek_al_divide_proto_fill(list, start, end, alt, piece, &offset, &count);
    for (int k = 0; k < std::min(int(list.count), MAX_ALTERNATIVES); ++k)
        if (k != alt)
            vek_al_divide_proto_fill(list, start, end, k, piece, &offset, &count);
    const int c0 = std::clamp(start / scale, 0, bitmap.width), c1 = std::clamp(end / scale, c0, bitmap.width);
    if (c1 <= c0)
        return step_fail(error, CODE_COLUMNS);
    const Bits columns = crop(bitmap, c0, c1, 0, bitmap.rows);
    piece.width = int16_t(columns.width);
    const int r0 = std::clamp(top / scale, 0, bitmap.rows), r1 = std::clamp(bottom / scale + 2 * PAD, r0, bitmap.rows);
    const Bits shape = crop(columns, 0, columns.width, r0, r1);
    return seek_or_learn(error, shapes, shape, level, piece, key, solution) ? 0 : -1;
}

int vek_al_divide_proto(const VekError* error, stt_al* shapes, int key, int alt, int pieces, const uint16_t* text,
                        int* count, const int* ends, int* keys, int* alts)
{
    if (!count || !ends || !keys || !alts)
        return -1;
    *count = 0;
    List list = cleared();
    Bits bits;
    int level = 0;
    const int r = prototype(error, shapes, text, key, alt, list, bits, &level);
    if (r != 0)
        return r;
    for (int j = 0; j < pieces; ++j) {
        int found = -1, solution = -1;
        if (vek_al_divide_proto1(error, shapes, bits, list, alt, level, j == 0 ? 0 : ends[j - 1], ends[j], &found,
                                 &solution) < 0)
            return step_fail(error, CODE_DIVIDE_PROTO);
        if (found == -1) {
            *count = j;
            return 0;
        }
        keys[j] = found, alts[j] = solution;
    }
    *count = std::max(pieces, 0);
    return 0;
}

int vek_al_divide(const VekError* error, stt_al* shapes, const uint32_t* bitmap, int words, int left, int width,
                  int rows, const uint16_t* text, int key, int alt, int* count, int* ends, int* keys, int* alts,
                  int* x0, int* x1, int* y0, int* y1)
{
    if (!count)
        return -1;
    *count = 0;
    if (!text || !bitmap || !ends || !keys || !alts || !x0 || !x1 || !y0 || !y1 || words <= 0 || rows <= 0)
        return -1;
    const int n = text_length(text);
    if (n == 0)
        return 0;
    const LineImage line{reinterpret_cast<const uint8_t*>(bitmap), rows, words};
    BreakPool breaks;
    bool made = false;
    if (vek_al_line_breaks(error, line, left, width, breaks, &made) < 0)
        return step_fail(error, CODE_LINE_BREAKS);
    if (!made)
        return 0;
    const size_t N = static_cast<size_t>(n);
    std::vector<int> s(N), e(N), t(N), b(N);
    const int r = vek_al_divide2(error, shapes, text, key, alt, s.data(), e.data(), t.data(), b.data());
    if (r < 0)
        return step_fail(error, CODE_DIVIDE_BOXES);
    if (r == 1)
        return 0;
    for (int k = 0; k < n; ++k)
        s[size_t(k)] += left, e[size_t(k)] += left;
    x0[0] = 0;
    if (n < 2)
        return 0;
    const int last = breaks.last();
    const auto centre = [&](int x) {
        int l = breaks[x].x_left, rr = breaks[x].x_right;
        if (l > rr)
            l = rr = (l + rr) / 2;
        return std::pair{l, rr};
    };
    const auto piece_rows = [&](int from, int to, int* top, int* bottom) {
        Cut cut;
        if (vek_al_part_segm(error, nullptr, line, breaks, from, to, cut) < 0)
            return step_fail(error, CODE_CUT), false;
        if (cut.bits.width == 0 || !vek_al_redh(cut.bits, top, bottom))
            return step_fail(error, CODE_NO_INK), false;
        return true;
    };
    int D = breaks.first(), i = 0;
    for (int k = 0; k + 1 < n; ++k) {
        int lo = e[size_t(k)], hi = s[size_t(k + 1)];
        if (lo > hi)
            lo = hi = (lo + hi) / 2;
        const auto matches = [&](int x) {
            const auto [l, rr] = centre(x);
            return rr >= lo - BOUNDARY_SLACK && l <= hi + BOUNDARY_SLACK;
        };
        int J = -1;
        for (int x = breaks.next(D); x >= 0 && x != last; x = breaks.next(x))
            if (matches(x)) {
                J = x;
                break;
            }
        if (J < 0)
            continue;
        bool twice = false;
        for (int x = breaks.next(J); x >= 0 && x != last && !twice; x = breaks.next(x))
            twice = matches(x);
        if (twice)
            continue;
        int top, bottom;
        if (!piece_rows(D, J, &top, &bottom))
            return -1;
        y0[i] = top, y1[i] = bottom;
        x1[i] = breaks[J].x_left - left;
        ends[i] = k + 1;
        x0[i + 1] = breaks[J].x_right - left;
        ++i, D = J;
    }
    if (i == 0)
        return 0;
    int top, bottom;
    if (!piece_rows(D, last, &top, &bottom))
        return -1;
    y0[i] = top, y1[i] = bottom;
    x1[i] = width;
    ends[i] = n;
    if (vek_al_divide_proto(error, shapes, key, alt, i + 1, text, count, ends, keys, alts) < 0)
        return step_fail(error, CODE_DIVIDE_PROTOS);
    return 0;
}

int vek_al_divide_cut(const VekError* error, const uint8_t* page, int bytesPerRow, const uint32_t* bitmap, int words,
                      int x0, int x1, int y0, int y1, int leftColumn, int rightColumn, int, int, int* left,
                      int* right)
{
    if (!page || !bitmap || !left || !right || x1 <= x0 || y1 <= y0 || x0 < 0 || y0 < 0)
        return -1;
    if ((x1 - 1) / 32 - x0 / 32 + 1 != words)
        return -1;
    const int rows = y1 - y0;
    const LineImage line{reinterpret_cast<const uint8_t*>(bitmap), rows, words};
    BreakPool breaks;
    bool made = false;
    if (vek_al_line_breaks(error, line, x0 % 32, x1 - x0, breaks, &made) < 0)
        return step_fail(error, CODE_LINE_BREAKS);
    if (!made)
        return 0;
    const int s = x0 - x0 % 32;
    const auto white = [&](int x, int r) {
        return x < 0 || x >= 8 * bytesPerRow || !(page[size_t(y0 + r) * size_t(bytesPerRow) + size_t(x / 8)] & (0x80 >> (x % 8)));
    };
    const auto all_white = [&](int r, int a, int b) {
        for (int x = a; x < b; ++x)
            if (!white(x, r))
                return false;
        return true;
    };
    // Raises a margin to its neighbour's where only white lies between, down the rows and up.
    const auto smooth = [&](int* m, auto between) {
        for (int r = 1; r < rows; ++r)
            if (m[r] < m[r - 1] && between(r, m[r], m[r - 1]))
                m[r] = m[r - 1];
        for (int r = rows - 2; r >= 0; --r)
            if (m[r] < m[r + 1] && between(r, m[r], m[r + 1]))
                m[r] = m[r + 1];
    };
    int L = -1, R = -1;
    for (int b = breaks.first(); b >= 0; b = breaks.next(b)) {
        if (L < 0 && breaks[b].x_right == leftColumn - s)
            L = b;
        if (R < 0 && breaks[b].x_left == rightColumn - s)
            R = b;
    }
    if (L < 0) {
        std::fill(left, left + rows, 0);
    } else {
        for (int r = 0; r < rows; ++r) {
            int m = r < int(breaks[L].margin_after.size()) ? breaks[L].margin_after[size_t(r)] : 0;
            while (m > 0 && white(leftColumn + m - 1, r))
                --m; // the margin ends right after the last ink it covered
            left[r] = m;
        }
        smooth(left, [&](int r, int small, int large) { return all_white(r, leftColumn + small, leftColumn + large); });
    }
    if (R < 0) {
        std::fill(right, right + rows, 0);
    } else {
        for (int r = 0; r < rows; ++r) {
            int m = r < int(breaks[R].margin_before.size()) ? breaks[R].margin_before[size_t(r)] : 0;
            if (m > 0) {
                int e = rightColumn - m;
                while (e < rightColumn && white(e, r))
                    ++e;
                m = rightColumn - e;
            }
            right[r] = m;
        }
        smooth(right, [&](int r, int small, int large) { return all_white(r, rightColumn - large, rightColumn - small); });
    }
    return 0;
}

} // namespace al
