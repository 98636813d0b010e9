#include "al_words.h"

#include "al_library.h"
#include "al_rows.h"
#include "vek_logger.h"

#include <algorithm>
#include <cstring>
#include <new>

using namespace al;

namespace {

constexpr int CODE_PROTOTYPE = 0x030D;
constexpr int LARGEST_ROWS = 120;
constexpr int LARGEST_WORDS = 257; // words x (rows + 4) below this fit the library
constexpr int ITALIC = 255;
constexpr int UNUSED_VALUE = 127;

bool ink(const uint8_t* image, int bpr, int x, int y)
{
    return (image[size_t(y) * size_t(bpr) + size_t(x / 8)] >> (7 - x % 8)) & 1;
}

// Half the rows and columns: a pixel is black when one of the four it covers is.
std::vector<uint32_t> halve(const std::vector<uint32_t>& b, int rows, int width)
{
    const int words = wordsOf(width), r2 = (rows + 1) / 2, w2 = (width + 1) / 2, words2 = wordsOf(w2);
    std::vector<uint32_t> out(2 * size_t(r2) * size_t(words2), 0u);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x)
            if ((b[size_t(y) * size_t(words) + size_t(x / 32)] >> (31 - x % 32)) & 1u)
                out[size_t(y / 2) * size_t(words2) + size_t(x / 64)] |= 0x80000000u >> ((x / 2) % 32);
    return out;
}

int divideUp(int v, int e) { return (v + e - 1) / e; }

} // namespace

int vek_dtw_segm(const VekError* error, const uint8_t* image, int bpr, int* x0, int* x1, int* y0, int* y1,
                 std::vector<uint32_t>& bitmap)
{
    auto rowInk = [&](int y) {
        for (int x = *x0; x < *x1; ++x)
            if (ink(image, bpr, x, y))
                return true;
        return false;
    };
    auto columnInk = [&](int x) {
        for (int y = *y0; y < *y1; ++y)
            if (ink(image, bpr, x, y))
                return true;
        return false;
    };
    if (*x0 >= *x1)
        *y1 = *y0;
    while (*y0 < *y1 && !rowInk(*y0))
        ++*y0;
    while (*y1 > *y0 && !rowInk(*y1 - 1))
        --*y1;
    while (*x0 < *x1 && *y0 < *y1 && !columnInk(*x0))
        ++*x0;
    while (*x1 > *x0 && *y0 < *y1 && !columnInk(*x1 - 1))
        --*x1;
    const int rows = *y1 - *y0, width = *x1 - *x0, words = wordsOf(width);
    try {
        if (rows <= 0 || width <= 0)
            throw std::bad_alloc();
        bitmap.assign(2 * size_t(rows) * size_t(words), 0u);
    } catch (const std::bad_alloc&) {
        return no_memory(error);
    }
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x)
            if (ink(image, bpr, *x0 + x, *y0 + y))
                bitmap[size_t(y) * size_t(words) + size_t(x / 32)] |= 0x80000000u >> (x % 32);
    return 0;
}

int vek_dtw_proto2(const VekError* error, stt_al* shapes, int italic, const uint8_t* image, int height, int bpr,
                   int* lefts, int* rights, int* tops, int* bottoms, const uint16_t* text, int weight, int* key,
                   int* alternative)
{
    *key = -1;
    *alternative = -1;
    int L = 0;
    while (text && L < TEXT_UNITS - 1 && text[L] != 0)
        ++L;
    if (L == 0)
        return 0;
    int x0 = lefts[0], x1 = rights[L - 1], y0 = tops[0], y1 = bottoms[0];
    for (int j = 1; j < L; ++j)
        y0 = std::min(y0, tops[j]), y1 = std::max(y1, bottoms[j]);
    x0 = std::clamp(x0, 0, 8 * bpr), x1 = std::clamp(x1, x0, 8 * bpr);
    y0 = std::clamp(y0, 0, height), y1 = std::clamp(y1, y0, height);
    std::vector<uint32_t> bitmap;
    if (vek_dtw_segm(error, image, bpr, &x0, &x1, &y0, &y1, bitmap) < 0) {
        if (y0 < y1)
            return -1;
        // No ink in the characters' rows: the word over the whole height of the image.
        x0 = std::clamp(lefts[0], 0, 8 * bpr), x1 = std::clamp(rights[L - 1], x0, 8 * bpr);
        y0 = 0, y1 = height;
        if (vek_dtw_segm(error, image, bpr, &x0, &x1, &y0, &y1, bitmap) < 0)
            return -1;
        for (int j = 0; j < L; ++j)
            tops[j] = y0, bottoms[j] = y1;
    }
    for (int j = 0; j < L; ++j)
        tops[j] = std::max(tops[j], y0), bottoms[j] = std::min(bottoms[j], y1);
    if (!shapes)
        return 0; // the boxes placed, no library to find a prototype in

    // Halved until the library takes it.
    int level = 0, E = 1, R = y1 - y0, W = x1 - x0;
    try {
        while (!(R <= LARGEST_ROWS && wordsOf(W) * (R + 4) < LARGEST_WORDS)) {
            bitmap = halve(bitmap, R, W);
            R = (R + 1) / 2, W = (W + 1) / 2, ++level, E *= 2;
        }
    } catch (const std::bad_alloc&) {
        return no_memory(error);
    }
    stt_alblob s;
    std::memset(&s, 0, sizeof s);
    s.count = 1;
    alproalt_sol2shape(text, s.text, nullptr);
    s.item(stt_alblob::WEIGHT, 0) = std::clamp(weight, 0, 255);
    s.item(stt_alblob::ITALIC, 0) = italic ? ITALIC : 0;
    s.item(stt_alblob::UNUSED, 0) = UNUSED_VALUE;
    s.width = int16_t(W);
    s.flag = 1;
    for (int j = 0; j < L; ++j) {
        const int dx = lefts[j] - (j ? rights[j - 1] : x0), cw = rights[j] - lefts[j];
        const int top = tops[j] - y0, bottom = bottoms[j] - y0;
        s.dx[j] = uint8_t(std::clamp(E > 1 ? dx / E : dx, 0, 255));
        s.cwidth[j] = uint8_t(std::clamp(E > 1 ? divideUp(cw, E) : cw, 0, 255));
        s.top[j] = uint8_t(std::clamp(E > 1 ? top / E : top, 0, 255));
        s.bottom[j] = uint8_t(std::clamp(E > 1 ? divideUp(bottom, E) : bottom, 0, 255));
    }
    // Two blank rows above and below, room for the plane behind.
    const int words = wordsOf(W);
    std::vector<uint32_t> framed(2 * size_t(R + 4) * size_t(words), 0u);
    std::copy(bitmap.begin(), bitmap.begin() + ptrdiff_t(size_t(R) * size_t(words)),
              framed.begin() + ptrdiff_t(2 * size_t(words)));
    if (alprseek_after_decision(error, shapes, framed.data(), R + 4, W, level, &s, key, alternative) < 0)
        return fail(error, CODE_PROTOTYPE);
    if (*key >= 0)
        return 0;
    if (alpradap_after_decision(error, shapes, framed.data(), R + 4, W, level, &s, key, alternative) < 0)
        return fail(error, CODE_PROTOTYPE);
    return 0;
}
