#include "shell/ViewController.h"

#include "platform/DispatchQueue.h"
#include "platform/Folders.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "core/Log.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::PValue;

int64_t settingsDocumentVersion(const fs::path& path)
{
    auto result = platform::readPropertyList(path);
    auto* root = std::get_if<PValue>(&result);
    if (!root)
        return 0;
    const PValue* version = root->find("Version");
    if (!version || !version->isInteger())
        return 0;
    return *version->asInteger();
}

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

void ViewController::joinSegueThread()
{
    if (!segueThread_.joinable())
        return;
    // The segue thread may hold the last reference: then it ends by itself right after.
    if (segueThread_.get_id() == std::this_thread::get_id())
        segueThread_.detach();
    else
        segueThread_.join();
}

void ViewController::closeWindow()
{
    if (onCloseWindow)
        onCloseWindow();
}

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

    joinSegueThread();
    segueThread_ = platform::startNamedThread("threadName_MainSegue", [this] { threadFunc_MainSegue(); });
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
    // Network names need no location permission here: NetworkManager gives them to the user.
    isRequestPermissionLocation_ = true;
    platformLog("The user has previously granted access to the location.");
}

std::string ViewController::funcGetCurrentDateStringForLogFile()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y%m%d", &local);
    return buf;
}

namespace {

void makeFolder(const fs::path& p)
{
    std::error_code ec;
    fs::create_directories(p, ec); // failures stop nothing: later steps use what exists
}

} // namespace

void ViewController::generatePath_to_GlobalVar()
{
    auto& gv = GlobalVar::sharedInstance();
    const fs::path documents = platform::Folders::documentsFolder();
    const fs::path shared = platform::Folders::publicFolder();
    gv.setStringOfPath_SharedPublic(shared.string());
    makeFolder(shared);

    gv.setStringOfPath_SharedPublicTemp((shared / "Temp").string());
    makeFolder(shared / "Temp");
    gv.setStringOfPath_SharedPublicStopMotion((shared / "StopMotion").string());
    makeFolder(shared / "StopMotion");
    gv.setStringOfPath_SharedPublicLog((shared / "Log").string());
    makeFolder(shared / "Log");

    const fs::path logFile = shared / "Log" / (funcGetCurrentDateStringForLogFile() + ".txt");
    gv.setStringOfPath_LogFile(logFile.string());
    std::error_code ec;
    if (!fs::exists(logFile, ec))
        std::ofstream(logFile, std::ios::binary);

    isNeedSetOutput_ = false;
    fs::path output = documents;
    if (auto stored = platform::UserDefaults::string("OutputPath_Final")) {
        // The stored folder serves while it exists and can be written; otherwise the documents
        // folder serves for this run, without asking again.
        fs::path chosen = *stored;
        if (!chosen.empty() && fs::is_directory(chosen, ec) && ::access(chosen.c_str(), W_OK | X_OK) == 0)
            output = chosen;
    } else {
        isNeedSetOutput_ = true;
    }
    gv.setStringOfPath_Output(output.string());

    gv.setStringOfPath_SharedPublicDocMulti((shared / "DocMulti").string());
    makeFolder(shared / "DocMulti");
}

void ViewController::setupSettingsPlist()
{
    auto& gv = GlobalVar::sharedInstance();
    gv.setPlistSettingsPath_BuildIn(builtInSettings_.string());
    const int64_t builtInVersion = settingsDocumentVersion(builtInSettings_);
    const fs::path publicCopy = fs::path(gv.stringOfPath_SharedPublic()) / "Settings.plist";

    std::error_code ec;
    bool install = true;
    if (fs::exists(publicCopy, ec))
        install = settingsDocumentVersion(publicCopy) < builtInVersion;
    if (install) {
        // Copied beside the target and renamed over it, so a failed copy never leaves half a file.
        fs::path temp = publicCopy;
        temp += ".installing";
        fs::remove(temp, ec);
        if (fs::copy_file(builtInSettings_, temp, fs::copy_options::overwrite_existing, ec)) {
            fs::permissions(temp, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
            fs::rename(temp, publicCopy, ec);
        }
        if (ec)
            fs::remove(temp, ec);
    }

    gv.setPlistSettingsPath_SharedPublic(publicCopy.string());
    auto result = platform::readPropertyList(publicCopy);
    if (auto* root = std::get_if<PValue>(&result); root && root->isDict())
        gv.setPlistSettingsData(std::move(*root));
    else
        gv.setPlistSettingsData(std::nullopt);

    gv.setStrSettings_ExportLog_Current(gv.plistSettingsString({"Settings", "ExportLog", "Current"}));
}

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

void ViewController::func_MainSegue()
{
    if (performSegue)
        performSegue("Main_Segue");
}

void ViewController::func_SetOutputSegue()
{
    if (performSegue)
        performSegue("Segue_SetOutput");
}
