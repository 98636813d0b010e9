// Glyphs kept by the binarizations on rendered text pages, against OpenCV's adaptive threshold and
// Leptonica's Sauvola binarization on the same pages.
#include "binarize.h"
#include "text_pages.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <opencv2/imgproc.hpp>

#include <cstdio>

namespace {

using textpages::Paper;

textpages::Agreement ours(const textpages::Page& page)
{
    const int bpl = bi_bytes_per_line(page.width);
    std::vector<uint8_t> bitmap(size_t(bpl) * page.height);
    // The engine's path: the conversion smooths a contrasted page (strength 248 + 2: type 6) first.
    std::vector<uint8_t> smoothed(page.grey.size());
    bi_smooth(6, page.grey.data(), page.height, page.width, smoothed.data());
    EXPECT_EQ(bi_grey_with_canny(CannyParams(false, 40, 32, 128, 96), smoothed.data(), page.height, page.width,
                                 bitmap.data(), 2, {}),
              0);
    return textpages::compare(page, [&](int x, int y) { return bitmap[size_t(y) * bpl + x / 8] & (0x80 >> (x % 8)); });
}

textpages::Agreement opencv_adaptive(const textpages::Page& page)
{
    cv::Mat grey(page.height, page.width, CV_8UC1, const_cast<uint8_t*>(page.grey.data())), out;
    cv::adaptiveThreshold(grey, out, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY, 31, 15);
    return textpages::compare(page, [&](int x, int y) { return out.at<uint8_t>(y, x) == 0; });
}

textpages::Agreement leptonica_sauvola(const textpages::Page& page)
{
    PIX* pix = pixCreate(page.width, page.height, 8);
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            pixSetPixel(pix, x, y, page.grey[size_t(y) * page.width + x]);
    PIX* out = nullptr;
    pixSauvolaBinarize(pix, 15, 0.35f, 1, nullptr, nullptr, nullptr, &out);
    textpages::Agreement a{};
    if (out) {
        a = textpages::compare(page, [&](int x, int y) {
            l_uint32 v = 0;
            pixGetPixel(out, x, y, &v);
            return v != 0;
        });
        pixDestroy(&out);
    }
    pixDestroy(&pix);
    return a;
}

TEST(Quality, RenderedTextPagesKeepTheirGlyphs)
{
    std::printf("%-8s %5s  %-22s %-22s %-22s\n", "paper", "pt", "edge-guided (ours)", "OpenCV adaptive",
                "Leptonica Sauvola");
    for (Paper paper : {Paper::Clean, Paper::Noisy, Paper::Uneven})
        for (double points : {8.0, 11.0}) {
            const auto page = textpages::render(700, 500, points, paper, unsigned(points * 10) + int(paper));
            const auto a = ours(page), b = opencv_adaptive(page), c = leptonica_sauvola(page);
            std::printf("%-8s %5.0f  %.4f (P %.3f, R %.3f)  %.4f (P %.3f, R %.3f)  %.4f (P %.3f, R %.3f)\n",
                        textpages::name(paper), points, a.pixels, a.precision, a.recall, b.pixels, b.precision,
                        b.recall, c.pixels, c.precision, c.recall);
            // The glyphs are kept and the paper stays white on every paper, also where the light
            // falls off; on clean paper the page is reproduced.
            EXPECT_GT(a.recall, 0.9) << textpages::name(paper) << " " << points;
            EXPECT_GT(a.precision, 0.9) << textpages::name(paper) << " " << points;
            if (paper == Paper::Clean) {
                EXPECT_GT(a.pixels, 0.99);
            }
        }
}

} // namespace
