// qune-ocr starts the reader beside it with the load settings the caller did not set, its own
// arguments and the reader's exit status; the real reader answers through it as it answers
// when started directly; a missing reader is told, status 4.
#include "load_settings.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status = -1;
    std::string out; // standard output and error together
};

// The shell command's exit status and what it printed.
Outcome run(const std::string& command)
{
    Outcome r;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return r;
    std::array<char, 4096> buffer{};
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), p)) > 0)
        r.out.append(buffer.data(), n);
    const int w = ::pclose(p);
    r.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
    return r;
}

std::string quoted(const fs::path& p)
{
    std::string q = "'";
    q += p.string();
    q += '\'';
    return q;
}

// The start program copied into a folder of its own, beside a stand-in reader that prints its
// environment and arguments and ends with status 7.
struct Folder {
    ScratchFolder scratch{"qune-ocr-start"};
    fs::path start = scratch.path() / "qune-ocr";
    explicit Folder(bool withReader)
    {
        fs::copy_file(QUNE_OCR, start);
        if (!withReader)
            return;
        const fs::path reader = scratch.path() / "qune-ocr-reader";
        std::ofstream(reader) << "#!/bin/sh\nenv\nfor a in \"$@\"; do echo \"arg=$a\"; done\nexit 7\n";
        fs::permissions(reader, fs::perms::owner_all);
    }
};

TEST(Start, TheReaderBesideGetsTheSettingsTheArgumentsAndGivesItsStatus)
{
    const std::string blas = qune_ocr::kLoadSettings[0], tunables = qune_ocr::kLoadSettings[1];
    struct Case {
        const char* what;
        std::string environment; // given to env -i
        std::vector<std::string> present, absent;
    };
    const std::vector<Case> cases = {
        {"neither set", "HOME=/nowhere", {blas, tunables, "HOME=/nowhere"}, {}},
        {"the caller's thread count kept", "OPENBLAS_NUM_THREADS=4", {"OPENBLAS_NUM_THREADS=4", tunables}, {blas}},
        {"both the caller's", "OPENBLAS_NUM_THREADS=2 GLIBC_TUNABLES=glibc.malloc.check=0",
         {"OPENBLAS_NUM_THREADS=2", "GLIBC_TUNABLES=glibc.malloc.check=0"}, {blas, tunables}},
    };
    Folder f(true);
    for (const Case& c : cases) {
        const Outcome r = run("env -i " + c.environment + " " + quoted(f.start) + " --lang eng 'a b.png' out.txt");
        EXPECT_EQ(r.status, 7) << c.what;
        for (const std::string& line : {std::string("arg=--lang"), std::string("arg=eng"), std::string("arg=a b.png"),
                 std::string("arg=out.txt")})
            EXPECT_NE(r.out.find(line + "\n"), std::string::npos) << c.what << ": " << line << " in\n" << r.out;
        for (const std::string& line : c.present)
            EXPECT_NE(r.out.find(line + "\n"), std::string::npos) << c.what << ": " << line << " in\n" << r.out;
        for (const std::string& line : c.absent)
            EXPECT_EQ(r.out.find(line + "\n"), std::string::npos) << c.what << ": " << line << " in\n" << r.out;
    }
}

TEST(Start, TheRealReaderAnswersAsWhenStartedDirectly)
{
    const fs::path reader = fs::path(QUNE_OCR).parent_path() / "qune-ocr-reader";
    ASSERT_TRUE(fs::exists(reader));
    ScratchFolder scratch("qune-ocr-start");
    const fs::path notPicture = scratch.path() / "not-a-picture.png";
    std::ofstream(notPicture) << "text, not a picture";
    const std::vector<std::string> arguments = {
        "",                                                  // no picture: usage, status 2
        "--lang klingon " + quoted(notPicture),              // an unknown language
        "--lang eng " + quoted(scratch.path() / "none.png"), // a picture that is not there
        "--lang eng " + quoted(notPicture),                  // a file that is no picture
    };
    for (const std::string& a : arguments) {
        const Outcome direct = run(quoted(reader) + " " + a), started = run(quoted(QUNE_OCR) + " " + a);
        EXPECT_NE(direct.status, 0) << a;
        EXPECT_EQ(started.status, direct.status) << a;
        EXPECT_EQ(started.out, direct.out) << a;
    }
}

// The reader's start maps only what every page needs: libtiff and the libraries it brings in
// come with the first TIFF picture.
TEST(Start, TheReaderStartsWithoutTheTiffLibraries)
{
    const fs::path reader = fs::path(QUNE_OCR).parent_path() / "qune-ocr-reader";
    const Outcome r = run("LD_DEBUG=files " + quoted(reader) + " --help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("file=libstdc++.so"), std::string::npos) << r.out;
    for (const char* library : {"libtiff.so", "libLerc.so", "libjbig.so", "libwebp.so"})
        EXPECT_EQ(r.out.find(library), std::string::npos) << library << " loaded at start:\n" << r.out;
}

TEST(Start, AMissingReaderIsToldWithStatusFour)
{
    if (fs::exists(QUNE_INSTALLED_READER))
        GTEST_SKIP() << "an installed reader stands in for the missing one";
    Folder f(false);
    const Outcome r = run(quoted(f.start) + " --lang eng x.png");
    EXPECT_EQ(r.status, 4);
    EXPECT_NE(r.out.find("qune-ocr: cannot start the reader"), std::string::npos) << r.out;
}

} // namespace
