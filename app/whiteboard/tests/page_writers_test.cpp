// Saving the pages: the JPEG names and qualities, the PDF judged by qpdf and pdfinfo, and a
// full disk (a child with a file-size limit): the failure is told, no half file is left under
// a final name, and only pages whose files are whole count as saved.
#include "FakeWhiteBoardView.h"

#include "core/GlobalVar.h"
#include "core/tests/core_test_support.h"
#include "visualizer/tests/tool_run.h"
#include "whiteboard/PageWriters.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <random>

using namespace whiteboard;
namespace fs = std::filesystem;
using capture_test::runTool;

namespace {

QImage filled(int w, int h, QColor c)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(c);
    return img;
}

// Random pixels do not compress, so files outgrow the room quickly.
QImage noise(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    std::mt19937 gen(7);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, gen() | 0xFF000000u);
    return img;
}

constexpr rlim_t kDiskRoom = 64 * 1024;
constexpr const char* kFullDiskFolder = "SOLVIK_WB_FULL_DISK_FOLDER";

// pdfinfo pads its columns; compare with the blanks squeezed.
std::string squeezed(const std::string& text)
{
    std::string out;
    for (char ch : text)
        if (ch != ' ' || out.empty() || out.back() != ' ')
            out += ch;
    return out;
}

} // namespace

TEST(PageNames, PatternPrefixAndQuality)
{
    struct Case {
        std::string prefix;
        long index;
        std::string name;
    };
    for (const Case& k : {Case{"/out/board", 0, "/out/board_20240301_140509_p000.jpg"},
                          Case{"/out/board", 999, "/out/board_20240301_140509_p999.jpg"},
                          Case{"/out/board", 1000, "/out/board_20240301_140509_p1000.jpg"}})
        EXPECT_EQ(pageFileName(k.prefix, "20240301_140509", k.index), k.name);
    EXPECT_EQ(jpegPrefix("/a/board.jpg"), "/a/board");
    EXPECT_EQ(jpegPrefix("/a.jpg/board"), "/a.jpg/board");
    EXPECT_EQ(jpegPrefix("/a/board.pdf"), "/a/board.pdf");
    EXPECT_EQ(jpegQuality("2"), 95);
    EXPECT_EQ(jpegQuality("1"), 75);
    EXPECT_EQ(jpegQuality("0"), 50);
    EXPECT_EQ(jpegQuality("x"), 50);
}

TEST(PageWriters, JpegFilesInTheFolderOfTheChosenName)
{
    capture_test::TempFolder dir;
    const fs::path folder = fs::path(dir.path()) / "a.jpg";
    fs::create_directories(folder);
    const std::vector<QImage> pages = {filled(320, 240, Qt::red), filled(320, 240, Qt::green), filled(320, 240, Qt::blue)};
    const auto r = writeJpegPages(pages, jpegPrefix((folder / "board.jpg").string()), "20240301_140509", 95);
    EXPECT_TRUE(r.error.empty()) << r.error;
    ASSERT_EQ(r.files.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const fs::path f = folder / ("board_20240301_140509_p00" + std::to_string(i) + ".jpg");
        EXPECT_TRUE(fs::exists(f)) << f;
        const auto id = runTool({"identify", "-format", "%m %w %h", f.string()});
        EXPECT_EQ(id.out, "JPEG 320 240") << id.out;
    }
    EXPECT_FALSE(fs::exists(folder / "board.jpg"));
}

TEST(PageWriters, PdfHasAPagePerPictureAtItsSize)
{
    capture_test::TempFolder dir;
    const fs::path pdf = fs::path(dir.path()) / "board.pdf";
    const auto r = writePdfPages({filled(400, 300, Qt::red), filled(400, 300, Qt::white), filled(640, 480, Qt::blue)}, pdf);
    ASSERT_TRUE(r.error.empty()) << r.error;
    EXPECT_EQ(runTool({"qpdf", "--check", pdf.string()}).exitCode, 0);
    const auto info = runTool({"pdfinfo", "-f", "1", "-l", "3", pdf.string()});
    EXPECT_NE(squeezed(info.out).find("Pages: 3"), std::string::npos) << info.out;
    EXPECT_NE(squeezed(info.out).find("Page 3 size: 640 x 480 pts"), std::string::npos) << info.out;
}

TEST(PageWriters, AnUnwritablePlaceIsReported)
{
    const auto pdf = writePdfPages({filled(10, 10, Qt::red)}, "/nonexistent-folder/x.pdf");
    EXPECT_FALSE(pdf.error.empty());
    EXPECT_FALSE(pdf.written[0]);
    const auto jpg = writeJpegPages({filled(10, 10, Qt::red)}, "/nonexistent-folder/x", "s", 50);
    EXPECT_FALSE(jpg.error.empty());
    EXPECT_FALSE(jpg.written[0]);
}

// Runs in a program of its own (started by the test below) whose files cannot grow past
// kDiskRoom, as on a full disk: the limit is set before any thread starts, so nothing of Qt's
// is forked half-way.
TEST(FullDiskChild, SavesOnAFullDisk)
{
    const char* folder = std::getenv(kFullDiskFolder);
    if (!folder)
        GTEST_SKIP() << "run by FullDisk.PageSavesFailAndOnlyWholePagesCountAsSaved";
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{kDiskRoom, kDiskRoom};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    ensureApp();
    const fs::path dir = folder;
    for (SaveFormat format : {SaveFormat::PDF, SaveFormat::JPG}) {
        SCOPED_TRACE(format == SaveFormat::PDF ? "PDF" : "JPG");
        resetWhiteboardState();
        FakeWhiteBoardView view;
        WhiteBoardViewController c(view);
        c.viewDidLoad();
        c.addPage_withBGColorIndex(Red);
        c.deletePage(0);
        c.addPage_withBGColorIndex(Red);
        GlobalVar::sharedInstance().setStrSettings_Snapshot_Quality_Current("2");
        c.timeStamp = [] { return std::string("20240301_140509"); };
        // The second page carries a picture of noise, which outgrows the room; the first, plain
        // page fits.
        c.insetPicture = [] { return noise(500, 500); };
        c.insetFrame = [] { return platform::CGRect{{0, 0}, {500, 500}}; };
        auto pages = GlobalVar::sharedInstance().arrayWBPageObjs()->items();
        const std::string chosen = (dir / (format == SaveFormat::PDF ? "board.pdf" : "b.jpg")).string();
        EXPECT_FALSE(c.saveAllPages(chosen, format));
        EXPECT_FALSE(view.messages.empty());
        EXPECT_FALSE(pages[1]->isSaved);
        if (format == SaveFormat::PDF)
            EXPECT_FALSE(pages[0]->isSaved);
        else
            EXPECT_TRUE(pages[0]->isSaved);
    }
}

TEST(FullDisk, PageSavesFailAndOnlyWholePagesCountAsSaved)
{
    capture_test::TempFolder dir;
    const fs::path earlier = fs::path(dir.path()) / "board.pdf";
    {
        std::ofstream(earlier) << "an earlier file, which must survive";
    }
    setenv(kFullDiskFolder, dir.path().c_str(), 1);
    const auto child = runTool({"/proc/self/exe", "--gtest_filter=FullDiskChild.*"});
    unsetenv(kFullDiskFolder);
    EXPECT_EQ(child.exitCode, 0) << child.out;
    EXPECT_NE(child.out.find("[  PASSED  ] 1 test"), std::string::npos) << child.out;
    std::ifstream in(earlier);
    std::string kept((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(kept, "an earlier file, which must survive");
    // No file under a final name is cut short: every JPEG left is whole.
    int jpegs = 0;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        if (e.path().extension() != ".jpg")
            continue;
        ++jpegs;
        EXPECT_EQ(runTool({"identify", e.path().string()}).exitCode, 0) << e.path();
    }
    EXPECT_EQ(jpegs, 1);
}
