// The least form of the classifier's line reader: pieces of ink found by run labelling
// (8-connected), stacked pieces joined into characters, reported left to right, each with the
// reading of the isolated-character classifier when the line context has classifier tables.
#include "sg_blocks.h"

#include "sg_base.h"
#include "vek_prototype_library.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string_view>

namespace {

constexpr int HALF = 2;
// The line reader's noise test: a piece of at most `noise_limit(H)` ink pixels is a speck.
constexpr int NOISE_MIN_LIMIT = 4, NOISE_MAX_LIMIT = 8, NOISE_HEIGHT_MARGIN = 8;
constexpr int READINGS = 4; // readings asked of the isolated-character classifier
constexpr int SMALL_PIECE_ROWS = 24; // pieces lower than this are read again larger when misplaced

struct Piece {
    int x0, x1, y0, y1, pixels;
    // The box of the piece's largest part: joining tests stand other parts against it, so that
    // a second accent dot is tested against the letter, not against the letter and first dot.
    int bx0, bx1, by0, by1, body_pixels;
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
            pieces.push_back({r.a, r.b, r.y, r.y + 1, 0, 0, 0, 0, 0, 0});
        }
        Piece& P = pieces[size_t(slot[size_t(root)])];
        P.x0 = std::min(P.x0, r.a), P.x1 = std::max(P.x1, r.b), P.y0 = std::min(P.y0, r.y);
        P.y1 = std::max(P.y1, r.y + 1), P.pixels += r.b - r.a;
    }
    for (Piece& P : pieces)
        P.bx0 = P.x0, P.bx1 = P.x1, P.by0 = P.y0, P.by1 = P.y1, P.body_pixels = P.pixels;
    return pieces;
}

// Two pieces are one character when one stands over the other: they share most of the narrower
// one's columns and hardly any rows.
bool stacked(const Piece& a, const Piece& b)
{
    const int shared_columns = std::min(a.bx1, b.bx1) - std::max(a.bx0, b.bx0);
    const int narrower = std::min(a.bx1 - a.bx0, b.bx1 - b.bx0);
    const int shared_rows = std::min(a.by1, b.by1) - std::max(a.by0, b.by0);
    const int lower = std::min(a.by1 - a.by0, b.by1 - b.by0);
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
                if (b.body_pixels > a.body_pixels)
                    a.bx0 = b.bx0, a.bx1 = b.bx1, a.by0 = b.by0, a.by1 = b.by1, a.body_pixels = b.body_pixels;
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

struct Readings {
    int count = 0;
    uint16_t codes[READINGS] = {};
    uint8_t weights[READINGS] = {}; // the classifier's distances, smaller is nearer
};

// The piece's box as the isolated-character classifier takes a bitmap: rows of whole bytes,
// most significant bit leftmost, each row's bytes in reverse order; its readings, best first.
Readings classify(const VekError* e, stt_segocr* settings, const uint8_t* bitmap, int words, const Piece& p,
                  int zoom = 1)
{
    Readings out;
    const auto read = vek_stages().aloneocr;
    if (!read || !settings || !settings->classifier)
        return out;
    const int columns = (p.x1 - p.x0) * zoom, rows = (p.y1 - p.y0) * zoom;
    const int width = (columns + 7) / 8 * 8, bpr = width / 8;
    std::vector<uint8_t> bits(size_t(bpr) * size_t(rows), 0);
    for (int y = 0; y < rows; ++y) {
        const uint8_t* row = bitmap + size_t(p.y0 + y / zoom) * 4 * size_t(words);
        uint8_t* out = bits.data() + size_t(y) * size_t(bpr);
        for (int x = 0; x < columns; ++x)
            if (ink(row, words, p.x0 + x / zoom))
                out[x / 8] |= uint8_t(0x80 >> (x % 8));
        std::reverse(out, out + bpr);
    }
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0, count = 0;
    if (read(e, settings, nullptr, bits.data(), rows, width, 0, &x0, &x1, &y0, &y1, READINGS, &count, out.codes,
             out.weights) != 0)
        return Readings{};
    out.count = std::clamp(count, 0, READINGS);
    return out;
}

// ---- The shape library: the line's own glyphs teach it, and a wide piece that no reading fits
// well is split into glyphs it has learned ---------------------------------------------------

constexpr int LEARN_WEIGHT = 40;  // readings this sure are taught to the library
constexpr int SPLIT_WEIGHT = 60;  // a piece read worse than this may be touching glyphs
constexpr int MARGIN_ROWS = 2;    // blank rows the library's bitmaps carry above and below
constexpr double DISTINCT_CAPITALS = 1.2; // capitals measured this much taller than small letters

// The piece's ink in the library's layout: rows of 32-bit words, the leftmost pixel in bit 31,
// two blank rows above and below, room for the reliability plane behind.
std::vector<uint32_t> shape_bitmap(const uint8_t* bitmap, int words, const Piece& p)
{
    const int width = p.x1 - p.x0, rows = p.y1 - p.y0 + 2 * MARGIN_ROWS, wpr = (width + 31) / 32;
    std::vector<uint32_t> out(size_t(2) * size_t(rows) * size_t(wpr), 0u);
    for (int y = p.y0; y < p.y1; ++y) {
        const uint8_t* row = bitmap + size_t(y) * 4 * size_t(words);
        uint32_t* o = out.data() + size_t(y - p.y0 + MARGIN_ROWS) * size_t(wpr);
        for (int x = p.x0; x < p.x1; ++x)
            if (ink(row, words, x))
                o[(x - p.x0) / 32] |= 0x80000000u >> ((x - p.x0) % 32);
    }
    return out;
}

stt_alblob solution_of(const Readings& r, const Piece& p)
{
    stt_alblob s{};
    s.count = r.count;
    for (int k = 0; k < r.count; ++k) {
        s.text[2 * k] = r.codes[k];
        s.item(stt_alblob::OFFSET, k) = 2 * k;
        s.item(stt_alblob::WEIGHT, k) = r.weights[k];
        s.cwidth[2 * k] = uint8_t(std::min(p.x1 - p.x0, 255));
        s.bottom[2 * k] = uint8_t(std::min(p.y1 - p.y0, 255));
    }
    if (r.count == 0)
        s.item(stt_alblob::WEIGHT, 0) = 255;
    s.width = int16_t(p.x1 - p.x0);
    s.flag = 1;
    return s;
}

Readings readings_of(const stt_alblob& s)
{
    Readings r;
    for (int k = 0; k < s.count && r.count < READINGS; ++k) {
        const int at = s.item(stt_alblob::OFFSET, k);
        if (at < 0 || at + 1 >= al::TEXT_UNITS || s.text[at] == 0 || s.text[at + 1] != 0)
            continue; // only single characters stand for one piece
        r.codes[r.count] = s.text[at];
        r.weights[r.count++] = uint8_t(std::clamp(s.item(stt_alblob::WEIGHT, k), 0, 255));
    }
    return r;
}

bool wide(const Piece& p) { return p.x1 - p.x0 > 15 && p.y1 - p.y0 + 2 * MARGIN_ROWS < 2 * (p.x1 - p.x0); }

void learn(const VekError* e, const PrototypeLibrary& library, const uint8_t* bitmap, int words,
           const std::vector<Piece>& pieces, const std::vector<Readings>& readings)
{
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Readings& r = readings[i];
        if (r.count == 0 || r.weights[0] > LEARN_WEIGHT)
            continue;
        const Piece& p = pieces[i];
        const std::vector<uint32_t> b = shape_bitmap(bitmap, words, p);
        stt_alblob s = solution_of(r, p);
        int key = -1;
        if (library.adapt(e, b.data(), p.y1 - p.y0 + 2 * MARGIN_ROWS, p.x1 - p.x0, 0, &s, &key) < 0)
            return; // the line reads on without what it could not teach
    }
}

// Suspect pieces that the library splits into glyphs give way to those glyphs, left to right.
template <class Suspect>
void split(const VekError* e, const PrototypeLibrary& library, const uint8_t* bitmap, int words,
           std::vector<Piece>& pieces, std::vector<Readings>& readings, Suspect suspect)
{
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Piece p = pieces[i];
        if (!suspect(p, readings[i]))
            continue;
        const std::vector<uint32_t> b = shape_bitmap(bitmap, words, p);
        uint8_t n = 0;
        int keys[al::MAX_ALTERNATIVES], tops[al::MAX_ALTERNATIVES], bottoms[al::MAX_ALTERNATIVES],
            widths[al::MAX_ALTERNATIVES];
        if (library.segment(e, b.data(), p.y1 - p.y0 + 2 * MARGIN_ROWS, p.x1 - p.x0, &n, keys, tops, bottoms,
                            widths) < 0
            || n < 2)
            continue;
        std::vector<Piece> parts;
        std::vector<Readings> parts_read;
        int x = p.x0;
        for (int j = n - 1; j >= 0; --j) {
            stt_alblob s{};
            if (library.segment_get_solution(e, keys[j], &s) < 0)
                break;
            Piece q = p;
            q.x0 = x, q.x1 = std::min(p.x1, x + widths[j]);
            q.y0 = p.y0 + tops[j], q.y1 = p.y1 - bottoms[j];
            x = q.x1;
            if (q.x1 <= q.x0 || q.y1 <= q.y0)
                break;
            q.bx0 = q.x0, q.bx1 = q.x1, q.by0 = q.y0, q.by1 = q.y1;
            parts.push_back(q);
            parts_read.push_back(readings_of(s));
        }
        if (parts.size() != size_t(n))
            continue;
        pieces.erase(pieces.begin() + ptrdiff_t(i));
        readings.erase(readings.begin() + ptrdiff_t(i));
        pieces.insert(pieces.begin() + ptrdiff_t(i), parts.begin(), parts.end());
        readings.insert(readings.begin() + ptrdiff_t(i), parts_read.begin(), parts_read.end());
        i += parts.size() - 1;
    }
}

// ---- Where a character stands in its line ------------------------------------------------------
// The classifier reads a shape scaled to its template size, so "o", "O" and a degree sign, "s"
// and "S", a comma and an apostrophe read alike; the line's base line, x-height and capital
// height tell them apart.

bool in(char16_t c, std::u16string_view set) { return set.find(c) != std::u16string_view::npos; }

constexpr std::u16string_view X_LETTERS = u"acemnorsuvwxz";
constexpr std::u16string_view TALL = u"ABCDEFGHIKLMNOPRSTUVWXYZbdhkl0123456789";
constexpr std::u16string_view DESCENDING = u"gjpqy";
constexpr std::u16string_view SMALL_OF_PAIRS = u"cosuvwxz";
constexpr std::u16string_view CAPITAL_OF_PAIRS = u"COSUVWXZ";
constexpr std::u16string_view RAISED = u"°'’\"“”`^*";
constexpr std::u16string_view LOW = u",.„";
constexpr std::u16string_view FLAT = u"-_~=–—";
constexpr std::u16string_view BRACKETS = u"(){}[]";
constexpr std::u16string_view GUILLEMETS = u"«»‹›";

// The base line is a straight line, y = base + slope x, since a turned page turns its lines.
struct LineMetrics {
    bool known = false;
    double base = 0, slope = 0, x_height = 0, capital = 0;
    double baseline(double x) const { return base + slope * x; }
};

// Least squares through (x, y); points further than `keep` from a first fit are left out of
// the second.
void fit_line(const std::vector<std::pair<double, double>>& points, double keep, double& base, double& slope)
{
    auto fit = [&](auto use) {
        double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (const auto& [x, y] : points)
            if (use(x, y))
                n += 1, sx += x, sy += y, sxx += x * x, sxy += x * y;
        const double d = n * sxx - sx * sx;
        if (n < 1)
            return;
        slope = n >= 3 && d > 0 ? (n * sxy - sx * sy) / d : 0;
        base = (sy - slope * sx) / n;
    };
    fit([](double, double) { return true; });
    const double b = base, s = slope;
    fit([&](double x, double y) { return std::abs(y - (b + s * x)) <= keep; });
}

double median(std::vector<int> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2.0;
}

LineMetrics line_metrics(const std::vector<Piece>& pieces, const std::vector<Readings>& readings)
{
    std::vector<std::pair<double, double>> bottoms;
    std::vector<int> x_heights, capitals;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (!readings[i].count)
            continue;
        const char16_t c = readings[i].codes[0];
        const Piece& p = pieces[i];
        if (in(c, X_LETTERS) || in(c, TALL))
            bottoms.emplace_back((p.x0 + p.x1) / 2.0, double(p.y1));
        if (in(c, X_LETTERS))
            x_heights.push_back(p.y1 - p.y0);
        if (in(c, TALL))
            capitals.push_back(p.y1 - p.y0);
    }
    LineMetrics m;
    if (bottoms.empty() || (x_heights.empty() && capitals.empty()))
        return m;
    m.x_height = median(x_heights);
    m.capital = median(capitals);
    if (x_heights.empty())
        m.x_height = m.capital * 0.7;
    if (capitals.empty())
        m.capital = m.x_height * 1.4;
    fit_line(bottoms, 0.3 * m.x_height, m.base, m.slope);
    m.known = m.x_height > 2 && m.capital > m.x_height;
    return m;
}

char16_t small_of(char16_t c) { return char16_t(c - u'A' + u'a'); }
char16_t capital_of(char16_t c) { return char16_t(c - u'a' + u'A'); }

// Whether a character of this reading may stand where the piece stands in its line.
bool fits_place(char16_t c, const Piece& p, const LineMetrics& m)
{
    if (!m.known)
        return true;
    const double h = p.y1 - p.y0, middle = (m.x_height + m.capital) / 2, baseline = m.baseline((p.x0 + p.x1) / 2.0);
    const bool on_base = p.y1 >= baseline - 0.25 * m.x_height;
    const bool raised = p.y1 < baseline - 0.45 * m.x_height;
    const double w = p.x1 - p.x0;
    if (in(c, RAISED))
        return raised;
    if (in(c, LOW)) {
        if (raised || p.y0 <= baseline - 0.6 * m.x_height)
            return false;
        // A comma hangs below the base line and is taller than wide; a period sits on it.
        const bool hangs = h > 1.3 * w || p.y1 > baseline + 0.15 * m.x_height;
        return c == u',' ? hangs : c == u'.' ? !hangs : true;
    }
    // Dashes and rules lie flat, far lower than the small letters.
    if (in(c, FLAT))
        return h <= 0.5 * m.x_height && w > 1.4 * h && (c != u'_' || !raised);
    // Brackets reach from the capitals to below the base line; guillemets are smaller than the
    // small letters.
    if (in(c, BRACKETS))
        return h >= middle && p.y1 > baseline + 0.15 * m.x_height;
    if (in(c, GUILLEMETS))
        return h < 0.8 * m.x_height;
    if (in(c, SMALL_OF_PAIRS) || in(c, X_LETTERS))
        return on_base && h < middle;
    if (in(c, CAPITAL_OF_PAIRS) || in(c, TALL))
        return on_base && h >= middle;
    return true;
}

bool any_fits(const Readings& r, const Piece& p, const LineMetrics& m)
{
    for (int k = 0; k < r.count; ++k)
        if (fits_place(r.codes[k], p, m))
            return true;
    return false;
}

// The first reading that stands where such a character stands, else the best reading put
// right by its place: the case of a letter by its height, a raised mark on the base line made
// the letter o, a comma up at the capitals made an apostrophe and the other way round.
char16_t placed(const Readings& r, const Piece& p, const LineMetrics& m)
{
    const char16_t best = r.count ? r.codes[0] : 0;
    if (!m.known || !best)
        return best;
    const double h = p.y1 - p.y0, middle = (m.x_height + m.capital) / 2, baseline = m.baseline((p.x0 + p.x1) / 2.0);
    const bool on_base = p.y1 >= baseline - 0.25 * m.x_height;
    const bool raised = p.y1 < baseline - 0.45 * m.x_height;
    for (int k = 0; k < r.count; ++k)
        if (fits_place(r.codes[k], p, m))
            return r.codes[k];
    if (in(best, SMALL_OF_PAIRS) || in(best, CAPITAL_OF_PAIRS)) {
        const bool capital = h >= middle;
        return in(best, SMALL_OF_PAIRS) ? (capital ? capital_of(best) : best) : (capital ? best : small_of(best));
    }
    if (in(best, RAISED) && on_base)
        return h >= middle ? u'O' : u'o';
    if (in(best, RAISED))
        return best;
    if (in(best, LOW) && raised)
        return u'\'';
    return best;
}

bool letter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0x17F); }
bool small_letter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= 0xDF && c <= 0xFF); }

// One character of the line as the reader reports it: its box, the blank before it, and its
// readings, the one placed in the line first.
struct LineChar {
    Piece piece;
    int gap = 0;
    int count = 0;
    char16_t codes[READINGS] = {};
    uint8_t weights[READINGS] = {};
};

// The other readings of the classifier that stand where this character stands, after `chosen`;
// each keeps its own weight, the chosen one the best weight when it was put right by its place.
void keep_readings(const Readings& r, const Piece& p, const LineMetrics& m, char16_t chosen, LineChar& out)
{
    out.count = 0;
    if (!chosen)
        return;
    uint8_t best = r.count ? r.weights[0] : 0;
    for (int k = 0; k < r.count; ++k)
        if (r.codes[k] == chosen)
            best = r.weights[k];
    out.codes[out.count] = chosen, out.weights[out.count++] = best;
    for (int k = 0; k < r.count && out.count < READINGS; ++k) {
        const char16_t c = r.codes[k];
        if (!c || c == chosen || std::find(out.codes, out.codes + out.count, c) != out.codes + out.count)
            continue;
        if (!fits_place(c, p, m))
            continue;
        out.codes[out.count] = c, out.weights[out.count++] = std::max(best, r.weights[k]);
    }
}

std::vector<LineChar> read_line(const VekError* e, stt_segocr* settings, boost::mutex* writer, boost::shared_mutex* reader,
                                uint8_t* bitmap, int rows, int words, int left, int width)
{
    const int x0 = std::clamp(left, 0, 32 * words), x1 = std::clamp(left + width, x0, 32 * words);
    std::vector<Piece> pieces = label(bitmap, rows, words, x0, x1);
    drop_noise(pieces, rows);
    join_stacked(pieces);
    std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
        return a.x0 != b.x0 ? a.x0 < b.x0 : a.y0 < b.y0;
    });
    std::vector<Readings> readings;
    readings.reserve(pieces.size());
    for (const Piece& p : pieces)
        readings.push_back(classify(e, settings, bitmap, words, p));
    if (settings && settings->shapes) {
        const PrototypeLibrary library(settings->shapes, writer, reader);
        learn(e, library, bitmap, words, pieces, readings);
        // A piece is suspect when it is wide and no reading fits it well, or when it is read as a
        // small letter but stands as tall as the capitals.
        const LineMetrics before = line_metrics(pieces, readings);
        split(e, library, bitmap, words, pieces, readings, [&](const Piece& p, const Readings& r) {
            if (!wide(p))
                return false;
            if (r.count == 0 || r.weights[0] > SPLIT_WEIGHT)
                return true;
            return before.known && before.capital >= DISTINCT_CAPITALS * before.x_height && in(r.codes[0], X_LETTERS)
                && p.y1 - p.y0 >= (before.x_height + before.capital) / 2;
        });
    }
    const LineMetrics metrics = line_metrics(pieces, readings);
    // Small print reads less surely: a small piece none of whose readings can stand where it
    // stands is read again at twice its size.
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Piece& p = pieces[i];
        if (!metrics.known || p.y1 - p.y0 >= SMALL_PIECE_ROWS || any_fits(readings[i], p, metrics))
            continue;
        const Readings twice = classify(e, settings, bitmap, words, p, 2);
        if (any_fits(twice, p, metrics))
            readings[i] = twice;
    }
    std::vector<LineChar> line(pieces.size());
    int previous = x0;
    char16_t before = 0; // the character before in the same word, 0 at a word's start
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Piece& p = pieces[i];
        char16_t c = placed(readings[i], p, metrics);
        if (metrics.known && p.x0 - previous > 0.45 * metrics.x_height)
            before = 0;
        // A tall stroke inside a word of small letters is a small l, not a capital I or a one.
        const bool tall = !metrics.known || p.y1 - p.y0 >= (metrics.x_height + metrics.capital) / 2;
        if (tall && (c == u'I' || c == u'|') && small_letter(before))
            c = u'l';
        else if (tall && c == u'1' && letter(before))
            c = u'l';
        line[i].piece = p;
        line[i].gap = p.x0 - previous;
        keep_readings(readings[i], p, metrics, c, line[i]);
        previous = p.x1;
        before = c;
    }
    return line;
}

} // namespace

int vek_al_segocr_components(const VekError* e, vek_al_callback_t callback, void* context, stt_segocr* settings,
                             boost::mutex* writer, boost::shared_mutex* reader, const uint8_t*, uint8_t* bitmap,
                             int rows, int words, int left, int width, int, stt_score* score)
{
    if (!callback || !bitmap || rows < 0 || words <= 0)
        return -1;
    for (const LineChar& c : read_line(e, settings, writer, reader, bitmap, rows, words, left, width)) {
        const Piece& p = c.piece;
        const uint16_t text[2] = {c.count ? uint16_t(c.codes[0]) : uint16_t(0), 0};
        if (callback(context, p.x0, p.y0, p.x1, p.y1, -1, c.count ? text : nullptr, c.gap, c.gap, 0, 0, 0) != 0)
            return -1;
        if (score)
            ++score->nb_chars;
    }
    return 0;
}

int vek_sg_components_blobs(const VekError* e, stt_segocr* settings, uint8_t* bitmap, int rows, int words, int left,
                            int width, BlobList& blobs, stt_score* score, boost::mutex* writer,
                            boost::shared_mutex* reader)
{
    if (!bitmap || rows < 0 || words <= 0)
        return -1;
    for (const LineChar& c : read_line(e, settings, writer, reader, bitmap, rows, words, left, width)) {
        const Piece& p = c.piece;
        if (alcallback(&blobs, p.x0, p.y0, p.x1, p.y1, -1, nullptr, c.gap, c.gap, 0, 0, 0) != 0)
            return -1;
        // Without a shape library the blob keeps its readings itself, so that the word decision
        // weighs them against the lexicon.
        sblob& B = blobs[blobs.last];
        for (int k = 0; k < c.count; ++k) {
            B.alternatives[2 * k] = c.codes[k], B.alternatives[2 * k + 1] = 0;
            B.weight_ocr[k] = c.weights[k];
        }
        B.nb_alternatives = uint8_t(c.count);
        if (score)
            ++score->nb_chars;
    }
    return 0;
}
