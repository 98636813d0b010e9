// Reading a zone with the Asian bundle's first interface: segmentation into lines, one reading
// per line, the post-processing, the results; then the slant correction, which shears the lines
// whose ink stands straighter that way and keeps the second reading only when it is better.
// Images are 1-bit, black set, the leftmost pixel in the high bit, rows of width / 8 bytes.
#include "vek_asian_binding.h"

#include "alloc/alloc_hooks.h"
#include "vek_run_records.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The slant ratios tried, in this order; the last stands upright.
constexpr std::array v_dbx_ratio = {0.333334, 0.25, 0.2, 0.17, 0.143, 0.125, 0.0};

// A nibble with every bit doubled, and a byte's bit pairs ORed into a nibble.
constexpr std::array<uint8_t, 16> makeDouble()
{
    std::array<uint8_t, 16> t{};
    for (int v = 0; v < 16; ++v)
        for (int b = 0; b < 4; ++b)
            if (v & (1 << b))
                t[size_t(v)] = uint8_t(t[size_t(v)] | (3 << (2 * b)));
    return t;
}
constexpr std::array<uint8_t, 256> makeHalf()
{
    std::array<uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v)
        for (int b = 0; b < 4; ++b)
            if (v & (3 << (2 * b)))
                t[size_t(v)] = uint8_t(t[size_t(v)] | (1 << b));
    return t;
}
constexpr std::array<uint8_t, 16> v_ubx_double = makeDouble();
constexpr std::array<uint8_t, 256> v_ubx_half = makeHalf();
static_assert(v_ubx_double[0b1010] == 0b11001100 && v_ubx_half[0b11000100] == 0b1010);

struct FreeWithHook {
    void operator()(void* p) const { free_with_hook(p); }
};
using Buffer = std::unique_ptr<uint8_t[], FreeWithHook>;
using Results = std::unique_ptr<sOCRResult[], FreeWithHook>;

Buffer allocate(size_t bytes)
{
    return Buffer(static_cast<uint8_t*>(malloc_with_hook(bytes ? bytes : 1)));
}

bool black(const uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

// Shifts a packed row right by `shift` pixels: bits shifted out are lost, vacated ones white.
void shiftRowRight(uint8_t* row, int bytes, int shift)
{
    if (shift <= 0)
        return;
    const int whole = shift >> 3, bits = shift & 7;
    for (int i = bytes - 1; i >= 0; --i) {
        const int from = i - whole;
        const uint8_t hi = from >= 0 ? row[from] : 0;
        const uint8_t lo = from - 1 >= 0 ? row[from - 1] : 0;
        row[i] = bits ? uint8_t((hi >> bits) | (lo << (8 - bits))) : hi;
    }
}

// The indexes where lines end: an element flagged as a line end, and the last.
std::vector<int> lineEnds(const sOCRResult* e, int count)
{
    std::vector<int> ends;
    for (int k = 0; k < count; ++k)
        if (k == count - 1 || (e[k].flags & kAsianLineEnd))
            ends.push_back(k);
    return ends;
}

int meanFirstScore(const sOCRResult* e, int count)
{
    long long sum = 0;
    for (int k = 0; k < count; ++k)
        sum += e[k].score[0];
    return count ? int(sum / count) : 0;
}

// The slant of one line's strip: the ratio whose shear gives the sharpest column profile
// (largest sum of squared column counts; ties keep the earlier ratio, the start is upright).
double bestRatio(const uint8_t* strip, int rows, int bytes)
{
    const int pixels = bytes * 8;
    std::vector<long long> columns(static_cast<size_t>(pixels));
    double best = 0;
    long long bestSum = 0;
    for (double r : v_dbx_ratio) {
        std::fill(columns.begin(), columns.end(), 0);
        for (int z = 0; z < rows; ++z) {
            const int shift = int(z * r);
            const uint8_t* row = strip + size_t(z) * size_t(bytes);
            for (int x = 0; x + shift < pixels; ++x)
                if (black(row, x))
                    ++columns[size_t(x + shift)];
        }
        long long sum = 0;
        for (long long c : columns)
            sum += c * c;
        if (sum > bestSum) {
            bestSum = sum;
            best = r;
        }
    }
    return best;
}

struct Line {
    int first = 0, last = 0; // element indexes
    int top = 0;             // the smallest element top
    double ratio = 0;
};

} // namespace

int vek_asianocr_do_1(const stt_asianlib_v1* lib, void* engine, stt_advance* progress, int base, int total,
                      const uint8_t* image, int width, int height, int left, int top, int right, int bottom,
                      int resolution, int htype, int* direction, int* lines, int capacity, int* count,
                      sOCRResult** results)
{
    constexpr int kVerticalLayout = 2;
    *direction = 0;
    *results = nullptr;
    *lines = 0;
    *count = 0;
    if (!lib || !engine)
        return -1;
    int layout = htype;
    int n = 0;
    const int segmented = zk_fe_ocr_linesegment_vek(lib, engine, &layout, image, width, height, left, top, right,
                                                    bottom, uint16_t(resolution), &n);
    if (segmented == kAsianNothingToRead)
        return 0;
    if (segmented != 0 || n < 0)
        return -1;
    if (layout == kVerticalLayout)
        *direction = 1;
    for (int i = 0; i < n; ++i) {
        if (zk_fe_ocr_1line_vek(lib, engine, uint16_t(i)) != 0 || zk_fe_ocr_post_vek(lib, engine, kAsianPostType) != 0)
            return -1;
        if (progress) {
            progress->current = base + (i + 1) * ((bottom - top + 1) / n);
            progress->total = total;
        }
        if (vek_advance(progress) < 0)
            return 1;
    }
    if (zk_fe_ocr_post_last_vek(lib, engine, kAsianPostType) != 0)
        return -1;
    if (capacity <= 0)
        return -1;
    Results array(static_cast<sOCRResult*>(malloc_with_hook(uint64_t(capacity) * sizeof(sOCRResult))));
    if (!array)
        return -1;
    int got = 0;
    if (zk_fe_ocr_get_result_vek(lib, engine, capacity, &got, array.get()) != 0)
        return -1;
    if (got <= 0)
        return 0; // freed: the caller gets no array
    *count = std::min(got, capacity);
    *lines = n;
    *results = array.release();
    return 0;
}

int vek_asianocr_italic(const stt_asianlib_v1* lib, void* engine, stt_advance* progress, int base, int total,
                        const uint8_t* image, int width, int height, int left, int top, int right, int bottom,
                        int resolution, int* italic, int* lines, int capacity, int* count, sOCRResult** results)
{
    const int L = *lines, E = *count;
    const int bpr = width / 8;
    if (width < 2 || height < 2 || L == 0 || E == 0 || bpr == 0 || !*results)
        return 0;
    sOCRResult* old = *results;

    // The doubled image: every pixel becomes 2 x 2.
    const int dbpr = 2 * bpr, dRows = 2 * height;
    Buffer doubled = allocate(size_t(dbpr) * size_t(dRows));
    if (!doubled)
        return -1;
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = image + size_t(y) * size_t(bpr);
        uint8_t* d = doubled.get() + size_t(2 * y) * size_t(dbpr);
        for (int i = 0; i < bpr; ++i) {
            d[2 * i] = v_ubx_double[src[i] >> 4];
            d[2 * i + 1] = v_ubx_double[src[i] & 0xF];
        }
        std::memcpy(d + dbpr, d, size_t(dbpr));
    }

    const std::vector<int> ends = lineEnds(old, E);
    if (int(ends.size()) != L)
        return 0;
    std::vector<Line> found(static_cast<size_t>(L));
    bool slanted = false;
    for (int l = 0, first = 0; l < L; first = ends[size_t(l)] + 1, ++l) {
        Line& line = found[size_t(l)];
        line.first = first;
        line.last = ends[size_t(l)];
        int t = old[first].top, v = old[first].bottom;
        for (int k = first; k <= line.last; ++k) {
            t = std::min(t, old[k].top);
            v = std::max(v, old[k].bottom);
        }
        line.top = t;
        const int y0 = std::max(t, top), y1 = std::min({v, bottom, height - 1});
        const int b0 = std::max(0, left / 8), b1 = std::min(bpr - 1, right / 8);
        if (y0 < 0 || y1 < y0 || b1 < b0)
            return -1;
        const int rows = y1 - y0 + 1, bytes = b1 - b0 + 1;
        Buffer strip = allocate(size_t(rows) * size_t(bytes));
        if (!strip)
            return -1;
        for (int z = 0; z < rows; ++z)
            std::memcpy(strip.get() + size_t(z) * size_t(bytes), image + size_t(y0 + z) * size_t(bpr) + b0, size_t(bytes));
        line.ratio = bestRatio(strip.get(), rows, bytes);
        if (line.ratio == 0)
            continue;
        slanted = true;
        for (int X = 2 * y0; X < std::min(dRows, 2 * y1); ++X)
            shiftRowRight(doubled.get() + size_t(X) * size_t(dbpr), dbpr, int((X - 2 * y0) * line.ratio));
    }
    if (!slanted)
        return 0;

    // Back to the image's size: a pixel is black when any of its four doubled pixels is.
    Buffer halved = allocate(size_t(bpr) * size_t(height));
    if (!halved)
        return -1;
    for (int y = 0; y < height; ++y) {
        const uint8_t* a = doubled.get() + size_t(2 * y) * size_t(dbpr);
        const uint8_t* b = a + dbpr;
        uint8_t* out = halved.get() + size_t(y) * size_t(bpr);
        for (int i = 0; i < bpr; ++i)
            out[i] = uint8_t(v_ubx_half[uint8_t(a[2 * i] | b[2 * i])] << 4 | v_ubx_half[uint8_t(a[2 * i + 1] | b[2 * i + 1])]);
    }

    int direction = 0, newLines = 0, newCount = 0;
    sOCRResult* raw = nullptr;
    constexpr int kHorizontalLayout = 1;
    const int status = vek_asianocr_do_1(lib, engine, progress, base, total, halved.get(), width, height, left, top,
                                         right, bottom, resolution, kHorizontalLayout, &direction, &newLines,
                                         capacity, &newCount, &raw);
    Results fresh(raw);
    if (status != 0)
        return status;
    if (newCount == 0 || newLines != L || int(lineEnds(fresh.get(), newCount).size()) != L ||
        meanFirstScore(fresh.get(), newCount) >= meanFirstScore(old, E))
        return 0;

    // The deslanted boxes mapped back onto the slanted page.
    const std::vector<int> freshEnds = lineEnds(fresh.get(), newCount);
    for (int l = 0, first = 0; l < L; first = freshEnds[size_t(l)] + 1, ++l) {
        const Line& line = found[size_t(l)];
        if (line.ratio == 0)
            continue;
        const double r = line.ratio;
        const int t = line.top;
        for (int k = first; k <= freshEnds[size_t(l)]; ++k) {
            sOCRResult& e = fresh[size_t(k)];
            e.flags |= kAsianItalic;
            const int x1 = std::min(e.right, width - 1), y1 = std::min(e.bottom, height - 1);
            int newLeft = int(x1 - (e.top - t) * r);
            int newRight = int(e.left - (y1 - t) * r);
            for (int y = std::max(0, e.top); y <= y1; ++y) {
                const uint8_t* row = halved.get() + size_t(y) * size_t(bpr);
                for (int x = std::max(0, e.left); x <= x1; ++x)
                    if (black(row, x)) {
                        const int xs = x - int((y - t) * r);
                        newLeft = std::min(newLeft, xs);
                        newRight = std::max(newRight, xs);
                    }
            }
            if (newLeft < 0 || newRight > width)
                return 0;
            e.left = newLeft;
            e.right = newRight;
        }
    }
    vek_asianocr_free_results(old);
    *results = fresh.release();
    *count = newCount;
    *lines = newLines;
    *italic = 1;
    return 0;
}

int vek_asianocr_do(const stt_asianlib_v1* lib, void* engine, stt_advance* progress, int base, int total,
                    uint8_t* image, int width, int height, int left, int top, int right, int bottom, int resolution,
                    int htype, int* direction, int* italic, int* lines, int capacity, int* count,
                    sOCRResult** results)
{
    *italic = 0;
    int status = vek_asianocr_do_1(lib, engine, progress, base, total, image, width, height, left, top, right, bottom,
                                   resolution, htype, direction, lines, capacity, count, results);
    if (status != 0)
        return status;
    // Vertical text is not sheared. The flag tells the caller the characters were read deslanted.
    if (!*direction)
        status = vek_asianocr_italic(lib, engine, progress, base, total, image, width, height, left, top, right,
                                     bottom, resolution, italic, lines, capacity, count, results);
    return status;
}
