// The Whiteboard's controller without a window: pages and backgrounds, the drawing tools'
// objects, the select tool (rubber band, hit status, Tab, move and resize), the eraser, the
// fading ink, picture import with its refusals, and the page pictures.
#include "FakeWhiteBoardView.h"

#include "core/GlobalVar.h"
#include "core/PictureReader.h"
#include "core/tests/core_test_support.h"
#include "visualizer/tests/tool_run.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <QBuffer>
#include <QImageWriter>

#include <fstream>

using namespace whiteboard;
using platform::CGPoint;
namespace fs = std::filesystem;

namespace {

struct Board : ::testing::Test {
    FakeWhiteBoardView view;
    std::unique_ptr<WhiteBoardViewController> c;
    void SetUp() override
    {
        ensureApp();
        resetWhiteboardState();
        c = std::make_unique<WhiteBoardViewController>(view);
        c->viewDidLoad();
    }
    MyWBPageObjs& page() { return *c->currentPage(); }
    void drag(CGPoint a, CGPoint b, int steps = 6)
    {
        c->mouseMoved(a);
        c->mouseDown(a);
        for (int i = 1; i <= steps; ++i)
            c->mouseDragged({a.x + (b.x - a.x) * i / steps, a.y + (b.y - a.y) * i / steps});
        c->mouseUp(b);
    }
    MyWBObj& shape(int64_t s, CGPoint a, CGPoint b)
    {
        c->setShape(s);
        drag(a, b);
        return *page().arrayWBObjs.back();
    }
};

uint32_t crc32(const QByteArray& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char ch : bytes) {
        crc ^= ch;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void appendBE(QByteArray& out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.append(char((v >> s) & 0xFF));
}

// A PNG whose header claims the size given and whose data is a few bytes.
QByteArray pngClaiming(uint32_t w, uint32_t h)
{
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr("IHDR");
    appendBE(ihdr, w);
    appendBE(ihdr, h);
    ihdr.append("\x08\x02\x00\x00\x00", 5);
    appendBE(out, 13);
    out.append(ihdr);
    appendBE(out, crc32(ihdr));
    QByteArray idat("IDAT\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 13);
    appendBE(out, 9);
    out.append(idat);
    appendBE(out, crc32(idat));
    QByteArray iend("IEND");
    appendBE(out, 0);
    out.append(iend);
    appendBE(out, crc32(iend));
    return out;
}

void writeBytes(const fs::path& p, const QByteArray& b)
{
    std::ofstream(p, std::ios::binary).write(b.constData(), b.size());
}

} // namespace

TEST_F(Board, FirstOpeningMakesOnePatternPageWithTheSmoothPen)
{
    auto pages = GlobalVar::sharedInstance().arrayWBPageObjs();
    ASSERT_EQ(pages->count(), 1u);
    EXPECT_EQ(page().nWhiteboardBGColorIndex, Pattern);
    EXPECT_EQ(c->pageLabel(), "1 / 1");
    EXPECT_EQ(c->tool(), Tool::Pen);
    EXPECT_EQ(GlobalVar::sharedInstance().nWB_BSideSelected_Pen(), 0);
    EXPECT_FALSE(page().nsImage_Thumb.isNull());
}

TEST_F(Board, BackgroundColoursByIndexWithTheFallback)
{
    struct Case {
        int64_t index;
        float r, g, b;
    };
    const Case cases[] = {{Yellow, 0.9882f, 0.9137f, 0.1529f}, {Black, 0, 0, 0}, {White, 0.902f, 0.902f, 0.902f},
                          {Blue, 0, 0.7176f, 1}, {Gray, 0.3765f, 0.3765f, 0.3765f}, {42, 0.902f, 0.902f, 0.902f},
                          {-3, 0.902f, 0.902f, 0.902f}};
    for (const Case& k : cases) {
        const drawing::RGBA col = backgroundColor(k.index);
        EXPECT_EQ(col.red, double(k.r)) << k.index;
        EXPECT_EQ(col.green, double(k.g)) << k.index;
        EXPECT_EQ(col.blue, double(k.b)) << k.index;
        EXPECT_EQ(col.alpha, 1.0);
    }
}

TEST_F(Board, BackAndNextStopAtTheEndsAndAddingShowsTheNewPage)
{
    c->addPage_withBGColorIndex(Red);
    c->addPage_withBGColorIndex(Blue);
    EXPECT_EQ(c->pageLabel(), "3 / 3");
    EXPECT_EQ(page().nWhiteboardBGColorIndex, Blue);
    c->Button_NextPage_click();
    EXPECT_EQ(c->pageLabel(), "3 / 3");
    c->Button_BackPage_click();
    c->Button_BackPage_click();
    c->Button_BackPage_click();
    EXPECT_EQ(c->pageLabel(), "1 / 3");
    EXPECT_EQ(page().nWhiteboardBGColorIndex, Pattern);
    // The shown page is the very object the list holds.
    EXPECT_EQ(c->currentPage(), GlobalVar::sharedInstance().arrayWBPageObjs()->at(0));
}

TEST_F(Board, DeletingEveryPageLeavesNoPageAndAddingComesBack)
{
    c->deletePage(0);
    EXPECT_FALSE(c->hasPage());
    EXPECT_EQ(c->pageLabel(), "0 / 0");
    c->mouseDown({10, 10}); // nothing to draw on: no crash, nothing made
    c->addPage_withBGColorIndex(Green);
    EXPECT_EQ(c->pageLabel(), "1 / 1");
}

TEST_F(Board, ShapeCornersAndApexesByKind)
{
    MyWBObj& rect = shape(0, {100, 200}, {40, 50});
    EXPECT_EQ(rect.nObjType, WBRectLine);
    EXPECT_EQ(rect.pt_Outer1, (CGPoint{40, 50}));
    EXPECT_EQ(rect.pt_Outer3, (CGPoint{100, 200}));
    EXPECT_EQ(rect.pt_Apex2, (CGPoint{40, 200}));
    MyWBObj& tri = shape(4, {0, 0}, {100, 50});
    EXPECT_EQ(tri.nObjType, WBTriangleLine);
    EXPECT_EQ(tri.pt_Apex2, (CGPoint{50, 50}));
    EXPECT_EQ(tri.pt_Apex3, (CGPoint{100, 0}));
    // A line keeps its direction.
    MyWBObj& line = shape(6, {300, 10}, {200, 90});
    EXPECT_EQ(line.pt_Apex1, (CGPoint{300, 10}));
    EXPECT_EQ(line.pt_Apex2, (CGPoint{200, 90}));
    EXPECT_EQ(findObjType_fromShapes(10), -1);
    EXPECT_EQ(findObjType_fromPen(3), -1);
}

TEST_F(Board, ShapeClickWithoutDragKeepsZeroCorners)
{
    c->setShape(1);
    c->mouseDown({50, 60});
    c->mouseUp({50, 60});
    MyWBObj& o = *page().arrayWBObjs.back();
    EXPECT_EQ(o.pt_mouseDown, (CGPoint{50, 60}));
    EXPECT_EQ(o.pt_mouseUp, (CGPoint{50, 60}));
    EXPECT_EQ(o.pt_Outer3, (CGPoint{}));
}

TEST_F(Board, PenPointsAreTruncatedAndTheBoxStartsAtZero)
{
    c->setPen(0);
    c->mouseDown({-10.9, -3.7});
    c->mouseDragged({-20.2, -8.8});
    c->mouseDragged({-30, -9});
    c->mouseUp({-40.5, -10.5});
    MyWBObj& o = *page().arrayWBObjs.back();
    ASSERT_EQ(o.arrayPenObjs.size(), 4u);
    EXPECT_EQ(o.arrayPenObjs[0], (MyWBPenPos{-10, -3}));
    EXPECT_EQ(o.pt_Outer3.x, 0); // no point raised the maximum
    EXPECT_EQ(o.pt_Outer1, (CGPoint{-40, -10}));
}

TEST_F(Board, DisappearingInkFadesByItsDelayAndLeaves)
{
    struct Case {
        int64_t delay;
        int ticks;
    };
    for (Case k : {Case{0, 15}, Case{1, 25}, Case{2, 50}, Case{3, 100}, Case{4, 15}, Case{-1, 15}})
        EXPECT_EQ(inkTicksFor(k.delay), k.ticks);
    c->setColour({0, 0, 1, 0.5});
    c->setInkDelay(1);
    c->setPen(2);
    drag({10, 10}, {200, 100});
    ASSERT_EQ(page().arrayDisappearInkObjs.size(), 1u);
    EXPECT_TRUE(page().arrayWBObjs.empty());
    EXPECT_FLOAT_EQ(page().arrayDisappearInkObjs[0]->fDisappearInk_AlphaInterval, 0.02f);
    for (int i = 0; i < 24; ++i)
        c->disappearInkTick();
    EXPECT_EQ(page().arrayDisappearInkObjs.size(), 1u);
    c->disappearInkTick();
    c->disappearInkTick();
    EXPECT_TRUE(page().arrayDisappearInkObjs.empty());
}

TEST_F(Board, RubberBandSelectsOnlyWhollyInsideObjectsAndNeverInk)
{
    shape(0, {100, 100}, {200, 200});  // inside
    shape(0, {150, 150}, {400, 400});  // pokes out
    c->setPen(2);
    drag({120, 120}, {180, 180}); // ink inside the band
    c->setTool(Tool::Select);
    drag({50, 50}, {300, 300});
    auto sel = GlobalVar::sharedInstance().arrayWBSelectObjs_ensure()->items();
    ASSERT_EQ(sel.size(), 1u);
    EXPECT_EQ(sel[0]->indexOfWBObjs, 0);
    EXPECT_TRUE(page().arrayWBObjs[0]->isObjSelected);
    EXPECT_FALSE(page().arrayWBObjs[1]->isObjSelected);
    // Dragged the other way between the same corners: the same band.
    drag({300, 300}, {50, 50});
    EXPECT_EQ(GlobalVar::sharedInstance().arrayWBSelectObjs_ensure()->count(), 1u);
    // A band ending exactly on the right edge leaves the object out.
    drag({50, 50}, {200, 250});
    EXPECT_EQ(GlobalVar::sharedInstance().arrayWBSelectObjs_ensure()->count(), 0u);
}

TEST_F(Board, TabSelectsTheObjectAfterTheHighestSelected)
{
    for (int i = 0; i < 5; ++i)
        shape(0, {10.0 + 50 * i, 10}, {40.0 + 50 * i, 40});
    c->setTool(Tool::Select);
    auto sel = GlobalVar::sharedInstance().arrayWBSelectObjs_ensure();
    c->searchObj_withKeyTab();
    EXPECT_EQ(sel->at(0)->indexOfWBObjs, 0);
    drag({55, 5}, {95, 45});
    drag({5, 5}, {195, 45}); // 0 .. 3
    c->searchObj_withKeyTab();
    ASSERT_EQ(sel->count(), 1u);
    EXPECT_EQ(sel->at(0)->indexOfWBObjs, 4);
    c->searchObj_withKeyTab();
    EXPECT_EQ(sel->at(0)->indexOfWBObjs, 0);
}

TEST_F(Board, HitStatusPrefersHandlesOverBodies)
{
    shape(0, {100, 100}, {200, 200});
    shape(0, {150, 150}, {300, 300});
    c->setTool(Tool::Select);
    drag({50, 50}, {350, 350});
    EXPECT_EQ(c->posStatus_SelectObjs_withMouseLocation({120, 120}), PosBody);
    // Apex 3 of the first object lies on the body of the second.
    EXPECT_EQ(c->posStatus_SelectObjs_withMouseLocation({200, 200}), PosApex);
    EXPECT_EQ(c->posStatus_SelectObjs_withMouseLocation({20, 20}), PosNone);
}

TEST_F(Board, MovingKeepsDistancesAndResizingTurnsInsideOut)
{
    MyWBObj& a = shape(0, {100, 100}, {200, 200});
    c->setPen(0);
    drag({120, 300}, {180, 360});
    MyWBObj& pen = *page().arrayWBObjs.back();
    const MyWBPenPos first = pen.arrayPenObjs[0];
    c->setTool(Tool::Select);
    drag({50, 50}, {400, 400});
    c->mouseMoved({150, 150});
    ASSERT_EQ(c->nPosStatusSelectObjs(), PosBody);
    drag({150, 150}, {170, 140});
    EXPECT_EQ(a.pt_Outer1, (CGPoint{120, 90}));
    EXPECT_EQ(pen.arrayPenObjs[0], (MyWBPenPos{first.x + 20, first.y - 10}));
    // Apex 3 dragged below and left of apex 1.
    c->mouseMoved(a.pt_Apex3);
    ASSERT_EQ(c->nPosStatusSelectObjs(), PosApex);
    drag(a.pt_Apex3, {60, 40});
    EXPECT_EQ(a.pt_Apex3, (CGPoint{60, 40}));
    auto rec = GlobalVar::sharedInstance().arrayWBSelectObjs_ensure()->at(0);
    EXPECT_LT(rec->rectObjOuter.size.width, 0);
}

TEST_F(Board, EraserRemovesEveryMarkedObjectAndTheFieldsWithThem)
{
    shape(1, {100, 100}, {200, 200});
    shape(3, {120, 120}, {220, 220});
    shape(1, {500, 500}, {600, 550});
    c->setTool(Tool::Text);
    c->mouseDown({300, 300});
    MyWBObj& text = *page().arrayWBObjs.back();
    c->textEdited(text, "hi", {{300, 287}, {40, 26}});
    ASSERT_EQ(view.attached.size(), 1u);
    // Hit geometry is made by a drawing pass, as the window's paint makes it.
    renderPage(page(), view.size);
    c->setTool(Tool::Eraser);
    c->mouseMoved({150, 150});
    EXPECT_EQ(view.cursor, EraserCursor);
    c->mouseDown({150, 150});
    ASSERT_EQ(page().arrayWBObjs.size(), 2u); // the third shape and the text
    c->mouseMoved({310, 300});
    c->mouseDown({310, 300});
    EXPECT_EQ(page().arrayWBObjs.size(), 1u);
    EXPECT_TRUE(view.attached.empty());
    // After the pointer left every object, a press removes nothing.
    c->mouseMoved({5, 5});
    c->mouseDown({5, 5});
    EXPECT_EQ(page().arrayWBObjs.size(), 1u);
}

TEST_F(Board, ATextPressInsideTheFirstTextObjectMakesNothing)
{
    c->setTool(Tool::Text);
    c->mouseDown({300, 300});
    c->textEdited(*page().arrayWBObjs.back(), "first", {{300, 287}, {60, 26}});
    c->mouseDown({320, 300});
    EXPECT_EQ(page().arrayWBObjs.size(), 1u);
    c->mouseDown({100, 100});
    EXPECT_EQ(page().arrayWBObjs.size(), 2u);
    // A field left empty leaves the page.
    c->textEditingEnded(*page().arrayWBObjs.back());
    EXPECT_EQ(page().arrayWBObjs.size(), 1u);
}

TEST_F(Board, DeletingTheSelectionByKeyRemovesFromTheHighestIndex)
{
    for (int i = 0; i < 4; ++i)
        shape(0, {10.0 + 50 * i, 10}, {40.0 + 50 * i, 40});
    c->setTool(Tool::Select);
    drag({55, 5}, {145, 45}); // 1 and 2
    c->delete_SelectObjs_withKeyDel();
    ASSERT_EQ(page().arrayWBObjs.size(), 2u);
    EXPECT_EQ(page().arrayWBObjs[1]->pt_Outer1.x, 160);
}

TEST_F(Board, PicturesImportCheckedByContentAndSize)
{
    capture_test::TempFolder dir;
    const fs::path good = fs::path(dir.path()) / "photo.png";
    QImage img(300, 200, QImage::Format_RGB32);
    img.fill(Qt::green);
    ASSERT_TRUE(img.save(QString::fromStdString(good.string())));
    // A picture under another extension is still a picture: the content decides.
    const fs::path renamed = fs::path(dir.path()) / "photo.txt";
    fs::copy_file(good, renamed);
    const fs::path text = fs::path(dir.path()) / "notes.png";
    std::ofstream(text) << "not a picture at all";
    const fs::path huge = fs::path(dir.path()) / "huge.png";
    writeBytes(huge, pngClaiming(100000, 100000));
    const fs::path broken = fs::path(dir.path()) / "broken.png";
    QByteArray bytes = pngClaiming(64, 64);
    writeBytes(broken, bytes);

    struct Case {
        fs::path path;
        bool accepted;
        const char* message;
    };
    const Case cases[] = {{good, true, ""},
                          {renamed, true, ""},
                          {text, false, "not a picture"},
                          {huge, false, "too large"},
                          {broken, false, "damaged"},
                          {fs::path(dir.path()) / "missing.png", false, "cannot be read"}};
    for (const Case& k : cases) {
        view.messages.clear();
        const size_t before = page().arrayWBObjs.size();
        EXPECT_EQ(c->myWBDragImageDetect(k.path.string()), k.accepted) << k.path;
        EXPECT_EQ(page().arrayWBObjs.size(), before + (k.accepted ? 1 : 0)) << k.path;
        if (!k.accepted) {
            ASSERT_EQ(view.messages.size(), 1u) << k.path;
            EXPECT_NE(view.messages[0].find(k.message), std::string::npos) << view.messages[0];
        }
    }
    const MyWBObj& pic = *page().arrayWBObjs.front();
    EXPECT_EQ(pic.nObjType, WBImage);
    EXPECT_EQ(pic.rect_imageViewObj.size.width, 300);
    EXPECT_EQ(pic.pt_ApexRotate, (CGPoint{pic.pt_Apex1.x + 150, pic.pt_Apex2.y + 5}));
    // A folder is said to be one; a TIFF of several pages is placed at its first page, and the
    // user told so.
    const fs::path folder = fs::path(dir.path()) / "folder.png";
    fs::create_directories(folder);
    view.messages.clear();
    EXPECT_FALSE(c->myWBDragImageDetect(folder.string()));
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0], "This is a folder, not a picture file.");
    const fs::path pages = fs::path(dir.path()) / "pages.tif";
    ASSERT_EQ(std::system(("convert -size 40x30 xc:white xc:black -depth 8 '" + pages.string() + "'").c_str()), 0);
    view.messages.clear();
    const size_t before = page().arrayWBObjs.size();
    EXPECT_TRUE(c->myWBDragImageDetect(pages.string()));
    EXPECT_EQ(page().arrayWBObjs.size(), before + 1);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0], "The picture file holds several pages: only its first page is opened.");
}

// A phone's photograph, stored turned with an EXIF orientation, lands on the page upright.
TEST_F(Board, PhotographsImportUprightFromTheirExifOrientation)
{
    capture_test::TempFolder dir;
    const fs::path photo = fs::path(dir.path()) / "phone.jpg";
    QImage img(300, 200, QImage::Format_RGB32);
    img.fill(Qt::green);
    ASSERT_TRUE(img.save(QString::fromStdString(photo.string()), "JPEG", 90));
    ASSERT_EQ(std::system(("/usr/bin/exiftool -q -n -overwrite_original -Orientation=6 " + photo.string()).c_str()), 0);
    ASSERT_TRUE(c->myWBDragImageDetect(photo.string()));
    const MyWBObj& pic = *page().arrayWBObjs.back();
    EXPECT_EQ(pic.nObjType, WBImage);
    EXPECT_EQ(pic.rect_imageViewObj.size.width, 200);
    EXPECT_EQ(pic.rect_imageViewObj.size.height, 300);
}

TEST_F(Board, PictureRotationRefitsTheFrameAtTheRelease)
{
    capture_test::TempFolder dir;
    const fs::path file = fs::path(dir.path()) / "wide.png";
    QImage img(200, 100, QImage::Format_RGB32);
    img.fill(Qt::blue);
    ASSERT_TRUE(img.save(QString::fromStdString(file.string())));
    ASSERT_TRUE(c->myWBDragImageDetect(file.string()));
    MyWBObj& pic = *page().arrayWBObjs.back();
    c->setTool(Tool::Select);
    drag({0, 0}, {799, 599});
    const CGPoint handle{pic.pt_ApexRotate.x, pic.pt_ApexRotate.y + 10};
    c->mouseMoved(handle);
    ASSERT_EQ(c->nPosStatusSelectObjs(), PosRotate);
    drag(handle, {handle.x - 90, handle.y});
    EXPECT_EQ(pic.fDegrees, 90);
    // A quarter turn: the frame keeps its height and takes the turned picture's shape.
    EXPECT_NEAR(pic.rect_imageViewObj.size.width / pic.rect_imageViewObj.size.height, 0.5, 0.02);
}

TEST_F(Board, ThePagePictureShowsBackgroundAndStroke)
{
    c->setColour({1, 0, 0, 1});
    c->setShape(1);
    drag({100, 100}, {200, 200});
    const QImage& thumb = page().nsImage_Thumb;
    ASSERT_EQ(thumb.size(), view.size);
    // y up: page point (150, 150) is row 600 - 150.
    EXPECT_EQ(QColor(thumb.pixel(150, 450)), QColor(255, 0, 0));
    const QColor bg(thumb.pixel(705, 5));
    EXPECT_NEAR(bg.redF(), 0.902, 0.01);
}
