// Run lines of bit rows and the black runs of a zone.
#include "runs.h"

#include <algorithm>
#include <cstring>

namespace qbc {

const uint8_t kAndTruth[4] = {0, 0, 0, 1};
const uint8_t kOrTruth[4] = {0, 1, 1, 1};
const uint8_t kXorTruth[4] = {0, 1, 1, 0};

// Colour changes are found 64 pixels at a time: each pixel is compared with its left
// neighbour, and every change closes a run.
int arunlen(const uint8_t* row, int start_bit, int pixels, uint16_t* out)
{
    if (pixels <= 0)
        return 0;
    const int end = start_bit + pixels;
    const int valid = ((end - 1) >> 3) + 1;
    int n = 0, last = start_bit;
    uint64_t prev = 0; // the pixel before the first one counts as white
    for (int base = start_bit & ~7; base < end; base += 64) {
        uint64_t w = load_row_bits(row, base >> 3, valid);
        const int lo = std::max(base, start_bit) - base, hi = std::min(base + 64, end) - base;
        if (lo > 0)
            w &= ~uint64_t(0) >> lo;
        uint64_t t = w ^ ((w >> 1) | (prev << 63));
        t &= ~uint64_t(0) >> lo;
        if (hi < 64)
            t &= ~(~uint64_t(0) >> hi);
        while (t) {
            const int i = __builtin_clzll(t);
            const int pos = base + i;
            out[n++] = uint16_t(pos - last);
            last = pos;
            t &= ~(uint64_t(1) << (63 - i));
        }
        prev = (w >> (64 - hi)) & 1;
    }
    out[n++] = uint16_t(end - last);
    return n;
}

void arl2bf(uint8_t* row, int start_bit, const uint16_t* runs, int count)
{
    int p = start_bit;
    for (int i = 0; i < count; ++i) {
        int len = runs[i];
        const bool black = i & 1;
        // partial leading byte, whole bytes, partial trailing byte
        while (len > 0 && (p & 7)) {
            const uint8_t bit = uint8_t(0x80 >> (p & 7));
            row[p >> 3] = black ? uint8_t(row[p >> 3] | bit) : uint8_t(row[p >> 3] & ~bit);
            ++p, --len;
        }
        if (len >= 8) {
            std::memset(row + (p >> 3), black ? 0xFF : 0, size_t(len >> 3));
            p += len & ~7;
            len &= 7;
        }
        while (len > 0) {
            const uint8_t bit = uint8_t(0x80 >> (p & 7));
            row[p >> 3] = black ? uint8_t(row[p >> 3] | bit) : uint8_t(row[p >> 3] & ~bit);
            ++p, --len;
        }
    }
}

int reverse_runs(std::vector<uint16_t>& runs, int count)
{
    if (count <= 0)
        return count;
    if (count % 2 == 1) {
        std::reverse(runs.begin(), runs.begin() + count);
        return count;
    }
    if (runs[0] == 0) {
        std::reverse(runs.begin() + 1, runs.begin() + count);
        return count;
    }
    std::vector<uint16_t> r(size_t(count) + 1);
    r[0] = 0;
    for (int i = 0; i < count; ++i)
        r[size_t(i) + 1] = runs[size_t(count - 1 - i)];
    runs.swap(r);
    return count + 1;
}

int runs_any(const uint16_t* a, int na, const uint16_t* b, int nb, uint16_t* out, const uint8_t* truth)
{
    int ia = 0, ib = 0, ca = 0, cb = 0;
    if (na > 0 && a[0] == 0)
        ia = 1, ca = 1;
    if (nb > 0 && b[0] == 0)
        ib = 1, cb = 1;
    int ea = ia < na ? a[ia] : 0, eb = ib < nb ? b[ib] : 0; // ends of the current runs
    int pos = 0, n = 0, colour = 0, run_start = 0;
    while (ia < na && ib < nb) {
        const int stop = std::min(ea, eb);
        const int c = truth[2 * ca + cb];
        if (c != colour) {
            out[n++] = uint16_t(pos - run_start);
            run_start = pos;
            colour = c;
        }
        pos = stop;
        if (ea == stop && ++ia < na)
            ea += a[ia], ca ^= 1;
        if (eb == stop && ++ib < nb)
            eb += b[ib], cb ^= 1;
    }
    out[n++] = uint16_t(pos - run_start);
    return n;
}

int enlarge_runs(const uint16_t* runs, int count, uint16_t* out, int g)
{
    if (count <= 1) {
        if (count == 1)
            out[0] = runs[0];
        return count;
    }
    int n = 0, black = 0; // black: length of the black run being built
    bool tail = true;     // the line ends black
    for (int i = 0; i < count; ++i) {
        const int len = runs[i];
        if (i & 1) {
            black += len;
            continue;
        }
        if (len <= 2 * g) { // vanishes into its neighbours
            if (i == 0)
                out[n++] = 0;
            black += len;
            tail = true;
            continue;
        }
        const int left = i == 0 ? 0 : g, right = i == count - 1 ? 0 : g;
        if (i > 0)
            out[n++] = uint16_t(black + left);
        out[n++] = uint16_t(len - left - right);
        black = right;
        tail = i != count - 1;
    }
    if (tail)
        out[n++] = uint16_t(black);
    return n;
}

// ---- runs of a zone ----

int compute_image_runs(dtct_handle* ctx)
{
    if (ctx->run_row.size() < size_t(ctx->width) + 2)
        ctx->run_row.assign(size_t(ctx->width) + 2, 0);
    if (ctx->options[25] <= 0 || ctx->run_cache_built || !ctx->pixels)
        return 0;
    int64_t total = 0;
    ctx->run_cache.assign(size_t(std::max<int>(ctx->height, 0)), {});
    for (int y = 0; y < ctx->height; ++y) {
        const int n = arunlen(ctx->pixels + size_t(y) * size_t(ctx->line_bytes), 0, ctx->width, ctx->run_row.data());
        total += n;
        if (total > ctx->options[25]) {
            ctx->run_cache.clear();
            ctx->run_cache.shrink_to_fit();
            return kRunLimit;
        }
        ctx->run_cache[size_t(y)].assign(ctx->run_row.begin(), ctx->run_row.begin() + n);
    }
    ctx->run_cache_built = true;
    return 0;
}

int sub_runs(const uint16_t* runs, int count, int from, int length, uint16_t* out)
{
    if (count <= 0 || length <= 0)
        return 0;
    const int to = from + length;
    int pos = 0, n = 0;
    for (int i = 0; i < count; ++i) {
        const int s = pos, e = pos + runs[i];
        pos = e;
        if (e <= from)
            continue;
        if (s >= to)
            break;
        if (n == 0 && (i & 1)) // the window begins inside a black run
            out[n++] = 0;
        out[n++] = uint16_t(std::min(e, to) - std::max(s, from));
    }
    return n;
}

int extract_runs(dtct_handle* ctx, int row, int from, int length, uint16_t* out)
{
    if (!ctx->run_cache_built || row < 0 || size_t(row) >= ctx->run_cache.size())
        return -1;
    const auto& line = ctx->run_cache[size_t(row)];
    if (line.empty())
        return -1;
    return sub_runs(line.data(), int(line.size()), from, length, out);
}

namespace {

// The horizontal black runs of a zone's rows, at least the minimum length (short white gaps
// bridged when the options ask), stored into `out` up to kMaxZoneRuns; `seen` counts them all.
struct HorizontalRuns {
    dtct_handle* ctx;
    std::vector<RunRecord>& out;
    const int min_len, bridge, left, width;
    int stored = 0;
    int64_t seen = 0;
    std::vector<uint16_t> line; // a row's run line
    // The bit row in 64-bit words from the byte of the zone's left edge, and the pixels
    // its erosion takes from each run's end.
    const int first_base, nwords, shrink;
    std::vector<uint64_t> words;

    HorizontalRuns(dtct_handle* ctx, int left, int width, std::vector<RunRecord>& out)
        : ctx(ctx), out(out), min_len(int(ctx->options[1])), bridge(int(ctx->options[16])), left(left),
          width(width), line(size_t(width) + 2), first_base(left & ~7),
          nwords((left + width - first_base + 63) / 64), shrink(min_len >= 2 && min_len <= 64 ? min_len - 1 : 0),
          words(size_t(nwords) + 1, 0)
    {
    }

    void store(int y, int s, int e)
    {
        ++seen;
        if (stored >= kMaxZoneRuns)
            return;
        if (size_t(stored) >= out.size())
            out.resize(std::min<size_t>(kMaxZoneRuns, std::max<size_t>(1024, out.size() * 2)));
        out[size_t(stored++)] = RunRecord{int16_t(y), int16_t(s), int16_t(e), kNoBar, 0};
    }

    void erode(int k)
    {
        for (int i = 0; i < nwords; ++i)
            words[size_t(i)] &= (words[size_t(i)] << k) | (words[size_t(i) + 1] >> (64 - k));
    }

    // Black runs straight from the colour changes of a bit row, 64 pixels at a time. The row
    // is first eroded by the minimum length: a pixel stays black when the minimum length of
    // pixels from it on are black. A run of the eroded row from a to b is then exactly a run
    // from a to b + minimum - 1 of the row, and the many edges of short bars cost nothing.
    void black_runs(int y, const uint8_t* row)
    {
        const int end = left + width, valid = ((end - 1) >> 3) + 1;
        for (int k = 0; k < nwords; ++k) {
            const int base = first_base + 64 * k;
            uint64_t w = load_row_bits(row, base >> 3, valid);
            const int lo = std::max(base, left) - base, hi = std::min(base + 64, end) - base;
            w &= ~uint64_t(0) >> lo;
            if (hi < 64)
                w &= ~(~uint64_t(0) >> hi);
            words[size_t(k)] = w;
        }
        if (shrink) {
            int cur = 1; // the pixels from each black one on that are known black
            for (; cur * 2 <= min_len; cur *= 2)
                erode(cur);
            if (cur < min_len)
                erode(min_len - cur);
        }
        int run_start = 0;
        uint64_t prev = 0;
        for (int k = 0; k < nwords; ++k) {
            const uint64_t w = words[size_t(k)];
            if (!w && !prev)
                continue;
            const int base = first_base + 64 * k;
            const int hi = std::min(base + 64, end) - base;
            uint64_t t = w ^ ((w >> 1) | (prev << 63));
            if (hi < 64)
                t &= ~(~uint64_t(0) >> hi);
            while (t) {
                const int i = __builtin_clzll(t);
                const int pos = base + i - left;
                if ((w >> (63 - i)) & 1)
                    run_start = pos;
                else if (pos + shrink - run_start >= min_len)
                    store(y, run_start, pos + shrink - 1);
                t &= ~(uint64_t(1) << (63 - i));
            }
            prev = (w >> (64 - hi)) & 1;
        }
        if (prev && width + shrink - run_start >= min_len) // only unshrunk: an eroded run never reaches the end
            store(y, run_start, width - 1);
    }

    // Runs of a row coded as a run line (from the cache or the bit row).
    void line_runs(int y)
    {
        int n;
        if (ctx->run_cache_built)
            n = extract_runs(ctx, y, left, width, line.data());
        else
            n = arunlen(ctx->pixels + size_t(y) * size_t(ctx->line_bytes), left, width, line.data());
        if (n <= 0)
            return;
        if (bridge <= 0) {
            int pos = 0;
            for (int i = 0; i < n; ++i) {
                if ((i & 1) && line[size_t(i)] >= min_len)
                    store(y, pos, pos + line[size_t(i)] - 1);
                pos += line[size_t(i)];
            }
            return;
        }
        // Short white gaps do not break a run.
        int pos = 0, span_start = 0;
        bool open = false; // a black pixel since the span began
        for (int i = 0; i < n; ++i) {
            const int len = line[size_t(i)];
            if (i & 1) {
                open = true;
            } else if (len > bridge || i == n - 1) {
                if (open && pos - span_start >= min_len)
                    store(y, span_start, pos - 1);
                span_start = pos + len;
                open = false;
            }
            pos += len;
        }
        if (open && pos - span_start >= min_len)
            store(y, span_start, pos - 1);
    }

    // Row y with the same pixels as the row above: the count stored runs of that row from
    // `first`, one line down.
    void repeat_row(int y, int first, int count)
    {
        const int n = std::min(count, kMaxZoneRuns - stored);
        if (size_t(stored + n) > out.size())
            out.resize(std::min<size_t>(kMaxZoneRuns, std::max<size_t>(size_t(stored + n), out.size() * 2)));
        for (int k = 0; k < n; ++k) {
            RunRecord& r = out[size_t(stored + k)];
            r = out[size_t(first + k)];
            r.line = int16_t(y);
        }
        stored += n;
    }
};

} // namespace

int compute_hruns(dtct_handle* ctx, int top, int bottom, int left, int right, std::vector<RunRecord>& out)
{
    const int width = right - left;
    if (width <= 0)
        return 0;
    HorizontalRuns runs(ctx, left, width, out);
    const int b0 = left >> 3, b1 = (right - 1) >> 3;
    // The previous row's stored runs, and how many runs it had (stored or not).
    int prev_first = -1, prev_stored = 0;
    int64_t prev_seen = 0;
    for (int y = top; y < bottom; ++y) {
        const uint8_t* row = ctx->pixels ? ctx->pixels + size_t(y) * size_t(ctx->line_bytes) : nullptr;
        const int first = runs.stored;
        const int64_t seen_before = runs.seen;
        if (row && prev_first >= 0 && std::memcmp(row + b0, row - ctx->line_bytes + b0, size_t(b1 - b0 + 1)) == 0) {
            runs.repeat_row(y, prev_first, prev_stored);
            runs.seen = seen_before + prev_seen;
        } else if (runs.bridge <= 0 && !ctx->run_cache_built && row) {
            runs.black_runs(y, row);
        } else {
            runs.line_runs(y);
        }
        prev_first = first, prev_stored = runs.stored - first, prev_seen = runs.seen - seen_before;
    }
    if (ctx->options[5] >= 5)
        log(ctx, 5, "%ld new runs\n", long(runs.seen));
    return runs.stored;
}

int compute_vruns(dtct_handle* ctx, int top, int bottom, int left, int right, std::vector<RunRecord>& out)
{
    const int min_len = int(ctx->options[1]);
    const int bridge = int(ctx->options[17]);
    const int width = right - left;
    if (width <= 0 || bottom <= top)
        return 0;
    log(ctx, 5, "Computing runs from col %d to col %d, row %d to row %d\n", left, right, top, bottom);
    log(ctx, 5, "dimage characteristics width %d, pitch %d, height %d\n", ctx->width, ctx->line_bytes, ctx->height);
    std::vector<int32_t> start(size_t(width), -1), last(size_t(width), -1);
    int stored = 0;
    int64_t seen = 0;
    auto store = [&](int col, int s, int e) {
        if (e - s < min_len || stored >= kMaxZoneRuns)
            return;
        if (size_t(stored) >= out.size())
            out.resize(std::min<size_t>(kMaxZoneRuns, std::max<size_t>(1024, out.size() * 2)));
        out[size_t(stored++)] = RunRecord{int16_t(col), int16_t(s), int16_t(e), kNoBar, 0};
    };
    const int b0 = left >> 3, b1 = (right - 1) >> 3;
    const int valid = b1 + 1;
    const int words = (b1 - b0) / 8 + 1; // 64-bit words from byte b0
    // Bits of word k inside the rectangle's columns.
    std::vector<uint64_t> window(size_t(words), ~uint64_t(0));
    for (int k = 0; k < words; ++k) {
        const int base = (b0 << 3) + 64 * k; // column of the word's top bit
        const int lo = std::max(left - base, 0), hi = std::min(right - base, 64);
        window[size_t(k)] = (lo >= 64 || hi <= 0) ? 0 : (~uint64_t(0) >> lo) & ~(hi >= 64 ? 0 : ~uint64_t(0) >> hi);
    }
    // Calls f(column) for every set bit of word k.
    auto each = [&](uint64_t bits, int k, auto f) {
        const int base = (b0 << 3) + 64 * k - left;
        while (bits) {
            const int i = __builtin_clzll(bits);
            f(base + i);
            bits &= ~(uint64_t(1) << (63 - i));
        }
    };
    // The words of the row above inside the window (zero above the first row), kept from row to
    // row so that each word is read once.
    std::vector<uint64_t> above(size_t(words), 0);
    for (int y = top; y < bottom; ++y) {
        const uint8_t* cur = ctx->pixels + size_t(y) * size_t(ctx->line_bytes);
        const uint8_t* prev = y > top ? cur - ctx->line_bytes : nullptr;
        const bool last_row = y == bottom - 1;
        // A row equal to the one above starts and ends nothing (only the window's edge
        // bytes could differ outside it, and they are masked below).
        if (prev && !last_row && std::memcmp(cur + b0, prev + b0, size_t(b1 - b0 + 1)) == 0)
            continue;
        for (int k = 0; k < words; ++k) {
            const uint64_t m = window[size_t(k)];
            const uint64_t c = load_row_bits(cur, b0 + 8 * k, valid) & m;
            const uint64_t p = above[size_t(k)];
            above[size_t(k)] = c;
            if (c == p && !last_row)
                continue;
            const uint64_t ends = p & ~c, starts = c & ~p;
            if (bridge <= 0) {
                // The runs a word ends, gathered without a branch on their length (short ones
                // are common and come at random) and then stored in their order. Every run
                // ending here began below the window's top: its start is set.
                int cols[64], starts_of[64], kept = 0;
                each(ends, k, [&](int col) {
                    ++seen;
                    const int s = start[size_t(col)];
                    cols[kept] = col, starts_of[kept] = s;
                    kept += y - 1 - s >= min_len;
                    start[size_t(col)] = -1;
                });
                // all long enough: written in a row into room made once, up to the store's limit
                const int n = std::min(kept, kMaxZoneRuns - stored);
                if (n > 0) {
                    if (size_t(stored + n) > out.size())
                        out.resize(std::min<size_t>(kMaxZoneRuns, std::max<size_t>({1024, out.size() * 2, size_t(stored + n)})));
                    for (int i = 0; i < n; ++i)
                        out[size_t(stored + i)] = RunRecord{int16_t(cols[i]), int16_t(starts_of[i]), int16_t(y - 1), kNoBar, 0};
                    stored += n;
                }
                each(starts, k, [&](int col) { start[size_t(col)] = y; });
            } else {
                each(ends, k, [&](int col) {
                    ++seen;
                    last[size_t(col)] = y - 1;
                });
                each(starts, k, [&](int col) {
                    int32_t& st = start[size_t(col)];
                    if (st < 0) {
                        st = y;
                    } else if (y - last[size_t(col)] - 1 > bridge) {
                        store(col, st, last[size_t(col)]);
                        st = y;
                    }
                });
            }
            if (last_row)
                each(c, k, [&](int col) {
                    ++seen;
                    if (start[size_t(col)] >= 0)
                        store(col, start[size_t(col)], y);
                    start[size_t(col)] = -1;
                });
        }
    }
    if (bridge > 0) // pending runs that ended white before the last row
        for (int col = 0; col < width; ++col)
            if (start[size_t(col)] >= 0 && last[size_t(col)] >= start[size_t(col)])
                store(col, start[size_t(col)], last[size_t(col)]);
    log(ctx, 5, "%ld new runs\n", long(seen));
    if (ctx->options[5] >= 6)
        for (int i = 0; i < stored; ++i)
            log(ctx, 6, "Run %d, location %d, start %d, end %d\n", i, out[size_t(i)].line, out[size_t(i)].start,
                out[size_t(i)].end);
    return stored;
}

int64_t sum_all_runs(int row_low, int row_high, int col_low, int col_high, const RunRecord* runs, int last, int first)
{
    int64_t sum = 0;
    auto add = [&](const RunRecord& r) {
        const int v = std::min<int>(col_high, r.end) - std::max<int>(col_low, r.start);
        if (v >= 0)
            sum += v;
    };
    for (int i = std::max(first, 0); i <= last && runs[i].line <= row_high; ++i)
        if (runs[i].line >= row_low)
            add(runs[i]);
    for (int i = std::min(first - 1, last); i >= 0 && runs[i].line >= row_low; --i)
        if (runs[i].line <= row_high)
            add(runs[i]);
    return sum;
}

// ---- orderings ----

void sort_extrun_top_down(std::vector<RunRecord>& runs, int count)
{
    if (count < 2)
        return;
    // Lines span at most the zone: a counting sort by line keeps the order of each line's
    // runs, which the run makers already give by start.
    int lo = runs[0].line, hi = runs[0].line;
    for (int i = 1; i < count; ++i)
        lo = std::min<int>(lo, runs[size_t(i)].line), hi = std::max<int>(hi, runs[size_t(i)].line);
    std::vector<int> at(size_t(hi - lo) + 2, 0);
    for (int i = 0; i < count; ++i)
        at[size_t(runs[size_t(i)].line - lo) + 1]++;
    for (size_t l = 1; l < at.size(); ++l)
        at[l] += at[l - 1];
    std::vector<RunRecord> sorted(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        sorted[size_t(at[size_t(runs[size_t(i)].line - lo)]++)] = runs[size_t(i)];
    std::copy(sorted.begin(), sorted.end(), runs.begin());
    // any line whose runs came out of start order is sorted on its own
    for (int b = 0; b < count;) {
        int e = b + 1;
        bool ordered = true;
        while (e < count && runs[size_t(e)].line == runs[size_t(b)].line) {
            ordered = ordered && runs[size_t(e - 1)].start <= runs[size_t(e)].start;
            ++e;
        }
        if (!ordered)
            std::sort(runs.begin() + b, runs.begin() + e, run_top_down_less);
        b = e;
    }
}

bool run_top_down_less(const RunRecord& a, const RunRecord& b)
{
    return a.line != b.line ? a.line < b.line : a.start < b.start;
}

int sort_main_bars(const MainBar& a, const MainBar& b)
{
    const int la = std::abs(a.pos_b - a.pos_a), lb = std::abs(b.pos_b - b.pos_a);
    if (la != lb)
        return lb - la;
    if (a.pos_a != b.pos_a)
        return b.pos_a - a.pos_a;
    return b.first_line - a.first_line;
}

int sort_main_bars_top_down(const MainBar& a, const MainBar& b)
{
    if (a.first_line != b.first_line)
        return a.first_line - b.first_line;
    return (a.pos_a + a.pos_b) - (b.pos_a + b.pos_b);
}

int sort_again(const BarRecord& a, const BarRecord& b)
{
    if (a.last_line != b.last_line)
        return a.last_line - b.last_line;
    if (a.pos_b != b.pos_b)
        return a.pos_b - b.pos_b;
    if (a.first_line != b.first_line)
        return b.first_line - a.first_line;
    return b.pos_a - a.pos_a;
}

int sort_lr_td(const int* a, const int* b)
{
    const int acy = (a[1] + a[3]) / 2, bcy = (b[1] + b[3]) / 2;
    if (acy < b[1] || a[3] < bcy)
        return -1;
    if (!(b[3] < acy) && !(bcy < a[1]))
        return (a[0] + a[2]) / 2 - (b[0] + b[2]) / 2;
    return 1;
}

} // namespace qbc
