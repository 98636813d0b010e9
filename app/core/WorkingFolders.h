// The program's working folders and its settings document as each start prepares them: the
// public folder with Temp, StopMotion, Log and DocMulti, the day's log file, the output folder,
// and the public copy of Settings.plist read into GlobalVar.
#pragma once

#include <cstdint>
#include "platform/PropertyList.h"

#include <filesystem>
#include <string>

// Today's date as the log file is named by it: "YYYYMMDD", local time.
std::string currentDateStringForLogFile();

// Sets GlobalVar's folder paths, creates the working folders and the day's (empty) log file, and
// decides the output folder: the stored one while it exists and can be written, else the
// documents folder. Returns whether no output folder was ever chosen (the user is to be asked).
bool generateWorkingPaths();

// The integer Version at the top of a settings document; 0 when the file is missing,
// unreadable, not a dictionary or has no integer Version.
int64_t settingsDocumentVersion(const std::filesystem::path& path);

// Installs the built-in settings document as the public copy when there is none or the public
// copy's version is older (copied beside it and renamed over it, so a failed copy never leaves
// half a file), then reads the public copy into GlobalVar (null when it is no dictionary) and
// mirrors its Export Log setting, which the log reads.
// A public copy that cannot be read as a settings document (cut off, garbage, empty, no
// dictionary, unreadable, not a file) is moved aside under a dated name and replaced by the
// built-in document carrying every value that could still be read of it; GlobalVar's
// settingsDocumentNotice then says so, and both logs have it. In a readable copy, a value of the
// wrong type and a choice outside its list fall back to the built-in document's.
void setupSettingsDocument(const std::filesystem::path& builtInSettings);

// The user's values of `user` laid over `reference` (the built-in document), key by key: a value
// of the wrong type keeps the reference's, keys the reference lacks are kept, the reference's
// Default and Contents always hold, and a Current that is no index of its Contents becomes its
// Default. Returns how many values were put right.
int conformSettingsDocument(platform::PValue& reference, const platform::PValue& user);
