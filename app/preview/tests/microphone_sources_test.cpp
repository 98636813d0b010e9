// The chosen microphone as a sound-server source: by its card, by its name, never a monitor;
// and a clear answer without a server.
#include "devices/DeviceRecords.h"
#include "preview/MicrophoneSources.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

using namespace preview;

namespace {

struct FakeServer : SoundSourceList {
    std::optional<std::vector<SoundSource>> list;
    std::string why = "no sound server is running";
    std::optional<std::vector<SoundSource>> sources(std::string& error) override
    {
        if (!list)
            error = why;
        return list;
    }
};

// A sysfs tree with sound cards 0 ("PCH") and 2 ("Webcam").
struct Sysfs {
    std::filesystem::path root = std::filesystem::temp_directory_path() / ("mic-sysfs-" + std::to_string(::getpid()));
    Sysfs()
    {
        for (auto [n, id] : {std::pair{0, "PCH"}, std::pair{2, "Webcam"}}) {
            const auto folder = root / "class/sound" / ("card" + std::to_string(n));
            std::filesystem::create_directories(folder);
            std::ofstream(folder / "id") << id << "\n";
        }
        std::filesystem::create_directories(root / "class/sound/controlC0");
    }
    ~Sysfs() { std::filesystem::remove_all(root); }
};

MyAudio2 microphone(const std::string& node, const std::string& name)
{
    MyAudio2 m;
    m.strLocalizedName = name;
    auto d = std::make_shared<devices::CaptureDevice>();
    d->devNode = node;
    m.device = d;
    return m;
}

} // namespace

TEST(MicrophoneSources, TheCardOrTheNameChoosesTheSourceAndMonitorsNever)
{
    Sysfs sysfs;
    FakeServer server;
    server.list = std::vector<SoundSource>{
        {"alsa_output.webcam.monitor", "Monitor", true, 2, "Webcam Pro"},
        {"alsa_input.pci.analog-stereo", "Built-in", false, 0, "HDA Intel PCH"},
        {"alsa_input.usb-webcam.analog-stereo", "Webcam", false, 2, "Webcam Pro"},
        {"alsa_input.usb-desk.mono", "Desk mic", false, 5, "Desk Mic"},
    };
    struct Case {
        const char* what;
        MyAudio2 mic;
        std::string source;
    } cases[] = {
        {"by card", microphone("hw:CARD=Webcam", "Webcam Pro"), "alsa_input.usb-webcam.analog-stereo"},
        {"by card, whatever the name", microphone("hw:CARD=PCH", "Something"), "alsa_input.pci.analog-stereo"},
        {"card not in sysfs: by name", microphone("hw:CARD=Gone", "Desk Mic"), "alsa_input.usb-desk.mono"},
        {"neither", microphone("hw:CARD=Gone", "Nobody"), ""},
    };
    for (auto& c : cases) {
        const MicrophoneChoice got = chooseMicrophoneSource(&c.mic, server, sysfs.root);
        EXPECT_EQ(got.source, c.source) << c.what;
        EXPECT_EQ(got.error.empty(), !c.source.empty()) << c.what;
    }
    // Only a monitor on the card: no source.
    server.list = std::vector<SoundSource>{{"alsa_output.webcam.monitor", "Monitor", true, 2, "Webcam Pro"}};
    auto mic = microphone("hw:CARD=Webcam", "Webcam Pro");
    EXPECT_EQ(chooseMicrophoneSource(&mic, server, sysfs.root).source, "");
    EXPECT_EQ(chooseMicrophoneSource(nullptr, server, sysfs.root).error, "no microphone is chosen");
}

TEST(MicrophoneSources, NoServerSaysSoWithinTheBound)
{
    FakeServer none;
    auto mic = microphone("hw:CARD=Webcam", "Webcam Pro");
    const MicrophoneChoice got = chooseMicrophoneSource(&mic, none);
    EXPECT_EQ(got.source, "");
    EXPECT_EQ(got.error, "no sound server is running");

    // The real client against a server address where nothing listens.
    const char* saved = std::getenv("PULSE_SERVER");
    const std::string keep = saved ? saved : "";
    ::setenv("PULSE_SERVER", "unix:/nonexistent/solvik-test-pulse", 1);
    PulseSourceList pulse(std::chrono::milliseconds(1500));
    std::string error;
    EXPECT_FALSE(pulse.sources(error).has_value());
    EXPECT_FALSE(error.empty());
    if (saved)
        ::setenv("PULSE_SERVER", keep.c_str(), 1);
    else
        ::unsetenv("PULSE_SERVER");
}
