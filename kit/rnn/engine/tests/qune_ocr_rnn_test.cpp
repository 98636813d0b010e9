// qune-ocr with the recurrent engine, run as its users run it, over the tiny test model.
#include "tiny_model.h"

#include "image/image_file.h"
#include "lexicon.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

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

// qune-ocr run with `args`, its output (both streams) in `out`; returns its exit status and sets
// `peak_kb` to the most memory it held (resident, in kilobytes).
int run_measured(const std::vector<std::string>& args, const fs::path& out, long& peak_kb)
{
    std::vector<std::string> all { QUNE_OCR_TOOL };
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid)
        return -1;
    peak_kb = usage.ru_maxrss;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A model whose network asks for sizes no line needs, or does not end in the probabilities of
// its alphabet, is refused as the model loads, the layer or what is wrong named, and without
// taking the memory its description asks for: no more than reading with the model as it should
// be takes.
TEST_F(QuneOcrRnn, ModelsNoLineCanReadAreRefusedAtLoadBeforeTheirMemoryIsTaken)
{
    const fs::path picture = folder / "line.png";
    common::write_image(tiny::bars_line(4), picture);
    const std::string good = tiny::net_text(int(tiny::kAlphabet.size()) + 1);
    const auto with = [&](const std::string& from, const std::string& to) {
        std::string net = good;
        const size_t at = net.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? net : net.replace(at, from.size(), to);
    };
    struct Case {
        const char* what;
        std::string net;
        int status;
        std::string says;
    };
    const std::vector<Case> cases {
        { "as it should be", good, 0, "\xC3\x89\xC3\x89\xC3\x89\xC3\x89\n" },
        { "a scores layer of millions of outputs", with("num_output: 6", "num_output: 2500000"), 4,
            "layer 'ip' (InnerProduct): a blob of 2500000 x 32 (80000000 elements) is larger than the" },
        { "an input of millions of columns", with("dim: 32 dim: 8 }", "dim: 32 dim: 20000000 }"), 4,
            "layer 'in' (Input): a blob of 1 x 1 x 32 x 20000000 (640000000 elements) is larger than the" },
        { "an input of 25000 x 25000", with("dim: 1 dim: 1 dim: 32 dim: 8 }", "dim: 1 dim: 1 dim: 25000 dim: 25000 }"),
            4, "layer 'in' (Input): a blob of 1 x 1 x 25000 x 25000" },
        { "no Softmax",
            with("layer { name: \"sm\" type: \"Softmax\" bottom: \"s\" top: \"p\" softmax_param { axis: 1 } }\n", ""),
            4, "does not end in probabilities: its output 's' comes from layer 'ip' (InnerProduct), not a Softmax" },
        { "a Softmax over the steps", with("softmax_param { axis: 1 }", "softmax_param { axis: 0 }"), 4,
            "ends in a Softmax over axis 0 of its output 'p', not over its last axis, the labels" },
    };
    long good_peak_kb = 0;
    for (const Case& c : cases) {
        const fs::path resources = folder / "resources";
        fs::remove_all(resources);
        fs::create_directories(resources / "rnn");
        std::ofstream((resources / "rnn" / "tiny_net.prototxt").string()) << c.net;
        fs::copy_file(folder / "tiny.caffemodel", resources / "rnn" / "tiny.caffemodel");
        fs::copy_file(folder / "tiny.rnn", resources / "rnn" / "lgc.rnn");
        long peak_kb = 0;
        const fs::path out = folder / "out.txt";
        const int status = run_measured({ "--engine", "rnn", "--layout", "line", "--lang", "fra", "--resources",
                                            resources.string(), picture.string() },
            out, peak_kb);
        std::ifstream in(out.string());
        const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(status, c.status) << c.what << ": " << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << c.what << ": " << said;
        if (c.status == 0)
            good_peak_kb = peak_kb;
        else
            EXPECT_LT(peak_kb, good_peak_kb + 32 * 1024) << c.what << ": " << said;
    }
}

} // namespace
