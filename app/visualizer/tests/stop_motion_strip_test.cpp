#include "visualizer/StopMotion.h"

#include "tool_run.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <fstream>
#include <set>

namespace fs = std::filesystem;
using namespace visualizer;

namespace {

// A frame picture whose colour names it, so the film's order can be read back from the files.
void writeFrame(const fs::path& p, int id, cv::Size size = {16, 12})
{
    cv::Mat m(size, CV_8UC3, cv::Scalar(id * 20, 255 - id * 20, 100));
    cv::imwrite(p.string(), m);
}

int frameId(const fs::path& p)
{
    cv::Mat m = cv::imread(p.string());
    if (m.empty())
        return -1;
    return int(std::lround(m.at<cv::Vec3b>(0, 0)[0] / 20.0));
}

std::vector<std::string> namesIn(const fs::path& dir)
{
    std::vector<std::string> v;
    for (auto& e : fs::directory_iterator(dir))
        v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
}

// The film as the folder gives it back: ids in name order.
std::vector<int> filmFromFolder(const fs::path& dir)
{
    std::vector<int> ids;
    for (auto& n : namesIn(dir))
        ids.push_back(frameId(dir / n));
    return ids;
}

std::vector<int> filmFromStrip(const StopMotionStrip& s)
{
    std::vector<int> ids;
    for (size_t i = 0; i < s.count(); ++i) {
        EXPECT_EQ(s.frames()[i].strFilename, stopMotionFrameName(i));
        EXPECT_EQ(s.frames()[i].stringOfFile, s.folder() / stopMotionFrameName(i));
        ids.push_back(frameId(s.frames()[i].stringOfFile));
    }
    return ids;
}

// A strip of n frames with ids 0..n-1, the given one selected.
StopMotionStrip makeStrip(const fs::path& dir, int n, int selected)
{
    for (int i = 0; i < n; ++i)
        writeFrame(dir / stopMotionFrameName(size_t(i)), i);
    StopMotionStrip s(dir);
    s.funcFindFilesIn_SharedPublicStopMotion();
    if (selected >= 0)
        s.select(size_t(selected));
    return s;
}

fs::path captured(const fs::path& dir, int id)
{
    fs::path tmp = fs::path(dir).parent_path() / ("still" + std::to_string(id) + ".jpg");
    writeFrame(tmp, id);
    auto stored = storeStopMotionStill(tmp, dir, 1.0f, 0);
    EXPECT_TRUE(stored);
    return stored.value_or(fs::path());
}

} // namespace

TEST(StopMotionStrip, LoadsTheFolderInNameOrder)
{
    capture_test::TempFolder t;
    fs::path dir = t.path();
    writeFrame(dir / "00000001.jpg", 1, {40, 30});
    writeFrame(dir / "00000000.jpg", 0, {40, 30});
    std::ofstream(dir / "notes.txt") << "x";
    fs::create_directory(dir / "sub");
    writeFrame(dir / "sub" / "00000009.jpg", 9);
    StopMotionStrip s(dir);
    EXPECT_EQ(s.funcFindFilesIn_SharedPublicStopMotion(), cv::Size(40, 30));
    ASSERT_EQ(s.count(), 2u);
    EXPECT_EQ(s.frames()[0].strFilename, "00000000.jpg");
    EXPECT_FALSE(s.frames()[0].isSelected);
    EXPECT_TRUE(s.frames()[1].isSelected);

    capture_test::TempFolder empty;
    StopMotionStrip e(empty.path());
    EXPECT_EQ(e.funcFindFilesIn_SharedPublicStopMotion(), cv::Size(0, 0));
    EXPECT_EQ(e.count(), 0u);
    EXPECT_EQ(stopMotionCounterText("0", 0), "0 / 0");
}

TEST(StopMotionStrip, ContextMenuOperations)
{
    struct Case {
        const char* name;
        int frames, selected;
        std::optional<std::string> (StopMotionStrip::*op)();
        std::optional<std::string> position;
        std::vector<int> film;
        int selectedAfter; // -1 none
    };
    const Case cases[] = {
        {"delete second of four", 4, 1, &StopMotionStrip::rightClick_StopMotionThumbList_DeleteFrame, "2", {0, 2, 3}, 1},
        {"delete last of three", 3, 2, &StopMotionStrip::rightClick_StopMotionThumbList_DeleteFrame, "2", {0, 1}, 1},
        {"delete the only frame", 1, 0, &StopMotionStrip::rightClick_StopMotionThumbList_DeleteFrame, "0", {}, -1},
        {"delete with none selected", 3, -1, &StopMotionStrip::rightClick_StopMotionThumbList_DeleteFrame, std::nullopt,
         {0, 1, 2}, -1},
        {"duplicate first of three", 3, 0, &StopMotionStrip::rightClick_StopMotionThumbList_DuplicateFrame, "2",
         {0, 0, 1, 2}, 1},
        {"duplicate last", 2, 1, &StopMotionStrip::rightClick_StopMotionThumbList_DuplicateFrame, "3", {0, 1, 1}, 2},
        {"clear all", 3, 0, &StopMotionStrip::rightClick_StopMotionThumbList_ClearAll, "0", {}, -1},
    };
    for (const auto& c : cases) {
        capture_test::TempFolder t;
        fs::path dir = fs::path(t.path()) / "StopMotion";
        fs::create_directory(dir);
        auto s = makeStrip(dir, c.frames, c.selected);
        if (c.selected < 0)
            s.deselect(size_t(c.frames - 1));
        auto position = (s.*c.op)();
        EXPECT_EQ(position, c.position) << c.name;
        EXPECT_EQ(filmFromStrip(s), c.film) << c.name;
        EXPECT_EQ(filmFromFolder(dir), c.film) << c.name;
        auto sel = s.firstSelected();
        EXPECT_EQ(sel ? int(*sel) : -1, c.selectedAfter) << c.name;
    }
}

TEST(StopMotionStrip, CapturesInsertOrReplaceAndKeepTheFolderInFilmOrder)
{
    struct Case {
        const char* name;
        int frames, selected;
        bool insert;
        std::string position;
        std::vector<int> film; // the new frame has id 9
    };
    const Case cases[] = {
        {"first capture", 0, -1, true, "1", {9}},
        {"last selected: append", 3, 2, true, "4", {0, 1, 2, 9}},
        {"first selected: insert", 3, 0, true, "2", {0, 9, 1, 2}},
        {"second selected: replace", 3, 1, false, "2", {0, 9, 2}},
        {"replace into an empty strip inserts", 0, -1, false, "1", {9}},
    };
    for (const auto& c : cases) {
        capture_test::TempFolder t;
        fs::path dir = fs::path(t.path()) / "StopMotion";
        fs::create_directory(dir);
        auto s = makeStrip(dir, c.frames, c.selected);
        EXPECT_EQ(s.addCapturedFrame(captured(dir, 9), c.insert), c.position) << c.name;
        EXPECT_EQ(filmFromStrip(s), c.film) << c.name;
        EXPECT_EQ(filmFromFolder(dir), c.film) << c.name; // the folder read at start-up gives the same film
        EXPECT_EQ(s.firstSelected(), size_t(std::stoi(c.position) - 1)) << c.name;
    }
}

TEST(StopMotionStrip, RenumberingNeverOverwritesAFile)
{
    capture_test::TempFolder t;
    fs::path dir = fs::path(t.path()) / "StopMotion";
    fs::create_directory(dir);
    auto s = makeStrip(dir, 3, 0);
    // A file outside the film holds the name the next frame would take.
    writeFrame(dir / "00000003.jpg", 7);
    EXPECT_EQ(s.addCapturedFrame(captured(dir, 9), true), "2");
    EXPECT_EQ(frameId(dir / "00000003.jpg"), 7) << "a file outside the film was overwritten";
    // Every frame is still there, each in its own file.
    std::set<fs::path> files;
    std::vector<int> ids;
    for (auto& f : s.frames()) {
        files.insert(f.stringOfFile);
        ids.push_back(frameId(f.stringOfFile));
    }
    EXPECT_EQ(files.size(), 4u);
    EXPECT_EQ(ids, (std::vector<int>{0, 9, 1, 2}));
    // A whole series of operations never loses a picture.
    s.select(3);
    s.rightClick_StopMotionThumbList_DuplicateFrame();
    s.select(0);
    s.rightClick_StopMotionThumbList_DeleteFrame();
    ids.clear();
    for (auto& f : s.frames())
        ids.push_back(frameId(f.stringOfFile));
    EXPECT_EQ(ids, (std::vector<int>{9, 1, 2, 2}));
}

TEST(StopMotionStrip, FramesOfAnotherSizeAreMovedAsideNotDeleted)
{
    capture_test::TempFolder t;
    fs::path dir = fs::path(t.path()) / "StopMotion";
    fs::create_directory(dir);
    auto s = makeStrip(dir, 2, 1);
    auto aside = s.moveFramesAside("20250302_143005");
    ASSERT_TRUE(aside);
    EXPECT_EQ(aside->filename(), "StopMotion_20250302_143005");
    EXPECT_EQ(namesIn(*aside), (std::vector<std::string>{"00000000.jpg", "00000001.jpg"}));
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_TRUE(fs::is_empty(dir));
    EXPECT_EQ(s.count(), 0u);
}

TEST(StopMotionStill, ZoomAndOrientation)
{
    // A 40 x 20 still with a marked top-left quarter-column.
    cv::Mat still(20, 40, CV_8UC3, cv::Scalar(0, 0, 0));
    still(cv::Rect(0, 0, 4, 2)).setTo(cv::Scalar(255, 255, 255));
    struct Case {
        float zoom;
        int64_t rotate;
        cv::Size size;
        cv::Point white; // a pixel that must be white afterwards
    };
    const Case cases[] = {
        {1.0f, 0, {40, 20}, {0, 0}},  {1.0f, 1, {20, 40}, {19, 0}}, {1.0f, 2, {40, 20}, {39, 19}},
        {1.0f, 3, {20, 40}, {0, 39}}, {1.0f, 4, {40, 20}, {0, 19}}, {1.0f, 5, {40, 20}, {39, 0}},
    };
    for (const auto& c : cases) {
        cv::Mat out = processStopMotionStill(still, c.zoom, c.rotate);
        EXPECT_EQ(out.size(), c.size) << c.rotate;
        EXPECT_EQ(out.at<cv::Vec3b>(c.white)[0], 255) << c.rotate;
    }
    // Zoom 2: the centre window (rows 10..29, columns 20..59 of the doubled picture) is kept.
    cv::Mat centre(20, 40, CV_8UC3, cv::Scalar(0, 0, 0));
    centre(cv::Rect(10, 5, 20, 10)).setTo(cv::Scalar(255, 255, 255));
    cv::Mat z = processStopMotionStill(centre, 2.0f, 0);
    EXPECT_EQ(z.size(), cv::Size(40, 20));
    EXPECT_EQ(cv::countNonZero(z.reshape(1) > 128), 40 * 20 * 3);
}
