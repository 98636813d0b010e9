// Feeds arbitrary bytes to the resource check: the first byte splits the rest into the
// resource's bytes and the text of its check file. The check must come back as a verdict,
// with words for every verdict but a match, and the check file written for the bytes must
// match them.
#include "base/resource_check.h"

#include <boost/filesystem.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{

void write(const std::string& path, const void* bytes, size_t size)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(static_cast<const char*>(bytes), std::streamsize(size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const std::string resource
        = (boost::filesystem::temp_directory_path() / ("fuzz-resource-check-" + std::to_string(::getpid()))).string();
    const size_t split = std::min<size_t>(data[0], size - 1);
    const uint8_t* bytes = data + 1;
    const uint8_t* check = bytes + split;
    const size_t check_size = size - 1 - split;
    const std::string check_path = common::resource_check_path(resource);
    write(check_path, check, check_size);
    std::string problem;
    const common::ResourceCheck verdict = common::check_resource(resource, bytes, split, problem);
    if ((verdict == common::ResourceCheck::Matches) != problem.empty())
        std::abort();
    const std::string own = common::resource_check_text(bytes, split);
    write(check_path, own.data(), own.size());
    if (common::check_resource(resource, bytes, split, problem) != common::ResourceCheck::Matches)
        std::abort();
    std::remove(check_path.c_str());
    return 0;
}
