#include "visualizer/OutputPanel.h"

#include "core/GlobalVar.h"
#include "platform/UserDefaults.h"
#include "platform/tests/WidgetChecks.h"
#include "tool_run.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QSettings>

#include <fstream>

namespace fs = std::filesystem;
using namespace visualizer;

namespace {

void makeAt(const fs::path& p, int secondsAgo)
{
    if (p.extension() == ".png")
        cv::imwrite(p.string(), cv::Mat(60, 80, CV_8UC3, cv::Scalar(0, 0, 255)));
    else
        std::ofstream(p) << "x";
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
}

struct PanelFixture : ::testing::Test {
    int argc = 0;
    QApplication app{argc, nullptr};
    capture_test::TempFolder out, config;
    std::vector<fs::path> opened, trashed;
    bool answer = true;
    std::vector<std::string> asked;
    // Questions, trash and opening are recorded; the answer to every question is `answer`.
    OutputPanelController::Hooks recordingHooks()
    {
        return OutputPanelController::Hooks{
            [this](const std::string& m, const std::string&) {
                asked.push_back(m);
                return answer;
            },
            [this](const fs::path& p) {
                trashed.push_back(p);
                return fs::remove(p);
            },
            [this](const fs::path& p) {
                opened.push_back(p);
                return true;
            },
            {}, {}, {}};
    }
    OutputPanelController controller{[this] {
        OutputPanelController::Hooks h = recordingHooks();
        h.reveal = [](const fs::path&) { return true; };
        h.properties = [](const std::vector<fs::path>&) { return true; };
        return h;
    }()};

    void SetUp() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(config.path()));
        GlobalVar::sharedInstance().setStringOfPath_Output(out.path());
        makeAt(fs::path(out.path()) / "Snap0000.png", 300);
        makeAt(fs::path(out.path()) / "Doc0001.pdf", 200);
        makeAt(fs::path(out.path()) / "notes.txt", 150);
        makeAt(fs::path(out.path()) / "Rec0002.mp4", 100);
    }
};

} // namespace

TEST_F(PanelFixture, RefreshSelectsTheNewestFileAlone)
{
    OutputPanelView view(controller, std::make_shared<ThumbnailCache>());
    view.update_TableView_Output();
    QListWidget* t = view.table();
    ASSERT_EQ(t->count(), 3);
    EXPECT_EQ(t->item(0)->text(), "Snap0000.png");
    EXPECT_EQ(t->item(2)->text(), "Rec0002.mp4");
    EXPECT_EQ(view.selectedRows(), (std::vector<int>{2}));
    // The picture row gets its thumbnail (a broken movie keeps its icon).
    ASSERT_TRUE(view.waitForThumbnails(10000));
    QApplication::processEvents();
    QPixmap thumb = t->item(0)->icon().pixmap(64, 48);
    ASSERT_FALSE(thumb.isNull());
    EXPECT_GT(qRed(thumb.toImage().pixel(thumb.width() / 2, thumb.height() / 2)), 200);

    // An empty folder: no rows, no selection.
    capture_test::TempFolder empty;
    GlobalVar::sharedInstance().setStringOfPath_Output(empty.path());
    view.update_TableView_Output();
    EXPECT_EQ(t->count(), 0);
    EXPECT_TRUE(view.selectedRows().empty());
}

// Every row shows a picture of its file, its thumbnail or its type's icon (a row without one would
// stand its name out of line with the rows above and below), and a click on a row picks it.
TEST_F(PanelFixture, EveryRowShowsAPictureOfItsFileAndAClickPicksIt)
{
    OutputPanelView view(controller, std::make_shared<ThumbnailCache>());
    view.resize(260, 480);
    view.show();
    view.update_TableView_Output();
    ASSERT_TRUE(view.waitForThumbnails(10000));
    QApplication::processEvents();
    QListWidget* t = view.table();
    ASSERT_EQ(t->count(), 3); // a picture, a PDF and a movie with no picture to show
    const QImage shown = t->viewport()->grab().toImage();
    for (int row = 0; row < t->count(); ++row) {
        QListWidgetItem* item = t->item(row);
        SCOPED_TRACE(item->text().toStdString());
        EXPECT_FALSE(item->icon().isNull());
        // Of the list's icon size, so that the name stands where the other rows' names stand.
        EXPECT_EQ(item->icon().actualSize(t->iconSize()), t->iconSize());
        // Drawn in the row's icon column: pixels there other than the row's background at its end.
        const QRect r = t->visualItemRect(item);
        const QColor background = shown.pixelColor(r.right() - 2, r.center().y());
        int drawn = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x < r.left() + t->iconSize().width(); ++x) {
                const QColor c = shown.pixelColor(x, y);
                const int apart = std::abs(c.red() - background.red()) + std::abs(c.green() - background.green())
                    + std::abs(c.blue() - background.blue());
                drawn += apart > 90;
            }
        EXPECT_GT(drawn, 20) << "nothing drawn before the name in row " << row;
    }
    widget_checks::saveScreenshot(&view, "output_panel_rows.png");
    const QRect pdf = t->visualItemRect(t->item(1));
    ASSERT_EQ(t->item(1)->text(), "Doc0001.pdf");
    ASSERT_TRUE(widget_checks::userClickAt(t->viewport(), pdf.center()));
    EXPECT_EQ(view.selectedRows(), (std::vector<int> { 1 }));
}

TEST_F(PanelFixture, MenuOnlyOnASelectedRow)
{
    OutputPanelView view(controller, std::make_shared<ThumbnailCache>());
    view.update_TableView_Output();
    EXPECT_TRUE(view.menuForRow(0)->isEmpty());
    EXPECT_TRUE(view.menuForRow(-1)->isEmpty());
    QMenu* m = view.menuForRow(2);
    ASSERT_EQ(m->actions().size(), 4);
    EXPECT_EQ(m->actions()[0]->text(), "Open");
    EXPECT_EQ(m->actions()[1]->text(), "Delete");
    EXPECT_TRUE(m->actions()[2]->isSeparator());
    EXPECT_EQ(m->actions()[3]->text(), "Properties");
}

TEST_F(PanelFixture, OpenAndDeleteTheSelectedFiles)
{
    OutputPanelView view(controller, std::make_shared<ThumbnailCache>());
    view.update_TableView_Output();
    view.table()->selectAll();
    controller.openFiles(view.selectedRows());
    EXPECT_EQ(opened.size(), 3u);

    answer = false;
    EXPECT_EQ(controller.deleteFiles({0}), 0);
    EXPECT_EQ(asked, (std::vector<std::string>{"Snap0000.png"}));
    EXPECT_TRUE(trashed.empty());
    answer = true;
    EXPECT_EQ(controller.deleteFiles({0, 1}), 2);
    EXPECT_EQ(asked.back(), "Are you sure you want to delete selected files");
    view.update_TableView_Output();
    ASSERT_EQ(view.table()->count(), 1);
    EXPECT_EQ(view.table()->item(0)->text(), "Rec0002.mp4");
    EXPECT_EQ(view.selectedRows(), (std::vector<int>{0}));
}

TEST_F(PanelFixture, ChoosingAFolderIsRememberedWhereTheNextStartReadsIt)
{
    capture_test::TempFolder other;
    setenv("SOLVIK_CONFIG_DIR", config.path().c_str(), 1);
    controller.setOutputFolder(other.path());
    EXPECT_EQ(GlobalVar::sharedInstance().stringOfPath_Output(), other.path());
    EXPECT_EQ(platform::UserDefaults::string("OutputPath_Final").value_or(""), other.path());
    EXPECT_TRUE(controller.files().empty());
    unsetenv("SOLVIK_CONFIG_DIR");
}

TEST_F(PanelFixture, FilesNoApplicationOpensAndAFolderNoFileManagerShowsAreTold)
{
    std::vector<std::string> told;
    OutputPanelController::Hooks h = recordingHooks();
    h.open = [](const fs::path&) { return false; };
    h.reveal = [](const fs::path&) { return false; };
    h.tellUser = [&](const std::string& m) { told.push_back(m); };
    OutputPanelController failing(h);
    failing.relist();
    failing.openFiles({0, 2});
    failing.revealFolder();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0], "No application could open these files: Snap0000.png Rec0002.mp4");
    EXPECT_NE(told[1].find("No file manager could show the folder:"), std::string::npos) << told[1];
}

TEST_F(PanelFixture, PageListByNameWithCountAndDelete)
{
    capture_test::TempFolder pages;
    GlobalVar::sharedInstance().setStringOfPath_SharedPublicDocMulti(pages.path());
    for (const char* name : {"0002.jpg", "0000.jpg", "0001.jpg"})
        cv::imwrite((fs::path(pages.path()) / name).string(), cv::Mat(30, 40, CV_8UC3, cv::Scalar(0, 255, 0)));
    std::ofstream(fs::path(pages.path()) / "Scan.JPG") << "x"; // the page names are matched as written
    std::ofstream(fs::path(pages.path()) / "notes.txt") << "x";
    fs::create_directory(fs::path(pages.path()) / "old.jpg");
    EXPECT_EQ(findFilesInDocMulti(pages.path()).size(), 3u);

    PageListController list{recordingHooks()};
    OutputPanelView view(list, std::make_shared<ThumbnailCache>(), nullptr, false);
    std::vector<size_t> counts;
    view.onListed = [&](size_t n) { counts.push_back(n); };
    view.update_TableView_Output();
    QListWidget* t = view.table();
    ASSERT_EQ(t->count(), 3);
    EXPECT_EQ(t->item(0)->text(), "0000.jpg");
    EXPECT_EQ(t->item(2)->text(), "0002.jpg");
    EXPECT_EQ(view.selectedRows(), (std::vector<int>{2}));
    EXPECT_EQ(counts.back(), 3u);
    EXPECT_EQ(pageCountText(3), "Page : 3");

    // The page menu holds Delete alone; deleting the last page asks with its name.
    QMenu* menu = view.menuForRow(2);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "Delete");
    menu->actions()[0]->trigger();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.back(), "0002.jpg");
    EXPECT_EQ(t->count(), 2);
    EXPECT_EQ(counts.back(), 2u);

    // Both remaining pages: the plural question; the list and the count end empty.
    t->selectAll();
    list.openFiles(view.selectedRows());
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_EQ(list.deleteFiles(view.selectedRows()), 2);
    EXPECT_EQ(asked.back(), "Are you sure you want to delete selected files");
    view.update_TableView_Output();
    EXPECT_EQ(t->count(), 0);
    EXPECT_EQ(counts.back(), 0u);
    EXPECT_EQ(pageCountText(0), "Page : 0");
}
