#include "page_bits.h"

#include "binarize.h"
#include "image/page_pixels.h"

#include <array>
#include <cstring>
#include <emmintrin.h>

namespace qune_ocr {

namespace {

// Each byte with its bits in the reverse order.
constexpr auto kReversedBits = [] {
    std::array<uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v) {
        int r = 0;
        for (int b = 0; b < 8; ++b)
            r |= (v >> b & 1) << (7 - b);
        t[size_t(v)] = uint8_t(r);
    }
    return t;
}();


} // namespace

common::BasicImage binary_page(const common::BasicImage& image, GreyCut cut)
{
    const int w = image.width(), h = image.height();
    common::BasicImage page(common::ImageSize{w, h}, common::IMAGE_TYPE_BINARY, 300, 300);
    if (image.type() == common::IMAGE_TYPE_BINARY) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                page.set_pixel(x, y, image.get_pixel(x, y) ? 1 : 0);
        return page;
    }
    // Grey and colour rows are read straight from the buffer: a page is millions of pixels. Grey
    // pages are read in place, colour ones through one grey copy.
    std::vector<uint8_t> grey;
    if (image.type() != common::IMAGE_TYPE_GREY) {
        grey.resize(size_t(w) * size_t(h));
        const bool rgb = image.type() == common::IMAGE_TYPE_RGB;
        for (int y = 0; y < h; ++y) {
            uint8_t* out = grey.data() + size_t(y) * size_t(w);
            if (rgb) {
                const unsigned char* row = image.get_nth_line(y);
                for (int x = 0; x < w; ++x)
                    out[x] = uint8_t((row[3 * x] * 299 + row[3 * x + 1] * 587 + row[3 * x + 2] * 114) / 1000);
            } else {
                for (int x = 0; x < w; ++x)
                    out[x] = uint8_t(image.get_pixel(x, y));
            }
        }
    }
    auto grey_row = [&](int y) -> const uint8_t* {
        return grey.empty() ? image.get_nth_line(y) : grey.data() + size_t(y) * size_t(w);
    };
    // Four partial counts, so that runs of one grey value do not wait on one counter.
    uint32_t partial[4][256] = {};
    for (int y = 0; y < h; ++y) {
        const uint8_t* in = grey_row(y);
        int x = 0;
        for (; x + 4 <= w; x += 4) {
            ++partial[0][in[x]];
            ++partial[1][in[x + 1]];
            ++partial[2][in[x + 2]];
            ++partial[3][in[x + 3]];
        }
        for (; x < w; ++x)
            ++partial[0][in[x]];
    }
    uint32_t histogram[256];
    for (int v = 0; v < 256; ++v)
        histogram[v] = partial[0][v] + partial[1][v] + partial[2][v] + partial[3][v];
    bool separable = false;
    const uint8_t level = cut == GreyCut::Otsu ? bi_otsu_level(histogram, &separable)
                                               : common::ink_and_paper_middle(histogram, &separable);
    page.set_all_pixels_to_white();
    if (!separable)
        return page;
    for (int y = 0; y < h; ++y) {
        const uint8_t* in = grey_row(y);
        unsigned char* row = page.get_nth_line(y);
        int x = 0;
        // Sixteen pixels at a time: a pixel is black when the smaller of it and the level is
        // itself; the compare's mask has the first pixel in the low bit, a row's byte has it high.
        const __m128i limit = _mm_set1_epi8(char(level));
        for (; x + 16 <= w; x += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
            const unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, limit), v)));
            row[x >> 3] = kReversedBits[mask & 255];
            row[(x >> 3) + 1] = kReversedBits[mask >> 8];
        }
        for (; x + 8 <= w; x += 8) { // eight pixels a byte, first pixel in the high bit
            unsigned byte = 0;
            for (int k = 0; k < 8; ++k)
                byte |= unsigned(in[x + k] <= level) << (7 - k);
            row[x >> 3] = uint8_t(byte);
        }
        for (; x < w; ++x)
            if (in[x] <= level)
                row[x >> 3] = uint8_t(row[x >> 3] | (0x80u >> (x & 7)));
    }
    return page;
}

std::vector<uint8_t> engine_rows(const common::BasicImage& page, int& bpr)
{
    const int w = page.width(), h = page.height();
    bpr = 4 * ((w + 31) / 32); // whole 32-bit words a row
    std::vector<uint8_t> bits(size_t(bpr) * size_t(h), 0);
    // The same bit order (first pixel in the high bit, black 1): whole rows copied.
    for (int y = 0; y < h; ++y)
        std::memcpy(bits.data() + size_t(y) * size_t(bpr), page.get_nth_line(y), size_t((w + 7) / 8));
    return bits;
}

} // namespace qune_ocr
