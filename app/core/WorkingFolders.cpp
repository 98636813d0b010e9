#include "core/WorkingFolders.h"

#include "core/GlobalVar.h"
#include "platform/Folders.h"
#include "platform/LocalTime.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

#include <ctime>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::PValue;

namespace {

void makeFolder(const fs::path& p)
{
    std::error_code ec;
    fs::create_directories(p, ec); // failures stop nothing: later steps use what exists
}

} // namespace

std::string currentDateStringForLogFile() { return platform::localTimeString("%Y%m%d"); }

bool generateWorkingPaths()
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

    const fs::path logFile = shared / "Log" / (currentDateStringForLogFile() + ".txt");
    gv.setStringOfPath_LogFile(logFile.string());
    std::error_code ec;
    if (!fs::exists(logFile, ec))
        std::ofstream(logFile, std::ios::binary);

    bool needSetOutput = false;
    fs::path output = documents;
    if (auto stored = platform::UserDefaults::string("OutputPath_Final")) {
        // The stored folder serves while it exists and can be written; otherwise the documents
        // folder serves for this run, without asking again.
        fs::path chosen = *stored;
        if (!chosen.empty() && fs::is_directory(chosen, ec) && ::access(chosen.c_str(), W_OK | X_OK) == 0)
            output = chosen;
    } else {
        needSetOutput = true;
    }
    gv.setStringOfPath_Output(output.string());

    gv.setStringOfPath_SharedPublicDocMulti((shared / "DocMulti").string());
    makeFolder(shared / "DocMulti");
    return needSetOutput;
}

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

void setupSettingsDocument(const fs::path& builtInSettings)
{
    auto& gv = GlobalVar::sharedInstance();
    gv.setPlistSettingsPath_BuildIn(builtInSettings.string());
    const int64_t builtInVersion = settingsDocumentVersion(builtInSettings);
    const fs::path publicCopy = fs::path(gv.stringOfPath_SharedPublic()) / "Settings.plist";

    std::error_code ec;
    bool install = true;
    if (fs::exists(publicCopy, ec))
        install = settingsDocumentVersion(publicCopy) < builtInVersion;
    if (install) {
        fs::path temp = publicCopy;
        temp += ".installing";
        fs::remove(temp, ec);
        if (fs::copy_file(builtInSettings, temp, fs::copy_options::overwrite_existing, ec)) {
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
