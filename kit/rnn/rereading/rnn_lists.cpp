// A recurrent reading of one line written into the classic engine's lists: the old span's words
// and blobs are detached, the reading's words are built (old words and blobs identical in box and
// text taken back), the chain is linked between the span's neighbours, and what was not taken
// back is removed. A chain that cannot be built leaves the line exactly as it was.
#include "rereading.h"
#include "reading/reading.h"
#include "rules/dashes.h"

#include "al_library.h"
#include "al_words.h"
#include "base/basic_exception.h"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace rereading
{

namespace
{

const char* const UNREGISTERED = "VEK line has not been registered in roviv reprocessing.";
constexpr int AT_END = -2; // a list position: after its last element

int16_t clamp16(int v) { return int16_t(std::clamp(v, -32768, 32767)); }

vek_rect rect_of(const RnnBox& b, int x, int y)
{
    return {clamp16(x + b.left), clamp16(x + b.right), clamp16(y + b.top), clamp16(y + b.bottom)};
}

std::u16string word_text(const WordList& words, const BlobList& blobs, int w)
{
    std::u16string t;
    int guard = blobs.slots();
    for (int b = words[w].leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word)
        t += first_alternative(blobs[b]);
    return t;
}

const std::vector<VEKBlobProperties>& entry(const BlobPropertyMap& map, int line)
{
    auto it = map.find(line);
    if (it == map.end())
        throw common::KitError(UNREGISTERED);
    return it->second;
}

bool same_rect(const VEKBlobProperties& e, const vek_rect& r)
{
    return int(e.left) == r.x0 && int(e.right) == r.x1 && int(e.top) == r.y0 && int(e.bottom) == r.y1;
}

// An old word of the span with the reading word's rectangle and text, not yet taken back.
int seek_same_word(const std::vector<int>& candidates, const WordList& words, const BlobList& blobs,
                   const RnnWord& w, int x, int y)
{
    const vek_rect r = rect_of(w.box, x, y);
    for (int c : candidates) {
        const vek_rect& o = words[c].rect;
        if (o.x0 > r.x0)
            return -1;
        if (o.x0 == r.x0 && o.x1 == r.x1 && o.y0 == r.y0 && o.y1 == r.y1) {
            if (words[c].line != -1 || word_text(words, blobs, c) != w.text())
                return -1;
            return c;
        }
    }
    return -1;
}

int seek_same_blob(const BlobPropertyMap& map, const BlobList& blobs, const RnnChar& c, int x, int y, int line)
{
    if (map.empty())
        return -1;
    const auto& v = entry(map, line);
    if (v.empty())
        return -1;
    const vek_rect r = rect_of(c.box, x, y);
    const VEKBlobProperties& e = closest_blob(v, (double(r.x0) + double(r.x1)) / 2);
    if (!same_rect(e, r) || !blobs.live(e.blob_index))
        return -1;
    const sblob& b = blobs[e.blob_index];
    return b.word == -1 && first_alternative(b) == c.text ? e.blob_index : -1;
}

void fill_from_reading(sblob& B, const RnnChar& c, const RnnWord& w, int x, int y, int language)
{
    B.rect = rect_of(c.box, x, y);
    const size_t n = std::min<size_t>(c.text.size(), BLOB_ALTERNATIVE_UNITS - 1);
    for (size_t i = 0; i < n; ++i)
        B.alternatives[i] = uint16_t(c.text[i]);
    B.alternatives[n] = 0;
    B.alternatives[BLOB_ALTERNATIVE_UNITS - 1] = 0;
    B.nb_alternatives = n ? 1 : 0;
    B.style = 0;
    if (c.italic)
        B.style |= BLOB_ITALIC;
    if (c.dropcap)
        B.style |= BLOB_DROPCAP;
    if (c.bold)
        B.style |= BLOB_BOLD;
    const double p = std::clamp(c.proba, 0.0, 1.0);
    B.weight_ocr[0] = uint16_t(uint8_t(int((1 - p) * 255)));
    B.weight_lic[0] = uint16_t(std::max(0, 90 - 12 * int(n)));
    B.weight_typ[0] = 0;
    B.language = uint8_t(language);
    B.lexicon = w.in_dictionary ? 1 : 0;
    B.dir = 0;
    // The recurrent reader's mark: the font step leaves such blobs out of its digit checks. The
    // reader's point size and stretch are not taken on this path.
    B.font = 1;
}

void fill_from_classic(sblob& B, const BlobPropertyMap& map, int line, bool reverse)
{
    const auto& v = entry(map, line);
    if (v.empty())
        return;
    const VEKBlobProperties& e = closest_blob(v, (double(B.rect.x0) + double(B.rect.x1)) / 2);
    if (e.is_bold)
        B.style |= BLOB_BOLD;
    if (e.is_italic)
        B.style |= BLOB_ITALIC;
    if (e.is_underline)
        B.style |= BLOB_UNDERLINED;
    B.fcolor = reverse ? 1 : 0;
    B.bcolor = reverse ? 0 : 1;
}

// The span of a line between two bounds: its words and blobs, and copies of them as they were so
// that a failure restores them.
struct Span {
    std::vector<int> words, blobs;
    std::vector<word> savedWords;
    std::vector<sblob> savedBlobs;
};

// False when the bound after is not on the line's chain from the bound before.
bool collect_span(ListsRef L, const line& Ln, int before, int after, Span& span)
{
    int w = before == -1 ? Ln.leftmost_word() : L.words[before].right_in_line;
    int guard = L.words.slots();
    while (w != after && L.words.live(w) && guard-- > 0) {
        span.words.push_back(w);
        int bguard = L.blobs.slots();
        for (int b = L.words[w].leftmost_blob; L.blobs.live(b) && bguard-- > 0; b = L.blobs[b].right_in_word)
            span.blobs.push_back(b);
        w = L.words[w].right_in_line;
    }
    if (w != after)
        return false;
    for (int v : span.words)
        span.savedWords.push_back(L.words[v]);
    for (int b : span.blobs)
        span.savedBlobs.push_back(L.blobs[b]);
    return true;
}

// The reading's chain of words, built word by word into the lists. Unless it is kept, the
// builder's end removes what it made and restores the span, whatever way the building ends.
class ChainBuilder
{
public:
    ChainBuilder(ListsRef L, const Span& span, const BlobPropertyMap& map, int x, int y, int lineIndex)
        : L_(L), span_(span), map_(map), x_(x), y_(y), line_(lineIndex)
    {
        // Detached: what the reading takes back is attached again.
        for (int b : span.blobs)
            L.blobs[b].word = -1;
        for (int w : span.words)
            L.words[w].line = -1;
    }
    ChainBuilder(const ChainBuilder&) = delete;
    ChainBuilder& operator=(const ChainBuilder&) = delete;
    ~ChainBuilder()
    {
        if (kept_)
            return;
        for (int b : newBlobs)
            L_.blobs.remove(b);
        for (int w : newWords)
            L_.words.remove(w);
        for (size_t i = 0; i < span_.words.size(); ++i)
            L_.words[span_.words[i]] = span_.savedWords[i];
        for (size_t i = 0; i < span_.blobs.size(); ++i)
            L_.blobs[span_.blobs[i]] = span_.savedBlobs[i];
    }

    // The old word identical in box and text taken back with its blobs, or a new word of the
    // reading's characters, linked after the chain's last; false when the lists are full.
    bool add_word(const RnnWord& W, int language, bool reverse)
    {
        int G = seek_same_word(span_.words, L_.words, L_.blobs, W, x_, y_);
        const bool takenBack = G >= 0;
        if (takenBack) {
            int bguard = L_.blobs.slots();
            for (int b = L_.words[G].leftmost_blob; L_.blobs.live(b) && bguard-- > 0; b = L_.blobs[b].right_in_word)
                L_.blobs[b].word = G;
        } else {
            G = L_.words.insert(AT_END);
            if (G < 0)
                return false;
            newWords.push_back(G);
            word& nw = L_.words[G];
            nw = word{};
            nw.rect = rect_of(W.box, x_, y_);
            nw.lexicon = W.in_dictionary ? 1 : 0;
        }
        word& Gw = L_.words[G];
        const int P = chain.empty() ? -1 : chain.back();
        Gw.left_in_line = P;
        Gw.right_in_line = Gw.next_in_line = -1;
        Gw.line = line_;
        if (P != -1)
            L_.words[P].right_in_line = L_.words[P].next_in_line = G;
        chain.push_back(G);
        return takenBack || add_blobs(G, W, language, reverse); // a word taken back keeps its blobs
    }

    void keep() { kept_ = true; }

    std::vector<int> newWords, newBlobs, chain;

private:
    // The blobs of new word G: old blobs identical in box and text taken back, new ones filled
    // from the reading (and from the classic blobs beside them).
    bool add_blobs(int G, const RnnWord& W, int language, bool reverse)
    {
        int Q = -1, count = 0;
        for (const RnnChar& C : W.chars) {
            int B = seek_same_blob(map_, L_.blobs, C, x_, y_, line_);
            if (B >= 0) {
                L_.blobs[B].right_in_word = L_.blobs[B].left_in_word = L_.blobs[B].next_in_word = -1;
            } else {
                B = L_.blobs.insert(AT_END);
                if (B < 0)
                    return false;
                newBlobs.push_back(B);
                sblob& nb = L_.blobs[B];
                nb = sblob{};
                nb.shape = -1;
                nb.alt() = -1;
                nb.fcolor = 0;
                nb.bcolor = 1;
                nb.point_size = 0;
                nb.line = line_;
                fill_from_reading(nb, C, W, x_, y_, language);
                if (!map_.empty())
                    fill_from_classic(nb, map_, line_, reverse);
            }
            sblob& Bb = L_.blobs[B];
            Bb.word = G;
            word& Gw = L_.words[G];
            if (Q == -1) {
                Gw.leftmost_blob = Gw.first_blob = B;
            } else {
                L_.blobs[Q].right_in_word = L_.blobs[Q].next_in_word = B;
                Bb.left_in_word = Q;
            }
            Gw.rightmost_blob = B;
            Q = B;
            ++count;
        }
        L_.words[G].nb_blobs = count;
        return true;
    }

    ListsRef L_;
    const Span& span_;
    const BlobPropertyMap& map_;
    const int x_, y_, line_;
    bool kept_ = false;
};

// The chain linked between the span's neighbours, in place of the span.
void link_chain(ListsRef L, line& Ln, const std::vector<int>& chain, int before, int after, size_t replaced)
{
    const int t = chain.front(), last = chain.back();
    if (before == -1) {
        Ln.leftmost_word() = t;
        Ln.first_word = t;
    } else {
        L.words[before].next_in_line = L.words[before].right_in_line = t;
    }
    L.words[t].left_in_line = before;
    if (after == -1)
        Ln.rightmost_word() = last;
    else
        L.words[after].left_in_line = last;
    L.words[last].next_in_line = L.words[last].right_in_line = after;
    Ln.nb_items += int(chain.size()) - int(replaced);
}

} // namespace

std::u16string first_alternative(const sblob& b)
{
    std::u16string t;
    for (int i = 0; i < BLOB_ALTERNATIVE_UNITS && b.alternatives[i]; ++i)
        t.push_back(char16_t(b.alternatives[i]));
    return t;
}

const VEKBlobProperties& closest_blob(const std::vector<VEKBlobProperties>& v, double centre)
{
    auto it = std::lower_bound(v.begin(), v.end(), centre,
                               [](const VEKBlobProperties& e, double c) { return e.centre() < c; });
    if (it == v.end())
        return v.back();
    if (it == v.begin())
        return *it;
    const auto left = it - 1;
    return std::abs(left->centre() - centre) < std::abs(it->centre() - centre) ? *left : *it;
}

int link_reading_into_line(ListsRef L, const BlobPropertyMap& map, const RnnReading& reading, int x, int y,
                           int before, int after, int lineIndex, bool reverse, NewRecords* made)
{
    if (!L.lines.live(lineIndex) || reading.words.empty())
        return -1;
    line& Ln = L.lines[lineIndex];
    if ((before != -1 && !L.words.live(before)) || (after != -1 && !L.words.live(after)))
        return -1;
    Span span;
    if (!collect_span(L, Ln, before, after, span))
        return -1; // nothing is changed
    ChainBuilder built(L, span, map, x, y, lineIndex);
    for (const RnnWord& W : reading.words)
        if (!built.add_word(W, reading.language, reverse))
            return -1;
    built.keep();
    link_chain(L, Ln, built.chain, before, after, span.words.size());
    // What the reading did not take back is removed.
    for (int w : span.words)
        if (L.words[w].line == -1)
            L.words.remove(w);
    for (int b : span.blobs)
        if (L.blobs[b].word == -1)
            L.blobs.remove(b);
    if (made) {
        for (int w : built.newWords)
            made->words.push_back({w, lineIndex});
        for (int b : built.newBlobs)
            made->blobs.push_back({b, lineIndex});
    }
    return built.chain.front();
}

void give_prototype_key(sblob& B, const BlobPropertyMap& map, int lineIndex, const ClassicShapes& classic)
{
    // A line made by re-reading (a whole picture's new zone) has no recorded blobs to match.
    const auto it = map.find(lineIndex);
    if (it == map.end())
        return;
    const auto& v = it->second;
    if (v.empty() || !classic.shapes)
        return;
    const VEKBlobProperties& e = closest_blob(v, (double(B.rect.x0) + double(B.rect.x1)) / 2);
    if (same_rect(e, B.rect) && e.key_pro != -1) {
        int index = -1;
        if (alproalt_get_match_index(nullptr, classic.shapes, e.key_pro, B.alternatives, &index) == 0 && index >= 0) {
            B.shape = e.key_pro;
            B.alt() = index;
            return;
        }
    }
    // The text placed over the blob's ink: one box a unit side by side, or the whole box for
    // each unit when the box is too narrow to give each unit two pixels.
    int n = 0;
    while (n < BLOB_ALTERNATIVE_UNITS - 1 && B.alternatives[n])
        ++n;
    if (n == 0 || !classic.bits || classic.rows <= 0 || classic.bytes_per_row <= 0)
        return;
    const int x0 = B.rect.x0, width = B.rect.x1 - B.rect.x0;
    int lefts[BLOB_ALTERNATIVE_UNITS], rights[BLOB_ALTERNATIVE_UNITS], tops[BLOB_ALTERNATIVE_UNITS],
        bottoms[BLOB_ALTERNATIVE_UNITS];
    for (int i = 0; i < n; ++i) {
        if (2 * n > width) {
            lefts[i] = x0, rights[i] = B.rect.x1;
        } else {
            lefts[i] = int(x0 + double(width) * i / n);
            rights[i] = int(x0 + double(width) * (i + 1) / n);
        }
        tops[i] = B.rect.y0, bottoms[i] = B.rect.y1;
    }
    uint16_t text[BLOB_ALTERNATIVE_UNITS]{};
    std::copy(B.alternatives, B.alternatives + n, text);
    int key = -1, alternative = -1;
    if (vek_dtw_proto2(nullptr, classic.shapes, 0, classic.bits, classic.rows, classic.bytes_per_row, lefts, rights,
                       tops, bottoms, text, int(B.weight_ocr[0]), &key, &alternative)
            == 0 &&
        key >= 0 && alternative >= 0) {
        B.shape = key;
        B.alt() = alternative;
    }
}

void post_processing_replace_hyphen_end_of_line(ListsRef L, int w, int following)
{
    if (following != -1 || !L.words.live(w))
        return;
    int guard = L.words.slots();
    while (L.words[w].next_in_line != -1 && L.words.live(L.words[w].next_in_line) && guard-- > 0)
        w = L.words[w].next_in_line;
    int b = L.words[w].leftmost_blob;
    if (!L.blobs.live(b))
        return;
    int bguard = L.blobs.slots();
    while (L.blobs[b].next_in_word != -1 && L.blobs.live(L.blobs[b].next_in_word) && bguard-- > 0)
        b = L.blobs[b].next_in_word;
    sblob& B = L.blobs[b];
    if (B.alternatives[0] == u'-' && B.alternatives[1] == 0)
        B.alternatives[0] = 0x00AD;
}

int hyphens_at_line_ends(ListsRef L)
{
    int mended = 0;
    for (int l = 0; l < L.lines.slots(); ++l) {
        if (!L.lines.live(l))
            continue;
        int w = L.lines[l].leftmost_word(), last = -1, guard = L.words.slots();
        for (; L.words.live(w) && guard-- > 0; w = L.words[w].right_in_line)
            last = w;
        if (last < 0)
            continue;
        int b = L.words[last].leftmost_blob, end = -1, bguard = L.blobs.slots();
        for (; L.blobs.live(b) && bguard-- > 0; b = L.blobs[b].right_in_word)
            end = b;
        // The bar may share its blob with the letter it ran into.
        const size_t units = end < 0 ? 0 : first_alternative(L.blobs[end]).size();
        if (units == 0 || !ends_in_bar_for_hyphen(word_text(L.words, L.blobs, last)))
            continue;
        L.blobs[end].alternatives[units - 1] = u'-';
        ++mended;
    }
    return mended;
}

std::vector<PendingKey> live_in_page_order(ListsRef L, const std::vector<PendingKey>& made, bool blobs)
{
    // A slot freed by a later replacement may hold another new record: each live one once, on
    // the line it was made for.
    std::vector<PendingKey> live;
    for (const PendingKey& k : made) {
        if (blobs ? !L.blobs.live(k.index) : !L.words.live(k.index))
            continue;
        if (blobs ? (L.blobs[k.index].line == k.line && L.blobs[k.index].word != -1 && L.blobs[k.index].font == 1)
                  : L.words[k.index].line == k.line)
            live.push_back(k);
    }
    auto order = [&](const PendingKey& k) {
        const vek_rect& r = blobs ? L.blobs[k.index].rect : L.words[k.index].rect;
        std::u16string text;
        if (blobs)
            text = first_alternative(L.blobs[k.index]);
        else
            text = word_text(L.words, L.blobs, k.index);
        return std::make_tuple(k.line, r.x0, r.y0, r.x1, r.y1, text, k.index);
    };
    std::sort(live.begin(), live.end(), [&](const PendingKey& a, const PendingKey& b) { return order(a) < order(b); });
    live.erase(std::unique(live.begin(), live.end(),
                           [](const PendingKey& a, const PendingKey& b) { return a.index == b.index; }),
               live.end());
    return live;
}

void give_prototype_keys(ListsRef L, const BlobPropertyMap& map, const std::vector<PendingKey>& madeBlobs,
                         const ClassicShapes& classic)
{
    if (map.empty() || !classic.shapes)
        return;
    for (const PendingKey& k : live_in_page_order(L, madeBlobs, true))
        give_prototype_key(L.blobs[k.index], map, k.line, classic);
}

void settle_new_records(ListsRef L, const NewRecords& made)
{
    // A removed slot is the next one taken: removing and inserting again moves a record to the
    // list's end without changing its index or its contents.
    for (const PendingKey& k : live_in_page_order(L, made.words, false))
        if (L.words.remove(k.index) != 0 || L.words.insert(-2) != k.index)
            throw common::KitError("re-reading: a new word could not keep its place in the list");
    for (const PendingKey& k : live_in_page_order(L, made.blobs, true))
        if (L.blobs.remove(k.index) != 0 || L.blobs.insert(-2) != k.index)
            throw common::KitError("re-reading: a new blob could not keep its place in the list");
}

} // namespace rereading
