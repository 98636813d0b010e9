// Runs the qune-ocr program as a user's shell would, its output and errors caught in files.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace qune_ocr_test {

struct Result {
    int status = -1; // the exit status; -1 when the program did not exit by itself
    std::string out, err;
};

inline std::string slurp(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string quote(const std::string& s) { return "'" + s + "'"; }

// `program arguments`, its output and errors through out.txt and err.txt in `dir`.
inline Result run_program(const std::string& program, const std::string& arguments, const std::filesystem::path& dir)
{
    const std::filesystem::path out = dir / "out.txt", err = dir / "err.txt";
    const std::string command =
        quote(program) + " " + arguments + " > " + quote(out.string()) + " 2> " + quote(err.string());
    const int raw = std::system(command.c_str());
    Result r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

} // namespace qune_ocr_test
