#include "shell/ViewController.h"

#include "core/Log.h"
#include "core/WorkingFolders.h"
#include "platform/DispatchQueue.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

DeviceAccess probeDeviceNodes(const fs::path& folder, const std::string& prefix, const std::string& suffix)
{
    DeviceAccess best = DeviceAccess::None;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) != 0)
            continue;
        if (!suffix.empty() && (name.size() < suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0))
            continue;
        int fd = ::open(it->path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            return DeviceAccess::Authorized;
        }
        // A device in use by another program exists and may be used: that is not a refusal.
        if (errno == EBUSY)
            return DeviceAccess::Authorized;
        if (errno == EACCES || errno == EPERM)
            best = DeviceAccess::Denied;
    }
    return best;
}

ViewController::ViewController(fs::path builtInSettings) : builtInSettings_(std::move(builtInSettings)) {}

ViewController::~ViewController() { joinSegueThread(); }

void ViewController::viewDidLoad()
{
    requestPermissionToAccessCamera();
    requestPermissionToAccessMicrophone();
    requestPermissionToAccessLocation();

    auto& gv = GlobalVar::sharedInstance();
    gv.setIsSegueFrom_Startup(false);
    gv.setIsSegueFrom_SetOutput(false);
    gv.setIsSegueFrom_Main(false);
    gv.setIsSegueFrom_SplitScreen(false);

    generatePath_to_GlobalVar();
    setupSettingsPlist();

    gv.setMyViewController_Startup(shared_from_this());
    gv.setIsSegueFrom_Startup(true);

    gv.arrayMyVMObjs_ensure()->removeAll();
    gv.arrayMyVMDisappearInkPenObjs_ensure()->removeAll();
    gv.arrayMySSObjs_ensure()->removeAll();
    gv.arrayMySSDisappearInkPenObjs_ensure()->removeAll();

    startSegueThread("threadName_MainSegue", [this] { threadFunc_MainSegue(); });
}

void ViewController::requestPermissionToAccessCamera()
{
    isRequestPermissionCamera_ = false;
    switch (probeDeviceNodes("/dev", "video")) {
    case DeviceAccess::Denied:
        platformLog("The user has previously denied access.");
        break;
    case DeviceAccess::Authorized:
        platformLog("The user has previously granted access to the camera.");
        isRequestPermissionCamera_ = true;
        break;
    default:
        break;
    }
}

void ViewController::requestPermissionToAccessMicrophone()
{
    isRequestPermissionMicrophone_ = false;
    // ALSA capture nodes end in "c"; PulseAudio reads them on our behalf.
    switch (probeDeviceNodes("/dev/snd", "pcmC", "c")) {
    case DeviceAccess::Denied:
        platformLog("The user has previously denied access.");
        break;
    case DeviceAccess::Authorized:
        platformLog("The user has previously granted access to the microphone.");
        isRequestPermissionMicrophone_ = true;
        break;
    default:
        break;
    }
}

void ViewController::requestPermissionToAccessLocation()
{
    // Network names need no location permission here: NetworkManager gives them to the user,
    // so there is nothing to ask and nothing to log.
    isRequestPermissionLocation_ = true;
}

std::string ViewController::funcGetCurrentDateStringForLogFile() { return currentDateStringForLogFile(); }

void ViewController::generatePath_to_GlobalVar() { isNeedSetOutput_ = generateWorkingPaths(); }

void ViewController::setupSettingsPlist() { setupSettingsDocument(builtInSettings_); }

void ViewController::WriteLogFile(const std::string& text) { ::WriteLogFile(text); }

void ViewController::threadFunc_MainSegue()
{
    const bool toChooser = isNeedSetOutput_;
    auto self = shared_from_this();
    platform::MainThread::runAndWait([self, toChooser] {
        if (toChooser)
            self->func_SetOutputSegue();
        else
            self->func_MainSegue();
    });
}

void ViewController::func_MainSegue() { segue("Main_Segue"); }

void ViewController::func_SetOutputSegue() { segue("Segue_SetOutput"); }
