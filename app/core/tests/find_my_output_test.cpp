#include "core/FindMyOutput.h"
#include "core/tests/core_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

TEST(FindMyOutput, ListsPicturesDocumentsAndVideosOldestFirst)
{
    TempHome home;
    const fs::path dir = home.root() / "out";
    struct Case {
        const char* name;
        int ageSeconds;
        bool listed;
    };
    const Case cases[] = {
        {"b.JPG", 30, true},   {"a.png", 50, true},       {"c.mov", 10, true},     {"notes.txt", 40, false},
        {"d.tiff", 20, true},  {"scan.pdf.bak", 60, true}, {"e.jpeg", 5, true},     {"f.mp4", 1, true},
        {"g.bmp", 15, true},   {"h.tif", 25, true},        {"movie.mkv", 0, false},
    };
    const auto now = fs::file_time_type::clock::now();
    for (const auto& c : cases) {
        writeFile(dir / c.name, "x");
        fs::last_write_time(dir / c.name, now - std::chrono::seconds(c.ageSeconds));
    }
    fs::create_directories(dir / "folder.jpg");

    FindMyOutput lister;
    lister.findFilesIn(dir.string());
    const auto files = lister.arrayOutputPathFile()->items();
    std::vector<std::string> names;
    for (auto& f : files) {
        names.push_back(f.title);
        EXPECT_EQ(f.path, dir.string() + "/" + f.title);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"scan.pdf.bak", "a.png", "b.JPG", "h.tif", "d.tiff", "g.bmp",
                                               "c.mov", "e.jpeg", "f.mp4"}));

    // A second call refills the same list; an unreadable folder empties it.
    auto list = lister.arrayOutputPathFile();
    lister.findFilesIn((home.root() / "missing").string());
    EXPECT_EQ(lister.arrayOutputPathFile(), list);
    EXPECT_EQ(list->count(), 0u);
}

} // namespace
