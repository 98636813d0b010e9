#include "core/Log.h"

#include "core/GlobalVar.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

int64_t integerValue(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        int digit = text[i] - '0';
        if (value > (INT64_MAX - digit) / 10)
            return negative ? INT64_MIN : INT64_MAX; // saturate, as the platform reader does
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

void WriteLogFile(const std::string& text)
{
    static std::mutex mutex;
    auto& gv = GlobalVar::sharedInstance();
    if (integerValue(gv.strSettings_ExportLog_Current()) != 1)
        return;
    const std::string path = gv.stringOfPath_LogFile();
    if (path.empty())
        return;
    std::lock_guard lock(mutex);
    // Never created here: a log file deleted during the run stays deleted until the next start.
    int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return;
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        p += n;
        left -= size_t(n);
    }
    ::close(fd);
}

void platformLog(const std::string& text)
{
    std::fprintf(stderr, "%s\n", text.c_str());
}
