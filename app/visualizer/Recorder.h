// The Visualizer's recording: pictures and sound handed over by the preview are written on a
// serial queue ("AssetWriterQueue") into a temporary movie, which is copied into the output
// folder when the recording is finished. Appends never wait: a queue that has fallen behind
// drops the picture, as a real-time writer input that is not ready does.
#pragma once

#include "preview/Frame.h"
#include "visualizer/MovieWriter.h"
#include "visualizer/OutputNaming.h"

#include <opencv2/core.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class DispatchQueue;
}

namespace visualizer {

// What a recording is made from: the Recording settings and the camera's state at Record.
struct RecordingRequest {
    std::string outputFormat = "1"; // "0" .mov, "1" .mp4
    std::string videoQuality = "1"; // "0", "1", "2"
    std::string prefix;
    std::string namedBy = "0"; // "0" serial, "1" date and time
    std::filesystem::path outputFolder;
    std::filesystem::path temporaryFolder;
    int formatWidth = 0; // the selected camera format
    int formatHeight = 0;
    int rotateIndex = 0;           // 1 and 3 are the quarter turns
    bool softwareRotation = false; // USB: the picture is turned in software (Wi-Fi always is)
    bool wifi = false;
    bool hasVideo = true; // USB: the session has a video input, an audio input
    bool hasAudio = true;
    int nominalFrameRate = 30;
};

struct RecordingPlan {
    bool valid = false;     // false: no writer (output format not 0 or 1, or no name)
    std::string whyInvalid;
    MovieSettings movie;
    std::filesystem::path temporaryPath;
    OutputNameRequest output; // the final name is chosen when the movie is copied
};

// Video bit-rate factor and sound settings of a quality value (USB and Wi-Fi differ only for
// values outside the table).
int recordingBitRateFactor(std::string_view quality);
void recordingAudioSettings(std::string_view quality, bool wifi, int& sampleRate, int& bitRatePerChannel);
RecordingPlan planRecording(const RecordingRequest& request,
                            std::chrono::system_clock::time_point when = std::chrono::system_clock::now());
// "%02d:%02d:%02d" of hours, minutes and seconds.
std::string formatRecordingDuration(uint64_t seconds);

struct RecordingOutcome {
    enum class Status { Saved, NothingRecorded, Failed } status = Status::NothingRecorded;
    std::filesystem::path savedPath;     // the movie in the output folder, when Saved
    std::filesystem::path keptTemporary; // the temporary movie, kept when Failed
    std::string message;                 // for the user, when Failed
};

// Where the recorder is: Stop moves it from recording to finished.
enum WriteState : int { kWriteInitial = 0, kWriteIdle = 1, kWriteRecording = 2, kWriteFinished = 3 };

class Recorder {
public:
    Recorder();
    ~Recorder(); // finishes a running recording and waits for it (bounded)
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Called on the writing queue; the window moves them to the main thread itself.
    std::function<void(uint64_t seconds)> onDuration;
    std::function<void(const RecordingOutcome&)> onFinished;
    // How many appended pictures may wait for the encoder before new ones are dropped.
    void setMaxPendingPictures(int n) { maxPending_.store(n); }

    // A WriteState.
    int writeState() const { return writeState_.load(); }
    void setIdle() { writeState_.store(kWriteIdle); }

    // Begins a recording (kWriteRecording). The movie itself starts at the first picture.
    bool start(const RecordingPlan& plan);
    // A picture (8-bit BGRA or BGR) at a time in microseconds; false when not taken (not
    // recording, or dropped because the writer is behind).
    bool appendVideo(std::shared_ptr<const cv::Mat> picture, int64_t ptsMicros);
    // The preview's forms: a recording frame with its timing, and decoded sound.
    bool appendVideo(preview::FramePtr frame);
    bool appendAudio(std::shared_ptr<const preview::AudioChunk> chunk);
    // Interleaved signed 16-bit sound; false when not taken.
    bool appendAudio(std::shared_ptr<const std::vector<int16_t>> samples, int channels, int sampleRate, int64_t ptsMicros);
    // Ends the recording (kWriteFinished); the file is finished and copied on the writing queue and
    // onFinished tells how it went. Returns at once.
    void finishRecording();
    // Waits until everything appended so far has been written; false when the bound passed.
    bool waitUntilWritten(std::chrono::milliseconds bound);
    // Waits for the last finish to be done; false when the bound passed first.
    bool waitUntilFinished(std::chrono::milliseconds bound);
    uint64_t droppedPictures() const { return dropped_.load(); }
    // Pictures the writer has taken (an appended picture is only queued; Stop drops the queued ones).
    uint64_t writtenPictures() const { return written_.load(); }

private:
    struct Session;
    // The session being recorded; null when not recording.
    std::shared_ptr<Session> recordingSession();
    bool appendPicture(std::shared_ptr<const cv::Mat> picture, int64_t pts, PixelLayout layout);
    void writeJob(const std::shared_ptr<Session>& s, const std::function<bool(MovieWriter&)>& job, bool video, int64_t pts);
    void finishJob(const std::shared_ptr<Session>& s);
    void report(const std::shared_ptr<Session>& s, RecordingOutcome outcome);

    std::unique_ptr<platform::DispatchQueue> queue_;
    std::mutex mutex_; // the recorder's own: guards session_ (never the preview's lock)
    std::shared_ptr<Session> session_;
    std::atomic<int> writeState_{kWriteInitial};
    std::atomic<int> pending_{0};
    std::atomic<uint64_t> dropped_{0};
    std::atomic<uint64_t> written_{0};
    std::atomic<int> maxPending_{8};
    std::condition_variable finishedCv_;
    std::mutex finishedMutex_;
    bool finishDone_ = true;
};

} // namespace visualizer
