#include "visualizer/VisualizerWindow.h"

#include "core/FindMyOutput.h"
#include "core/GlobalVar.h"
#include "core/ModeWindowFrame.h"
#include "platform/ControlNames.h"
#include "platform/LocalizedStrings.h"
#include "platform/NotificationCenter.h"
#include "settings/KlemAnswerButton.h"
#include "devices/DeviceWindows.h"
#include "platform/UserDefaults.h"
#include "settings/AppIcons.h"
#include "visualizer/AnnotationWidgets.h"
#include "visualizer/VisualizerCapture.h"
#include "visualizer/VisualizerOutlets.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTableWidget>

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// The backgrounds of the dialogs that stand over the picture.
constexpr std::array<std::string_view, 3> kDialogPlates = {
    "Label_StopMotion_ExportDislog_BG", "Label_StopMotion_ExportProcessing_BG", "Label_DocMultiPageSaving_BG"};

// Where the user defaults keep the window's size and place between runs.
constexpr const char* kWindowGeometryKey = "VisualizerWindowGeometry";

QWidget* makeWidget(OutletKind kind, QWidget* parent)
{
    switch (kind) {
    case OutletKind::Button: return new KlemAnswerButton(parent);
    case OutletKind::PlainButton: return new QPushButton(parent);
    case OutletKind::Label:
    case OutletKind::ImageView: {
        auto* l = new QLabel(parent);
        l->setAlignment(Qt::AlignCenter);
        return l;
    }
    case OutletKind::ScrollView: {
        auto* s = new QScrollArea(parent);
        s->setFrameShape(QFrame::NoFrame);
        s->setWidgetResizable(true);
        return s;
    }
    case OutletKind::PopUp: return new QComboBox(parent);
    case OutletKind::Slider: return new QSlider(Qt::Horizontal, parent);
    case OutletKind::ColorWell: return new QPushButton(parent);
    case OutletKind::Table: {
        auto* t = new QTableWidget(0, 1, parent);
        t->horizontalHeader()->setVisible(false);
        t->horizontalHeader()->setStretchLastSection(true);
        t->verticalHeader()->setVisible(false);
        return t;
    }
    case OutletKind::Collection: {
        auto* c = new QListWidget(parent);
        c->setFlow(QListView::LeftToRight);
        return c;
    }
    case OutletKind::Progress: {
        auto* p = new QProgressBar(parent);
        p->setTextVisible(false);
        return p;
    }
    case OutletKind::Layer:
    case OutletKind::View:
    case OutletKind::ClipView: return new QWidget(parent);
    }
    return new QWidget(parent);
}

// Scroll bars that are drawn over the content they scroll and show while it scrolls, as
// overlay scrollers are, instead of taking room beside it.
class OverlayScrollBarStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* ret) const override
    {
        if (hint == SH_ScrollBar_Transient)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

// One for the program, ended with the application after every window.
QStyle* overlayScrollBarStyle()
{
    static QPointer<QStyle> style;
    if (!style) {
        style = new OverlayScrollBarStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

} // namespace

VisualizerWindow::VisualizerWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName("MainViewController");
    setWindowTitle(QString::fromStdString(platform::tr("App_Title")));
    setFocusPolicy(Qt::StrongFocus);
    buildOutlets();
    setUpLooks();
    setUpPlates();
    setUpStatusLine();
    setMinimumSize(minimumWindowSize());
    restoreWindowFrame();
    resizeEnd_.setSingleShot(true);
    resizeEnd_.setInterval(250);
    connect(&resizeEnd_, &QTimer::timeout, this, [this] {
        storeWindowFrame(true);
        platform::NotificationCenter::defaultCenter().post("MyMainViewWindowDidEndLiveResizeNotification");
    });
    // The controller learns a new picture area as it learns the end of a live resize.
    previewAreaChanged_.setSingleShot(true);
    previewAreaChanged_.setInterval(0);
    connect(&previewAreaChanged_, &QTimer::timeout, this, [] {
        platform::NotificationCenter::defaultCenter().post("MyMainViewWindowDidEndLiveResizeNotification");
    });
    controller_ = std::make_shared<MainViewController>(*this);
    capture_ = std::make_unique<visualizer::VisualizerCapture>(*this, [this](const std::string& n) { return outlet(n); });
    capture_->installHooks(controller_->hooks().capture);
    capture_->installDocumentHooks(controller_->hooks().document);
    // The annotation layer lives as a child of the window and ends with it.
    annotation_ = new visualizer::AnnotationWidgets(*this);
    annotation_->installHooks(controller_->hooks().annotation);
    capture_->changeDeviceFormat = [this] {
        if (auto& change = controller_->hooks().preview.func_ChangeDeviceFormat_Visualizer)
            change(*controller_);
    };
    capture_->previewFit = [this] {
        if (auto& fit = controller_->hooks().preview.func_MenuV_Fit)
            fit(*controller_);
    };
    connectWindowButtons();
    nameControls();
}

// Names of the controls that show a picture, a value or a list rather than a title; the
// controller names those of the tooltip list. The icon-only ones of the panels' edges show the
// same text as tooltip.
void VisualizerWindow::nameControls()
{
    platform::nameControls(this, {{"Button_BSideExpand", "Functions"},
                                  {"Button_LSide_ArrowLeft", "Hide the tools"},
                                  {"Button_LSide_ArrowRight", "Show the tools"},
                                  {"Button_RSide_ArrowLeft", "Show the output files"},
                                  {"Button_RSide_ArrowRight", "Hide the output files"},
                                  {"Button_ChangeDevicePIP", "Change the inset camera"}},
                           true);
    platform::nameControls(this, {{"Button_LSide_Mask", "Black mask"},
                                  {"Button_LSide_MaskTransparent", "Transparent mask"},
                                  {"Button_DocMultiPageScanMode", "Multi-page scanning"},
                                  {"Button_StatusLine_Close", "Close"},
                                  {"Button_StatusLine_Action", "Notice action"},
                                  {"ScrollView_RenderPreview_Visualizer", "Live picture"},
                                  {"ScrollView_MyVMSharedView", "Live picture"},
                                  {"ScrollView_MyVMPaintObjs", "Annotations"},
                                  {"ScrollView_MyVMDisappearInkObjs", "Disappearing ink"},
                                  {"ScrollView_MyVMDocCrop", "Document crop"},
                                  {"ScrollView_StopMotionTransparentLayer", "Stop motion overlay"},
                                  {"ScrollView_LSideFuncBtn", "Tools"},
                                  {"Slider_LSide_LineOption", "Tooltip_LineOption"},
                                  {"Slider_LSide_Eraser", "Eraser Size"},
                                  {"ColorWell_ColorOption", "Tooltip_ColorOption"},
                                  {"TableView_Output", "Output files"},
                                  {"TableView_DocRSide_MultiPageScan", "Scanned pages"},
                                  {"CollectionView_StopMotionThumbList", "Stop motion frames"},
                                  {"StopMotionStripView", "Stop motion frames"},
                                  {"PopUpButton_LSide_Pen_DisappearInk", "Disappearing ink delay"}});
    platform::nameInnerParts(this);
}

// A mode window opens on the frame the last mode window had in this run, else on the frame the
// Visualizer had when the program last ended, else at the first size where it stands. The frame
// of the last run is the mode windows' frame from then on: the window shown there never moves
// on its own, and the next mode window would open elsewhere.
void VisualizerWindow::restoreWindowFrame()
{
    if (!lastModeWindowFrame())
        if (auto saved = platform::UserDefaults::string(kWindowGeometryKey))
            if (restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(*saved)))) {
                storeModeWindowFrame(geometry());
                return;
            }
    takeModeWindowFrame(*this);
}

VisualizerWindow::~VisualizerWindow()
{
    // No layout runs while the window is taken down: the watched panels stop reporting to it
    // and a layout step already queued is dropped.
    destroying_ = true;
    for (const QPointer<QWidget>& watched : watched_)
        if (watched)
            watched->removeEventFilter(this);
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    controller_->hooks().annotation = {};
    delete annotation_; // before the controller it works for
    annotation_ = nullptr;
    if (!closed_)
        controller_->windowWillClose();
    capture_.reset(); // before the outlets it works on go
    // Helpers that live as the window's children (the preview) end here, while the window and
    // every outlet they draw on are whole: ending, they still let the main-thread work they
    // queued run. Left to the base class, they would end after this window's members.
    std::vector<QPointer<QObject>> helpers;
    for (QObject* child : children())
        if (!child->isWidgetType())
            helpers.emplace_back(child);
    for (const QPointer<QObject>& helper : helpers)
        delete helper.data();
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
}

void VisualizerWindow::buildOutlets()
{
    for (const auto& spec : VisualizerOutlets::specs()) {
        QWidget* w = makeWidget(spec.kind, this);
        w->setObjectName(spec.name);
        outlets_[spec.name] = w;
    }
    for (const auto& spec : VisualizerOutlets::specs()) {
        if (!*spec.parent)
            continue;
        QWidget* parent = outlets_.at(spec.parent);
        QWidget* child = outlets_.at(spec.name);
        if (auto* scroll = qobject_cast<QScrollArea*>(parent); scroll && !scroll->widget()) {
            scroll->setWidget(child);
            continue;
        }
        child->setParent(parent);
    }
    // The clip view is the visible part of the picture's scroll view and the picture view its
    // document, which takes the picture's size in one-to-one: a larger picture can then be
    // scrolled. The picture view's size comes from the preview's layout step alone.
    {
        auto* area = static_cast<QScrollArea*>(outlets_.at("ScrollView_RenderPreview_Visualizer"));
        QWidget* clip = outlets_.at("ClipView_RenderPreview_Visualizer");
        QWidget* image = outlets_.at("ImageView_RenderPreview_Visualizer");
        area->takeWidget();
        area->setViewport(clip);
        area->setWidgetResizable(true);
        area->setWidget(image);
        image->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        outlets_.at("ProgressIndicator_Waiting")->raise();
        // The scroll bars lie over the picture's edges, so the visible part keeps the whole
        // area whether the picture scrolls or not.
        area->horizontalScrollBar()->setStyle(overlayScrollBarStyle());
        area->verticalScrollBar()->setStyle(overlayScrollBarStyle());
    }
    // Overlays stand over the picture without taking its pointer events; floating plates start hidden.
    for (const char* overlay : {"ScrollView_MyVMPaintObjs", "ScrollView_MyVMDisappearInkObjs", "ScrollView_MyVMSharedView",
                                "ScrollView_MyVMDocCrop", "ImageView_MaskHighlightLayer_Visualizer",
                                "ImageView_GridLinesLayer_Visualizer", "ScrollView_StopMotionTransparentLayer"}) {
        outlets_.at(overlay)->setAttribute(Qt::WA_TransparentForMouseEvents);
        outlets_.at(overlay)->setStyleSheet("background: transparent;");
        // A layer follows the picture's scrolling; it shows no scroll bars of its own.
        if (auto* area = qobject_cast<QScrollArea*>(outlets_.at(overlay))) {
            area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        }
    }
    for (const char* floating :
         {"View_LSide_MaskExpand", "View_LSide_HighlightExpand", "View_LSide_GridLinesExpand", "View_LSide_ShapeExpand",
          "View_LSide_PenExpand", "View_LSide_EraserExpand", "View_LSide_LineOptionExpand", "View_BSide_Expand",
          "Button_LSide_ArrowRight", "Button_RSide_ArrowLeft", "View_SysPreview_Visualizer",
          "View_SysPreview_VisualizerPIP", "Button_AdjBlack_Visualizer", "Button_AdjTransparent_Visualizer",
          "ImageView_AdjScale_Visualizer", "Button_AdjCancel_Visualizer", "Button_StopRecord",
          "Button_StopMotion_Capture", "Button_StopMotion_Export", "Button_DocumentCrop_Capture",
          "Button_DocumentCrop_ManualCrop", "ImageView_VisualizerPIP", "Button_ChangeDevicePIP", "View_RecordingDuration",
          "View_StopMotionThumb", "View_StopMotion_Counting", "Button_StopMotion_Exit", "View_StopMotion_ExportDialog",
          "View_StopMotion_ExportProcessing", "ScrollView_StopMotionTransparentLayer", "ScrollView_MyVMDocCrop",
          "Label_DocumentCrop_ManualCrop_Status", "Label_Doc_MultiPageScan_Tooltip", "View_Doc_MultiPageScan",
          "View_Doc_MultiPageScan_Counting", "View_Doc_MultiPageScan_PositionDescription", "View_DocRSide_MultiPageScan",
          "View_DocMultiPageSaving", "ProgressIndicator_Waiting"})
        outlets_.at(floating)->hide();
    // No camera is linked until the device wait says so.
    outlets_.at("Button_DeviceConnect")->hide();
    outlets_.at("ImageView_DeviceConnect")->hide();
    outlets_.at("ScrollView_RenderPreview_Visualizer")->setStyleSheet("background: #202124;");
    // The busy indicators in the program's fixed tint (red 0.035, green 0.671, blue 0.745).
    for (const char* indicator : {"ProgressIndicator_Waiting", "ProgressIndicator_StopMotion_ExportProcessing"})
        outlets_.at(indicator)->setStyleSheet("QProgressBar::chunk { background-color: rgb(9, 171, 190); }");
    // The stop-motion strip: horizontal flow of 160 by 137 point items, 5 points apart.
    auto* strip = static_cast<QListWidget*>(outlets_.at("CollectionView_StopMotionThumbList"));
    strip->setViewMode(QListView::IconMode);
    strip->setFlow(QListView::LeftToRight);
    strip->setWrapping(false);
    strip->setGridSize(QSize(165, 142));
    strip->setSpacing(5);
    strip->setIconSize(QSize(160, 137));
    strip->setSelectionMode(QAbstractItemView::ExtendedSelection);
    outlets_.at("View_StopMotionThumb")->setStyleSheet("background: #2b2c30;");
}

// The window's own buttons: the camera buttons open the connection-type chooser, the left
// panel's arrows hide and show the panel.
void VisualizerWindow::connectWindowButtons()
{
    for (const char* camera : {"Button_DeviceConnect", "Button_DeviceDisconnect"})
        connect(static_cast<QAbstractButton*>(outlet(camera)), &QAbstractButton::clicked, this, [this] {
            openConnectionChooser();
        });
    auto showLeftPanel = [this](bool shown) {
        auto& panel = capture_->controls();
        panel.setHidden(visualizer::Control::View_LSide, !shown);
        panel.setHidden(visualizer::Control::Button_LSide_ArrowLeft, !shown);
        panel.setHidden(visualizer::Control::Button_LSide_ArrowRight, shown);
    };
    connect(static_cast<QAbstractButton*>(outlet("Button_LSide_ArrowLeft")), &QAbstractButton::clicked, this,
            [showLeftPanel] { showLeftPanel(false); });
    connect(static_cast<QAbstractButton*>(outlet("Button_LSide_ArrowRight")), &QAbstractButton::clicked, this,
            [showLeftPanel] { showLeftPanel(true); });
}

void VisualizerWindow::openConnectionChooser() { devices::SelectConnectionWindow::openOver(this); }

void VisualizerWindow::setMenuBar(QWidget* menuBar)
{
    menuBar_ = menuBar;
    menuBar_->setParent(this);
    layoutPanels();
}

QWidget* VisualizerWindow::outlet(const std::string& name) const
{
    auto it = outlets_.find(name);
    return it == outlets_.end() ? nullptr : it->second;
}

bool VisualizerWindow::hasOutlet(const std::string& name) const { return outlet(name) != nullptr; }

void VisualizerWindow::setHidden(const std::string& name, bool hidden)
{
    if (auto* w = outlet(name))
        w->setVisible(!hidden);
}

bool VisualizerWindow::isHidden(const std::string& name) const
{
    auto* w = outlet(name);
    return !w || w->isHidden();
}

void VisualizerWindow::setEnabled(const std::string& name, bool enabled)
{
    if (auto* w = outlet(name))
        w->setEnabled(enabled);
}

bool VisualizerWindow::isEnabled(const std::string& name) const
{
    auto* w = outlet(name);
    return w && w->isEnabled();
}

void VisualizerWindow::setText(const std::string& name, const std::string& text)
{
    auto* w = outlet(name);
    const QString t = QString::fromStdString(text);
    if (auto* k = qobject_cast<KlemAnswerButton*>(w))
        k->setTitle(t);
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(t);
    else if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(t);
    platform::keepLabelInName(w);
}

std::string VisualizerWindow::text(const std::string& name) const
{
    auto* w = outlet(name);
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text().toStdString();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text().toStdString();
    return {};
}

void VisualizerWindow::setToolTip(const std::string& name, const std::string& tip)
{
    if (auto* w = outlet(name))
        w->setToolTip(QString::fromStdString(tip));
}

void VisualizerWindow::setAccessibleName(const std::string& name, const std::string& text)
{
    platform::setNameHoldingLabel(outlet(name), QString::fromStdString(text));
}

std::string VisualizerWindow::toolTip(const std::string& name) const
{
    auto* w = outlet(name);
    return w ? w->toolTip().toStdString() : std::string();
}

void VisualizerWindow::setButtonState(const std::string& name, uint64_t state)
{
    if (auto* k = qobject_cast<KlemAnswerButton*>(outlet(name)))
        k->setButtonState(state);
}

uint64_t VisualizerWindow::buttonState(const std::string& name) const
{
    auto* k = qobject_cast<KlemAnswerButton*>(outlet(name));
    return k ? k->buttonState() : 0;
}

void VisualizerWindow::setButtonFlags(const std::string& name, bool canSelected, bool hasBorder)
{
    if (auto* k = qobject_cast<KlemAnswerButton*>(outlet(name))) {
        k->setCanSelected(canSelected);
        k->setHasBorder(hasBorder);
    }
}

void VisualizerWindow::setCornerRadius(const std::string& name, double radius)
{
    auto* w = outlet(name);
    if (auto* k = qobject_cast<KlemAnswerButton*>(w)) {
        k->setCornerNormalRadius(radius);
        k->setCornerHoverRadius(radius);
        k->setCornerHighlightRadius(radius);
        k->setCornerSelectedRadius(radius);
        k->updateButtonApperaceWithState(k->buttonState());
    } else if (w) {
        // The dialogs over the picture stand on a solid plate, so their text reads on any
        // picture; other rounded plates let the picture show through faintly.
        const bool dialog = std::find(kDialogPlates.begin(), kDialogPlates.end(), name) != kDialogPlates.end();
        w->setStyleSheet(QString("#%1 { border-radius: %2px; %3 }")
                             .arg(QString::fromStdString(name))
                             .arg(radius)
                             .arg(dialog ? "background: rgb(246, 247, 251); border: 1px solid #cfd2dc;"
                                         : "background: rgba(242, 243, 250, 230);"));
    }
}

void VisualizerWindow::setPopUpItems(const std::string& name, const std::vector<std::string>& items)
{
    if (auto* c = qobject_cast<QComboBox*>(outlet(name))) {
        c->clear();
        for (auto& i : items)
            c->addItem(QString::fromStdString(i));
    }
}

void VisualizerWindow::selectPopUpItem(const std::string& name, int64_t index)
{
    if (auto* c = qobject_cast<QComboBox*>(outlet(name)))
        c->setCurrentIndex(index >= 0 && index < c->count() ? int(index) : -1);
}

int64_t VisualizerWindow::selectedPopUpItem(const std::string& name) const
{
    auto* c = qobject_cast<QComboBox*>(outlet(name));
    return c ? c->currentIndex() : -1;
}

void VisualizerWindow::applyColor(QWidget* w, uint32_t argb)
{
    const QColor c = QColor::fromRgba(argb);
    w->setStyleSheet(QString("background-color: rgba(%1,%2,%3,%4); border: 1px solid #c4c5cc;")
                         .arg(c.red())
                         .arg(c.green())
                         .arg(c.blue())
                         .arg(c.alpha()));
}

void VisualizerWindow::setColor(const std::string& name, uint32_t argb)
{
    if (auto* w = outlet(name)) {
        colors_[name] = argb;
        applyColor(w, argb);
    }
}

uint32_t VisualizerWindow::color(const std::string& name) const
{
    auto it = colors_.find(name);
    return it == colors_.end() ? 0 : it->second;
}

void VisualizerWindow::setImageNamed(const std::string& name, const std::string& image)
{
    images_[name] = image;
    QWidget* w = outlet(name);
    if (auto* k = qobject_cast<KlemAnswerButton*>(w)) {
        k->setIcon(appIcon(image));
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        const int side = std::max(16, std::min(l->width(), l->height()));
        l->setPixmap(image.empty() ? QPixmap() : appPixmap(image, side));
        l->setToolTip(image.empty() ? QString() : QString::fromStdString(platform::tr(image)));
    }
}

std::string VisualizerWindow::imageName(const std::string& name) const
{
    auto it = images_.find(name);
    return it == images_.end() ? std::string() : it->second;
}

void VisualizerWindow::setAnimating(const std::string& name, bool animating)
{
    if (auto* p = qobject_cast<QProgressBar*>(outlet(name)))
        p->setRange(0, animating ? 0 : 1); // an empty range is Qt's busy indicator
}

void VisualizerWindow::reloadData(const std::string& name)
{
    auto* table = qobject_cast<QTableWidget*>(outlet(name));
    if (!table)
        return;
    if (name == "TableView_Output") {
        auto output = GlobalVar::sharedInstance().myOutput();
        auto files = output && output->arrayOutputPathFile() ? output->arrayOutputPathFile()->items()
                                                             : std::vector<OutputPathFile>{};
        table->setRowCount(int(files.size()));
        for (size_t i = 0; i < files.size(); ++i)
            table->setItem(int(i), 0, new QTableWidgetItem(QString::fromStdString(files[i].title)));
    }
}

void VisualizerWindow::setNeedsDisplay(const std::string& name)
{
    if (auto* w = outlet(name))
        w->update();
}

platform::CGRect VisualizerWindow::frame(const std::string& name) const
{
    auto* w = outlet(name);
    if (!w)
        return {};
    const QRect g = w->geometry();
    const int parentHeight = w->parentWidget() ? w->parentWidget()->height() : height();
    return {{double(g.x()), double(parentHeight - g.y() - g.height())}, {double(g.width()), double(g.height())}};
}

void VisualizerWindow::setFrameOrigin(const std::string& name, platform::CGPoint origin)
{
    auto* w = outlet(name);
    if (!w)
        return;
    const int parentHeight = w->parentWidget() ? w->parentWidget()->height() : height();
    w->move(int(origin.x), int(parentHeight - origin.y - w->height()));
}

platform::CGSize VisualizerWindow::windowFrameSize() const
{
    const QRect f = frameGeometry();
    return {double(f.width()), double(f.height())};
}

platform::CGSize VisualizerWindow::viewSize() const { return {double(width()), double(height())}; }

platform::CGPoint VisualizerWindow::scrollOrigin(const std::string& name) const
{
    auto* s = qobject_cast<QScrollArea*>(outlet(name));
    if (!s)
        return {};
    return {double(s->horizontalScrollBar()->value()), double(s->verticalScrollBar()->value())};
}

void VisualizerWindow::setScrollOrigin(const std::string& name, platform::CGPoint origin)
{
    if (auto* s = qobject_cast<QScrollArea*>(outlet(name))) {
        s->horizontalScrollBar()->setValue(int(origin.x));
        s->verticalScrollBar()->setValue(int(origin.y));
    }
}

void VisualizerWindow::runWarningAlert(const std::string& message, const std::string& informative)
{
    QMessageBox box(QMessageBox::Warning, windowTitle(), QString::fromStdString(message), QMessageBox::Ok, this);
    box.setInformativeText(QString::fromStdString(informative));
    box.exec();
}

void VisualizerWindow::closeWindow() { close(); }

void VisualizerWindow::storeWindowFrame(bool persist)
{
    if (isFullScreen() || isMinimized())
        return;
    storeModeWindowFrame(geometry());
    if (persist)
        platform::UserDefaults::setString(kWindowGeometryKey, saveGeometry().toBase64().toStdString());
}

void VisualizerWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (isVisible())
        storeWindowFrame(false); // kept for good when a resize ends and when the window closes
}

void VisualizerWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    layoutPanels();
    controller_->viewWillAppear();
    // A damaged settings file found at start is told once, in the first window the user sees.
    auto& gv = GlobalVar::sharedInstance();
    if (const std::string notice = gv.settingsDocumentNotice(); !notice.empty()) {
        gv.setSettingsDocumentNotice({});
        showStatus(notice);
    }
}

void VisualizerWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!closed_)
        controller_->viewWillDisappear();
}

void VisualizerWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (closed_)
        return;
    if (isVisible())
        storeWindowFrame(true);
    controller_->viewWillDisappear();
    closed_ = true;
    controller_->windowWillClose();
}

void VisualizerWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutPanels();
    if (isVisible())
        resizeEnd_.start();
}

void VisualizerWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        GlobalVar::sharedInstance().setIsWindowFullScreen(isFullScreen());
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        platform::NotificationCenter::defaultCenter().post("MyVM_WindowWillMiniaturize");
}

void VisualizerWindow::keyPressEvent(QKeyEvent* event)
{
    VisualizerKey key = VisualizerKey::Other;
    switch (event->key()) {
    case Qt::Key_Tab: key = VisualizerKey::Tab; break;
    case Qt::Key_Backspace: key = VisualizerKey::Backspace; break;
    case Qt::Key_Delete: key = VisualizerKey::ForwardDelete; break;
    default: break;
    }
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (!controller_->keyDown(key, mods != Qt::NoModifier, mods == Qt::ControlModifier))
        QWidget::keyPressEvent(event);
}

bool VisualizerWindow::event(QEvent* event)
{
    // Tab would move the focus before keyPressEvent sees it; the select tool takes it first.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab && controller_->keyDown(VisualizerKey::Tab, key->modifiers() != Qt::NoModifier))
            return true;
    }
    return QWidget::event(event);
}
