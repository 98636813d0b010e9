#include "base/system_dependent.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <vector>

namespace system_dependent {

std::string get_exe_path()
{
    std::vector<char> buffer(5000);
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0 || size_t(n) >= buffer.size())
        return {};
    return std::string(buffer.data(), size_t(n));
}

boost::filesystem::path get_exe_dir() { return boost::filesystem::path(get_exe_path()).parent_path(); }

std::string get_path_separator() { return "/"; }

FILE* open_file(const boost::filesystem::path& path, const std::string& mode)
{
    return std::fopen(path.native().c_str(), mode.c_str());
}

std::string get_machine_name()
{
    struct utsname name{};
    if (uname(&name) != 0)
        return "unknown";
    return name.nodename;
}

std::string get_bitness_string() { return "64"; }

} // namespace system_dependent
