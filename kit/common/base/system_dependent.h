// Thin operating-system services: the running program, files, the host.
#pragma once

#include <boost/filesystem/path.hpp>

#include <cstdio>
#include <string>

namespace system_dependent {

// Full path of the process's main executable (never the module's own file).
std::string get_exe_path();
boost::filesystem::path get_exe_dir();
std::string get_path_separator();
// fopen of the path with a C mode text; null when it cannot be opened. The caller closes it.
FILE* open_file(const boost::filesystem::path& path, const std::string& mode);
std::string get_machine_name();
std::string get_bitness_string();

} // namespace system_dependent
