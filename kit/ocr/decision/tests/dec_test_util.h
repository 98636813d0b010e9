// Fixtures of the decision's tests: lexicons compiled from word lists with a language
// identifier, and environments freed with their owner.
#pragma once

#include "dec_lexenv.h"
#include "lexicon.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace dectest {

class Folder {
public:
    Folder()
    {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("decision-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        std::filesystem::create_directories(path_);
    }
    ~Folder() { std::filesystem::remove_all(path_); }
    std::string write(const std::string& name, const std::string& text) const
    {
        const std::string p = (path_ / name).string();
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// A lexicon compiled from words with the language identifier given; closed with the object.
class Lexicon {
public:
    explicit Lexicon(const std::vector<std::string>& words, int identifier = 1)
    {
        std::string text;
        for (const auto& w : words)
            text += w + "\n";
        const std::string source = folder_.write("source.txt", text);
        const std::string info = folder_.write("info.txt", std::string("*").append(std::to_string(identifier)).append("*\n"));
        const std::string out = folder_.file("words.zlex");
        ok_ = lex_build(source.c_str(), out.c_str(), info.c_str(), 0, 0, nullptr, nullptr) == 1 &&
              lex_load(out.c_str(), 0, &handle_) == 1;
    }
    ~Lexicon() { lex_close(handle_); }
    Lexicon(const Lexicon&) = delete;
    Lexicon& operator=(const Lexicon&) = delete;
    lex_handle get() const
    {
        EXPECT_TRUE(ok_) << lex_getLastError();
        return handle_;
    }

private:
    Folder folder_;
    lex_handle handle_ = nullptr;
    bool ok_ = false;
};

struct EnvDeleter {
    void operator()(stt_lexenv* e) const { vek_lex_free_env(e); }
};
using Env = std::unique_ptr<stt_lexenv, EnvDeleter>;

} // namespace dectest
