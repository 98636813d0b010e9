// The program's working folders and its settings document as each start prepares them: the
// public folder with Temp, StopMotion, Log and DocMulti, the day's log file, the output folder,
// and the public copy of Settings.plist read into GlobalVar.
#pragma once

#include <cstdint>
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
void setupSettingsDocument(const std::filesystem::path& builtInSettings);
