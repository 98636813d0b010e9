#include "platform/LocalTime.h"
#include "visualizer/OutputNaming.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace visualizer {

std::string dateTimeStamp(std::chrono::system_clock::time_point when)
{
    return platform::localTimeString("%Y%m%d_%H%M%S", when);
}

std::string funcGetCurrentDateTimeStringForCapture() { return dateTimeStamp(std::chrono::system_clock::now()); }
std::string funcFindDateTimeWithPrefix() { return dateTimeStamp(std::chrono::system_clock::now()); }

bool funcCompareWithDiginumber(std::string_view s) { return s.size() == 1 && s[0] >= '0' && s[0] <= '9'; }

static bool isDigit(char c) { return c >= '0' && c <= '9'; }

int funcFindSerialNumberWithPrefix(const fs::path& folder, std::string_view prefix)
{
    const size_t n = prefix.size();
    long long largest4 = -1; // exactly four digits then "."
    long long largestWide = -1; // five or more digits then "." (only the widened serials count)
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        if (!it->is_regular_file(sec) || sec)
            continue; // vanished or not a file
        const std::string name = it->path().filename().string();
        // The prefix must be contained, and the digits must follow at the prefix's length.
        if (!prefix.empty() && name.find(prefix) == std::string::npos)
            continue;
        if (name.size() < n + 5)
            continue;
        size_t stop = n;
        while (stop < name.size() && isDigit(name[stop]))
            ++stop;
        const size_t digits = stop - n;
        if (digits < 4 || stop >= name.size() || name[stop] != '.')
            continue;
        if (digits == 4) {
            long long v = 0;
            std::from_chars(name.data() + n, name.data() + stop, v);
            largest4 = std::max(largest4, v);
        } else if (digits <= 9) {
            long long v = 0;
            std::from_chars(name.data() + n, name.data() + stop, v);
            if (v >= 10000)
                largestWide = std::max(largestWide, v);
        }
    }
    long long next = largest4 + 1;
    // Once 9999 is taken the four-digit search would give 10000 for ever: continue after the
    // widened serials already written instead.
    if (next >= 10000)
        next = std::max<long long>(10000, largestWide + 1);
    return int(std::min<long long>(next, 999999999));
}

std::optional<long long> settingInteger(std::string_view value)
{
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
    if (!value.empty() && value.front() == '+')
        value.remove_prefix(1);
    long long v = 0;
    auto [p, e] = std::from_chars(value.data(), value.data() + value.size(), v);
    if (e != std::errc() || p != value.data() + value.size() || value.empty())
        return std::nullopt;
    return v;
}

std::string funcGetSnapshotSubFileTypeFromOutputFormat(std::string_view outputFormat)
{
    static constexpr std::array<const char*, 4> EXT = {".jpg", ".bmp", ".png", ".tiff"};
    auto v = settingInteger(outputFormat);
    if (v && *v >= 0 && *v < long(EXT.size()))
        return EXT[size_t(*v)];
    return ".jpg";
}

std::string funcGetDocumentSubFileTypeFromOutputFormat(std::string_view outputFormat)
{
    static constexpr std::array<const char*, 7> EXT = {".jpg", ".pdf", ".pdf", ".pdf", ".txt", ".xlsx", ".docx"};
    auto v = settingInteger(outputFormat);
    if (v && *v >= 0 && *v < long(EXT.size()))
        return EXT[size_t(*v)];
    return ".jpg";
}

std::string funcGetDocumentMultipageSubFileTypeFromOutputFormat(std::string_view) { return ".pdf"; }

std::optional<std::string> movieExtensionFromOutputFormat(std::string_view outputFormat)
{
    auto v = settingInteger(outputFormat);
    if (v && *v == 0)
        return ".mov";
    if (v && *v == 1)
        return ".mp4";
    return std::nullopt;
}

bool isSafeFileNamePrefix(std::string_view prefix)
{
    if (prefix.find('/') != std::string_view::npos || prefix.find('\\') != std::string_view::npos)
        return false;
    if (prefix.find("..") != std::string_view::npos)
        return false;
    return std::none_of(prefix.begin(), prefix.end(), [](char c) { return (unsigned char)c < 0x20 || c == 0x7f; });
}

NamedBy namedByForPicture(std::string_view value)
{
    auto v = settingInteger(value);
    return v && *v == 0 ? NamedBy::Serial : NamedBy::DateTime;
}

NamedBy namedByForMovie(std::string_view value)
{
    auto v = settingInteger(value);
    if (v && *v == 0)
        return NamedBy::Serial;
    if (v && *v == 1)
        return NamedBy::DateTime;
    return NamedBy::None;
}

static std::string serialText(int serial)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04d", serial);
    return text;
}

std::optional<fs::path> proposeOutputPath(const OutputNameRequest& r, std::chrono::system_clock::time_point when)
{
    if (!isSafeFileNamePrefix(r.prefix) || r.namedBy == NamedBy::None)
        return std::nullopt;
    if (r.namedBy == NamedBy::Serial)
        return r.folder / (r.prefix + serialText(funcFindSerialNumberWithPrefix(r.folder, r.prefix)) + r.extension);
    return r.folder / (r.prefix + dateTimeStamp(when) + r.extension);
}

int renameNoReplace(const fs::path& from, const fs::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    int err = errno;
    if (err != EINVAL && err != ENOSYS)
        return err;
    // File systems without RENAME_NOREPLACE: link() refuses an existing target just as well.
    if (::link(from.c_str(), to.c_str()) != 0)
        return errno;
    ::unlink(from.c_str());
    return 0;
}

fs::path temporaryPathIn(const fs::path& folder, std::string_view extension)
{
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    char text[96];
    std::snprintf(text, sizeof text, ".solvik-%d-%u-%08x%.*s.partial", int(::getpid()), counter.fetch_add(1), rd(),
                  int(std::min<size_t>(extension.size(), 16)), extension.data());
    return folder / text;
}

std::string writeErrorText(int err)
{
    switch (err) {
    case ENOSPC:
    case EDQUOT:
        return "there is no space left on the disk";
    case EFBIG: // a file-size limit: to the user the disk is full just the same
        return "there is no space left on the disk for a file this large";
    default:
        return std::strerror(err);
    }
}

bool writeNewFile(const fs::path& path, const std::vector<uint8_t>& bytes, std::string* why)
{
    auto fail = [&](int err) {
        if (why)
            *why = writeErrorText(err);
        return false;
    };
    FILE* f = std::fopen(path.c_str(), "wbx");
    if (!f)
        return fail(errno);
    int err = 0;
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        err = errno ? errno : EIO;
    if (std::fflush(f) != 0 && !err)
        err = errno;
    if (::fsync(fileno(f)) != 0 && !err)
        err = errno;
    if (std::fclose(f) != 0 && !err)
        err = errno;
    return err ? fail(err) : true;
}

// Tries candidate names in order until one is free; `place` puts the file there or fails.
template <class Place>
static PublishResult publishLoop(const OutputNameRequest& r, std::chrono::system_clock::time_point when, Place place)
{
    PublishResult result;
    if (!isSafeFileNamePrefix(r.prefix)) {
        result.error = "the file-name prefix may not contain path separators or \"..\"";
        return result;
    }
    if (r.namedBy == NamedBy::None) {
        result.error = "no file name: the naming setting is not valid";
        return result;
    }
    const std::string stamp = dateTimeStamp(when);
    for (int attempt = 1; attempt <= 1000; ++attempt) {
        fs::path candidate;
        if (r.namedBy == NamedBy::Serial) {
            candidate = r.folder / (r.prefix + serialText(funcFindSerialNumberWithPrefix(r.folder, r.prefix)) + r.extension);
        } else {
            std::string suffix = attempt == 1 ? std::string() : std::string("_").append(std::to_string(attempt));
            candidate = r.folder / (r.prefix + stamp + suffix + r.extension);
        }
        int err = place(candidate);
        if (err == 0) {
            result.path = candidate;
            return result;
        }
        if (err != EEXIST) {
            result.error = candidate.string() + ": " + writeErrorText(err);
            return result;
        }
        // A serial taken between the search and the move: the next search sees the new file.
    }
    result.error = "no free file name in " + r.folder.string();
    return result;
}

PublishResult publishWithoutOverwrite(const fs::path& temporary, const OutputNameRequest& r,
                                      std::chrono::system_clock::time_point when)
{
    return publishLoop(r, when, [&](const fs::path& to) { return renameNoReplace(temporary, to); });
}

namespace {

// Copies into a new file (never over one) and flushes it; 0, or the errno of the first failure
// (kept as it is: the library copy reports a full disk as a plain I/O error).
int copyToNewFile(const fs::path& from, const fs::path& to)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        const int err = errno;
        ::close(in);
        return err;
    }
    int err = 0;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            err = errno;
            break;
        }
        if (n == 0)
            break;
        for (ssize_t done = 0; done < n && !err;) {
            const ssize_t w = ::write(out, buffer.data() + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                err = errno;
            else
                done += w;
        }
        if (err)
            break;
    }
    if (!err && ::fsync(out) != 0)
        err = errno;
    if (::close(out) != 0 && !err)
        err = errno;
    ::close(in);
    return err;
}

} // namespace

PublishResult copyWithoutOverwrite(const fs::path& source, const OutputNameRequest& r,
                                   std::chrono::system_clock::time_point when)
{
    // Copy next to the target first, then move it in without replacing: a reader never sees a
    // half-written movie under its final name.
    const fs::path partial = temporaryPathIn(r.folder, r.extension);
    if (const int err = copyToNewFile(source, partial)) {
        std::error_code ec;
        fs::remove(partial, ec);
        PublishResult failed;
        failed.error = "copying it to " + r.folder.string() + " failed: " + writeErrorText(err);
        return failed;
    }
    PublishResult result = publishWithoutOverwrite(partial, r, when);
    std::error_code ec;
    if (!result.path)
        fs::remove(partial, ec);
    return result;
}

} // namespace visualizer
