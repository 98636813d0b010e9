// The program's two logs: the platform log (standard error, always) and the day's log file in
// the public Log folder, written only while the Export Log setting is "1".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The integer value of a text as the settings readers take it: leading blanks, an optional
// sign and the digits that follow; anything else (and an empty text) reads as 0.
int64_t integerValue(std::string_view text);

// Appends the text, byte for byte, to GlobalVar's stringOfPath_LogFile when the integer value
// of strSettings_ExportLog_Current is 1. A missing or unwritable file drops the text silently.
// Calls from different threads are serialised, so appends never interleave.
void WriteLogFile(const std::string& text);

// One line to the platform log.
void platformLog(const std::string& text);
