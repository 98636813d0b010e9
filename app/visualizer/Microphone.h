// The microphone for recordings: the chosen sound-server source (else the default), read as interleaved signed
// 16-bit samples and handed to a sink with times on the monotonic clock (the clock of the
// camera's frame times). Without a sound server or a source, start() says why at once: the
// recording then goes on without sound.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace visualizer {

// Microseconds on the monotonic clock.
int64_t monotonicMicros();

class Microphone {
public:
    using Sink = std::function<void(std::shared_ptr<const std::vector<int16_t>> samples, int channels, int sampleRate,
                                    int64_t ptsMicros)>;
    Microphone();
    ~Microphone(); // stops
    Microphone(const Microphone&) = delete;
    Microphone& operator=(const Microphone&) = delete;

    // Connects within `bound` and starts reading; false with error() when there is no sound
    // server or no source. The sink is called on the sound server's thread.
    bool start(Sink sink, int sampleRate = 48000, int channels = 2,
               std::chrono::milliseconds bound = std::chrono::seconds(2));
    void stop();
    bool running() const;
    // The sound-server source the next start() records from; empty means the server's default.
    void setSource(std::string source) { source_ = std::move(source); }
    const std::string& source() const { return source_; }
    const std::string& error() const { return error_; }

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    std::string error_;
    std::string source_;
};

} // namespace visualizer
