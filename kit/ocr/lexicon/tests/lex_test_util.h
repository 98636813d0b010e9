// Small fixtures of the lexicon tests: a private folder, source files written into it, and
// lexicons compiled from them through the C interface.
#pragma once

#include "lexicon.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace lextest
{

class Folder
{
public:
    Folder()
    {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path()
            / ("lexicon-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        std::filesystem::create_directories(path_);
    }
    ~Folder() { std::filesystem::remove_all(path_); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    std::string write(const std::string& name, const std::string& text) const
    {
        std::ofstream(file(name), std::ios::binary) << text;
        return file(name);
    }

private:
    std::filesystem::path path_;
};

inline std::string lines(const std::vector<std::string>& words)
{
    std::string text;
    for (const auto& w : words)
        text += w + "\n";
    return text;
}

inline std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A lexicon compiled in memory from words and rule lines; closed with the object.
class Lexicon
{
public:
    Lexicon(const std::vector<std::string>& words, const std::vector<std::string>& rules = {})
    {
        std::string text;
        for (const auto& r : rules)
            text += "$ " + r + "\n";
        const std::string source = folder_.write("source.txt", text + lines(words));
        ok_ = lex_buildAndLoad(&handle_, source.c_str(), 0, nullptr, nullptr) == 1;
    }
    ~Lexicon() { lex_close(handle_); }
    Lexicon(const Lexicon&) = delete;
    Lexicon& operator=(const Lexicon&) = delete;
    bool ok() const { return ok_; }
    lex_handle get() const { return handle_; }
    const Folder& folder() const { return folder_; }

private:
    Folder folder_;
    lex_handle handle_ = nullptr;
    bool ok_ = false;
};

// The words of a full-search or distance list, as UTF-8 texts without their terminator.
inline std::vector<std::string> words(lex_word_list list)
{
    std::vector<std::string> out;
    for (int i = 0;; ++i) {
        uint16_t* units = nullptr;
        const int n = lex_getNthWord(list, i, &units);
        if (n < 0)
            break;
        std::string w;
        for (int k = 0; k < n && units[k]; ++k) {
            const uint16_t c = units[k];
            if (c < 0x80) {
                w.push_back(char(c));
            } else if (c < 0x800) {
                w.push_back(char(0xC0 | (c >> 6)));
                w.push_back(char(0x80 | (c & 0x3F)));
            } else {
                w.push_back(char(0xE0 | (c >> 12)));
                w.push_back(char(0x80 | ((c >> 6) & 0x3F)));
                w.push_back(char(0x80 | (c & 0x3F)));
            }
        }
        lex_deleteWord(units);
        out.push_back(w);
    }
    return out;
}

} // namespace lextest
