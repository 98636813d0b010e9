// The capture sound: the program's resource "Capture.wav", decoded once and played through an
// audio player of its own after a snapshot or a stop-motion frame. play() returns at once; the
// sound server is reached on the player's own queue (silence when there is none).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {
class DispatchQueue;
}
namespace preview {
class JuxAudioQueuePlayer;
}

namespace visualizer {

// A sound file decoded to interleaved signed 16-bit stereo at 48000 Hz, at most `maxSeconds`
// long (the rest is dropped). Empty with the reason when the file cannot be read.
std::vector<int16_t> decodeSoundFile(const std::filesystem::path& path, double maxSeconds, std::string* error);

class CaptureSound {
public:
    explicit CaptureSound(std::filesystem::path file);
    ~CaptureSound();
    CaptureSound(const CaptureSound&) = delete;
    CaptureSound& operator=(const CaptureSound&) = delete;

    // func_PlayScanCompleteSoundEffects.
    void play();
    // Waits until the sounds asked for so far are handed to the player; false when the bound passed.
    bool drain(int milliseconds);
    size_t samplesPlayed() const;
    const std::string& error() const { return error_; }

private:
    void playNow();

    std::filesystem::path file_;
    bool loaded_ = false;
    std::vector<int16_t> pcm_;
    std::string error_;
    std::unique_ptr<preview::JuxAudioQueuePlayer> player_;
    size_t played_ = 0;
    mutable std::mutex mutex_;
    std::unique_ptr<platform::DispatchQueue> queue_;
};

} // namespace visualizer
