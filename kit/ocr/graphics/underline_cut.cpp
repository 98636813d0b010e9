// Underline separation: lines cut from the characters that touch them.
#include "underline_cut.h"

#include "gr_internal.h"
#include "rule_lines.h"
#include "tbars.h"
#include "vek_stages.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int LOC_CUT = 544, LOC_INSERT = 577, LOC_SEARCH = 257, LOC_SIDES = 339;
constexpr int LETTER_HEIGHT = 12; // the smallest letter cut from a line, in pixels at 300 dpi
constexpr int STROKE_BAND = 6;     // the widest upright stroke of a frame or grid, in pixels at 300 dpi

int x_gap(const stt_cbox& a, const stt_cbox& b) { return std::max(a.x0 - b.x1, b.x0 - a.x1); }
int y_gap(const stt_cbox& a, const stt_cbox& b) { return std::max(a.y0 - b.y1, b.y0 - a.y1); }
bool inside(const stt_cbox& q, const stt_cbox& r)
{
    return q.x0 >= r.x0 && q.x1 <= r.x1 && q.y0 >= r.y0 && q.y1 <= r.y1;
}

void merge_into(stt_cbox& s, const stt_cbox& z)
{
    s.x0 = std::min(s.x0, z.x0), s.x1 = std::max(s.x1, z.x1);
    s.y0 = std::min(s.y0, z.y0), s.y1 = std::max(s.y1, z.y1);
    s.y1_moved = std::max(s.y1_moved, z.y1_moved);
    s.nruns += z.nruns, s.nforks += z.nforks, s.npix += z.npix, s.perimeter += z.perimeter;
}

// Parts of one character on both sides of the line: one's centre along the text lies strictly
// inside the other's range, and no more than the line lies between them (a frame's top and bottom
// rule have letters of two lines on them, one above the other).
bool same_character(int o, const stt_cbox& s, const stt_cbox& z, int line)
{
    if ((o == 0 ? y_gap(s, z) : x_gap(s, z)) > line)
        return false;
    const int s0 = o == 0 ? s.x0 : s.y0, s1 = o == 0 ? s.x1 : s.y1;
    const int z0 = o == 0 ? z.x0 : z.y0, z1 = o == 0 ? z.x1 : z.y1;
    return (2 * z0 < s0 + s1 && s0 + s1 < 2 * z1) || (2 * s0 < z0 + z1 && z0 + z1 < 2 * s1);
}

// The box's pixels (its columns widened to whole bytes, rows padded to 4 bytes) and an empty
// companion of the same size for the line's pixels.
struct WorkBitmap {
    int b0, bytes, rb, fc, ec; // first byte, bytes copied, row bytes, first and end column
    std::vector<uint8_t> M, N;
};

bool make_work_bitmap(const uint8_t* page, int bpl, int x0, int x1, int y0, int H, WorkBitmap& w)
{
    w.b0 = x0 / 8, w.bytes = (x1 + 7) / 8 - w.b0, w.rb = (w.bytes + 3) / 4 * 4;
    w.fc = x0 - 8 * w.b0, w.ec = x1 - 8 * w.b0;
    try {
        w.M.assign(size_t(H) * w.rb, 0);
        w.N.assign(size_t(H) * w.rb, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int y = 0; y < H; ++y) {
        uint8_t* row = &w.M[size_t(y) * w.rb];
        std::memcpy(row, page + size_t(y0 + y) * bpl + w.b0, size_t(w.bytes));
        // Only the box's own pixels: the neighbours sharing its end bytes stay out.
        gr::fill_span(row, 0, w.fc, false);
        gr::fill_span(row, w.ec, 8 * w.rb, false);
    }
    return true;
}

// The line's own rows, column by column. Where a letter stands on the line (an L's foot, the
// bowl of a u set on a fill-in rule) the extraction takes the letter's lowest rows with the
// line's, and the letter comes apart when they go ("1 ong", "Exécllter"). The line is as thick
// under a letter as in the bare columns beside it: in a column whose line pixels are more than
// the line's usual thickness (the median column's), those above the rows of the nearest bare
// columns on each side go back to the text. Below the line lie only descenders, which cross it
// whole, and the grain of a worn copy, which would grow onto the letters. A box of two lines
// (a frame) is left as it is.
void keep_letters_standing_on_the_line(std::vector<uint8_t>& N, int H, int rb, int fc, int ec)
{
    const int width = ec - fc;
    if (width <= 0 || H <= 0)
        return;
    std::vector<int> count(size_t(width), 0), top(size_t(width), H), bottom(size_t(width), -1);
    for (int y = 0; y < H; ++y) {
        const uint8_t* row = &N[size_t(y) * rb];
        for (int x = fc; x < ec; ++x)
            if (gr::pixel(row, x)) {
                const size_t i = size_t(x - fc);
                ++count[i], top[i] = std::min(top[i], y), bottom[i] = std::max(bottom[i], y);
            }
    }
    std::vector<int> inked, spans;
    for (size_t i = 0; i < count.size(); ++i)
        if (count[i] > 0)
            inked.push_back(count[i]), spans.push_back(bottom[i] - top[i] + 1);
    if (inked.empty())
        return;
    std::nth_element(inked.begin(), inked.begin() + ptrdiff_t(inked.size() / 2), inked.end());
    std::nth_element(spans.begin(), spans.begin() + ptrdiff_t(spans.size() / 2), spans.end());
    const int thickness = inked[inked.size() / 2];
    // One line: a frame's top and bottom (or two rules in one box) span far more rows than they
    // hold, and what lies between them is no letter standing on a line.
    if (spans[spans.size() / 2] > thickness + 1)
        return;
    const auto bare = [&](size_t i) { return count[i] > 0 && count[i] <= thickness; };
    // The nearest bare column on each side, by a walk each way.
    std::vector<int> left(size_t(width), -1), right(size_t(width), -1);
    for (int i = 0, last = -1; i < width; ++i) {
        if (bare(size_t(i)))
            last = i;
        left[size_t(i)] = last;
    }
    for (int i = width - 1, last = -1; i >= 0; --i) {
        if (bare(size_t(i)))
            last = i;
        right[size_t(i)] = last;
    }
    for (int i = 0; i < width; ++i) {
        if (count[size_t(i)] <= thickness || left[size_t(i)] < 0 || right[size_t(i)] < 0)
            continue;
        const size_t l = size_t(left[size_t(i)]), r = size_t(right[size_t(i)]);
        const int y0 = std::min(top[l], top[r]);
        for (int y = top[size_t(i)]; y <= bottom[size_t(i)]; ++y)
            if (y < y0)
                gr::clear_pixel(&N[size_t(y) * rb], fc + i);
    }
}

// Whether any line pixel lies in row r between the columns x0 and x1.
bool line_row(const std::vector<uint8_t>& N, int rb, int x0, int x1, int r)
{
    const uint8_t* row = &N[size_t(r) * rb];
    for (int x = x0; x < x1; ++x)
        if (gr::pixel(row, x))
            return true;
    return false;
}

// The thickness of one rule (the median over the inked columns of their longest run of line
// pixels), and whether the box holds two rules or more, one over the other (a frame's top and
// bottom, a grid's rows): then the median column spans more rows than one rule holds.
struct Rules {
    int thickness = 0;
    bool stacked = false;
};

Rules rules_of(const std::vector<uint8_t>& N, int H, int rb, int fc, int ec)
{
    std::vector<int> longest, spans;
    for (int x = fc; x < ec; ++x) {
        int run = 0, best = 0, top = -1, bottom = -1;
        for (int y = 0; y < H; ++y) {
            const bool on = gr::pixel(&N[size_t(y) * rb], x);
            run = on ? run + 1 : 0;
            best = std::max(best, run);
            if (on)
                bottom = y, top = top < 0 ? y : top;
        }
        if (best > 0)
            longest.push_back(best), spans.push_back(bottom - top + 1);
    }
    Rules r;
    if (longest.empty())
        return r;
    const auto median = [](std::vector<int>& v) {
        std::nth_element(v.begin(), v.begin() + ptrdiff_t(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    r.thickness = median(longest);
    r.stacked = median(spans) > 2 * r.thickness + 1;
    return r;
}

// A frame's or a grid's upright strokes are no text. The cut takes the horizontal rules only, so
// a frame's sides and a grid's inner rules come out as pieces between two rules, where they were
// read as `I` and `1`. A piece is such a stroke when it is thin (no wider than `band`) and lies
// between a rule above it and a rule below it, filling most of the gap between them, or, at an end
// of the box, any part of it (the side of a worn copy's frame breaks into pieces). Letters touching
// a frame lie across a rule or outside it, and are wider.
void drop_upright_strokes(CBoxList& T, const std::vector<uint8_t>& N, int H, int rb, int fc, int ec, int band)
{
    int guard = T.slots();
    for (int s = T.first; T.live(s) && guard-- > 0;) {
        const int next = T.next(s);
        const stt_cbox& P = T[s];
        const int w = P.x1 - P.x0, h = P.y1 - P.y0;
        if (w <= band && h > 0) {
            const int x0 = std::max(fc, P.x0 - 1), x1 = std::min(ec, P.x1 + 1);
            // The nearest rule above the piece and below it, and none across its own rows.
            int above = P.y0 - 1, below = P.y0;
            while (above >= 0 && !line_row(N, rb, x0, x1, above))
                --above;
            while (below < H && !line_row(N, rb, x0, x1, below))
                ++below;
            const bool between = above >= 0 && below < H && below >= P.y1;
            const int gap = below - above - 1;
            const bool at_end = P.x0 - fc <= band || ec - P.x1 <= band;
            if (between && (4 * h >= 3 * gap || at_end))
                T.remove(s);
        }
        s = next;
    }
}

// The component holding the line spans the whole box; -1 when none does.
int whole_component(const CBoxList& K, int fc, int ec, int H)
{
    int guard = K.slots();
    for (int k = K.first; K.live(k) && guard-- > 0; k = K.next(k))
        if (K[k].x0 == fc && K[k].x1 == ec && K[k].y0 == 0 && K[k].y1 == H)
            return k;
    return -1;
}

// Pieces inside another component than the line's are boxes of their own, not cut text.
void drop_pieces_inside(CBoxList& out, const CBoxList& K)
{
    int guard = out.slots();
    for (int k = out.first; out.live(k) && guard-- > 0;) {
        const int next = out.next(k);
        int gk = K.slots();
        for (int j = K.first; K.live(j) && gk-- > 0; j = K.next(j))
            if (inside(out[k], K[j])) {
                out.remove(k);
                break;
            }
        k = next;
    }
}

// Text pieces: copies of the pieces left once the line is taken out, the pieces themselves
// superseded by them; the parts of one character above and below the line made one, and
// specks and flat pieces left out. False when the list has no room.
bool make_text_pieces(stt_param* param, int o, int line, CBoxList& out, CBoxList& T)
{
    int guard = out.slots();
    for (int k = out.first; out.live(k) && guard-- > 0; k = out.next(k)) {
        const int t = T.insert(-2);
        if (t < 0)
            return false;
        T[t] = out[k];
        T[t].kind = BOX_CUT_TEXT;
        T[t].unext = -1;
        out[k].kind = BOX_SUPERSEDED;
    }
    int gs = T.slots();
    for (int s = T.first; T.live(s) && gs-- > 0; s = T.next(s)) {
        bool merged = true;
        while (merged) {
            merged = false;
            int gz = T.slots();
            for (int z = T.next(s); T.live(z) && gz-- > 0; z = T.next(z))
                if (same_character(o, T[s], T[z], line)) {
                    merge_into(T[s], T[z]);
                    T.remove(z);
                    merged = true;
                    break;
                }
        }
    }
    const int tiny = vek_gr_u(param, 8), flat = vek_gr_u(param, 4);
    gs = T.slots();
    for (int s = T.first; T.live(s) && gs-- > 0;) {
        const int next = T.next(s);
        const int across = o == 0 ? T[s].y1 - T[s].y0 : T[s].x1 - T[s].x0;
        if (T[s].npix < tiny || across < flat)
            T.remove(s);
        s = next;
    }
    return true;
}

// Underline pieces: the line pixels of N in strips across the text pieces, kept where they
// touch a text piece; on a frame's or a grid's rules only where a piece crosses them (a letter
// that only touches a frame is no underlined letter, and its piece holds none of the rule to
// take out). 0, or the failure's status (negative).
int make_underline_pieces(VekError* e, stt_param* param, int p, int o, const WorkBitmap& w, int H, const CBoxList& T,
                          bool crossed_only, CBoxList& U)
{
    const VekStages& st = vek_stages();
    stt_zone strip{};
    SideList sides;
    std::vector<std::pair<int, int>> spans;
    try {
        int gs = T.slots();
        for (int s = T.first; T.live(s) && gs-- > 0; s = T.next(s))
            spans.emplace_back(o == 0 ? T[s].x0 : T[s].y0, o == 0 ? T[s].x1 : T[s].y1);
        std::sort(spans.begin(), spans.end());
    } catch (const std::bad_alloc&) {
        return gr::no_memory(e);
    }
    // Sides in scan order (row, smaller x): strips of columns open at row 0 and close at H;
    // strips of rows open and close across the whole width.
    auto add_side = [&](int y, int a, int b) {
        const int i = sides.insert(-2);
        if (i < 0)
            return false;
        stt_side& sd = sides[i];
        sd = stt_side{};
        sd.x0 = int16_t(a), sd.x1 = int16_t(b), sd.y = int16_t(y);
        sd.zone = 0;
        if (strip.first_side < 0)
            strip.first_side = i;
        else
            sides[strip.last_side].next_in_zone = i;
        strip.last_side = i;
        ++strip.nb_sides;
        return true;
    };
    bool ok = true;
    if (o == 0) {
        for (int row : {0, H})
            for (const auto& sp : spans)
                ok = ok && add_side(row, sp.first, sp.second);
    } else {
        std::vector<std::pair<int, int>> rows;
        try {
            for (const auto& sp : spans)
                rows.emplace_back(sp.first, 0), rows.emplace_back(sp.second, 1);
        } catch (const std::bad_alloc&) {
            return gr::no_memory(e);
        }
        std::sort(rows.begin(), rows.end());
        for (const auto& r : rows)
            ok = ok && add_side(r.first, 0, 8 * w.rb);
    }
    if (!ok) {
        gr::no_memory(e, gr::LOC_ELEMENT);
        gr::fail(e, LOC_SIDES);
        return gr::fail(e, LOC_SEARCH);
    }
    strip.rect.x0 = 0, strip.rect.x1 = int16_t(8 * w.rb), strip.rect.y0 = 0, strip.rect.y1 = int16_t(H);
    if (st.vek_zn_boxes(e, param, p, p, w.N.data(), w.rb, nullptr, H, 8 * w.rb, &strip, sides,
                        nullptr, U, nullptr)
        < 0)
        return gr::fail(e, LOC_SEARCH);
    int guard = U.slots();
    for (int u = U.first; U.live(u) && guard-- > 0;) {
        const int next = U.next(u);
        bool touches = false;
        int gs = T.slots();
        for (int s = T.first; T.live(s) && gs-- > 0 && !touches; s = T.next(s))
            touches = x_gap(U[u], T[s]) <= 0 && y_gap(U[u], T[s]) <= 0
                && (!crossed_only || (T[s].y0 < U[u].y0 && T[s].y1 > U[u].y1));
        if (touches) {
            U[u].kind = BOX_UNDERLINE;
            U[u].ulink = -1;
        } else {
            U.remove(u);
        }
        u = next;
    }
    return 0;
}

} // namespace

int vek_gr_add_ulink(CBoxList& boxes, int text, int piece)
{
    stt_cbox *t = boxes.get(text), *u = boxes.get(piece);
    if (!t || !u || t->kind != BOX_CUT_TEXT || u->kind != BOX_UNDERLINE)
        return -1;
    // A piece already in the chain keeps its place: cutting its link would drop the pieces
    // after it from the chain.
    int guard = boxes.slots();
    for (int k = t->unext; boxes.live(k) && guard-- > 0; k = boxes[k].unext)
        if (k == piece) {
            u->ulink = text;
            return 0;
        }
    u->ulink = text;
    u->unext = -1;
    if (!boxes.live(t->unext)) {
        t->unext = piece;
        return 0;
    }
    guard = boxes.slots();
    for (int k = t->unext; boxes.live(k) && guard-- > 0; k = boxes[k].unext)
        if (!boxes.live(boxes[k].unext)) {
            boxes[k].unext = piece;
            break;
        }
    return 0;
}

int vek_gr_underline_detect(VekError* e, stt_param* param, int p, int o, int L, int L2, const uint8_t* page, int bpl,
                            int x0, int x1, int y0, int y1, CBoxList& out)
{
    out.clear();
    const int W = x1 - x0, H = y1 - y0;
    if (!page || bpl <= 0 || W <= 0 || H <= 0 || x0 < 0 || y0 < 0 || x1 > 8 * bpl)
        return -1;
    const VekStages& st = vek_stages();
    if (!st.vek_zn_boxes_rect || !st.vek_zn_boxes)
        return gr::fail(e, LOC_SEARCH);
    WorkBitmap w;
    if (!make_work_bitmap(page, bpl, x0, x1, y0, H, w))
        return gr::no_memory(e);
    const int rb = w.rb, fc = w.fc, ec = w.ec;

    const int c = vek_gr_extract_underline(e, p, o, L, L2, vek_gr_u(param, 48), vek_gr_u(param, 2), w.M.data(),
                                           w.N.data(), H, rb, fc, ec);
    if (c < 0)
        return gr::fail(e, LOC_SEARCH);
    if (o == 0)
        keep_letters_standing_on_the_line(w.N, H, rb, fc, ec);
    const int thin = vek_gr_u(param, 8);
    if (o == 0) {
        if (4 * c < 3 * W)
            return 0;
        if (H < thin)
            return 1;
    } else {
        if (3 * c < 2 * H)
            return 0;
        if (W < thin)
            return 1;
    }

    // The components with the line (K), and the pieces left once the line is taken out (out).
    CBoxList K;
    if (st.vek_zn_boxes_rect(e, param, p, p, w.M.data(), rb, fc, ec, 0, H, K, nullptr) < 0)
        return gr::fail(e, LOC_SEARCH);
    vek_gr_and_not(w.M.data(), w.N.data(), H, rb);
    if (st.vek_zn_boxes_rect(e, param, p, p, w.M.data(), rb, fc, ec, 0, H, out, nullptr) < 0) {
        out.clear();
        return gr::fail(e, LOC_SEARCH);
    }
    // A line with specks: little ink off it, none of it as tall as a letter. A short value typed
    // on a long fill-in line has little ink beside the line's length, but its letters are tall.
    int64_t text = 0;
    int tallest = 0;
    int guard = out.slots();
    for (int k = out.first; out.live(k) && guard-- > 0; k = out.next(k))
        text += out[k].npix, tallest = std::max(tallest, o == 0 ? out[k].y1 - out[k].y0 : out[k].x1 - out[k].x0);
    if (text < (o == 0 ? W : H) && tallest < vek_gr_u(param, LETTER_HEIGHT)) {
        out.clear();
        return 1;
    }
    const int whole = whole_component(K, fc, ec, H);
    if (whole < 0) {
        out.clear();
        return 0;
    }
    K.remove(whole);
    drop_pieces_inside(out, K);

    CBoxList T;
    // The widest a line may part a character: its thickness and the extraction's dilation.
    const Rules rules = o == 0 ? rules_of(w.N, H, rb, fc, ec) : Rules{vek_gr_u(param, 8), false};
    const int thickness = rules.thickness;
    if (!make_text_pieces(param, o, thickness + vek_gr_u(param, 6), out, T)) {
        out.clear();
        return gr::no_memory(e, gr::LOC_ELEMENT);
    }
    if (o == 0)
        drop_upright_strokes(T, w.N, H, rb, fc, ec, std::max(vek_gr_u(param, STROKE_BAND), 2 * thickness));
    if (T.count == 0) {
        out.clear();
        return 1;
    }
    CBoxList U;
    if (const int status = make_underline_pieces(e, param, p, o, w, H, T, rules.stacked, U)) {
        out.clear();
        return status;
    }
    if (vek_gr_insert_boxes(e, out, T) < 0 || vek_gr_insert_boxes(e, out, U) < 0) {
        out.clear();
        return gr::fail(e, LOC_INSERT);
    }
    guard = out.slots();
    for (int k = out.first; out.live(k) && guard-- > 0; k = out.next(k)) {
        stt_cbox& b = out[k];
        b.x0 = int16_t(b.x0 + 8 * w.b0), b.x1 = int16_t(b.x1 + 8 * w.b0);
        b.y0 = int16_t(b.y0 + y0), b.y1 = int16_t(b.y1 + y0), b.y1_moved = int16_t(b.y1_moved + y0);
    }
    return 1;
}

int vek_gr_underline(VekError* e, stt_param* param, int p, int o, stt_image* page, CBoxList& boxes)
{
    if (!param || !param->settings || !page || !page->data)
        return -1;
    // The cut runs with its own copy of the settings and no progress monitor.
    stt_segmset settings = *param->settings;
    settings.fixed0 = 0;
    stt_param own = *param;
    own.settings = &settings;
    own.progress = nullptr;
    const int L = settings.large_scale;

    CBoxList out;
    int guard = boxes.slots();
    for (int b = boxes.first; boxes.live(b) && guard-- > 0;) {
        const int next = boxes.next(b);
        const stt_cbox B = boxes[b];
        int along = o == 0 ? B.x1 - B.x0 : B.y1 - B.y0, across = o == 0 ? B.y1 - B.y0 : B.x1 - B.x0, orient = o;
        if (settings.asian && 8 * along < across) {
            orient = 1 - o;
            std::swap(along, across);
        }
        if (B.kind == BOX_TEXT && along > L && along > 2 * across) {
            const int r = vek_gr_underline_detect(e, &own, p, orient, L, L / 2, page->data, page->bytes_per_row, B.x0,
                                                  B.x1, B.y0, B.y1, out);
            if (r < 0)
                return gr::fail(e, LOC_CUT);
            if (r == 1) {
                boxes.remove(b);
                if (vek_gr_insert_boxes(e, boxes, out) < 0)
                    return gr::fail(e, LOC_INSERT);
                guard += out.count;
            }
        }
        b = next;
    }

    // Underline pieces under a text piece's bottom edge.
    guard = boxes.slots();
    for (int g = boxes.first; boxes.live(g) && guard-- > 0; g = boxes.next(g)) {
        if (boxes[g].kind != BOX_CUT_TEXT)
            continue;
        int gt = boxes.slots();
        for (int t = boxes.next(g); boxes.live(t) && gt-- > 0; t = boxes.next(t)) {
            const stt_cbox &G = boxes[g], &T = boxes[t];
            if (T.y1 < G.y0)
                break;
            if (T.kind == BOX_UNDERLINE && T.ulink < 0 && T.x0 <= G.x1 && G.x0 <= T.x1)
                vek_gr_add_ulink(boxes, g, t);
        }
    }
    // The remaining pieces: the first text piece after them that meets them in x.
    guard = boxes.slots();
    for (int t = boxes.first; boxes.live(t) && guard-- > 0; t = boxes.next(t)) {
        if (boxes[t].kind != BOX_UNDERLINE || boxes[t].ulink >= 0)
            continue;
        int gg = boxes.slots();
        for (int g = boxes.next(t); boxes.live(g) && gg-- > 0; g = boxes.next(g)) {
            if (boxes[g].y1 < boxes[t].y0)
                break;
            if (boxes[g].kind == BOX_CUT_TEXT && x_gap(boxes[g], boxes[t]) <= 0) {
                vek_gr_add_ulink(boxes, g, t);
                break;
            }
        }
    }
    return 0;
}
