#include "al_bitmaps.h"

#include "al_filters.h"
#include "math/PopCount.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace al {

namespace {

constexpr int GREY_DARK = 128;
constexpr uint8_t GREY_SUPPRESSED = 128;
constexpr uint8_t GREY_OUTSIDE = 255;

} // namespace

int Bits::ink_count() const { return common::popcount_words(words.data(), words.size()); }

bool vek_al_redh(const Bits& b, int* top, int* bottom)
{
    *top = 0, *bottom = b.rows;
    int first = -1, last = -1;
    for (int y = 0; y < b.rows; ++y) {
        const uint32_t* r = b.row(y);
        if (std::any_of(r, r + b.stride(), [](uint32_t w) { return w != 0; })) {
            if (first < 0)
                first = y;
            last = y;
        }
    }
    if (first < 0)
        return false;
    *top = first, *bottom = last + 1;
    return true;
}

bool vek_al_redw(const Bits& b, int* left, int* right)
{
    std::vector<uint32_t> any(size_t(b.stride()), 0);
    for (int y = 0; y < b.rows; ++y)
        for (int i = 0; i < b.stride(); ++i)
            any[size_t(i)] |= b.row(y)[i];
    int l = -1, r = -1;
    for (int i = 0; i < b.stride(); ++i)
        if (any[size_t(i)]) {
            if (l < 0)
                l = 32 * i + std::countl_zero(any[size_t(i)]);
            r = 32 * i + 32 - std::countr_zero(any[size_t(i)]);
        }
    if (l < 0)
        return false;
    *left = l, *right = std::min(r, b.width);
    return true;
}

Bits crop(const Bits& b, int left, int right, int top, int bottom)
{
    left = std::clamp(left, 0, b.width), right = std::clamp(right, left, b.width);
    top = std::clamp(top, 0, b.rows), bottom = std::clamp(bottom, top, b.rows);
    Bits out(bottom - top, right - left);
    // A word at a time: output word k holds the source's 32 columns from left + 32 k (bits run
    // from the word's top bit), the last word cut to the columns before `right`.
    const int width = right - left, words = out.stride(), stride = b.stride();
    const int shift = left % 32;
    const uint32_t lastMask = width % 32 ? ~0u << (32 - width % 32) : ~0u;
    for (int y = top; y < bottom; ++y) {
        const uint32_t* src = b.row(y) + left / 32;
        const int available = stride - left / 32;
        uint32_t* dst = out.words.data() + size_t(y - top) * size_t(words);
        for (int k = 0; k < words; ++k) {
            uint32_t w = src[k] << shift;
            if (shift && k + 1 < available)
                w |= src[k + 1] >> (32 - shift);
            dst[k] = w;
        }
        if (words > 0)
            dst[words - 1] &= lastMask;
    }
    return out;
}

namespace {

// The 32 pixels of the line's row from column x on (bits from the top one), none past its width.
// The row's bytes run backwards: its forward word k is the little-endian word 4 (words - 1 - k)
// bytes in.
uint32_t line_word(const uint8_t* row, int words, int x)
{
    const auto at = [&](int k) -> uint32_t {
        if (k >= words)
            return 0;
        const uint8_t* p = row + 4 * size_t(words - 1 - k);
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    };
    const int k = x / 32, shift = x % 32;
    return shift ? at(k) << shift | at(k + 1) >> (32 - shift) : at(k);
}

// Columns [from, to) of a word, 0 <= from < to <= 32.
uint32_t columns(int from, int to) { return (~0u >> from) & (~0u << (32 - to)); }

} // namespace

Bits line_window(const LineImage& line, int c, int d, const std::vector<int>& from, const std::vector<int>& to)
{
    Bits out(line.rows, d - c);
    const int words = out.stride();
    for (int r = 0; r < line.rows; ++r) {
        const int lo = std::max(from[size_t(r)], c) - c, hi = std::min(to[size_t(r)], d) - c;
        if (lo >= hi)
            continue;
        const uint8_t* row = line.bits + size_t(r) * 4 * size_t(line.words);
        uint32_t* dst = out.words.data() + size_t(r) * size_t(words);
        for (int k = lo / 32; k < words && 32 * k < hi; ++k)
            dst[k] = line_word(row, line.words, c + 32 * k) &
                     columns(std::max(lo - 32 * k, 0), std::min(hi - 32 * k, 32));
    }
    return out;
}

Bits vek_al_scale(const Bits& b)
{
    Bits out((b.rows + 1) / 2, (b.width + 1) / 2);
    for (int y = 0; y < b.rows; ++y)
        for (int x = 0; x < b.width; ++x)
            if (b.at(x, y))
                out.set(x / 2, y / 2);
    return out;
}

std::vector<uint8_t> vek_al_scale_grey(const std::vector<uint8_t>& g, int rows, int width)
{
    const int R = (rows + 1) / 2, W = (width + 1) / 2;
    std::vector<uint8_t> out(size_t(R) * size_t(W), GREY_OUTSIDE);
    auto at = [&](int x, int y) { return int(g[size_t(y) * size_t(width) + size_t(x)]); };
    for (int y = 0; y < R; ++y)
        for (int x = 0; x < W; ++x) {
            const int x0 = 2 * x, y0 = 2 * y;
            const bool right = x0 + 1 < width, below = y0 + 1 < rows;
            int v;
            if (right && below)
                v = (at(x0, y0) + at(x0 + 1, y0) + at(x0, y0 + 1) + at(x0 + 1, y0 + 1)) >> 2;
            else if (below)
                v = (at(x0, y0) + at(x0, y0 + 1)) >> 1;
            else if (right)
                v = (at(x0, y0) + at(x0 + 1, y0)) >> 1;
            else
                v = at(x0, y0);
            out[size_t(y) * size_t(W) + size_t(x)] = uint8_t(v);
        }
    return out;
}

int vek_al_part_segm(const VekError* error, const uint8_t* grey, const LineImage& line, const BreakPool& breaks,
                     int start, int end, Cut& out)
{
    out = Cut{};
    if (line.rows <= 0 || !breaks.live(start) || !breaks.live(end))
        return out_of_memory(error, CODE_BUFFER);
    const stt_albreak& a = breaks[start];
    const stt_albreak& b = breaks[end];
    const int rows = line.rows;
    std::vector<int> L(static_cast<size_t>(rows)), R(static_cast<size_t>(rows));
    int c = std::numeric_limits<int>::max(), d = std::numeric_limits<int>::min();
    for (int r = 0; r < rows; ++r) {
        L[size_t(r)] = a.x_right + (size_t(r) < a.margin_after.size() ? a.margin_after[size_t(r)] : 0);
        R[size_t(r)] = b.x_left - (size_t(r) < b.margin_before.size() ? b.margin_before[size_t(r)] : 0);
        c = std::min(c, L[size_t(r)]);
        d = std::max(d, R[size_t(r)]);
    }
    c = std::max(c, 0), d = std::min(d, line.width());
    if (d <= c)
        return 0;
    Bits cut = line_window(line, c, d, L, R);
    if (cut.ink_count() == 0)
        return 0;
    // The classifier's noise filters: specks above and below the character, then below it at
    // growing gaps.
    if (alnoises(cut.words.data(), cut.rows, cut.width, 2, 8) == 0)
        for (auto [gap, limit] : {std::pair{2, 4}, {3, 6}, {4, 8}, {5, 10}})
            alnoiseb(cut.words.data(), cut.rows, cut.width, gap, limit);
    int x0, x1;
    if (!vek_al_redw(cut, &x0, &x1))
        return 0; // all of its ink was specks: an empty cut, which the callers take as noise
    out.bits = crop(cut, x0, x1, 0, rows);
    out.left = c + x0;
    out.x = x0;
    if (grey) {
        const int stride = line.width(), w = x1 - x0;
        out.grey.assign(size_t(rows) * size_t(w), GREY_OUTSIDE);
        for (int r = 0; r < rows; ++r)
            for (int x = 0; x < w; ++x) {
                const int lx = c + x0 + x;
                if (lx < L[size_t(r)] || lx >= R[size_t(r)])
                    continue;
                uint8_t v = grey[size_t(r) * size_t(stride) + size_t(lx)];
                if (!out.bits.at(x, r) && v < GREY_DARK)
                    v = GREY_SUPPRESSED;
                out.grey[size_t(r) * size_t(w) + size_t(x)] = v;
            }
    }
    return 0;
}

int vek_al_part_w(const BreakPool& breaks, int start, int end)
{
    if (start == end)
        return 0;
    int e = breaks[start].x_right, widest = 0;
    for (int b = breaks.next(start); b >= 0; b = breaks.next(b)) {
        widest = std::max(widest, breaks[b].x_left - e);
        if (b == end)
            break;
        if (breaks[b].gap > 0)
            e = breaks[b].x_right;
    }
    return widest;
}

std::vector<std::pair<int, int>> ink_runs(const LineImage& line, int y, int x0, int x1)
{
    std::vector<std::pair<int, int>> runs;
    if (y < 0 || y >= line.rows)
        return runs;
    const int from = std::max(x0, 0), to = std::min(x1, line.width());
    for (int i = from / 32; 32 * i < to; ++i) {
        uint32_t v = line.word(y, i, from, to);
        while (v) {
            const int lead = __builtin_clz(v);
            const uint32_t from_lead = ~(v << lead);
            const int ones = from_lead ? __builtin_clz(from_lead) : 32;
            const int a = 32 * i + lead, b = a + ones;
            // A run reaching the word's last column goes on where the next word's begins.
            if (!runs.empty() && runs.back().second == a)
                runs.back().second = b;
            else
                runs.emplace_back(a, b);
            v = lead + ones >= 32 ? 0 : v & (~0u >> (lead + ones));
        }
    }
    return runs;
}

} // namespace al
