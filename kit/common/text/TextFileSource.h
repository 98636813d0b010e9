// The kit's input device for text resources: a Boost.Iostreams source over a C file handle
// opened through the kit's own path handling; copies of the device share the handle.
#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/iostreams/categories.hpp>
#include <boost/iostreams/stream.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdio>
#include <functional>
#include <string>
#include <ios>

namespace boost::iostreams {

class FileAutoClose {
public:
    explicit FileAutoClose(FILE* f) : file(f) {}
    ~FileAutoClose()
    {
        if (file)
            std::fclose(file);
    }
    FileAutoClose(const FileAutoClose&) = delete;
    FileAutoClose& operator=(const FileAutoClose&) = delete;
    FILE* file;
};

template <class Ch>
class easy_file_source {
public:
    typedef Ch char_type;
    typedef source_tag category;

    easy_file_source() = default;
    explicit easy_file_source(const boost::filesystem::path& path, std::ios_base::openmode mode = std::ios_base::in)
    {
        init(path, mode);
    }

    // Throws common::KitError for an output mode and when the file cannot be opened.
    void init(const boost::filesystem::path& path, std::ios_base::openmode mode);

    std::streamsize read(char_type* s, std::streamsize n)
    {
        if (!file_ || !file_->file)
            return -1;
        const size_t got = std::fread(s, sizeof(char_type), static_cast<size_t>(n), file_->file);
        return got == 0 ? -1 : static_cast<std::streamsize>(got);
    }

private:
    boost::shared_ptr<FileAutoClose> file_;
};

} // namespace boost::iostreams

namespace common {

using TextFileStream = boost::iostreams::stream<boost::iostreams::easy_file_source<char>>;

// Calls `on_line` with each line of a UTF-8 text file (its byte-order mark skipped) and the
// line's number from 0.
void for_each_text_line(const boost::filesystem::path& file, const std::function<void(std::string&, int)>& on_line);

} // namespace common
