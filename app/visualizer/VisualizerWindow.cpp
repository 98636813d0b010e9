#include "visualizer/VisualizerWindow.h"

#include "core/FindMyOutput.h"
#include "platform/LocalizedStrings.h"
#include "platform/NotificationCenter.h"
#include "settings/KlemAnswerButton.h"
#include "visualizer/VisualizerCapture.h"
#include "visualizer/VisualizerOutlets.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTableWidget>


namespace {

// Titles the panels' set-up gives the buttons of the mode, tool and function bars.
const std::map<std::string, const char*>& buttonTitles()
{
    static const std::map<std::string, const char*> titles = {
        {"Button_VisualizerMode", "Visualizer"},   {"Button_SplitScreenMode", "Split Screen"},
        {"Button_WhiteboardMode", "Whiteboard"},   {"Button_Settings", "Settings"},
        {"Button_DeviceDisconnect", "No Camera"},  {"Button_DeviceConnect", "Camera"},
        {"Button_PIP", "PIP"},                     {"Button_Mask", "Mask"},
        {"Button_Highlight", "Spotlight"},         {"Button_GridLines", "Grid"},
        {"Button_Select", "Select"},               {"Button_Move", "Move"},
        {"Button_Shape", "Shape"},                 {"Button_Pen", "Pen"},
        {"Button_Eraser", "Eraser"},               {"Button_LineOption", "Thickness"},
        {"Button_ColorOption", "Color"},           {"Button_Text", "Text"},
        {"Button_ClearAll", "Clear All"},          {"Button_LSide_ArrowLeft", "<"},
        {"Button_LSide_ArrowRight", ">"},          {"Button_Output", "Browse"},
        {"Button_Open", "Open"},                   {"Button_RSide_ArrowRight", ">"},
        {"Button_RSide_ArrowLeft", "<"},           {"Button_Snapshot", "Snapshot"},
        {"Button_Record", "Record"},               {"Button_StopRecord", "Stop"},
        {"Button_BSideExpand", "..."},             {"Button_StopMotion_Capture", "Capture"},
        {"Button_StopMotion_Export", "Export"},    {"Button_DocumentCrop_Capture", "Capture"},
        {"Button_DocumentCrop_ManualCrop", "Manual"}, {"Button_FuncExpand_Snapshot", "Snapshot"},
        {"Button_FuncExpand_Record", "Record"},    {"Button_FuncExpand_StopMotion", "Stop Motion"},
        {"Button_FuncExpand_DocumentCrop", "Document Crop"}, {"Button_Menu_Visualizer", "Camera Menu"},
        {"Button_StopMotion_Exit", "Exit"},
    };
    return titles;
}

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

} // namespace

VisualizerWindow::VisualizerWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName("MainViewController");
    setWindowTitle(QString::fromStdString(platform::tr("App_Title")));
    setFocusPolicy(Qt::StrongFocus);
    buildOutlets();
    // A mode window opens on the frame the last mode window had, or at 1024 by 768 points.
    const platform::CGRect last = GlobalVar::sharedInstance().rectWindowPos();
    if (last.size.width > 0 && last.size.height > 0)
        setGeometry(int(last.origin.x), int(last.origin.y), int(last.size.width), int(last.size.height));
    else
        resize(1024, 768);
    resizeEnd_.setSingleShot(true);
    resizeEnd_.setInterval(250);
    connect(&resizeEnd_, &QTimer::timeout, this, [this] {
        storeWindowFrame();
        platform::NotificationCenter::defaultCenter().post("MyMainViewWindowDidEndLiveResizeNotification");
    });
    controller_ = std::make_shared<MainViewController>(*this);
    capture_ = std::make_unique<visualizer::VisualizerCapture>(*this, [this](const std::string& n) { return outlet(n); });
    capture_->installHooks(controller_->hooks().capture);
    capture_->changeDeviceFormat = [this] {
        if (auto& change = controller_->hooks().preview.func_ChangeDeviceFormat_Visualizer)
            change(*controller_);
    };
    capture_->previewFit = [this] {
        if (auto& fit = controller_->hooks().preview.func_MenuV_Fit)
            fit(*controller_);
    };
}

VisualizerWindow::~VisualizerWindow()
{
    if (!closed_)
        controller_->windowWillClose();
    capture_.reset(); // before the outlets it works on go
}

void VisualizerWindow::buildOutlets()
{
    for (const auto& spec : VisualizerOutlets::specs()) {
        QWidget* w = makeWidget(spec.kind, this);
        w->setObjectName(spec.name);
        outlets_[spec.name] = w;
        if (auto it = buttonTitles().find(spec.name); it != buttonTitles().end()) {
            if (auto* k = qobject_cast<KlemAnswerButton*>(w))
                k->setTitle(QString::fromStdString(platform::tr(it->second)));
        }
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
    // Overlays stand over the picture without taking its pointer events; floating plates start hidden.
    for (const char* overlay : {"ScrollView_MyVMPaintObjs", "ScrollView_MyVMDisappearInkObjs", "ScrollView_MyVMSharedView",
                                "ScrollView_MyVMDocCrop", "ImageView_MaskHighlightLayer_Visualizer",
                                "ImageView_GridLinesLayer_Visualizer", "ScrollView_StopMotionTransparentLayer"}) {
        outlets_.at(overlay)->setAttribute(Qt::WA_TransparentForMouseEvents);
        outlets_.at(overlay)->setStyleSheet("background: transparent;");
    }
    for (const char* floating :
         {"View_LSide_MaskExpand", "View_LSide_HighlightExpand", "View_LSide_GridLinesExpand", "View_LSide_ShapeExpand",
          "View_LSide_PenExpand", "View_LSide_EraserExpand", "View_LSide_LineOptionExpand", "View_BSide_Expand",
          "Button_LSide_ArrowRight", "Button_RSide_ArrowLeft", "View_SysPreview_Visualizer",
          "View_SysPreview_VisualizerPIP", "Button_AdjBlack_Visualizer", "Button_AdjTransparent_Visualizer",
          "ImageView_AdjScale_Visualizer", "Button_AdjCancel_Visualizer", "Button_StopRecord",
          "Button_StopMotion_Capture", "Button_StopMotion_Export", "Button_DocumentCrop_Capture",
          "Button_DocumentCrop_ManualCrop"})
        outlets_.at(floating)->hide();
    // Controls over the picture stand above it.
    for (const char* over : {"ImageView_VisualizerPIP", "Button_ChangeDevicePIP", "Button_Menu_Visualizer",
                             "Button_AdjBlack_Visualizer", "Button_AdjTransparent_Visualizer",
                             "ImageView_AdjScale_Visualizer", "Button_AdjCancel_Visualizer", "View_RecordingDuration",
                             "View_StopMotionThumb", "Button_StopMotion_Exit", "View_StopMotion_Counting",
                             "View_StopMotion_ExportDialog", "View_StopMotion_ExportProcessing",
                             "Label_Doc_MultiPageScan_Tooltip", "View_Doc_MultiPageScan_Counting",
                             "View_Doc_MultiPageScan_PositionDescription", "View_DocMultiPageSaving",
                             "Label_DocumentCrop_ManualCrop_Status"})
        outlets_.at(over)->raise();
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
    outlets_.at("View_USide")->setStyleSheet("background: #f7f8fc;");
    outlets_.at("View_BSide")->setStyleSheet("background: #f7f8fc;");
}

void VisualizerWindow::setMenuBar(QWidget* menuBar)
{
    menuBar_ = menuBar;
    menuBar_->setParent(this);
    layoutPanels();
}

void VisualizerWindow::layoutPanels()
{
    const int menu = menuBar_ ? menuBar_->sizeHint().height() : 0;
    if (menuBar_)
        menuBar_->setGeometry(0, 0, width(), menu);
    const int W = width(), H = height();
    const int top = 56 + menu, left = 110, right = 240, bottom = 64;
    auto place = [&](const char* name, QRect r) { outlets_.at(name)->setGeometry(r); };
    place("View_USide", {0, menu, W, top - menu});
    place("View_LSide", {0, top, left, H - top});
    place("View_RSide", {W - right, top, right, H - top});
    place("View_BSide", {left, H - bottom, W - left - right, bottom});
    const QRect preview(left, top, W - left - right, H - top - bottom);
    for (const char* name : {"ScrollView_RenderPreview_Visualizer", "ScrollView_MyVMPaintObjs", "ScrollView_MyVMDisappearInkObjs",
                             "ScrollView_MyVMSharedView", "ScrollView_MyVMDocCrop", "ImageView_MaskHighlightLayer_Visualizer",
                             "ImageView_GridLinesLayer_Visualizer", "ScrollView_StopMotionTransparentLayer"})
        place(name, preview);
    place("Button_Menu_Visualizer", {preview.right() - 130, preview.top() + 10, 120, 32});
    place("ImageView_VisualizerPIP", {preview.right() - 330, preview.bottom() - 200, 320, 180});
    place("Button_ChangeDevicePIP", {preview.right() - 110, preview.bottom() - 195, 100, 28});
    place("View_RecordingDuration", {preview.center().x() - 60, preview.top() + 10, 120, 30});
    place("View_StopMotionThumb", {left, H - bottom - 150, W - left - right, 145});
    place("Button_StopMotion_Exit", {preview.right() - 90, preview.bottom() - 190, 80, 30});
    place("View_StopMotion_Counting", {preview.center().x() - 50, preview.bottom() - 40, 100, 30});
    place("View_StopMotion_ExportDialog", {preview.center().x() - 200, preview.center().y() - 110, 400, 220});
    place("View_StopMotion_ExportProcessing", {preview.center().x() - 150, preview.center().y() - 60, 300, 120});
    place("View_Doc_MultiPageScan", {left + (W - left - right) + 10, H - bottom + 10, 220, 44});
    place("Label_Doc_MultiPageScan_Tooltip", {left, H - bottom - 30, 220, 24});
    place("View_Doc_MultiPageScan_Counting", {preview.left() + 10, preview.top() + 10, 120, 28});
    place("View_Doc_MultiPageScan_PositionDescription", {preview.center().x() - 220, preview.top() + 50, 440, 30});
    place("View_DocRSide_MultiPageScan", {W - right, top, right, H - top - bottom});
    place("View_DocMultiPageSaving", {preview.center().x() - 200, preview.center().y() - 100, 400, 200});
    place("Label_DocumentCrop_ManualCrop_Status", {preview.center().x() - 100, preview.bottom() - 40, 200, 28});

    // Panel contents: rows in the bars, columns at the sides.
    auto row = [&](const char* panel, std::initializer_list<const char*> names, int x, int w) {
        for (const char* n : names) {
            place(n, {x, 10, w, outlets_.at(panel)->height() - 20});
            x += w + 8;
        }
    };
    row("View_USide", {"Button_VisualizerMode", "Button_SplitScreenMode", "Button_WhiteboardMode"}, 12, 120);
    place("Button_Settings", {W - 112, 10, 100, top - menu - 20});
    row("View_BSide", {"Button_Snapshot", "Button_Record", "Button_StopRecord", "Button_BSideExpand"}, 12, 110);
    place("Label_BSide_BG", {0, 0, 0, 0});
    place("Button_DeviceDisconnect", {8, 8, left - 16, 36});
    place("Button_DeviceConnect", {8, 8, left - 16, 36});
    place("ImageView_DeviceConnect", {8, 48, left - 16, 16});
    place("ScrollView_LSideFuncBtn", {0, 70, left, H - top - 110});
    place("Button_LSide_ArrowLeft", {8, H - top - 36, 30, 28});
    int y = 4;
    QWidget* strip = outlets_.at("View_LSideFuncBtn");
    strip->setMinimumHeight(16 * 40 + 8);
    for (const char* n : {"Button_PIP", "Button_Mask", "Button_Highlight", "Button_GridLines", "Button_Select", "Button_Move",
                          "Button_Shape", "Button_Pen", "Button_Eraser", "Button_LineOption", "Button_ColorOption",
                          "Button_Text", "Button_ClearAll"}) {
        place(n, {8, y, left - 16, 34});
        y += 40;
        if (std::string(n) == "Button_ColorOption") {
            place("ColorWell_ColorOption", {8, y, 30, 20});
            place("TextField_ColorOptionL1", {44, y, 24, 20});
            place("TextField_ColorOptionL2", {74, y, 24, 20});
            y += 26;
        }
    }
    place("TableView_Output", {8, 8, right - 16, H - top - 60});
    place("Button_Output", {8, H - top - 46, 100, 36});
    place("Button_Open", {116, H - top - 46, 100, 36});
    place("Button_RSide_ArrowRight", {right - 38, H - top - 46, 30, 36});
    QWidget* clip = outlets_.at("ClipView_RenderPreview_Visualizer");
    outlets_.at("ImageView_RenderPreview_Visualizer")->setGeometry(clip->rect());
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
        w->setStyleSheet(QString("#%1 { border-radius: %2px; background: rgba(242,243,250,230); }")
                             .arg(QString::fromStdString(name))
                             .arg(radius));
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
    if (auto* l = qobject_cast<QLabel*>(outlet(name)))
        l->setText(QString::fromStdString(platform::tr(image)));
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

void VisualizerWindow::storeWindowFrame()
{
    if (isFullScreen() || isMinimized())
        return;
    const QRect g = geometry();
    GlobalVar::sharedInstance().setRectWindowPos({{double(g.x()), double(g.y())}, {double(g.width()), double(g.height())}});
}

void VisualizerWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (isVisible())
        storeWindowFrame();
}

void VisualizerWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    layoutPanels();
    controller_->viewWillAppear();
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
    const bool modifier = (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier;
    if (!controller_->keyDown(key, modifier))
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
