// The engine's lexicon loading through the lexicon library: compiled files, user word lists
// compiled on loading, and the library's error text in the engine's log.
#include "lexicon.h"
#include "log_capture.h"
#include "quneocr.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{

struct Folder {
    std::filesystem::path path
        = std::filesystem::temp_directory_path() / ("engine-lexicon-" + std::to_string(::getpid()));
    Folder() { std::filesystem::create_directories(path); }
    ~Folder() { std::filesystem::remove_all(path); }
    std::string write(const std::string& name, const std::string& text) const
    {
        std::ofstream(path / name) << text;
        return (path / name).string();
    }
};

} // namespace

TEST(EngineLexicons, LoadsCompiledAndUserLexicons)
{
    Folder folder;
    LogCapture log;
    auto logger = log.logger();
    stt_zelklex* zelklex = vekE_load_zelklex("lexicons", nullptr, logger.get());
    ASSERT_NE(zelklex, nullptr);

    const std::string words = folder.write("words.txt", "chat\nchien\n");
    const std::string info = folder.write("info.txt", "French *3*\n");
    const std::string file = (folder.path / "frn.zlex").string();
    ASSERT_EQ(lex_build(words.c_str(), file.c_str(), info.c_str(), 1, 0, nullptr, nullptr), 1);
    void* compiled = vekD_load_lex(zelklex, file.c_str());
    ASSERT_NE(compiled, nullptr);
    EXPECT_EQ(lex_getIdentifier(compiled), 3);
    EXPECT_EQ(lex_find_fast(compiled, "chien"), 1);

    void* user = vekD_load_userlex(zelklex, words.c_str());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(lex_getIdentifier(user), -1); // built in memory
    EXPECT_EQ(lex_find_fast(user, "chat"), 1);

    const std::string missing = (folder.path / "missing.zlex").string();
    EXPECT_EQ(vekD_load_lex(zelklex, missing.c_str()), nullptr);
    EXPECT_TRUE(log.has(896, "BinaryFileReader : file not found - " + missing));
    EXPECT_EQ(vekD_load_userlex(zelklex, missing.c_str()), nullptr);
    EXPECT_TRUE(log.has(897, "The file " + missing + " doesn't exist"));

    EXPECT_EQ(vekD_destroy_lex(zelklex, compiled), 0);
    EXPECT_EQ(vekD_destroy_lex(zelklex, user), 0);
    vekD_free_zelklex(zelklex);
}
