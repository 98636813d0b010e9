// H.264 video with optional AAC stereo sound in a QuickTime (.mov) or MPEG-4 (.mp4) file,
// through FFmpeg. One writer per file, used from one thread at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace visualizer {

enum class MovieContainer { Mov, Mp4 };

enum class PixelLayout { BGRA, BGR, RGBA, RGB };

struct MovieSettings {
    MovieContainer container = MovieContainer::Mp4;
    int width = 0;  // the video's size; frames of another size are scaled to it
    int height = 0;
    int64_t videoBitRate = 0;   // average, bits per second
    int keyFrameInterval = 30;  // at most this many frames between key frames
    int timeBaseDen = 1000000;  // video times are counted in 1/timeBaseDen seconds
    int nominalFrameRate = 30;  // for the encoder's rate control
    std::string x264Preset = "veryfast";
    bool withAudio = false;
    int audioSampleRate = 44100;
    int audioBitRatePerChannel = 64000; // two channels
    // Written as self-contained fragments of at most a quarter of a second, each flushed to the
    // file as it is made: a file cut off at any moment (the program killed, the machine off)
    // plays up to its last whole fragment, less what the encoder still held (its look-ahead).
    // A finished fragmented file plays as any other.
    bool fragmented = false;
};

class MovieWriter {
public:
    MovieWriter();
    ~MovieWriter(); // an unfinished file is closed as it stands, without its index
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    // Creates the file and the encoders; false with error() on failure (nothing is left behind).
    bool open(const std::filesystem::path& path, const MovieSettings& settings);
    // One picture at time `pts` (in 1/timeBaseDen s); times must grow, a frame at or before the
    // last time is dropped (returns true: nothing went wrong with the file).
    bool writeVideo(const uint8_t* pixels, int width, int height, int stride, PixelLayout layout, int64_t pts);
    // Interleaved signed 16-bit sound of 1 or 2 channels at any rate, the first buffer at `pts`
    // (same clock as the video). The track starts with the first video frame: samples before it
    // are discarded, a first buffer after it is preceded by silence, and later buffers continue
    // the track sample by sample.
    bool writeAudio(const int16_t* samples, int frames, int channels, int sampleRate, int64_t pts);
    // Flushes the encoders and writes the index; false with error() when the file is not whole.
    bool finish();

    bool isOpen() const;
    int64_t videoFramesWritten() const;
    const std::string& error() const;
    const std::filesystem::path& path() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace visualizer
