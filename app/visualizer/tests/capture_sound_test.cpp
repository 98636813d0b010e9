#include "visualizer/CaptureSound.h"

#include "tool_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;
using namespace visualizer;

TEST(CaptureSound, TheResourceDecodesToAShortStereoSound)
{
    std::string error;
    const auto pcm = decodeSoundFile(CAPTURE_WAV, 5.0, &error);
    ASSERT_FALSE(pcm.empty()) << error;
    EXPECT_EQ(pcm.size(), size_t(0.12 * 48000) * 2); // 0.12 s of 48 kHz stereo
    // Long sounds are cut at the bound.
    const auto cut = decodeSoundFile(CAPTURE_WAV, 0.05, &error);
    EXPECT_EQ(cut.size(), size_t(0.05 * 48000) * 2);
}

TEST(CaptureSound, BadFilesAreRefusedWithAReason)
{
    capture_test::TempFolder dir;
    const fs::path text = fs::path(dir.path()) / "Capture.wav";
    std::ofstream(text) << "not a sound";
    for (const fs::path& p : {text, fs::path(dir.path()) / "missing.wav"}) {
        std::string error;
        EXPECT_TRUE(decodeSoundFile(p, 5.0, &error).empty()) << p;
        EXPECT_FALSE(error.empty());
    }
    // A missing resource plays nothing and does not block.
    CaptureSound sound(fs::path(dir.path()) / "missing.wav");
    sound.play();
    EXPECT_TRUE(sound.drain(10000));
    EXPECT_EQ(sound.samplesPlayed(), 0u);
    EXPECT_FALSE(sound.error().empty());
}

TEST(CaptureSound, PlaysIntoTheSilentSinkWithoutASoundServer)
{
    capture_test::TempFolder dir;
    ::setenv("PULSE_SERVER", ("unix:" + dir.path() + "/none").c_str(), 1);
    {
        CaptureSound sound(CAPTURE_WAV);
        sound.play();
        sound.play();
        ASSERT_TRUE(sound.drain(10000));
        EXPECT_EQ(sound.samplesPlayed(), 2 * size_t(0.12 * 48000) * 2);
    }
    ::unsetenv("PULSE_SERVER");
}
