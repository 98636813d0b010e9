#include "core/WorkingFolders.h"

#include "core/GlobalVar.h"
#include "core/Log.h"
#include "platform/Folders.h"
#include "platform/LocalizedStrings.h"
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

namespace {

// Keys that belong to the program's own copy, whatever the user's copy says.
bool referenceOnly(const std::string& key, int depth)
{
    return depth > 0 && (key == "Default" || key == "Contents");
}

bool sameKind(const PValue& a, const PValue& b)
{
    return a.isDict() == b.isDict() && a.isArray() == b.isArray() && a.isString() == b.isString() &&
           a.isInteger() == b.isInteger() && a.isReal() == b.isReal() && a.isBool() == b.isBool() &&
           a.isData() == b.isData() && a.isDate() == b.isDate();
}

int overlay(PValue& onto, const PValue& from, int depth)
{
    int repaired = 0;
    for (const auto& [key, value] : *from.asDict()) {
        if (referenceOnly(key, depth))
            continue;
        PValue* mine = onto.find(key);
        if (!mine)
            onto.set(key, value);
        else if (!sameKind(*mine, value))
            ++repaired;
        else if (value.isDict())
            repaired += overlay(*mine, value, depth + 1);
        else
            *mine = value;
    }
    return repaired;
}

// A pop-up's Current is the decimal index of one of its Contents.
int clampChoices(PValue& node)
{
    int repaired = 0;
    auto* dict = node.asDict();
    if (!dict)
        return 0;
    const PValue* contents = node.find("Contents");
    const PValue* current = node.find("Current");
    const PValue* fallback = node.find("Default");
    if (contents && contents->asArray() && current && fallback && current->isString()) {
        const auto index = current->asInteger();
        if (!index || *index < 0 || uint64_t(*index) >= contents->asArray()->size()) {
            node.set("Current", *fallback);
            ++repaired;
        }
    }
    for (auto& [key, value] : *node.asDict())
        repaired += clampChoices(value);
    return repaired;
}

std::string damagedName(const fs::path& file)
{
    return file.stem().string() + " (damaged " + platform::localTimeString("%Y-%m-%d %H%M%S") + ")" +
           file.extension().string();
}

// Renames the damaged file beside itself; a second damage in the same second gets a number.
std::optional<fs::path> moveAside(const fs::path& file)
{
    std::error_code ec;
    const std::string name = damagedName(file);
    for (int n = 1; n < 100; ++n) {
        fs::path to = file.parent_path() / (n == 1 ? name : fs::path(name).stem().string() + " " + std::to_string(n) + ".plist");
        if (fs::exists(fs::symlink_status(to, ec)))
            continue;
        fs::rename(file, to, ec);
        if (!ec)
            return to;
        return std::nullopt;
    }
    return std::nullopt;
}

// Writes `doc` through a temporary beside the target, so a failed write leaves the old file.
bool install(const fs::path& target, const PValue& doc) { return !platform::writePropertyList(target, doc); }

bool copyInstall(const fs::path& builtInSettings, const fs::path& publicCopy)
{
    std::error_code ec;
    fs::path temp = publicCopy;
    temp += ".installing";
    fs::remove(temp, ec);
    bool done = false;
    if (fs::copy_file(builtInSettings, temp, fs::copy_options::overwrite_existing, ec)) {
        fs::permissions(temp, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
        fs::rename(temp, publicCopy, ec);
        done = !ec;
    }
    if (!done)
        fs::remove(temp, ec);
    return done;
}

} // namespace

int conformSettingsDocument(PValue& reference, const PValue& user)
{
    int repaired = user.isDict() ? overlay(reference, user, 0) : 1;
    return repaired + clampChoices(reference);
}

void setupSettingsDocument(const fs::path& builtInSettings)
{
    auto& gv = GlobalVar::sharedInstance();
    gv.setPlistSettingsPath_BuildIn(builtInSettings.string());
    gv.setSettingsDocumentNotice({});
    auto builtInRead = platform::readPropertyList(builtInSettings);
    const PValue* builtIn = std::get_if<PValue>(&builtInRead);
    if (builtIn && !builtIn->isDict())
        builtIn = nullptr;
    const int64_t builtInVersion = settingsDocumentVersion(builtInSettings);
    const fs::path publicCopy = fs::path(gv.stringOfPath_SharedPublic()) / "Settings.plist";

    std::error_code ec;
    const bool present = fs::exists(fs::symlink_status(publicCopy, ec));
    std::string damage; // what is wrong with the public copy, when it cannot be taken as it is
    std::optional<PValue> kept; // what could be read of it
    if (present) {
        platform::PlistError error;
        const auto bytes = platform::readPropertyListBytes(publicCopy, &error);
        if (!bytes) {
            damage = error.message;
        } else {
            auto parsed = platform::parsePropertyList(*bytes);
            if (auto* e = std::get_if<platform::PlistError>(&parsed)) {
                damage = e->message;
                kept = platform::salvagePropertyList(*bytes);
            } else if (!std::get<PValue>(parsed).isDict()) {
                damage = "it holds no settings dictionary";
            }
        }
    }

    if (!damage.empty() && builtIn) {
        // Nothing of the user's is lost: the file goes aside, what it still held comes back.
        const auto aside = moveAside(publicCopy);
        PValue doc = *builtIn;
        const bool anyKept = kept && kept->isDict() && !kept->asDict()->empty();
        if (anyKept) {
            conformSettingsDocument(doc, *kept);
            doc.set("Version", PValue(builtInVersion)); // what was kept now counts as current
        }
        const bool written = aside && install(publicCopy, doc);
        // The file is named once, at the start.
        for (const std::string& named : {publicCopy.string() + ": ", publicCopy.string() + " "})
            if (damage.rfind(named, 0) == 0)
                damage.erase(0, named.size());
        std::string notice = platform::tr("The settings file") + " " + publicCopy.string() + " " +
                             platform::tr("could not be read") + " (" + damage + "). ";
        if (aside)
            notice += platform::tr(anyKept ? "The settings that could still be read were kept; the others are back to their defaults."
                                           : "The settings are back to their defaults.") +
                      " " + platform::tr("The damaged file was kept as") + " " + aside->string() + ".";
        else
            notice += platform::tr("It could not be moved aside, so the settings of this run will not be saved.");
        if (aside && !written)
            notice += " " + platform::tr("A new settings file could not be written.");
        gv.setSettingsDocumentNotice(notice);
        platformLog(notice);
    } else if (!present || (damage.empty() && settingsDocumentVersion(publicCopy) < builtInVersion)) {
        copyInstall(builtInSettings, publicCopy);
    }

    gv.setPlistSettingsPath_SharedPublic(publicCopy.string());
    auto result = platform::readPropertyList(publicCopy);
    if (auto* root = std::get_if<PValue>(&result); root && root->isDict()) {
        if (builtIn) {
            PValue doc = *builtIn;
            if (conformSettingsDocument(doc, *root) > 0) {
                platformLog(publicCopy.string() + ": settings of the wrong type or outside their choices were set back to their defaults");
                install(publicCopy, doc);
            }
            gv.setPlistSettingsData(std::move(doc));
        } else {
            gv.setPlistSettingsData(std::move(*root));
        }
    } else {
        gv.setPlistSettingsData(std::nullopt);
    }

    gv.setStrSettings_ExportLog_Current(gv.plistSettingsString({"Settings", "ExportLog", "Current"}));
    if (!gv.settingsDocumentNotice().empty())
        WriteLogFile(gv.settingsDocumentNotice() + "\n");
}
