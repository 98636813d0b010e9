// Result links: after the decision, empty lines go, words are rebuilt from the word marks of the
// blobs (tab leaders make words of their own), every back link and reading-order link is filled,
// hand-print zones are lowercased, and right-to-left text is reordered. Also the readers of a
// blob's alternatives and the zone score and clear built on them.
#include "sg_segment.h"

#include "sg_base.h"
#include "zn_lines.h"

namespace {

constexpr uint16_t LEADERS[] = {0x002E, 0xFF0E, 0x005F};
constexpr int LEADER_GAPS = 4;
constexpr int MIN_LEADERS = 2;
constexpr uint8_t MARK_START = 1, MARK_CONTINUE = 0;

// A word's own ellipsis ("pakken...", "quieres....") is no leader: up to this many marks whose
// first the decision set in the word before them, at a letter gap, are that word's, all of them.
// A gap under two thirds of the line's middle word space is a letter gap (a narrow face's
// period passes the break value); on a line of fewer word spaces, one up to the break value.
constexpr int ELLIPSIS_MARKS = 4;
constexpr int LETTER_GAP_NUM = 2, LETTER_GAP_DEN = 3;
constexpr size_t MIN_WORD_SPACES = 3;

// The middle gap before the blobs of the chain that start a word, 0 with too few of them.
int middle_word_space(const std::vector<int>& chain, const BlobList& blobs)
{
    std::vector<int> gaps;
    for (size_t i = 1; i < chain.size(); ++i)
        if (blobs[chain[i]].word_mark == MARK_START)
            gaps.push_back(blobs[chain[i]].rect.x0 - blobs[chain[i - 1]].rect.x1);
    if (gaps.size() < MIN_WORD_SPACES)
        return 0;
    std::nth_element(gaps.begin(), gaps.begin() + ptrdiff_t(gaps.size() / 2), gaps.end());
    return gaps[gaps.size() / 2];
}

constexpr uint16_t KEEP_STYLE_HANDPRINT = BLOB_UNDERLINED | BLOB_INVERTED;
constexpr int CODE_BIDI = 170;
constexpr int NO_WEIGHT = 255;

void drop_empty_lines(ZoneList& zones, CellList& cells, LineList& lines)
{
    for (int z : sg::members(zones))
        zn_drop_zone_lines(zones[z], cells, lines, [](const line& l) { return l.leftmost_word() < 0; });
}

// Every line holds one blob chain (right links) from its leftmost field; blobs carry word marks.
void flatten(LineList& lines, WordList& words, BlobList& blobs)
{
    for (int l : sg::members(lines)) {
        line& L = lines[l];
        if (L.nb_items <= 0)
            continue;
        const std::vector<int> ws = sg::line_words(words, L.leftmost_word());
        L.leftmost_word() = ws.empty() ? -1 : words[ws.front()].leftmost_blob;
        int last = -1;
        for (int w : ws) {
            const std::vector<int> bs = sg::word_blobs(blobs, words[w].leftmost_blob);
            for (size_t i = 0; i < bs.size(); ++i)
                blobs[bs[i]].word_mark = i == 0 ? MARK_START : MARK_CONTINUE;
            if (bs.empty())
                continue;
            if (last >= 0)
                blobs[last].right_in_word = bs.front();
            last = bs.back();
        }
        if (last >= 0)
            blobs[last].right_in_word = -1;
    }
    words.clearLinks();
}

// A line's blob chain (right links from its leftmost field, once flattened).
std::vector<int> line_chain(const LineList& lines, const BlobList& blobs, int l)
{
    return sg::word_blobs(blobs, lines[l].leftmost_word());
}

// The middle bottom of a chain's blobs: the line's baseline, whatever its descenders.
int middle_bottom(const BlobList& blobs, const std::vector<int>& chain)
{
    std::vector<int> bottoms;
    for (int b : chain)
        bottoms.push_back(blobs[b].rect.y1);
    std::nth_element(bottoms.begin(), bottoms.begin() + ptrdiff_t(bottoms.size() / 2), bottoms.end());
    return bottoms[bottoms.size() / 2];
}

bool small_letter(uint16_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 0xDF && c <= 0xFF && c != 0xF7) || (c >= 0x3B1 && c <= 0x3C9) ||
           (c >= 0x430 && c <= 0x45F);
}

// The first line of the zone (at or before `at`) that stands beside the capital: its letters
// start right of it and its baseline falls below the capital's top, or, just above that top, they
// start where the lines beside it start (a capital set down to the first line's baseline still
// begins it).
size_t first_line_beside(const LineList& lines, const BlobList& blobs, const std::vector<int>& zone, size_t at,
                         const vek_rect& cap, int indent)
{
    size_t first = at;
    while (first > 0) {
        const std::vector<int> chain = line_chain(lines, blobs, zone[first - 1]);
        if (chain.empty())
            break;
        const vek_rect& lead = blobs[chain.front()].rect;
        const int base = middle_bottom(blobs, chain), height = base - lead.y0;
        const bool over = base > cap.y0 && lead.y0 < cap.y1;
        const bool aligned = std::abs(lead.x0 - indent) <= height / 4 && base <= cap.y0 && cap.y0 - base < height;
        if (lead.x0 < cap.x1 || !(over || aligned))
            break;
        --first;
    }
    return first;
}

// The capital runs on into the first word of its line when that word starts with a small letter
// where the lines below it beside the capital start (a capital that is a word of its own has a
// word space after it: "A  long").
bool runs_on(const BlobList& blobs, const std::vector<int>& head, const std::vector<int>& below, const vek_rect& cap)
{
    if (head.empty() || !small_letter(blobs[head.front()].alternatives[0]))
        return false;
    const int x = blobs[head.front()].rect.x0;
    int indent = x;
    if (!below.empty() && blobs[below.front()].rect.x0 >= cap.x1)
        indent = blobs[below.front()].rect.x0;
    const int gap = indent - cap.x1;
    const int height = blobs[head.front()].rect.y1 - blobs[head.front()].rect.y0;
    return x - indent <= std::min(gap / 2, height / 4);
}

} // namespace

// A drop capital spans two or more lines of its zone; the line building gives it to the line its
// middle meets (often the second), yet it begins the first line beside it ("D|en NAMEn"), and
// starts that line's first word when the word runs on from it.
void vek_sg_seat_drop_capitals(ZoneList& zones, LineList& lines, BlobList& blobs)
{
    for (int z : sg::members(zones)) {
        if (zones[z].type != ZONE_TEXT)
            continue;
        const std::vector<int> zone = sg::lines_of_zone(zones[z], nullptr, lines);
        for (size_t i = 0; i < zone.size(); ++i) {
            const std::vector<int> chain = line_chain(lines, blobs, zone[i]);
            if (chain.size() < 2 || !(blobs[chain.front()].style & BLOB_DROPCAP))
                continue;
            const int c = chain.front();
            const vek_rect cap = blobs[c].rect;
            const size_t first = first_line_beside(lines, blobs, zone, i, cap, blobs[chain[1]].rect.x0);
            const int F = zone[first];
            std::vector<int> head = chain;
            head.erase(head.begin());
            if (first != i) {
                line& from = lines[zone[i]];
                from.leftmost_word() = chain[1];
                blobs[chain[1]].word_mark = MARK_START;
                from.rect.x0 = blobs[chain[1]].rect.x0;
                from.rect.y0 = from.rect.y1 = blobs[chain[1]].rect.y0;
                for (size_t k = 1; k < chain.size(); ++k)
                    from.rect.y0 = std::min(from.rect.y0, blobs[chain[k]].rect.y0),
                    from.rect.y1 = std::max(from.rect.y1, blobs[chain[k]].rect.y1);
                head = line_chain(lines, blobs, F);
                blobs[c].right_in_word = head.front();
                blobs[c].line = F;
                line& to = lines[F];
                to.leftmost_word() = c;
                to.rect = {std::min(to.rect.x0, cap.x0), to.rect.x1, std::min(to.rect.y0, cap.y0),
                           std::max(to.rect.y1, cap.y1)};
            }
            const std::vector<int> below = first + 1 < zone.size() ? line_chain(lines, blobs, zone[first + 1]) : std::vector<int>{};
            if (runs_on(blobs, head, below, cap))
                blobs[head.front()].word_mark = MARK_CONTINUE;
        }
    }
}

namespace {

int rebuild_words(const VekError* e, LineList& lines, WordList& words, BlobList& blobs)
{
    for (int l : sg::members(lines)) {
        line& L = lines[l];
        if (L.nb_items <= 0)
            continue;
        const std::vector<int> chain = sg::word_blobs(blobs, L.leftmost_word());
        L.leftmost_word() = -1;
        L.nb_items = 0;
        if (chain.empty())
            continue;
        blobs[chain.front()].word_mark = MARK_START;
        int current = -1, previous_blob = -1, previous_word = -1;
        for (int b : chain) {
            sblob& B = blobs[b];
            if (B.word_mark == MARK_START) {
                const int w = words.insert(-2);
                if (w < 0)
                    return sg::no_memory(e, sg::CODE_NO_ELEMENT);
                word& W = words[w];
                W = word{};
                if (previous_word >= 0)
                    words[previous_word].right_in_line = w;
                if (L.leftmost_word() < 0)
                    L.leftmost_word() = w;
                L.rightmost_word() = w;
                ++L.nb_items;
                W.line = l, W.leftmost_blob = W.rightmost_blob = b, W.nb_blobs = 1, W.right_in_line = -1;
                W.rect = B.rect, W.hyperlink = 0, W.lexicon = B.lexicon ? B.lexicon : 0, W.first_partab = -1;
                W.nb_partabs = 0;
                current = previous_word = w;
            } else if (B.word_mark == MARK_CONTINUE && current >= 0) {
                word& W = words[current];
                if (previous_blob >= 0)
                    blobs[previous_blob].right_in_word = b;
                ++W.nb_blobs;
                W.rightmost_blob = b;
                if (B.lexicon)
                    W.lexicon = B.lexicon;
                W.rect = {std::min(W.rect.x0, B.rect.x0), std::max(W.rect.x1, B.rect.x1),
                          std::min(W.rect.y0, B.rect.y0), std::max(W.rect.y1, B.rect.y1)};
            } else {
                continue; // kept out of every word
            }
            B.word = current, B.right_in_word = -1;
            previous_blob = b;
        }
    }
    return 0;
}

void left_links(LineList& lines, WordList& words, BlobList& blobs)
{
    for (int l : sg::members(lines)) {
        int pw = -1;
        for (int w : sg::line_words(words, lines[l].leftmost_word())) {
            words[w].left_in_line = pw, pw = w;
            int pb = -1;
            for (int b : sg::word_blobs(blobs, words[w].leftmost_blob))
                blobs[b].left_in_word = pb, pb = b;
        }
        const std::vector<int> ws = sg::line_words(words, lines[l].leftmost_word());
        if (ws.size() == 1 && words[ws[0]].nb_blobs == 1 && blobs.live(words[ws[0]].leftmost_blob))
            blobs[words[ws[0]].leftmost_blob].style &= uint16_t(~BLOB_DROPCAP);
    }
}

void lowercase_handprint(const stt_param* param, ZoneList& zones, CellList& cells, LineList& lines, WordList& words,
                         BlobList& blobs)
{
    const stt_segocr* c = param ? param->context : nullptr;
    if (!c || !c->classifier2 || !sg::handprint(c->text_type2))
        return;
    for (int z : sg::members(zones)) {
        if (!zones[z].handprint)
            continue;
        for (int l : sg::lines_of_zone(zones[z], &cells, lines))
            for (int w : sg::line_words(words, lines[l].leftmost_word()))
                for (int b : sg::word_blobs(blobs, words[w].leftmost_blob)) {
                    sblob& B = blobs[b];
                    B.style &= KEEP_STYLE_HANDPRINT;
                    for (int k = 0; k < BLOB_ALTERNATIVE_UNITS && B.alternatives[k]; ++k)
                        if (B.alternatives[k] >= 'A' && B.alternatives[k] <= 'Z')
                            B.alternatives[k] = uint16_t(B.alternatives[k] + ('a' - 'A'));
                }
    }
}

void reading_order(LineList& lines, WordList& words, BlobList& blobs)
{
    for (int l : sg::members(lines)) {
        line& L = lines[l];
        for (int w : sg::line_words(words, L.leftmost_word())) {
            for (int b : sg::word_blobs(blobs, words[w].leftmost_blob))
                blobs[b].word_mark = 0, blobs[b].next_in_word = blobs[b].right_in_word;
            words[w].first_blob = words[w].leftmost_blob;
            words[w].next_in_line = words[w].right_in_line;
        }
        L.first_word = L.leftmost_word();
    }
}

int count_leaders(const uint16_t* text, uint16_t leader, bool* only)
{
    int n = 0;
    while (n < BLOB_ALTERNATIVE_UNITS && text[n] == leader)
        ++n;
    *only = n >= BLOB_ALTERNATIVE_UNITS || text[n] == 0;
    return n;
}

} // namespace

void vek_sg_tab_leader(uint16_t leader, int, LineList& lines, BlobList& blobs)
{
    int R = -1, n = 0, px = 0;
    bool attached = false; // R continues the word before it
    const auto leads = [&]() { return n >= MIN_LEADERS && !(attached && n <= ELLIPSIS_MARKS); };
    // The run from R up to (not with) blob `end`, -1 for the line's end, joined to R's word.
    const auto join_ellipsis = [&](const std::vector<int>& chain, int end) {
        bool inside = false;
        for (int c : chain) {
            if (c == end)
                break;
            if (inside)
                blobs[c].word_mark = MARK_CONTINUE;
            inside = inside || c == R;
        }
    };
    for (int l : sg::members(lines)) {
        const std::vector<int> chain = sg::word_blobs(blobs, lines[l].leftmost_word());
        const int gap_limit = LEADER_GAPS * lines[l].break_value;
        const int space = middle_word_space(chain, blobs);
        const auto letter_gap = [&](int gap) {
            return space > 0 ? LETTER_GAP_DEN * gap < LETTER_GAP_NUM * space : gap <= lines[l].break_value;
        };
        for (size_t i = 0; i < chain.size(); ++i) {
            const int b = chain[i];
            sblob& B = blobs[b];
            bool only = false;
            if (R < 0) {
                n = count_leaders(B.alternatives, leader, &only);
                if (only)
                    R = b, attached = i > 0 && B.word_mark == MARK_CONTINUE && letter_gap(B.rect.x0 - px);
            } else if (B.rect.x0 - px > gap_limit) {
                R = -1;
            } else {
                n += count_leaders(B.alternatives, leader, &only);
                if (!only) {
                    if (leads()) {
                        bool inside = false;
                        for (int c : chain) {
                            if (c == R)
                                inside = true;
                            else if (c == b)
                                break;
                            else if (inside)
                                blobs[c].word_mark = MARK_CONTINUE;
                        }
                        blobs[R].word_mark = MARK_START, B.word_mark = MARK_START;
                    } else if (attached && n >= MIN_LEADERS) {
                        join_ellipsis(chain, b);
                    }
                    R = -1;
                }
            }
            px = B.rect.x1;
        }
        if (R >= 0 && leads()) {
            bool after = false;
            for (int c : chain) {
                if (c == R)
                    blobs[c].word_mark = MARK_START, after = true;
                else if (after)
                    blobs[c].word_mark = MARK_CONTINUE;
            }
        } else if (R >= 0 && attached && n >= MIN_LEADERS) {
            join_ellipsis(chain, -1);
        }
    }
}

int vek_sg_add_links(const VekError* e, stt_param* param, ZoneList* zones, CellList* cells, LineList* lines,
                     WordList* words, BlobList* blobs, int flag)
{
    if (!zones || !cells || !lines || !words || !blobs)
        return -1;
    drop_empty_lines(*zones, *cells, *lines);
    if (words->count > 0)
        flatten(*lines, *words, *blobs);
    for (uint16_t leader : LEADERS)
        vek_sg_tab_leader(leader, 0, *lines, *blobs);
    vek_sg_seat_drop_capitals(*zones, *lines, *blobs);
    if (rebuild_words(e, *lines, *words, *blobs) < 0)
        return -1;
    left_links(*lines, *words, *blobs);
    lowercase_handprint(param, *zones, *cells, *lines, *words, *blobs);
    if (lines->count > 0)
        reading_order(*lines, *words, *blobs);
    if (vek_sg_bidi(e, *zones, *cells, *lines, *words, *blobs, flag) < 0)
        return sg::fail(e, CODE_BIDI);
    return 0;
}

int vek_sg_read_nbr_alternatives(const VekError* e, stt_al* shapes, const BlobList& blobs, int b)
{
    const sblob* B = blobs.get(b);
    if (!B)
        return -1;
    if (B->shape != -1) {
        int n = 0;
        const auto f = vek_stages().alproaltn;
        return f && f(e, shapes, B->shape, &n) >= 0 ? n : -1;
    }
    if (B->nb_alternatives)
        return B->nb_alternatives;
    return B->alternatives[0] ? 1 : 0;
}

int vek_sg_read_alternative(const VekError* e, stt_al* shapes, const BlobList& blobs, int b, int n, uint16_t* text,
                            uint8_t* weight)
{
    const sblob* B = blobs.get(b);
    if (!B || n < 0)
        return -1;
    if (B->shape != -1) {
        const auto f = vek_stages().alproalt;
        uint8_t w = 0;
        if (!f || f(e, shapes, B->shape, n, text, &w) < 0)
            return -1;
        if (weight)
            *weight = w;
        return 0;
    }
    const int count = vek_sg_read_nbr_alternatives(e, shapes, blobs, b);
    if (n >= count)
        return -1;
    int at = 0;
    for (int k = 0; k < n && at < BLOB_ALTERNATIVE_UNITS; ++k)
        at += sg::text_length(B->alternatives + at, BLOB_ALTERNATIVE_UNITS - at) + 1;
    if (at >= BLOB_ALTERNATIVE_UNITS)
        return -1;
    const int len = sg::text_length(B->alternatives + at, BLOB_ALTERNATIVE_UNITS - at);
    if (text) {
        std::copy(B->alternatives + at, B->alternatives + at + len, text);
        text[len] = 0;
    }
    if (weight)
        *weight = uint8_t(B->weight_ocr[n < BLOB_MAX_ALTERNATIVES ? n : 0]);
    return 0;
}

int vek_sg_ocr_zone_score(stt_param* param, const VekError* e, ZoneList& zones, int z, CellList& cells,
                          LineList& lines, WordList& words, BlobList& blobs, int* count, int* sum)
{
    *count = 0, *sum = 0;
    if (!zones.live(z))
        return 0;
    stt_al* shapes = param && param->context ? param->context->shapes : nullptr;
    for (int l : sg::lines_of_zone(zones[z], &cells, lines))
        for (int w : sg::line_words(words, lines[l].leftmost_word()))
            for (int b : sg::word_blobs(blobs, words[w].leftmost_blob)) {
                int weight = NO_WEIGHT;
                if (vek_sg_read_nbr_alternatives(e, shapes, blobs, b) > 0) {
                    uint8_t w8 = 0;
                    if (vek_sg_read_alternative(e, shapes, blobs, b, 0, nullptr, &w8) < 0)
                        return -1;
                    weight = w8;
                }
                ++*count, *sum += weight;
            }
    return 0;
}

int vek_sg_ocr_zone_clear(stt_param*, const VekError*, ZoneList& zones, int z, CellList& cells, SquareList& squares,
                          LineList& lines, WordList& words, BlobList& blobs)
{
    if (!zones.live(z))
        return 0;
    stt_zone& Z = zones[z];
    auto clear_lines = [&](int first) {
        for (int l : sg::zone_lines(lines, first)) {
            for (int w : sg::line_words(words, lines[l].leftmost_word())) {
                for (int b : sg::word_blobs(blobs, words[w].leftmost_blob))
                    blobs.remove(b);
                words.remove(w);
            }
            lines.remove(l);
        }
    };
    if (Z.type == ZONE_TEXT) {
        clear_lines(Z.first_child);
    } else if (Z.type == ZONE_TABLE) {
        for (int c : sg::chain(cells, Z.first_child, [](const cell& k) { return k.right_in_zone; })) {
            clear_lines(cells[c].first_line);
            cells.remove(c);
        }
        for (int q : sg::chain(squares, Z.first_square, [](const square& s) { return s.next_in_zone; }))
            squares.remove(q);
        Z.first_square = -1;
    }
    Z.first_child = -1;
    Z.nb_lines = 0;
    return 0;
}

int vek_sg_ocr_clear_bad_zones(const VekError* e, stt_param* param, int threshold, ZoneList& zones, CellList& cells,
                               SquareList& squares, LineList& lines, WordList& words, BlobList& blobs)
{
    for (int z : sg::members(zones)) {
        if (zones[z].type != ZONE_TEXT && zones[z].type != ZONE_TABLE)
            continue;
        int count = 0, sum = 0;
        if (vek_sg_ocr_zone_score(param, e, zones, z, cells, lines, words, blobs, &count, &sum) < 0)
            return -1;
        if (long(count) * threshold < sum)
            vek_sg_ocr_zone_clear(param, e, zones, z, cells, squares, lines, words, blobs);
    }
    return 0;
}
