// A preferred reading of the word matcher written back into the page: the word's blobs made
// anew from the segments, their borders moved onto the word's white gaps, characters that touch
// grouped into one blob, each blob's prototype taken from (or taught to) the shape library, and
// the word split where the reading holds spaces.
#include "dtw.h"

#include "al_library.h"
#include "al_words.h"
#include "al_word_services.h"
#include "alloc/alloc_hooks.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int CODE_ELEMENT = 34, CODE_BREAKS = 0x0485, CODE_PROTO = 0x0873;
constexpr int KIND_GAP = 1, KIND_REBUILT = 5;
constexpr int NEAR = 4;
constexpr int MAX_GROUP = 14;
constexpr int ITALIC_STYLE = 16;

struct Box {
    int x0, x1, y0, y1;
};

struct NewBlob {
    int index;
    bool newword;
};

// The shape-library prototype of a blob of the word image: the characters' boxes placed on the
// word's ink, and the prototype of that image and text found in (or taught to) the library.
int vek_dtw_proto2(const VekError* error, stt_al* shapes, int italic, const uint8_t* image, int height, int stride,
                   std::vector<Box>& boxes, const uint16_t* text, int weight, int* key, int* alternative)
{
    *key = -1;
    *alternative = -1;
    if (boxes.empty() || dtw_strlen(text) != int(boxes.size()))
        return 0;
    std::vector<int> lefts, rights, tops, bottoms;
    for (const Box& b : boxes)
        lefts.push_back(b.x0), rights.push_back(b.x1), tops.push_back(b.y0), bottoms.push_back(b.y1);
    if (::vek_dtw_proto2(error, shapes, italic, image, height, stride, lefts.data(), rights.data(), tops.data(),
                         bottoms.data(), text, weight, key, alternative)
        < 0)
        return -1;
    for (size_t k = 0; k < boxes.size(); ++k)
        boxes[k].y0 = tops[k], boxes[k].y1 = bottoms[k];
    return 0;
}

// The word's old blobs, removed; the word keeps no blob.
void drop_word_blobs(word& W, BlobList& blobs)
{
    for (int b = W.leftmost_blob, guard = blobs.slots(); blobs.live(b) && guard-- > 0;) {
        const int following = blobs[b].right_in_word;
        blobs.remove(b);
        b = following;
    }
    W.leftmost_blob = W.rightmost_blob = W.first_blob = -1;
    W.nb_blobs = 0;
}

// What every blob made for a word shares.
struct BlobStyle {
    int italic, inverse, bold, language, wordIndex, lineIndex;
};

// One blob per segment of the reading, in word coordinates scaled from the decoded width, linked
// in reading order; a segment that is a space marks the next blob as the start of a new word.
// The first blob starts at the word's left edge, the last ends at its right edge.
int make_segment_blobs(const VekError* error, stt_lobjects* segments, const BlobStyle& style, int Wd,
                       int decodedWidth, BlobList& blobs, std::vector<NewBlob>& made, bool& spaces)
{
    bool gap = false;
    for (int s = vek_dtw_get_segment_first(segments); s >= 0; s = vek_dtw_get_segment_next(segments, s)) {
        const stt_dtwseg& g = dtw_seg(segments, s);
        if (g.text[0] == u' ') {
            gap = spaces = true;
            continue;
        }
        const int b = blobs.insert(-2);
        if (b < 0)
            return dtw_no_memory(error, CODE_ELEMENT);
        sblob& B = blobs[b];
        B = sblob{};
        B.rect = {int16_t(g.x0 * Wd / decodedWidth), int16_t(g.x1 * Wd / decodedWidth), g.y0, g.y1};
        std::copy(g.text, g.text + 4, B.alternatives);
        B.nb_alternatives = 1;
        B.weight_ocr[0] = uint16_t(std::max<int>(g.weight, 0));
        B.shape = -1;
        B.alt() = -1;
        B.kind = 0;
        B.language = uint8_t(style.language);
        B.style = uint16_t((style.italic ? ITALIC_STYLE : 0) | (style.inverse ? BLOB_INVERTED : 0) | style.bold);
        B.fcolor = style.inverse;
        B.bcolor = 1 - style.inverse;
        B.font = -1;
        B.first_cleanup = -1;
        B.word = style.wordIndex;
        B.line = style.lineIndex;
        B.next_in_line = -1;
        if (!made.empty()) {
            blobs[made.back().index].right_in_word = b;
            blobs[made.back().index].next_in_word = b;
            B.left_in_word = made.back().index;
        }
        made.push_back({b, gap});
        gap = false;
    }
    if (made.empty())
        return -1;
    blobs[made.front().index].rect.x0 = 0;
    blobs[made.back().index].rect.x1 = int16_t(Wd);
    return 0;
}

// The border between two neighbouring blobs moved onto the word's white gap between them, when
// exactly one gap lies near it; such a left blob is marked as ending at a gap.
int move_borders_onto_gaps(const VekError* error, const uint8_t* image, int stride, int H, int Wd,
                           const std::vector<NewBlob>& made, BlobList& blobs)
{
    // The white gaps of the word, in the line layout the break search reads.
    const int wordsPerRow = stride / 4;
    std::vector<uint8_t> layout(size_t(H) * size_t(stride));
    for (int y = 0; y < H; ++y)
        for (int k = 0; k < stride; ++k)
            layout[size_t(y) * size_t(stride) + size_t(stride - 1 - k)] = image[size_t(y) * size_t(stride) + size_t(k)];
    int nbreaks = 0;
    int *L = nullptr, *R = nullptr;
    if (vek_al_line_break2(error, layout.data(), H, wordsPerRow, 0, Wd, &nbreaks, &L, &R) != 0)
        return dtw_fail(error, CODE_BREAKS);
    for (size_t i = 0, k = 0; i + 1 < made.size(); ++i) {
        sblob& P = blobs[made[i].index];
        sblob& Q = blobs[made[i + 1].index];
        int t = P.rect.x1, a = Q.rect.x0;
        if (a < t)
            t = a = (t + a) / 2;
        auto near = [&](int j) {
            int l = L[j], r = R[j];
            if (r < l)
                l = r = (l + r) / 2;
            return r >= t - NEAR && l <= a + NEAR;
        };
        for (int j = int(k) + 1; j + 1 < nbreaks; ++j) {
            if (!near(j))
                continue;
            bool another = false;
            for (int j2 = j + 1; j2 + 1 < nbreaks && !another; ++j2)
                another = near(j2);
            if (!another && P.rect.x0 < L[j] && R[j] < Q.rect.x1) {
                P.rect.x1 = int16_t(L[j]);
                Q.rect.x0 = int16_t(R[j]);
                P.kind = KIND_GAP;
                k = size_t(j);
            }
            break;
        }
    }
    free_with_hook(L);
    free_with_hook(R);
    return 0;
}

// Characters that touch (no gap between them, no space of the reading) become one blob of at
// most MAX_GROUP units, its prototype taken from (or taught to) the shape library and its box
// the prototype's character boxes. `kept` receives the blobs that remain, in order.
int group_touching_blobs(const VekError* error, stt_al* shapes, int italic, const uint8_t* image, int H, int stride,
                         int lexlevel, const std::vector<NewBlob>& made, BlobList& blobs, std::vector<NewBlob>& kept)
{
    for (size_t i = 0; i < made.size();) {
        sblob& P = blobs[made[i].index];
        int n = dtw_strlen(P.alternatives);
        if (n == 0)
            return -1;
        std::vector<Box> boxes;
        auto split = [&](const sblob& b, int units) {
            const int step = (b.rect.x1 - b.rect.x0) / units;
            for (int c = 0; c < units; ++c)
                boxes.push_back({b.rect.x0 + c * step, c + 1 == units ? b.rect.x1 : b.rect.x0 + (c + 1) * step,
                                 b.rect.y0, b.rect.y1});
        };
        split(P, n);
        int sum = P.weight_ocr[0], count = 1;
        size_t j = i + 1;
        while (j < made.size() && P.kind != KIND_GAP && !made[j].newword) {
            sblob& Q = blobs[made[j].index];
            const int m = dtw_strlen(Q.alternatives);
            if (n + m > MAX_GROUP)
                break;
            P.rect.x1 = Q.rect.x1;
            P.rect.y0 = std::min(P.rect.y0, Q.rect.y0);
            P.rect.y1 = std::max(P.rect.y1, Q.rect.y1);
            std::copy(Q.alternatives, Q.alternatives + m + 1, P.alternatives + n);
            split(Q, std::max(m, 1));
            n += m;
            sum += Q.weight_ocr[0];
            ++count;
            P.kind = Q.kind;
            blobs.remove(made[j].index);
            ++j;
        }
        if (dtw_strlen(P.alternatives) == 0)
            return -1;
        P.nb_alternatives = 1;
        P.weight_ocr[0] = uint16_t(sum / count);
        P.weight_typ[0] = 0;
        P.weight_lic[0] = uint16_t(std::max(0, 90 - 12 * lexlevel));
        P.lexicon = lexlevel ? 1 : 0;
        int key = -1, alternative = -1;
        if (vek_dtw_proto2(error, shapes, italic, image, H, stride, boxes, P.alternatives, P.weight_ocr[0], &key,
                           &alternative) != 0)
            return dtw_fail(error, CODE_PROTO);
        P.shape = key;
        P.alt() = alternative;
        if (!boxes.empty()) {
            P.rect.x0 = int16_t(boxes.front().x0);
            P.rect.x1 = int16_t(boxes.back().x1);
            int t = boxes.front().y0, u = boxes.front().y1;
            for (const Box& b : boxes)
                t = std::min(t, b.y0), u = std::max(u, b.y1);
            P.rect.y0 = int16_t(t), P.rect.y1 = int16_t(u);
        }
        kept.push_back(made[i]);
        i = j;
    }
    return 0;
}

// The kept blobs in page coordinates, linked in reading order as the word's blobs, of the
// rebuilt kind.
void place_blobs_in_word(word& W, const std::vector<NewBlob>& kept, BlobList& blobs)
{
    W.nb_blobs = 0;
    for (size_t i = 0; i < kept.size(); ++i) {
        sblob& B = blobs[kept[i].index];
        B.rect.x0 = int16_t(B.rect.x0 + W.rect.x0);
        B.rect.x1 = int16_t(B.rect.x1 + W.rect.x0);
        B.rect.y0 = int16_t(B.rect.y0 + W.rect.y0);
        B.rect.y1 = int16_t(B.rect.y1 + W.rect.y0);
        B.kind = KIND_REBUILT;
        B.weight_ocr[0] = 0;
        B.right_in_word = B.next_in_word = i + 1 < kept.size() ? kept[i + 1].index : -1;
        B.left_in_word = i > 0 ? kept[i - 1].index : -1;
        ++W.nb_blobs;
    }
    W.leftmost_blob = W.first_blob = kept.front().index;
    W.rightmost_blob = kept.back().index;
}

// The reading's spaces split the word: the new words follow it in the same line.
int split_word_at_spaces(const VekError* error, int lineIndex, LineList& lines, int wordIndex, WordList& words,
                         BlobList& blobs, std::vector<NewBlob>& kept)
{
    line& Ln = lines[lineIndex];
    int current = wordIndex;
    words[current].rect = blobs[kept.front().index].rect;
    words[current].nb_blobs = 0;
    kept.front().newword = false;
    for (const NewBlob& nb : kept) {
        sblob& B = blobs[nb.index];
        if (nb.newword) {
            const int w = words.insert(-2);
            if (w < 0)
                return dtw_no_memory(error, CODE_ELEMENT);
            word& N = words[w];
            word& C = words[current];
            N = word{};
            N.rect = B.rect;
            N.iwf_yc = C.iwf_yc;
            N.iwf_yt = C.iwf_yt;
            N.right_in_line = C.right_in_line;
            N.next_in_line = C.next_in_line;
            N.left_in_line = current;
            N.line = C.line;
            N.leftmost_blob = N.first_blob = nb.index;
            N.lexicon = C.lexicon;
            if (C.right_in_line >= 0)
                words[C.right_in_line].left_in_line = w;
            else
                Ln.rightmost_word() = w;
            C.right_in_line = C.next_in_line = w;
            ++Ln.nb_items;
            if (C.rightmost_blob >= 0)
                blobs[C.rightmost_blob].right_in_word = blobs[C.rightmost_blob].next_in_word = -1;
            B.left_in_word = -1;
            current = w;
        } else {
            word& C = words[current];
            C.rect = {std::min(C.rect.x0, B.rect.x0), std::max(C.rect.x1, B.rect.x1), std::min(C.rect.y0, B.rect.y0),
                      std::max(C.rect.y1, B.rect.y1)};
        }
        B.word = current;
        words[current].rightmost_blob = nb.index;
        ++words[current].nb_blobs;
    }
    return 0;
}

} // namespace

int vek_dtw_chars(const VekError* error, stt_al* shapes, int italic, int lineIndex, LineList& lines, int wordIndex,
                  WordList& words, BlobList& blobs, const uint8_t* image, int stride, int decodedWidth, int language,
                  int lexlevel, stt_lobjects* segments)
{
    word& W0 = words[wordIndex];
    const int Wd = W0.rect.x1 - W0.rect.x0, H = W0.rect.y1 - W0.rect.y0;
    if (stride % 4 != 0 || vek_dtw_get_segment_nb(segments) <= 0 || W0.leftmost_blob < 0 || decodedWidth <= 0)
        return -1;
    const BlobStyle style{italic, lines[lineIndex].inverted ? 1 : 0, blobs[W0.leftmost_blob].style & BLOB_BOLD,
                          language, wordIndex, lineIndex};
    drop_word_blobs(W0, blobs);
    std::vector<NewBlob> made;
    bool spaces = false;
    if (const int status = make_segment_blobs(error, segments, style, Wd, decodedWidth, blobs, made, spaces))
        return status;
    if (const int status = move_borders_onto_gaps(error, image, stride, H, Wd, made, blobs))
        return status;
    std::vector<NewBlob> kept;
    if (const int status = group_touching_blobs(error, shapes, italic, image, H, stride, lexlevel, made, blobs, kept))
        return status;
    place_blobs_in_word(words[wordIndex], kept, blobs);
    if (!spaces)
        return 0;
    return split_word_at_spaces(error, lineIndex, lines, wordIndex, words, blobs, kept);
}
