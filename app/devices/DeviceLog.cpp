#include "devices/DeviceLog.h"

#include "core/Log.h"

#include <cstdio>
#include <mutex>

namespace devices {

namespace {
std::mutex logMutex;
LogSink fileWriter;
LogSink platformSink;
} // namespace

void platformLog(const std::string& text)
{
    LogSink sink;
    {
        std::lock_guard lock(logMutex);
        sink = platformSink;
    }
    std::fprintf(stderr, "%s\n", text.c_str());
    if (sink)
        sink(text);
}

void writeLogFile(const std::string& text)
{
    LogSink writer;
    {
        std::lock_guard lock(logMutex);
        writer = fileWriter;
    }
    if (writer)
        writer(text);
    else
        ::WriteLogFile(text); // the day's log, when the Export Log setting is on
}

void setLogFileWriter(LogSink writer)
{
    std::lock_guard lock(logMutex);
    fileWriter = std::move(writer);
}

void setPlatformLogSink(LogSink sink)
{
    std::lock_guard lock(logMutex);
    platformSink = std::move(sink);
}

} // namespace devices
