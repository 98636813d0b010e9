// Text lines of the blocks of a region: the boxes of each text block are cut into lines along
// the peaks of their row profile, then a fixed sequence of clean-up rules pours, splits and drops
// lines (dotted lines, heights that disagree, touching bands, small and tall lines, marks above
// the band, accents reaching into the line above, drop capitals).
#include "zn_lines.h"

#include "underline_cut.h"
#include "zn_codes.h"

#include <algorithm>

namespace {

constexpr int PEAK_SHARE_NUM = 8, PEAK_SHARE_DEN = 10; // a band holds the rows of 80 % of the peak
constexpr int DOTTED_MIN_BOXES = 8;
// A mark over a letter stands within a quarter of the line's letter height of its top.
constexpr int MARK_GAP_SHARE = 4;
constexpr int MARKS_PER_LETTERS = 4, MARK_RISE_SHARE = 3; // marks hanging from a line in large type
// An accent reaching into the line above is at most a third of its letters' height.
constexpr int MARK_HEIGHT_SHARE = 3;
// A capital's accent standing alone (a ring, an acute) is between a quarter and a half of the
// small letters' height.
constexpr int ACCENT_LEAST_SHARE = 4, ACCENT_MOST_SHARE = 2;
// A capital's mark set into the line above may rise over its base line by a quarter of its own
// rows (a comma or a period stands on that base line by half of theirs or more).
constexpr int MARK_RISE_OVER_BASE = 4;

// A loop: about as wide as high, with two runs on most of its rows and a fork at its top. A
// comma, a cedilla or a speck has one run on most of its rows.
bool ring_like(const stt_cbox& M)
{
    const int h = M.y1 - M.y0, w = M.x1 - M.x0;
    return h > 0 && w > 0 && 2 * M.nruns >= 3 * h && M.nforks >= 1 && 2 * w >= h && 2 * h >= w;
}

// A stroke wider than high with one run a row: an acute or a grave. A cedilla or an ogonek
// curls (two runs on some rows), a comma stands higher, a speck is as high as wide.
bool stroke_like(const stt_cbox& M)
{
    const int h = M.y1 - M.y0, w = M.x1 - M.x0;
    return h > 0 && w > h && M.nruns <= h && M.nforks <= 1;
}

class BlockLines {
public:
    BlockLines(const VekError* e, stt_param* param, BlockList& blocks, LineList& lines, CBoxList& boxes,
               BlockList* graphics, stt_image* mask, int block)
        : e_(e), param_(param), blocks_(blocks), lines_(lines), boxes_(boxes), graphics_(graphics), mask_(mask),
          block_(block)
    {
        const stt_segmset& s = zn::settings(param);
        hand_ = s.text_type_8_9 != 0 || (param && param->context &&
                                         (param->context->text_type == 8 || param->context->text_type == 9));
        res_ = s.resolution * (hand_ ? 2 : 1);
    }
    int run();

private:
    int u(int k) const { return (res_ * k + 299) / 300; }
    bool takes_part(const stt_cbox& b) const
    {
        return b.kind == zn::KIND_CARRIER || (b.npix >= u(4) && b.kind != zn::KIND_MARK);
    }
    line& L(int l) { return lines_[l]; }
    int height(int l) { return L(l).rect.y1 - L(l).rect.y0; }
    int width(int l) { return L(l).rect.x1 - L(l).rect.x0; }
    int mean_all(int l); // integer mean height of all boxes
    int pour(int target, int source);
    void band_union(int into, int other);
    int drift() const;
    int shift(const stt_cbox& B, int slope) const;
    int bands();
    void minimum_band();
    int marks_on_carriers();
    void dotted_lines();
    int height_agreement();
    int touching_bands();
    void two_line_small();
    bool low_quote_under(int above, int l);
    int small_lines();
    int overlapping_neighbours();
    int small_flat_lines();
    int tall_lines(bool crossing_only);
    void remaining_boxes();
    void accents_from_line_above();
    void higher_line_boxes();
    void crossing_counts();
    void dropcap_interiors();
    void recentre();
    int thin_and_tiny();
    void inverted_majority();
    void marks_and_bases();
    void finish();

    const VekError* e_;
    stt_param* param_;
    BlockList& blocks_;
    LineList& lines_;
    CBoxList& boxes_;
    BlockList* graphics_;
    stt_image* mask_;
    int block_;
    bool hand_ = false;
    int res_ = 0;
    std::vector<int> chain_;     // the block's lines
    std::vector<int> remaining_; // boxes in no line yet, by y0
};

int BlockLines::mean_all(int l)
{
    long sum = 0;
    int n = 0;
    for (int b : zn_chain_boxes(L(l).first_box, boxes_))
        sum += boxes_[b].y1 - boxes_[b].y0, ++n;
    return n ? int(sum / n) : 0;
}

int BlockLines::pour(int target, int source) { return zn_pour_line(e_, lines_, boxes_, chain_, target, source); }

void BlockLines::band_union(int into, int other)
{
    zn_set_band(L(into), std::min(L(into).band_top, L(other).band_top),
                std::max(L(into).band_bottom, L(other).band_bottom));
}

// The drift of the block's text rows that its frame left (a photograph's perspective slants its
// lower lines otherwise than the page's skew): the slope, in rows per 512 columns, whose sheared
// row profile of the taking-part boxes is the sharpest (the sum of its squared counts), where it
// beats the level one's by an eighth; 0 otherwise, and for a block of fewer boxes than make a
// few lines. A line drifting by its own height along the block cuts into its neighbours' bands.
constexpr int DRIFT_MOST = 40, DRIFT_LEAST_BOXES = 24;
constexpr int DRIFT_GAIN_NUM = 9, DRIFT_GAIN_DEN = 8;
int BlockLines::drift() const
{
    const stt_block& K = blocks_[block_];
    std::vector<int> parts;
    for (int b : remaining_)
        if (takes_part(boxes_[b]))
            parts.push_back(b);
    if (parts.size() < size_t(DRIFT_LEAST_BOXES) || K.x1 <= K.x0)
        return 0;
    const auto sharpness = [&](int slope) {
        std::vector<long> P;
        int lo = 1 << 30;
        for (int b : parts)
            lo = std::min(lo, boxes_[b].y0 - shift(boxes_[b], slope));
        for (int b : parts) {
            const int d = shift(boxes_[b], slope);
            if (boxes_[b].y1 <= boxes_[b].y0)
                continue;
            const size_t from = size_t(boxes_[b].y0 - d - lo), to = size_t(boxes_[b].y1 - d - lo);
            if (P.size() < to)
                P.resize(to, 0);
            for (size_t y = from; y < to; ++y)
                ++P[y];
        }
        long sum = 0;
        for (long v : P)
            sum += v * v;
        return sum;
    };
    const long level = sharpness(0);
    long best = level;
    int slope = 0;
    for (int s = -DRIFT_MOST; s <= DRIFT_MOST; ++s) {
        if (s == 0)
            continue;
        const long v = sharpness(s);
        if (v > best)
            best = v, slope = s;
    }
    return DRIFT_GAIN_DEN * best > DRIFT_GAIN_NUM * level ? slope : 0;
}

// A box's rows drift by this along a slope (rows per 512 columns) from the block's middle column.
int BlockLines::shift(const stt_cbox& B, int slope) const
{
    const stt_block& K = blocks_[block_];
    return slope * ((B.x0 + B.x1) / 2 - (K.x0 + K.x1) / 2) / 512;
}

// Steps 2 to 5: the row profile of the taking-part boxes and its bands, peak by peak; on a block
// whose rows drift, the profile and the bands are those of the rows sheared level (the bands
// then stand for the rows at the block's middle column).
int BlockLines::bands()
{
    stt_block& K = blocks_[block_];
    remaining_ = zn_chain_boxes(K.first_child, boxes_);
    const int slope = drift();
    const auto top = [&](const stt_cbox& B) { return B.y0 - shift(B, slope); };
    const auto bottom = [&](const stt_cbox& B) { return B.y1 - shift(B, slope); };
    int ymin = K.y0, ymax = K.y1;
    for (int b : remaining_)
        ymin = std::min<int>(ymin, top(boxes_[b])), ymax = std::max<int>(ymax, bottom(boxes_[b]));
    if (ymax <= ymin)
        return zn::no_memory(e_);
    std::vector<int> P(size_t(ymax - ymin), 0);
    for (int b : remaining_)
        if (takes_part(boxes_[b]))
            for (int y = top(boxes_[b]); y < bottom(boxes_[b]); ++y)
                ++P[size_t(y - ymin)];
    K.first_child = -1, K.child_count = 0;
    const int rows = ymax - ymin;
    for (long guard = long(remaining_.size()) + 1; guard-- > 0;) {
        const auto peak = std::max_element(P.begin(), P.end());
        if (peak == P.end() || *peak == 0)
            break;
        const int p = int(peak - P.begin()), v = *peak;
        auto in_band = [&](int r) { return hand_ ? P[size_t(r)] != 0 : P[size_t(r)] * PEAK_SHARE_DEN >= v * PEAK_SHARE_NUM; };
        int start = p, end = p + 1;
        while (start > 0 && in_band(start - 1))
            --start;
        while (end < rows && in_band(end))
            ++end;
        const int l = zn_new_line(e_, lines_, block_);
        if (l < 0)
            return -1;
        zn_set_band(L(l), ymin + start, ymin + end);
        const int sum = L(l).band_top + L(l).band_bottom;
        auto at = std::find_if(chain_.begin(), chain_.end(),
                               [&](int o) { return L(o).band_top + L(o).band_bottom > sum; });
        chain_.insert(at, l);
        for (size_t i = 0; i < remaining_.size();) {
            const stt_cbox& B = boxes_[remaining_[i]];
            if (top(B) >= L(l).band_bottom) {
                // Sorted by their first rows, which the shear reorders.
                if (slope == 0)
                    break;
                ++i;
                continue;
            }
            if (takes_part(B) && bottom(B) > L(l).band_top) {
                for (int y = top(B); y < bottom(B); ++y)
                    --P[size_t(y - ymin)];
                vek_zn_add_box_in_line(lines_, boxes_, l, remaining_[i]);
                remaining_.erase(remaining_.begin() + long(i));
                continue;
            }
            ++i;
        }
    }
    return 0;
}

void BlockLines::minimum_band()
{
    const int min_height = u(8);
    for (int l : chain_) {
        line& X = L(l);
        int top = X.band_top, bottom = X.band_bottom;
        while (bottom - top < min_height) {
            const bool up = top > X.rect.y0, down = bottom < X.rect.y1;
            if (!up && !down)
                break;
            if (up)
                --top;
            if (down)
                ++bottom;
        }
        zn_set_band(X, top, bottom);
    }
}

int BlockLines::marks_on_carriers()
{
    for (size_t i = 0; i < remaining_.size();) {
        stt_cbox& B = boxes_[remaining_[i]];
        if (B.kind != zn::KIND_MARK) {
            ++i;
            continue;
        }
        if (B.ulink == -1)
            break;
        const int carrier_line = boxes_.live(B.ulink) ? boxes_[B.ulink].block : -1;
        // A carrier takes part in the bands, so it stands in a line of this block.
        if (std::find(chain_.begin(), chain_.end(), carrier_line) == chain_.end())
            return -1;
        vek_zn_add_box_in_line(lines_, boxes_, carrier_line, remaining_[i]);
        remaining_.erase(remaining_.begin() + long(i));
    }
    return 0;
}

void BlockLines::dotted_lines()
{
    const int low = u(8);
    for (size_t i = 0; i < chain_.size(); ++i) {
        const int l = chain_[i];
        if (L(l).nb_items <= DOTTED_MIN_BOXES)
            continue;
        const std::vector<int> bx = zn_chain_boxes(L(l).first_box, boxes_);
        int j = 0;
        long hsum = 0, wsum = 0;
        for (int b : bx)
            if (boxes_[b].y1 - boxes_[b].y0 < low)
                ++j, hsum += boxes_[b].y1 - boxes_[b].y0, wsum += boxes_[b].x1 - boxes_[b].x0;
        if (j == 0)
            continue;
        const long a = hsum / j;
        if (!(a < low && (long(bx.size()) - j) * 4 < j && width(l) < 2 * wsum))
            continue;
        const int prev_centre = i > 0 ? L(chain_[i - 1]).band_centre : 1 << 30;
        const int next_centre = i + 1 < chain_.size() ? L(chain_[i + 1]).band_centre : -(1 << 30);
        for (int b : bx) {
            stt_cbox& B = boxes_[b];
            const int h = B.y1 - B.y0;
            if (B.kind != zn::KIND_PLAIN || !(h < low || 2 * h < 3 * a))
                continue;
            if ((i > 0 && B.y0 >= prev_centre) || (i + 1 < chain_.size() && B.y1 <= next_centre))
                B.kind = zn::KIND_SMALL_MARK;
        }
    }
}

int BlockLines::height_agreement()
{
    return zn_height_agreement(e_, param_, lines_, boxes_, chain_, u(14), false, false);
}

int BlockLines::touching_bands()
{
    for (size_t i = 0; i + 1 < chain_.size();) {
        const int A = chain_[i], B = chain_[i + 1];
        if (L(B).band_top - L(A).band_bottom <= 1) {
            band_union(B, A);
            if (pour(B, A) < 0)
                return -1;
            continue;
        }
        ++i;
    }
    return 0;
}

void BlockLines::two_line_small()
{
    const stt_block& K = blocks_[block_];
    if (chain_.size() != 2 || K.y1 - K.y0 >= u(32) || K.x1 - K.x0 >= u(32))
        return;
    const int A = chain_[0], B = chain_[1];
    if (L(A).nb_items != 1 || L(B).nb_items != 1)
        return;
    const int gapv = L(B).rect.y0 - L(A).rect.y1;
    if (gapv > u(8) || gapv < 0 || (height(A) > u(8) && height(B) > u(8)))
        return;
    pour(A, B);
}

// A low quotation mark (the „ of „z“) that stands as a line of its own under a short line: one or
// two commas side by side, each taller than wide with one run on most of its rows, within the line
// above and under its band, rising over its bottom (it hangs from that line's base line). A short
// line has too few letters for the marks rule below ("von „z“": six boxes beside two).
bool BlockLines::low_quote_under(int above, int l)
{
    constexpr int MOST_COMMAS = 2;
    const line &A = L(above), &B = L(l);
    if (B.nb_items < 1 || B.nb_items > MOST_COMMAS || B.rect.y0 < A.band_bottom || B.rect.y0 >= A.rect.y1
        || B.rect.x0 < A.rect.x0 - A.max_box_height || B.rect.x1 > A.rect.x1 + A.max_box_height
        || height(l) > A.max_box_height || 2 * height(l) > height(above))
        return false;
    const std::vector<int> commas = zn_chain_boxes(B.first_box, boxes_);
    if (commas.empty() || int(commas.size()) > MOST_COMMAS)
        return false;
    for (int b : commas) {
        const stt_cbox& C = boxes_[b];
        const int h = C.y1 - C.y0, w = C.x1 - C.x0;
        // (A quarter of its rows may hold two runs: the head's curl. A thin stroke, a rule's end,
        // is no comma.)
        if (w <= 0 || h < w || h > 3 * w || 4 * C.nruns > 5 * h || C.nforks > 1)
            return false;
    }
    if (commas.size() == MOST_COMMAS) {
        const stt_cbox &C = boxes_[commas[0]], &D = boxes_[commas[1]];
        // Side by side: level with each other, a comma's height apart at most.
        if (2 * (std::min(C.y1, D.y1) - std::max(C.y0, D.y0)) < std::min(C.y1 - C.y0, D.y1 - D.y0)
            || std::max(C.x0, D.x0) - std::min(C.x1, D.x1) > std::min(C.y1 - C.y0, D.y1 - D.y0))
            return false;
    }
    return true;
}

int BlockLines::small_lines()
{
    // A small line above a larger one joins it.
    for (size_t i = 0; i + 1 < chain_.size();) {
        const int A = chain_[i], B = chain_[i + 1];
        const line &a = L(A), &b = L(B);
        const int gap = b.rect.y0 - a.rect.y1;
        bool join = false;
        if (a.band_top + a.band_bottom < 2 * b.rect.y0 && 3 * a.max_box_height < 2 * b.mean_box_height) {
            join = (a.max_box_height <= u(10) && height(B) > u(10) && gap < u(5)) ||
                   (a.max_box_height <= u(12) && gap < u(5) && 2 * height(A) < height(B)) ||
                   (b.rect.y0 - a.rect.y0 < 2 * u(6) && 2 * (b.rect.y0 - a.rect.y0) < height(B) && gap < u(6));
        }
        if (join) {
            if (pour(B, A) < 0)
                return -1;
            continue;
        }
        ++i;
    }
    // A small line below a larger one joins it: small by the page's measure, or in large type
    // the marks that hang from its base line (the commas of a low quote, „xx“,): under the band
    // of its letters, no taller than half of the line, none of them taller than half of its
    // tallest letter, few beside its letters, and rising over its bottom by a third of their
    // height (the line after it starts under it).
    for (size_t i = 1; i < chain_.size();) {
        const int A = chain_[i - 1], B = chain_[i];
        const bool marks = L(B).rect.y0 >= L(A).band_bottom && 2 * height(B) <= height(A)
            && 2 * L(B).max_box_height <= L(A).max_box_height && MARKS_PER_LETTERS * L(B).nb_items <= L(A).nb_items
            && MARK_RISE_SHARE * (L(A).rect.y1 - L(B).rect.y0) > height(B);
        const bool small = (2 * L(A).rect.y1 < L(B).band_top + L(B).band_bottom && height(B) <= u(10)) || marks
            || low_quote_under(A, B);
        if (height(A) > u(10) && small && L(B).rect.y0 - L(A).rect.y1 < u(5)) {
            if (pour(A, B) < 0)
                return -1;
            continue;
        }
        ++i;
    }
    return 0;
}

int BlockLines::overlapping_neighbours()
{
    for (size_t i = 0; i + 1 < chain_.size();) {
        const int A = chain_[i], B = chain_[i + 1];
        const line &a = L(A), &b = L(B);
        bool join = false;
        if (b.rect.y1 - a.rect.y0 < u(48) && a.max_box_height < u(40) && b.max_box_height < u(40)) {
            if (b.band_top < a.rect.y1) {
                int lowest = a.band_bottom;
                const std::vector<int> bx = zn_chain_boxes(a.first_box, boxes_);
                for (size_t k = 1; k < bx.size(); ++k)
                    lowest = std::max<int>(lowest, boxes_[bx[k]].y1);
                join = b.band_top < lowest;
            } else {
                join = b.rect.y0 < a.band_bottom;
            }
        }
        if (join) {
            band_union(A, B);
            const int16_t tallest = std::max(L(A).max_box_height, L(B).max_box_height);
            if (pour(A, B) < 0)
                return -1;
            L(A).max_box_height = tallest;
            continue;
        }
        ++i;
    }
    for (size_t i = 0; i + 1 < chain_.size();) {
        const int A = chain_[i], B = chain_[i + 1];
        if (L(B).rect.y0 < L(A).rect.y1 && mean_all(A) < u(8) && mean_all(B) < u(8)) {
            band_union(A, B);
            if (pour(A, B) < 0)
                return -1;
            continue;
        }
        ++i;
    }
    return 0;
}

int BlockLines::small_flat_lines()
{
    for (size_t i = 0; i < chain_.size();) {
        const int l = chain_[i];
        const bool small = width(l) < u(128) && height(l) <= u(8);
        const bool drop = small && (width(l) < u(8) || (i > 0 && L(chain_[i - 1]).rect.y1 - L(l).rect.y0 <= u(8)) ||
                                    (i + 1 < chain_.size() && L(chain_[i + 1]).rect.y0 - L(l).rect.y1 <= u(8)));
        if (drop) {
            zn_delete_line_and_boxes(lines_, boxes_, l);
            chain_.erase(chain_.begin() + long(i));
            continue;
        }
        ++i;
    }
    return 0;
}

int BlockLines::tall_lines(bool crossing_only)
{
    const int limit = crossing_only ? zn::max_char_height(param_) : zn::max_line_height(param_);
    return zn_chain_lines_to_graphics(e_, param_, lines_, boxes_, chain_, graphics_, mask_, [&](int l) {
        return crossing_only ? zn_line_has_box_taller(lines_, boxes_, l, limit) : height(l) > limit;
    });
}

void BlockLines::remaining_boxes()
{
    // First into a line they meet horizontally whose band they meet, then into any line they meet.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < remaining_.size();) {
            const stt_cbox& B = boxes_[remaining_[i]];
            int found = -1;
            for (int l : chain_) {
                const line& X = L(l);
                if (zn::gx(X.rect, B) > 0)
                    continue;
                const int band_gap = pass == 0 ? (X.band_top < B.y1 ? B.y0 - X.band_bottom : X.band_top - B.y1)
                                               : zn::gy(X.rect, B);
                if (band_gap <= 0) {
                    found = l;
                    break;
                }
            }
            if (found >= 0) {
                vek_zn_add_box_in_line(lines_, boxes_, found, remaining_[i]);
                remaining_.erase(remaining_.begin() + long(i));
            } else if (pass == 1) {
                boxes_.remove(remaining_[i]);
                remaining_.erase(remaining_.begin() + long(i));
            } else {
                ++i;
            }
        }
    }
}

// The dots under a line's base line and just over a tall letter of the next line are that
// letter's diaeresis, and a ring or an acute hanging there is that letter's accent: set with tight
// leading, the marks of a capital (Ä, Ö, Ü, Å, É) reach into the line above, where they read as a
// period, an o or a comma, or join a letter, and the capital loses them.
void BlockLines::accents_from_line_above()
{
    for (size_t i = 0; i + 1 < chain_.size(); ++i) {
        const int A = chain_[i], B = chain_[i + 1];
        const int letter = L(B).band_bottom - L(B).band_top;
        if (letter <= 0 || L(B).band_top <= L(A).band_bottom)
            continue;
        const std::vector<int> below = zn_chain_boxes(L(B).first_box, boxes_);
        const std::vector<int> above = zn_chain_boxes(L(A).first_box, boxes_);
        // The tall letter of the next line the mark stands just over, as an accent over its top.
        const auto tall_letter_under = [&](const stt_cbox& M, int c, bool alone) {
            const stt_cbox& C = boxes_[c];
            const int middle = (M.x0 + M.x1) / 2, w = M.x1 - M.x0;
            return C.x0 <= middle && middle < C.x1 && (alone ? w < C.x1 - C.x0 : 2 * w <= C.x1 - C.x0)
                && C.y0 >= M.y1 && MARK_GAP_SHARE * (C.y0 - M.y1) <= letter
                && MARK_GAP_SHARE * (L(B).band_top - C.y0) >= letter;
        };
        // With the mark's twin beside it on its rows over the same letter, in either line: the
        // two dots of a diaeresis (grain between the lines seldom falls in pairs over one letter).
        const auto twin_over = [&](int m, const stt_cbox& C, const std::vector<int>& in) {
            const stt_cbox& M = boxes_[m];
            return std::any_of(in.begin(), in.end(), [&](int t) {
                const stt_cbox& T = boxes_[t];
                const int across = (T.x0 + T.x1) / 2;
                return t != m && C.x0 <= across && across < C.x1 && (T.x0 >= M.x1 || T.x1 <= M.x0)
                    && T.y0 < M.y1 && M.y0 < T.y1 && T.y1 <= C.y0 && MARK_HEIGHT_SHARE * (T.y1 - T.y0) <= letter;
            });
        };
        const auto over_tall_letter = [&](int m, bool alone) {
            const stt_cbox& M = boxes_[m];
            return std::any_of(below.begin(), below.end(), [&](int c) {
                return tall_letter_under(M, c, alone)
                    && (alone || twin_over(m, boxes_[c], above) || twin_over(m, boxes_[c], below));
            });
        };
        // A descender of the line above that reaches down into the mark's rows under its base
        // line: the mark may be its broken end. (Its letters end on the base line.)
        const auto reached_from_above = [&](int m) {
            const stt_cbox& M = boxes_[m];
            const int from = std::max<int>(M.y0, L(A).band_bottom);
            return std::any_of(above.begin(), above.end(), [&](int k) {
                const stt_cbox& K = boxes_[k];
                return k != m && K.x0 < M.x1 && M.x0 < K.x1 && K.y0 < M.y0 && K.y1 > from;
            });
        };
        int previous = -1;
        for (int m : above) {
            const stt_cbox& M = boxes_[m];
            const int h = M.y1 - M.y0;
            // A comma hanging from the base line is taller than a third of the letters, and a
            // period stands on it: both rise over it by more rows than the marks do.
            const bool under = MARK_RISE_OVER_BASE * (L(A).band_bottom - M.y0) <= h;
            const bool dots = under && MARK_HEIGHT_SHARE * h <= letter;
            const bool alone = under && (ring_like(M) || stroke_like(M)) && ACCENT_LEAST_SHARE * h >= letter
                && ACCENT_MOST_SHARE * h <= letter;
            if (M.kind != zn::KIND_CARRIER && (dots || alone) && over_tall_letter(m, alone) && !reached_from_above(m)) {
                vek_zn_remove_box_from_line(lines_, boxes_, A, previous, m);
                vek_zn_add_box_in_line(lines_, boxes_, B, m);
            } else {
                previous = m;
            }
        }
    }
}

void BlockLines::higher_line_boxes()
{
    for (size_t t = chain_.size(); t-- > 0;) {
        const int T = chain_[t];
        size_t v = t;
        while (v > 0 && L(chain_[v - 1]).band_centre >= L(T).rect.y0 && L(chain_[v - 1]).band_centre < L(T).rect.y1)
            --v;
        if (v != t) {
            const int V = chain_[v], c = L(V).band_centre;
            int previous = -1;
            for (int b : zn_chain_boxes(L(T).first_box, boxes_)) {
                if (boxes_[b].y0 <= c && c < boxes_[b].y1) {
                    vek_zn_remove_box_from_line(lines_, boxes_, T, previous, b);
                    vek_zn_add_box_in_line(lines_, boxes_, V, b);
                } else {
                    previous = b;
                }
            }
        }
        if (L(T).nb_items > 0) {
            const int y0 = L(T).rect.y0, h = L(T).rect.y1 - y0;
            std::vector<int> prof(size_t(std::max(h, 0)), 0);
            for (int b : zn_chain_boxes(L(T).first_box, boxes_))
                for (int y = std::max<int>(boxes_[b].y0, y0); y < std::min<int>(boxes_[b].y1, y0 + h); ++y)
                    ++prof[size_t(y - y0)];
            int e = 0;
            while (e < h && prof[size_t(e)] != 0)
                ++e;
            int k = e;
            while (k < h && prof[size_t(k)] == 0)
                ++k;
            if (e >= h)
                k = h;
            if (h - k > u(16) && e <= u(8) && k - e >= u(5)) {
                const std::vector<int> chain = zn_chain_boxes(L(T).first_box, boxes_);
                // A dot or an accent over a capital or a tall letter of the line stays: set on a
                // light face its gap to the letter is as wide as the rule asks.
                const auto over_letter = [&](const stt_cbox& M) {
                    const int middle = (M.x0 + M.x1) / 2;
                    return std::any_of(chain.begin(), chain.end(), [&](int c) {
                        const stt_cbox& C = boxes_[c];
                        return C.y0 >= y0 + k && C.x0 <= middle && middle < C.x1 && M.x1 - M.x0 <= C.x1 - C.x0
                            && 2 * (C.y1 - C.y0) >= h - k && MARK_GAP_SHARE * (C.y0 - M.y1) <= h - k;
                    });
                };
                int previous = -1;
                for (int b : chain) {
                    const stt_cbox& B = boxes_[b];
                    if (B.kind != zn::KIND_MARK && B.kind != zn::KIND_CARRIER && B.y1 - y0 <= e && !over_letter(B)) {
                        vek_zn_remove_box_from_line(lines_, boxes_, T, previous, b);
                        boxes_.remove(b);
                    } else {
                        previous = b;
                    }
                }
            }
        }
        if (L(T).nb_items == 0) {
            lines_.remove(T);
            chain_.erase(chain_.begin() + long(t));
        }
    }
}

void BlockLines::crossing_counts() { zn_crossing_counts(lines_, boxes_, chain_, true); }

void BlockLines::dropcap_interiors()
{
    for (size_t a = 0; a < chain_.size(); ++a) {
        const int A = chain_[a];
        const int first = L(A).first_box;
        if (!boxes_.live(first) || boxes_[first].dropcap == 0 || L(A).band_centre > L(A).rect.y1)
            continue;
        const stt_cbox D = boxes_[first];
        for (size_t n = a; n < chain_.size(); ++n) {
            const int N = chain_[n];
            if (n > a && L(N).band_centre > L(A).rect.y1)
                continue;
            if (L(N).nb_items < 2)
                continue;
            int previous = -1;
            for (int b : zn_chain_boxes(L(N).first_box, boxes_)) {
                const stt_cbox& B = boxes_[b];
                const bool inside = B.x0 >= D.x0 && B.x1 <= D.x1 && B.y0 >= D.y0 && B.y1 <= D.y1;
                if (b != first && inside && B.kind != zn::KIND_MARK && B.kind != zn::KIND_CARRIER) {
                    vek_zn_remove_box_from_line(lines_, boxes_, N, previous, b);
                    boxes_.remove(b);
                } else {
                    previous = b;
                }
            }
        }
    }
}

void BlockLines::recentre()
{
    for (int l : chain_) {
        line& X = L(l);
        vek_zn_line_hmean(param_, X, boxes_);
        int lo = X.band_top, hi = X.band_bottom;
        for (int b : zn_chain_boxes(X.first_box, boxes_))
            if (boxes_[b].dropcap == 0)
                lo = std::min<int>(lo, boxes_[b].y0), hi = std::max<int>(hi, boxes_[b].y1);
        const int c = (lo + hi) / 2;
        if (c >= X.band_top && c < X.band_bottom) {
            int top = std::max<int>(X.rect.y0, c - X.mean_box_height / 2);
            int bottom = std::min<int>(X.rect.y1, c + X.mean_box_height / 2);
            if (top == bottom)
                bottom = top + 1;
            X.band_top = zn::s16(top), X.band_bottom = zn::s16(bottom), X.band_centre = zn::s16(c);
        }
    }
}

int BlockLines::thin_and_tiny()
{
    const int max_line = zn::max_line_height(param_);
    for (int step = 0; step < 2; ++step)
        for (size_t i = 0; i + 1 < chain_.size();) {
            const int A = chain_[i], B = chain_[i + 1];
            const line &a = L(A), &b = L(B);
            const bool near = b.rect.y1 - a.rect.y0 < max_line && b.rect.y0 - a.rect.y1 < u(5);
            const bool join = near && (step == 0 ? 7 * a.max_box_height < 2 * b.mean_box_height
                                                 : a.mean_box_height < u(5) && b.mean_box_height < u(5));
            if (join) {
                if (pour(B, A) < 0)
                    return -1;
                continue;
            }
            ++i;
        }
    return 0;
}

void BlockLines::inverted_majority()
{
    for (int l : chain_) {
        int set = 0, clear = 0;
        for (int b : zn_chain_boxes(L(l).first_box, boxes_))
            (boxes_[b].polarity ? set : clear)++;
        L(l).inverted = set > clear ? 1 : 0;
    }
}

void BlockLines::marks_and_bases()
{
    auto meets_x = [](const stt_cbox& a, const stt_cbox& b) { return a.x0 <= b.x1 && b.x0 <= a.x1; };
    for (int l : chain_) {
        int previous = -1;
        for (int b : zn_chain_boxes(L(l).first_box, boxes_)) {
            if (boxes_[b].kind == zn::KIND_SMALL_MARK && boxes_[b].y1 < L(l).band_top) {
                vek_zn_remove_box_from_line(lines_, boxes_, l, previous, b);
                boxes_.remove(b);
            } else {
                previous = b;
            }
        }
        const std::vector<int> bx = zn_chain_boxes(L(l).first_box, boxes_);
        for (int b : bx)
            if (boxes_[b].kind == zn::KIND_PLAIN)
                for (int m : bx)
                    if (boxes_[m].kind == zn::KIND_SMALL_MARK && meets_x(boxes_[b], boxes_[m])) {
                        boxes_[b].kind = zn::KIND_CARRIER;
                        break;
                    }
        for (int m : bx) {
            if (boxes_[m].kind != zn::KIND_SMALL_MARK)
                continue;
            for (int c : bx)
                if (boxes_[c].kind == zn::KIND_CARRIER && meets_x(boxes_[m], boxes_[c]) &&
                    zn::gy(boxes_[m], boxes_[c]) < 1) {
                    boxes_[m].kind = zn::KIND_MARK;
                    vek_gr_add_ulink(boxes_, c, m);
                    break;
                }
        }
        previous = -1;
        for (int m : zn_chain_boxes(L(l).first_box, boxes_)) {
            bool drop = false;
            if (boxes_[m].kind == zn::KIND_SMALL_MARK)
                for (int c : bx)
                    if (boxes_.live(c) && boxes_[c].kind == zn::KIND_CARRIER && meets_x(boxes_[m], boxes_[c]))
                        drop = true;
            if (drop) {
                vek_zn_remove_box_from_line(lines_, boxes_, l, previous, m);
                boxes_.remove(m);
            } else {
                if (boxes_[m].kind == zn::KIND_SMALL_MARK)
                    boxes_[m].kind = zn::KIND_PLAIN;
                previous = m;
            }
        }
    }
}

void BlockLines::finish()
{
    for (size_t i = 0; i < chain_.size();) {
        if (L(chain_[i]).nb_items == 0) {
            lines_.remove(chain_[i]);
            chain_.erase(chain_.begin() + long(i));
        } else {
            ++i;
        }
    }
    zn_relink_block_lines(blocks_, block_, lines_, chain_);
    stt_block& K = blocks_[block_];
    zn::set_stats(K, 0, 0, 0, 0);
    for (int l : chain_)
        zn::add_line_stats(K, L(l));
}

int BlockLines::run()
{
    if (vek_zn_sort_y0(e_, blocks_[block_], boxes_) < 0)
        return zn::fail(e_, zn::CODE_CH_SORT);
    if (bands() < 0)
        return -1;
    minimum_band();
    if (marks_on_carriers() < 0)
        return -1;
    dotted_lines();
    if (height_agreement() < 0 || touching_bands() < 0)
        return -1;
    two_line_small();
    for (int l : chain_)
        vek_zn_line_hmean(param_, L(l), boxes_);
    if (small_lines() < 0 || overlapping_neighbours() < 0 || small_flat_lines() < 0 || tall_lines(false) < 0)
        return -1;
    remaining_boxes();
    accents_from_line_above();
    higher_line_boxes();
    crossing_counts();
    dropcap_interiors();
    if (tall_lines(true) < 0)
        return -1;
    recentre();
    if (thin_and_tiny() < 0)
        return -1;
    inverted_majority();
    marks_and_bases();
    finish();
    if (chain_.empty())
        blocks_.remove(block_);
    return 0;
}

} // namespace

int vek_zn_lines(const VekError* e, stt_param* param, BlockList& blocks, LineList& lines, CBoxList& boxes,
                 BlockList* graphics, stt_image* mask)
{
    try {
        for (int k : zn::members(blocks)) {
            if (!blocks.live(k) || (blocks[k].flags & zn::KB_TABLE))
                continue;
            BlockLines b(e, param, blocks, lines, boxes, graphics, mask, k);
            if (b.run() < 0)
                return -1;
        }
        return 0;
    } catch (const std::bad_alloc&) {
        return zn::no_memory(e);
    }
}

int zn_pour_line(const VekError* e, LineList& lines, CBoxList& boxes, std::vector<int>& chain, int target, int source)
{
    if (vek_zn_add_line_in_line(e, lines, boxes, target, source) < 0)
        return -1;
    const auto at = std::find(chain.begin(), chain.end(), source);
    if (at != chain.end())
        chain.erase(at);
    lines[source].first_box = lines[source].last_box = -1;
    lines.remove(source);
    return 0;
}

namespace {

int mean_height_of(const LineList& lines, const CBoxList& boxes, int l)
{
    long sum = 0;
    int n = 0;
    for (int b : zn_chain_boxes(lines[l].first_box, boxes))
        sum += boxes[b].y1 - boxes[b].y0, ++n;
    return n ? int(sum / n) : 0;
}

// A line of marks alone (the dots and accents over capitals, which rise above the letters of
// their own line into the descender room of the line above) belongs to the line of letters
// under it: each of its boxes, no taller than a third of a letter, stands over a letter of one
// line below, nearer to it than to the base line above, and under no box of the line above that
// reaches down to it (a comma or a hyphen standing apart is no such mark). The carrier, or -1.
int carrier_of_marks(const LineList& lines, const CBoxList& boxes, const std::vector<int>& chain, size_t i)
{
    const int l = chain[i], above = chain[i - 1];
    const std::vector<int> own = zn_chain_boxes(lines[l].first_box, boxes);
    if (own.empty() || lines[l].rect.y0 < lines[above].band_bottom)
        return -1;
    auto meets_x = [](const stt_cbox& a, const stt_cbox& b) { return a.x0 <= b.x1 && b.x0 <= a.x1; };
    for (int m : own)
        for (int b : zn_chain_boxes(lines[above].first_box, boxes))
            if (meets_x(boxes[b], boxes[m]) && boxes[b].y1 + 1 >= boxes[m].y0)
                return -1;
    for (size_t n = i + 1; n < chain.size(); ++n) {
        const line& N = lines[chain[n]];
        if (N.rect.y0 > lines[l].rect.y1 + (lines[l].rect.y1 - lines[l].rect.y0) + 2)
            break;
        if (lines[l].rect.y1 > N.band_top)
            continue;
        const std::vector<int> down = zn_chain_boxes(N.first_box, boxes);
        bool all = true;
        for (int m : own) {
            const stt_cbox& M = boxes[m];
            bool carried = false;
            for (int b : down) {
                const stt_cbox& B = boxes[b];
                if (meets_x(B, M) && B.y0 >= M.y1 && B.y0 - M.y1 <= M.y1 - M.y0 + 2 &&
                    B.y0 - M.y1 < M.y0 - lines[above].band_bottom && 3 * (M.y1 - M.y0) <= B.y1 - B.y0)
                    carried = true;
            }
            all = all && carried;
        }
        if (all)
            return chain[n];
    }
    return -1;
}

} // namespace

int zn_height_agreement(const VekError* e, const stt_param* param, LineList& lines, CBoxList& boxes,
                        std::vector<int>& chain, int small, bool refresh, bool fail_on_missing)
{
    const int u256 = zn::U(param, 256);
    auto width = [&](int l) { return lines[l].rect.x1 - lines[l].rect.x0; };
    for (size_t i = 0; i < chain.size();) {
        const int l = chain[i];
        const int count = lines[l].nb_items;
        const int o = mean_height_of(lines, boxes, l), c = lines[l].band_centre;
        long sL = 0;
        for (int b : zn_chain_boxes(lines[l].first_box, boxes))
            sL += boxes[b].x1 - boxes[b].x0;
        // The neighbour's boxes that do not cross the centre: their mean height and count.
        auto side = [&](int n, bool above, int& k, int& h) {
            k = 0, h = o;
            if (n < 0 || !(lines[n].rect.y0 <= c && c < lines[n].rect.y1))
                return;
            long sum = 0, sN = 0;
            int others = 0;
            for (int b : zn_chain_boxes(lines[n].first_box, boxes)) {
                const stt_cbox& B = boxes[b];
                sN += B.x1 - B.x0;
                if (above ? B.y1 > c : B.y0 <= c)
                    ++k;
                else
                    sum += B.y1 - B.y0, ++others;
            }
            h = others ? int(sum / others) : 0;
            const int gap = above ? lines[l].band_top - lines[n].band_bottom : lines[n].band_top - lines[l].band_bottom;
            if (h >= 4 * o && o < small && k <= 2 && width(l) > u256 && h < 2 * gap) {
                if (width(n) < 2 * sL)
                    h = o;
            } else if (o >= 4 * h && k <= 2 && h < small && width(n) > u256 && o < 2 * gap) {
                if (width(l) < 2 * sN)
                    h = o;
            }
        };
        const int P = i > 0 ? chain[i - 1] : -1, N = i + 1 < chain.size() ? chain[i + 1] : -1;
        int kP, h, kN, g;
        side(P, true, kP, h);
        side(N, false, kN, g);
        if (o < 2 * g && o < 2 * h && h < 2 * o && g < 2 * o && kP < count && kN < count) {
            ++i;
            continue;
        }
        int target = kN < kP ? P : N;
        if (target == P && N >= 0) {
            const int carrier = carrier_of_marks(lines, boxes, chain, i);
            if (carrier >= 0)
                target = carrier;
        }
        if (target < 0) {
            if (fail_on_missing)
                return -1;
            ++i;
            continue;
        }
        if (zn_pour_line(e, lines, boxes, chain, target, l) < 0)
            return -1;
        if (refresh)
            vek_zn_line_hmean(param, lines[target], boxes);
        // The scan goes on with the previous line (the next one when there is none).
        const int resume = P >= 0 ? P : N;
        i = size_t(std::find(chain.begin(), chain.end(), resume) - chain.begin());
    }
    return 0;
}
