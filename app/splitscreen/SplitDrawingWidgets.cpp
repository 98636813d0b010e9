#include "splitscreen/SplitDrawingWidgets.h"

#include "core/GlobalVar.h"
#include "core/ToolCodes.h"
#include "drawing/Gestures.h"
#include "drawing/PackedColor.h"
#include "drawing/TextField.h"
#include "platform/ControlNames.h"
#include "platform/LocalizedStrings.h"
#include "platform/WidgetRoles.h"
#include "settings/AnswerButtonState.h"
#include "settings/AppIcons.h"
#include "settings/KlemAnswerButton.h"
#include "splitscreen/SplitScreenWindow.h"

#include <QColorDialog>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace splitscreen {

using platform::CGPoint;
using platform::CGRect;

namespace {

constexpr int kPanelWidth = 60;
constexpr int kToolButton = 40; // the column's pitch before the spread
constexpr int kLinkPlate = 16; // the camera's link picture, beside the camera button
constexpr int kIconSize = 28;
constexpr int kItemButton = 40;
constexpr int kIndicatorHeight = 44;
constexpr int kArrowHeight = 44;
constexpr int kInkTickMilliseconds = 200;
constexpr int kSlideMilliseconds = 100;
constexpr int kAdjust = 40;
constexpr int kBarClearance = 4; // between a pane's menu button and an option bar below it
constexpr const char* kBarStyle = "background-color: rgba(40, 40, 46, 235); border-radius: 10px;";

QString q(const std::string& s) { return QString::fromStdString(s); }

struct ToolButton {
    const char* name;
    const char* icon;
    bool selectable;
};
// The column from top to bottom.
constexpr ToolButton kColumn[] = {
    {"Button_Mask", "Mask", true},          {"Button_Highlight", "HighlightCircle", true},
    {"Button_GridLines", "GridLines", true}, {"Button_Select", "Select", true},
    {"Button_Move", "Move", true},          {"Button_Shape", "Shape", true},
    {"Button_Pen", "Pen", true},            {"Button_Eraser", "Eraser", true},
    {"Button_LineOption", "LineOption", true}, {"Button_ColorOption", "ColorOption", false},
    {"Button_Text", "Text", true},          {"Button_ClearAll", "ClearAll", false},
};
constexpr int kColumnCount = int(std::size(kColumn));

QColor qcolour(const drawing::RGBA& c) { return drawing::toQColor(c); }


drawing::AnnotationTextField* field(QObject* o) { return qobject_cast<drawing::AnnotationTextField*>(o); }

} // namespace

// ---------------------------------------------------------------------------------------------
// The layer

SplitDrawingView::SplitDrawingView(SplitDrawingWidgets& owner, QWidget* parent) : QWidget(parent), owner_(owner)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
}

void SplitDrawingView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    owner_.drawing().paint(painter);
    painter.resetTransform();
    if (!owner_.grid_.isNull())
        painter.drawImage(0, 0, owner_.grid_);
    if (!owner_.mask_.isNull())
        painter.drawImage(0, 0, owner_.mask_);
}

void SplitDrawingView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    owner_.pressed_ = true;
    owner_.drawing().mouseDown(owner_.toLayer(event->position()));
    owner_.afterAction();
}

void SplitDrawingView::mouseMoveEvent(QMouseEvent* event)
{
    const CGPoint p = owner_.toLayer(event->position());
    if (owner_.pressed_ && (event->buttons() & Qt::LeftButton))
        owner_.drawing().mouseDragged(p);
    else
        owner_.drawing().mouseMoved(p);
}

void SplitDrawingView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    owner_.pressed_ = false;
    owner_.drawing().mouseUp(owner_.toLayer(event->position()));
    owner_.afterAction();
}

// ---------------------------------------------------------------------------------------------
// Building

SplitDrawingWidgets::SplitDrawingWidgets(SplitScreenWindow& window)
    : QObject(&window), window_(window), drawing_(std::make_shared<SplitDrawing>(*this)), colorPanel_(&window)
{
    view_ = new SplitDrawingView(*this, &window_);
    window_.registerOutlet(view_, "View_DrawObjsLayer");
    platform::declareOverlay(view_);
    panel_ = window_.outlet("ViewLSide");
    panel_->setAttribute(Qt::WA_StyledBackground);
    panel_->setStyleSheet("QWidget#ViewLSide { background-color: rgba(30, 30, 34, 230); }");
    platform::declareOverlay(panel_);
    buildPanel();
    buildBars();
    buildAdjustControls();
    drawing_->initialize_ViewLSide();
    inkClock_ = new QTimer(this);
    inkClock_->setInterval(kInkTickMilliseconds);
    connect(inkClock_, &QTimer::timeout, this, [this] { drawing_->timer_SSProcessing_DisappearInkDisplay(); });
    inkClock_->start();
    slideAnimation_ = new QPropertyAnimation(panel_, "pos", this);
    slideAnimation_->setDuration(kSlideMilliseconds);
    panel_->show();
    drawing_->restoreTextFields();
    refreshPointerMode();
}

SplitDrawingWidgets::~SplitDrawingWidgets()
{
    // Text fields belong to the drawing, which outlives the window: they leave the layer.
    for (const auto& o : SplitDrawing::objects()->items())
        if (o && o->textFieldObj)
            if (auto* f = field(o->textFieldObj.data()))
                f->setParent(nullptr);
    if (fontPanel_)
        delete fontPanel_.data();
}

QWidget* SplitDrawingWidgets::outlet(const std::string& name) const { return window_.outlet(name); }

KlemAnswerButton* SplitDrawingWidgets::button(QWidget* parent, const std::string& name, const std::string& icon,
                                              bool selectable)
{
    auto* b = new KlemAnswerButton(parent);
    b->setCanSelected(selectable);
    b->setHasBorder(false);
    b->setFixedSize(kToolButton, kToolButton);
    if (hasAppIcon(icon + "_Normal"))
        ::setButtonImages(*b, icon, kIconSize);
    else
        setButtonIcon(*b, icon, kIconSize);
    window_.registerOutlet(b, name);
    return b;
}

QWidget* SplitDrawingWidgets::bar(const std::string& name, int width, int height)
{
    auto* w = new QWidget(&window_);
    window_.registerOutlet(w, name);
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(q("QWidget#" + name + " { " + kBarStyle + " }"));
    w->resize(width, height);
    w->hide();
    platform::declareOverlay(w);
    return w;
}

void SplitDrawingWidgets::connectToggle(const std::string& name, void (SplitDrawing::*action)())
{
    auto* b = static_cast<KlemAnswerButton*>(outlet(name));
    connect(b, &QPushButton::clicked, this, [this, action] {
        (drawing_.get()->*action)();
        afterAction();
    });
}

void SplitDrawingWidgets::buildPanel()
{
    auto* disconnected = button(panel_, "Button_DeviceDisconnect", "Camera_Off", false);
    auto* connected = button(panel_, "Button_DeviceConnect", "Camera", false);
    auto* linkImage = new QLabel(panel_);
    window_.registerOutlet(linkImage, "ImageView_DeviceConnect");
    disconnected->move((kPanelWidth - kToolButton) / 2, 2);
    connected->move(2, 2);
    linkImage->setGeometry(2 + kToolButton + 1, 24, kLinkPlate, kLinkPlate); // beside the camera, its link
    // On a plate of the buttons' colour: the dark picture alone would vanish into the dark panel.
    linkImage->setAlignment(Qt::AlignCenter);
    linkImage->setStyleSheet("QLabel { background-color: rgb(240, 240, 245); border-radius: 3px; }");
    connected->hide();
    linkImage->hide();

    auto* scroll = new QScrollArea(panel_);
    window_.registerOutlet(scroll, "ScrollView_LSideFuncBtn");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet("background: transparent;");
    column_ = new QWidget;
    window_.registerOutlet(column_, "View_LSideFuncBtn");
    scroll->setWidget(column_);
    for (const auto& t : kColumn)
        button(column_, t.name, t.icon, t.selectable)->move((kPanelWidth - kToolButton) / 2, 0);
    // The colour swatches on the colour button.
    for (const char* s : {"TextField_ColorOption1", "TextField_ColorOption2"}) {
        auto* swatch = new QLabel(column_);
        window_.registerOutlet(swatch, s);
        swatch->setAttribute(Qt::WA_TransparentForMouseEvents);
        swatch->resize(12, 6);
        platform::declareOverlay(swatch); // drawn on the colour button
    }
    auto* left = button(panel_, "Button_LSide_ArrowLeft", "ArrowLeft", false);
    auto* right = button(&window_, "Button_LSide_ArrowRight", "ArrowRight", false);
    platform::declareOverlay(right);
    right->hide();
    connect(left, &QPushButton::clicked, this, [this, left, right] {
        hidden_View_LSide();
        left->hide();
        right->show();
        right->raise();
    });
    connect(right, &QPushButton::clicked, this, [this, left, right] {
        display_View_LSide();
        left->show();
        right->hide();
    });
    connectToggle("Button_Mask", &SplitDrawing::Button_Mask_click);
    connectToggle("Button_Highlight", &SplitDrawing::Button_Highlight_click);
    connectToggle("Button_GridLines", &SplitDrawing::Button_GridLines_click);
    connectToggle("Button_Select", &SplitDrawing::Button_Select_click);
    connectToggle("Button_Move", &SplitDrawing::Button_Move_click);
    connectToggle("Button_Shape", &SplitDrawing::Button_Shape_click);
    connectToggle("Button_Pen", &SplitDrawing::Button_Pen_click);
    connectToggle("Button_Eraser", &SplitDrawing::Button_Eraser_click);
    connectToggle("Button_LineOption", &SplitDrawing::Button_LineOption_click);
    connectToggle("Button_ColorOption", &SplitDrawing::Button_ColorOption_click);
    connectToggle("Button_Text", &SplitDrawing::Button_Text_click);
    connectToggle("Button_ClearAll", &SplitDrawing::Button_ClearAll_click);
}

void SplitDrawingWidgets::buildBars()
{
    // Items in rows of `columns`; with titles, each title under its button. Returns the size used.
    auto items = [this](QWidget* b, const std::vector<ToolItem>& list, auto choose, int columns, bool titled) {
        const int cellW = titled ? 100 : kItemButton + 4, cellH = kItemButton + (titled ? 22 : 4);
        int i = 0;
        for (const ToolItem& item : list) {
            const int x = 6 + (i % columns) * cellW, y = 6 + (i / columns) * cellH;
            auto* ib = button(b, item.button, item.icon, true);
            ib->move(x + (cellW - kItemButton) / 2, y);
            if (titled)
                platform::nameControl(ib, item.title); // the title under it names it
            if (titled) {
                auto* t = new QLabel(q(platform::tr(item.title)), b);
                t->setAlignment(Qt::AlignCenter);
                t->setStyleSheet("color: white; background: transparent; font-size: 10px;");
                t->setGeometry(x, y + kItemButton + 2, cellW, 16);
            }
            ++i;
            const int64_t code = item.code;
            connect(ib, &QPushButton::clicked, this, [this, choose, code] {
                (drawing_.get()->*choose)(code);
                afterAction();
            });
        }
        const int rows = (i + columns - 1) / columns;
        return QSize(12 + std::min(i, columns) * cellW, 8 + rows * cellH);
    };
    QWidget* mask = bar("View_LBtnExpand_Mask", 0, 0);
    const std::vector<ToolItem> maskItems = {{"Button_LBE_Mask", "Mask", 0x11, ""},
                                             {"Button_LBE_MaskTransparent", "MaskTransparent", 0x12, ""}};
    mask->resize(items(mask, maskItems, &SplitDrawing::maskChoice_click, 2, false));
    QWidget* spot = bar("View_LBtnExpand_Highlight", 0, 0);
    const std::vector<ToolItem> spotItems = {{"Button_LBE_Highlight_Circle", "HighlightCircle", 0x22, ""},
                                             {"Button_LBE_Highlight_Rect", "Highlight", 0x24, ""}};
    spot->resize(items(spot, spotItems, &SplitDrawing::highlightChoice_click, 2, false));
    // The grid, pen and thickness bars reach down from their buttons (their placement drops them
    // 157, 107 and 35 points): two rows of titled grid items; the pens over the delay pop-up.
    QWidget* grid = bar("View_LBtnExpand_GridLines", 0, 0);
    const QSize gridSize = items(grid, kGridItems, &SplitDrawing::gridChoice_click, 4, true);
    grid->resize(gridSize.width(), std::max(gridSize.height(), 202));
    QWidget* shape = bar("View_LBtnExpand_Shape", 0, 0);
    shape->resize(items(shape, kShapeItems, &SplitDrawing::shapeChoice_click, 10, false));
    QWidget* pen = bar("View_LBtnExpand_Pen", 0, 0);
    const QSize penSize = items(pen, kPenItems, &SplitDrawing::penChoice_click, 3, true);
    auto* delay = new QComboBox(pen);
    window_.registerOutlet(delay, "PopUpButton_LBE_Pen_DisappearInk");
    for (const char* t : drawing::kInkDelayTitles)
        delay->addItem(q(platform::tr(t)));
    delay->setGeometry(12, penSize.height() + 12, penSize.width() - 24, 28);
    delay->setEnabled(false);
    connect(delay, &QComboBox::activated, this, [this](int index) { drawing_->inkDelay_click(index); });
    pen->resize(penSize.width(), std::max(penSize.height() + 80, 152));

    auto sliderBar = [this](const std::string& name, const std::string& label, const std::string& text,
                            const std::string& slider, int value, void (SplitDrawing::*changed)(int)) {
        QWidget* b = bar(name, 200, 80);
        auto* l = new QLabel(q(platform::tr(label == "LineOption" ? "Thickness" : "Eraser Size")), b);
        window_.registerOutlet(l, "Label_LBE_" + label);
        l->setStyleSheet("color: white; background: transparent;");
        l->setGeometry(10, 8, 140, 24);
        auto* t = new QLabel(QString::number(value), b);
        window_.registerOutlet(t, text);
        t->setStyleSheet("color: white; background: transparent;");
        t->setGeometry(10, 44, 28, 24);
        auto* s = new QSlider(Qt::Horizontal, b);
        window_.registerOutlet(s, slider);
        s->setRange(6, 33);
        s->setValue(value);
        s->setGeometry(42, 44, 148, 24);
        connect(s, &QSlider::valueChanged, this, [this, t, changed](int v) {
            t->setText(QString::asprintf("%d", v));
            (drawing_.get()->*changed)(v);
        });
    };
    sliderBar("View_LBtnExpand_LineOption", "LineOption", "TextField_LBE_LineOption", "Slider_LBE_LineOption",
              int(kDefaultLineThickness), &SplitDrawing::valueChanged_LBE_LineOption);
    sliderBar("View_LBtnExpand_Eraser", "Eraser", "TextField_LBE_Eraser", "Slider_LBE_Eraser",
              int(kDefaultEraserSize), &SplitDrawing::valueChanged_LBE_Eraser);
}

void SplitDrawingWidgets::buildAdjustControls()
{
    auto* cancel = button(&window_, "Button_MH_AdjCancel", "Close", false);
    auto* black = button(&window_, "Button_MH_AdjBlack", "Mask_Normal", false);
    auto* clear = button(&window_, "Button_MH_AdjTransparent", "MaskTransparent_Normal", false);
    auto* scale = new QLabel(&window_);
    window_.registerOutlet(scale, "ImageView_MH_AdjScale");
    scale->setPixmap(appPixmap("AdjMaskScale_Normal", kAdjust));
    // The handle is dragged through the layer under it: the pointer passes through.
    scale->setAttribute(Qt::WA_TransparentForMouseEvents);
    for (QWidget* w : {static_cast<QWidget*>(cancel), static_cast<QWidget*>(black), static_cast<QWidget*>(clear),
                       static_cast<QWidget*>(scale)}) {
        w->resize(kAdjust, kAdjust);
        w->hide();
        platform::declareOverlay(w);
    }
    connect(cancel, &QPushButton::clicked, this, [this] {
        drawing_->Button_MH_AdjCancel_click();
        afterAction();
    });
    connect(black, &QPushButton::clicked, this, [this] {
        drawing_->Button_MH_AdjBlack_click();
        afterAction();
    });
    connect(clear, &QPushButton::clicked, this, [this] {
        drawing_->Button_MH_AdjTransparent_click();
        afterAction();
    });
}

void SplitDrawingWidgets::setupTooltips(bool on)
{
    // The tool panel's buttons: a name always, the same text as tooltip while tooltips are on.
    platform::nameControls(&window_,
                           {{"Button_Mask", "Tooltip_Mark"},
                            {"Button_Highlight", "Tooltip_Spotlight"},
                            {"Button_LBE_Highlight_Circle", "Tooltip_Spotlight_Circle"},
                            {"Button_LBE_Highlight_Rect", "Tooltip_Spotlight_Rectangle"},
                            {"Button_MH_AdjBlack", "Tooltip_AdujstBlackMask"},
                            {"Button_MH_AdjTransparent", "Tooltip_AdjustTransparentMask"},
                            {"ImageView_MH_AdjScale", "Tooltip_AdjustScaling"},
                            {"Button_MH_AdjCancel", "Tooltip_AdjustCancel"},
                            {"Button_GridLines", "Tooltip_GridLines"},
                            {"Button_Select", "Tooltip_Select"},
                            {"Button_Move", "Tooltip_Move"},
                            {"Button_Shape", "Tooltip_Shape"},
                            {"Button_LBE_Shape_SquareLine", "Tooltip_Shape_SquareLine"},
                            {"Button_LBE_Shape_Square", "Tooltip_Shape_Square"},
                            {"Button_LBE_Shape_RoundLine", "Tooltip_Shape_RoundLine"},
                            {"Button_LBE_Shape_Round", "Tooltip_Shape_Round"},
                            {"Button_LBE_Shape_TriangleLine", "Tooltip_Shape_TriangleLine"},
                            {"Button_LBE_Shape_Triangle", "Tooltip_Shape_Triangle"},
                            {"Button_LBE_Shape_Line", "Tooltip_Shape_Line"},
                            {"Button_LBE_Shape_DottedLine", "Tooltip_Shape_DottedLine"},
                            {"Button_LBE_Shape_SingleArrow", "Tooltip_Shape_SingleArrow"},
                            {"Button_LBE_Shape_DoubleArrow", "Tooltip_Shape_DoubleArrow"},
                            {"Button_Pen", "Tooltip_Pen"},
                            {"Button_LBE_Pen_SmoothPen", "Tooltip_Pen_SmoothPen"},
                            {"Button_LBE_Pen_HighlighterPen", "Tooltip_Pen_HighlighterPen"},
                            {"Button_LBE_Pen_DisappearInk", "Tooltip_Pen_DisappearingInk"},
                            {"Button_Eraser", "Tooltip_Eraser"},
                            {"Button_LineOption", "Tooltip_LineOption"},
                            {"Button_ColorOption", "Tooltip_ColorOption"},
                            {"Button_Text", "Tooltip_Text"},
                            {"Button_ClearAll", "Tooltip_ClearAll"},
                            // Icon-only controls outside the tooltip list: the camera link and the
                            // panel's arrows show their tooltip too.
                            {"Button_DeviceConnect", "Camera connected: choose the connection"},
                            {"Button_DeviceDisconnect", "No camera: choose the connection"},
                            {"Button_LSide_ArrowLeft", "Hide the tools"},
                            {"Button_LSide_ArrowRight", "Show the tools"},
                            {"Button_LBE_Mask", "Black mask"},
                            {"Button_LBE_MaskTransparent", "Transparent mask"}},
                           on);
    // The grid choices are named by the title under them, their tooltip while tooltips are on.
    for (const ToolItem& item : kGridItems)
        platform::nameControl(outlet(item.button), item.title, on);
    // Names only: these show their value or sit in a bar with a title.
    platform::nameControls(&window_, {{"ScrollView_LSideFuncBtn", "Tools"},
                                      {"Slider_LBE_LineOption", "Tooltip_LineOption"},
                                      {"Slider_LBE_Eraser", "Eraser Size"},
                                      {"PopUpButton_LBE_Pen_DisappearInk", "Disappearing ink delay"}});
    if (auto* delay = qobject_cast<QComboBox*>(outlet("PopUpButton_LBE_Pen_DisappearInk")))
        platform::nameControl(delay->view(), "Disappearing ink delay");
}

// ---------------------------------------------------------------------------------------------
// Layout

void SplitDrawingWidgets::windowDidEndLiveResize()
{
    const QRect area = window_.paneArea();
    view_->setGeometry(area);
    panel_->setGeometry(panelShown_ ? 0 : -kPanelWidth, area.top(), kPanelWidth, area.height());
    auto* scroll = outlet("ScrollView_LSideFuncBtn");
    scroll->setGeometry(0, kIndicatorHeight, kPanelWidth, std::max(0, area.height() - kIndicatorHeight - kArrowHeight));
    outlet("Button_LSide_ArrowLeft")->move((kPanelWidth - kToolButton) / 2, area.height() - kToolButton - 2);
    outlet("Button_LSide_ArrowRight")->move(2, area.bottom() - kArrowHeight);
    func_RearrangeLBtnsPos();
    drawing_->windowDidEndLiveResize(area.width(), area.height());
    panesLaidOut();
}

// The column: packed at a pitch of 40 when it is short, spread with gaps of up to 18 otherwise.
void SplitDrawingWidgets::func_RearrangeLBtnsPos()
{
    auto* scroll = static_cast<QScrollArea*>(outlet("ScrollView_LSideFuncBtn"));
    const int H = scroll->height();
    const int minH = kColumnCount * kToolButton;
    if (H < 1) {
        scroll->hide();
        return;
    }
    scroll->show();
    const bool packed = H < minH + kColumnCount;
    const int docH = packed ? minH : H;
    const int gap = packed ? 0 : std::min(18, (H - minH) / (kColumnCount - 1));
    const int step = kToolButton + gap;
    column_->resize(kPanelWidth, docH);
    for (int k = 1; k <= kColumnCount; ++k) {
        // y up in the column, converted to rows once.
        const int y = packed ? minH - kToolButton * k : H + gap - k * step;
        QWidget* b = outlet(kColumn[k - 1].name);
        b->move((kPanelWidth - kToolButton) / 2, docH - (y + kToolButton));
        b->show();
        if (std::string(kColumn[k - 1].name) == "Button_ColorOption") {
            const QRect c = b->geometry();
            const bool on = b->isEnabled();
            outlet("TextField_ColorOption1")->move(c.right() - 14, c.top() + c.height() / 2 - 7 - 3);
            outlet("TextField_ColorOption2")->move(c.right() - 14, c.top() + c.height() / 2 - 3);
            outlet("TextField_ColorOption1")->setVisible(on);
            outlet("TextField_ColorOption2")->setVisible(on);
            outlet("TextField_ColorOption1")->raise();
            outlet("TextField_ColorOption2")->raise();
        }
    }
}

void SplitDrawingWidgets::panesLaidOut()
{
    std::array<CGRect, 4> frames{};
    for (int n = 1; n <= 4; ++n) {
        QWidget* f = outlet("FuncView_Preview" + std::to_string(n));
        if (!f || f->isHidden())
            continue;
        const QRect r(f->mapTo(&window_, QPoint(0, 0)) - view_->pos(), f->size());
        frames[size_t(n - 1)] = {{double(r.x()), double(view_->height() - (r.y() + r.height()))},
                                 {double(r.width()), double(r.height())}};
    }
    drawing_->setPaneFrames(frames, GlobalVar::sharedInstance().nSplitMode());
    view_->raise();
    for (const char* c : {"Button_MH_AdjCancel", "ImageView_MH_AdjScale", "Button_MH_AdjTransparent",
                          "Button_MH_AdjBlack"})
        outlet(c)->raise();
    panel_->raise();
    for (const char* b : {"View_LBtnExpand_Mask", "View_LBtnExpand_Highlight", "View_LBtnExpand_GridLines",
                          "View_LBtnExpand_Shape", "View_LBtnExpand_Pen", "View_LBtnExpand_LineOption",
                          "View_LBtnExpand_Eraser", "Button_LSide_ArrowRight"})
        outlet(b)->raise();
    refreshPointerMode();
}

void SplitDrawingWidgets::refreshPointerMode()
{
    const bool take = drawing_->wantsPointer();
    view_->setAttribute(Qt::WA_TransparentForMouseEvents, !take);
    // The panes' menu and close buttons stay clickable through the layer.
    QRegion region(view_->rect());
    for (int n = 1; n <= 4; ++n)
        for (const std::string b : {"Button_Menu", "Button_Cancel"}) {
            QWidget* w = outlet(b + std::to_string(n));
            if (w && w->isVisibleTo(&window_))
                region -= QRect(w->mapTo(&window_, QPoint(0, 0)) - view_->pos(), w->size());
        }
    view_->setMask(region);
    if (!take)
        view_->unsetCursor();
}

void SplitDrawingWidgets::afterAction()
{
    refreshPointerMode();
    view_->update();
}

void SplitDrawingWidgets::slide(bool show)
{
    const int top = panel_->y();
    slideAnimation_->stop();
    slideAnimation_->setStartValue(QPoint(show ? -kPanelWidth : 0, top));
    slideAnimation_->setEndValue(QPoint(show ? 0 : -kPanelWidth, top));
    panelShown_ = show;
    disconnect(slideAnimation_, &QPropertyAnimation::finished, nullptr, nullptr);
    connect(slideAnimation_, &QPropertyAnimation::finished, this, [this, show] {
        panel_->setVisible(show);
        window_.layoutChanged(); // the menu buttons of the left panes step aside or back
    });
    panel_->show();
    slideAnimation_->start();
}

void SplitDrawingWidgets::display_View_LSide()
{
    if (panelShown_)
        return;
    slide(true);
}

void SplitDrawingWidgets::hidden_View_LSide()
{
    if (!panelShown_)
        return;
    slide(false);
}

void SplitDrawingWidgets::display_LSide_DeviceConnect(int connectionType)
{
    setHidden("Button_DeviceDisconnect", true);
    setHidden("Button_DeviceConnect", false);
    setHidden("ImageView_DeviceConnect", false);
    const char* names[] = {"Link_USB", "Link_WiFi_AP", "Link_WiFi_STA"};
    if (connectionType >= 0 && connectionType <= 2)
        static_cast<QLabel*>(outlet("ImageView_DeviceConnect"))
            ->setPixmap(appPixmap(names[connectionType], kLinkPlate - 2));
}

void SplitDrawingWidgets::display_LSide_DeviceDisconnect()
{
    setHidden("Button_DeviceDisconnect", false);
    setHidden("Button_DeviceConnect", true);
    setHidden("ImageView_DeviceConnect", true);
    static_cast<QLabel*>(outlet("ImageView_DeviceConnect"))->clear();
}

void SplitDrawingWidgets::setMostButtonsEnabled(bool enabled)
{
    for (const char* name : {"Button_Mask", "Button_Highlight", "Button_GridLines", "Button_Select", "Button_Move",
                             "Button_Shape", "Button_Pen", "Button_Text", "Button_Eraser", "Button_LineOption",
                             "Button_ColorOption"})
        setEnabled(name, enabled);
    setHidden("TextField_ColorOption1", !enabled);
    setHidden("TextField_ColorOption2", !enabled);
    setEnabled("Button_ClearAll", enabled);
}

// ---------------------------------------------------------------------------------------------
// SplitDrawingHost

CGPoint SplitDrawingWidgets::toLayer(const QPointF& p) const { return {p.x(), double(view_->height()) - p.y()}; }

QRect SplitDrawingWidgets::toView(const CGRect& r) const
{
    return QRect(int(std::lround(r.origin.x)), int(std::lround(view_->height() - (r.origin.y + r.size.height))),
                 int(std::lround(r.size.width)), int(std::lround(r.size.height)));
}

uint64_t SplitDrawingWidgets::buttonState(const std::string& name) const
{
    auto* b = qobject_cast<KlemAnswerButton*>(outlet(name));
    return b ? b->buttonState() : AnswerButtonStateNormal;
}

void SplitDrawingWidgets::setButtonState(const std::string& name, uint64_t state)
{
    if (auto* b = qobject_cast<KlemAnswerButton*>(outlet(name)))
        b->setButtonState(state);
}

bool SplitDrawingWidgets::isHidden(const std::string& name) const
{
    QWidget* w = outlet(name);
    return !w || w->isHidden();
}

void SplitDrawingWidgets::setHidden(const std::string& name, bool hidden)
{
    if (QWidget* w = outlet(name)) {
        w->setHidden(hidden);
        if (!hidden)
            w->raise();
    }
}

void SplitDrawingWidgets::setEnabled(const std::string& name, bool enabled)
{
    if (QWidget* w = outlet(name))
        w->setEnabled(enabled);
}

CGRect SplitDrawingWidgets::frameOf(const std::string& name) const
{
    QWidget* w = outlet(name);
    if (!w)
        return {};
    const QRect r(w->mapTo(&window_, QPoint(0, 0)) - view_->pos(), w->size());
    return {{double(r.x()), double(view_->height() - (r.y() + r.height()))}, {double(r.width()), double(r.height())}};
}

void SplitDrawingWidgets::setFrame(const std::string& name, const CGRect& frame)
{
    QWidget* w = outlet(name);
    if (!w)
        return;
    QRect r = toView(frame).translated(view_->pos());
    // An option bar that would lie over a pane's menu button drops below it, so the button stays
    // in sight and takes its clicks.
    if (name.rfind("View_LBtnExpand_", 0) == 0)
        for (int pass = 0; pass < kMaxPanes; ++pass) {
            bool moved = false;
            for (int n = 1; n <= kMaxPanes; ++n) {
                QWidget* menu = outlet("Button_Menu" + std::to_string(n));
                if (!menu || !menu->isVisibleTo(&window_))
                    continue;
                const QRect m(menu->mapTo(&window_, QPoint(0, 0)), menu->size());
                if (m.intersects(r)) {
                    r.moveTop(m.bottom() + 1 + kBarClearance);
                    moved = true;
                }
            }
            if (!moved)
                break;
        }
    w->setGeometry(w->parentWidget() == &window_ ? r : QRect(w->parentWidget()->mapFrom(&window_, r.topLeft()), r.size()));
}

void SplitDrawingWidgets::setButtonImages(const std::string& name, const std::string& base)
{
    if (auto* b = qobject_cast<KlemAnswerButton*>(outlet(name)))
        ::setButtonImages(*b, base, kIconSize);
}

void SplitDrawingWidgets::setCursor(DrawCursor cursor)
{
    switch (cursor) {
    case DrawCursor::Arrow:
        view_->setCursor(Qt::ArrowCursor);
        break;
    case DrawCursor::OpenHand:
        view_->setCursor(Qt::OpenHandCursor);
        break;
    case DrawCursor::ClosedHand:
        view_->setCursor(Qt::ClosedHandCursor);
        break;
    case DrawCursor::Crosshair:
        view_->setCursor(Qt::CrossCursor);
        break;
    case DrawCursor::IBeam:
        view_->setCursor(Qt::IBeamCursor);
        break;
    case DrawCursor::Eraser:
        view_->setCursor(QCursor(appPixmap("EraserIcon24", 24), 14, 3));
        break;
    }
}

void SplitDrawingWidgets::setNeedsDisplay()
{
    view_->update();
    // The composition's copy follows once per turn of the event loop, however many changes came.
    if (publishPending_)
        return;
    publishPending_ = true;
    QTimer::singleShot(0, this, [this] {
        publishPending_ = false;
        drawing_->publish();
    });
}

void SplitDrawingWidgets::showGridLayer(const QImage& layer)
{
    grid_ = layer;
    view_->update();
}

void SplitDrawingWidgets::showMaskHighlightLayer(const QImage& layer)
{
    mask_ = layer;
    view_->update();
}

void SplitDrawingWidgets::setColourSwatches(const drawing::RGBA& colour)
{
    const QColor c = qcolour(colour);
    for (const char* s : {"TextField_ColorOption1", "TextField_ColorOption2"})
        if (QWidget* w = outlet(s))
            w->setStyleSheet(QString("background-color: rgba(%1, %2, %3, %4); border: 1px solid white;")
                                 .arg(c.red())
                                 .arg(c.green())
                                 .arg(c.blue())
                                 .arg(c.alpha()));
}

QObject* SplitDrawingWidgets::createTextField(const CGRect& frame, const drawing::TextFont& font)
{
    auto* f = new drawing::AnnotationTextField(view_);
    f->setFont(drawing::qtFont(font));
    f->setCurrentFont(drawing::qtFont(font));
    f->setTextColor(Qt::black);
    f->setGeometry(toView(frame));
    attachTextField(f);
    f->setFocus(Qt::OtherFocusReason);
    f->beginEditing();
    return f;
}

void SplitDrawingWidgets::attachTextField(QObject* o)
{
    auto* f = field(o);
    if (!f)
        return;
    f->setParent(view_);
    disconnect(f, nullptr, this, nullptr);
    connect(f, &QTextEdit::textChanged, this, [this, f] { drawing_->controlTextDidChange(f); });
    connect(f, &drawing::AnnotationTextField::editingEnded, this, [this, f] { drawing_->controlTextDidEndEditing(f); });
    f->show();
}

void SplitDrawingWidgets::removeTextField(QObject* o)
{
    if (auto* f = field(o)) {
        f->hide();
        f->deleteLater();
    }
}

std::string SplitDrawingWidgets::textFieldString(QObject* o) const
{
    auto* f = field(o);
    return f ? f->toPlainText().toStdString() : std::string();
}

double SplitDrawingWidgets::textFieldPointSize(QObject* o) const
{
    auto* f = field(o);
    return f ? drawing::textFont(f->currentFont()).pointSize : 0;
}

drawing::TextFont SplitDrawingWidgets::textFieldFont(QObject* o) const
{
    auto* f = field(o);
    return f ? drawing::textFont(f->currentFont()) : drawing::TextFont{};
}

void SplitDrawingWidgets::setSelectionFont(QObject* o, const drawing::TextFont& font)
{
    if (auto* f = field(o))
        f->setSelectionFont(font);
}

void SplitDrawingWidgets::setSelectionAttribute(QObject* o, drawing::TextAttribute attribute, bool on)
{
    if (auto* f = field(o))
        f->setSelectionAttribute(attribute, on);
}

void SplitDrawingWidgets::setSelectionColour(QObject* o, drawing::TextColourRole role, const drawing::RGBA& colour)
{
    if (auto* f = field(o))
        f->setSelectionColour(role, colour);
}

void SplitDrawingWidgets::setTextFieldFrame(QObject* o, const CGRect& frame)
{
    if (auto* f = field(o))
        f->setGeometry(toView(frame));
}

CGRect SplitDrawingWidgets::sizeTextFieldToFit(QObject* o)
{
    auto* f = field(o);
    if (!f)
        return {};
    const QRect fitted = f->fitToText();
    return {{double(fitted.x()), double(view_->height() - (fitted.y() + fitted.height()))},
            {double(fitted.width()), double(fitted.height())}};
}

void SplitDrawingWidgets::setTextFieldBordered(QObject* o, bool bordered)
{
    if (auto* f = field(o))
        f->setBordered(bordered);
}

drawing::FontPanel* SplitDrawingWidgets::fontPanel() const { return fontPanel_.data(); }

QObject* SplitDrawingWidgets::focusedTextField() const { return field(window_.focusWidget()); }

bool SplitDrawingWidgets::ask(const std::string& message, const std::string& informative, const std::string& first,
                              const std::string& second)
{
    QMessageBox box(QMessageBox::Warning, q(platform::tr(message)), q(platform::tr(message)), QMessageBox::NoButton,
                    &window_);
    box.setObjectName("Alert_ClearAll");
    box.setInformativeText(q(platform::tr(informative)));
    QPushButton* yes = box.addButton(q(platform::tr(first)), QMessageBox::AcceptRole);
    box.addButton(q(platform::tr(second)), QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    box.exec();
    return box.clickedButton() == yes;
}

void SplitDrawingWidgets::openColorPanel(const drawing::RGBA& colour, std::function<void(const drawing::RGBA&)> changed)
{
    colorPanel_.open(colour, std::move(changed));
}

void SplitDrawingWidgets::setColorPanelColour(const drawing::RGBA& colour) { colorPanel_.setColour(colour); }

void SplitDrawingWidgets::closeColorPanel() { colorPanel_.close(); }

void SplitDrawingWidgets::openFontPanel(const drawing::TextFont& font, drawing::FontPanelCallbacks callbacks)
{
    if (fontPanel_)
        delete fontPanel_.data();
    fontPanel_ = new drawing::FontPanel(&window_, font, std::move(callbacks));
    // Without room beside the window, over the panes: the bars, the side panels and the panes'
    // own buttons keep in reach.
    fontPanel_->setRoomOver(panelRoomOnScreen());
    fontPanel_->show();
}

QRect SplitDrawingWidgets::panelRoomOnScreen() const
{
    const QRect room = window_.panelRoom();
    return QRect(window_.mapToGlobal(room.topLeft()), room.size());
}

void SplitDrawingWidgets::panelRoomChanged()
{
    if (fontPanel_)
        fontPanel_->setRoomOver(panelRoomOnScreen());
}

void SplitDrawingWidgets::closeFontPanel()
{
    if (fontPanel_)
        fontPanel_->hide();
}

CGPoint SplitDrawingWidgets::paneVisibleOrigin(int pane) const
{
    auto* s = qobject_cast<QScrollArea*>(outlet("ScrollView_Preview" + std::to_string(pane)));
    if (!s || !s->widget())
        return {};
    // Lower-left based: the picture's height less the bottom of the visible part.
    const int top = s->verticalScrollBar()->value();
    const int bottom = s->widget()->height() - (top + s->viewport()->height());
    return {double(s->horizontalScrollBar()->value()), double(std::max(0, bottom))};
}

platform::CGSize SplitDrawingWidgets::panePictureSize(int pane) const
{
    auto* s = qobject_cast<QScrollArea*>(outlet("ScrollView_Preview" + std::to_string(pane)));
    if (!s || !s->widget())
        return {};
    return {double(s->widget()->width()), double(s->widget()->height())};
}

void SplitDrawingWidgets::scrollPane(int pane, CGPoint origin)
{
    auto* s = qobject_cast<QScrollArea*>(outlet("ScrollView_Preview" + std::to_string(pane)));
    if (!s || !s->widget())
        return;
    s->horizontalScrollBar()->setValue(int(origin.x));
    s->verticalScrollBar()->setValue(std::max(0, s->widget()->height() - s->viewport()->height() - int(origin.y)));
    window_.layoutChanged();
}

void SplitDrawingWidgets::selectPane(int pane) { window_.selectPane(pane); }

} // namespace splitscreen
