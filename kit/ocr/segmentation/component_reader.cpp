// The least form of the classifier's line reader: pieces of ink found by run labelling
// (8-connected), stacked pieces joined into characters, reported left to right, each with the
// reading of the isolated-character classifier when the line context has classifier tables.
#include "sg_blocks.h"

#include "sg_base.h"

#include <numeric>

namespace {

constexpr int HALF = 2;
// The line reader's noise test: a piece of at most `noise_limit(H)` ink pixels is a speck.
constexpr int NOISE_MIN_LIMIT = 4, NOISE_MAX_LIMIT = 8, NOISE_HEIGHT_MARGIN = 8;
constexpr int READINGS = 4; // readings asked of the isolated-character classifier

struct Piece {
    int x0, x1, y0, y1, pixels;
};

int find(std::vector<int>& parent, int i)
{
    while (parent[size_t(i)] != i)
        i = parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
    return i;
}

// The classifier's row layout: 32-bit little-endian words, the last word leftmost, each word's
// leftmost pixel in bit 31.
bool ink(const uint8_t* row, int words, int x)
{
    const int word = words - 1 - x / 32, bit = 31 - x % 32;
    const uint32_t v = uint32_t(row[4 * word]) | uint32_t(row[4 * word + 1]) << 8 | uint32_t(row[4 * word + 2]) << 16 |
                       uint32_t(row[4 * word + 3]) << 24;
    return (v >> bit) & 1;
}

std::vector<Piece> label(const uint8_t* bitmap, int rows, int words, int x0, int x1)
{
    struct Run {
        int y, a, b, id;
    };
    std::vector<Run> runs;
    std::vector<int> parent;
    size_t previous_begin = 0, previous_end = 0;
    for (int y = 0; y < rows; ++y) {
        const uint8_t* row = bitmap + size_t(y) * 4 * words;
        const size_t begin = runs.size();
        for (int x = x0; x < x1;) {
            if (!ink(row, words, x)) {
                ++x;
                continue;
            }
            const int a = x;
            while (x < x1 && ink(row, words, x))
                ++x;
            const int id = int(parent.size());
            parent.push_back(id);
            runs.push_back({y, a, x, id});
        }
        // Runs of the row above that meet a run (corners count) join its piece.
        size_t p = previous_begin;
        for (size_t r = begin; r < runs.size(); ++r) {
            while (p < previous_end && runs[p].b < runs[r].a)
                ++p;
            for (size_t q = p; q < previous_end && runs[q].a <= runs[r].b; ++q) {
                const int u = find(parent, runs[q].id), v = find(parent, runs[r].id);
                if (u != v)
                    parent[size_t(std::max(u, v))] = std::min(u, v);
            }
        }
        previous_begin = begin, previous_end = runs.size();
    }
    std::vector<int> slot(parent.size(), -1);
    std::vector<Piece> pieces;
    for (const Run& r : runs) {
        const int root = find(parent, r.id);
        if (slot[size_t(root)] < 0) {
            slot[size_t(root)] = int(pieces.size());
            pieces.push_back({r.a, r.b, r.y, r.y + 1, 0});
        }
        Piece& P = pieces[size_t(slot[size_t(root)])];
        P.x0 = std::min(P.x0, r.a), P.x1 = std::max(P.x1, r.b), P.y0 = std::min(P.y0, r.y);
        P.y1 = std::max(P.y1, r.y + 1), P.pixels += r.b - r.a;
    }
    return pieces;
}

// Two pieces are one character when one stands over the other: they share most of the narrower
// one's columns and hardly any rows.
bool stacked(const Piece& a, const Piece& b)
{
    const int shared_columns = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
    const int narrower = std::min(a.x1 - a.x0, b.x1 - b.x0);
    const int shared_rows = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
    const int lower = std::min(a.y1 - a.y0, b.y1 - b.y0);
    return HALF * shared_columns >= narrower && narrower > 0 && HALF * std::max(0, shared_rows) < lower;
}

void join_stacked(std::vector<Piece>& pieces)
{
    bool joined = true;
    for (size_t round = 0; joined && round < pieces.size(); ++round) {
        joined = false;
        for (size_t i = 0; i < pieces.size(); ++i)
            for (size_t j = i + 1; j < pieces.size(); ++j) {
                if (!stacked(pieces[i], pieces[j]))
                    continue;
                Piece& a = pieces[i];
                const Piece& b = pieces[j];
                a.x0 = std::min(a.x0, b.x0), a.x1 = std::max(a.x1, b.x1), a.y0 = std::min(a.y0, b.y0);
                a.y1 = std::max(a.y1, b.y1), a.pixels += b.pixels;
                pieces.erase(pieces.begin() + ptrdiff_t(j));
                joined = true;
                --j;
            }
    }
}

// The limit of ink pixels below which a piece of a line of height H is noise:
// min(max(4, (H - 8) / 2), 8) - 1, so 3 to 7 pixels.
int noise_limit(int H)
{
    return std::min(std::max(NOISE_MIN_LIMIT, (H - NOISE_HEIGHT_MARGIN) / 2), NOISE_MAX_LIMIT) - 1;
}

// A connected piece has no blank rows, so the noise test of its bitmap is its ink count against
// the limit. Specks are dropped before stacked pieces are joined: a speck over a letter is noise
// above the letter, not part of it; the gap it stood in goes to the next character.
void drop_noise(std::vector<Piece>& pieces, int H)
{
    const int limit = noise_limit(H);
    pieces.erase(std::remove_if(pieces.begin(), pieces.end(), [limit](const Piece& p) { return p.pixels <= limit; }),
                 pieces.end());
}

// The piece's box as the isolated-character classifier takes a bitmap: rows of whole bytes,
// most significant bit leftmost, each row's bytes in reverse order; its best reading, or 0.
uint16_t classify(const VekError* e, stt_segocr* settings, const uint8_t* bitmap, int words, const Piece& p)
{
    const auto read = vek_stages().aloneocr;
    if (!read || !settings || !settings->classifier)
        return 0;
    const int width = (p.x1 - p.x0 + 7) / 8 * 8, rows = p.y1 - p.y0, bpr = width / 8;
    std::vector<uint8_t> bits(size_t(bpr) * size_t(rows), 0);
    for (int y = 0; y < rows; ++y) {
        const uint8_t* row = bitmap + size_t(p.y0 + y) * 4 * size_t(words);
        uint8_t* out = bits.data() + size_t(y) * size_t(bpr);
        for (int x = p.x0; x < p.x1; ++x)
            if (ink(row, words, x))
                out[(x - p.x0) / 8] |= uint8_t(0x80 >> ((x - p.x0) % 8));
        std::reverse(out, out + bpr);
    }
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0, count = 0;
    uint16_t codes[READINGS] = {};
    uint8_t weights[READINGS] = {};
    if (read(e, settings, nullptr, bits.data(), rows, width, 0, &x0, &x1, &y0, &y1, READINGS, &count, codes,
             weights) != 0 || count <= 0)
        return 0;
    return codes[0];
}

} // namespace

int vek_al_segocr_components(const VekError* e, vek_al_callback_t callback, void* context, stt_segocr* settings,
                             boost::mutex*, boost::shared_mutex*, const uint8_t*, uint8_t* bitmap, int rows,
                             int words, int left, int width, int, stt_score* score)
{
    if (!callback || !bitmap || rows < 0 || words <= 0)
        return -1;
    const int x0 = std::clamp(left, 0, 32 * words), x1 = std::clamp(left + width, x0, 32 * words);
    std::vector<Piece> pieces = label(bitmap, rows, words, x0, x1);
    drop_noise(pieces, rows);
    join_stacked(pieces);
    std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
        return a.x0 != b.x0 ? a.x0 < b.x0 : a.y0 < b.y0;
    });
    int previous = x0;
    for (const Piece& p : pieces) {
        const uint16_t text[2] = {classify(e, settings, bitmap, words, p), 0};
        if (callback(context, p.x0, p.y0, p.x1, p.y1, -1, text[0] ? text : nullptr, p.x0 - previous, p.x0 - previous,
                     0, 0, 0) != 0)
            return -1;
        previous = p.x1;
        if (score)
            ++score->nb_chars;
    }
    return 0;
}
