// The program's document road (load, deskew, the source type, the perspective of a photograph,
// recognition) reads a page in the looks a scanner, a fax and a phone give it as the
// command-line reader reads the same picture, the same words in the same order: a two-column page darkened towards its sides by a
// shadow is no photograph to cut a column out of, a fax's black and white columns are read one
// after the other, and a small photographed sheet is straightened large enough to keep its
// columns apart.
#include "Qune15/Qune15.h"
#include "test_pages.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace Qune;
using namespace qune_test;

namespace {

const std::vector<std::string> kLeftColumn = {
    "The quick brown fox jumps",  "over the lazy dog while the", "bright sky holds its light;",
    "a kind old lady quietly",    "hands each child a bold",     "yellow flag to hold high.",
    "Paper documents brought to", "the camera keep their shape", "and the order of their lines.",
};
const std::vector<std::string> kRightColumn = {
    "Every heading, label and",  "table should be found in", "the place where it stands,",
    "and each column is read",   "down to its end before", "the next one is begun by",
    "the reader of the page, as", "a person would read it", "from the top to the foot.",
};

// The two columns side by side on one grey page of 1240 x 1754 pixels.
cv::Mat twoColumnPage()
{
    const RenderedPage left = renderPage(kLeftColumn, 620, 1754, 0.8, 160);
    const RenderedPage right = renderPage(kRightColumn, 620, 1754, 0.8, 160);
    cv::Mat page, grey;
    cv::hconcat(left.pixels, right.pixels, page);
    cv::cvtColor(page, grey, cv::COLOR_BGR2GRAY);
    return grey;
}

// Turned by `degrees` about its centre, the new corners white.
cv::Mat skewed(const cv::Mat& grey, double degrees)
{
    cv::Mat out;
    const cv::Mat turn = cv::getRotationMatrix2D({grey.cols / 2.0f, grey.rows / 2.0f}, degrees, 1.0);
    cv::warpAffine(grey, out, turn, grey.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255));
    return out;
}

// A lamp's vignette, half as bright in the corners, and a hand's soft shadow across the page.
cv::Mat shadowed(const cv::Mat& grey)
{
    cv::Mat out(grey.size(), CV_8UC1);
    for (int y = 0; y < grey.rows; ++y)
        for (int x = 0; x < grey.cols; ++x) {
            const double u = (x - 0.5 * grey.cols) / (0.5 * grey.cols), v = (y - 0.5 * grey.rows) / (0.5 * grey.rows);
            const double band = (x * 0.35 + y - 0.45 * grey.rows) / (0.09 * grey.rows);
            const double light = (1.0 - 0.25 * (u * u + v * v)) * (1.0 - 0.3 * std::exp(-band * band));
            out.at<uint8_t>(y, x) = cv::saturate_cast<uint8_t>(grey.at<uint8_t>(y, x) * light);
        }
    return out;
}

// The page photographed small on a dark desk, leaning back.
cv::Mat photographed(const cv::Mat& grey)
{
    cv::Mat page, desk(1100, 900, CV_8UC3, cv::Scalar(40, 55, 70));
    cv::cvtColor(grey, page, cv::COLOR_GRAY2BGR);
    const cv::Point2f from[4] = {{0, 0}, {float(grey.cols), 0}, {float(grey.cols), float(grey.rows)}, {0, float(grey.rows)}};
    const cv::Point2f to[4] = {{110, 70}, {790, 80}, {800, 1040}, {90, 1060}};
    cv::warpPerspective(page, desk, cv::getPerspectiveTransform(from, to), desk.size(), cv::INTER_AREA, cv::BORDER_TRANSPARENT);
    return desk;
}

// `camera`: the picture is a camera's capture, read as the program's document capture reads its
// pages (SetCameraPicture).
// `orientation`: orientation detection and turning on, as the Visualizer sets its recognizers.
std::string readThroughRoad(const std::string& path, QUNE_LANGUAGE language, bool camera = false, bool orientation = false)
{
    CQUNE engine = CQUNE::Create();
    CPageRecognition recognition = CPageRecognition::Create(engine);
    recognition.SetContext(COcrContext::Create(&language, 1, TEXT_TYPE_NORMAL, TEXT_SPACING_AUTO, 0, TEXT_DIRECTION_LEFT_TO_RIGHT));
    recognition.SetCameraPicture(camera ? 1 : 0);
    if (orientation)
        recognition.SetOrientationDetection(1, 1);
    CPage page = CPage::Create(engine);
    page.LoadSourceImage(path.c_str(), 1, 0);
    CDeskew::Create(engine).Deskew(page);
    if (CImageSource::Create(engine).GetSourceType(path.c_str()) != QUNE_SOURCE_FLAT_PAGE) {
        CPerspective perspective = CPerspective::Create(engine, page);
        QUNE_PERSPECTIVE_CORNERS corners;
        perspective.GetCorners(corners);
        perspective.Correct(corners);
    }
    recognition.RecognizePage(page, QUNE_ENGINE_DEFAULT, nullptr, 1);
    return page.GetText();
}

// The look sweep's picture of that number ("lNN-...") drawn into `folder`, with its truth.
struct SweepPage {
    std::string picture, truth;
};
SweepPage sweepPage(const TempFolder& folder, int number)
{
    const std::string command = "/usr/bin/python3 '" + std::string(LOOK_SWEEP) + "' '" + folder.path().string() +
                                "' --only " + std::to_string(number) + " > /dev/null";
    if (std::system(command.c_str()) != 0)
        return {};
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "l%02d-", number);
    SweepPage page;
    for (const auto& e : std::filesystem::directory_iterator(folder.path())) {
        const std::string name = e.path().filename().string();
        if (name.rfind(prefix, 0) != 0)
            continue;
        if (e.path().extension() == ".txt")
            page.truth = readFile(e.path().string());
        else
            page.picture = e.path().string();
    }
    return page;
}

} // namespace

// A scan darkened towards its sides by a lamp's vignette or a hand's shadow fades in from its
// edges: it is a flat page, where a page lying on a desk ends at its edge and is a photograph.
TEST(DocumentRoad, AShadowedScanIsAFlatPageAndAPageOnADeskAPhotograph)
{
    TempFolder folder;
    CQUNE engine = CQUNE::Create();
    const cv::Mat page = twoColumnPage();
    struct Case {
        const char* name;
        cv::Mat picture;
        QUNE_SOURCE_TYPE type;
    };
    const Case cases[] = {
        {"plain scan", page, QUNE_SOURCE_FLAT_PAGE},
        {"scan in a shadow", shadowed(page), QUNE_SOURCE_FLAT_PAGE},
        {"skewed scan in a shadow", shadowed(skewed(page, 1.5)), QUNE_SOURCE_FLAT_PAGE},
        {"page on a desk", photographed(page), QUNE_SOURCE_PHOTO},
        {"shadowed page on a desk", photographed(shadowed(page)), QUNE_SOURCE_PHOTO},
    };
    for (const Case& c : cases) {
        const std::string path = folder / (std::string(c.name) + ".png");
        ASSERT_TRUE(cv::imwrite(path, c.picture)) << c.name;
        EXPECT_EQ(CImageSource::Create(engine).GetSourceType(path.c_str()), c.type) << c.name;
    }
}

// The look sweep's pages of two columns in a shadow, faxed and photographed (drawn by Pango, not
// by the kit) read through the road as the command-line reader reads them. One test a page: each
// reads its page twice, which under the sanitizers takes a minute.
struct LookPage {
    int number;               // in the look sweep
    QUNE_LANGUAGE language;   // the road's
    const char* tongue;       // the command-line reader's
    std::vector<std::string> toolOptions;
    const char* name;
};

void PrintTo(const LookPage& page, std::ostream* out) { *out << "look sweep page " << page.number; }

class DocumentRoadLooks : public ::testing::TestWithParam<LookPage> {};

TEST_P(DocumentRoadLooks, ReadsThePageAsTheCommandLineReaderDoes)
{
    const LookPage& c = GetParam();
    CQUNESetup::SetResourceFolder(QUNE_RESOURCES);
    TempFolder folder;
    const SweepPage page = sweepPage(folder, c.number);
    ASSERT_FALSE(page.picture.empty()) << "look sweep page " << c.number << " not drawn";
    const std::string roadText = readThroughRoad(page.picture, c.language, false, true);
    const double road = characterErrorRate(page.truth, roadText);
    std::vector<std::string> tool = {QUNE_OCR, "--resources", QUNE_RESOURCES, "--lang", c.tongue};
    tool.insert(tool.end(), c.toolOptions.begin(), c.toolOptions.end());
    tool.push_back(page.picture);
    const ToolOutput read = runTool(tool);
    ASSERT_EQ(read.exitCode, 0) << c.number;
    const double reader = characterErrorRate(page.truth, read.out);
    std::printf("look sweep page %d: road %.2f %%, command-line reader %.2f %%\n", c.number, 100 * road, 100 * reader);
    EXPECT_LE(reader, 0.05) << c.number << ": the page itself is misread";
    // One road: the same words in the same order, whatever the layout of lines and cells.
    EXPECT_EQ(wordsOf(roadText), wordsOf(read.out)) << c.number;
    CQUNESetup::SetResourceFolder("");
}

constexpr QUNE_LANGUAGE kLookEnglish = 0, kLookGerman = 1, kLookFrench = 2, kLookRussian = 77;
INSTANTIATE_TEST_SUITE_P(
    Looks, DocumentRoadLooks,
    ::testing::Values(LookPage{47, kLookRussian, "rus", {}, "VignetteAndShadowBand"},
                      LookPage{51, kLookRussian, "rus", {}, "FaxedAt200x100Dpi"},
                      LookPage{61, kLookGerman, "deu", {"--find-page"}, "PhotographedSmallOnADesk"},
                      LookPage{13, kLookGerman, "deu", {}, "SkewedFiveAndAHalfDegrees"},
                      LookPage{20, kLookEnglish, "eng", {}, "UpsideDown"},
                      LookPage{30, kLookFrench, "fra", {}, "WhiteOnBlack"},
                      LookPage{52, kLookEnglish, "eng", {}, "DitheredBlackAndWhite"}),
    [](const ::testing::TestParamInfo<LookPage>& info) { return std::string(info.param.name); });

// A picture of one text line (read whole by the recurrent reader before the classic engine) and a
// page whose ink is in its alpha channel alone, on a transparent ground, read through the road as
// the command-line reader reads them; a 1-bit TIFF is a flat page, however dark its edges.
TEST(DocumentRoad, ALineAndATransparentPageReadAsTheCommandLineReaderReadsThem)
{
    CQUNESetup::SetResourceFolder(QUNE_RESOURCES);
    constexpr QUNE_LANGUAGE kEnglish = 0;
    TempFolder folder;
    const RenderedPage page = renderPage(kLeftColumn);
    cv::Mat grey;
    cv::cvtColor(page.pixels, grey, cv::COLOR_BGR2GRAY);
    const TextLine& first = page.lines.front();
    const cv::Rect band(std::max(0, first.box.x - 12), std::max(0, first.box.y - 10), first.box.width + 24,
                        first.box.height + 20);
    const std::string line = folder / "line.png", alpha = folder / "alpha.png", bits = folder / "bits.tif";
    ASSERT_TRUE(cv::imwrite(line, grey(band)));
    std::vector<cv::Mat> ink = {cv::Mat::zeros(grey.size(), CV_8UC1), cv::Mat::zeros(grey.size(), CV_8UC1),
                                cv::Mat::zeros(grey.size(), CV_8UC1), 255 - grey};
    cv::Mat bgra;
    cv::merge(ink, bgra);
    ASSERT_TRUE(cv::imwrite(alpha, bgra));
    // A scan's black and white with a black border all around, as a copier leaves it.
    cv::Mat scan;
    cv::threshold(grey, scan, 128, 255, cv::THRESH_BINARY);
    cv::rectangle(scan, {0, 0}, {scan.cols - 1, scan.rows - 1}, cv::Scalar(0), 40);
    ASSERT_TRUE(cv::imwrite(folder / "scan.png", scan));
    ASSERT_EQ(std::system(("convert '" + (folder / "scan.png") + "' -monochrome -compress group4 '" + bits + "'").c_str()), 0);
    CQUNE engine = CQUNE::Create();
    EXPECT_EQ(CImageSource::Create(engine).GetSourceType(bits.c_str()), QUNE_SOURCE_FLAT_PAGE);
    for (const std::string& picture : {line, alpha, bits}) {
        SCOPED_TRACE(picture);
        const std::string road = readThroughRoad(picture, kEnglish, false, true);
        const ToolOutput read = runTool({QUNE_OCR, "--resources", QUNE_RESOURCES, "--lang", "eng", picture});
        ASSERT_EQ(read.exitCode, 0);
        EXPECT_EQ(wordsOf(road), wordsOf(read.out));
        EXPECT_GE(wordsOf(road).size(), 4u) << road;
    }
    EXPECT_LE(characterErrorRate(kLeftColumn.front(), readThroughRoad(line, kEnglish, false, true)), 0.05);
    CQUNESetup::SetResourceFolder("");
}

// A 1-bit copy of a page drawn at 200 dpi (the sweep's Pango page 22: a heading over two columns
// of a monospaced face, cut at a fixed level as a scanner's black-and-white mode cuts it) reads
// through the road as its grey original does: the engine enlarges a grey page of that resolution
// before it zones it, and the copy's bits at their own size had the heading cut at the gutter.
TEST(DocumentRoad, ALowResolutionBilevelPageReadsAsItsGreyOriginal)
{
    CQUNESetup::SetResourceFolder(QUNE_RESOURCES);
    constexpr QUNE_LANGUAGE kGerman = 1;
    TempFolder folder;
    const std::filesystem::path grey = folder.path() / "grey", bits = folder.path() / "bits";
    const std::string command = "/usr/bin/python3 '" + std::string(OCR_PAGES) + "/pango_pages.py' '" +
        (grey / "pango").string() + "' --only 22 > /dev/null && /usr/bin/python3 '" + std::string(OCR_PAGES) +
        "/copies.py' bits '" + grey.string() + "' '" + bits.string() + "' > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string original, copy, truth;
    for (const auto& e : std::filesystem::directory_iterator(grey / "pango")) {
        const std::string ext = e.path().extension().string();
        if (ext == ".txt") {
            truth = readFile(e.path().string());
        } else if (ext != ".tsv") {
            original = e.path().string();
            copy = (bits / "pango" / e.path().filename()).replace_extension(".png").string();
        }
    }
    ASSERT_FALSE(original.empty());
    ASSERT_TRUE(std::filesystem::exists(copy)) << copy;
    const double before = characterErrorRate(truth, readThroughRoad(original, kGerman));
    const double after = characterErrorRate(truth, readThroughRoad(copy, kGerman));
    std::printf("grey original %.2f %%, 1-bit copy %.2f %%\n", 100 * before, 100 * after);
    EXPECT_LE(before, 0.01);
    EXPECT_LE(after, before + 0.01);
    CQUNESetup::SetResourceFolder("");
}

// A sweep page photographed by a 1080p document camera (tools/ocrpages/copies.py photo), read
// through the road as a camera's capture as the command-line reader reads it with --find-page:
// both straighten the small page from the photograph enlarged twice, and both level and cut it as
// the photograph's 80-dpi letters are, not as the 160 dpi they measure once enlarged (read so,
// the headline page was 60 % wrong).
TEST(DocumentRoad, ReadsA1080pPhotographAsTheCommandLineReaderDoes)
{
    CQUNESetup::SetResourceFolder(QUNE_RESOURCES);
    TempFolder folder;
    const std::string pages = folder / "pages", photos = folder / "photos";
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + std::string(LAYOUT_PAGES) + "' '" + pages + "/layout' --only 6 > /dev/null").c_str()), 0);
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + std::string(PAGE_COPIES) + "' photo '" + pages + "' '" + photos + "' > /dev/null").c_str()), 0);
    const std::string stem = photos + "/layout/l06-headline-eng-NimbusSans-seen-10pt-200dpi-clean";
    const std::string truth = readFile(stem + ".txt");
    ASSERT_EQ(cv::imread(stem + ".jpg").cols, 1920);
    const double road = characterErrorRate(truth, readThroughRoad(stem + ".jpg", 0, true));
    const ToolOutput read = runTool({QUNE_OCR, "--resources", QUNE_RESOURCES, "--lang", "eng", "--find-page", stem + ".jpg"});
    ASSERT_EQ(read.exitCode, 0);
    const double reader = characterErrorRate(truth, read.out);
    std::printf("layout page 6 at 1080p: road %.2f %%, command-line reader %.2f %%\n", 100 * road, 100 * reader);
    EXPECT_LE(reader, 0.1);
    EXPECT_LE(road, reader + 0.05);
    CQUNESetup::SetResourceFolder("");
}
