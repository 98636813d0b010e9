// The Whiteboard window as its user meets it: drawing on three pages with the tool bar, going
// back and forth, backgrounds from the background panel, saving all pages as one PDF (judged by
// qpdf, pdfinfo and pdftoppm) and as JPEG files, pictures opened by the open button and dropped
// on the page, refused pictures told to the user. Pictures of the window, its panels and its
// dialogs go to screenshots/.
#include "FakeWhiteBoardView.h"

#include "core/GlobalVar.h"
#include "core/tests/core_test_support.h"
#include "drawing/TextField.h"
#include "platform/NotificationCenter.h"
#include "platform/WindowFit.h"
#include "platform/tests/TestApplication.h"
#include "platform/tests/WidgetChecks.h"
#include "preview/CaptureSource.h"
#include "settings/KlemAnswerButton.h"
#include "visualizer/tests/tool_run.h"
#include "whiteboard/WhiteBoardWindow.h"

#include <gtest/gtest.h>

#include <QColorDialog>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QCheckBox>
#include <QTextEdit>
#include <QStyle>
#include <QTreeView>
#include <QHeaderView>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QTimer>

#include <fstream>

using namespace whiteboard;
using capture_test::runTool;
using platform::CGPoint;
namespace fs = std::filesystem;

namespace {

const fs::path kShots = "screenshots";

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

struct WindowFixture : ::testing::Test {
    std::unique_ptr<WhiteBoardWindow> w;
    capture_test::TempFolder out;
    void SetUp() override
    {
        platform::testApplication();
        resetWhiteboardState();
        GlobalVar::sharedInstance().setStringOfPath_Output(out.path());
        fs::create_directories(kShots);
        w = std::make_unique<WhiteBoardWindow>();
        w->resize(1280, 800); // the points the tests draw and drop at lie on a page of this window
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        activate();
    }
    void TearDown() override { w.reset(); }
    void activate()
    {
        if (w->isActiveWindow())
            return;
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    }
    QWidget* outlet(const char* name) { return w->outlet(name); }
    void click(const char* name)
    {
        QWidget* target = outlet(name);
        ASSERT_NE(target, nullptr) << name;
        ASSERT_TRUE(target->isVisible()) << name;
        activate();
        QWidget* hit = QApplication::widgetAt(target->mapToGlobal(target->rect().center()));
        ASSERT_TRUE(widget_checks::userClick(target))
            << name << " is covered by " << (hit ? hit->objectName().toStdString() : "nothing");
        settle();
    }
    // A page point (y up) as a point of the window.
    QPoint windowPoint(CGPoint p) { return w->canvas()->mapTo(w.get(), w->canvas()->toWidget(p).toPoint()); }
    void drag(CGPoint from, CGPoint to, int steps = 10)
    {
        activate();
        QWindow* h = w->windowHandle();
        const QPoint a = windowPoint(from), b = windowPoint(to);
        QTest::mouseMove(h, a);
        QTest::mousePress(h, Qt::LeftButton, Qt::NoModifier, a);
        for (int i = 1; i <= steps; ++i)
            QTest::mouseMove(h, a + (b - a) * i / steps);
        QTest::mouseRelease(h, Qt::LeftButton, Qt::NoModifier, b);
        settle();
    }
    // A pen stroke through several points.
    void stroke(std::vector<CGPoint> points)
    {
        activate();
        QWindow* h = w->windowHandle();
        QTest::mouseMove(h, windowPoint(points[0]));
        QTest::mousePress(h, Qt::LeftButton, Qt::NoModifier, windowPoint(points[0]));
        for (size_t i = 1; i < points.size(); ++i)
            for (int k = 1; k <= 6; ++k) {
                const CGPoint a = points[i - 1], b = points[i];
                QTest::mouseMove(h, windowPoint({a.x + (b.x - a.x) * k / 6, a.y + (b.y - a.y) * k / 6}));
            }
        QTest::mouseRelease(h, Qt::LeftButton, Qt::NoModifier, windowPoint(points.back()));
        settle();
    }
    std::string pageLabel() { return static_cast<QLabel*>(outlet("TextField_Page"))->text().toStdString(); }
    void shot(const std::string& name, QWidget* target = nullptr)
    {
        EXPECT_TRUE(widget_checks::saveScreenshot(target ? target : w.get(), (kShots / name).string())) << name;
    }
    void chooseColour(QColor c)
    {
        click("Button_ColorOption");
        ASSERT_TRUE(w->colorPanel()->isVisible());
        w->colorPanel()->setCurrentColor(c);
        settle();
        w->colorPanel()->hide();
    }
    void addPage(const char* backgroundButton)
    {
        click("Button_AddPage");
        ASSERT_TRUE(outlet("View_BSideExpand_BGColor")->isVisible());
        click(backgroundButton);
        EXPECT_FALSE(outlet("View_BSideExpand_BGColor")->isVisible());
    }
    QColor pdfPixel(const fs::path& pdf, int page, CGPoint at, QSize pageSize)
    {
        const fs::path prefix = fs::path(out.path()) / ("ppm" + std::to_string(page));
        const auto r = runTool({"pdftoppm", "-f", std::to_string(page), "-l", std::to_string(page), "-r", "72", "-png",
                                "-singlefile", pdf.string(), prefix.string()});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        QImage img(QString::fromStdString(prefix.string() + ".png"));
        EXPECT_EQ(img.size(), pageSize);
        return img.pixelColor(int(at.x), pageSize.height() - 1 - int(at.y));
    }
};

bool near(QColor a, QColor b, int tolerance = 12)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

TEST_F(WindowFixture, ThreePagesDrawnNavigatedAndSavedAsPdfAndJpegs)
{
    EXPECT_EQ(pageLabel(), "1 / 1");
    EXPECT_EQ(w->pageList()->count(), 1);
    auto problems = widget_checks::layoutProblems(w.get());
    EXPECT_TRUE(problems.empty()) << widget_checks::describe(problems);

    // Page 1: a red pen stroke (the smooth pen is the tool of a new page).
    chooseColour(Qt::red);
    stroke({{100, 400}, {200, 420}, {300, 380}, {400, 410}});
    // Page 2, blue: a filled green rectangle.
    addPage("Button_BSideExpand_Blue");
    EXPECT_EQ(pageLabel(), "2 / 2");
    click("Button_Shape");
    ASSERT_TRUE(outlet("View_BSideExpand_Shapes")->isVisible());
    shot("whiteboard-shapes-panel.png");
    click("Button_BSideExpand_Rect");
    chooseColour(QColor(0, 200, 0));
    drag({150, 150}, {350, 300});
    // Page 3, yellow: a dotted line.
    addPage("Button_BSideExpand_Yellow");
    click("Button_Shape");
    click("Button_BSideExpand_DottedLine");
    drag({100, 100}, {500, 300});
    EXPECT_EQ(pageLabel(), "3 / 3");
    EXPECT_EQ(w->pageList()->count(), 3);
    shot("whiteboard-page3.png");

    click("Button_Back");
    click("Button_Back");
    EXPECT_EQ(pageLabel(), "1 / 3");
    click("Button_Back");
    EXPECT_EQ(pageLabel(), "1 / 3");
    click("Button_Next");
    EXPECT_EQ(pageLabel(), "2 / 3");
    auto pages = GlobalVar::sharedInstance().arrayWBPageObjs()->items();
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0]->arrayWBObjs.size(), 1u);
    EXPECT_EQ(pages[1]->nWhiteboardBGColorIndex, Blue);
    EXPECT_EQ(pages[1]->arrayWBObjs.size(), 1u);
    EXPECT_EQ(pages[2]->nWhiteboardBGColorIndex, Yellow);
    shot("whiteboard-page2.png");

    const fs::path pdf = fs::path(out.path()) / "board.pdf";
    w->chooseSavePath = [&] { return std::pair{pdf.string(), SaveFormat::PDF}; };
    click("Button_Save");
    ASSERT_TRUE(fs::exists(pdf)) << w->lastMessage();
    EXPECT_EQ(runTool({"qpdf", "--check", pdf.string()}).exitCode, 0);
    const auto info = runTool({"pdfinfo", pdf.string()});
    EXPECT_NE(info.out.find("Pages:           3"), std::string::npos) << info.out;
    for (auto& p : pages)
        EXPECT_TRUE(p->isSaved);
    const QSize size = w->canvas()->size();
    EXPECT_TRUE(near(pdfPixel(pdf, 2, {250, 225}, size), QColor(0, 200, 0))) << "the rectangle";
    EXPECT_TRUE(near(pdfPixel(pdf, 2, {600, 450}, size), QColor(0, 183, 255))) << "the blue page";
    EXPECT_TRUE(near(pdfPixel(pdf, 1, {300, 380}, size), QColor(255, 0, 0), 40)) << "the stroke's end";

    w->chooseSavePath = [&] { return std::pair{(fs::path(out.path()) / "board.jpg").string(), SaveFormat::JPG}; };
    click("Button_Save");
    int jpegs = 0;
    for (const auto& e : fs::directory_iterator(out.path())) {
        const std::string name = e.path().filename().string();
        if (e.path().extension() != ".jpg")
            continue;
        ++jpegs;
        // board_yyyyMMdd_HHmmss_pNNN.jpg
        ASSERT_EQ(name.size(), std::string("board_20240301_140509_p000.jpg").size()) << name;
        EXPECT_EQ(name.substr(0, 6), "board_");
        EXPECT_EQ(name.substr(21, 2), "_p");
    }
    EXPECT_EQ(jpegs, 3);
    EXPECT_FALSE(fs::exists(fs::path(out.path()) / "board.jpg"));
}

// The texts of the file list of one of Qt's own file choosers that do not fit their column
// (the size, kind and date of each file), as "column: text"; the names may be cut.
std::vector<std::string> cutFileTexts(QFileDialog& dialog)
{
    std::vector<std::string> cut;
    auto* list = dialog.findChild<QTreeView*>("treeView");
    if (!list || !list->model())
        return {"no file list"};
    const QAbstractItemModel& model = *list->model();
    if (!pumpUntil([&] { return model.rowCount(list->rootIndex()) > 0; }, 5000))
        return {"no files listed"};
    QCoreApplication::processEvents();
    // The margin the style leaves either side of a cell's text, as an item of the list draws it.
    const int padding = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
    for (int row = 0; row < model.rowCount(list->rootIndex()); ++row)
        for (int column = 1; column < model.columnCount(list->rootIndex()); ++column) {
            if (list->isColumnHidden(column))
                continue;
            const QString text = model.index(row, column, list->rootIndex()).data().toString();
            if (list->fontMetrics().horizontalAdvance(text) + padding > list->header()->sectionSize(column))
                cut.push_back(std::to_string(column) + ": " + text.toStdString());
        }
    return cut;
}

// The Save dialog leaves the drawing being saved in sight (the window's own dialog, looked at
// from inside it, then cancelled): each stroke's middle is still the page's, not the dialog's;
// the files already in the folder show their whole size, kind and date.
TEST_F(WindowFixture, TheSaveDialogLeavesTheDrawingInSight)
{
    {
        std::ofstream earlier(fs::path(out.path()) / "Document_0000.pdf");
        earlier << std::string(155000, 'x'); // a size shown with a fraction ("151.4 KiB")
    }
    struct Case {
        const char* what;
        std::vector<std::vector<CGPoint>> strokes;
    } cases[] = {
        {"a cross in the middle of the page", {{{350, 250}, {450, 300}, {550, 350}}, {{350, 350}, {450, 300}, {550, 250}}}},
        {"a line across the upper half", {{{150, 450}, {450, 460}, {750, 450}}}},
        {"strokes at the left and right", {{{80, 300}, {90, 350}, {100, 400}}, {{700, 300}, {710, 350}, {720, 400}}}},
    };
    for (const Case& c : cases) {
        click("Button_AddPage");
        click("Button_BSideExpand_White");
        std::vector<QPoint> middles;
        for (const auto& s : c.strokes) {
            stroke(s);
            middles.push_back(w->canvas()->mapToGlobal(w->canvas()->toWidget(s[s.size() / 2]).toPoint()));
        }
        std::vector<std::string> hidden, cut;
        bool dialogSeen = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            poll.stop();
            dialogSeen = true;
            settle();
            for (const QPoint& m : middles)
                if (QApplication::widgetAt(m) != w->canvas())
                    hidden.push_back(std::to_string(m.x()) + "," + std::to_string(m.y()));
            cut = cutFileTexts(*dialog);
            shot("whiteboard-save-dialog.png", dialog);
            dialog->reject();
        });
        poll.start();
        QTimer::singleShot(10000, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close(); // never a test that waits for ever
        });
        click("Button_Save");
        EXPECT_TRUE(dialogSeen) << c.what;
        EXPECT_TRUE(hidden.empty()) << c.what << ": the dialog covers the strokes at " << ::testing::PrintToString(hidden);
        EXPECT_TRUE(cut.empty()) << c.what << ": cut in the file list: " << ::testing::PrintToString(cut);
    }
}

TEST_F(WindowFixture, PicturesByTheOpenButtonAndByDropAndRefusals)
{
    const fs::path good = fs::path(out.path()) / "photo.png";
    QImage img(240, 160, QImage::Format_RGB32);
    img.fill(QColor(20, 120, 220));
    ASSERT_TRUE(img.save(QString::fromStdString(good.string())));
    const fs::path bad = fs::path(out.path()) / "bad.jpg";
    std::ofstream(bad) << "\xFF\xD8\xFF this is no picture";

    w->chooseOpenPath = [&] { return good.string(); };
    click("Button_FileOpen");
    auto page = w->controller().currentPage();
    ASSERT_EQ(page->arrayWBObjs.size(), 1u);
    EXPECT_EQ(page->arrayWBObjs[0]->nObjType, WBImage);

    // A drop where the user lets go: the widget under that point takes it.
    auto drop = [&](const fs::path& file, CGPoint at) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
        const QPoint local = windowPoint(at);
        QWidget* target = w->childAt(local);
        ASSERT_EQ(target, w->canvas());
        const QPointF inTarget = target->mapFrom(w.get(), local);
        QDragEnterEvent enter(inTarget.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent dropped(inTarget, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &dropped);
        settle();
    };
    drop(good, {100, 100});
    EXPECT_EQ(page->arrayWBObjs.size(), 2u);
    drop(bad, {100, 100});
    EXPECT_EQ(page->arrayWBObjs.size(), 2u);
    EXPECT_NE(w->lastMessage().find("damaged"), std::string::npos) << w->lastMessage();
    shot("whiteboard-refused-picture.png");
    EXPECT_TRUE(outlet("Label_Message")->isVisible());
    // A TIFF of several pages is placed at its first page, and the window says so.
    const fs::path pages = fs::path(out.path()) / "pages.tif";
    ASSERT_EQ(std::system(("convert -size 240x160 xc:orange xc:black -depth 8 '" + pages.string() + "'").c_str()), 0);
    drop(pages, {300, 200});
    EXPECT_EQ(page->arrayWBObjs.size(), 3u);
    EXPECT_EQ(w->lastMessage(), "The picture file holds several pages: only its first page is opened.");
    shot("whiteboard-first-of-several-pages.png");
    EXPECT_TRUE(outlet("Label_Message")->isVisible());
}

TEST_F(WindowFixture, PanelsAndDialogsForScreenshots)
{
    click("Button_AddPage");
    shot("whiteboard-background-panel.png");
    click("Button_AddPage");
    // The pen is on from the start: its button turns it off, a second click opens its panel.
    click("Button_Pen");
    EXPECT_FALSE(outlet("View_BSideExpand_Pen")->isVisible());
    EXPECT_EQ(w->controller().tool(), Tool::None);
    click("Button_Pen");
    EXPECT_TRUE(outlet("View_BSideExpand_Pen")->isVisible());
    EXPECT_EQ(w->controller().tool(), Tool::Pen);
    shot("whiteboard-pen-panel.png");
    click("Button_LineOption");
    EXPECT_TRUE(outlet("View_BSideExpand_LineOption")->isVisible());
    EXPECT_FALSE(outlet("View_BSideExpand_Pen")->isVisible());
    shot("whiteboard-line-panel.png");
    auto problems = widget_checks::layoutProblems(w.get());
    EXPECT_TRUE(problems.empty()) << widget_checks::describe(problems);
    click("Button_LineOption");
    click("Button_Text");
    ASSERT_TRUE(w->fontPanel()->isVisible());
    shot("whiteboard-font-dialog.png", w->fontPanelWindow());
    QFont f = w->fontPanel()->currentFont();
    f.setPointSize(30);
    w->fontPanel()->setCurrentFont(f);
    settle();
    // A text box where the user clicks, typed into.
    const QPoint at = windowPoint({300, 300});
    QTest::mouseClick(w->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    settle();
    auto page = w->controller().currentPage();
    ASSERT_EQ(page->arrayWBObjs.size(), 1u);
    auto* field = qobject_cast<QTextEdit*>(page->arrayWBObjs[0]->textFieldObj.data());
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, "Hello board");
    settle();
    EXPECT_EQ(page->arrayWBObjs[0]->text, "Hello board");
    EXPECT_GT(page->arrayWBObjs[0]->rect_textFieldObj.size.width, 100);
    w->fontPanelWindow()->hide();
    click("Button_ColorOption");
    shot("whiteboard-colour-dialog.png", w->colorPanel());
    w->colorPanel()->hide();
    shot("whiteboard-text.png");
}

TEST_F(WindowFixture, SnapshotWritesTheShownPageAndTellsAFailure)
{
    auto& gv = GlobalVar::sharedInstance();
    gv.setStrSettings_Snapshot_OutputFormat_Current("2");
    gv.setStrSettings_Snapshot_FileNameSettings_Prefix_Current("Snap");
    gv.setStrSettings_Snapshot_FileNameSettings_NamedBy_Current("0");
    chooseColour(Qt::blue);
    stroke({{200, 200}, {300, 260}, {400, 220}, {500, 300}});
    click("Button_Screenshot");
    ASSERT_TRUE(fs::exists(w->lastSnapshot())) << w->lastMessage();
    const auto id = runTool({"identify", "-format", "%m %w %h", w->lastSnapshot().string()});
    EXPECT_EQ(id.out, "PNG " + std::to_string(w->canvas()->width()) + " " + std::to_string(w->canvas()->height()));
    // An output folder that is gone: the user is told.
    gv.setStringOfPath_Output((fs::path(out.path()) / "gone").string());
    click("Button_Screenshot");
    EXPECT_FALSE(w->lastMessage().empty());
}

TEST_F(WindowFixture, TheCameraInsetShowsTheCameraAndFollowsThePointer)
{
    w->makePipCamera = [] { return std::make_unique<preview::SyntheticCaptureSource>(); };
    click("Button_PIP");
    auto* pip = static_cast<QLabel*>(outlet("ImageView_PIP"));
    ASSERT_TRUE(pip->isVisible());
    ASSERT_TRUE(pumpUntil([&] { return !pip->pixmap().isNull(); }));
    EXPECT_TRUE(GlobalVar::sharedInstance().isWB_PIP_Open());
    shot("whiteboard-camera-inset.png");
    // Dragged by its body, it moves with the pointer.
    const QRect before = pip->geometry();
    QWindow* h = w->windowHandle();
    auto inWindow = [&](QPoint local) { return pip->mapTo(w.get(), local); };
    const QPoint a = inWindow(pip->rect().center());
    QTest::mouseMove(h, a);
    QTest::mousePress(h, Qt::LeftButton, Qt::NoModifier, a);
    for (int i = 1; i <= 5; ++i)
        QTest::mouseMove(h, a + QPoint(-20 * i, 10 * i));
    QTest::mouseRelease(h, Qt::LeftButton, Qt::NoModifier, a + QPoint(-100, 50));
    settle();
    EXPECT_EQ(pip->geometry().topLeft(), before.topLeft() + QPoint(-100, 50));
    // Its right edge sizes it and keeps the camera's shape (4:3).
    const QPoint edge = inWindow(QPoint(pip->width() - 2, pip->height() / 2));
    QTest::mouseMove(h, edge);
    QTest::mousePress(h, Qt::LeftButton, Qt::NoModifier, edge);
    QTest::mouseMove(h, edge + QPoint(40, 0));
    QTest::mouseMove(h, edge + QPoint(80, 0));
    QTest::mouseRelease(h, Qt::LeftButton, Qt::NoModifier, edge + QPoint(80, 0));
    settle();
    EXPECT_EQ(pip->width(), before.width() + 80);
    EXPECT_EQ(pip->height(), pip->width() * 3 / 4);
    // The page picture carries the inset.
    const QImage& thumb = w->controller().currentPage()->nsImage_Thumb;
    const QRect g = pip->geometry();
    const QColor c = thumb.pixelColor(g.left() + g.width() * 5 / 16, g.top() + g.height() / 4);
    EXPECT_GT(c.hsvSaturation(), 60) << "the inset's colour bars in the page picture";
    click("Button_PIP");
    EXPECT_FALSE(pip->isVisible());
}

// Without a USB camera (a network camera feeds the Visualizer alone) the inset opens empty and
// says why, and the page picture keeps no inset; closed and opened again, it is still empty.
TEST_F(WindowFixture, WithoutAUsbCameraTheInsetIsEmptyAndSaysSo)
{
    auto& gv = GlobalVar::sharedInstance();
    gv.setArrayWBVideoPIPDevices(nullptr);
    gv.setMySelectedWBVideoPIP(nullptr);
    auto* pip = static_cast<QLabel*>(outlet("ImageView_PIP"));
    for (const char* round : {"first", "again"}) {
        SCOPED_TRACE(round);
        click("Button_PIP");
        ASSERT_TRUE(pip->isVisible());
        settle();
        EXPECT_TRUE(pip->pixmap().isNull());
        EXPECT_FALSE(pip->text().isEmpty());
        shot("whiteboard-camera-inset-without-camera.png");
        const QImage& thumb = w->controller().currentPage()->nsImage_Thumb;
        const QRect g = pip->geometry();
        for (double fx : {0.1, 0.3, 0.5, 0.7, 0.9}) {
            const QColor c = thumb.pixelColor(g.left() + int(g.width() * fx), g.top() + g.height() / 4);
            EXPECT_LT(c.hsvSaturation(), 60) << "colour in the page picture where the inset is, at " << fx;
        }
        click("Button_PIP");
        EXPECT_FALSE(pip->isVisible());
    }
}

// A maximised window leaves the font panel no room beside it: the panel stands over the page's
// upper right corner, and the buttons of the bars and of the output files stay where the user's
// pointer reaches them, the output files shown before the font panel or after it.
TEST_F(WindowFixture, TheFontPanelOverAMaximisedWindowLeavesItsButtonsWithinReach)
{
    auto text = [](const QRect& r) {
        return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    };
    // The panel open, on the screen and over the page, over none of the buttons, and a click at
    // each reaches it.
    auto expectWithinReach = [&] {
        QWidget* panel = w->fontPanelWindow();
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return panel->isVisible(); }));
        settle();
        // With the title bar and borders a window manager draws (the off-screen platform's are thinner).
        const QRect framed = panel->geometry().marginsAdded(platform::kWindowFrameAllowance);
        EXPECT_TRUE(panel->screen()->availableGeometry().contains(framed));
        std::vector<QWidget*> buttons;
        for (const char* name : { "Button_Settings", "Button_RSide_ArrowLeft", "Button_LSide_Pages",
                 "Button_WhiteboardMode", "Button_Save", "Button_Text", "Button_ClearAll" })
            buttons.push_back(outlet(name));
        // The output files' buttons, in their own view beside the page.
        for (const char* name : { "OutputPanel_Open", "OutputPanel_Browse" })
            for (QWidget* b : w->findChildren<QWidget*>(name))
                if (b->isVisible())
                    buttons.push_back(b);
        EXPECT_EQ(buttons.size(), outlet("View_RSide")->isVisible() ? 9u : 7u);
        const auto covered = widget_checks::coveredByPanel(framed, buttons, *w);
        EXPECT_TRUE(covered.empty()) << widget_checks::describe(covered);
        const QRect page(w->canvas()->mapToGlobal(QPoint(0, 0)), w->canvas()->size());
        EXPECT_TRUE(page.contains(framed))
            << "the font panel at " << text(framed) << " is not over the page at " << text(page);
    };
    w->showMaximized();
    ASSERT_TRUE(pumpUntil([&] { return w->frameGeometry() == w->screen()->availableGeometry(); }))
        << "the window is " << text(w->frameGeometry());
    settle();
    if (outlet("View_RSide")->isVisible())
        click("Button_RSide_ArrowLeft"); // the output files away
    click("Button_Text");
    {
        SCOPED_TRACE("the output files closed");
        expectWithinReach();
    }
    click("Button_RSide_ArrowLeft");
    ASSERT_TRUE(pumpUntil([&] { return outlet("View_RSide")->isVisible(); }));
    {
        SCOPED_TRACE("the output files come in while the font panel is open");
        expectWithinReach();
    }
    EXPECT_TRUE(
        widget_checks::saveScreenScreenshot(w.get(), (kShots / "whiteboard-font-panel-maximised.png").string()));
}

// The font panel changes the selected characters of the text being typed: a larger font and
// a shadow for "Hello", a colour for "board"; the rest keeps the field's own font. The page's
// picture (what saving writes) shows each character as the field does.
TEST_F(WindowFixture, TextCharactersTakeTheirOwnFontsColoursAndShadow)
{
    chooseColour(Qt::black);
    click("Button_Text");
    ASSERT_NE(w->fontPanelWindow(), nullptr);
    ASSERT_TRUE(w->fontPanelWindow()->isVisible());
    QTest::mouseClick(w->windowHandle(), Qt::LeftButton, Qt::NoModifier, windowPoint({200, 300}));
    settle();
    auto page = w->controller().currentPage();
    ASSERT_EQ(page->arrayWBObjs.size(), 1u);
    auto& obj = *page->arrayWBObjs[0];
    auto* field = qobject_cast<drawing::AnnotationTextField*>(obj.textFieldObj.data());
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, "Hello board");
    settle();
    const double widthBefore = obj.rect_textFieldObj.size.width;
    const int plainSize = field->currentFont().pointSize();

    // "Hello": a bigger font picked in the panel, and its shadow switched on.
    QTextCursor c = field->textCursor();
    c.setPosition(0);
    c.setPosition(5, QTextCursor::KeepAnchor);
    field->setTextCursor(c);
    QFont big = w->fontPanel()->currentFont();
    big.setPointSize(plainSize + 20);
    w->fontPanel()->setCurrentFont(big);
    settle();
    ASSERT_TRUE(widget_checks::userClick(w->fontPanelWindow()->shadowBox()));
    settle();
    // "board": red.
    c.setPosition(6);
    c.setPosition(11, QTextCursor::KeepAnchor);
    field->setTextCursor(c);
    auto* colours = w->fontPanelWindow();
    QTimer::singleShot(200, [] {
        if (auto* d = qobject_cast<QColorDialog*>(QApplication::activeModalWidget())) {
            d->setCurrentColor(Qt::red);
            d->accept();
        }
    });
    ASSERT_TRUE(widget_checks::userClick(colours->textColourButton()));
    settle();
    shot("whiteboard-text-characters.png");

    auto formatAt = [&](int position) {
        QTextCursor at(field->document());
        at.setPosition(position + 1); // the format of the character before the cursor
        return at.charFormat();
    };
    // Text is laid out at one pixel per point.
    EXPECT_EQ(formatAt(0).font().pixelSize(), plainSize + 20);
    EXPECT_NE(formatAt(0).textOutline().style(), Qt::NoPen);
    EXPECT_FALSE(formatAt(7).hasProperty(QTextFormat::FontPixelSize)) << "\"board\" keeps the field's font";
    EXPECT_EQ(formatAt(7).textOutline().style(), Qt::NoPen);
    EXPECT_EQ(formatAt(7).foreground().color(), QColor(Qt::red));
    EXPECT_NE(formatAt(0).foreground().color(), QColor(Qt::red));
    EXPECT_GT(obj.rect_textFieldObj.size.width, widthBefore) << "the field grows with its bigger characters";
    EXPECT_EQ(obj.text, "Hello board");
    // The next field takes the panel's font.
    EXPECT_EQ(w->fontPanel()->currentFont().pointSize(), plainSize + 20);

    // The page picture: red ink where "board" is, none of it where "Hello" is.
    const QImage picture = renderPage(*page, w->canvas()->size(), QImage(), {});
    const QRectF box(w->canvas()->toWidget({obj.rect_textFieldObj.origin.x,
                                            obj.rect_textFieldObj.origin.y + obj.rect_textFieldObj.size.height}),
                     QSizeF(obj.rect_textFieldObj.size.width, obj.rect_textFieldObj.size.height));
    auto redIn = [&](double from, double to) {
        int red = 0;
        for (int y = int(box.top()); y < int(box.bottom()); ++y)
            for (int x = int(box.left() + box.width() * from); x < int(box.left() + box.width() * to); ++x) {
                const QColor p = picture.pixelColor(x, y);
                red += p.red() > 180 && p.green() < 90 && p.blue() < 90;
            }
        return red;
    };
    EXPECT_GT(redIn(0.7, 1.0), 20);
    EXPECT_EQ(redIn(0.0, 0.3), 0);
}

// Forward Delete and Ctrl+Backspace in the output list: the selected files go to the user's
// Trash after the question, Cancel keeps them, and keys elsewhere leave the files alone.
TEST_F(WindowFixture, DeleteKeysMoveTheSelectedOutputFilesToTheTrash)
{
    // The user's Trash in a home of the test's own.
    capture_test::TempFolder home;
    fs::create_directories(fs::path(home.path()) / "data");
    const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_DATA_HOME", (fs::path(home.path()) / "data").c_str(), 1);
    struct Unset {
        std::string home;
        ~Unset()
        {
            unsetenv("XDG_DATA_HOME");
            setenv("HOME", home.c_str(), 1);
        }
    } unset{oldHome};
    const fs::path folder = out.path();
    std::ofstream(folder / "Snap0001.png") << "one";
    std::ofstream(folder / "Snap0002.png") << "two";
    GlobalVar::sharedInstance().setStringOfPath_Output(folder.string());
    auto* list = w->findChild<QListWidget*>("TableView_Output_List");
    if (!list)
        for (auto* l : w->outlet("View_RSide")->findChildren<QListWidget*>())
            list = l;
    ASSERT_NE(list, nullptr);
    platform::NotificationCenter::defaultCenter().post("event_Update_GeneralSetting_Output");
    ASSERT_TRUE(pumpUntil([&] { return list->count() == 2; }, 10000)) << list->count();
    auto rowOf = [&](const QString& name) {
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text().contains(name))
                return i;
        return -1;
    };
    // Answers the question by the button with that text; the question is modal, so it has been
    // answered once the key press returns.
    auto answer = [&](const QString& text) {
        auto* poll = new QTimer(w.get());
        QObject::connect(poll, &QTimer::timeout, poll, [poll, text] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                for (QAbstractButton* b : box->buttons())
                    if (b->text().remove('&') == text) {
                        poll->stop();
                        b->click();
                        return;
                    }
        });
        poll->start(50);
        return poll;
    };
    // The user clicks the row: the list has the focus.
    auto pickRow = [&](const QString& name) {
        const int row = rowOf(name);
        ASSERT_GE(row, 0);
        activate();
        ASSERT_TRUE(widget_checks::userClickAt(list->viewport(), list->visualItemRect(list->item(row)).center()));
        ASSERT_TRUE(list->hasFocus());
        ASSERT_EQ(list->currentRow(), row);
    };
    pickRow("Snap0001");
    QTimer* cancel = answer("Cancel");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    cancel->stop();
    EXPECT_TRUE(fs::exists(folder / "Snap0001.png")) << "Cancel keeps the file";

    pickRow("Snap0001");
    QTimer* ok = answer("OK");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace, Qt::ControlModifier);
    ok->stop();
    EXPECT_FALSE(fs::exists(folder / "Snap0001.png"));
    EXPECT_TRUE(fs::exists(fs::path(home.path()) / "data" / "Trash" / "files" / "Snap0001.png"));
    EXPECT_TRUE(fs::exists(folder / "Snap0002.png"));
    ASSERT_TRUE(pumpUntil([&] { return list->count() == 1; }, 10000));

    // With the focus on the page, Delete leaves the files alone.
    activate();
    w->canvas()->setFocus();
    QTest::keyClick(w.get(), Qt::Key_Delete);
    EXPECT_TRUE(fs::exists(folder / "Snap0002.png"));
}

// Every title of the bottom bar is whole on its button, and the bar holds them all.
TEST_F(WindowFixture, BottomBarTitlesFitTheirButtons)
{
    QWidget* bar = outlet("View_BSide");
    const auto buttons = bar->findChildren<KlemAnswerButton*>();
    ASSERT_GE(buttons.size(), 17);
    for (KlemAnswerButton* b : buttons) {
        const int title = QFontMetrics(b->font()).horizontalAdvance(b->text());
        EXPECT_LE(title + 4, b->width()) << b->objectName().toStdString() << " \"" << b->text().toStdString() << "\"";
    }
    shot("whiteboard-bottom-bar.png");
}

// At every window size down to the smallest, with both side panels in, each button of the bottom
// bar is wholly in sight on the bar (on a second row where one row does not fit) and is what a
// click at its centre reaches: none is cut by the bar's edge or left to a scroller.
TEST_F(WindowFixture, BottomBarButtonsAreAllInSightAtEverySize)
{
    ASSERT_TRUE(outlet("View_LSide")->isVisible());
    ASSERT_TRUE(outlet("View_RSide")->isVisible());
    auto* scroll = qobject_cast<QScrollArea*>(outlet("ScrollView_BSide"));
    ASSERT_NE(scroll, nullptr);
    for (const QSize size : {QSize(1920, 1000), QSize(1280, 800), QSize(1024, 768), QSize(1024, 680), QSize(900, 600)}) {
        const std::string at = std::to_string(size.width()) + "x" + std::to_string(size.height());
        w->resize(size);
        ASSERT_TRUE(pumpUntil([&] { return w->size() == size; }, 10000)) << at;
        QCoreApplication::processEvents();
        const QRect sight(scroll->viewport()->mapTo(w.get(), QPoint(0, 0)), scroll->viewport()->size());
        int lowest = 0;
        for (KlemAnswerButton* b : outlet("View_BSide")->findChildren<KlemAnswerButton*>()) {
            if (!b->isVisible())
                continue;
            const QRect r(b->mapTo(w.get(), QPoint(0, 0)), b->size());
            EXPECT_TRUE(sight.contains(r)) << at << ": " << b->objectName().toStdString() << " is cut by the bar";
            EXPECT_EQ(widget_checks::widgetUnderCentre(b), b) << at << ": " << b->objectName().toStdString();
            lowest = std::max(lowest, r.bottom());
        }
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible()) << at;
        EXPECT_LT(lowest, w->height()) << at;
        shot(("whiteboard-bottom-bar-" + at + ".png").c_str());
        // Each panel a bar button opens stands above the bar, whole in the window, and leaves
        // every control to its click.
        struct Panel {
            const char* button;
            const char* panel;
        };
        for (const Panel& p : {Panel{"Button_AddPage", "View_BSideExpand_BGColor"},
                               Panel{"Button_WhiteboardPaint", "View_BSideExpand_WhiteboardPaint"},
                               Panel{"Button_Shape", "View_BSideExpand_Shapes"},
                               Panel{"Button_Pen", "View_BSideExpand_Pen"},
                               Panel{"Button_LineOption", "View_BSideExpand_LineOption"}}) {
            click(p.button);
            QWidget* panel = outlet(p.panel);
            ASSERT_TRUE(panel->isVisible()) << at << ": " << p.panel;
            EXPECT_TRUE(w->rect().contains(panel->geometry())) << at << ": " << p.panel;
            EXPECT_LE(panel->geometry().bottom(), outlet("View_BSide")->geometry().top()) << at << ": " << p.panel;
            const auto problems = widget_checks::layoutProblems(w.get());
            EXPECT_TRUE(problems.empty()) << at << ", " << p.panel << ":\n" << widget_checks::describe(problems);
            click(p.button);
            EXPECT_FALSE(panel->isVisible()) << at << ": " << p.panel;
        }
    }
}

// What the window tells its controller: full screen on and off, a minimise that the next showing
// undoes, the sizes at the end of a resize, and the screen the window went to.
TEST_F(WindowFixture, WindowNoticesReachTheController)
{
    auto& c = w->controller();
    auto& gv = GlobalVar::sharedInstance();
    EXPECT_FALSE(c.isFullScreenMode());
    w->showFullScreen();
    settle();
    EXPECT_TRUE(c.isFullScreenMode());
    w->showNormal();
    settle();
    EXPECT_FALSE(c.isFullScreenMode());

    w->showMinimized();
    settle();
    EXPECT_TRUE(c.isScreen_Miniaturize());
    w->showNormal();
    ASSERT_TRUE(pumpUntil([&] { return !c.isScreen_Miniaturize(); }, 10000)) << "shown again after the minimise";

    // A resize ends when the sizes stop coming: the window's and the page area's sizes are kept.
    w->resize(1100, 700);
    ASSERT_TRUE(pumpUntil([&] { return gv.fViewWidth() == 1100 && gv.fWindowWidth() >= 1100; }, 10000))
        << gv.fViewWidth() << " " << gv.fWindowWidth();
    EXPECT_EQ(gv.fViewHeight(), 700);

    c.myWhiteboardWindow_WindowDidChangeScreen(1);
    EXPECT_EQ(c.screenID(), 1u);
}

// Every control of the window, the icon-only shape, pen, colour and page buttons included, has a
// name a screen reader or an automation tool finds.
TEST_F(WindowFixture, EveryControlHasAnAccessibleName)
{
    const auto unnamed = widget_checks::unnamedControls(w.get());
    EXPECT_TRUE(unnamed.empty()) << widget_checks::describe(unnamed);
    click("Button_Shape");
    shot("whiteboard-named-controls.png");
}
