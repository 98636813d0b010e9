// Words and pitch: each line is judged fixed-pitch or proportional, gets its word-break threshold
// from the histogram of its gaps, and its blobs are grouped into words wherever a gap, corrected
// for character pairs that leave space inside a word, exceeds the threshold.
#include "figure_gaps.h"
#include "letter_reach.h"
#include "sg_segment.h"

#include "sg_base.h"
#include "zn_merge.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

constexpr int BINS = 64, COARSE = 25;
constexpr std::array<uint8_t, BINS> T = {0,  2,  5,  7,  8,  9,  10, 11, 12, 12, 13, 14, 14, 15, 15, 15,
                                         16, 16, 16, 17, 17, 17, 17, 18, 18, 18, 18, 19, 19, 19, 19, 19,
                                         20, 20, 20, 20, 20, 20, 21, 21, 21, 21, 21, 21, 21, 22, 22, 22,
                                         22, 22, 22, 22, 22, 22, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23};
constexpr std::array<int8_t, 32> F = {0, 7, 16, 17, 18, 18, 17, 17, 16, 15, 14, 13, 11, 10, 9, 8,
                                      7, 5, 5,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  3,  3, 3};
constexpr std::array<int, 7> BUMP = {20, 13, 8, 5, 3, 2, 1};
constexpr uint16_t LARGEST_CODE = 10143;
constexpr uint16_t VERTICAL_STROKE = 1;
constexpr int SPACING_FIXED = 0, SPACING_AUTO = 2;
constexpr int PAGE_SCRIPT_NO_TOPOLOGY = 1;
constexpr int WORD_LOG_BIT = 1;
// In a fixed-pitch face a narrow mark leaves most of its cell blank ("::" in "Acquire::ftp"): the
// ink gap beside it can pass the break threshold though the next letter stands in the next cell.
// A word break there also takes a cell: the centres of the blobs on either side stand two cells
// apart, one without; the break needs them over five quarters of a cell apart (room for a pitch
// measured a little too wide).
constexpr int CELL_STEP_NUM = 5, CELL_STEP_DEN = 4;

std::vector<int> line_blobs(const BlobList& blobs, int first)
{
    return sg::chain(blobs, first, [](const sblob& b) { return b.next_in_line; });
}

bool digit(uint16_t c) { return c >= '0' && c <= '9'; }
bool one_like(uint16_t c) { return c == '1' || c == 'l' || c == VERTICAL_STROKE; }

uint16_t root(uint16_t c)
{
    const auto f = vek_stages().nnchroot;
    const uint16_t r = f ? f(c) : 0;
    return r ? r : c;
}

int is_letter(uint16_t c)
{
    const uint16_t s[2] = {c, 0};
    const auto cap = vek_stages().vek_nn_is_capital, small = vek_stages().vek_nn_is_small;
    if (cap || small)
        return (cap && cap(s)) || (small && small(s));
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

void bump(std::array<int, BINS>& P, int centre)
{
    for (int d = 0; d < int(BUMP.size()); ++d)
        for (int k : {centre - d, centre + d}) {
            if (d == 0 && k != centre)
                continue;
            if (k >= 1 && k < BINS && (d == 0 ? true : k != centre))
                P[size_t(k)] += BUMP[size_t(d)];
            if (d == 0)
                break;
        }
}

} // namespace

namespace {

// A capital whose foot, bar or hook reaches out to its advance's left edge (A, T, J), after a
// small letter: its box stands nearer the word before it than its stems do, by about a small
// letter's side bearing, and a narrow face's word space then passes for a letter gap
// ("plusARGUMENTEN"). Inside a word a small letter seldom precedes a capital; a stroke read l
// may be a capital I or a 1 as well ("IT6481"). The gap is widened by this many 256ths of the
// small letter's height.
constexpr int CAPITAL_REACH = 32;
bool reaching_capital_after_small(uint16_t a, uint16_t b)
{
    return a >= 'a' && a <= 'z' && a != 'l' && (b == 'A' || b == 'T' || b == 'J');
}
// A small j's hook reaches under the letter before it, a quarter of a small letter or more left of
// its stem, and the word space before it passes for a letter gap as well ("Daten jenseits", "of
// jobs"); inside a word the letter before a j stands as near its stem as any. Widened alike, or by
// the hook's reach the blob's width tells where that is more (vek_j_hook_reach).
constexpr int J_HOOK_REACH = 32;

// How many 256ths of the previous letter's height a next character reaching out left of its
// stems after a small letter widens the gap by; 0 for any other pair.
int reach_after_small(uint16_t a, uint16_t b)
{
    if (reaching_capital_after_small(a, b))
        return CAPITAL_REACH;
    return a >= 'a' && a <= 'z' && b == 'j' ? J_HOOK_REACH : 0;
}

} // namespace

int vek_sg_correction_2(uint16_t a, uint16_t b, int py0, int py1, int ny0, int ny1, int* out)
{
    a = root(a), b = root(b);
    const int hP = py1 - py0, hN = ny1 - ny0;
    auto in = [](uint16_t c, const char* set) { return c < 128 && c && std::strchr(set, char(c)); };
    int v;
    if (a == '7' && (b == ',' || b == '.'))
        v = hN / 8;
    else if (a == '-' && in(b, "AVWYvwy"))
        v = hN * 28 / 256;
    else if (a == '-' && b == 'T')
        v = hN * 32 / 256;
    else if (a == '-')
        v = hN * 16 / 256;
    else if (b == '-' && in(a, "AVWYvwy"))
        v = hP * 28 / 256;
    else if (b == '-' && a == 'T')
        v = hP * 32 / 256;
    else if (b == '-')
        v = hP * 24 / 256;
    else if (a == '@')
        v = hP * 24 / 256;
    else if (b == '@')
        v = hN * 24 / 256;
    else {
        *out = 0;
        return 0;
    }
    *out = v;
    return 1;
}

int vek_sg_correction_3(uint16_t first, uint16_t second, int py0, int py1, int* out)
{
    struct Pair {
        char a;
        const char* b;
        int k;
    };
    static constexpr Pair PAIRS[] = {
        {'A', "T", 22}, {'A', "V", 25}, {'A', "W", 16}, {'A', "Y", 18}, {'A', "v", 14}, {'A', "w", 18}, {'A', "y", 18},
        {'F', "A", 14}, {'L', "T", 18}, {'L', "V", 18}, {'L', "W", 14}, {'L', "Y", 20}, {'L', "y", 11}, {'P', "A", 18},
        {'R', "T", 12}, {'R', "V", 16}, {'R', "W", 11}, {'R', "Y", 11}, {'R', "y", 8},  {'T', "A", 16}, {'T', "O", 3},
        {'T', "aceosw" "y", 13}, {'T', "iru", 7}, {'V', "Aaeo", 25}, {'V', "iru", 12}, {'V', "y", 22}, {'W', "A", 22},
        {'W', "aeo", 16}, {'W', "iru", 8}, {'W', "y", 12}, {'Y', "Aqu", 22}, {'Y', "aeov", 20}, {'Y', "i", 11},
        {'Y', "p", 18}};
    const uint16_t a = root(first), b = root(second);
    const int hP = py1 - py0;
    int k = 0;
    if (a >= 'A' && a <= 'Y') {
        for (const Pair& p : PAIRS)
            if (a == uint16_t(p.a) && b < 128 && b && std::strchr(p.b, char(b))) {
                k = p.k;
                break;
            }
    } else if (first == 'f') {
        k = second == 'W' ? -18 : second == 'P' ? -40 : -16;
    } else {
        k = -reach_after_small(a, b);
    }
    *out = hP * k / 256;
    return 0;
}

int vek_sg_dec_corr_dx(uint16_t p, uint16_t q, int py0, int py1, int ny0, int ny1)
{
    const int hP = py1 - py0, hN = ny1 - ny0;
    if (p == '/' && q == '/')
        return hP / 8;
    if (p == '1' && q == '1')
        return hP * 96 / 256;
    if (p == '1' && (digit(q) || q == ',' || q == '-' || q == '.'))
        return hP * 48 / 256;
    if ((digit(p) || p == '$' || p == '-' || p == '.') && q == '1')
        return hN * 48 / 256;
    int v = 0;
    if (vek_sg_correction_2(p, q, py0, py1, ny0, ny1, &v))
        return v;
    vek_sg_correction_3(p, q, py0, py1, &v);
    return v;
}

int vek_sg_dec_correction_dx(const sblob& a, const sblob& b)
{
    const int n = sg::text_length(a.alternatives);
    if (!n || !b.alternatives[0] || a.alternatives[0] > LARGEST_CODE || b.alternatives[0] > LARGEST_CODE)
        return 0;
    return vek_sg_dec_corr_dx(a.alternatives[n - 1], b.alternatives[0], a.rect.y0, a.rect.y1, b.rect.y0, b.rect.y1);
}

namespace {

// The pair rules of proportional lines.
int pair_correction(const stt_param* param, const BlobList& blobs, int before, int P, int N)
{
    const sblob& A = blobs[P];
    const sblob& B = blobs[N];
    const int la = sg::text_length(A.alternatives), lb = sg::text_length(B.alternatives);
    if (!la || !lb || A.alternatives[0] > LARGEST_CODE || B.alternatives[0] > LARGEST_CODE)
        return 0;
    const uint16_t p = A.alternatives[la - 1], q = B.alternatives[0];
    uint16_t pp = 0;
    if (la >= 2)
        pp = A.alternatives[la - 2];
    else if (blobs.live(before)) {
        const int lbefore = sg::text_length(blobs[before].alternatives);
        pp = lbefore ? blobs[before].alternatives[lbefore - 1] : 0;
    }
    const int hP = A.rect.y1 - A.rect.y0, hN = B.rect.y1 - B.rect.y0;
    bool rule5 = false;
    if (q == '/' && p == '/')
        return hP / 8;
    if (q == '1' && p == '1')
        return hP * 96 / 256;
    if (one_like(p)) {
        if (pp >= 2 && pp != 'O' && pp != 'l' && pp != 'o' && is_letter(pp))
            rule5 = true;
        else if (one_like(q))
            return hP * 80 / 256;
        else if (digit(q) || q == '\'' || q == ',' || q == '-' || q == '.')
            return hP * 48 / 256;
        else
            rule5 = true;
    } else if (one_like(q)) {
        if (digit(p) || p == '$' || p == '-' || p == '.')
            return hN * 48 / 256;
        rule5 = true;
    } else {
        rule5 = true;
    }
    (void)rule5;
    int v = 0;
    if (vek_sg_correction_2(p, q, A.rect.y0, A.rect.y1, B.rect.y0, B.rect.y1, &v))
        return v;
    // Read whatever the blobs hold: the small letter often touches the one before it.
    if (const int reach = reach_after_small(root(p), root(q)))
        return -std::max(hP * reach / 256, vek_j_hook_reach(p, B, hP));
    const stt_segocr* c = param ? param->context : nullptr;
    const auto topolo = vek_stages().vek_nn_topolo;
    const bool page_script = sg::settings(param).asian == PAGE_SCRIPT_NO_TOPOLOGY;
    if (page_script || !c || !c->classifier || !topolo || la > 1 || lb > 1)
        return 0;
    uint16_t s1[2] = {p, 0}, s2[2] = {q, 0};
    int score = 0;
    topolo(c->classifier, s1, s2, std::max(A.rect.y1, B.rect.y1) - std::min(A.rect.y0, B.rect.y0),
           A.rect.y0 - B.rect.y0, B.rect.y1 - A.rect.y1, &score);
    vek_sg_correction_3(s1[0], s2[0], A.rect.y0, A.rect.y1, &v);
    return v;
}

int new_word(const VekError* e, WordList& words, int l, int b, const sblob& B)
{
    const int w = words.insert(-2);
    if (w < 0)
        return sg::no_memory(e, sg::CODE_NO_ELEMENT);
    word& W = words[w];
    W = word{};
    W.rect = B.rect;
    W.line = l;
    W.leftmost_blob = W.rightmost_blob = b;
    W.nb_blobs = 1;
    W.right_in_line = -1;
    W.work32 = -1;
    return w;
}

void log_line(const VekError* e, int threshold, int l, const line& L, const WordList& words, const BlobList& blobs)
{
    VekLogger* log = e ? e->logger() : nullptr;
    if (!log || !(log->dumpFlags() & WORD_LOG_BIT))
        return;
    std::ostringstream& s = log->stream();
    s << "<SG_WORD LineID=\"" << l << "\" Breakval=\"" << threshold << "\" NbChild=\"" << L.nb_items << "\">\n";
    bool first_word = true;
    for (int w : sg::line_words(words, L.leftmost_word())) {
        s << "<WORD ID=\"" << w << "\">";
        bool head = true;
        for (int b : sg::word_blobs(blobs, words[w].leftmost_blob)) {
            const sblob& B = blobs[b];
            if ((head && !first_word) || (!head && log->verbosityLevel() >= 3)) {
                s << "[" << B.spacing[0];
                if (B.spacing[1] != B.spacing[0])
                    s << "/" << B.spacing[1];
                s << "]";
            }
            log->logUnicode(reinterpret_cast<const char16_t*>(B.alternatives));
            head = false;
        }
        s << "</WORD>\n";
        first_word = false;
    }
    s << "</SG_WORD>\n";
    log->flushSS(0, vek::SEV_DUMP, 0);
}

// One line's words; -1 on failure.
} // namespace

// One word set with its letters spread out: a justified line that holds a single word is filled
// by spacing its letters (Pango does so, as typesetters do), in a fixed-pitch face too, where the
// letters then stand a whole number of cells apart. Four letters or more, every gap wider than the
// break threshold, and the letters evenly spaced (their gaps, or in a fixed-pitch face their
// centres, within a quarter of each other): read as single letters, such a line comes out as a
// row of one-letter words.
bool vek_sg_spread_letters(const BlobList& blobs, const std::vector<int>& chain, int threshold)
{
    constexpr size_t FEW_LETTERS = 4; // blurred letters may touch: "ch" is one blob
    if (chain.size() < FEW_LETTERS)
        return false;
    int gap_min = 32767, gap_max = 0, step_min = 32767, step_max = 0;
    for (size_t i = 1; i < chain.size(); ++i) {
        const sblob &P = blobs[chain[i - 1]], &N = blobs[chain[i]];
        const int gap = N.spacing[0];
        if (gap <= threshold)
            return false;
        const int step = (N.rect.x0 + N.rect.x1 - P.rect.x0 - P.rect.x1) / 2;
        gap_min = std::min(gap_min, gap), gap_max = std::max(gap_max, gap);
        step_min = std::min(step_min, step), step_max = std::max(step_max, step);
    }
    return 4 * gap_max <= 5 * gap_min + 4 || 4 * step_max <= 5 * step_min + 4;
}

bool vek_sg_fixed_pitch_break(const sblob& previous, const sblob& next, int pitch, int threshold)
{
    const int step = (next.rect.x0 + next.rect.x1 - previous.rect.x0 - previous.rect.x1) / 2;
    return next.spacing[0] > threshold && CELL_STEP_DEN * step > CELL_STEP_NUM * pitch;
}

std::vector<bool> vek_sg_mark_row_gaps(const std::vector<int>& chain, const BlobList& blobs, int letter)
{
    constexpr size_t SHORTEST_ROW = 4;
    std::vector<bool> inside(chain.size(), false);
    const auto mark = [&](const sblob& b) {
        return 2 * (b.rect.x1 - b.rect.x0) < letter && 2 * (b.rect.y1 - b.rect.y0) < letter;
    };
    const auto near = [](int a, int b, int of) { return 4 * std::abs(a - b) <= std::max(of, 4); };
    for (size_t start = 0; start < chain.size();) {
        const sblob& F = blobs[chain[start]];
        size_t end = start + 1;
        if (mark(F)) {
            const int h = F.rect.y1 - F.rect.y0;
            int pitch = -1;
            for (; end < chain.size(); ++end) {
                const sblob& P = blobs[chain[end - 1]];
                const sblob& B = blobs[chain[end]];
                const int step = B.rect.x0 - P.rect.x0;
                if (!mark(B) || !near(B.rect.y1 - B.rect.y0, h, h) || !near(B.rect.y1, F.rect.y1, h) || step <= 0 ||
                    (pitch >= 0 && !near(step, pitch, pitch)))
                    break;
                if (pitch < 0)
                    pitch = step;
            }
            if (end - start >= SHORTEST_ROW)
                for (size_t k = start + 1; k < end; ++k)
                    inside[k] = true;
        }
        start = end;
    }
    return inside;
}

namespace {

// The line's letters wide enough to count: their summed width W over N letters, and G the letter
// pairs inside blobs of several letters; a pair of dots is no pair and no letter.
struct Letters {
    long W = 0;
    int N = 0, G = 0;
};

Letters measure_letters(int R, const std::vector<int>& chain, const BlobList& blobs)
{
    Letters m;
    for (int b : chain) {
        const sblob& B = blobs[b];
        const int L = sg::text_length(B.alternatives), w = B.rect.x1 - B.rect.x0;
        if (!(300L * w > 8L * R * L))
            continue;
        m.W += w;
        if (L < 2)
            ++m.N;
        else
            m.N += L, m.G += L - 1;
        for (int k = 0; k + 1 < L; ++k)
            if (B.alternatives[k] == '.' && B.alternatives[k + 1] == '.')
                --m.N, --m.G;
    }
    return m;
}

// A line of a few characters: too few cells to tell a pitch by. Digits share one advance in
// proportional faces too, so a short number, a price or a unit beside its figure fits a grid.
constexpr int SHORT_LINE_HEIGHTS = 8;
bool is_short_line(const line& L) { return L.rect.x1 - L.rect.x0 < SHORT_LINE_HEIGHTS * (L.rect.y1 - L.rect.y0); }

// Whether the long lines of the zone (of the page, where the zone has none) are set
// proportionally: fewer than half of them hold a pitch, the zoning's or one their own characters
// fit. -1 on failure.
int long_lines_proportional(const VekError* e, stt_param* param, const stt_zone& zone, const CellList& cells,
                            LineList& lines, BlobList& blobs)
{
    int fixed = 0, all = 0;
    const auto count = [&](int l) {
        const line& L = lines[l];
        if (L.nb_items <= 0 || !blobs.live(L.first_box) || is_short_line(L))
            return 0;
        ++all;
        int pitch = 0;
        const int r = L.pitch > 0 ? 0 : vek_sg_find_pitch(e, param, lines, l, blobs, &pitch);
        if (r < 0)
            return -1;
        fixed += r == 0;
        return 0;
    };
    for (int l : sg::lines_of_zone(zone, &cells, lines))
        if (count(l) < 0)
            return -1;
    if (all == 0)
        for (int l = lines.first; lines.live(l); l = lines.next(l))
            if (count(l) < 0)
                return -1;
    return all > 0 && 2 * fixed < all ? 1 : 0;
}

// A unit or a currency set apart from its number on a short line (2.7 l, 400 V, 47,4 mm, 12 €):
// a table cell has too few gaps for the break value to find its word space, and a narrow unit
// letter's gap is corrected as a side bearing. After a digit and before a letter or a sign of
// money or degrees, an ink gap of half a digit's width, half as wide again as the line's other
// gaps, is the space a number keeps before its unit: digits share one advance, and a unit set
// close (400V) stands at their gaps. A 1's ink is narrow in its advance: the gap after it is its
// side bearing. A stroke after a figure (16,8 l, read as a one) may be a one whatever its gap, as
// its ink is narrow in its advance: it is the litre's l only where its centre stands over 23/20
// of a figure's advance from the figure's (a one's stands one advance on, a word space puts a
// quarter advance more) and its gap is twice the line's other gaps (vek_stroke_apart_from_figures).
constexpr std::array<uint16_t, 5> UNIT_SIGNS = {0x00A3 /* £ */, 0x00A5 /* ¥ */, 0x00B0 /* ° */, 0x00B5 /* µ */,
                                                0x20AC /* € */};
static_assert(std::is_sorted(UNIT_SIGNS.begin(), UNIT_SIGNS.end()));
constexpr uint16_t GREEK_FIRST = 0x0370, CYRILLIC_LAST = 0x04FF; // the Greek and Cyrillic letters (units: кг, руб.)
bool unit_sign(uint16_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= GREEK_FIRST && c <= CYRILLIC_LAST)
        || std::binary_search(UNIT_SIGNS.begin(), UNIT_SIGNS.end(), c);
}
bool is_figure(uint16_t c) { return c >= '0' && c <= '9'; }
// A number's decimal point or comma.
bool number_mark(const sblob& b)
{
    return (b.alternatives[0] == '.' || b.alternatives[0] == ',') && b.alternatives[1] == 0;
}
// A round letter after a figure is as likely its zero (1 ООО read for 1000): O o, Greek Ο ο,
// Cyrillic О о.
constexpr std::array<uint16_t, 6> ZERO_LIKE = {'O', 'o', 0x039F, 0x03BF, 0x041E, 0x043E};
bool zero_like(uint16_t c) { return std::find(ZERO_LIKE.begin(), ZERO_LIKE.end(), c) != ZERO_LIKE.end(); }

std::vector<bool> unit_spaces(const std::vector<int>& chain, const BlobList& blobs)
{
    std::vector<bool> space(chain.size(), false);
    // With fewer gaps to compare, a wider space: two thirds of a digit (5 V, 24 V).
    constexpr size_t MIN_OTHER_GAPS = 2;
    long digitWidth = 0;
    int digits = 0;
    for (int b : chain)
        if (is_figure(blobs[b].alternatives[0]) && blobs[b].alternatives[1] == 0)
            digitWidth += blobs[b].rect.x1 - blobs[b].rect.x0, ++digits;
    if (digits == 0)
        return space;
    for (size_t i = 1; i < chain.size(); ++i) {
        const sblob &P = blobs[chain[i - 1]], &N = blobs[chain[i]];
        if (!is_figure(P.alternatives[0]) || P.alternatives[1] != 0 || P.alternatives[0] == '1'
            || zero_like(N.alternatives[0]))
            continue;
        const bool stroke = one_like(N.alternatives[0]) && N.alternatives[0] != 'l';
        if (!stroke && !unit_sign(N.alternatives[0]))
            continue;
        const int gap = N.spacing[0];
        std::vector<int> others;
        for (size_t k = 1; k < chain.size(); ++k)
            if (k != i)
                others.push_back(blobs[chain[k]].spacing[0]);
        if (stroke) {
            if (others.empty())
                continue;
            std::vector<const sblob*> run; // the number's figures and marks before the stroke
            for (size_t k = i; k > 0; --k) {
                const sblob& b = blobs[chain[k - 1]];
                if (!is_figure(b.alternatives[0]) && !number_mark(b))
                    break;
                run.insert(run.begin(), &b);
            }
            std::nth_element(others.begin(), others.begin() + ptrdiff_t(others.size() / 2), others.end());
            space[i] = vek_stroke_apart_from_figures(run, N, others[others.size() / 2]);
            continue;
        }
        if (others.size() < MIN_OTHER_GAPS ? 3L * gap * digits < 2L * digitWidth : 2L * gap * digits < digitWidth)
            continue;
        if (others.empty()) {
            space[i] = true;
            continue;
        }
        std::nth_element(others.begin(), others.begin() + ptrdiff_t(others.size() / 2), others.end());
        space[i] = 2 * gap >= 3 * others[others.size() / 2];
    }
    return space;
}

int line_words(const VekError* e, stt_param* param, const stt_zone& zone, LineList& lines, int l, WordList& words,
               BlobList& blobs, bool proportional)
{
    const stt_segocr* c = param->context;
    const int mode = c ? c->spacing_mode : 1, run_pitch = c ? c->spacing : 0;
    bool fixed = false;
    int pitch = 0;
    line& L0 = lines[l];
    if (mode == SPACING_FIXED) {
        fixed = true;
        pitch = run_pitch ? run_pitch : L0.pitch;
        if (!pitch && vek_sg_find_pitch(e, param, lines, l, blobs, &pitch) < 0)
            return -1;
    } else if (mode == SPACING_AUTO && proportional && is_short_line(L0)) {
        // A short line among proportional lines is set as they are: a pitch fitted to its few
        // characters takes its word spaces for the blank of wide cells.
        pitch = run_pitch;
    } else if (mode == SPACING_AUTO) {
        if (L0.pitch) {
            fixed = true, pitch = L0.pitch;
        } else {
            const int r = vek_sg_find_pitch(e, param, lines, l, blobs, &pitch);
            if (r < 0)
                return -1;
            fixed = r == 0;
        }
    } else {
        pitch = run_pitch;
    }
    line& L = lines[l];
    int threshold;
    if (fixed) {
        threshold = 3 * pitch / 4;
        L.break_value = 0, L.pitch = sg::s16(pitch);
    } else {
        threshold = vek_sg_find_break(sg::resolution(param), lines, l, blobs);
        if (zone.handprint)
            threshold = std::max(threshold, pitch / 2);
        L.break_value = sg::s16(threshold), L.pitch = 0;
    }
    const std::vector<int> chain = line_blobs(blobs, L.first_box);
    if (chain.empty())
        return 0;
    if (vek_sg_spread_letters(blobs, chain, threshold))
        threshold = 32767; // one word
    // A leader is one word, whatever the line's word spaces: the decision reads its marks
    // together, as a row.
    const Letters letters = measure_letters(sg::resolution(param), chain, blobs);
    const std::vector<bool> row =
        fixed || letters.N <= 0 ? std::vector<bool>(chain.size(), false)
                                : vek_sg_mark_row_gaps(chain, blobs, int(letters.W / letters.N));
    const std::vector<bool> unit =
        fixed || !is_short_line(L) ? std::vector<bool>(chain.size(), false) : unit_spaces(chain, blobs);
    std::vector<const sblob*> figures;
    for (int b : chain)
        figures.push_back(&blobs[b]);
    const int figureStep2 = fixed ? 0 : vek_figure_step2(figures);
    int previous = -1;
    for (int b : chain)
        blobs[b].left_in_word = previous, previous = b;
    int w = new_word(e, words, l, chain[0], blobs[chain[0]]);
    if (w < 0)
        return -1;
    L.leftmost_word() = L.rightmost_word() = w;
    L.nb_items = 1;
    blobs[chain[0]].word = w, blobs[chain[0]].right_in_word = -1, blobs[chain[0]].word_mark = 0;
    for (size_t i = 1; i < chain.size(); ++i) {
        const int P = chain[i - 1], N = chain[i];
        sblob& B = blobs[N];
        const int gap = B.spacing[0];
        bool split;
        if (fixed) {
            split = vek_sg_fixed_pitch_break(blobs[P], B, pitch, threshold);
        } else {
            const int Y = pair_correction(param, blobs, i >= 2 ? chain[i - 2] : -1, P, N);
            B.spacing[1] = sg::s16(std::max(0, gap - Y));
            // Figures whose ink gap passes the break value that the corrections for a one's side
            // bearings closed, and a figure and a sign of money, stand apart by their advance.
            const bool money = vek_currency_blob(blobs[P]) || vek_currency_blob(B);
            const bool figuresApart = (gap > threshold || money) && vek_figures_apart(blobs[P], B, figureStep2);
            split = (B.spacing[1] > threshold || unit[i] || figuresApart) && !row[i];
        }
        if (split) {
            const int v = new_word(e, words, l, N, B);
            if (v < 0)
                return -1;
            words[w].right_in_line = v;
            B.left_in_word = -1;
            L.rightmost_word() = v;
            ++L.nb_items;
            w = v;
        } else {
            word& W = words[w];
            blobs[P].right_in_word = N;
            W.rightmost_blob = N;
            ++W.nb_blobs;
            W.rect.x1 = std::max(W.rect.x1, B.rect.x1), W.rect.y1 = std::max(W.rect.y1, B.rect.y1);
            W.rect.y0 = std::min(W.rect.y0, B.rect.y0);
        }
        B.word = w, B.right_in_word = -1, B.word_mark = 0;
    }
    int left_word = -1;
    for (int v : sg::line_words(words, L.leftmost_word())) {
        int left = -1;
        for (int b : sg::word_blobs(blobs, words[v].leftmost_blob)) {
            sblob& B = blobs[b];
            B.fcolor = (B.style & BLOB_INVERTED) ? 1 : 0;
            B.bcolor = 1 - B.fcolor;
            B.left_in_word = left, left = b;
        }
        words[v].left_in_line = left_word, left_word = v;
    }
    log_line(e, threshold, l, L, words, blobs);
    return 0;
}

} // namespace

int vek_sg_words(const VekError* e, stt_param* param, stt_zone& zone, CellList& cells, LineList& lines, WordList& words,
                 BlobList& blobs)
{
    if (zone.type != ZONE_TEXT && zone.type != ZONE_TABLE)
        return 0;
    const stt_segocr* c = param ? param->context : nullptr;
    const int proportional =
        (c ? c->spacing_mode : 1) == SPACING_AUTO ? long_lines_proportional(e, param, zone, cells, lines, blobs) : 0;
    if (proportional < 0)
        return -1;
    for (int l : sg::lines_of_zone(zone, &cells, lines)) {
        if (lines[l].nb_items <= 0 || !blobs.live(lines[l].first_box))
            continue;
        if (line_words(e, param, zone, lines, l, words, blobs, proportional > 0) < 0)
            return -1;
    }
    return 0;
}

int vek_sg_find_pitch(const VekError* e, stt_param* param, LineList& lines, int l, BlobList& blobs, int* pitch)
{
    *pitch = 0;
    if (!lines.live(l) || !blobs.live(lines[l].first_box))
        return -1;
    struct Group {
        grp box;
        int n;
    };
    std::vector<Group> groups;
    try {
        for (int b : line_blobs(blobs, lines[l].first_box)) {
            const sblob& B = blobs[b];
            if (B.rect.x1 - B.rect.x0 <= 1 && B.rect.y1 - B.rect.y0 <= 1)
                continue;
            const int n = sg::text_length(B.alternatives);
            grp g;
            g.x0 = B.rect.x0, g.x1 = B.rect.x1, g.y0 = B.rect.y0, g.y1 = B.rect.y1;
            groups.push_back({g, n ? n : 1});
        }
    } catch (const std::bad_alloc&) {
        return sg::no_memory(e, sg::CODE_NO_ELEMENT);
    }
    if (groups.empty())
        return 1;
    long widths = 0, chars = 0;
    for (const Group& g : groups)
        widths += g.box.x1 - g.box.x0, chars += g.n;
    int a = chars > 0 ? int(widths / chars) : int(widths);
    long kept_w = 0, c = 0;
    for (const Group& g : groups) {
        const int w = g.box.x1 - g.box.x0;
        if (w < 2 * a && a < 2 * w)
            kept_w += w, c += g.n;
    }
    if (c > 0)
        a = int(kept_w / c);
    *pitch = 3 * a / 2;
    const line& L = lines[l];
    const int height = L.rect.y1 - L.rect.y0;
    if (a == 0) {
        *pitch = height;
        return 1;
    }
    if (c > 7 || 2 * a <= 3 * height) {
        std::vector<grp> plain;
        for (const Group& g : groups)
            plain.push_back(g.box);
        int spread = 0x7FFFFFFF, fitted = 0;
        if (vek_zn_pitch_grp(param, true, plain, a, &fitted, &spread) < 0)
            return -1;
        *pitch = fitted;
        return fitted <= 0 || long(spread) >= 4L * fitted * fitted ? 1 : 0;
    }
    *pitch = height;
    return 1;
}

namespace {

using GapHistogram = std::array<int, BINS>;

// The gaps between neighbouring blobs in bins of h pixels, the pairs inside blobs in bin 0; G, the
// pairs inside blobs on entry, counts every gap on return. The gaps of dot leaders (read as dots,
// or rows of marks a letter's width `letter` tells) are left out.
GapHistogram gap_histogram(const std::vector<int>& chain, const BlobList& blobs, int h, int letter, int& G)
{
    GapHistogram A{};
    A[0] = G;
    const std::vector<bool> leader = vek_sg_mark_row_gaps(chain, blobs, letter);
    for (size_t i = 1; i < chain.size(); ++i) {
        const sblob& P = blobs[chain[i - 1]];
        const sblob& B = blobs[chain[i]];
        const int lp = sg::text_length(P.alternatives);
        if ((lp && P.alternatives[lp - 1] == '.' && B.alternatives[0] == '.') || leader[i])
            continue;
        const int bin = std::clamp((B.spacing[0] + h - 1) / h, 0, BINS - 1);
        ++A[size_t(bin)], ++G;
    }
    return A;
}

// The valley scores from bin B on, 1 .. 33: an empty run after the first filled bin scores the
// more the nearer it starts and the longer it lasts (A2, the histogram with lone empty bins
// filled), an empty bin of A between filled ones of A2 scores a little.
GapHistogram valley_scores(const GapHistogram& A, const GapHistogram& A2, int B, int U)
{
    const int step = 512 / (U / 2 + 2);
    GapHistogram P{}, C{};
    bool started = false, in_empty = false;
    int c = 0;
    for (int k = B; k < BINS; ++k) {
        if (!started) {
            started = A2[size_t(k)] != 0;
            continue;
        }
        if (A2[size_t(k)] == 0) {
            if (!in_empty)
                C[size_t(k)] = 512 / (k + 2), c = 512, in_empty = true;
            else
                c += step, C[size_t(k)] = c / (k + 2);
            continue;
        }
        if (!in_empty) {
            if (A[size_t(k)] == 0)
                P[size_t(k)] = 512 / (2 * k + 8);
        } else {
            int cc = 512;
            for (int j = k - 1; j >= B; --j, cc += step) {
                if (cc / (j + 2) < C[size_t(j)])
                    C[size_t(j)] = cc / (j + 2);
                else
                    break;
            }
            in_empty = false;
        }
    }
    for (int k = 0; k < BINS; ++k)
        P[size_t(k)] += C[size_t(k)];
    int M = 1;
    for (int k = B; k < BINS; ++k)
        M = std::max(M, P[size_t(k)]);
    for (int k = B; k < BINS; ++k)
        P[size_t(k)] = 32 * P[size_t(k)] / M + 1;
    return P;
}

// The bin where the first valley of the coarse histogram (bins merged by T) begins, after the
// counts first fall from bin B on; U / 2 without one.
int coarse_valley(const GapHistogram& A, int B, int U)
{
    std::array<int, COARSE> D{};
    for (int k = 0; k < BINS; ++k)
        D[T[size_t(k)]] += A[size_t(k)];
    D[1] = D[0], D[3] = D[2], D[4] = D[2], D[6] = D[5];
    int s = 0;
    bool found = false;
    int p = T[size_t(std::max(B, 1))];
    for (; p <= 22; ++p) {
        const int d = D[size_t(p + 1)] + D[size_t(p + 2)] - D[size_t(p)] - D[size_t(p - 1)];
        if (s != 0 && (p - s > 3 || d + 2 * D[size_t(p)] < 0)) {
            found = true;
            break;
        }
        if (d < 0)
            s = p;
    }
    if (!found)
        return U / 2;
    int V = p - 1;
    for (int q = p; q <= p + 2 && q < COARSE; ++q) {
        if (D[size_t(q)] < D[size_t(V)])
            V = q;
        else if (D[size_t(q)] > D[size_t(V)])
            break;
    }
    if (V > 0)
        for (int k = B; k < BINS; ++k)
            if (T[size_t(k)] >= V)
                return T[size_t(k)] > V ? k - 1 : k;
    return U / 2;
}

// The scores weighed by how rare the gaps above each bin are (F, by the smoothed ratio of all G
// gaps to those above the bin).
void weigh_by_tail(GapHistogram& P, const GapHistogram& A, int G)
{
    GapHistogram X{};
    X[BINS - 1] = G;
    long tail = A[BINS - 1];
    for (int k = BINS - 2; k >= 0; --k) {
        X[size_t(k)] = tail ? int(G / tail) : G;
        tail += A[size_t(k)];
    }
    for (int k = BINS - 2; k >= 1; --k) {
        const int m = (X[size_t(k - 1)] + X[size_t(k)] + X[size_t(k + 1)]) / 3;
        P[size_t(k)] = m < 32 ? F[size_t(m)] * P[size_t(k)] / 18 : P[size_t(k)] / 6;
    }
}

// The break's bin: the best score from bin B on, at least a quarter of the letter width U; on a
// line of few gaps, no less than half of it.
int break_bin(const GapHistogram& P, int B, int U, int G, int Wv, bool weighted)
{
    int Y = -1, best = 0;
    for (int k = B; k < BINS; ++k)
        if (P[size_t(k)] > best)
            best = P[size_t(k)], Y = k;
    if (Y < 0)
        Y = weighted ? 0 : Wv;
    Y = std::max(Y, (U + 2) / 4);
    const int Z = (U + 1) / 2;
    if (G <= 9 && Y < Z) {
        if (U > 124) {
            Y = Z;
        } else {
            int pick = Z, top = 0;
            for (int k = Z + 1; k < 2 * U / 3 && k < BINS; ++k)
                if (P[size_t(k)] > top)
                    top = P[size_t(k)], pick = k;
            Y = pick;
        }
    }
    return Y;
}

} // namespace

int vek_sg_find_break(int R, LineList& lines, int l, BlobList& blobs)
{
    if (!lines.live(l) || !blobs.live(lines[l].first_box))
        return -1;
    const std::vector<int> chain = line_blobs(blobs, lines[l].first_box);
    const Letters letters = measure_letters(R, chain, blobs);
    if (letters.N <= 0)
        return R / 25;
    const int a = int(letters.W / letters.N);
    if (letters.N <= 4)
        return 2 * a / 3;
    // Bins of h pixels, U of them a letter's width.
    const int h = (a + 31) / 32, U = a / std::max(h, 1);
    int G = letters.G;
    GapHistogram A = gap_histogram(chain, blobs, h, a, G);
    if (G <= 4)
        return 2 * h * U / 3;
    ++A[BINS - 1];
    GapHistogram A2 = A;
    if (U >= 14)
        for (int k = 1; k < BINS - 1; ++k)
            if (A[size_t(k)] == 0 && A[size_t(k - 1)] > 0 && A[size_t(k + 1)] > 0)
                A2[size_t(k)] = 1;
    // The first bin looked at: past the narrowest bins (up to three) that hold no more than half the gaps.
    const int g = G / 2;
    const int B = A2[0] + A2[1] + A2[2] <= g ? 3 : A2[0] + A2[1] <= g ? 2 : A2[0] <= g ? 1 : 0;
    GapHistogram P = valley_scores(A, A2, B, U);
    bump(P, U / 2);
    const int Wv = coarse_valley(A, B, U);
    bump(P, Wv);
    const bool weighted = G >= 6;
    if (weighted)
        weigh_by_tail(P, A, G);
    return (break_bin(P, B, U, G, Wv, weighted) - 1) * h + 1;
}

int vek_sg_words_no_metrics_computation(const VekError* e, stt_param*, stt_zone& zone, CellList& cells,
                                        LineList& lines, WordList& words, BlobList& blobs)
{
    const auto cjk = vek_stages().vek_nn_is_cjk;
    for (int l : sg::lines_of_zone(zone, &cells, lines)) {
        const std::vector<int> chain = line_blobs(blobs, lines[l].first_box);
        if (chain.empty())
            continue;
        if (zone.text_direction == 0 && cjk) {
            long sum = 0;
            int n = 0;
            for (size_t i = 0; i + 1 < chain.size(); ++i)
                if (cjk(blobs[chain[i]].alternatives) && cjk(blobs[chain[i + 1]].alternatives))
                    sum += blobs[chain[i + 1]].rect.x0 - blobs[chain[i]].rect.x0, ++n;
            if (n > 0)
                for (size_t i = 0; i + 1 < chain.size(); ++i)
                    if (blobs[chain[i + 1]].rect.x0 - blobs[chain[i]].rect.x1 > sum / n)
                        blobs[chain[i]].word_mark = 1;
        }
        line& L = lines[l];
        int w = -1, previous = -1;
        L.nb_items = 0;
        for (int b : chain) {
            sblob& B = blobs[b];
            if (w < 0 || (previous >= 0 && blobs[previous].word_mark)) {
                const int v = new_word(e, words, l, b, B);
                if (v < 0)
                    return -1;
                if (w >= 0)
                    words[w].right_in_line = v, blobs[previous].right_in_word = -1;
                else
                    L.leftmost_word() = v;
                w = v;
                ++L.nb_items;
            } else {
                word& W = words[w];
                blobs[previous].right_in_word = b;
                W.rightmost_blob = b, ++W.nb_blobs;
                W.rect.x1 = std::max(W.rect.x1, B.rect.x1), W.rect.y1 = std::max(W.rect.y1, B.rect.y1);
                W.rect.y0 = std::min(W.rect.y0, B.rect.y0);
            }
            B.word = w;
            if (previous >= 0)
                blobs[previous].word_mark = 0;
            previous = b;
        }
        blobs[previous].word_mark = 0, blobs[previous].right_in_word = -1;
        L.rightmost_word() = w;
        int left_word = -1;
        for (int v : sg::line_words(words, L.leftmost_word())) {
            int left = -1;
            for (int b : sg::word_blobs(blobs, words[v].leftmost_blob))
                blobs[b].left_in_word = left, left = b;
            words[v].left_in_line = left_word, left_word = v;
        }
    }
    return 0;
}
