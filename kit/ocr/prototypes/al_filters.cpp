#include "al_filters.h"

#include "al_library.h"

#include "al_rows.h"
#include "nn_normalise.h"
#include "math/PopCount.h"

#include <algorithm>
#include <array>
#include <vector>

using namespace al;

namespace {

constexpr int LIGHT_ROWS = 12;
constexpr int BOLD_STEP = 24;
constexpr int BOLD_LIMIT = 384;
constexpr int SMALL_BOLD = 11;
constexpr int STRIP_SHARE = 8;
constexpr int STRIP_LEAST = 3;
constexpr int MARGIN_ROWS = 2;

// The width's columns of a row's last word.
uint32_t lastMask(int width)
{
    const int r = width - 32 * (wordsOf(width) - 1);
    return r >= 32 ? ~0u : ~(~0u >> r);
}

int rowInk(const uint32_t* row, int words) { return common::popcount_words(row, size_t(std::max(words, 0))); }

bool rowBlank(const uint32_t* row, int words)
{
    for (int i = 0; i < words; ++i)
        if (row[i])
            return false;
    return true;
}

void clearRow(uint32_t* row, int words) { std::fill(row, row + words, 0u); }

bool pixel(const uint32_t* b, int words, int r, int c)
{
    return (b[size_t(r) * size_t(words) + size_t(c / 32)] >> (31 - c % 32)) & 1u;
}

void setPixel(uint32_t* b, int words, int r, int c, bool v)
{
    uint32_t& w = b[size_t(r) * size_t(words) + size_t(c / 32)];
    const uint32_t bit = 0x80000000u >> (c % 32);
    w = v ? w | bit : w & ~bit;
}

// The first and last rows holding black; false when none does.
bool inkRows(const uint32_t* b, int rows, int words, int* first, int* last)
{
    *first = -1;
    for (int r = 0; r < rows; ++r)
        if (!rowBlank(b + size_t(r) * size_t(words), words)) {
            if (*first < 0)
                *first = r;
            *last = r;
        }
    return *first >= 0;
}

// Half-scale table: bit i of the result is the OR of bits 2i and 2i + 1 of the byte.
constexpr std::array<uint8_t, 256> HALF = [] {
    std::array<uint8_t, 256> t {};
    for (int v = 0; v < 256; ++v)
        for (int i = 0; i < 4; ++i)
            if ((v >> (2 * i)) & 3)
                t[size_t(v)] |= uint8_t(1 << i);
    return t;
}();
static_assert(HALF.size() == 256);

} // namespace

int alfilter(const uint32_t* bitmap, int rows, int width, int gap, int limit)
{
    if (rows <= 0 || width <= 0)
        return 1;
    const int words = wordsOf(width);
    int s = 0, blank = 0;
    for (int r = 0; r < rows; ++r) {
        const int n = rowInk(bitmap + size_t(r) * size_t(words), words);
        if (n > 0) {
            s += n;
            if (s > limit)
                return 0;
            blank = 0;
        } else {
            // More than `gap` blank rows start a new group.
            if (blank >= gap)
                s = 0;
            ++blank;
        }
    }
    return 1;
}

int alnoises(uint32_t* bitmap, int rows, int width, int gap, int divisor)
{
    const int words = wordsOf(width);
    int e = 0, l = 0;
    if (width <= 0 || divisor == 0 || !inkRows(bitmap, rows, words, &e, &l))
        return -1;
    const int limit = std::min((l + 1 - e) / divisor, width - 1);
    auto ink = [&](int r) { return rowInk(bitmap + size_t(r) * size_t(words), words); };
    // The first row kept from one end, walking from row `from` toward `to`: little ink followed by
    // `gap` white rows is noise, and the edge moves past the white rows.
    auto kept_from = [&](int from, int to, int step) {
        int kept = from;
        for (int r = from, s = 0, k = 0; r != to + step; r += step) {
            const int n = ink(r);
            if (n) {
                s += n;
                if (s > limit)
                    break;
                k = 0;
            } else if (++k >= gap) {
                s = 0;
                kept = r + step;
            }
        }
        return kept;
    };
    const int g = kept_from(e, l, 1), h = kept_from(l, e, -1) + 1;
    if (g < h) {
        for (int r = e; r < g; ++r)
            clearRow(bitmap + size_t(r) * size_t(words), words);
        for (int r = h; r <= l; ++r)
            clearRow(bitmap + size_t(r) * size_t(words), words);
    }
    return 0;
}

int alnoiseb(uint32_t* bitmap, int rows, int width, int gap, int limit)
{
    const int words = wordsOf(width);
    int e = 0, l = 0;
    if (width <= 0 || !inkRows(bitmap, rows, words, &e, &l))
        return -1;
    int g = l + 1, z = 0;
    for (int r = l, s = 0, k = 0; r >= e; --r) {
        const int n = rowInk(bitmap + size_t(r) * size_t(words), words);
        if (n) {
            s += n;
            if (s > limit)
                break;
            k = 0;
        } else {
            ++k, ++z;
            if (k >= gap) {
                g = r;
                s = 0;
            }
        }
    }
    // Only a little below much: the rows cleared hold few black rows against those kept.
    if (g <= l && g - e >= 4 * (l + 1 - g - z))
        for (int r = g; r <= l; ++r)
            clearRow(bitmap + size_t(r) * size_t(words), words);
    return 0;
}

int allight(const uint32_t* bitmap, int rows, int width)
{
    if (rows < 3 || width < 3)
        return 0;
    if (rows < LIGHT_ROWS)
        return 1;
    const int words = wordsOf(width);
    long black = 0;
    for (int r = 0; r < rows; ++r)
        black += rowInk(bitmap + size_t(r) * size_t(words), words);
    return 2 * black <= long(rows) * width ? 1 : 0;
}

int albold(const uint32_t* bitmap, int rows, int width, uint8_t* boldness)
{
    if (rows <= 4 || width <= 0)
        return -1;
    typ_feat f;
    f.height = uint16_t(rows);
    f.width = uint16_t(width);
    f.row_words = uint16_t(wordsOf(width));
    *boldness = uint8_t(albold(bitmap, &f));
    return 0;
}

int althickness(const uint32_t* bitmap, int rows, int width, uint8_t* thickness, uint8_t* pixels, uint8_t* mean,
                uint8_t* vertical, uint8_t* horizontal)
{
    *thickness = 0;
    *mean = 0;
    if (rows <= 0 || width <= 0)
        return 0;
    const int words = wordsOf(width);
    auto at = [&](int r, int c) { return size_t(r) * size_t(width) + size_t(c); };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < width; ++c)
            if (pixel(bitmap, words, r, c))
                pixels[at(r, c)] = 1;
    std::vector<long> histogram(256, 0);
    long total = 0, counted = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < width; ++c) {
            if (!pixels[at(r, c)])
                continue;
            // Each run's length is measured once, at its first pixel, and written along it.
            if (!horizontal[at(r, c)]) {
                int end = c;
                while (end < width && pixels[at(r, end)])
                    ++end;
                for (int x = c; x < end; ++x)
                    horizontal[at(r, x)] = uint8_t(std::min(end - c, 255));
            }
            if (!vertical[at(r, c)]) {
                int end = r;
                while (end < rows && pixels[at(end, c)])
                    ++end;
                for (int y = r; y < end; ++y)
                    vertical[at(y, c)] = uint8_t(std::min(end - r, 255));
            }
            const int m = std::min(horizontal[at(r, c)], vertical[at(r, c)]);
            if (m != 1) {
                pixels[at(r, c)] = uint8_t(m);
                total += m;
                ++counted;
                ++histogram[size_t(m)];
            }
        }
    if (counted == 0)
        return 0;
    const long t = 4 * total / counted;
    if (t >= 256) {
        *thickness = 255;
        return 0;
    }
    *mean = *thickness = uint8_t(t);
    if (t > 1) {
        // Runs longer than twice the mean are where strokes cross: left out of the second mean.
        long sum = 0, n = 0;
        for (int m = 0; m < 256; ++m)
            if (4 * m <= 2 * t)
                sum += long(m) * histogram[size_t(m)], n += histogram[size_t(m)];
        if (n > 0)
            *thickness = uint8_t(std::min<long>(4 * sum / n, 255));
    }
    return 0;
}

int althickn(const uint32_t* a, const uint32_t* b, int rows, int width, int* ratio)
{
    const int words = wordsOf(width);
    long s = 0, d = 0;
    for (size_t i = 0; i < size_t(std::max(rows, 0)) * size_t(words); ++i) {
        s += bits(a[i]);
        d += bits(a[i] & b[i]);
    }
    *ratio = d < s ? int(d * 256 / (s - d)) : 0;
    return 0;
}

int alblackn(const uint32_t* bitmap, int rows, int width, int* count)
{
    const int words = wordsOf(width);
    long n = 0;
    for (int r = 0; r < rows; ++r)
        n += rowInk(bitmap + size_t(r) * size_t(words), words);
    *count = int(n);
    return 1;
}

int alblurre(const uint32_t* source, uint32_t* destination, int rows, int width)
{
    const int words = wordsOf(width);
    const uint32_t mask = lastMask(width);
    const std::vector<uint32_t> zero(size_t(words), 0u);
    std::vector<uint32_t> l(size_t(words), 0u), r(size_t(words), 0u);
    for (int y = 0; y < rows; ++y) {
        uint32_t* out = destination + size_t(y) * size_t(words);
        const uint32_t* c = source + size_t(y) * size_t(words);
        std::copy(c, c + words, out);
        // The row itself moved both ways, the rows above and below moved both ways (diagonals).
        for (const uint32_t* row : { c, y > 0 ? c - words : zero.data(), y + 1 < rows ? c + words : zero.data() }) {
            shl(row, words, l.data());
            shr(row, words, r.data());
            for (int i = 0; i < words; ++i)
                out[i] |= l[size_t(i)] | r[size_t(i)];
        }
        out[words - 1] &= mask;
    }
    return 0;
}

int vek_al_darker(const uint32_t* source, int rows, int words, uint32_t* destination)
{
    const std::vector<uint32_t> zero(size_t(std::max(words, 0)), 0u);
    std::vector<uint32_t> l(zero.size(), 0u), r(zero.size(), 0u);
    for (int y = 0; y < rows; ++y) {
        uint32_t* out = destination + size_t(y) * size_t(words);
        std::fill(out, out + words, 0u);
        const uint32_t* c = source + size_t(y) * size_t(words);
        for (const uint32_t* row : { c, y > 0 ? c - words : zero.data(), y + 1 < rows ? c + words : zero.data() }) {
            shl(row, words, l.data());
            shr(row, words, r.data());
            for (int i = 0; i < words; ++i)
                out[i] |= row[i] | l[size_t(i)] | r[size_t(i)];
        }
    }
    return 0;
}

int alclosed(const uint32_t* source, uint32_t* destination, int n, int rows, int width)
{
    const int words = wordsOf(width);
    std::vector<uint32_t> x(size_t(words), 0u), l(size_t(words), 0u), r(size_t(words), 0u), alone(size_t(words), 0u);
    for (int y = 0; y < rows; ++y) {
        const uint32_t* src = source + size_t(y) * size_t(words);
        std::copy(src, src + words, x.begin());
        // A pixel with white on both sides is widened by the pixel to its right.
        shl(x.data(), words, l.data());
        shr(x.data(), words, r.data());
        for (int i = 0; i < words; ++i)
            alone[size_t(i)] = x[size_t(i)] & ~l[size_t(i)] & ~r[size_t(i)];
        shr(alone.data(), words, r.data());
        for (int i = 0; i < words; ++i)
            x[size_t(i)] |= r[size_t(i)];
        for (int k = 0; k < n; ++k) {
            shr(x.data(), words, r.data());
            for (int i = 0; i < words; ++i)
                x[size_t(i)] |= r[size_t(i)];
        }
        // The pixel right of the row's last bit counts as black, so runs near the end reach it.
        for (int k = 0; k < n; ++k) {
            shl(x.data(), words, l.data());
            l[size_t(words - 1)] |= 1u;
            for (int i = 0; i < words; ++i)
                x[size_t(i)] &= l[size_t(i)];
        }
        std::copy(x.begin(), x.end(), destination + size_t(y) * size_t(words));
    }
    return 0;
}

int alscale(const uint32_t* source, int rows, int width, uint32_t* destination)
{
    const int words = wordsOf(width), half = (width + 1) / 2, outWords = wordsOf(half);
    const int halved = (rows + 1) / 2;
    const int outRows = 2 * MARGIN_ROWS + halved;
    std::fill(destination, destination + size_t(outRows) * size_t(outWords), 0u);
    auto src = [&](int r) -> const uint32_t* { return r < rows ? source + size_t(r) * size_t(words) : nullptr; };
    for (int k = 0; k < halved; ++k) {
        const uint32_t* a = src(MARGIN_ROWS + 2 * k);
        const uint32_t* b = src(MARGIN_ROWS + 2 * k + 1);
        uint32_t* out = destination + size_t(MARGIN_ROWS + k) * size_t(outWords);
        for (int w = 0; w < words; ++w) {
            const uint32_t v = (a ? a[w] : 0u) | (b ? b[w] : 0u);
            // 32 source pixels give 16: bytes from the most significant one.
            uint32_t h = 0;
            for (int byte = 0; byte < 4; ++byte)
                h = (h << 4) | HALF[(v >> (24 - 8 * byte)) & 0xFFu];
            const int at = 16 * w; // first output column of this source word
            out[at / 32] |= at % 32 == 0 ? h << 16 : h;
        }
    }
    return 0;
}

int alredwid(uint32_t* bitmap, int rows, int width, int* left, int* right)
{
    const int words = wordsOf(width);
    int x0 = width, x1 = -1;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < width; ++c)
            if (pixel(bitmap, words, r, c))
                x0 = std::min(x0, c), x1 = std::max(x1, c);
    const int end = x1 + 1;
    *left = *right = 0;
    if (x1 < 0 || (x0 == 0 && end == width))
        return 0;
    int first = 0, last = 0, cut = 0;
    nnsegmt3(x0, end, bitmap, rows, width, bitmap, &first, &last, &cut);
    *left = x0;
    if (first > 0) {
        *right = end;
        return -1;
    }
    *right = width - end;
    return 0;
}

int alstrip1(const uint32_t* source, int rows, int width, uint32_t* destination)
{
    if (rows <= 0 || width <= 0)
        return -1;
    const int words = wordsOf(width), k = std::max(STRIP_LEAST, rows / STRIP_SHARE);
    std::copy(source, source + size_t(rows) * size_t(words), destination);
    // Runs are measured on the bitmap dilated one pixel to the right.
    auto dilated = [&](int r, int c) { return pixel(source, words, r, c) || (c > 0 && pixel(source, words, r, c - 1)); };
    for (int c = 0; c < width; ++c)
        for (int r = 0; r < rows;) {
            if (!dilated(r, c)) {
                ++r;
                continue;
            }
            int end = r;
            while (end < rows && dilated(end, c))
                ++end;
            const int L = end - r;
            if (L >= k + 1)
                setPixel(destination, words, r, c, false);
            if (L >= k + 2)
                setPixel(destination, words, end - 1, c, false);
            r = end;
        }
    return 0;
}

int alstrip2(const uint32_t* source, int rows, int width, uint32_t* destination)
{
    if (rows <= 0 || width <= 0)
        return -1;
    const int words = wordsOf(width), k = std::max(STRIP_LEAST, std::min(rows, width) / STRIP_SHARE);
    std::copy(source, source + size_t(rows) * size_t(words), destination);
    // Runs are measured on the bitmap dilated one pixel downward.
    auto dilated = [&](int r, int c) { return pixel(source, words, r, c) || (r > 0 && pixel(source, words, r - 1, c)); };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < width;) {
            if (!dilated(r, c)) {
                ++c;
                continue;
            }
            int end = c;
            while (end < width && dilated(r, end))
                ++end;
            const int L = end - c;
            if (L >= k + 1)
                setPixel(destination, words, r, c, false);
            if (L >= k + 2)
                setPixel(destination, words, r, end - 1, false);
            c = end;
        }
    return 0;
}

uint32_t* alstrip3(uint32_t* bitmap, int* rows, int* width)
{
    const int words = wordsOf(*width), w = *width;
    auto column = [&](int c) {
        for (int r = 0; r < *rows; ++r)
            if (c >= 0 && c < w && pixel(bitmap, words, r, c))
                return true;
        return false;
    };
    const int lead = column(0) ? 0 : column(1) ? 1 : 2;
    const int trail = column(w - 1) ? 0 : column(w - 2) ? 1 : 2;
    if ((lead == 0 && trail == 0) || w - lead - trail <= 0)
        return bitmap;
    int first = 0, end = 0, cut = 0;
    uint32_t* kept = nnsegmt3(lead, w - trail, bitmap, *rows, w, bitmap, &first, &end, &cut);
    *width = cut;
    if (!kept) {
        *rows = 0;
        return bitmap;
    }
    *rows = end - first;
    return kept;
}

uint32_t* alighter(uint32_t* bitmap, int* rows, int* width, uint32_t* output)
{
    const int R = *rows, W = *width, words = wordsOf(W);
    if (R <= SMALL_BOLD)
        return bitmap;
    long s = 0, e = 0;
    const uint32_t* plane = bitmap + size_t(R + 4) * size_t(words);
    for (size_t i = 0; i < size_t(R) * size_t(words); ++i) {
        s += bits(bitmap[i]);
        e += bits(bitmap[i] & plane[i]);
    }
    if (e >= s)
        return bitmap;
    const long f = (e * 256 / (s - e)) * BOLD_STEP;
    if (f > long(BOLD_LIMIT) * std::max(R, BOLD_STEP)) {
        std::vector<uint32_t> work(size_t(R) * size_t(words));
        alstrip1(bitmap, R, W, work.data());
        alstrip2(bitmap, R, W, output);
        for (size_t i = 0; i < work.size(); ++i)
            output[i] &= work[i];
    } else if (f > long(BOLD_LIMIT) * std::max(W, BOLD_STEP)) {
        alstrip2(bitmap, R, W, output);
    } else {
        return bitmap;
    }
    return alstrip3(output, rows, width);
}
