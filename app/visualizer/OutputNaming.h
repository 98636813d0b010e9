// Names of the files written into the output folder: a prefix, then the date and time or the
// next serial number, then the extension of the chosen format. Shared by every mode.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace visualizer {

// "yyyyMMdd_HHmmss" of the given moment in the local time zone.
std::string dateTimeStamp(std::chrono::system_clock::time_point when);
std::string funcGetCurrentDateTimeStringForCapture();
std::string funcFindDateTimeWithPrefix(); // no prefix is passed, the name notwithstanding

// True only for one of the one-character strings "0" to "9".
bool funcCompareWithDiginumber(std::string_view s);

// The next free serial for the prefix among the regular files directly in the folder: one more
// than the largest four digits that follow the prefix and are followed by ".", 0 when none.
// Past 9999 the serial widens (10000, 10001, …) instead of repeating a taken name. An empty prefix
// is taken to be contained at the start of every name.
int funcFindSerialNumberWithPrefix(const std::filesystem::path& folder, std::string_view prefix);

// Extension tables (with the leading point); a value that does not read as a listed integer
// gives the last row.
std::string funcGetSnapshotSubFileTypeFromOutputFormat(std::string_view outputFormat);
std::string funcGetDocumentSubFileTypeFromOutputFormat(std::string_view outputFormat);
std::string funcGetDocumentMultipageSubFileTypeFromOutputFormat(std::string_view outputFormat);
// Recording and stop-motion containers: "0" ".mov", "1" ".mp4", anything else none.
std::optional<std::string> movieExtensionFromOutputFormat(std::string_view outputFormat);

// The integer a settings string holds, or nothing (surrounding blanks allowed, as the settings
// page writes plain decimals).
std::optional<long long> settingInteger(std::string_view value);

// A prefix may not lead out of the output folder: no "/" , no "\\", no "..", no control bytes.
bool isSafeFileNamePrefix(std::string_view prefix);

enum class NamedBy { Serial, DateTime, None };
// NamedBy "0" serial; the snapshot and document users treat any other value as date and time,
// the movie users only "1" (other values give no name at all).
NamedBy namedByForPicture(std::string_view value);
NamedBy namedByForMovie(std::string_view value);

// One output file's naming request.
struct OutputNameRequest {
    std::filesystem::path folder;
    std::string prefix;
    NamedBy namedBy = NamedBy::Serial;
    std::string extension; // with its leading point
};

// The name the request gives now, without looking for collisions beyond the serial search;
// nothing when the prefix is unsafe or NamedBy gives no name.
std::optional<std::filesystem::path> proposeOutputPath(const OutputNameRequest& request,
                                                       std::chrono::system_clock::time_point when
                                                       = std::chrono::system_clock::now());

// Moves a finished temporary file to its output name without ever replacing a file: a taken
// serial is searched again, a taken date-time name gets "_2", "_3", … before the extension.
// Returns the final path, or nothing with the reason (the temporary file is then left in place).
struct PublishResult {
    std::optional<std::filesystem::path> path;
    std::string error;
};
PublishResult publishWithoutOverwrite(const std::filesystem::path& temporary, const OutputNameRequest& request,
                                      std::chrono::system_clock::time_point when = std::chrono::system_clock::now());
// Copies instead of moving (the source stays), with the same naming rule.
PublishResult copyWithoutOverwrite(const std::filesystem::path& source, const OutputNameRequest& request,
                                   std::chrono::system_clock::time_point when = std::chrono::system_clock::now());

// rename(2) that fails with EEXIST rather than replace the target. errno-style result: 0 on success.
int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// Creates the file (failing when anything, a link included, is already there), writes the bytes
// and flushes them to the disk; false with the reason in `why` (the partial file is left for the
// caller to remove).
bool writeNewFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, std::string* why = nullptr);

// What a failed write means to the user: a full disk (ENOSPC, EDQUOT, EFBIG) is said so, other
// errors in the system's words.
std::string writeErrorText(int err);

// A fresh temporary path in the folder for a file that will be published under the extension
// (hidden, so the output lists never show it).
std::filesystem::path temporaryPathIn(const std::filesystem::path& folder, std::string_view extension);

} // namespace visualizer
