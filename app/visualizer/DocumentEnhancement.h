// Picture enhancement of captured documents (colour modes 1 and 4 of the document writer): the
// colour page with its white balance, and the clean grey page. Pictures are 8-bit OpenCV
// matrices in blue-green-red order; every routine works on its own copy or on the matrix the
// caller hands over, keeps no state and may run on any thread.
#pragma once

#include <opencv2/core.hpp>

#include <array>
#include <optional>

namespace visualizer {

// Mean blue, green and red of the bright, nearly neutral pixels (all channels at least
// lowLevel, not all 255, blue within 20 % of green and of red); nothing when too few of them.
std::optional<std::array<float, 3>> findWhiteReference(const cv::Mat& picture, int lowLevel);

// Colour mode 1: white balance, additive white shift, brightness stretch, 20 % more saturation.
cv::Mat enhanceColorDocument(const cv::Mat& picture);

// Colour mode 4: the grey page in three equal channels (small pictures come back enlarged).
cv::Mat enhanceGrayDocument(const cv::Mat& picture);
// The grey clean-up proper on the given matrix (enlarged, converted and cleaned).
cv::Mat cleanGrayDocument(cv::Mat picture);
// Flattens uneven lighting against the blurred block means; the paper ends at 150.
void flattenGrayBackground(cv::Mat& grey, int blockSize);

// White balance of a photographed page.
enum class WhiteMethod { PerfectReflector = 2, AdaptivePaper = 5 };
cv::Mat balanceDocumentWhite(const cv::Mat& picture, WhiteMethod method);
// Colour-cast factor of an 8-bit Lab picture, over all pixels or over the masked ones (all
// pixels when fewer than 10000 are masked).
float colorCastFactor(const cv::Mat& lab);
float colorCastFactorMasked(const cv::Mat& lab, const cv::Mat& mask);
// Paper: saturation at most 59 and value at least 161 (1 for paper, 0 elsewhere).
cv::Mat paperMask(const cv::Mat& saturation, const cv::Mat& value);
cv::Mat& balancePaperGlobally(cv::Mat& picture, const cv::Mat& value, const cv::Mat& mask);

// Block-wise paper balances (in place) and the levelling of paper brightness to 245 (a new picture).
cv::Mat& balanceBlocksToWhite(cv::Mat& picture, int bh, int bw, const cv::Mat& value, const cv::Mat& mask);
cv::Mat& balanceBlocksToPaperLevel(cv::Mat& picture, int bh, int bw, const cv::Mat& value, const cv::Mat& mask);
cv::Mat levelPaperBrightness(const cv::Mat& picture, const cv::Mat& mask, int b);

// Dynamic-threshold white balance for pages with little paper (in place).
cv::Mat& dynamicThresholdWhiteBalance(cv::Mat& picture, float paperShare);

// One table per channel from the gains: trunc(gain x i) up to 255; an entry below 1 takes the
// whole part of the blue gain (in all three tables).
void applyChannelGains(cv::Mat& picture, double gB, double gG, double gR);

} // namespace visualizer
