#include "visualizer/SnapshotFile.h"

#include "tool_run.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <fstream>

namespace fs = std::filesystem;
using namespace visualizer;

static cv::Mat testPicture(int w = 320, int h = 200)
{
    cv::Mat m(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            m.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(x), uchar(y), uchar((x + y) / 2));
    return m;
}

static size_t filesIn(const std::string& dir)
{
    size_t n = 0;
    for (auto& e : fs::directory_iterator(dir))
        (void)e, ++n;
    return n;
}

TEST(SnapshotFile, EveryFormatAndQualityIsWrittenAndMarkedAt300Dpi)
{
    struct Case {
        const char* format;
        const char* quality;
        const char* ext;
        const char* compression; // TIFF: what tiffinfo names; PNG: pngcheck's zlib level
    };
    const Case cases[] = {
        {"0", "0", ".jpg", nullptr},  {"0", "1", ".jpg", nullptr},  {"0", "2", ".jpg", nullptr},
        {"1", "1", ".bmp", nullptr},  {"2", "0", ".png", "maximum"}, {"2", "1", ".png", "fast"},
        {"2", "2", ".png", "superfast"},
        {"3", "0", ".tiff", "LZW"},   {"3", "1", ".tiff", "LZW"},   {"3", "2", ".tiff", "None"},
        {"2", "7", ".png", nullptr},  {"3", "-1", ".tiff", nullptr}, // outside the table: encoder default
    };
    for (const auto& c : cases) {
        capture_test::TempFolder dir;
        SnapshotFileSettings s{dir.path(), c.format, c.quality, "IMG_", "0"};
        auto r = writeSnapshotFile(testPicture(), s);
        ASSERT_EQ(r.status, SnapshotFileResult::Status::Saved) << c.format << "/" << c.quality << ": " << r.error;
        EXPECT_EQ(r.path, fs::path(dir.path()) / (std::string("IMG_0000") + c.ext));
        EXPECT_EQ(filesIn(dir.path()), 1u) << "a temporary file was left";
        auto id = capture_test::runTool({"identify", "-units", "PixelsPerInch", "-format",
                                         "%w %h %[fx:round(resolution.x)] %[fx:round(resolution.y)]", r.path.string()});
        EXPECT_EQ(id.out, "320 200 300 300") << c.format << "/" << c.quality;
        if (c.compression && std::string(c.ext) == ".tiff") {
            auto info = capture_test::runTool({"tiffinfo", r.path.string()});
            EXPECT_NE(info.out.find("Resolution: 300, 300 pixels/inch"), std::string::npos) << info.out;
            EXPECT_NE(info.out.find(std::string("Compression Scheme: ") + c.compression), std::string::npos) << info.out;
        }
        if (c.compression && std::string(c.ext) == ".png") {
            auto check = capture_test::runTool({"pngcheck", "-v", r.path.string()});
            EXPECT_EQ(check.exitCode, 0) << check.out;
            EXPECT_NE(check.out.find(std::string(c.compression) + " compression"), std::string::npos) << check.out;
            EXPECT_NE(check.out.find("(300 dpi)"), std::string::npos) << check.out;
        }
        if (std::string(c.ext) == ".jpg") {
            auto exif = capture_test::runTool({"exiftool", "-s", "-s", "-s", "-JFIF:ResolutionUnit", "-JFIF:XResolution",
                                               "-JFIF:YResolution", r.path.string()});
            EXPECT_EQ(exif.out, "inches\n300\n300\n") << exif.out;
        }
    }
}

TEST(SnapshotFile, QualityActsWhereTheTableSays)
{
    EXPECT_EQ(snapshotIntermediateJpegQuality("0", "2"), 95);
    EXPECT_EQ(snapshotIntermediateJpegQuality("1", "1"), 75);
    EXPECT_EQ(snapshotIntermediateJpegQuality("0", "9"), 50);
    EXPECT_EQ(snapshotIntermediateJpegQuality("2", "0"), 95);
    EXPECT_EQ(snapshotEncoderParameters("2", "0"), (std::vector<int>{cv::IMWRITE_PNG_COMPRESSION, 9}));
    EXPECT_EQ(snapshotEncoderParameters("2", "1"), (std::vector<int>{cv::IMWRITE_PNG_COMPRESSION, 5}));
    EXPECT_EQ(snapshotEncoderParameters("2", "2"), (std::vector<int>{cv::IMWRITE_PNG_COMPRESSION, 1}));
    EXPECT_EQ(snapshotEncoderParameters("3", "2"), (std::vector<int>{cv::IMWRITE_TIFF_COMPRESSION, 1}));
    // Outside the table the list is empty, never a parameter without its value.
    for (const char* q : {"3", "-1", "", "x"}) {
        EXPECT_TRUE(snapshotEncoderParameters("2", q).empty()) << q;
        EXPECT_TRUE(snapshotEncoderParameters("3", q).empty()) << q;
    }
    // A lower JPEG quality shows in the pixels of the output even though it is re-encoded at 95.
    capture_test::TempFolder dir;
    cv::Mat noise(120, 160, CV_8UC3);
    cv::randu(noise, 0, 255);
    auto error = [&](const char* q) {
        auto r = writeSnapshotFile(noise, {dir.path(), "0", q, std::string("q") + q + "_", "0"});
        EXPECT_EQ(r.status, SnapshotFileResult::Status::Saved);
        cv::Mat back = cv::imread(r.path.string());
        return cv::norm(back, noise, cv::NORM_L2);
    };
    EXPECT_LT(error("2"), error("0"));
}

TEST(SnapshotFile, SameSecondSnapshotsGetDistinctNames)
{
    capture_test::TempFolder dir;
    const auto when = std::chrono::system_clock::now();
    SnapshotFileSettings s{dir.path(), "2", "1", "Snap", "1"};
    auto a = writeSnapshotFile(testPicture(), s, when);
    auto b = writeSnapshotFile(testPicture(64, 48), s, when);
    ASSERT_EQ(a.status, SnapshotFileResult::Status::Saved);
    ASSERT_EQ(b.status, SnapshotFileResult::Status::Saved);
    EXPECT_NE(a.path, b.path);
    EXPECT_EQ(a.path.filename(), "Snap" + dateTimeStamp(when) + ".png");
    EXPECT_EQ(cv::imread(a.path.string()).cols, 320);
    EXPECT_EQ(cv::imread(b.path.string()).cols, 64);
}

TEST(SnapshotFile, FailuresAreReportedAndWriteNothing)
{
    capture_test::TempFolder dir;
    struct Case {
        SnapshotFileSettings settings;
        cv::Mat picture;
        SnapshotFileResult::Status status;
    };
    const Case cases[] = {
        {{dir.path(), "4", "1", "IMG_", "0"}, testPicture(), SnapshotFileResult::Status::NoFormat},
        {{dir.path(), "0", "1", "../IMG_", "0"}, testPicture(), SnapshotFileResult::Status::Failed},
        {{dir.path(), "0", "1", "IMG_", "0"}, cv::Mat(), SnapshotFileResult::Status::Failed},
        {{fs::path(dir.path()) / "gone", "0", "1", "IMG_", "0"}, testPicture(), SnapshotFileResult::Status::Failed},
    };
    for (const auto& c : cases) {
        auto r = writeSnapshotFile(c.picture, c.settings);
        EXPECT_EQ(r.status, c.status) << c.settings.prefix << " " << c.settings.outputFolder;
        EXPECT_FALSE(r.error.empty()) << "a snapshot that writes nothing says why";
    }
    EXPECT_EQ(filesIn(dir.path()), 0u);
}
