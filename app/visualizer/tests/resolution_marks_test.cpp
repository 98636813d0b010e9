#include "visualizer/ResolutionMarks.h"

#include "tool_run.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <sys/stat.h>

#include <fstream>

namespace fs = std::filesystem;
using namespace visualizer;

static std::vector<uint8_t> encode(const char* ext, std::vector<int> params = {})
{
    cv::Mat m(24, 32, CV_8UC3, cv::Scalar(10, 120, 230));
    std::vector<uint8_t> bytes;
    cv::imencode(ext, m, bytes, params);
    return bytes;
}

static void writeBytes(const fs::path& p, const std::vector<uint8_t>& b)
{
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

static size_t findApp0(const std::vector<uint8_t>& b)
{
    for (size_t i = 2; i + 9 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == 0xE0 && std::equal(b.begin() + long(i) + 4, b.begin() + long(i) + 8, "JFIF"))
            return i;
    return 0;
}

TEST(ResolutionMarks, JfifDensityBytes)
{
    struct Case {
        unsigned dpi;
        uint8_t hi, lo;
    };
    for (const Case c : {Case{300, 0x01, 0x2C}, Case{600, 0x02, 0x58}, Case{70000, 0x11, 0x70}, Case{72, 0x00, 0x48}}) {
        auto b = encode(".jpg");
        const size_t p = findApp0(b);
        ASSERT_GT(p, 0u);
        auto before = b;
        ASSERT_EQ(markJpegDensity(b, c.dpi), MarkResult::Marked);
        EXPECT_EQ(b[p + 11], 1);
        EXPECT_EQ(b[p + 12], c.hi);
        EXPECT_EQ(b[p + 13], c.lo);
        EXPECT_EQ(b[p + 14], c.hi);
        EXPECT_EQ(b[p + 15], c.lo);
        for (size_t i = 0; i < b.size(); ++i) {
            if (i < p + 11 || i > p + 15) {
                ASSERT_EQ(b[i], before[i]) << "byte " << i << " changed";
            }
        }
    }
}

TEST(ResolutionMarks, JpegSegmentsAreWalkedNotScanned)
{
    // A comment segment holding the bytes FF E0 comes before the real JFIF header: a plain byte
    // scan would write into the comment.
    auto jpeg = encode(".jpg");
    const size_t app0 = findApp0(jpeg);
    std::vector<uint8_t> com = {0xFF, 0xFE, 0x00, 0x14, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    std::vector<uint8_t> b(jpeg.begin(), jpeg.begin() + 2);
    b.reserve(jpeg.size() + com.size());
    b.insert(b.end(), com.begin(), com.end());
    b.insert(b.end(), jpeg.begin() + 2, jpeg.end());
    ASSERT_EQ(markJpegDensity(b, 300), MarkResult::Marked);
    EXPECT_TRUE(std::equal(com.begin(), com.end(), b.begin() + 2)) << "the comment was changed";
    const size_t real = app0 + com.size();
    EXPECT_EQ(b[real + 11], 1);
    EXPECT_EQ(b[real + 12], 0x01);
    EXPECT_EQ(b[real + 13], 0x2C);
}

TEST(ResolutionMarks, FilesWithoutTheFieldOrUnreadableAreLeftAlone)
{
    capture_test::TempFolder dir;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        MarkResult (*mark)(const fs::path&, unsigned);
        MarkResult expected;
    };
    // A JPEG whose only APP0 is not JFIF (an EXIF-only file, for instance).
    std::vector<uint8_t> noJfif = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x08, 'E', 'x', 'i', 'f', 0, 0, 0xFF, 0xDA, 0x00, 0x02, 0xFF, 0xD9};
    auto truncatedPng = encode(".png");
    truncatedPng.resize(30);
    const std::vector<Case> cases = {
        {"plain.jpg", {'h', 'e', 'l', 'l', 'o'}, funcChangeJpeg, MarkResult::Unreadable},
        {"exif.jpg", noJfif, funcChangeJpeg, MarkResult::NoField},
        {"short.bmp", {'B', 'M', 1, 2, 3}, funcChangeBMP, MarkResult::Unreadable},
        {"cut.png", truncatedPng, funcChangePNG, MarkResult::Unreadable},
        {"text.tiff", {'n', 'o', 't', ' ', 't', 'i', 'f', 'f', '!'}, funcChangeTIFF, MarkResult::Unreadable},
        {"empty.jpg", {}, funcChangeJpeg, MarkResult::Unreadable},
    };
    for (const auto& c : cases) {
        fs::path p = fs::path(dir.path()) / c.name;
        writeBytes(p, c.bytes);
        EXPECT_EQ(c.mark(p, 300), c.expected) << c.name;
        std::vector<uint8_t> after;
        ASSERT_TRUE(readWholeFile(p, after));
        EXPECT_EQ(after, c.bytes) << c.name;
    }
    // A missing file is not created.
    fs::path missing = fs::path(dir.path()) / "missing.jpg";
    EXPECT_EQ(funcChangeJpeg(missing, 300), MarkResult::Unreadable);
    EXPECT_FALSE(fs::exists(missing));
    // No temporary file remains.
    size_t count = 0;
    for (auto& e : fs::directory_iterator(dir.path()))
        (void)e, ++count;
    EXPECT_EQ(count, cases.size());
}

TEST(ResolutionMarks, EveryFormatReadsBackAt300DotsPerInchWithIdentify)
{
    capture_test::TempFolder dir;
    struct Case {
        const char* ext;
        MarkResult (*mark)(const fs::path&, unsigned);
    };
    for (const Case c : {Case{".jpg", funcChangeJpeg}, Case{".bmp", funcChangeBMP}, Case{".png", funcChangePNG},
                         Case{".tiff", funcChangeTIFF}}) {
        fs::path p = fs::path(dir.path()) / (std::string("pic") + c.ext);
        writeBytes(p, encode(c.ext));
        ASSERT_EQ(c.mark(p, 300), MarkResult::Marked) << c.ext;
        // PNG and BMP store pixels per metre: 11811 per metre is 299.9994 per inch.
        auto out = capture_test::runTool({"identify", "-units", "PixelsPerInch", "-format", "%w %h %[fx:round(resolution.x)] %[fx:round(resolution.y)]", p.string()});
        EXPECT_EQ(out.exitCode, 0) << out.out;
        EXPECT_EQ(out.out, "32 24 300 300") << c.ext;
    }
    // Marking twice keeps one pHYs chunk.
    fs::path png = fs::path(dir.path()) / "pic.png";
    ASSERT_EQ(funcChangePNG(png, 72), MarkResult::Marked);
    auto check = capture_test::runTool({"pngcheck", "-v", png.string()});
    EXPECT_EQ(check.exitCode, 0) << check.out;
    size_t phys = 0;
    for (size_t at = check.out.find("pHYs"); at != std::string::npos; at = check.out.find("pHYs", at + 1))
        ++phys;
    EXPECT_EQ(phys, 1u) << check.out;
    EXPECT_NE(check.out.find("2835x2835 pixels/meter (72 dpi)"), std::string::npos) << check.out;

    // A file that already says so is left as it is: the same file, not a copy put in its place.
    for (const Case c : {Case{".jpg", funcChangeJpeg}, Case{".png", funcChangePNG}}) {
        fs::path p = fs::path(dir.path()) / (std::string("pic") + c.ext);
        ASSERT_EQ(c.mark(p, 300), MarkResult::Marked) << c.ext;
        struct stat before {}, after {};
        ASSERT_EQ(::stat(p.c_str(), &before), 0);
        ASSERT_EQ(c.mark(p, 300), MarkResult::Marked) << c.ext;
        ASSERT_EQ(::stat(p.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << c.ext;
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << c.ext;
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec) << c.ext;
    }
}
