// The camera link's two logs: the platform log (stderr, always) and the day's log file, which
// the shell's log writer keeps when the Export Log setting is on. A test may capture both.
#pragma once

#include <functional>
#include <string>

namespace devices {

void platformLog(const std::string& text);
void writeLogFile(const std::string& text);

using LogSink = std::function<void(const std::string&)>;
void setLogFileWriter(LogSink writer);
// Also hands every platform-log line to the sink (null: stop).
void setPlatformLogSink(LogSink sink);

} // namespace devices
