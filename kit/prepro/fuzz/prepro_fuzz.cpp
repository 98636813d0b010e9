// Fuzz targets for the pre-processing module's exports that take caller buffers: one family of
// exports per target (chosen when the target is built). Every buffer is allocated exactly as large
// as the sizes handed with it say, so that a read or write beyond them is caught; sizes, strides
// and settings come from the input, in range or not. The input is read in order, never inside a
// call's arguments (whose order compilers choose), so an input means the same under every compiler.
#include "quneprepro.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Reads values from the fuzz input; past its end, zeros.
class Input {
public:
    Input(const uint8_t* data, size_t size) : p_(data), n_(size) {}
    uint32_t u32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | byte();
        return v;
    }
    uint8_t byte() { return i_ < n_ ? p_[i_++] : 0; }
    bool flag() { return byte() & 1; }
    // In [lo, hi], and now and then a value far outside it.
    int range(int64_t lo, int64_t hi)
    {
        static constexpr int kFar[] = {INT32_MIN, -65536, -1, 32767, 32768, 65535, 65536, 1 << 20, INT32_MAX};
        if (byte() == 0xFF)
            return kFar[byte() % std::size(kFar)];
        if (hi < lo)
            return int(lo);
        return int(lo + int64_t(u32() % uint64_t(hi - lo + 1)));
    }
    // An index in [0, n).
    int pick(int n) { return n > 0 ? int(u32() % uint32_t(n)) : 0; }
    double angle()
    {
        static constexpr double kTurns[] = {0, 90, -90, 180, -180, 270, -270, 360, -360, NAN, INFINITY};
        const uint8_t k = byte();
        if (k < std::size(kTurns))
            return kTurns[k];
        return (int(u32() % 720000) - 360000) / 1000.0;
    }
    // Bytes for a buffer: the rest of the input repeated, or a pattern.
    void fill(std::vector<uint8_t>& b)
    {
        const size_t start = i_;
        for (size_t k = 0; k < b.size(); ++k)
            b[k] = n_ > start ? p_[start + k % (n_ - start)] : uint8_t(k * 37);
    }

private:
    const uint8_t* p_;
    size_t n_, i_ = 0;
};

constexpr int kSide = 260;                   // most sizes stay below this
constexpr int64_t kMostBytes = 1 << 22;      // the largest buffer a call gets
constexpr int64_t kMostSearchWork = 1 << 22; // pattern search: page pixels times pattern rows
// Binarizing: zone rows times zone columns, a column at least a strip of the run filters wide (they
// work on 512 columns at a time). A zone of a million rows is read in a second without the checks
// and in a minute with them: bounded, but past the time a unit may take.
constexpr int64_t kMostZoneWork = 1 << 24;
constexpr int64_t kFilterStripColumns = 512;

int64_t padded(int64_t w) { return (w + 31) / 32 * 4; }
int64_t packed(int64_t w) { return (w + 7) / 8; }

// A size near `v`, never negative.
int near(int v, Input& in, int spread)
{
    return int(std::clamp<int64_t>(int64_t(v) + in.range(-spread, spread), 0, INT32_MAX));
}

// A line length near the one a layout needs: short, exact or longer.
int line_near(Input& in, int64_t needed) { return int(std::max<int64_t>(0, needed + in.range(-6, 10))); }

// A buffer of exactly rows x line bytes, or none when that is not a size a caller could hold.
bool buffer(std::vector<uint8_t>& b, Input& in, int64_t rows, int64_t line)
{
    if (rows < 0 || line < 0 || (line > 0 && rows > kMostBytes / line))
        return false;
    b.assign(size_t(rows * line), 0);
    in.fill(b);
    return true;
}

struct Page {
    const std::vector<uint8_t>* pixels;
    int rows, row_bytes, next;
};
// A caller's reader: it never reads outside its own page, whatever row is asked for.
int read_row(void* context, int mode, uint8_t* row)
{
    auto* p = static_cast<Page*>(context);
    if (mode == 0)
        p->next = 0;
    const int y = std::min(p->next, std::max(p->rows - 1, 0));
    if (p->rows > 0 && p->row_bytes > 0)
        std::memcpy(row, p->pixels->data() + size_t(y) * p->row_bytes, size_t(p->row_bytes));
    ++p->next;
    return 0;
}

int progress(int, int) { return 0; }
int speckle_test(void*, int h, int w, int n) { return (h + w + n) % 3 == 0; }
int dropout_test(void*, uint8_t* c) { return c[0] > 128; }

// ---- families ------------------------------------------------------------------------------------

void binarize(Input& in)
{
    const int type = in.range(0, 4), bpp = type == 1 ? 1 : 3;
    const int width = in.range(-1, kSide), height = in.range(0, kSide);
    std::vector<uint8_t> image;
    if (!buffer(image, in, std::max(height, 1), int64_t(std::max(width, 1)) * bpp))
        return;
    Page page{&image, std::max(height, 1), int(image.size() / size_t(std::max(height, 1))), 0};
    const int x0 = in.range(-2, int64_t(width) + 2), x1 = in.range(-2, int64_t(width) + 2), y0 = in.range(-2, int64_t(height) + 2),
              y1 = in.range(-2, int64_t(height) + 2);
    // The output as the zone says (the module refuses a zone it cannot take before writing).
    std::vector<uint8_t> out;
    const int64_t rows = std::max<int64_t>(int64_t(y1) - y0, 1), line = padded(std::max<int64_t>(int64_t(x1) - x0, 1));
    const int64_t columns = std::max<int64_t>(int64_t(x1) - x0, kFilterStripColumns);
    if (rows > kMostZoneWork / columns || !buffer(out, in, rows, line))
        return;
    stt_biparam* p = bi_setup(read_row);
    if (!p)
        return;
    bi_set_smooth(p, in.byte());
    bi_set_contrast(p, in.byte());
    bi_set_brightness(p, in.byte());
    bi_set_thresh(p, in.byte());
    bi_set_nb_threads(p, in.range(-1, 3));
    if (in.flag())
        bi_set_dropout(p, dropout_test, &page);
    // The multi-threaded conversion reads the image in memory: it holds every row of the zone.
    if (type == 3 && y1 <= height)
        bi_set_image_pointer(p, image.data());
    switch (in.range(0, 5)) {
    case 0: bi_gradl_do(p, &page, type, width, x0, x1, y0, y1, out.data()); break;
    case 1: bi_gradl_do_sobel(p, &page, type, width, x0, x1, y0, y1, out.data()); break;
    case 2: bi_thresh_do(p, &page, type, width, x0, x1, y0, y1, out.data()); break;
    case 3:
        if (int64_t(height) * line <= int64_t(out.size()) && padded(std::max(width, 1)) <= line)
            bi_gradl_do_with_resolution(p, &page, type, height, width, in.range(-10, 1200), out.data());
        break;
    case 4:
        if (type == 1 && width >= 0 && int64_t(height) * width <= int64_t(image.size()) &&
            int64_t(height) * padded(std::max(width, 1)) <= int64_t(out.size()))
            bi_grey_gradl_do(p, image.data(), height, width, out.data());
        break;
    case 5: {
        const int length = in.range(-1, int(out.size()));
        std::vector<uint8_t> grey(size_t(std::max(length, 0)) + 1);
        const int smooth = in.byte(), resolution = in.range(0, 600), threads = in.range(-1, 3);
        const bool undithering = in.flag();
        bi_color2greybuf(smooth, read_row, &page, nullptr, type, width, resolution, x0, x1, y0, y1, grey.data(), length,
            threads, undithering);
        break;
    }
    }
    bi_upset(p);
    if (in.flag())
        bi_gradl(in.range(0, 3), read_row, &page, type, width, x0, x1, y0, y1, out.data());
    else {
        const int mode = in.range(0, 3), threshold = in.byte();
        bi_thresh(mode, uint8_t(threshold), read_row, &page, type, width, x0, x1, y0, y1, out.data());
    }
}

void skew(Input& in)
{
    const int width = in.range(-1, kSide), height = in.range(-1, kSide);
    const int bpl = line_near(in, padded(std::max(width, 0)));
    std::vector<uint8_t> src;
    if (!buffer(src, in, std::max(height, 0), bpl))
        return;
    int s = 0, den = 0, nh = 0, nw = 0;
    skbitmap_mem(src.data(), height, width, bpl, &s, &den, &nh, &nw);
    const int numerator = in.range(-120, 120), denominator = in.flag() ? 512 : in.range(-3, 2000);
    skrotbmp_dim(numerator, 0, height, width, &nh, &nw);
    const int dh = near(nh, in, 3), dw = near(nw, in, 3);
    const int dbpl = line_near(in, padded(dw));
    std::vector<uint8_t> dst;
    if (buffer(dst, in, dh, dbpl)) {
        if (in.flag())
            skrotbmp_mem(numerator, denominator, src.data(), height, width, bpl, dst.data(), dh, dw, dbpl, progress);
        else
            skrotbmp_b_mem(numerator, denominator, src.data(), height, width, bpl, dst.data(), dh, dw, dbpl, nullptr);
    }
    const int type = in.range(0, 4), bpp = in.range(0, 5);
    std::vector<uint8_t> image;
    if (buffer(image, in, std::max(height, 1), int64_t(std::max(width, 1)) * 3)) {
        Page page{&image, std::max(height, 1), int(std::min<int64_t>(int64_t(std::max(width, 1)) * (type == 1 ? 1 : 3), int64_t(image.size() / size_t(std::max(height, 1))))), 0};
        sk_color_mem(read_row, &page, type, height, width, &s, &den);
    }
    if (skrotdim(numerator, denominator, height, width, &nh, &nw) != 0)
        nh = height, nw = width;
    const int bh = near(nh, in, 2), bw = near(nw, in, 2);
    std::vector<uint8_t> shear;
    const int64_t pixels = std::max<int64_t>(int64_t(bh) * bw, int64_t(std::max(height, 0)) * std::max(width, 0));
    if (buffer(shear, in, pixels, std::max(bpp, 1))) {
        const uint8_t bg[4] = {in.byte(), in.byte(), in.byte(), in.byte()};
        if (in.flag())
            skrotimg_bg_mem(numerator, denominator, bpp, shear.data(), height, width, bg, bh, bw, progress);
        else
            skrotimg_mem(numerator, denominator, bpp, shear.data(), height, width, bh, bw, nullptr);
    }
}

void rotate(Input& in)
{
    const int sw = in.range(-1, kSide), sh = in.range(-1, kSide);
    const double angle = in.angle();
    int nh = 0, nw = 0;
    if (rotate_image_dim(sh, sw, &nh, &nw, angle) != 0)
        nh = sh, nw = sw;
    const int dh = near(nh, in, 2), dw = near(nw, in, 2);
    if (in.flag()) {
        const int sbpl = line_near(in, padded(std::max(sw, 0))), dbpl = line_near(in, padded(dw));
        std::vector<uint8_t> src, dst;
        if (buffer(src, in, std::max(sh, 0), sbpl) && buffer(dst, in, dh, dbpl))
            rotate_bitonal(src.data(), sh, sw, sbpl, dst.data(), dh, angle, dw, dbpl);
        const int kind = in.range(0, 4), size = in.pick(int(dst.size()) + 1); // never more than it holds
        int out_bpl = 0;
        if (!src.empty() && sbpl > 0)
            vek_rotate_bitmap(kind, src.data(), sh, sw, sbpl, dst.data(), size, &out_bpl);
        return;
    }
    const int bpp = in.range(0, 5);
    const int sbpl = line_near(in, int64_t(std::max(sw, 0)) * std::max(bpp, 1));
    const int dbpl = line_near(in, int64_t(dw) * std::max(bpp, 1));
    std::vector<uint8_t> src, dst;
    if (!buffer(src, in, std::max(sh, 0), sbpl) || !buffer(dst, in, dh, dbpl))
        return;
    const uint8_t bg[4] = {1, 2, 3, 4};
    rotate_color(bpp, bg, src.data(), sh, sw, sbpl, angle, dst.data(), dh, dw, dbpl);
    if (bpp >= 1 && bpp <= 4 && sw >= 0 && sh >= 0 && int64_t(sw) * sh * bpp <= int64_t(src.size())) {
        std::vector<uint8_t> turned(size_t(sw) * size_t(sh) * size_t(bpp) + 1);
        int a = 0, b = 0;
        vek_rotate_color(in.range(0, 4), bpp, src.data(), sh, sw, turned.data(), &a, &b);
    }
}

void crop(Input& in)
{
    const int w = in.range(-1, kSide), h = in.range(-1, kSide);
    const int bpl = line_near(in, packed(std::max(w, 0)));
    std::vector<uint8_t> bits, out;
    if (buffer(bits, in, std::max(h, 0), bpl) && buffer(out, in, std::max(h, 0), bpl)) {
        cropbmp(in.range(0, 1), bits.data(), h, w, bpl, out.data());
        switch (in.range(0, 5)) {
        case 0: despeckl_mem(bits.data(), h, w, bpl, in.range(-1, 50)); break;
        case 1: {
            const int size = in.range(-1, 50), distance = in.range(-1, 5);
            despeckl_c_mem(bits.data(), h, w, bpl, size, distance);
            break;
        }
        case 2: despeckl_cb_mem(bits.data(), h, w, bpl, speckle_test, nullptr); break;
        case 3: despeckl_ccb_mem(bits.data(), h, w, bpl, speckle_test, nullptr, in.range(-1, 5)); break;
        case 4: {
            const int resolution = in.range(-1, 600), size = in.range(-1, 50), density = in.range(-1, 50);
            despeckl_selective(bits.data(), h, w, bpl, resolution, size, density);
            break;
        }
        case 5: {
            const int largest_height = in.range(-1, 100), density = in.range(-1, 10);
            pre_tva(bits.data(), h, w, bpl, largest_height, density);
            break;
        }
        }
    }
    const int type = in.range(0, 5), bpp = type == 1 ? 1 : type == 4 ? 4 : 3;
    const int line = line_near(in, int64_t(std::max(w, 0)) * bpp);
    std::vector<uint8_t> px;
    if (buffer(px, in, std::max(h, 0), line)) {
        int l, r, t, b, v;
        const uint8_t limits[3] = { in.byte(), in.byte(), in.byte() }; // dark, border, step
        cropimg(px.data(), type, h, w, line, limits[0], limits[1], limits[2], &l, &r, &t, &b);
        cropgrey_get(&v, px.data(), h, w, line);
        const uint8_t replaced[2] = { in.byte(), in.byte() }; // old and new value
        cropgrey_replace(replaced[0], replaced[1], px.data(), h, w, line);
        const int ppl = line / 3;
        uint8_t c[3];
        cropcolor_get(c, px.data(), h, w, ppl);
        cropcolor_replace(c, c, px.data(), h, w, ppl);
    }
}

void scaling(Input& in)
{
    const int kind = in.range(0, 10);
    const int bpp = kind <= 2 ? 1 : kind <= 7 ? 3 : 0; // 0: 1-bit
    const int sh = in.range(-1, 200), sw = in.range(-1, 200), dh = in.range(-1, 200), dw = in.range(-1, 200);
    auto row = [&](int w) { return bpp ? int64_t(std::max(w, 0)) * bpp : int64_t(padded(std::max(w, 0))); };
    const int sbpl = line_near(in, row(sw)), dbpl = line_near(in, row(dw));
    std::vector<uint8_t> src, dst;
    if (!buffer(src, in, std::max(sh, 0), sbpl) || !buffer(dst, in, std::max(dh, 0), dbpl))
        return;
    const int threads = in.range(-1, 4);
    const uint8_t* s = src.data();
    uint8_t* d = dst.data();
    switch (kind) {
    case 0: bilinear_grey(s, sh, sw, sbpl, d, dh, dw, dbpl); break;
    case 1: bicubic_grey(s, sh, sw, sbpl, d, dh, dw, dbpl); break;
    case 2: bicubic_grey_with_threads(s, sh, sw, sbpl, d, dh, dw, dbpl, threads); break;
    case 3: bilinear_rgb(s, sh, sw, sbpl, d, dh, dw, dbpl); break;
    case 4: bicubic_rgb(s, sh, sw, sbpl, d, dh, dw, dbpl); break;
    case 5: bicubic_rgb_with_threads(s, sh, sw, sbpl, d, dh, dw, dbpl, threads); break;
    case 6: bicubic_rgb_o(s, sh, sw, sbpl, d, dh, dw, dbpl); break;
    case 7: bicubic_rgb_o_with_threads(s, sh, sw, sbpl, d, dh, dw, dbpl, threads); break;
    case 8: bilinear_bitonal(s, sh, sw, sbpl, d, dh, dw, dbpl); break;
    case 9: bicubic_bitonal(s, sh, sw, sbpl, d, dh, dw, dbpl); break;
    default: bicubic_bitonal_with_threads(s, sh, sw, sbpl, d, dh, dw, dbpl, threads); break;
    }
}

// The line-removal context as hosts see it: they write its settings in place.
struct LrmView {
    unsigned char* pixels;
    int32_t height, width, bytes_per_row;
    int32_t zone[4];
    int32_t settings[12];
};

void lines(Input& in)
{
    const int w = in.range(-1, kSide), h = in.range(-1, kSide);
    const int bpl = line_near(in, packed(std::max(w, 0)));
    std::vector<uint8_t> bits, out;
    if (!buffer(bits, in, std::max(h, 0), bpl))
        return;
    if (stt_lrm* c = lrm_init_mem(bits.data(), unsigned(h), unsigned(w), unsigned(bpl))) {
        const int zone[4] = { in.range(-1, int64_t(w) + 1), in.range(-1, int64_t(w) + 1), in.range(-1, int64_t(h) + 1),
            in.range(-1, int64_t(h) + 1) };
        lrm_set_zone(c, unsigned(zone[0]), unsigned(zone[1]), unsigned(zone[2]), unsigned(zone[3]));
        lrm_set_horz_min_length(c, unsigned(in.range(0, 300)));
        lrm_set_vert_min_length(c, unsigned(in.range(0, 300)));
        if (in.flag()) // a host writing a setting out of range
            reinterpret_cast<LrmView*>(c)->settings[in.pick(12)] = in.range(-100000, 100000);
        lrm_do_horz(c);
        lrm_do_vert(c);
        lrm_exit(c);
    }
    const int v[6] = {in.range(-1, 40), in.range(-1, 300), in.range(-1, 10), in.range(-1, 5), in.range(-1, 5),
                      in.range(-1, 5)};
    if (in.flag())
        linerm_h(bits.data(), h, w, bpl, v[0], v[1], v[2], v[3], v[4], v[5]);
    else
        linerm_v(bits.data(), h, w, bpl, v[0], v[1], v[2], v[3], v[4], v[5]);
    if (buffer(out, in, std::max(h, 0), bpl)) {
        const int u[5] = { in.range(0, 600), in.range(0, 1), in.range(0, 300), in.range(-1, int64_t(bpl) * 8 + 1),
            in.range(-1, int64_t(bpl) * 8 + 1) };
        extract_underline(u[0], u[1], u[2], v[1], v[0], v[3], bits.data(), out.data(), h, bpl, u[3], u[4]);
    }
}

void perspective(Input& in)
{
    int x[4], y[4];
    const int sw = in.range(-1, 200), sh = in.range(-1, 200), dw = in.range(-1, 200), dh = in.range(-1, 200);
    for (int i = 0; i < 4; ++i)
        x[i] = in.range(-5, int64_t(sw) + 5), y[i] = in.range(-5, int64_t(sh) + 5);
    check_points_order(&x[0], &y[0], &x[1], &y[1], &x[2], &y[2], &x[3], &y[3]);
    int hh = 0, ww = 0;
    give_appropriate_height_and_width(x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3], &hh, &ww);
    std::vector<uint8_t> src, dst;
    if (buffer(src, in, std::max(sh, 0), int64_t(std::max(sw, 0)) * 3) && buffer(dst, in, std::max(dh, 0), int64_t(std::max(dw, 0)) * 3) &&
        !src.empty() && !dst.empty())
        perspective_transformation_color(src.data(), dst.data(), sw, sh, dw, dh, x[0], y[0], x[1], y[1], x[2], y[2],
                                         x[3], y[3]);
}

int mask_callback(void*, uint8_t* mask, int h, int, int bpl)
{
    if (h > 0 && bpl > 0)
        mask[0] ^= 0x80; // the callback may change the mask in place
    return 0;
}

void mrc(Input& in)
{
    stt_mrcparam* r = mrc_setup_mem();
    if (!r)
        return;
    mrc_set_inverted_text(r, in.byte());
    mrc_set_binarize_method(r, in.range(0, 2));
    mrc_set_smooth(r, in.byte());
    mrc_set_contrast(r, in.byte());
    mrc_set_max_height(r, in.range(0, 200));
    mrc_set_max_thickness(r, in.range(0, 40));
    mrc_set_min_pixels(r, in.range(0, 10));
    mrc_set_min_contrast(r, in.byte());
    mrc_set_factor_photo(r, in.range(0, 3000));
    mrc_set_factor_mask(r, in.range(0, 300));
    mrc_set_fill_foreground_local(r, in.range(0, 2));
    if (in.flag())
        mrc_set_fnct_callback_mask(r, mask_callback, nullptr);
    const int ch = in.range(0, 3), c = ch == 1 ? 1 : 3;
    const int h = in.range(-1, 120), w = in.range(-1, 160);
    const int mh = in.range(-1, 240), mw = in.range(-1, 320), mbpl = line_near(in, padded(std::max(mw, 0)));
    const int fh = in.range(-1, 120), fw = in.range(-1, 160), bh = in.range(-1, 120), bw = in.range(-1, 160);
    const int bbpl = line_near(in, padded(std::max(w, 0)));
    std::vector<uint8_t> page, bitonal, mask, fg, bg;
    if (!buffer(page, in, std::max(h, 0), int64_t(std::max(w, 0)) * c) || !buffer(bitonal, in, std::max(h, 0), bbpl) ||
        !buffer(mask, in, std::max(mh, 0), mbpl) || !buffer(fg, in, std::max(fh, 0), int64_t(std::max(fw, 0)) * c) ||
        !buffer(bg, in, std::max(bh, 0), int64_t(std::max(bw, 0)) * c) || page.empty() || mask.empty() ||
        fg.empty() || bg.empty()) {
        mrc_upset(r);
        return;
    }
    if (in.flag()) {
        const bool with_bitonal = in.flag() && !bitonal.empty();
        const int threads = in.range(-1, 3);
        mrc_do_segment_with_threads(r, ch, page.data(), with_bitonal ? bitonal.data() : nullptr, h, w, bbpl,
            mask.data(), mh, mw, mbpl, fg.data(), fh, fw, bg.data(), bh, bw, threads);
    } else {
        uint8_t *m = nullptr, *f = nullptr, *b = nullptr;
        if (mrc_do_segment_mem(r, ch, page.data(), nullptr, h, w, bbpl, &m, mh, mw, mbpl, &f, fh, fw, &b, bh, bw) == 0)
            mrc_free_image(nullptr, m), mrc_free_image(nullptr, f), mrc_free_image(nullptr, b);
    }
    mrc_upset(r);
    std::vector<uint8_t> out;
    if (buffer(out, in, std::max(mh, 0), int64_t(std::max(mw, 0)) * c) && !out.empty())
        mrc_recompose(ch, mask.data(), mh, mw, mbpl, fg.data(), fh, fw, bg.data(), bh, bw, out.data());
}

void pattern(Input& in)
{
    const int w = in.range(-1, 200), h = in.range(-1, 120), bpl = line_near(in, padded(std::max(w, 0)));
    const int pw = in.range(-1, 40), ph = in.range(-1, 40), pbpl = line_near(in, padded(std::max(pw, 0)));
    std::vector<uint8_t> page, pat;
    if (!buffer(page, in, std::max(h, 0), bpl) || !buffer(pat, in, std::max(ph, 0), pbpl) || page.empty())
        return;
    stt_patm* c = patm_init(page.data(), h, w, bpl);
    if (!c)
        return;
    const std::vector<uint8_t> before = page;
    if (!pat.empty())
        patm_set_pattern(c, pat.data(), ph, pw, pbpl);
    const int zone[4] = { in.range(-1, int64_t(w) + 1), in.range(-1, int64_t(w) + 1), in.range(-1, int64_t(h) + 1),
        in.range(-1, int64_t(h) + 1) };
    patm_set_zone(c, zone[0], zone[1], zone[2], zone[3]);
    patm_set_forward_dilate(c, in.range(-1, 3));
    patm_set_backward_dilate(c, in.range(-1, 3));
    patm_set_forward_thin(c, in.range(-1, 3));
    patm_set_backward_thin(c, in.range(-1, 3));
    patm_set_forward_match(c, in.range(0, 300));
    patm_set_backward_match(c, in.range(0, 300));
    patm_set_kerning(c, in.byte());
    const int tile[2] = { in.range(0, 50), in.range(0, 70) };
    patm_set_tile(c, tile[0], tile[1]);
    patm_set_max(c, in.range(-1, 5));
    // The search tries every row of the pattern at every position of the page: a page drawn tall to
    // reach the size checks keeps it busy for a second, and for a minute under the sanitizers, so
    // such pages stop at the checks and the getters' refusals.
    if (int64_t(w) * h * ph <= kMostSearchWork)
        patm_do(c);
    uint16_t n = 0, a, b, t, d;
    int w1, w2, w3;
    patm_get_nb_match(c, &n);
    for (int i = -1; i <= n; ++i)
        patm_get_match(c, i, &a, &b, &t, &d);
    patm_get_weight(c, &w1, &w2, &w3);
    patm_exit(c);
    if (page != before) // the search leaves the page as it was
        std::abort();
}

void symbols(Input& in)
{
    const int w = in.range(-1, 240), h = in.range(-1, 160), bpl = line_near(in, packed(std::max(w, 0)));
    // Matching compares every component with every symbol found so far: a page of random noise
    // of millions of pixels takes minutes by design. Pages stay at a few hundred thousand pixels.
    constexpr int64_t kMostPixels = 1 << 18;
    std::vector<uint8_t> page;
    if (int64_t(std::max(w, 0)) * std::max(h, 0) > kMostPixels || !buffer(page, in, std::max(h, 0), bpl) || page.empty())
        return;
    if (in.flag()) {
        ienhance(page.data(), h, w, bpl);
        return;
    }
    stt_tm* tm = tm_setup_mem();
    tm_set_threshold(tm, in.range(0, 120));
    tm_set_min_pixels(tm, in.range(0, 5));
    tm_set_max_dim(tm, in.range(0, 300));
    tm_set_no_singleton(tm, in.byte());
    tm_set_instances_removal(tm, in.byte());
    if (tm_do(tm, page.data(), h, w, bpl) == 0) {
        int n = 0;
        tm_get_nsymbols(tm, &n);
        tm_get_ninstances(tm, &n);
        int guard = 100000;
        for (int s = tm_get_symbol_first(tm); s >= 0 && guard-- > 0; s = tm_get_symbol_next(tm, s)) {
            int sh = 0, sw = 0;
            tm_get_symbol_dim(tm, s, &sh, &sw);
            for (int b = tm_get_symbol_first_instance(tm, s); b >= 0 && guard-- > 0; b = tm_get_instance_next_in_symbol(tm, b)) {
                int x = 0, y = 0;
                tm_get_instance_position(tm, b, &x, &y);
                // The nudge may be one of the far values: added in 64 bits and kept to an int.
                const auto nudged = [&](int v) {
                    return int(std::clamp<int64_t>(int64_t(v) + in.range(-3, 3), INT32_MIN, INT32_MAX));
                };
                tm_add_symbol_bitmap(tm, s, nudged(x), nudged(y), page.data(), h, w, bpl);
            }
        }
        tm_get_instance_position(tm, in.range(-5, 50), &n, &n);
        tm_add_symbol_bitmap(tm, in.range(-5, 50), 0, 0, page.data(), h, w, bpl);
    }
    tm_upset(tm);
}

void zones(Input& in)
{
    const int w = in.range(-1, 200), h = in.range(-1, 150), bpl = line_near(in, packed(std::max(w, 0)));
    // Every component of a mask becomes a block or zone: a noise page of tens of millions of
    // pixels takes many seconds by size alone. Masks stay at a million pixels.
    constexpr int64_t kMostPixels = 1 << 20;
    std::vector<uint8_t> mask;
    if (int64_t(std::max(w, 0)) * std::max(h, 0) > kMostPixels || !buffer(mask, in, std::max(h, 0), bpl) || mask.empty())
        return;
    const int mode = in.range(0, 1);
    if (stt_mcrop* m = mcrop_set(mode, mask.data(), h, w, bpl)) {
        const int n = mcrop_nbr(m);
        for (int k = 0; k < 4; ++k) {
            const int i = in.range(-1, n);
            int x1, x2, y1, y2, px;
            mcrop_rect(m, i, &x1, &x2, &y1, &y2, &px);
            const int oh = in.range(0, 150), ow = in.range(0, 200), obpl = line_near(in, packed(ow));
            const int bpp = in.range(0, 5), ibpl = line_near(in, int64_t(ow) * std::max(bpp, 1));
            std::vector<uint8_t> out, page, img;
            if (buffer(out, in, oh, obpl) && !out.empty())
                mcrop_bmp(m, i, mask.data(), h, bpl, w, out.data(), oh, ow, obpl);
            const int pbpl = line_near(in, int64_t(std::max(w, 0)) * std::max(bpp, 1));
            if (buffer(page, in, std::max(h, 0), pbpl) && buffer(img, in, oh, ibpl) && !page.empty() && !img.empty())
                mcrop_img(m, bpp, i, page.data(), h, w, pbpl, img.data(), oh, ow, ibpl);
        }
        mcrop_upset(m);
    }
    if (stt_polyg* p = polyg_set(mode, mask.data(), h, w, bpl)) {
        const int n = polyg_nbr(p);
        for (int z = -1; z <= std::min(n, 50); ++z) {
            int x1, x2, y1, y2, count, y, a, b;
            polyg_zone(p, z, &x1, &x2, &y1, &y2, &count);
            int guard = 100000;
            for (int rc = polyg_get_first(p, z, &y, &a, &b); rc == 0 && guard-- > 0; rc = polyg_get_next(p, z, &y, &a, &b)) {
            }
        }
        polyg_upset(p);
    }
    mcrop_fill(mode, mask.data(), h, w, bpl);
}

struct Canvas {
    unsigned width, height;
};
int xtr_read(void*, uint16_t, uint16_t, uint32_t* v)
{
    *v = 1;
    return 0;
}
int xtr_write(void* out, uint16_t y, uint16_t x, uint32_t)
{
    const auto* c = static_cast<Canvas*>(out);
    if (x >= c->width || y >= c->height) // a place outside the output the caller gave
        std::abort();
    return 0;
}
int xtr_copy(void*, void*, const xtr_point*, unsigned) { return 0; }

void extraction(Input& in)
{
    int context = 0;
    const int w = in.range(-1, 300), h = in.range(-1, 300);
    stt_xtr* x = xtr_init_mem(&context, xtr_read, xtr_write, xtr_copy, w, h);
    if (!x)
        return;
    const int zones = in.pick(5);
    for (int z = 0; z < zones; ++z) {
        const int id = xtr_add_zone(x);
        const int sides = in.pick(13);
        for (int s = 0; s < sides; ++s) {
            const int zone = in.flag() ? id : in.range(-2, 5);
            const int side[3]
                = { in.range(-1, int64_t(h) + 2), in.range(-1, int64_t(w) + 2), in.range(-1, int64_t(w) + 2) };
            xtr_add_side(x, zone, unsigned(side[0]), unsigned(side[1]), unsigned(side[2]));
        }
    }
    Canvas out{unsigned(in.pick(321)), unsigned(in.pick(321))}; // an output of that many pixels a callback
    uint16_t a, b, c, d;
    xtr_get_zones_coord(x, &a, &b, &c, &d);
    for (int z = -1; z <= zones; ++z) {
        xtr_get_zone_coord(x, z, &a, &b, &c, &d);
        xtr_do_zone(x, z, &out, out.width, out.height);
        xtr_copy_zone(x, z, &out);
    }
    xtr_do_zones(x, &out, out.width, out.height);
    xtr_div_rect(x);
    int guard = 100000;
    for (int r = xtr_get_rzone_first(x); r >= 0 && guard-- > 0; r = xtr_get_rzone_next(x, r)) {
        xtr_get_rzone_coord(x, r, &a, &b, &c, &d);
        xtr_do_rzone(x, r, &out, out.width, out.height);
        xtr_copy_rzone(x, r, &out);
    }
    xtr_exit(x);
}



#define QUNE_STRING(x) #x
#define QUNE_NAME(x) QUNE_STRING(x)

using Family = void (*)(Input&);
struct Named {
    const char* name;
    Family run;
};
constexpr Named kFamilies[] = {{"binarize", binarize}, {"skew", skew},       {"rotate", rotate},
                               {"crop", crop},         {"scaling", scaling}, {"lines", lines},
                               {"perspective", perspective}, {"mrc", mrc},   {"pattern", pattern},
                               {"symbols", symbols},   {"zones", zones},     {"extraction", extraction}};

Family chosen()
{
    for (const Named& f : kFamilies)
        if (std::strcmp(f.name, QUNE_NAME(PREPRO_FUZZ_FAMILY)) == 0)
            return f.run;
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Family run = chosen();
    Input in(data, size);
    run(in);
    return 0;
}
