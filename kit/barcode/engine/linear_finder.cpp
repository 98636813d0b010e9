// Linear finder: reading lines across the zone, bars of each line cut at quiet zones into
// candidates, every slot's decoder run forwards and mirrored, results arbitrated between
// slots, and lines that read the same text at the same place merged.
#include "bar_list.h"
#include "decoders.h"
#include "linear_read.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace qbc {
namespace {

// Where the count of black pixels among three crosses 1.5 between two samples of counts a and
// b (a crossing: one below 2, the other not), in sixteenths past the first sample's centre:
// the row path's integer quotient and the general path's truncated floating one, looked up
// instead of divided for every edge.
struct EdgeFractions {
    int8_t row[4][4] = {}, line[4][4] = {};
    EdgeFractions()
    {
        for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 4; ++b)
                if ((a >= 2) != (b >= 2)) {
                    row[a][b] = int8_t((24 - 16 * a) / (b - a));
                    line[a][b] = int8_t(int(16.0 * (1.5 - a) / double(b - a)));
                }
    }
};
const EdgeFractions kEdgeFractions;

} // namespace

void line_bars(const BitView& view, const ReadingLine& line, std::vector<find_ha_bar>& bars,
               std::vector<uint8_t>& v)
{
    bars.clear();
    const int n = line.length;
    v.resize(size_t(n) + 2);
    v[0] = 0;
    v[size_t(n) + 1] = 0;
    const int w = view.width, h = view.height;
    if (line.dy == 0 && line.dx == 1 && line.nx == 0 && line.ny == 1 && line.x0 == 0 && n <= w) {
        // A row: the majority of three rows, 64 pixels at a time; only the places where the
        // majority changes are visited, and the counts are taken there for the sub-pixel edge.
        const int y = int(std::lround(line.y0));
        const uint8_t* r[3];
        for (int k = 0; k < 3; ++k) {
            const int yy = y - 1 + k;
            r[k] = (yy >= 0 && yy < h) ? view.pixels + size_t(yy) * size_t(view.stride) : nullptr;
        }
        const int valid = (n + 7) / 8;
        auto count = [&](int x) {
            if (x < 0 || x >= n)
                return 0;
            int c = 0;
            for (const uint8_t* row : r)
                c += row ? (row[x >> 3] >> (7 - (x & 7))) & 1 : 0;
            return c;
        };
        int start = -1;
        // An edge before pixel x: the count crosses 1.5 between the centres of x - 1 (count
        // ca) and x (count cb).
        auto edge = [&](int x, bool black, int ca, int cb) {
            const int pos = (x - 1) * 16 + 8 + kEdgeFractions.row[ca][cb];
            if (black) {
                start = pos;
            } else if (start >= 0) {
                bars.push_back({start, std::max(pos - start, 1)});
                start = -1;
            }
        };
        uint64_t prev = 0;
        int last_count = 0; // count of the pixel before the word
        for (int base = 0; base < n; base += 64) {
            const uint64_t a = r[0] ? load_row_bits(r[0], base >> 3, valid) : 0;
            const uint64_t b = r[1] ? load_row_bits(r[1], base >> 3, valid) : 0;
            const uint64_t c = r[2] ? load_row_bits(r[2], base >> 3, valid) : 0;
            const uint64_t majority = (a & b) | (b & c) | (a & c), odd = a ^ b ^ c;
            uint64_t m = majority;
            const int hi = std::min(64, n - base);
            if (hi < 64)
                m &= ~(~uint64_t(0) >> hi);
            // the counts of the word's pixels, read from the words (pixels from n on count 0):
            // a count is odd or not, and at least 2 or not
            auto count_at = [&](int i) {
                if (i < 0)
                    return last_count;
                if (i >= hi)
                    return 0;
                const int sh = 63 - i;
                return int((odd >> sh) & 1) + 2 * int((majority >> sh) & 1);
            };
            uint64_t t = m ^ ((m >> 1) | (prev << 63));
            while (t) {
                const int i = __builtin_clzll(t);
                edge(base + i, (m >> (63 - i)) & 1, count_at(i - 1), count_at(i));
                t &= ~(uint64_t(1) << (63 - i));
            }
            prev = (m >> (64 - hi)) & 1;
            last_count = count_at(63);
        }
        if (prev)
            edge(n, false, count(n - 1), count(n));
        return;
    } else {
        // Fixed-point stepping (16 fraction bits); the offsets across the line are whole pixels.
        const int64_t one = 1 << 16;
        int64_t fx = int64_t(std::llround(line.x0 * one)) + one / 2, fy = int64_t(std::llround(line.y0 * one)) + one / 2;
        const int64_t sx = int64_t(std::llround(line.dx * one)), sy = int64_t(std::llround(line.dy * one));
        const int nx = int(line.nx), ny = int(line.ny);
        for (int p = 0; p < n; ++p, fx += sx, fy += sy) {
            const int x = int(fx >> 16), y = int(fy >> 16);
            int c = 0;
            for (int k = -1; k <= 1; ++k) {
                const int px = x + k * nx, py = y + k * ny;
                if (px >= 0 && py >= 0 && px < w && py < h)
                    c += (view.pixels[size_t(py) * size_t(view.stride) + size_t(px >> 3)] >> (7 - (px & 7))) & 1;
            }
            v[size_t(p) + 1] = uint8_t(c);
        }
    }
    // Sample i sits at position i - 1; an edge lies where the count crosses 1.5.
    int start = -1;
    for (int i = 1; i <= n + 1; ++i) {
        const bool prev = v[size_t(i) - 1] >= 2, cur = v[size_t(i)] >= 2;
        if (prev == cur)
            continue;
        const int a = v[size_t(i) - 1], b = v[size_t(i)];
        // position between sample i-1 and i (in 1/16)
        const int frac = kEdgeFractions.line[a][b];
        const int pos = (i - 2) * 16 + 8 + frac;
        if (cur) {
            start = pos;
        } else if (start >= 0) {
            bars.push_back({start, std::max(pos - start, 1)});
            start = -1;
        }
    }
}

namespace {

struct Hit {
    int slot;
    std::string text;
    int orientation;
    double ax, ay, bx, by; // page points of the candidate's ends
    int structural, partial, observed;
};

} // namespace

// `marks` is scratch kept by the caller from line to line.
void candidates_of(const std::vector<find_ha_bar>& bars, int min_bars, std::vector<Candidate>& out,
                   std::vector<uint8_t>& marks)
{
    out.clear();
    const int n = int(bars.size());
    if (n < min_bars)
        return;
    auto gap_after = [&](int i) {
        return i + 1 < n ? bars[size_t(i) + 1].start - bars[size_t(i)].start - bars[size_t(i)].width : 1 << 28;
    };
    auto gap_before = [&](int i) { return i > 0 ? gap_after(i - 1) : 1 << 28; };
    // True when the gap is at least 5.5 times the median of the nearby elements (up to
    // eight bars and seven gaps from bar i in direction dir). The median of k elements is
    // within the limit exactly when more than k / 2 of them are: counting needs no sort.
    auto quiet = [&](int64_t gap, int i, int dir) {
        int k = 0, within = 0;
        for (int j = 0; j < 8 && k < 15; ++j) {
            const int b = i + dir * j;
            if (b < 0 || b >= n)
                break;
            ++k;
            within += 11 * int64_t(bars[size_t(b)].width) <= 2 * gap;
            const int g = dir > 0 ? gap_after(b) : gap_before(b);
            if (g < (1 << 27) && j < 7) {
                ++k;
                within += 11 * int64_t(g) <= 2 * gap;
            }
        }
        return k ? within > k / 2 : 2 * gap >= 11 * 16;
    };
    marks.resize(size_t(n)); // bit 0: a quiet zone before the bar, bit 1: one after it
    // A quiet zone is far wider than the bar beside it; only then is the local scale needed.
    for (int i = 0; i < n; ++i) {
        const int64_t w = bars[size_t(i)].width;
        const int64_t gb = gap_before(i), ga = gap_after(i);
        marks[size_t(i)] = uint8_t((gb > 2 * w && quiet(gb, i, 1)) | (ga > 2 * w && quiet(ga, i, -1)) << 1);
    }
    for (int s = 0; s < n; ++s) {
        if (!(marks[size_t(s)] & 1))
            continue;
        int e = s + 1;
        while (e < n && !(marks[size_t(e)] & 2))
            ++e;
        if (e >= n)
            continue;
        if (e - s + 1 >= min_bars) {
            out.push_back({s, e});
            if (e - s >= min_bars) {
                out.push_back({s + 1, e});
                out.push_back({s, e - 1});
            }
        }
    }
}

namespace {

bool same_bars(const std::vector<find_ha_bar>& a, const std::vector<find_ha_bar>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const find_ha_bar& x, const find_ha_bar& y) { return x.start == y.start && x.width == y.width; });
}

// The three rows around row a hold the pixels of the three rows around row b.
bool same_pixel_rows(const BitView& v, int a, int b)
{
    const size_t bytes = size_t(v.width + 7) / 8;
    for (int k = -1; k <= 1; ++k) {
        const int ya = a + k, yb = b + k;
        const bool ina = ya >= 0 && ya < v.height, inb = yb >= 0 && yb < v.height;
        if (ina != inb)
            return false;
        if (ina && std::memcmp(v.pixels + size_t(ya) * size_t(v.stride), v.pixels + size_t(yb) * size_t(v.stride), bytes))
            return false;
    }
    return true;
}

// A reading along an axis needs that axis in the slot's mask; a slanted one needs the slanted
// bit of the nearer axis too.
bool orientation_allowed(const find_ha_type_slot& s, const ReadFrame& frame)
{
    if (!s.orientation)
        return true;
    if (frame.slanted)
        return frame.vertical ? (s.orientation & 8) != 0 : (s.orientation & 4) != 0;
    return frame.vertical ? (s.orientation & 10) != 0 : (s.orientation & 5) != 0;
}

bool direction_allowed(const find_ha_type_slot& s, int angle)
{
    if (!s.direction)
        return true;
    angle = ((angle % 360) + 360) % 360;
    if (angle >= 315 || angle <= 44)
        return s.direction & 1;
    if (angle <= 134)
        return s.direction & 8;
    if (angle <= 224)
        return s.direction & 2;
    return s.direction & 4;
}

// Without a minimum of the caller's, the symbologies whose structure is weak (a short stretch
// of print or of another symbol reads as one of them) need a few characters: Interleaved 2 of
// 5 six digits, Codabar three between its start and stop characters.
constexpr int kDefaultMinLengthI2of5 = 6;
constexpr int kDefaultMinLengthCodabar = 5; // start and stop included

int default_min_length(const find_ha_type_slot& s)
{
    switch (s.type) {
    case kTypeI2of5: return kDefaultMinLengthI2of5;
    case kTypeCodabar: return kDefaultMinLengthCodabar;
    default: return 0;
    }
}

// The check digit of UPC-E is written in the parities of its digits: a reading whose digits do
// not pass it is a misread, whether or not the slot asked to verify it (the decoder then
// leaves it unverified).
bool check_allowed(const find_ha_type_slot& s, const char* text)
{
    return s.type != kTypeUpcE || s.checksum || std::strlen(text) != 7 || upce_text_checks(text);
}

bool length_allowed(const find_ha_type_slot& s, const char* text)
{
    const int len = int(std::strlen(text));
    const int min = s.min_length ? s.min_length : default_min_length(s);
    return len >= min && len <= s.max_length;
}

// Symbologies without a check that catches a misread bar want the quiet zones their standard
// asks: ten narrow elements each side. The narrow width is taken as the fifth of the
// candidate's elements from the narrowest. A long reading makes its own case: bars of print or
// of a texture do not fall into eight characters of a symbology by chance, and a label cut
// close to its bars or lying on a dark package leaves less paper than the standard asks.
constexpr int kQuietNarrowElements = 9; // ten asked, one allowed to blur
constexpr int kQuietNarrowElementsLong = 5;
constexpr size_t kLongReading = 8;

bool quiet_zones_allowed(const find_ha_type_slot& s, const find_ha_bar* bars, int n, const ReadFrame& frame,
                         const char* text)
{
    if (frame.quiet_before < 0 || strong_check(s) || n < 2)
        return true;
    switch (s.type) {
    case kTypeI2of5:
    case kTypeCodabar:
    case kTypeCode39:
    case kTypeCode39Ascii: break;
    default: return true;
    }
    std::vector<int> w;
    w.reserve(size_t(2 * n));
    for (int i = 0; i < n; ++i) {
        w.push_back(bars[i].width);
        if (i + 1 < n)
            w.push_back(bars[i + 1].start - bars[i].start - bars[i].width);
    }
    std::nth_element(w.begin(), w.begin() + long(w.size() / 5), w.end());
    const int64_t narrow = std::max(1, w[w.size() / 5]);
    const int64_t quiet = (std::strlen(text) >= kLongReading ? kQuietNarrowElementsLong : kQuietNarrowElements) * narrow;
    return frame.quiet_before >= quiet && frame.quiet_after >= quiet;
}

// Which of two slots' results wins: 1 the new one, 0 the best so far, kConflict a conflict.
int arbitrate(const find_ha_type_slot& best, const find_ha_type_slot& cand)
{
    if ((best.structural_check == 0) != (cand.structural_check == 0))
        return cand.structural_check == 0 ? 1 : 0;
    if ((best.partial_detection == 0) != (cand.partial_detection == 0))
        return cand.partial_detection == 0 ? 1 : 0;
    const int64_t b = best.type, c = cand.type;
    if (b == c)
        return 0;
    // The second of each pair takes the first's reading: it reads the same symbol more narrowly.
    const int64_t takes[][2] = {{kTypeEan13, kTypeUpcA}, {kTypeCode128, kTypeGs1_128}, {kTypeMsi, kTypeMsi2},
                                {kTypeCode39, kTypeCode39Ascii}, {kTypeUpcE, 24}};
    for (auto& p : takes) {
        if (b == p[0] && c == p[1])
            return 1;
        if (b == p[1] && c == p[0])
            return 0;
    }
    const bool clean = best.structural_check == 0 && cand.structural_check == 0;
    if (b == kTypeCode39Hibc && (c == kTypeCode39 || c == kTypeCode39Ascii))
        return clean ? 0 : 1;
    if ((b == kTypeCode39 || b == kTypeCode39Ascii) && c == kTypeCode39Hibc)
        return clean ? 1 : 0;
    return kConflict;
}

} // namespace

int decode_candidate(find_ha_barcode_handle* handle, const find_ha_bar* fwd, const find_ha_bar* rev, int n,
                     bool vertical, Decoded& best, char* buf0, char* buf1)
{
    // A column read downwards faces 270 degrees.
    return decode_candidate(handle, fwd, rev, n, ReadFrame{vertical ? 270 : 0, vertical, false}, best, buf0, buf1);
}

int decode_candidate(find_ha_barcode_handle* handle, const find_ha_bar* fwd, const find_ha_bar* rev, int n,
                     const ReadFrame& frame, Decoded& best, char* buf0, char* buf1, SlotFilter only)
{
    // Decoders read forwards (0) or mirrored (180) along the line.
    auto facing = [&](int angle) { return ((frame.base + angle) % 360 + 360) % 360; };
    best.slot = -1;
    for (int si = 0; si < handle->h.cardinal; ++si) {
        find_ha_type_slot& s = handle->slots[si];
        if ((!s.decoder && !s.reverse_decoder) || (only && !only(s)))
            continue;
        if (n < min_number_of_bars(&s))
            continue;
        auto submit = [&](const char* text, int orientation, const find_ha_type_slot& state) -> int {
            if (!orientation_allowed(state, frame))
                return kOrientationExcluded;
            if (!direction_allowed(state, orientation) || !length_allowed(state, text) ||
                !check_allowed(state, text) || !quiet_zones_allowed(state, fwd, n, frame, text))
                return 0;
            if (best.slot >= 0) {
                const int a = arbitrate(best.state, state);
                if (a < 0) {
                    if (best.text == text)
                        return 0;
                    return kConflict;
                }
                if (a == 0)
                    return 0;
            }
            best.slot = si;
            best.text = text;
            best.orientation = orientation;
            best.state = state;
            best.state.orientation_found = orientation;
            return 0;
        };
        s.partial_detection = 0;
        s.structural_check = 0;
        int angle = 0, len = 0;
        const bool try_fwd = !s.direction || (s.direction & 5) || !s.reverse_decoder;
        const bool try_rev = s.reverse_decoder && (!s.direction || (s.direction & 10));
        if (s.relaxed_structural_checks && s.decider) {
            find_ha_type_slot copy = s;
            int lengths[2] = {-1, -1};
            int o0 = 0, o1 = 0;
            if (s.decoder && try_fwd && s.decoder(fwd, n, buf0, &len, nullptr, 0, &angle, &s) >= 0) {
                o0 = facing(angle);
                lengths[0] = int(std::strlen(buf0));
            }
            if (s.reverse_decoder && try_rev && s.reverse_decoder(rev, n, buf1, &len, nullptr, 0, &angle, &copy) >= 0) {
                o1 = facing(180 + angle);
                lengths[1] = int(std::strlen(buf1));
            }
            char* texts[2] = {buf0, buf1};
            find_ha_type_slot* slots[2] = {&s, &copy};
            const int pick = s.decider(texts, lengths, slots);
            int r = 0;
            if (pick == 0)
                r = submit(buf0, o0, s);
            else if (pick == 1)
                r = submit(buf1, o1, copy);
            if (r < 0)
                return r;
            continue;
        }
        bool done = false;
        if (s.decoder && try_fwd && s.decoder(fwd, n, buf0, &len, nullptr, 0, &angle, &s) >= 0) {
            const int o = facing(angle);
            const int r = submit(buf0, o, s);
            if (r < 0)
                return r;
            done = true;
        }
        if (!done && try_rev && s.reverse_decoder(rev, n, buf1, &len, nullptr, 0, &angle, &s) >= 0) {
            const int o = facing(180 + angle);
            const int r = submit(buf1, o, s);
            if (r < 0)
                return r;
        }
    }
    return best.slot;
}

bool strong_check(const find_ha_type_slot& s)
{
    switch (s.type) {
    case kTypeCode93:
    case kTypeCode128:
    case kTypeGs1_128:
    case kTypeUpcE: return true; // the UPC-E check digit is in the parities of its digits
    case kTypeEan13:
    case kTypeEan8:
    case kTypeUpcA: return s.checksum != 0;
    default: return false;
    }
}
namespace {

// Columns are read as the rows of a transposed copy of the view (a row is read a byte at a
// time), made eight rows by eight columns at a time.
BitView transposed_view(const BitView& view, std::vector<uint8_t>& transposed)
{
    BitView tview;
    tview.width = view.height, tview.height = view.width, tview.stride = (view.height + 7) / 8;
    transposed.assign(size_t(tview.stride) * size_t(tview.height), 0);
    for (int y0 = 0; y0 < view.height; y0 += 8) {
        const int rows = std::min(8, view.height - y0);
        const uint8_t* src = view.pixels + size_t(y0) * size_t(view.stride);
        for (int bx = 0; bx * 8 < view.width; ++bx) {
            uint64_t x = 0;
            for (int i = 0; i < rows; ++i) // rows past the view's last are white
                x |= uint64_t(src[size_t(i) * size_t(view.stride) + size_t(bx)]) << (8 * (7 - i));
            if (!x)
                continue;
            uint64_t t;
            t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAULL, x = x ^ t ^ (t << 7);
            t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCULL, x = x ^ t ^ (t << 14);
            t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ULL, x = x ^ t ^ (t << 28);
            for (int j = 0; j < 8; ++j) {
                const int col = bx * 8 + j;
                if (col < view.width)
                    transposed[size_t(col) * size_t(tview.stride) + size_t(y0 >> 3)] = uint8_t(x >> (8 * (7 - j)));
            }
        }
    }
    tview.pixels = transposed.data();
    return tview;
}

// Reads lines across a view along each axis asked for: rows of the view, columns as rows of
// its transposed copy, straight first and slanted only where straight ones read nothing.
class LineScanner {
public:
    LineScanner(find_ha_barcode_handle* handle, const BitView& view, const BitView& tview, int min_bars)
        : handle_(handle), view_(view), tview_(tview), min_bars_(min_bars), buf0_(kDecoderTextSize + 1),
          buf1_(kDecoderTextSize + 1)
    {
    }

    // The hits of every line, per axis (0 rows, 1 columns).
    void scan(bool horizontal, bool vertical, bool slanted, std::vector<Hit> hits[2])
    {
        const double slopes_straight[] = {0.0};
        const double slopes_slanted[] = {0.0, 0.12, -0.12};
        const double* slopes = slanted ? slopes_slanted : slopes_straight;
        const int nslopes = slanted ? 3 : 1;
        for (int si = 0; si < nslopes; ++si) {
            if (si > 0 && (!hits[0].empty() || !hits[1].empty()))
                break;
            for (int axis = 0; axis < 2; ++axis) {
                if ((axis == 0 && !horizontal) || (axis == 1 && !vertical))
                    continue;
                scan_axis(axis == 1, slopes[si], si == 0, hits[axis]);
            }
        }
    }

private:
    void scan_axis(bool vert, double slope, bool straight, std::vector<Hit>& hits)
    {
        const BitView& view = view_;
        const int along = vert ? view.height : view.width;
        const int across = vert ? view.width : view.height;
        const int step = std::max(3, std::min(6, across / 32 + 1));
        // lines that start outside the view on the cross axis still cross it when slanted
        const int extra = int(std::ceil(std::fabs(slope) * along));
        const int lstep = straight ? step : step * 2;
        memo_valid_ = false;
        for (int c = (slope > 0 ? -extra : 0) + lstep / 2; c < across + (slope < 0 ? extra : 0); c += lstep) {
            // in the transposed copy a column is a row; `line` keeps page coordinates
            const ReadingLine read{0, double(c), 1, slope, 0, 1, along};
            ReadingLine line{};
            if (!vert)
                line = read;
            else
                line = {double(c), 0, slope, 1, 1, 0, along};
            // A straight line over the same three pixel rows as the line before has its bars.
            const BitView& src = vert ? tview_ : view;
            const bool same_rows = memo_valid_ && slope == 0 && same_pixel_rows(src, memo_c_, c);
            if (!same_rows)
                line_bars(src, read, bars_, scratch_);
            memo_c_ = c;
            // A line with the very bars of the line before reads what that line read:
            // its readings are taken over, moved to this line.
            if (memo_valid_ && (same_rows || same_bars(bars_, memo_bars_))) {
                handle_->h.work_count += memo_work_;
                for (const MemoHit& m : memo_hits_) {
                    Hit h = m.hit;
                    h.ax = line.x0 + m.p0 * line.dx, h.ay = line.y0 + m.p0 * line.dy;
                    h.bx = line.x0 + m.p1 * line.dx, h.by = line.y0 + m.p1 * line.dy;
                    hits.push_back(std::move(h));
                }
                continue;
            }
            memo_bars_ = bars_;
            memo_hits_.clear();
            memo_valid_ = true;
            read_candidates(line, vert, hits);
        }
    }

    void read_candidates(const ReadingLine& line, bool vert, std::vector<Hit>& hits)
    {
        candidates_of(bars_, min_bars_, cands_, marks_);
        memo_work_ = int(cands_.size());
        for (const Candidate& cd : cands_) {
            const int n = cd.last - cd.first + 1;
            const find_ha_bar* fwd = &bars_[size_t(cd.first)];
            const int end = fwd[n - 1].start + fwd[n - 1].width;
            mirrored_.resize(size_t(n));
            for (int k = 0; k < n; ++k)
                mirrored_[size_t(k)] = {end - fwd[n - 1 - k].start - fwd[n - 1 - k].width, fwd[n - 1 - k].width};
            Decoded d;
            handle_->h.work_count++;
            if (decode_candidate(handle_, fwd, mirrored_.data(), n, vert, d, buf0_.data(), buf1_.data()) < 0)
                continue;
            Hit h;
            h.slot = d.slot;
            h.text = d.text;
            h.orientation = d.orientation;
            const double p0 = fwd[0].start / 16.0, p1 = end / 16.0;
            h.ax = line.x0 + p0 * line.dx, h.ay = line.y0 + p0 * line.dy;
            h.bx = line.x0 + p1 * line.dx, h.by = line.y0 + p1 * line.dy;
            h.structural = d.state.structural_check;
            h.partial = d.state.partial_detection;
            h.observed = int(d.text.size());
            memo_hits_.push_back({h, p0, p1});
            hits.push_back(std::move(h));
        }
    }

    // The bars of the last line read and what they read.
    struct MemoHit {
        Hit hit;
        double p0, p1; // the reading's ends along the line, in pixels
    };

    find_ha_barcode_handle* handle_;
    const BitView& view_;
    const BitView& tview_;
    int min_bars_;
    std::vector<find_ha_bar> bars_, mirrored_;
    std::vector<uint8_t> scratch_, marks_;
    std::vector<Candidate> cands_;
    std::vector<char> buf0_, buf1_;
    std::vector<find_ha_bar> memo_bars_;
    std::vector<MemoHit> memo_hits_;
    bool memo_valid_ = false;
    int memo_work_ = 0, memo_c_ = 0;
};

// Merges the hits of one axis: same slot, text and orientation, overlapping places; a reading
// stands with two lines, or one of a symbology with a strong check, unless a stronger one of
// the same place shadows it.
void merge_hits(find_ha_barcode_handle* handle, std::vector<Hit>& hv, bool vert, int across,
                std::vector<LinearResult>& results)
{
    const int step = std::max(3, std::min(6, across / 32 + 1));
    struct Box {
        double x0, y0, x1, y1;
        int votes;
        size_t first;
    };
    std::vector<Box> boxes;
    const double reach = 3.0 * step;
    for (size_t i = 0; i < hv.size(); ++i) {
        const Hit& h = hv[i];
        const double hx0 = std::min(h.ax, h.bx), hx1 = std::max(h.ax, h.bx);
        const double hy0 = std::min(h.ay, h.by), hy1 = std::max(h.ay, h.by);
        int found = -1;
        for (size_t b = 0; b < boxes.size() && found < 0; ++b) {
            const Hit& f = hv[boxes[b].first];
            if (f.slot != h.slot || f.text != h.text || f.orientation != h.orientation)
                continue;
            const Box& bx = boxes[b];
            if (hx0 <= bx.x1 + reach && hx1 >= bx.x0 - reach && hy0 <= bx.y1 + reach && hy1 >= bx.y0 - reach)
                found = int(b);
        }
        if (found < 0) {
            boxes.push_back({hx0, hy0, hx1, hy1, 1, i});
        } else {
            Box& bx = boxes[size_t(found)];
            bx.x0 = std::min(bx.x0, hx0), bx.y0 = std::min(bx.y0, hy0);
            bx.x1 = std::max(bx.x1, hx1), bx.y1 = std::max(bx.y1, hy1);
            bx.votes++;
        }
    }
    std::sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.votes > b.votes; });
    std::vector<LinearResult> accepted;
    for (const Box& b : boxes) {
        const Hit& h = hv[b.first];
        const find_ha_type_slot& s = handle->slots[h.slot];
        if (b.votes < 2 && !strong_check(s))
            continue;
        // a weaker reading of the same place is a misread
        bool shadowed = false;
        for (const LinearResult& r : accepted) {
            const double ix = std::min<double>(r.x1, b.x1) - std::max<double>(r.x0, b.x0);
            const double iy = std::min<double>(r.y1, b.y1) - std::max<double>(r.y0, b.y0);
            if (ix > 0 && iy >= -reach && ix > 0.5 * (b.x1 - b.x0) && !vert)
                shadowed = true;
            if (iy > 0 && ix >= -reach && iy > 0.5 * (b.y1 - b.y0) && vert)
                shadowed = true;
        }
        if (shadowed)
            continue;
        LinearResult r;
        r.slot = h.slot;
        r.text = h.text;
        r.orientation = h.orientation;
        r.x0 = int(std::floor(b.x0)), r.y0 = int(std::floor(b.y0));
        r.x1 = int(std::ceil(b.x1)), r.y1 = int(std::ceil(b.y1));
        r.votes = b.votes;
        r.structural = h.structural;
        r.partial = h.partial;
        r.vertical = vert;
        r.observed_length = h.observed;
        accepted.push_back(r);
    }
    for (auto& r : accepted)
        results.push_back(std::move(r));
}

} // namespace

void scan_linear(find_ha_barcode_handle* handle, const BitView& view, bool horizontal, bool vertical, bool slanted,
                 std::vector<LinearResult>& results)
{
    if (!handle || view.width <= 0 || view.height <= 0 || handle->h.cardinal <= 0)
        return;
    int min_bars = 32767;
    for (int i = 0; i < handle->h.cardinal; ++i)
        if (handle->slots[i].decoder || handle->slots[i].reverse_decoder)
            min_bars = std::min(min_bars, min_number_of_bars(&handle->slots[i]));
    if (min_bars == 32767)
        return;
    min_bars = std::max(min_bars, 7);
    std::vector<uint8_t> transposed;
    const BitView tview = vertical ? transposed_view(view, transposed) : BitView{};
    std::vector<Hit> hits[2];
    LineScanner(handle, view, tview, min_bars).scan(horizontal, vertical, slanted, hits);
    for (int axis = 0; axis < 2; ++axis) {
        if ((axis == 0 && !horizontal) || (axis == 1 && !vertical))
            continue;
        const bool vert = axis == 1;
        merge_hits(handle, hits[axis], vert, vert ? view.width : view.height, results);
    }
}

} // namespace qbc

using namespace qbc;

namespace qbc {
namespace {

// Candidates of one bar list: all bars, then without a first or last bar that stands far
// off, then the larger part at the widest gap.
int window_candidates(const std::vector<find_ha_bar>& bars, Candidate* out)
{
    const int v = int(bars.size());
    int n = 0;
    out[n++] = {0, v - 1};
    if (v < 3)
        return n;
    auto gap = [&](int i) { return int64_t(bars[size_t(i) + 1].start) - bars[size_t(i)].start - bars[size_t(i)].width; };
    int64_t total = 0;
    int widest = 0;
    for (int i = 0; i + 1 < v; ++i) {
        total += gap(i);
        if (gap(i) > gap(widest))
            widest = i;
    }
    const int64_t mean = total / (v - 1);
    const bool first = gap(0) > 3 * mean, last = gap(v - 2) > 3 * mean;
    if (first)
        out[n++] = {1, v - 1};
    if (last)
        out[n++] = {0, v - 2};
    if (first && last && v > 3)
        out[n++] = {1, v - 2};
    if (gap(widest) > 2 * mean) {
        const int before = widest + 1, after = v - before;
        out[n++] = before >= after ? Candidate{0, widest} : Candidate{widest + 1, v - 1};
    }
    return n;
}

// Copies a winning text to the caller's buffer: 32-bit units under option 2, else bytes.
void write_text(find_ha_barcode_handle* handle, find_ha_type_slot& s, const std::string& text, void* out, int limit)
{
    int n = int(text.size());
    if (handle->h.option == 2) {
        if (limit > 0)
            n = std::min(n, limit);
        auto* units = static_cast<uint32_t*>(out);
        for (int i = 0; i < n; ++i)
            units[i] = uint8_t(text[size_t(i)]); // bytes are Latin-1: never sign-extended
        s.observed_length = n;
    } else {
        const int m = limit > 0 ? std::min(n, limit) : n;
        std::memcpy(out, text.data(), size_t(m));
        if (limit <= 0 || m < limit)
            static_cast<char*>(out)[m] = 0;
        s.observed_length = n;
    }
}

constexpr int kNothing = -2147483647 - 1;

// Working memory of the windows of one zone, kept from window to window.
struct WindowScratch {
    BarWindow w;
    std::vector<find_ha_bar> bars, mirrored;
    std::vector<char> buf0 = std::vector<char>(kDecoderTextSize + 1), buf1 = std::vector<char>(kDecoderTextSize + 1);
};

// One window across the reading axis: its bar lists, pass by pass, decoded by every slot.
int find_barcode_sub(find_ha_barcode_handle* handle, const find_ha_idescr& d, void* out, int size, int start,
                     int length, int code, WindowScratch& scratch)
{
    const int limit = std::min(size, 4096);
    BarWindow& w = scratch.w;
    const int prepared = prepare_bar_window(w, d, start, length, code);
    if (prepared < 0)
        return prepared;
    bool vertical = false;
    int slope = 0;
    reading_code(code, &vertical, &slope);
    int W = 1, J = 1, K = 1;
    work_params(handle->h.work_level, &W, &J, &K);
    std::vector<find_ha_bar>& bars = scratch.bars;
    std::vector<find_ha_bar>& mirrored = scratch.mirrored;
    std::vector<char>& buf0 = scratch.buf0;
    std::vector<char>& buf1 = scratch.buf1;
    for (int j = 0; j < J; ++j)
        for (int k = 0; k < K; ++k) {
            handle->h.work_count++;
            if (!extract_bar_list(w, j, k, bars))
                continue;
            const int v = int(bars.size());
            const int end = bars[size_t(v) - 1].start + bars[size_t(v) - 1].width;
            mirrored.resize(size_t(v));
            for (int i = 0; i < v; ++i) {
                const find_ha_bar& b = bars[size_t(v - 1 - i)];
                mirrored[size_t(i)] = {end - b.start - b.width, b.width};
            }
            Candidate cands[5];
            const int nc = window_candidates(bars, cands);
            for (int c = 0; c < nc; ++c) {
                const int n = cands[c].last - cands[c].first + 1;
                Decoded best;
                const int r = decode_candidate(handle, &bars[size_t(cands[c].first)],
                                               &mirrored[size_t(v - 1 - cands[c].last)], n, vertical, best,
                                               buf0.data(), buf1.data());
                if (r >= 0 && best.slot >= 0) {
                    find_ha_type_slot& s = handle->slots[best.slot];
                    s.orientation_found = best.orientation;
                    s.structural_check = best.state.structural_check;
                    s.partial_detection = best.state.partial_detection;
                    write_text(handle, s, best.text, out, limit);
                    return best.slot;
                }
                // a conflict or a forbidden orientation on the last candidate ends the window
                if ((r == kConflict || r == kOrientationExcluded) && c == nc - 1)
                    return r;
            }
        }
    return kNothing;
}

} // namespace
} // namespace qbc

extern "C" int32_t find_ha_oriented_barcode(find_ha_barcode_handle* handle, find_ha_idescr* descr, void* text,
                                            int32_t size, int32_t code)
{
    if (!handle || !descr || !text)
        return kNothingRead;
    try {
        if (size > 0) {
            --size;
            if (handle->h.option == 2)
                static_cast<uint32_t*>(text)[size] = 0;
            else
                static_cast<char*>(text)[size] = 0;
        }
        handle->h.work_count = 0;
        handle->h.search_marker = 1;
        if (descr->width <= 0 || descr->height <= 0 || descr->pitch * 8 < descr->width || !descr->pixels)
            return kNothingRead;
        bool vertical = false;
        int slope = 0;
        // A code outside the table reads nothing in any window.
        if (!reading_code(code, &vertical, &slope))
            return kNothingRead;
        int W = 1, J = 1, K = 1;
        work_params(handle->h.work_level, &W, &J, &K);
        const int c = vertical ? descr->width : descr->height;
        const int m = std::min(c, 16);
        const int step = vertical ? (c / W + 4) / 8 * 8 : c / W;
        // A zone without a cross axis or too thin for one window reads nothing.
        if (c <= 0 || step <= 0 || W * step < m)
            return kNothingRead;
        // Windows: the whole zone, then ever shorter ones shifted across it by one step.
        WindowScratch scratch;
        for (int k = 0; (W - k) * step >= m; ++k) {
            const int length = c - k * step;
            if (length < m)
                continue;
            for (int i = 0; i <= k; ++i) {
                const int r = find_barcode_sub(handle, *descr, text, size, i * step, length, code, scratch);
                if (r >= 0)
                    return r;
                if (r == kOrientationExcluded)
                    return kNothingRead;
            }
        }
        return kNothingRead;
    } catch (...) {
        return kNothingRead;
    }
}
