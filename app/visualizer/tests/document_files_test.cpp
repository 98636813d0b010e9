// Document JPEGs and picture PDFs judged by exiftool, qpdf, pdfinfo and pdfimages.
#include "visualizer/DocumentFiles.h"
#include "visualizer/ResolutionMarks.h"

#include "tool_run.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace visualizer;
using capture_test::runTool;
using capture_test::TempFolder;

namespace {

// A page-like picture: light paper with dark lines and a colour cast.
cv::Mat page(int w, int h)
{
    cv::Mat m(h, w, CV_8UC3, cv::Scalar(205, 215, 225));
    for (int y = h / 10; y < h * 9 / 10; y += std::max(4, h / 20))
        cv::line(m, {w / 10, y}, {w * 9 / 10, y}, cv::Scalar(40, 45, 50), std::max(1, h / 100));
    return m;
}

std::vector<uint8_t> bytesOf(const fs::path& p)
{
    std::vector<uint8_t> b;
    readWholeFile(p, b);
    return b;
}

void writeBytes(const fs::path& p, const std::vector<uint8_t>& b)
{
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// A pdfinfo line: the name, its colon, the padding to the value column, the value.
std::string pdfField(const std::string& name, const std::string& value)
{
    return name + ":" + std::string(std::max<size_t>(1, 17 - name.size() - 1), ' ') + value + "\n";
}

} // namespace

TEST(DocumentJpeg, EveryColourModeIs300DpiWithTheRightChannels)
{
    TempFolder dir;
    struct Case {
        int mode;
        int components;
    } cases[] = {{0, 3}, {1, 3}, {2, 1}, {3, 1}, {4, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const fs::path out = fs::path(dir.path()) / ("mode" + std::to_string(c.mode) + ".jpg");
        const DocumentWriteResult r = saveDocumentJpeg(page(320, 240), out, c.mode, 95);
        ASSERT_TRUE(r.ok) << r.error;
        const auto tool = runTool({"exiftool", "-s", "-s", "-s", "-XResolution", "-YResolution", "-ResolutionUnit",
                                   "-ColorComponents", out.string()});
        EXPECT_EQ(tool.out, "300\n300\ninches\n" + std::to_string(c.components) + "\n");
    }
    // Nothing but the pages is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 5);
}

TEST(DocumentJpeg, QualityReachesTheEncoder)
{
    const cv::Mat p = page(640, 480);
    std::vector<uint8_t> q50, q95;
    std::string error;
    ASSERT_TRUE(encodeDocumentJpeg(p, 0, 50, q50, error)) << error;
    ASSERT_TRUE(encodeDocumentJpeg(p, 0, 95, q95, error)) << error;
    EXPECT_LT(q50.size(), q95.size());
    EXPECT_FALSE(encodeDocumentJpeg(cv::Mat(), 0, 95, q95, error));
    EXPECT_FALSE(error.empty());
}

TEST(DocumentJpeg, APageFileReplacesALinkNotItsTarget)
{
    TempFolder dir;
    const fs::path victim = fs::path(dir.path()) / "victim.txt";
    std::ofstream(victim) << "keep";
    const fs::path pageFile = fs::path(dir.path()) / "page_00.jpg";
    fs::create_symlink(victim, pageFile);
    ASSERT_TRUE(saveDocumentJpeg(page(100, 80), pageFile, 0, 90).ok);
    EXPECT_FALSE(fs::is_symlink(pageFile));
    std::ifstream in(victim);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "keep");
}

TEST(PicturePdf, OnePageEmbedsTheJpegAsItIs)
{
    TempFolder dir;
    std::vector<uint8_t> jpeg, pdf;
    std::string error;
    ASSERT_TRUE(encodeDocumentJpeg(page(600, 300), 1, 75, jpeg, error)) << error;
    ASSERT_TRUE(buildJpegPdf({jpeg}, pdf, error)) << error;
    const fs::path file = fs::path(dir.path()) / "one.pdf";
    writeBytes(file, pdf);

    EXPECT_EQ(runTool({"qpdf", "--check", file.string()}).exitCode, 0);
    const auto info = runTool({"pdfinfo", file.string()});
    EXPECT_NE(info.out.find(pdfField("Pages", "1")), std::string::npos) << info.out;
    // 600 x 300 pixels at 300 dpi: 144 x 72 points.
    EXPECT_NE(info.out.find(pdfField("Page size", "144 x 72 pts")), std::string::npos) << info.out;
    // The embedded stream is the JPEG, byte for byte.
    const fs::path prefix = fs::path(dir.path()) / "img";
    ASSERT_EQ(runTool({"pdfimages", "-j", file.string(), prefix.string()}).exitCode, 0);
    EXPECT_EQ(bytesOf(fs::path(dir.path()) / "img-000.jpg"), jpeg);
}

TEST(PicturePdf, ThreePagesOfTheirOwnSizes)
{
    TempFolder dir;
    struct Page {
        int w, h, mode;
    } pages[] = {{900, 1200, 0}, {1200, 900, 2}, {300, 300, 4}};
    std::vector<std::vector<uint8_t>> jpegs;
    std::string error;
    for (const auto& p : pages) {
        std::vector<uint8_t> j;
        ASSERT_TRUE(encodeDocumentJpeg(page(p.w, p.h), p.mode, 95, j, error)) << error;
        jpegs.push_back(std::move(j));
    }
    std::vector<uint8_t> pdf;
    ASSERT_TRUE(buildJpegPdf(jpegs, pdf, error)) << error;
    const fs::path file = fs::path(dir.path()) / "three.pdf";
    writeBytes(file, pdf);
    EXPECT_EQ(runTool({"qpdf", "--check", file.string()}).exitCode, 0);
    EXPECT_NE(runTool({"pdfinfo", file.string()}).out.find(pdfField("Pages", "3")), std::string::npos);

    // page num type width height color comp bpc enc ...
    std::istringstream list(runTool({"pdfimages", "-list", file.string()}).out);
    std::string line;
    std::getline(list, line);
    std::getline(list, line);
    int n = 0;
    while (std::getline(list, line)) {
        std::istringstream f(line);
        int pageNo, num, w, h;
        std::string type, colour, comp, bpc, enc;
        f >> pageNo >> num >> type >> w >> h >> colour >> comp >> bpc >> enc;
        ASSERT_LT(n, 3);
        EXPECT_EQ(pageNo, n + 1);
        EXPECT_EQ(w, pages[n].w);
        EXPECT_EQ(h, pages[n].h);
        EXPECT_EQ(enc, "jpeg");
        EXPECT_EQ(colour, pages[n].mode == 2 ? "gray" : "rgb");
        ++n;
    }
    EXPECT_EQ(n, 3);
}

TEST(PicturePdf, RefusesWhatIsNoJpeg)
{
    std::vector<uint8_t> pdf;
    std::string error;
    EXPECT_FALSE(buildJpegPdf({}, pdf, error));
    const std::vector<uint8_t> junk = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    EXPECT_FALSE(buildJpegPdf({junk}, pdf, error));
    EXPECT_FALSE(error.empty());
}

TEST(DocumentOutput, PublishingNeverReplacesAFile)
{
    TempFolder dir;
    const OutputNameRequest request{dir.path(), "Doc", NamedBy::Serial, ".jpg"};
    std::ofstream(fs::path(dir.path()) / "Doc0000.jpg") << "earlier";
    const auto r = publishDocumentBytes({1, 2, 3}, request);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.path.filename(), "Doc0001.jpg");
    std::ifstream in(fs::path(dir.path()) / "Doc0000.jpg");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "earlier");
    const auto gone = publishDocumentBytes({1, 2, 3}, {fs::path(dir.path()) / "missing", "Doc", NamedBy::Serial, ".jpg"});
    EXPECT_FALSE(gone.ok);
    EXPECT_NE(gone.error.find("does not exist"), std::string::npos);
}
