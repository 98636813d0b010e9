// The reader's image operations: removal of printed rule lines (long vertical, horizontal, then
// shorter vertical rules, with the character pixels a removal cut through given back), a
// one-pixel 3x3 dilation and erosion of 1-bit images, and the reduction of a grey image to
// three quarters.
#include "fixedpitch.h"
#include "graphics.h"
#include "rule_lines.h"
#include "zuk_internal.h"

#include <algorithm>
#include <vector>

using namespace zuk;

namespace
{

constexpr int LONG_VERTICAL = 96, SHORT_VERTICAL = 36;
constexpr int HORIZONTAL_PLATE = 64, HORIZONTAL_OTHER = 40;
constexpr int RULE_OPENING = 32, RULE_DILATION1 = 2, RULE_DILATION2 = 0;
constexpr int REPAIR_DILATION = 2;

VekError* mutableError(const VekError* e) { return const_cast<VekError*>(e); }

// Removes the rules of one direction; see vek_zuk_remove_line_h.
int removeLines(const VekError* error, bool horizontal, uint8_t* image, int rows, int width, int bpr, int length,
    int opening, int d1, int d2)
{
    const int64_t n = int64_t(rows) * bpr;
    HookBuffer buffer(2 * n, false);
    if (n <= 0 || !buffer) {
        if (horizontal)
            noMemory(error, MSG_BUFFER);
        return -1;
    }
    uint8_t* work = buffer.get();
    uint8_t* entry = work + n;
    std::memcpy(work, image, size_t(n));
    std::memcpy(entry, image, size_t(n));
    VekError* e = mutableError(error);
    // Across the rule first (d1), then along it: what survives an opening of `opening` pixels,
    // widened back by half of it, is where a long rule runs.
    auto across = horizontal ? vek_gr_dilating_y : vek_gr_dilating_x;
    auto along = horizontal ? vek_gr_dilating_x : vek_gr_dilating_y;
    auto open = horizontal ? vek_gr_opening_x : vek_gr_opening_y;
    if ((d1 && across(e, d1, work, bpr, 0, width, 0, rows) < 0) || open(e, opening, work, bpr, 0, width, 0, rows) < 0
        || (d2 && across(e, d2, work, bpr, 0, width, 0, rows) < 0)
        || (opening / 2 && along(e, opening / 2, work, bpr, 0, width, 0, rows) < 0))
        return -1;
    vek_gr_and(work, image, rows, bpr);
    // Stroke groups not longer than the threshold are no rule: cleared from the work image.
    BarlineList barlines;
    int threshold = length;
    if (vek_li_boxes(
            e, work, bpr, 0, width, 0, rows, 0, horizontal ? fnct_barline_h : fnct_barline_v, &threshold, barlines)
        < 0)
        return -1;
    vek_gr_and_not(image, work, rows, bpr);
    // Character pixels within two pixels of the remaining ink come back.
    if ((horizontal ? vek_gr_dilating_y : vek_gr_dilating_x)(e, REPAIR_DILATION, image, bpr, 0, width, 0, rows) < 0)
        return -1;
    vek_gr_and(image, entry, rows, bpr);
    return 0;
}

} // namespace

int vek_zuk_remove_line_h(const VekError* error, uint8_t* image, int rows, int width, int bytesPerRow, int length,
    int opening, int dilation1, int dilation2)
{
    return removeLines(error, true, image, rows, width, bytesPerRow, length, opening, dilation1, dilation2);
}

int vek_zuk_remove_line_v(const VekError* error, uint8_t* image, int rows, int width, int bytesPerRow, int length,
    int opening, int dilation1, int dilation2)
{
    return removeLines(error, false, image, rows, width, bytesPerRow, length, opening, dilation1, dilation2);
}

int vek_zuk_prepro(const VekError* error, int fieldType, uint8_t* line, uint8_t* horizontal, uint8_t* vertical,
    int rows, int width, int bytesPerRow)
{
    const int64_t n = int64_t(rows) * bytesPerRow;
    HookBuffer buffer(3 * n, false);
    if (n <= 0 || !buffer) {
        noMemory(error, MSG_BUFFER);
        return -1;
    }
    uint8_t* entry = buffer.get();
    uint8_t* before = entry + n;
    uint8_t* longVertical = before + n;
    const size_t bytes = size_t(n);
    // The pixels a pass removed: (after XOR before) AND the entry image.
    auto removed = [&](uint8_t* out, const uint8_t* previous) {
        std::memcpy(out, line, bytes);
        vek_gr_xor(out, previous, rows, bytesPerRow);
        vek_gr_and(out, entry, rows, bytesPerRow);
    };
    std::memcpy(entry, line, bytes);
    vek_gr_or(line, vertical, rows, bytesPerRow);
    if (vek_zuk_remove_line_v(
            error, line, rows, width, bytesPerRow, LONG_VERTICAL, RULE_OPENING, RULE_DILATION1, RULE_DILATION2)
        < 0) {
        report(error, CODE_REMOVE_V);
        return -1;
    }
    removed(longVertical, entry);
    std::memcpy(before, line, bytes);
    if (vek_zuk_remove_line_h(error, line, rows, width, bytesPerRow,
            fieldType == 1 ? HORIZONTAL_PLATE : HORIZONTAL_OTHER, RULE_OPENING, RULE_DILATION1, RULE_DILATION2)
        < 0) {
        report(error, CODE_REMOVE_H);
        return -1;
    }
    removed(horizontal, before);
    std::memcpy(before, line, bytes);
    if (vek_zuk_remove_line_v(
            error, line, rows, width, bytesPerRow, SHORT_VERTICAL, RULE_OPENING, RULE_DILATION1, RULE_DILATION2)
        < 0) {
        report(error, CODE_REMOVE_V);
        return -1;
    }
    removed(vertical, before);
    vek_gr_or(vertical, longVertical, rows, bytesPerRow);
    buffer = HookBuffer();
    VekError* e = const_cast<VekError*>(error);
    for (int pass = 0; pass < 2; ++pass) {
        vek_gr_dilating_x(e, 1, line, bytesPerRow, 0, width, 0, rows);
        vek_gr_dilating_y(e, 1, line, bytesPerRow, 0, width, 0, rows);
    }
    return 0;
}

// 3x3 dilation a byte at a time: each row's horizontal dilation, then the OR of three rows.
int vek_zuk_darker(const uint8_t* s, int rows, int bpr, uint8_t* d)
{
    std::vector<uint8_t> h(static_cast<size_t>(bpr) * 3);
    auto horizontal = [&](int y, uint8_t* out) {
        const uint8_t* r = s + size_t(y) * size_t(bpr);
        for (int b = 0; b < bpr; ++b) {
            const uint8_t left = b > 0 ? uint8_t(r[b - 1] << 7) : 0;
            const uint8_t right = b + 1 < bpr ? uint8_t(r[b + 1] >> 7) : 0;
            out[b] = uint8_t(r[b] | (r[b] >> 1) | left | (r[b] << 1) | right);
        }
    };
    for (int y = 0; y < rows; ++y) {
        uint8_t* out = d + size_t(y) * size_t(bpr);
        std::fill(out, out + bpr, 0);
        for (int dy = -1; dy <= 1; ++dy) {
            if (y + dy < 0 || y + dy >= rows)
                continue;
            horizontal(y + dy, h.data());
            for (int b = 0; b < bpr; ++b)
                out[b] |= h[size_t(b)];
        }
    }
    return 0;
}

// 3x3 erosion: beyond the row ends counts as white, the rows beyond the image take no part.
int vek_zuk_lighter(const uint8_t* s, int rows, int bpr, uint8_t* d)
{
    std::vector<uint8_t> h(static_cast<size_t>(bpr));
    auto horizontal = [&](int y, uint8_t* out) {
        const uint8_t* r = s + size_t(y) * size_t(bpr);
        for (int b = 0; b < bpr; ++b) {
            const uint8_t left = b > 0 ? uint8_t(r[b - 1] << 7) : 0;
            const uint8_t right = b + 1 < bpr ? uint8_t(r[b + 1] >> 7) : 0;
            out[b] = uint8_t(r[b] & ((r[b] >> 1) | left) & (uint8_t(r[b] << 1) | right));
        }
    };
    for (int y = 0; y < rows; ++y) {
        uint8_t* out = d + size_t(y) * size_t(bpr);
        std::fill(out, out + bpr, 0xFF);
        for (int dy = -1; dy <= 1; ++dy) {
            if (y + dy < 0 || y + dy >= rows)
                continue;
            horizontal(y + dy, h.data());
            for (int b = 0; b < bpr; ++b)
                out[b] &= h[size_t(b)];
        }
    }
    return 0;
}

// Every run of four pixels p0 p1 p2 p3 becomes (3p0 + p1) / 4, (2p1 + 2p2) / 4, (p2 + 3p3) / 4,
// along the rows, then along the columns.
int vek_zuk_zoom_3div4(const VekError* error, const uint8_t* source, int rows, int width, uint8_t* destination)
{
    const int64_t size = 3 * int64_t(std::max(rows, width));
    HookBuffer work(size, false);
    if (size <= 0 || !work) {
        noMemory(error, MSG_BUFFER);
        return -1;
    }
    const int w = width * 3 / 4, h = rows * 3 / 4;
    if (w == 0)
        return 0;
    uint8_t* samples = work.get();
    auto reduce = [&](int n, int outCount, auto get, auto put) {
        for (int i = 0; i < n; ++i)
            samples[3 * i] = samples[3 * i + 1] = samples[3 * i + 2] = get(i);
        for (int k = 0; k < outCount; ++k)
            put(k, uint8_t((samples[4 * k] + samples[4 * k + 1] + samples[4 * k + 2] + samples[4 * k + 3]) / 4));
    };
    for (int r = 0; r < rows; ++r)
        reduce(
            width, w, [&](int i) { return source[size_t(r) * size_t(width) + size_t(i)]; },
            [&](int k, uint8_t v) { destination[size_t(r) * size_t(w) + size_t(k)] = v; });
    for (int k = 0; k < w; ++k)
        reduce(
            rows, h, [&](int i) { return destination[size_t(i) * size_t(w) + size_t(k)]; },
            [&](int r, uint8_t v) { destination[size_t(r) * size_t(w) + size_t(k)] = v; });
    return 0;
}
