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

TEST(EngineLexicons, LanguageLexiconsMakeTheEnvironmentAndTheirRuleWordsSetWeights)
{
    Folder folder;
    LogCapture log;
    auto logger = log.logger();
    stt_zelklex* zelklex = vekE_load_zelklex("lexicons", nullptr, logger.get());
    ASSERT_NE(zelklex, nullptr);
    const std::string info = folder.write("info.txt", "French *3*\n");
    const std::string words = folder.write("frn.txt", "chat\nchien\n$FLEX$DATE@0\n");
    const std::string file = (folder.path / "frn.zlex").string();
    ASSERT_EQ(lex_build(words.c_str(), file.c_str(), info.c_str(), 1, 0, nullptr, nullptr), 1);
    const std::string english = folder.write("eng.txt", "cat\ndog\n");
    const std::string englishInfo = folder.write("eng-info.txt", "English *1*\n");
    ASSERT_EQ(lex_build(english.c_str(), (folder.path / "eng.zlex").c_str(), englishInfo.c_str(), 1, 0, nullptr,
                        nullptr),
              1);

    // The file of a language is found by its index in the directory given.
    const std::string directory = folder.path.string() + "/";
    void* french = vekD_load_lex_lang(zelklex, directory.c_str(), 3);
    void* englishLexicon = vekD_load_lex_lang(zelklex, directory.c_str(), 1);
    ASSERT_NE(french, nullptr);
    ASSERT_NE(englishLexicon, nullptr);
    EXPECT_EQ(vekD_load_lex_lang(zelklex, directory.c_str(), 16), nullptr); // a language without a lexicon

    stt_infos* env = vekD_create_vek(nullptr, nullptr);
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(vekD_add_env_lex(env, french), -1); // no environment yet
    ASSERT_EQ(vekD_set_env_lex(env, zelklex, french), 0);
    ASSERT_EQ(vekD_add_env_lex(env, englishLexicon), 0);
    stt_infos* clone = vekD_clone_vek(env, nullptr, nullptr);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(vekD_destroy_vek(clone), 0);
    EXPECT_EQ(vekD_reset_env_lex(env), 0);
    EXPECT_EQ(vekD_destroy_vek(env), 0);
    EXPECT_EQ(vekD_destroy_lex(zelklex, french), 0);
    EXPECT_EQ(vekD_destroy_lex(zelklex, englishLexicon), 0);
    vekD_free_zelklex(zelklex);
}
