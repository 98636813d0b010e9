// The enlargement's steps by OpenCV, behind the C interface of enlargement_steps.h: linked into
// the framework, and the whole of the enlargement module. Nothing of OpenCV crosses it: a
// failure (an exception of OpenCV's, a result OpenCV made elsewhere) is a 0.
#include "image/enlargement_steps.h"

#include <opencv2/imgproc.hpp>

#define QUNE_ENLARGEMENT_API __attribute__((visibility("default")))

extern "C" {

QUNE_ENLARGEMENT_API int qune_enlargement_resize(const uint8_t* src, int sw, int sh, size_t sstride, uint8_t* dst,
                                                 int dw, int dh, size_t dstride, double factor)
{
    if (!src || !dst || sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0 || sstride < size_t(sw) || dstride < size_t(dw))
        return 0;
    try {
        const cv::Mat from(sh, sw, CV_8UC1, const_cast<uint8_t*>(src), sstride);
        cv::Mat to(dh, dw, CV_8UC1, dst, dstride);
        if (factor > 0)
            cv::resize(from, to, cv::Size(), factor, factor, cv::INTER_CUBIC);
        else
            cv::resize(from, to, to.size(), 0, 0, cv::INTER_CUBIC);
        return to.data == dst && to.cols == dw && to.rows == dh ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

QUNE_ENLARGEMENT_API int qune_enlargement_blur(uint8_t* rows, int width, int height, size_t stride, int span)
{
    if (!rows || width <= 0 || height <= 0 || stride < size_t(width) || span <= 0)
        return 0;
    try {
        cv::Mat m(height, width, CV_8UC1, rows, stride);
        cv::blur(m, m, {span, span});
        return m.data == rows ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

QUNE_ENLARGEMENT_API int qune_enlargement_cut(const uint8_t* src, uint8_t* dst, int width, int height, size_t stride,
                                              double level)
{
    if (!src || !dst || width <= 0 || height <= 0 || stride < size_t(width))
        return 0;
    try {
        const cv::Mat from(height, width, CV_8UC1, const_cast<uint8_t*>(src), stride);
        cv::Mat to(height, width, CV_8UC1, dst, stride);
        cv::threshold(from, to, level, 255, cv::THRESH_BINARY);
        return to.data == dst ? 1 : 0;
    } catch (...) {
        return 0;
    }
}
}
