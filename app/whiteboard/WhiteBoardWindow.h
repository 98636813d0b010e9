// The Whiteboard window: the mode bar at the top, the page (every layer painted from the shown
// page, text objects as editable fields over it, pictures dropped on it), the page list on the
// left, the output-file list on the right, the bottom tool bar with its pop-up panels, and the
// colour and font dialogs. The widgets only show state and forward the user's actions to the
// controller.
#pragma once

#include "drawing/TextField.h"
#include "whiteboard/ScreenRecorder.h"
#include "whiteboard/WhiteBoardViewController.h"

#include <QPointer>

#include <filesystem>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

class KlemAnswerButton;
class QColorDialog;
class QLabel;
class QLineEdit;
class QListWidget;
class QSlider;
class QComboBox;
class QScrollArea;
class QTimer;

namespace visualizer {
class CaptureSound;
class OutputPanelController;
class OutputPanelView;
} // namespace visualizer

namespace preview {
class CaptureSource;
}

namespace whiteboard {

class WhiteBoardCanvas;
class ScreenRecorder;
class ScreenCastPortal;

class WhiteBoardWindow : public QWidget, public WhiteBoardView {
    Q_OBJECT
public:
    explicit WhiteBoardWindow(QWidget* parent = nullptr);
    ~WhiteBoardWindow() override;

    WhiteBoardViewController& controller() { return *controller_; }
    QWidget* outlet(const std::string& name) const;
    WhiteBoardCanvas* canvas() const { return canvas_; }

    // The mode buttons' switch to another window ("WM_To_VM_Segue", "WM_To_SM_Segue").
    std::function<void(const std::string& segue)> performSegue;
    // The save panel: the chosen path and format, or an empty path when cancelled; tests
    // replace it.
    std::function<std::pair<std::string, SaveFormat>()> chooseSavePath;
    // The open panel of the picture button; tests replace it.
    std::function<std::string()> chooseOpenPath;
    // The last message shown (tests read it instead of a dialog).
    const std::string& lastMessage() const { return lastMessage_; }
    QColorDialog* colorPanel() const { return colorPanel_; }
    // The text tool's font panel and its font chooser (null until the tool was first on).
    drawing::FontChooser* fontPanel() const;
    drawing::FontPanel* fontPanelWindow() const { return fontPanel_.data(); }
    QListWidget* pageList() const { return pageList_; }

    // WhiteBoardView
    QSize canvasSize() const override;
    void redrawPage() override;
    void reloadPageList() override;
    void updateBar() override;
    void showMessage(const std::string& text) override;
    void createTextField(MyWBObj& obj) override;
    void attachObjectViews(MyWBObj& obj) override;
    void detachObjectViews(MyWBObj& obj) override;
    void setCursorKind(int kind) override;

    // The camera inset: shown pictures of the chosen camera, and its switch.
    void showPipPicture(const QImage& picture);
    void setPipCameraRunning(bool on);
    // Makes the inset's camera; tests give their own (default: the chosen camera, else a test
    // pattern).
    std::function<std::unique_ptr<preview::CaptureSource>()> makePipCamera;
    // The X display and the sound source the recording reads (empty: the defaults).
    std::string recordingDisplay;
    std::function<std::string()> microphoneSource;
    const std::filesystem::path& lastRecording() const { return lastRecording_; }
    bool isRecording() const { return recorder_ != nullptr; }
    // The desktop's screen-cast portal is asked (for a recording or desktop paint) and its
    // answer has not come yet.
    bool isWaitingForDesktop() const { return desktopAsk_.joinable(); }
    // The sound source the running recording reads now; empty when none.
    std::string recordingMicrophone() const;
    const std::filesystem::path& lastSnapshot() const { return lastSnapshot_; }
    QLabel* pipView() const { return pipView_; }

    void Button_Save_click();
    void Button_FileOpen_click();
    void Button_Snapshot_click();
    void Button_ScreenRecord_click();
    void Button_StopScreenRecord_click();
    // Forward Delete ("FullSize_Delete") or Ctrl+Backspace ("Command_Backspace_Delete"): the
    // selected output files when the output list has the focus, else the selected objects while
    // the select tool is on.
    void func_GDKeyboardClick(const std::string& key);
    void func_DelOutputObjs_withKeyDel();
    // The Record settings chose another microphone: a running recording takes its sound from it.
    void func_Update_MicrophoneDevice();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KlemAnswerButton* addButton(QWidget* parent, const std::string& name, const std::string& title, bool canSelected);
    void registerOutlet(QWidget* w, const std::string& name);
    void buildModeBar();
    void buildBottomBar();
    void buildExpanders();
    QWidget* makeExpanderPanel(const char* name);
    void buildBackgroundExpander();
    void buildPaintExpander();
    void buildShapesExpander();
    void buildPenExpander();
    void buildLineExpander();
    void buildSidePanels();
    void buildPip();
    void startInkTimer();
    void buildRecordingDuration();
    void buildMessageLabel();
    void setUpFileChoosers();
    void observeNotifications();
    void nameSymbolButtons();
    void layoutAll();
    void placeExpander(QWidget* panel, QWidget* button);
    QSize arrangeBarItems(int room);
    // What is drawn on the shown page, in screen coordinates (empty when nothing is).
    QRect drawingOnScreen() const;
    void closeExpanders(QWidget* except);
    void toolButtonClicked(Tool tool, KlemAnswerButton* button, QWidget* panel);
    void syncToolButtons();
    void modeButtonClicked(int mode);
    void fitTextField(MyWBObj& obj, drawing::AnnotationTextField* field);
    void openFontPanel();
    // The text field being edited and its object; nulls when none is.
    std::pair<MyWBObj*, drawing::AnnotationTextField*> editedTextField() const;
    void textFormatChanged(MyWBObj& obj, drawing::AnnotationTextField* field, bool refit);
    void setRecordingControls(bool recording);
    void setPaintMode(int64_t mode);
    void startDesktopPaint();
    void windowDidEndLiveResize();
    // The shared mode-window frame, of the windowed window only.
    void storeWindowFrame();
    std::string currentMicrophoneSource() const;
    // The portal's question, off the GUI thread: `ask` runs on a worker, `answered` then on the
    // main thread unless the wait was cancelled.
    void askDesktop(std::function<void()> ask, std::function<void()> cancel, std::function<void()> answered);
    void desktopAnswered(unsigned generation);
    void cancelDesktopAsk();
    void setWaitingForDesktop(bool waiting);
    void finishRecordingStart();
    void restoreAfterDesktopPicture(bool wasFullScreen, const QImage& picture, const std::string& why);

    std::unique_ptr<WhiteBoardViewController> controller_;
    std::map<std::string, QWidget*> outlets_;
    WhiteBoardCanvas* canvas_ = nullptr;
    QWidget* modeBar_ = nullptr;
    QWidget* bottomBar_ = nullptr;
    QScrollArea* barScroll_ = nullptr;
    QWidget* barContent_ = nullptr;
    std::vector<QWidget*> barItems_; // the bar's buttons and page counter, left to right
    QLabel* pageLabel_ = nullptr;
    QWidget* bgPanel_ = nullptr;
    QWidget* paintPanel_ = nullptr;
    QWidget* shapesPanel_ = nullptr;
    QWidget* penPanel_ = nullptr;
    QWidget* linePanel_ = nullptr;
    QSlider* thickness_ = nullptr;
    QLabel* thicknessValue_ = nullptr;
    QComboBox* inkDelay_ = nullptr;
    QWidget* leftPanel_ = nullptr;
    QListWidget* pageList_ = nullptr;
    QWidget* rightPanel_ = nullptr;
    QColorDialog* colorPanel_ = nullptr;
    QPointer<drawing::FontPanel> fontPanel_;
    QLabel* colourSwatch_ = nullptr;
    QLabel* recordingDuration_ = nullptr;
    QLabel* pipView_ = nullptr;
    int pipEdges_ = 0; // the edges a press on the inset took: 1 left, 2 right, 4 top, 8 bottom
    QPoint pipPressGlobal_;
    QRect pipPressFrame_;
    QTimer* inkTimer_ = nullptr;
    QTimer* messageTimer_ = nullptr;
    QLabel* messageLabel_ = nullptr;
    QFont defaultFont_;
    std::string lastMessage_;
    std::unique_ptr<visualizer::OutputPanelController> outputController_;
    visualizer::OutputPanelView* outputView_ = nullptr;
    std::unique_ptr<visualizer::CaptureSound> captureSound_;
    std::unique_ptr<ScreenRecorder> recorder_;
    std::unique_ptr<preview::CaptureSource> pipCamera_;
    std::filesystem::path recordingTemp_, lastRecording_, lastSnapshot_;
    std::string recordingExtension_;
    QTimer* durationTimer_ = nullptr;
    QTimer* resizeEnd_ = nullptr;
    bool screenWatched_ = false;
    std::thread micChange_;
    std::thread desktopAsk_;
    std::function<void()> desktopCancel_, desktopAnswered_;
    unsigned desktopGeneration_ = 0; // an answer of a cancelled question is not taken
    std::unique_ptr<ScreenRecorder> askingRecorder_; // the recorder whose screen is asked
    ScreenRecordingRequest askedRecording_;
};

// The page area: paints the shown page's layers, the rubber band and the picture handles, takes
// the pointer (in page points, y up) and accepts dropped picture files.
class WhiteBoardCanvas : public QWidget {
    Q_OBJECT
public:
    explicit WhiteBoardCanvas(QWidget* parent);
    WhiteBoardViewController* controller = nullptr;
    platform::CGPoint toPage(QPointF widgetPoint) const;
    QPointF toWidget(platform::CGPoint pagePoint) const;
    // The camera inset shown over the page (y up), and its picture.
    QLabel* pipView() const { return pipView_; }
    void setPipView(QLabel* v) { pipView_ = v; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QLabel* pipView_ = nullptr;
    int pipEdges_ = 0; // the edges a press on the inset took: 1 left, 2 right, 4 top, 8 bottom
    QPoint pipPressGlobal_;
    QRect pipPressFrame_;
};

} // namespace whiteboard
