// Collecting character candidates by sliding the reader's prototypes over the field, and
// turning the pool of candidates into the cells of a line, or into one cell for a gap.
#include "fixedpitch.h"
#include "nn_dictionary.h"
#include "zuk_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace zuk;

namespace
{

constexpr int SECOND_TOLERANCE = 24;
constexpr int THIN_MARK = 1, WIDE_MARK = 16;
constexpr int ROW_WINDOW = 5, UMLAUT_ROW_WINDOW = 10;
constexpr int EMPTY_CELL_MARGIN = 4;
constexpr int PENALTY_BAR = 32, PENALTY_CORNER = 16, PENALTY_CORNER_DOUBT = 32;
constexpr int CORNER_NARROW = 19, CORNER_MISMATCH = 4;
constexpr int CONFUSION_MISMATCH = 4, CONFUSION_SCORE = 8, CONFUSION_SHIFT = 2;
constexpr int NO_CANDIDATE_COST = 511;
constexpr int UMLAUT_BASE_SCORE = 254;
constexpr int RECOGNITION_ALTERNATIVES = 8;

bool in(uint16_t code, const char16_t* set)
{
    for (const char16_t* p = set; *p; ++p)
        if (*p == code)
            return true;
    return false;
}

bool isBarLike(uint16_t code) { return code == u'1' || code == u'I' || code == u'l'; }
bool isCorner(uint16_t code) { return code == u'J' || code == u'L' || code == u'T'; }

struct Prototype {
    uint16_t code;
    int height, width;
    std::vector<int> order; // offsets of the black pixels in the window, in testing order
};

// The black pixels of a prototype, spread so that a bad position fails after few of them.
bool prototypeOffsets(const stt_dico_find* find, int n, int windowWidth, Prototype& p)
{
    const uint8_t* bitmap;
    vek_zuk_proto(find, n, &p.code, &bitmap, &p.height, &p.width);
    const int rowBytes = (p.width + 7) / 8;
    std::vector<int> offsets;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if ((bitmap[y * rowBytes + x / 8] >> (7 - x % 8)) & 1)
                offsets.push_back(y * windowWidth + x);
    if (offsets.size() > size_t(MAX_PROTOTYPE_PIXELS))
        return false;
    const size_t t = offsets.size();
    const size_t s = size_t(std::sqrt(double(t)));
    p.order.clear();
    for (size_t start = 0; start < std::max<size_t>(s, 1); ++start)
        for (size_t i = start; i < t; i += std::max<size_t>(s, 1))
            p.order.push_back(offsets[i]);
    return true;
}

// Sum of a map under the prototype's pixels, abandoned once above `limit`; sets `stopped`.
int mismatch(const uint8_t* map, int base, const std::vector<int>& order, int limit, bool& stopped)
{
    int sum = 0;
    stopped = false;
    for (int o : order) {
        sum += map[base + o];
        if (sum > limit) {
            stopped = true;
            return sum;
        }
    }
    return sum;
}

} // namespace

int vek_zuk_find(const VekError* error, const stt_dico_find* find, const uint8_t* table, int tolerance, int xStart,
    int xEnd, int yStart, int yEnd, const uint8_t* D, const uint8_t* L, int bpr, stt_lobjects* pool)
{
    const int W = xEnd - xStart, H = yEnd - yStart;
    const int64_t cells = int64_t(W) * H;
    HookBuffer dBuffer(cells), lBuffer(cells);
    if (cells <= 0 || !dBuffer || !lBuffer) {
        noMemory(error, MSG_BUFFER);
        return -1;
    }
    uint8_t* dmap = dBuffer.get();
    uint8_t* lmap = lBuffer.get();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            dmap[y * W + x] = !bit(D, bpr, xStart + x, yStart + y);
            lmap[y * W + x] = !bit(L, bpr, xStart + x, yStart + y);
        }
    int count = 0;
    vek_zuk_nb_pro(find, &count);
    Prototype p;
    for (int n = 0; n < count; ++n) {
        if (!prototypeOffsets(find, n, W, p) || !flagged(table, p.code) || p.height >= H || p.width >= W)
            continue;
        const bool secondAlways = p.code == u'1';
        const bool secondThin = in(p.code, u"-.IJLTl\u0001");
        const bool mustFitL = p.code == u'-' || p.code == u'.' || p.code == BAR;
        for (int top = 0; top < H - p.height; ++top)
            for (int left = 0; left < W - p.width; ++left) {
                const int base = top * W + left;
                bool stopped;
                const int m1 = mismatch(dmap, base, p.order, tolerance, stopped);
                if (stopped)
                    continue;
                int m2 = 0;
                if (secondAlways) {
                    m2 = mismatch(lmap, base, p.order, tolerance + SECOND_TOLERANCE, stopped);
                    if (m2 > tolerance + SECOND_TOLERANCE)
                        continue;
                } else if (secondThin) {
                    m2 = mismatch(lmap, base, p.order, tolerance + SECOND_TOLERANCE, stopped);
                    if (m2 > tolerance && (stopped || mustFitL))
                        continue;
                }
                if (vek_nb_objects(pool) > CANDIDATE_LIMIT - 1)
                    return 1;
                if (appendCandidate(
                        pool, left, left + p.width, top, top + p.height, REJECTED, p.code, ORIGIN_TEMPLATE, m1, m2)
                    < 0) {
                    noMemory(error, MSG_ELEMENT);
                    report(error, CODE_POOL_GROW);
                    return -1;
                }
            }
    }
    for (int i = pool->first; i >= 0; i = nextOf(pool, i)) {
        stt_tcand& c = candidate(pool, i);
        c.x1 = int16_t(c.x1 + xStart), c.x2 = int16_t(c.x2 + xStart);
        c.y1 = int16_t(c.y1 + yStart), c.y2 = int16_t(c.y2 + yStart);
        c.min_x1 = c.max_x1 = c.x1, c.min_x2 = c.max_x2 = c.x2;
        c.min_y1 = c.max_y1 = c.top = c.y1, c.min_y2 = c.max_y2 = c.y2;
    }
    return 0;
}

int vek_zuk_chars_sort_x(const VekError* error, stt_lobjects* pool)
{
    if (vek_nb_objects(pool) <= 0)
        return 0;
    std::vector<std::pair<int, int>> order;
    try {
        for (int i = pool->first; i >= 0; i = nextOf(pool, i))
            order.emplace_back(candidate(pool, i).x1, i);
    } catch (const std::bad_alloc&) {
        noMemory(error, MSG_BUFFER);
        return -1;
    }
    std::sort(order.begin(), order.end());
    vek_free_objects(pool);
    for (const auto& [x, i] : order)
        vek_set_object(pool, i);
    return 0;
}

namespace
{

// Clusters of template candidates of one code whose corners lie within a pixel of each other
// become one candidate at the middle of their ranges.
void mergeTemplates(stt_lobjects* pool, bool keepLowerMismatch)
{
    for (int i = pool->first; i >= 0; i = nextOf(pool, i)) {
        stt_tcand& c = candidate(pool, i);
        if (c.score != REJECTED)
            continue;
        for (bool absorbed = true; absorbed;) {
            absorbed = false;
            for (int j = nextOf(pool, i); j >= 0;) {
                const int next = nextOf(pool, j);
                const stt_tcand& o = candidate(pool, j);
                if (o.score == REJECTED && o.code == c.code && o.x1 >= c.min_x1 - 1 && o.x1 <= c.max_x1 + 1
                    && o.y1 >= c.min_y1 - 1 && o.y1 <= c.max_y1 + 1) {
                    c.min_x1 = std::min(c.min_x1, o.min_x1), c.max_x1 = std::max(c.max_x1, o.max_x1);
                    c.min_y1 = std::min(c.min_y1, o.min_y1), c.max_y1 = std::max(c.max_y1, o.max_y1);
                    c.min_x2 = std::min(c.min_x2, o.min_x2), c.max_x2 = std::max(c.max_x2, o.max_x2);
                    c.min_y2 = std::min(c.min_y2, o.min_y2), c.max_y2 = std::max(c.max_y2, o.max_y2);
                    if (keepLowerMismatch)
                        c.mismatch2 = std::min(c.mismatch2, o.mismatch2);
                    vek_free_object(pool, j);
                    absorbed = true;
                }
                j = next;
            }
        }
    }
    for (int i = pool->first; i >= 0; i = nextOf(pool, i)) {
        stt_tcand& c = candidate(pool, i);
        if (c.score != REJECTED)
            continue;
        c.x1 = int16_t((c.min_x1 + c.max_x1) / 2);
        c.y1 = int16_t((c.min_y1 + c.max_y1) / 2);
        c.x2 = int16_t((c.min_x2 + c.max_x2) / 2);
        c.y2 = int16_t((c.min_y2 + c.max_y2) / 2);
        c.origin = ORIGIN_TEMPLATE;
    }
}

// Each template candidate read again for its own code, in its box: its score, with a penalty for
// the thin letters that fit inside others.
bool recogniseTemplates(const VekError* error, stt_segocr* context, const uint8_t* G, int width, const uint8_t* A,
    const uint8_t* B, int bpr, stt_lobjects* pool, bool lineBuilding)
{
    for (int i = pool->first; i >= 0; i = nextOf(pool, i)) {
        stt_tcand& c = candidate(pool, i);
        if (c.origin == ORIGIN_BOX) {
            if (lineBuilding)
                c.y1 = c.top;
            continue;
        }
        const uint16_t codes[2] = { c.code, 0 };
        int x1, x2, y1, y2, count = 0;
        uint16_t out[RECOGNITION_ALTERNATIVES];
        uint8_t scores[RECOGNITION_ALTERNATIVES];
        if (vek_zuk_reco(error, context, codes, G, width, A, B, bpr, c.x1, c.x2, c.y1, c.y2, &x1, &x2, &y1, &y2,
                RECOGNITION_ALTERNATIVES, &count, out, scores)
            < 0) {
            report(error, CODE_RECOGNITION);
            return false;
        }
        if (count <= 0 || out[0] != c.code) {
            c.score = REJECTED;
            continue;
        }
        c.x1 = int16_t(x1), c.x2 = int16_t(x2), c.y1 = int16_t(y1), c.y2 = int16_t(y2);
        int penalty = 0;
        if (isBarLike(c.code))
            penalty = PENALTY_BAR;
        else if (isCorner(c.code))
            penalty = lineBuilding && (c.mismatch2 > CORNER_MISMATCH || x2 - x1 <= CORNER_NARROW) ? PENALTY_CORNER_DOUBT
                                                                                                  : PENALTY_CORNER;
        c.score = int16_t(std::min(REJECTED, scores[0] + penalty));
    }
    return true;
}

// The row on which most candidates start: thin letters count little.
bool referenceRow(const VekError* error, stt_lobjects* pool, int height, int width, int& row)
{
    const int rows = 2 * height;
    HookBuffer mapBuffer(static_cast<int64_t>(rows) * width);
    if (rows <= 0 || width <= 0 || !mapBuffer) {
        noMemory(error, MSG_BUFFER);
        return false;
    }
    uint8_t* map = mapBuffer.get();
    for (int i = pool->first; i >= 0; i = nextOf(pool, i)) {
        const stt_tcand& c = candidate(pool, i);
        if (c.y1 < 0 || c.y1 >= rows)
            continue;
        const bool thin = in(c.code, u"1IJLTijlr");
        for (int x = std::max<int>(c.x1, 0); x < std::min<int>(c.x2, width); ++x) {
            uint8_t& m = map[size_t(c.y1) * size_t(width) + size_t(x)];
            if (thin && m == 0)
                m = THIN_MARK;
            else if (!thin && m <= WIDE_MARK - 1)
                m = WIDE_MARK;
        }
    }
    int64_t best = -1;
    for (int y = 0; y < rows; ++y) {
        int64_t sum = 0;
        for (int x = 0; x < width; ++x)
            sum += map[size_t(y) * size_t(width) + size_t(x)];
        if (sum > best)
            best = sum, row = y;
    }
    return true;
}

bool isUmlautCode(uint16_t c) { return c == 0xC4 || c == 0xD6 || c == 0xDC || c == 0xF6 || c == 0xFC; }

void setAlternative(stt_tchar& cell, int k, const stt_tcand& c)
{
    cell.alt[k] = stt_talt { c.code, c.score, c.mismatch2, c.x1, c.x2, c.y1, c.y2, c.origin };
}

int leadingValid(const stt_tchar& cell)
{
    int n = 0;
    while (n < MAX_ALTERNATIVES && cell.alt[n].score <= REJECTED - 1)
        ++n;
    return n;
}

// Hands each candidate of the pool that fits a cell to use, with that cell; the cells are walked
// from left to right along the candidates.
template <class Fits, class Use> void forEachFit(stt_lobjects* pool, stt_tchar* cells, int count, Fits fits, Use use)
{
    int cell = 0;
    for (int i = pool->first; i >= 0 && cell < count; i = nextOf(pool, i)) {
        const stt_tcand& c = candidate(pool, i);
        int j;
        if (fits(c, cell, j))
            use(c, cells[j]);
    }
}

// Alternatives 1..7: the cheapest candidate of each further code.
template <class Fits> void fillAlternatives(stt_lobjects* pool, stt_tchar* cells, int count, Fits fits)
{
    for (int k = 1; k < MAX_ALTERNATIVES; ++k)
        forEachFit(pool, cells, count, fits, [k](const stt_tcand& c, stt_tchar& t) {
            bool differs = true;
            for (int a = 0; a < k; ++a)
                differs = differs && t.alt[a].code != c.code;
            if (differs && cost(c.origin, c.score) < cost(t.alt[k].origin, t.alt[k].score))
                setAlternative(t, k, c);
        });
}

} // namespace

int vek_zuk_find_line1(const VekError* error, int height, int width, stt_lobjects* pool, stt_tchar** cellsOut,
    int* countOut, int* pitchOut)
{
    *cellsOut = nullptr;
    *countOut = 0;
    for (int i = pool->first; i >= 0;) {
        const int next = nextOf(pool, i);
        if (candidate(pool, i).score > REJECTED - 1)
            vek_free_object(pool, i);
        i = next;
    }
    std::vector<int> profile(size_t(std::max(width, 1)), 0), cuts(size_t(width / 23 + 3), 0);
    for (int i = pool->first; i >= 0; i = nextOf(pool, i)) {
        const stt_tcand& c = candidate(pool, i);
        for (int x = std::max<int>(c.x1, 0); x < std::min<int>(c.x2, width); ++x)
            profile[size_t(x)] += REJECTED - c.score;
    }
    int pitch = 0, cutCount = 0;
    if (vek_zuk_pitch_warp(error, width, profile.data(), nullptr, &pitch, &cutCount, cuts.data()) < 0) {
        report(error, CODE_PITCH);
        return -1;
    }
    *pitchOut = pitch;
    const int count = cutCount - 1;
    if (count <= 0)
        return 0;
    HookBuffer buffer(static_cast<int64_t>(count) * int64_t(sizeof(stt_tchar)));
    if (!buffer) {
        noMemory(error, MSG_BUFFER);
        return -1;
    }
    auto* cells = buffer.as<stt_tchar>();
    for (int j = 0; j < count; ++j) {
        new (&cells[j]) stt_tchar();
        cells[j].x1 = int16_t(j == 0 ? 0 : cuts[size_t(cutCount - 1 - j)]);
        cells[j].x2 = int16_t(cuts[size_t(cutCount - 2 - j)]);
        resetCell(cells[j], height);
    }
    const int quarter = pitch / 4;
    // The cell that may hold a candidate's centre t, walking the cells from left to right: false
    // when the centre lies past the last cell.
    auto advance = [&](const stt_tcand& c, int& cell, int& j, int& t) {
        t = (c.x1 + c.x2) / 2;
        while (cell < count && t >= cells[cell].x2)
            ++cell;
        j = cell;
        return cell < count;
    };
    auto firstFit = [&](const stt_tcand& c, int& cell, int& j) {
        int t;
        if (!advance(c, cell, j, t))
            return false;
        const stt_tchar& s = cells[cell];
        return (t >= s.x1 + quarter && t < s.x2 - quarter) || (c.x1 >= s.x1 && c.x2 <= s.x2);
    };
    auto secondFit = [&](const stt_tcand& c, int& cell, int& j) {
        int t;
        if (!advance(c, cell, j, t))
            return false;
        const stt_tchar& s = cells[cell];
        if (!(t + 1 >= s.x1 + quarter && t <= s.x2 - quarter))
            return false;
        if (cell > 0 && cells[cell - 1].alt[0].code != SPACE && c.x1 < cells[cell - 1].alt[0].x2)
            return false;
        const int rightLimit
            = cell + 1 < count && cells[cell + 1].alt[0].code != SPACE ? cells[cell + 1].alt[0].x1 : width;
        return c.x2 <= rightLimit;
    };
    auto firstPass = [&](auto& fits) {
        forEachFit(pool, cells, count, fits, [](const stt_tcand& c, stt_tchar& s) {
            if (cost(c.origin, c.score) < cost(s.alt[0].origin, s.alt[0].score)) {
                setAlternative(s, 0, c);
                solutionFromAlternative0(s);
            }
        });
    };
    firstPass(firstFit);
    firstPass(secondFit);
    fillAlternatives(pool, cells, count, firstFit);
    int kept = count;
    while (kept > 0 && cells[kept - 1].solution == SPACE)
        --kept;
    if (kept == 0)
        return 0;
    for (int j = 0; j < kept; ++j) {
        stt_tchar& s = cells[j];
        s.count = int16_t(leadingValid(s));
        if (s.alt[0].origin == ORIGIN_BOX) {
            const char16_t* bases = s.solution == 0xC4       ? u"A"
                : (s.solution == 0xD6 || s.solution == 0xF6) ? u"0Oo"
                : (s.solution == 0xDC || s.solution == 0xFC) ? u"Uu"
                                                             : u"";
            for (auto& a : s.alt)
                if (a.origin == ORIGIN_TEMPLATE && in(a.code, bases))
                    a.score = UMLAUT_BASE_SCORE;
        }
        for (int k = 1; k < MAX_ALTERNATIVES; ++k)
            s.alt[k].score = std::max(s.alt[k].score, s.alt[k - 1].score);
    }
    *countOut = kept;
    *cellsOut = reinterpret_cast<stt_tchar*>(buffer.release());
    return 0;
}

namespace
{

// Steps 9 to 11 of line building on the cells found.
void finishCells(stt_tchar* cells, int count, const uint8_t* A, const uint8_t* B, int height, int bpr)
{
    int firstChar = 0;
    while (firstChar < count && cells[firstChar].solution == SPACE)
        ++firstChar;
    for (int j = firstChar + 1; j < count; ++j)
        if (cells[j].solution == SPACE) {
            int k = j - 1;
            while (k >= 0 && cells[k].solution == SPACE)
                --k;
            cells[j].y1 = cells[k].y1, cells[j].y2 = cells[k].y2;
        }
    int lastChar = count - 1;
    while (lastChar >= 0 && cells[lastChar].solution == SPACE)
        --lastChar;
    for (int j = lastChar - 1; j >= 0; --j)
        if (cells[j].solution == SPACE) {
            int k = j + 1;
            while (k < count && cells[k].solution == SPACE)
                ++k;
            if (k < count) {
                cells[j].y1 = std::max(cells[j].y1, cells[k].y1);
                cells[j].y2 = std::min(cells[j].y2, cells[k].y2);
            }
        }
    for (int j = 0; j < count; ++j) {
        stt_tchar& s = cells[j];
        if (s.solution != SPACE)
            continue;
        const int x1 = s.x1 + EMPTY_CELL_MARGIN, x2 = s.x2 - EMPTY_CELL_MARGIN - 1;
        const int y1 = std::max(0, s.y1 + EMPTY_CELL_MARGIN), y2 = std::min(height - 1, s.y2 - EMPTY_CELL_MARGIN - 1);
        int ink = 0;
        for (int y = y1; y <= y2; ++y)
            for (int x = std::max(x1, 0); x <= x2 && x < 8 * bpr; ++x)
                ink += bit(A, bpr, x, y) && bit(B, bpr, x, y);
        s.ink = ink;
        s.y1 = int16_t(height);
        s.y2 = 0;
    }
    // A small glyph that fits inside a bigger one: the bigger wins when it is nearly as good.
    struct Confusion {
        uint16_t small, big;
        int dxLeft, dxRight, dyBottom;
    };
    static constexpr Confusion CONFUSIONS[] = {
        { u'3', u'8', 1, 0, 0 },
        { u'F', u'P', 0, 1, 0 },
        { u'F', u'E', 0, 0, 1 },
        { u'V', u'Y', 0, 0, 1 },
        { u'i', u'j', 1, 0, 1 },
        { u'v', u'y', 0, 0, 1 },
    };
    for (int j = 0; j < count; ++j) {
        stt_tchar& s = cells[j];
        if (s.count < 2)
            continue;
        const stt_talt &a0 = s.alt[0], &a1 = s.alt[1];
        for (const Confusion& c : CONFUSIONS) {
            if (s.solution != c.small || a1.code != c.big || a1.mismatch2 > CONFUSION_MISMATCH
                || a1.score >= a0.score + CONFUSION_SCORE)
                continue;
            if ((c.dxLeft && !(a1.x1 < a0.x1 - CONFUSION_SHIFT)) || (c.dxRight && !(a1.x2 > a0.x2 + CONFUSION_SHIFT))
                || (c.dyBottom && !(a1.y2 > a0.y2 + CONFUSION_SHIFT)))
                continue;
            // Code, second mismatch and box change places; both keep alternative 1's score.
            const stt_talt first = s.alt[0], second = s.alt[1];
            for (auto [to, from] : { std::pair { &s.alt[0], &second }, std::pair { &s.alt[1], &first } }) {
                to->code = from->code;
                to->mismatch2 = from->mismatch2;
                to->x1 = from->x1, to->x2 = from->x2, to->y1 = from->y1, to->y2 = from->y2;
            }
            s.alt[0].score = second.score;
            solutionFromAlternative0(s);
            break;
        }
    }
}

} // namespace

int vek_zuk_find_line(const VekError* error, int deskew, stt_segocr* context, const uint8_t* G, const uint8_t* A,
    const uint8_t* B, int height, int width, int bpr, stt_lobjects* pool, stt_tchar** cells, int* count, int* pitch)
{
    *cells = nullptr;
    *count = 0;
    if (vek_nb_objects(pool) <= 0)
        return 0;
    if (deskew) {
        int skew = 0;
        if (vek_zuk_skew(error, height, width, pool, &skew) < 0)
            return -1;
        vek_zuk_deskew_chars(skew, height, bpr, pool);
        int row = 0;
        if (!referenceRow(error, pool, height, width, row))
            return -1;
        for (int i = pool->first; i >= 0;) {
            const int next = nextOf(pool, i);
            const stt_tcand& c = candidate(pool, i);
            const int above = isUmlautCode(c.code) ? UMLAUT_ROW_WINDOW : ROW_WINDOW;
            if (c.y1 < row - above || c.y1 > row + ROW_WINDOW)
                vek_free_object(pool, i);
            i = next;
        }
        vek_zuk_reskew_chars(skew, height, bpr, pool);
        mergeTemplates(pool, true);
        if (vek_zuk_chars_sort_x(error, pool) < 0)
            return -1;
        if (!recogniseTemplates(error, context, G, width, A, B, bpr, pool, true))
            return -1;
    } else if (vek_zuk_chars_sort_x(error, pool) < 0) {
        return -1;
    }
    if (vek_zuk_find_line1(error, height, width, pool, cells, count, pitch) < 0)
        return -1;
    finishCells(*cells, *count, A, B, height, bpr);
    return 0;
}

int vek_zuk_find_char(const VekError* error, stt_segocr* context, const uint8_t* G, const uint8_t* A, const uint8_t* B,
    int, int width, int bpr, stt_lobjects* pool, stt_tchar* cell)
{
    if (vek_nb_objects(pool) <= 0)
        return 0;
    mergeTemplates(pool, false);
    if (vek_zuk_chars_sort_x(error, pool) < 0)
        return -1;
    if (!recogniseTemplates(error, context, G, width, A, B, bpr, pool, false))
        return -1;
    const int16_t x1 = cell->x1, x2 = cell->x2;
    resetCell(*cell, cell->y1);
    cell->x1 = x1, cell->x2 = x2;
    int best = -1;
    for (int i = pool->first; i >= 0; i = nextOf(pool, i)) {
        const stt_tcand& c = candidate(pool, i);
        if (cost(c.origin, c.score) < NO_CANDIDATE_COST
            && (best < 0 || cost(c.origin, c.score) < cost(candidate(pool, best).origin, candidate(pool, best).score)))
            best = i;
    }
    if (best >= 0)
        setAlternative(*cell, 0, candidate(pool, best));
    fillAlternatives(pool, cell, 1, [](const stt_tcand&, int&, int& j) {
        j = 0;
        return true;
    });
    cell->solution = cell->alt[0].code;
    cell->score = cell->alt[0].score;
    cell->mismatch2 = cell->alt[0].mismatch2;
    cell->y1 = cell->alt[0].y1;
    cell->y2 = cell->alt[0].y2;
    cell->count = int16_t(leadingValid(*cell));
    return 0;
}
