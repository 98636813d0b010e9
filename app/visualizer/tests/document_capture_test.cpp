// Document capture: the display mapping, the choice of documents, the turned frame, perspective
// correction and the manual crop, output by format, multi-page page names, the capture
// sequence's files and its failures on a full disk.
#include "visualizer/DocumentCapture.h"
#include "visualizer/ResolutionMarks.h"

#include "tool_run.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

namespace fs = std::filesystem;
using namespace visualizer;
using capture_test::runTool;
using capture_test::TempFolder;

namespace {

size_t filesIn(const fs::path& dir)
{
    std::error_code ec;
    return size_t(std::distance(fs::directory_iterator(dir, ec), fs::directory_iterator()));
}

// A picture with four coloured quarters, to tell turns and flips apart (BGR, rows from the top).
preview::FramePtr quarters(int w, int h)
{
    auto f = std::make_shared<preview::Frame>(w, h);
    cv::Mat m(h, w, CV_8UC4, f->data(), f->stride());
    m.setTo(cv::Scalar(0, 0, 255, 255));                                  // lower right red
    m(cv::Rect(0, 0, w / 2, h / 2)).setTo(cv::Scalar(255, 0, 0, 255));    // upper left blue
    m(cv::Rect(w / 2, 0, w - w / 2, h / 2)).setTo(cv::Scalar(0, 255, 0, 255)); // upper right green
    m(cv::Rect(0, h / 2, w / 2, h - h / 2)).setTo(cv::Scalar(255, 255, 255, 255)); // lower left white
    return f;
}

std::vector<uint8_t> bytesOf(const fs::path& p)
{
    std::vector<uint8_t> b;
    readWholeFile(p, b);
    return b;
}

cv::Vec3b at(const cv::Mat& m, double fx, double fy) { return m.at<cv::Vec3b>(int(fy * m.rows), int(fx * m.cols)); }

const cv::Vec3b kBlue{255, 0, 0}, kGreen{0, 255, 0}, kRed{0, 0, 255}, kWhite{255, 255, 255};

VNRectangleObservation rect(double x0, double y0, double x1, double y1)
{
    VNRectangleObservation r;
    r.bottomLeft = {x0, y0};
    r.bottomRight = {x1, y0};
    r.topRight = {x1, y1};
    r.topLeft = {x0, y1};
    return r;
}

} // namespace

TEST(DocumentCapture, ViewPointsMapToFramePixels)
{
    struct Case {
        platform::CGPoint p;
        preview::RectD render;
        float scale;
        preview::PointD expected;
    } cases[] = {
        {{100, 0}, {0, 0, 0, 0}, 0.5f, {200, 0}},             // 100 points right of the origin at half size
        {{110.9, 50}, {10.9, 20.7, 0, 0}, 1.f, {100.9, 30}},   // the origin is truncated first
        {{-5, -5}, {0, 0, 0, 0}, 2.f, {-2.5, -2.5}},
    };
    for (const auto& c : cases) {
        const preview::PointD q = viewToFramePixel(c.p, c.render, c.scale);
        EXPECT_DOUBLE_EQ(q.x, c.expected.x);
        EXPECT_DOUBLE_EQ(q.y, c.expected.y);
    }
}

TEST(DocumentCapture, DocumentsByCropModeAndMultipleCropping)
{
    DocumentCaptureState s;
    s.rectangles = {rect(0, 0, 10, 10), rect(20, 20, 40, 40), rect(50, 50, 90, 90)};
    struct Case {
        bool manual, multiple;
        bool emptyList;
        size_t count;
        double firstX;
    } cases[] = {
        {false, false, false, 1, 0}, {false, true, false, 3, 0}, {false, false, true, 0, 0},
        {true, false, false, 1, 7},  {true, true, true, 1, 7},
    };
    for (const auto& c : cases) {
        DocumentCaptureState t = s;
        t.manualCrop = c.manual;
        t.multipleCropping = c.multiple;
        if (c.emptyList)
            t.rectangles.clear();
        t.handles = {platform::CGPoint{7, 1}, {9, 1}, {9, 3}, {7, 3}};
        const auto docs = chooseDocuments(t);
        ASSERT_EQ(docs.size(), c.count);
        if (!docs.empty()) {
            EXPECT_DOUBLE_EQ(docs[0].bottomLeft.x, c.firstX);
        }
    }
    s.multipleCropping = true;
    EXPECT_DOUBLE_EQ(chooseDocuments(s)[2].topRight.x, 90); // the list's order is kept
}

TEST(DocumentCapture, TurnedFrameFollowsZoomCropAndRotation)
{
    const auto still = quarters(192, 108);
    struct Case {
        int64_t rotate;
        int w, h;
        cv::Vec3b upperLeft, lowerRight;
    } cases[] = {
        {0, 192, 108, kBlue, kRed},   {1, 108, 192, kWhite, kGreen}, {2, 192, 108, kRed, kBlue},
        {3, 108, 192, kGreen, kWhite}, {4, 192, 108, kWhite, kGreen}, {5, 192, 108, kGreen, kWhite},
        {6, 192, 108, kBlue, kRed},   {-1, 192, 108, kBlue, kRed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotate);
        const cv::Mat t = turnedFrame(still, 192, 108, 1.f, c.rotate);
        ASSERT_EQ(t.cols, c.w);
        ASSERT_EQ(t.rows, c.h);
        EXPECT_EQ(at(t, 0.1, 0.1), c.upperLeft);
        EXPECT_EQ(at(t, 0.9, 0.9), c.lowerRight);
    }
    // Zoom 2 keeps the centre: the four quarters meet in the middle of a picture of the live size.
    const cv::Mat z = turnedFrame(still, 192, 108, 2.f, 0);
    ASSERT_EQ(z.size(), cv::Size(192, 108));
    EXPECT_EQ(at(z, 0.2, 0.2), kBlue);
    EXPECT_EQ(at(z, 0.8, 0.8), kRed);
    // A still larger than the live picture is cut around its centre.
    const cv::Mat big = turnedFrame(quarters(400, 300), 200, 100, 1.f, 0);
    ASSERT_EQ(big.size(), cv::Size(200, 100));
    EXPECT_EQ(at(big, 0.1, 0.1), kBlue);
    EXPECT_EQ(at(big, 0.9, 0.9), kRed);
    EXPECT_TRUE(turnedFrame(nullptr, 192, 108, 1.f, 0).empty());
    EXPECT_TRUE(turnedFrame(still, 0, 0, 1.f, 0).empty());
}

TEST(DocumentCapture, ManualCropGivesTheMarkedRectangle)
{
    // A base picture of noise; the marked rectangle is x 100..300, y (up) 50..250.
    cv::Mat base(300, 400, CV_8UC3);
    cv::randu(base, cv::Scalar::all(0), cv::Scalar::all(256));
    cv::GaussianBlur(base, base, {5, 5}, 0);
    DocumentCorners c{{100, 50}, {300, 50}, {300, 250}, {100, 250}};
    const cv::Mat doc = straightenDocument(base, c);
    ASSERT_EQ(doc.size(), cv::Size(200, 200));
    const cv::Mat truth = base(cv::Rect(100, 300 - 250, 200, 200));
    EXPECT_LT(cv::norm(doc(cv::Rect(2, 2, 196, 196)), truth(cv::Rect(2, 2, 196, 196)), cv::NORM_L1) / (196.0 * 196 * 3), 2.0);

    // A tilted quadrilateral becomes as wide as its longer horizontal side.
    DocumentCorners tilted{{50, 40}, {350, 60}, {330, 260}, {70, 240}};
    const cv::Mat t = straightenDocument(base, tilted);
    EXPECT_EQ(t.cols, int(std::lround(std::hypot(300.0, 20.0))));
    // Corners that do not make a picture give none.
    EXPECT_TRUE(straightenDocument(base, {{5, 5}, {5, 5}, {5, 5}, {5, 5}}).empty());
}

TEST(DocumentCapture, InterpolatedFormatsScaleEachDocument)
{
    DocumentCaptureState s;
    s.swInterpolation = true;
    s.formatWidth = 3840, s.formatHeight = 2160, s.dependWidth = 1920, s.dependHeight = 1080;
    const cv::Mat doc(50, 80, CV_8UC3, cv::Scalar(1, 2, 3));
    EXPECT_EQ(finishByFormat(doc, s).size(), cv::Size(160, 100));
    s.swInterpolation = false;
    EXPECT_EQ(finishByFormat(doc, s).size(), cv::Size(80, 50));
}

TEST(DocumentOutput, RoadsByOutputFormat)
{
    TempFolder out;
    const cv::Mat doc(240, 320, CV_8UC3, cv::Scalar(200, 210, 220));
    // Recognized formats (2 to 6) are written when the page is recognized, and otherwise told
    // with nothing left behind.
    struct Case {
        const char* format;
        bool saved;
        const char* extension;
        bool recognized = false;
    } cases[] = {{"0", true, ".jpg"}, {"1", true, ".pdf"}, {"2", false, ".pdf", true}, {"3", false, ".pdf", true},
                 {"4", false, ".txt", true}, {"5", false, ".xlsx", true}, {"6", false, ".docx", true},
                 {"9", true, ".jpg"}, {"", true, ".jpg"}};
    size_t expectedFiles = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        DocumentOutputSettings s;
        s.outputFolder = out.path();
        s.outputFormat = c.format;
        s.prefix = "Doc";
        s.namedBy = "0";
        const DocumentWriteResult r = saveDocumentOutput(doc, s);
        if (c.recognized) {
            if (r.ok) {
                ++expectedFiles;
                EXPECT_EQ(r.path.extension(), c.extension);
            } else {
                EXPECT_NE(r.error.find("could not be recognized"), std::string::npos) << r.error;
            }
            EXPECT_EQ(filesIn(out.path()), expectedFiles);
            continue;
        }
        EXPECT_EQ(r.ok, c.saved) << r.error;
        if (c.saved) {
            ++expectedFiles;
            EXPECT_EQ(r.path.extension(), c.extension);
            const auto tool = runTool({"exiftool", "-s", "-s", "-s", "-FileType", r.path.string()});
            EXPECT_EQ(tool.out, std::string(c.extension) == ".pdf" ? "PDF\n" : "JPEG\n");
        }
        EXPECT_EQ(filesIn(out.path()), expectedFiles); // nothing else, nothing half
    }
}

TEST(DocumentOutput, PageNamesOfARun)
{
    TempFolder dir;
    EXPECT_EQ(pageFileName("20261218_101010", 0), "20261218_101010_00.jpg");
    EXPECT_EQ(pageFileName("20261218_101010", 100), "20261218_101010_100.jpg");
    EXPECT_EQ(freePageStem(dir.path(), "20261218_101010"), "20261218_101010");
    std::ofstream(fs::path(dir.path()) / "20261218_101010_00.jpg") << "page";
    const std::string second = freePageStem(dir.path(), "20261218_101010");
    EXPECT_EQ(second, "20261218_101010_r2");
    EXPECT_GT(pageFileName(second, 0), std::string("20261218_101010_99.jpg")); // sorts after the earlier run
}

namespace {

// The capture sequence over a Wi-Fi camera whose live picture is the given frame.
struct SequenceRig {
    TempFolder temp, out, pages;
    preview::FramePtr live;
    std::unique_ptr<StillSources> stills;
    DocumentCaptureHooks hooks;
    DocumentCaptureState state;
    DocumentOutputSettings settings;
    std::vector<std::string> told;
    int sounds = 0;

    explicit SequenceRig(preview::FramePtr frame) : live(std::move(frame))
    {
        StillPreview sp;
        sp.live = [this] { return preview::Picture::fromFrame(live); };
        stills = std::make_unique<StillSources>(sp, nullptr, nullptr);
        hooks.liveSize = [this] { return preview::SizeI{live->width(), live->height()}; };
        hooks.state = [this] { return state; };
        hooks.outputSettings = [this] { return settings; };
        hooks.temporaryFolder = [this] { return fs::path(temp.path()); };
        hooks.pageFolder = [this] { return fs::path(pages.path()); };
        hooks.tellUser = [this](const std::string& m) { told.push_back(m); };
        hooks.playCaptureSound = [this] { ++sounds; };
        settings.outputFolder = out.path();
        settings.prefix = "Doc";
        state.manualCrop = true;
        state.handles = {platform::CGPoint{20, 10}, {180, 10}, {180, 90}, {20, 90}};
    }
    DocumentCaptureResult run(bool multiPage, const std::string& stamp = "20261218_101010")
    {
        DocumentCaptureSequence seq(*stills, hooks);
        return seq.run(stamp, true, multiPage);
    }
};

} // namespace

TEST(DocumentCaptureSequence, WritesTheDocumentAndLeavesNoTemporaryFile)
{
    SequenceRig rig(quarters(200, 100));
    const DocumentCaptureResult r = rig.run(false);
    ASSERT_EQ(r.saved.size(), 1u);
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(rig.sounds, 1);
    EXPECT_EQ(filesIn(rig.temp.path()), 0u) << "the frame file and its folder are gone";
    const cv::Mat doc = cv::imread(r.saved[0].string());
    ASSERT_EQ(doc.size(), cv::Size(160, 80));
    EXPECT_EQ(readResolutionMark(bytesOf(r.saved[0])), 300u);

    // No rectangle in the automatic case: nothing written, nothing told, no sound.
    rig.state.manualCrop = false;
    const DocumentCaptureResult none = rig.run(false);
    EXPECT_EQ(none.documents, 0u);
    EXPECT_EQ(rig.sounds, 1);
    EXPECT_TRUE(rig.told.empty());

    // A recognized-document format writes its file, or says in words why it could not and
    // writes nothing.
    rig.state.manualCrop = true;
    rig.settings.outputFormat = "4";
    const DocumentCaptureResult ocr = rig.run(false);
    if (ocr.saved.empty()) {
        ASSERT_EQ(rig.told.size(), 1u);
        EXPECT_NE(rig.told[0].find("could not be recognized"), std::string::npos) << rig.told[0];
        EXPECT_EQ(filesIn(rig.out.path()), 1u);
    } else {
        EXPECT_EQ(ocr.saved[0].extension(), ".txt");
        EXPECT_EQ(filesIn(rig.out.path()), 2u);
    }
}

TEST(DocumentCaptureSequence, MultiPageRunsStorePagesWithoutOverwriting)
{
    SequenceRig rig(quarters(200, 100));
    rig.state.manualCrop = false;
    rig.state.multipleCropping = true;
    rig.state.rectangles = {rect(10, 10, 90, 90), rect(110, 10, 190, 90), rect(60, 20, 140, 80)};
    rig.settings.colorMode = "2";
    const auto first = rig.run(true);
    ASSERT_EQ(first.saved.size(), 3u);
    EXPECT_EQ(first.saved[2].filename(), "20261218_101010_02.jpg");
    const auto second = rig.run(true); // the same second
    ASSERT_EQ(second.saved.size(), 3u);
    EXPECT_EQ(second.saved[0].filename(), "20261218_101010_r2_00.jpg");
    EXPECT_EQ(filesIn(rig.pages.path()), 6u);
    EXPECT_EQ(filesIn(rig.out.path()), 0u);
    // Pages are grey at full quality when the colour mode says grey.
    EXPECT_EQ(cv::imread(first.saved[0].string(), cv::IMREAD_UNCHANGED).channels(), 1);
}

namespace {

int onFullDisk(rlim_t room, const std::function<int()>& body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{room, room};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(90);
        _exit(body());
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

} // namespace

TEST(DocumentCaptureSequence, AFullDiskIsToldAndLeavesNoHalfFile)
{
    // Noise does not compress: the document, enlarged four times by an interpolated format,
    // outgrows the room the disk has left, while the camera's frame still fits.
    auto frame = std::make_shared<preview::Frame>(200, 150);
    cv::Mat m(150, 200, CV_8UC4, frame->data(), frame->stride());
    cv::randu(m, cv::Scalar::all(0), cv::Scalar::all(256));
    // The room lies between the frame's JPEG and the document's.
    cv::Mat bgr, big;
    cv::cvtColor(m, bgr, cv::COLOR_BGRA2BGR);
    cv::resize(bgr, big, {}, 4, 4, cv::INTER_LINEAR);
    std::vector<uint8_t> stillJpeg, docJpeg;
    cv::imencode(".jpg", bgr, stillJpeg, {cv::IMWRITE_JPEG_QUALITY, 100});
    cv::imencode(".jpg", big, docJpeg, {cv::IMWRITE_JPEG_QUALITY, 95});
    ASSERT_GT(docJpeg.size(), stillJpeg.size() * 3 / 2);
    const rlim_t room = (stillJpeg.size() + docJpeg.size()) / 2;
    for (const char* format : {"0", "1"}) {
        SCOPED_TRACE(format);
        SequenceRig rig(frame);
        rig.state.handles = {platform::CGPoint{0, 0}, {200, 0}, {200, 150}, {0, 150}};
        rig.state.swInterpolation = true;
        rig.state.formatWidth = 3840, rig.state.formatHeight = 2160, rig.state.dependWidth = 960, rig.state.dependHeight = 540;
        rig.settings.outputFormat = format;
        rig.settings.quality = "2";
        rig.settings.pdfImage = "2"; // both at quality 95
        const fs::path earlier = fs::path(rig.out.path()) / "Doc0000.jpg";
        std::ofstream(earlier) << "an earlier file";
        const int rc = onFullDisk(room, [&] {
            const DocumentCaptureResult r = rig.run(false);
            if (!r.saved.empty())
                return 1;
            if (rig.told.size() != 1 || rig.told[0].find("could not") == std::string::npos)
                return 2;
            if (rig.sounds != 0)
                return 3;
            return 0;
        });
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(filesIn(rig.out.path()), 1u) << "only the earlier file, no half document";
        std::ifstream in(earlier);
        std::string text;
        std::getline(in, text);
        EXPECT_EQ(text, "an earlier file");
        EXPECT_EQ(filesIn(rig.temp.path()), 0u);
    }
}

TEST(MultiPageSave, OnePdfOrNothingLost)
{
    TempFolder pagesDir, out;
    std::vector<fs::path> pages;
    for (int i = 0; i < 3; ++i) {
        const fs::path p = fs::path(pagesDir.path()) / ("20261218_101010_0" + std::to_string(i) + ".jpg");
        ASSERT_TRUE(saveDocumentJpeg(cv::Mat(200 + 40 * i, 150, CV_8UC3, cv::Scalar(200, 200, 200)), p, 0, 100).ok);
        pages.push_back(p);
    }
    MultiPageSaveSettings s;
    s.outputFolder = out.path();
    s.prefix = "Scan";

    struct Case {
        const char* what;
        std::function<void(MultiPageSaveSettings&, std::vector<fs::path>&)> change;
        bool ok;
    } cases[] = {
        {"the output folder is gone", [](auto& t, auto&) { t.outputFolder = "/nonexistent/output"; }, false},
        {"the recognised PDF, through the engine and its built resources", [](auto& t, auto&) { t.outputFormat = "1"; }, true},
        {"a page cannot be read", [&](auto&, auto& p) { p.push_back(fs::path(pagesDir.path()) / "missing.jpg"); }, false},
        {"the picture PDF", [](auto&, auto&) {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MultiPageSaveSettings t = s;
        std::vector<fs::path> p = pages;
        c.change(t, p);
        const MultiPageSaveResult r = saveMultiPageScan(p, t);
        EXPECT_EQ(r.ok, c.ok) << r.error;
        EXPECT_EQ(r.error.empty(), c.ok);
        for (const auto& page : pages)
            EXPECT_TRUE(fs::exists(page)) << "pages are kept";
        if (r.ok) {
            EXPECT_EQ(runTool({"qpdf", "--check", r.path.string()}).exitCode, 0);
            EXPECT_NE(runTool({"pdfinfo", r.path.string()}).out.find("Pages:           3\n"), std::string::npos);
            // The page files are left marked 72 dpi.
            EXPECT_EQ(readResolutionMark(bytesOf(pages[0])), 72u);
        }
    }
    EXPECT_EQ(filesIn(out.path()), 2u);

    // Deleting the pages after a saved PDF.
    s.deleteAfterSaving = "1";
    const MultiPageSaveResult r = saveMultiPageScan(pages, s);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.pagesDeleted);
    EXPECT_EQ(filesIn(pagesDir.path()), 0u);
    EXPECT_EQ(filesIn(out.path()), 3u);
}
