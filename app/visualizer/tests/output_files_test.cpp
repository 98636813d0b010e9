#include "visualizer/MovieWriter.h"
#include "visualizer/OutputFiles.h"

#include "tool_run.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <QGuiApplication>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;
using namespace visualizer;

TEST(OutputFiles, IconByTheFirstMatchInTableOrder)
{
    struct Case {
        const char* name;
        OutputIcon icon;
        bool thumbnail;
    };
    const Case cases[] = {
        {"a.TIFF", OutputIcon::FilePicture, true}, {"a.pdf.mov", OutputIcon::FilePDF, true},
        {"b.xlsx", OutputIcon::FileExcel, true},   {"c.docx", OutputIcon::FileWord, true},
        {"d.MOV", OutputIcon::FileVideo, true},    {"e.txt", OutputIcon::FilePicture, false},
    };
    for (const auto& c : cases) {
        auto choice = outputIconFor(c.name);
        EXPECT_EQ(choice.icon, c.icon) << c.name;
        EXPECT_EQ(choice.thumbnail, c.thumbnail) << c.name;
    }
    EXPECT_STREQ(outputIconName(OutputIcon::FileVideo), "FileVideo");
}

TEST(OutputFiles, ThumbnailsOfPicturesAndMoviesAreCached)
{
    int argc = 0;
    QGuiApplication app(argc, nullptr);
    capture_test::TempFolder t;
    fs::path dir = t.path();
    cv::imwrite((dir / "pic.png").string(), cv::Mat(480, 1280, CV_8UC3, cv::Scalar(0, 0, 255)));
    {
        MovieWriter w;
        MovieSettings s;
        s.width = 320, s.height = 240, s.videoBitRate = 400000, s.timeBaseDen = 30;
        ASSERT_TRUE(w.open(dir / "movie.mp4", s)) << w.error();
        cv::Mat green(240, 320, CV_8UC3, cv::Scalar(0, 255, 0));
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(w.writeVideo(green.data, 320, 240, int(green.step), PixelLayout::BGR, i));
        ASSERT_TRUE(w.finish()) << w.error();
    }
    std::ofstream(dir / "broken.mov") << "not a movie";
    ThumbnailCache cache(QSize(640, 480));
    QImage pic = cache.thumbnail(dir / "pic.png");
    ASSERT_FALSE(pic.isNull());
    EXPECT_EQ(pic.size(), QSize(640, 240));
    EXPECT_GT(qRed(pic.pixel(10, 10)), 200);
    QImage movie = cache.thumbnail(dir / "movie.mp4");
    ASSERT_FALSE(movie.isNull());
    EXPECT_EQ(movie.size(), QSize(320, 240));
    EXPECT_GT(qGreen(movie.pixel(160, 120)), 200);
    EXPECT_TRUE(cache.thumbnail(dir / "broken.mov").isNull());
    EXPECT_TRUE(cache.thumbnail(dir / "absent.png").isNull());
    // The cache answers again with the same image until the file changes.
    EXPECT_EQ(cache.thumbnail(dir / "pic.png").cacheKey(), pic.cacheKey());
    cv::imwrite((dir / "pic.png").string(), cv::Mat(100, 100, CV_8UC3, cv::Scalar(255, 0, 0)));
    fs::last_write_time(dir / "pic.png", fs::file_time_type::clock::now() + std::chrono::seconds(5));
    EXPECT_EQ(cache.thumbnail(dir / "pic.png").size(), QSize(100, 100));
    EXPECT_EQ(cache.size(), 3u); // a missing file is not remembered

    // Every picture format a snapshot is saved in has a thumbnail (Qt here reads no TIFF; the
    // program's own decode path does), and a picture that declares more pixels than the limit
    // has none.
    cv::imwrite((dir / "snap.tif").string(), cv::Mat(60, 80, CV_8UC3, cv::Scalar(255, 0, 0)));
    cv::imwrite((dir / "snap.bmp").string(), cv::Mat(60, 80, CV_8UC3, cv::Scalar(255, 0, 0)));
    for (const char* name : {"snap.tif", "snap.bmp"}) {
        SCOPED_TRACE(name);
        const QImage t = cache.thumbnail(dir / name);
        ASSERT_FALSE(t.isNull());
        EXPECT_EQ(t.size(), QSize(80, 60));
        EXPECT_GT(qBlue(t.pixel(40, 30)), 200);
    }
    std::vector<uint8_t> png;
    ASSERT_TRUE(cv::imencode(".png", cv::Mat(2, 2, CV_8UC3), png));
    png[16] = png[17] = png[20] = png[21] = 0x7F; // 2139029506 x 2139029506 pixels declared
    std::ofstream(dir / "bomb.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    EXPECT_TRUE(cache.thumbnail(dir / "bomb.png").isNull());
}

TEST(OutputFiles, DeleteQuestionAndTrash)
{
    auto one = deleteQuestionFor({"IMG_0001.jpg"});
    EXPECT_EQ(one.message, "IMG_0001.jpg");
    EXPECT_EQ(one.informative, "Are you sure you want to delete selected file");
    auto two = deleteQuestionFor({"a", "b"});
    EXPECT_EQ(two.message, "Are you sure you want to delete selected files");
    EXPECT_EQ(two.informative, "");

    // The freedesktop trash of a temporary home, never the real one.
    capture_test::TempFolder home;
    const std::string oldHome = getenv("HOME") ? getenv("HOME") : "";
    const std::string oldData = getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "";
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_DATA_HOME", (home.path() + "/data").c_str(), 1);
    fs::create_directory(fs::path(home.path()) / "data");
    fs::path victim = fs::path(home.path()) / "Snap0001.jpg";
    std::ofstream(victim) << "picture";
    std::string error;
    EXPECT_TRUE(moveFileToTrash(victim, &error)) << error;
    EXPECT_FALSE(fs::exists(victim));
    EXPECT_TRUE(fs::exists(fs::path(home.path()) / "data/Trash/files/Snap0001.jpg"));
    EXPECT_TRUE(fs::exists(fs::path(home.path()) / "data/Trash/info/Snap0001.jpg.trashinfo"));
    EXPECT_FALSE(moveFileToTrash(fs::path(home.path()) / "absent.jpg", &error));
    setenv("HOME", oldHome.c_str(), 1);
    if (oldData.empty())
        unsetenv("XDG_DATA_HOME");
    else
        setenv("XDG_DATA_HOME", oldData.c_str(), 1);
}
