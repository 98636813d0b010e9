// qune-ocr with the recurrent engine, run as its users run it, over the tiny test model.
#include "tiny_model.h"

#include "image/image_file.h"
#include "lexicon.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = boost::filesystem;

namespace
{

class QuneOcrRnn : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("qune-ocr-rnn-" + std::to_string(getpid()));
        fs::remove_all(folder);
        files = tiny::write_model(folder, "tiny");
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
    tiny::Files files;
};

// qune-ocr, as a user runs it: a rendered line picture read with the model found in the
// resources' rnn folder; without the model a clear error and the resources status.
TEST_F(QuneOcrRnn, ReadsALineWithTheModelOfTheResources)
{
    const fs::path resources = folder / "resources";
    fs::create_directories(resources / "rnn");
    for (const char* f : { "tiny_net.prototxt", "tiny.caffemodel" })
        fs::copy_file(folder / f, resources / "rnn" / f);
    fs::copy_file(folder / "tiny.rnn", resources / "rnn" / "lgc.rnn");
    const fs::path picture = folder / "line.png";
    common::write_image(tiny::bars_line(4), picture);
    auto run = [&](const std::string& args, int& status, const std::string& in_folder = "") {
        const std::string command = (in_folder.empty() ? "" : "cd '" + in_folder + "' && ") + std::string(QUNE_OCR_TOOL)
            + " " + args + " 2>&1";
        std::string out;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return out;
        std::array<char, 256> chunk {};
        while (size_t n = fread(chunk.data(), 1, chunk.size(), pipe))
            out.append(chunk.data(), n);
        status = WEXITSTATUS(pclose(pipe));
        return out;
    };
    int status = -1;
    // The Latin languages fall back to the combined model when latin.rnn is absent.
    EXPECT_EQ(
        run("--engine rnn --layout line --lang fra --resources " + resources.string() + " " + picture.string(), status),
        "\xC3\x89\xC3\x89\xC3\x89\xC3\x89\n");
    EXPECT_EQ(status, 0);
    fs::remove(resources / "rnn" / "lgc.rnn");
    const std::string missing = run(
        "--engine rnn --layout line --lang ell --resources " + resources.string() + " " + picture.string(), status);
    EXPECT_EQ(status, 4) << missing;
    EXPECT_NE(missing.find("greek.rnn"), std::string::npos) << missing;
    const std::string bad = run("--engine neural " + picture.string(), status);
    EXPECT_EQ(status, 2) << bad;

    // --decoder beam reads through the lexicons of the languages, found in the resources'
    // lexicons folder; without them it says which is missing.
    fs::copy_file(folder / "tiny.rnn", resources / "rnn" / "lgc.rnn");
    const std::string line = " --layout line --lang fra --resources " + resources.string() + " " + picture.string();
    struct Case {
        const char* what;
        std::string args;
        int status;
        std::string out; // the whole output, or a part of it for a refusal
    };
    const std::vector<Case> refusals {
        { "beam without the lexicon", "--engine rnn --decoder beam" + line, 4, "frn.zlex" },
        { "an unknown decoder", "--engine rnn --decoder fast" + line, 2, "--decoder takes best or beam" },
        { "a decoder for the classic engine without the re-reading", "--engine classic --rereading off --decoder beam" + line, 2,
            "--engine rnn or with the re-reading" },
    };
    for (const auto& c : refusals) {
        const std::string out = run(c.args, status);
        EXPECT_EQ(status, c.status) << c.what << ": " << out;
        EXPECT_NE(out.find(c.out), std::string::npos) << c.what << ": " << out;
    }
    // Without --decoder the line is read along the best path where the resources lack a
    // language's lexicon, and searched through the lexicons where they hold them: a damaged
    // lexicon is refused then, while the best path still reads.
    EXPECT_EQ(run("--engine rnn" + line, status), "\xC3\x89\xC3\x89\xC3\x89\xC3\x89\n");
    EXPECT_EQ(status, 0);
    fs::create_directories(resources / "lexicons");
    std::ofstream((resources / "lexicons" / "frn.zlex").string()) << "not a lexicon\n";
    const std::string damaged = run("--engine rnn" + line, status);
    EXPECT_EQ(status, 4) << damaged;
    EXPECT_NE(damaged.find("lexicon"), std::string::npos) << damaged;
    EXPECT_EQ(run("--engine rnn --decoder best" + line, status), "\xC3\x89\xC3\x89\xC3\x89\xC3\x89\n");
    EXPECT_EQ(status, 0);
    fs::remove(resources / "lexicons" / "frn.zlex");
    const fs::path words = folder / "words.txt", info = folder / "words.info";
    std::ofstream(words.string()) << "\xC3\x89\xC3\x89\xC3\x89\xC3\x89\n";
    std::ofstream(info.string()) << "test lexicon *3*\n";
    ASSERT_EQ(lex_build(words.c_str(), (resources / "lexicons" / "frn.zlex").c_str(), info.c_str(), 1, 0, nullptr,
                  nullptr),
        1);
    for (const char* decoder : { "best", "beam" }) {
        EXPECT_EQ(run(std::string("--engine rnn --decoder ") + decoder + line, status),
            "\xC3\x89\xC3\x89\xC3\x89\xC3\x89\n")
            << decoder;
        EXPECT_EQ(status, 0) << decoder;
    }
    // A resource folder given relative to the working folder, as users type it.
    EXPECT_EQ(run("--engine rnn --decoder beam --layout line --lang fra --resources resources line.png", status,
                  folder.string()),
        "\xC3\x89\xC3\x89\xC3\x89\xC3\x89\n");
    EXPECT_EQ(status, 0);
    const std::string help = run("--help", status);
    EXPECT_NE(help.find("--decoder best|beam"), std::string::npos) << help;
}

} // namespace
