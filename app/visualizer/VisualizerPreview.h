// The Visualizer's live preview: the camera starts (a V4L2 camera through a capture source, a
// Wi-Fi camera through its RTSP stream), the render pipeline that feeds the window, and the
// stops, switches and disconnection handling around them. It reads the selections and view
// settings from GlobalVar and reaches the window and its controller only through PreviewHost,
// so it runs without a display.
#pragma once

#include "preview/AudioSampleQueue.h"
#include "preview/CaptureSource.h"
#include "preview/FrameSorter.h"
#include "preview/MicrophoneSources.h"
#include "preview/PreviewPipeline.h"
#include "preview/WifiStream.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class MyVideo2;
class MyWiFiDevice2;
class MyVideoFormat2;

namespace preview {

// What the preview needs of its window and controller. Calls marked "main" are made on the
// main thread (the preview waits for them, within a bound); the others from any thread.
struct PreviewHost {
    std::function<void(FramePtr display, RectD placement)> displayPreview;                 // main
    std::function<void(FramePtr display, int64_t previewStatus, PointD scroll)> layoutCentre; // main
    std::function<void()> clearPreview;                                                      // main
    std::function<void(FramePtr pip)> displayPIP;                                            // main
    std::function<void()> clearPIP;                                                          // main
    std::function<void()> showWaiting;                                                       // main
    std::function<void()> hideWaiting;                                                       // main
    std::function<void()> updateAnnotations1stRender;                                        // main
    std::function<void()> updateDocCrop1stRender;                                            // main
    std::function<void()> updateMask;                                                        // main
    std::function<void()> updateHighlight;                                                   // main
    // A displayed picture while the document-crop panel is open (the render queue).
    std::function<void(const PicturePtr& display, RectD placement)> trackDocument;
    // A user-facing message (a camera that cannot be opened or went away).
    std::function<void(const std::string& message, const std::string& informative)> tellUser; // main

    // Controller state, read and written from the preview's threads.
    std::function<bool()> takeFirstRenderRequest; // true once per request of the controller
    std::function<SizeI()> areaSize;              // the preview area (clip view), points
    std::function<bool()> snapshotFinish;
    std::function<bool()> pipOn;
    // The PIP flag, written on the PIP session queue once its camera started or stopped.
    std::function<void(bool)> setPIPOn;
    std::function<bool()> isRecording;
    std::function<void(bool)> setParseHandlerRunning;
    // The main camera went away (the capture framework's disconnection notice).
    std::function<void()> deviceDisconnected;
    // The Wi-Fi camera's stream ended or broke off (not stopped by the program): the last
    // picture stays; the stream's thread calls it.
    std::function<void()> cameraLost;
    // The lost Wi-Fi camera answered again and its picture is back (the preview keeps looking
    // for it after cameraLost).
    std::function<void()> cameraBack; // main
};

class VisualizerPreview {
public:
    // hopToMainThread: main-thread calls go through platform::MainThread (false runs them on
    // the calling thread, for tests without an event loop).
    explicit VisualizerPreview(PreviewHost host, bool hopToMainThread = true);
    ~VisualizerPreview();
    VisualizerPreview(const VisualizerPreview&) = delete;
    VisualizerPreview& operator=(const VisualizerPreview&) = delete;

    // USB start after discovery (main thread): the chosen camera's capture source, format and
    // waiting indicator. Without a chosen camera nothing happens.
    void startRunning_AVFoundation_AfterFindDevices_Visualizer();
    // Wi-Fi start after discovery: camera preparation and the stream open run on a worker
    // thread; the call returns at once. A start still running is abandoned first.
    void startRunning_WiFi_AfterFindDevices_Visualizer();
    // Stops the stream (and abandons a start that waits for the camera).
    void stopWifiParseHandlerRunning();
    // Stops the picture-in-picture source, then the main source.
    void stopCaptureSessions();
    void clearPreviewImage();

    // Switches (main thread; the poster has stored the new choice in GlobalVar).
    // Another USB camera or microphone: the main source is rebuilt and started on its queue.
    void restartMainCamera();
    // Another format of the main camera (USB: restarted in it; Wi-Fi: the camera is told the
    // resolution and the stream reopened on a worker), and the size saved as the last one.
    void changeDeviceFormat();
    // Another picture-in-picture camera or format; with the PIP on, its source restarts.
    void changePIPDevice(bool pipOn);
    void changePIPFormat(bool pipOn);
    // The picture-in-picture source on or off.
    void startPIPSession();
    void stopPIPSession();
    // The PIP button (main thread). On: unless the PIP camera runs already, it starts on the
    // PIP session queue, and then the PIP flag is set. Off: a running PIP camera stops on that
    // queue and the flag is cleared. The queue keeps the order of the clicks.
    void switchPIP(bool on);
    // Whether the PIP camera runs (or the PIP view follows the main camera).
    bool pipRunning();
    // Waits until the PIP session work queued so far has run.
    bool drainPIPSessions(std::chrono::milliseconds bound) { return pipSessionQueue_.drain(bound); }
    // The PIP camera is the main camera: its view shows the main frames.
    bool pipFollowsMain() const { return pipFollowsMain_; }

    // Stops everything and makes later host calls do nothing (the window is going away).
    void shutdown();
    // Waits until the render steps queued so far have run.
    bool drain(std::chrono::milliseconds bound) { return pipeline_.drain(bound); }

    PreviewPipeline& pipeline() { return pipeline_; }
    WifiStream& wifiStream() { return wifi_; }
    // What a running recording receives (the recording's side installs it):
    // - pictures: the composed preview picture at the recording size with the timing of the
    //   camera frame that triggered it (USB: with the picture in picture merged when that is
    //   set; Wi-Fi: the rotated camera picture), on the capture or stream thread;
    // - sound: the Wi-Fi camera's decoded sound (16-bit stereo, 48000 Hz) when the recording
    //   settings enable the microphone, through the bounded queue.
    void setRecordingVideoSink(std::function<void(FramePtr)> sink);
    AudioSampleQueue& recordingAudio() { return recordingAudio_; }
    // The sound server's source of the chosen microphone (GlobalVar mySelectedAudio), settled
    // on the session queue at every USB start and microphone or camera switch; empty when
    // there is none (the reason is logged): the source a recording of the microphone reads.
    std::string microphoneSource() const;
    // Waits until the session work queued so far (starts, the microphone choice) has run.
    bool drainSessions(std::chrono::milliseconds bound) { return sessionQueue_.drain(bound); }
    // Asks the sound server for its sources (tests put a fake in).
    std::shared_ptr<SoundSourceList> soundSources = std::make_shared<PulseSourceList>();

    // The Wi-Fi start's stream address ("ip" or "ip:port").
    std::string wifiAddress() const;
    bool isWifiStartRunning() const { return wifiStartRunning_; }
    // Whether every Wi-Fi start thread has ended (after shutdown, before destruction).
    bool startsFinished() const;

    // Test seams: the capture source the USB start uses for a device node, and the
    // options of the stream open.
    std::function<std::unique_ptr<CaptureSource>(const std::string& devNode)> makeCaptureSource;
    DemuxerOptions demuxerOptions;
    // How often a lost Wi-Fi camera is asked whether it answers again.
    std::chrono::milliseconds reconnectInterval{2000};
    // The formats a USB camera offers (default: the device finder's list).
    std::function<std::vector<std::shared_ptr<MyVideoFormat2>>(const MyVideo2& camera, bool pipRule)> listFormats;

    // The RTSP address of a discovered camera: its address, with the port its discovery reply
    // announced when that is a port other than RTSP's own (554).
    static std::string streamAddress(const std::string& ip, const std::string& rtspPort);

private:
    PreviewSettings currentSettings();
    void recordFrame(const FramePtr& cameraFrame, FeedKind kind);
    void stopMainSession();
    std::optional<CaptureFormat> chosenCaptureFormat(bool pip);
    std::unique_ptr<CaptureSource> openSource(const MyVideo2& camera, const std::optional<CaptureFormat>& format, bool pip);
    void initializeUvc(const MyVideo2& camera);
    std::vector<std::shared_ptr<MyVideoFormat2>> formatsOf(const MyVideo2& camera, bool pipRule);
    void resetVariables();
    // Runs Wi-Fi work on a worker; a later start or stop abandons it.
    void startWifiWork(std::function<void(uint64_t generation)> work);
    enum class PrepareOutcome { Ready, NoAnswer, Cancelled };
    PrepareOutcome prepareWifiCamera(const MyWiFiDevice2& camera, const std::vector<std::shared_ptr<MyVideoFormat2>>& formats,
                                     uint64_t generation);
    // quiet: a start of the search for a lost camera, which neither shows the waiting indicator
    // nor tells a failure (the search goes on); true when the stream runs.
    bool openWifiStream(uint64_t generation, bool quiet);
    void wifiFormatSwitch(uint64_t generation);
    bool wifiStartThread(uint64_t generation, bool quiet = false);
    void watchLostCamera(uint64_t generation);
    // Wakes the Wi-Fi workers that wait (for a lost camera, for their turn) to see whether
    // they were abandoned.
    void wakeWifiWaits();
    bool takeWifiTurn(uint64_t generation);
    void releaseWifiTurn();
    void onMain(const std::function<void()>& work);
    bool cancelled(uint64_t generation) const;
    void joinWifiStart();
    void chooseMicrophone();
    // Opens the PIP camera's source, or lets the PIP view follow the main camera; false when
    // there is no PIP camera to show.
    bool preparePIP();
    // Starts the prepared PIP source (on the PIP session queue); true when it runs.
    bool startPreparedPIP();

    PreviewHost host_;
    bool hopToMainThread_;
    std::atomic<bool> closing_{false};

    AudioSampleQueue recordingAudio_;
    std::mutex sinkMutex_;
    std::function<void(FramePtr)> videoSink_;
    PreviewPipeline pipeline_;
    WifiStream wifi_; // after the pipeline and the sound queue it feeds: it goes first

    struct StartThread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex startMutex_; // guards starts_ and address_
    std::vector<StartThread> starts_;
    std::atomic<uint64_t> startGeneration_{0};
    std::atomic<bool> wifiStartRunning_{false};
    std::string address_;
    std::mutex watchMutex_; // guards wifiWorkers_
    std::condition_variable watchWake_; // wakes the search for a lost camera and the workers waiting their turn
    int wifiWorkers_ = 0;               // Wi-Fi workers that hold the turn
    // Longer than an abandoned worker's longest step (a stream stop's wait, an open's attempt).
    static constexpr std::chrono::seconds kWifiTurnWait{30};
    std::atomic<bool> lostDuringRecording_{false};

    std::shared_ptr<JuxSortFrameHandler> sortHandler_; // made at each Wi-Fi start; nothing feeds it here

    std::mutex captureMutex_;
    std::unique_ptr<CaptureSource> capture_;
    std::atomic<bool> mainFeedActive_{false}; // a main camera source is in place
    mutable std::mutex micMutex_;
    std::string microphoneSource_;
    std::mutex pipMutex_;
    std::unique_ptr<CaptureSource> pip_;
    std::atomic<bool> pipFollowsMain_{false};
    // Start the cameras and carry their disconnection notices off the capture threads.
    platform::DispatchQueue sessionQueue_{"CaptureSessionQueue_Visualizer"};
    platform::DispatchQueue pipSessionQueue_{"CaptureSessionQueue_VisualizerPIP"};
};

} // namespace preview
