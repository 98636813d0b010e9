// qune-ocr with the recurrent engine, run as its users run it, over the tiny test model.
#include "tiny_model.h"

#include "image/image_file.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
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
    auto run = [&](const std::string& args, int& status) {
        const std::string command = std::string(QUNE_OCR_TOOL) + " " + args + " 2>&1";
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
}

} // namespace
