#include "visualizer/StopMotion.h"

#include "tool_run.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;
using namespace visualizer;

namespace {

std::map<std::string, std::string> probeVideo(const fs::path& file)
{
    auto out = capture_test::runTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                      "stream=codec_name,width,height,r_frame_rate,nb_read_frames,duration", "-of",
                                      "default=noprint_wrappers=1", file.string()});
    std::map<std::string, std::string> kv;
    std::istringstream in(out.out);
    for (std::string line; std::getline(in, line);)
        if (auto eq = line.find('='); eq != std::string::npos)
            kv[line.substr(0, eq)] = line.substr(eq + 1);
    return kv;
}

std::vector<StopMotionThumbObj> makeFrames(const fs::path& dir, int n, cv::Size size)
{
    std::vector<StopMotionThumbObj> frames;
    for (int i = 0; i < n; ++i) {
        cv::Mat m(size, CV_8UC3, cv::Scalar(i * 20 % 255, 128, 255 - i * 10 % 255));
        fs::path p = dir / stopMotionFrameName(size_t(i));
        cv::imwrite(p.string(), m);
        frames.push_back({p, p.filename().string(), false});
    }
    return frames;
}

} // namespace

TEST(StopMotionExport, FramesPerSecondTable)
{
    const int expected[] = {1, 2, 3, 4, 5, 6, 8, 9, 10, 12, 24, 30, 30};
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(stopMotionFramesPerSecond(i), expected[i]) << i;
    EXPECT_EQ(stopMotionFramesPerSecond(-1), 30);
}

TEST(StopMotionExport, NFramesGiveAMovieOfNFrames)
{
    struct Case {
        const char* outputFormat;
        int frames;
        int64_t fpsIndex;
        int64_t rotate;
        const char* ext;
        const char* rate;
        int width, height;
    };
    const Case cases[] = {
        {"1", 12, 6, 0, ".mp4", "8/1", 96, 64},
        {"0", 5, 0, 1, ".mov", "1/1", 64, 96},
        {"1", 31, 11, 2, ".mp4", "30/1", 96, 64},
    };
    for (const auto& c : cases) {
        capture_test::TempFolder frames, out;
        // Frames of the rotated size, as the capture makes them.
        auto list = makeFrames(frames.path(), c.frames, {c.width, c.height});
        std::ofstream(fs::path(out.path()) / "SM0000.mov") << "x";
        std::ofstream(fs::path(out.path()) / "SM0004.jpg") << "x";
        StopMotionExportRequest r;
        r.outputFormat = c.outputFormat, r.prefix = "SM", r.namedBy = "0", r.outputFolder = out.path();
        r.formatWidth = 96, r.formatHeight = 64, r.rotateIndex = c.rotate, r.fpsIndex = c.fpsIndex;
        std::vector<size_t> progress;
        auto result = exportStopMotion(list, r, [&](size_t n) { progress.push_back(n); });
        ASSERT_TRUE(result.saved) << result.message;
        EXPECT_EQ(result.path, fs::path(out.path()) / (std::string("SM0005") + c.ext));
        EXPECT_EQ(progress.size(), size_t(c.frames));
        EXPECT_EQ(progress.back(), size_t(c.frames));
        auto v = probeVideo(result.path);
        EXPECT_EQ(v["codec_name"], "h264");
        EXPECT_EQ(v["nb_read_frames"], std::to_string(c.frames));
        EXPECT_EQ(v["r_frame_rate"], c.rate);
        EXPECT_EQ(v["width"], std::to_string(c.width));
        EXPECT_EQ(v["height"], std::to_string(c.height));
        const double fps = stopMotionFramesPerSecond(c.fpsIndex);
        EXPECT_NEAR(std::stod(v["duration"]), c.frames / fps, 1.0 / fps + 1e-6);
        for (auto& f : list)
            EXPECT_TRUE(fs::exists(f.stringOfFile)); // the export itself deletes nothing
    }
}

TEST(StopMotionExport, AnUnreadableFrameKeepsTheTimingOfTheOthers)
{
    capture_test::TempFolder frames, out;
    auto list = makeFrames(frames.path(), 6, {64, 48});
    std::ofstream(list[2].stringOfFile, std::ios::trunc) << "not a picture";
    fs::remove(list[4].stringOfFile);
    StopMotionExportRequest r;
    r.outputFolder = out.path(), r.formatWidth = 64, r.formatHeight = 48, r.fpsIndex = 4;
    auto result = exportStopMotion(list, r);
    ASSERT_TRUE(result.saved) << result.message;
    EXPECT_EQ(result.framesMissing, 2u);
    EXPECT_EQ(probeVideo(result.path)["nb_read_frames"], "6");
}

TEST(StopMotionExport, FailuresAreReportedAndTheFramesKept)
{
    capture_test::TempFolder frames, out;
    auto list = makeFrames(frames.path(), 3, {64, 48});
    struct Case {
        StopMotionExportRequest request;
        const char* name;
    };
    StopMotionExportRequest missingFolder;
    missingFolder.outputFolder = fs::path(out.path()) / "gone";
    missingFolder.formatWidth = 64, missingFolder.formatHeight = 48;
    StopMotionExportRequest badFormat = missingFolder;
    badFormat.outputFolder = out.path(), badFormat.outputFormat = "3";
    StopMotionExportRequest badPrefix = badFormat;
    badPrefix.outputFormat = "1", badPrefix.prefix = "../../x";
    StopMotionExportRequest noSize = badPrefix;
    noSize.prefix = "", noSize.formatWidth = 0, noSize.formatHeight = 0;
    for (const Case& c : {Case{missingFolder, "missing folder"}, Case{badFormat, "format"}, Case{badPrefix, "prefix"},
                          Case{noSize, "no size"}}) {
        auto result = exportStopMotion(list, c.request);
        EXPECT_FALSE(result.saved) << c.name;
        EXPECT_FALSE(result.message.empty()) << c.name;
    }
    EXPECT_TRUE(fs::is_empty(out.path()));
    for (auto& f : list)
        EXPECT_TRUE(fs::exists(f.stringOfFile));
    EXPECT_FALSE(exportStopMotion({}, badFormat).saved);
}
