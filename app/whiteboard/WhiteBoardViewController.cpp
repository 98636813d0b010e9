#include "whiteboard/WhiteBoardViewController.h"

#include "core/GlobalVar.h"
#include "core/Log.h"
#include "core/PictureReader.h"
#include "drawing/HitTests.h"
#include "platform/LocalTime.h"
#include "platform/LocalizedStrings.h"
#include "platform/StringFormat.h"

#include <QTransform>

#include <algorithm>
#include <cmath>

namespace whiteboard {

using platform::CGPoint;
using platform::CGRect;

namespace {

GlobalVar& gv() { return GlobalVar::sharedInstance(); }

// Handle squares: 7 x 7 points, their lower left corner 3 points left of and below the apex.
constexpr double kHandleSize = 7, kHandleOffset = 3;
// The rotate handle: 32 x 32 points, from 16 left of the rotate point.
constexpr double kRotateHandleSize = 32, kRotateHandleHalf = 16;
constexpr double kRotatePointLift = 5;
constexpr double kTextOuterMargin = 5;
constexpr double kMinPictureSide = 100;
// A new text field: 26 x 26 points, its middle at the press.
constexpr double kTextFieldStart = 26, kTextFieldDrop = 13;
// A picture is placed at most this share of the page on import.
constexpr double kImportShare = 0.5;

CGRect handleRect(CGPoint a) { return {{a.x - kHandleOffset, a.y - kHandleOffset}, {kHandleSize, kHandleSize}}; }
CGRect rotateRect(CGPoint r) { return {{r.x - kRotateHandleHalf, r.y}, {kRotateHandleSize, kRotateHandleSize}}; }
bool inRect(CGPoint p, const CGRect& r) { return drawing::pointInRect(p, r); }

CGPoint rotatePointOf(const MyWBObj& o)
{
    return {o.pt_Apex1.x + (o.pt_Apex4.x - o.pt_Apex1.x) * 0.5, (o.pt_Apex2.y - o.pt_Apex1.y) + o.pt_Apex1.y + kRotatePointLift};
}

void setOuterFromBox(MyWBObj& o, float minX, float minY, float maxX, float maxY)
{
    o.pt_Outer1 = {minX, minY};
    o.pt_Outer2 = {minX, maxY};
    o.pt_Outer3 = {maxX, maxY};
    o.pt_Outer4 = {maxX, minY};
}

// The four apexes of a box-shaped object at its outer corners.
void apexesAtOuter(MyWBObj& o)
{
    o.pt_Apex1 = o.pt_Outer1;
    o.pt_Apex2 = o.pt_Outer2;
    o.pt_Apex3 = o.pt_Outer3;
    o.pt_Apex4 = o.pt_Outer4;
}

// A new object of a type, in a colour and the chosen thickness.
std::shared_ptr<MyWBObj> newObject(int64_t type, const drawing::RGBA& colour)
{
    auto o = std::make_shared<MyWBObj>();
    o->nObjType = type;
    o->objColor = colour;
    o->nObjThickness = gv().nWB_BSideSelected_Thickness();
    return o;
}

// A new object put at the end of one of a page's lists as the object the mouse is making.
void startObject(std::vector<std::shared_ptr<MyWBObj>>& list, const std::shared_ptr<MyWBObj>& o)
{
    list.push_back(o);
    gv().setIndexOfWBObjProcess_beforeMouseUp(int64_t(list.size()) - 1);
    gv().setMyWBObj(o);
}

void outerFromApexes(MyWBObj& o, int count)
{
    const std::array<CGPoint*, 4> a = o.apexes();
    float minX = float(a[0]->x), maxX = minX, minY = float(a[0]->y), maxY = minY;
    for (int i = 1; i < count; ++i) {
        minX = std::min(minX, float(a[size_t(i)]->x));
        maxX = std::max(maxX, float(a[size_t(i)]->x));
        minY = std::min(minY, float(a[size_t(i)]->y));
        maxY = std::max(maxY, float(a[size_t(i)]->y));
    }
    setOuterFromBox(o, minX, minY, maxX, maxY);
}

// The object a selection record points at, or null where the record is stale.
MyWBObj* selectedObject(const MyWBPageObjs& page, const MyWBSelectObj& r)
{
    if (r.indexOfWBObjs < 0 || r.indexOfWBObjs >= int64_t(page.arrayWBObjs.size()))
        return nullptr;
    return page.arrayWBObjs[size_t(r.indexOfWBObjs)].get();
}

// Each selection record and the object of the page it points at (stale records are passed over).
template <class Each> void eachSelected(const MyWBPageObjs& page, Each each)
{
    for (auto& r : gv().arrayWBSelectObjs_ensure()->items())
        if (MyWBObj* o = selectedObject(page, *r))
            each(*r, *o);
}

// The picture whose rotation handle the pointer went down on, with its record; nothing when the
// first record of a picture's handle is stale.
template <class Act> void withRotatingPicture(const MyWBPageObjs& page, Act act)
{
    for (auto& r : gv().arrayWBSelectObjs_ensure()->items()) {
        if (r->nObjType != WBImage || !r->isPosIn_Rotate)
            continue;
        if (MyWBObj* o = selectedObject(page, *r))
            act(*r, *o);
        return;
    }
}

// Unmarks the selected objects and empties the selection.
void clearSelection(const MyWBPageObjs& page)
{
    eachSelected(page, [](MyWBSelectObj&, MyWBObj& o) { o.isObjSelected = false; });
    gv().arrayWBSelectObjs_ensure()->removeAll();
}

int apexCountOf(int64_t t)
{
    if (isWBFourCorner(t) || t == WBSmoothPen || t == WBHighlighterPen)
        return 4;
    if (isWBTriangle(t))
        return 3;
    if (isWBTwoPoint(t))
        return 2;
    return 0;
}

} // namespace

int inkTicksFor(int64_t delayIndex)
{
    switch (delayIndex) {
    case 1: return 25;
    case 2: return 50;
    case 3: return 100;
    default: return 15;
    }
}

int64_t findObjType_fromShapes(int64_t s) { return s >= 0 && s <= 9 ? s + WBRectLine : WBNoKind; }
int64_t findObjType_fromPen(int64_t p) { return p >= 0 && p <= 2 ? p : WBNoKind; }

WhiteBoardViewController::WhiteBoardViewController(WhiteBoardView& view) : view_(view)
{
    timeStamp = [] { return platform::localTimeString("%Y%m%d_%H%M%S"); };
}

std::shared_ptr<MyWBPageObjs> WhiteBoardViewController::currentPage() const
{
    auto pages = gv().arrayWBPageObjs();
    if (!pages || pages->empty() || gv().indexOfSelectedWBPage() < 0)
        return nullptr;
    return pages->at(gv().indexOfSelectedWBPage());
}

bool WhiteBoardViewController::hasPage() const { return currentPage() != nullptr; }

std::string WhiteBoardViewController::pageLabel() const
{
    auto pages = gv().arrayWBPageObjs_ensure();
    if (!hasPage())
        return "0 / 0";
    return platform::formatString("%ld / %ld", long(gv().indexOfSelectedWBPage() + 1), long(pages->count()));
}

void WhiteBoardViewController::viewDidLoad()
{
    auto pages = gv().arrayWBPageObjs_ensure();
    gv().arrayWBSelectObjs_ensure();
    gv().setNWB_BSideSelected_AddPage(White);
    if (gv().nWB_BSideSelected_Thickness() <= 0)
        gv().setNWB_BSideSelected_Thickness(6);
    if (pages->empty()) {
        addPage_withBGColorIndex(Pattern);
    } else {
        int64_t shown = std::clamp<int64_t>(gv().indexOfSelectedWBPage(), 0, int64_t(pages->count()) - 1);
        gv().setIndexOfSelectedWBPage(shown);
        gv().setCurrentWBPage(pages->at(shown));
        showCurrentPage();
        // Every page gets a picture drawn at this window's size.
        for (size_t i = 0; i < pages->count(); ++i) {
            gv().setCurrentWBPage(pages->at(int64_t(i)));
            gv().setIndexOfSelectedWBPage(int64_t(i));
            generate_CurrentWBTempPage();
        }
        gv().setIndexOfSelectedWBPage(shown);
        gv().setCurrentWBPage(pages->at(shown));
    }
    generate_CurrentWBTempPage();
    view_.updateBar();
    view_.reloadPageList();
}

// ---- pages ----

void WhiteBoardViewController::takePageDown(MyWBPageObjs& page)
{
    for (auto it = page.arrayWBObjs.rbegin(); it != page.arrayWBObjs.rend(); ++it)
        if (*it && ((*it)->nObjType == WBText || (*it)->nObjType == WBImage))
            view_.detachObjectViews(**it);
}

void WhiteBoardViewController::showCurrentPage()
{
    if (auto page = currentPage())
        for (auto& o : page->arrayWBObjs)
            if (o && (o->nObjType == WBText || o->nObjType == WBImage))
                view_.attachObjectViews(*o);
    view_.redrawPage();
}

// ---- window notices ----

void WhiteBoardViewController::myWhiteboardWindow_WindowDidEndLiveResize(QSize window, QSize view)
{
    auto& g = gv();
    platformLog("< WB_WindowDidEndLiveResize >");
    g.setFWindowWidth(window.width());
    g.setFWindowHeight(window.height());
    const std::string windowLine = "< Window WxH: " + std::to_string(window.width()) + " x " + std::to_string(window.height()) + " >";
    platformLog(windowLine);
    WriteLogFile(windowLine + "\n");
    g.setFViewWidth(view.width());
    g.setFViewHeight(view.height());
    const std::string viewLine = "< View WxH: " + std::to_string(view.width()) + " x " + std::to_string(view.height()) + " >";
    platformLog(viewLine);
    WriteLogFile(viewLine + "\n");
    // Objects keep their coordinates: only the thumbnail of the shown page is made anew.
    if (hasPage()) {
        generate_CurrentWBTempPage();
        view_.reloadPageList();
    }
    if (isScreen_Miniaturize_) {
        platformLog("< WB_WindowDidEndLiveResize, reset screen miniaturize flag to NO >");
        isScreen_Miniaturize_ = false;
    }
}

void WhiteBoardViewController::myWhiteboardWindow_WindowDidChangeScreen(uint32_t screenId)
{
    platformLog("< myWhiteboardWindow_WindowDidChangeScreen >");
    m_ScreenID_ = screenId;
    platformLog("< Screen ID: " + std::to_string(screenId) + " >");
}

void WhiteBoardViewController::myWhiteboardWindow_WindowWillEnterFullScreen()
{
    platformLog("< myWhiteboardWindow_WindowWillEnterFullScreen >");
    isFullScreenMode_ = true;
    WriteLogFile("< myWhiteboardWindow_WindowWillEnterFullScreen >\n");
}

void WhiteBoardViewController::myWhiteboardWindow_WindowWillExitFullScreen()
{
    platformLog("< myWhiteboardWindow_WindowWillExitFullScreen >");
    isFullScreenMode_ = false;
    WriteLogFile("< myWhiteboardWindow_WindowWillExitFullScreen >\n");
}

void WhiteBoardViewController::notify_MyWB_WindowWillMiniaturize()
{
    if (isScreen_Miniaturize_)
        return;
    platformLog("< set screen minaturize flag >");
    isScreen_Miniaturize_ = true;
}

void WhiteBoardViewController::generate_CurrentWBTempPage()
{
    auto page = currentPage();
    if (!page)
        return;
    const QSize size = view_.canvasSize();
    page->fWhiteboard_W = size.width();
    page->fWhiteboard_H = size.height();
    QImage inset = insetPicture ? insetPicture() : QImage();
    page->nsImage_Thumb = renderPage(*page, size, inset, insetFrame && !inset.isNull() ? insetFrame() : CGRect{});
}

void WhiteBoardViewController::addPage_withBGColorIndex(int64_t index)
{
    auto pages = gv().arrayWBPageObjs_ensure();
    if (auto shown = currentPage()) {
        deselectObjs_withUpdateDisplay();
        generate_CurrentWBTempPage();
        takePageDown(*shown);
    }
    auto page = std::make_shared<MyWBPageObjs>();
    page->nWhiteboardBGColorIndex = index;
    page->color_WhiteboardBGColor = backgroundColor(index);
    page->nWhiteboardMode = WhiteboardPaint;
    gv().setNWB_BSideSelected_WhiteboardMode(WhiteboardPaint);
    pages->append(page);
    gv().setIndexOfSelectedWBPage(int64_t(pages->count()) - 1);
    gv().setCurrentWBPage(page);
    // A new page starts with the smooth pen.
    gv().setNWB_BSideSelected_Pen(0);
    setTool(Tool::Pen);
    showCurrentPage();
    generate_CurrentWBTempPage();
    view_.updateBar();
    view_.reloadPageList();
}

void WhiteBoardViewController::openPage(int64_t index)
{
    auto pages = gv().arrayWBPageObjs_ensure();
    if (index < 0 || index >= int64_t(pages->count()))
        return;
    if (auto shown = currentPage()) {
        deselectObjs_withUpdateDisplay();
        generate_CurrentWBTempPage();
        takePageDown(*shown);
    }
    gv().setIndexOfSelectedWBPage(index);
    gv().setCurrentWBPage(pages->at(index));
    afterPageChange();
}

void WhiteBoardViewController::afterPageChange()
{
    showCurrentPage();
    view_.updateBar();
    view_.reloadPageList();
}

void WhiteBoardViewController::Button_BackPage_click()
{
    if (!hasPage())
        return;
    openPage(std::max<int64_t>(0, gv().indexOfSelectedWBPage() - 1));
}

void WhiteBoardViewController::Button_NextPage_click()
{
    if (!hasPage())
        return;
    const int64_t count = int64_t(gv().arrayWBPageObjs_ensure()->count());
    openPage(std::min(gv().indexOfSelectedWBPage() + 1, count - 1));
}

void WhiteBoardViewController::deletePage(int64_t index)
{
    auto pages = gv().arrayWBPageObjs_ensure();
    if (index < 0 || index >= int64_t(pages->count()))
        return;
    auto page = pages->at(index);
    const bool shown = page == currentPage();
    if (shown) {
        deselectObjs_withUpdateDisplay();
        takePageDown(*page);
    }
    pages->removeAt(size_t(index));
    if (pages->empty()) {
        gv().setCurrentWBPage(nullptr);
        view_.redrawPage();
        view_.updateBar();
        view_.reloadPageList();
        return;
    }
    int64_t current = gv().indexOfSelectedWBPage();
    if (shown)
        current = std::min<int64_t>(index, int64_t(pages->count()) - 1);
    else if (index < current)
        --current;
    gv().setIndexOfSelectedWBPage(current);
    gv().setCurrentWBPage(pages->at(current));
    if (shown)
        afterPageChange();
    else {
        view_.updateBar();
        view_.reloadPageList();
    }
}

void WhiteBoardViewController::movePage(int64_t index, int step)
{
    auto pages = gv().arrayWBPageObjs_ensure();
    const int64_t to = index + step;
    if (index < 0 || to < 0 || index >= int64_t(pages->count()) || to >= int64_t(pages->count()))
        return;
    auto a = pages->at(index), b = pages->at(to);
    pages->replace(size_t(index), b);
    pages->replace(size_t(to), a);
    const int64_t cur = gv().indexOfSelectedWBPage();
    if (cur == index)
        gv().setIndexOfSelectedWBPage(to);
    else if (cur == to)
        gv().setIndexOfSelectedWBPage(index);
    view_.updateBar();
    view_.reloadPageList();
}

// ---- tools ----

Tool WhiteBoardViewController::tool() const
{
    if (gv().isWB_BSideSelected_Select())
        return Tool::Select;
    if (gv().isWB_BSideSelected_Shapes())
        return Tool::Shapes;
    if (gv().isWB_BSideSelected_Pen())
        return Tool::Pen;
    if (gv().isWB_BSideSelected_Text())
        return Tool::Text;
    if (gv().isWB_BSideSelected_Eraser())
        return Tool::Eraser;
    return Tool::None;
}

void WhiteBoardViewController::setTool(Tool t)
{
    if (t != Tool::Select && gv().isWB_BSideSelected_Select())
        deselectObjs_withUpdateDisplay();
    gv().setIsWB_BSideSelected_Select(t == Tool::Select);
    gv().setIsWB_BSideSelected_Shapes(t == Tool::Shapes);
    gv().setIsWB_BSideSelected_Pen(t == Tool::Pen);
    gv().setIsWB_BSideSelected_Text(t == Tool::Text);
    gv().setIsWB_BSideSelected_Eraser(t == Tool::Eraser);
    // A tool change ends an open gesture.
    isMouseDown_Shape_ = isMouseDown_Pen_ = isMouseDown_Select_ = false;
    gv().setMyWBObj(nullptr);
    view_.setCursorKind(ArrowCursor);
}

void WhiteBoardViewController::setShape(int64_t s)
{
    gv().setNWB_BSideSelected_Shape(s);
    setTool(Tool::Shapes);
}

void WhiteBoardViewController::setPen(int64_t p)
{
    gv().setNWB_BSideSelected_Pen(p);
    setTool(Tool::Pen);
}

void WhiteBoardViewController::setInkDelay(int64_t d) { gv().setNWB_BSideSelected_DisappearInk(d); }

void WhiteBoardViewController::setThickness(int64_t points)
{
    gv().setNWB_BSideSelected_Thickness(points);
    auto page = currentPage();
    if (!page)
        return;
    bool changed = false;
    for (auto& o : page->arrayWBObjs)
        if (o && o->isObjSelected && o->nObjType != WBText && o->nObjType != WBImage) {
            o->nObjThickness = points;
            changed = true;
        }
    if (changed) {
        view_.redrawPage();
        generate_CurrentWBTempPage();
        view_.reloadPageList();
    }
}

void WhiteBoardViewController::setColour(const drawing::RGBA& c)
{
    colour_ = c;
    auto page = currentPage();
    if (!page)
        return;
    bool changed = false;
    for (auto& o : page->arrayWBObjs) {
        if (!o || !o->isObjSelected || o->nObjType == WBImage)
            continue;
        if (o->nObjType == WBText) {
            o->textColor = c;
            view_.attachObjectViews(*o); // the field shows the new colour
        } else {
            const double alpha = o->nObjType == WBHighlighterPen ? o->objColor.alpha : c.alpha;
            o->objColor = {c.red, c.green, c.blue, alpha};
        }
        changed = true;
    }
    if (changed) {
        view_.redrawPage();
        generate_CurrentWBTempPage();
        view_.reloadPageList();
    }
}

void WhiteBoardViewController::removeObjectViews(MyWBObj& o)
{
    if (o.nObjType == WBText || o.nObjType == WBImage)
        view_.detachObjectViews(o);
}

void WhiteBoardViewController::Button_ClearAll_click()
{
    auto page = currentPage();
    if (!page)
        return;
    for (auto& o : page->arrayWBObjs)
        if (o)
            removeObjectViews(*o);
    page->arrayWBObjs.clear();
    page->arrayDisappearInkObjs.clear();
    gv().arrayWBSelectObjs_ensure()->removeAll();
    gv().setMyWBObj(nullptr);
    isMouseDown_Shape_ = isMouseDown_Pen_ = false;
    view_.redrawPage();
    generate_CurrentWBTempPage();
    view_.reloadPageList();
}

void WhiteBoardViewController::delete_SelectObjs_withKeyDel()
{
    auto page = currentPage();
    auto sel = gv().arrayWBSelectObjs_ensure();
    if (!page || sel->empty())
        return;
    std::vector<int64_t> indices;
    for (auto& r : sel->items())
        indices.push_back(r->indexOfWBObjs);
    std::sort(indices.rbegin(), indices.rend());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    for (int64_t i : indices) {
        if (i < 0 || i >= int64_t(page->arrayWBObjs.size()))
            continue;
        removeObjectViews(*page->arrayWBObjs[size_t(i)]);
        page->arrayWBObjs.erase(page->arrayWBObjs.begin() + i);
    }
    sel->removeAll();
    view_.redrawPage();
    generate_CurrentWBTempPage();
    view_.reloadPageList();
}

void WhiteBoardViewController::disappearInkTick()
{
    auto page = currentPage();
    if (!page || page->arrayDisappearInkObjs.empty() || !isDisappearInkObjs_UpdateDataDone_)
        return;
    auto& ink = page->arrayDisappearInkObjs;
    for (auto& o : ink)
        o->fDisappearInk_AlphaValue -= o->fDisappearInk_AlphaInterval;
    ink.erase(std::remove_if(ink.begin(), ink.end(), [](const auto& o) { return o->fDisappearInk_AlphaValue <= 0; }),
              ink.end());
    view_.redrawPage();
}

// ---- pointer input ----

void WhiteBoardViewController::mouseMoved(CGPoint p)
{
    switch (tool()) {
    case Tool::Select: selectHover(p); break;
    case Tool::Shapes:
    case Tool::Pen: view_.setCursorKind(CrosshairCursor); break;
    case Tool::Text: view_.setCursorKind(IBeamCursor); break;
    case Tool::Eraser: eraserHover(p); break;
    case Tool::None: view_.setCursorKind(ArrowCursor); break;
    }
}

void WhiteBoardViewController::mouseDown(CGPoint p)
{
    if (!hasPage())
        return;
    switch (tool()) {
    case Tool::Select: selectPress(p); break;
    case Tool::Shapes: shapePress(p); break;
    case Tool::Pen: penPress(p); break;
    case Tool::Text: textPress(p); break;
    case Tool::Eraser: eraserPress(); break;
    case Tool::None: break;
    }
}

void WhiteBoardViewController::mouseDragged(CGPoint p)
{
    auto obj = gv().myWBObj();
    switch (tool()) {
    case Tool::Select: selectDrag(p); break;
    case Tool::Shapes:
        if (isMouseDown_Shape_)
            shapeDrag(p);
        break;
    case Tool::Pen:
        if (isMouseDown_Pen_ && obj) {
            obj->arrayPenObjs.push_back({int32_t(p.x), int32_t(p.y)});
            if (obj->arrayPenObjs.size() > 3)
                view_.redrawPage();
        }
        break;
    default: break;
    }
}

void WhiteBoardViewController::mouseUp(CGPoint p)
{
    auto obj = gv().myWBObj();
    if (tool() == Tool::Select) {
        selectRelease(p);
        return;
    }
    if (tool() == Tool::Shapes && isMouseDown_Shape_) {
        isMouseDown_Shape_ = false;
        if (obj)
            obj->pt_mouseUp = p;
        view_.redrawPage();
        generate_CurrentWBTempPage();
        view_.reloadPageList();
        return;
    }
    if (tool() == Tool::Pen && isMouseDown_Pen_ && obj) {
        isMouseDown_Pen_ = false;
        obj->arrayPenObjs.push_back({int32_t(p.x), int32_t(p.y)});
        float minX = 4294967296.0f, minY = 4294967296.0f, maxX = 0, maxY = 0;
        for (const auto& q : obj->arrayPenObjs) {
            minX = std::min(minX, float(q.x));
            minY = std::min(minY, float(q.y));
            maxX = std::max(maxX, float(q.x));
            maxY = std::max(maxY, float(q.y));
        }
        setOuterFromBox(*obj, minX, minY, maxX, maxY);
        apexesAtOuter(*obj);
        if (obj->arrayPenObjs.size() > 3) {
            if (obj->nObjType == WBDisappearInk)
                isDisappearInkObjs_UpdateDataDone_ = true;
            view_.redrawPage();
        }
        generate_CurrentWBTempPage();
        view_.reloadPageList();
    }
}

void WhiteBoardViewController::shapePress(CGPoint p)
{
    if (isMouseDown_Shape_)
        return;
    isMouseDown_Shape_ = true;
    auto o = newObject(findObjType_fromShapes(gv().nWB_BSideSelected_Shape()), colour_);
    o->pt_mouseDown = p;
    startObject(currentPage()->arrayWBObjs, o);
}

void WhiteBoardViewController::shapeDrag(CGPoint p)
{
    auto o = gv().myWBObj();
    if (!o)
        return;
    o->pt_mouseUp = p;
    const float minX = float(std::min(o->pt_mouseDown.x, p.x)), maxX = float(std::max(o->pt_mouseDown.x, p.x));
    const float minY = float(std::min(o->pt_mouseDown.y, p.y)), maxY = float(std::max(o->pt_mouseDown.y, p.y));
    setOuterFromBox(*o, minX, minY, maxX, maxY);
    if (isWBFourCorner(o->nObjType)) {
        apexesAtOuter(*o);
    } else if (isWBTriangle(o->nObjType)) {
        o->pt_Apex1 = {minX, minY};
        o->pt_Apex2 = {double(minX + (maxX - minX) * 0.5f), maxY};
        o->pt_Apex3 = {maxX, minY};
    } else if (isWBTwoPoint(o->nObjType)) {
        o->pt_Apex1 = o->pt_mouseDown;
        o->pt_Apex2 = o->pt_mouseUp;
    }
    view_.redrawPage();
}

void WhiteBoardViewController::penPress(CGPoint p)
{
    if (isMouseDown_Pen_)
        return;
    isMouseDown_Pen_ = true;
    auto o = newObject(findObjType_fromPen(gv().nWB_BSideSelected_Pen()), colour_);
    const bool regular = o->nObjType == WBSmoothPen || o->nObjType == WBHighlighterPen;
    // The highlighter shows what lies beneath it.
    if (o->nObjType == WBHighlighterPen)
        o->objColor.alpha = 0.5;
    o->arrayPenObjs.push_back({int32_t(p.x), int32_t(p.y)});
    auto page = currentPage();
    if (regular) {
        startObject(page->arrayWBObjs, o);
    } else {
        o->nObjType = WBDisappearInk;
        isDisappearInkObjs_UpdateDataDone_ = false;
        o->fDisappearInk_AlphaValue = float(colour_.alpha);
        o->fDisappearInk_AlphaInterval = float(double(o->fDisappearInk_AlphaValue) /
                                               inkTicksFor(gv().nWB_BSideSelected_DisappearInk()));
        startObject(page->arrayDisappearInkObjs, o);
    }
}

bool WhiteBoardViewController::isMouseLocationInTextObject(CGPoint p)
{
    auto page = currentPage();
    if (!page)
        return false;
    for (auto& o : page->arrayWBObjs)
        if (o && o->nObjType == WBText) {
            refreshObjectGeometry(*o);
            return drawing::pathContains(o->mutablePathRef_BoundingBox, p);
        }
    return false;
}

void WhiteBoardViewController::textPress(CGPoint p)
{
    if (isMouseLocationInTextObject(p))
        return;
    auto o = newObject(WBText, { 0, 0, 0, 1 });
    o->textColor = colour_;
    o->rect_textFieldObj = {{p.x, p.y - kTextFieldDrop}, {kTextFieldStart, kTextFieldStart}};
    const CGRect& f = o->rect_textFieldObj;
    setOuterFromBox(*o, float(f.origin.x - kTextOuterMargin), float(f.origin.y - kTextOuterMargin),
                    float(f.origin.x + f.size.width + kTextOuterMargin), float(f.origin.y + f.size.height + kTextOuterMargin));
    startObject(currentPage()->arrayWBObjs, o);
    view_.createTextField(*o);
}

void WhiteBoardViewController::textEdited(MyWBObj& o, const QString& text, const CGRect& frame)
{
    o.text = text;
    o.rect_textFieldObj = frame;
    setOuterFromBox(o, float(frame.origin.x - kTextOuterMargin), float(frame.origin.y - kTextOuterMargin),
                    float(frame.origin.x + frame.size.width + kTextOuterMargin),
                    float(frame.origin.y + frame.size.height + kTextOuterMargin));
    view_.redrawPage();
}

void WhiteBoardViewController::textEditingEnded(MyWBObj& o)
{
    auto page = currentPage();
    if (page && o.text.trimmed().isEmpty()) {
        // An empty field leaves the page.
        auto& list = page->arrayWBObjs;
        auto it = std::find_if(list.begin(), list.end(), [&](const auto& x) { return x.get() == &o; });
        if (it != list.end()) {
            view_.detachObjectViews(o);
            list.erase(it);
        }
    }
    view_.redrawPage();
    generate_CurrentWBTempPage();
    view_.reloadPageList();
}

// ---- selection ----

void WhiteBoardViewController::refreshRecordFromObject(MyWBSelectObj& r, const MyWBObj& o)
{
    r.nObjType = o.nObjType;
    r.pt_Outer1 = o.pt_Outer1;
    r.pt_Outer2 = o.pt_Outer2;
    r.pt_Outer3 = o.pt_Outer3;
    r.pt_Outer4 = o.pt_Outer4;
    float minX = float(o.pt_Outer1.x), maxX = minX, minY = float(o.pt_Outer1.y), maxY = minY;
    for (const CGPoint* c : {&o.pt_Outer2, &o.pt_Outer3, &o.pt_Outer4}) {
        minX = std::min(minX, float(c->x));
        maxX = std::max(maxX, float(c->x));
        minY = std::min(minY, float(c->y));
        maxY = std::max(maxY, float(c->y));
    }
    r.rectObjOuter = {{minX, minY}, {maxX - minX, maxY - minY}};
    if (o.nObjType == WBText)
        r.rectTextField = o.rect_textFieldObj;
    const int n = isWBPen(o.nObjType) ? 0 : apexCountOf(o.nObjType);
    const CGPoint* src[] = {&o.pt_Apex1, &o.pt_Apex2, &o.pt_Apex3, &o.pt_Apex4};
    CGPoint* dst[] = {&r.pt_Apex1, &r.pt_Apex2, &r.pt_Apex3, &r.pt_Apex4};
    CGRect* rects[] = {&r.rect_Apex1, &r.rect_Apex2, &r.rect_Apex3, &r.rect_Apex4};
    for (int i = 0; i < n; ++i) {
        *dst[i] = *src[i];
        *rects[i] = handleRect(*src[i]);
    }
    if (o.nObjType == WBImage) {
        r.pt_ApexRotate = o.pt_ApexRotate;
        r.rect_ApexRotate = rotateRect(o.pt_ApexRotate);
    }
}

void WhiteBoardViewController::fillSelectRecord(MyWBObj& o, int64_t index)
{
    o.isObjSelected = true;
    auto r = std::make_shared<MyWBSelectObj>();
    r->indexOfWBObjs = index;
    refreshRecordFromObject(*r, o);
    gv().arrayWBSelectObjs_ensure()->append(r);
}

void WhiteBoardViewController::deselectObjs_withUpdateDisplay()
{
    auto page = currentPage();
    if (!page)
        return;
    clearSelection(*page);
    view_.redrawPage();
}

void WhiteBoardViewController::searchObjs_InSelectRange_withUpdateDisplay(const CGRect& band)
{
    auto page = currentPage();
    if (!page)
        return;
    clearSelection(*page);
    for (size_t i = 0; i < page->arrayWBObjs.size(); ++i) {
        MyWBObj& o = *page->arrayWBObjs[i];
        if (o.nObjType == WBDisappearInk || o.nObjType == 3)
            continue;
        if (inRect(o.pt_Outer1, band) && inRect(o.pt_Outer2, band) && inRect(o.pt_Outer3, band) &&
            inRect(o.pt_Outer4, band))
            fillSelectRecord(o, int64_t(i));
    }
    view_.redrawPage();
}

int64_t WhiteBoardViewController::posStatus_SelectObjs_withMouseLocation(CGPoint p)
{
    auto sel = gv().arrayWBSelectObjs_ensure();
    if (sel->empty())
        return PosNone;
    bool body = false, text = false, apex = false, rotate = false;
    for (auto& r : sel->items()) {
        r->isPosIn_Obj = inRect(p, r->rectObjOuter);
        const int n = isWBPen(r->nObjType) || r->nObjType == WBText ? 0 : apexCountOf(r->nObjType);
        bool* hits[] = {&r->isPosIn_Apex1, &r->isPosIn_Apex2, &r->isPosIn_Apex3, &r->isPosIn_Apex4};
        const CGRect* rects[] = {&r->rect_Apex1, &r->rect_Apex2, &r->rect_Apex3, &r->rect_Apex4};
        for (int i = 0; i < 4; ++i)
            *hits[i] = i < n && inRect(p, *rects[i]);
        r->isPosIn_Rotate = r->nObjType == WBImage && inRect(p, r->rect_ApexRotate);
        r->isPosIn_TextField = r->nObjType == WBText && inRect(p, r->rectTextField);
        body = body || (r->isPosIn_Obj && !r->isPosIn_TextField);
        text = text || (r->isPosIn_Obj && r->isPosIn_TextField);
        apex = apex || r->isPosIn_Apex1 || r->isPosIn_Apex2 || r->isPosIn_Apex3 || r->isPosIn_Apex4;
        rotate = rotate || r->isPosIn_Rotate;
    }
    return rotate ? PosRotate : apex ? PosApex : text ? PosTextField : body ? PosBody : PosNone;
}

void WhiteBoardViewController::searchObj_withKeyTab()
{
    auto page = currentPage();
    if (!page || !gv().isWB_BSideSelected_Select())
        return;
    if (page->arrayWBObjs.empty()) {
        platformLog("< No object. >");
        return;
    }
    int64_t last = -1;
    for (auto& r : gv().arrayWBSelectObjs_ensure()->items())
        last = std::max(last, r->indexOfWBObjs);
    clearSelection(*page);
    int64_t start = last + 1;
    if (start >= int64_t(page->arrayWBObjs.size()))
        start = 0;
    fillSelectRecord(*page->arrayWBObjs[size_t(start)], start);
    view_.redrawPage();
}

void WhiteBoardViewController::calcOffsetApex_withSelectObjs_BasedOnPos(CGPoint p)
{
    auto page = currentPage();
    if (!page)
        return;
    eachSelected(*page, [&](MyWBSelectObj&, MyWBObj& o) {
        const bool text = o.nObjType == WBText;
        const CGPoint* pts[] = {text ? &o.pt_Outer1 : &o.pt_Apex1, text ? &o.pt_Outer2 : &o.pt_Apex2,
                                text ? &o.pt_Outer3 : &o.pt_Apex3, text ? &o.pt_Outer4 : &o.pt_Apex4};
        int32_t* offs[][2] = {{&o.nOffset_Apex1_x, &o.nOffset_Apex1_y}, {&o.nOffset_Apex2_x, &o.nOffset_Apex2_y},
                              {&o.nOffset_Apex3_x, &o.nOffset_Apex3_y}, {&o.nOffset_Apex4_x, &o.nOffset_Apex4_y}};
        const int n = text ? 4 : apexCountOf(o.nObjType);
        for (int i = 0; i < n; ++i) {
            *offs[i][0] = int32_t(p.x - pts[i]->x);
            *offs[i][1] = int32_t(p.y - pts[i]->y);
        }
    });
}

void WhiteBoardViewController::calcApex_fromOffset_withSelectObjs_BasedOnPos(CGPoint p)
{
    auto page = currentPage();
    if (!page)
        return;
    eachSelected(*page, [&](MyWBSelectObj& r, MyWBObj& o) {
        const CGPoint P[] = {{p.x - o.nOffset_Apex1_x, p.y - o.nOffset_Apex1_y},
                             {p.x - o.nOffset_Apex2_x, p.y - o.nOffset_Apex2_y},
                             {p.x - o.nOffset_Apex3_x, p.y - o.nOffset_Apex3_y},
                             {p.x - o.nOffset_Apex4_x, p.y - o.nOffset_Apex4_y}};
        const int64_t t = o.nObjType;
        if (t == WBSmoothPen || t == WBHighlighterPen) {
            const CGPoint old1 = o.pt_Apex1;
            const int32_t dx = int32_t(p.x) - (o.nOffset_Apex1_x + int32_t(old1.x));
            const int32_t dy = int32_t(p.y) - (o.nOffset_Apex1_y + int32_t(old1.y));
            o.pt_Apex1 = o.pt_Outer1 = P[0];
            o.pt_Apex2 = o.pt_Outer2 = P[1];
            o.pt_Apex3 = o.pt_Outer3 = P[2];
            o.pt_Apex4 = o.pt_Outer4 = P[3];
            for (auto& q : o.arrayPenObjs) {
                q.x += dx;
                q.y += dy;
            }
        } else if (isWBFourCorner(t)) {
            o.pt_Apex1 = o.pt_Outer1 = P[0];
            o.pt_Apex2 = o.pt_Outer2 = P[1];
            o.pt_Apex3 = o.pt_Outer3 = P[2];
            o.pt_Apex4 = o.pt_Outer4 = P[3];
            if (t == WBImage) {
                o.pt_ApexRotate = rotatePointOf(o);
                o.rect_imageViewObj = {o.pt_Outer1, {o.pt_Outer3.x - o.pt_Outer1.x, o.pt_Outer3.y - o.pt_Outer1.y}};
            }
        } else if (isWBTriangle(t) || isWBTwoPoint(t)) {
            const int n = apexCountOf(t);
            CGPoint* a[] = {&o.pt_Apex1, &o.pt_Apex2, &o.pt_Apex3};
            for (int i = 0; i < n; ++i)
                *a[i] = P[i];
            outerFromApexes(o, n);
        } else if (t == WBText) {
            o.pt_Outer1 = P[0];
            o.pt_Outer2 = P[1];
            o.pt_Outer3 = P[2];
            o.pt_Outer4 = P[3];
            o.rect_textFieldObj.origin = {o.pt_Outer1.x + kTextOuterMargin, o.pt_Outer1.y + kTextOuterMargin};
            view_.attachObjectViews(o);
        } else {
            return;
        }
        refreshRecordFromObject(r, o);
    });
}

void WhiteBoardViewController::updateApex_withSelectObj_BasedOnPos(CGPoint P)
{
    auto page = currentPage();
    auto sel = gv().arrayWBSelectObjs_ensure();
    if (!page || sel->empty())
        return;
    std::shared_ptr<MyWBSelectObj> r;
    for (auto& x : sel->items())
        if (x->isPosIn_Apex1 || x->isPosIn_Apex2 || x->isPosIn_Apex3 || x->isPosIn_Apex4) {
            r = x;
            break;
        }
    MyWBObj* found = r ? selectedObject(*page, *r) : nullptr;
    if (!found)
        return;
    MyWBObj& o = *found;
    const int64_t t = o.nObjType;
    if (isWBFourCorner(t)) {
        const bool pic = t == WBImage;
        const bool hit[] = {r->isPosIn_Apex1, r->isPosIn_Apex2, r->isPosIn_Apex3, r->isPosIn_Apex4};
        for (int k = 0; k < 4; ++k) {
            if (!hit[k])
                continue;
            CGPoint &a1 = o.pt_Apex1, &a2 = o.pt_Apex2, &a3 = o.pt_Apex3, &a4 = o.pt_Apex4;
            bool ok = true;
            switch (k) {
            case 0:
                ok = !pic || (a3.x - P.x >= kMinPictureSide && a3.y - P.y >= kMinPictureSide);
                if (ok) {
                    a1 = P;
                    a2 = {P.x, a3.y};
                    a4 = {a3.x, P.y};
                }
                break;
            case 1:
                ok = !pic || (a4.x - P.x >= kMinPictureSide && P.y - a4.y >= kMinPictureSide);
                if (ok) {
                    a1 = {P.x, a1.y};
                    a2 = P;
                    a3 = {a3.x, P.y};
                }
                break;
            case 2:
                ok = !pic || (P.x - a1.x >= kMinPictureSide && P.y - a1.y >= kMinPictureSide);
                if (ok) {
                    a2 = {a2.x, P.y};
                    a3 = P;
                    a4 = {P.x, a4.y};
                }
                break;
            default:
                ok = !pic || (P.x - a2.x >= kMinPictureSide && a2.y - P.y >= kMinPictureSide);
                if (ok) {
                    a1 = {a1.x, P.y};
                    a3 = {P.x, a3.y};
                    a4 = P;
                }
            }
            if (ok && pic)
                o.pt_ApexRotate = rotatePointOf(o);
        }
        o.pt_Outer1 = o.pt_Apex1;
        o.pt_Outer2 = o.pt_Apex2;
        o.pt_Outer3 = o.pt_Apex3;
        o.pt_Outer4 = o.pt_Apex4;
        if (pic)
            o.rect_imageViewObj = {o.pt_Outer1, {o.pt_Outer3.x - o.pt_Outer1.x, o.pt_Outer3.y - o.pt_Outer1.y}};
    } else if (isWBTriangle(t) || isWBTwoPoint(t)) {
        const int n = apexCountOf(t);
        const bool hit[] = {r->isPosIn_Apex1, r->isPosIn_Apex2, r->isPosIn_Apex3};
        CGPoint* a[] = {&o.pt_Apex1, &o.pt_Apex2, &o.pt_Apex3};
        for (int i = 0; i < n; ++i)
            if (hit[i])
                *a[i] = P;
        outerFromApexes(o, n);
    } else {
        return;
    }
    refreshRecordFromObject(*r, o);
    // A resize may turn a shape inside out: the record keeps the signed box then.
    r->rectObjOuter = {o.pt_Outer1, {o.pt_Outer3.x - o.pt_Outer1.x, o.pt_Outer3.y - o.pt_Outer1.y}};
}

void WhiteBoardViewController::rotatePicture(MyWBObj& o)
{
    // The file is read again at every step; a file gone since keeps the picture as shown.
    core::PictureRead read = core::readPictureFile(o.stringOfFile);
    const QImage source = read ? read.image : o.nsImage_File;
    if (source.isNull())
        return;
    // Counter-clockwise in the page's y-up space is clockwise in Qt's rows.
    o.nsImage_Rotated = source.transformed(QTransform().rotate(-o.fDegrees), Qt::SmoothTransformation);
}

void WhiteBoardViewController::updateRotateDegrees_withSelectImageObj(CGPoint p)
{
    auto page = currentPage();
    if (!page)
        return;
    withRotatingPicture(*page, [&](MyWBSelectObj&, MyWBObj& o) {
        double deg = double(int64_t(pt_FileOpenImgRotate_mouseDown_Base_.x) - int64_t(p.x));
        if (deg > 360)
            deg -= 360;
        else if (deg < 0)
            deg += 360;
        o.fDegrees = deg;
        rotatePicture(o);
    });
}

void WhiteBoardViewController::refitRotatedPicture()
{
    auto page = currentPage();
    if (!page)
        return;
    withRotatingPicture(*page, [&](MyWBSelectObj& r, MyWBObj& o) {
        const QImage& shown = o.nsImage_Rotated.isNull() ? o.nsImage_File : o.nsImage_Rotated;
        const int iw = shown.width(), ih = shown.height();
        if (iw < 1 || ih < 1)
            return;
        const CGRect R = o.rect_imageViewObj;
        const int x = int(R.origin.x), y = int(R.origin.y), w = int(R.size.width), h = int(R.size.height);
        CGRect f;
        if (float(ih) / float(iw) > float(R.size.height) / float(R.size.width)) {
            const int W = h * iw / ih;
            f = {{double(x + (w - W) / 2), double(y)}, {double(W), double(h)}};
        } else {
            const int H = w * ih / iw;
            f = {{double(x), double(y + (h - H) / 2)}, {double(w), double(H)}};
        }
        o.rect_imageViewObj = f;
        o.pt_Apex1 = o.pt_Outer1 = f.origin;
        o.pt_Apex2 = o.pt_Outer2 = {f.origin.x, f.origin.y + f.size.height};
        o.pt_Apex3 = o.pt_Outer3 = {f.origin.x + f.size.width, f.origin.y + f.size.height};
        o.pt_Apex4 = o.pt_Outer4 = {f.origin.x + f.size.width, f.origin.y};
        o.pt_ApexRotate = {double(int(f.origin.x) + int(f.size.width) / 2), f.origin.y + f.size.height + kRotatePointLift};
        refreshRecordFromObject(r, o);
    });
}

void WhiteBoardViewController::selectHover(CGPoint p)
{
    if (gv().arrayWBSelectObjs_ensure()->empty()) {
        posStatus_ = PosNone;
        view_.setCursorKind(CrosshairCursor);
        return;
    }
    posStatus_ = posStatus_SelectObjs_withMouseLocation(p);
    static constexpr std::array<int, 5> kCursors = {ArrowCursor, OpenHandCursor, CrosshairCursor, IBeamCursor,
                                                    OpenHandCursor};
    view_.setCursorKind(kCursors[size_t(posStatus_)]);
}

void WhiteBoardViewController::selectPress(CGPoint p)
{
    if (isMouseDown_Select_)
        return;
    switch (posStatus_) {
    case PosBody:
        if (!isSelectObj_Move_) {
            isSelectObj_Move_ = true;
            calcOffsetApex_withSelectObjs_BasedOnPos(p);
            view_.setCursorKind(ClosedHandCursor);
        }
        break;
    case PosApex: isSelectObj_Scale_ = true; break;
    case PosRotate:
        isSelectObj_Rotate_ = true;
        view_.setCursorKind(ClosedHandCursor);
        pt_FileOpenImgRotate_mouseDown_Base_ = p;
        break;
    default:
        deselectObjs_withUpdateDisplay();
        isMouseDown_Select_ = true;
        gv().setPtWBSelect_mouseDown(p);
        gv().setPtWBSelect_mouseUp(p);
        view_.redrawPage();
    }
}

void WhiteBoardViewController::selectDrag(CGPoint p)
{
    switch (posStatus_) {
    case PosBody:
        if (isSelectObj_Move_) {
            calcApex_fromOffset_withSelectObjs_BasedOnPos(p);
            view_.redrawPage();
        }
        break;
    case PosApex: {
        const QSize s = view_.canvasSize();
        if (isSelectObj_Scale_ && p.x >= 0 && p.y >= 0 && p.x < s.width() && p.y < s.height()) {
            updateApex_withSelectObj_BasedOnPos(p);
            view_.redrawPage();
        }
        break;
    }
    case PosRotate:
        if (isSelectObj_Rotate_) {
            updateRotateDegrees_withSelectImageObj(p);
            view_.redrawPage();
        }
        break;
    default:
        if (isMouseDown_Select_) {
            gv().setPtWBSelect_mouseUp(p);
            view_.redrawPage();
        }
    }
}

void WhiteBoardViewController::selectRelease(CGPoint)
{
    if (posStatus_ == PosBody) {
        if (isSelectObj_Move_) {
            isSelectObj_Move_ = false;
            view_.setCursorKind(OpenHandCursor);
        }
    } else if (posStatus_ == PosApex) {
        isSelectObj_Scale_ = false;
    } else if (posStatus_ == PosRotate) {
        isSelectObj_Rotate_ = false;
        refitRotatedPicture();
        view_.redrawPage();
    } else if (isMouseDown_Select_) {
        view_.setCursorKind(CrosshairCursor);
        isMouseDown_Select_ = false;
        const CGPoint D = gv().ptWBSelect_mouseDown(), U = gv().ptWBSelect_mouseUp();
        const float dx = float(D.x), dy = float(D.y), ux = float(U.x), uy = float(U.y);
        const float minX = std::min(dx, ux), minY = std::min(dy, uy);
        const CGRect band{{minX, minY}, {std::max(dx, ux) - minX, std::max(dy, uy) - minY}};
        gv().setRectWBSelectRange(band);
        gv().setPtWBSelect_mouseDown({});
        gv().setPtWBSelect_mouseUp({});
        deselectObjs_withUpdateDisplay();
        searchObjs_InSelectRange_withUpdateDisplay(band);
    }
    generate_CurrentWBTempPage();
    view_.reloadPageList();
}

// ---- eraser ----

void WhiteBoardViewController::eraserHover(CGPoint p)
{
    auto page = currentPage();
    if (!page) {
        view_.setCursorKind(ArrowCursor);
        return;
    }
    bool any = false;
    for (auto* list : {&page->arrayWBObjs, &page->arrayDisappearInkObjs})
        for (auto& o : *list) {
            o->isDrawBoundingBox_Eraser =
                !o->mutablePathRef_mouseMoveDetect4Eraser.isEmpty() && drawing::pathContains(o->mutablePathRef_mouseMoveDetect4Eraser, p);
            o->isDrawBoundingBox = o->isDrawBoundingBox_Eraser;
            any = any || o->isDrawBoundingBox_Eraser;
        }
    view_.setCursorKind(any ? EraserCursor : ArrowCursor);
    view_.redrawPage();
}

void WhiteBoardViewController::eraserPress()
{
    auto page = currentPage();
    if (!page)
        return;
    bool removed = false;
    for (auto* list : {&page->arrayWBObjs, &page->arrayDisappearInkObjs})
        for (size_t i = list->size(); i-- > 0;) {
            MyWBObj& o = *(*list)[i];
            if (!o.isDrawBoundingBox_Eraser)
                continue;
            removeObjectViews(o);
            list->erase(list->begin() + std::ptrdiff_t(i));
            removed = true;
        }
    if (removed) {
        gv().arrayWBSelectObjs_ensure()->removeAll();
        view_.redrawPage();
        generate_CurrentWBTempPage();
        view_.reloadPageList();
    }
}

// ---- pictures ----

bool WhiteBoardViewController::myWBDragImageDetect(const std::string& path)
{
    platformLog("< Receive drag file: " + path + " >");
    auto page = currentPage();
    if (!page)
        return false;
    core::PictureRead read = core::readPictureFile(path);
    if (!read) {
        view_.showMessage(read.error);
        return false;
    }
    auto o = std::make_shared<MyWBObj>();
    o->nObjType = WBImage;
    o->stringOfFile = path;
    o->nsImage_File = read.image;
    // Placed in the middle of the page, at most half its size, keeping the picture's shape.
    const QSize page_ = view_.canvasSize();
    const double maxW = std::max(1.0, page_.width() * kImportShare), maxH = std::max(1.0, page_.height() * kImportShare);
    const double scale = std::min({1.0, maxW / read.image.width(), maxH / read.image.height()});
    const double w = std::floor(read.image.width() * scale), h = std::floor(read.image.height() * scale);
    const CGRect f{{std::floor((page_.width() - w) / 2), std::floor((page_.height() - h) / 2)}, {w, h}};
    o->rect_imageViewObj = f;
    o->pt_Apex1 = o->pt_Outer1 = f.origin;
    o->pt_Apex2 = o->pt_Outer2 = {f.origin.x, f.origin.y + h};
    o->pt_Apex3 = o->pt_Outer3 = {f.origin.x + w, f.origin.y + h};
    o->pt_Apex4 = o->pt_Outer4 = {f.origin.x + w, f.origin.y};
    o->pt_ApexRotate = rotatePointOf(*o);
    page->arrayWBObjs.push_back(o);
    view_.attachObjectViews(*o);
    view_.redrawPage();
    generate_CurrentWBTempPage();
    view_.reloadPageList();
    if (!read.note.empty())
        view_.showMessage(read.note);
    return true;
}

// ---- saving ----

bool WhiteBoardViewController::saveAllPages(const std::string& chosenPath, SaveFormat format)
{
    auto pages = gv().arrayWBPageObjs_ensure();
    lastSaved_.clear();
    if (pages->empty())
        return false;
    generate_CurrentWBTempPage();
    std::vector<QImage> pictures;
    const auto list = pages->items();
    for (auto& p : list)
        pictures.push_back(p->nsImage_Thumb);
    PageWriteResult r = format == SaveFormat::JPG
        ? writeJpegPages(pictures, jpegPrefix(chosenPath), timeStamp(),
                         jpegQuality(gv().strSettings_Snapshot_Quality_Current()))
        : writePdfPages(pictures, chosenPath);
    // Only a page whose file is whole counts as saved, so the quit offer still asks for the others.
    for (size_t i = 0; i < list.size(); ++i)
        if (i < r.written.size() && r.written[i])
            list[i]->isSaved = true;
    lastSaved_ = r.files;
    if (!r.error.empty()) {
        platformLog("< " + r.error + " >");
        view_.showMessage(r.error);
    }
    if (!r.files.empty() && onFilesWritten)
        onFilesWritten();
    return r.error.empty();
}

} // namespace whiteboard
