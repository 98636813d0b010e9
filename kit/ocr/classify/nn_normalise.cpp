#include "nn_normalise.h"

#include "graphics.h"
#include "nn_slant.h"
#include "nn_strokes.h"
#include "vek_logger.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace {

constexpr int CODE_SCALE = 66;

int words(int width) { return (width + 31) / 32; }

// For each target line the source lines its block covers [start, end), and the axis factor.
// `sizes` is room for the blocks' sizes, kept by the caller from one call to the next.
int axis_map(int old, int fresh, std::vector<int>& start, std::vector<int>& end, std::vector<int>& sizes)
{
    start.assign(size_t(fresh), 0);
    end.assign(size_t(fresh), 0);
    if (fresh <= old) {
        sizes.resize(static_cast<size_t>(fresh));
        nn_distribute(old, fresh, sizes.data());
        int at = 0;
        for (int k = 0; k < fresh; ++k) {
            start[size_t(k)] = at;
            at += sizes[size_t(k)];
            end[size_t(k)] = at;
        }
        return old / fresh;
    }
    sizes.resize(static_cast<size_t>(old));
    nn_distribute(fresh, old, sizes.data());
    int at = 0;
    for (int k = 0; k < old; ++k)
        for (int r = 0; r < sizes[size_t(k)]; ++r, ++at) {
            start[size_t(at)] = k;
            end[size_t(at)] = k + 1;
        }
    return 1;
}

} // namespace

void nn_distribute(int n, int m, int* sizes)
{
    const int q = n / m, r = n % m;
    int e = r - m;
    for (int k = 0; k < m; ++k) {
        if (e >= 0) {
            sizes[k] = q + 1;
            e += 2 * r - 2 * m;
        } else {
            sizes[k] = q;
            e += 2 * r;
        }
    }
}

namespace {

// Source columns a count table holds: every bit of a row's words, past the last column too.
constexpr int COUNT_COLUMNS = 32 * ((NN_SCALE_MAX_SIDE + 31) / 32);

// The black pixels of each source column over the rows [top, bottom) of a band (a row's words
// taken one black bit at a time, so that sparse glyphs cost little).
void column_counts(const uint32_t* top, const uint32_t* bottom, int swpr, uint16_t* counts)
{
    std::fill(counts, counts + 32 * swpr, uint16_t(0));
    for (const uint32_t* row = top; row < bottom; row += swpr)
        for (int k = 0; k < swpr; ++k)
            for (uint32_t w = row[k]; w != 0; w &= w - 1)
                ++counts[32 * k + 31 - std::countr_zero(w)];
}

// Every target pixel black whose block holds at least `threshold` black source pixels: each
// band of source rows counted once by column, a block's count the sum of its columns. An
// enlarged axis gives runs of target lines over the same source block: a row takes the row
// above, a pixel the one to its left.
void scale_blocks(const uint32_t* src, int swpr, uint32_t* dst, int dwpr, int newRows, int newCols,
    const std::vector<int>& r0, const std::vector<int>& r1, const std::vector<int>& c0, const std::vector<int>& c1,
    int threshold)
{
    uint16_t counts[COUNT_COLUMNS];
    for (int y = 0; y < newRows; ++y) {
        uint32_t* const out = dst + size_t(y) * size_t(dwpr);
        if (y > 0 && r0[size_t(y)] == r0[size_t(y - 1)] && r1[size_t(y)] == r1[size_t(y - 1)]) {
            std::copy(out - dwpr, out, out);
            continue;
        }
        column_counts(
            src + size_t(r0[size_t(y)]) * size_t(swpr), src + size_t(r1[size_t(y)]) * size_t(swpr), swpr, counts);
        bool set = false;
        uint32_t word = 0;
        for (int x = 0; x < newCols; ++x) {
            if (x == 0 || c0[size_t(x)] != c0[size_t(x - 1)] || c1[size_t(x)] != c1[size_t(x - 1)]) {
                int black = 0;
                for (int c = c0[size_t(x)]; c < c1[size_t(x)]; ++c)
                    black += counts[c];
                set = black >= threshold;
            }
            word |= set ? 0x80000000u >> (x % 32) : 0u;
            if (x % 32 == 31 || x == newCols - 1) {
                out[x / 32] = word;
                word = 0;
            }
        }
    }
}

// Target columns a mask word holds: the templates' widths, far past them.
constexpr int MASK_COLUMNS = 64;

// The threshold-of-one case of scale_blocks (a block black when any of its pixels is) for at
// most MASK_COLUMNS target columns: a band's rows or-ed into one, each black column of it sets
// the target columns whose block holds it, one precomputed mask a column.
void scale_any_black(const uint32_t* src, int swpr, uint32_t* dst, int dwpr, int newRows, int newCols,
    const std::vector<int>& r0, const std::vector<int>& r1, const std::vector<int>& c0, const std::vector<int>& c1)
{
    uint64_t masks[COUNT_COLUMNS] = {};
    for (int x = 0; x < newCols; ++x)
        for (int c = c0[size_t(x)]; c < c1[size_t(x)]; ++c)
            masks[c] |= uint64_t(1) << (MASK_COLUMNS - 1 - x);
    for (int y = 0; y < newRows; ++y) {
        uint32_t* const out = dst + size_t(y) * size_t(dwpr);
        if (y > 0 && r0[size_t(y)] == r0[size_t(y - 1)] && r1[size_t(y)] == r1[size_t(y - 1)]) {
            std::copy(out - dwpr, out, out);
            continue;
        }
        uint64_t set = 0;
        for (int k = 0; k < swpr; ++k) {
            uint32_t any = 0;
            for (int r = r0[size_t(y)]; r < r1[size_t(y)]; ++r)
                any |= src[size_t(r) * size_t(swpr) + size_t(k)];
            for (; any != 0; any &= any - 1)
                set |= masks[32 * k + 31 - std::countr_zero(any)];
        }
        out[0] = uint32_t(set >> 32);
        if (dwpr > 1)
            out[1] = uint32_t(set);
    }
}

} // namespace

int expnavv(const uint32_t* src, uint16_t rows, uint16_t cols, uint32_t* dst, uint16_t newRows, uint16_t newCols)
{
    if (rows == newRows && cols == newCols) {
        std::copy(src, src + size_t(rows) * size_t(words(cols)), dst);
        return 0;
    }
    if (rows < 1 || rows > NN_SCALE_MAX_SIDE || cols < 1 || cols > NN_SCALE_MAX_SIDE || newRows < 1 || newCols < 1)
        return -1;
    const int swpr = words(cols), dwpr = words(newCols);
    // The maps of the two axes in lists each thread keeps: a page scales some tens of thousands
    // of glyphs, and the six lists made anew for each were a sixth of the page's allocations.
    thread_local std::vector<int> r0, r1, c0, c1, sizes;
    const int rowFactor = axis_map(rows, newRows, r0, r1, sizes);
    const int colFactor = axis_map(cols, newCols, c0, c1, sizes);
    const int threshold = std::max((rowFactor + colFactor) / 2, 1);
    if (threshold == 1 && newCols <= MASK_COLUMNS) {
        scale_any_black(src, swpr, dst, dwpr, newRows, newCols, r0, r1, c0, c1);
        return 0;
    }
    scale_blocks(src, swpr, dst, dwpr, newRows, newCols, r0, r1, c0, c1, threshold);
    return 0;
}

int nnprepro(const VekError* error, int, const uint32_t* src, int rows, int width, uint32_t* dst, int targetRows,
             int targetWidth)
{
    if (expnavv(src, uint16_t(rows), uint16_t(width), dst, uint16_t(targetRows), uint16_t(targetWidth)) < 0) {
        errorpath(error, vek::OWNER_TEMPLATES, vek::SEV_ERROR, CODE_SCALE);
        return -1;
    }
    return 0;
}

int nnwridth(const uint32_t* bitmap, int rows, int width, int* left, int* right)
{
    const int wpr = words(width);
    std::vector<uint32_t> any(size_t(wpr), 0);
    for (int y = 0; y < rows; ++y)
        for (int k = 0; k < wpr; ++k)
            any[size_t(k)] |= bitmap[y * wpr + k];
    *left = *right = 0;
    bool found = false;
    for (int k = 0; k < wpr; ++k)
        for (int b = 0; b < 32; ++b)
            if ((any[size_t(k)] >> (31 - b)) & 1u) {
                if (!found)
                    *left = 32 * k + b;
                found = true;
                *right = 32 * k + b + 1;
            }
    return 0;
}

const uint32_t* nnredhei(const uint32_t* bitmap, int rows, int width, int* first, int* end)
{
    const int wpr = words(width), total = rows * wpr;
    int a = 0;
    while (a < total && !bitmap[a])
        ++a;
    if (a == total)
        return nullptr;
    int b = total - 1;
    while (!bitmap[b])
        --b;
    *first = a / wpr;
    *end = b / wpr + 1;
    return bitmap + size_t(*first) * size_t(wpr);
}

uint32_t* nnsegmt3(int first, int end, const uint32_t* src, int rows, int width, uint32_t* dst, int* firstRow,
                   int* endRow, int* newWidth)
{
    // Columns outside the bitmap would read past its rows.
    if (first < 0 || end > width || end <= first || rows <= 0)
        return nullptr;
    const int n = end - first;
    *newWidth = n;
    const int sw = (width + 31) / 32, dw = (n + 31) / 32;
    const int shift = first % 32, from = first / 32;
    const uint32_t lastMask = n % 32 ? ~(0xFFFFFFFFu >> (n % 32)) : 0xFFFFFFFFu;
    for (int r = 0; r < rows; ++r) {
        const uint32_t* s = src + size_t(r) * sw + from;
        uint32_t* d = dst + size_t(r) * dw;
        const int available = sw - from;
        for (int i = 0; i < dw; ++i) {
            uint32_t w = s[i] << shift;
            if (shift && i + 1 < available)
                w |= s[i + 1] >> (32 - shift);
            d[i] = w;
        }
        d[dw - 1] &= lastMask;
    }
    const size_t total = size_t(rows) * dw;
    size_t a = 0;
    while (a < total && dst[a] == 0)
        ++a;
    if (a == total)
        return nullptr;
    size_t b = total;
    while (dst[b - 1] == 0)
        --b;
    *firstRow = int(a / size_t(dw));
    *endRow = int((b - 1) / size_t(dw)) + 1;
    return dst + size_t(*firstRow) * dw;
}

namespace {

constexpr int TURN_BYTES = 512;
constexpr int CODE_SLANT = 65;
constexpr int SIGNATURE_MAX_WIDTH = 24;
constexpr int SIGNATURE_MAX_ROWS = 102;

using Turn = int (*)(const uint8_t*, int, int, int, uint8_t*, int, int*);

int turn(uint32_t* bitmap, int rows, int width, Turn how)
{
    const int wpr = words(width);
    for (int i = 0; i < rows * wpr; ++i)
        bitmap[i] = __builtin_bswap32(bitmap[i]);
    if (128 * wpr * ((rows + 31) / 32) > TURN_BYTES)
        return -1;
    uint8_t turned[TURN_BYTES] = {};
    int bpl = 0;
    if (how(reinterpret_cast<const uint8_t*>(bitmap), width, rows, 4 * wpr, turned, TURN_BYTES, &bpl) < 0)
        return -1;
    std::copy(turned, turned + size_t(width) * size_t(bpl), reinterpret_cast<uint8_t*>(bitmap));
    for (int i = 0; i < width * bpl / 4; ++i)
        bitmap[i] = __builtin_bswap32(bitmap[i]);
    return 0;
}

} // namespace

int nnrotate(uint32_t* bitmap, int rows, int width) { return turn(bitmap, rows, width, rotate_270); }
int nnrotata(uint32_t* bitmap, int rows, int width) { return turn(bitmap, rows, width, rotate_090); }

int nnprepr3(const VekError* error, const uint32_t* src, int rows, int width, uint32_t* dst, int* outRows,
             int* outWidth)
{
    const int W = (width + 33) / 32, sw = words(width), R = rows + 2;
    std::vector<uint32_t> framed(size_t(R) * size_t(W), 0);
    for (int y = 0; y < rows; ++y)
        std::copy(src + size_t(y) * sw, src + size_t(y + 1) * sw, framed.begin() + ptrdiff_t(y + 1) * W);
    // One white column on the left: every row moves one pixel right.
    for (int y = 1; y <= rows; ++y) {
        uint32_t* row = framed.data() + size_t(y) * W;
        for (int k = W - 1; k >= 0; --k)
            row[k] = (row[k] >> 1) | (k > 0 ? row[k - 1] << 31 : 0u);
    }
    int h = 0, w = 0;
    uint32_t* cropped = nnlight(framed.data(), R, width + 2, &h, &w);
    if (!cropped) {
        errorpath(error, vek::OWNER_TEMPLATES, vek::SEV_ERROR, CODE_SLANT);
        return -1;
    }
    int corrected = 0;
    const int status = nnitalih(cropped, h, w, dst, &corrected);
    if (status < 0) {
        errorpath(error, vek::OWNER_TEMPLATES, vek::SEV_ERROR, CODE_SLANT);
        return -1;
    }
    if (status == 1)
        std::copy(cropped, cropped + size_t(h) * size_t(words(w)), dst);
    *outRows = h;
    *outWidth = status == 1 ? w : corrected;
    return 0;
}

const uint32_t* nnredwid(const uint32_t* bitmap, int rows, int width, uint32_t* dst, int* left, int* right)
{
    nnwridth(bitmap, rows, width, left, right);
    if (*left == 0 && *right == width)
        return bitmap;
    int first = 0, end = 0, w = 0;
    uint32_t* cut = nnsegmt3(*left, *right, bitmap, rows, width, dst, &first, &end, &w);
    return cut && first == 0 ? dst : nullptr;
}

int nnscale3(const uint32_t* src, int rows, int width, uint8_t* dst)
{
    if (width > SIGNATURE_MAX_WIDTH)
        return -1;
    const int fold = rows > 20 ? 3 : rows > 12 ? 2 : 1;
    const int out = rows / fold;
    for (int r = 0; r < out; ++r) {
        uint32_t row = 0;
        for (int k = 0; k < fold; ++k)
            row |= src[r * fold + k];
        uint8_t b = 0;
        if (width > 16) {
            for (int k = 0; k < 8; ++k)
                if (row & (0xE0000000u >> (3 * k)))
                    b |= uint8_t(0x80 >> k);
        } else if (rows > 12 || width > 12) {
            for (int k = 0; k < 8; ++k)
                if (row & (0xC0000000u >> (2 * k)))
                    b |= uint8_t(0x80 >> k);
        } else {
            b = uint8_t(row >> 24);
        }
        dst[r] = b;
    }
    return 0;
}

int nnprepr2(const VekError*, int, const uint32_t* src, int rows, int width, uint8_t* dst, int* wordsOut, int* outWidth)
{
    rows = std::min(rows, SIGNATURE_MAX_ROWS);
    std::vector<uint32_t> thin(src, src + rows);
    if (rows > 20) {
        for (int r = 1; r + 1 < rows; ++r)
            thin[size_t(r)] = src[r - 1] & src[r] & src[r + 1];
        thin[0] = thin[size_t(rows - 1)] = 0;
    } else if (rows > 12) {
        for (int r = 0; r + 1 < rows; ++r)
            thin[size_t(r)] = src[r] & src[r + 1];
        thin[size_t(rows - 1)] = 0;
    }
    if (rows > 12 || width > 12)
        for (int r = 0; r < rows; ++r) {
            const uint32_t s = src[r];
            thin[size_t(r)] &= width > 16 ? (s >> 1) & (s << 1) : (s << 1);
        }
    const int fold = rows > 20 ? 3 : rows > 12 ? 2 : 1;
    const int reduced = rows / fold;
    if (nnscale3(thin.data(), rows, std::min(width, SIGNATURE_MAX_WIDTH), dst) < 0)
        return -1;
    *wordsOut = (reduced + 3) / 4;
    *outWidth = 32;
    std::fill(dst + reduced, dst + 4 * *wordsOut, uint8_t(0));
    return 0;
}
