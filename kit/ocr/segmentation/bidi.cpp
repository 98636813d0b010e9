// Bidirectional line order: zones marked right to left are checked for right-to-left text; their
// lines get their reading order from the bidirectional reordering of their blobs' classes (or, on
// pages read by a sub-engine, their visual links re-sorted by position); table cells get their
// reading order. Also the least forms of page formatting's class services.
#include "sg_segment.h"

#include "sg_base.h"

#include <array>
#include <new>

namespace {

constexpr uint8_t RTL = 2;
constexpr int CODE_LINE = 0x00AB, CODE_TABLE = 0x00AC, CODE_REORDER = 0x0691;
// The engine's bidirectional classes used here.
constexpr int CLASS_L = 0, CLASS_R = 1, CLASS_AL = 2, CLASS_EN = 11, CLASS_WS = 21, CLASS_ON = 22;
constexpr int CLASS_RLE_LIKE = 14;

int class_of(uint16_t c)
{
    if ((c >= 0x0590 && c <= 0x05FF) || (c >= 0xFB1D && c <= 0xFB4F))
        return CLASS_R;
    if ((c >= 0x0600 && c <= 0x06FF && !(c >= 0x0660 && c <= 0x0669)) || (c >= 0x0750 && c <= 0x077F) ||
        (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF))
        return CLASS_AL;
    if ((c >= '0' && c <= '9') || (c >= 0x0660 && c <= 0x0669))
        return CLASS_EN;
    if (c == ' ' || c == '\t')
        return CLASS_WS;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0x00C0 && c < 0x0590 && c != 0x00D7 && c != 0x00F7))
        return CLASS_L;
    return CLASS_ON;
}

struct Key {
    int x0, y0, x1, y1, index;
    bool operator<(const Key& o) const
    {
        return std::tie(x0, y0, x1, y1, index) < std::tie(o.x0, o.y0, o.x1, o.y1, o.index);
    }
};

template <class R> Key key_of(const R& r, int i) { return {r.x0, r.y0, r.x1, r.y1, i}; }

void reset_reading(stt_zone& Z, CellList& cells, LineList& lines, WordList& words, BlobList& blobs)
{
    Z.text_direction = 0;
    if (Z.type == ZONE_TABLE)
        for (int c : sg::chain(cells, Z.first_child, [](const cell& k) { return k.right_in_zone; }))
            cells[c].next_in_zone = cells[c].right_in_zone;
    for (int l : sg::lines_of_zone(Z, &cells, lines)) {
        lines[l].first_word = lines[l].leftmost_word();
        for (int w : sg::line_words(words, lines[l].leftmost_word())) {
            words[w].first_blob = words[w].leftmost_blob, words[w].next_in_line = words[w].right_in_line;
            for (int b : sg::word_blobs(blobs, words[w].leftmost_blob))
                blobs[b].next_in_word = blobs[b].right_in_word;
        }
    }
}

bool right_to_left(const stt_zone& Z, CellList& cells, LineList& lines, WordList& words, BlobList& blobs)
{
    const auto rtl = vek_stages().vek_fo_bidi_rtl ? vek_stages().vek_fo_bidi_rtl : vek_fo_bidi_rtl_basic;
    long N = 0, R = 0;
    for (int l : sg::lines_of_zone(Z, &cells, lines))
        for (int w : sg::line_words(words, lines[l].leftmost_word()))
            for (int b : sg::word_blobs(blobs, words[w].leftmost_blob))
                ++N, R += rtl(blobs[b].alternatives) ? 1 : 0;
    return 4 * R > N;
}

void geometric_line(LineList& lines, int l, WordList& words, BlobList& blobs)
{
    line& L = lines[l];
    const std::vector<int> ws = sg::line_words(words, L.leftmost_word());
    for (int w : ws) {
        std::vector<Key> keys;
        for (int b : sg::word_blobs(blobs, words[w].leftmost_blob))
            keys.push_back(key_of(blobs[b].rect, b));
        std::sort(keys.begin(), keys.end());
        for (size_t i = 0; i < keys.size(); ++i) {
            blobs[keys[i].index].right_in_word = i + 1 < keys.size() ? keys[i + 1].index : -1;
            blobs[keys[i].index].left_in_word = i ? keys[i - 1].index : -1;
        }
        if (!keys.empty())
            words[w].leftmost_blob = keys.front().index, words[w].rightmost_blob = keys.back().index;
    }
    std::vector<Key> keys;
    for (int w : ws)
        keys.push_back(key_of(words[w].rect, w));
    std::sort(keys.begin(), keys.end());
    for (size_t i = 0; i < keys.size(); ++i) {
        words[keys[i].index].right_in_line = i + 1 < keys.size() ? keys[i + 1].index : -1;
        words[keys[i].index].left_in_line = i ? keys[i - 1].index : -1;
    }
    if (!keys.empty())
        L.leftmost_word() = keys.front().index, L.rightmost_word() = keys.back().index;
}

// Splits word w at its first change of blob direction; the new word (or -1) after it.
int split_word(const VekError* e, LineList& lines, int l, WordList& words, BlobList& blobs, int w, int* made)
{
    const std::vector<int> bs = sg::word_blobs(blobs, words[w].leftmost_blob);
    *made = -1;
    size_t cut = 1;
    while (cut < bs.size() && blobs[bs[cut]].dir == blobs[bs[0]].dir)
        ++cut;
    if (cut >= bs.size())
        return 0;
    const int v = words.insert(-2);
    if (v < 0)
        return sg::no_memory(e, sg::CODE_NO_ELEMENT);
    word& W = words[w];
    word& V = words[v];
    V.line = l, V.leftmost_blob = bs[cut], V.rightmost_blob = W.rightmost_blob;
    V.right_in_line = W.right_in_line, V.left_in_line = w;
    if (words.live(V.right_in_line))
        words[V.right_in_line].left_in_line = v;
    V.first_blob = -1, V.next_in_line = -1, V.hyperlink = 0, V.first_partab = -1, V.nb_partabs = 0;
    V.rect = blobs[bs[cut]].rect, V.nb_blobs = 0;
    for (size_t i = cut; i < bs.size(); ++i) {
        const vek_rect& r = blobs[bs[i]].rect;
        V.rect = {std::min(V.rect.x0, r.x0), std::max(V.rect.x1, r.x1), std::min(V.rect.y0, r.y0),
                  std::max(V.rect.y1, r.y1)};
        ++V.nb_blobs;
        blobs[bs[i]].word = v;
    }
    blobs[bs[cut]].left_in_word = -1;
    W.rightmost_blob = bs[cut - 1];
    blobs[bs[cut - 1]].right_in_word = -1;
    W.right_in_line = v;
    W.rect = blobs[bs[0]].rect, W.nb_blobs = 0;
    for (size_t i = 0; i < cut; ++i) {
        const vek_rect& r = blobs[bs[i]].rect;
        W.rect = {std::min(W.rect.x0, r.x0), std::max(W.rect.x1, r.x1), std::min(W.rect.y0, r.y0),
                  std::max(W.rect.y1, r.y1)};
        ++W.nb_blobs;
    }
    if (lines[l].rightmost_word() == w)
        lines[l].rightmost_word() = v;
    ++lines[l].nb_items;
    *made = v;
    return 0;
}

int bidi_line(const VekError* e, LineList& lines, int l, WordList& words, BlobList& blobs)
{
    const auto type = vek_stages().vek_fo_bidi_type ? vek_stages().vek_fo_bidi_type : vek_fo_bidi_type_basic;
    const auto reorder = vek_stages().vek_fo_bidi ? vek_stages().vek_fo_bidi : vek_fo_bidi_basic;
    line& L = lines[l];
    const std::vector<int> ws = sg::line_words(words, L.leftmost_word());
    std::vector<int> position, classes;
    L.first_word = -1;
    for (int w : ws) {
        words[w].first_blob = -1, words[w].next_in_line = -1;
        for (int b : sg::word_blobs(blobs, words[w].leftmost_blob)) {
            blobs[b].next_in_word = -1;
            position.push_back(b), classes.push_back(type(blobs[b].alternatives));
        }
        static const uint16_t BLANK[2] = {' ', 0};
        position.push_back(-1), classes.push_back(type(BLANK));
    }
    const int k = int(position.size());
    if (k == 0)
        return sg::no_memory(e);
    std::vector<int> order(size_t(k), 0), levels(size_t(k), 0);
    if (reorder(e, 1, 1, k - 1, classes.data(), order.data(), levels.data()) < 0)
        return sg::fail(e, CODE_REORDER);
    for (int s = 0; s < k - 1; ++s) {
        const int i = order[size_t(s)];
        if (i >= 0 && i < k && position[size_t(i)] >= 0 && (levels[size_t(i)] & 1))
            blobs[position[size_t(i)]].dir = RTL;
    }
    for (int w = L.leftmost_word(), guard = words.slots(); words.live(w) && guard-- > 0; w = words[w].right_in_line) {
        int made = -1;
        if (split_word(e, lines, l, words, blobs, w, &made) < 0)
            return -1;
    }
    int current = -1;
    for (int s = 0; s < k - 1; ++s) {
        const int i = order[size_t(s)];
        if (i < 0 || i >= k || position[size_t(i)] < 0)
            continue;
        sblob& P = blobs[position[size_t(i)]];
        const int w = P.word;
        if (!words.live(w))
            continue;
        if (words[w].first_blob < 0) {
            words[w].first_blob = position[size_t(i)];
            if (current >= 0)
                words[current].next_in_line = w;
            else
                L.first_word = w;
            current = w;
        }
        const int j = s + 1 < k - 1 ? order[size_t(s + 1)] : -1;
        const int next = j >= 0 && j < k ? position[size_t(j)] : -1;
        P.next_in_word = next >= 0 && blobs[next].word == w ? next : -1;
        if (levels[size_t(i)] & 1)
            P.dir = RTL;
    }
    return 0;
}

int table_order(const VekError* e, stt_zone& Z, CellList& cells)
{
    if (Z.nb_lines == 0 && !cells.live(Z.first_child)) {
        Z.first_child_read = -1;
        return 0;
    }
    const std::vector<int> cs = sg::chain(cells, Z.first_child, [](const cell& k) { return k.right_in_zone; });
    if (cs.empty()) {
        Z.first_child_read = -1;
        return 0;
    }
    std::vector<int> sorted = cs;
    if (Z.text_direction == RTL) {
        std::sort(sorted.begin(), sorted.end(), [&](int a, int b) {
            const cell& A = cells[a];
            const cell& B = cells[b];
            if (A.row_first != B.row_first)
                return A.row_first < B.row_first;
            if (A.col_last != B.col_last)
                return A.col_last > B.col_last;
            return a > b;
        });
    }
    (void)e;
    Z.first_child_read = sorted.front();
    for (size_t i = 0; i < sorted.size(); ++i)
        cells[sorted[i]].next_in_zone = i + 1 < sorted.size() ? sorted[i + 1] : -1;
    return 0;
}

} // namespace

int vek_sg_table_order(const VekError* e, stt_zone& zone, CellList& cells) { return table_order(e, zone, cells); }

int vek_sg_bidi(const VekError* e, ZoneList& zones, CellList& cells, LineList& lines, WordList& words, BlobList& blobs,
                int flag)
{
    for (int z : sg::members(zones)) {
        stt_zone& Z = zones[z];
        if ((Z.type != ZONE_TEXT && Z.type != ZONE_TABLE) || Z.text_direction != RTL)
            continue;
        if (!right_to_left(Z, cells, lines, words, blobs)) {
            reset_reading(Z, cells, lines, words, blobs);
            continue;
        }
        for (int l : sg::lines_of_zone(Z, &cells, lines)) {
            if (flag) {
                geometric_line(lines, l, words, blobs);
            } else if (bidi_line(e, lines, l, words, blobs) < 0) {
                return sg::fail(e, CODE_LINE);
            }
        }
    }
    for (int z : sg::members(zones))
        if (zones[z].type == ZONE_TABLE && table_order(e, zones[z], cells) < 0)
            return sg::fail(e, CODE_TABLE);
    return 0;
}

int vek_fo_bidi_rtl_basic(const uint16_t* text)
{
    for (int i = 0; text && i < BLOB_ALTERNATIVE_UNITS && text[i]; ++i) {
        const int c = class_of(text[i]);
        if (c == CLASS_R || c == CLASS_AL || c == CLASS_RLE_LIKE)
            return 1;
    }
    return 0;
}

int vek_fo_bidi_type_basic(const uint16_t* text)
{
    static constexpr std::array PRIORITY = {CLASS_AL, CLASS_R, CLASS_L, CLASS_RLE_LIKE, CLASS_EN, 12, 13, 15, 16, 17,
                                            CLASS_WS, CLASS_ON, 23, 25};
    if (!text || !text[0])
        return -1;
    std::array<bool, 32> seen{};
    for (int i = 0; i < BLOB_ALTERNATIVE_UNITS && text[i]; ++i)
        seen[size_t(class_of(text[i]))] = true;
    for (int c : PRIORITY)
        if (seen[size_t(c)])
            return c;
    return -1;
}

// Levels by the basic rules for one paragraph of base level `base`: strong letters take their
// level, numbers after right-to-left text rise to an even level above it, neutrals between two
// runs of one direction take it and otherwise the base; runs are reversed from the highest level
// down to 1.
int vek_fo_bidi_basic(const VekError* e, int, int base, int n, const int* classes, int* order, int* levels)
{
    if (n <= 0)
        return 0;
    std::vector<int> L(size_t(n), base);
    try {
        int last_strong = base & 1 ? CLASS_R : CLASS_L;
        for (int i = 0; i < n; ++i) {
            const int c = classes[i];
            if (c == CLASS_L)
                L[size_t(i)] = base & 1 ? base + 1 : base, last_strong = CLASS_L;
            else if (c == CLASS_R || c == CLASS_AL)
                L[size_t(i)] = base & 1 ? base : base + 1, last_strong = CLASS_R;
            else if (c == CLASS_EN)
                L[size_t(i)] = (base & 1) || last_strong == CLASS_R ? ((base + 2) & ~1) : base;
            else
                L[size_t(i)] = -1;
        }
        for (int i = 0; i < n;) {
            if (L[size_t(i)] >= 0) {
                ++i;
                continue;
            }
            int j = i;
            while (j < n && L[size_t(j)] < 0)
                ++j;
            const int before = i > 0 ? L[size_t(i - 1)] : base, after = j < n ? L[size_t(j)] : base;
            const int dir_before = before & 1, dir_after = after & 1;
            const int level = dir_before == dir_after ? std::min(before, after) : base;
            for (int k = i; k < j; ++k)
                L[size_t(k)] = level;
            i = j;
        }
        int top = 0;
        for (int i = 0; i < n; ++i)
            order[i] = i, levels[i] = L[size_t(i)], top = std::max(top, L[size_t(i)]);
        std::vector<int> shown(order, order + n);
        for (int level = top; level >= 1; --level)
            for (int i = 0; i < n;) {
                if (L[size_t(shown[size_t(i)])] < level) {
                    ++i;
                    continue;
                }
                int j = i;
                while (j < n && L[size_t(shown[size_t(j)])] >= level)
                    ++j;
                std::reverse(shown.begin() + i, shown.begin() + j);
                i = j;
            }
        std::copy(shown.begin(), shown.end(), order);
    } catch (const std::bad_alloc&) {
        return sg::no_memory(e);
    }
    return 0;
}
