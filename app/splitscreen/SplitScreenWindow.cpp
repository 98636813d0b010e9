#include "splitscreen/SplitScreenWindow.h"

#include "core/Log.h"
#include "core/ModeWindowFrame.h"
#include "core/Resources.h"
#include "core/VisualizerHooks.h"
#include "devices/DeviceWindows.h"
#include "menus/MenuBar.h"
#include "platform/ControlNames.h"
#include "platform/LocalizedStrings.h"
#include "platform/NotificationCenter.h"
#include "platform/WidgetRoles.h"
#include "preview/DropImageView.h"
#include "preview/FrameImage.h"
#include "settings/KlemAnswerButton.h"
#include "splitscreen/SplitDrawingWidgets.h"
#include "visualizer/CaptureSound.h"
#include "visualizer/OutputPanel.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QImage>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QShowEvent>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <cmath>

namespace splitscreen {

namespace {

constexpr int kModeVisualizer = 0, kModeSplitScreen = 1, kModeWhiteboard = 2;
constexpr int kModeButtonWidth = 120, kBarButtonHeight = 28, kBarGap = 8;
constexpr int kBottomButtonWidth = 110, kBottomButtonHeight = 34, kBottomPanelHeight = 50, kBottomMargin = 14;
constexpr int kMenuButtonWidth = 64, kMenuButtonHeight = 26;
constexpr int kCancelButtonSize = 26;
constexpr int kSpinnerWidth = 96, kSpinnerHeight = 12;
constexpr int kNoticeWidth = 260, kNoticeHeight = 40;
constexpr int kToolPanelWidth = 60;
constexpr int kOutputPanelWidth = 260;
constexpr int kTitleStripHeight = 4;
// The title strip of the selected pane and of the others.
constexpr const char* kSelectedStrip = "background-color: rgb(0, 255, 230);";
constexpr const char* kOtherStrip = "background-color: rgb(96, 89, 79);";

// The tooltips of the window's own controls by their string-table keys; the tool panel's come
// with the tool panel.
struct Tooltip {
    const char* outlet;
    const char* key;
};
constexpr std::array kTooltips = {
    Tooltip{"Button_VisualizerMode", "Tooltip_Visualizer"}, Tooltip{"Button_SplitScreenMode", "Tooltip_SplitScreen"},
    Tooltip{"Button_WhiteboardMode", "Tooltip_Whiteboard"}, Tooltip{"Button_Settings", "Tooltip_Settings"},
    Tooltip{"Button_Output", "Tooltip_Output"},             Tooltip{"Button_Snapshot", "Tooltip_Snapshot"},
    Tooltip{"Button_Record", "Record"},                     Tooltip{"Button_StopRecord", "Stop Record"},
    Tooltip{"Button_Shuffle", "Switch"},                    Tooltip{"Button_Menu1", "Tooltip_Menu_Visualizer"},
    Tooltip{"Button_Menu2", "Tooltip_Menu_Visualizer"},     Tooltip{"Button_Menu3", "Tooltip_Menu_Visualizer"},
    Tooltip{"Button_Menu4", "Tooltip_Menu_Visualizer"},     Tooltip{"Button_Cancel1", "Cancel"},
    Tooltip{"Button_Cancel2", "Cancel"},                    Tooltip{"Button_Cancel3", "Cancel"},
    Tooltip{"Button_Cancel4", "Cancel"},
};
constexpr int kMessageWidth = 420, kMessageHeight = 34;
constexpr int kMessageMilliseconds = 4000;
// Panes on the window's black, each with a thin edge so that empty panes can be told apart.
constexpr const char* kPaneBackground = "QWidget[solvikPane=\"true\"] { background-color: rgb(51, 44, 52); "
                                        "border: 1px solid rgb(90, 90, 100); }";

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

QImage imageOf(const preview::FramePtr& f)
{
    return preview::imageOfFrame(f.get());
}

} // namespace

SplitScreenWindow::SplitScreenWindow(QWidget* parent)
    : QWidget(parent), controller_(std::make_shared<SplitScreenViewController>(this))
{
    setObjectName("SplitScreenViewController");
    setWindowTitle(q(platform::tr("Split Screen")));
    setMinimumSize(minimumWindowSize());
    takeModeWindowFrame(*this);
    setStyleSheet("QWidget#SplitScreenViewController { background-color: black; }");
    buildPanes();
    buildModeBar();
    buildBottomPanel();
    buildOutputPanel();
    drawingWidgets_ = new SplitDrawingWidgets(*this);
    // The composition and the snapshot take the drawing's published layers from any thread; the
    // drawing may go before the controller does.
    controller_->overlayLayers = [weak = std::weak_ptr<SplitDrawing>(drawingWidgets_->drawingPtr())] {
        auto d = weak.lock();
        return d ? d->publishedLayers() : std::vector<preview::FramePtr>{};
    };
    captureSound_ = std::make_unique<visualizer::CaptureSound>(resourcesFolder() / "sounds" / "Capture.wav");
    controller_->playCaptureSound = [this] { captureSound_->play(); };
    controller_->onCloseWindow = [this] { close(); };
    controller_->viewDidLoad();
    // The finder of the program's device link (nothing where the program installed none).
    controller_->presentFinder = [this] {
        if (const auto& enter = VisualizerHooks::shared().devices.func_EnterFindDevices2UI)
            enter(this);
    };
    for (const char* camera : {"Button_DeviceConnect", "Button_DeviceDisconnect"})
        if (auto* b = qobject_cast<QAbstractButton*>(outlet(camera)))
            connect(b, &QAbstractButton::clicked, this, [this] { openConnectionChooser(); });
    setModeButtons();
    for (int n = 1; n <= kMaxPanes; ++n)
        paneStatusChanged(n);
    layoutChanged();
    setup_SS_Tooltips();
    platform::NotificationCenter::defaultCenter().addObserver(this, "event_Update_GeneralSetting_Tooltip",
                                                              platform::Delivery::MainThread,
                                                              [this](const auto&) { setup_SS_Tooltips(); });
    platform::NotificationCenter::defaultCenter().addObserver(this, "event_Update_GeneralSetting_Output",
                                                              platform::Delivery::MainThread,
                                                              [this](const auto&) { outputView_->update_TableView_Output(); });
}

void SplitScreenWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (findingStarted_)
        return;
    findingStarted_ = true;
    controller_->startCameraFinding();
}

void SplitScreenWindow::openConnectionChooser() { devices::SelectConnectionWindow::openOver(this); }

void SplitScreenWindow::showDeviceConnection(bool connected)
{
    if (connected)
        drawingWidgets_->display_LSide_DeviceConnect(int(GlobalVar::sharedInstance().nConnectionType()));
    else
        drawingWidgets_->display_LSide_DeviceDisconnect();
}

void SplitScreenWindow::setDrawingToolsEnabled(bool enabled)
{
    if (enabled)
        drawingWidgets_->enable_Most_Buttons_LSide();
    else
        drawingWidgets_->disable_Most_Buttons_LSide();
}

void SplitScreenWindow::setMenuButtonsEnabled(bool enabled)
{
    for (int n = 1; n <= kMaxPanes; ++n)
        panes_[size_t(n - 1)].menu->setEnabled(enabled);
}

void SplitScreenWindow::setBottomPanelEnabled(bool enabled)
{
    for (const char* name : {"Button_Shuffle", "Button_Snapshot", "Button_Record", "Button_StopRecord"})
        outlet(name)->setEnabled(enabled);
    if (enabled && controller_->isRecording())
        recordingChanged(true); // layout and snapshot wait for the recording's end
}

void SplitScreenWindow::showConnectionError(const std::string& deviceName)
{
    auto* box = new QMessageBox(QMessageBox::Warning, q(platform::tr("Device") + ": " + deviceName),
                                q(platform::tr("Device") + ": " + deviceName), QMessageBox::Ok, this);
    box->setObjectName("Alert_ConnectionError");
    box->setInformativeText(q(platform::tr("Connection Error!")));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->show();
    lastMessage_ = platform::tr("Device") + ": " + deviceName + " " + platform::tr("Connection Error!");
}

SplitScreenWindow::~SplitScreenWindow()
{
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    delete drawingWidgets_; // its text fields leave the layer while the window is whole
    drawingWidgets_ = nullptr;
    delete outputPanel_; // before the list controller it shows goes
    outputPanel_ = nullptr;
    controller_->detachView();
    auto& gv = GlobalVar::sharedInstance();
    if (gv.myViewController_SplitScreen() == controller_)
        gv.setMyViewController_SplitScreen(nullptr);
    controller_.reset();
}

KlemAnswerButton* SplitScreenWindow::addButton(QWidget* parent, const std::string& name, const std::string& title)
{
    auto* b = new KlemAnswerButton(q(platform::tr(title)), parent);
    b->setCanSelected(false);
    b->setHasBorder(false);
    registerOutlet(b, name);
    return b;
}

void SplitScreenWindow::registerOutlet(QWidget* w, const std::string& name)
{
    w->setObjectName(q(name));
    outlets_[name] = w;
}

QWidget* SplitScreenWindow::outlet(const std::string& name) const
{
    auto it = outlets_.find(name);
    return it == outlets_.end() ? nullptr : it->second;
}

void SplitScreenWindow::buildModeBar()
{
    modeBar_ = new QWidget(this);
    registerOutlet(modeBar_, "ViewUSide");
    modeBar_->setAutoFillBackground(true);
    modeBar_->setStyleSheet("background-color: rgb(38, 38, 42);");
    const std::pair<const char*, const char*> modes[] = {{"Button_VisualizerMode", "Visualizer"},
                                                         {"Button_SplitScreenMode", "Split Screen"},
                                                         {"Button_WhiteboardMode", "Whiteboard"}};
    for (int m = 0; m < 3; ++m) {
        auto* b = addButton(modeBar_, modes[m].first, modes[m].second);
        b->setCanSelected(true);
        connect(b, &QPushButton::clicked, this, [this, m] { modeButtonClicked(m); });
    }
    addButton(modeBar_, "Button_Settings", "Settings");
    auto* files = addButton(modeBar_, "Button_Output", "Files");
    files->setCanSelected(true);
    connect(files, &QPushButton::clicked, this, [this, files] {
        outputPanel_->setVisible(files->buttonState() == AnswerButtonStateSelected);
        if (outputPanel_->isVisible())
            outputView_->update_TableView_Output();
        layoutBars();
    });
    drawLayerCheck_ = new QCheckBox(q(platform::tr("Drawing")), modeBar_);
    drawLayerCheck_->setChecked(true);
    drawLayerCheck_->setStyleSheet("color: white;");
    registerOutlet(drawLayerCheck_, "CheckBox_EnableDrawObjsLayer");
    connect(drawLayerCheck_, &QCheckBox::toggled, this, [this](bool on) { drawingWidgets_->view()->setVisible(on); });
}

void SplitScreenWindow::buildPanes()
{
    for (int n = 1; n <= kMaxPanes; ++n) {
        const std::string d = std::to_string(n);
        PaneWidgets& p = panes_[size_t(n - 1)];
        p.frame = new QWidget(this);
        registerOutlet(p.frame, "FuncView_Preview" + d);
        p.frame->setAttribute(Qt::WA_StyledBackground);
        p.frame->setProperty("solvikPane", true);
        p.frame->setStyleSheet(kPaneBackground);
        p.scroll = new QScrollArea(p.frame);
        registerOutlet(p.scroll, "ScrollView_Preview" + d);
        registerOutlet(p.scroll->viewport(), "ClipView_Preview" + d);
        p.scroll->setFrameShape(QFrame::NoFrame);
        p.scroll->setAlignment(Qt::AlignCenter);
        p.scroll->setStyleSheet("background: transparent;");
        p.image = new preview::DropImageView;
        registerOutlet(p.image, "ImageView_Preview" + d);
        p.image->registerTypes();
        p.image->showRefusal = [this](const std::string& m) { showMessage(m); };
        p.scroll->setWidget(p.image);
        p.strip = new QWidget(p.frame);
        registerOutlet(p.strip, "TextField_Preview" + d + "_bg");
        p.strip->setAttribute(Qt::WA_StyledBackground);
        p.strip->setAttribute(Qt::WA_TransparentForMouseEvents);
        platform::declareOverlay(p.strip);
        // A click anywhere in the pane selects it.
        p.frame->installEventFilter(this);
        p.image->installEventFilter(this);
        p.scroll->viewport()->installEventFilter(this);
        p.spinner = new QProgressBar(p.frame);
        registerOutlet(p.spinner, "ProgressIndicator_Waiting" + d);
        p.spinner->setRange(0, 0); // busy
        p.spinner->setTextVisible(false);
        p.spinner->setFixedSize(kSpinnerWidth, kSpinnerHeight);
        p.spinner->hide();
        platform::declareOverlay(p.spinner);
        p.notice = new QLabel(p.frame);
        registerOutlet(p.notice, "Label_Notice" + d);
        p.notice->setAlignment(Qt::AlignCenter);
        p.notice->setStyleSheet("color: white; background-color: rgba(150, 30, 30, 200); border-radius: 6px;");
        p.notice->hide();
        platform::declareOverlay(p.notice);
        p.menu = addButton(p.frame, "Button_Menu" + d, "Menu");
        platform::declareOverlay(p.menu);
        menus::attachMenuButton(p.menu, menus::MenuTarget::ofPane(n));
        p.cancel = addButton(p.frame, "Button_Cancel" + d, "✕");
        platform::declareOverlay(p.cancel);
        connect(p.cancel, &QPushButton::clicked, this, [this, n] { controller_->func_Button_Cancel_click(n); });
        // A picture dropped on an empty pane opens there, as the pane menu's Open Image does.
        platform::NotificationCenter::defaultCenter().addObserver(
            this, "Update_StatusPreviewNotification", platform::Delivery::MainThread, [this, n](const auto&) {
                auto* image = panes_[size_t(n - 1)].image;
                if (image->getStatus() == preview::kPanePicture && controller_->pane(n).source() == PaneSource::None) {
                    GlobalVar::sharedInstance().pane(n).setStringOfOpenImage(image->getDropImageFilePath());
                    controller_->func_OpenImage(n);
                }
            });
    }
    toolPanel_ = new QWidget(this);
    registerOutlet(toolPanel_, "ViewLSide");
}

void SplitScreenWindow::buildBottomPanel()
{
    bottomPanel_ = new QWidget(this);
    registerOutlet(bottomPanel_, "ViewBSide");
    bottomPanel_->setAttribute(Qt::WA_StyledBackground);
    bottomPanel_->setStyleSheet("QWidget#ViewBSide { background-color: rgba(30, 30, 34, 220); border-radius: 14px; }");
    platform::declareOverlay(bottomPanel_);
    auto* shuffle = addButton(bottomPanel_, "Button_Shuffle", "Layout");
    connect(shuffle, &QPushButton::clicked, this, [this] { controller_->Button_Shuffle_click(); });
    auto* snapshot = addButton(bottomPanel_, "Button_Snapshot", "Snapshot");
    connect(snapshot, &QPushButton::clicked, this, [this] { controller_->Button_Snapshot_click(); });
    auto* record = addButton(bottomPanel_, "Button_Record", "Record");
    connect(record, &QPushButton::clicked, this, [this] {
        if (!controller_->Button_Record_click() && controller_->pane(1).status() != preview::kPaneStreaming)
            showMessage(platform::tr("Pane 1 must show a camera to record."));
    });
    message_ = new QLabel(this);
    registerOutlet(message_, "Label_Message");
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    message_->setStyleSheet("color: white; background-color: rgba(20, 20, 24, 230); border-radius: 8px;");
    message_->hide();
    platform::declareOverlay(message_);
    messageTimer_ = new QTimer(this);
    messageTimer_->setSingleShot(true);
    connect(messageTimer_, &QTimer::timeout, message_, &QWidget::hide);
    auto* stop = addButton(bottomPanel_, "Button_StopRecord", "Stop");
    stop->hide();
    connect(stop, &QPushButton::clicked, this, [this] { controller_->finishRecording(); });
}

void SplitScreenWindow::buildOutputPanel()
{
    outputPanel_ = new QWidget(this);
    registerOutlet(outputPanel_, "ViewRSide");
    outputPanel_->setAttribute(Qt::WA_StyledBackground);
    outputPanel_->setStyleSheet("QWidget#ViewRSide { background-color: rgb(235, 235, 240); }");
    platform::declareOverlay(outputPanel_);
    visualizer::OutputPanelController::Hooks hooks;
    hooks.confirm = visualizer::confirmInWindow(this);
    hooks.tellUser = [this](const std::string& m) { showMessage(m); };
    outputController_ = std::make_unique<visualizer::OutputPanelController>(hooks);
    outputView_ = new visualizer::OutputPanelView(*outputController_, std::make_shared<visualizer::ThumbnailCache>(),
                                                  outputPanel_);
    outputView_->setObjectName("TableView_Output");
    connect(outputView_, &visualizer::OutputPanelView::browseRequested, this, [this] {
        const QString dir = QFileDialog::getExistingDirectory(this, q(platform::tr("Browse")),
                                                              q(outputController_->folder().string()));
        if (dir.isEmpty())
            return;
        outputController_->setOutputFolder(dir.toStdString());
        outputView_->update_TableView_Output();
    });
    outputPanel_->hide();
}

void SplitScreenWindow::setup_SS_Tooltips()
{
    const bool on = GlobalVar::sharedInstance().strSettings_General_ShowTooltip_Current() == "1";
    for (const auto& t : kTooltips)
        platform::nameControl(outlet(t.outlet), t.key, on);
    for (int n = 1; n <= kMaxPanes; ++n)
        platform::nameControl(outlet("ScrollView_Preview" + std::to_string(n)),
                              ("Pane " + std::to_string(n)).c_str());
    if (drawingWidgets_)
        drawingWidgets_->setupTooltips(on);
}

void SplitScreenWindow::draw_FuncView_SelectedStatus()
{
    for (int n = 1; n <= kMaxPanes; ++n)
        panes_[size_t(n - 1)].strip->setStyleSheet(n == selectedPane_ ? kSelectedStrip : kOtherStrip);
}

bool SplitScreenWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease)
        for (int n = 1; n <= kMaxPanes; ++n) {
            const PaneWidgets& p = panes_[size_t(n - 1)];
            if (watched == p.frame || watched == p.image || watched == p.scroll->viewport()) {
                selectPane(n);
                break;
            }
        }
    return QWidget::eventFilter(watched, event);
}

void SplitScreenWindow::selectPane(int pane)
{
    selectedPane_ = pane;
    controller_->setSelectedPane(pane);
    draw_FuncView_SelectedStatus();
}

QRect SplitScreenWindow::paneArea() const
{
    return QRect(0, int(kTopBand), width(), std::max(0, height() - int(kTopBand)));
}

QRect SplitScreenWindow::panelRoom() const
{
    QRect room = paneArea();
    room.setTop(room.top() + int(kMenuButtonInset) + std::max(kMenuButtonHeight, kCancelButtonSize));
    if (toolPanel_ && toolPanel_->isVisible())
        room.setLeft(std::max(room.left(), toolPanel_->geometry().right() + 1));
    if (outputPanel_ && outputPanel_->isVisible())
        room.setRight(std::min(room.right(), outputPanel_->geometry().left() - 1));
    return room;
}

void SplitScreenWindow::layoutBars()
{
    modeBar_->setGeometry(0, 0, width(), int(kTopBand));
    const int y = (int(kTopBand) - kBarButtonHeight) / 2;
    int x = kBarGap;
    for (const char* name : {"Button_VisualizerMode", "Button_SplitScreenMode", "Button_WhiteboardMode"}) {
        outlet(name)->setGeometry(x, y, kModeButtonWidth, kBarButtonHeight);
        x += kModeButtonWidth + kBarGap;
    }
    outlet("Button_Settings")->setGeometry(width() - kModeButtonWidth - kBarGap, y, kModeButtonWidth, kBarButtonHeight);
    outlet("Button_Output")->setGeometry(width() - 2 * (kModeButtonWidth + kBarGap), y, kModeButtonWidth,
                                         kBarButtonHeight);
    drawLayerCheck_->setGeometry(width() - 3 * (kModeButtonWidth + kBarGap), y, kModeButtonWidth, kBarButtonHeight);

    const int buttons = 3; // Record and Stop share one place
    const int panelWidth = buttons * (kBottomButtonWidth + kBarGap) + kBarGap;
    bottomPanel_->setGeometry((width() - panelWidth) / 2, height() - kBottomPanelHeight - kBottomMargin, panelWidth,
                              kBottomPanelHeight);
    x = kBarGap;
    const int by = (kBottomPanelHeight - kBottomButtonHeight) / 2;
    for (const char* name : {"Button_Shuffle", "Button_Snapshot", "Button_Record", "Button_StopRecord"}) {
        outlet(name)->setGeometry(x, by, kBottomButtonWidth, kBottomButtonHeight);
        // Record and Stop share a place: one of them shows at a time.
        if (std::string(name) != "Button_Record")
            x += kBottomButtonWidth + kBarGap;
    }
    message_->setGeometry((width() - kMessageWidth) / 2, bottomPanel_->y() - kMessageHeight - kBarGap, kMessageWidth,
                          kMessageHeight);
    message_->raise();
    const QRect area = paneArea();
    outputPanel_->setGeometry(area.right() + 1 - kOutputPanelWidth, area.top(), kOutputPanelWidth, area.height());
    outputView_->setGeometry(0, 0, kOutputPanelWidth, area.height());
    outputPanel_->raise();
    bottomPanel_->raise();
    modeBar_->raise();
    if (drawingWidgets_)
        drawingWidgets_->panelRoomChanged();
}

void SplitScreenWindow::update_FuncViewPosition_for_SplitMode(int64_t mode)
{
    const QRect area = paneArea();
    const PaneFrames frames = paneFrames(mode, area.width(), area.height() + kTopBand);
    for (int n = 1; n <= kMaxPanes; ++n) {
        PaneWidgets& p = panes_[size_t(n - 1)];
        const auto& f = frames[size_t(n - 1)];
        if (!f)
            continue;
        // Bottom-left based frame to the window's top-left geometry, once, here.
        const int x = int(std::lround(f->origin.x));
        const int top = area.top() + int(std::lround(area.height() - (f->origin.y + f->size.height)));
        p.frame->setGeometry(x, top, int(std::lround(f->size.width)), int(std::lround(f->size.height)));
        p.frame->show();
        layoutPaneControls(n);
    }
    if (isKnownSplitMode(mode))
        for (int n = paneCount(mode) + 1; n <= kMaxPanes; ++n)
            panes_[size_t(n - 1)].frame->hide();
    auto& gv = GlobalVar::sharedInstance();
    for (int n = 1; n <= kMaxPanes; ++n) {
        const QRect clip = panes_[size_t(n - 1)].scroll->geometry();
        gv.pane(n).setRectSSClipView({{double(clip.x()), double(clip.y())}, {double(clip.width()), double(clip.height())}});
    }
    drawingWidgets_->panesLaidOut();
    outputPanel_->raise();
    bottomPanel_->raise();
    message_->raise();
    modeBar_->raise();
    draw_FuncView_SelectedStatus();
    controller_->setGeometry(readGeometry());
}

void SplitScreenWindow::layoutPaneControls(int n)
{
    PaneWidgets& p = panes_[size_t(n - 1)];
    const int w = p.frame->width(), h = p.frame->height();
    const int inset = int(kPictureInset);
    // The clip view is the pane less its 2-point margin on each side.
    p.scroll->setGeometry(inset, inset, std::max(0, w - 2 * inset), std::max(0, h - 2 * inset));
    const platform::CGPoint s = centredOrigin({double(w), double(h)}, {double(kSpinnerWidth), double(kSpinnerHeight)});
    p.spinner->move(int(s.x), int(s.y));
    p.notice->setGeometry((w - kNoticeWidth) / 2, (h - kNoticeHeight) / 2, kNoticeWidth, kNoticeHeight);
    const int64_t mode = GlobalVar::sharedInstance().nSplitMode();
    const bool panel = drawingWidgets_ && drawingWidgets_->panelShown();
    const int menuX = int(kMenuButtonInset) + (panel && paneAtLeftEdge(n, mode) ? toolPanel_->width() : 0);
    p.menu->setGeometry(menuX, int(kMenuButtonInset), kMenuButtonWidth, kMenuButtonHeight);
    p.cancel->setGeometry(w - kCancelButtonSize - int(kMenuButtonInset), int(kMenuButtonInset), kCancelButtonSize,
                          kCancelButtonSize);
    p.strip->setGeometry(0, 0, w, kTitleStripHeight);
    p.strip->raise();
    p.spinner->raise();
    p.notice->raise();
    p.menu->raise();
    p.cancel->raise();
}

PaneGeometry SplitScreenWindow::readGeometry() const
{
    PaneGeometry g;
    const QRect area = paneArea();
    g.compose.mode = GlobalVar::sharedInstance().nSplitMode();
    g.compose.canvasWidth = area.width();
    g.compose.canvasHeight = area.height();
    for (int n = 1; n <= kMaxPanes; ++n) {
        const PaneWidgets& p = panes_[size_t(n - 1)];
        g.compose.frames[size_t(n - 1)] = {double(p.frame->width()), double(p.frame->height())};
        const QSize clip = p.scroll->viewport()->size();
        g.compose.clips[size_t(n - 1)] = {double(clip.width()), double(clip.height())};
        // Scroll position as the lower-left corner of the visible part of the picture.
        const int picH = p.image->height();
        const int sx = p.scroll->horizontalScrollBar()->value(), sy = p.scroll->verticalScrollBar()->value();
        g.scroll[size_t(n - 1)] = {double(sx), double(std::max(0, picH - (sy + clip.height())))};
    }
    return g;
}

void SplitScreenWindow::layoutChanged()
{
    layoutBars();
    drawingWidgets_->windowDidEndLiveResize();
    update_FuncViewPosition_for_SplitMode(GlobalVar::sharedInstance().nSplitMode());
}

void SplitScreenWindow::storeWindowFrame()
{
    if (isFullScreen() || isMinimized()) // full screen is told apart; the frame stays the windowed one
        return;
    // The area inside the window manager's frame, as the next mode window takes it: the frame's
    // own corner (x(), y()) would open that window a title bar higher.
    storeModeWindowFrame(geometry());
}

void SplitScreenWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    storeWindowFrame();
    layoutChanged();
}

void SplitScreenWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (isVisible())
        storeWindowFrame();
}

void SplitScreenWindow::closeEvent(QCloseEvent* event)
{
    controller_->viewWillDisappear();
    QWidget::closeEvent(event);
}

void SplitScreenWindow::keyPressEvent(QKeyEvent* event)
{
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::ControlModifier && event->key() == Qt::Key_Backspace) {
        platformLog("command + BackSpace");
        WriteLogFile("NSEvent keyDown: command+BackSpace\n");
        func_GDKeyboardClick("Command_BackSpace_Delete");
    } else if (mods == Qt::NoModifier && event->key() == Qt::Key_Delete) {
        platformLog("Forward Delete");
        WriteLogFile("NSEvent keyDown: forward delete\n");
        func_GDKeyboardClick("FullSizeKeyboard_Delete");
    } else {
        QWidget::keyPressEvent(event);
    }
}

void SplitScreenWindow::func_GDKeyboardClick(const std::string& command)
{
    platformLog("Keyboard: " + command);
    if (command != "Command_BackSpace_Delete" && command != "FullSizeKeyboard_Delete")
        return;
    // Only what the output panel lists, and only while it is shown, can be deleted.
    if (!outputPanel_->isVisible())
        return;
    const std::vector<int> rows = outputView_->selectedRows();
    if (rows.empty())
        return;
    outputController_->deleteFiles(rows); // asks first; to the Trash, never deleted outright
    outputView_->update_TableView_Output();
}

void SplitScreenWindow::setModeButtons()
{
    const int mode = GlobalVar::sharedInstance().nMainMode();
    const char* names[] = {"Button_VisualizerMode", "Button_SplitScreenMode", "Button_WhiteboardMode"};
    for (int m = 0; m < 3; ++m)
        static_cast<KlemAnswerButton*>(outlet(names[m]))
            ->setButtonState(m == mode ? AnswerButtonStateSelected : AnswerButtonStateNormal);
}

void SplitScreenWindow::modeButtonClicked(int mode)
{
    auto& gv = GlobalVar::sharedInstance();
    if (mode == kModeSplitScreen || gv.nMainMode() == mode) {
        gv.setNMainMode(mode);
        setModeButtons();
        return;
    }
    gv.setIsChangeMode(true);
    gv.setNMainMode(mode);
    setModeButtons();
    if (performSegue)
        performSegue(mode == kModeVisualizer ? "SM_To_VM_Segue" : "SM_To_WM_Segue");
}

// ---- SplitScreenView ----

void SplitScreenWindow::showPanePicture(int n, const preview::FramePtr& display)
{
    PaneWidgets& p = panes_[size_t(n - 1)];
    if (!display) {
        p.image->clear();
        p.image->resize(0, 0);
        p.image->setStatus(preview::kPaneEmpty);
        return;
    }
    const QImage image = imageOf(display);
    p.image->setPixmap(QPixmap::fromImage(image));
    p.image->resize(image.size());
    p.image->setStatus(controller_->pane(n).status());
}

void SplitScreenWindow::setSpinnerShown(int n, bool shown)
{
    QProgressBar* s = panes_[size_t(n - 1)].spinner;
    if (s->isVisible() != shown)
        s->setVisible(shown);
}

void SplitScreenWindow::setPaneNotice(int n, const std::string& text)
{
    QLabel* l = panes_[size_t(n - 1)].notice;
    l->setText(q(text));
    l->setVisible(!text.empty());
}

void SplitScreenWindow::paneStatusChanged(int n)
{
    PaneWidgets& p = panes_[size_t(n - 1)];
    const int64_t status = controller_->pane(n).status();
    p.image->setStatus(status);
    // Pane 1 is the principal pane: it has no close button.
    p.cancel->setVisible(n != 1 && status != preview::kPaneEmpty);
    p.menu->show();
}

void SplitScreenWindow::recordingChanged(bool recording)
{
    outlet("Button_Record")->setVisible(!recording);
    outlet("Button_StopRecord")->setVisible(recording);
    outlet("Button_Shuffle")->setEnabled(!recording);
    outlet("Button_Snapshot")->setEnabled(!recording);
}

void SplitScreenWindow::outputWritten(const std::filesystem::path& file)
{
    lastOutput_ = file;
    outputView_->update_TableView_Output();
    showMessage(platform::tr("Saved") + " " + file.filename().string());
}

void SplitScreenWindow::showMessage(const std::string& text)
{
    lastMessage_ = text;
    message_->setText(q(text));
    message_->show();
    message_->raise();
    messageTimer_->start(kMessageMilliseconds);
}

} // namespace splitscreen
