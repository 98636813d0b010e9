#include "image/page_enlargement.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace common {

namespace {

constexpr int kSmallLetters = 240, kFaintStrokes = 150, kWorkingResolution = 300;
constexpr double kMostEnlargedPixels = 40e6;
// Ink is what is clearly darker than the paper around it: the faint strokes of a camera's page
// reach down to about this share of the paper's level (a cut between ink and paper, as Otsu's
// makes, loses them: measured on camsim's page through its video, 80 % of the text wrong against
// 50 % here).
constexpr double kInkBelowPaper = 0.86;

// The paper's level is followed across the page (uneven light, a shadow) by the brightest grey
// around each point, over a span wider than the letters.
cv::Mat levelledToPaper(const cv::Mat& grey, int dpi)
{
    const int span = std::max(3, (dpi / 8) | 1); // an eighth of an inch: wider than body letters
    cv::Mat paper;
    cv::dilate(grey, paper, cv::getStructuringElement(cv::MORPH_RECT, {span, span}));
    cv::blur(paper, paper, {span, span});
    cv::Mat levelled(grey.size(), CV_8UC1);
    for (int y = 0; y < grey.rows; ++y) {
        const uint8_t* g = grey.ptr<uint8_t>(y);
        const uint8_t* b = paper.ptr<uint8_t>(y);
        uint8_t* o = levelled.ptr<uint8_t>(y);
        for (int x = 0; x < grey.cols; ++x)
            o[x] = uint8_t(std::min(255, g[x] * 255 / std::max(1, int(b[x]))));
    }
    return levelled;
}

} // namespace

bool enlarge_small_letters(const uint8_t* grey, int width, int height, size_t stride, int letters, EnlargedPage& out)
{
    if (!grey || width <= 0 || height <= 0 || stride < size_t(width) || letters <= 0 || letters >= kSmallLetters)
        return false;
    const double pixels = double(width) * double(height);
    const double factor = std::min(double(kWorkingResolution) / letters, std::sqrt(kMostEnlargedPixels / pixels));
    if (factor < 1.2)
        return false;
    const cv::Mat page(height, width, CV_8UC1, const_cast<uint8_t*>(grey), stride);
    cv::Mat read;
    if (letters >= kFaintStrokes) {
        cv::resize(page, read, cv::Size(), factor, factor, cv::INTER_CUBIC);
    } else {
        cv::resize(levelledToPaper(page, letters), read, cv::Size(), factor, factor, cv::INTER_CUBIC);
        cv::threshold(read, read, kInkBelowPaper * 255, 255, cv::THRESH_BINARY);
    }
    out.width = read.cols, out.height = read.rows;
    out.factor = factor;
    out.dpi = int(std::lround(letters * factor));
    out.pixels.resize(size_t(read.cols) * size_t(read.rows));
    for (int y = 0; y < read.rows; ++y)
        std::copy_n(read.ptr<uint8_t>(y), read.cols, out.pixels.data() + size_t(y) * size_t(read.cols));
    return true;
}

} // namespace common
