// Lines made of specks, lines of marks set apart from their letters, and dots at the ends of
// lines. Noise on a grey page (scanner grain, dust) binarizes into small dots that the line finder
// gathers into lines of their own, or hangs at the ends of text lines; read, they become rows of
// punctuation. A tall accent over a line's letters may make a line of its own as well. Their size is judged against the
// page's own letters, not in pixels: an enlarged 150-dpi page turns a one-pixel dot into a blob of
// several pixels, larger than any fixed speck size. No state of its own: the segmentation driver
// calls these steps for one zone at a time, before its lines are read.
#include "base/median.h"
#include "sg_segment.h"

#include "zn_lines.h"
#include "zn_sides.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

namespace {

// A line of specks: its boxes hold on average under a quarter of a letter's ink and none of them
// more than half of it. Small print beside the body (footnotes, 2/3 of its size and more) keeps
// letters well above both.
constexpr int MEAN_SHARE = 4, LARGEST_SHARE = 2;
// Grain gathered into a line lies at any height, where marks of type sit on one row (the dots of
// an ellipsis or leader, dashes, asterisks): a line of three boxes and more, none of a letter's
// ink, whose neighbours' bottoms differ by over a quarter of a letter's height (their median) is
// grain, even with a clump as large as half a letter among it.
constexpr size_t SCATTER_BOXES = 3;
constexpr int SCATTER_SHARE = 4;
// A dot at a line's end: a box of under an eighth of a letter's ink (a period's, where a quote
// mark holds more), over or under no other box (a colon's), set apart from the line's text by more
// than its letters' height. Type sets no such dot: a period or comma follows its word closely,
// within a monospace cell, and a space before a colon is narrower than a letter is tall.
constexpr int DOT_SHARE = 8, GAP_SHARE = 1;
// Grain set apart at a line's end may hold a clump larger than a period, or grains as large as
// one: three boxes and more at any height, none of half a letter's ink, set apart by over twice
// the letters' height, are grain as well. A lone mark (a bullet, a dash) or a pair (a closing
// quote and its period) stays, and so does a comma or period in a wide monospace cell with grain
// beside it: no cell is that wide.
constexpr int GRAIN_GAP_SHARE = 2;
// Grain holding on average under a quarter of a letter's ink may lie on one row; its specks come
// in unlike sizes, the largest with over this many times the ink of the smallest, where marks of
// type (an ellipsis, a pair of quotes) are alike.
constexpr int UNLIKE_SPECKS = 4;
// Tall letters rise over the small ones' tops (the boxes' median top) by a fifth of a letter's
// height (the boxes' median height), two rows at least.
constexpr int TALL_RISE_ROWS = 2, TALL_RISE_SHARE = 5;
// Crumbs: boxes under a quarter of the letters' height both ways, the letters' height the least
// of the tallest quarter of the row's boxes.
constexpr int CRUMB_SHARE = 4;
constexpr size_t TALL_QUARTER_NUM = 3, TALL_QUARTER_DEN = 4;


// The value under which lies half of the weight, of (value, weight) pairs.
int weighted_median(std::vector<std::pair<int, int>>& values)
{
    std::sort(values.begin(), values.end());
    long long total = 0, sum = 0;
    for (const auto& v : values)
        total += v.second;
    for (const auto& v : values) {
        sum += v.second;
        if (2 * sum >= total)
            return v.first;
    }
    return 0;
}

// The size of a letter of the page's running text. Its ink: the median, over the ink of the
// page's lines, of the ink a box holds per letter it spans. Dots carry little of the page's ink,
// however many they are; a box of letters run together (heavy ink) counts as its width in
// letters, a letter being about as wide as the letters are tall (the ink's median box height).
// Boxes outside lines (pictures, rules) do not count.
struct LetterSize {
    int ink = 0, height = 0;
};

LetterSize page_letter(const BoxList& boxes, const LineList& lines)
{
    std::vector<std::pair<int, int>> heights, inks;
    for (int b = 0; b < boxes.slots(); ++b)
        if (const stt_box* B = boxes.get(b); B && B->stats[2] > 0 && lines.live(B->line))
            heights.push_back({B->rect.y1 - B->rect.y0, B->stats[2]});
    const int height = weighted_median(heights);
    if (height <= 0)
        return {};
    for (int b = 0; b < boxes.slots(); ++b)
        if (const stt_box* B = boxes.get(b); B && B->stats[2] > 0 && lines.live(B->line)) {
            const int letters = std::max(1, (B->rect.x1 - B->rect.x0) / height);
            inks.push_back({B->stats[2] / letters, B->stats[2]});
        }
    return {weighted_median(inks), height};
}

std::vector<int> chain_of(const line& L, const BoxList& boxes)
{
    std::vector<int> chain;
    int guard = boxes.slots() + 1;
    for (int b = L.first_box; boxes.get(b) && guard-- > 0; b = boxes[b].next_in_line)
        chain.push_back(b);
    return chain;
}

// Whether the boxes, taken left to right, step up and down by over a quarter of a letter's height
// between neighbours (their median step).
bool scattered(std::vector<int> chain, const BoxList& boxes, int height)
{
    if (chain.size() < SCATTER_BOXES)
        return false;
    std::sort(chain.begin(), chain.end(), [&](int a, int b) { return boxes[a].rect.x0 < boxes[b].rect.x0; });
    std::vector<int> steps;
    for (size_t i = 1; i < chain.size(); ++i)
        steps.push_back(std::abs(boxes[chain[i]].rect.y1 - boxes[chain[i - 1]].rect.y1));
    return SCATTER_SHARE * common::upper_median_or(std::move(steps), 0) > height;
}

// Whether the line's boxes are a row of print in letters of two heights, as small and tall
// letters come: a 6 pt line under a 40 pt heading holds far less ink a letter than the page's
// letters and is print all the same. Grain lies at any height; like marks on a row (periods,
// a dotted rule) come in one height; the tips of the line above cut by the picture's edge end
// flat on one row. Print's tall letters rise over its small ones.
bool small_print(const std::vector<int>& chain, const BoxList& boxes)
{
    if (chain.empty())
        return false;
    // A blurred page binarizes into crumbs beside its letters' corners, as many as the letters:
    // boxes of under a quarter of the letters' height each way (the tallest quarter's least) are
    // neither letters nor marks of the row.
    std::vector<int> all;
    for (int b : chain)
        all.push_back(boxes[b].rect.y1 - boxes[b].rect.y0);
    std::sort(all.begin(), all.end());
    const int letter = all[all.size() * TALL_QUARTER_NUM / TALL_QUARTER_DEN];
    std::vector<vek_rect> ink;
    std::vector<int> tops, heights;
    for (int b : chain) {
        const vek_rect& r = boxes[b].rect;
        if (CRUMB_SHARE * std::max(r.x1 - r.x0, r.y1 - r.y0) < letter)
            continue;
        ink.push_back(r), tops.push_back(r.y0), heights.push_back(r.y1 - r.y0);
    }
    if (ink.empty())
        return false;
    const int rise = common::upper_median_or(tops, 0) - *std::min_element(tops.begin(), tops.end());
    return rise >= std::max(TALL_RISE_ROWS, common::upper_median_or(heights, 0) / TALL_RISE_SHARE) && zn_printed_row(ink);
}

bool made_of_specks(const line& L, const BoxList& boxes, LetterSize letter)
{
    const std::vector<int> chain = chain_of(L, boxes);
    long long ink = 0;
    int largest = 0;
    for (int b : chain) {
        ink += boxes[b].stats[2];
        largest = std::max(largest, boxes[b].stats[2]);
    }
    const auto count = static_cast<long long>(chain.size());
    if (count == 0 || MEAN_SHARE * ink >= static_cast<long long>(letter.ink) * count || small_print(chain, boxes))
        return false;
    return LARGEST_SHARE * largest < letter.ink ||
           (largest < letter.ink && scattered(chain, boxes, letter.height));
}

// The median height of the line's boxes that are not dots; 0 when it has none.
int letter_height(const std::vector<int>& chain, const BoxList& boxes, int letter)
{
    std::vector<int> heights;
    for (int b : chain)
        if (DOT_SHARE * boxes[b].stats[2] >= letter)
            heights.push_back(boxes[b].rect.y1 - boxes[b].rect.y0);
    return common::upper_median_or(std::move(heights), 0);
}

// The dots of the line's two ends, with what lies beyond them, leave the box chain. The chain
// runs left to right; a line whose chain does not is left as it is.
int drop_end_dots(line& L, BoxList& boxes, int letter)
{
    const std::vector<int> chain = chain_of(L, boxes);
    if (chain.size() < 2)
        return 0;
    for (size_t i = 1; i < chain.size(); ++i)
        if (boxes[chain[i]].rect.x0 < boxes[chain[i - 1]].rect.x0)
            return 0;
    const int height = letter_height(chain, boxes, letter);
    if (height <= 0)
        return 0;
    // A dot over or under its neighbour is half of a colon or semicolon, not grain.
    auto stacked = [&](size_t i, size_t j) {
        return boxes[chain[i]].rect.x0 < boxes[chain[j]].rect.x1 && boxes[chain[j]].rect.x0 < boxes[chain[i]].rect.x1;
    };
    auto dot = [&](size_t i) {
        return DOT_SHARE * boxes[chain[i]].stats[2] < letter && !(i > 0 && stacked(i, i - 1)) &&
               !(i + 1 < chain.size() && stacked(i, i + 1));
    };
    // The gap after a box is from the right end of all the ink up to it: a speck inside a letter's
    // box (of a heavy print's blotted counter) ends left of the letter.
    std::vector<int> reach(chain.size());
    for (size_t i = 0; i < chain.size(); ++i)
        reach[i] = std::max<int>(i > 0 ? reach[i - 1] : boxes[chain[i]].rect.x1, boxes[chain[i]].rect.x1);
    auto gap = [&](size_t left, size_t right) { return boxes[chain[right]].rect.x0 - reach[left]; };
    auto apart = [&](size_t left, size_t right) { return GAP_SHARE * gap(left, right) > height; };
    auto small = [&](size_t first, size_t last) {
        for (size_t i = first; i < last; ++i)
            if (LARGEST_SHARE * boxes[chain[i]].stats[2] >= letter)
                return false;
        return true;
    };
    // Boxes between two gaps that set them apart, [first, last), are grain when they are dots, or
    // three and more boxes of under half a letter's ink each, further apart from the text (the
    // gap before them from the right, after them from the left), at any height or holding on
    // average under a quarter of a letter's ink in specks of unlike sizes.
    auto grain = [&](size_t first, size_t last, int set_apart) {
        bool dots = true;
        for (size_t i = first; i < last; ++i)
            dots = dots && dot(i);
        if (dots)
            return true;
        if (!small(first, last) || set_apart <= GRAIN_GAP_SHARE * height)
            return false;
        const auto from = chain.begin();
        const std::vector<int> run(from + std::ptrdiff_t(first), from + std::ptrdiff_t(last));
        long long ink = 0;
        int least = letter, most = 0;
        for (int b : run) {
            ink += boxes[b].stats[2];
            least = std::min(least, boxes[b].stats[2]);
            most = std::max(most, boxes[b].stats[2]);
        }
        const auto count = static_cast<long long>(run.size());
        return scattered(run, boxes, height)
            || (run.size() >= SCATTER_BOXES && MEAN_SHARE * ink < static_cast<long long>(letter) * count
                && most > UNLIKE_SPECKS * least);
    };
    // [begin, end) is kept: from the left, grain set apart from what follows it goes with every
    // box before it, as long as no letter came before; the same from the right. Grain spread
    // along a line's end leaves gaps of a letter's height and more within it: pieces of small
    // boxes join until a gap sets them apart from the text.
    size_t begin = 0, end = chain.size();
    for (size_t first = 0; first < chain.size();) {
        size_t last = first + 1, found = first;
        for (;;) {
            while (last < chain.size() && !apart(last - 1, last))
                ++last;
            if (last == chain.size())
                break;
            if (grain(first, last, gap(last - 1, last))) {
                found = last;
                break;
            }
            if (!small(first, last))
                break;
            ++last;
        }
        if (found == first)
            break;
        begin = first = found;
    }
    for (size_t last = chain.size(); last > begin;) {
        size_t first = last - 1, found = last;
        for (;;) {
            while (first > begin && !apart(first - 1, first))
                --first;
            if (first == begin)
                break;
            if (grain(first, last, gap(first - 1, first))) {
                found = first;
                break;
            }
            if (!small(first, last))
                break;
            --first;
        }
        if (found == last)
            break;
        end = last = found;
    }
    if (begin == 0 && end == chain.size())
        return 0;
    if (begin >= end)
        return 0; // dots only: the line as a whole is judged elsewhere
    L.first_box = chain[begin];
    L.last_box = chain[end - 1];
    boxes[chain[end - 1]].next_in_line = -1;
    vek_rect kept = boxes[chain[begin]].rect;
    for (size_t i = begin + 1; i < end; ++i) {
        const vek_rect& r = boxes[chain[i]].rect;
        kept.x0 = std::min(kept.x0, r.x0), kept.x1 = std::max(kept.x1, r.x1);
        kept.y0 = std::min(kept.y0, r.y0), kept.y1 = std::max(kept.y1, r.y1);
    }
    L.rect = kept;
    return int(begin + chain.size() - end);
}

// A mark (an accent, a breve, a dot) under two thirds of a letter's height tall (a bold breve is
// half of it), holding less ink than a letter; heavy print makes a breve nearly as inky as a
// letter, so its height is what tells it.
constexpr int MARK_HEIGHT_NUM = 3, MARK_HEIGHT_DEN = 2;
// A mark belongs to the letter whose ink it nears within half a letter's height, above or below:
// the line finder, keeping a line's band to its letters' middle rows, sets a tall accent on a line
// of its own. The marks of type's own lines (an ellipsis, a leader, asterisks) stand a line's
// spacing from the letters over and under them.
constexpr int MARK_GAP_SHARE = 2;

bool mark_sized(const stt_box& B, LetterSize letter)
{
    return MARK_HEIGHT_NUM * (B.rect.y1 - B.rect.y0) < MARK_HEIGHT_DEN * letter.height && B.stats[2] < letter.ink;
}

// The rows between two boxes (0 when they share one).
int vertical_gap(const vek_rect& a, const vek_rect& b) { return std::max({ 0, b.y0 - a.y1, a.y0 - b.y1 }); }

bool sits_on(const stt_box& mark, const stt_box& letter, LetterSize size)
{
    return mark.rect.x0 < letter.rect.x1 && letter.rect.x0 < mark.rect.x1 && !mark_sized(letter, size)
        && MARK_GAP_SHARE * vertical_gap(mark.rect, letter.rect) < size.height;
}

// The rows between a mark and the nearest letter of `letters` it sits on; -1 when it sits on none.
int gap_to_letters(const stt_box& mark, const std::vector<int>& letters, const BoxList& boxes, LetterSize size)
{
    int nearest = -1;
    for (int b : letters)
        if (sits_on(mark, boxes[b], size)) {
            const int gap = vertical_gap(mark.rect, boxes[b].rect);
            nearest = nearest < 0 ? gap : std::min(nearest, gap);
        }
    return nearest;
}

// The line of `lines` other than `own` whose letters every box of `marks` sits on, the nearest of
// them where leading is tight enough for two (an accent over one line, a cedilla under the one
// above); -1 when none.
int line_under_marks(int own, const std::vector<int>& marks, const std::vector<int>& lines, const LineList& all,
    const BoxList& boxes, LetterSize size)
{
    int best = -1;
    long bestGaps = 0;
    for (int l : lines) {
        if (l == own)
            continue;
        const std::vector<int> letters = chain_of(all[l], boxes);
        long gaps = 0;
        bool all_on = true;
        for (int m : marks) {
            const int gap = gap_to_letters(boxes[m], letters, boxes, size);
            all_on = all_on && gap >= 0;
            gaps += gap;
        }
        if (all_on && (best < 0 || gaps < bestGaps))
            best = l, bestGaps = gaps;
    }
    return best;
}

// The line's chain made of `chain` (left to right, not empty); its rectangle is left as it is.
void link(line& L, const std::vector<int>& chain, BoxList& boxes)
{
    for (size_t i = 0; i + 1 < chain.size(); ++i)
        boxes[chain[i]].next_in_line = chain[i + 1];
    boxes[chain.back()].next_in_line = -1;
    L.first_box = chain.front();
    L.last_box = chain.back();
}

// The boxes go into the line's chain in their places from the left, and widen its rectangle.
void add_to_line(int l, const std::vector<int>& marks, LineList& lines, BoxList& boxes)
{
    line& L = lines[l];
    std::vector<int> chain = chain_of(L, boxes);
    for (int m : marks) {
        const auto at
            = std::find_if(chain.begin(), chain.end(), [&](int b) { return boxes[b].rect.x0 > boxes[m].rect.x0; });
        chain.insert(at, m);
        boxes[m].line = l;
        vek_rect& r = L.rect;
        const vek_rect& s = boxes[m].rect;
        r.x0 = std::min(r.x0, s.x0), r.x1 = std::max(r.x1, s.x1);
        r.y0 = std::min(r.y0, s.y0), r.y1 = std::max(r.y1, s.y1);
    }
    link(L, chain, boxes);
}

// The line's chain made of `kept` (left to right), its rectangle theirs.
void relink(line& L, const std::vector<int>& kept, BoxList& boxes)
{
    link(L, kept, boxes);
    vek_rect r = boxes[kept.front()].rect;
    for (int b : kept) {
        const vek_rect& s = boxes[b].rect;
        r.x0 = std::min(r.x0, s.x0), r.x1 = std::max(r.x1, s.x1);
        r.y0 = std::min(r.y0, s.y0), r.y1 = std::max(r.y1, s.y1);
    }
    L.rect = r;
}

// A mark at either end of line l, over none of its other boxes and set apart from them by more
// than a letter's height, that sits on a letter of another line goes to that line: a capital's
// accent stands high between the lines, and the line finder gives it to the line above, whose
// text it lengthens past its last word. The number of marks given.
int give_end_marks(int l, const std::vector<int>& chain, LineList& lines, BoxList& boxes, LetterSize size)
{
    int given = 0;
    for (const bool last : { true, false }) {
        std::vector<int> own = chain_of(lines[l], boxes);
        if (own.size() < 2)
            break;
        const size_t at = last ? own.size() - 1 : 0;
        const int m = own[at];
        const vek_rect& M = boxes[m].rect;
        if (!mark_sized(boxes[m], size))
            continue;
        int left = std::numeric_limits<int>::max(), right = std::numeric_limits<int>::min(); // the others' extent
        bool over = false;
        for (int b : own)
            if (b != m) {
                const vek_rect& r = boxes[b].rect;
                left = std::min(left, int(r.x0)), right = std::max(right, int(r.x1));
                over = over || (r.x0 < M.x1 && M.x0 < r.x1);
            }
        const int apart = last ? M.x0 - right : left - M.x1;
        if (over || apart <= size.height)
            continue;
        const int target = line_under_marks(l, { m }, chain, lines, boxes, size);
        if (target < 0)
            continue;
        own.erase(own.begin() + std::ptrdiff_t(at));
        relink(lines[l], own, boxes);
        add_to_line(target, { m }, lines, boxes);
        ++given;
    }
    return given;
}

int base_line(const std::vector<int>& chain, const BoxList& boxes, LetterSize size);
int small_letters_top(const std::vector<int>& chain, const BoxList& boxes, LetterSize size);
void take_from_line(int l, int m, LineList& lines, BoxList& boxes);

// A comma or period the line finder gave to the line under its own: a mark over the letters of
// line l that stands across the base line of another line, its head over it and its tail under
// it, just past that line's last box (within a letter's height) and over none of its boxes. Type
// sets a comma's head on the base line of its words; an accent of the line under stands below it.
// The number of marks taken back.
int take_back_end_marks(int l, const std::vector<int>& chain, LineList& lines, BoxList& boxes, LetterSize size)
{
    int taken = 0;
    for (int m : chain_of(lines[l], boxes)) {
        const vek_rect& M = boxes[m].rect;
        const std::vector<int> own = chain_of(lines[l], boxes);
        const int top = small_letters_top(own, boxes, size);
        if (!mark_sized(boxes[m], size) || top < 0 || M.y1 > top)
            continue;
        for (int u : chain) {
            if (u == l)
                continue;
            const std::vector<int> upper = chain_of(lines[u], boxes);
            const int base = base_line(upper, boxes, size);
            if (upper.empty() || base < 0 || !(M.y0 < base && M.y1 > base + 1))
                continue;
            const vek_rect& last = boxes[upper.back()].rect;
            const bool over = std::any_of(
                upper.begin(), upper.end(), [&](int b) { return boxes[b].rect.x0 < M.x1 && M.x0 < boxes[b].rect.x1; });
            if (over || M.x0 < last.x1 || M.x0 - last.x1 > size.height)
                continue;
            take_from_line(l, m, lines, boxes);
            add_to_line(u, { m }, lines, boxes);
            ++taken;
            break;
        }
    }
    return taken;
}

// Lines made only of marks that sit on another line's letters give their boxes to that line, and
// marks set apart at a line's ends that sit on another line's letters go to it.
int join_mark_lines(const std::vector<int>& chain, LineList& lines, BoxList& boxes, LetterSize size)
{
    int joined = 0;
    for (int l : chain)
        take_back_end_marks(l, chain, lines, boxes, size);
    for (int l : chain)
        give_end_marks(l, chain, lines, boxes, size);
    for (int l : chain) {
        const std::vector<int> marks = chain_of(lines[l], boxes);
        if (marks.empty()
            || !std::all_of(marks.begin(), marks.end(), [&](int m) { return mark_sized(boxes[m], size); }))
            continue;
        const int target = line_under_marks(l, marks, chain, lines, boxes, size);
        if (target < 0)
            continue;
        add_to_line(target, marks, lines, boxes);
        lines[l].first_box = lines[l].last_box = -1;
        ++joined;
    }
    return joined;
}

// A mark in the descender room of its line: under the base line of the line's letters (the
// median bottom of its boxes that are not marks), under no other box of its own line that reaches
// down to it (a detached cedilla, the broken tail of a descender, a low quote's second stroke),
// standing over a tall letter of another line (one rising over its small letters as a capital
// does) at least three times its height and as wide as itself, within its own height of that
// letter's top, within twice its gap from the base line over it and within a fifth of the page's
// letter height, or sitting on a small letter as its dot or accent does (crowns_small_letter).
// Other grain over a small letter stays where it is, and so does dust: a box under an
// eighth of the letter height both ways (a mark's stroke is wider).
// Set tight, the dots and accents over capitals rise into the line above, nearer its base line
// than their letter at times, and go with it; no mark of Latin type stands under its base line
// apart from its letter, and a comma or period starts over it, an underscore is wider than a letter.
constexpr int CARRIER_HEIGHTS = 3, ROOM_SHARE = 2, MARK_REACH_SHARE = 5, DUST_SHARE = 8;

// The median bottom of the chain's boxes that are not marks; -1 when it has none.
int base_line(const std::vector<int>& chain, const BoxList& boxes, LetterSize size)
{
    std::vector<int> bottoms;
    for (int b : chain)
        if (!mark_sized(boxes[b], size))
            bottoms.push_back(boxes[b].rect.y1);
    return common::upper_median_or(std::move(bottoms), -1);
}

// The median top of the chain's boxes that are not marks (the small letters' top); the chain's
// rows are then the letters' own.
int small_letters_top(const std::vector<int>& chain, const BoxList& boxes, LetterSize size)
{
    std::vector<int> tops;
    for (int b : chain)
        if (!mark_sized(boxes[b], size))
            tops.push_back(boxes[b].rect.y0);
    return common::upper_median_or(std::move(tops), -1);
}

// Whether the mark hangs from a box of its own line over it: one reaching down to it, or a
// descender (reaching under the base line) ending within the mark's height over it, whose tail
// a blurred or broken print parted from its stem.
bool hangs_from(const stt_box& mark, int m, int base, const std::vector<int>& chain, const BoxList& boxes)
{
    const int height = mark.rect.y1 - mark.rect.y0;
    return std::any_of(chain.begin(), chain.end(), [&](int b) {
        const vek_rect& r = boxes[b].rect;
        return b != m && r.x0 < mark.rect.x1 && mark.rect.x0 < r.x1
            && (r.y1 + 1 >= mark.rect.y0 || (r.y1 > base + 1 && r.y1 + height >= mark.rect.y0));
    });
}

// A mark over a small letter is its own and no grain when it sits on it as a dot on a stem (an
// i's, a j's: each no wider than twice the other) or as an accent on a round letter (two thirds
// as wide to as wide), its middle over the letter's (within a sixth of the letter's width, a
// column at least), nearer the letter than the base line over it and within a third of the
// page's letter height of it: set tight, a small letter's dot or tilde stands in the line above's
// descender room as well.
constexpr int SMALL_MARK_REACH_SHARE = 3;

bool crowns_small_letter(const vek_rect& M, const vek_rect& B, int base, LetterSize size)
{
    const int gap = B.y0 - M.y1, mw = M.x1 - M.x0, bw = B.x1 - B.x0;
    // Twice the columns between the mark's middle and the letter's.
    const int off = std::abs(M.x0 + M.x1 - B.x0 - B.x1);
    if (gap < 0 || gap >= M.y0 - base || SMALL_MARK_REACH_SHARE * gap > size.height
        || off > std::max(2, bw / 3))
        return false;
    const bool dot = bw <= 2 * mw && mw <= 2 * bw;
    const bool accent = 3 * mw >= 2 * bw && mw <= bw;
    return dot || accent;
}

// The line of `lines` other than `own` with the nearest letter that mark `m` stands over as
// above; -1 when none. An accent's stroke (known by its ink) is no part of the line above however
// near its base line it stands, may be wider than its letter (a circumflex over an I), and its
// letter need not rise over the small letters of its line (a line of capitals).
int carrier_below(int own, const vek_rect& M, int base, const std::vector<int>& lines, const LineList& all,
    const BoxList& boxes, LetterSize size, bool stroke)
{
    const int height = M.y1 - M.y0;
    const int room = stroke ? height : ROOM_SHARE * (M.y0 - base);
    const int reach = std::min({height, room, size.height / MARK_REACH_SHARE});
    int best = -1, nearest = std::numeric_limits<int>::max();
    for (int l : lines) {
        if (l == own)
            continue;
        const std::vector<int> chain = chain_of(all[l], boxes);
        const int small_top = small_letters_top(chain, boxes, size);
        for (int b : chain) {
            const vek_rect& B = boxes[b].rect;
            const int gap = B.y0 - M.y1;
            if (!(B.x0 < M.x1 && M.x0 < B.x1 && B.y0 >= M.y1 && gap < nearest
                    && CARRIER_HEIGHTS * height <= B.y1 - B.y0 && !mark_sized(boxes[b], size)))
                continue;
            const bool tall = gap <= reach && (stroke || M.x1 - M.x0 <= B.x1 - B.x0)
                && (stroke || small_top - B.y0 >= std::max(TALL_RISE_ROWS, size.height / TALL_RISE_SHARE));
            if (tall || crowns_small_letter(M, B, base, size))
                best = l, nearest = gap;
        }
    }
    return best;
}

// The line's chain without box m, and its rectangle that of the boxes left.
void take_from_line(int l, int m, LineList& lines, BoxList& boxes)
{
    line& L = lines[l];
    std::vector<int> chain = chain_of(L, boxes);
    chain.erase(std::remove(chain.begin(), chain.end(), m), chain.end());
    boxes[m].next_in_line = -1;
    if (chain.empty()) {
        L.first_box = L.last_box = -1;
        return;
    }
    relink(L, chain, boxes);
}

// An accent's stroke: at least three rows, each row's ink running from its leftmost to its
// rightmost column, the middle of that run moving the same way row after row by two columns or
// more in all (an acute or a grave), or a tent wider than tall whose columns' lowest ink climbs
// two rows or more to its middle from either side, never falling back (a circumflex; a leg may end
// a row lower than the other). A cedilla's hook turns back and a dot swells and shrinks, so neither keeps its way. Ink
// outside the page or a row or column without ink tells nothing.
constexpr int STROKE_ROWS = 3, STROKE_SHIFT = 2;

bool ink_at(const MarkInk& page, int x, int y, bool inverted)
{
    const bool on = (page.bits[size_t(y) * size_t(page.bpl) + size_t(x / 8)] & (0x80 >> (x % 8))) != 0;
    return on != inverted;
}

bool accent_stroke(const stt_box& mark, const MarkInk& page)
{
    const vek_rect& M = mark.rect;
    if (!page.bits || M.x0 < 0 || M.y0 < 0 || M.y1 > page.rows || M.x1 > 8 * page.bpl || M.y1 - M.y0 < STROKE_ROWS)
        return false;
    std::vector<int> left, right;
    for (int y = M.y0; y < M.y1; ++y) {
        int lo = -1, hi = -1;
        for (int x = M.x0; x < M.x1; ++x)
            if (ink_at(page, x, y, mark.inverted != 0))
                hi = x, lo = lo < 0 ? x : lo;
        if (lo < 0)
            return false;
        left.push_back(lo), right.push_back(hi);
    }
    auto keeps_way = [](const std::vector<int>& v, int way) {
        for (size_t i = 1; i < v.size(); ++i)
            if (way * (v[i] - v[i - 1]) < 0)
                return false;
        return way * (v.back() - v.front()) >= STROKE_SHIFT;
    };
    std::vector<int> middle; // twice each row's middle column
    for (size_t i = 0; i < left.size(); ++i)
        middle.push_back(left[i] + right[i]);
    for (const int way : { -1, 1 })
        if (keeps_way(middle, way) && way * (middle.back() - middle.front()) >= 2 * STROKE_SHIFT)
            return true;
    if (M.x1 - M.x0 <= M.y1 - M.y0)
        return false;
    // A tent's inside: the columns' lowest ink rises to the middle and falls again.
    std::vector<int> low;
    for (int x = M.x0; x < M.x1; ++x) {
        int bottom = -1;
        for (int y = M.y0; y < M.y1; ++y)
            if (ink_at(page, x, y, mark.inverted != 0))
                bottom = y;
        if (bottom < 0)
            return false;
        low.push_back(bottom);
    }
    const auto peak = std::min_element(low.begin(), low.end());
    const std::vector<int> before(low.begin(), peak + 1), after(peak, low.end());
    return keeps_way(before, -1) && keeps_way(after, 1);
}

// Whether the mark hangs from a box of its own line over it as hangs_from tells, save that an
// accent's stroke under a letter's foot (no descender, no mark) does not hang from it: set tight,
// a capital's acute or grave stands a row or none under the letters above.
bool hangs_from_ink(const stt_box& mark, int m, int base, const std::vector<int>& chain, const BoxList& boxes,
    LetterSize size, bool stroke)
{
    if (!stroke)
        return hangs_from(mark, m, base, chain, boxes);
    const int height = mark.rect.y1 - mark.rect.y0;
    return std::any_of(chain.begin(), chain.end(), [&](int b) {
        const vek_rect& r = boxes[b].rect;
        const bool foot = r.y1 <= base + 1 && !mark_sized(boxes[b], size);
        return b != m && r.x0 < mark.rect.x1 && mark.rect.x0 < r.x1 && !foot
            && (r.y1 + 1 >= mark.rect.y0 || (r.y1 > base + 1 && r.y1 + height >= mark.rect.y0));
    });
}

// Whether the mark lies under the foot of a letter of its own line (no descender, no mark) that
// ends at most a row under the mark's top: set tight, a capital's stroke rises into the last row
// of the letters over it, where a comma's head stands beside its letter and rises higher.
bool under_foot(
    const vek_rect& M, int m, int base, const std::vector<int>& chain, const BoxList& boxes, LetterSize size)
{
    return std::any_of(chain.begin(), chain.end(), [&](int b) {
        const vek_rect& r = boxes[b].rect;
        return b != m && r.x0 < M.x1 && M.x0 < r.x1 && r.y1 <= base + 1 && r.y1 >= M.y0 && r.y1 <= M.y0 + 2
            && !mark_sized(boxes[b], size);
    });
}

int hand_down_marks(const std::vector<int>& lines, LineList& all, BoxList& boxes, LetterSize size, const MarkInk& page)
{
    // Judged on the lines as the zoning left them, then moved: a mark handed down is no letter
    // of the line it joins for the marks judged after it.
    struct Move {
        int mark, from, to;
    };
    std::vector<Move> moves;
    for (int l : lines) {
        const std::vector<int> chain = chain_of(all[l], boxes);
        const int base = base_line(chain, boxes, size);
        if (base < 0)
            continue;
        for (int m : chain) {
            const stt_box& M = boxes[m];
            if (!mark_sized(M, size)
                || DUST_SHARE * std::max(M.rect.x1 - M.rect.x0, M.rect.y1 - M.rect.y0) < size.height
                || M.rect.y0 < base - 1)
                continue;
            const bool stroke = accent_stroke(M, page);
            if (M.rect.y0 == base && !stroke)
                continue;
            if (M.rect.y0 < base && !(stroke && under_foot(M.rect, m, base, chain, boxes, size)))
                continue;
            if (hangs_from_ink(M, m, base, chain, boxes, size, stroke))
                continue;
            if (const int to = carrier_below(l, M.rect, base, lines, all, boxes, size, stroke); to >= 0) {
                moves.push_back({m, l, to});
            }
        }
    }
    for (const Move& v : moves) {
        take_from_line(v.from, v.mark, all, boxes);
        add_to_line(v.to, {v.mark}, all, boxes);
    }
    return int(moves.size());
}

// A mark of the line below joined to ink of the line above: set tight, a capital's grave or acute
// touches the foot of a letter over it or the end of a comma's tail, and one component holds both.
// Under a letter, the mark is the ink under the line's base line apart from the letter's own, an
// accent's stroke (each row one run of ink: a g's loop is no stroke; leaning half a column a row
// at least: an h's tail falls steeper; meeting the letter's body, not a stroke as narrow running
// into it: a bracket's curve) ending a quarter of the line's descender depth short of its other
// descenders' bottom (a y's tail reaches it). Under a comma, it is a stroke that slants against
// the tail's last rows over it, no wider than they are (turn_row). Cut off, it must stand over a
// letter of another line as an accent's stroke does for hand_down_marks, a row at least apart
// from it (the line finder parts letters that touch), with no mark of that letter's own over it.
// An i's dot: the ink of a small letter's descender reaching under its fellows' bottom by a dot's
// height, from that bottom down, dot-shaped, over a whole dotless small letter no wider than twice
// the dot (a tail's end over a capital stays, and so does a bracket's foot).
constexpr int DEPTH_SHARE = 4, DEPTH_SHARE_OF_LETTER = 8, PIECE_INK_SHARE = 2;

struct Piece {
    vek_rect rect {};
    int ink = 0;
    int rest_bottom = 0; // one past the lowest row of the letter's ink left
};

// The ink of box B in rows from `cut` down that is joined (8 ways, in those rows) to its lowest
// row's; no piece (ink 0) when the page's pixels are missing or the box lies outside them.
Piece lowest_piece(const stt_box& B, int cut, const MarkInk& page)
{
    Piece p;
    const vek_rect& R = B.rect;
    if (!page.bits || R.x0 < 0 || R.y0 < 0 || R.y1 > page.rows || R.x1 > 8 * page.bpl || cut <= R.y0 || cut >= R.y1)
        return p;
    const int w = R.x1 - R.x0, h = R.y1 - cut;
    std::vector<uint8_t> seen(size_t(w) * size_t(h), 0);
    std::vector<std::pair<int, int>> stack;
    auto on = [&](int x, int y) { return ink_at(page, R.x0 + x, cut + y, B.inverted != 0); };
    for (int x = 0; x < w; ++x)
        if (on(x, h - 1))
            seen[size_t(h - 1) * size_t(w) + size_t(x)] = 1, stack.push_back({ x, h - 1 });
    int x0 = w, x1 = -1, y0 = h, y1 = -1;
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        ++p.ink;
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                    continue;
                uint8_t& s = seen[size_t(ny) * size_t(w) + size_t(nx)];
                if (!s && on(nx, ny))
                    s = 1, stack.push_back({ nx, ny });
            }
    }
    if (p.ink == 0)
        return p;
    p.rect = { int16_t(R.x0 + x0), int16_t(R.x0 + x1 + 1), int16_t(cut + y0), int16_t(cut + y1 + 1) };
    p.rest_bottom = cut;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (!seen[size_t(y) * size_t(w) + size_t(x)] && on(x, y))
                p.rest_bottom = std::max(p.rest_bottom, cut + y + 1);
    return p;
}

// The median bottom of the line's descenders (letters reaching under the base line by over an
// eighth of the letter height) other than box `not_this`; -1 when it has none.
int descender_bottom(const std::vector<int>& chain, int not_this, int base, const BoxList& boxes, LetterSize size)
{
    std::vector<int> bottoms;
    for (int b : chain)
        if (b != not_this && !mark_sized(boxes[b], size)
            && DEPTH_SHARE_OF_LETTER * (boxes[b].rect.y1 - base) > size.height)
            bottoms.push_back(boxes[b].rect.y1);
    return common::upper_median_or(std::move(bottoms), -1);
}

// Whether a mark-sized box of letter B's own line stands over it (its accent or dot is there).
bool crowned(int b, int l, const LineList& all, const BoxList& boxes, LetterSize size)
{
    const vek_rect& B = boxes[b].rect;
    for (int o : chain_of(all[l], boxes)) {
        const vek_rect& O = boxes[o].rect;
        if (o != b && mark_sized(boxes[o], size) && O.x0 < B.x1 && B.x0 < O.x1 && O.y1 <= B.y0)
            return true;
    }
    return false;
}

// The way the middles of the ink's rows in R move, row after row down: 1 to the right, -1 to the
// left, never back and by `shift` columns at least in all; 0 otherwise or where a row is empty.
int slant(const vek_rect& R, bool inverted, const MarkInk& page, int shift)
{
    if (!page.bits || R.x0 < 0 || R.y0 < 0 || R.y1 > page.rows || R.x1 > 8 * page.bpl || R.y1 <= R.y0)
        return 0;
    std::vector<int> middle; // twice each row's middle column
    for (int y = R.y0; y < R.y1; ++y) {
        int lo = -1, hi = -1;
        for (int x = R.x0; x < R.x1; ++x)
            if (ink_at(page, x, y, inverted))
                hi = x, lo = lo < 0 ? x : lo;
        if (lo < 0)
            return 0;
        middle.push_back(lo + hi);
    }
    for (const int way : { -1, 1 }) {
        bool keeps = true;
        for (size_t i = 1; i < middle.size(); ++i)
            keeps = keeps && way * (middle[i] - middle[i - 1]) >= 0;
        if (keeps && way * (middle.back() - middle.front()) >= 2 * shift)
            return way;
    }
    return 0;
}

// The way an accent's stroke in R leans (slant): half a column a row at least, where a tail's
// end falls steeper.
int leaning(const vek_rect& R, bool inverted, const MarkInk& page)
{
    return slant(R, inverted, page, std::max(STROKE_SHIFT, (R.y1 - R.y0 + 1) / 2));
}

// The widest row of ink in R, in columns from its leftmost ink to its rightmost; -1 when a row
// holds none, or with `one_run` two runs of ink (a loop's rows, where a stroke's are one run each).
int widest_run(const vek_rect& R, bool inverted, const MarkInk& page, bool one_run)
{
    if (!page.bits || R.x0 < 0 || R.y0 < 0 || R.y1 > page.rows || R.x1 > 8 * page.bpl || R.y1 <= R.y0)
        return -1;
    int widest = 0;
    for (int y = R.y0; y < R.y1; ++y) {
        int lo = -1, hi = -1, runs = 0;
        for (int x = R.x0; x < R.x1; ++x)
            if (ink_at(page, x, y, inverted)) {
                runs += hi != x - 1 ? 1 : 0;
                hi = x, lo = lo < 0 ? x : lo;
            }
        if (runs == 0 || (one_run && runs != 1))
            return -1;
        widest = std::max(widest, hi - lo + 1);
    }
    return widest;
}

// A mark's stroke joined under a comma's or a tail's end: the box's lowest rows from some row
// under the base line down are an accent's stroke slanting against the rows just over them (a
// comma's tail runs down to the left, a grave under it down to the right); a tail cut anywhere
// slants on as it did. The highest such row, or -1.
int turn_row(const stt_box& B, int base, const MarkInk& page)
{
    for (int r = base + 1; r + STROKE_ROWS <= B.rect.y1; ++r) {
        if (r - STROKE_ROWS < B.rect.y0)
            continue;
        const Piece p = lowest_piece(B, r, page);
        if (p.ink == 0 || p.rest_bottom > r)
            continue;
        stt_box P {};
        P.rect = p.rect;
        P.inverted = B.inverted;
        if (!accent_stroke(P, page))
            continue;
        const int way = leaning(p.rect, B.inverted != 0, page);
        const int widest = widest_run(p.rect, B.inverted != 0, page, true);
        const vek_rect over { B.rect.x0, B.rect.x1, int16_t(r - STROKE_ROWS), int16_t(r) };
        const int tail = widest_run(over, B.inverted != 0, page, false);
        if (way != 0 && widest > 0 && tail > 0 && tail <= widest && slant(over, B.inverted != 0, page, 1) == -way)
            return r;
    }
    return -1;
}

// The line under a mark cut off as carrier_below finds it, its letter there bare of marks; -1 when none.
int bare_carrier(int own, const vek_rect& M, int base, const std::vector<int>& lines, const LineList& all,
    const BoxList& boxes, LetterSize size)
{
    const int to = carrier_below(own, M, base, lines, all, boxes, size, true);
    if (to < 0)
        return -1;
    const std::vector<int> below = chain_of(all[to], boxes);
    const bool bare = std::any_of(below.begin(), below.end(), [&](int c) {
        const vek_rect& C = boxes[c].rect;
        return C.x0 < M.x1 && M.x0 < C.x1 && C.y0 > M.y1 && !mark_sized(boxes[c], size)
            && !crowned(c, to, all, boxes, size);
    });
    return bare ? to : -1;
}

// A dot: two rows at least, as wide as tall within twice, filling half its box.
constexpr int DOT_ROWS = 2;

bool dot_shaped(const Piece& p)
{
    const int w = p.rect.x1 - p.rect.x0, h = p.rect.y1 - p.rect.y0;
    return h >= DOT_ROWS && w >= DOT_ROWS && w <= 2 * h && h <= 2 * w && 2 * p.ink >= w * h;
}

// The line of `lines` other than `own` holding a whole small letter under the dot M as an i's
// stem lies under its dot (crowns_small_letter, `base` the base line over it): its top the line's
// small letters' top, its foot the line's base line, no mark of its own over it; -1 when none.
int dotless_letter(int own, const vek_rect& M, int base, const std::vector<int>& lines, const LineList& all,
    const BoxList& boxes, LetterSize size)
{
    for (int l : lines) {
        if (l == own)
            continue;
        const std::vector<int> chain = chain_of(all[l], boxes);
        const int top = small_letters_top(chain, boxes, size), foot = base_line(chain, boxes, size);
        for (int b : chain) {
            const vek_rect& B = boxes[b].rect;
            if (B.x0 < M.x1 && M.x0 < B.x1 && B.y0 > M.y1 && std::abs(B.y0 - top) <= 1 && std::abs(B.y1 - foot) <= 1
                && !mark_sized(boxes[b], size) && !crowned(b, l, all, boxes, size) && B.x1 - B.x0 <= 2 * (M.x1 - M.x0)
                && crowns_small_letter(M, B, base, size))
                return l;
        }
    }
    return -1;
}

// Whether the piece cut off box B is a mark by its size and no dust.
bool mark_piece(const Piece& p, const stt_box& B, LetterSize size)
{
    if (p.ink == 0)
        return false;
    stt_box P {};
    P.rect = p.rect;
    P.inverted = B.inverted;
    P.stats[2] = p.ink;
    return mark_sized(P, size) && DUST_SHARE * std::max(p.rect.y1 - p.rect.y0, p.rect.x1 - p.rect.x0) >= size.height;
}

int cut_joined_marks(const std::vector<int>& lines, LineList& all, BoxList& boxes, LetterSize size, const MarkInk& page)
{
    if (!page.bits)
        return 0;
    struct Cut {
        int box, from, to;
        Piece piece;
    };
    std::vector<Cut> cuts;
    for (int l : lines) {
        const std::vector<int> chain = chain_of(all[l], boxes);
        const int base = base_line(chain, boxes, size), small_top = small_letters_top(chain, boxes, size);
        if (base < 0)
            continue;
        for (int b : chain) {
            const stt_box& B = boxes[b];
            if (mark_sized(B, size)) {
                // A comma's or a quote's tail with an accent's stroke under its end.
                if (B.rect.y0 >= base || B.rect.y1 <= base + STROKE_ROWS)
                    continue;
                const int r = turn_row(B, base, page);
                if (r < 0)
                    continue;
                const Piece p = lowest_piece(B, r, page);
                if (!mark_piece(p, B, size))
                    continue;
                if (const int to = bare_carrier(l, p.rect, base, lines, all, boxes, size); to >= 0)
                    cuts.push_back({ b, l, to, p });
                continue;
            }
            // A letter's foot with an accent's stroke under it, ending well over the line's
            // descenders' bottom.
            if (B.rect.y1 <= base + 1 || 2 * (base - B.rect.y0) < size.height)
                continue;
            const int deep = descender_bottom(chain, b, base, boxes, size);
            if (deep <= base)
                continue;
            const Piece p = lowest_piece(B, base, page);
            if (mark_piece(p, B, size) && PIECE_INK_SHARE * p.ink < B.stats[2]
                && DEPTH_SHARE * (deep - p.rect.y1) >= std::max(DEPTH_SHARE, deep - base)) {
                stt_box P {};
                P.rect = p.rect;
                P.inverted = B.inverted;
                // A stroke of one run a row as narrow running into it is the letter's own (a
                // bracket's curve, a tail), where an accent meets a letter's foot.
                const int widest = widest_run(p.rect, B.inverted != 0, page, true);
                const vek_rect over { B.rect.x0, B.rect.x1, int16_t(base - STROKE_ROWS), int16_t(base) };
                const int stem = widest_run(over, B.inverted != 0, page, true);
                if (accent_stroke(P, page) && leaning(p.rect, B.inverted != 0, page) != 0 && widest > 0
                    && (stem <= 0 || 2 * stem > 3 * widest))
                    if (const int to = bare_carrier(l, p.rect, base, lines, all, boxes, size); to >= 0) {
                        cuts.push_back({ b, l, to, p });
                        continue;
                    }
            }
            // A small letter's descender reaching under its fellows' bottom by a dot's height,
            // over a dotless i (a bracket rising as a capital does reaches as low).
            const int rise = std::max(TALL_RISE_ROWS, size.height / TALL_RISE_SHARE);
            if (B.rect.y1 < deep + DOT_ROWS || small_top - B.rect.y0 >= rise)
                continue;
            const Piece d = lowest_piece(B, deep, page);
            if (d.ink == 0 || d.rest_bottom > deep || !mark_piece(d, B, size) || !dot_shaped(d))
                continue;
            if (const int to = dotless_letter(l, d.rect, base, lines, all, boxes, size); to >= 0)
                cuts.push_back({ b, l, to, d });
        }
    }
    for (const Cut& c : cuts) {
        const int n = boxes.insert(-2);
        if (n < 0)
            break;
        stt_box& B = boxes[c.box];
        stt_box N {};
        N.rect = c.piece.rect;
        N.inverted = B.inverted;
        N.underline_bottom = N.rect.y1;
        N.stats[2] = c.piece.ink;
        N.work_links[2] = -1;
        if (B.underline_bottom == B.rect.y1)
            B.underline_bottom = int16_t(c.piece.rest_bottom);
        B.rect.y1 = int16_t(c.piece.rest_bottom);
        B.stats[2] -= c.piece.ink;
        boxes[n] = N;
        relink(all[c.from], chain_of(all[c.from], boxes), boxes);
        add_to_line(c.to, { n }, all, boxes);
    }
    return int(cuts.size());
}

} // namespace

namespace
{

// `each` summed over the chain of lines of a text zone, or over the chains of a table's cells.
template <class Each> int sum_over_zone_chains(const stt_zone& zone, CellList& cells, Each each)
{
    if (zone.type == ZONE_TEXT)
        return each(zone.first_child);
    int sum = 0;
    if (zone.type == ZONE_TABLE) {
        int guard = cells.slots();
        for (int c = zone.first_child; cells.live(c) && guard-- > 0; c = cells[c].right_in_zone)
            sum += each(cells[c].first_line);
    }
    return sum;
}

} // namespace

int vek_sg_zone_cut_joined_marks(stt_zone& zone, CellList& cells, LineList& lines, BoxList& boxes, const MarkInk& page)
{
    const LetterSize letter = page_letter(boxes, lines);
    if (letter.ink <= 0)
        return 0;
    return sum_over_zone_chains(zone, cells, [&](int first) {
        return cut_joined_marks(zn_chain_lines(first, lines), lines, boxes, letter, page);
    });
}

int vek_sg_zone_hand_down_marks(stt_zone& zone, CellList& cells, LineList& lines, BoxList& boxes, const MarkInk& page)
{
    const LetterSize letter = page_letter(boxes, lines);
    if (letter.ink <= 0)
        return 0;
    return sum_over_zone_chains(zone, cells, [&](int first) {
        return hand_down_marks(zn_chain_lines(first, lines), lines, boxes, letter, page);
    });
}

int vek_sg_line_drop_end_dots(stt_zone& zone, CellList& cells, LineList& lines, BoxList& boxes)
{
    const int letter = page_letter(boxes, lines).ink;
    if (letter <= 0)
        return 0;
    return sum_over_zone_chains(zone, cells, [&](int first) {
        int dropped = 0;
        for (int l : zn_chain_lines(first, lines))
            dropped += drop_end_dots(lines[l], boxes, letter);
        return dropped;
    });
}

int vek_sg_zone_join_mark_lines(stt_zone& zone, CellList& cells, LineList& lines, BoxList& boxes)
{
    const LetterSize letter = page_letter(boxes, lines);
    if (letter.ink <= 0)
        return 0;
    // The line that gave its boxes stays in the zone without them, as a line of specks does.
    return sum_over_zone_chains(zone, cells, [&](int first) {
        return join_mark_lines(zn_chain_lines(first, lines), lines, boxes, letter);
    });
}

int vek_sg_zone_drop_speck_lines(stt_zone& zone, CellList& cells, LineList& lines, const BoxList& boxes)
{
    const LetterSize letter = page_letter(boxes, lines);
    if (letter.ink <= 0)
        return 0;
    // The line stays in the zone without boxes: its reading gives no character, and the empty
    // lines go after the reading as every line that gave none.
    return sum_over_zone_chains(zone, cells, [&](int first) {
        int dropped = 0;
        for (int l : zn_chain_lines(first, lines)) {
            line& L = lines[l];
            if (!made_of_specks(L, boxes, letter))
                continue;
            L.first_box = L.last_box = -1;
            ++dropped;
        }
        return dropped;
    });
}
