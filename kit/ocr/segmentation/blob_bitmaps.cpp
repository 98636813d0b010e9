// Blob bitmaps. Copies work a byte at a time through tables (bit doubling, pair ORing, edge
// masks); the grey routines work a pixel at a time, as they run only on blocks that carry an
// underline.
#include "sg_bitmaps.h"

#include "sg_base.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace {

constexpr int WORD_BITS = 32;
constexpr int ROW_ROUNDING = 32; // the chain bitmap's rows are allocated in steps of 32

// Nibble bit k -> byte bits 2k and 2k+1 (most significant first).
constexpr std::array<uint8_t, 16> make_double()
{
    std::array<uint8_t, 16> t{};
    for (int n = 0; n < 16; ++n) {
        int v = 0;
        for (int k = 0; k < 4; ++k)
            if (n & (8 >> k))
                v |= 0xC0 >> (2 * k);
        t[size_t(n)] = uint8_t(v);
    }
    return t;
}
constexpr std::array<uint8_t, 16> DOUBLE = make_double();
static_assert(DOUBLE[8] == 0xC0 && DOUBLE[1] == 0x03);

// Byte -> nibble: each pair of bits ORed into one bit.
constexpr std::array<uint8_t, 256> make_pairs()
{
    std::array<uint8_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
        int v = 0;
        for (int k = 0; k < 4; ++k)
            if (b & (0xC0 >> (2 * k)))
                v |= 8 >> k;
        t[size_t(b)] = uint8_t(v);
    }
    return t;
}
constexpr std::array<uint8_t, 256> PAIRS = make_pairs();
static_assert(PAIRS[0x80] == 8 && PAIRS[0x03] == 1);

// Bits [a, b) of a byte, 0 <= a < b <= 8.
inline uint8_t span_mask(int a, int b) { return uint8_t((0xFF >> a) & (0xFF << (8 - b))); }

bool ink(const uint8_t* source, int bpl, int inverted, int x, int y)
{
    return sg_pixel(source + size_t(y) * bpl, x) != (inverted != 0);
}

void add_full(const uint8_t* s, int sb, int inverted, int x0, int x1, int y0, int y1, uint8_t* d, int db)
{
    const uint8_t flip = inverted ? 0xFF : 0;
    const int first = x0 >> 3, last = (x1 - 1) >> 3;
    for (int y = y0; y < y1; ++y) {
        const uint8_t* sr = s + size_t(y) * sb;
        uint8_t* dr = d + size_t(y) * db;
        for (int k = first; k <= last; ++k) {
            const int a = k == first ? x0 & 7 : 0, b = k == last ? ((x1 - 1) & 7) + 1 : 8;
            dr[k] |= uint8_t((sr[k] ^ flip) & span_mask(a, b));
        }
    }
}

void add_double(const uint8_t* s, int sb, int inverted, int x0, int x1, int y0, int y1, uint8_t* d, int db)
{
    const uint8_t flip = inverted ? 0xFF : 0;
    const int first = x0 >> 3, last = (x1 - 1) >> 3;
    for (int y = y0; y < y1; ++y) {
        const uint8_t* sr = s + size_t(y) * sb;
        uint8_t* d0 = d + size_t(2 * y) * db;
        uint8_t* d1 = d0 + db;
        for (int k = first; k <= last; ++k) {
            const int a = k == first ? x0 & 7 : 0, b = k == last ? ((x1 - 1) & 7) + 1 : 8;
            const uint8_t v = uint8_t((sr[k] ^ flip) & span_mask(a, b));
            const uint8_t hi = DOUBLE[v >> 4], lo = DOUBLE[v & 15];
            d0[2 * k] |= hi, d0[2 * k + 1] |= lo, d1[2 * k] |= hi, d1[2 * k + 1] |= lo;
        }
    }
}

void add_half(const uint8_t* s, int sb, int inverted, int x0, int x1, int y0, int y1, uint8_t* d, int db)
{
    const uint8_t flip = inverted ? 0xFF : 0;
    const int first = x0 >> 3, last = (x1 - 1) >> 3;
    for (int y = y0; y < y1; y += 2) {
        const uint8_t* sr = s + size_t(y) * sb;
        uint8_t* dr = d + size_t(y / 2) * db;
        for (int k = first; k <= last; ++k) {
            const int a = k == first ? x0 & 7 : 0, b = k == last ? ((x1 - 1) & 7) + 1 : 8;
            const uint8_t v = uint8_t((sr[k] ^ flip) & span_mask(a, b));
            // Even source bytes fill the high nibble, odd ones the low nibble.
            dr[k >> 1] |= uint8_t(k & 1 ? PAIRS[v] : PAIRS[v] << 4);
        }
    }
}

// The destination pixels a source pixel maps to at the scale.
template <class F> void each_target(int x, int y, int scale, F f)
{
    if (scale == SG_SCALE_DOUBLE) {
        f(2 * x, 2 * y), f(2 * x + 1, 2 * y), f(2 * x, 2 * y + 1), f(2 * x + 1, 2 * y + 1);
    } else if (scale == SG_SCALE_HALF) {
        f(x / 2, y / 2);
    } else {
        f(x, y);
    }
}

void grey_half(const uint8_t* s, int sb, int inverted, int x0, int x1, int y0, int y1, uint8_t* g, int gw)
{
    auto paper = [&](int x, int y) { return ink(s, sb, inverted, x, y) ? 0 : 1; };
    for (int y = y0; y < y1; y += 2) {
        uint8_t* row = g + size_t(y / 2) * gw;
        const int left = (x0 + 1) / 2;
        std::fill(row, row + std::min(left, gw), SG_GREY_DOUBTFUL);
        int written = left;
        const bool pair_rows = y + 1 < y1;
        for (int x = x0; x < x1; x += 2) {
            const int c = (x0 + (x - x0)) / 2;
            if (c >= gw)
                break;
            int v;
            if (x + 1 < x1 && pair_rows)
                v = ((paper(x, y) + paper(x + 1, y) + paper(x, y + 1) + paper(x + 1, y + 1)) * 255) >> 2;
            else if (x + 1 < x1)
                v = ((paper(x, y) + paper(x + 1, y)) * 255) >> 1;
            else if (pair_rows)
                v = ((paper(x, y) + paper(x, y + 1)) * 255) >> 1;
            else
                v = paper(x, y) * 255;
            row[c] = uint8_t(v);
            written = c + 1;
        }
        std::fill(row + std::min(written, gw), row + gw, SG_GREY_DOUBTFUL);
    }
}

} // namespace

void vek_sg_bitmap_add_box(const uint8_t* source, int sb, int inverted, int x0, int x1, int y0, int y1,
                           uint8_t* destination, int db, int scale)
{
    if (x0 >= x1 || y0 >= y1 || !source || !destination)
        return;
    if (scale == SG_SCALE_DOUBLE)
        add_double(source, sb, inverted, x0, x1, y0, y1, destination, db);
    else if (scale == SG_SCALE_HALF)
        add_half(source, sb, inverted, x0, x1, y0, y1, destination, db);
    else
        add_full(source, sb, inverted, x0, x1, y0, y1, destination, db);
}

void vek_sg_bitmap_set_bmp2grey(const uint8_t* source, int sb, int inverted, int x0, int x1, int y0, int y1,
                                uint8_t* grey, int gw, int scale)
{
    if (x0 >= x1 || y0 >= y1 || !source || !grey)
        return;
    if (scale == SG_SCALE_HALF) {
        grey_half(source, sb, inverted, x0, x1, y0, y1, grey, gw);
        return;
    }
    const int k = scale == SG_SCALE_DOUBLE ? 2 : 1;
    for (int y = y0; y < y1; ++y)
        for (int r = 0; r < k; ++r) {
            uint8_t* row = grey + size_t(k * y + r) * gw;
            std::fill(row, row + std::min(k * x0, gw), SG_GREY_DOUBTFUL);
            for (int x = x0; x < x1; ++x) {
                const uint8_t v = ink(source, sb, inverted, x, y) ? SG_GREY_INK : SG_GREY_PAPER;
                for (int c = 0; c < k && k * x + c < gw; ++c)
                    row[k * x + c] = v;
            }
            if (k * x1 < gw)
                std::fill(row + k * x1, row + gw, SG_GREY_DOUBTFUL);
        }
}

void vek_sg_bitmap_hide_grey(const uint8_t* source, int sb, int inverted, int x0, int x1, int y0, int y1,
                             const uint8_t* blob, uint8_t* grey, int bb, int scale)
{
    if (x0 >= x1 || y0 >= y1 || !source || !blob || !grey)
        return;
    const int gw = 8 * bb;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            if (!ink(source, sb, inverted, x, y))
                continue;
            each_target(x, y, scale, [&](int tx, int ty) {
                if (!sg_pixel(blob + size_t(ty) * bb, tx))
                    grey[size_t(ty) * gw + tx] = SG_GREY_DOUBTFUL;
            });
        }
}

void vek_sg_bitmap_crop_grey(const uint8_t* /*source*/, int sb, int, int x0, int x1, int y0, int y1, const uint8_t* crop,
                             uint8_t* grey, int bb, int scale)
{
    if (x0 >= x1 || y0 >= y1 || !crop || !grey)
        return;
    const int gw = 8 * bb;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (!sg_pixel(crop + size_t(y) * sb, x))
                each_target(x, y, scale, [&](int tx, int ty) { grey[size_t(ty) * gw + tx] = SG_GREY_DOUBTFUL; });
}

int vek_sg_mirror_bitmap(uint8_t* bitmap, int rows, int bpl)
{
    if (!bitmap || rows < 1 || bpl < 2)
        return 0;
    for (int y = 0; y < rows; ++y)
        std::reverse(bitmap + size_t(y) * bpl, bitmap + size_t(y + 1) * bpl);
    return 0;
}

int vek_sg_blobs_bitmap(const VekError* e, int inverted, int scale, const uint8_t* page, int bpl, int x0, int x1,
                        int y0, int y1, int firstBox, CBoxList& boxes, boost::shared_ptr<stt_image>& out)
{
    if ((scale != 1 && scale != SG_SCALE_HALF) || x1 <= x0 || y1 <= y0 || x0 < 0 || y0 < 0)
        return -1;
    const int Z = x0 / WORD_BITS;
    const int words = scale == 1 ? (x1 - 1) / WORD_BITS - Z + 1 : ((x1 - 1) / WORD_BITS - Z + 2) / 2;
    const int rows = scale == 1 ? y1 - y0 : (y1 - y0 + 1) / 2;
    const size_t size = size_t((rows + ROW_ROUNDING - 1) / ROW_ROUNDING * ROW_ROUNDING + 1) * size_t(4 * words + 1);
    try {
        auto image = boost::shared_ptr<stt_image>(new stt_image);
        image->storage.assign(size, 0);
        image->data = image->storage.data();
        image->height = uint16_t(rows);
        image->width = uint16_t(WORD_BITS * words);
        image->bytes_per_row = uint16_t(4 * words);
        image->resolution = 300;
        const uint8_t* origin = page + size_t(y0) * bpl + size_t(4 * Z);
        int guard = boxes.slots();
        // The page pixels the bitmap holds: the rectangle's rows, whole words from its first.
        const int span = scale == 1 ? 1 : 2;
        const int left = WORD_BITS * Z, right = left + span * WORD_BITS * words;
        for (int b = firstBox; boxes.live(b) && guard-- > 0; b = boxes[b].next_in_block) {
            // A line's boxes, turned with it, may reach past its rectangle: only what the bitmap
            // holds is added, from a row of the box's own half-scale pairs.
            const stt_cbox& B = boxes[b];
            const int bx0 = std::max<int>(B.x0, left), bx1 = std::min<int>(B.x1, right);
            const int by0 = B.y0 >= y0 ? B.y0 : y0 + (y0 - B.y0) % span, by1 = std::min<int>(B.y1, y1);
            vek_sg_bitmap_add_box(origin, bpl, inverted, bx0 - left, bx1 - left, by0 - y0, by1 - y0, image->data,
                                  image->bytes_per_row, scale);
        }
        out = image;
        return 0;
    } catch (const std::bad_alloc&) {
        return sg::no_memory(e);
    }
}

namespace {

int cut(const VekError* e, int inverted, const uint8_t* page, int bpl, const BlobList& blobs,
        std::initializer_list<int> parts, const vek_rect& common, std::vector<uint32_t>& bitmap, int* words)
{
    const int Z = common.x0 / WORD_BITS;
    const int W = (common.x1 - 1) / WORD_BITS - Z + 1, R = common.y1 - common.y0;
    if (W <= 0 || R <= 0)
        return -1;
    try {
        bitmap.resize(size_t(R + 1) * size_t(W));
    } catch (const std::bad_alloc&) {
        return sg::no_memory(e);
    }
    std::fill(bitmap.begin(), bitmap.begin() + ptrdiff_t(size_t(R) * size_t(W)), 0u);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(bitmap.data());
    const uint8_t* origin = page + size_t(common.y0) * bpl + size_t(4 * Z);
    for (int b : parts) {
        if (!blobs.live(b))
            continue;
        const vek_rect& r = blobs[b].rect;
        vek_sg_bitmap_add_box(origin, bpl, inverted, r.x0 - WORD_BITS * Z, r.x1 - WORD_BITS * Z, r.y0 - common.y0,
                              r.y1 - common.y0, bytes, 4 * W, 1);
    }
    vek_sg_mirror_bitmap(bytes, R, 4 * W);
    *words = W;
    return 0;
}

} // namespace

int vek_sg_blobs_cut1(const VekError* e, int inverted, const uint8_t* page, int bpl, BlobList& blobs, int blob,
                      std::vector<uint32_t>& bitmap, int* words)
{
    if (!blobs.live(blob) || !blobs[blob].rect.valid())
        return -1;
    return cut(e, inverted, page, bpl, blobs, {blob}, blobs[blob].rect, bitmap, words);
}

int vek_sg_blobs_cut3(const VekError* e, int inverted, const uint8_t* page, int bpl, BlobList& blobs, int blob,
                      int* x0, int* x1, int* y0, int* y1, std::vector<uint32_t>& bitmap, int* words)
{
    if (!blobs.live(blob) || !blobs[blob].rect.valid())
        return -1;
    vek_rect common = blobs[blob].rect;
    const int left = blobs[blob].left_in_word, right = blobs[blob].right_in_word;
    for (int n : {left, right})
        if (blobs.live(n)) {
            const vek_rect& r = blobs[n].rect;
            common.x0 = std::min(common.x0, r.x0), common.x1 = std::max(common.x1, r.x1);
            common.y0 = std::min(common.y0, r.y0), common.y1 = std::max(common.y1, r.y1);
        }
    *x0 = common.x0, *x1 = common.x1, *y0 = common.y0, *y1 = common.y1;
    return cut(e, inverted, page, bpl, blobs, {left, blob, right}, common, bitmap, words);
}
