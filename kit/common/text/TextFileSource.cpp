#include "text/TextFileSource.h"
#include "base/basic_exception.h"

#include "base/resource_paths.h"
#include "base/system_dependent.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <string>

namespace boost::iostreams {

template <>
void easy_file_source<char>::init(const boost::filesystem::path& path, std::ios_base::openmode mode)
{
    if (mode & std::ios_base::out)
        throw common::KitError("ifstream can not be used to write files, please use ofstream instead.");
    const char* cmode = (mode & std::ios_base::binary) ? "rb" : "r";
    const boost::filesystem::path absolute = boost::filesystem::absolute(path, boost::filesystem::initial_path());
    file_ = boost::make_shared<FileAutoClose>(system_dependent::open_file(absolute, cmode));
    if (!file_->file)
        throw common::KitError(std::string("creation of easy_file_sink failed for file: ") + absolute.native());
}

} // namespace boost::iostreams

namespace common {

void for_each_text_line(const boost::filesystem::path& file, const std::function<void(std::string&, int)>& on_line)
{
    TextFileStream in(file);
    boost::iostreams::skip_utf8_magic_tag(in);
    std::string line;
    for (int number = 0; std::getline(in, line); ++number)
        on_line(line, number);
}

} // namespace common
