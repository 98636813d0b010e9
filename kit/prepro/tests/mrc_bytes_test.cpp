// A colour page with dark text on paper and light text on a picture, separated into a 1-bit text
// mask and two colour layers: the layers recombine to the page, and a JBIG2 mask with JPEG layers
// takes a fraction of the bytes of the page as one JPEG.
#include "prepro_classifier.h"
#include "quneprepro.h"
#include "test_host.h"
#include "test_pages.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <cstdio>
#include <cstdlib>

using namespace preprotest;

namespace {

size_t jpeg_bytes(const cv::Mat& bgr, int quality)
{
    std::vector<uint8_t> out;
    cv::imencode(".jpg", bgr, out, {cv::IMWRITE_JPEG_QUALITY, quality});
    return out.size();
}

// The mask as one JBIG2 page in symbol mode with the pre-processing module's classifier.
size_t encode_symbol_mode(const jbig2test::Bitmap& mask)
{
    std::string error;
    const classifier_operations* op = qunejbig2::prepro_classifier(QUNEPREPRO_PATH, error);
    EXPECT_NE(op, nullptr) << error;
    if (!op)
        return 0;
    jbig2test::EncoderFixture f;
    zelk_jbig2_enc_destroy(f.encoder);
    f.encoder = f.make(op);
    std::vector<uint8_t> out;
    EXPECT_EQ(f.compress(mask, out), 0);
    return out.size();
}

cv::Mat jpeg_round_trip(const cv::Mat& bgr, int quality)
{
    std::vector<uint8_t> out;
    cv::imencode(".jpg", bgr, out, {cv::IMWRITE_JPEG_QUALITY, quality});
    return cv::imdecode(out, cv::IMREAD_COLOR);
}

} // namespace

TEST(MrcPage, RecombinesAndCompressesAgainstOneJpeg)
{
    const int W = 1240, H = 1754; // A6 at 300 dpi
    cv::Mat ink;
    const cv::Mat bgr = colour_text_page(W, H, 21, &ink);
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    stt_mrcparam* r = mrc_setup_mem();
    ASSERT_NE(r, nullptr);
    const int mbpl = (W + 31) / 32 * 4, fh = H / 4, fw = W / 4, bh = H / 3, bw = W / 3;
    uint8_t *mask = nullptr, *fg = nullptr, *bg = nullptr;
    ASSERT_EQ(mrc_do_segment_mem_with_threads(r, 3, rgb.data, nullptr, H, W, 0, &mask, H, W, mbpl, &fg, fh, fw, &bg, bh,
                                              bw, 4),
              0);
    mrc_upset(r);

    // Mask against the rendered ink.
    long long tp = 0, fp = 0, fn = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool m = (mask[size_t(y) * mbpl + x / 8] >> (7 - x % 8)) & 1, i = ink.at<uint8_t>(y, x) != 0;
            tp += m && i, fp += m && !i, fn += !m && i;
        }
    const double precision = double(tp) / double(tp + fp), recall = double(tp) / double(tp + fn);

    // Recombination.
    cv::Mat back(H, W, CV_8UC3);
    ASSERT_EQ(mrc_recompose(3, mask, H, W, mbpl, fg, fh, fw, bg, bh, bw, back.data), 0);
    cv::cvtColor(back, back, cv::COLOR_RGB2BGR);
    cv::Mat diff;
    cv::absdiff(back, bgr, diff);
    const double mean_error = cv::mean(diff)[0] / 3 + cv::mean(diff)[1] / 3 + cv::mean(diff)[2] / 3;
    const double psnr_mrc = cv::PSNR(back, bgr);

    // Bytes: the mask as JBIG2 (symbol mode), the layers as JPEG, against the page as one JPEG.
    jbig2test::Bitmap m{static_cast<uint32_t>(W), static_cast<uint32_t>(H), static_cast<uint32_t>(mbpl)};
    std::copy(mask, mask + size_t(H) * mbpl, m.bits.begin());
    const size_t mask_bytes = encode_symbol_mode(m);
    const cv::Mat fg_mat(fh, fw, CV_8UC3, fg), bg_mat(bh, bw, CV_8UC3, bg);
    cv::Mat fg_bgr, bg_bgr;
    cv::cvtColor(fg_mat, fg_bgr, cv::COLOR_RGB2BGR);
    cv::cvtColor(bg_mat, bg_bgr, cv::COLOR_RGB2BGR);
    const int quality = 75;
    const size_t layers = mask_bytes + jpeg_bytes(fg_bgr, quality) + jpeg_bytes(bg_bgr, quality);
    // The one JPEG of the page at the same quality setting, and at the lowest setting whose
    // picture is as close to the page as the recombined layers (by PSNR).
    const size_t page_same = jpeg_bytes(bgr, quality);
    int matched = 5;
    while (matched < 95 && cv::PSNR(jpeg_round_trip(bgr, matched), bgr) < psnr_mrc)
        matched += 5;
    const size_t page_matched = jpeg_bytes(bgr, matched);
    std::printf("mask: precision %.3f recall %.3f\n", precision, recall);
    std::printf("recombined: mean error %.2f levels, PSNR %.2f dB\n", mean_error, psnr_mrc);
    std::printf("bytes: mask %zu + layers %zu = %zu; page JPEG q%d %zu (ratio %.3f); page JPEG q%d with PSNR >= %.2f: "
                "%zu (ratio %.3f)\n",
                mask_bytes, layers - mask_bytes, layers, quality, page_same, double(layers) / double(page_same), matched,
                psnr_mrc, page_matched, double(layers) / double(page_matched));
    if (const char* dir = std::getenv("QUNEPREPRO_DUMP")) {
        cv::imwrite(std::string(dir) + "/mrc_page.png", bgr);
        cv::imwrite(std::string(dir) + "/mrc_back.png", back);
        cv::imwrite(std::string(dir) + "/mrc_fg.png", fg_bgr);
        cv::imwrite(std::string(dir) + "/mrc_bg.png", bg_bgr);
        cv::Mat mm(H, W, CV_8UC1);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                mm.at<uint8_t>(y, x) = ((mask[size_t(y) * mbpl + x / 8] >> (7 - x % 8)) & 1) ? 0 : 255;
        cv::imwrite(std::string(dir) + "/mrc_mask.png", mm);
    }
    mrc_free_image(nullptr, mask), mrc_free_image(nullptr, fg), mrc_free_image(nullptr, bg);
    EXPECT_GT(precision, 0.9);
    EXPECT_GT(recall, 0.85);
    EXPECT_LT(mean_error, 6.0);
    EXPECT_LE(double(layers) / double(page_same), 0.3);
}
