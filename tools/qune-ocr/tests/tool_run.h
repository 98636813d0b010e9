// Runs the qune-ocr program as a user's shell would, its output and errors caught in files.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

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

// Draws the pages of those numbers ("1,9,17") of the Pango page set into `folder` with the
// generator `pango_pages` (and its `options`); false when it fails.
inline bool draw_pango_pages(const std::string& pango_pages, const std::filesystem::path& folder,
                             const std::string& numbers, const std::string& options = "")
{
    const std::string command = "/usr/bin/python3 " + quote(pango_pages) + " " + quote(folder.string()) + " --only " +
                                numbers + (options.empty() ? "" : " " + options) + " > /dev/null";
    return std::system(command.c_str()) == 0;
}

// The picture of the Pango page of that number in `folder` (its file name starts "pNN-"); empty
// when there is none.
inline std::filesystem::path pango_page_picture(const std::filesystem::path& folder, int number)
{
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "p%02d-", number);
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().filename().string().rfind(prefix, 0) == 0 &&
            (e.path().extension() == ".png" || e.path().extension() == ".jpg"))
            return e.path();
    return {};
}

// The text's words joined by single blanks.
inline std::string words(const std::string& text)
{
    std::istringstream in(text);
    std::string w, out;
    while (in >> w)
        out += (out.empty() ? "" : " ") + w;
    return out;
}

// Edit distance between the texts' words joined by single blanks, over the truth's length.
inline double character_error_rate(const std::string& truth, const std::string& text)
{
    const std::string a = words(truth), b = words(text);
    std::vector<size_t> prev(b.size() + 1), cur(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        prev[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        cur[0] = i;
        for (size_t j = 1; j <= b.size(); ++j)
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] != b[j - 1])});
        std::swap(prev, cur);
    }
    return a.empty() ? 0.0 : double(prev[b.size()]) / double(a.size());
}

} // namespace qune_ocr_test
