// Random bi-level pages through zoning and line, word and character segmentation.
//
// The input chooses the page size and resolution, then draws blocks of ink: solid bars, hollow
// frames, rows of letter-like marks, slanted strokes and loose specks, and optionally a barcode
// zone of its own. The page is zoned and segmented; nothing is expected of the result but an
// answer. The input is read in order, never twice in one call's arguments (whose order compilers
// choose).
#include "segment_pages.h"

#include <cstdint>
#include <vector>

namespace {

constexpr int MIN_SIDE = 32, PAGE_STEPS = 16, PAGE_STEP = 24; // pages of 32 to 392 pixels a side
constexpr int MAX_BLOCKS = 32;
constexpr int RESOLUTIONS[] = {150, 200, 300, 400, 600};

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    int below(int n) { return n > 0 ? byte() % n : 0; }

private:
    const uint8_t* data_;
    size_t size_, at_ = 0;
};

struct Page {
    int width = 0, height = 0, bpl = 0;
    std::vector<uint8_t> bits;
    void set(int x, int y)
    {
        if (x >= 0 && y >= 0 && x < width && y < height)
            bits[size_t(y) * bpl + x / 8] |= uint8_t(0x80 >> (x % 8));
    }
};

void draw_block(Reader& in, Page& p)
{
    const int kind = in.below(5), x0 = in.below(p.width), y0 = in.below(p.height);
    const int w = 1 + in.below(p.width / 2), h = 1 + in.below(p.height / 3);
    const int pitch = 3 + in.below(12), rows = 6 + in.below(30), slant = in.below(7) - 3;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const bool edge = x == x0 || y == y0 || x == x0 + w - 1 || y == y0 + h - 1;
            const bool mark = (x - x0) % pitch < pitch * 2 / 3 && (y - y0) % rows < rows * 2 / 3;
            const bool stroke = (x - x0 + slant * (y - y0)) % pitch == 0;
            if (kind == 0 || (kind == 1 && edge) || (kind == 2 && mark) || (kind == 3 && stroke))
                p.set(x, y);
        }
    if (kind == 4)
        for (int k = 0; k < w; ++k) {
            const int x = in.below(p.width), y = in.below(p.height);
            p.set(x, y);
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in(data, size);
    Page p;
    p.width = MIN_SIDE + PAGE_STEP * in.below(PAGE_STEPS);
    p.height = MIN_SIDE + PAGE_STEP * in.below(PAGE_STEPS);
    p.bpl = (p.width + 31) / 32 * 4;
    p.bits.assign(size_t(p.bpl) * p.height, 0);
    const int dpi = RESOLUTIONS[in.below(int(std::size(RESOLUTIONS)))];
    const int blocks = in.below(MAX_BLOCKS);
    for (int b = 0; b < blocks; ++b)
        draw_block(in, p);
    int skew = 0;
    sgpage::segment_bits({p.bits.data(), p.width, p.height, p.bpl, dpi}, &skew);
    return 0;
}
