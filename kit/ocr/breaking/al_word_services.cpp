// The services of the line recogniser for the word matcher, in the word matcher's form (byte
// rows, arrays the caller frees with free_with_hook), over the line recogniser's own slant
// estimator, shear and break list.
#include "al_word_services.h"

#include "al_line.h"
#include "alloc/alloc_hooks.h"
#include "vek_logger.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int WORD_OWNER = 0x1AA0;
constexpr int CODE_ARRAYS = 373;

} // namespace

int vek_sg_slant_get(const VekError* error, int colour, const uint8_t* first, int rows, int stride, int x0, int x1)
{
    return al::vek_sg_slant_get(error, colour, first, rows, stride, x0, x1);
}

int vek_sg_slant_do(const VekError* error, int angle, const uint8_t* image, int rows, int width, int stride,
                    uint8_t** out, int* outWidth)
{
    *out = nullptr;
    std::vector<uint8_t> sheared;
    if (al::vek_sg_slant_do(error, angle, image, rows, width, stride, sheared, outWidth) < 0)
        return -1;
    auto* dst = static_cast<uint8_t*>(malloc_with_hook(sheared.size()));
    if (!dst) {
        if (error)
            error->logging(WORD_OWNER, vek::SEV_ERROR, CODE_ARRAYS, "Cannot allocate memory.");
        return -1;
    }
    std::memcpy(dst, sheared.data(), sheared.size());
    *out = dst;
    return 0;
}

int vek_al_line_break2(const VekError* error, const uint8_t* bits, int rows, int words, int start, int width,
                       int* count, int** left, int** right)
{
    *count = 0;
    *left = *right = nullptr;
    std::vector<int> l, r;
    try {
        if (al::vek_al_line_break2(error, al::LineImage{bits, rows, words}, start, width, l, r) < 0)
            return -1;
    } catch (const std::bad_alloc&) {
        if (error)
            error->logging(WORD_OWNER, vek::SEV_ERROR, CODE_ARRAYS, "Cannot allocate memory.");
        return -1;
    }
    if (l.empty())
        return 0;
    auto* a = static_cast<int*>(malloc_with_hook(sizeof(int) * l.size()));
    auto* b = static_cast<int*>(malloc_with_hook(sizeof(int) * r.size()));
    if (!a || !b) {
        free_with_hook(a);
        free_with_hook(b);
        if (error)
            error->logging(WORD_OWNER, vek::SEV_ERROR, CODE_ARRAYS, "Cannot allocate memory.");
        return -1;
    }
    std::copy(l.begin(), l.end(), a);
    std::copy(r.begin(), r.end(), b);
    *count = int(l.size());
    *left = a;
    *right = b;
    return 0;
}
