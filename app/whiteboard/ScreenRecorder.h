// Recording an area of the X11 screen (FFmpeg's x11grab device) with the microphone (the sound
// server's source) as H.264 and AAC into an MP4 or MOV file through the movie writer. Frames are
// read on a named thread at the asked rate; sound arrives on the sound server's thread; the
// writer is used under one lock. Where there is no X root window (a Wayland session), the
// desktop's screen-cast portal asks the user for a screen and its picture comes over PipeWire,
// whole (a Wayland program does not know where its window lies). A screen that cannot be read
// (no X server, a refusal, no portal) is told before anything is recorded, never recorded black.
#pragma once

#include "visualizer/MovieWriter.h"

#include <QImage>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace whiteboard {

struct ScreenArea {
    int x = 0, y = 0, width = 0, height = 0; // screen pixels, y down; 0 x 0 is the whole screen
};

struct ScreenRecordingRequest {
    std::string display;                 // X display name; empty takes $DISPLAY
    ScreenArea area;
    int frameRate = 30;
    std::filesystem::path file;          // written as it is (the caller publishes it)
    visualizer::MovieContainer container = visualizer::MovieContainer::Mp4;
    int64_t videoBitRate = 0;            // 0: chosen from the size
    std::string x264Preset = "veryfast";
    bool withMicrophone = true;
    std::string microphoneSource;        // the sound server's source; empty takes its default
    int encoderThreads = 0;              // 0: the encoder's choice
    std::string portalBus;               // the screen-cast portal's bus; empty: the session bus
};

// Why the display cannot be recorded, in the user's words; empty when it can.
std::string screenUnreadableReason(const std::string& display);
// The screen's size in pixels, or 0 x 0 when the display cannot be opened.
ScreenArea screenSize(const std::string& display);

// One picture of the screen the desktop shares (asked of its screen-cast portal, for a Wayland
// session); null with the reason, in the user's words, when the user or the desktop gives none.
QImage sharedScreenPicture(std::string* why, const std::string& portalBus = {});
// The same with a portal the caller holds, so that another thread can cancel() the question.
class ScreenCastPortal;
QImage sharedScreenPicture(ScreenCastPortal& portal, std::string* why);

class ScreenRecorder {
public:
    ScreenRecorder();
    ~ScreenRecorder(); // stops and finishes
    ScreenRecorder(const ScreenRecorder&) = delete;
    ScreenRecorder& operator=(const ScreenRecorder&) = delete;

    // Opens the screen and the file and starts recording; false with error() when the screen
    // cannot be read or the file cannot be made. A microphone that cannot be opened leaves the
    // recording silent and says so in warning().
    bool start(const ScreenRecordingRequest& request);
    // Where the screen is asked of the portal: the user's answer and the shared screen's
    // connection, the part of start() that waits on the desktop (bounded by the portal's limits).
    // A window runs it on a worker thread and then start() on its own, which goes on with the
    // screen found here. False with error() when refused, cancelled or unreadable.
    bool askForSharedScreen(const ScreenRecordingRequest& request);
    // Ends askForSharedScreen() under way (any thread); the portal's request is withdrawn.
    void cancelAsking();
    // Stops reading and finishes the file; false with error() when the file is not whole.
    bool stop();
    bool running() const { return running_; }
    // Takes the sound from another source of the sound server from now on (any thread). False
    // with the reason when the recording has no sound track or the source cannot be opened; the
    // recording then goes on silent.
    bool changeMicrophone(const std::string& source, std::string* why = nullptr);
    // The source the sound comes from now; empty when none is open.
    std::string microphoneSource() const;
    // Whole seconds recorded so far.
    int64_t seconds() const;
    int64_t framesWritten() const;
    const std::string& error() const { return error_; }
    const std::string& warning() const { return warning_; }
    // Told once, on the reading thread, when reading or writing fails during the recording.
    std::function<void(const std::string&)> onFailure;

private:
    void run();
    bool startShared(const ScreenRecordingRequest& request);
    std::mutex askMutex_; // the portal of an askForSharedScreen() against cancelAsking()
    bool askCancelled_ = false;
    bool asked_ = false;  // askForSharedScreen() found the screen; start() goes on with it
    bool startWriterAndMicrophone(const ScreenRecordingRequest& request, int width, int height);
    struct Impl;
    std::unique_ptr<Impl> d;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopping_{false};
    std::string error_, warning_;
    std::thread thread_;
    mutable std::mutex micMutex_; // the microphone's stop and start, and its source
    std::string micSource_;
    bool micOpen_ = false;
    bool startMicrophone(const std::string& source, std::string* why);
};

} // namespace whiteboard
