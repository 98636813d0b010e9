// The segmentation pipeline: working size (with an enlargement when the mask asks for more pixels
// than the page has), grey, 1-bit page, candidate mask (blocks, rules, light text), the contrast and
// photo test of each candidate, then the foreground, background and mask outputs.
#include "biparam.h"
#include "bits.h"
#include "graphics.h"
#include "mrc.h"
#include "mrc_components.h"
#include "mrc_ops.h"
#include "prepro.h"
#include "resample.h"
#include "vek_logger.h"

#include <algorithm>
#include <cstring>
#include <memory>

stt_mrcparam::stt_mrcparam() = default;
stt_mrcparam::~stt_mrcparam() = default;

namespace prepro {

namespace {

constexpr int kReferenceResolution = 300;
constexpr int kPhotoPerResolution = 3750;
constexpr int kSmoothHighResolution = 200;
constexpr int kFixedUnit = 1024, kNeighbours = 8;
constexpr int kLumaR = 19595, kLumaG = 38470, kLumaB = 7471, kLumaShift = 16;
constexpr int kDelta2Below = 8;
constexpr int kBlack2Numerator = 96, kBlack2Shift = 7;
constexpr uint8_t kWhiteByte = 255;

class Pipeline {
public:
    Pipeline(const stt_mrcparam& record, const MrcLayers& layers) : r_(record), l_(layers), ch_(layers.channels) {}

    int run()
    {
        if (working_size() || make_grey() || make_bitonal())
            return kRefused;
        std::memset(l_.foreground, kWhiteByte, size_t(l_.fg_height) * size_t(l_.fg_width) * size_t(ch_));
        const bool analysed = photo_ != 0 && (r_.factor_background || r_.factor_foreground || r_.factor_mask);
        if (analysed) {
            if (candidates() || text_test())
                return kRefused;
        } else {
            M_ = B_.copy();
        }
        if (!analysed || r_.fill_foreground_local == 1)
            local_foreground();
        else
            mrc_fill_holes(ch_, l_.foreground, l_.fg_height, l_.fg_width);
        background();
        mask_output();
        return kDone;
    }

private:
    const VekError* error() const { return r_.error.get(); }

    // Step 1: the working page and the resolution-adjusted smoothing and photo weight.
    int working_size()
    {
        smooth_ = r_.smooth, photo_ = r_.factor_photo;
        if (l_.mask_height > l_.height && l_.mask_width > l_.width) {
            H_ = l_.mask_height, W_ = l_.mask_width, bpl_ = int(padded_line_bytes(W_));
            enlarged_.resize(size_t(H_) * size_t(W_) * size_t(ch_));
            const int threads = std::clamp(l_.threads, 1, kMaxWorkers);
            const int rc = ch_ == 1 ? vek_bicubic_grey_with_threads(l_.page, l_.height, l_.width, l_.width,
                                                                     enlarged_.data(), H_, W_, W_, threads)
                                    : vek_bicubic_rgb_o_with_threads(l_.page, l_.height, l_.width, 3 * l_.width,
                                                                     enlarged_.data(), H_, W_, 3 * W_, threads);
            if (rc != 0)
                return kRefused;
            page_ = enlarged_.data();
            const int r = kReferenceResolution * (l_.height + l_.width) / (l_.mask_height + l_.mask_width);
            if (photo_ != 0)
                photo_ += (kReferenceResolution - r) * kPhotoPerResolution / kReferenceResolution;
            // Enlarged pages are smoothed less, the more so the lower their resolution was.
            if (smooth_ != 0)
                smooth_ += r > kSmoothHighResolution ? (2 * kReferenceResolution - 2 * r) / 100
                                                     : (16 * kSmoothHighResolution - 16 * r) / 50 + 2;
            own_bitonal_ = false;
        } else {
            H_ = l_.height, W_ = l_.width, page_ = l_.page;
            own_bitonal_ = l_.page_bitonal != nullptr;
            bpl_ = own_bitonal_ ? l_.bitonal_bpl : int(padded_line_bytes(W_));
        }
        return kDone;
    }

    // Step 2: grey, smoothed with a 3 x 3 kernel whose neighbours weigh 1024 / (s + 8).
    int make_grey()
    {
        grey_.resize(size_t(H_) * size_t(W_));
        const size_t n = grey_.size();
        if (ch_ == 1)
            std::memcpy(grey_.data(), page_, n);
        else
            for (size_t i = 0; i < n; ++i) {
                const uint8_t* p = page_ + 3 * i;
                grey_[i] = uint8_t((kLumaR * p[0] + kLumaG * p[1] + kLumaB * p[2]) >> kLumaShift);
            }
        if (smooth_ == 0 || H_ < 3 || W_ < 3)
            return kDone;
        const int t = kFixedUnit / (smooth_ + kNeighbours), centre = kFixedUnit - kNeighbours * t;
        const std::vector<uint8_t> in = grey_;
        for (int y = 1; y + 1 < H_; ++y)
            for (int x = 1; x + 1 < W_; ++x) {
                auto g = [&](int dx, int dy) { return int(in[size_t(y + dy) * size_t(W_) + size_t(x + dx)]); };
                const int sum = g(-1, -1) + g(0, -1) + g(1, -1) + g(-1, 0) + g(1, 0) + g(-1, 1) + g(0, 1) + g(1, 1);
                grey_[size_t(y) * size_t(W_) + size_t(x)] = uint8_t((t * sum + centre * g(0, 0)) / kFixedUnit);
            }
        return kDone;
    }

    // Step 3: the caller's 1-bit page, or the gradient (or Sobel) binarization of the grey.
    int make_bitonal()
    {
        B_ = Bits(H_, W_, bpl_);
        if (own_bitonal_) {
            std::memcpy(B_.data.data(), l_.page_bitonal, B_.bytes());
            for (int y = 0; y < H_; ++y)
                clear_padding(B_.row(y), W_, bpl_);
            return kDone;
        }
        std::unique_ptr<stt_biparam, int (*)(stt_biparam*)> p(vek_bi_setup(mrc_grey_row_reader), vek_bi_upset);
        if (!p)
            return kRefused;
        const int contrast = r_.contrast, brightness = r_.brightness;
        vek_bi_set_method(p.get(), r_.binarize_method);
        vek_bi_set_delta1(p.get(), uint8_t(contrast));
        vek_bi_set_delta2(p.get(), uint8_t(contrast < kDelta2Below ? 0 : contrast - kDelta2Below));
        vek_bi_set_black1(p.get(), uint8_t(brightness));
        vek_bi_set_black2(p.get(), uint8_t((brightness * kBlack2Numerator) >> kBlack2Shift));
        vek_bi_set_fill_mean(p.get(), 1);
        return vek_bi_grey_gradl_do(p.get(), grey_.data(), H_, W_, B_.data.data()) == 0 ? kDone : kRefused;
    }

    void remove_isolated(Bits& b, bool callers_page)
    {
        mrc_remove_isolated(b.data.data(), b.height, b.bpl, b.data.data());
        if (callers_page) // the caller's 1-bit page is cleaned with it
            std::memcpy(l_.page_bitonal, b.data.data(), b.bytes());
    }

    int erode(Bits& b, int n)
    {
        auto* e = const_cast<VekError*>(error());
        return vek_gr_eroding_x(e, n, b.data.data(), b.bpl, 0, W_, 0, H_) ||
                       vek_gr_eroding_y(e, n, b.data.data(), b.bpl, 0, W_, 0, H_)
                   ? kRefused
                   : kDone;
    }

    // Components of `t` that are not blocks (smaller than the size limit in one dimension and
    // holding no seed pixel) are erased from it.
    int keep_blocks(Bits& t, const Bits& seeds)
    {
        AnalysisInput in;
        in.error = error();
        in.size_limit = r_.max_height;
        in.seeds = &seeds;
        return mrc_analyse(t, in);
    }

    // Step 5a: candidates are the thin dark strokes outside blocks, light regions enclosed by
    // blocks, and the rules.
    int candidates()
    {
        if (r_.min_pixels >= 1)
            remove_isolated(B_, own_bitonal_);
        Bits R(H_, W_, bpl_);
        if (r_.max_height >= 1 && mrc_rules(error(), r_.max_height, B_, R))
            return kRefused;
        Bits T = B_.copy();
        bits_and_not(T, R);
        M_ = T.copy();
        Bits E = T.copy();
        if (erode(E, r_.max_thickness / 2) || keep_blocks(T, E))
            return kRefused;
        bits_and_not(M_, T);
        if (r_.inverted_text) {
            bits_not(T);
            if (r_.min_pixels >= 1)
                remove_isolated(T, false);
            if (r_.max_height >= 1) {
                Bits R2(H_, W_, bpl_);
                if (mrc_rules(error(), r_.max_height, T, R2))
                    return kRefused;
                bits_or(R, R2);
                bits_and_not(T, R2);
            }
            Bits I = T.copy();
            Bits stayed = T.copy();
            if (erode(I, r_.max_thickness / 2) || keep_blocks(stayed, I))
                return kRefused;
            I = T.copy();
            bits_and_not(I, stayed);
            bits_xor(M_, I);
        }
        bits_or(M_, R);
        return kDone;
    }

    int analyse_candidates(Bits& c)
    {
        Bits D(H_, W_, bpl_);
        mrc_dilate(c.data.data(), H_, bpl_, D.data.data());
        AnalysisInput in;
        in.error = error();
        in.min_pixels = r_.min_pixels;
        in.min_contrast = r_.min_contrast;
        in.factor_photo = photo_, in.factor_background = r_.factor_background;
        in.factor_foreground = r_.factor_foreground, in.factor_mask = r_.factor_mask;
        in.channels = ch_, in.page = page_, in.grey = grey_.data(), in.dilated = &D;
        if (r_.fill_foreground_local == 0)
            in.paint = l_.foreground, in.paint_height = l_.fg_height, in.paint_width = l_.fg_width;
        return mrc_analyse(c, in);
    }

    // Step 5b: the candidates that pass the contrast and photo test form the mask.
    int text_test()
    {
        Bits C = B_.copy();
        bits_and(C, M_);
        if (analyse_candidates(C))
            return kRefused;
        Bits dark = B_.copy();
        bits_and(dark, M_);
        bits_and_not(dark, C);
        if (r_.inverted_text) {
            Bits L = M_.copy();
            bits_and_not(L, B_);
            for (uint8_t& v : grey_)
                v = uint8_t(255 - v);
            if (analyse_candidates(L))
                return kRefused;
            Bits light = M_.copy();
            bits_and_not(light, B_);
            bits_and_not(light, L);
            bits_or(dark, light);
        }
        M_ = std::move(dark);
        return kDone;
    }

    // Step 6: the foreground layer built at half size from the mask and the page.
    void local_foreground()
    {
        if (r_.mask_callback)
            r_.mask_callback(r_.callback_context, M_.data.data(), H_, W_, bpl_);
        const int hh = H_ / 2, hw = W_ / 2;
        if (hh == 0 || hw == 0)
            return; // nothing to sample: the layer stays white
        const bool in_place = l_.fg_height == hh && l_.fg_width == hw;
        std::vector<uint8_t> scratch;
        if (!in_place)
            scratch.assign(size_t(hh) * size_t(hw) * size_t(ch_), kWhiteByte);
        uint8_t* half = in_place ? l_.foreground : scratch.data();
        Bits HM(hh, hw, int(padded_line_bytes(hw)));
        for (int y = 0; y < hh; ++y)
            for (int x = 0; x < hw; ++x)
                if (pixel(M_.row(2 * y), 2 * x) || pixel(M_.row(2 * y), 2 * x + 1) || pixel(M_.row(2 * y + 1), 2 * x) ||
                    pixel(M_.row(2 * y + 1), 2 * x + 1)) {
                    set_pixel(HM.row(y), x);
                    mask_mean(x, y, half + (size_t(y) * size_t(hw) + size_t(x)) * size_t(ch_));
                }
        Bits D1(hh, hw, HM.bpl), D2(hh, hw, HM.bpl);
        mrc_dilate(HM.data.data(), hh, HM.bpl, D1.data.data());
        Bits ring = D1.copy();
        bits_and_not(ring, HM);
        mrc_edge_fill(ch_, half, HM, ring);
        mrc_dilate(D1.data.data(), hh, HM.bpl, D2.data.data());
        ring = D2.copy();
        bits_and_not(ring, D1);
        mrc_edge_fill(ch_, half, D1, ring);
        mrc_propagate(ch_, half, hh, hw, D2);
        smooth_layer(half, hh, hw);
        if (!in_place)
            mrc_resample_from_half(ch_, half, hh, hw, H_ / 4, W_ / 4, l_.foreground, l_.fg_height, l_.fg_width);
    }

    // Mean colour of the masked page pixels around half-size pixel (x, y).
    void mask_mean(int x, int y, uint8_t* out) const
    {
        int64_t sum[3] = {0, 0, 0}, n = 0;
        for (int yy = std::max(0, 2 * y - 2); yy < std::min(H_, 2 * y + 4); ++yy)
            for (int xx = std::max(0, 2 * x - 2); xx < std::min(W_, 2 * x + 4); ++xx)
                if (pixel(M_.row(yy), xx)) {
                    const uint8_t* p = page_ + (size_t(yy) * size_t(W_) + size_t(xx)) * size_t(ch_);
                    for (int c = 0; c < ch_; ++c)
                        sum[c] += p[c];
                    ++n;
                }
        for (int c = 0; c < ch_ && n; ++c)
            out[c] = uint8_t(sum[c] / n);
    }

    void smooth_layer(uint8_t* layer, int h, int w) const
    {
        const int n = r_.foreground_smooth_iterations;
        if (n <= 0)
            return;
        std::vector<uint8_t> scratch(size_t(h) * size_t(w));
        if (ch_ == 1) {
            for (int i = 0; i < n; ++i)
                mrc_smooth(layer, h, w, scratch.data());
            return;
        }
        std::vector<uint8_t> y(scratch.size()), u(scratch.size()), v(scratch.size());
        rgb2yuv_s(layer, y.data(), u.data(), v.data(), h, w, 3 * w);
        for (int i = 0; i < n; ++i)
            mrc_smooth(y.data(), h, w, scratch.data());
        yuv2rgb_s(y.data(), u.data(), v.data(), layer, h, w, 3 * w);
    }

    // Step 7: the page without the masked strokes, filled in from around them.
    void background()
    {
        Bits D(H_, W_, bpl_);
        mrc_dilate(M_.data.data(), H_, bpl_, D.data.data());
        const int bh = l_.bg_height, bw = l_.bg_width;
        if (bh < H_ / 2 && bw < W_ / 2) {
            const int hh = H_ / 2, hw = W_ / 2;
            std::vector<uint8_t> half(size_t(hh) * size_t(hw) * size_t(ch_));
            mrc_box_reduce(ch_, page_, H_, W_, half.data());
            mrc_clear_holes(ch_, D, half.data(), hh, hw);
            mrc_fill_holes(ch_, half.data(), hh, hw);
            mrc_resample_from_half(ch_, half.data(), hh, hw, H_ / 4, W_ / 4, l_.background, bh, bw);
            return;
        }
        if (bh == H_ && bw == W_)
            std::memcpy(l_.background, page_, size_t(H_) * size_t(W_) * size_t(ch_));
        else if (bh == H_ / 2 && bw == W_ / 2)
            mrc_box_reduce(ch_, page_, H_, W_, l_.background);
        else
            mrc_bilinear(ch_, page_, H_, W_, l_.background, bh, bw);
        mrc_clear_holes(ch_, D, l_.background, bh, bw);
        mrc_fill_holes(ch_, l_.background, bh, bw);
    }

    // Step 8: the mask in the caller's geometry.
    void mask_output()
    {
        if (l_.mask_height == H_ && l_.mask_width == W_ && l_.mask_bpl == bpl_)
            std::memcpy(l_.mask, M_.data.data(), M_.bytes());
        else
            mrc_bitonal_resample(M_.data.data(), H_, W_, bpl_, l_.mask, l_.mask_height, l_.mask_width, l_.mask_bpl);
    }

    const stt_mrcparam& r_;
    const MrcLayers& l_;
    const int ch_;
    int H_ = 0, W_ = 0, bpl_ = 0;
    int smooth_ = 0, photo_ = 0;
    bool own_bitonal_ = false;
    std::vector<uint8_t> enlarged_, grey_;
    const uint8_t* page_ = nullptr;
    Bits B_, M_;
};

} // namespace

bool mrc_layers_ok(const MrcLayers& l)
{
    if ((l.channels != 1 && l.channels != 3) || !l.page || !l.mask || !l.foreground || !l.background)
        return false;
    if (l.height <= 0 || l.width <= 0 || l.mask_height <= 0 || l.mask_width <= 0 || l.fg_height <= 0 ||
        l.fg_width <= 0 || l.bg_height <= 0 || l.bg_width <= 0 || l.threads < 1)
        return false;
    if (!pixels_fit(l.height, l.width, l.channels, int64_t(l.width) * l.channels))
        return false;
    if (l.page_bitonal && !padded_bitonal_fits(l.height, l.width, l.bitonal_bpl))
        return false;
    if (!padded_bitonal_fits(l.mask_height, l.mask_width, l.mask_bpl))
        return false;
    if (int64_t(l.mask_height) > 2 * int64_t(l.height) || int64_t(l.mask_width) > 2 * int64_t(l.width))
        return false;
    for (auto [h, w] : {std::pair{l.fg_height, l.fg_width}, std::pair{l.bg_height, l.bg_width}})
        if (h > l.height || w > l.width || h > l.mask_height || w > l.mask_width)
            return false;
    return true;
}

int mrc_segment(const stt_mrcparam& record, const MrcLayers& layers)
{
    if (!mrc_layers_ok(layers))
        return kRefused;
    try {
        return Pipeline(record, layers).run();
    } catch (const std::bad_alloc&) {
        prepro::errorpath(record.error.get(), kErrorOwner, kErrorSeverity, kNoMemoryNumber);
        return kRefused;
    }
}

} // namespace prepro
