#include "base/basic_exception.h"
#include "base/median.h"
#include "base/resource_check.h"
#include "base/resource_paths.h"
#include "base/system_dependent.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace fs = boost::filesystem;
using namespace common;

namespace {

struct TempFolder {
    fs::path path = fs::temp_directory_path() / fs::unique_path("qune-base-%%%%-%%%%");
    TempFolder() { fs::create_directories(path); }
    ~TempFolder() { fs::remove_all(path); }
};

void touch(const fs::path& p)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p.string()) << "x";
}

template <class T>
std::string thrown(auto&& f)
{
    try {
        f();
    } catch (const T& text) {
        if constexpr (std::is_base_of_v<std::exception, T>)
            return text.what();
        else
            return text;
    }
    return "<nothing thrown>";
}

TEST(BasicException, CarriesMessageAndCode)
{
    for (int code : {0, -1, -2147483647 - 1, 42}) {
        try {
            throw BasicException("", code);
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), "");
            EXPECT_EQ(dynamic_cast<const BasicException&>(e).code(), code);
        }
    }
    BasicException copy = BasicException("bad model", -7);
    EXPECT_STREQ(copy.what(), "bad model");
}

TEST(SystemDependent, ExecutableAndFiles)
{
    const std::string exe = system_dependent::get_exe_path();
    ASSERT_FALSE(exe.empty());
    EXPECT_TRUE(fs::exists(exe));
    EXPECT_EQ(system_dependent::get_exe_dir(), fs::path(exe).parent_path());
    EXPECT_EQ(system_dependent::get_path_separator(), "/");
    EXPECT_EQ(system_dependent::get_bitness_string(), "64");
    EXPECT_FALSE(system_dependent::get_machine_name().empty());
    EXPECT_EQ(system_dependent::open_file("/nonexistent/qune/file", "rb"), nullptr);
}

// A program and its arguments, no shell between: a caller's text stays one argument, and the
// wait has a bound.
TEST(SystemDependent, RunsAProgramWithItsArgumentsAndABoundedWait)
{
    const fs::path dir = fs::temp_directory_path() / ("system-dependent-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::wstring tricky = (dir / "a; touch b $(touch c) `touch d`").wstring();
    const struct {
        std::vector<std::wstring> command;
        int exitCode; // -1: no exit code
    } cases[] = {
        {{L"/bin/true"}, 0},
        {{L"false"}, 1}, // searched in PATH
        {{L"/usr/bin/touch", tricky}, 0},
        {{L"/nonexistent/program"}, -1},
        {{}, -1},
    };
    for (const auto& c : cases) {
        const int status = system_dependent::system(c.command);
        if (c.exitCode < 0) {
            EXPECT_EQ(status, -1);
        } else {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
        }
    }
    EXPECT_TRUE(fs::exists(fs::path(tricky))) << "the whole text is one file name";
    for (const char* other : {"b", "c", "d"})
        EXPECT_FALSE(fs::exists(dir / other)) << other;
    // Past its bound the program is ended, and the caller is told.
    errno = 0;
    EXPECT_EQ(system_dependent::system({L"/bin/sleep", L"30"}, std::chrono::milliseconds(100)), -1);
    EXPECT_EQ(errno, ETIMEDOUT);
    fs::remove_all(dir);
}

TEST(ResourcePaths, UniqueFileNames)
{
    TempFolder t;
    EXPECT_EQ(get_unique_file_name(t.path / "page.png"), t.path / "page.png");
    touch(t.path / "page.png");
    EXPECT_EQ(get_unique_file_name(t.path / "page.png"), t.path / "page.1.png");
    touch(t.path / "page.1.png");
    EXPECT_EQ(get_unique_file_name(t.path / "page.png"), t.path / "page.2.png");
    touch(t.path / "notes");
    EXPECT_EQ(get_unique_file_name(t.path / "notes"), t.path / "notes.1");
    for (int n = 2; n <= 9999; ++n)
        touch(t.path / ("page." + std::to_string(n) + ".png"));
    EXPECT_EQ(thrown<KitError>([&] { get_unique_file_name(t.path / "page.png"); }),
        "could not uniquify " + (t.path / "page.png").string() + " too many files already");
}

TEST(ResourcePaths, SearchFileInFolderList)
{
    TempFolder t;
    std::vector<fs::path> folders = {t.path / "a", t.path / "b"};
    touch(t.path / "b" / "model.xml");
    touch(t.path / "a" / "model.bin");
    EXPECT_EQ(search_file("model.xml", folders.cbegin(), folders.cend(), ".bin"), t.path / "a" / "model.bin");
    touch(t.path / "a" / "model.xml");
    EXPECT_EQ(search_file("model.xml", folders.cbegin(), folders.cend(), ".bin"), t.path / "a" / "model.xml");

    // An absolute file never consults the list.
    const fs::path absolute = t.path / "b" / "model.xml";
    std::vector<fs::path> none;
    EXPECT_EQ(search_file(absolute, none.cbegin(), none.cend(), nullptr), absolute);
    std::string message = thrown<KitError>([&] { search_file("x.dat", none.cbegin(), none.cend(), nullptr); });
    EXPECT_EQ(message, "error while searching for file in search path \nFile = x.dat search path = ");
    message = thrown<KitError>([&] { search_file("x.xml", folders.cbegin(), folders.cend(), "bin"); });
    EXPECT_NE(message.find("note that the filename x.bin was also searched."), std::string::npos);
}

TEST(ResourcePaths, RootsComeOnlyFromTheSettingAndDataFolder)
{
    TempFolder t;
    // A planted folder next to the executable or in the current folder must not be found.
    const fs::path planted = fs::current_path() / "qune-planted-root";
    fs::create_directories(planted);
    set_resource_folder(t.path / "res");
    EXPECT_EQ(
        thrown<KitError>([] { get_root_of("qune-planted-root"); }), "error, could not find root of qune-planted-root");
    fs::remove_all(planted);
    EXPECT_EQ(
        thrown<KitError>([] { get_compile_dir(); }), std::string("error in get_compile_dir, directory not found"));
    EXPECT_EQ(thrown<KitError>([] { get_root_of_core_engine(); }), std::string("error, could not find root of common"));

    fs::create_directories(t.path / "res" / "fonts");
    fs::create_directories(t.path / "res" / "additional_resources");
    touch(t.path / "res" / "core-engine.root");
    EXPECT_EQ(get_root_of("fonts"), t.path / "res" / "fonts");
    EXPECT_EQ(get_compile_dir(), t.path / "res");
    EXPECT_EQ(get_root_of_core_engine(), t.path / "res" / "core-engine.root");
    auto roots = get_resource_roots();
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[1], get_installed_data_folder());
    set_resource_folder({});
    EXPECT_EQ(get_resource_roots().size(), 1u);
}

TEST(ResourcePaths, ProjectRegistry)
{
    TempFolder t;
    EXPECT_EQ(thrown<KitError>([] { TestDatasStaticPath::get_resources("never-registered"); }),
        "The roor directory of the project never-registered , has not been initialized");
    TestDatasStaticPath::init("proj", t.path, "");
    TestDatasStaticPath::init("proj", "/elsewhere", "/elsewhere");
    EXPECT_EQ(TestDatasStaticPath::get_root_of("proj"), t.path);
    EXPECT_EQ(TestDatasStaticPath::get_test_results("proj"), t.path / "test_results");
    EXPECT_EQ(TestDatasStaticPath::get_test_datas("proj"), t.path / "test_datas");
    EXPECT_EQ(thrown<KitError>([] { TestDatasStaticPath::get_resources("proj"); }),
        "The resource directory of the project proj was not found in location " + t.path.string());
    fs::create_directories(t.path / "resources");
    EXPECT_EQ(TestDatasStaticPath::get_resources("proj"), t.path / "resources");
    fs::create_directories(t.path / "proj_resources");
    EXPECT_EQ(TestDatasStaticPath::get_resources("proj"), t.path / "proj_resources");
}

TEST(ResourcePaths, CreateFolderChain)
{
    TempFolder t;
    boost::iostreams::recursive_create_dir("");
    const fs::path deep = t.path / "a" / "b" / "c";
    boost::iostreams::recursive_create_dir(deep);
    EXPECT_TRUE(fs::is_directory(deep));
    boost::iostreams::recursive_create_dir(deep);
    touch(t.path / "file");
    EXPECT_NE(thrown<KitError>([&] {
        boost::iostreams::recursive_create_dir(t.path / "file" / "sub");
    }).find("error while creating directory"),
        std::string::npos);
}

TEST(ResourcePaths, ByteOrderMarks)
{
    struct Case {
        std::string bytes;
        bool utf16, little, skipped;
        int next;
    } cases[] = {{"\xEF\xBB\xBF"
                  "A",
                  false, false, true, 'A'},
                 {"\xEF\xBB", false, false, false, 0xEF},
                 {"\xEF\xBB"
                  "C",
                  false, false, false, 0xEF},
                 {"Z", false, false, false, 'Z'},
                 {"\xFF\xFE"
                  "B",
                  true, true, true, 'B'},
                 {"\xFE\xFF"
                  "B",
                  true, true, false, 0xFE},
                 {"\xFE\xFF"
                  "B",
                  true, false, true, 'B'}};
    for (const auto& c : cases) {
        std::istringstream in(c.bytes);
        bool skipped = c.utf16 ? boost::iostreams::skip_utf16_magic_tag(in, c.little)
                               : boost::iostreams::skip_utf8_magic_tag(in);
        EXPECT_EQ(skipped, c.skipped);
        EXPECT_EQ(in.get(), c.next);
    }
    std::ostringstream out;
    boost::iostreams::write_utf8_magic_tag(out);
    EXPECT_EQ(out.str(), "\xEF\xBB\xBF");
}

TEST(ResourcePaths, PathTextConversions)
{
    EXPECT_EQ(path_to_utf8_string(string_to_path(std::string("/tmp/é"))), "/tmp/é");
    EXPECT_EQ(path_to_utf8_string(string_to_path(std::wstring(L"/tmp/\u00e9\U0001F600"))), "/tmp/é\xF0\x9F\x98\x80");
}

} // namespace

TEST(ResourceCheck, TextCarriesTheSizeAndTheZipCrc32)
{
    struct Case {
        const char* bytes;
        const char* crc;
    };
    const Case cases[] = {
        {"", "00000000"},
        {"a", "e8b7be43"},
        {"123456789", "cbf43926"},
        {"The quick brown fox jumps over the lazy dog", "414fa339"},
    };
    for (const Case& c : cases) {
        const size_t n = std::strlen(c.bytes);
        EXPECT_EQ(common::resource_check_text(reinterpret_cast<const uint8_t*>(c.bytes), n),
                  "qune resource check 1\nsize " + std::to_string(n) + "\ncrc32 " + c.crc + "\n")
            << c.bytes;
    }
}

// The check of a resource of megabytes runs through the folding path the short texts above never
// reach: zlib's CRC-32 of the same bytes judges it, at lengths that end in every part of a block.
TEST(ResourceCheck, LongResourcesCarryZlibsCrc32)
{
    std::vector<uint8_t> bytes(size_t(3) << 20);
    uint32_t state = 12345;
    for (uint8_t& b : bytes) {
        state = state * 1103515245u + 12345u;
        b = uint8_t(state >> 23);
    }
    for (size_t size : {size_t(63), size_t(64), size_t(4097), size_t(65535), bytes.size() - 13, bytes.size()}) {
        char crc[16];
        std::snprintf(crc, sizeof crc, "%08x", unsigned(crc32(0L, bytes.data(), uInt(size))));
        EXPECT_EQ(common::resource_check_text(bytes.data(), size),
                  "qune resource check 1\nsize " + std::to_string(size) + "\ncrc32 " + crc + "\n")
            << size;
    }
}

// The median of measures: the middle of an odd count, the upper middle of an even one, whatever
// their order; the caller's list is left as it was.
TEST(UpperMedian, MiddleOrUpperMiddleInSortedOrder)
{
    struct Case {
        std::vector<double> values;
        double median;
    } cases[] = {
        { { 7 }, 7 },
        { { 3, 1, 2 }, 2 },
        { { 4, 1, 3, 2 }, 3 },
        { { -5, 10, -5, 10 }, 10 },
        { { 2, 2, 2, 9, 1 }, 2 },
        { { 9, 8, 7, 6, 5, 4, 3, 2, 1, 0 }, 5 },
    };
    for (const Case& c : cases) {
        const std::vector<double> before = c.values;
        EXPECT_EQ(common::upper_median(c.values), c.median);
        EXPECT_EQ(c.values, before);
    }
    EXPECT_EQ(common::upper_median(std::vector<int> { 30, 10, 20, 40 }), 30);
    // No values: the caller's stand-in, never a read past the end.
    EXPECT_EQ(common::upper_median_or(std::vector<int> {}, -1), -1);
    EXPECT_EQ(common::upper_median_or(std::vector<int> { 30, 10, 20, 40 }, -1), 30);
}
