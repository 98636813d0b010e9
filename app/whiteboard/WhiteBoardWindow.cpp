#include "whiteboard/WhiteBoardWindow.h"

#include "core/GlobalVar.h"
#include "core/Log.h"
#include "core/ModeWindowFrame.h"
#include "core/Resources.h"
#include "drawing/PackedColor.h"
#include "drawing/Renderer.h"
#include "drawing/TextField.h"
#include "menus/PipZoomMenus.h"
#include "platform/ControlNames.h"
#include "platform/DispatchQueue.h"
#include "platform/LocalizedStrings.h"
#include "platform/NotificationCenter.h"
#include "platform/WidgetRoles.h"
#include "platform/WindowFit.h"
#include "settings/KlemAnswerButton.h"
#include "settings/SettingsWindow.h"
#include "visualizer/CaptureSound.h"
#include "visualizer/OutputNaming.h"
#include "visualizer/OutputPanel.h"
#include "visualizer/SnapshotFile.h"
#include "devices/DeviceRecords.h"
#include "preview/CaptureSource.h"
#include "preview/MicrophoneSources.h"
#include "whiteboard/PageRenderer.h"
#include "whiteboard/ScreenCastPortal.h"
#include "whiteboard/ScreenRecorder.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMoveEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTextCursor>
#include <QTimer>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <array>

namespace whiteboard {
namespace {

constexpr int kTopBand = 44;
constexpr int kBarButtonHeight = 28, kModeButtonWidth = 110, kBarGap = 8;
constexpr int kBottomBarHeight = 52, kBottomMargin = 10, kToolButtonWidth = 36, kToolButtonHeight = 36;
constexpr int kTitlePadding = 12; // room beside a button's title
// The bottom bar: its rows of buttons, the gaps between them, and its frame around the rows.
constexpr int kBarSpacing = 3, kBarRowMargin = 2, kBarFrame = 24;
constexpr int barRowsHeight(int rows) { return 2 * kBarRowMargin + rows * kToolButtonHeight + (rows - 1) * kBarSpacing; }
constexpr int kSidePanelWidth = 180, kOutputPanelWidth = 260;
constexpr int kExpanderGap = 2;
constexpr int kModeVisualizer = 0, kModeSplitScreen = 1, kModeWhiteboard = 2;
constexpr int kMessageMilliseconds = 4000;
constexpr int kResizeSettleMs = 200;
// The colour a text field's characters were last given as a whole.
constexpr const char* kFieldColour = "solvikTextColour";
constexpr int kThumbWidth = 128;
constexpr int kDesktopCaptureDelayMs = 300;
constexpr int kPipWidth = 320, kPipMargin = 20;
constexpr int kMinThickness = 6, kMaxThickness = 33;
// A text field grows with its text, never narrower than when it was made.
constexpr int kTextFieldMinWidth = 26, kTextFieldPadding = 12;

QString q(const std::string& s) { return QString::fromStdString(s); }
QString t(const char* key) { return q(platform::tr(key)); }

struct ToolSpec {
    const char* name;
    const char* title;
    bool canSelected;
};
// The bottom bar, left to right.
constexpr std::array kBarButtons = {
    ToolSpec{"Button_Back", "◀", false},          ToolSpec{"Button_Next", "▶", false},
    ToolSpec{"Button_AddPage", "+", true},        ToolSpec{"Button_Save", "Save", false},
    ToolSpec{"Button_WhiteboardPaint", "Paint", true}, ToolSpec{"Button_FileOpen", "Open", false},
    ToolSpec{"Button_Screenshot", "Snap", false}, ToolSpec{"Button_ScreenRecord", "Rec", false},
    ToolSpec{"Button_StopScreenRecord", "Stop", false}, ToolSpec{"Button_PIP", "PIP", true},
    ToolSpec{"Button_Select", "Sel", true},       ToolSpec{"Button_Shape", "Shape", true},
    ToolSpec{"Button_Pen", "Pen", true},          ToolSpec{"Button_LineOption", "Line", true},
    ToolSpec{"Button_Text", "Text", true},        ToolSpec{"Button_ColorOption", "Color", false},
    ToolSpec{"Button_Eraser", "Erase", true},     ToolSpec{"Button_ClearAll", "Clear", false},
};

constexpr std::array kBackgroundButtons = {"Button_BSideExpand_Yellow",  "Button_BSideExpand_Green",
                                           "Button_BSideExpand_Red",     "Button_BSideExpand_LightBrown",
                                           "Button_BSideExpand_Black",   "Button_BSideExpand_White",
                                           "Button_BSideExpand_Blue",    "Button_BSideExpand_Pattern",
                                           "Button_BSideExpand_Orange",  "Button_BSideExpand_Gray"};
static_assert(kBackgroundButtons.size() == kBackgroundCount);
constexpr std::array kBackgroundNames = {"Yellow", "Green", "Red", "Light Brown", "Black",
                                         "White", "Blue", "Grid", "Orange", "Gray"};
static_assert(kBackgroundNames.size() == kBackgroundCount);

constexpr std::array kShapeButtons = {
    std::pair{"Button_BSideExpand_RectLine", "▭"},     std::pair{"Button_BSideExpand_Rect", "■"},
    std::pair{"Button_BSideExpand_RoundLine", "◯"},    std::pair{"Button_BSideExpand_Round", "●"},
    std::pair{"Button_BSideExpand_TriangleLine", "△"}, std::pair{"Button_BSideExpand_Triangle", "▲"},
    std::pair{"Button_BSideExpand_Line", "╱"},         std::pair{"Button_BSideExpand_DottedLine", "┄"},
    std::pair{"Button_BSideExpand_SingleArrow", "→"},  std::pair{"Button_BSideExpand_DoubleArrow", "↔"}};

constexpr std::array kPenButtons = {std::pair{"Button_BSideExpand_SmoothPen", "Smooth Pen"},
                                    std::pair{"Button_BSideExpand_HighlighterPen", "Highlighter Pen"},
                                    std::pair{"Button_BSideExpand_DisappearInk", "Disappearing Ink"}};

KlemAnswerButton* klem(QWidget* w) { return static_cast<KlemAnswerButton*>(w); }
bool isOn(QWidget* w) { return klem(w)->buttonState() == AnswerButtonStateSelected; }

} // namespace

// ---- canvas ----

WhiteBoardCanvas::WhiteBoardCanvas(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setAcceptDrops(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

platform::CGPoint WhiteBoardCanvas::toPage(QPointF p) const { return {p.x(), height() - p.y()}; }
QPointF WhiteBoardCanvas::toWidget(platform::CGPoint p) const { return {p.x, height() - p.y}; }

void WhiteBoardCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    auto page = controller ? controller->currentPage() : nullptr;
    if (!page) {
        paintBackground(painter, -1, backgroundColor(White), size());
        return;
    }
    PageLayers layers;
    layers.text = false; // the fields show their own text
    if (page->nWhiteboardMode == DesktopPaint) {
        // The desktop picture lies over the background and under the page's drawing; the page
        // picture leaves it out.
        PageLayers back;
        back.pictures = back.objects = back.ink = false;
        paintPage(painter, *page, size(), back);
        const QImage desktop = GlobalVar::sharedInstance().nsImage_FullScreenCapture();
        if (!desktop.isNull())
            painter.drawImage(rect(), desktop, QRect(mapToGlobal(QPoint(0, 0)) * desktop.devicePixelRatio(),
                                                       size() * desktop.devicePixelRatio()));
        layers.background = false;
    }
    paintPage(painter, *page, size(), layers);
    auto& gv = GlobalVar::sharedInstance();
    // Picture handles of selected pictures: the rotate handle above the top edge.
    painter.setRenderHint(QPainter::Antialiasing);
    for (auto& o : page->arrayWBObjs) {
        if (!o || o->nObjType != WBImage || !o->isObjSelected)
            continue;
        const QPointF r = toWidget(o->pt_ApexRotate);
        painter.setPen(QPen(Qt::black, 2));
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(r.x() - 8, r.y() - 20, 16, 16));
        painter.setBrush(Qt::white);
        for (const platform::CGPoint* a : {&o->pt_Apex1, &o->pt_Apex2, &o->pt_Apex3, &o->pt_Apex4}) {
            const QPointF w = toWidget(*a);
            painter.drawRect(QRectF(w.x() - 3, w.y() - 4, 7, 7));
        }
    }
    if (controller->isRubberBandShown()) {
        const QPointF a = toWidget(gv.ptWBSelect_mouseDown()), b = toWidget(gv.ptWBSelect_mouseUp());
        QPainterPath band;
        band.addRect(QRectF(a, b).normalized());
        drawing::strokeFrame(painter, band);
    }
}

void WhiteBoardCanvas::mousePressEvent(QMouseEvent* e)
{
    if (controller && e->button() == Qt::LeftButton)
        controller->mouseDown(toPage(e->position()));
}

void WhiteBoardCanvas::mouseMoveEvent(QMouseEvent* e)
{
    if (!controller)
        return;
    if (e->buttons() & Qt::LeftButton)
        controller->mouseDragged(toPage(e->position()));
    else
        controller->mouseMoved(toPage(e->position()));
}

void WhiteBoardCanvas::mouseReleaseEvent(QMouseEvent* e)
{
    if (controller && e->button() == Qt::LeftButton)
        controller->mouseUp(toPage(e->position()));
}

void WhiteBoardCanvas::dragEnterEvent(QDragEnterEvent* e)
{
    // Only local files are offered; their content is checked when dropped.
    if (e->mimeData()->hasUrls() && !e->mimeData()->urls().isEmpty() && e->mimeData()->urls().first().isLocalFile())
        e->acceptProposedAction();
}

void WhiteBoardCanvas::dropEvent(QDropEvent* e)
{
    const auto urls = e->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile() || !controller)
        return;
    e->acceptProposedAction();
    platform::NotificationCenter::defaultCenter().post("eventMyWBDragImage",
                                                                      urls.first().toLocalFile().toStdString());
}

// ---- window ----

// The disappearing ink fades by the tick.
void WhiteBoardWindow::startInkTimer()
{
    inkTimer_ = new QTimer(this);
    inkTimer_->setInterval(kInkTickMilliseconds);
    connect(inkTimer_, &QTimer::timeout, this, [this] { controller_->disappearInkTick(); });
    inkTimer_->start();
}

// The recording's running time over the page, its text set by a timer of one second.
void WhiteBoardWindow::buildRecordingDuration()
{
    recordingDuration_ = new QLabel(this);
    registerOutlet(recordingDuration_, "View_RecordingDuration");
    recordingDuration_->setAlignment(Qt::AlignCenter);
    recordingDuration_->setStyleSheet("background-color: rgba(200, 30, 30, 220); color: white; border-radius: 6px;");
    recordingDuration_->hide();
    platform::declareOverlay(recordingDuration_);
    durationTimer_ = new QTimer(this);
    durationTimer_->setInterval(1000);
    connect(durationTimer_, &QTimer::timeout, this, [this] {
        if (!recorder_)
            return;
        const int64_t t = recorder_->seconds();
        recordingDuration_->setText(QString::asprintf("%02lld:%02lld:%02lld", (long long)(t / 3600),
                                                      (long long)(t / 60 % 60), (long long)(t % 60)));
    });
}

// Messages over the page, each hidden by its timer.
void WhiteBoardWindow::buildMessageLabel()
{
    messageLabel_ = new QLabel(this);
    registerOutlet(messageLabel_, "Label_Message");
    messageLabel_->setAlignment(Qt::AlignCenter);
    messageLabel_->setWordWrap(true);
    messageLabel_->setStyleSheet("background-color: rgba(30, 30, 30, 220); color: white; border-radius: 8px; padding: 6px;");
    messageLabel_->hide();
    platform::declareOverlay(messageLabel_);
    messageTimer_ = new QTimer(this);
    messageTimer_->setSingleShot(true);
    connect(messageTimer_, &QTimer::timeout, messageLabel_, &QWidget::hide);
}

// The file choosers of Save All Pages As and Open.
void WhiteBoardWindow::setUpFileChoosers()
{
    chooseSavePath = [this]() -> std::pair<std::string, SaveFormat> {
        QFileDialog dialog(this, t("Save All Pages As"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setNameFilters({"PDF (*.pdf)", "JPG (*.jpg)"});
        if (!outputController_->folder().empty())
            dialog.setDirectory(q(outputController_->folder().string()));
        platform::fitFileColumns(dialog);
        // Centred on the window it would hide the drawing being saved.
        platform::placeClearOf(dialog, drawingOnScreen());
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {"", SaveFormat::PDF};
        const bool jpg = dialog.selectedNameFilter().startsWith("JPG");
        QString path = dialog.selectedFiles().first();
        const QString ext = jpg ? ".jpg" : ".pdf";
        if (!path.endsWith(ext, Qt::CaseInsensitive))
            path += ext;
        return {path.toStdString(), jpg ? SaveFormat::JPG : SaveFormat::PDF};
    };
    chooseOpenPath = [this] {
        QFileDialog dialog(this, t("Open"), {}, "Pictures (*.tiff *.tif *.jpg *.jpeg *.bmp *.png)");
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFile);
        platform::fitFileColumns(dialog);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::string();
        return dialog.selectedFiles().first().toStdString();
    };
}

// A picture dragged onto the whiteboard, and the general settings' output folder and microphone.
void WhiteBoardWindow::observeNotifications()
{
    auto& nc = platform::NotificationCenter::defaultCenter();
    nc.addObserver(this, "eventMyWBDragImage", platform::Delivery::MainThread, [this](const auto& n) {
        if (const auto* path = std::any_cast<std::string>(&n.object))
            controller_->myWBDragImageDetect(*path);
    });
    nc.addObserver(this, "event_Update_GeneralSetting_Output", platform::Delivery::MainThread,
                   [this](const auto&) { outputView_->update_TableView_Output(); });
    nc.addObserver(this, "event_Update_MicrophoneDevice", platform::Delivery::MainThread,
                   [this](const auto&) { func_Update_MicrophoneDevice(); });
}

// Buttons that show a symbol: their name in words, their tooltip the same.
void WhiteBoardWindow::nameSymbolButtons()
{
    platform::nameControls(this, {{"Button_Func_MoveUp", "Move the page up"},
                                  {"Button_Func_MoveDown", "Move the page down"},
                                  {"Button_Func_AddPage", "Add Page"},
                                  {"Button_Func_Delete", "Delete the page"},
                                  {"Button_BSideExpand_RectLine", "Tooltip_Shape_SquareLine"},
                                  {"Button_BSideExpand_Rect", "Tooltip_Shape_Square"},
                                  {"Button_BSideExpand_RoundLine", "Tooltip_Shape_RoundLine"},
                                  {"Button_BSideExpand_Round", "Tooltip_Shape_Round"},
                                  {"Button_BSideExpand_TriangleLine", "Tooltip_Shape_TriangleLine"},
                                  {"Button_BSideExpand_Triangle", "Tooltip_Shape_Triangle"},
                                  {"Button_BSideExpand_Line", "Tooltip_Shape_Line"},
                                  {"Button_BSideExpand_DottedLine", "Tooltip_Shape_DottedLine"},
                                  {"Button_BSideExpand_SingleArrow", "Tooltip_Shape_SingleArrow"},
                                  {"Button_BSideExpand_DoubleArrow", "Tooltip_Shape_DoubleArrow"}},
                           true);
}

WhiteBoardWindow::WhiteBoardWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName("WhiteBoardViewController");
    setWindowTitle(t("Whiteboard"));
    setMinimumSize(900, 600);
    takeModeWindowFrame(*this);
    setStyleSheet("QWidget#WhiteBoardViewController { background-color: rgb(60, 60, 66); }");
    setFocusPolicy(Qt::StrongFocus);
    defaultFont_ = QFont(QApplication::font().family(), 24);

    canvas_ = new WhiteBoardCanvas(this);
    registerOutlet(canvas_, "View_PaintPageObjs");
    controller_ = std::make_unique<WhiteBoardViewController>(*this);
    canvas_->controller = controller_.get();
    buildModeBar();
    buildSidePanels();
    buildBottomBar();
    buildExpanders();
    buildPip();

    captureSound_ = std::make_unique<visualizer::CaptureSound>(resourcesFolder() / "sounds" / "Capture.wav");
    controller_->onFilesWritten = [this] {
        captureSound_->play();
        outputView_->update_TableView_Output();
    };

    startInkTimer();
    buildRecordingDuration();
    buildMessageLabel();
    setUpFileChoosers();
    observeNotifications();
    // A resize ends when no further size comes for a moment.
    resizeEnd_ = new QTimer(this);
    resizeEnd_->setSingleShot(true);
    resizeEnd_->setInterval(kResizeSettleMs);
    connect(resizeEnd_, &QTimer::timeout, this, [this] { windowDidEndLiveResize(); });

    controller_->viewDidLoad();
    nameSymbolButtons();
    platform::nameInnerParts(this);
    GlobalVar::sharedInstance().setNMainMode(kModeWhiteboard);
    syncToolButtons();
    layoutAll();
}

WhiteBoardWindow::~WhiteBoardWindow()
{
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    cancelDesktopAsk();
    if (recorder_)
        Button_StopScreenRecord_click();
    if (micChange_.joinable())
        micChange_.join();
    setPipCameraRunning(false);
    // The text fields go with the window; the pages keep their text.
    if (auto page = controller_->currentPage())
        for (auto& o : page->arrayWBObjs)
            if (o)
                detachObjectViews(*o);
    delete rightPanel_; // before the list controller it shows goes
    rightPanel_ = nullptr;
    canvas_->controller = nullptr;
}

QWidget* WhiteBoardWindow::outlet(const std::string& name) const
{
    auto it = outlets_.find(name);
    return it == outlets_.end() ? nullptr : it->second;
}

void WhiteBoardWindow::registerOutlet(QWidget* w, const std::string& name)
{
    w->setObjectName(q(name));
    outlets_[name] = w;
}

KlemAnswerButton* WhiteBoardWindow::addButton(QWidget* parent, const std::string& name, const std::string& title,
                                              bool canSelected)
{
    auto* b = new KlemAnswerButton(q(platform::tr(title)), parent);
    b->setCanSelected(canSelected);
    b->setHasBorder(false);
    b->setFocusPolicy(Qt::NoFocus);
    registerOutlet(b, name);
    return b;
}

void WhiteBoardWindow::buildModeBar()
{
    modeBar_ = new QWidget(this);
    registerOutlet(modeBar_, "View_USide");
    modeBar_->setAttribute(Qt::WA_StyledBackground);
    modeBar_->setStyleSheet("QWidget#View_USide { background-color: rgb(38, 38, 42); }");
    const std::pair<const char*, const char*> modes[] = {{"Button_VisualizerMode", "Visualizer"},
                                                         {"Button_SplitScreenMode", "Split Screen"},
                                                         {"Button_WhiteboardMode", "Whiteboard"}};
    for (int m = 0; m < 3; ++m) {
        auto* b = addButton(modeBar_, modes[m].first, modes[m].second, true);
        b->setButtonState(m == kModeWhiteboard ? AnswerButtonStateSelected : AnswerButtonStateNormal);
        connect(b, &QPushButton::clicked, this, [this, m] { modeButtonClicked(m); });
    }
    auto* settingsButton = addButton(modeBar_, "Button_Settings", "Settings", false);
    connect(settingsButton, &QPushButton::clicked, this, [this] { settings::showWBSettingsWindow(this); });
    auto* files = addButton(modeBar_, "Button_RSide_ArrowLeft", "Files", true);
    files->setButtonState(AnswerButtonStateSelected);
    connect(files, &QPushButton::clicked, this, [this, files] {
        rightPanel_->setVisible(isOn(files));
        if (rightPanel_->isVisible())
            outputView_->update_TableView_Output();
        layoutAll();
    });
    auto* pages = addButton(modeBar_, "Button_LSide_Pages", "Pages", true);
    pages->setButtonState(AnswerButtonStateSelected);
    connect(pages, &QPushButton::clicked, this, [this, pages] {
        leftPanel_->setVisible(isOn(pages));
        layoutAll();
    });
}

void WhiteBoardWindow::modeButtonClicked(int mode)
{
    auto& gv = GlobalVar::sharedInstance();
    const char* names[] = {"Button_VisualizerMode", "Button_SplitScreenMode", "Button_WhiteboardMode"};
    if (mode == kModeWhiteboard || gv.isWBVideoRecording()) {
        for (int m = 0; m < 3; ++m)
            klem(outlet(names[m]))->setButtonState(m == kModeWhiteboard ? AnswerButtonStateSelected : AnswerButtonStateNormal);
        return;
    }
    controller_->deselectObjs_withUpdateDisplay();
    controller_->generate_CurrentWBTempPage();
    gv.setIsChangeMode(true);
    gv.setNMainMode(mode);
    if (performSegue)
        performSegue(mode == kModeVisualizer ? "WM_To_VM_Segue" : "WM_To_SM_Segue");
}

void WhiteBoardWindow::buildSidePanels()
{
    leftPanel_ = new QWidget(this);
    registerOutlet(leftPanel_, "View_LSide");
    leftPanel_->setAttribute(Qt::WA_StyledBackground);
    leftPanel_->setStyleSheet("QWidget#View_LSide { background-color: rgb(235, 235, 240); }");
    auto* column = new QVBoxLayout(leftPanel_);
    column->setContentsMargins(6, 6, 6, 6);
    pageList_ = new QListWidget(leftPanel_);
    registerOutlet(pageList_, "TableView_TempPage");
    pageList_->setIconSize(QSize(kThumbWidth, kThumbWidth * 3 / 4));
    pageList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pageList_->setSpacing(4);
    pageList_->setFocusPolicy(Qt::NoFocus);
    column->addWidget(pageList_, 1);
    auto* row = new QHBoxLayout;
    const std::pair<const char*, const char*> funcs[] = {{"Button_Func_MoveUp", "▲"},
                                                         {"Button_Func_MoveDown", "▼"},
                                                         {"Button_Func_AddPage", "+"},
                                                         {"Button_Func_Delete", "✕"}};
    for (auto [name, title] : funcs) {
        auto* b = addButton(leftPanel_, name, title, false);
        b->setFixedHeight(26);
        row->addWidget(b);
    }
    column->addLayout(row);
    connect(pageList_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { controller_->openPage(pageList_->row(item)); });
    connect(klem(outlet("Button_Func_MoveUp")), &QPushButton::clicked, this,
            [this] { controller_->movePage(pageList_->currentRow(), -1); });
    connect(klem(outlet("Button_Func_MoveDown")), &QPushButton::clicked, this,
            [this] { controller_->movePage(pageList_->currentRow(), +1); });
    connect(klem(outlet("Button_Func_AddPage")), &QPushButton::clicked, this,
            [this] { controller_->addPage_withBGColorIndex(Pattern); });
    connect(klem(outlet("Button_Func_Delete")), &QPushButton::clicked, this, [this] {
        const int row = pageList_->currentRow();
        if (row < 0)
            return;
        QMessageBox box(QMessageBox::Warning, t("Whiteboard"), t("Are you sure you want to delete selected page"),
                        QMessageBox::Ok | QMessageBox::Cancel, this);
        if (box.exec() == QMessageBox::Ok)
            controller_->deletePage(row);
    });

    rightPanel_ = new QWidget(this);
    registerOutlet(rightPanel_, "View_RSide");
    rightPanel_->setAttribute(Qt::WA_StyledBackground);
    rightPanel_->setStyleSheet("QWidget#View_RSide { background-color: rgb(235, 235, 240); }");
    visualizer::OutputPanelController::Hooks hooks;
    hooks.confirm = visualizer::confirmInWindow(this);
    hooks.tellUser = [this](const std::string& m) { showMessage(m); };
    outputController_ = std::make_unique<visualizer::OutputPanelController>(hooks);
    outputView_ = new visualizer::OutputPanelView(*outputController_, std::make_shared<visualizer::ThumbnailCache>(),
                                                  rightPanel_);
    outputView_->setObjectName("TableView_Output");
    connect(outputView_, &visualizer::OutputPanelView::browseRequested, this, [this] {
        const QString dir = QFileDialog::getExistingDirectory(this, t("Browse"), q(outputController_->folder().string()),
                                                              QFileDialog::DontUseNativeDialog);
        if (!dir.isEmpty()) {
            outputController_->setOutputFolder(dir.toStdString());
            outputView_->update_TableView_Output();
        }
    });
    outputView_->update_TableView_Output();
}

void WhiteBoardWindow::buildBottomBar()
{
    bottomBar_ = new QWidget(this);
    registerOutlet(bottomBar_, "View_BSide");
    platform::declareOverlay(bottomBar_); // floats over the page's lower edge
    bottomBar_->setAttribute(Qt::WA_StyledBackground);
    bottomBar_->setStyleSheet("QWidget#View_BSide { background-color: rgba(40, 40, 44, 235); border-radius: 14px; }");
    // The buttons go on two rows when the page is narrower than the bar, and scroll sideways only
    // where a row still does not fit.
    auto* outer = new QHBoxLayout(bottomBar_);
    outer->setContentsMargins(10, 4, 10, 4);
    barScroll_ = new QScrollArea(bottomBar_);
    registerOutlet(barScroll_, "ScrollView_BSide");
    barScroll_->setFrameShape(QFrame::NoFrame);
    barScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    barScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    barScroll_->setStyleSheet("QScrollArea { background: transparent; }");
    barContent_ = new QWidget;
    barContent_->setObjectName("ScrollView_BSide_Content");
    barContent_->setStyleSheet("QWidget#ScrollView_BSide_Content { background: transparent; }");
    for (const ToolSpec& spec : kBarButtons) {
        auto* b = addButton(barContent_, spec.name, spec.title, spec.canSelected);
        // As wide as its title needs ("Shape", "Erase", "Clear"), never narrower than a tool.
        const int title = QFontMetrics(b->font()).horizontalAdvance(b->text());
        b->setFixedSize(std::max(kToolButtonWidth, title + kTitlePadding), kToolButtonHeight);
        barItems_.push_back(b);
        if (spec.name == std::string("Button_Next")) {
            pageLabel_ = new QLabel("0 / 0", barContent_);
            registerOutlet(pageLabel_, "TextField_Page");
            pageLabel_->setStyleSheet("color: white;");
            pageLabel_->setFixedSize(56, kToolButtonHeight);
            pageLabel_->setAlignment(Qt::AlignCenter);
            barItems_.push_back(pageLabel_);
        }
    }
    barContent_->resize(arrangeBarItems(QWIDGETSIZE_MAX));
    barScroll_->setWidget(barContent_);
    barScroll_->viewport()->setAutoFillBackground(false);
    outer->addWidget(barScroll_);
    outlet("Button_StopScreenRecord")->hide();
    static constexpr std::pair<const char*, const char*> kTooltips[] = {
        {"Button_Back", "Previous Page"},       {"Button_Next", "Next Page"},
        {"Button_AddPage", "Add Page"},         {"Button_Save", "Save All Pages As"},
        {"Button_WhiteboardPaint", "Paint Mode"}, {"Button_FileOpen", "Open Picture"},
        {"Button_Screenshot", "Snapshot"},      {"Button_ScreenRecord", "Record Screen"},
        {"Button_StopScreenRecord", "Stop Recording"}, {"Button_PIP", "Picture in Picture"},
        {"Button_Select", "Select"},            {"Button_Shape", "Shapes"},
        {"Button_Pen", "Pens"},                 {"Button_LineOption", "Thickness"},
        {"Button_Text", "Text"},                {"Button_ColorOption", "Color"},
        {"Button_Eraser", "Eraser"},            {"Button_ClearAll", "Clear All"}};
    for (auto [name, tip] : kTooltips)
        platform::nameControl(outlet(name), tip, true);
    platform::nameControl(barScroll_, "Tools");
    // The drawing colour, shown on the colour button itself.
    colourSwatch_ = new QLabel(outlet("Button_ColorOption"));
    registerOutlet(colourSwatch_, "TextField_ColorOption1");
    colourSwatch_->setFixedSize(16, 8);
    colourSwatch_->setAttribute(Qt::WA_TransparentForMouseEvents);
    platform::declareOverlay(colourSwatch_);

    connect(klem(outlet("Button_Back")), &QPushButton::clicked, this, [this] { controller_->Button_BackPage_click(); });
    connect(klem(outlet("Button_Next")), &QPushButton::clicked, this, [this] { controller_->Button_NextPage_click(); });
    connect(klem(outlet("Button_AddPage")), &QPushButton::clicked, this, [this] {
        closeExpanders(isOn(outlet("Button_AddPage")) ? bgPanel_ : nullptr);
        bgPanel_->setVisible(isOn(outlet("Button_AddPage")));
        GlobalVar::sharedInstance().setIsWB_BSideSelected_AddPage(bgPanel_->isVisible());
        for (int i = 0; i < kBackgroundCount; ++i)
            klem(outlet(kBackgroundButtons[size_t(i)]))
                ->setButtonState(i == GlobalVar::sharedInstance().nWB_BSideSelected_AddPage() ? AnswerButtonStateSelected
                                                                                                : AnswerButtonStateNormal);
        layoutAll();
    });
    connect(klem(outlet("Button_Save")), &QPushButton::clicked, this, [this] { Button_Save_click(); });
    connect(klem(outlet("Button_FileOpen")), &QPushButton::clicked, this, [this] { Button_FileOpen_click(); });
    connect(klem(outlet("Button_Screenshot")), &QPushButton::clicked, this, [this] { Button_Snapshot_click(); });
    connect(klem(outlet("Button_ScreenRecord")), &QPushButton::clicked, this, [this] { Button_ScreenRecord_click(); });
    connect(klem(outlet("Button_StopScreenRecord")), &QPushButton::clicked, this,
            [this] { Button_StopScreenRecord_click(); });
    connect(klem(outlet("Button_Select")), &QPushButton::clicked, this,
            [this] { toolButtonClicked(Tool::Select, klem(outlet("Button_Select")), nullptr); });
    connect(klem(outlet("Button_Text")), &QPushButton::clicked, this, [this] {
        toolButtonClicked(Tool::Text, klem(outlet("Button_Text")), nullptr);
        if (controller_->tool() == Tool::Text)
            openFontPanel();
        else if (fontPanel_)
            fontPanel_->hide();
    });
    connect(klem(outlet("Button_Eraser")), &QPushButton::clicked, this,
            [this] { toolButtonClicked(Tool::Eraser, klem(outlet("Button_Eraser")), nullptr); });
    connect(klem(outlet("Button_ClearAll")), &QPushButton::clicked, this, [this] { controller_->Button_ClearAll_click(); });
    connect(klem(outlet("Button_ColorOption")), &QPushButton::clicked, this, [this] {
        colorPanel_->setCurrentColor(drawing::toQColor(controller_->colour()));
        colorPanel_->show();
        colorPanel_->raise();
    });
    connect(klem(outlet("Button_WhiteboardPaint")), &QPushButton::clicked, this, [this] {
        const bool on = isOn(outlet("Button_WhiteboardPaint"));
        closeExpanders(on ? paintPanel_ : nullptr);
        if (on && GlobalVar::sharedInstance().isWB_BSideSelected_Select())
            controller_->setTool(Tool::None);
        paintPanel_->setVisible(on);
        GlobalVar::sharedInstance().setIsWB_BSideSelected_WhiteboardPaint(on);
        syncToolButtons();
        layoutAll();
    });

    colorPanel_ = new QColorDialog(this);
    colorPanel_->setObjectName("ColorWell_ColorOption");
    colorPanel_->setOption(QColorDialog::ShowAlphaChannel);
    colorPanel_->setOption(QColorDialog::NoButtons);
    colorPanel_->setOption(QColorDialog::DontUseNativeDialog);
    colorPanel_->setWindowTitle(t("Colors"));
    connect(colorPanel_, &QColorDialog::currentColorChanged, this, [this](const QColor& c) {
        controller_->setColour(drawing::fromQColor(c));
        updateBar();
    });
}

// The font panel of the text tool: a font becomes the default of new fields, and with the
// colours and attributes it changes the selected characters of the field being edited.
void WhiteBoardWindow::openFontPanel()
{
    if (fontPanel_)
        delete fontPanel_.data();
    drawing::FontPanelCallbacks callbacks;
    callbacks.changeFont = [this](const drawing::TextFont& f) {
        defaultFont_ = drawing::qtFont(f);
        defaultFont_.setPointSizeF(f.pointSize);
        if (auto [obj, field] = editedTextField(); field) {
            field->setSelectionFont(f);
            textFormatChanged(*obj, field, true);
        }
    };
    callbacks.changeAttribute = [this](drawing::TextAttribute a, bool on) {
        if (auto [obj, field] = editedTextField(); field) {
            field->setSelectionAttribute(a, on);
            textFormatChanged(*obj, field, false);
        }
    };
    callbacks.setColour = [this](drawing::TextColourRole role, const drawing::RGBA& c) {
        if (auto [obj, field] = editedTextField(); field) {
            field->setSelectionColour(role, c);
            textFormatChanged(*obj, field, false);
        }
    };
    drawing::TextFont start = drawing::textFont(defaultFont_);
    if (defaultFont_.pointSizeF() > 0)
        start.pointSize = defaultFont_.pointSizeF();
    fontPanel_ = new drawing::FontPanel(this, start, std::move(callbacks));
    fontPanel_->setWindowTitle(t("Fonts"));
    // Without room beside the window, over the page: the bars and the side panels keep their
    // buttons in reach.
    fontPanel_->setRoomOver(platform::onScreen(*canvas_));
    fontPanel_->show();
}

drawing::FontChooser* WhiteBoardWindow::fontPanel() const { return fontPanel_ ? fontPanel_->fontChooser() : nullptr; }

std::pair<MyWBObj*, drawing::AnnotationTextField*> WhiteBoardWindow::editedTextField() const
{
    auto page = controller_->currentPage();
    if (!page)
        return {nullptr, nullptr};
    for (auto& o : page->arrayWBObjs)
        if (o && o->nObjType == WBText)
            if (auto* f = qobject_cast<drawing::AnnotationTextField*>(o->textFieldObj.data()); f && f->isEditing())
                return {o.get(), f};
    return {nullptr, nullptr};
}

void WhiteBoardWindow::textFormatChanged(MyWBObj& obj, drawing::AnnotationTextField* field, bool refit)
{
    obj.richText = field->toHtml();
    if (refit)
        fitTextField(obj, field);
    else
        canvas_->update();
    controller_->generate_CurrentWBTempPage();
    reloadPageList();
}

// An expander panel of the bottom bar: hidden, styled dark and rounded, over the page.
QWidget* WhiteBoardWindow::makeExpanderPanel(const char* name)
{
    auto* p = new QWidget(this);
    registerOutlet(p, name);
    p->setAttribute(Qt::WA_StyledBackground);
    p->setStyleSheet(QString("QWidget#%1 { background-color: rgba(40, 40, 44, 235); border-radius: 10px; }").arg(name));
    p->hide();
    platform::declareOverlay(p); // pops up over the page
    return p;
}

// The new page's background colours, each button showing its colour (the pattern its grid).
void WhiteBoardWindow::buildBackgroundExpander()
{
    bgPanel_ = makeExpanderPanel("View_BSideExpand_BGColor");
    auto* bgRow = new QHBoxLayout(bgPanel_);
    bgRow->setContentsMargins(8, 6, 8, 6);
    for (int i = 0; i < kBackgroundCount; ++i) {
        auto* b = addButton(bgPanel_, kBackgroundButtons[size_t(i)], "", true);
        b->setHasBorder(true);
        b->setFixedSize(32, 32);
        // The button's own look follows its state; the colour is its icon.
        QPixmap swatch(22, 22);
        swatch.fill(drawing::toQColor(backgroundColor(i)));
        if (i == Pattern) {
            QPainter grid(&swatch);
            grid.setPen(QColor(150, 150, 150));
            for (int k = 5; k < 22; k += 6) {
                grid.drawLine(k, 0, k, 21);
                grid.drawLine(0, k, 21, k);
            }
        }
        b->setIcon(QIcon(swatch));
        b->setIconSize(swatch.size());
        platform::nameControl(b, kBackgroundNames[size_t(i)], true);
        bgRow->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, i] {
            controller_->addPage_withBGColorIndex(i);
            bgPanel_->hide();
            klem(outlet("Button_AddPage"))->setButtonState(AnswerButtonStateNormal);
            GlobalVar::sharedInstance().setIsWB_BSideSelected_AddPage(false);
            syncToolButtons();
        });
    }
}

// Painting on the whiteboard or on the desktop.
void WhiteBoardWindow::buildPaintExpander()
{
    paintPanel_ = makeExpanderPanel("View_BSideExpand_WhiteboardPaint");
    auto* paintColumn = new QVBoxLayout(paintPanel_);
    paintColumn->setContentsMargins(8, 6, 8, 6);
    auto* board = addButton(paintPanel_, "Button_BSideExpand_WhiteboardPaint", "Whiteboard Paint", false);
    auto* desktop = addButton(paintPanel_, "Button_BSideExpand_DesktopPaint", "Desktop Paint", false);
    for (auto* b : {board, desktop}) {
        b->setFixedSize(170, 28);
        paintColumn->addWidget(b);
    }
    connect(board, &QPushButton::clicked, this, [this] { setPaintMode(WhiteboardPaint); });
    connect(desktop, &QPushButton::clicked, this, [this] { startDesktopPaint(); });
}

// The shapes, opened by the Shape button.
void WhiteBoardWindow::buildShapesExpander()
{
    shapesPanel_ = makeExpanderPanel("View_BSideExpand_Shapes");
    auto* shapeRow = new QHBoxLayout(shapesPanel_);
    shapeRow->setContentsMargins(8, 6, 8, 6);
    for (size_t i = 0; i < kShapeButtons.size(); ++i) {
        auto* b = addButton(shapesPanel_, kShapeButtons[i].first, kShapeButtons[i].second, true);
        b->setFixedSize(34, 32);
        shapeRow->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, i] {
            controller_->setShape(int64_t(i));
            shapesPanel_->hide();
            syncToolButtons();
        });
    }
    connect(klem(outlet("Button_Shape")), &QPushButton::clicked, this,
            [this] { toolButtonClicked(Tool::Shapes, klem(outlet("Button_Shape")), shapesPanel_); });
}

// The pens and the disappearing ink's delay, opened by the Pen button.
void WhiteBoardWindow::buildPenExpander()
{
    penPanel_ = makeExpanderPanel("View_BSideExpand_Pen");
    auto* penColumn = new QVBoxLayout(penPanel_);
    penColumn->setContentsMargins(8, 6, 8, 6);
    for (size_t i = 0; i < kPenButtons.size(); ++i) {
        const std::string title = platform::tr(kPenButtons[i].second);
        auto* b = addButton(penPanel_, kPenButtons[i].first, " " + title, true);
        b->setFixedSize(170, 28);
        penColumn->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, i] {
            controller_->setPen(int64_t(i));
            penPanel_->hide();
            syncToolButtons();
        });
    }
    inkDelay_ = new QComboBox(penPanel_);
    registerOutlet(inkDelay_, "PopUpButton_BSideExpand_DisappearInk");
    for (const char* d : {"3 Seconds", "5 Seconds", "10 Seconds", "20 Seconds"})
        inkDelay_->addItem(t(d));
    inkDelay_->setCurrentIndex(int(std::clamp<int64_t>(GlobalVar::sharedInstance().nWB_BSideSelected_DisappearInk(), 0, 3)));
    penColumn->addWidget(inkDelay_);
    connect(inkDelay_, &QComboBox::currentIndexChanged, this, [this](int i) { controller_->setInkDelay(i); });
    connect(klem(outlet("Button_Pen")), &QPushButton::clicked, this,
            [this] { toolButtonClicked(Tool::Pen, klem(outlet("Button_Pen")), penPanel_); });
}

// The line thickness slider and its value, opened by the Line Option button.
void WhiteBoardWindow::buildLineExpander()
{
    linePanel_ = makeExpanderPanel("View_BSideExpand_LineOption");
    auto* lineRow = new QHBoxLayout(linePanel_);
    lineRow->setContentsMargins(10, 6, 10, 6);
    auto* label = new QLabel(t("Thickness"), linePanel_);
    label->setStyleSheet("color: white;");
    registerOutlet(label, "Label_BSideExpand_LineOption");
    thickness_ = new QSlider(Qt::Horizontal, linePanel_);
    registerOutlet(thickness_, "Slider_BSideExpand_LineOption");
    platform::nameControl(thickness_, "Thickness");
    thickness_->setRange(kMinThickness, kMaxThickness);
    thickness_->setFixedWidth(160);
    thicknessValue_ = new QLabel(linePanel_);
    registerOutlet(thicknessValue_, "TextField_BSideExpand_LineOption");
    thicknessValue_->setStyleSheet("color: white;");
    thicknessValue_->setMinimumWidth(24);
    lineRow->addWidget(label);
    lineRow->addWidget(thickness_);
    lineRow->addWidget(thicknessValue_);
    const int64_t th = std::clamp<int64_t>(GlobalVar::sharedInstance().nWB_BSideSelected_Thickness(), kMinThickness,
                                           kMaxThickness);
    thickness_->setValue(int(th));
    thicknessValue_->setText(QString::number(th));
    connect(thickness_, &QSlider::valueChanged, this, [this](int v) {
        thicknessValue_->setText(QString::number(v));
        controller_->setThickness(v);
    });
    connect(klem(outlet("Button_LineOption")), &QPushButton::clicked, this, [this] {
        const bool on = isOn(outlet("Button_LineOption"));
        closeExpanders(on ? linePanel_ : nullptr);
        linePanel_->setVisible(on);
        GlobalVar::sharedInstance().setIsWB_BSideSelected_Thickness(on);
        layoutAll();
    });
}

void WhiteBoardWindow::buildExpanders()
{
    buildBackgroundExpander();
    buildPaintExpander();
    buildShapesExpander();
    buildPenExpander();
    buildLineExpander();
}

void WhiteBoardWindow::buildPip()
{
    // The camera inset: a view over the page that the user moves and sizes, with the camera
    // choice button in its top left corner.
    pipView_ = new QLabel(canvas_);
    registerOutlet(pipView_, "ImageView_PIP");
    pipView_->setScaledContents(true);
    pipView_->setStyleSheet("background-color: black; color: rgb(220, 220, 225); border: 1px solid rgb(90, 90, 100);");
    pipView_->setAlignment(Qt::AlignCenter);
    pipView_->setWordWrap(true);
    pipView_->hide();
    platform::declareOverlay(pipView_);
    canvas_->setPipView(pipView_);
    pipView_->setMouseTracking(true);
    pipView_->installEventFilter(this);
    auto* change = addButton(pipView_, "Button_ChangeDevicePIP", "Camera", false);
    change->setGeometry(20, 20, 72, 24);
    connect(klem(outlet("Button_PIP")), &QPushButton::clicked, this, [this] {
        const bool on = isOn(outlet("Button_PIP"));
        // Opened at the page's top right unless the user placed it on the page before.
        if (on && (pipView_->width() < kPipWidth / 2 || !canvas_->rect().contains(pipView_->geometry())))
            pipView_->setGeometry(std::max(0, canvas_->width() - kPipWidth - kPipMargin), kPipMargin, kPipWidth,
                                  kPipWidth * 3 / 4);
        pipView_->setVisible(on);
        if (on)
            pipView_->raise();
        GlobalVar::sharedInstance().setIsWB_PIP_Open(on);
        setPipCameraRunning(on);
        controller_->generate_CurrentWBTempPage();
        reloadPageList();
    });
    controller_->insetPicture = [this]() -> QImage {
        if (!pipView_->isVisible() || pipView_->pixmap().isNull())
            return {};
        return pipView_->pixmap().toImage();
    };
    controller_->insetFrame = [this]() -> platform::CGRect {
        const QRect r = pipView_->geometry();
        return {{double(r.x()), double(canvas_->height() - r.y() - r.height())}, {double(r.width()), double(r.height())}};
    };
}

void WhiteBoardWindow::setPipCameraRunning(bool on)
{
    if (pipCamera_) {
        pipCamera_->stopRunning();
        pipCamera_.reset();
    }
    if (!on)
        return;
    pipCamera_ = makePipCamera ? makePipCamera() : nullptr;
    if (!pipCamera_) {
        // The chosen USB camera, else the first.
        auto& gv = GlobalVar::sharedInstance();
        std::shared_ptr<MyVideo2> camera = gv.mySelectedWBVideoPIP();
        if (!camera)
            if (auto list = gv.arrayWBVideoPIPDevices(); list && !list->empty())
                camera = list->at(0);
        if (camera && camera->device) {
            pipCamera_ = std::make_unique<preview::V4l2CaptureSource>(camera->device->devNode);
            pipCamera_->setFormat({640, 480, uint32_t(preview::CaptureFourCC::YUYV), 30});
        }
    }
    if (!pipCamera_) {
        // Without a USB camera the inset has no picture to show (a network camera is the
        // Visualizer's alone): it stays empty and says why, and a page keeps no inset.
        pipView_->clear();
        pipView_->setText(q(platform::tr("No USB camera is connected.")));
        return;
    }
    QPointer<WhiteBoardWindow> self = this;
    pipCamera_->setFrameHandler([self](preview::FramePtr f) {
        if (!f)
            return;
        // BGRA is Qt's ARGB32 in memory; copied before the frame goes.
        QImage picture = QImage(f->data(), f->width(), f->height(), int(f->stride()), QImage::Format_ARGB32).copy();
        platform::MainThread::post([self, picture] {
            if (self)
                self->showPipPicture(picture);
        });
    });
    pipCamera_->setErrorHandler([self](preview::CaptureError, const std::string& why) {
        platform::MainThread::post([self, why] {
            if (self)
                self->showMessage(platform::tr("The camera stopped.") + " " + why);
        });
    });
    if (!pipCamera_->startRunning()) {
        showMessage(platform::tr("The camera cannot be opened."));
        pipCamera_.reset();
    }
}

void WhiteBoardWindow::showPipPicture(const QImage& picture)
{
    if (!pipView_->isVisible() || picture.isNull())
        return;
    pipView_->setPixmap(QPixmap::fromImage(picture));
}

void WhiteBoardWindow::closeExpanders(QWidget* except)
{
    for (QWidget* p : {bgPanel_, paintPanel_, shapesPanel_, penPanel_, linePanel_})
        if (p && p != except)
            p->hide();
    if (except != paintPanel_) {
        klem(outlet("Button_WhiteboardPaint"))->setButtonState(AnswerButtonStateNormal);
        GlobalVar::sharedInstance().setIsWB_BSideSelected_WhiteboardPaint(false);
    }
    if (except != bgPanel_) {
        klem(outlet("Button_AddPage"))->setButtonState(AnswerButtonStateNormal);
        GlobalVar::sharedInstance().setIsWB_BSideSelected_AddPage(false);
    }
    if (except != linePanel_) {
        klem(outlet("Button_LineOption"))->setButtonState(AnswerButtonStateNormal);
        GlobalVar::sharedInstance().setIsWB_BSideSelected_Thickness(false);
    }
}

void WhiteBoardWindow::toolButtonClicked(Tool tool, KlemAnswerButton* button, QWidget* panel)
{
    const bool on = isOn(button);
    closeExpanders(panel);
    if (tool != Tool::Text && fontPanel_)
        fontPanel_->hide();
    if (on) {
        controller_->setTool(tool);
        if (panel)
            panel->show();
    } else {
        controller_->setTool(Tool::None);
        if (panel)
            panel->hide();
    }
    syncToolButtons();
    layoutAll();
}

void WhiteBoardWindow::syncToolButtons()
{
    const Tool current = controller_->tool();
    const std::pair<const char*, Tool> tools[] = {{"Button_Select", Tool::Select}, {"Button_Shape", Tool::Shapes},
                                                  {"Button_Pen", Tool::Pen},       {"Button_Text", Tool::Text},
                                                  {"Button_Eraser", Tool::Eraser}};
    for (auto [name, tool] : tools)
        klem(outlet(name))->setButtonState(current == tool ? AnswerButtonStateSelected : AnswerButtonStateNormal);
    auto& gv = GlobalVar::sharedInstance();
    for (size_t i = 0; i < kShapeButtons.size(); ++i)
        klem(outlet(kShapeButtons[i].first))
            ->setButtonState(int64_t(i) == gv.nWB_BSideSelected_Shape() ? AnswerButtonStateSelected : AnswerButtonStateNormal);
    for (size_t i = 0; i < kPenButtons.size(); ++i)
        klem(outlet(kPenButtons[i].first))
            ->setButtonState(int64_t(i) == gv.nWB_BSideSelected_Pen() ? AnswerButtonStateSelected : AnswerButtonStateNormal);
}

void WhiteBoardWindow::placeExpander(QWidget* panel, QWidget* button)
{
    panel->adjustSize();
    const QPoint b = button->mapTo(this, QPoint(0, 0));
    int x = b.x() - (panel->width() - button->width()) / 2;
    x = std::clamp(x, 4, std::max(4, width() - panel->width() - 4));
    panel->move(x, bottomBar_->y() - panel->height() - kExpanderGap);
    panel->raise();
}

QSize WhiteBoardWindow::arrangeBarItems(int room)
{
    std::vector<QWidget*> shown;
    for (QWidget* item : barItems_)
        if (!item->isHidden())
            shown.push_back(item);
    using Items = std::vector<QWidget*>::const_iterator;
    auto rowWidth = [](Items first, Items last) {
        int width = 0;
        for (Items it = first; it != last; ++it)
            width += (it == first ? 0 : kBarSpacing) + (*it)->width();
        return width;
    };
    // Where each row starts: one row where all fit; else the page and file buttons over the
    // drawing tools where each group fits a row; else as many on each row as fit.
    std::vector<Items> starts { shown.cbegin() };
    const Items tools = std::find(shown.cbegin(), shown.cend(), outlet("Button_Select"));
    if (rowWidth(shown.cbegin(), shown.cend()) > room) {
        if (rowWidth(shown.cbegin(), tools) <= room && rowWidth(tools, shown.cend()) <= room) {
            starts.push_back(tools);
        } else {
            for (Items it = std::next(shown.cbegin()); it < shown.cend(); ++it)
                if (rowWidth(starts.back(), std::next(it)) > room)
                    starts.push_back(it);
        }
    }
    starts.push_back(shown.cend());
    int width = 0;
    for (size_t row = 0; row + 1 < starts.size(); ++row)
        width = std::max(width, rowWidth(starts[row], starts[row + 1]));
    for (size_t row = 0; row + 1 < starts.size(); ++row) { // each row centred under the widest
        const int y = kBarRowMargin + int(row) * (kToolButtonHeight + kBarSpacing);
        int x = (width - rowWidth(starts[row], starts[row + 1])) / 2;
        for (Items it = starts[row]; it != starts[row + 1]; ++it) {
            (*it)->move(x, y);
            x += (*it)->width() + kBarSpacing;
        }
    }
    return { width, barRowsHeight(std::max(1, int(starts.size()) - 1)) };
}

void WhiteBoardWindow::layoutAll()
{
    modeBar_->setGeometry(0, 0, width(), kTopBand);
    const int y = (kTopBand - kBarButtonHeight) / 2;
    int x = kBarGap;
    for (const char* name : {"Button_VisualizerMode", "Button_SplitScreenMode", "Button_WhiteboardMode"}) {
        outlet(name)->setGeometry(x, y, kModeButtonWidth, kBarButtonHeight);
        x += kModeButtonWidth + kBarGap;
    }
    outlet("Button_LSide_Pages")->setGeometry(x + kBarGap, y, 80, kBarButtonHeight);
    outlet("Button_Settings")->setGeometry(width() - kModeButtonWidth - kBarGap, y, kModeButtonWidth, kBarButtonHeight);
    outlet("Button_RSide_ArrowLeft")
        ->setGeometry(width() - 2 * (kModeButtonWidth + kBarGap), y, kModeButtonWidth, kBarButtonHeight);

    const int areaTop = kTopBand, areaHeight = std::max(0, height() - kTopBand);
    const int left = leftPanel_->isHidden() ? 0 : kSidePanelWidth;
    const int right = rightPanel_->isHidden() ? 0 : kOutputPanelWidth;
    leftPanel_->setGeometry(0, areaTop, kSidePanelWidth, areaHeight);
    rightPanel_->setGeometry(width() - kOutputPanelWidth, areaTop, kOutputPanelWidth, areaHeight);
    outputView_->setGeometry(0, 0, kOutputPanelWidth, areaHeight);
    // The page lies between the panels; its size is the pages' size.
    const QRect page(left, areaTop, std::max(1, width() - left - right), areaHeight);
    const QSize before = canvas_->size();
    canvas_->setGeometry(page);
    // The font panel over the page keeps off a side panel that came in.
    if (fontPanel_)
        fontPanel_->setRoomOver(platform::onScreen(*canvas_));

    const int barRoom = std::max(200, page.width() - 20);
    barContent_->resize(arrangeBarItems(barRoom - kBarFrame));
    const int wanted = barContent_->width() + kBarFrame;
    const int barWidth = std::min(wanted, barRoom);
    // Room for the scroller when the buttons do not fit.
    const int barHeight = kBottomBarHeight + (barContent_->height() - barRowsHeight(1))
        + (wanted > barWidth ? barScroll_->horizontalScrollBar()->sizeHint().height() : 0);
    bottomBar_->setGeometry(page.x() + (page.width() - barWidth) / 2, height() - barHeight - kBottomMargin, barWidth,
                            barHeight);
    const QWidget* colourButton = outlet("Button_ColorOption");
    colourSwatch_->move((colourButton->width() - colourSwatch_->width()) / 2, colourButton->height() - colourSwatch_->height() - 1);
    colourSwatch_->raise();
    if (bgPanel_->isVisible())
        placeExpander(bgPanel_, outlet("Button_AddPage"));
    if (shapesPanel_->isVisible())
        placeExpander(shapesPanel_, outlet("Button_Shape"));
    if (paintPanel_->isVisible())
        placeExpander(paintPanel_, outlet("Button_WhiteboardPaint"));
    if (penPanel_->isVisible())
        placeExpander(penPanel_, outlet("Button_Pen"));
    if (linePanel_->isVisible())
        placeExpander(linePanel_, outlet("Button_LineOption"));
    messageLabel_->setGeometry((width() - 420) / 2, kTopBand + 12, 420, 40);
    recordingDuration_->setGeometry(page.x() + 12, kTopBand + 12, 90, 26);
    recordingDuration_->raise();
    modeBar_->raise();
    bottomBar_->raise();
    messageLabel_->raise();
    // Fields stay at their page points when the page changes height.
    if (before != canvas_->size())
        if (auto p = controller_->currentPage())
            for (auto& o : p->arrayWBObjs)
                if (o && o->nObjType == WBText)
                    if (auto* field = qobject_cast<drawing::AnnotationTextField*>(o->textFieldObj.data()))
                        field->move(canvas_->toWidget({o->rect_textFieldObj.origin.x,
                                                       o->rect_textFieldObj.origin.y + o->rect_textFieldObj.size.height})
                                        .toPoint());
}

void WhiteBoardWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    auto& gv = GlobalVar::sharedInstance();
    gv.setFViewWidth(width());
    gv.setFViewHeight(height());
    layoutAll();
    resizeEnd_->start();
}

void WhiteBoardWindow::storeWindowFrame()
{
    if (isVisible() && !isFullScreen() && !isMinimized())
        storeModeWindowFrame(geometry());
}

void WhiteBoardWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    storeWindowFrame();
}

void WhiteBoardWindow::windowDidEndLiveResize()
{
    storeWindowFrame();
    controller_->myWhiteboardWindow_WindowDidEndLiveResize(frameGeometry().size(), size());
}

void WhiteBoardWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!screenWatched_ && windowHandle()) {
        screenWatched_ = true;
        connect(windowHandle(), &QWindow::screenChanged, this, [this](QScreen* screen) {
            const auto screens = QGuiApplication::screens();
            controller_->myWhiteboardWindow_WindowDidChangeScreen(uint32_t(std::max<qsizetype>(0, screens.indexOf(screen))));
            // The recording keeps the screen area it started with.
            if (recorder_)
                showMessage(platform::tr("The recording goes on with the screen area it started with."));
        });
    }
    windowDidEndLiveResize(); // the window appears: as at the end of a resize
}

void WhiteBoardWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    const Qt::WindowStates was = static_cast<QWindowStateChangeEvent*>(event)->oldState();
    const Qt::WindowStates now = windowState();
    if ((now & Qt::WindowMinimized) && !(was & Qt::WindowMinimized))
        controller_->notify_MyWB_WindowWillMiniaturize();
    if ((now & Qt::WindowFullScreen) && !(was & Qt::WindowFullScreen))
        controller_->myWhiteboardWindow_WindowWillEnterFullScreen();
    if (!(now & Qt::WindowFullScreen) && (was & Qt::WindowFullScreen))
        controller_->myWhiteboardWindow_WindowWillExitFullScreen();
    if (!(now & Qt::WindowMinimized) && (was & Qt::WindowMinimized))
        windowDidEndLiveResize(); // back from the taskbar: shown again
}

std::string WhiteBoardWindow::recordingMicrophone() const
{
    return recorder_ ? recorder_->microphoneSource() : std::string();
}

std::string WhiteBoardWindow::currentMicrophoneSource() const
{
    if (microphoneSource)
        return microphoneSource();
    // The chosen microphone's source on the sound server; empty takes the server's default.
    auto& gv = GlobalVar::sharedInstance();
    auto list = gv.arrayWBAudioDevices();
    const int64_t index = gv.indexOfSelectedWBAudio();
    if (!list || index < 0 || size_t(index) >= list->count())
        return {};
    preview::PulseSourceList server;
    const preview::MicrophoneChoice choice = preview::chooseMicrophoneSource(list->at(index).get(), server);
    if (choice.source.empty())
        platformLog("< microphone: " + choice.error + " >");
    return choice.source;
}

void WhiteBoardWindow::func_Update_MicrophoneDevice()
{
    // Outside a recording the next recording reads the choice; during one, the sound goes on
    // from the new microphone (asked off the main thread, the recording keeps its pictures).
    if (!recorder_ || GlobalVar::sharedInstance().strSettings_Recording_EnableMicrophone_Current() != "1")
        return;
    if (micChange_.joinable())
        micChange_.join();
    ScreenRecorder* recorder = recorder_.get();
    const std::string fixed = microphoneSource ? microphoneSource() : std::string();
    const bool chosenByHook = bool(microphoneSource);
    QPointer<WhiteBoardWindow> self = this;
    micChange_ = std::thread([this, recorder, fixed, chosenByHook, self] {
        pthread_setname_np(pthread_self(), "threadName_CaptureSessionChangeAudioDevice");
        const std::string source = chosenByHook ? fixed : currentMicrophoneSource();
        std::string why;
        if (!recorder->changeMicrophone(source, &why))
            platform::MainThread::post([self, why] {
                if (self)
                    self->showMessage(platform::tr("The microphone cannot be used: the recording has no sound.") + " " + why);
            });
    });
}

// ---- desktop paint ----

void WhiteBoardWindow::setPaintMode(int64_t mode)
{
    paintPanel_->hide();
    klem(outlet("Button_WhiteboardPaint"))->setButtonState(AnswerButtonStateNormal);
    GlobalVar::sharedInstance().setIsWB_BSideSelected_WhiteboardPaint(false);
    GlobalVar::sharedInstance().setNWB_BSideSelected_WhiteboardMode(mode);
    if (auto page = controller_->currentPage())
        page->nWhiteboardMode = mode;
    canvas_->update();
    controller_->generate_CurrentWBTempPage();
    reloadPageList();
}

// The desktop as the user sees it without this window: the window steps aside, the X server's
// root window is read (without a compositor it holds what the screen shows) or, on Wayland, the
// desktop shares the screen the user picks, the window comes back and the picture lies under
// the page's drawing.
void WhiteBoardWindow::startDesktopPaint()
{
    if (isWaitingForDesktop())
        return;
    paintPanel_->hide();
    klem(outlet("Button_WhiteboardPaint"))->setButtonState(AnswerButtonStateNormal);
    GlobalVar::sharedInstance().setIsWB_BSideSelected_WhiteboardPaint(false);
    QScreen* screen = this->screen();
    if (!screen) {
        showMessage(platform::tr("The desktop picture cannot be taken."));
        return;
    }
    const bool wasFullScreen = isFullScreen();
    showMinimized();
    QPointer<WhiteBoardWindow> self = this;
    // The window manager needs a moment to take the window off the screen.
    QTimer::singleShot(kDesktopCaptureDelayMs, this, [self, screen, wasFullScreen] {
        if (!self)
            return;
        if (!screenNeedsPortal(self->recordingDisplay)) {
            self->restoreAfterDesktopPicture(wasFullScreen, screen->grabWindow(0).toImage(), {});
            return;
        }
        // Without an X root window the desktop is asked for the picture through its portal; the
        // user may take minutes to answer, so the question waits on a worker.
        auto portal = std::make_shared<ScreenCastPortal>();
        auto picture = std::make_shared<QImage>();
        auto why = std::make_shared<std::string>();
        WhiteBoardWindow* window = self;
        window->askDesktop([portal, picture, why] { *picture = sharedScreenPicture(*portal, why.get()); },
                           [portal] { portal->cancel(); },
                           [window, wasFullScreen, picture, why] {
                               window->restoreAfterDesktopPicture(wasFullScreen, *picture, *why);
                           });
    });
}

void WhiteBoardWindow::restoreAfterDesktopPicture(bool wasFullScreen, const QImage& picture, const std::string& why)
{
    wasFullScreen ? showFullScreen() : showNormal();
    activateWindow();
    if (picture.isNull()) {
        showMessage(platform::tr("The desktop picture cannot be taken.") + (why.empty() ? "" : " " + why));
        return;
    }
    GlobalVar::sharedInstance().setNsImage_FullScreenCapture(picture);
    setPaintMode(DesktopPaint);
}

void WhiteBoardWindow::askDesktop(std::function<void()> ask, std::function<void()> cancel,
                                  std::function<void()> answered)
{
    const unsigned generation = ++desktopGeneration_;
    desktopCancel_ = std::move(cancel);
    desktopAnswered_ = std::move(answered);
    setWaitingForDesktop(true);
    QPointer<WhiteBoardWindow> self = this;
    desktopAsk_ = std::thread([self, generation, ask = std::move(ask)] {
        pthread_setname_np(pthread_self(), "PortalAskWB");
        ask();
        // The answer goes on on the main thread.
        platform::MainThread::post([self, generation] {
            if (self)
                self->desktopAnswered(generation);
        });
    });
}

void WhiteBoardWindow::desktopAnswered(unsigned generation)
{
    if (generation != desktopGeneration_ || !desktopAsk_.joinable())
        return; // cancelled; its thread was joined then
    desktopAsk_.join(); // it ends right after posting the answer
    auto answered = std::move(desktopAnswered_);
    desktopAnswered_ = nullptr;
    desktopCancel_ = nullptr;
    setWaitingForDesktop(false);
    if (answered)
        answered();
}

// Closing or quitting withdraws the question; the worker ends within the portal's short call
// bounds.
void WhiteBoardWindow::cancelDesktopAsk()
{
    if (!desktopAsk_.joinable())
        return;
    ++desktopGeneration_;
    if (desktopCancel_)
        desktopCancel_();
    desktopAsk_.join();
    desktopCancel_ = nullptr;
    desktopAnswered_ = nullptr;
    askingRecorder_.reset();
    setWaitingForDesktop(false);
}

void WhiteBoardWindow::setWaitingForDesktop(bool waiting)
{
    const bool pages = controller_->hasPage();
    outlet("Button_ScreenRecord")->setEnabled(pages && !waiting);
    outlet("Button_BSideExpand_DesktopPaint")->setEnabled(!waiting);
    const std::string text = platform::tr("Waiting for the desktop: choose the screen to share in its dialog.");
    if (waiting) {
        showMessage(text);
        messageTimer_->stop(); // shown as long as the desktop has not answered
    } else if (lastMessage_ == text) {
        messageLabel_->hide();
    }
}

// ---- WhiteBoardView ----

QSize WhiteBoardWindow::canvasSize() const { return canvas_->size(); }

void WhiteBoardWindow::redrawPage() { canvas_->update(); }

void WhiteBoardWindow::reloadPageList()
{
    auto pages = GlobalVar::sharedInstance().arrayWBPageObjs_ensure()->items();
    const QSignalBlocker block(pageList_);
    pageList_->clear();
    for (size_t i = 0; i < pages.size(); ++i) {
        const QImage& thumb = pages[i]->nsImage_Thumb;
        QPixmap pixmap = thumb.isNull() ? QPixmap(kThumbWidth, kThumbWidth * 3 / 4)
                                        : QPixmap::fromImage(thumb.scaled(pageList_->iconSize(), Qt::KeepAspectRatio,
                                                                          Qt::SmoothTransformation));
        if (thumb.isNull())
            pixmap.fill(Qt::lightGray);
        auto* item = new QListWidgetItem(QIcon(pixmap), QString::number(qlonglong(i + 1)), pageList_);
        item->setTextAlignment(Qt::AlignCenter);
    }
    const int64_t current = GlobalVar::sharedInstance().indexOfSelectedWBPage();
    if (controller_->hasPage())
        pageList_->setCurrentRow(int(current));
}

void WhiteBoardWindow::updateBar()
{
    pageLabel_->setText(q(controller_->pageLabel()));
    const bool pages = controller_->hasPage();
    const bool recording = GlobalVar::sharedInstance().isWBVideoRecording();
    for (const ToolSpec& spec : kBarButtons) {
        const std::string name = spec.name;
        if (name == "Button_AddPage" || name == "Button_PIP" || name == "Button_StopScreenRecord")
            continue;
        outlet(name)->setEnabled(pages);
    }
    outlet("Button_WhiteboardPaint")->setEnabled(pages && !isFullScreen());
    if (isWaitingForDesktop())
        outlet("Button_ScreenRecord")->setEnabled(false);
    const QColor c = drawing::toQColor(controller_->colour());
    colourSwatch_->setVisible(pages);
    colourSwatch_->setStyleSheet(QString("background-color: %1; border: 1px solid white; border-radius: 3px;")
                                     .arg(c.name(QColor::HexArgb)));
    if (recording)
        setRecordingControls(true);
}

void WhiteBoardWindow::setRecordingControls(bool recording)
{
    for (const char* name : {"Button_VisualizerMode", "Button_SplitScreenMode", "Button_Screenshot"})
        outlet(name)->setEnabled(!recording);
    outlet("Button_ScreenRecord")->setVisible(!recording);
    outlet("Button_StopScreenRecord")->setVisible(recording);
    layoutAll(); // the bar's rows take the other button
}

void WhiteBoardWindow::showMessage(const std::string& text)
{
    lastMessage_ = text;
    platformLog("< " + text + " >");
    messageLabel_->setText(q(text));
    messageLabel_->show();
    messageLabel_->raise();
    messageTimer_->start(kMessageMilliseconds);
}

void WhiteBoardWindow::fitTextField(MyWBObj& obj, drawing::AnnotationTextField* field)
{
    const QSize fitting = field->fittingSize();
    const int w = std::max(kTextFieldMinWidth, fitting.width() + kTextFieldPadding / 2);
    const int h = std::max(kTextFieldMinWidth, fitting.height());
    // The field keeps its lower left corner; it grows right and up.
    const platform::CGPoint origin = obj.rect_textFieldObj.origin;
    const QPointF topLeft = canvas_->toWidget({origin.x, origin.y + h});
    field->setGeometry(int(topLeft.x()), int(topLeft.y()), w, h);
    controller_->textEdited(obj, field->toPlainText(), {origin, {double(w), double(h)}});
}

void WhiteBoardWindow::createTextField(MyWBObj& obj)
{
    obj.font = defaultFont_;
    auto* field = new drawing::AnnotationTextField(canvas_);
    field->setFont(defaultFont_);
    field->setCurrentFont(defaultFont_);
    field->setTextColor(drawing::toQColor(obj.textColor));
    field->setProperty(kFieldColour, drawing::toQColor(obj.textColor));
    obj.textFieldObj = field;
    MyWBObj* o = &obj;
    connect(field, &QTextEdit::textChanged, this, [this, o, field] {
        o->text = field->toPlainText();
        o->richText = field->toHtml();
        fitTextField(*o, field);
    });
    connect(field, &drawing::AnnotationTextField::editingEnded, this, [this, o] {
        // The object may have left the page since (eraser, clear): look it up first.
        auto page = controller_->currentPage();
        if (!page)
            return;
        for (auto& x : page->arrayWBObjs)
            if (x.get() == o) {
                controller_->textEditingEnded(*o);
                return;
            }
    });
    fitTextField(obj, field);
    field->show();
    field->setFocus(Qt::OtherFocusReason);
    field->beginEditing();
}

void WhiteBoardWindow::attachObjectViews(MyWBObj& obj)
{
    if (obj.nObjType != WBText)
        return; // pictures are painted by the page
    if (auto* field = qobject_cast<drawing::AnnotationTextField*>(obj.textFieldObj.data())) {
        // A colour the tool bar gave the whole object (its characters' own colours give way).
        const QColor colour = drawing::toQColor(obj.textColor);
        if (field->property(kFieldColour).value<QColor>() != colour) {
            field->setProperty(kFieldColour, colour);
            QTextCursor all(field->document());
            all.select(QTextCursor::Document);
            QTextCharFormat format;
            format.setForeground(colour);
            all.mergeCharFormat(format);
            field->setTextColor(colour);
            obj.richText = field->toHtml();
        }
        field->show();
        return;
    }
    const QFont font = obj.font;
    const QString rich = obj.richText, plain = obj.text;
    createTextField(obj);
    if (auto* f = qobject_cast<drawing::AnnotationTextField*>(obj.textFieldObj.data())) {
        {
            const QSignalBlocker block(f);
            f->setFont(font);
            if (rich.isEmpty())
                f->setPlainText(plain);
            else
                f->setHtml(rich);
        }
        obj.font = font;
        obj.text = plain;
        obj.richText = rich;
        f->clearFocus();
        f->endEditing();
        fitTextField(obj, f);
    }
}

void WhiteBoardWindow::detachObjectViews(MyWBObj& obj)
{
    if (obj.nObjType != WBText)
        return;
    if (auto* field = obj.textFieldObj.data()) {
        obj.textFieldObj = nullptr;
        field->disconnect(this);
        field->deleteLater();
    }
}

QRect WhiteBoardWindow::drawingOnScreen() const
{
    // Strokes reach half their width beyond their points.
    constexpr int kStrokeReach = 8;
    auto page = controller_->currentPage();
    if (!page)
        return {};
    QRectF drawn;
    for (const auto& o : page->arrayWBObjs)
        if (o)
            drawn |= toRows(o->nObjType == WBText ? o->rect_textFieldObj : o->rectBoundingBox, canvas_->height());
    if (drawn.isNull()) // a straight line has no height, and still counts
        return {};
    const QRect onCanvas = drawn.toAlignedRect().adjusted(-kStrokeReach, -kStrokeReach, kStrokeReach, kStrokeReach);
    return QRect(canvas_->mapToGlobal(onCanvas.topLeft()), onCanvas.size()).intersected(
        QRect(canvas_->mapToGlobal(QPoint(0, 0)), canvas_->size()));
}

void WhiteBoardWindow::setCursorKind(int kind)
{
    static const std::array<Qt::CursorShape, 6> kShapes = {Qt::ArrowCursor,    Qt::CrossCursor,      Qt::IBeamCursor,
                                                           Qt::OpenHandCursor, Qt::ClosedHandCursor, Qt::PointingHandCursor};
    canvas_->setCursor(kShapes[size_t(std::clamp(kind, 0, int(kShapes.size()) - 1))]);
}

// ---- actions ----

void WhiteBoardWindow::Button_Save_click()
{
    platformLog("Page count:" + std::to_string(GlobalVar::sharedInstance().arrayWBPageObjs_ensure()->count()));
    if (!controller_->hasPage())
        return;
    controller_->generate_CurrentWBTempPage();
    reloadPageList();
    const auto [path, format] = chooseSavePath();
    if (path.empty())
        return;
    controller_->saveAllPages(path, format);
}

void WhiteBoardWindow::Button_FileOpen_click()
{
    const std::string path = chooseOpenPath ? chooseOpenPath() : std::string();
    if (path.empty())
        return;
    platformLog("< " + path + " >");
    platform::NotificationCenter::defaultCenter().post("eventMyWBDragImage", path);
}

void WhiteBoardWindow::Button_Snapshot_click()
{
    auto page = controller_->currentPage();
    if (!page)
        return;
    controller_->generate_CurrentWBTempPage();
    reloadPageList();
    auto& gv = GlobalVar::sharedInstance();
    visualizer::SnapshotFileSettings settings;
    settings.outputFolder = gv.stringOfPath_Output();
    settings.outputFormat = gv.strSettings_Snapshot_OutputFormat_Current();
    settings.quality = gv.strSettings_Snapshot_Quality_Current();
    settings.prefix = gv.strSettings_Snapshot_FileNameSettings_Prefix_Current();
    settings.namedBy = gv.strSettings_Snapshot_FileNameSettings_NamedBy_Current();
    const QImage rgb = page->nsImage_Thumb.convertToFormat(QImage::Format_RGB888).rgbSwapped();
    const cv::Mat bgr(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.constBits()), size_t(rgb.bytesPerLine()));
    const auto result = visualizer::writeSnapshotFile(bgr, settings);
    // A picture that could not be written is told, not passed over.
    if (result.status != visualizer::SnapshotFileResult::Status::Saved)
        showMessage(result.error);
    else if (result.status == visualizer::SnapshotFileResult::Status::Saved)
        lastSnapshot_ = result.path;
    captureSound_->play();
    outputView_->update_TableView_Output();
}

void WhiteBoardWindow::Button_ScreenRecord_click()
{
    auto& gv = GlobalVar::sharedInstance();
    if (gv.isWBVideoRecording() || !controller_->hasPage() || isWaitingForDesktop())
        return;
    const auto ext = visualizer::movieExtensionFromOutputFormat(gv.strSettings_Recording_OutputFormat_Current());
    const std::filesystem::path folder = gv.stringOfPath_Output();
    if (folder.empty()) {
        showMessage(platform::tr("Choose an output folder first."));
        return;
    }
    ScreenRecordingRequest r;
    r.display = recordingDisplay;
    // The window's content on the screen, in the screen's pixels.
    const qreal ratio = devicePixelRatioF();
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    const ScreenArea screen = screenSize(r.display);
    int x = std::max(0, int(origin.x() * ratio)), y = std::max(0, int(origin.y() * ratio));
    int w = int(width() * ratio), h = int(height() * ratio);
    if (screen.width > 0) {
        w = std::min(w, screen.width - x);
        h = std::min(h, screen.height - y);
    }
    r.area = {x, y, w, h};
    r.container = ext.value_or(".mp4") == ".mov" ? visualizer::MovieContainer::Mov : visualizer::MovieContainer::Mp4;
    r.withMicrophone = gv.strSettings_Recording_EnableMicrophone_Current() == "1";
    r.microphoneSource = currentMicrophoneSource();
    recordingExtension_ = ext.value_or(".mp4");
    recordingTemp_ = visualizer::temporaryPathIn(folder, recordingExtension_);
    r.file = recordingTemp_;
    auto recorder = std::make_unique<ScreenRecorder>();
    QPointer<WhiteBoardWindow> self = this;
    recorder->onFailure = [self](const std::string& why) {
        platform::MainThread::post([self, why] {
            if (self) {
                self->showMessage(why);
                self->Button_StopScreenRecord_click();
            }
        });
    };
    askedRecording_ = r;
    if (!screenNeedsPortal(r.display)) {
        recorder_ = std::move(recorder);
        finishRecordingStart();
        return;
    }
    // The desktop asks the user which screen to share; the window goes on meanwhile.
    askingRecorder_ = std::move(recorder);
    ScreenRecorder* asking = askingRecorder_.get();
    auto found = std::make_shared<bool>(false);
    askDesktop([asking, r, found] { *found = asking->askForSharedScreen(r); }, [asking] { asking->cancelAsking(); },
               [this, found] {
                   recorder_ = std::move(askingRecorder_);
                   if (!*found) {
                       showMessage(recorder_->error());
                       recorder_.reset();
                       return;
                   }
                   finishRecordingStart();
               });
}

void WhiteBoardWindow::finishRecordingStart()
{
    auto& gv = GlobalVar::sharedInstance();
    if (!recorder_->start(askedRecording_)) {
        showMessage(recorder_->error());
        recorder_.reset();
        return;
    }
    if (!recorder_->warning().empty())
        showMessage(recorder_->warning());
    gv.setIsWBVideoRecording(true);
    setRecordingControls(true);
    recordingDuration_->setText("00:00:00");
    recordingDuration_->show();
    durationTimer_->start();
}

void WhiteBoardWindow::Button_StopScreenRecord_click()
{
    auto& gv = GlobalVar::sharedInstance();
    if (!recorder_)
        return;
    if (micChange_.joinable())
        micChange_.join(); // a microphone change under way ends first (bounded)
    durationTimer_->stop();
    recordingDuration_->hide();
    const bool whole = recorder_->stop();
    const std::string why = recorder_->error();
    recorder_.reset();
    gv.setIsWBVideoRecording(false);
    setRecordingControls(false);
    if (!whole) {
        std::error_code ec;
        std::filesystem::remove(recordingTemp_, ec);
        showMessage(why);
        return;
    }
    visualizer::OutputNameRequest name;
    name.folder = gv.stringOfPath_Output();
    name.prefix = gv.strSettings_Recording_FileNameSettings_Prefix_Current();
    name.namedBy = visualizer::namedByForMovie(gv.strSettings_Recording_FileNameSettings_NamedBy_Current());
    if (name.namedBy == visualizer::NamedBy::None)
        name.namedBy = visualizer::NamedBy::DateTime;
    name.extension = recordingExtension_;
    const auto published = visualizer::publishWithoutOverwrite(recordingTemp_, name);
    if (!published.path) {
        showMessage(platform::tr("The recording could not be saved.") + " " + published.error);
        return;
    }
    lastRecording_ = *published.path;
    captureSound_->play();
    outputView_->update_TableView_Output();
}

void WhiteBoardWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Tab && GlobalVar::sharedInstance().isWB_BSideSelected_Select()) {
        controller_->searchObj_withKeyTab();
        return;
    }
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::ControlModifier && event->key() == Qt::Key_Backspace) {
        func_GDKeyboardClick("Command_Backspace_Delete");
        return;
    }
    if (mods == Qt::NoModifier && event->key() == Qt::Key_Delete) {
        func_GDKeyboardClick("FullSize_Delete");
        return;
    }
    QWidget::keyPressEvent(event);
}

void WhiteBoardWindow::func_GDKeyboardClick(const std::string& key)
{
    if (key != "Command_Backspace_Delete" && key != "FullSize_Delete")
        return;
    const bool listFocused = outputView_->table()->hasFocus();
    platformLog(key);
    platformLog("TableViewOutput isAccessibilityFocused:" + std::to_string(int(listFocused)));
    if (listFocused) {
        platformLog(key == "FullSize_Delete" ? "< TableView_Output with Del. >" : "< TableView_Output with Command+Backspace >");
        func_DelOutputObjs_withKeyDel();
        return;
    }
    if (GlobalVar::sharedInstance().isWB_BSideSelected_Select() && !GlobalVar::sharedInstance().arrayWBSelectObjs_ensure()->empty()) {
        platformLog(key == "FullSize_Delete" ? "< BSide_Select & Del >" : "< BSide_Select & Command+Backspace >");
        controller_->delete_SelectObjs_withKeyDel();
    }
}

void WhiteBoardWindow::func_DelOutputObjs_withKeyDel()
{
    // Only what the list shows and the user selected, after the question, to the Trash.
    const std::vector<int> rows = outputView_->selectedRows();
    if (rows.empty())
        return;
    outputController_->deleteFiles(rows);
    outputView_->update_TableView_Output();
}

// The camera inset follows the pointer: its body moves it, its edges size it keeping the
// camera's shape, its corners size it freely; it stays on the page and never gets smaller than
// kPipMinimum.
bool WhiteBoardWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != pipView_)
        return QWidget::eventFilter(watched, event);
    constexpr int kEdge = 5, kPipMinimum = 120;
    auto edgesAt = [&](QPoint p) {
        const QRect r = pipView_->rect();
        int e = 0;
        if (p.x() < kEdge)
            e |= 1; // left
        if (p.x() >= r.width() - kEdge)
            e |= 2; // right
        if (p.y() < kEdge)
            e |= 4; // top
        if (p.y() >= r.height() - kEdge)
            e |= 8; // bottom
        return e;
    };
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(event);
        if (!(m->buttons() & Qt::LeftButton)) {
            const int e = edgesAt(m->position().toPoint());
            pipView_->setCursor(e == 0 ? Qt::OpenHandCursor
                                : (e == 1 || e == 2) ? Qt::SizeHorCursor
                                : (e == 4 || e == 8) ? Qt::SizeVerCursor
                                : (e == 5 || e == 10) ? Qt::SizeFDiagCursor
                                                      : Qt::SizeBDiagCursor);
            return false;
        }
        const QPoint d = m->globalPosition().toPoint() - pipPressGlobal_;
        const QRect g = pipPressFrame_;
        const QPixmap pm = pipView_->pixmap();
        const double ratio = pm.isNull() || pm.width() == 0 ? double(g.height()) / std::max(1, g.width())
                                                            : double(pm.height()) / pm.width();
        QRect r = g;
        switch (pipEdges_) {
        case 0: r.moveTo(g.topLeft() + d); break;
        case 1: r.setLeft(std::min(g.left() + d.x(), g.right() - kPipMinimum)); r.setHeight(int(r.width() * ratio)); break;
        case 2: r.setWidth(std::max(kPipMinimum, g.width() + d.x())); r.setHeight(int(r.width() * ratio)); break;
        case 4: r.setTop(std::min(g.top() + d.y(), g.bottom() - kPipMinimum)); r.setWidth(int(r.height() / ratio)); break;
        case 8: r.setHeight(std::max(kPipMinimum, g.height() + d.y())); r.setWidth(int(r.height() / ratio)); break;
        default:
            if (pipEdges_ & 1)
                r.setLeft(std::min(g.left() + d.x(), g.right() - kPipMinimum));
            if (pipEdges_ & 2)
                r.setWidth(std::max(kPipMinimum, g.width() + d.x()));
            if (pipEdges_ & 4)
                r.setTop(std::min(g.top() + d.y(), g.bottom() - kPipMinimum));
            if (pipEdges_ & 8)
                r.setHeight(std::max(kPipMinimum, g.height() + d.y()));
        }
        // On the page.
        r.setWidth(std::min(r.width(), canvas_->width()));
        r.setHeight(std::min(r.height(), canvas_->height()));
        r.moveLeft(std::clamp(r.left(), 0, canvas_->width() - r.width()));
        r.moveTop(std::clamp(r.top(), 0, canvas_->height() - r.height()));
        pipView_->setGeometry(r);
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(event);
        if (m->button() != Qt::LeftButton)
            return false;
        pipEdges_ = edgesAt(m->position().toPoint());
        pipPressGlobal_ = m->globalPosition().toPoint();
        pipPressFrame_ = pipView_->geometry();
        if (pipEdges_ == 0)
            pipView_->setCursor(Qt::ClosedHandCursor);
        return true;
    }
    case QEvent::MouseButtonRelease:
        pipView_->setCursor(Qt::OpenHandCursor);
        controller_->generate_CurrentWBTempPage();
        reloadPageList();
        return true;
    default:
        return false;
    }
}

void WhiteBoardWindow::closeEvent(QCloseEvent* event)
{
    cancelDesktopAsk();
    controller_->generate_CurrentWBTempPage();
    colorPanel_->hide();
    if (fontPanel_)
        fontPanel_->hide();
    QWidget::closeEvent(event);
}

} // namespace whiteboard
