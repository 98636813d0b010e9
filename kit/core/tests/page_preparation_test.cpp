// Page recognition on pages in the looks scanners, faxes and phones give them (drawn by the look
// sweep's generator): a page fed sideways or upside down is read turned upright (with orientation
// detection and turning on, and only then), one skewed by several degrees levelled, one of light
// letters on a dark ground as its negative, a fax's squeezed rows as square pixels and a dithered
// black-and-white page as the grey of its dots, as the command-line reader reads them.
#include "Qune15/Qune15.h"
#include "test_pages.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Qune;
namespace fs = std::filesystem;
using namespace qune_test;

namespace
{

class PagePreparation : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        pages_ = fs::temp_directory_path() / ("qune15-looks-" + std::to_string(::getpid()));
        fs::create_directories(pages_);
    }
    static void TearDownTestSuite() { fs::remove_all(pages_); }

    // The sweep's picture of that number ("lNN-..."), drawn on first use (each case runs in a process
    // of its own, so each draws only its page); empty when the generator fails.
    static fs::path picture(int number)
    {
        char prefix[8];
        std::snprintf(prefix, sizeof prefix, "l%02d-", number);
        for (int attempt = 0; attempt < 2; ++attempt) {
            for (const auto& e : fs::directory_iterator(pages_))
                if (e.path().filename().string().rfind(prefix, 0) == 0 && e.path().extension() == ".png")
                    return e.path();
            if (attempt == 0) {
                const std::string command = "/usr/bin/python3 '" + std::string(LOOK_SWEEP) + "' '" + pages_.string()
                    + "' --only " + std::to_string(number) + " > /dev/null";
                if (std::system(command.c_str()) != 0)
                    break;
            }
        }
        return {};
    }

    static inline fs::path pages_;
};

struct Case {
    int number;
    const char* look;
    bool orientation; // orientation detection and turning on
    bool across; // the page read is the picture's height wide (turned a quarter)
    double mostCer;
};
// Without these steps the turned pages read at about 100 %, the dithered one no text at all,
// the others at over 10 %; a turned page is left as it lies where turning is off.
constexpr Case kLookCases[] = {
    { 0, "clean", true, false, 0.01 },
    { 12, "skewed 5.5 degrees", true, false, 0.02 },
    { 16, "a quarter turn clockwise", true, true, 0.02 },
    { 20, "a half turn", true, false, 0.02 },
    { 24, "three quarter turns clockwise", true, true, 0.02 },
    { 28, "white on black", true, false, 0.02 },
    { 48, "a fax's 200 x 100 dpi", true, false, 0.03 },
    { 52, "dithered black and white", true, false, 0.03 },
    { 20, "a half turn, turning off", false, false, 10.0 },
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.look; }

class LookCases : public PagePreparation, public ::testing::WithParamInterface<Case>
{
};

TEST_P(LookCases, ReadAsThePageItself)
{
    CQUNESetup::SetResourceFolder(QUNE_RESOURCES);
    CQUNE engine = CQUNE::Create();
    const QUNE_LANGUAGE english = 0;
    const COcrContext context
        = COcrContext::Create(&english, 1, TEXT_TYPE_NORMAL, TEXT_SPACING_AUTO, 0, TEXT_DIRECTION_LEFT_TO_RIGHT);
    const Case& c = GetParam();
    SCOPED_TRACE(c.look);
    const fs::path path = picture(c.number);
    ASSERT_FALSE(path.empty());
    fs::path truthPath = path;
    truthPath.replace_extension(".txt");
    const std::string truth = readFile(truthPath.string());
    CPageRecognition recognition = CPageRecognition::Create(engine);
    recognition.SetContext(context);
    recognition.SetOrientationDetection(c.orientation, c.orientation);
    CPage page = CPage::Create(engine);
    page.LoadSourceImage(path.c_str(), 1, 0);
    const uint32_t width = page.GetWidth(), height = page.GetHeight();
    recognition.RecognizePage(page, QUNE_ENGINE_DEFAULT, nullptr, 1);
    const double cer = characterErrorRate(truth, page.GetText());
    EXPECT_LE(cer, c.mostCer) << page.GetText();
    if (!c.orientation) {
        EXPECT_GT(cer, 0.5) << page.GetText(); // read as it lies: upside down
        EXPECT_EQ(page.GetWidth(), width);
    } else if (c.number == 48) {
        EXPECT_EQ(page.GetHeight(), 2 * height); // rows doubled to the dots' resolution
    } else if (c.number != 12) {
        EXPECT_EQ(page.GetWidth(), c.across ? height : width);
    }
}

INSTANTIATE_TEST_SUITE_P(
    LooksOfAPage, LookCases, ::testing::ValuesIn(kLookCases), [](const ::testing::TestParamInfo<Case>& info) {
        return "page" + std::to_string(info.param.number) + (info.param.orientation ? "" : "_turning_off");
    });

// A colour page lying on its side is turned upright in colour: the picture kept with the reading
// is the page's own, its boxes those of the upright page.
TEST_F(PagePreparation, AColourPageTurnedUprightStaysInColour)
{
    CQUNESetup::SetResourceFolder(QUNE_RESOURCES);
    CQUNE engine = CQUNE::Create();
    const QUNE_LANGUAGE english = 0;
    const COcrContext context
        = COcrContext::Create(&english, 1, TEXT_TYPE_NORMAL, TEXT_SPACING_AUTO, 0, TEXT_DIRECTION_LEFT_TO_RIGHT);
    const fs::path upright = picture(36);
    ASSERT_FALSE(upright.empty());
    fs::path truthPath = upright;
    truthPath.replace_extension(".txt");
    const cv::Mat colour = cv::imread(upright.string(), cv::IMREAD_COLOR);
    ASSERT_EQ(colour.channels(), 3);
    cv::Mat lying;
    cv::rotate(colour, lying, cv::ROTATE_90_CLOCKWISE);
    const std::string path = (pages_ / "colour-lying.png").string();
    ASSERT_TRUE(cv::imwrite(path, lying));
    CPageRecognition recognition = CPageRecognition::Create(engine);
    recognition.SetContext(context);
    recognition.SetOrientationDetection(1, 1);
    CPage page = CPage::Create(engine);
    page.LoadSourceImage(path.c_str(), 1, 0);
    recognition.RecognizePage(page, QUNE_ENGINE_DEFAULT, nullptr, 1);
    EXPECT_LE(characterErrorRate(readFile(truthPath.string()), page.GetText()), 0.02) << page.GetText();
    const std::string kept = (pages_ / "colour-kept.png").string();
    page.SaveSourceImage(kept.c_str(), QUNE_IMAGE_FILE_FORMAT_PNG, CImageOptions());
    const cv::Mat back = cv::imread(kept, cv::IMREAD_UNCHANGED);
    ASSERT_EQ(back.channels(), 3);
    EXPECT_EQ(cv::norm(back, colour, cv::NORM_INF), 0.0);
}

} // namespace
