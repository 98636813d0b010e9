// Document capture end to end: the simulated Wi-Fi camera shows a printed page on a desk, the
// window finds the page in the live picture, and the user's Capture writes a straightened page
// whose corners lie within 1 % of the page's diagonal from the truth, marked 300 dpi, in every
// colour mode. The straightened page is matched to the page camsim printed.
#include "../../devices/tests/DeviceLinkTestSupport.h"
#include "../../platform/tests/CamsimProcess.h"
#include "character_error_rate.h"
#include "core/GlobalVar.h"
#include "core/VisualizerHooks.h"
#include "core/WorkingFolders.h"
#include "core/tests/core_test_support.h"
#include "devices/DeviceConfig.h"
#include "document_scene.h"
#include "platform/tests/TestApplication.h"
#include "platform/tests/WidgetChecks.h"
#include "visualizer/DeviceHooks.h"
#include "visualizer/PreviewHooks.h"
#include "visualizer/VisualizerCapture.h"
#include "visualizer/VisualizerWindow.h"

#include "tool_run.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>

#include <algorithm>
#include <sstream>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

namespace fs = std::filesystem;
using namespace visualizer;

namespace
{

bool pumpFor(int milliseconds, const std::function<bool()>& done)
{
    return platform::processEventsUntil(done, std::chrono::milliseconds(milliseconds));
}

struct HooksGuard {
    VisualizerHooks saved = VisualizerHooks::shared();
    ~HooksGuard() { VisualizerHooks::shared() = saved; }
};

// Largest distance of the capture's corners from the page's, as a share of the page diagonal:
// the capture is aligned to the printed page by an intensity-based homography, which maps the
// capture's corners into the page.
double cornerError(const cv::Mat& capture, const cv::Mat& page)
{
    cv::Mat a, b;
    if (capture.channels() == 3)
        cv::cvtColor(capture, a, cv::COLOR_BGR2GRAY);
    else
        a = capture.clone();
    cv::cvtColor(page, b, cv::COLOR_BGR2GRAY);
    // Both at one working size; the page's corners are then the picture's corners.
    const cv::Size work(400, int(400.0 * page.rows / page.cols));
    cv::resize(a, a, work, 0, 0, cv::INTER_AREA);
    cv::resize(b, b, work, 0, 0, cv::INTER_AREA);
    cv::GaussianBlur(a, a, { 5, 5 }, 0);
    cv::GaussianBlur(b, b, { 5, 5 }, 0);
    a.convertTo(a, CV_32F);
    b.convertTo(b, CV_32F);
    cv::Mat warp = cv::Mat::eye(3, 3, CV_32F);
    cv::findTransformECC(b, a, warp, cv::MOTION_HOMOGRAPHY,
        cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 200, 1e-6), cv::noArray(), 5);
    // warp takes page points to capture points; the capture's corners go back into the page.
    const cv::Mat inv = warp.inv();
    const std::vector<cv::Point2f> corners
        = { { 0, 0 }, { float(work.width), 0 }, { float(work.width), float(work.height) }, { 0, float(work.height) } };
    std::vector<cv::Point2f> mapped;
    cv::perspectiveTransform(corners, mapped, inv);
    double worst = 0;
    for (size_t i = 0; i < 4; ++i)
        worst = std::max(worst, double(cv::norm(mapped[i] - corners[i])));
    return worst / std::hypot(work.width, work.height);
}

void clickButton(VisualizerWindow& w, const char* name)
{
    auto* b = qobject_cast<QAbstractButton*>(w.outlet(name));
    ASSERT_NE(b, nullptr) << name;
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(pumpFor(3000, [&] {
        for (const char* panel : { "View_BSide_Expand", "View_RSide", "View_LSide" })
            if (w.capture().panelSlide().sliding(w.outlet(panel)))
                return false;
        return true;
    }));
    ASSERT_TRUE(widget_checks::userClick(b)) << name << " is covered";
}

// The window shown with the camera's live picture, Document Crop chosen from the functions as the
// user does, and the page found in the picture: its Capture button.
void openDocumentCrop(VisualizerWindow& window, QAbstractButton*& capture)
{
    auto& gv = GlobalVar::sharedInstance();
    window.resize(1100, 760);
    window.show();
    window.controller().viewDidLoad();
    auto* view = qobject_cast<QLabel*>(window.outlet("ImageView_RenderPreview_Visualizer"));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(pumpFor(60000, [&] { return !view->pixmap().isNull(); })) << "no live picture";

    // The user opens the functions and chooses Document Crop.
    clickButton(window, "Button_BSideExpand");
    clickButton(window, "Button_FuncExpand_DocumentCrop");
    capture = qobject_cast<QAbstractButton*>(window.outlet("Button_DocumentCrop_Capture"));
    ASSERT_NE(capture, nullptr);
    ASSERT_TRUE(pumpFor(30000, [&] {
        return capture->isEnabled() && !gv.arrayVNRectangleObservation_withPrevOffset().empty();
    })) << "the page was not found in the live picture";
}

// The user's Capture of the page found, in colour, saved as the searchable PDF of an English page:
// one file, its path. A picture of the window goes to screenshots/ as `screenshot`.
void captureSearchablePdf(VisualizerWindow& window, const std::string& screenshot, fs::path& pdf)
{
    auto& gv = GlobalVar::sharedInstance();
    gv.setStrSettings_Document_ColorMode_Current("0");
    gv.setStrSettings_Document_OutputFormat_Current("2");
    gv.setStrSettings_Document_OCRLanguage_Current("27");
    clickButton(window, "Button_DocumentCrop_Capture");
    // Recognition of a 4K capture under the sanitizers on a machine running every other test at
    // once can take minutes.
    ASSERT_TRUE(window.capture().waitForDocumentCapture(std::chrono::seconds(300)));
    pumpFor(300, [] { return false; });
    const DocumentCaptureResult r = window.capture().lastDocumentCapture();
    widget_checks::saveScreenshot(&window, std::string(SCREENSHOT_DIR) + "/" + screenshot);
    ASSERT_EQ(r.saved.size(), 1u) << (r.errors.empty() ? std::string() : r.errors[0]);
    pdf = r.saved[0];
}

} // namespace

TEST(DocumentWindow, CapturesTheSimulatedPageInEveryColourMode)
{
    platform::testApplication();
    HooksGuard hooksGuard;
    TempHome home;
    generateWorkingPaths();
    setupSettingsDocument(SOLVIK_SETTINGS_PLIST);
    auto& gv = GlobalVar::sharedInstance();
    ASSERT_TRUE(gv.updatePlistSettings({ "App", "StartConnectionType", "Current" }, platform::PValue("2")));
    ASSERT_TRUE(gv.updatePlistSettings({ "App", "Visualizer", "Resolution" }, platform::PValue("1280 x 720")));
    capture_test::TempFolder out;
    gv.setStringOfPath_Output(out.path());

    CamsimProcess camsim({ "--size=1280x720", "--fps=10", "--no-audio", "--pattern=document", "--name", "Page Cam" });
    ASSERT_TRUE(camsim.ok()) << camsim.ready();
    DeviceLinkConfigGuard guard;
    devices::setDeviceLinkConfig(loopbackConfig(camsim));
    const camsim::DocumentScene truth = camsim::renderDocumentScene(1280, 720);

    installDeviceHooks(VisualizerHooks::shared());
    installPreviewHooks(VisualizerHooks::shared());
    {
        VisualizerWindow window;
        QAbstractButton* capture = nullptr;
        ASSERT_NO_FATAL_FAILURE(openDocumentCrop(window, capture));
        widget_checks::saveScreenshot(&window, std::string(SCREENSHOT_DIR) + "/document_crop_found.png");

        for (int mode = 0; mode <= 4; ++mode) {
            SCOPED_TRACE("colour mode " + std::to_string(mode));
            gv.setStrSettings_Document_ColorMode_Current(std::to_string(mode));
            gv.setStrSettings_Document_OutputFormat_Current("0");
            gv.setStrSettings_Document_Quality_Current("2");
            ASSERT_TRUE(pumpFor(30000, [&] { return capture->isEnabled(); }));
            clickButton(window, "Button_DocumentCrop_Capture");
            ASSERT_TRUE(window.capture().waitForDocumentCapture(std::chrono::seconds(60)));
            const DocumentCaptureResult r = window.capture().lastDocumentCapture();
            ASSERT_EQ(r.saved.size(), 1u) << (r.errors.empty() ? "" : r.errors[0]);
            const fs::path file = r.saved[0];
            const auto tool = capture_test::runTool(
                { "exiftool", "-s", "-s", "-s", "-XResolution", "-YResolution", "-ResolutionUnit", file.string() });
            EXPECT_EQ(tool.out, "300\n300\ninches\n");
            const cv::Mat picture = cv::imread(file.string(), cv::IMREAD_UNCHANGED);
            ASSERT_FALSE(picture.empty());
            const double error = cornerError(picture, truth.page);
            EXPECT_LT(error, 0.01) << file;
            std::cout << "colour mode " << mode << ": " << picture.cols << " x " << picture.rows << ", corners within "
                      << error * 100 << " % of the diagonal\n";
        }
    
    // Multi-page scan: three pages, then the mode goes off and the dialog saves one PDF.
    const std::string pageFolder = gv.stringOfPath_SharedPublicDocMulti();
    gv.setStrSettings_Document_ColorMode_Current("0");
    clickButton(window, "Button_DocMultiPageScanMode");
    EXPECT_FALSE(window.isHidden("View_DocRSide_MultiPageScan"));
    for (int page = 0; page < 3; ++page) {
        ASSERT_TRUE(pumpFor(30000, [&] { return capture->isEnabled(); }));
        clickButton(window, "Button_DocumentCrop_Capture");
        ASSERT_TRUE(window.capture().waitForDocumentCapture(std::chrono::seconds(60)));
        ASSERT_EQ(window.capture().lastDocumentCapture().saved.size(), 1u);
    }
    pumpFor(500, [] { return false; });
    EXPECT_EQ(window.capture().pageList()->table()->count(), 3);
    widget_checks::saveScreenshot(&window, std::string(SCREENSHOT_DIR) + "/document_multipage_pages.png");
    std::vector<cv::Size> sizes;
    for (const auto& f : fs::directory_iterator(pageFolder))
        sizes.push_back(cv::imread(f.path().string()).size());
    ASSERT_EQ(sizes.size(), 3u);

    gv.setStrSettings_Document_Multipage_OutputFormat_Current("0");
    gv.setStrSettings_Document_Multipage_DeleteImagesAfterSaving_Current("0");
    clickButton(window, "Button_DocMultiPageScanMode");
    QWidget* dialog = nullptr;
    ASSERT_TRUE(pumpFor(5000, [&] {
        dialog = window.findChild<QWidget*>("DocMultiPageSaveDialog");
        return dialog && dialog->isVisible();
    }));
    EXPECT_TRUE(gv.isDocMultiPageScanSaving());
    widget_checks::saveScreenshot(dialog, std::string(SCREENSHOT_DIR) + "/document_multipage_save_dialog.png");
    auto* save = dialog->findChild<QAbstractButton*>("Button_Save");
    if (!save)
        for (auto* b : dialog->findChildren<QAbstractButton*>())
            if (b->text().contains("Save"))
                save = b;
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(widget_checks::userClick(save));
    ASSERT_TRUE(pumpFor(60000, [&] { return !gv.isDocMultiPageScanSaving(); }));
    const MultiPageSaveResult saved = window.capture().lastMultiPageSave();
    ASSERT_TRUE(saved.ok) << saved.error;
    EXPECT_EQ(capture_test::runTool({"qpdf", "--check", saved.path.string()}).exitCode, 0);
    EXPECT_NE(capture_test::runTool({"pdfinfo", saved.path.string()}).out.find("Pages:           3\n"), std::string::npos);
    std::istringstream list(capture_test::runTool({"pdfimages", "-list", saved.path.string()}).out);
    std::string line;
    std::getline(list, line);
    std::getline(list, line);
    size_t images = 0;
    while (std::getline(list, line)) {
        std::istringstream f(line);
        int pageNo, num, w, h;
        std::string type, colour, comp, bpc, enc;
        f >> pageNo >> num >> type >> w >> h >> colour >> comp >> bpc >> enc;
        ASSERT_LT(images, sizes.size());
        EXPECT_EQ(cv::Size(w, h), sizes[images]);
        EXPECT_EQ(enc, "jpeg");
        ++images;
    }
    EXPECT_EQ(images, 3u);
    EXPECT_TRUE(capture->isEnabled() || !window.isHidden("Button_DocumentCrop_Capture"));
    EXPECT_EQ(std::distance(fs::directory_iterator(pageFolder), fs::directory_iterator()), 3) << "pages are kept";
    window.close();
    }
    joinDeviceSearch();
    resetShellState();
}

namespace {

using ocrtest::characterErrorRate;

QWidget* visibleMessage(QWidget& window)
{
    for (auto* box : window.findChildren<QMessageBox*>())
        if (box->isVisible())
            return box;
    return nullptr;
}

} // namespace

// The recognized road from the window: Capture with the searchable-PDF format writes a PDF whose
// text is the page's, and a multi-page scan saved as a searchable PDF shows its saving panel and
// holds the page's text on each of its pages. The camera sends 4K, as document cameras do: the
// print of a page seen whole is legible there.
TEST(DocumentWindow, SearchablePdfFromTheSimulatedPage)
{
    platform::testApplication();
    HooksGuard hooksGuard;
    TempHome home;
    generateWorkingPaths();
    setupSettingsDocument(SOLVIK_SETTINGS_PLIST);
    auto& gv = GlobalVar::sharedInstance();
    // A broken or smeared frame reads at 40 % and worse; the page's text is wanted under 2 %.
    constexpr double kLegible = 0.10, kRead = 0.02;
    double worst = 0;
    ASSERT_TRUE(gv.updatePlistSettings({ "App", "StartConnectionType", "Current" }, platform::PValue("2")));
    ASSERT_TRUE(gv.updatePlistSettings({ "App", "Visualizer", "Resolution" }, platform::PValue("3840 x 2160")));
    capture_test::TempFolder out;
    gv.setStringOfPath_Output(out.path());

    CamsimProcess camsim({ "--size=3840x2160", "--fps=5", "--no-audio", "--pattern=document", "--name", "Page Cam" });
    ASSERT_TRUE(camsim.ok()) << camsim.ready();
    DeviceLinkConfigGuard guard;
    devices::setDeviceLinkConfig(loopbackConfig(camsim));

    installDeviceHooks(VisualizerHooks::shared());
    installPreviewHooks(VisualizerHooks::shared());
    {
        VisualizerWindow window;
        QAbstractButton* capture = nullptr;
        ASSERT_NO_FATAL_FAILURE(openDocumentCrop(window, capture));

        fs::path pdf;
        ASSERT_NO_FATAL_FAILURE(captureSearchablePdf(window, "document_ocr_capture.png", pdf));
        EXPECT_EQ(pdf.extension(), ".pdf");
        EXPECT_EQ(capture_test::runTool({ "qpdf", "--check", pdf.string() }).exitCode, 0);
        const std::string text = capture_test::runTool({ "pdftotext", "-q", pdf.string(), "-" }).out;
        const double cer = characterErrorRate(camsim::documentSceneText(), text);
        std::cout << "searchable PDF from the window: character error rate " << cer * 100 << " %\n";
        EXPECT_LE(cer, kLegible) << text;
        worst = std::max(worst, cer);

        // Three pages saved as one searchable PDF through the saving panel.
        clickButton(window, "Button_DocMultiPageScanMode");
        for (int page = 0; page < 3; ++page) {
            ASSERT_TRUE(pumpFor(30000, [&] { return capture->isEnabled(); }));
            clickButton(window, "Button_DocumentCrop_Capture");
            ASSERT_TRUE(window.capture().waitForDocumentCapture(std::chrono::seconds(180)));
            ASSERT_EQ(window.capture().lastDocumentCapture().saved.size(), 1u);
        }
        gv.setStrSettings_Document_Multipage_OutputFormat_Current("1");
        gv.setStrSettings_Document_Multipage_DeleteImagesAfterSaving_Current("0");
        clickButton(window, "Button_DocMultiPageScanMode");
        QWidget* dialog = nullptr;
        ASSERT_TRUE(pumpFor(5000, [&] {
            dialog = window.findChild<QWidget*>("DocMultiPageSaveDialog");
            return dialog && dialog->isVisible();
        }));
        QAbstractButton* save = dialog->findChild<QAbstractButton*>("Button_Save");
        if (!save)
            for (auto* b : dialog->findChildren<QAbstractButton*>())
                if (b->text().contains("Save"))
                    save = b;
        ASSERT_NE(save, nullptr);
        ASSERT_TRUE(widget_checks::userClick(save));
        bool panelSeen = false;
        ASSERT_TRUE(pumpFor(400000, [&] {
            QWidget* panel = window.findChild<QWidget*>("View_DocMultiPageSaving");
            if (panel && panel->isVisible() && !panelSeen) {
                panelSeen = true;
                widget_checks::saveScreenshot(&window, std::string(SCREENSHOT_DIR) + "/document_ocr_saving_panel.png");
            }
            return !gv.isDocMultiPageScanSaving();
        }));
        // The saving panel: four bars sized by the export threads' shares (three pages: 1, 1, 1, 0).
        QWidget* panel = window.findChild<QWidget*>("View_DocMultiPageSaving");
        ASSERT_NE(panel, nullptr) << "the saving panel was never shown";
        for (int k = 1; k <= 4; ++k) {
            auto* bar = panel->findChild<QProgressBar*>(QString("ProgressIndicator_DocMultiPageSaving0%1").arg(k));
            ASSERT_NE(bar, nullptr) << k;
            EXPECT_EQ(bar->maximum(), 1) << k;
        }
        EXPECT_NE(panel->findChild<QAbstractButton*>("Button_DocMultiPageSaving_Cancel"), nullptr);
        if (!panelSeen)
            widget_checks::saveScreenshot(panel, std::string(SCREENSHOT_DIR) + "/document_ocr_saving_panel.png");
        EXPECT_FALSE(panel->isVisible()) << "the panel goes when the save ends";
        const MultiPageSaveResult saved = window.capture().lastMultiPageSave();
        widget_checks::saveScreenshot(&window, std::string(SCREENSHOT_DIR) + "/document_ocr_multipage_done.png");
        ASSERT_TRUE(saved.ok) << saved.error;
        EXPECT_EQ(capture_test::runTool({ "qpdf", "--check", saved.path.string() }).exitCode, 0);
        EXPECT_NE(capture_test::runTool({ "pdfinfo", saved.path.string() }).out.find("Pages:           3\n"), std::string::npos);
        for (int page = 1; page <= 3; ++page) {
            const std::string n = std::to_string(page);
            const std::string text = capture_test::runTool({ "pdftotext", "-q", "-f", n, "-l", n, saved.path.string(), "-" }).out;
            const double cer = characterErrorRate(camsim::documentSceneText(), text);
            std::cout << "page " << n << " of the saved scan: character error rate " << cer * 100 << " %\n";
            EXPECT_LE(cer, kLegible) << n << ": " << text;
            worst = std::max(worst, cer);
        }
        if (auto* box = visibleMessage(window))
            box->close();
        window.close();
    }
    joinDeviceSearch();
    resetShellState();
    // The straightened page is a little larger than the captured scene's own road makes it: its
    // small letters, about 14 rows high, are read at double size and against the small-print
    // templates of the dictionary.
    EXPECT_LE(worst, kRead);
}

// The searchable PDF of one capture from the window at the camera sizes users have: the PDF's
// text (pdftotext) against the page's, and Tesseract on the very picture the PDF holds (pdfimages)
// beside it. At 720p and 1080p the straightened page is well under 100 pixels an inch.
// Each size in a process of its own, as every window test runs.
namespace {

struct CameraSize {
    int width, height;
    double limit;
};

void searchablePdfAt(const CameraSize& c)
{
    {
        const std::string size = std::to_string(c.width) + " x " + std::to_string(c.height);
        SCOPED_TRACE(size);
        platform::testApplication();
        HooksGuard hooksGuard;
        TempHome home;
        generateWorkingPaths();
        setupSettingsDocument(SOLVIK_SETTINGS_PLIST);
        auto& gv = GlobalVar::sharedInstance();
        ASSERT_TRUE(gv.updatePlistSettings({ "App", "StartConnectionType", "Current" }, platform::PValue("2")));
        ASSERT_TRUE(gv.updatePlistSettings({ "App", "Visualizer", "Resolution" }, platform::PValue(size)));
        capture_test::TempFolder out;
        gv.setStringOfPath_Output(out.path());
        CamsimProcess camsim({ "--size=" + std::to_string(c.width) + "x" + std::to_string(c.height), "--fps=10", "--no-audio",
            "--pattern=document", "--name", "Page Cam" });
        ASSERT_TRUE(camsim.ok()) << camsim.ready();
        DeviceLinkConfigGuard guard;
        devices::setDeviceLinkConfig(loopbackConfig(camsim));
        installDeviceHooks(VisualizerHooks::shared());
        installPreviewHooks(VisualizerHooks::shared());
        {
            VisualizerWindow window;
            QAbstractButton* capture = nullptr;
            ASSERT_NO_FATAL_FAILURE(openDocumentCrop(window, capture));
            fs::path pdf;
            ASSERT_NO_FATAL_FAILURE(
                captureSearchablePdf(window, "document_ocr_capture_" + std::to_string(c.width) + ".png", pdf));
            EXPECT_EQ(capture_test::runTool({ "qpdf", "--check", pdf.string() }).exitCode, 0);
            const std::string text = capture_test::runTool({ "pdftotext", "-q", pdf.string(), "-" }).out;
            const double cer = characterErrorRate(camsim::documentSceneText(), text);
            // The straightened capture the PDF holds, read by Tesseract.
            const fs::path stem = fs::path(out.path()) / "held";
            EXPECT_EQ(capture_test::runTool({ "pdfimages", "-png", "-f", "1", "-l", "1", pdf.string(), stem.string() }).exitCode, 0);
            const fs::path held = stem.string() + "-000.png";
            const std::string tess = capture_test::runTool({ "tesseract", held.string(), "-", "--psm", "3", "-l", "eng" }).out;
            const double tessCer = characterErrorRate(camsim::documentSceneText(), tess);
            const cv::Mat picture = cv::imread(held.string());
            std::cout << size << ": straightened " << picture.cols << " x " << picture.rows << ", searchable PDF's text "
                      << cer * 100 << " %, Tesseract on the same picture " << tessCer * 100 << " %\n";
            EXPECT_LE(cer, c.limit) << text;
            // An English page's text holds no Greek or Cyrillic letter, however its words were read.
            const QString read = QString::fromStdString(text);
            EXPECT_FALSE(std::any_of(read.begin(), read.end(), [](QChar ch) {
                return ch.script() == QChar::Script_Greek || ch.script() == QChar::Script_Cyrillic;
            })) << text;
            if (auto* box = visibleMessage(window))
                box->close();
            window.close();
        }
        joinDeviceSearch();
        resetShellState();
    }
}

} // namespace

// Measured here: 5.5, 0.5 and 0 % (Tesseract on the same pictures: 5.5, 2.0 and 0.3 %); 6.5 % at
// 720p with the doubtful lines past the re-reading's depth left as the classic engine read them;
// 11.9 and 1.0 % while the re-reading's line images held the neighbouring lines' ink in their
// paper, read the cut page rather than its soft grey and searched the lexicons as on a scan.
// Earlier: 14.2, 1.9 and 0 %; with the camera's line images cut tight to their words and lines of
// marks kept over letters, 16.1 and 3.1 %; 17 % at 720p while the re-reading wrote Cyrillic
// look-alikes in English words ("орреог"); read as scans, the classic reading's fragments kept over
// the recurrent re-reading: 51, 10 and 0 %; with the page straightened at its corners' own span:
// 84, 38 and 0 % (Tesseract 66, 15 and 0.3 %).
TEST(DocumentWindow, SearchablePdfAt1280x720) { searchablePdfAt({ 1280, 720, 0.08 }); }
TEST(DocumentWindow, SearchablePdfAt1920x1080) { searchablePdfAt({ 1920, 1080, 0.025 }); }
TEST(DocumentWindow, SearchablePdfAt3840x2160) { searchablePdfAt({ 3840, 2160, 0.02 }); }
