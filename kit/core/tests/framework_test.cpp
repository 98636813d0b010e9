// The framework's handles, set-up and page operations: shared counted handles and the modules'
// life, copyable exceptions, bounded formatting, stopwatches, page sets, page loading with its
// limits, orientation, deskew as the page road levels a page and perspective correction
// through the image-geometry module.
#include "Qune15/Qune15.h"
#include "test_pages.h"

#include <gtest/gtest.h>

#include <array>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

using namespace Qune;
namespace fs = std::filesystem;
using namespace qune_test;

namespace {

const std::vector<std::string> kPage = {
    "The quick brown fox jumps over the lazy dog while the",
    "bright sky holds its light; a kind old lady quietly",
    "hands each child a bold yellow flag to hold high.",
    "Paper documents brought to the camera keep their",
    "shape, their words and the order of their lines.",
    "Every heading, label and table should be found.",
};

std::string savedPicture(const TempFolder& folder, const cv::Mat& pixels, const std::string& name)
{
    const std::string path = folder / name;
    cv::imwrite(path, pixels);
    return path;
}

} // namespace

TEST(Framework, HandlesShareTheirObjectAndTheModulesOutliveUnload)
{
    CQUNESetup::Unload();
    {
        CQUNE engine = CQUNE::Create();
        EXPECT_TRUE(CQUNESetup::IsLoaded());
        CPage page = CPage::Create(engine);
        engine.Release();
        // The page holds the engine; asking for the unload closes nothing under it.
        CQUNESetup::Unload();
        EXPECT_TRUE(CQUNESetup::IsLoaded());
        CPage copy = page;
        page.Release();
        EXPECT_TRUE(page.IsNull());
        EXPECT_FALSE(copy.IsNull());
        EXPECT_TRUE(CQUNESetup::IsLoaded());
    }
    EXPECT_FALSE(CQUNESetup::IsLoaded()); // the last handle took the modules with it
    CQUNE again = CQUNE::Create();
    EXPECT_TRUE(CQUNESetup::IsLoaded());
}

TEST(Framework, CountsHoldUnderCopiesOnManyThreads)
{
    CLanguageSet set;
    {
        const QUNE_LANGUAGE languages[] = {0, 1};
        CLanguageSet original = CLanguageSet::Create(languages, 2);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < 20000; ++i) {
                    CLanguageSet copy = original;
                    CLanguageSet moved = std::move(copy);
                    moved.Release();
                }
            });
        for (auto& t : threads)
            t.join();
        set = original;
    }
    ASSERT_EQ(set.GetCount(), 2u);
    EXPECT_EQ(set.GetLanguage(1), 1);
}

TEST(Framework, EmptyAndForeignHandlesAreRefused)
{
    CPage empty;
    EXPECT_THROW(empty.GetWidth(), CQUNEException);
    CQUNE engine = CQUNE::Create();
    EXPECT_THROW(CPage::Create(CQUNE()), CQUNEException);
    CPage page = CPage::Create(engine);
    EXPECT_THROW(page.Rotate(90), CQUNEException); // no picture yet
    try {
        CDeskew::Create(engine).Deskew(page);
        ADD_FAILURE();
    } catch (const CQUNEException& e) {
        EXPECT_EQ(e.GetErrorCode(), QUNE_ERR_INVALID_ARGUMENT);
    }
}

TEST(Framework, ExceptionsAreCopiedAndThrownAgain)
{
    CQUNEException caught(0, "");
    try {
        try {
            CLanguageSet::Create(nullptr, 0);
        } catch (const CQUNEException& e) {
            throw CQUNEException(e); // a copy goes on
        }
    } catch (const CQUNEException& e) {
        caught = e;
    }
    EXPECT_EQ(caught.GetErrorCode(), QUNE_ERR_INVALID_ARGUMENT);
    EXPECT_NE(std::string(caught.what()).find("languages"), std::string::npos);
}

TEST(Framework, BoundedFormatting)
{
    struct Case {
        size_t size;
        const char* expected;
        int result;
    };
    for (const Case& c : {Case{32, "/tmp/qune_temp_XXXXXX", 21}, Case{22, "/tmp/qune_temp_XXXXXX", 21},
                          Case{21, "/tmp/qune_temp_XXXXX", -1}, Case{1, "", -1}}) {
        char buffer[32];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(qune_sntprintf(buffer, c.size, "%s%s%s", "/tmp", "/", "qune_temp_XXXXXX"), c.result) << c.size;
        EXPECT_STREQ(buffer, c.expected);
        EXPECT_EQ(buffer[c.size - 1 < 31 ? c.size : 31], c.size < 32 ? '#' : buffer[31]); // nothing past the buffer
    }
    EXPECT_EQ(qune_sntprintf(nullptr, 10, "x"), -1);
}

TEST(Framework, StopwatchCountsOverlappingLapsOnce)
{
    CStopwatch watch = CStopwatch::Create();
    uint32_t total = 1, m = 1, s = 1, ms = 1;
    watch.GetElapsedTime(total, m, s, ms);
    EXPECT_EQ(total, 0u);
    watch.Start(0);
    watch.Start(1); // a second thread's lap at the same time
    watch.Stop();
    watch.Stop();
    watch.Stop(); // one stop too many changes nothing
    watch.GetElapsedTime(total, m, s, ms);
    EXPECT_EQ(total, m * 60000 + s * 1000 + ms);
}

TEST(Framework, PageSetKeepsPairsInOrderAndRefusesSmallBuffers)
{
    CPersistentPageSet set = CPersistentPageSet::Create();
    set.Add("/tmp/a.page", "/tmp/a.png");
    set.Add("/tmp/b.page", "/tmp/b.png");
    EXPECT_THROW(set.Add("", "/tmp/c.png"), CQUNEException);
    ASSERT_EQ(set.GetPageCount(), 2u);
    char e[260], p[260];
    set.GetPage(1, e, p, sizeof e);
    EXPECT_STREQ(e, "/tmp/b.page");
    EXPECT_STREQ(p, "/tmp/b.png");
    EXPECT_THROW(set.GetPage(1, e, p, 11), CQUNEException);
    EXPECT_THROW(set.GetPage(2, e, p, sizeof e), CQUNEException);
}

// A grey TIFF whose directory gives the width and length twice: 14857 x 65286, then 6 x 16.
// A one-page little-endian TIFF of these directory entries (tag, value) and 96 bytes of pixels;
// the strip offset (273) and byte count (279) are written as they must be.
std::string tiffOf(const std::vector<std::array<uint32_t, 2>>& entries)
{
    const uint32_t count = uint32_t(entries.size()), pixelsAt = 8 + 2 + 12 * count + 4;
    std::string out = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            out += char(v >> (8 * i));
    };
    put(count, 2);
    for (const auto& e : entries) {
        const bool offset = e[0] == 273, length = e[0] == 279, wide = offset || length || e[1] > 0xFFFF;
        put(e[0], 2), put(wide ? 4 : 3, 2), put(1, 4), put(offset ? pixelsAt : e[1], 4);
    }
    put(0, 4);
    return out + std::string(96, char(0x80));
}

std::string lyingTiff()
{
    return tiffOf({ { 256, 14857 }, { 256, 6 }, { 257, 65286 }, { 257, 16 }, { 258, 8 }, { 259, 1 }, { 262, 1 },
        { 273, 0 }, { 277, 1 }, { 278, 16 }, { 279, 96 } });
}

TEST(Framework, PagesLoadWithTheirResolutionAndRefuseBadPictures)
{
    TempFolder folder;
    CQUNE engine = CQUNE::Create();
    const RenderedPage page = renderPage(kPage);
    const std::string png = savedPicture(folder, page.pixels, "page.png");
    EXPECT_EQ(CImage::GetPageCount(engine, png.c_str()), 1u);
    CPage p = CPage::Create(engine);
    p.LoadSourceImage(png.c_str(), 1, 0);
    EXPECT_EQ(p.GetWidth(), 1240u);
    EXPECT_EQ(p.GetHeight(), 1754u);
    EXPECT_EQ(p.GetResolution(), 300u); // no mark: the kit's default
    EXPECT_FALSE(p.IsRecognized());
    EXPECT_THROW(p.GetText(), CQUNEException);

    // A multi-page TIFF.
    const std::string tiff = folder / "three.tif";
    cv::imwritemulti(tiff, std::vector<cv::Mat>{page.pixels, page.pixels, page.pixels});
    EXPECT_EQ(CImage::GetPageCount(engine, tiff.c_str()), 3u);
    p.LoadSourceImage(tiff.c_str(), 1, 2);
    EXPECT_EQ(p.GetWidth(), 1240u);

    // Damaged, truncated, huge and missing pictures.
    std::string jpeg;
    {
        std::vector<uint8_t> bytes;
        cv::imencode(".jpg", page.pixels, bytes);
        jpeg.assign(bytes.begin(), bytes.end());
    }
    std::string huge = readFile(png);
    huge[16] = 0x7f, huge[20] = 0x7f; // a declared size of 2^31 x 2^31
    std::string vast = huge;
    vast[16] = char(0xff), vast[20] = char(0xff); // near 2^32 x 2^32: a product beyond 63 bits
    const std::vector<std::pair<std::string, std::string>> bad = { { "garbage.png", "not a picture at all" },
        { "cut.jpg", jpeg.substr(0, 40) }, { "huge.png", huge }, { "vast.png", vast } };
    for (const auto& [name, bytes] : bad) {
        writeFile(folder / name, bytes);
        EXPECT_EQ(CImage::GetPageCount(engine, (folder / name).c_str()), 0u) << name;
        EXPECT_THROW(p.LoadSourceImage((folder / name).c_str(), 1, 0), CQUNEException) << name;
    }
    for (const char* name : { "huge.png", "vast.png" })
        try {
            p.LoadSourceImage((folder / name).c_str(), 1, 0);
        } catch (const CQUNEException& e) {
            EXPECT_NE(std::string(e.what()).find("larger than a page can be"), std::string::npos)
                << name << ": " << e.what();
        }
    EXPECT_THROW(p.LoadSourceImage((folder / "none.png").c_str(), 1, 0), CQUNEException);
    EXPECT_THROW(p.LoadSourceImage(tiff.c_str(), 1, 7), CQUNEException);

    // A TIFF that names its size twice is judged at the size the decoder reads (the first), from
    // its header, and the refusal says how large it is.
    writeFile(folder / "lying.tif", lyingTiff());
    EXPECT_EQ(CImage::GetPageCount(engine, (folder / "lying.tif").c_str()), 0u);
    try {
        p.LoadSourceImage((folder / "lying.tif").c_str(), 1, 0);
        ADD_FAILURE() << "the lying TIFF was loaded";
    } catch (const CQUNEException& e) {
        EXPECT_NE(std::string(e.what()).find("14857 x 65286 pixels"), std::string::npos) << e.what();
    }

    // A picture one row high whose strips say they have 63 498 rows: the decoder sets aside a
    // whole strip, gigabytes, so it is refused before; "all rows in one strip" is the picture.
    constexpr uint32_t kPackBits = 32773, kAllRows = 0xFFFFFFFF;
    writeFile(folder / "tall-strips.tif",
        tiffOf({ { 256, 8464 }, { 257, 1 }, { 258, 8 }, { 259, kPackBits }, { 262, 1 }, { 273, 0 }, { 277, 1 },
            { 278, 63498 }, { 279, 96 } }));
    writeFile(folder / "one-strip.tif",
        tiffOf({ { 256, 96 }, { 257, 1 }, { 258, 8 }, { 259, 1 }, { 262, 1 }, { 273, 0 }, { 277, 1 }, { 278, kAllRows },
            { 279, 96 } }));
    EXPECT_EQ(CImage::GetPageCount(engine, (folder / "tall-strips.tif").c_str()), 0u);
    EXPECT_EQ(CImage::GetPageCount(engine, (folder / "one-strip.tif").c_str()), 1u);
    try {
        p.LoadSourceImage((folder / "tall-strips.tif").c_str(), 1, 0);
        ADD_FAILURE() << "the TIFF of tall strips was loaded";
    } catch (const CQUNEException& e) {
        EXPECT_NE(std::string(e.what()).find("strips of 8464 x 63498 pixels"), std::string::npos) << e.what();
    }
    p.LoadSourceImage((folder / "one-strip.tif").c_str(), 1, 0);
    EXPECT_EQ(p.GetWidth(), 96u);
    EXPECT_EQ(p.GetHeight(), 1u);
}

// The page picture a page set keeps: a PNG that pngcheck passes and that reads back pixel for
// pixel, colour or grey, whatever its name; a file that cannot be made is an error.
TEST(Framework, PagePicturesComeBackPixelForPixel)
{
    TempFolder folder;
    CQUNE engine = CQUNE::Create();
    cv::Mat colour(333, 257, CV_8UC3);
    cv::randu(colour, cv::Scalar::all(0), cv::Scalar::all(256));
    cv::Mat grey;
    cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
    struct Case {
        const char* name;
        cv::Mat pixels;
        int mode; // LoadSourceImage's colour flag
    };
    const Case cases[] = {{"colour.png", colour, 1}, {"grey", grey, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = savedPicture(folder, c.pixels, std::string("source-") + c.name + ".png");
        CPage page = CPage::Create(engine);
        page.LoadSourceImage(source.c_str(), c.mode, 0);
        const std::string kept = folder / c.name;
        page.SaveSourceImage(kept.c_str(), QUNE_IMAGE_FILE_FORMAT_PNG, CImageOptions());
        EXPECT_EQ(runTool({"pngcheck", "-q", kept}).exitCode, 0);
        const cv::Mat back = cv::imread(kept, cv::IMREAD_UNCHANGED);
        ASSERT_EQ(back.type(), c.pixels.type());
        EXPECT_EQ(cv::norm(back, c.pixels, cv::NORM_INF), 0.0);
        EXPECT_THROW(page.SaveSourceImage((folder / "none/page.png").c_str(), QUNE_IMAGE_FILE_FORMAT_PNG, CImageOptions()),
                     CQUNEException);

        // A picture written anew under a name read before is read anew, however soon.
        page.SaveSourceImage(kept.c_str(), QUNE_IMAGE_FILE_FORMAT_PNG, CImageOptions());
        cv::Mat other = c.pixels.clone();
        other.row(0).setTo(cv::Scalar::all(7));
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(cv::imencode(".png", other, bytes));
        writeFile(kept, std::string(bytes.begin(), bytes.end()));
        CPage again = CPage::Create(engine);
        again.LoadSourceImage(kept.c_str(), c.mode, 0);
        again.SaveSourceImage((folder / "again.png").c_str(), QUNE_IMAGE_FILE_FORMAT_PNG, CImageOptions());
        EXPECT_EQ(cv::norm(cv::imread(folder / "again.png", cv::IMREAD_UNCHANGED), other, cv::NORM_INF), 0.0);
    }
}

TEST(Framework, LayoutAnalysisFindsTheTurnThatSetsThePageUpright)
{
    TempFolder folder;
    CQUNE engine = CQUNE::Create();
    CPageRecognition recognition = CPageRecognition::Create(engine);
    const RenderedPage page = renderPage(kPage);
    struct Case {
        int turn; // how the page lies: the picture turned clockwise by this
        uint32_t expected;
    };
    for (const Case& c : {Case{0, 0}, Case{90, 270}, Case{180, 180}, Case{270, 90}}) {
        cv::Mat turned = page.pixels.clone();
        if (c.turn == 90)
            cv::rotate(page.pixels, turned, cv::ROTATE_90_CLOCKWISE);
        if (c.turn == 180)
            cv::rotate(page.pixels, turned, cv::ROTATE_180);
        if (c.turn == 270)
            cv::rotate(page.pixels, turned, cv::ROTATE_90_COUNTERCLOCKWISE);
        const std::string path = savedPicture(folder, turned, "turned.png");
        CPage p = CPage::Create(engine);
        p.LoadSourceImage(path.c_str(), 1, 0);
        const uint32_t angle = recognition.AnalyzeLayoutEx(p, QUNE_ENGINE_DEFAULT, nullptr).GetPageOrientationAngle();
        EXPECT_EQ(angle, c.expected) << c.turn;
        p.Rotate(angle);
        EXPECT_EQ(p.GetWidth(), 1240u) << c.turn;
    }
    // A blank page stays as it is.
    const std::string blank = savedPicture(folder, cv::Mat(800, 600, CV_8UC1, cv::Scalar(255)), "blank.png");
    CPage p = CPage::Create(engine);
    p.LoadSourceImage(blank.c_str(), 1, 0);
    EXPECT_EQ(recognition.AnalyzeLayoutEx(p, QUNE_ENGINE_DEFAULT, nullptr).GetPageOrientationAngle(), 0u);
}

// As the page road levels a page: a skew of four degrees or more is taken out, a smaller one is
// left to the engine, which follows a slanted line (and reads such pages better so).
TEST(Framework, DeskewStraightensATurnedPage)
{
    TempFolder folder;
    CQUNE engine = CQUNE::Create();
    CDeskew deskew = CDeskew::Create(engine);
    const RenderedPage page = renderPage(kPage);
    struct Case {
        double degrees;
        bool levelled;
    };
    for (const Case& c : {Case{-2.5, false}, Case{1.5, false}, Case{-6.0, true}, Case{5.0, true}}) {
        const cv::Mat m = cv::getRotationMatrix2D({620, 877}, c.degrees, 1.0);
        cv::Mat turned;
        cv::warpAffine(page.pixels, turned, m, page.pixels.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(255));
        const std::string path = savedPicture(folder, turned, "skewed.png");
        CPage p = CPage::Create(engine);
        p.LoadSourceImage(path.c_str(), 1, 0);
        const int skew = deskew.Deskew(p);
        if (!c.levelled) {
            EXPECT_EQ(skew, 0) << c.degrees;
            EXPECT_EQ(p.GetWidth(), 1240u) << c.degrees; // the page as it was
            continue;
        }
        // Skew in 1/512 of the tangent, of the sign that turns the page back.
        EXPECT_NEAR(std::abs(skew), std::tan(std::abs(c.degrees) * M_PI / 180) * 512, 4) << c.degrees;
        EXPECT_GT(p.GetWidth(), 1240u) << c.degrees;
        EXPECT_EQ(deskew.Deskew(p), 0) << c.degrees; // straight now
    }
}

TEST(Framework, PerspectiveFindsThePhotographedPageAndStraightensIt)
{
    TempFolder folder;
    CQUNE engine = CQUNE::Create();
    // The page photographed on a dark desk, leaning back.
    const RenderedPage page = renderPage(kPage, 620, 877, 0.8, 80);
    cv::Mat desk(1200, 1000, CV_8UC3, cv::Scalar(40, 50, 60));
    const cv::Point2f from[4] = {{0, 0}, {620, 0}, {620, 877}, {0, 877}};
    const cv::Point2f to[4] = {{260, 150}, {760, 170}, {850, 1050}, {170, 1030}};
    cv::warpPerspective(page.pixels, desk, cv::getPerspectiveTransform(from, to), desk.size(), cv::INTER_LINEAR,
                        cv::BORDER_TRANSPARENT);
    const std::string path = savedPicture(folder, desk, "photo.jpg");
    CImageSource source = CImageSource::Create(engine);
    EXPECT_EQ(source.GetSourceType(path.c_str()), QUNE_SOURCE_PHOTO);
    CPage p = CPage::Create(engine);
    p.LoadSourceImage(path.c_str(), 1, 0);
    CPerspective perspective = CPerspective::Create(engine, p);
    QUNE_PERSPECTIVE_CORNERS corners;
    perspective.GetCorners(corners);
    const QUNE_POINT found[4] = {corners.topLeft, corners.topRight, corners.bottomRight, corners.bottomLeft};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(found[i].x, to[i].x, 12) << i;
        EXPECT_NEAR(found[i].y, to[i].y, 12) << i;
    }
    perspective.Correct(corners);
    EXPECT_NEAR(double(p.GetHeight()) / p.GetWidth(), 877.0 / 620, 0.12);
    // The corners of the whole picture leave it as it is.
    const uint32_t w = p.GetWidth(), h = p.GetHeight();
    CPerspective again = CPerspective::Create(engine, p);
    again.Correct({{0, 0}, {int(w), 0}, {int(w), int(h)}, {0, int(h)}});
    EXPECT_EQ(p.GetWidth(), w);
    EXPECT_THROW(again.Correct({{0, 0}, {int(w) * 5, 0}, {int(w), int(h)}, {0, int(h)}}), CQUNEException);
}

// Engines that read one dictionary file load it once and share it; a file put in its place is
// read anew, so a damaged one fails the engines made after it while the earlier ones go on.
TEST(Framework, EnginesShareADictionaryUntilItsFileIsReplaced)
{
    TempFolder folder;
    fs::copy(QUNE_RESOURCES, folder.path(), fs::copy_options::recursive);
    const std::string dictionary = folder / "latin.ocr";
    const std::string good = readFile(dictionary);
    const std::string picture = savedPicture(folder, renderPage(kPage).pixels, "page.png");
    const QUNE_LANGUAGE english = 0;
    const COcrContext context = COcrContext::Create(&english, 1, TEXT_TYPE_NORMAL, TEXT_SPACING_AUTO, 0, TEXT_DIRECTION_LEFT_TO_RIGHT);
    auto recognized = [&](const CQUNE& engine) {
        CPageRecognition recognition = CPageRecognition::Create(engine);
        recognition.SetContext(context);
        CPage page = CPage::Create(engine);
        page.LoadSourceImage(picture.c_str(), 1, 0);
        recognition.RecognizePage(page, QUNE_ENGINE_DEFAULT, nullptr, 1);
        return page.GetText();
    };
    CQUNESetup::SetResourceFolder(folder.path().c_str());
    CQUNE first = CQUNE::Create(), second = CQUNE::Create();
    const std::string text = recognized(first);
    EXPECT_NE(text.find("document"), std::string::npos) << text;
    EXPECT_EQ(recognized(second), text);

    writeFile(dictionary, good.substr(0, good.size() / 2));
    CQUNE damaged = CQUNE::Create();
    try {
        recognized(damaged);
        ADD_FAILURE() << "a cut dictionary was read";
    } catch (const CQUNEException& e) {
        EXPECT_EQ(e.GetErrorCode(), QUNE_ERR_RESOURCES) << e.what();
    }
    EXPECT_EQ(recognized(first), text) << "an engine keeps the dictionary it loaded";

    writeFile(dictionary, good);
    EXPECT_EQ(recognized(CQUNE::Create()), text);
    CQUNESetup::SetResourceFolder("");
}

TEST(Framework, RecognitionWithoutResourcesFailsClearly)
{
    TempFolder folder;
    CQUNESetup::SetResourceFolder(folder.path().c_str());
    CQUNE engine = CQUNE::Create();
    const std::string path = savedPicture(folder, renderPage(kPage).pixels, "page.png");
    CPage page = CPage::Create(engine);
    page.LoadSourceImage(path.c_str(), 1, 0);
    const QUNE_LANGUAGE english = 0;
    CPageRecognition recognition = CPageRecognition::Create(engine);
    EXPECT_THROW(recognition.RecognizePage(page, QUNE_ENGINE_DEFAULT, nullptr, 1), CQUNEException); // no context
    recognition.SetContext(COcrContext::Create(&english, 1, TEXT_TYPE_NORMAL, TEXT_SPACING_AUTO, 0, TEXT_DIRECTION_LEFT_TO_RIGHT));
    // Without a dictionary in any resource folder (the build's own may hold one).
    CQUNESetup::SetResourceFolder("");
    try {
        recognition.RecognizePage(page, QUNE_ENGINE_DEFAULT, nullptr, 1);
        EXPECT_TRUE(page.IsRecognized());
    } catch (const CQUNEException& e) {
        EXPECT_TRUE(e.GetErrorCode() == QUNE_ERR_RESOURCES || e.GetErrorCode() == QUNE_ERR_RECOGNITION) << e.what();
        EXPECT_FALSE(page.IsRecognized());
        EXPECT_THROW(CExport::Create(QUNE_EXPORT_TYPE_PAGE).Export(page, (folder / "p.qpage").c_str()), CQUNEException);
    }
}

// A page whose picture declares a resolution its letters contradict (a scan marked 72 dpi) is
// read at the resolution its letters give, which the page then reports; a declaration that fits
// stays as it is.
// Every work depth the context takes reads the page: 0 without re-reading, above 100 (as the
// word-processor outputs ask) as 100.
TEST(Framework, EveryWorkDepthReadsThePage)
{
    TempFolder folder;
    CQUNESetup::SetResourceFolder(QUNE_RESOURCES);
    CQUNE engine = CQUNE::Create();
    const std::string picture = savedPicture(folder, renderPage(kPage).pixels, "page.png");
    const QUNE_LANGUAGE english = 0;
    for (int depth : {0, 1, 40, 100, 101, 255}) {
        COcrContext context = COcrContext::Create(&english, 1, TEXT_TYPE_NORMAL, TEXT_SPACING_AUTO, 0, TEXT_DIRECTION_LEFT_TO_RIGHT);
        context.SetWorkDepth(uint8_t(depth));
        CPageRecognition recognition = CPageRecognition::Create(engine);
        recognition.SetContext(context);
        CPage page = CPage::Create(engine);
        page.LoadSourceImage(picture.c_str(), 1, 0);
        EXPECT_NO_THROW(recognition.RecognizePage(page, QUNE_ENGINE_DEFAULT, nullptr, 1)) << depth;
        EXPECT_NE(page.GetText().find("document"), std::string::npos) << depth;
    }
    CQUNESetup::SetResourceFolder("");
}

TEST(Framework, RecognitionReplacesAResolutionThatDoesNotFitTheLetters)
{
    TempFolder folder;
    CQUNESetup::SetResourceFolder(QUNE_RESOURCES);
    CQUNE engine = CQUNE::Create();
    const RenderedPage rendered = renderPage(kPage);
    const QUNE_LANGUAGE english = 0;
    const COcrContext context = COcrContext::Create(&english, 1, TEXT_TYPE_NORMAL, TEXT_SPACING_AUTO, 0, TEXT_DIRECTION_LEFT_TO_RIGHT);
    // The page's letters are those of 14-point print at 300 dpi: its reading there is the yardstick.
    std::vector<std::string> truth;
    struct Case {
        int declared;
        bool kept;
    };
    for (const Case c : {Case{300, true}, Case{400, true}, Case{72, false}, Case{96, false}, Case{2400, false}}) {
        // A JPEG whose JFIF segment declares the resolution in dots per inch.
        std::vector<uint8_t> bytes;
        cv::imencode(".jpg", rendered.pixels, bytes, {cv::IMWRITE_JPEG_QUALITY, 95});
        ASSERT_TRUE(bytes.size() > 18 && bytes[3] == 0xe0 && std::equal(bytes.begin() + 6, bytes.begin() + 10, "JFIF"));
        bytes[13] = 1;
        bytes[14] = bytes[16] = uint8_t(c.declared >> 8);
        bytes[15] = bytes[17] = uint8_t(c.declared & 0xff);
        const std::string jpeg = folder / ("page-" + std::to_string(c.declared) + ".jpg");
        writeFile(jpeg, std::string(bytes.begin(), bytes.end()));
        CPage page = CPage::Create(engine);
        page.LoadSourceImage(jpeg.c_str(), 1, 0);
        ASSERT_EQ(page.GetResolution(), uint32_t(c.declared));
        CPageRecognition recognition = CPageRecognition::Create(engine);
        recognition.SetContext(context);
        recognition.RecognizePage(page, QUNE_ENGINE_DEFAULT, nullptr, 1);
        const uint32_t used = page.GetResolution();
        if (c.kept) {
            EXPECT_EQ(used, uint32_t(c.declared));
        } else {
            EXPECT_NE(used, uint32_t(c.declared));
            EXPECT_GE(used, 100u);
            EXPECT_LE(used, 600u);
        }
        const std::vector<std::string> read = wordsOf(page.GetText());
        if (truth.empty()) {
            truth = read;
            ASSERT_GE(truth.size(), 40u) << page.GetText();
            continue;
        }
        size_t found = 0;
        for (const std::string& w : truth)
            found += std::find(read.begin(), read.end(), w) != read.end();
        EXPECT_GE(found * 10, truth.size() * 9) << "declared " << c.declared << ", read at " << used << ":\n"
                                                << page.GetText();
    }
    CQUNESetup::SetResourceFolder("");
}

// A photograph stored turned with an EXIF orientation loads upright, in both loading modes.
TEST(Framework, PagesLoadUprightFromTheirExifOrientation)
{
    TempFolder folder;
    CQUNE engine = CQUNE::Create();
    cv::Mat picture(200, 300, CV_8UC3, cv::Scalar(255, 255, 255));
    picture(cv::Rect(0, 0, 40, 40)).setTo(cv::Scalar(0, 0, 0)); // a dark top-left corner as stored
    const std::string path = savedPicture(folder, picture, "turned.jpg");
    ASSERT_EQ(runTool({"/usr/bin/exiftool", "-q", "-n", "-overwrite_original", "-Orientation=6", path}).exitCode, 0);
    for (int mode : {0, 1}) {
        CPage page = CPage::Create(engine);
        page.LoadSourceImage(path.c_str(), mode, 0);
        EXPECT_EQ(page.GetWidth(), 200u) << mode;
        EXPECT_EQ(page.GetHeight(), 300u) << mode;
        // Turned a quarter clockwise, the stored top-left corner lies at the top right.
        const std::string upright = folder / ("upright" + std::to_string(mode) + ".png");
        page.SaveSourceImage(upright.c_str(), QUNE_IMAGE_FILE_FORMAT_PNG, CImageOptionsPng::Create());
        const cv::Mat seen = cv::imread(upright, cv::IMREAD_GRAYSCALE);
        ASSERT_EQ(seen.cols, 200) << mode;
        EXPECT_LT(seen.at<uint8_t>(10, 190), 60) << mode;
        EXPECT_GT(seen.at<uint8_t>(10, 10), 200) << mode;
    }
}

namespace {

// A JPEG of the pixels whose JFIF segment declares `dpi` dots per inch (0: no unit, no figure).
std::string jpegDeclaring(const TempFolder& folder, const cv::Mat& pixels, int dpi, const std::string& name)
{
    std::vector<uint8_t> bytes;
    cv::imencode(".jpg", pixels, bytes, {cv::IMWRITE_JPEG_QUALITY, 95});
    EXPECT_TRUE(bytes.size() > 18 && bytes[3] == 0xe0 && std::equal(bytes.begin() + 6, bytes.begin() + 10, "JFIF"));
    bytes[13] = dpi ? 1 : 0;
    bytes[14] = bytes[16] = uint8_t(dpi >> 8);
    bytes[15] = bytes[17] = uint8_t(dpi & 0xff);
    const std::string path = folder / name;
    writeFile(path, std::string(bytes.begin(), bytes.end()));
    return path;
}

// The page with a framed figure box among its lines: a quadrilateral a corner search can find.
cv::Mat pageWithAFigureBox()
{
    cv::Mat pixels = renderPage(kPage, 1700, 2200).pixels.clone();
    cv::rectangle(pixels, cv::Rect(400, 1000, 800, 360), cv::Scalar(0, 0, 0), 6);
    cv::putText(pixels, "Figure 1", {680, 1200}, cv::FONT_HERSHEY_SIMPLEX, 1.6, cv::Scalar(0, 0, 0), 3, cv::LINE_AA);
    return pixels;
}

// The page lying on a dark desk, leaning back.
cv::Mat photographedOnADesk()
{
    const RenderedPage page = renderPage(kPage, 620, 877, 0.8, 80);
    cv::Mat desk(1200, 1000, CV_8UC3, cv::Scalar(40, 50, 60));
    const cv::Point2f from[4] = {{0, 0}, {620, 0}, {620, 877}, {0, 877}};
    const cv::Point2f to[4] = {{260, 150}, {760, 170}, {850, 1050}, {170, 1030}};
    cv::warpPerspective(page.pixels, desk, cv::getPerspectiveTransform(from, to), desk.size(), cv::INTER_LINEAR,
                        cv::BORDER_TRANSPARENT);
    return desk;
}

size_t editDistance(const std::string& a, const std::string& b)
{
    std::vector<size_t> previous(b.size() + 1), current(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        previous[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (size_t j = 1; j <= b.size(); ++j)
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (a[i - 1] != b[j - 1])});
        std::swap(previous, current);
    }
    return previous[b.size()];
}

std::string joinedWords(const std::string& text)
{
    std::string out;
    for (const std::string& w : wordsOf(text))
        out += (out.empty() ? "" : " ") + w;
    return out;
}

} // namespace

// The source type says what the picture is: the resolution a file declares (screenshots, exports
// and many scanners write 72 or 96 dpi) does not make a flat page a photograph, nor does a
// scanner's figure make a photograph flat.
TEST(Framework, SourceTypeIsWhatThePictureIsNotWhatItDeclares)
{
    TempFolder folder;
    CQUNE engine = CQUNE::Create();
    CImageSource source = CImageSource::Create(engine);
    const cv::Mat page = renderPage(kPage).pixels, boxed = pageWithAFigureBox(), desk = photographedOnADesk();
    cv::Mat seam = page.clone(); // a straightened capture with a thin dark seam of desk left on two sides
    seam(cv::Rect(0, 0, seam.cols, 6)).setTo(cv::Scalar(30, 30, 30));
    seam(cv::Rect(0, 0, 6, seam.rows)).setTo(cv::Scalar(30, 30, 30));
    struct Case {
        const char* name;
        std::string path;
        QUNE_SOURCE_TYPE expected;
    };
    const Case cases[] = {
        {"page declaring 300 dpi", jpegDeclaring(folder, page, 300, "p300.jpg"), QUNE_SOURCE_FLAT_PAGE},
        {"page declaring 96 dpi", jpegDeclaring(folder, page, 96, "p96.jpg"), QUNE_SOURCE_FLAT_PAGE},
        {"page declaring 72 dpi", jpegDeclaring(folder, page, 72, "p72.jpg"), QUNE_SOURCE_FLAT_PAGE},
        {"page with a figure box declaring 96 dpi", jpegDeclaring(folder, boxed, 96, "box96.jpg"), QUNE_SOURCE_FLAT_PAGE},
        {"page as a PNG without a resolution", savedPicture(folder, page, "page.png"), QUNE_SOURCE_FLAT_PAGE},
        {"straightened capture with a seam", jpegDeclaring(folder, seam, 96, "seam.jpg"), QUNE_SOURCE_FLAT_PAGE},
        {"photo on a desk", jpegDeclaring(folder, desk, 0, "desk.jpg"), QUNE_SOURCE_PHOTO},
        {"photo on a desk declaring 300 dpi", jpegDeclaring(folder, desk, 300, "desk300.jpg"), QUNE_SOURCE_PHOTO},
        {"photo on a desk as a PNG", savedPicture(folder, desk, "desk.png"), QUNE_SOURCE_PHOTO},
        // Too little to judge once shrunk, a long strip's short side to nothing.
        {"strip a pixel tall", savedPicture(folder, cv::Mat(1, 1100, CV_8UC1, cv::Scalar(255)), "row.png"),
         QUNE_SOURCE_FLAT_PAGE},
        {"strip a pixel wide", savedPicture(folder, cv::Mat(1100, 1, CV_8UC3, cv::Scalar(0, 0, 0)), "column.png"),
         QUNE_SOURCE_FLAT_PAGE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(source.GetSourceType(c.path.c_str()), c.expected) << c.name;
    // A camera's picture is a photograph, however flat it looks.
    const std::string phone = jpegDeclaring(folder, page, 72, "phone.jpg");
    ASSERT_EQ(runTool({"/usr/bin/exiftool", "-q", "-overwrite_original", "-Make=Solvik", "-Model=Visualizer 4K", phone})
                  .exitCode,
              0);
    EXPECT_EQ(source.GetSourceType(phone.c_str()), QUNE_SOURCE_PHOTO);
    const std::string blank = jpegDeclaring(folder, page, 72, "blank.jpg");
    ASSERT_EQ(runTool({"/usr/bin/exiftool", "-q", "-overwrite_original", "-Make=", "-Software=scan tool", blank}).exitCode,
              0);
    EXPECT_EQ(source.GetSourceType(blank.c_str()), QUNE_SOURCE_FLAT_PAGE); // EXIF without a camera
    EXPECT_THROW(source.GetSourceType((folder / "missing.jpg").c_str()), CQUNEException);
}

// The program's document road (load, deskew, the source type, the perspective of a photograph,
// recognition) reads a page declaring 96 or 72 dpi as the same page declaring 300 dpi, a figure
// box among its lines included.
TEST(Framework, DocumentRoadReadsAPageDeclaringAWrongResolutionAsTheRightOne)
{
    TempFolder folder;
    CQUNESetup::SetResourceFolder(QUNE_RESOURCES);
    CQUNE engine = CQUNE::Create();
    const QUNE_LANGUAGE english = 0;
    const COcrContext context = COcrContext::Create(&english, 1, TEXT_TYPE_NORMAL, TEXT_SPACING_AUTO, 0, TEXT_DIRECTION_LEFT_TO_RIGHT);
    const cv::Mat pixels = pageWithAFigureBox();
    std::string truth;
    for (const std::string& line : kPage)
        truth.append(truth.empty() ? "" : " ").append(joinedWords(line));
    truth += " Figure 1";
    auto road = [&](int dpi) {
        const std::string path = jpegDeclaring(folder, pixels, dpi, "road-" + std::to_string(dpi) + ".jpg");
        CPage page = CPage::Create(engine);
        page.LoadSourceImage(path.c_str(), 1, 0);
        CDeskew::Create(engine).Deskew(page);
        if (CImageSource::Create(engine).GetSourceType(path.c_str()) != QUNE_SOURCE_FLAT_PAGE) {
            CPerspective perspective = CPerspective::Create(engine, page);
            QUNE_PERSPECTIVE_CORNERS corners;
            perspective.GetCorners(corners);
            perspective.Correct(corners);
        }
        CPageRecognition recognition = CPageRecognition::Create(engine);
        recognition.SetContext(context);
        recognition.RecognizePage(page, QUNE_ENGINE_DEFAULT, nullptr, 1);
        return joinedWords(page.GetText());
    };
    std::map<int, double> cer;
    for (int dpi : {300, 96, 72}) {
        const std::string read = road(dpi);
        cer[dpi] = double(editDistance(read, truth)) / double(truth.size());
        std::printf("declaring %d dpi: character error rate %.2f %%\n", dpi, 100 * cer[dpi]);
        EXPECT_LE(std::abs(cer[dpi] - cer[300]), 0.001) << "declaring " << dpi << " dpi: " << read;
    }
    EXPECT_LE(cer[300], 0.05);
    CQUNESetup::SetResourceFolder("");
}

// Receipt print's model beside the re-reader: without it, or with its weights or document
// damaged, the page reads as with the general model alone; a damaged one is told, never a
// failure of the page.
TEST(Framework, AMissingOrDamagedReceiptModelReadsWithTheGeneralModel)
{
    TempFolder folder;
    const std::string picture = savedPicture(folder, renderPage(kPage).pixels, "page.png");
    const QUNE_LANGUAGE english = 0;
    const COcrContext context = COcrContext::Create(&english, 1, TEXT_TYPE_NORMAL, TEXT_SPACING_AUTO, 0, TEXT_DIRECTION_LEFT_TO_RIGHT);
    // The resources copied into `name`, the receipt model's files as `change` leaves them.
    const auto read_with = [&](const std::string& name, const std::function<void(const fs::path&)>& change) {
        const fs::path resources = folder / name;
        fs::copy(QUNE_RESOURCES, resources, fs::copy_options::recursive);
        change(resources / "rnn");
        CQUNESetup::SetResourceFolder(resources.c_str());
        CQUNE engine = CQUNE::Create();
        CPageRecognition recognition = CPageRecognition::Create(engine);
        recognition.SetContext(context);
        CPage page = CPage::Create(engine);
        page.LoadSourceImage(picture.c_str(), 1, 0);
        recognition.RecognizePage(page, QUNE_ENGINE_DEFAULT, nullptr, 1);
        CQUNESetup::SetResourceFolder("");
        return page.GetText();
    };
    ASSERT_TRUE(fs::exists(fs::path(QUNE_RESOURCES) / "rnn" / "receipt.rnn"));
    const std::string without = read_with("without", [](const fs::path& rnn) {
        fs::remove(rnn / "receipt.rnn");
        fs::remove(rnn / "receipt.caffemodel");
    });
    EXPECT_NE(without.find("document"), std::string::npos) << without;
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> damage;
    };
    const Case cases[] = {
        {"weights cut short", [](const fs::path& rnn) { fs::resize_file(rnn / "receipt.caffemodel", 4000); }},
        {"document garbled", [](const fs::path& rnn) { std::ofstream(rnn / "receipt.rnn") << "<zelk_serialization"; }},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        std::string text;
        EXPECT_NO_THROW(text = read_with(std::string("damaged-") + std::to_string(&c - cases), c.damage)) << c.name;
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_EQ(text, without) << c.name;
        EXPECT_NE(told.find("receipt.rnn cannot be loaded"), std::string::npos) << c.name << ": " << told;
        EXPECT_NE(told.find("receipt print is read with the general model"), std::string::npos) << c.name << ": " << told;
    }
}
