#include "dec_break.h"

#include "dec_chars.h"
#include "dec_merge.h"
#include "dec_page.h"
#include "dec_post.h"
#include "nn_classes.h"

#include <algorithm>
#include <cstdint>
#include <map>

namespace {

constexpr int MAX_SPACED_TEXT = 30;    // a node of a longer text takes no space
constexpr int MAX_REMEMBERED = 3;      // spaced positions combined into one path
constexpr int SHORT_WORD_LETTERS = 5;  // capitals words of fewer letters take no space
constexpr int SPACE_OVER_USUAL_NUM = 3, SPACE_OVER_USUAL_DEN = 2; // a tried space over the usual letter gap
constexpr int SKEW_UNIT = 512;         // skews are in 1/512 row a column
constexpr int SKEW_REFINE_SPAN = 15;

bool can_take_space(const DecNode& n, size_t j)
{
    return j > 0 && (n.text.empty() || n.text[0] != u' ') && n.text.size() <= size_t(MAX_SPACED_TEXT);
}

bool all_symbols(const std::u16string& t)
{
    return !t.empty() && std::all_of(t.begin(), t.end(), [](char16_t c) { return dec_is_symbol(c); });
}

// The space node of a node, made once.
class SpaceNodes {
public:
    explicit SpaceNodes(DecDecision& d) : d_(d) {}
    int of(int node)
    {
        if (const auto it = made_.find(node); it != made_.end())
            return it->second;
        DecNode n = d_.nodes[size_t(node)];
        n.text.insert(n.text.begin(), u' ');
        const int index = int(d_.nodes.size());
        d_.nodes.push_back(std::move(n));
        made_.emplace(node, index);
        return index;
    }

private:
    DecDecision& d_;
    std::map<int, int> made_;
};

bool on_baseline(const sblob& b)
{
    if (b.style & (BLOB_DROPCAP | BLOB_SUPERSCRIPT))
        return false;
    const std::u16string t = vek_dec_blob_text(b);
    std::vector<uint16_t> units(t.begin(), t.end());
    units.push_back(0);
    return !t.empty() && (dec_text_is_digit(units.data()) || vek_nn_is_base(units.data()));
}

std::vector<int> line_blobs(const LineList& lines, int l, const WordList& words, const BlobList& blobs)
{
    std::vector<int> out;
    if (!lines.live(l))
        return out;
    int wg = words.slots();
    for (int w = lines[l].leftmost_word(); words.live(w) && wg-- > 0; w = words[w].right_in_line) {
        int bg = blobs.slots();
        for (int b = words[w].leftmost_blob; blobs.live(b) && bg-- > 0; b = blobs[b].right_in_word)
            out.push_back(b);
    }
    return out;
}

int skew_corr(int skew, int v) { return int(int64_t(skew) * v / SKEW_UNIT); }

} // namespace

int vek_dec_node_gap(const BlobList& blobs, const std::vector<int>& members, const DecDecision& d, const DecPath& p,
                     size_t j)
{
    const sblob& b = blobs[members[j]];
    if (j == 0)
        return std::max(0, int(b.spacing[0]));
    const DecNode& previous = d.nodes[size_t(p.nodes[j - 1])];
    const DecNode& node = d.nodes[size_t(p.nodes[j])];
    const uint16_t last = previous.text.empty() ? 0 : previous.text.back();
    const uint16_t first = node.text.empty() ? 0 : node.text.front();
    return vek_dec_corrected_gap(last, first, blobs[members[j - 1]], b);
}

int vek_dec_breakw_is_shortWord(const DecDecision& d, const DecPath& p, int* letters)
{
    *letters = 0;
    size_t first = 0, last = p.nodes.size();
    const auto symbols = [&](size_t j) { return all_symbols(d.nodes[size_t(p.nodes[j])].text); };
    while (first < last && symbols(first))
        ++first;
    while (last > first && symbols(last - 1))
        --last;
    if (first == last)
        return 0;
    bool small = false;
    for (size_t j = first; j < last; ++j) {
        const std::u16string& t = d.nodes[size_t(p.nodes[j])].text;
        std::vector<uint16_t> units(t.begin(), t.end());
        units.push_back(0);
        if (dec_text_is_capital(units.data()))
            *letters += int(t.size());
        else if (dec_text_is_small(units.data()))
            *letters += int(t.size()), small = true;
    }
    if (*letters == 0) {
        *letters = 1;
        return 1;
    }
    return !small && *letters < SHORT_WORD_LETTERS ? 1 : 0;
}

int vek_dec_insert_space(const BlobList& blobs, const std::vector<int>& members, int G, int s, const DecWeights& w,
                         DecDecision* d)
{
    if (!d || d->paths.empty() || members.size() < 2)
        return 0;
    SpaceNodes space(*d);
    const auto gap = [&](const DecPath& p, size_t j) { return vek_dec_node_gap(blobs, members, *d, p, j); };
    const auto node = [&](const DecPath& p, size_t j) -> const DecNode& { return d->nodes[size_t(p.nodes[j])]; };

    // Sure spaces where a gap is wider than the segmentation's own word break. A slash is set
    // tight on both sides or spaced on both: a wide gap on one side only is its slant's (the
    // foot of a date's or a code's slash stands off the digit before it), not a word space.
    const auto slash = [&](const DecPath& p, size_t j) { return j < p.nodes.size() && node(p, j).text == u"/"; };
    const auto one_sided = [&](const DecPath& p, size_t j) {
        return (slash(p, j) && !(j + 1 < p.nodes.size() && gap(p, j + 1) > G))
            || (slash(p, j - 1) && !(j >= 2 && gap(p, j - 1) > G));
    };
    if (G > 0)
        for (DecPath& p : d->paths) {
            bool changed = false;
            for (size_t j = 1; j < p.nodes.size(); ++j)
                if (can_take_space(node(p, j), j) && gap(p, j) > G && !one_sided(p, j)) {
                    p.nodes[j] = space.of(p.nodes[j]);
                    changed = true;
                }
            if (changed)
                vek_dec_path_retext(*d, p, w);
        }

    // The threshold: the widest gaps of the first path under the scale, at most a few of them.
    if (s <= 0)
        return 0;
    const int step = s / 10 + 1;
    int kept = 0, best = 0;
    for (int B = step; B <= s / 3 + 1 && s - B >= s / 2; B += step) {
        int count = 0;
        const DecPath& p = d->paths.front();
        for (size_t j = 1; j < p.nodes.size(); ++j)
            if (can_take_space(node(p, j), j) && gap(p, j) > s - B)
                ++count;
        if (count > best)
            best = count, kept = B;
        if (count > 3)
            break;
    }
    if (best == 0)
        return 0;
    const int T = s - kept;
    // A space the lexicon may put in stands at a gap half again as wide as the word's middle
    // letter gap: a gap past the threshold by as little as the word's usual ones (PKGNAME's G|N,
    // as wide as its M|E) is the letters' shapes, no lost word space.
    std::vector<int> letterGaps;
    for (size_t j = 1; j < d->paths.front().nodes.size(); ++j)
        letterGaps.push_back(gap(d->paths.front(), j));
    std::nth_element(letterGaps.begin(), letterGaps.begin() + ptrdiff_t(letterGaps.size() / 2), letterGaps.end());
    const int usual = letterGaps[letterGaps.size() / 2];
    const auto wide = [&](int g) { return g > T && SPACE_OVER_USUAL_DEN * g >= SPACE_OVER_USUAL_NUM * usual; };

    int copies = 0;
    const size_t before = d->paths.size();
    for (size_t i = 0; i < before; ++i) {
        int n = 1;
        if (vek_dec_breakw_is_shortWord(*d, d->paths[i], &n))
            return 0;
        std::vector<std::pair<size_t, int>> remembered;
        const size_t positions = d->paths[i].nodes.size();
        for (size_t j = 1; j < positions; ++j) {
            const DecPath& p = d->paths[i];
            const std::u16string& previous = node(p, j - 1).text;
            const DecNode& here = node(p, j);
            if ((!here.text.empty() && dec_is_symbol(here.text.front())) ||
                (!previous.empty() && dec_is_symbol(previous.back())))
                continue;
            if (!can_take_space(here, j) || !wide(gap(p, j)))
                continue;
            if (copies > DEC_SPACE_MAX_COPIES)
                return 1;
            const int spaced = space.of(p.nodes[j]);
            DecPath q = p;
            q.nodes[j] = spaced;
            q.wbreaksp += 40 / n + 4;
            vek_dec_path_retext(*d, q, w);
            q.nb_chars = p.nb_chars + 1;
            d->paths.push_back(std::move(q));
            ++copies;
            if (remembered.size() < size_t(MAX_REMEMBERED))
                remembered.emplace_back(j, spaced);
        }
        const auto combine = [&](std::initializer_list<size_t> which, int extra) {
            DecPath q = d->paths[i];
            for (size_t k : which)
                q.nodes[remembered[k].first] = remembered[k].second;
            q.wbreaksp += 40 / n + extra;
            vek_dec_path_retext(*d, q, w);
            q.nb_chars = d->paths[i].nb_chars + int(which.size());
            d->paths.push_back(std::move(q));
            ++copies;
        };
        if (remembered.size() == 3) {
            if (copies > DEC_SPACE_MAX_COPIES)
                continue;
            combine({0, 1, 2}, 12);
            if (copies >= DEC_SPACE_MAX_COPIES)
                continue;
            combine({0, 1}, 8);
            if (copies > DEC_SPACE_MAX_COPIES - 2)
                continue;
            combine({1, 2}, 8);
        } else if (remembered.size() == 2 && copies <= DEC_SPACE_MAX_COPIES) {
            combine({0, 1}, 8);
        }
    }
    return 1;
}

int vek_dec_breakw_rmspace(sblob& b)
{
    std::vector<DecBlobAlternative> kept;
    for (DecBlobAlternative a : vek_dec_blob_alternatives(b)) {
        if (!a.text.empty() && a.text[0] == u' ')
            a.text.erase(0, 1);
        if (std::none_of(kept.begin(), kept.end(), [&](const DecBlobAlternative& k) { return k.text == a.text; }))
            kept.push_back(std::move(a));
    }
    vek_dec_blob_write_alternatives(b, kept);
    return 0;
}

std::u16string vek_dec_breakw_sol(const BlobList& blobs, const word& w)
{
    std::u16string out;
    int guard = blobs.slots();
    for (int b = w.leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word) {
        std::u16string t = vek_dec_blob_text(blobs[b]);
        if (!t.empty() && t[0] == u' ')
            t.erase(0, 1);
        out += t;
    }
    return out;
}

int vek_dec_break_word(const VekError*, WordList& words, BlobList& blobs, LineList& lines, const CellList& cells,
                       const ZoneList& zones)
{
    for (int l : vek_dec_page_lines(zones, cells, lines)) {
        int guard = words.slots() * 2 + blobs.slots();
        for (int w = lines[l].leftmost_word(); words.live(w) && guard-- > 0; w = words[w].right_in_line) {
            int split = -1, kept = 0, bg = blobs.slots();
            for (int b = words[w].leftmost_blob; blobs.live(b) && bg-- > 0; b = blobs[b].right_in_word, ++kept)
                if (blobs[b].alternatives[0] == u' ' && blobs.live(blobs[b].left_in_word)) {
                    split = b;
                    break;
                }
            if (split < 0)
                continue;
            // Into the word list right after the word it comes from.
            const int created = words.insert(words.next(w) >= 0 ? words.next(w) : -2);
            if (created < 0)
                return -1;
            word old = words[w];
            word fresh = old;
            // The new word: the blobs from the space on.
            fresh.leftmost_blob = fresh.first_blob = split;
            fresh.rightmost_blob = old.rightmost_blob;
            fresh.left_in_line = w;
            fresh.right_in_line = fresh.next_in_line = old.right_in_line;
            fresh.lexicon_weight() = 0;
            fresh.rect.x0 = blobs[split].rect.x0;
            fresh.rect.y0 = INT16_MAX, fresh.rect.y1 = INT16_MIN;
            fresh.nb_blobs = 0;
            bg = blobs.slots();
            for (int b = split; blobs.live(b) && bg-- > 0; b = blobs[b].right_in_word) {
                blobs[b].word = created;
                fresh.rect.y0 = std::min(fresh.rect.y0, blobs[b].rect.y0);
                fresh.rect.y1 = std::max(fresh.rect.y1, blobs[b].rect.y1);
                ++fresh.nb_blobs;
            }
            // The old word keeps the blobs before the space.
            const int previous = blobs[split].left_in_word;
            blobs[previous].right_in_word = blobs[previous].next_in_word = -1;
            blobs[split].left_in_word = -1;
            old.rightmost_blob = previous;
            old.rect.x1 = blobs[previous].rect.x1;
            old.rect.y0 = INT16_MAX, old.rect.y1 = INT16_MIN;
            bg = blobs.slots();
            for (int b = old.leftmost_blob; blobs.live(b) && bg-- > 0; b = blobs[b].right_in_word) {
                old.rect.y0 = std::min(old.rect.y0, blobs[b].rect.y0);
                old.rect.y1 = std::max(old.rect.y1, blobs[b].rect.y1);
            }
            old.nb_blobs = kept;
            old.right_in_line = old.next_in_line = created;
            if (words.live(fresh.right_in_line))
                words[fresh.right_in_line].left_in_line = created;
            words[w] = old;
            words[created] = fresh;
            ::line& L = lines[l];
            ++L.nb_items;
            if (L.rightmost_word() == w)
                L.rightmost_word() = created;
            vek_dec_breakw_rmspace(blobs[split]);
        }
    }
    return 0;
}

namespace
{

constexpr size_t MAX_NUMBERING_DIGITS = 3; // "1." to "999." number a list's items

// The blobs of a word at its line's start that reads a list's number run into its item's first
// word: digits and a period, then a capital and a letter at least ("3.Toont"; "2.X" is a version).
// The blob of that capital, or -1.
int numbered_item_start(const WordList& words, const BlobList& blobs, int w)
{
    std::vector<std::u16string> texts;
    std::vector<int> members;
    int guard = blobs.slots();
    for (int b = words[w].leftmost_blob; blobs.live(b) && guard-- > 0 && texts.size() <= MAX_NUMBERING_DIGITS + 2;
         b = blobs[b].right_in_word) {
        texts.push_back(vek_dec_blob_text(blobs[b]));
        members.push_back(b);
    }
    const auto one
        = [&](size_t k, bool (*is)(uint16_t)) { return k < texts.size() && texts[k].size() == 1 && is(texts[k][0]); };
    size_t digits = 0;
    while (one(digits, dec_is_digit))
        ++digits;
    if (digits == 0 || digits > MAX_NUMBERING_DIGITS || digits + 2 >= texts.size() || texts[digits] != u"."
        || !one(digits + 1, dec_is_capital) || texts[digits + 1][0] == DEC_STROKE || texts[digits + 2].empty()
        || !dec_is_letter(texts[digits + 2][0]))
        return -1;
    // The period sits close to its number and a space follows it; a name that runs on after a
    // period ("3.COM") keeps its letters' gaps there.
    const int before = blobs[members[digits]].spacing[0], after = blobs[members[digits + 1]].spacing[0];
    return after > before ? members[digits + 1] : -1;
}

} // namespace

int vek_dec_space_after_numbering(const VekError* error, const WordList& words, BlobList& blobs, const LineList& lines,
    const CellList& cells, const ZoneList& zones)
{
    for (int l : vek_dec_page_lines(zones, cells, lines)) {
        const int w = lines[l].leftmost_word();
        if (!words.live(w))
            continue;
        const int b = numbered_item_start(words, blobs, w);
        if (b >= 0
            && vek_dec_pproc_update_blob(u' ' + vek_dec_blob_text(blobs[b]), "SpaceAfterNumbering", blobs[b], error)
                < 0)
            return -1;
    }
    return 0;
}

int vek_dec_baseline(int skew, const LineList& lines, int l, const WordList& words, const BlobList& blobs, int* baseline)
{
    *baseline = 0;
    const std::vector<int> all = line_blobs(lines, l, words, blobs);
    std::vector<int> measured;
    std::vector<long> feet;
    for (int b : all)
        if (on_baseline(blobs[b])) {
            measured.push_back(b);
            feet.push_back(blobs[b].rect.y1 + skew_corr(skew, (blobs[b].rect.x0 + blobs[b].rect.x1) / 2));
        }
    // The feet left out are kept aside here: the blobs' raised and lowered marks stay as the
    // recognizers set them.
    const int m = int(measured.size());
    if (m == 0)
        return 0;
    const int h = lines[l].height;
    const long v = std::max(2, (h + 7) / 8), tolerance = v * v;
    std::vector<bool> out(size_t(m), false);
    long mean = 0, variance = 0;
    for (int pass = 0; pass < (m + 1) / 2; ++pass) {
        long sum = 0;
        int n = 0;
        for (int k = 0; k < m; ++k)
            if (!out[size_t(k)])
                sum += feet[size_t(k)], ++n;
        mean = n >= 2 ? sum / n : 0;
        variance = 0;
        for (int k = 0; k < m; ++k)
            if (!out[size_t(k)])
                variance += (feet[size_t(k)] - mean) * (feet[size_t(k)] - mean);
        variance = n ? variance / n : 0;
        if (variance <= tolerance)
            break;
        int farthest = -1;
        long distance = 0;
        for (int k = 0; k < m; ++k)
            if (!out[size_t(k)] && std::abs(feet[size_t(k)] - mean) > distance)
                distance = std::abs(feet[size_t(k)] - mean), farthest = k;
        if (farthest < 0)
            break;
        out[size_t(farthest)] = true;
    }
    *baseline = variance > tolerance ? 0 : int(mean);
    return 0;
}

int vek_dec_skew_line(const LineList& lines, int l, const WordList& words, const BlobList& blobs, int* skew)
{
    double sx = 0, sy = 0, sxy = 0, sxx = 0;
    int m = 0;
    for (int b : line_blobs(lines, l, words, blobs)) {
        const sblob& B = blobs[b];
        if ((B.style & BLOB_SUBSCRIPT) || !on_baseline(B))
            continue;
        const double x = (B.rect.x0 + B.rect.x1) / 2, y = B.rect.y1;
        sx += x, sy += y, sxy += x * y, sxx += x * x, ++m;
    }
    const double denominator = m * sxx - sx * sx;
    if (m == 0 || denominator == 0)
        return 0;
    *skew = int(-(m * sxy - sx * sy) / denominator * SKEW_UNIT);
    return 1;
}

int vek_dec_skew_refine(const LineList& lines, int l, const WordList& words, const BlobList& blobs, int* skew)
{
    int measured = 0;
    if (vek_dec_skew_line(lines, l, words, blobs, &measured) && std::abs(measured - *skew) <= SKEW_REFINE_SPAN)
        *skew = (measured + *skew) / 2;
    return 0;
}

int vek_dec_refine_break(const LineList& lines, int l, const WordList& words, const BlobList& blobs)
{
    const ::line& L = lines[l];
    const int T = L.break_value, H = L.height;
    int m = 0, M = 0, count = 0, blobCount = 0;
    int wg = words.slots();
    for (int w = L.leftmost_word(); words.live(w) && wg-- > 0; w = words[w].right_in_line) {
        const word& W = words[w];
        if (w != L.leftmost_word() && blobs.live(W.leftmost_blob)) {
            const int g = blobs[W.leftmost_blob].spacing[0];
            m = count++ == 0 ? g : std::min(m, g);
        }
        int bg = blobs.slots();
        for (int b = W.leftmost_blob; blobs.live(b) && bg-- > 0; b = blobs[b].right_in_word) {
            ++blobCount;
            if (W.nb_blobs > 1 && blobs.live(blobs[b].left_in_word))
                M = std::max(M, int(blobs[b].spacing[0]));
        }
    }
    const int i = M < T ? M : T - 1;
    if (m != 0 && m <= 3 * H) {
        const int g = m + 1;
        return i != 0 ? (g + i) / 2 : g;
    }
    return blobCount > 8 ? i + 1 : T;
}
