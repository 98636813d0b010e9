// Text lines of a zone: a line's robust character height and skew-corrected origin row, the order
// of its blobs, the line interval of groups of similar lines, line ends, and raw concatenation.
#include "sg_segment.h"

#include "graphics.h"
#include "sg_base.h"

#include <array>
#include <new>

namespace {

constexpr int MIN_HEIGHT = 16;
constexpr int HISTOGRAM = 200, FOLD = 20, FIRST_FOLD = 5;
constexpr int GROUP_DROP = 4; // a line this many mean heights below the previous starts a new group
constexpr int PERIOD_STEPS = 7, PERIOD_STEP = 2;

struct Means {
    long sum = 0;
    int n = 0;
    void add(int h) { sum += h, ++n; }
    int mean() const { return n ? int(sum / n) : 0; }
};

} // namespace

void vek_sg_line_hmean(int skew, line* l, BlobList& blobs)
{
    if (!l)
        return;
    const std::vector<int> chain = sg::chain(blobs, l->first_box, [](const sblob& b) { return b.next_in_line; });
    l->max_height = 0;
    if (chain.empty())
        return;
    Means all;
    int tallest = 0;
    for (int b : chain) {
        const int h = blobs[b].rect.y1 - blobs[b].rect.y0;
        all.add(h), tallest = std::max(tallest, h);
    }
    int m = all.mean();
    l->max_height = l->max_box_height = sg::s16(tallest);
    Means half;
    for (int b : chain) {
        const int h = blobs[b].rect.y1 - blobs[b].rect.y0;
        if (2 * h > m)
            half.add(h);
    }
    if (half.n)
        m = half.mean();
    Means band;
    for (int b : chain) {
        const int h = blobs[b].rect.y1 - blobs[b].rect.y0;
        if (h < 2 * m && 2 * h > m)
            band.add(h);
    }
    if (band.n)
        m = band.mean();
    l->height = sg::s16(m);
    long sum = 0;
    int n = 0;
    for (bool only_band : {true, false}) {
        for (int b : chain) {
            const vek_rect& r = blobs[b].rect;
            const int h = r.y1 - r.y0;
            if (only_band && !(h < 2 * m && 2 * h > m))
                continue;
            sum += 2L * vek_sg_skew_corr(skew, (r.x0 + r.x1) / 2) + r.y0 + r.y1;
            ++n;
        }
        if (n)
            break;
    }
    l->origin_y = sg::s16(int(sum / (2L * n)));
}

int vek_sg_blobs_sort(const VekError* e, line* l, BlobList& blobs)
{
    if (!l || l->nb_items == 0)
        return 0;
    std::vector<std::pair<int, int>> keys;
    try {
        keys.reserve(size_t(l->nb_items));
        int guard = blobs.slots();
        for (int b = l->first_box; blobs.live(b) && guard-- > 0; b = blobs[b].next_in_line) {
            if (int(keys.size()) == l->nb_items)
                return -1;
            keys.emplace_back(blobs[b].rect.x0, b);
        }
    } catch (const std::bad_alloc&) {
        return sg::no_memory(e);
    }
    if (int(keys.size()) != l->nb_items)
        return -1;
    std::sort(keys.begin(), keys.end());
    l->first_box = keys.front().second;
    for (size_t i = 0; i + 1 < keys.size(); ++i)
        blobs[keys[i].second].next_in_line = keys[i + 1].second;
    blobs[keys.back().second].next_in_line = -1;
    l->last_box = keys.back().second;
    return 0;
}

namespace {

int comb(const std::array<int, HISTOGRAM>& H, int P)
{
    if (P <= 0)
        return 0;
    int s = 0;
    for (int k = 0; k < HISTOGRAM; ++k)
        if ((P / 4 + 2 * k) % P < P / 2)
            s += H[size_t(k)];
    return s;
}

// The interval of one group of lines (its members in order).
int group_interval(const LineList& lines, const std::vector<int>& group, int c)
{
    c = std::max(c, MIN_HEIGHT);
    const int f = (c + 31) / 32, o = c / f;
    if (group.size() == 1)
        return 2 * c;
    std::array<int, HISTOGRAM> H{};
    int T = 0;
    for (size_t i = 0; i + 1 < group.size(); ++i) {
        const line& a = lines[group[i]];
        const line& b = lines[group[i + 1]];
        const int k = (b.origin_y - a.origin_y) / (2 * f);
        if (k >= 0 && k < HISTOGRAM) {
            const int v = std::min(a.nb_items, b.nb_items);
            H[size_t(k)] += v, T += v;
        }
    }
    int best = o - 3 * PERIOD_STEP, best_score = std::max(0, comb(H, best));
    for (int i = 1; i < PERIOD_STEPS; ++i) {
        const int P = o - 3 * PERIOD_STEP + i * PERIOD_STEP, s = comb(H, P);
        if (s > best_score)
            best = P, best_score = s;
    }
    const int P = best_score > T - T / 8 ? best : o;
    if (P <= 0)
        return 2 * c;
    std::array<int, FOLD> A{};
    for (int k = 0; k < HISTOGRAM; ++k) {
        const int j = (2 * k + P / 2) / P;
        if (j < FOLD)
            A[size_t(j)] += H[size_t(k)];
    }
    int F5 = 0, total = 0;
    for (int j = 0; j < FOLD; ++j)
        total += A[size_t(j)], F5 += j < FIRST_FOLD ? A[size_t(j)] : 0;
    int multiple;
    if (total / 4 > F5) {
        multiple = 2;
    } else {
        const int W = (A[2] / 2 + A[3] / 3 + A[4] / 4) / 4;
        multiple = A[2] > 2 * W ? 2 : A[3] > 3 * W ? 3 : 4;
    }
    return multiple * P * f;
}

} // namespace

int vek_sg_linei_interval(stt_param*, int first, LineList& lines)
{
    const std::vector<int> chain = sg::zone_lines(lines, first);
    if (!lines.live(first))
        return first == -1 ? 0 : -1;
    size_t i = 0;
    while (i < chain.size()) {
        std::vector<int> group{chain[i]};
        long weighted = long(lines[chain[i]].height) * lines[chain[i]].nb_items;
        long count = lines[chain[i]].nb_items;
        int c = lines[chain[i]].height;
        size_t j = i + 1;
        for (; j < chain.size(); ++j) {
            const line& t = lines[chain[j]];
            const line& prev = lines[group.back()];
            const int b = t.height;
            if (!(b <= 2 * c && c <= 2 * b && t.origin_y - prev.origin_y <= GROUP_DROP * c))
                break;
            group.push_back(chain[j]);
            weighted += long(b) * t.nb_items, count += t.nb_items;
            if (count > 0)
                c = int(weighted / count);
        }
        const int interval = group_interval(lines, group, c);
        for (int l : group)
            lines[l].interval = sg::s16(interval);
        i = j;
    }
    return 0;
}

int vek_sg_linei(stt_param* param, stt_zone& zone, CellList& cells, LineList& lines)
{
    if (zone.type == ZONE_TEXT)
        return vek_sg_linei_interval(param, zone.first_child, lines);
    if (zone.type != ZONE_TABLE)
        return 0;
    for (int c : sg::chain(cells, zone.first_child, [](const cell& k) { return k.right_in_zone; }))
        if (vek_sg_linei_interval(param, cells[c].first_line, lines) < 0)
            return -1;
    return 0;
}

int vek_sg_linei_eol(const LineList& lines, int l)
{
    if (!lines.live(l) || !lines.live(lines[l].next_in_parent))
        return 1;
    const line& a = lines[l];
    const line& b = lines[a.next_in_parent];
    const int gap = std::max(0, b.origin_y - a.origin_y);
    const int unit = std::min(a.interval, b.interval) * 5 / 4;
    return unit > 0 ? gap / unit + 1 : 1;
}

int vek_sg_concatenate_lines(stt_param* param, stt_zone& zone, LineList& lines, WordList& words)
{
    constexpr int RAW_CONCATENATE = 2;
    if (sg::settings(param).raw_segmentation != RAW_CONCATENATE || zone.type != ZONE_TEXT || !lines.live(zone.first_child))
        return 0;
    std::vector<int> chain = sg::zone_lines(lines, zone.first_child);
    lines[chain.front()].concat_mark = 0;
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
        line& r = lines[chain[i]];
        const line& q = lines[chain[i + 1]];
        const bool mark = r.rect.x1 > q.rect.x0 || q.band_top > r.band_bottom;
        lines[chain[i + 1]].concat_mark = 0;
        r.concat_mark = mark ? 1 : 0;
    }
    int current = chain.front(), guard = lines.slots();
    while (lines.live(current) && lines.live(lines[current].next_in_parent) && guard-- > 0) {
        line& L = lines[current];
        if (L.concat_mark) {
            current = L.next_in_parent;
            continue;
        }
        const int n = L.next_in_parent;
        line& N = lines[n];
        if (words.live(L.rightmost_word()) && words.live(N.leftmost_word())) {
            words[L.rightmost_word()].right_in_line = words[L.rightmost_word()].next_in_line = N.leftmost_word();
            words[N.leftmost_word()].left_in_line = L.rightmost_word();
        } else if (!words.live(L.leftmost_word())) {
            L.leftmost_word() = N.leftmost_word(), L.first_word = N.first_word;
        }
        if (words.live(N.rightmost_word()))
            L.rightmost_word() = N.rightmost_word();
        for (int w : sg::line_words(words, N.leftmost_word()))
            words[w].line = current;
        L.nb_items += N.nb_items;
        for (int k = 0; k < 4; ++k)
            L.stats[k] += N.stats[k];
        L.rect = {std::min(L.rect.x0, N.rect.x0), std::max(L.rect.x1, N.rect.x1), std::min(L.rect.y0, N.rect.y0),
                  std::max(L.rect.y1, N.rect.y1)};
        L.concat_mark = N.concat_mark;
        L.next_in_parent = N.next_in_parent;
        lines.remove(n);
        --zone.nb_lines;
    }
    int previous = -1;
    for (int l : sg::zone_lines(lines, zone.first_child)) {
        lines[l].concat_mark = 0;
        lines[l].prev_in_parent = previous;
        previous = l;
    }
    return 0;
}
