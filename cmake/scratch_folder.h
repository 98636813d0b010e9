// Temporary folders for test and fuzz programs, which run thousands of times a day: a file one
// of them forgot would stay in the shared temporary folder for good.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <unistd.h>
#include <utility>

// A new folder under the temporary folder, removed with all it holds when the object goes. Only
// the process that made it removes it: a forked child (a death test) that ends early must not
// take its parent's files away.
class ScratchFolder
{
public:
    explicit ScratchFolder(const std::string& prefix)
        : owner_(::getpid())
    {
        std::error_code ec;
        std::string pattern = (std::filesystem::temp_directory_path(ec) / (prefix + "-XXXXXX")).string();
        if (!ec && ::mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~ScratchFolder()
    {
        if (path_.empty() || ::getpid() != owner_)
            return;
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool made() const { return !path_.empty(); }
    // Empty when no folder could be made.
    const std::filesystem::path& path() const { return path_; }

private:
    pid_t owner_;
    std::filesystem::path path_;
};

// The given bytes as a file (a fuzz input for a reader that wants a path), removed when the
// object goes, so that one file at most is left by a run that stops mid-input.
class ScratchFile
{
public:
    ScratchFile(std::filesystem::path path, const uint8_t* data, size_t size)
        : path_(std::move(path))
    {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        written_ = bool(out.flush());
    }
    ~ScratchFile()
    {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    bool written() const { return written_; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    bool written_ = false;
};

// A scratch folder that is also the program's TMPDIR (and that of the programs it starts), so
// whatever it writes to the temporary folder goes when it ends. Without one the program works in
// the shared folder, as it would anyway. The TMPDIR it found is given back first: destructors of
// statics that run later still find a temporary folder.
class PrivateTmpdir
{
public:
    explicit PrivateTmpdir(const std::string& prefix)
        : folder_(prefix)
    {
        if (const char* old = std::getenv("TMPDIR"))
            saved_ = old;
        if (folder_.made())
            ::setenv("TMPDIR", folder_.path().c_str(), 1);
    }
    ~PrivateTmpdir()
    {
        if (!folder_.made())
            return;
        if (saved_)
            ::setenv("TMPDIR", saved_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    PrivateTmpdir(const PrivateTmpdir&) = delete;
    PrivateTmpdir& operator=(const PrivateTmpdir&) = delete;

private:
    ScratchFolder folder_;
    std::optional<std::string> saved_;
};
