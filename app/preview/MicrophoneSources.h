// The chosen microphone (a USB sound card found by discovery, "hw:CARD=<id>") as a capture
// source of the sound server. The server is asked through an interface, so the choice is
// tested without one; without a server the answer says so at once, within a bound.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class MyAudio2;

namespace preview {

struct SoundSource {
    std::string name;        // the server's source name, what a recording stream connects to
    std::string description;
    bool monitor = false;    // the monitor of an output: never a microphone
    int alsaCard = -1;       // the ALSA card index the source reads, -1 when none
    std::string alsaCardName;
};

class SoundSourceList {
public:
    virtual ~SoundSourceList() = default;
    // The capture sources, or nullopt with a reason when the server cannot be asked.
    virtual std::optional<std::vector<SoundSource>> sources(std::string& error) = 0;
};

// PulseAudio (or a server that speaks its protocol). The connection, the query and its end
// together take at most `bound`; no server is started on demand.
class PulseSourceList : public SoundSourceList {
public:
    explicit PulseSourceList(std::chrono::milliseconds bound = std::chrono::seconds(2)) : bound_(bound) {}
    std::optional<std::vector<SoundSource>> sources(std::string& error) override;

private:
    std::chrono::milliseconds bound_;
};

struct MicrophoneChoice {
    std::string source; // empty: no source (see error)
    std::string error;
};

// The source that reads the microphone's sound card: the card's index from sysfs (by the id
// in its device node), then the server's source on that card; else the source whose card name
// is the microphone's name. Monitors are never chosen.
MicrophoneChoice chooseMicrophoneSource(const MyAudio2* microphone, SoundSourceList& server,
                                        const std::filesystem::path& sysfs = "/sys");

} // namespace preview
