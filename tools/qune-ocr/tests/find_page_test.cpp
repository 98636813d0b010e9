// qune-ocr --find-page on photographs of pages made by another renderer (Pango/Cairo pages seen
// in perspective on wood or on a larger sheet, soft and rounded paper corners, a cast shadow,
// uneven light): the corners it finds lie on the paper's, beside OpenCV's contour recipe
// (findContours + approxPolyDP) on the same photographs, and the straightened page reads, beside
// OpenCV's recipe + warpPerspective + Tesseract. A photograph without four page edges is read whole.
#include "opencv_page_road.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using qune_ocr_test::character_error_rate;
using qune_ocr_test::quote;
using qune_ocr_test::slurp;

using Quad = std::array<cv::Point2d, 4>; // top left, top right, bottom right, bottom left

struct ToolRun {
    int status = -1;
    std::string out, err;
};

ToolRun run(const std::string& command, const fs::path& dir)
{
    const fs::path out = dir / "out.txt", err = dir / "err.txt";
    const int raw = std::system((command + " > " + quote(out.string()) + " 2> " + quote(err.string())).c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
}

// The largest corner distance as a share of the paper's diagonal.
double corner_error(const Quad& truth, const Quad& found)
{
    double worst = 0;
    for (size_t k = 0; k < 4; ++k)
        worst = std::max(worst, cv::norm(truth[k] - found[k]));
    return worst / cv::norm(truth[2] - truth[0]);
}

// OpenCV's corners as this test's quadrilateral.
bool opencv_corners(const cv::Mat& photo, Quad& quad)
{
    opencv_peer::Quad q;
    if (!opencv_peer::page_corners(photo, q))
        return false;
    for (size_t k = 0; k < 4; ++k)
        quad[k] = q[k];
    return true;
}

bool parse_corners(const std::string& err, Quad& quad)
{
    const size_t at = err.find("page corners ");
    int v[8];
    if (at == std::string::npos ||
        std::sscanf(err.c_str() + at, "page corners (%d,%d) (%d,%d) (%d,%d) (%d,%d)", &v[0], &v[1], &v[2], &v[3], &v[4],
                    &v[5], &v[6], &v[7]) != 8)
        return false;
    for (size_t k = 0; k < 4; ++k)
        quad[k] = cv::Point2d(v[2 * k], v[2 * k + 1]);
    return true;
}

struct Photo {
    fs::path picture;
    Quad truth;
    std::string text;
};

Photo make_photo(const fs::path& dir, int seed, const char* background, bool rounded, int width, int height)
{
    Photo p;
    p.picture = dir / ("photo-" + std::to_string(seed) + "-" + background + (rounded ? "-r" : "") + "-" +
                       std::to_string(width) + ".png");
    std::ostringstream command;
    command << "/usr/bin/python3 " << quote(PAGE_PHOTO) << " " << quote(p.picture.string()) << " " << seed << " "
            << background << " " << (rounded ? 1 : 0) << " " << width << " " << height;
    EXPECT_EQ(std::system(command.str().c_str()), 0) << command.str();
    std::istringstream corners(slurp(p.picture.string() + ".corners"));
    for (auto& c : p.truth)
        corners >> c.x >> c.y;
    EXPECT_TRUE(corners) << "no corners beside " << p.picture;
    p.text = slurp(p.picture.string() + ".txt");
    return p;
}

class FindPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("qune-ocr-find-page-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(FindPage, CornersLieOnThePapersCorners)
{
    struct Case {
        int seed;
        const char* background;
        bool rounded;
    };
    constexpr Case cases[] = {
        {1, "wood", false}, {2, "wood", true},   {3, "wood", false},  {4, "wood", true},
        {5, "paper", false}, {6, "paper", true}, {7, "paper", false}, {8, "paper", true},
    };
    constexpr double kWithin = 0.01; // of the paper's diagonal
    for (const Case& c : cases) {
        const Photo photo = make_photo(dir_, c.seed, c.background, c.rounded, 800, 600);
        const ToolRun r = run(quote(QUNE_OCR) + " --verbose --find-page " + quote(photo.picture.string()) + " /dev/null", dir_);
        ASSERT_EQ(r.status, 0) << photo.picture << ": " << r.err;
        Quad ours;
        ASSERT_TRUE(parse_corners(r.err, ours)) << r.err;
        Quad peer;
        const bool peer_found = opencv_corners(cv::imread(photo.picture.string()), peer);
        std::printf("%s: ours %.2f %% of the diagonal, OpenCV's contour recipe %s\n",
                    photo.picture.filename().c_str(), 100 * corner_error(photo.truth, ours),
                    peer_found ? (std::to_string(100 * corner_error(photo.truth, peer)) + " %").c_str() : "no page");
        EXPECT_LE(corner_error(photo.truth, ours), kWithin) << photo.picture;
    }
}

TEST_F(FindPage, StraightenedPageReads)
{
    struct Case {
        int seed;
        const char* background;
    };
    constexpr Case cases[] = {{11, "wood"}, {12, "paper"}};
    for (const Case& c : cases) {
        const Photo photo = make_photo(dir_, c.seed, c.background, true, 2400, 1800);
        const ToolRun ours = run(quote(QUNE_OCR) + " --find-page " + quote(photo.picture.string()), dir_);
        ASSERT_EQ(ours.status, 0) << ours.err;
        const double cer = character_error_rate(photo.text, ours.out);
        // The peer's road: OpenCV's corners, warpPerspective to the paper's size, Tesseract.
        std::string peer_text;
        opencv_peer::Quad q;
        const cv::Mat picture = cv::imread(photo.picture.string());
        if (opencv_peer::page_corners(picture, q)) {
            const cv::Mat page = opencv_peer::straightened(picture, q);
            const fs::path straight = dir_ / "opencv-page.png";
            cv::imwrite(straight.string(), page);
            peer_text = run("tesseract " + quote(straight.string()) + " - --psm 3", dir_).out;
        }
        std::printf("%s: ours CER %.2f %%, OpenCV + warpPerspective + Tesseract %.2f %%\n",
                    photo.picture.filename().c_str(), 100 * cer, 100 * character_error_rate(photo.text, peer_text));
        EXPECT_LE(cer, 0.10) << ours.out;
    }
}

// At the sizes of ordinary cameras the page straightens to 70-140 pixels an inch: it is
// straightened from the photograph enlarged, and reads. (Straightened at its own size: 3.7 and
// 14.6 % of the text wrong.) At 720p the classic templates break whole lines of the photograph
// into fragments: read as a camera's picture, their recurrent re-reading, searched through the
// lexicon, replaces them (25 % wrong; 68 % with the fragments kept, 45 % without the lexicon).
// A line the templates read as marks alone gives way to a re-reading mostly of letters even when
// the lexicon knows none of its words, and the re-read lines get paper above and below: seed 43
// read 23 % wrong (39 % before either, 31 % with the marks' rule alone). That paper is kept clear
// of the neighbouring lines' ink, and the lexicon search takes a known word more readily on a
// camera's lines, whose doubtful lines are all read again: seeds 45 and 43 read 16 and 13 % wrong
// (22 and 28 % before).
TEST_F(FindPage, PhotographsAtCameraSizesRead)
{
    struct Case {
        int seed;
        const char* background;
        bool rounded;
        int width, height;
        double limit;
    };
    constexpr Case cases[] = {
        {41, "wood", true, 1920, 1080, 0.02}, {46, "paper", false, 1920, 1080, 0.06}, {45, "paper", true, 1280, 720, 0.21},
        {43, "paper", true, 1280, 720, 0.20}};
    for (const Case& c : cases) {
        const Photo photo = make_photo(dir_, c.seed, c.background, c.rounded, c.width, c.height);
        const ToolRun ours = run(quote(QUNE_OCR) + " --find-page " + quote(photo.picture.string()), dir_);
        ASSERT_EQ(ours.status, 0) << ours.err;
        const double cer = character_error_rate(photo.text, ours.out);
        std::string peer_text;
        opencv_peer::Quad q;
        const cv::Mat picture = cv::imread(photo.picture.string());
        if (opencv_peer::page_corners(picture, q)) {
            const fs::path straight = dir_ / "opencv-page.png";
            cv::imwrite(straight.string(), opencv_peer::straightened(picture, q));
            peer_text = run("tesseract " + quote(straight.string()) + " - --psm 3", dir_).out;
        }
        std::printf("%s: ours CER %.2f %%, OpenCV + warpPerspective + Tesseract %.2f %%\n",
                    photo.picture.filename().c_str(), 100 * cer, 100 * character_error_rate(photo.text, peer_text));
        EXPECT_LE(cer, c.limit) << ours.out;
    }
}

// Pages of the layout set photographed by a 1080p document camera (tools/ocrpages/copies.py
// photo), each read with --find-page: its CER against the page's words.
struct LayoutPhoto {
    const char* page;
    const char* language;
    double limit;
};

void read_layout_photos(const fs::path& dir, const char* only, const std::vector<LayoutPhoto>& cases)
{
    const fs::path root = dir / "pages", photos = dir / "photos";
    ASSERT_EQ(std::system(("/usr/bin/python3 " + quote(LAYOUT_PAGES) + " " + quote((root / "layout").string()) +
                           " --only " + only + " > /dev/null").c_str()),
              0);
    ASSERT_EQ(std::system(("/usr/bin/python3 " + quote(PAGE_COPIES) + " photo " + quote(root.string()) + " " +
                           quote(photos.string()) + " > /dev/null").c_str()),
              0);
    for (const LayoutPhoto& c : cases) {
        const fs::path picture = photos / "layout" / (std::string(c.page) + ".jpg");
        ASSERT_EQ(cv::imread(picture.string()).cols, 1920) << picture;
        const ToolRun ours =
            run(quote(QUNE_OCR) + " --find-page --lang " + c.language + " " + quote(picture.string()), dir);
        ASSERT_EQ(ours.status, 0) << ours.err;
        const double cer = character_error_rate(slurp((photos / "layout" / (std::string(c.page) + ".txt")).string()),
                                                ours.out);
        std::printf("%s at 1080p: ours CER %.2f %%\n", c.page, 100 * cer);
        EXPECT_LE(cer, c.limit) << c.page << ":\n" << ours.out;
    }
}

// At 1080p the page straightens to about 80 pixels an inch, and read as a camera's picture its
// letters are fragments to the trial reading that tells text from pictures. Its zones are text
// all the same: the photograph's page lost its first paragraph (42 % wrong) and the page of
// unequal columns nearly all its text (89 %) as pictures.
TEST_F(FindPage, SweepPagesAt1080pKeepTheirText)
{
    read_layout_photos(dir_, "0,8",
                       {{"l00-photo-eng-LiberationSerif-seen-10pt-300dpi-clean", "eng", 0.2},
                        {"l08-unequal-fra-NimbusSans-seen-9pt-300dpi-clean", "fra", 0.2}});
}

// Straightened from the photograph enlarged twice, a 1080p page's letters measure about 160 dpi
// but its strokes are the photograph's, at 80: it is levelled and cut as faint letters are.
// Enlarged and read as grey it read 30 and 60 % wrong (the chart's page, the headline's).
TEST_F(FindPage, SweepPagesAt1080pAreAsFaintAsThePhotographsLetters)
{
    read_layout_photos(dir_, "1,6",
                       {{"l01-chart-deu-GentiumBasic-unseen-11pt-300dpi-clean", "deu", 0.1},
                        {"l06-headline-eng-NimbusSans-seen-10pt-200dpi-clean", "eng", 0.1}});
}

// --verbose tells the seconds of every step of the road, in the road's order, on one line, their
// sum the total; a run without it tells none.
TEST_F(FindPage, VerboseTellsTheSecondsOfEachStep)
{
    const Photo photo = make_photo(dir_, 3, "wood", false, 800, 600);
    const ToolRun told = run(quote(QUNE_OCR) + " --verbose --find-page " + quote(photo.picture.string()), dir_);
    ASSERT_EQ(told.status, 0) << told.err;
    const size_t at = told.err.find("qune-ocr: seconds: ");
    ASSERT_NE(at, std::string::npos) << told.err;
    std::istringstream line(told.err.substr(at + std::strlen("qune-ocr: seconds: ")));
    std::string steps;
    std::getline(line, steps);
    const char* const kSteps[] = {"load",      "find page", "correction",  "enlargement", "resolution", "resources",
                                  "zoning",    "recognition", "re-reading", "output",      "total"};
    std::istringstream items(steps);
    double sum = 0, total = 0;
    for (const char* step : kSteps) {
        std::string item;
        std::getline(items, item, ',');
        const size_t space = item.find_last_of(' ');
        ASSERT_NE(space, std::string::npos) << steps;
        const std::string name = item.substr(item.find_first_not_of(' '), space - item.find_first_not_of(' '));
        EXPECT_EQ(name, step) << steps;
        const double seconds = std::stod(item.substr(space + 1));
        EXPECT_GE(seconds, 0.0) << step << " in " << steps;
        (std::string(step) == "total" ? total : sum) += seconds;
    }
    EXPECT_NEAR(sum, total, 0.006) << steps; // each figure rounded to the millisecond
    EXPECT_EQ(told.out, run(quote(QUNE_OCR) + " --find-page " + quote(photo.picture.string()), dir_).out);

    const ToolRun quiet = run(quote(QUNE_OCR) + " --find-page " + quote(photo.picture.string()), dir_);
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.err.find("seconds:"), std::string::npos) << quiet.err;
}

// A photograph where no four edges are found is read whole, as the document road reads it: a bare
// desk reads nothing and says why, and a page photographed so close that it fills the frame and
// runs off its edges (desk_photos.py, another photo maker than this test's) reads the words that
// are in the photograph.
TEST_F(FindPage, PhotographWithoutPageEdgesIsReadWhole)
{
    const fs::path desk = dir_ / "desk.png";
    cv::Mat wood(600, 800, CV_8UC3);
    cv::randn(wood, cv::Scalar(60, 90, 130), cv::Scalar(6, 6, 6));
    ASSERT_TRUE(cv::imwrite(desk.string(), wood));
    const ToolRun bare = run(quote(QUNE_OCR) + " --verbose --find-page " + quote(desk.string()), dir_);
    EXPECT_EQ(bare.status, 0) << bare.err;
    EXPECT_NE(bare.err.find("the whole photograph is read"), std::string::npos) << bare.err;
    EXPECT_EQ(bare.out.find_first_not_of(" \n"), std::string::npos) << bare.out;

    const fs::path photos = dir_ / "fill";
    const std::string make = "/usr/bin/python3 " + quote(DESK_PHOTOS) + " " + quote(photos.string()) +
                             " --count 4 --parts tune --kinds fill --procs 1";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    const fs::path picture = photos / "tune-fill-0001.jpg";
    const std::string truth = slurp((photos / "tune-fill-0001.txt").string());
    const ToolRun read = run(quote(QUNE_OCR) + " --find-page " + quote(picture.string()), dir_);
    ASSERT_EQ(read.status, 0) << read.err;
    std::istringstream truth_words(truth), read_words(read.out);
    std::vector<std::string> wanted{std::istream_iterator<std::string>(truth_words), {}};
    std::vector<std::string> got{std::istream_iterator<std::string>(read_words), {}};
    ASSERT_GT(wanted.size(), 50u);
    std::sort(got.begin(), got.end());
    size_t found = 0;
    for (const std::string& w : wanted)
        found += std::binary_search(got.begin(), got.end(), w);
    std::printf("page filling the frame: %zu of %zu words read\n", found, wanted.size());
    EXPECT_GE(double(found), 0.5 * double(wanted.size()));
}

// Photographs as phones and cameras store them: pixels turned, and an EXIF Orientation telling
// how to show them (exiftool reads back the tag each one carries). A page upright once its EXIF
// turn is taken reads as it is, untouched by the orientation engine; one lying on its side or its
// head after that turn is found turned and read upright: a flat page read as it is, and a
// photograph of one on a desk read with --find-page.
TEST_F(FindPage, PhotographsTurnedByTheirExifOrientationReadUpright)
{
    struct Case {
        bool photograph; // a page on a desk, read with --find-page
        int stored;      // degrees counter-clockwise the pixels are turned as stored
        int exif;        // the Orientation tag
        int lying;       // degrees counter-clockwise the page lies once shown as the tag says
    };
    constexpr Case cases[] = {
        {false, 90, 6, 0}, {false, 180, 3, 0}, {false, 270, 8, 0},
        {false, 0, 6, 270}, {false, 0, 3, 180}, {false, 0, 8, 90},
        {true, 90, 6, 0}, {true, 0, 6, 270}, {true, 0, 3, 180},
    };
    const Photo desk = make_photo(dir_, 21, "wood", true, 1600, 1200);
    for (const Case& c : cases) {
        const std::string what = std::string(c.photograph ? "photograph" : "page") + " stored turned " +
                                 std::to_string(c.stored) + ", EXIF " + std::to_string(c.exif);
        SCOPED_TRACE(what);
        const fs::path jpeg = dir_ / ("exif-" + std::to_string(c.photograph) + "-" + std::to_string(c.stored) + "-" +
                                      std::to_string(c.exif) + ".jpg");
        const std::string source = c.photograph ? quote(desk.picture.string()) : "--page 5";
        ASSERT_EQ(std::system(("/usr/bin/python3 " + quote(EXIF_PICTURE) + " " + source + " " + quote(jpeg.string()) +
                               " " + std::to_string(c.stored) + " " + std::to_string(c.exif))
                                  .c_str()),
                  0);
        const ToolRun tag = run("/usr/bin/exiftool -n -s3 -Orientation " + quote(jpeg.string()), dir_);
        ASSERT_EQ(tag.out, std::to_string(c.exif) + "\n");
        const std::string text = c.photograph ? desk.text : slurp(jpeg.string() + ".txt");
        const ToolRun r =
            run(quote(QUNE_OCR) + (c.photograph ? " --find-page " : " ") + quote(jpeg.string()), dir_);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string turned = "the page is turned " + std::to_string(c.lying) + " degrees counter-clockwise";
        if (c.lying)
            EXPECT_NE(r.err.find(turned), std::string::npos) << r.err;
        else
            EXPECT_EQ(r.err.find("the page is turned"), std::string::npos) << r.err;
        const double cer = character_error_rate(text, r.out);
        std::printf("%s: CER %.2f %%\n", what.c_str(), 100 * cer);
        EXPECT_LE(cer, 0.10) << r.out;
    }
}

} // namespace
