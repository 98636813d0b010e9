// Rows of 1-bit pixels in 32-bit words (most significant bit leftmost) and the word-parallel
// operations the planes, matchers and discrimination tests are built of.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace al {

// The words of a row of `width` pixels.
inline int wordsOf(int width) { return (width + 31) / 32; }

// out = the row moved one pixel right: each pixel takes its left neighbour, white enters.
inline void shr(const uint32_t* row, int n, uint32_t* out)
{
    uint32_t carry = 0;
    for (int i = 0; i < n; ++i) {
        const uint32_t w = row[i];
        out[i] = (w >> 1) | (carry << 31);
        carry = w & 1u;
    }
}
// out = the row moved one pixel left: each pixel takes its right neighbour, white enters.
inline void shl(const uint32_t* row, int n, uint32_t* out)
{
    for (int i = 0; i < n; ++i)
        out[i] = (row[i] << 1) | (i + 1 < n ? row[i + 1] >> 31 : 0u);
}

// A bit plane of `rows` rows of `words` words, zero beyond what was copied in.
struct Plane {
    int rows = 0, words = 0;
    std::vector<uint32_t> bits;
    Plane() = default;
    Plane(int r, int w) : rows(r), words(w), bits(size_t(r > 0 ? r : 0) * size_t(w > 0 ? w : 0), 0u) {}
    // As a new plane of r rows of w words, in the room this one has.
    void reset(int r, int w)
    {
        rows = r, words = w;
        bits.assign(size_t(r > 0 ? r : 0) * size_t(w > 0 ? w : 0), 0u);
    }
    uint32_t* row(int r) { return bits.data() + size_t(r) * size_t(words); }
    const uint32_t* row(int r) const { return bits.data() + size_t(r) * size_t(words); }
    // Row r, or an all-zero row outside the plane.
    const uint32_t* at(int r, const std::vector<uint32_t>& zero) const
    {
        return r >= 0 && r < rows ? row(r) : zero.data();
    }
};

// Copies `rows` rows of a bitmap of `srcWords` words a row, starting at row `first`, into a
// plane of `words` words a row, optionally moved one pixel right over its own words.
inline Plane lay(const uint32_t* bitmap, int srcWords, int first, int rows, int words, bool moveRight)
{
    Plane p(rows, words);
    for (int r = 0; r < rows; ++r) {
        const uint32_t* src = bitmap + size_t(r + first) * size_t(srcWords);
        uint32_t* dst = p.row(r);
        if (moveRight)
            shr(src, srcWords, dst);
        else
            for (int i = 0; i < srcWords; ++i)
                dst[i] = src[i];
    }
    return p;
}

inline int bits(uint32_t w) { return __builtin_popcount(w); }

} // namespace al
