#include "core/GlobalVar.h"
#include "core/Log.h"
#include "core/WorkingFolders.h"
#include "core/tests/core_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetShellState();
        generateWorkingPaths();
        logFile = GlobalVar::sharedInstance().stringOfPath_LogFile();
    }
    void TearDown() override { resetShellState(); }

    TempHome home;
    fs::path logFile;
};

TEST_F(LogTest, TheDaysFileIsNamedByTheDateInTheLogFolder)
{
    const std::string day = currentDateStringForLogFile();
    ASSERT_EQ(day.size(), 8u);
    EXPECT_EQ(logFile, home.publicDir() / "Log" / (day + ".txt"));
    EXPECT_TRUE(fs::is_regular_file(logFile));
    EXPECT_EQ(fs::file_size(logFile), 0u);
}

TEST_F(LogTest, WritesOnlyWhileExportLogIsOne)
{
    struct Case {
        const char* exportLog;
        bool written;
    };
    const Case cases[] = {{"1", true}, {"0", false}, {"", false}, {"2", false}, {"yes", false}, {" 1", true}};
    for (const auto& c : cases) {
        fs::resize_file(logFile, 0);
        GlobalVar::sharedInstance().setStrSettings_ExportLog_Current(c.exportLog);
        WriteLogFile("< Snapshot: Finish >\n\n");
        EXPECT_EQ(readFile(logFile), c.written ? "< Snapshot: Finish >\n\n" : "") << "Export Log \"" << c.exportLog << "\"";
    }
}

TEST_F(LogTest, TextsFollowEachOtherByteForByte)
{
    GlobalVar::sharedInstance().setStrSettings_ExportLog_Current("1");
    WriteLogFile("\n\n\n<* *** Visualizer Mode *** *>\n");
    WriteLogFile("\n        Prev1 Fit");
    WriteLogFile("< IP 0 : caf\xc3\xa9 -> 127.0.0.1 >\n");
    EXPECT_EQ(readFile(logFile),
              "\n\n\n<* *** Visualizer Mode *** *>\n\n        Prev1 Fit< IP 0 : caf\xc3\xa9 -> 127.0.0.1 >\n");
}

TEST_F(LogTest, ADeletedFileIsNotCreatedAgain)
{
    GlobalVar::sharedInstance().setStrSettings_ExportLog_Current("1");
    fs::remove(logFile);
    WriteLogFile("< lost >\n");
    EXPECT_FALSE(fs::exists(logFile));
}

TEST_F(LogTest, AppendsFromManyThreadsNeverInterleave)
{
    GlobalVar::sharedInstance().setStrSettings_ExportLog_Current("1");
    constexpr int kThreads = 8, kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            const std::string line = "< thread " + std::to_string(t) + " " + std::string(40, char('a' + t)) + " >\n";
            for (int i = 0; i < kLines; ++i)
                WriteLogFile(line);
        });
    for (auto& th : threads)
        th.join();
    const std::string all = readFile(logFile);
    size_t lines = 0, start = 0;
    for (size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1, ++lines) {
        std::string line = all.substr(start, end - start);
        ASSERT_EQ(line.size(), 53u) << line;
        const char tag = line[11];
        EXPECT_EQ(line.substr(11, 40), std::string(40, tag)) << line;
    }
    EXPECT_EQ(lines, size_t(kThreads * kLines));
}

TEST(IntegerValue, ReadsTextsAsTheSettingsReadersDo)
{
    struct Case {
        const char* text;
        int64_t value;
    };
    const Case cases[] = {{"1", 1}, {"0", 0}, {"", 0}, {"abc", 0}, {"12x", 12}, {"  7", 7},
                          {"-3", -3}, {"+4", 4}, {"99999999999999999999", INT64_MAX}};
    for (const auto& c : cases)
        EXPECT_EQ(integerValue(c.text), c.value) << '"' << c.text << '"';
}

} // namespace
