#include "dec_bold.h"

#include "dec_chars.h"
#include "dec_page.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int BINS = 256;
constexpr int SPREAD_STROKE = 139;  // a lone blob beside bold words is bold from this stroke mean
constexpr int SHORT_MARGIN = 15;    // what a short word's stroke mean may lack of the threshold
constexpr int WINDOW_LINES = 5, WINDOW_BLOBS = 125, ZONE_MIN_BLOBS = 50;
constexpr int COARSE_MIN_GAP = 11, COARSE_MIN_DISTANCE = 17;

struct Valley {
    int last = -1, length = 0; // the chosen gap's last index and length; length 0 for none
};

int weighted_mean(const DecHistogram& h)
{
    long long sum = 0, weight = 0;
    for (int i = 1; i < BINS; ++i)
        sum += (long long)i * h[size_t(i)], weight += h[size_t(i)];
    return weight > 0 ? int(sum / weight) : 0;
}

// The gap scan of both valleys: from the mean down to the first well-filled bin, up over the
// filled bins, then the runs of thin bins (at most `thin`) closed by a filled one.
Valley scan(const DecHistogram& h, int m, int thin, bool stopEarly, bool* reachedTop)
{
    *reachedTop = false;
    const auto filled = [&](int i) { return h[size_t(i)] > thin; };
    int s = stopEarly ? m : 0;
    for (int n = m; n >= 1; --n)
        if (filled(n)) {
            s = n;
            break;
        }
    while (s < BINS && filled(s))
        ++s;
    if (s >= BINS - 1) {
        *reachedTop = true;
        return {};
    }
    Valley best;
    int run = 0;
    for (int i = s; i < BINS - 1; ++i) {
        if (!filled(i)) {
            ++run;
            continue;
        }
        if (run > best.length) {
            best = Valley{i - 1, run};
            if (stopEarly && i < 5 * run)
                break;
        }
        run = 0;
    }
    return best;
}

bool holds_bold(const word& w, const BlobList& blobs)
{
    int guard = blobs.slots();
    for (int b = w.leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word)
        if (blobs[b].style & BLOB_BOLD)
            return true;
    return false;
}

void set_bold(const word& w, BlobList& blobs, bool on)
{
    int guard = blobs.slots();
    for (int b = w.leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word)
        blobs[b].style = uint16_t(on ? blobs[b].style | BLOB_BOLD : blobs[b].style & ~BLOB_BOLD);
}

// A blob that speaks for its word's strokes: not a drop capital, not raised or lowered, no symbol.
bool counted(const sblob& b)
{
    if (b.style & (BLOB_DROPCAP | BLOB_SUPERSCRIPT | BLOB_SUBSCRIPT))
        return false;
    const std::u16string t = vek_dec_blob_text(b);
    return t.empty() || !std::all_of(t.begin(), t.end(), [](char16_t c) { return dec_is_symbol(c); });
}

std::vector<int> lines_from(const LineList& lines, int first)
{
    std::vector<int> out;
    int guard = lines.slots();
    for (int l = first; lines.live(l) && guard-- > 0; l = lines[l].next_in_parent)
        out.push_back(l);
    return out;
}

// The lines of each text and table zone (a table's cells in order), zone by zone.
std::vector<std::vector<int>> zone_lines(const ZoneList& zones, const CellList& cells, const LineList& lines)
{
    std::vector<std::vector<int>> out;
    int guard = zones.slots();
    for (int z = zones.first; zones.live(z) && guard-- > 0; z = zones.next(z)) {
        if (zones[z].type == ZONE_TEXT) {
            out.push_back(lines_from(lines, zones[z].first_child));
        } else if (zones[z].type == ZONE_TABLE) {
            std::vector<int> all;
            int cellGuard = cells.slots();
            for (int c = zones[z].first_child; cells.live(c) && cellGuard-- > 0; c = cells[c].right_in_zone) {
                const std::vector<int> part = lines_from(lines, cells[c].first_line);
                all.insert(all.end(), part.begin(), part.end());
            }
            out.push_back(std::move(all));
        }
    }
    return out;
}

// The page's lines in reading order; the walk ends at a text or table zone without lines.
std::vector<int> reading_order(const std::vector<std::vector<int>>& zoneLines)
{
    std::vector<int> out;
    for (const std::vector<int>& z : zoneLines) {
        if (z.empty())
            break;
        out.insert(out.end(), z.begin(), z.end());
    }
    return out;
}

// The thickness measures of every word, computed once.
struct Thickness {
    std::vector<int> value, count;
    Thickness(const WordList& words, const LineList& lines, const BlobList& blobs, const DecPageHeights* heights)
        : value(size_t(words.slots()), 0), count(size_t(words.slots()), 0)
    {
        for (int w = 0; w < words.slots(); ++w)
            if (words.live(w))
                value[size_t(w)] = vek_dec_bold_word_thickness(words[w], lines, blobs, &count[size_t(w)], heights);
    }
    int T(int w) const { return value[size_t(w)]; }
    int n(int w) const { return count[size_t(w)]; }
};

int stroke_of(const word& w, const BlobList& blobs)
{
    int n = 0;
    return vek_dec_bold_word_stroke(w, blobs, &n);
}

} // namespace

int vek_dec_bold_fine_valley(const DecHistogram& h)
{
    long long total = 0;
    for (int i = 1; i < BINS; ++i)
        total += h[size_t(i)];
    if (total == 0)
        return DEC_BOLD_NONE;
    bool top = false;
    const Valley v = scan(h, weighted_mean(h), 1, true, &top);
    if (top || v.length < 2)
        return DEC_BOLD_NONE;
    return v.last - v.length / 2;
}

int vek_dec_bold_coarse_valley(DecHistogram h)
{
    const int m = weighted_mean(h);
    bool top = false;
    const Valley first = scan(h, m, 2, false, &top);
    if (top || first.length < COARSE_MIN_GAP || std::abs(first.last - m) <= COARSE_MIN_DISTANCE)
        return DEC_BOLD_NONE;
    // A second, lower valley under the first wins when it is as clear.
    std::fill(h.begin() + first.last, h.end(), 0);
    const Valley second = scan(h, m, 2, false, &top);
    if (!top && second.length >= COARSE_MIN_GAP && std::abs(second.last - m) > COARSE_MIN_DISTANCE)
        return second.last - 1;
    return first.last - 1;
}

int vek_dec_bold_divisor(int g)
{
    struct Point {
        int height, divisor;
    };
    static constexpr Point POINTS[] = {{16, 20}, {19, 21}, {28, 29}, {40, 38}, {55, 51}, {85, 77}};
    if (g <= POINTS[0].height)
        return POINTS[0].divisor;
    for (size_t k = 1; k < std::size(POINTS); ++k)
        if (g <= POINTS[k].height) {
            const Point a = POINTS[k - 1], b = POINTS[k];
            return a.divisor + (g - a.height) * (b.divisor - a.divisor) / (b.height - a.height);
        }
    return std::end(POINTS)[-1].divisor;
}

int vek_dec_bold_word_thickness(const word& w, const LineList& lines, const BlobList& blobs, int* count,
                                const DecPageHeights* heights)
{
    *count = 0;
    long sum = 0;
    int n = 0, guard = blobs.slots();
    for (int b = w.leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word) {
        const std::u16string t = vek_dec_blob_text(blobs[b]);
        if (counted(blobs[b]) && t != u"i" && t != u"I")
            sum += blobs[b].stroke[0], ++n;
    }
    if (n == 0 || !lines.live(w.line))
        return 0;
    // The letter height: the x-height, else that of the capitals or digits, else the line's mean
    // blob height.
    const ::line& L = lines[w.line];
    DecLineHeights measured;
    if (heights && size_t(w.line) < heights->size())
        measured = (*heights)[size_t(w.line)];
    const int c = L.height > 0 ? L.height : L.mean_box_height;
    const int h = measured.capheight ? measured.capheight : measured.digit_height;
    int g = 0;
    if (measured.xheight > 0)
        g = measured.xheight;
    else if (h > 0)
        g = 23 * (h + 1) / 34;
    else if (c > 0)
        g = 23 * (c + 1) / 28;
    else
        return 0;
    *count = n;
    return int(std::min<long>(255, 29 * sum / vek_dec_bold_divisor(g) / n));
}

int vek_dec_bold_word_stroke(const word& w, const BlobList& blobs, int* count)
{
    long sum = 0;
    int n = 0, guard = blobs.slots();
    for (int b = w.leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word) {
        if (!counted(blobs[b]))
            continue;
        const int boldness = blobs[b].stroke[1];
        sum += vek_dec_blob_text(blobs[b]) == u"I" ? (boldness * 209716) >> 18 : boldness;
        ++n;
    }
    *count = n;
    return n ? int(std::min<long>(255, sum / n)) : 0;
}

int vek_dec_bold(const ZoneList& zones, const CellList& cells, const LineList& lines, const WordList& words,
                 BlobList& blobs)
{
    const std::vector<std::vector<int>> zl = zone_lines(zones, cells, lines);
    DecHistogram h{};
    for (const std::vector<int>& z : zl)
        for (int l : z)
            for (int w : vek_dec_line_words(lines, l, words)) {
                int n = 0;
                const int s = vek_dec_bold_word_stroke(words[w], blobs, &n);
                h[size_t(s)] += n;
            }
    const int T = vek_dec_bold_coarse_valley(h);
    if (T != DEC_BOLD_NONE)
        for (const std::vector<int>& z : zl)
            for (int l : z)
                for (int w : vek_dec_line_words(lines, l, words)) {
                    const word& W = words[w];
                    const bool loneI = W.nb_blobs == 1 && blobs.live(W.leftmost_blob) &&
                                       vek_dec_blob_text(blobs[W.leftmost_blob]) == u"I";
                    if (stroke_of(W, blobs) > T && !loneI)
                        set_bold(W, blobs, true);
                }
    // Lone blobs beside bold words, forwards then backwards, each test seeing the ones before.
    const auto spread = [&](const std::vector<int>& order) {
        for (size_t k = 1; k < order.size(); ++k)
            if (words[order[k]].nb_blobs == 1 && holds_bold(words[order[k - 1]], blobs) &&
                stroke_of(words[order[k]], blobs) >= SPREAD_STROKE)
                set_bold(words[order[k]], blobs, true);
    };
    const auto short_sum = [&](const word& W) {
        if (W.nb_blobs == 0)
            return SHORT_MARGIN;
        const int s = stroke_of(W, blobs);
        return s >= 255 ? 270 : s + SHORT_MARGIN;
    };
    for (const std::vector<int>& z : zl)
        for (int l : z) {
            std::vector<int> order = vek_dec_line_words(lines, l, words);
            spread(order);
            std::reverse(order.begin(), order.end());
            spread(order);
            std::reverse(order.begin(), order.end());
            for (size_t k = 0; k < order.size(); ++k) {
                const word& W = words[order[k]];
                if (W.nb_blobs > 2)
                    continue;
                const bool hasPrevious = k > 0, hasNext = k + 1 < order.size();
                bool bold = false;
                if (hasNext && hasPrevious)
                    bold = holds_bold(words[order[k - 1]], blobs) && holds_bold(words[order[k + 1]], blobs);
                else if (hasNext)
                    bold = holds_bold(words[order[k + 1]], blobs) && short_sum(W) > T;
                else if (hasPrevious)
                    bold = holds_bold(words[order[k - 1]], blobs) && short_sum(W) > T;
                if (bold)
                    set_bold(W, blobs, true);
            }
        }
    return 0;
}

namespace {

// The page's usual thickness: the fullest bin of the histogram, or, when it lies above the mean by
// more than a seventh of the histogram's range, the fullest bin below the mean.
int usual_thickness(const DecHistogram& h)
{
    int P = 0, lo = -1, hi = -1;
    for (int i = 0; i < BINS; ++i)
        if (h[size_t(i)] > 0) {
            if (lo < 0)
                lo = i;
            hi = i;
            if (h[size_t(i)] > h[size_t(P)])
                P = i;
        }
    if (lo < 0)
        return 0;
    const int m = weighted_mean(h);
    if (7 * (P - m) > hi - lo) {
        const int top = m == 0 ? BINS - 1 : m - 1;
        P = 0;
        if (m == 0 || m >= 2)
            for (int i = 1; i <= top; ++i)
                if (h[size_t(i)] > h[size_t(P)])
                    P = i;
    }
    return P;
}

// How the words of lines between thresholded ones are marked, from the words above the
// neighbours' threshold and their mean G.
enum class GapRule {
    MarkAll,       // every word above the threshold
    NearThickMean, // those not far below G, the mean of the thicker majority
    BelowThinMean, // those clearly below G, the mean of the thinner majority
};

// The thickness detector over a page: the words' measures, the zones' lines, and each line's
// threshold (0 for none yet).
class ThicknessPage
{
public:
    ThicknessPage(const ZoneList& zones, const CellList& cells, const LineList& lines, const WordList& words,
                  BlobList& blobs, const DecPageHeights* heights)
        : lines_(lines), words_(words), blobs_(blobs), zl_(zone_lines(zones, cells, lines)),
          th_(words, lines, blobs, heights), threshold_(size_t(lines.slots()), 0)
    {
    }

    // The page's usual thickness, which later valleys must not fall below; the words above the
    // page's valley are marked.
    int mark_page() const
    {
        DecHistogram h{};
        for (const std::vector<int>& z : zl_)
            for (int l : z)
                add_line(h, l, nullptr);
        const int P = usual_thickness(h);
        if (const int x = vek_dec_bold_fine_valley(h); x != DEC_BOLD_NONE)
            for (const std::vector<int>& z : zl_)
                for (int l : z)
                    mark_above(l, x);
        return P;
    }

    // Windows of at least five lines and 125 blobs, from every line in reading order; a window's
    // lines keep the lowest valley found over them as their threshold.
    void mark_windows(int P)
    {
        const std::vector<int> order = reading_order(zl_);
        bool pageEnded = false;
        for (size_t start = 0; start < order.size() && !pageEnded; ++start) {
            DecHistogram wh{};
            int blobTotal = 0;
            size_t end = start;
            while (end < order.size() && (int(end - start) < WINDOW_LINES || blobTotal < WINDOW_BLOBS))
                add_line(wh, order[end++], &blobTotal);
            pageEnded = end >= order.size();
            const int x = vek_dec_bold_fine_valley(wh);
            if (x == DEC_BOLD_NONE || x < P)
                continue;
            for (size_t k = start; k < end; ++k) {
                mark_above(order[k], x);
                int& t = threshold_[size_t(order[k])];
                if (t == 0 || t > x)
                    t = x;
            }
        }
    }

    // Zones with enough blobs of their own.
    void mark_zones(int P) const
    {
        for (const std::vector<int>& z : zl_) {
            DecHistogram zh{};
            int total = 0;
            for (int l : z)
                for (int w : vek_dec_line_words(lines_, l, words_))
                    if (th_.T(w) > 0)
                        zh[size_t(th_.T(w))] += th_.n(w), total += th_.n(w);
            if (total < ZONE_MIN_BLOBS)
                continue;
            const int x = vek_dec_bold_fine_valley(zh);
            if (x < P || x == 0 || x == DEC_BOLD_NONE)
                continue;
            for (int l : z)
                mark_above(l, x);
        }
    }

    // Lines without a threshold between lines with one take the threshold of their neighbours.
    void mark_between_thresholds()
    {
        for (const std::vector<int>& z : zl_)
            for (size_t i = 0; i < z.size(); ++i) {
                if (threshold_[size_t(z[i])] != 0)
                    continue;
                size_t j = i + 1;
                while (j < z.size() && threshold_[size_t(z[j])] == 0)
                    ++j;
                const int a = i > 0 ? threshold_[size_t(z[i - 1])] : 0;
                const int b = j < z.size() ? threshold_[size_t(z[j])] : 0;
                if (a == 0 && b == 0)
                    continue;
                mark_gap(z, i, j, a == 0 ? b : b == 0 ? a : std::min(a, b));
            }
    }

private:
    void mark_above(int l, int x) const
    {
        for (int w : vek_dec_line_words(lines_, l, words_))
            if (th_.T(w) > x)
                set_bold(words_[w], blobs_, true);
    }

    void add_line(DecHistogram& h, int l, int* blobTotal) const
    {
        for (int w : vek_dec_line_words(lines_, l, words_)) {
            if (th_.T(w) > 0)
                h[size_t(th_.T(w))] += th_.n(w);
            if (blobTotal)
                *blobTotal += th_.n(w);
        }
    }

    // The lines z[i] .. z[j - 1] of a zone, given the threshold v.
    void mark_gap(const std::vector<int>& z, size_t i, size_t j, int v)
    {
        int k0 = 0, k1 = 0, words0 = 0;
        long g0 = 0, g1 = 0;
        for (size_t k = i; k < j; ++k)
            for (int w : vek_dec_line_words(lines_, z[k], words_)) {
                ++words0;
                if (th_.T(w) > v)
                    ++k1, g1 += th_.T(w);
                else
                    ++k0, g0 += th_.T(w);
            }
        int G = 0;
        GapRule rule = GapRule::BelowThinMean;
        if (k0 < k1)
            G = int(g1 / k1), rule = words0 == g1 ? GapRule::MarkAll : GapRule::NearThickMean;
        else if (k0 > 0)
            G = int(g0 / k0), rule = GapRule::BelowThinMean;
        for (size_t k = i; k < j; ++k) {
            const std::vector<int> ws = vek_dec_line_words(lines_, z[k], words_);
            const bool allThick = !ws.empty() && std::all_of(ws.begin(), ws.end(), [&](int w) { return th_.T(w) > v; });
            const GapRule lineRule = allThick ? GapRule::MarkAll : rule;
            if (G != 0)
                for (int w : ws) {
                    const int t = th_.T(w);
                    if (t <= v)
                        continue;
                    const bool mark = lineRule == GapRule::MarkAll         ? true
                                      : lineRule == GapRule::NearThickMean ? 8 * (t - G) > -G
                                                                           : 6 * (t - G) < -G;
                    if (mark)
                        set_bold(words_[w], blobs_, true);
                }
            threshold_[size_t(z[k])] = v;
        }
    }

    const LineList& lines_;
    const WordList& words_;
    BlobList& blobs_;
    const std::vector<std::vector<int>> zl_;
    const Thickness th_;
    std::vector<int> threshold_;
};

// Short bold words that stand out only by a little are not bold.
void clear_short_bold(const LineList& lines, const WordList& words, BlobList& blobs)
{
    for (int l = 0; l < lines.slots(); ++l) {
        if (!lines.live(l))
            continue;
        const std::vector<int> ws = vek_dec_line_words(lines, l, words);
        bool previousBold = false;
        for (size_t k = 0; k < ws.size(); ++k) {
            const word& W = words[ws[k]];
            if (W.nb_blobs == 0 || !holds_bold(W, blobs)) {
                previousBold = false;
                continue;
            }
            if (W.nb_blobs <= 3) {
                const int s = stroke_of(W, blobs);
                const int previous = k > 0 ? stroke_of(words[ws[k - 1]], blobs) : 0;
                const int next = k + 1 < ws.size() ? stroke_of(words[ws[k + 1]], blobs) : 0;
                bool clear = false;
                if (k + 1 == ws.size())
                    clear = k > 0 && !previousBold && 6 * s < 7 * previous;
                else if (holds_bold(words[ws[k + 1]], blobs))
                    clear = false;
                else if (k == 0)
                    clear = 6 * s < 7 * next;
                else if (previousBold)
                    clear = false;
                else
                    clear = 6 * s < 7 * std::max(previous, next);
                if (clear)
                    set_bold(W, blobs, false);
            }
            previousBold = true;
        }
    }
}

} // namespace

int vek_dec_bold_new(const ZoneList& zones, const CellList& cells, const LineList& lines, const WordList& words,
                     BlobList& blobs, const VekError*, const DecPageHeights* heights)
{
    ThicknessPage page(zones, cells, lines, words, blobs, heights);
    const int P = page.mark_page();
    page.mark_windows(P);
    page.mark_zones(P);
    page.mark_between_thresholds();
    clear_short_bold(lines, words, blobs);
    return 0;
}
