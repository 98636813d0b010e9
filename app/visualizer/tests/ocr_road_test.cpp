// The OCR road of the program: the language rows and their codes, the locale match of Auto,
// the rows' collation order, the pipeline's temporary files, the export threads' share of the
// pages, and whole roads over camsim's document scene (searchable PDF, Word, Excel, text, a
// three-page scan, pages upside down and on their side, and four export threads against one),
// judged by qpdf, poppler's tools, python3-docx and python3-openpyxl.
#include "character_error_rate.h"
#include "document_scene.h"
#include "ocr_pages.h"
#include "real_full_disk.h"
#include "settings/CollatedRows.h"
#include "tool_run.h"
#include "visualizer/DocumentCapture.h"
#include "visualizer/DocumentOcr.h"
#include "visualizer/OcrLanguage.h"
#include "visualizer/OcrPipeline.h"
#include "visualizer/PictureRotation.h"
#include "visualizer/ResolutionMarks.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace visualizer;
using capture_test::runTool;
using capture_test::TempFolder;

namespace {

using ocrtest::characterErrorRate;
using ocrtest::folded;

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t filesIn(const fs::path& folder)
{
    std::error_code ec;
    return size_t(std::distance(fs::directory_iterator(folder, ec), fs::directory_iterator()));
}

class TmpdirGuard {
public:
    explicit TmpdirGuard(const char* value)
    {
        if (const char* old = std::getenv("TMPDIR"))
            saved_ = old, had_ = true;
        if (value)
            ::setenv("TMPDIR", value, 1);
        else
            ::unsetenv("TMPDIR");
    }
    ~TmpdirGuard()
    {
        if (had_)
            ::setenv("TMPDIR", saved_.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

private:
    std::string saved_;
    bool had_ = false;
};

} // namespace

TEST(OcrLanguage, RowsGiveTheirCodes)
{
    struct Case {
        int32_t index;
        std::string locale;
        std::array<int32_t, 2> codes; // the second only when the count is 2
        uint32_t count;
        int32_t stateIndex;
        const char* lastLog;
    };
    const std::vector<Case> cases = {
        {0, "zh-Hant-TW", {50, 0}, 2, 0, "< TC+EN >"},
        {0, "zh-Hans-CN", {49, 0}, 2, 0, "< SC+EN >"},
        {0, "en-DE", {1, 0}, 1, 0, "< DE >"}, // the region matches
        {0, "fr-CA", {2, 0}, 1, 0, "< FR >"},
        {0, "nl-BE", {9, 0}, 1, 0, "< NL >"},
        {0, "ja-JP", {47, 0}, 1, 0, "< JP >"},
        {0, "it-CH", {4, 0}, 1, 0, "< IT >"},
        {0, "en-US", {0, 0}, 1, 0, "< EN >"},
        {39, "fr-FR", {1, 0}, 1, 39, ""}, // only Auto reads the locale
        {27, "", {0, 0}, 1, 27, ""},
        {128, "", {0, 0}, 1, 27, ""},
        {-1, "", {0, 0}, 1, 27, ""},
        {98, "", {49, 0}, 1, 98, ""},
        {113, "", {50, 0}, 1, 113, ""},
        {126, "", {49, 0}, 2, 126, ""},
        {127, "", {50, 0}, 2, 127, ""},
        {1, "", {118, 0}, 1, 1, ""},
        {125, "", {117, 0}, 1, 125, ""},
        {40, "", {14, 0}, 1, 40, ""}, // Greek: the kit's Greek, read with greek.ocr
        {93, "", {77, 0}, 1, 93, ""}, // Russian: the kit's Russian, read with cyrillic.ocr
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + " " + c.locale);
        OcrLanguageState s;
        std::vector<std::string> log;
        getLanguage_to_QUNELanguage(s, c.index, c.locale, [&](const std::string& l) { log.push_back(l); });
        EXPECT_EQ(s.ocrLanguages[0], c.codes[0]);
        EXPECT_EQ(s.ocrLanguageCount, c.count);
        if (c.count == 2) {
            EXPECT_EQ(s.ocrLanguages[1], c.codes[1]);
        }
        EXPECT_EQ(s.ocrLanguageIndex, c.stateIndex);
        if (*c.lastLog) {
            ASSERT_EQ(log.size(), 3u);
            EXPECT_EQ(log[0], "< Only for OCR Language Auto >");
            EXPECT_EQ(log[1], "< collatorIdentifier:" + c.locale + " >");
            EXPECT_EQ(log[2], c.lastLog);
        } else {
            EXPECT_TRUE(log.empty());
        }
    }
    // A one-code row keeps the second slot as it was.
    OcrLanguageState s;
    getLanguage_to_QUNELanguage(s, 126, "");
    getLanguage_to_QUNELanguage(s, 39, "");
    EXPECT_EQ(s.ocrLanguages[1], 0);
    EXPECT_EQ(s.ocrLanguageCount, 1u);
}

TEST(OcrLanguage, RowsAreShownInTheLocalesCollationWithAutoFirst) // the settings pop-up's order
{
    const std::vector<std::string> names = {"Auto", "Zulu", "Ägyptisch", "Arabisch", "Öl", "Oromo"};
    auto shown = [&](const std::string& locale) {
        std::vector<std::string> out;
        for (int i : settings::collatedRowOrder(names, 1, locale))
            out.push_back(names[size_t(i)]);
        return out;
    };
    EXPECT_EQ(shown("de_DE"), (std::vector<std::string>{"Auto", "Ägyptisch", "Arabisch", "Öl", "Oromo", "Zulu"}));
    EXPECT_EQ(shown("sv_SE"), (std::vector<std::string>{"Auto", "Arabisch", "Oromo", "Zulu", "Ägyptisch", "Öl"}));
}

TEST(OcrPipeline, TemporaryFilesAreUniqueAndRemoved)
{
    TempFolder dir;
    std::FILE* err = std::tmpfile();
    OcrPipeline p(stdout, err);
    std::array<char, kOcrPathBuffer> a{}, b{};
    {
        TmpdirGuard tmpdir(dir.path().c_str());
        ASSERT_TRUE(p.OcrMakeTempFile(a));
        ASSERT_TRUE(p.OcrMakeTempFile(b));
    }
    const std::string first = a.data(), second = b.data();
    EXPECT_EQ(first.rfind(dir.path() + "/qune_temp_", 0), 0u) << first;
    EXPECT_EQ(first.size(), dir.path().size() + 17);
    EXPECT_NE(first, second);
    EXPECT_TRUE(fs::is_regular_file(first));
    EXPECT_EQ(fs::file_size(first), 0u);
    {
        TmpdirGuard unset(nullptr);
        std::array<char, kOcrPathBuffer> c{};
        ASSERT_TRUE(p.OcrMakeTempFile(c));
        EXPECT_EQ(std::string(c.data()).rfind("/tmp/qune_temp_", 0), 0u);
    }
    // A folder that is not there: the buffer keeps what it held and the error is told.
    {
        TmpdirGuard missing((dir.path() + "/none").c_str());
        std::array<char, kOcrPathBuffer> kept = a;
        EXPECT_FALSE(p.OcrMakeTempFile(kept));
        EXPECT_EQ(std::string(kept.data()), first);
    }
    std::rewind(err);
    char told[64] = {};
    std::fread(told, 1, sizeof told - 1, err);
    EXPECT_STREQ(told, "ERROR - Cannot create temporary file");
    std::fclose(err);
    p.removeTemporaryFiles();
    EXPECT_EQ(filesIn(dir.path()), 0u);
}

TEST(OcrPipeline, ReleaseWithoutSetUpLeavesTheKitAlone)
{
    OcrPipeline p;
    Qune::CQUNE held = Qune::CQUNE::Create();
    p.OcrPipelineRelease();
    EXPECT_TRUE(Qune::CQUNESetup::IsLoaded());
    EXPECT_FALSE(p.state().ocrReady);
}

TEST(OcrPipeline, SevenPagesAreDealtToFourThreads)
{
    const auto lists = dealPages(7);
    EXPECT_EQ(lists[0], (std::vector<size_t>{0, 4}));
    EXPECT_EQ(lists[1], (std::vector<size_t>{1, 5}));
    EXPECT_EQ(lists[2], (std::vector<size_t>{2, 6}));
    EXPECT_EQ(lists[3], (std::vector<size_t>{3}));
    const auto one = dealPages(1);
    EXPECT_EQ(one[0].size(), 1u);
    EXPECT_TRUE(one[1].empty() && one[2].empty() && one[3].empty());
}

namespace {

// The page of camsim's document scene as a capture straightens it, from a 4K camera picture.
cv::Mat capturedScenePage()
{
    const camsim::DocumentScene scene = camsim::renderDocumentScene(3840, 2160);
    const auto& c = scene.corners;
    DocumentCorners corners;
    const double h = scene.picture.rows;
    auto up = [&](cv::Point2f p) { return preview::PointD{p.x, h - p.y}; }; // frame pixels count from the bottom
    corners.topLeft = up(c[0]), corners.topRight = up(c[1]), corners.bottomRight = up(c[2]), corners.bottomLeft = up(c[3]);
    return straightenDocument(scene.picture, corners);
}

// The same page straightened from the same picture into a rectangle `enlarge` times the corners'
// span, as a capture whose corners were found a little outside the page's own makes it.
cv::Mat capturedScenePage(double enlarge)
{
    const camsim::DocumentScene scene = camsim::renderDocumentScene(3840, 2160);
    const auto& c = scene.corners;
    const double w = enlarge * std::max(cv::norm(c[1] - c[0]), cv::norm(c[2] - c[3]));
    const double h = enlarge * std::max(cv::norm(c[3] - c[0]), cv::norm(c[2] - c[1]));
    const cv::Point2f page[4] = {{0, 0}, {float(w), 0}, {float(w), float(h)}, {0, float(h)}};
    cv::Mat out;
    cv::warpPerspective(scene.picture, out, cv::getPerspectiveTransform(c.data(), page),
                        cv::Size(int(std::lround(w)), int(std::lround(h))), cv::INTER_LINEAR);
    return out;
}

// The page of camsim's document scene straightened from a camera picture of the given size at
// its own corners, as a capture for recognition straightens it: at 1280 x 720 the page's corners
// span about 470 pixels across, at 1920 x 1080 about 710, and both are straightened at twice that.
cv::Mat capturedScenePageAt(int width, int height)
{
    const camsim::DocumentScene scene = camsim::renderDocumentScene(width, height);
    const auto& c = scene.corners;
    DocumentCorners corners;
    const double h = scene.picture.rows;
    auto up = [&](cv::Point2f p) { return preview::PointD{p.x, h - p.y}; };
    corners.topLeft = up(c[0]), corners.topRight = up(c[1]), corners.bottomRight = up(c[2]), corners.bottomLeft = up(c[3]);
    return straightenDocumentForReading(scene.picture, corners);
}

struct RoadRig {
    TempFolder out, temp;
    DocumentOutputSettings settings;
    RoadRig(const std::string& format)
    {
        settings.outputFolder = out.path();
        settings.temporaryFolder = temp.path();
        settings.outputFormat = format;
        settings.prefix = "Doc";
        settings.namedBy = "0";
        settings.ocrLanguage = "27"; // English
        settings.searchableCompression = 0;
    }
};

std::string python(const std::string& script, const fs::path& path)
{
    const auto r = runTool({"/usr/bin/python3", "-c", script, path.string()});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    return r.out;
}

// A document output format (its settings value and file extension) and how its text is read back.
struct FormatCase {
    const char* format;
    const char* extension;
    std::function<std::string(const fs::path&)> read;
};

// Text, Word and Excel, read back by python3-docx and python3-openpyxl.
std::vector<FormatCase> textFormats()
{
    return {
        { "4", ".txt", [](const fs::path& p) { return readAll(p); } },
        { "6", ".docx",
            [](const fs::path& p) {
                return python("import sys, docx\nfor q in docx.Document(sys.argv[1]).paragraphs: print(q.text)\n", p);
            } },
        { "5", ".xlsx",
            [](const fs::path& p) {
                return python("import sys, openpyxl\nfor ws in openpyxl.load_workbook(sys.argv[1]).worksheets:\n"
                              "  for row in ws.iter_rows(values_only=True): print(' '.join(str(v) for v in row if v is "
                              "not None))\n",
                    p);
            } },
    };
}

} // namespace

TEST(OcrRoad, SearchablePdfOfTheCapturedScene)
{
    RoadRig rig("2");
    const DocumentWriteResult r = saveDocumentOutput(capturedScenePage(), rig.settings);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.path.extension(), ".pdf");
    EXPECT_EQ(runTool({"qpdf", "--check", r.path.string()}).exitCode, 0);
    EXPECT_NE(runTool({"pdfimages", "-list", r.path.string()}).out.find("jpeg"), std::string::npos);
    const double cer = characterErrorRate(camsim::documentSceneText(), runTool({"pdftotext", "-q", r.path.string(), "-"}).out);
    std::cout << "searchable PDF: character error rate " << cer * 100 << " %\n";
    EXPECT_LE(cer, 0.02);
    EXPECT_EQ(filesIn(rig.out.path()), 1u);
    EXPECT_EQ(filesIn(rig.temp.path()), 0u);
}

// A full output disk while a recognized document is saved: the user is told the disk is full,
// not that the document could not be recognized, and no half file is left.
TEST(OcrRoad, AFullDiskIsToldAsAFullDisk)
{
    const cv::Mat page = capturedScenePage();
    for (const char* format : {"2", "4", "5", "6"}) {
        SCOPED_TRACE(format);
        RoadRig rig(format);
        const fs::path message = fs::path(rig.temp.path()) / "message.txt";
        const int rc = capture_test::onRealFullDisk(rig.out.path(), 8192, [&] {
            // A file that fills most of the disk, as the user's earlier files would.
            std::ofstream(fs::path(rig.out.path()) / "earlier.bin") << std::string(6000, 'e');
            const DocumentWriteResult r = saveDocumentOutput(page, rig.settings);
            std::ofstream(message) << r.error;
            if (r.ok)
                return 1;
            return filesIn(rig.out.path()) == 1 ? 0 : 2;
        });
        if (rc == capture_test::kNoFullDisk)
            GTEST_SKIP() << "no mount namespace for a full disk here";
        EXPECT_EQ(rc, 0) << "saved, or a half file left";
        const std::string told = readAll(message);
        EXPECT_NE(told.find("no space left on the disk"), std::string::npos) << told;
        EXPECT_NE(told.find(rig.out.path()), std::string::npos) << told;
        EXPECT_EQ(told.find("recognized"), std::string::npos) << told;
        EXPECT_EQ(told.find("libharu"), std::string::npos) << told;
    }
}

// A capture straightened a little larger than the page's own corners make it (as the window's
// often is) sets the page's small letters around 14 rows while its ascenders lift the mean
// character height just above the limit of small text: such lines are read at double size too.
// Read at their own size they lose letters (a read as o, e dropped): 5 to 8 % of the text.
TEST(OcrRoad, CapturesStraightenedALittleLargerReadTheirText)
{
    for (double enlarge : {1.01, 1.03, 1.06, 1.1}) {
        SCOPED_TRACE(enlarge);
        RoadRig rig("4");
        const DocumentWriteResult r = saveDocumentOutput(capturedScenePage(enlarge), rig.settings);
        ASSERT_TRUE(r.ok) << r.error;
        const std::string text = readAll(r.path);
        const double cer = characterErrorRate(camsim::documentSceneText(), text);
        std::cout << "capture straightened " << enlarge << " times larger: character error rate " << cer * 100
                  << " %\n";
        EXPECT_LE(cer, 0.05) << text;
    }
}

TEST(OcrRoad, WordExcelAndTextOfTheCapturedSceneReadBack)
{
    const cv::Mat page = capturedScenePage();
    const std::vector<FormatCase> cases = textFormats();
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.extension);
        RoadRig rig(c.format);
        const DocumentWriteResult r = saveDocumentOutput(page, rig.settings);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.path.extension(), c.extension);
        const std::string text = c.read(r.path);
        const double cer = characterErrorRate(camsim::documentSceneText(), text);
        std::cout << c.extension << ": character error rate " << cer * 100 << " %\n";
        // A character the engine could not read leaves no control character, nor its escape.
        EXPECT_EQ(std::find_if(text.begin(), text.end(), [](char ch) { return ch > 0 && ch < 0x20 && ch != '\n' && ch != '\f' && ch != '\t'; }),
                  text.end())
            << text;
        EXPECT_EQ(text.find("_x00"), std::string::npos) << text;
        EXPECT_LE(cer, 0.02);
    }
}

// At every camera size: a page straightened from a 720p picture has ascenders a pixel or two
// high, and was once taken for upside down and saved so; lying on its side it was read as it lay
// (at letters that small the engine found it upright, and only the page doubled told its turn).
TEST(OcrRoad, PagesLyingOnTheirSideOrUpsideDownAreTurnedUpright)
{
    TempFolder dir;
    OcrPipeline p;
    for (const cv::Mat& page : {capturedScenePage(), capturedScenePageAt(1280, 720), capturedScenePageAt(1920, 1080)}) {
        for (int turn : {0, 90, 180, 270}) {
            SCOPED_TRACE(std::to_string(turn) + " degrees, page " + std::to_string(page.cols) + " pixels wide");
            cv::Mat lying = page.clone();
            if (turn == 90)
                cv::rotate(page, lying, cv::ROTATE_90_CLOCKWISE);
            if (turn == 180)
                cv::rotate(page, lying, cv::ROTATE_180);
            if (turn == 270)
                cv::rotate(page, lying, cv::ROTATE_90_COUNTERCLOCKWISE);
            const fs::path file = fs::path(dir.path()) / "OCRTemp.jpg";
            ASSERT_TRUE(cv::imwrite(file.string(), lying, {cv::IMWRITE_JPEG_QUALITY, 100}));
            // The road's first half: set-up, orientation, turn of the file, release.
            getLanguage_to_QUNELanguage(p.state().language, 27, "");
            ASSERT_TRUE(p.OcrPipelineSetup());
            const uint32_t angle = p.OcrDetectPageOrientation(file.string());
            if (angle) {
                ASSERT_TRUE(funcUseTaskToRotateImageFile(file, angle));
            }
            p.OcrPipelineRelease();
            const cv::Mat upright = cv::imread(file.string());
            ASSERT_EQ(upright.size(), page.size()) << "turned otherwise than upright";
            cv::Mat a, b;
            cv::absdiff(upright, page, a);
            EXPECT_LT(cv::mean(a)[0], 4.0) << "the file stands as the page was printed";
        }
    }
}

// The whole road of a capture lying on its side or upside down: the saved text is the page's.
TEST(OcrRoad, CapturesOnTheirSideOrUpsideDownAreSavedUpright)
{
    const cv::Mat page = capturedScenePage();
    for (const auto& [turn, code] : {std::pair{90, cv::ROTATE_90_CLOCKWISE}, std::pair{180, cv::ROTATE_180}}) {
        SCOPED_TRACE(turn);
        cv::Mat lying;
        cv::rotate(page, lying, code);
        RoadRig rig("4");
        const DocumentWriteResult r = saveDocumentOutput(lying, rig.settings);
        ASSERT_TRUE(r.ok) << r.error;
        const std::string text = readAll(r.path);
        const double cer = characterErrorRate(camsim::documentSceneText(), text);
        std::cout << "capture turned by " << turn << ": character error rate " << cer * 100 << " %\n";
        EXPECT_LE(cer, 0.02) << text;
    }
}

TEST(OcrRoad, ThreePageScanInFourThreadsIsTheOneThreadDocument)
{
    TempFolder pages, temp, outFour, outOne;
    const cv::Mat page = capturedScenePage();
    std::vector<fs::path> files;
    for (int i = 0; i < 3; ++i) {
        cv::Mat marked = page.clone();
        cv::putText(marked, "Sheet number " + std::to_string(i + 1), {200, marked.rows - 300}, cv::FONT_HERSHEY_SIMPLEX, 3.0,
                    cv::Scalar(20, 20, 20), 6, cv::LINE_AA);
        files.push_back(fs::path(pages.path()) / ("scan_0" + std::to_string(i) + ".jpg"));
        ASSERT_TRUE(cv::imwrite(files.back().string(), marked, {cv::IMWRITE_JPEG_QUALITY, 95}));
    }
    MultiPageSaveSettings s;
    s.outputFolder = outFour.path();
    s.outputFormat = "1";
    s.documentOutputFormat = "2";
    s.prefix = "Scan";
    s.ocrLanguage = "27";
    s.temporaryFolder = temp.path();
    std::atomic<bool> cancelled{false};
    std::array<int, 5> progress{}, totals{};
    MultiPageOcrHooks hooks;
    hooks.initialProgress = [&](int k, int total) { totals[size_t(k)] = total; };
    hooks.stepProgress = [&](int k) { ++progress[size_t(k)]; };
    hooks.cancelled = &cancelled;
    const MultiPageSaveResult four = saveMultiPageScan(files, s, std::chrono::system_clock::now(), &hooks);
    EXPECT_EQ(totals, (std::array<int, 5>{0, 1, 1, 1, 0}));
    EXPECT_EQ(filesIn(temp.path()), 0u);
    ASSERT_TRUE(four.ok) << four.error;
    EXPECT_EQ(progress, (std::array<int, 5>{0, 1, 1, 1, 0}));
    EXPECT_EQ(runTool({"qpdf", "--check", four.path.string()}).exitCode, 0);
    EXPECT_NE(runTool({"pdfinfo", four.path.string()}).out.find("Pages:           3\n"), std::string::npos);
    for (int i = 0; i < 3; ++i) {
        const std::string text = runTool({"pdftotext", "-q", "-f", std::to_string(i + 1), "-l", std::to_string(i + 1), four.path.string(), "-"}).out;
        // Large print stands in zones of its own words; their order is the page's.
        EXPECT_NE(folded(text).find("Sheet number " + std::to_string(i + 1)), std::string::npos) << text;
    }

    // The same pages one after another on one thread.
    OcrPipeline p;
    getLanguage_to_QUNELanguage(p.state().language, 27, "");
    ASSERT_TRUE(p.OcrPipelineSetup());
    p.prepareOutputFormat(kOcrSearchablePdf, 0);
    p.OcrCreateExportObjects();
    for (const fs::path& f : files) {
        const fs::path jpeg = fs::path(temp.path()) / f.filename();
        cv::imwrite(jpeg.string(), cv::imread(f.string()), {cv::IMWRITE_JPEG_QUALITY, 100});
        funcChangeJpegWith300dpi(jpeg);
        p.OcrAddPagesToPageSet(jpeg.string());
    }
    const fs::path one = fs::path(outOne.path()) / "one.pdf";
    p.OcrSaveDocument(one.string());
    p.OcrPipelineRelease();
    p.removeTemporaryFiles();
    EXPECT_EQ(readAll(one), readAll(four.path));
}

namespace {

// A printed A5 page at 300 dpi (FreeType, Debian fonts) and its text: the pages the engine's own
// accuracy is measured on.
struct Printed {
    cv::Mat picture; // BGR
    std::string truth;
};
Printed printedPage(const char* language)
{
    for (const ocrpages::Spec& spec : ocrpages::page_set())
        if (spec.look == ocrpages::Look::Clean && spec.language == language && spec.columns == 1) {
            const ocrpages::Page page = ocrpages::render(spec);
            cv::Mat grey(page.height, page.width, CV_8UC1, const_cast<uint8_t*>(page.grey.data()));
            Printed p;
            cv::cvtColor(grey, p.picture, cv::COLOR_GRAY2BGR);
            p.truth = page.truth;
            return p;
        }
    return {};
}

} // namespace

TEST(OcrRoad, PrintedPageInEveryRecognizedFormat)
{
    const Printed page = printedPage("eng");
    ASSERT_FALSE(page.picture.empty());
    std::vector<FormatCase> cases = {
        { "2", ".pdf",
            [](const fs::path& p) {
                EXPECT_EQ(runTool({ "qpdf", "--check", p.string() }).exitCode, 0);
                return runTool({ "pdftotext", "-q", p.string(), "-" }).out;
            } },
    };
    const std::vector<FormatCase> text = textFormats();
    cases.insert(cases.end(), text.begin(), text.end());
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.extension);
        RoadRig rig(c.format);
        const DocumentWriteResult r = saveDocumentOutput(page.picture, rig.settings);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.path.extension(), c.extension);
        // Line ends merged into paragraphs may join a hyphenated word; the rate folds white space.
        const std::string text = c.read(r.path);
        const double cer = characterErrorRate(page.truth, text);
        std::cout << c.extension << " of a printed page: character error rate " << cer * 100 << " %\n";
        EXPECT_LE(cer, 0.02) << text;
        EXPECT_EQ(filesIn(rig.out.path()), 1u);
        EXPECT_EQ(filesIn(rig.temp.path()), 0u);
    }
}

TEST(OcrRoad, PrintedPageUpsideDownIsSavedUpright)
{
    const Printed page = printedPage("eng");
    cv::Mat turned;
    cv::rotate(page.picture, turned, cv::ROTATE_180);
    RoadRig rig("4");
    const DocumentWriteResult r = saveDocumentOutput(turned, rig.settings);
    ASSERT_TRUE(r.ok) << r.error;
    const double cer = characterErrorRate(page.truth, readAll(r.path));
    std::cout << "upside-down page: character error rate " << cer * 100 << " %\n";
    EXPECT_LE(cer, 0.02);
}

TEST(OcrRoad, ThreePrintedPagesInFourThreadsAreTheOneThreadDocument)
{
    TempFolder pages, temp, outFour, outOne;
    std::vector<Printed> printed = {printedPage("eng"), printedPage("fra"), printedPage("deu")};
    std::vector<fs::path> files;
    for (size_t i = 0; i < printed.size(); ++i) {
        files.push_back(fs::path(pages.path()) / ("scan_0" + std::to_string(i) + ".jpg"));
        ASSERT_TRUE(cv::imwrite(files.back().string(), printed[i].picture, {cv::IMWRITE_JPEG_QUALITY, 95}));
    }
    MultiPageSaveSettings s;
    s.outputFolder = outFour.path();
    s.outputFormat = "1";
    s.documentOutputFormat = "2";
    s.prefix = "Scan";
    s.ocrLanguage = "27";
    s.temporaryFolder = temp.path();
    std::atomic<bool> cancelled{false};
    std::array<std::atomic<int>, 5> progress{};
    MultiPageOcrHooks hooks;
    hooks.stepProgress = [&](int k) { ++progress[size_t(k)]; };
    hooks.cancelled = &cancelled;
    const MultiPageSaveResult four = saveMultiPageScan(files, s, std::chrono::system_clock::now(), &hooks);
    ASSERT_TRUE(four.ok) << four.error;
    EXPECT_EQ(filesIn(temp.path()), 0u);
    for (int k : {1, 2, 3})
        EXPECT_EQ(progress[size_t(k)].load(), 1) << k;
    EXPECT_EQ(runTool({"qpdf", "--check", four.path.string()}).exitCode, 0);
    EXPECT_NE(runTool({"pdfinfo", four.path.string()}).out.find("Pages:           3\n"), std::string::npos);
    for (size_t i = 0; i < printed.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        const std::string text = runTool({"pdftotext", "-q", "-f", n, "-l", n, four.path.string(), "-"}).out;
        const double cer = characterErrorRate(printed[i].truth, text);
        std::cout << "page " << n << " of the scan: character error rate " << cer * 100 << " %\n";
        // Each page's text stands on its own page: nearer its own page's words than any other's.
        for (size_t j = 0; j < printed.size(); ++j) {
            if (j != i) {
                EXPECT_LT(cer, characterErrorRate(printed[j].truth, text)) << n << " against " << j + 1;
            }
        }
    }

    // The same pages one after another on one thread.
    OcrPipeline p;
    getLanguage_to_QUNELanguage(p.state().language, 27, "");
    ASSERT_TRUE(p.OcrPipelineSetup());
    p.prepareOutputFormat(kOcrSearchablePdf, 0);
    p.OcrCreateExportObjects();
    for (const fs::path& f : files) {
        const fs::path jpeg = fs::path(temp.path()) / f.filename();
        cv::imwrite(jpeg.string(), cv::imread(f.string()), {cv::IMWRITE_JPEG_QUALITY, 100});
        funcChangeJpegWith300dpi(jpeg);
        p.OcrAddPagesToPageSet(jpeg.string());
        fs::remove(jpeg);
    }
    const fs::path one = fs::path(outOne.path()) / "one.pdf";
    p.OcrSaveDocument(one.string());
    p.OcrPipelineRelease();
    p.removeTemporaryFiles();
    EXPECT_EQ(readAll(one), readAll(four.path)) << "four export threads write the one-thread document";
}

// The road at ordinary camera sizes: a page seen whole by a 720p or 1080p camera spans well
// under 100 pixels an inch, its strokes a pixel wide or less and grey rather than black. The
// capture straightens it at twice that in one cubic warp, and the road reads it at the resolution
// its letters have, in its own engine; Tesseract reads the same straightened picture beside it.
TEST(OcrRoad, PagesFromOrdinaryCameraSizesReadTheirText)
{
    struct Case {
        int width, height;
        double limit;
    };
    // Measured: 4.9, 1.0 and 0 % (before the camera's line images kept the neighbouring lines' ink
    // out of their paper and were read from the page's soft grey, and the lexicon search took a
    // known word more readily on camera lines: 12.3 and 2.1 %; the camera's line images cut tight to their words: 12.9, 3.3
    // and 0 %; read as scans, the classic reading's fragments kept over the recurrent re-reading:
    // 44, 10 and 0 %; straightened at the corners' own span: 81, 33 and 0 %).
    for (const Case& c : {Case{1280, 720, 0.09}, Case{1920, 1080, 0.03}, Case{3840, 2160, 0.01}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const cv::Mat page = capturedScenePageAt(c.width, c.height);
        RoadRig rig("4");
        rig.settings.cameraPicture = true; // as the capture hands it on
        const DocumentWriteResult r = saveDocumentOutput(page, rig.settings);
        ASSERT_TRUE(r.ok) << r.error;
        const std::string text = readAll(r.path);
        const double cer = characterErrorRate(camsim::documentSceneText(), text);
        const fs::path png = fs::path(rig.temp.path()) / "page.png";
        ASSERT_TRUE(cv::imwrite(png.string(), page));
        const auto tess = runTool({"tesseract", png.string(), "-", "--psm", "3", "-l", "eng"});
        const double tessCer = characterErrorRate(camsim::documentSceneText(), tess.out);
        std::cout << c.width << " x " << c.height << " (page " << page.cols << " x " << page.rows
                  << "): character error rate " << cer * 100 << " %, Tesseract " << tessCer * 100 << " %\n";
        EXPECT_LE(cer, c.limit) << text;
    }
}
