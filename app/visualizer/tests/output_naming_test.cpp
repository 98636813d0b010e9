#include "visualizer/OutputNaming.h"

#include "tool_run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <regex>
#include <thread>

namespace fs = std::filesystem;
using namespace visualizer;

static void touch(const fs::path& p, const std::string& content = "x")
{
    std::ofstream(p) << content;
}

TEST(OutputNaming, SerialSearchFollowsTheFourDigitsAfterThePrefix)
{
    struct Case {
        std::vector<std::string> files;
        std::vector<std::string> folders;
        std::string prefix;
        int expected;
    };
    const std::vector<Case> cases = {
        {{}, {}, "Img", 0},
        {{"Img0000.jpg", "Img0003.png", "Img0012.mp4"}, {}, "Img", 13},
        {{"IMG_0000.jpg", "IMG_0007.png"}, {}, "IMG_", 8},
        {{"Img12.jpg", "Img00123.jpg", "ImgABCD.jpg", "Img.jpg"}, {"Img0050"}, "Img", 0},
        {{"Img0050.tiff.bak"}, {}, "Img", 51},
        {{"xImg1234.jpg"}, {}, "Img", 0},
        {{"IMG_12345.jpg", "IMG_0002.jpg"}, {}, "IMG_", 3},
        {{"Img0004.jpg", "Img0007.mp4"}, {}, "Img", 8},
        {{"Other0009.jpg"}, {}, "Img", 0},
        // Past 9999 the serial widens instead of returning 10000 again and again.
        {{"Img9999.jpg"}, {}, "Img", 10000},
        {{"Img9999.jpg", "Img10000.jpg", "Img10001.png"}, {}, "Img", 10002},
        // An empty prefix: every name counts from its first character.
        {{"0004.jpg", "0011.mov", "abc.jpg"}, {}, "", 12},
    };
    for (const auto& c : cases) {
        capture_test::TempFolder dir;
        for (auto& f : c.files)
            touch(fs::path(dir.path()) / f);
        for (auto& d : c.folders)
            fs::create_directory(fs::path(dir.path()) / d);
        EXPECT_EQ(funcFindSerialNumberWithPrefix(dir.path(), c.prefix), c.expected) << "prefix " << c.prefix << ", first file "
                                                                                  << (c.files.empty() ? "-" : c.files[0]);
    }
}

TEST(OutputNaming, MissingFolderCountsAsEmpty)
{
    EXPECT_EQ(funcFindSerialNumberWithPrefix("/nonexistent/solvik/output", "Img"), 0);
}

TEST(OutputNaming, DigitTestAcceptsOnlyOneAsciiDigit)
{
    for (const char* s : {"0", "5", "9"})
        EXPECT_TRUE(funcCompareWithDiginumber(s)) << s;
    for (const char* s : {"", "a", "12", " 1", "\xd9\xa3"})
        EXPECT_FALSE(funcCompareWithDiginumber(s)) << s;
}

TEST(OutputNaming, ExtensionTables)
{
    struct Case {
        std::string (*table)(std::string_view);
        const char* value;
        const char* ext;
    };
    const Case cases[] = {
        {funcGetSnapshotSubFileTypeFromOutputFormat, "0", ".jpg"},
        {funcGetSnapshotSubFileTypeFromOutputFormat, "1", ".bmp"},
        {funcGetSnapshotSubFileTypeFromOutputFormat, "2", ".png"},
        {funcGetSnapshotSubFileTypeFromOutputFormat, "3", ".tiff"},
        {funcGetSnapshotSubFileTypeFromOutputFormat, "9", ".jpg"},
        {funcGetSnapshotSubFileTypeFromOutputFormat, "abc", ".jpg"},
        {funcGetSnapshotSubFileTypeFromOutputFormat, "-1", ".jpg"},
        {funcGetDocumentSubFileTypeFromOutputFormat, "0", ".jpg"},
        {funcGetDocumentSubFileTypeFromOutputFormat, "2", ".pdf"},
        {funcGetDocumentSubFileTypeFromOutputFormat, "4", ".txt"},
        {funcGetDocumentSubFileTypeFromOutputFormat, "5", ".xlsx"},
        {funcGetDocumentSubFileTypeFromOutputFormat, "6", ".docx"},
        {funcGetDocumentSubFileTypeFromOutputFormat, "7", ".jpg"},
        {funcGetDocumentMultipageSubFileTypeFromOutputFormat, "0", ".pdf"},
        {funcGetDocumentMultipageSubFileTypeFromOutputFormat, "x", ".pdf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.table(c.value), c.ext) << c.value;
    EXPECT_EQ(movieExtensionFromOutputFormat("0"), ".mov");
    EXPECT_EQ(movieExtensionFromOutputFormat("1"), ".mp4");
    EXPECT_EQ(movieExtensionFromOutputFormat("2"), std::nullopt);
}

TEST(OutputNaming, DateTimeStampHasTheFixedForm)
{
    std::tm t{};
    t.tm_year = 2025 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 2;
    t.tm_hour = 14;
    t.tm_min = 30;
    t.tm_sec = 5;
    t.tm_isdst = -1;
    auto when = std::chrono::system_clock::from_time_t(std::mktime(&t));
    EXPECT_EQ(dateTimeStamp(when), "20250302_143005");
    EXPECT_TRUE(std::regex_match(funcGetCurrentDateTimeStringForCapture(), std::regex("[0-9]{8}_[0-9]{6}")));
}

TEST(OutputNaming, PrefixMayNotLeaveTheOutputFolder)
{
    for (const char* ok : {"", "Img", "IMG_", "Snap shot-", "a.b", "Übersicht"})
        EXPECT_TRUE(isSafeFileNamePrefix(ok)) << ok;
    for (const char* bad : {"../x", "..", "a/b", "/etc/passwd", "sub\\dir", "x..y", "a\nb"})
        EXPECT_FALSE(isSafeFileNamePrefix(bad)) << bad;

    capture_test::TempFolder dir;
    fs::path tmp = fs::path(dir.path()) / "t.partial";
    touch(tmp);
    auto r = publishWithoutOverwrite(tmp, {dir.path(), "../escape", NamedBy::Serial, ".jpg"});
    EXPECT_FALSE(r.path);
    EXPECT_FALSE(r.error.empty());
    EXPECT_TRUE(fs::exists(tmp)); // the temporary file is kept
    EXPECT_FALSE(proposeOutputPath({dir.path(), "a/b", NamedBy::Serial, ".jpg"}));
}

TEST(OutputNaming, ProposedNames)
{
    capture_test::TempFolder dir;
    touch(fs::path(dir.path()) / "SM0000.mov");
    touch(fs::path(dir.path()) / "SM0004.jpg");
    std::tm t{};
    t.tm_year = 2025 - 1900, t.tm_mon = 2, t.tm_mday = 2, t.tm_hour = 14, t.tm_min = 30, t.tm_sec = 5, t.tm_isdst = -1;
    auto when = std::chrono::system_clock::from_time_t(std::mktime(&t));
    EXPECT_EQ(proposeOutputPath({dir.path(), "SM", NamedBy::Serial, ".mp4"}, when), fs::path(dir.path()) / "SM0005.mp4");
    EXPECT_EQ(proposeOutputPath({dir.path(), "SM", NamedBy::DateTime, ".mp4"}, when),
              fs::path(dir.path()) / "SM20250302_143005.mp4");
    EXPECT_EQ(proposeOutputPath({dir.path(), "SM", NamedBy::None, ".mp4"}, when), std::nullopt);
    EXPECT_EQ(namedByForPicture("7"), NamedBy::DateTime);
    EXPECT_EQ(namedByForMovie("7"), NamedBy::None);
}

TEST(OutputNaming, SameSecondGivesDistinctNamesAndNothingIsOverwritten)
{
    capture_test::TempFolder dir;
    const auto when = std::chrono::system_clock::now();
    std::set<fs::path> names;
    for (int i = 0; i < 3; ++i) {
        fs::path tmp = fs::path(dir.path()) / (".t" + std::to_string(i));
        touch(tmp, "content " + std::to_string(i));
        auto r = publishWithoutOverwrite(tmp, {dir.path(), "Snap", NamedBy::DateTime, ".jpg"}, when);
        ASSERT_TRUE(r.path) << r.error;
        names.insert(*r.path);
    }
    EXPECT_EQ(names.size(), 3u);
    std::set<std::string> contents;
    for (auto& n : names) {
        std::ifstream in(n);
        contents.insert(std::string(std::istreambuf_iterator<char>(in), {}));
    }
    EXPECT_EQ(contents.size(), 3u);
    const std::string stamp = dateTimeStamp(when);
    EXPECT_TRUE(names.count(fs::path(dir.path()) / ("Snap" + stamp + ".jpg")));
    EXPECT_TRUE(names.count(fs::path(dir.path()) / ("Snap" + stamp + "_2.jpg")));
}

TEST(OutputNaming, ConcurrentSerialPublishersNeverShareAName)
{
    capture_test::TempFolder dir;
    constexpr int N = 8;
    std::vector<std::thread> threads;
    std::vector<std::optional<fs::path>> results(N);
    for (int i = 0; i < N; ++i) {
        fs::path tmp = fs::path(dir.path()) / (".c" + std::to_string(i));
        touch(tmp, std::to_string(i));
        threads.emplace_back([&, i, tmp] { results[i] = publishWithoutOverwrite(tmp, {dir.path(), "Img", NamedBy::Serial, ".png"}).path; });
    }
    for (auto& t : threads)
        t.join();
    std::set<fs::path> names;
    for (auto& r : results) {
        ASSERT_TRUE(r);
        names.insert(*r);
    }
    EXPECT_EQ(names.size(), size_t(N));
    EXPECT_TRUE(names.count(fs::path(dir.path()) / "Img0000.png"));
    EXPECT_TRUE(names.count(fs::path(dir.path()) / "Img0007.png"));
}

TEST(OutputNaming, CopyKeepsTheSourceAndFailsCleanlyIntoAMissingFolder)
{
    capture_test::TempFolder dir;
    fs::path src = fs::path(dir.path()) / "movie.tmp";
    touch(src, "movie");
    auto ok = copyWithoutOverwrite(src, {dir.path(), "Rec", NamedBy::Serial, ".mp4"});
    ASSERT_TRUE(ok.path) << ok.error;
    EXPECT_EQ(ok.path->filename(), "Rec0000.mp4");
    EXPECT_TRUE(fs::exists(src));
    auto bad = copyWithoutOverwrite(src, {fs::path(dir.path()) / "missing", "Rec", NamedBy::Serial, ".mp4"});
    EXPECT_FALSE(bad.path);
    EXPECT_FALSE(bad.error.empty());
    EXPECT_TRUE(fs::exists(src));
}
