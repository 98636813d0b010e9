// The Record / Stop and Stop Motion buttons' work, between the bottom panel and the recorder,
// the frame strip and the export. No widget here: what the window must show goes through hooks,
// which hop to the main thread themselves.
#pragma once

#include "visualizer/Recorder.h"
#include "visualizer/StillSources.h"
#include "visualizer/StopMotion.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace visualizer {

// The camera as the recording sees it at Record.
struct RecordingCamera {
    int formatWidth = 0, formatHeight = 0;
    bool softwareRotation = false;
    bool hasVideo = true, hasAudio = true;
};

class RecordingController {
public:
    struct Hooks {
        std::function<RecordingCamera()> camera;
        std::function<void()> hideExpandPanel;
        std::function<void(bool recording)> showRecordButtons; // Record hidden and Stop shown while recording (any thread)
        std::function<void(const std::string& text)> setDuration;
        std::function<void()> updateTableViewOutput;
        std::function<void(const std::string& message)> tellUser;
    };
    RecordingController(Recorder& recorder, Hooks hooks);
    ~RecordingController();

    void Button_Record_click();
    void Button_StopRecord_click();
    bool isRecording() const;
    // The preview asks before it hands over sound (Recording / EnableMic).
    bool wantsSound() const;

private:
    // The window shows no recording: Record, a reset timer, the camera menu enabled.
    void showEnded();
    Recorder& recorder_;
    Hooks hooks_;
};

class StopMotionController {
public:
    struct Hooks {
        std::function<void(const std::string& position, size_t count)> updateCounting; // counter and layer
        std::function<void()> reloadStrip;
        std::function<void()> playCaptureSound;
        std::function<void(const std::string& message)> tellUser;
        std::function<void(size_t done, size_t total)> exportProgress;
        // After a saved export: true when the user answers OK to deleting the frames.
        std::function<bool(const std::filesystem::path& movie)> askDeleteFramesAfterExport;
        std::function<void()> updateTableViewOutput;
        std::function<void(bool running)> exportRunning; // progress panel and the eight buttons
    };
    StopMotionController(StopMotionStrip& strip, StillSources& stills, Hooks hooks);
    ~StopMotionController(); // waits (bounded) for a running capture or export

    // One capture at a time: a click while one runs is refused (false). `insert` is the user's
    // answer (or Insert when no question was asked); each capture keeps its own.
    // `runOnMain` carries the strip change to the main thread and waits.
    bool capture(bool insert, bool wifi, float zoom, int64_t rotateIndex, const std::filesystem::path& temporaryFolder,
                 std::function<void(std::function<void()>)> runOnMain);
    bool exportFilm(const StopMotionExportRequest& request, std::function<void(std::function<void()>)> runOnMain);
    bool busy() const { return captureBusy_.load() || exportBusy_.load(); }
    // Waits for the running capture or export to end; false when the bound passed.
    bool waitIdle(std::chrono::milliseconds bound);

private:
    StopMotionStrip& strip_;
    StillSources& stills_;
    Hooks hooks_;
    std::atomic<bool> captureBusy_{false}, exportBusy_{false};
    std::mutex idleMutex_;
    std::condition_variable idle_;
    std::thread worker_;
};

} // namespace visualizer
