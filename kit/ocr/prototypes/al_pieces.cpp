#include "al_pieces.h"

#include "al_filters.h"
#include "al_library.h"
#include "al_rows.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>

using namespace al;

namespace {

constexpr int MAX_ROWS = 512;
constexpr int RUN_STEP = 512;
constexpr int MAX_RUNS = 32766;
constexpr int MAX_CONNECTED = 32254;
constexpr int LARGEST_PIECE_WORDS = 2048;
// A period body is wider and taller than a speck of this side.
constexpr int SPECK_SIDE = 2;
// A period body's top lies more than 1/PERIOD_DROP_PARTS of the taller piece's height below its top.
constexpr int PERIOD_DROP_PARTS = 4;
// A lone pixel: a piece at most this many columns wide whose rows add up to fewer than
// LONE_PIXEL_EXTENT columns.
constexpr int LONE_PIXEL_WIDTH = 1, LONE_PIXEL_EXTENT = 2;
constexpr int CODE_POOL = 1537, CODE_RUNS = 1554, CODE_PIECES = 1555;

int16_t mid(int a, int b) { return int16_t((a + b) / 2); }
bool touch(const stt_alrun& a, int start, int end) { return a.start <= end && start <= a.end; }

// Grows the store by its step; false (count 0) when that passes the largest capacity.
bool grow(stt_alruninfos& store)
{
    if (store.count < store.capacity)
        return true;
    const int capacity = store.capacity + store.step;
    store.capacity = int16_t(std::min(capacity, int(INT16_MAX)));
    if (capacity > MAX_RUNS) {
        store.count = 0;
        return false;
    }
    store.runs.resize(size_t(capacity));
    return true;
}

// Appends a record to the row whose chain starts at first[row], in left-to-right order.
int append(stt_alruninfos& store, std::vector<int>& first, int row, int start, int end, int above)
{
    const int k = store.count++;
    store.runs[size_t(k)] = { int16_t(start), int16_t(end), -1, int16_t(above), -1 };
    // Insertion keeps the chain sorted by start.
    int prev = -1, at = first[size_t(row)];
    while (at >= 0 && store.runs[size_t(at)].start <= start) {
        prev = at;
        at = store.runs[size_t(at)].next;
    }
    store.runs[size_t(k)].next = int16_t(at);
    if (prev < 0)
        first[size_t(row)] = k;
    else
        store.runs[size_t(prev)].next = int16_t(k);
    return k;
}

// Joins piece `from` into `into`: in the rows where `from` holds black, `into`'s profiles take
// `pickLeft` and `pickRight` of the two; the box becomes the union.
template <class PickLeft, class PickRight>
void absorb(stt_alpiece& into, const stt_alpiece& from, PickLeft pickLeft, PickRight pickRight)
{
    for (size_t r = 0; r < into.ink.size(); ++r) {
        if (!from.ink[r])
            continue;
        if (into.ink[r]) {
            into.left_profile[r] = pickLeft(into.left_profile[r], from.left_profile[r]);
            into.right_profile[r] = pickRight(into.right_profile[r], from.right_profile[r]);
        } else {
            into.left_profile[r] = from.left_profile[r];
            into.right_profile[r] = from.right_profile[r];
        }
        into.ink[r] = 1;
    }
    into.left = std::min(into.left, from.left), into.right = std::max(into.right, from.right);
    into.top = std::min(into.top, from.top), into.bottom = std::max(into.bottom, from.bottom);
}

// Joins the pieces after p up to `last` into p: p takes the right profile of the last piece in
// the rows where that piece holds black, and its right column.
void joinRun(stt_alpieces& pieces, size_t p, size_t last)
{
    stt_alpiece& P = pieces[p];
    const stt_alpiece& L = pieces[last];
    for (size_t r = 0; r < P.ink.size(); ++r)
        if (L.ink[r]) {
            P.right_profile[r] = L.right_profile[r];
            if (!P.ink[r])
                P.left_profile[r] = L.left_profile[r];
            P.ink[r] = 1;
        }
    for (size_t q = p + 1; q <= last; ++q)
        P.top = std::min(P.top, pieces[q].top), P.bottom = std::max(P.bottom, pieces[q].bottom);
    P.right = L.right;
    pieces.erase(pieces.begin() + ptrdiff_t(p + 1), pieces.begin() + ptrdiff_t(last + 1));
}

void distances(stt_alpieces& pieces, int rows)
{
    for (size_t i = 0; i < pieces.size(); ++i) {
        stt_alpiece& B = pieces[i];
        if (i == 0) {
            B.distance = B.gap = 0;
            continue;
        }
        const stt_alpiece& A = pieces[i - 1];
        int d = 0, g = 0;
        vek_al_run_gap(rows, std::max(A.top, B.top), std::min(A.bottom, B.bottom), A.right, A.right_profile.data(),
                       A.left, B.left_profile.data(), &d, &g);
        B.distance = int16_t(d), B.gap = int16_t(g);
    }
}

// The records of a row's chain, left to right.
std::vector<int> chainOf(const stt_alruninfos& store, int head)
{
    std::vector<int> chain;
    for (int k = head; k >= 0; k = store.runs[size_t(k)].next)
        chain.push_back(k);
    return chain;
}

// Links each run of the row starting at `head` to the first run above it touches (in mode
// AL_PIECES_WIDTH widening it to every run it touches there); which runs above met one.
std::vector<uint8_t> linkToRowAbove(int mode, stt_alruninfos& store, int head, const std::vector<int>& above)
{
    std::vector<uint8_t> met(above.size(), 0);
    for (int b = head; b >= 0; b = store.runs[size_t(b)].next) {
        stt_alrun& B = store.runs[size_t(b)];
        const int start = B.start, end = B.end;
        for (size_t i = 0; i < above.size(); ++i) {
            const stt_alrun& A = store.runs[size_t(above[i])];
            if (!touch(A, start, end))
                continue;
            met[i] = 1;
            if (B.above < 0)
                B.above = int16_t(above[i]);
            if (mode == AL_PIECES_WIDTH)
                B.start = std::min(B.start, A.start), B.end = std::max(B.end, A.end);
        }
    }
    return met;
}

// Carries the runs above that met nothing into row r as continuation records; false when the
// store is full.
bool carryUnmet(int mode, int r, const std::vector<int>& above, const std::vector<uint8_t>& met,
                std::vector<int>& first, stt_alruninfos& store, std::vector<uint8_t>& continued)
{
    for (size_t i = 0; i < above.size(); ++i) {
        if (met[i])
            continue;
        if (store.count >= MAX_CONNECTED)
            return false;
        if (store.count >= store.capacity && !grow(store))
            return false;
        const stt_alrun A = store.runs[size_t(above[i])];
        const int s = mode == AL_PIECES_MIDDLE ? mid(A.start, A.end) : A.start;
        const int e = mode == AL_PIECES_MIDDLE ? mid(A.start, A.end) : A.end;
        append(store, first, r, s, e, above[i]);
        continued.push_back(1);
    }
    return true;
}

// Rows connected from the top: a run of the row above that meets nothing in this row is carried
// down, so that every chain reaches the last row. False when the store is full: then the line
// has no pieces.
bool carryRunsDown(int mode, int rows, std::vector<int>& first, stt_alruninfos& store, std::vector<uint8_t>& continued)
{
    for (int r = 1; r < rows; ++r) {
        const std::vector<int> above = chainOf(store, first[size_t(r - 1)]);
        const std::vector<uint8_t> met = linkToRowAbove(mode, store, first[size_t(r)], above);
        if (!carryUnmet(mode, r, above, met, first, store, continued))
            return false;
    }
    return true;
}

// A piece being built from the last row up: its extent in every row it reaches, and the rows
// where that extent holds a run rather than only continuations.
struct Building {
    std::vector<int16_t> lo, hi;
    std::vector<uint8_t> has, ink;
};

// One piece for every record of the last row.
std::vector<Building> seedPieces(int rows, const std::vector<int>& first, const stt_alruninfos& store,
                                 const std::vector<uint8_t>& continued)
{
    std::vector<Building> built;
    const size_t last = size_t(rows - 1);
    for (int b = first[last]; b >= 0; b = store.runs[size_t(b)].next) {
        Building p;
        p.lo.assign(size_t(rows), 0), p.hi.assign(size_t(rows), 0), p.has.assign(size_t(rows), 0);
        p.ink.assign(size_t(rows), 0);
        p.lo[last] = store.runs[size_t(b)].start, p.hi[last] = store.runs[size_t(b)].end;
        p.has[last] = 1;
        p.ink[last] = !continued[size_t(b)];
        built.push_back(std::move(p));
    }
    return built;
}

// The records of a row that meet a piece's extent below join it, fused into one extent a row; a
// record meeting two pieces goes to the left one.
void growPiecesUp(int rows, const std::vector<int>& first, const stt_alruninfos& store,
                  const std::vector<uint8_t>& continued, std::vector<Building>& built)
{
    for (int r = rows - 2; r >= 0; --r)
        for (int a = first[size_t(r)]; a >= 0; a = store.runs[size_t(a)].next) {
            const stt_alrun& A = store.runs[size_t(a)];
            for (Building& p : built) {
                if (!p.has[size_t(r + 1)] || !(A.start <= p.hi[size_t(r + 1)] && p.lo[size_t(r + 1)] <= A.end))
                    continue;
                if (p.has[size_t(r)])
                    p.lo[size_t(r)] = std::min(p.lo[size_t(r)], A.start),
                    p.hi[size_t(r)] = std::max(p.hi[size_t(r)], A.end);
                else
                    p.lo[size_t(r)] = A.start, p.hi[size_t(r)] = A.end, p.has[size_t(r)] = 1;
                p.ink[size_t(r)] = p.ink[size_t(r)] || !continued[size_t(a)];
                break;
            }
        }
}

// The piece of a built one: its box from the first row it reaches to the last holding a run,
// its profiles the extents, the middle of its columns in rows it does not reach. False for a
// piece of continuations only.
bool finishPiece(int rows, const Building& b, stt_alpiece& p)
{
    int top = -1, last = -1, left = INT16_MAX, right = INT16_MIN;
    for (int r = 0; r < rows; ++r) {
        if (!b.has[size_t(r)])
            continue;
        if (top < 0)
            top = r;
        if (b.ink[size_t(r)])
            last = r;
        left = std::min<int>(left, b.lo[size_t(r)]), right = std::max<int>(right, b.hi[size_t(r)]);
    }
    if (top < 0 || last < 0)
        return false;
    p.left = int16_t(left), p.right = int16_t(right), p.top = int16_t(top), p.bottom = int16_t(last + 1);
    p.left_profile.assign(size_t(rows), mid(left, right));
    p.right_profile.assign(size_t(rows), mid(left, right));
    p.ink = b.ink;
    for (int r = top; r < rows; ++r)
        if (b.has[size_t(r)])
            p.left_profile[size_t(r)] = b.lo[size_t(r)], p.right_profile[size_t(r)] = b.hi[size_t(r)];
    return true;
}

// Pieces from the last row up, appended left to right.
void buildPieces(int rows, const std::vector<int>& first, const stt_alruninfos& store,
                 const std::vector<uint8_t>& continued, stt_alpieces& pieces)
{
    std::vector<Building> built = seedPieces(rows, first, store, continued);
    growPiecesUp(rows, first, store, continued, built);
    for (const Building& b : built) {
        stt_alpiece p;
        if (finishPiece(rows, b, p))
            pieces.push_back(std::move(p));
    }
}

// A body set low beside the taller piece P, right of P's right edge in every row it spans: big
// enough not to be a speck, its top below P's top by more than a quarter of P's height and above
// P's bottom.
bool setLowBeside(const stt_alpiece& P, const stt_alpiece& N)
{
    bool beside = P.top < N.top && N.top < P.bottom && N.right - N.left > SPECK_SIDE
        && P.bottom - P.top < PERIOD_DROP_PARTS * (N.top - P.top) && N.bottom - N.top > SPECK_SIDE
        && P.left + P.right < 2 * N.right;
    for (int r = N.top; beside && r < N.bottom; ++r)
        beside = N.left >= P.right_profile[size_t(r)];
    return beside;
}

// Overlap merge: a piece whose centre lies left of this one's right column joins it. A body set
// low beside this one marks its period point.
void mergeOverlaps(stt_alpieces& pieces)
{
    for (size_t i = 0; i + 1 < pieces.size();) {
        stt_alpiece& P = pieces[i];
        const stt_alpiece& N = pieces[i + 1];
        if (N.left + N.right >= 2 * P.right) {
            ++i;
            continue;
        }
        if (setLowBeside(P, N))
            P.period_x = N.left, P.period_y = N.top;
        absorb(P, N, [](int16_t a, int16_t b) { return std::min(a, b); }, [](int16_t, int16_t b) { return b; });
        pieces.erase(pieces.begin() + ptrdiff_t(i + 1));
    }
}

// Backward merge: a piece whose left column lies left of the centre of the one before takes it.
void mergeBackward(stt_alpieces& pieces)
{
    for (size_t i = pieces.size(); i-- > 1;) {
        while (i >= 1 && 2 * pieces[i].left < pieces[i - 1].left + pieces[i - 1].right) {
            absorb(pieces[i], pieces[i - 1], [](int16_t, int16_t b) { return b; },
                   [](int16_t a, int16_t b) { return std::max(a, b); });
            pieces.erase(pieces.begin() + ptrdiff_t(i - 1));
            --i;
        }
    }
}

// Too large to be a character, or a lone pixel.
bool notACharacter(const stt_alpiece& p, int rows)
{
    if (wordsOf(p.right - p.left) * (p.bottom - p.top) > LARGEST_PIECE_WORDS)
        return true;
    if (p.right - p.left > LONE_PIXEL_WIDTH)
        return false;
    int extent = 0;
    for (int r = 0; r < rows; ++r)
        extent += p.right_profile[size_t(r)] - p.left_profile[size_t(r)];
    return extent < LONE_PIXEL_EXTENT;
}

void dropNonCharacters(stt_alpieces& pieces, int rows)
{
    pieces.erase(std::remove_if(pieces.begin(), pieces.end(),
                                [rows](const stt_alpiece& p) { return notACharacter(p, rows); }),
                 pieces.end());
}

} // namespace

int vek_al_runs(const VekError* error, const uint32_t* line, int rows, int words, int firstColumn, int count,
                std::vector<int>& first, stt_alruninfos& store)
{
    std::vector<int> positions;
    try {
        positions.assign(size_t(count >= 8 ? count + 1 : 8), 0);
        first.assign(size_t(std::max(rows, 0)), -1);
    } catch (const std::bad_alloc&) {
        return no_memory(error);
    }
    for (int r = 0; r < rows; ++r) {
        // The row's highest-addressed byte holds its leftmost pixels.
        const auto* high = reinterpret_cast<const uint8_t*>(line + size_t(r) * size_t(words)) + 4 * words - 1;
        const int n = count > 0 ? alrunleni(high, firstColumn, count, positions.data()) : 0;
        int previous = -1;
        for (int k = 0; k + 1 < n; k += 2) {
            try {
                if (!grow(store))
                    return 0;
            } catch (const std::bad_alloc&) {
                return no_realloc(error);
            }
            const int at = store.count++;
            store.runs[size_t(at)] = { int16_t(positions[size_t(k)]), int16_t(positions[size_t(k + 1)]), -1, -1, -1 };
            if (previous < 0)
                first[size_t(r)] = at;
            else
                store.runs[size_t(previous)].next = int16_t(at);
            previous = at;
        }
    }
    return 0;
}

int vek_al_run_gap(int rows, int first, int end, int, const int16_t* rightProfile, int, const int16_t* leftProfile,
                   int* distance, int* gap)
{
    if (rows < 1)
        return -1;
    long sum = 0;
    int common = 0;
    for (int j = std::max(first, 0); j < std::min(end, rows); ++j, ++common)
        sum += leftProfile[j] - rightProfile[j];
    const int g = common > 0 ? int(sum / common) : 0;
    // The steps after which the two profiles meet, each growing a column sideways and a row up
    // and down a step.
    int d = INT32_MAX;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < rows; ++j)
            d = std::min(d, std::max(leftProfile[j] - rightProfile[i], std::abs(i - j)));
    d = std::max(d, 1);
    *distance = d;
    *gap = g != 0 ? g : d;
    return 0;
}

int vek_al_pieces(const VekError* error, int mode, const uint32_t* line, int rows, int words, int firstColumn,
                  int count, stt_alpieces& pieces)
{
    if (rows > MAX_ROWS || rows <= 0)
        return 0;
    stt_alruninfos store;
    std::vector<int> first;
    try {
        store.runs.resize(RUN_STEP);
        store.capacity = RUN_STEP;
        store.step = RUN_STEP;
    } catch (const std::bad_alloc&) {
        return no_memory(error);
    }
    if (vek_al_runs(error, line, rows, words, firstColumn, count, first, store) < 0)
        return fail(error, CODE_RUNS);
    if (store.count == 0)
        return 0;
    try {
        std::vector<uint8_t> continued(size_t(store.count), 0);
        if (!carryRunsDown(mode, rows, first, store, continued))
            return 0;
        buildPieces(rows, first, store, continued, pieces);
    } catch (const std::bad_alloc&) {
        return no_realloc(error);
    }
    mergeOverlaps(pieces);
    mergeBackward(pieces);
    dropNonCharacters(pieces, rows);
    distances(pieces, rows);
    return 0;
}

int vek_al_pieces_merge(stt_alpieces& pieces, int, int passes, int largestGap)
{
    for (int j = 1; j <= passes; ++j)
        for (size_t p = 0; p + 1 < pieces.size(); ++p) {
            size_t last = p;
            while (last + 1 < pieces.size() && pieces[last + 1].left - pieces[last].right <= largestGap
                   && 4 * j >= 3 * (pieces[last + 1].right - pieces[p].left))
                ++last;
            if (last > p)
                joinRun(pieces, p, last);
        }
    return 0;
}

int vek_al_pieces_merge2(stt_alpieces& pieces, int, int passes, int heightFactor, int widthFactor)
{
    for (int j = 0; j <= passes; ++j)
        for (size_t q = 0; q + 1 < pieces.size(); ++q) {
            if (pieces[q + 1].left - pieces[q].right > j)
                continue;
            size_t last = q, p = q + 1;
            int D = std::min(pieces[q].top, pieces[p].top), E = std::max(pieces[q].bottom, pieces[p].bottom);
            while ((E - D) * heightFactor >= (pieces[p].right - pieces[q].left) * widthFactor) {
                last = p;
                if (p + 1 >= pieces.size() || pieces[p + 1].left - pieces[p].right > j)
                    break;
                ++p;
                D = std::min<int>(D, pieces[p].top), E = std::max<int>(E, pieces[p].bottom);
            }
            if (last > q)
                joinRun(pieces, q, last);
        }
    return 0;
}

int vek_al_period(const VekError* error, const uint32_t* bitmap, int rows, int width, int* x, int* y)
{
    *x = *y = 0;
    const int words = wordsOf(width);
    std::vector<uint32_t> line;
    stt_alpieces pieces;
    try {
        line.assign(bitmap, bitmap + size_t(std::max(rows, 0)) * size_t(words));
        pieces.reserve(8);
    } catch (const std::bad_alloc&) {
        return no_memory(error, CODE_POOL);
    }
    // The classifier layout's words of a row in the line layout's order.
    for (int r = 0; r < rows; ++r)
        std::reverse(line.begin() + ptrdiff_t(size_t(r) * size_t(words)),
                     line.begin() + ptrdiff_t(size_t(r + 1) * size_t(words)));
    if (vek_al_pieces(error, AL_PIECES_MIDDLE, line.data(), rows, words, 0, width, pieces) < 0)
        return fail(error, CODE_PIECES);
    if (pieces.size() == 1)
        *x = pieces[0].period_x, *y = pieces[0].period_y;
    return 0;
}
