// The decode path of pictures the user brings in: the four formats decode at their size, a
// header that declares too many pixels is refused before decoding, broken and foreign files
// are refused with a reason, and a thumbnail box gives a reduced JPEG decode.
#include "preview/PictureFile.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <unistd.h>
#include <fstream>

using namespace preview;

namespace {

std::vector<uint8_t> encoded(const char* ext, int width, int height)
{
    cv::Mat m(height, width, CV_8UC3, cv::Scalar(40, 120, 200));
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(cv::imencode(ext, m, bytes));
    return bytes;
}

// A PNG whose header declares the size given; its pixels are a few zero bytes.
std::vector<uint8_t> pngDeclaring(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> png = encoded(".png", 2, 2);
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = uint8_t(width >> (24 - 8 * i));
        png[20 + i] = uint8_t(height >> (24 - 8 * i));
    }
    return png;
}

// A little-endian TIFF of 8-bit grey whose directory holds the given entries (tag, type SHORT or
// LONG, value), then 96 bytes of pixels the strip tags point at.
std::vector<uint8_t> tiffWith(std::vector<std::array<uint32_t, 3>> entries)
{
    constexpr uint32_t kShort = 3, kLong = 4;
    const uint32_t pixelsAt = 8 + 2 + 12 * uint32_t(entries.size() + 7) + 4;
    for (auto e : std::vector<std::array<uint32_t, 3>>{{258, kShort, 8}, {259, kShort, 1}, {262, kShort, 1},
                                                       {273, kLong, pixelsAt}, {277, kShort, 1}, {278, kShort, 16},
                                                       {279, kLong, 96}})
        entries.push_back(e);
    std::vector<uint8_t> out = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    };
    put(uint32_t(entries.size()), 2);
    for (auto [tag, type, value] : entries) {
        put(tag, 2), put(type, 2), put(1, 4), put(value, 4);
    }
    put(0, 4);
    out.resize(out.size() + 96, 0x80);
    return out;
}

} // namespace

// The size the header check reports is the size the decoder makes: a directory that names its
// width and length twice once passed as 6 x 16 and decoded as 14857 x 65286.
TEST(PictureFile, ATiffWhoseHeaderLiesIsJudgedAtTheSizeItDecodesTo)
{
    constexpr uint32_t kShort = 3, kWidth = 256, kLength = 257;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int width, height;
        bool decodes;
    };
    const Case cases[] = {
        {"big sizes first, small ones repeated after",
         tiffWith({{kWidth, kShort, 14857}, {kWidth, kShort, 6}, {kLength, kShort, 65286}, {kLength, kShort, 16}}),
         14857, 65286, false},
        {"small sizes first, big ones repeated after",
         tiffWith({{kWidth, kShort, 6}, {kWidth, kShort, 14857}, {kLength, kShort, 16}, {kLength, kShort, 65286}}),
         6, 16, true},
        {"sizes once", tiffWith({{kWidth, kShort, 6}, {kLength, kShort, 16}}), 6, 16, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureHeader header;
        std::string error;
        ASSERT_TRUE(readPictureHeader(c.bytes.data(), c.bytes.size(), header, &error)) << error;
        EXPECT_EQ(header.width, c.width);
        EXPECT_EQ(header.height, c.height);
        const FramePtr frame = decodePicture(c.bytes.data(), c.bytes.size(), &error);
        if (c.decodes) {
            ASSERT_TRUE(frame) << error;
            EXPECT_EQ(frame->width(), c.width);
            EXPECT_EQ(frame->height(), c.height);
        } else {
            EXPECT_EQ(frame, nullptr);
            EXPECT_EQ(error, "the picture is too large");
        }
    }
}

TEST(PictureFile, DecodesTheFourFormatsAtTheirSize)
{
    struct Case {
        const char* ext;
        PictureFormat format;
    };
    for (const Case& c : {Case{".png", PictureFormat::Png}, Case{".jpg", PictureFormat::Jpeg},
                          Case{".bmp", PictureFormat::Bmp}, Case{".tif", PictureFormat::Tiff}}) {
        SCOPED_TRACE(c.ext);
        const std::vector<uint8_t> bytes = encoded(c.ext, 37, 21);
        PictureHeader header;
        std::string error;
        ASSERT_TRUE(readPictureHeader(bytes.data(), bytes.size(), header, &error)) << error;
        EXPECT_EQ(header.format, c.format);
        EXPECT_EQ(header.width, 37);
        EXPECT_EQ(header.height, 21);
        const FramePtr frame = decodePicture(bytes.data(), bytes.size(), &error);
        ASSERT_TRUE(frame) << error;
        EXPECT_EQ(frame->width(), 37);
        EXPECT_EQ(frame->height(), 21);
        EXPECT_EQ(frame->format(), PixelFormat::BGRA);
        const uint8_t* px = frame->row(10) + 4 * 18;
        EXPECT_NEAR(px[0], 40, 4);
        EXPECT_NEAR(px[1], 120, 4);
        EXPECT_NEAR(px[2], 200, 4);
        EXPECT_EQ(px[3], 255);
    }
}

TEST(PictureFile, RefusesWhatItCannotOrMustNotDecode)
{
    const std::vector<uint8_t> jpeg = encoded(".jpg", 64, 48);
    const std::vector<uint8_t> cutJpeg(jpeg.begin(), jpeg.begin() + 6);
    const std::vector<uint8_t> png = encoded(".png", 8, 8);
    const std::vector<uint8_t> cutPng(png.begin(), png.begin() + 40);
    // A text chunk that claims nearly 2 GB before the end chunk.
    std::vector<uint8_t> longChunk(png.begin(), png.end() - 12);
    static constexpr uint8_t kLongText[] = {0x7F, 0xFF, 0xFF, 0x00, 't', 'E', 'X', 't', 'a', 0, 0, 0, 0, 0};
    longChunk.insert(longChunk.end(), std::begin(kLongText), std::end(kLongText));
    longChunk.insert(longChunk.end(), png.end() - 12, png.end());
    const std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'};
    PictureLimits small;
    small.maxFileBytes = 100;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        PictureLimits limits;
        const char* reason;
    };
    const Case cases[] = {
        {"header of 60000 x 60000", pngDeclaring(60000, 60000), {}, "the picture is too large"},
        {"header wider than a side may be", pngDeclaring(40000, 10), {}, "the picture is too large"},
        {"header of no pixels", pngDeclaring(0, 10), {}, "the picture declares no pixels"},
        {"header of 4 gigapixels wide", pngDeclaring(0xFFFFFFFFu, 1), {}, "the picture is too large"},
        {"JPEG cut in its header", cutJpeg, {}, "JPEG cut off before its frame header"},
        {"PNG chunk longer than the file", longChunk, {}, "PNG chunk longer than the file"},
        {"PNG cut in its pixels", cutPng, {}, "the picture file is cut short"},
        {"text", text, {}, "not a PNG, JPEG, BMP or TIFF picture"},
        {"file above the byte limit", jpeg, small, "the picture file is too large"},
        {"empty", {}, {}, "not a picture file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(decodePicture(c.bytes.data(), c.bytes.size(), &error, c.limits), nullptr);
        EXPECT_EQ(error, c.reason);
    }
}

TEST(PictureFile, ThumbnailBoxReducesTheJpegDecode)
{
    const std::vector<uint8_t> jpeg = encoded(".jpg", 800, 600);
    struct Case {
        int box;
        int width;
    };
    for (const Case& c : {Case{0, 800}, Case{500, 800}, Case{400, 400}, Case{150, 200}, Case{100, 100}, Case{10, 100}}) {
        SCOPED_TRACE(c.box);
        std::string error;
        const FramePtr frame = decodePicture(jpeg.data(), jpeg.size(), &error, {}, c.box, c.box);
        ASSERT_TRUE(frame) << error;
        EXPECT_EQ(frame->width(), c.width);
        EXPECT_EQ(frame->height(), c.width * 3 / 4);
    }
}

TEST(PictureFile, ReadsFilesAndSaysWhyNot)
{
    const std::string path = ::testing::TempDir() + "picture_file_test.png";
    const std::vector<uint8_t> png = encoded(".png", 5, 3);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    std::string error;
    const FramePtr frame = readPictureFile(path, &error);
    ASSERT_TRUE(frame) << error;
    EXPECT_EQ(frame->width(), 5);
    std::remove(path.c_str());
    EXPECT_EQ(readPictureFile(path, &error), nullptr);
    EXPECT_EQ(error, "the picture file cannot be read");
    // What is no picture at all is said to be what it is.
    const std::filesystem::path folder = ::testing::TempDir() + "picture_file_test_folder.png";
    std::filesystem::create_directories(folder);
    EXPECT_EQ(readPictureFile(folder, &error), nullptr);
    EXPECT_EQ(error, "it is a folder, not a picture file");
    std::filesystem::remove(folder);
    std::ofstream(path, std::ios::binary).close();
    EXPECT_EQ(readPictureFile(path, &error), nullptr);
    EXPECT_EQ(error, "the picture file is empty");
    std::remove(path.c_str());
}

// Ink drawn in the alpha channel alone on a ground of transparent black (a screenshot's, an
// exported figure's) shows black on white paper, from a PNG of grey or of colour with alpha and
// from a TIFF with alpha; a TIFF of several pages is told as such and shows its first.
TEST(PictureFile, ATransparentGroundIsWhitePaper)
{
    const std::string draw = "convert -size 40x20 xc:none -fill black -draw 'rectangle 10,5 29,14' -depth 8 ";
    struct Case {
        const char* name;
        std::string made;
    } cases[] = {{"grey-alpha.png", "-define png:color-type=4 "}, {"rgba.png", "PNG32:"},
                 {"rgba.tif", "-alpha on -type TrueColorAlpha "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = ::testing::TempDir() + "picture_file_test_" + c.name;
        const bool prefix = c.made.back() == ':';
        ASSERT_EQ(std::system((draw + (prefix ? "" : c.made) + "'" + (prefix ? c.made : "") + path + "'").c_str()), 0);
        std::string error;
        int pages = 0;
        const cv::Mat bgr = readPictureFileBgr(path, &error, {}, 0, 0, &pages);
        std::remove(path.c_str());
        ASSERT_FALSE(bgr.empty()) << error;
        EXPECT_EQ(bgr.at<cv::Vec3b>(2, 2), cv::Vec3b(255, 255, 255)) << "the transparent ground";
        EXPECT_EQ(bgr.at<cv::Vec3b>(10, 20), cv::Vec3b(0, 0, 0)) << "the ink";
        EXPECT_EQ(pages, 1);
    }
    // Three pages written by ImageMagick, the first white.
    const std::string tiff = ::testing::TempDir() + "picture_file_test_pages.tif";
    ASSERT_EQ(std::system(("convert -size 8x8 xc:white xc:black xc:gray50 -depth 8 '" + tiff + "'").c_str()), 0);
    std::string error;
    int pages = 0;
    const cv::Mat first = readPictureFileBgr(tiff, &error, {}, 0, 0, &pages);
    std::remove(tiff.c_str());
    ASSERT_FALSE(first.empty()) << error;
    EXPECT_EQ(pages, 3);
    EXPECT_EQ(first.at<cv::Vec3b>(1, 1), cv::Vec3b(255, 255, 255));
}

// A photograph stored turned, with an EXIF orientation, decodes upright, also when the decode is
// reduced for a thumbnail.
TEST(PictureFile, JpegDecodesUprightFromItsExifOrientation)
{
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("picture-exif-" + std::to_string(::getpid()) + ".jpg")).string();
    cv::Mat stored(400, 800, CV_8UC3, cv::Scalar(255, 255, 255));
    stored(cv::Rect(0, 0, 100, 100)).setTo(cv::Scalar(0, 0, 0)); // dark top-left corner as stored
    ASSERT_TRUE(cv::imwrite(path, stored));
    ASSERT_EQ(std::system(("/usr/bin/exiftool -q -n -overwrite_original -Orientation=6 " + path).c_str()), 0);
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    for (int box : {0, 200}) {
        SCOPED_TRACE(box);
        std::string error;
        const FramePtr frame = decodePicture(bytes.data(), bytes.size(), &error, {}, box, box);
        ASSERT_TRUE(frame) << error;
        ASSERT_LT(frame->width(), frame->height()); // turned a quarter: upright
        const int w = frame->width();
        EXPECT_LT(frame->row(5)[4 * (w - 5)], 60);  // the stored top-left corner, now top right
        EXPECT_GT(frame->row(5)[4 * 5], 200);
    }
}
