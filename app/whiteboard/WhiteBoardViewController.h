// The Whiteboard's controller without widgets: the pages (add with a background, back, next,
// open, move, delete), the tools of the bottom bar, the pointer input that draws shapes, pens
// and text, the select tool's rubber band, Tab, move, resize and rotate, the eraser, the fading
// of disappearing ink, picture import, page pictures and saving. The document lives in
// GlobalVar (it outlives the window); the window implements WhiteBoardView and forwards the
// user's actions here. Main thread only.
#pragma once

#include "core/WhiteboardRecords.h"
#include "whiteboard/PageRenderer.h"
#include "whiteboard/PageWriters.h"

#include <QSize>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace whiteboard {

// What the controller asks of the window.
class WhiteBoardView {
public:
    virtual ~WhiteBoardView() = default;
    virtual QSize canvasSize() const = 0;            // the page area, in points
    virtual void redrawPage() = 0;                    // every page layer
    virtual void reloadPageList() = 0;
    virtual void updateBar() = 0;                     // counter and enabled buttons
    virtual void showMessage(const std::string& text) = 0;
    // A text object's field: made when the text tool presses, and put on or taken off the
    // screen with its page.
    virtual void createTextField(MyWBObj& obj) = 0;
    virtual void attachObjectViews(MyWBObj& obj) = 0;
    virtual void detachObjectViews(MyWBObj& obj) = 0;
    virtual void setCursorKind(int kind) = 0;         // a CursorKind
};

enum CursorKind { ArrowCursor, CrosshairCursor, IBeamCursor, OpenHandCursor, ClosedHandCursor, EraserCursor };

// The hit status of the pointer against the selection.
enum SelectPosStatus : int64_t { PosNone = 0, PosBody = 1, PosApex = 2, PosTextField = 3, PosRotate = 4 };

enum class Tool { None, Select, Shapes, Pen, Text, Eraser };

// Disappearing ink fades over 15, 25, 50 or 100 ticks of 0.2 seconds.
constexpr int kInkTickMilliseconds = 200;
int inkTicksFor(int64_t delayIndex);

int64_t findObjType_fromShapes(int64_t shapeIndex);
int64_t findObjType_fromPen(int64_t penIndex);

class WhiteBoardViewController {
public:
    explicit WhiteBoardViewController(WhiteBoardView& view);

    // Load: the first (Pattern) page with an empty list, else the pages of the last opening.
    void viewDidLoad();

    // ---- pages ----
    void addPage_withBGColorIndex(int64_t index);
    void Button_BackPage_click();
    void Button_NextPage_click();
    void openPage(int64_t index);
    void deletePage(int64_t index);
    void movePage(int64_t index, int step); // -1 up, +1 down
    bool hasPage() const;
    std::string pageLabel() const; // "n / count" or "0 / 0"
    void generate_CurrentWBTempPage();

    // ---- tools ----
    void setTool(Tool tool);
    Tool tool() const;
    void setShape(int64_t shapeIndex);
    void setPen(int64_t penIndex);
    void setInkDelay(int64_t delayIndex);
    void setThickness(int64_t points);  // also the selected objects'
    void setColour(const drawing::RGBA& colour); // also the selected objects'
    drawing::RGBA colour() const { return colour_; }
    void Button_ClearAll_click();
    void delete_SelectObjs_withKeyDel();
    void disappearInkTick();

    // ---- pointer (canvas points, y up) ----
    void mouseMoved(platform::CGPoint p);
    void mouseDown(platform::CGPoint p);
    void mouseDragged(platform::CGPoint p);
    void mouseUp(platform::CGPoint p);
    void textEdited(MyWBObj& obj, const QString& text, const platform::CGRect& frame);
    void textEditingEnded(MyWBObj& obj);

    // ---- selection ----
    void deselectObjs_withUpdateDisplay();
    void searchObjs_InSelectRange_withUpdateDisplay(const platform::CGRect& band);
    int64_t posStatus_SelectObjs_withMouseLocation(platform::CGPoint p);
    void searchObj_withKeyTab();
    void calcOffsetApex_withSelectObjs_BasedOnPos(platform::CGPoint p);
    void calcApex_fromOffset_withSelectObjs_BasedOnPos(platform::CGPoint p);
    void updateApex_withSelectObj_BasedOnPos(platform::CGPoint p);
    void updateRotateDegrees_withSelectImageObj(platform::CGPoint p);
    int64_t nPosStatusSelectObjs() const { return posStatus_; }
    bool isRubberBandShown() const { return isMouseDown_Select_; }

    // ---- pictures and saving ----
    // Loads a picture file (checked by content, size-limited) onto the shown page; a refused
    // file is told to the user. Returns whether a picture was added.
    bool myWBDragImageDetect(const std::string& path);
    // Writes every page; marks saved only the pages written and tells the user of a failure.
    // Returns whether all pages were written.
    bool saveAllPages(const std::string& chosenPath, SaveFormat format);
    std::vector<std::filesystem::path> lastSavedFiles() const { return lastSaved_; }

    // The camera inset laid over the pictures of the page picture, while it is shown.
    std::function<QImage()> insetPicture;
    std::function<platform::CGRect()> insetFrame;
    // Called after files were written (sound, output list).
    std::function<void()> onFilesWritten;
    // The time stamp of a save ("yyyyMMdd_HHmmss"); tests fix it.
    std::function<std::string()> timeStamp;

    std::shared_ptr<MyWBPageObjs> currentPage() const;

    // ---- window notices ----
    // The end of a resize (and the window shown again): the sizes into GlobalVar, the shown
    // page's thumbnail, and a minimised window counts as shown again.
    void myWhiteboardWindow_WindowDidEndLiveResize(QSize window, QSize view);
    // The window went to another screen (its number among the screens).
    void myWhiteboardWindow_WindowDidChangeScreen(uint32_t screenId);
    void myWhiteboardWindow_WindowWillEnterFullScreen();
    void myWhiteboardWindow_WindowWillExitFullScreen();
    void notify_MyWB_WindowWillMiniaturize();
    bool isScreen_Miniaturize() const { return isScreen_Miniaturize_; }
    bool isFullScreenMode() const { return isFullScreenMode_; }
    uint32_t screenID() const { return m_ScreenID_; }

private:
    void takePageDown(MyWBPageObjs& page);
    void showCurrentPage();
    void afterPageChange();
    void fillSelectRecord(MyWBObj& o, int64_t index);
    void refreshRecordFromObject(MyWBSelectObj& r, const MyWBObj& o);
    void shapePress(platform::CGPoint p);
    void shapeDrag(platform::CGPoint p);
    void penPress(platform::CGPoint p);
    void textPress(platform::CGPoint p);
    bool isMouseLocationInTextObject(platform::CGPoint p);
    void selectHover(platform::CGPoint p);
    void selectPress(platform::CGPoint p);
    void selectDrag(platform::CGPoint p);
    void selectRelease(platform::CGPoint p);
    void refitRotatedPicture();
    void eraserHover(platform::CGPoint p);
    void eraserPress();
    void removeObjectViews(MyWBObj& o);
    void rotatePicture(MyWBObj& o);

    WhiteBoardView& view_;
    drawing::RGBA colour_{1, 0, 0, 1};
    bool isMouseDown_Shape_ = false;
    bool isMouseDown_Pen_ = false;
    bool isMouseDown_Select_ = false;
    bool isSelectObj_Move_ = false, isSelectObj_Scale_ = false, isSelectObj_Rotate_ = false;
    bool isDisappearInkObjs_UpdateDataDone_ = true;
    int64_t posStatus_ = PosNone;
    bool isScreen_Miniaturize_ = false, isFullScreenMode_ = false;
    uint32_t m_ScreenID_ = 0;
    platform::CGPoint pt_FileOpenImgRotate_mouseDown_Base_;
    std::vector<std::filesystem::path> lastSaved_;
};

} // namespace whiteboard
