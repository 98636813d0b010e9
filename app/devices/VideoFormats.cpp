#include "devices/VideoFormats.h"

#include "core/PictureSizes.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace devices {

namespace {

struct Size {
    int w, h;
};
static constexpr std::array UP_TO_4K = {Size{3840, 2160}, Size{3264, 2448}, Size{2560, 1944}, Size{2560, 1440},
                                        Size{2048, 1536}};
static constexpr std::array UP_TO_FHD = {Size{1920, 1080}, Size{1600, 1200}, Size{1280, 720}, Size{1024, 768},
                                         Size{960, 540},   Size{800, 600},   Size{640, 480},  Size{640, 360}};

template <size_t N> bool contains(const std::array<Size, N>& sizes, int w, int h)
{
    for (const Size& s : sizes)
        if (s.w == w && s.h == h)
            return true;
    return false;
}

std::string sizeText(int w, int h)
{
    return std::to_string(w) + " x " + std::to_string(h);
}

} // namespace

std::string getResolutionMP(int32_t width, int32_t height) { return pictureSizeName(width, height); }

std::string bracesPart(const std::string& description)
{
    size_t open = description.find('{');
    if (open == std::string::npos)
        return {};
    size_t close = description.find('}', open);
    if (close == std::string::npos)
        return {};
    return description.substr(open, close - open + 1);
}

std::vector<MyVideoFormat2Ptr> findDeviceFormats(const std::vector<NativeFormat>& natives, bool swInterpolation,
                                                 int64_t swWidth)
{
    std::vector<MyVideoFormat2Ptr> list;
    struct Base {
        int32_t width = -1, height = -1;
        std::string braces;
        MediaTime maxD, minD;
        std::shared_ptr<const CaptureFormat> format;
        bool set = false;
    } base;

    for (const NativeFormat& n : natives) {
        std::string code = fourCCText(n.codeType);
        if (code.find("yuvs") != std::string::npos || code.find("2vuy") != std::string::npos)
            continue;
        auto f = std::make_shared<MyVideoFormat2>();
        std::string braces = bracesPart(n.description);
        f->strFormatDescription = n.description;
        f->width = n.width;
        f->height = n.height;
        f->codeType = n.codeType;
        if (n.firstRange) {
            f->maxFrameDuration = n.firstRange->first;
            f->minFrameDuration = n.firstRange->second;
        }
        f->format = n.format;
        f->strDisplayDescription = sizeText(n.width, n.height) + " (" + getResolutionMP(n.width, n.height) + ") " + braces;
        f->isFormatUnder_4K = contains(UP_TO_4K, n.width, n.height) || contains(UP_TO_FHD, n.width, n.height);
        f->isFormatUnder_FHD = contains(UP_TO_FHD, n.width, n.height);
        if (n.width > base.width || n.height > base.height) {
            base = {n.width, n.height, braces, f->maxFrameDuration, f->minFrameDuration, n.format, true};
        }
        list.push_back(std::move(f));
    }
    // Cameras answer in their own order; the list is shown smallest size first. Equal sizes keep
    // the camera's order.
    std::stable_sort(list.begin(), list.end(), [](const MyVideoFormat2Ptr& a, const MyVideoFormat2Ptr& b) {
        const int64_t areaA = int64_t(a->width) * a->height, areaB = int64_t(b->width) * b->height;
        return areaA != areaB ? areaA < areaB : a->width < b->width;
    });

    if (swInterpolation && base.set && base.width > 0) {
        auto f = std::make_shared<MyVideoFormat2>();
        int32_t w = int32_t(swWidth);
        int32_t h = int32_t(float(base.height) * float(w) / float(base.width));
        f->width = w;
        f->height = h;
        f->strDisplayDescription = sizeText(w, h) + " (" + getResolutionMP(w, h) + ") " + base.braces;
        f->maxFrameDuration = base.maxD;
        f->minFrameDuration = base.minD;
        f->format = base.format;
        f->isSWInterpolationFormat = true;
        f->nDependWidth = base.width;
        f->nDependHeight = base.height;
        list.push_back(std::move(f));
    }
    return list;
}

std::vector<MyVideoFormat2Ptr> findWiFiDeviceFormats(const std::string& modelCode)
{
    struct Fixed {
        int w, h, code;
        bool fhd;
    };
    // Smallest first, as the list shows them; the camera's codes are not in size order.
    static constexpr std::array FIXED = {Fixed{1024, 768, 3, true}, Fixed{1280, 720, 1, true},
                                         Fixed{1920, 1080, 0, true}, Fixed{3840, 2160, 6, false}};
    std::vector<MyVideoFormat2Ptr> list;
    if (modelCode != "Kestal")
        return list;
    for (const Fixed& x : FIXED) {
        auto f = std::make_shared<MyVideoFormat2>();
        f->width = x.w;
        f->height = x.h;
        f->strDisplayDescription = sizeText(x.w, x.h);
        f->nCGIValue = x.code;
        f->isSupportCGIFormat = true;
        f->isFormatUnder_4K = true;
        f->isFormatUnder_FHD = x.fhd;
        list.push_back(std::move(f));
    }
    return list;
}

} // namespace devices
