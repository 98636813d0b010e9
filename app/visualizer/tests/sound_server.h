// A sound server of a test's own (pulseaudio on a socket in a folder of the test's), ended with
// the test. Its microphones are silent sinks' monitors with a tone playing into each, kept in
// short blocks so that they deliver every 20 ms as a real microphone does; a burst source is a
// sine source, which delivers two seconds of sound at a time. PULSE_SERVER points at it while
// it runs.
#pragma once

#include <QProcess>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace capture_test {

class SoundServer {
public:
    struct Tone {
        std::string name; // microphones are recorded from "NAME.monitor", burst sources from "NAME"
        int hertz;
    };
    explicit SoundServer(std::filesystem::path folder);
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    // Starts the server with the given sources and a silent sink "NAME"; false when it does not
    // come up within a few seconds.
    bool start(const std::vector<Tone>& microphones, const std::vector<Tone>& burstSources = {},
               const std::string& sink = "testsink");

private:
    std::filesystem::path dir_;
    QProcess server_;
    std::vector<std::unique_ptr<QProcess>> listeners_;
};

} // namespace capture_test
