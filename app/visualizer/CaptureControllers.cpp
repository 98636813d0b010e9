#include "visualizer/CaptureControllers.h"

#include "core/GlobalVar.h"
#include "platform/DispatchQueue.h"
#include "platform/NotificationCenter.h"
#include "visualizer/CaptureSettings.h"

#include <condition_variable>

namespace fs = std::filesystem;

namespace visualizer {

RecordingController::RecordingController(Recorder& recorder, Hooks hooks) : recorder_(recorder), hooks_(std::move(hooks))
{
    recorder_.onDuration = [this](uint64_t seconds) {
        if (hooks_.setDuration)
            hooks_.setDuration(formatRecordingDuration(seconds));
    };
    recorder_.onFinished = [this](const RecordingOutcome& o) {
        const bool failed = o.status == RecordingOutcome::Status::Failed;
        const bool refused = o.status == RecordingOutcome::Status::NothingRecorded && !o.message.empty();
        if (failed || refused) {
            // A recording that failed or could not start has ended: Record comes back, the timer
            // and the camera menu are reset, and the user is told why (and where the movie is).
            showEnded();
            if (hooks_.tellUser)
                hooks_.tellUser(o.message);
        }
        if (o.status != RecordingOutcome::Status::NothingRecorded && hooks_.updateTableViewOutput)
            hooks_.updateTableViewOutput();
    };
}

void RecordingController::showEnded()
{
    GlobalVar& gv = GlobalVar::sharedInstance();
    if (gv.isVideoRecording()) {
        gv.setIsVideoRecording(false);
        platform::NotificationCenter::defaultCenter().post("event_enableMenuVBtn");
    }
    if (hooks_.setDuration)
        hooks_.setDuration("00:00:00");
    if (hooks_.showRecordButtons)
        hooks_.showRecordButtons(false);
}

RecordingController::~RecordingController()
{
    recorder_.onDuration = nullptr;
    recorder_.onFinished = nullptr;
}

void RecordingController::Button_Record_click()
{
    GlobalVar& gv = GlobalVar::sharedInstance();
    const RecordingCamera cam = hooks_.camera ? hooks_.camera() : RecordingCamera{};
    RecordingPlan plan =
        planRecording(recordingRequest(gv, cam.formatWidth, cam.formatHeight, cam.softwareRotation, cam.hasVideo, cam.hasAudio));
    if (hooks_.hideExpandPanel)
        hooks_.hideExpandPanel();
    // A plan that cannot be recorded is told at once (through onFinished) and nothing runs.
    if (!recorder_.start(plan))
        return;
    if (hooks_.showRecordButtons)
        hooks_.showRecordButtons(true);
    gv.setIsVideoRecording(true);
    platform::NotificationCenter::defaultCenter().post("event_disableMenuVBtn");
}

void RecordingController::Button_StopRecord_click()
{
    recorder_.finishRecording();
    showEnded();
}

bool RecordingController::isRecording() const { return recorder_.writeState() == kWriteRecording; }

bool RecordingController::wantsSound() const { return isRecording() && recordSound(GlobalVar::sharedInstance()); }

StopMotionController::StopMotionController(StopMotionStrip& strip, StillSources& stills, Hooks hooks)
    : strip_(strip), stills_(stills), hooks_(std::move(hooks))
{
}

StopMotionController::~StopMotionController()
{
    waitIdle(std::chrono::seconds(60));
    if (worker_.joinable())
        worker_.join();
}

bool StopMotionController::waitIdle(std::chrono::milliseconds bound)
{
    std::unique_lock lock(idleMutex_);
    return idle_.wait_for(lock, bound, [&] { return !captureBusy_.load() && !exportBusy_.load(); });
}

bool StopMotionController::capture(bool insert, bool wifi, float zoom, int64_t rotateIndex, const fs::path& temporaryFolder,
                                   std::function<void(std::function<void()>)> runOnMain)
{
    if (busy() || captureBusy_.exchange(true))
        return false;
    if (worker_.joinable())
        worker_.join(); // the last worker has finished its work already
    worker_ = platform::startNamedThread(wifi ? "threadName_StopMotion_WiFiCapture" : "threadName_StopMotion_USBCapture", [=, this] {
        auto tell = [&](const std::string& m) {
            if (hooks_.tellUser)
                hooks_.tellUser(m);
        };
        const fs::path still = temporaryPathIn(temporaryFolder, ".jpg");
        bool got;
        if (stills_.useRing())
            got = wifi ? stills_.funcWiFiCaptureNew_Visualizer(still, stills_.currentRingIndex())
                       : stills_.funcUSBCaptureNew_Visualizer(still, stills_.currentRingIndex());
        else
            got = wifi ? stills_.captureLivePicture(still) : stills_.funcCapturePhotoOutput_Visualizer(still);
        std::optional<fs::path> frame;
        if (got)
            frame = storeStopMotionStill(still, strip_.folder(), zoom, rotateIndex);
        std::error_code ec;
        fs::remove(still, ec);
        if (!frame) {
            tell("The stop-motion frame could not be taken: no picture came from the camera.");
        } else {
            runOnMain([&] {
                const std::string position = strip_.addCapturedFrame(*frame, insert);
                GlobalVar::sharedInstance().setCountOfStopMotionThumbList(strip_.count());
                if (hooks_.updateCounting)
                    hooks_.updateCounting(position, strip_.count());
            });
            if (hooks_.playCaptureSound)
                hooks_.playCaptureSound();
            if (hooks_.reloadStrip)
                hooks_.reloadStrip();
        }
        std::lock_guard lock(idleMutex_);
        captureBusy_.store(false);
        idle_.notify_all();
    });
    return true;
}

bool StopMotionController::exportFilm(const StopMotionExportRequest& request, std::function<void(std::function<void()>)> runOnMain)
{
    if (strip_.count() == 0 || busy() || exportBusy_.exchange(true))
        return false;
    if (worker_.joinable())
        worker_.join();
    std::vector<StopMotionThumbObj> frames = strip_.frames(); // the strip belongs to the main thread
    worker_ = platform::startNamedThread("threadName_StopMotion_Export", [=, this] {
        if (hooks_.exportRunning)
            hooks_.exportRunning(true);
        const size_t total = frames.size();
        StopMotionExportResult result = exportStopMotion(frames, request, [&](size_t done) {
            if (hooks_.exportProgress)
                hooks_.exportProgress(done, total);
        });
        if (hooks_.exportRunning)
            hooks_.exportRunning(false);
        if (!result.saved) {
            if (hooks_.tellUser)
                hooks_.tellUser(result.message);
        } else {
            if (hooks_.updateTableViewOutput)
                hooks_.updateTableViewOutput();
            // Only a saved film offers to delete its frames.
            if (hooks_.askDeleteFramesAfterExport && hooks_.askDeleteFramesAfterExport(result.path)) {
                runOnMain([&] {
                    strip_.rightClick_StopMotionThumbList_ClearAll();
                    GlobalVar::sharedInstance().setCountOfStopMotionThumbList(0);
                    if (hooks_.updateCounting)
                        hooks_.updateCounting("0", 0);
                });
                if (hooks_.reloadStrip)
                    hooks_.reloadStrip();
            }
        }
        std::lock_guard lock(idleMutex_);
        exportBusy_.store(false);
        idle_.notify_all();
    });
    return true;
}

} // namespace visualizer
