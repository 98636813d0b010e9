#include "devices/VideoFormats.h"

#include <gtest/gtest.h>

using namespace devices;

namespace {

uint32_t code(const char* s)
{
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 | uint8_t(s[3]);
}

NativeFormat native(int w, int h, const char* fourcc, const char* braces = "{ 5.00-30.00 fps }")
{
    NativeFormat n;
    n.width = w;
    n.height = h;
    n.codeType = code(fourcc);
    n.description = std::string("'vide'/'") + fourcc + "' " + std::to_string(w) + "x" + std::to_string(h) + ", " + braces;
    n.firstRange = std::make_pair(MediaTime{1, 5, 1, 0}, MediaTime{1, 30, 1, 0});
    n.format = std::make_shared<CaptureFormat>();
    return n;
}

} // namespace

TEST(VideoFormats, ResolutionNames)
{
    struct Case {
        int w, h;
        const char* name;
    } cases[] = {{320, 200, "CGA"},     {1920, 1080, "FHD"},   {3840, 2160, "4K UHD"}, {4208, 3156, "13MP"},
                 {4912, 3692, "18MP"},  {5520, 4239, "23MP"},  {2592, 1944, "5.0MP"},  {1, 1, "0.0MP"},
                 {3264, 2448, "8.0MP"}, {1080, 1920, "2.1MP"}};
    for (const Case& c : cases)
        EXPECT_EQ(getResolutionMP(c.w, c.h), c.name) << c.w << "x" << c.h;
}

TEST(VideoFormats, NativeListSkipsPackedYuvAndClassifiesSizes)
{
    auto list = findDeviceFormats({native(1920, 1080, "2vuy"), native(1920, 1080, "dmb1"), native(3840, 2160, "yuvs"),
                                   native(3840, 2160, "420v"), native(4000, 3000, "dmb1")});
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->strDisplayDescription, "1920 x 1080 (FHD) { 5.00-30.00 fps }");
    EXPECT_TRUE(list[0]->isFormatUnder_FHD);
    EXPECT_TRUE(list[0]->isFormatUnder_4K);
    EXPECT_EQ(list[1]->strDisplayDescription, "3840 x 2160 (4K UHD) { 5.00-30.00 fps }");
    EXPECT_FALSE(list[1]->isFormatUnder_FHD);
    EXPECT_TRUE(list[1]->isFormatUnder_4K);
    EXPECT_FALSE(list[2]->isFormatUnder_4K);
    EXPECT_EQ(list[1]->minFrameDuration, (MediaTime{1, 30, 1, 0}));
    EXPECT_EQ(list[1]->maxFrameDuration, (MediaTime{1, 5, 1, 0}));
    EXPECT_EQ(bracesPart("no braces"), "");
    EXPECT_EQ(bracesPart("a {b} {c}"), "{b}");
}

TEST(VideoFormats, ListedSmallestFirstWhateverTheCameraOrder)
{
    struct Case {
        std::vector<NativeFormat> natives;
        std::vector<std::string> shown; // width x height / fourcc, in list order
    };
    const std::vector<Case> cases = {
        {{native(1920, 1080, "dmb1"), native(1280, 720, "dmb1"), native(1024, 768, "dmb1"), native(3840, 2160, "dmb1")},
         {"1024x768/dmb1", "1280x720/dmb1", "1920x1080/dmb1", "3840x2160/dmb1"}},
        // Equal sizes keep the camera's order; a wider picture of the same area comes after.
        {{native(1920, 1080, "H264"), native(640, 480, "dmb1"), native(1920, 1080, "dmb1"), native(480, 640, "dmb1")},
         {"480x640/dmb1", "640x480/dmb1", "1920x1080/H264", "1920x1080/dmb1"}},
        {{native(3840, 2160, "dmb1"), native(3264, 2448, "dmb1"), native(640, 360, "dmb1")},
         {"640x360/dmb1", "3264x2448/dmb1", "3840x2160/dmb1"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> shown;
        for (const auto& f : findDeviceFormats(c.natives))
            shown.push_back(std::to_string(f->width) + "x" + std::to_string(f->height) + "/" +
                            f->strFormatDescription.substr(8, 4));
        EXPECT_EQ(shown, c.shown);
    }
    // The interpolated size stays last, after the sorted camera sizes.
    auto list = findDeviceFormats(cases[0].natives, true, 4160);
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[3]->width, 3840);
    EXPECT_TRUE(list[4]->isSWInterpolationFormat);
}

TEST(VideoFormats, InterpolatedSizeScalesFromTheLastFormatThatGrew)
{
    struct Case {
        std::vector<NativeFormat> natives;
        int64_t width;
        int expectHeight, baseW, baseH;
    };
    std::vector<Case> cases = {
        {{native(3840, 2160, "dmb1"), native(3264, 2448, "dmb1")}, 4160, 3120, 3264, 2448},
        {{native(3840, 2160, "dmb1")}, 4160, 2340, 3840, 2160},
        {{native(3264, 2448, "dmb1"), native(1920, 1080, "dmb1")}, 4160, 3120, 3264, 2448},
    };
    for (const Case& c : cases) {
        auto list = findDeviceFormats(c.natives, true, c.width);
        ASSERT_EQ(list.size(), c.natives.size() + 1);
        const MyVideoFormat2& f = *list.back();
        EXPECT_TRUE(f.isSWInterpolationFormat);
        EXPECT_EQ(f.width, c.width);
        EXPECT_EQ(f.height, c.expectHeight);
        EXPECT_EQ(f.nDependWidth, c.baseW);
        EXPECT_EQ(f.nDependHeight, c.baseH);
        EXPECT_FALSE(f.isFormatUnder_4K);
        EXPECT_NE(f.format, nullptr);
    }
    auto first = findDeviceFormats(cases[0].natives, true, 4160);
    EXPECT_EQ(first.back()->strDisplayDescription, "4160 x 3120 (13MP) { 5.00-30.00 fps }");
    // Nothing kept to scale from: no interpolated entry.
    EXPECT_TRUE(findDeviceFormats({native(1920, 1080, "yuvs")}, true, 4160).empty());
    EXPECT_TRUE(findDeviceFormats({}, true, 4160).empty());
}

TEST(VideoFormats, WiFiFormatsOnlyForKestal)
{
    auto list = findWiFiDeviceFormats("Kestal");
    ASSERT_EQ(list.size(), 4u);
    // Smallest first, each with its camera code.
    int expect[4][4] = {{1024, 768, 3, 1}, {1280, 720, 1, 1}, {1920, 1080, 0, 1}, {3840, 2160, 6, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(list[i]->width, expect[i][0]);
        EXPECT_EQ(list[i]->height, expect[i][1]);
        EXPECT_EQ(list[i]->nCGIValue, expect[i][2]);
        EXPECT_EQ(list[i]->isFormatUnder_FHD, bool(expect[i][3]));
        EXPECT_TRUE(list[i]->isFormatUnder_4K);
        EXPECT_TRUE(list[i]->isSupportCGIFormat);
        EXPECT_EQ(list[i]->format, nullptr);
    }
    EXPECT_EQ(list[2]->strDisplayDescription, "1920 x 1080");
    EXPECT_TRUE(findWiFiDeviceFormats("Halvy").empty());
    EXPECT_TRUE(findWiFiDeviceFormats("").empty());
}
