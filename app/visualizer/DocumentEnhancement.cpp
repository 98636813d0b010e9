#include "visualizer/DocumentEnhancement.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace visualizer {

namespace {

constexpr int kPaperMaxSaturation = 59;
constexpr int kPaperMinValue = 161;
constexpr int kBrightPaperValue = 200;
constexpr int kWhiteReferenceLow = 180;

bool isColourPicture(const cv::Mat& m) { return !m.empty() && m.type() == CV_8UC3; }

// Histogram of an 8-bit one-channel matrix.
std::array<uint64_t, 256> histogramOf(const cv::Mat& plane)
{
    std::array<uint64_t, 256> h{};
    for (int y = 0; y < plane.rows; ++y) {
        const uint8_t* p = plane.ptr<uint8_t>(y);
        for (int x = 0; x < plane.cols; ++x)
            ++h[p[x]];
    }
    return h;
}

// Applies a 256-entry single-precision table, truncated, to an 8-bit plane.
void applyTable(cv::Mat& plane, const std::array<float, 256>& table)
{
    cv::Mat lut(1, 256, CV_8U);
    for (int i = 0; i < 256; ++i)
        lut.at<uint8_t>(i) = cv::saturate_cast<uint8_t>(int(std::trunc(table[i])));
    cv::LUT(plane, lut, plane);
}

// The stretch table: 0 up to the black point, 255 from the white point, linear between.
std::array<float, 256> stretchTable(float black, float white)
{
    std::array<float, 256> t{};
    for (int j = 0; j < 256; ++j) {
        if (j <= black)
            t[j] = 0.f;
        else if (j >= white)
            t[j] = 255.f;
        else
            t[j] = (float(j) - black) / (white - black) * 255.f;
    }
    return t;
}

double maskedMean(const cv::Mat& plane, const cv::Mat& mask)
{
    return cv::countNonZero(mask) ? cv::mean(plane, mask)[0] : 0.0;
}

} // namespace

std::optional<std::array<float, 3>> findWhiteReference(const cv::Mat& picture, int lowLevel)
{
    if (!isColourPicture(picture))
        return std::nullopt;
    std::array<uint32_t, 256> hb{}, hg{}, hr{};
    for (int y = 0; y < picture.rows; ++y) {
        const uint8_t* p = picture.ptr<uint8_t>(y);
        for (int x = 0; x < picture.cols; ++x, p += 3) {
            const int b = p[0], g = p[1], r = p[2];
            const int m = std::min({b, g, r});
            if (m < lowLevel || m == 255)
                continue;
            const float qg = float(b) / float(g + 0.00001) - 1.f;
            const float qr = float(b) / float(r + 0.00001) - 1.f;
            if (double(std::max(std::fabs(qg), std::fabs(qr))) <= 0.2) {
                ++hb[b];
                ++hg[g];
                ++hr[r];
            }
        }
    }
    float nb = 0, sb = 0, ng = 0, sg = 0, nr = 0, sr = 0;
    for (int v = 255; v >= lowLevel && v >= 0; --v) {
        nb += float(hb[v]);
        sb += float(v) * float(hb[v]);
        ng += float(hg[v]);
        sg += float(v) * float(hg[v]);
        nr += float(hr[v]);
        sr += float(v) * float(hr[v]);
    }
    const double n = double(float(double(picture.total())));
    const double limit = std::min(0.05 * n, 2000.0);
    if (double(std::min({nb, ng, nr})) > limit)
        return std::array<float, 3>{sb / nb, sg / ng, sr / nr};
    return std::nullopt;
}

cv::Mat enhanceColorDocument(const cv::Mat& picture)
{
    cv::Mat w = picture.clone();
    if (!isColourPicture(w))
        return w;
    const auto r1 = findWhiteReference(w, kWhiteReferenceLow);
    w = balanceDocumentWhite(w, r1 ? WhiteMethod::PerfectReflector : WhiteMethod::AdaptivePaper);
    const auto r2 = findWhiteReference(w, kWhiteReferenceLow);

    // The reference white moves to 255 in each channel, everything else by the same amount.
    if (r2) {
        std::vector<cv::Mat> planes;
        cv::split(w, planes);
        for (int k = 0; k < 3; ++k)
            planes[k].convertTo(planes[k], CV_8U, 1.0, double(255.f - (*r2)[k]));
        cv::merge(planes, w);
    }

    // Brightness stretch on the HSV value, and 20 % more saturation.
    cv::Mat hsv;
    cv::cvtColor(w, hsv, cv::COLOR_BGR2HSV);
    std::vector<cv::Mat> hsvPlanes;
    cv::split(hsv, hsvPlanes);
    cv::Mat& s = hsvPlanes[1];
    cv::Mat& v = hsvPlanes[2];
    const auto hist = histogramOf(v);
    const uint64_t c = uint64_t(std::trunc(double(w.rows) * double(w.cols) * 0.05));
    int bright = 0;
    uint64_t run = 0;
    for (int level = 255; level >= 1; --level) {
        run += hist[level];
        if (run > c) {
            bright = level;
            break;
        }
    }
    const float white = std::trunc(float(std::max(180, bright)));
    const float black = r2 ? std::trunc(255.f - std::max({(*r2)[0], (*r2)[1], (*r2)[2]}) + 25.f) : 25.f;
    applyTable(v, stretchTable(black, white));
    s.convertTo(s, CV_8U, 1.2);
    cv::merge(hsvPlanes, hsv);
    cv::cvtColor(hsv, w, cv::COLOR_HSV2BGR);
    return w;
}

cv::Mat enhanceGrayDocument(const cv::Mat& picture)
{
    cv::Mat w = picture.clone();
    if (w.empty() || w.total() == 0)
        return w;
    cv::Mat g = cleanGrayDocument(w);
    if (w.channels() > 1) {
        cv::Mat out;
        cv::cvtColor(g, out, cv::COLOR_GRAY2BGR);
        return out;
    }
    return g;
}

cv::Mat cleanGrayDocument(cv::Mat picture)
{
    while (std::min(picture.rows, picture.cols) < 150 && !picture.empty())
        cv::resize(picture, picture, cv::Size(picture.cols * 2, picture.rows * 2), 0, 0, cv::INTER_LINEAR);
    if (picture.channels() == 3)
        cv::cvtColor(picture, picture, cv::COLOR_BGR2GRAY);
    flattenGrayBackground(picture, 100);

    const auto hist = histogramOf(picture);
    const uint64_t n = picture.total();
    const uint64_t half = uint64_t(std::trunc(double(n) * 0.5));
    const uint64_t dark = uint64_t(std::trunc(double(n) * 0.001));
    int middle = 0;
    uint64_t run = 0;
    for (int v = 255; v >= 1; --v) {
        run += hist[v];
        if (run > half) {
            middle = v;
            break;
        }
    }
    int darkLevel = 255;
    run = 0;
    for (int v = 0; v <= 255; ++v) {
        run += hist[v];
        if (run > dark) {
            darkLevel = v;
            break;
        }
    }
    const int black = std::min(int(std::trunc((middle + darkLevel) * 0.5)), 110);
    applyTable(picture, stretchTable(float(black), 140.f));
    cv::blur(picture, picture, cv::Size(3, 3));
    return picture;
}

void flattenGrayBackground(cv::Mat& grey, int blockSize)
{
    if (grey.empty() || blockSize <= 0)
        return;
    if (grey.channels() == 3)
        cv::cvtColor(grey, grey, cv::COLOR_BGR2GRAY);
    const int h = grey.rows, w = grey.cols;
    const int gr = int(std::ceil(double(h) / blockSize)), gc = int(std::ceil(double(w) / blockSize));
    cv::Mat grid(gr, gc, CV_8U);
    for (int i = 0; i < gr; ++i)
        for (int j = 0; j < gc; ++j) {
            const cv::Rect cell(j * blockSize, i * blockSize, std::min((j + 1) * blockSize, w) - j * blockSize,
                                std::min((i + 1) * blockSize, h) - i * blockSize);
            const double m = cv::mean(grey(cell))[0];
            // A dark block is text or a picture, not background.
            grid.at<uint8_t>(i, j) = m < 70 ? 150 : uint8_t(std::trunc(m));
        }
    for (int k = 0; k < 3; ++k)
        cv::blur(grid, grid, cv::Size(3, 3));
    cv::Mat background;
    cv::resize(grid, background, cv::Size(w, h), 0, 0, cv::INTER_LINEAR);
    cv::Mat wide;
    grey.convertTo(wide, CV_16S);
    cv::Mat bg16;
    background.convertTo(bg16, CV_16S);
    wide = wide - bg16 + 150;
    wide.convertTo(grey, CV_8U);
    cv::min(grey, 150, grey);
}

cv::Mat paperMask(const cv::Mat& saturation, const cv::Mat& value)
{
    cv::Mat mask = (saturation <= kPaperMaxSaturation) & (value >= kPaperMinValue);
    return mask / 255; // 1 for paper
}

void applyChannelGains(cv::Mat& picture, double gB, double gG, double gR)
{
    cv::Mat lut(1, 256, CV_8UC3);
    const double gains[3] = {gB, gG, gR};
    const int floorEntry = int(std::trunc(gB));
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k) {
            const double x = std::trunc(gains[k] * i);
            lut.at<cv::Vec3b>(i)[k] = x >= 1 ? uint8_t(std::min(x, 255.0)) : cv::saturate_cast<uint8_t>(floorEntry);
        }
    cv::LUT(picture, lut, picture);
}

cv::Mat& balancePaperGlobally(cv::Mat& picture, const cv::Mat& value, const cv::Mat& mask)
{
    if (!cv::countNonZero(mask))
        return picture;
    const cv::Scalar means = cv::mean(picture, mask);
    const double mB = std::trunc(means[0]), mG = std::trunc(means[1]), mR = std::trunc(means[2]);
    const double t = std::trunc(cv::mean(value, mask)[0]);
    if (mB <= 0 || mG <= 0 || mR <= 0)
        return picture;
    applyChannelGains(picture, t / mB, t / mG, t / mR);
    return picture;
}

float colorCastFactor(const cv::Mat& lab) { return colorCastFactorMasked(lab, cv::Mat()); }

float colorCastFactorMasked(const cv::Mat& lab, const cv::Mat& mask)
{
    const uint64_t total = lab.total();
    if (total == 0)
        return std::numeric_limits<float>::quiet_NaN();
    uint64_t n = total;
    bool useMask = false;
    if (!mask.empty()) {
        n = uint64_t(std::trunc(cv::sum(mask)[0]));
        if (n < 10000)
            n = total;
        else
            useMask = n != total;
    }
    auto counted = [&](int y, int x) { return !useMask || mask.at<uint8_t>(y, x) != 0; };
    float sa = 0.f, sb = 0.f;
    for (int y = 0; y < lab.rows; ++y) {
        const uint8_t* p = lab.ptr<uint8_t>(y);
        for (int x = 0; x < lab.cols; ++x)
            if (counted(y, x)) {
                sa += float(int(p[3 * x + 1]) - 128);
                sb += float(int(p[3 * x + 2]) - 128);
            }
    }
    const float da = sa / float(n), db = sb / float(n);
    std::array<int, 256> ta{}, tb{};
    for (int i = 0; i < 256; ++i) {
        ta[i] = int(std::trunc(std::fabs(double(i) - 128.0 - double(da))));
        tb[i] = int(std::trunc(std::fabs(double(i) - 128.0 - double(db))));
    }
    double ma = 0, mb = 0;
    for (int y = 0; y < lab.rows; ++y) {
        const uint8_t* p = lab.ptr<uint8_t>(y);
        for (int x = 0; x < lab.cols; ++x)
            if (counted(y, x)) {
                ma += ta[p[3 * x + 1]];
                mb += tb[p[3 * x + 2]];
            }
    }
    ma /= double(n);
    mb /= double(n);
    return float(std::sqrt(double(da) * da + double(db) * db) / std::sqrt(ma * ma + mb * mb));
}

namespace {

cv::Mat perfectReflector(cv::Mat w)
{
    std::array<uint64_t, 766> hist{};
    int sMax = 0;
    for (int y = 0; y < w.rows; ++y) {
        const uint8_t* p = w.ptr<uint8_t>(y);
        for (int x = 0; x < w.cols; ++x, p += 3) {
            const int s = p[0] + p[1] + p[2];
            ++hist[s];
            sMax = std::max(sMax, s);
        }
    }
    const int k = sMax / 3;
    const float n = float(w.total());
    int threshold = 765;
    uint64_t run = 0;
    for (int s = 765; s >= 0; --s) {
        run += hist[s];
        if (float(run) > 0.01f * n) {
            threshold = s;
            break;
        }
    }
    uint64_t sumB = 0, sumG = 0, sumR = 0, count = 0;
    auto average = [&](auto above) {
        for (int y = 0; y < w.rows; ++y) {
            const uint8_t* p = w.ptr<uint8_t>(y);
            for (int x = 0; x < w.cols; ++x, p += 3)
                if (above(p[0] + p[1] + p[2])) {
                    sumB += p[0];
                    sumG += p[1];
                    sumR += p[2];
                    ++count;
                }
        }
    };
    average([&](int s) { return s > threshold; });
    // When the brightest percent all share one sum (an evenly lit or clipped page), none lies
    // above it: those pixels are the white, not an empty set that would turn the page black.
    if (count == 0)
        average([&](int s) { return s >= threshold; });
    const int64_t avg[3] = {count ? int64_t(sumB / count) : 0, count ? int64_t(sumG / count) : 0,
                            count ? int64_t(sumR / count) : 0};
    cv::Mat lut(1, 256, CV_8UC3);
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            lut.at<cv::Vec3b>(i)[c] = avg[c] == 0 ? 0 : uint8_t(std::clamp<int64_t>(int64_t(i) * k / avg[c], 0, 255));
    cv::LUT(w, lut, w);
    return w;
}

cv::Mat adaptivePaper(cv::Mat w)
{
    cv::Mat hsv;
    cv::cvtColor(w, hsv, cv::COLOR_BGR2HSV);
    std::vector<cv::Mat> planes;
    cv::split(hsv, planes);
    const cv::Mat value = planes[2].clone();
    const cv::Mat mask = paperMask(planes[1], value);
    const uint64_t paper = uint64_t(cv::countNonZero(mask));
    const uint64_t brightPaper = uint64_t(cv::countNonZero(mask & (value > kBrightPaperValue)));
    cv::Mat lab;
    cv::cvtColor(w, lab, cv::COLOR_BGR2Lab);
    const float n = float(w.total());
    const float ratio = float(brightPaper) / n;
    if (double(ratio) > 0.8) {
        const float k = colorCastFactorMasked(lab, mask);
        if (k > 2.f) {
            balanceBlocksToWhite(w, 150, 150, value, mask);
            for (int y = 0; y < w.rows; ++y) {
                uint8_t* p = w.ptr<uint8_t>(y);
                for (int x = 0; x < w.cols; ++x, p += 3)
                    if (p[0] > 230 && p[1] > 230 && p[2] > 230)
                        p[0] = p[1] = p[2] = uint8_t((p[0] + p[1] + p[2]) / 3);
            }
            w = levelPaperBrightness(w, mask, 3);
        } else {
            balanceBlocksToPaperLevel(w, w.rows / 5, w.cols / 5, value, mask);
        }
    } else if (double(ratio) > 0.002 || brightPaper > 5000) {
        balancePaperGlobally(w, value, mask);
    } else if (colorCastFactor(lab) > 1.7f) {
        dynamicThresholdWhiteBalance(w, float(paper) / n);
    }
    return w;
}

// Shared design of the two grid balances: the target level and the gain of a sparse first row.
cv::Mat& gridBalance(cv::Mat& picture, int bh, int bw, const cv::Mat& value, const cv::Mat& mask, bool toWhite)
{
    const int h = picture.rows, w = picture.cols;
    if (bh <= 0 || bw <= 0 || !isColourPicture(picture))
        return picture;
    const double m = maskedMean(value, mask);
    const float mf = float(m);
    if (toWhite && mf < 2.f)
        return picture;
    if (!toWhite && mf <= 0.f)
        return picture;
    const double target = toWhite ? 255.0 : double(uint8_t(std::trunc(mf)));
    const double d = target / double(mf);
    const int gr = int(std::trunc(double(h) / bh)), gc = int(std::trunc(double(w) / bw));
    if (gr <= 0 || gc <= 0)
        return picture;
    cv::Mat gains(gr, gc, CV_64FC3);
    const double sparse = 0.1 * bh * bh; // the height squared, as the balance has always tested
    for (int i = 0; i < gr; ++i)
        for (int j = 0; j < gc; ++j) {
            const cv::Rect cell(j * bw, i * bh, std::min((j + 1) * bw, w) - j * bw, std::min((i + 1) * bh, h) - i * bh);
            const double s = std::trunc(cv::sum(mask(cell))[0]);
            cv::Vec3d& g = gains.at<cv::Vec3d>(i, j);
            if (s < sparse) {
                if (i == 0)
                    g = cv::Vec3d(d, d, d);
                else if (j == 0)
                    g = gains.at<cv::Vec3d>(i - 1, gc - 1);
                else
                    g = (gains.at<cv::Vec3d>(i, j - 1) + gains.at<cv::Vec3d>(i - 1, j)) * 0.5;
            } else {
                const cv::Scalar mean = cv::mean(picture(cell), mask(cell));
                g = cv::Vec3d(target / mean[0], target / mean[1], target / mean[2]);
            }
        }
    cv::Mat field;
    cv::resize(gains, field, cv::Size(w, h), 0, 0, cv::INTER_CUBIC);
    for (int y = 0; y < h; ++y) {
        uint8_t* p = picture.ptr<uint8_t>(y);
        const cv::Vec3d* g = field.ptr<cv::Vec3d>(y);
        for (int x = 0; x < w; ++x, p += 3)
            for (int c = 0; c < 3; ++c)
                p[c] = uint8_t(std::clamp(std::trunc(std::min(255.0, p[c] * g[x][c])), 0.0, 255.0));
    }
    return picture;
}

} // namespace

cv::Mat balanceDocumentWhite(const cv::Mat& picture, WhiteMethod method)
{
    cv::Mat w = picture.clone();
    if (!isColourPicture(w))
        return w;
    return method == WhiteMethod::PerfectReflector ? perfectReflector(std::move(w)) : adaptivePaper(std::move(w));
}

cv::Mat& balanceBlocksToWhite(cv::Mat& picture, int bh, int bw, const cv::Mat& value, const cv::Mat& mask)
{
    return gridBalance(picture, bh, bw, value, mask, true);
}

cv::Mat& balanceBlocksToPaperLevel(cv::Mat& picture, int bh, int bw, const cv::Mat& value, const cv::Mat& mask)
{
    return gridBalance(picture, bh, bw, value, mask, false);
}

cv::Mat levelPaperBrightness(const cv::Mat& picture, const cv::Mat& mask, int b)
{
    const int h = picture.rows, w = picture.cols;
    if (b <= 0 || !isColourPicture(picture) || h / b <= 0 || w / b <= 0)
        return picture.clone();
    cv::Mat hsv;
    cv::cvtColor(picture, hsv, cv::COLOR_BGR2HSV);
    std::vector<cv::Mat> planes;
    cv::split(hsv, planes);
    cv::Mat& v = planes[2];
    const float f = float(maskedMean(v, mask));
    const int gr = h / b, gc = w / b;
    cv::Mat grid(gr, gc, CV_32F);
    float last = f;
    const double sparse = 0.1 * b * b;
    for (int i = 0; i < gr; ++i)
        for (int j = 0; j < gc; ++j) {
            const cv::Rect cell(j * b, i * b, std::min((j + 1) * b, w) - j * b, std::min((i + 1) * b, h) - i * b);
            const double s = std::trunc(cv::sum(mask(cell))[0]);
            float value;
            if (s < sparse) {
                if (i == 0)
                    value = last;
                else if (j == 0)
                    value = grid.at<float>(i - 1, j);
                else
                    value = (grid.at<float>(i - 1, j) + grid.at<float>(i, j - 1)) * 0.5f;
            } else {
                value = float(cv::mean(v(cell), mask(cell))[0]);
            }
            grid.at<float>(i, j) = value;
            last = value;
        }
    grid -= 245.f;
    cv::Mat field;
    cv::resize(grid, field, cv::Size(w, h), 0, 0, cv::INTER_CUBIC);
    cv::Mat vf;
    v.convertTo(vf, CV_32F);
    vf -= field;
    vf.convertTo(v, CV_8U); // rounds to the nearest and limits to 0..255
    cv::merge(planes, hsv);
    cv::Mat out;
    cv::cvtColor(hsv, out, cv::COLOR_HSV2BGR);
    return out;
}

cv::Mat& dynamicThresholdWhiteBalance(cv::Mat& picture, float paperShare)
{
    const int h = picture.rows, w = picture.cols;
    if (!isColourPicture(picture) || h < 3 || w < 4)
        return picture;
    const double tol = paperShare < 0.8f ? 2.5 : 5.5;
    cv::Mat ycrcb;
    cv::cvtColor(picture, ycrcb, cv::COLOR_BGR2YCrCb);
    std::vector<cv::Mat> planes;
    cv::split(ycrcb, planes);
    cv::Mat cr, cb;
    planes[1].convertTo(cr, CV_32S, 1, -128);
    planes[2].convertTo(cb, CV_32S, 1, -128);
    const cv::Mat& luma = planes[0];
    const int bh = h / 3, bw = w / 4;
    cv::Mat candidates(h, w, CV_8U, cv::Scalar(0));
    std::array<uint64_t, 256> hist{};
    uint64_t count = 0;
    auto sgn = [](int v) { return v >= 0 ? 1 : -1; };
    for (int y0 = 0; y0 < h; y0 += bh)
        for (int x0 = 0; x0 < w; x0 += bw) {
            const cv::Rect block(x0, y0, std::min(x0 + bw, w) - x0, std::min(y0 + bh, h) - y0);
            cv::Scalar mean, dev;
            cv::meanStdDev(cr(block), mean, dev);
            const int mr = int(std::trunc(mean[0])), dr = int(std::trunc(dev[0]));
            cv::meanStdDev(cb(block), mean, dev);
            const int mb = int(std::trunc(mean[0])), db = int(std::trunc(dev[0]));
            const double cb0 = mb + sgn(mb) * db;
            const double cr0 = 1.5 * mr + sgn(mr) * dr;
            for (int y = block.y; y < block.y + block.height; ++y) {
                const int32_t* pcr = cr.ptr<int32_t>(y);
                const int32_t* pcb = cb.ptr<int32_t>(y);
                const uint8_t* py = luma.ptr<uint8_t>(y);
                uint8_t* pc = candidates.ptr<uint8_t>(y);
                for (int x = block.x; x < block.x + block.width; ++x)
                    if (std::fabs(pcb[x] - cb0) < tol * db && std::fabs(pcr[x] - cr0) < tol * dr) {
                        ++hist[py[x]];
                        pc[x] = py[x];
                        ++count;
                    }
            }
        }
    if (count < 10)
        return picture;
    int threshold = 255;
    uint64_t run = 0;
    for (int level = 255; level >= 1; --level) {
        run += hist[level];
        if (double(run) >= double(count) / 10.0) {
            threshold = level;
            break;
        }
    }
    const cv::Mat whitePoints = candidates >= threshold;
    const cv::Scalar a = cv::mean(picture, whitePoints);
    if (a[0] == 0 || a[1] == 0 || a[2] == 0)
        return picture;
    const double yt = std::trunc((a[0] + a[2] + a[1]) / 3);
    applyChannelGains(picture, yt / a[0], yt / a[1], yt / a[2]);
    return picture;
}

} // namespace visualizer
