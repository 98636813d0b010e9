#include "visualizer/PictureRotation.h"
#include "visualizer/ResolutionMarks.h"

#include "tool_run.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

namespace fs = std::filesystem;
using namespace visualizer;

namespace {

// 40 x 20 with a red block at the top left and the rest grey: after a turn, the block shows
// where the top-left corner went.
cv::Mat marked()
{
    cv::Mat m(20, 40, CV_8UC3, cv::Scalar(128, 128, 128));
    m(cv::Rect(0, 0, 10, 10)).setTo(cv::Scalar(0, 0, 255));
    return m;
}

bool redAt(const cv::Mat& m, int x, int y)
{
    const cv::Vec3b p = m.at<cv::Vec3b>(y, x);
    return p[2] > 200 && p[1] < 60 && p[0] < 60;
}

std::vector<uint8_t> bytesOf(const fs::path& p)
{
    std::vector<uint8_t> b;
    readWholeFile(p, b);
    return b;
}

} // namespace

TEST(PictureRotation, TurnsClockwiseAndKeepsFormatAndResolution)
{
    capture_test::TempFolder dir;
    struct Case {
        unsigned angle;
        int w, h;
        int redX, redY; // a pixel inside the block after the turn
    };
    const Case cases[] = {{90, 20, 40, 15, 5}, {180, 40, 20, 35, 15}, {270, 20, 40, 5, 35}};
    struct Format {
        const char* ext;
        MarkResult (*mark)(const fs::path&, unsigned);
        const char* magick;
    };
    const Format formats[] = {{".jpg", funcChangeJpeg, "JPEG"},
                              {".png", funcChangePNG, "PNG"},
                              {".bmp", funcChangeBMP, "BMP"},
                              {".tiff", funcChangeTIFF, "TIFF"}};
    for (const Format& f : formats)
        for (const Case& c : cases) {
            const fs::path p = fs::path(dir.path()) / ("pic" + std::to_string(c.angle) + f.ext);
            ASSERT_TRUE(cv::imwrite(p.string(), marked()));
            ASSERT_EQ(f.mark(p, 300), MarkResult::Marked);
            std::string why;
            ASSERT_TRUE(funcUseTaskToRotateImageFile(p, c.angle, &why)) << f.ext << " " << why;
            cv::Mat turned = cv::imread(p.string());
            ASSERT_EQ(turned.cols, c.w) << f.ext << c.angle;
            ASSERT_EQ(turned.rows, c.h) << f.ext << c.angle;
            EXPECT_TRUE(redAt(turned, c.redX, c.redY)) << f.ext << " " << c.angle;
            auto out = capture_test::runTool({"identify", "-units", "PixelsPerInch", "-format",
                                              "%m %[fx:round(resolution.x)] %[fx:round(resolution.y)]", p.string()});
            // ImageMagick names a BMP with the 40-byte header "BMP3".
            EXPECT_EQ(out.out.rfind(f.magick, 0), 0u) << out.out;
            EXPECT_NE(out.out.find(" 300 300"), std::string::npos) << f.ext << c.angle << ": " << out.out;
        }
}

TEST(PictureRotation, OtherAnglesAndBadFilesLeaveTheFileAlone)
{
    capture_test::TempFolder dir;
    const fs::path p = fs::path(dir.path()) / "pic.png";
    ASSERT_TRUE(cv::imwrite(p.string(), marked()));
    const auto before = bytesOf(p);
    for (unsigned angle : {0u, 45u, 360u}) {
        EXPECT_TRUE(funcUseTaskToRotateImageFile(p, angle));
        EXPECT_EQ(bytesOf(p), before) << angle;
    }
    // A truncated picture and a text file are refused and stay as they were.
    std::vector<uint8_t> truncated(before.begin(), before.begin() + 40);
    const fs::path bad = fs::path(dir.path()) / "bad.png";
    ASSERT_TRUE(writeFileAtomically(bad, truncated));
    std::string why;
    EXPECT_FALSE(funcUseTaskToRotateImageFile(bad, 90, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(bytesOf(bad), truncated);
    const fs::path text = fs::path(dir.path()) / "notes.jpg";
    ASSERT_TRUE(writeFileAtomically(text, {'h', 'e', 'l', 'l', 'o'}));
    EXPECT_FALSE(funcUseTaskToRotateImageFile(text, 180));
    EXPECT_FALSE(funcUseTaskToRotateImageFile(fs::path(dir.path()) / "missing.jpg", 90));
}

TEST(ResolutionMarks, ReadsBackWhatWasMarked)
{
    struct Case {
        const char* ext;
        MarkResult (*mark)(std::vector<uint8_t>&, unsigned);
    };
    for (const Case c : {Case{".jpg", markJpegDensity}, Case{".png", markPngDensity}, Case{".bmp", markBmpDensity}}) {
        std::vector<uint8_t> b;
        ASSERT_TRUE(cv::imencode(c.ext, marked(), b));
        for (unsigned dpi : {72u, 300u, 600u}) {
            ASSERT_EQ(c.mark(b, dpi), MarkResult::Marked);
            EXPECT_EQ(readResolutionMark(b), std::optional<unsigned>(dpi)) << c.ext << dpi;
        }
    }
    EXPECT_EQ(readResolutionMark({}), std::nullopt);
    EXPECT_EQ(readResolutionMark({0xFF, 0xD8, 0xFF, 0xE0, 0x00}), std::nullopt);
}
