// Thin operating-system services: the running program, files, the host.
#pragma once

#include <boost/filesystem/path.hpp>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace system_dependent {

// Full path of the process's main executable (never the module's own file).
std::string get_exe_path();
boost::filesystem::path get_exe_dir();
std::string get_path_separator();
// fopen of the path with a C mode text; null when it cannot be opened. The caller closes it.
FILE* open_file(const boost::filesystem::path& path, const std::string& mode);
std::string get_machine_name();
// Runs a program with its arguments (wide texts, passed as UTF-8) and waits for it at most
// `bound`: no shell reads them, so no text of a caller's becomes a command of its own. The
// program is a path, or a name searched in PATH. The wait status as waitpid gives it; -1 when
// the program cannot be started, and -1 with errno ETIMEDOUT when it ran past the bound (it is
// killed and reaped then).
constexpr std::chrono::milliseconds kSystemBound{60000};
int system(const std::vector<std::wstring>& programAndArguments, std::chrono::milliseconds bound = kSystemBound);
std::string get_bitness_string();

} // namespace system_dependent
