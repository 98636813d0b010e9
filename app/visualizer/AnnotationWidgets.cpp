#include "visualizer/AnnotationWidgets.h"

#include "core/GlobalVar.h"
#include "core/ToolCodes.h"
#include "core/VisualizerHooks.h"
#include "drawing/HitTests.h"
#include "drawing/PackedColor.h"
#include "drawing/PathBuilder.h"
#include "platform/WindowFit.h"
#include "preview/PreviewPipeline.h"
#include "settings/AppIcons.h"
#include "settings/KlemAnswerButton.h"
#include "visualizer/PreviewHooks.h"
#include "visualizer/VisualizerCapture.h"
#include "visualizer/VisualizerPreview.h"
#include "visualizer/VisualizerWindow.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTextBlock>
#include <QVBoxLayout>

#include <array>
#include <cmath>
#include <cstring>

namespace visualizer {

using platform::CGPoint;
using platform::CGRect;

namespace {

GlobalVar& gv() { return GlobalVar::sharedInstance(); }

using drawing::qtFont;
using drawing::textFont;

QColor qtColour(const drawing::RGBA& c) { return drawing::toQColor(c); }

// The drawing style of the document-crop outline: opaque green, 3 points, round joins and caps;
// corner handles of 11 points centred on the corners.
constexpr double kDocCropLineWidth = 3;
constexpr double kDocCropHandle = 11;
constexpr double kDocCropHandleOffset = 5;


// The sub-panels' plates are rounded by this much.
constexpr int kExpandCornerRadius = 10;
// Sizes of the expand views' controls.
constexpr int kChoiceIcon = 44;
constexpr int kChoiceGap = 6;
constexpr int kTextChoiceW = 150, kTextChoiceH = 30;
constexpr int kSizeRowW = 200;

} // namespace

// ---------------------------------------------------------------------------------------------
// Set-up

AnnotationWidgets::AnnotationWidgets(VisualizerWindow& window)
    : QObject(&window)
    , window_(window)
    , colorPanel_(&window)
{
    setObjectName("VisualizerAnnotation");
    layer_ = std::make_unique<AnnotationLayer>(window.controller(), *this);
    setUpViews();
    layoutExpandViews();
    connectButtons();
    connectCapture();
}

// The capture functions switch the tools off and read and write where the tool states live.
void AnnotationWidgets::connectCapture()
{
    AnnotationLayer* l = layer_.get();
    VisualizerCapture& capture = window_.capture();
    capture.deselectAnnotations = [l] { l->deselecting_ShapeObj(); };
    capture.setDisappearInkUpdate = [this](bool on) { window_.controller().isDisappearInkObjsUpdateDone = on; };
    ToolHooks h;
    h.updateMaskDisplay = [l] { l->update_MaskDisplay(); };
    h.updateHighlightDisplay = [l] { l->update_HighlightDisplay(); };
    h.updateGridLinesDisplay = [l] { l->update_GridLinesDisplay(); };
    h.deselectShapeObjects = [l] { l->deselecting_ShapeObj(); };
    h.setArrowCursor = [this] { setCursor(CursorKind::Arrow); };
    h.clearEraserBoundingBoxes = [l] { l->func_ClearEraser_MyVMObj_BoundingBox(); };
    h.closeTextPanels = [l] { l->closeTextPanels(); };
    h.stopPipCamera = [this] {
        if (auto* preview = visualizerPreview(window_.controller(), false))
            preview->switchPIP(false);
    };
    h.loadSelection = [l](ToolSelection& t) {
        auto& g = gv();
        t.mask = g.isLSideSelected_Mask();
        t.highlight = g.isLSideSelected_Highlight();
        t.gridLines = g.isLSideSelected_GridLines();
        t.gridLinesChoice = g.nLSideSelected_GridLines();
        t.select = g.isLSideSelected_Select();
        t.move = g.isLSideSelected_Move();
        t.shape = g.isLSideSelected_Shape();
        t.pen = g.isLSideSelected_Pen();
        t.eraser = g.isLSideSelected_Eraser();
        t.lineOption = g.isLSideSelected_LineOption();
        t.text = g.isLSideSelected_Text();
        t.mouseDownShape = l->pointer().isMouseDown_Shape_Visualizer;
        t.mouseDownPen = l->pointer().isMouseDown_Pen_Visualizer;
        t.drawingObject = g.myVMObj() != nullptr;
    };
    h.storeSelection = [l](ToolSelection& t) {
        auto& g = gv();
        g.setIsLSideSelected_Mask(t.mask);
        g.setIsLSideSelected_Highlight(t.highlight);
        g.setIsLSideSelected_GridLines(t.gridLines);
        g.setNLSideSelected_GridLines(t.gridLinesChoice);
        g.setIsLSideSelected_Select(t.select);
        g.setIsLSideSelected_Move(t.move);
        g.setIsLSideSelected_Shape(t.shape);
        g.setIsLSideSelected_Pen(t.pen);
        g.setIsLSideSelected_Eraser(t.eraser);
        g.setIsLSideSelected_LineOption(t.lineOption);
        g.setIsLSideSelected_Text(t.text);
        l->pointer().isMouseDown_Shape_Visualizer = t.mouseDownShape;
        l->pointer().isMouseDown_Pen_Visualizer = t.mouseDownPen;
        if (!t.drawingObject)
            g.setMyVMObj(nullptr);
    };
    capture.setToolHooks(std::move(h));
}

AnnotationWidgets::~AnnotationWidgets()
{
    // Text objects outlive the window: their fields wait, hidden, for the next window's view.
    if (QWidget* paint = paintView())
        for (auto* f : paint->findChildren<AnnotationTextField*>(Qt::FindDirectChildrenOnly)) {
            f->blockSignals(true);
            disconnect(f, nullptr, this, nullptr);
            f->hide();
            f->setParent(nullptr);
            f->blockSignals(false);
        }
    if (fontPanel_)
        delete fontPanel_.data();
}

QWidget* AnnotationWidgets::outlet(const std::string& name) const { return window_.outlet(name); }

void AnnotationWidgets::setUpViews()
{
    window_.setMouseTracking(true);
    window_.installEventFilter(this);
    qApp->installEventFilter(this);
    // A move without a button reaches the window only through widgets that track the pointer:
    // the views and layers over the picture and the panels do, passing it on.
    for (QWidget* w : window_.findChildren<QWidget*>()) {
        const char* cls = w->metaObject()->className();
        if (!std::strcmp(cls, "QWidget") || qobject_cast<QLabel*>(w) || qobject_cast<QScrollArea*>(w))
            w->setMouseTracking(true);
    }
    if (auto* area = qobject_cast<QScrollArea*>(outlet("ScrollView_RenderPreview_Visualizer")))
        area->viewport()->setMouseTracking(true);
    for (const char* view :
        {"View_MyVMPaintObjs", "View_MyVMDisappearInkObjs", "View_MyVMSharedView", "View_MyVMDocCrop"})
        if (QWidget* w = outlet(view)) {
            w->installEventFilter(this);
            w->setAttribute(Qt::WA_TranslucentBackground);
        }
    for (const char* scroll : {"ScrollView_MyVMPaintObjs", "ScrollView_MyVMDisappearInkObjs",
             "ScrollView_MyVMSharedView", "ScrollView_MyVMDocCrop"})
        if (auto* s = qobject_cast<QScrollArea*>(outlet(scroll))) {
            s->setWidgetResizable(false);
            s->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            s->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            s->viewport()->setAutoFillBackground(false);
        }
    for (const char* layer : {"ImageView_GridLinesLayer_Visualizer", "ImageView_MaskHighlightLayer_Visualizer"})
        if (auto* l = qobject_cast<QLabel*>(outlet(layer)))
            l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The colour swatches ride on the colour button and let its clicks through.
    for (const char* swatch : {"TextField_ColorOptionL1", "TextField_ColorOptionL2"})
        if (QWidget* w = outlet(swatch)) {
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
            w->raise();
        }
    // A sub-panel that opens stands above the picture and its layers.
    for (const char* expand :
        {"View_LSide_MaskExpand", "View_LSide_HighlightExpand", "View_LSide_GridLinesExpand", "View_LSide_ShapeExpand",
            "View_LSide_PenExpand", "View_LSide_EraserExpand", "View_LSide_LineOptionExpand"})
        if (QWidget* w = outlet(expand))
            w->installEventFilter(this);
    resizeAnnotationViews({});
}

void AnnotationWidgets::layoutExpandViews()
{
    auto place = [&](const char* name, int x, int y, int w, int h) {
        if (QWidget* c = outlet(name))
            c->setGeometry(x, y, w, h);
    };
    auto size = [&](const char* name, int w, int h) {
        if (QWidget* c = outlet(name))
            c->resize(w, h);
    };
    const int pair = 2 * kChoiceIcon + 3 * kChoiceGap;
    for (auto [view, a, b] : {std::tuple{"View_LSide_MaskExpand", "Button_LSide_Mask", "Button_LSide_MaskTransparent"},
             std::tuple{"View_LSide_HighlightExpand", "Button_LSide_HighlightCircle", "Button_LSide_Highlight"}}) {
        size(view, pair, kChoiceIcon + 2 * kChoiceGap);
        place(a, kChoiceGap, kChoiceGap, kChoiceIcon, kChoiceIcon);
        place(b, 2 * kChoiceGap + kChoiceIcon, kChoiceGap, kChoiceIcon, kChoiceIcon);
    }
    const char* grid[] = {"Button_LSide_GridLines_None", "Button_LSide_GridLines_Horizontal",
        "Button_LSide_GridLines_Vertical", "Button_LSide_GridLines_3x3", "Button_LSide_GridLines_4x4",
        "Button_LSide_GridLines_8x8", "Button_LSide_GridLines_16x16", "Button_LSide_GridLines_32x32"};
    size("View_LSide_GridLinesExpand", kTextChoiceW + 2 * kChoiceGap, 8 * (kTextChoiceH + 4) + kChoiceGap);
    for (int i = 0; i < 8; ++i)
        place(grid[i], kChoiceGap, kChoiceGap + i * (kTextChoiceH + 4), kTextChoiceW, kTextChoiceH);
    const char* shapes[] = {"Button_LSide_Shape_SquareLine", "Button_LSide_Shape_Square",
        "Button_LSide_Shape_RoundLine", "Button_LSide_Shape_Round", "Button_LSide_Shape_TriangleLine",
        "Button_LSide_Shape_Triangle", "Button_LSide_Shape_Line", "Button_LSide_Shape_DottedLine",
        "Button_LSide_Shape_SingleArrow", "Button_LSide_Shape_DoubleArrow"};
    size("View_LSide_ShapeExpand", 5 * kChoiceIcon + 6 * kChoiceGap, 2 * kChoiceIcon + 3 * kChoiceGap);
    for (int i = 0; i < 10; ++i)
        place(shapes[i], kChoiceGap + (i % 5) * (kChoiceIcon + kChoiceGap),
            kChoiceGap + (i / 5) * (kChoiceIcon + kChoiceGap), kChoiceIcon, kChoiceIcon);
    size("View_LSide_PenExpand", kTextChoiceW + 2 * kChoiceGap, 4 * (kTextChoiceH + 4) + kChoiceGap);
    int y = kChoiceGap;
    for (const char* pen : {"Button_LSide_Pen_SmoothPen", "Button_LSide_Pen_HighlighterPen",
             "Button_LSide_Pen_DisappearInk", "PopUpButton_LSide_Pen_DisappearInk"}) {
        place(pen, kChoiceGap, y, kTextChoiceW, kTextChoiceH);
        y += kTextChoiceH + 4;
    }
    for (auto [view, label, field, slider] :
        {std::tuple{"View_LSide_EraserExpand", "Label_LSide_Eraser", "TextField_LSide_Eraser", "Slider_LSide_Eraser"},
            std::tuple{"View_LSide_LineOptionExpand", "Label_LSide_LineOption", "TextField_LSide_LineOption",
                "Slider_LSide_LineOption"}}) {
        size(view, kSizeRowW, 70);
        place(label, 10, 6, 120, 24);
        place(field, kSizeRowW - 50, 6, 40, 24);
        place(slider, 10, 36, kSizeRowW - 20, 24);
    }
}

void AnnotationWidgets::connectButton(const char* name, std::function<void()> action)
{
    if (auto* b = qobject_cast<QAbstractButton*>(outlet(name)))
        connect(b, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void AnnotationWidgets::connectButtons()
{
    AnnotationLayer& l = *layer_;
    const std::pair<const char*, void (AnnotationLayer::*)()> buttons[] = {
        {"Button_Mask", &AnnotationLayer::Button_Mask_click},
        {"Button_Highlight", &AnnotationLayer::Button_Highlight_click},
        {"Button_GridLines", &AnnotationLayer::Button_GridLines_click},
        {"Button_Select", &AnnotationLayer::Button_Select_click},
        {"Button_Move", &AnnotationLayer::Button_Move_click},
        {"Button_Shape", &AnnotationLayer::Button_Shape_click},
        {"Button_Pen", &AnnotationLayer::Button_Pen_click},
        {"Button_Eraser", &AnnotationLayer::Button_Eraser_click},
        {"Button_LineOption", &AnnotationLayer::Button_LineOption_click},
        {"Button_ColorOption", &AnnotationLayer::Button_ColorOption_click},
        {"Button_Text", &AnnotationLayer::Button_Text_click},
        {"Button_ClearAll", &AnnotationLayer::Button_ClearAll_click},
        {"Button_AdjBlack_Visualizer", &AnnotationLayer::Button_AdjBlack_Visualizer_click},
        {"Button_AdjTransparent_Visualizer", &AnnotationLayer::Button_AdjTransparent_Visualizer_click},
        {"Button_AdjCancel_Visualizer", &AnnotationLayer::Button_AdjCancel_Visualizer_click},
        {"Button_LSide_ArrowLeft", &AnnotationLayer::Button_LSide_ArrowLeft_click},
        {"Button_LSide_ArrowRight", &AnnotationLayer::Button_LSide_ArrowRight_click},
        {"Button_VisualizerMode", &AnnotationLayer::Button_VisualizerMode_click},
        {"Button_SplitScreenMode", &AnnotationLayer::Button_SplitScreenMode_click},
        {"Button_WhiteboardMode", &AnnotationLayer::Button_WhiteboardMode_click},
    };
    for (auto [name, action] : buttons)
        connectButton(name, [&l, action] { (l.*action)(); });
    const std::pair<const char*, int64_t> shapes[] = {{"Button_LSide_Shape_SquareLine", LSide_Shape_SquareLine},
        {"Button_LSide_Shape_Square", LSide_Shape_Square}, {"Button_LSide_Shape_RoundLine", LSide_Shape_RoundLine},
        {"Button_LSide_Shape_Round", LSide_Shape_Round}, {"Button_LSide_Shape_TriangleLine", LSide_Shape_TriangleLine},
        {"Button_LSide_Shape_Triangle", LSide_Shape_Triangle}, {"Button_LSide_Shape_Line", LSide_Shape_Line},
        {"Button_LSide_Shape_DottedLine", LSide_Shape_DottedLine},
        {"Button_LSide_Shape_SingleArrow", LSide_Shape_SingleArrow},
        {"Button_LSide_Shape_DoubleArrow", LSide_Shape_DoubleArrow}};
    for (auto [name, code] : shapes)
        connectButton(name, [&l, code = code] { l.shapeChoice_click(code); });
    const std::pair<const char*, int64_t> grids[] = {{"Button_LSide_GridLines_None", LSide_GridLines_None},
        {"Button_LSide_GridLines_Horizontal", LSide_GridLines_Horizontal},
        {"Button_LSide_GridLines_Vertical", LSide_GridLines_Vertical},
        {"Button_LSide_GridLines_3x3", LSide_GridLines_3x3}, {"Button_LSide_GridLines_4x4", LSide_GridLines_4x4},
        {"Button_LSide_GridLines_8x8", LSide_GridLines_8x8}, {"Button_LSide_GridLines_16x16", LSide_GridLines_16x16},
        {"Button_LSide_GridLines_32x32", LSide_GridLines_32x32}};
    for (auto [name, code] : grids)
        connectButton(name, [&l, code = code] { l.gridLinesChoice_click(code); });
    const std::pair<const char*, int64_t> pens[] = {{"Button_LSide_Pen_SmoothPen", LSide_Pen_SmoothPen},
        {"Button_LSide_Pen_HighlighterPen", LSide_Pen_HighlighterPen},
        {"Button_LSide_Pen_DisappearInk", LSide_Pen_DisappearInk}};
    for (auto [name, code] : pens)
        connectButton(name, [&l, code = code] { l.penChoice_click(code); });
    connectButton("Button_LSide_Mask", [&l] { l.maskChoice_click(LSide_Mask_Black); });
    connectButton("Button_LSide_MaskTransparent", [&l] { l.maskChoice_click(LSide_Mask_Transparent); });
    connectButton("Button_LSide_HighlightCircle", [&l] { l.highlightChoice_click(LSide_Highlight_CircleTransparent); });
    connectButton("Button_LSide_Highlight", [&l] { l.highlightChoice_click(LSide_Highlight_RectTransparent); });
    if (auto* popup = qobject_cast<QComboBox*>(outlet("PopUpButton_LSide_Pen_DisappearInk")))
        connect(popup, &QComboBox::activated, this, [&l] { l.PopUpButton_LSide_Pen_DisappearInk_click(); });
    if (auto* s = qobject_cast<QSlider*>(outlet("Slider_LSide_Eraser")))
        connect(s, &QSlider::valueChanged, this, [&l](int v) { l.valueChanged_LSide_Eraser(v); });
    if (auto* s = qobject_cast<QSlider*>(outlet("Slider_LSide_LineOption")))
        connect(s, &QSlider::valueChanged, this, [&l](int v) { l.valueChanged_LSide_LineOption(v); });
}

void AnnotationWidgets::installHooks(AnnotationHooks& hooks)
{
    AnnotationLayer* l = layer_.get();
    hooks.initializeUI_View_USide = [l](MainViewController&) { l->initializeUI_View_USide(); };
    hooks.initializeUI_View_LSide = [l](MainViewController&) { l->initializeUI_View_LSide(); };
    hooks.initializeUI_Visualizer = [l](MainViewController&) { l->initializeUI_Visualizer(); };
    // The window's own layout places the panel's buttons, indicator and arrow at every resize;
    // the layer's arrangement serves a window without one.
    hooks.func_RearrangeLBtnsPos = [this](MainViewController&) { window_.layOutToolPanel(); };
    hooks.func_SelectNextObj_withKeyboard_Tab = [l](MainViewController&) { l->func_SelectNextObj_withKeyboard_Tab(); };
    hooks.addTextFieldToPaintView = [this](MainViewController&, QObject* field) { attachTextField(field); };
    hooks.deselecting_ShapeObj = [l](MainViewController&) { l->deselecting_ShapeObj(); };
    hooks.func_Update_MyVMObjs_1stRenderPreview = [l](MainViewController&) {
        l->func_Update_MyVMObjs_1stRenderPreview();
    };
    hooks.update_MaskDisplay = [l](MainViewController&) { l->update_MaskDisplay(); };
    hooks.update_HighlightDisplay = [l](MainViewController&) { l->update_HighlightDisplay(); };
    hooks.func_Update_MyVMDocCrop_1stRender = [this](MainViewController&) { resizeAnnotationViews({}); };
}

// ---------------------------------------------------------------------------------------------
// Events

bool AnnotationWidgets::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && tabStep(watched, static_cast<QKeyEvent*>(event)))
        return true;
    if (watched == &window_) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::Leave:
            return pointerEvent(event);
        case QEvent::Resize:
            resizeAnnotationViews({});
            break;
        default:
            break;
        }
        return false;
    }
    if (event->type() == QEvent::Show) {
        // A sub-panel that opens stands above the picture, on a plate the picture does not show through.
        if (auto* w = qobject_cast<QWidget*>(watched); w && w->objectName().startsWith("View_LSide_")) {
            w->setStyleSheet(QString("#%1 { background: #f2f3fa; border: 1px solid #c4c5cc; border-radius: %2px; }")
                                 .arg(w->objectName())
                                 .arg(kExpandCornerRadius));
            w->setAttribute(Qt::WA_StyledBackground);
            w->raise();
        }
        return false;
    }
    if (event->type() != QEvent::Paint)
        return false;
    auto* view = qobject_cast<QWidget*>(watched);
    const QString name = view ? view->objectName() : QString();
    if (name == "View_MyVMPaintObjs")
        paintObjects(view);
    else if (name == "View_MyVMDisappearInkObjs")
        paintInk(view);
    else if (name == "View_MyVMSharedView")
        paintBand(view);
    else if (name == "View_MyVMDocCrop")
        paintDocCrop(view);
    else
        return false;
    return true;
}

// Tab steps the selection whatever control of the window has the keyboard focus, as long as it
// is not one that types text.
bool AnnotationWidgets::tabStep(QObject* watched, QKeyEvent* key)
{
    auto* w = qobject_cast<QWidget*>(watched);
    if (key->key() != Qt::Key_Tab || !w || w->window() != &window_ || w == &window_)
        return false;
    if (qobject_cast<QTextEdit*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
        qobject_cast<QComboBox*>(w) || w->inherits("QWidgetTextControl"))
        return false;
    return window_.controller().keyDown(VisualizerKey::Tab, key->modifiers() != Qt::NoModifier);
}

bool AnnotationWidgets::pointerEvent(QEvent* event)
{
    if (event->type() == QEvent::Leave) {
        layer_->mouseExited();
        return false;
    }
    auto* me = static_cast<QMouseEvent*>(event);
    const QPoint at = me->position().toPoint();
    const PointerPoints p = layer_->pointsFor({double(at.x()), double(window_.height() - at.y())});
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (me->button() != Qt::LeftButton)
            return false;
        if (pressOnTextField(at))
            return true;
        pressed_ = true;
        layer_->mouseDown(p);
        return true;
    case QEvent::MouseMove:
        if (pressed_ && (me->buttons() & Qt::LeftButton))
            layer_->mouseDragged(p);
        else
            layer_->mouseMoved(p);
        return true;
    case QEvent::MouseButtonRelease:
        if (me->button() != Qt::LeftButton || !pressed_)
            return false;
        pressed_ = false;
        layer_->mouseUp(p);
        return true;
    default:
        return false;
    }
}

// The drawing views let the pointer through to the picture; a text field under the pointer
// still takes its click, as a field on top of a view would.
bool AnnotationWidgets::pressOnTextField(const QPoint& inWindow)
{
    QWidget* paint = paintView();
    if (!paint || !paint->isVisible())
        return false;
    for (auto* f : paint->findChildren<AnnotationTextField*>(Qt::FindDirectChildrenOnly)) {
        if (!f->isVisible())
            continue;
        const QPoint local = f->mapFrom(&window_, inWindow);
        if (!f->rect().contains(local))
            continue;
        focusTextField(f);
        QTextCursor cursor = f->cursorForPosition(f->viewport()->mapFrom(f, local));
        f->setTextCursor(cursor);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Drawing views

QWidget* AnnotationWidgets::paintView() const { return outlet("View_MyVMPaintObjs"); }

void AnnotationWidgets::paintObjects(QWidget* view)
{
    std::vector<drawing::DrawItem> items;
    if (auto list = gv().arrayMyVMObjs()) {
        const auto objs = list->items();
        items.reserve(objs.size());
        for (const auto& o : objs)
            if (o && o->nObjType != drawing::DisappearInk)
                items.push_back({o.get()});
        QPainter p(view);
        paintCache_.paint(p, view->size(), items);
    }
}

void AnnotationWidgets::paintInk(QWidget* view)
{
    std::vector<drawing::DrawItem> items;
    if (auto list = gv().arrayMyVMDisappearInkPenObjs()) {
        const auto strokes = list->items();
        for (const auto& o : strokes)
            if (o && o->nObjType == drawing::DisappearInk)
                items.push_back({o.get(), double(std::clamp(o->fDisappearInk_AlphaValue, 0.f, 1.f))});
    }
    QPainter p(view);
    inkCache_.paint(p, view->size(), items);
}

void AnnotationWidgets::paintBand(QWidget* view)
{
    auto band = gv().myVMObj_SelectRect();
    if (!band || !band->isDrawBoundingBox)
        return;
    QPainter p(view);
    p.setRenderHint(QPainter::Antialiasing);
    p.setTransform(drawing::flipTransform(view->height()));
    drawing::strokeFrame(p, band->mutablePathRef_BoundingBox);
}

void AnnotationWidgets::paintDocCrop(QWidget* view)
{
    auto& g = gv();
    if (g.nFuncExpandSelected() != kDocumentCrop || !g.isCIPerspectiveCorrection())
        return;
    QPainter p(view);
    p.setRenderHint(QPainter::Antialiasing);
    p.setTransform(drawing::flipTransform(view->height()));
    const QColor green(0, 255, 0);
    p.setPen(QPen(green, kDocCropLineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    auto outline = [&](CGPoint bl, CGPoint br, CGPoint tr, CGPoint tl) {
        QPainterPath path;
        path.moveTo(bl.x, bl.y);
        path.lineTo(br.x, br.y);
        path.lineTo(tr.x, tr.y);
        path.lineTo(tl.x, tl.y);
        path.closeSubpath();
        p.drawPath(path);
        return path;
    };
    if (g.isDocumentCrop_ManualCrop()) {
        const CGPoint corners[] = {g.pt_PerspectiveCorrection_BL(), g.pt_PerspectiveCorrection_BR(),
            g.pt_PerspectiveCorrection_TR(), g.pt_PerspectiveCorrection_TL()};
        const QPainterPath path = outline(corners[0], corners[1], corners[2], corners[3]);
        g.setRectBoundingBox_DocManualCrop(drawing::toCGRect(path.boundingRect()));
        QPainterPath handles;
        for (const CGPoint& c : corners)
            handles.addRect(c.x - kDocCropHandleOffset, c.y - kDocCropHandleOffset, kDocCropHandle, kDocCropHandle);
        p.fillPath(handles, green);
        return;
    }
    for (const auto& r : g.arrayVNRectangleObservation_withPrevOffset())
        outline(r.bottomLeft, r.bottomRight, r.topRight, r.topLeft);
}

// ---------------------------------------------------------------------------------------------
// AnnotationHost: cursor and preview geometry

void AnnotationWidgets::setCursor(CursorKind cursor)
{
    // By CursorKind: the system's cursors (the eraser's is a hand that points until the program's
    // picture is in place).
    static constexpr std::array kShapes = {Qt::ArrowCursor, Qt::OpenHandCursor, Qt::ClosedHandCursor, Qt::CrossCursor,
        Qt::IBeamCursor, Qt::SizeVerCursor, Qt::SizeHorCursor, Qt::SizeFDiagCursor, Qt::SizeBDiagCursor,
        Qt::PointingHandCursor};
    static_assert(kShapes.size() == size_t(CursorKind::Eraser) + 1);
    window_.setCursor(kShapes[size_t(cursor)]);
}

CGRect AnnotationWidgets::renderRect() const
{
    auto* preview = visualizerPreview(window_.controller(), false);
    if (!preview)
        return {};
    const preview::RectD r = preview->pipeline().renderRect();
    return {{r.x, r.y}, {r.width, r.height}};
}

platform::CGSize AnnotationWidgets::displayedPictureSize() const
{
    auto* preview = visualizerPreview(window_.controller(), false);
    const auto picture = preview ? preview->pipeline().display() : nullptr;
    return picture ? platform::CGSize{double(picture->width()), double(picture->height())} : platform::CGSize{};
}

platform::CGSize AnnotationWidgets::pipPictureSize() const
{
    auto* preview = visualizerPreview(window_.controller(), false);
    const auto picture = preview ? preview->pipeline().pipLive() : nullptr;
    return picture ? platform::CGSize{double(picture->width()), double(picture->height())} : platform::CGSize{};
}

CGRect AnnotationWidgets::frameInContent(const std::string& name) const
{
    QWidget* w = outlet(name);
    if (!w)
        return {};
    const QPoint topLeft = w->mapTo(&window_, QPoint(0, 0));
    return {{double(topLeft.x()), double(window_.height() - topLeft.y() - w->height())},
        {double(w->width()), double(w->height())}};
}

namespace {
QScrollArea* previewArea(const VisualizerWindow& w)
{
    return qobject_cast<QScrollArea*>(w.outlet("ScrollView_RenderPreview_Visualizer"));
}
} // namespace

CGPoint AnnotationWidgets::areaOrigin() const
{
    // The visible part of the preview: its clip view.
    QScrollArea* area = previewArea(window_);
    QWidget* clip = area ? area->viewport() : nullptr;
    if (!clip)
        return {};
    const QPoint topLeft = clip->mapTo(&window_, QPoint(0, 0));
    return {double(topLeft.x()), double(window_.height() - topLeft.y() - clip->height())};
}

CGPoint AnnotationWidgets::visibleDocumentOrigin() const
{
    QScrollArea* area = previewArea(window_);
    if (!area)
        return {};
    const QScrollBar* v = area->verticalScrollBar();
    return {double(area->horizontalScrollBar()->value()), double(v->maximum() - v->value())};
}

void AnnotationWidgets::scrollPreviewTo(CGPoint origin)
{
    QScrollArea* area = previewArea(window_);
    if (!area)
        return;
    area->horizontalScrollBar()->setValue(int(origin.x));
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum() - int(origin.y));
    // The drawing layers keep the preview's top left corner: the same scroll values.
    const int h = area->horizontalScrollBar()->value(), v = area->verticalScrollBar()->value();
    for (const char* name : {"ScrollView_MyVMPaintObjs", "ScrollView_MyVMDisappearInkObjs", "ScrollView_MyVMSharedView",
             "ScrollView_MyVMDocCrop"})
        if (auto* s = qobject_cast<QScrollArea*>(outlet(name))) {
            s->horizontalScrollBar()->setValue(h);
            s->verticalScrollBar()->setValue(v);
        }
}

void AnnotationWidgets::resizeAnnotationViews(platform::CGSize)
{
    // The layers take the size of the preview's picture view, whatever it holds, so that their
    // points and the preview's are the same.
    QScrollArea* area = previewArea(window_);
    QWidget* document = area ? area->widget() : nullptr;
    if (!document)
        return;
    const QSize size = document->size().expandedTo(area->viewport()->size());
    for (const char* name : {"ScrollView_MyVMPaintObjs", "ScrollView_MyVMDisappearInkObjs", "ScrollView_MyVMSharedView",
             "ScrollView_MyVMDocCrop"}) {
        auto* s = qobject_cast<QScrollArea*>(outlet(name));
        QWidget* doc = s ? s->widget() : nullptr;
        if (!doc)
            continue;
        if (doc->size() != size) {
            doc->resize(size);
            for (QWidget* child : doc->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (child->objectName().startsWith("View_MyVM"))
                    child->setGeometry(0, 0, size.width(), size.height());
        }
        if (QWidget* drawing = s->widget(); drawing && drawing->objectName() == "View_MyVMPaintObjs") {
            // Text fields keep their place in document coordinates (y up) when the height changes.
            for (auto* f : drawing->findChildren<AnnotationTextField*>(Qt::FindDirectChildrenOnly)) {
                const QVariant box = f->property("documentBox");
                if (box.isValid())
                    f->setGeometry(toView(drawing::toCGRect(box.toRectF())));
            }
        }
    }
    const int h = area->horizontalScrollBar()->value(), v = area->verticalScrollBar()->value();
    for (const char* name : {"ScrollView_MyVMPaintObjs", "ScrollView_MyVMDisappearInkObjs", "ScrollView_MyVMSharedView",
             "ScrollView_MyVMDocCrop"})
        if (auto* s = qobject_cast<QScrollArea*>(outlet(name))) {
            s->horizontalScrollBar()->setValue(h);
            s->verticalScrollBar()->setValue(v);
        }
}

void AnnotationWidgets::setFrame(const std::string& name, const CGRect& frame)
{
    QWidget* w = outlet(name);
    if (!w)
        return;
    const int parentHeight = w->parentWidget() ? w->parentWidget()->height() : window_.height();
    w->setGeometry(int(std::lround(frame.origin.x)),
        int(std::lround(parentHeight - frame.origin.y - frame.size.height)), int(std::lround(frame.size.width)),
        int(std::lround(frame.size.height)));
}

// ---------------------------------------------------------------------------------------------
// AnnotationHost: text fields

AnnotationTextField* AnnotationWidgets::field(QObject* o) const { return qobject_cast<AnnotationTextField*>(o); }

QRect AnnotationWidgets::toView(const CGRect& r) const
{
    const int H = paintView() ? paintView()->height() : 0;
    return QRect(int(std::lround(r.origin.x)), int(std::lround(H - r.origin.y - r.size.height)),
        int(std::lround(r.size.width)), int(std::lround(r.size.height)));
}

CGRect AnnotationWidgets::fromView(const QRect& r) const
{
    const int H = paintView() ? paintView()->height() : 0;
    return {{double(r.x()), double(H - r.y() - r.height())}, {double(r.width()), double(r.height())}};
}

QObject* AnnotationWidgets::createTextField(const CGRect& frame, const TextFont& font, const drawing::RGBA& colour)
{
    QWidget* paint = paintView();
    if (!paint)
        return nullptr;
    auto* f = new AnnotationTextField(paint);
    f->setFont(qtFont(font));
    f->setCurrentFont(qtFont(font));
    f->setTextColor(qtColour(colour));
    f->setGeometry(toView(frame));
    f->setProperty("documentBox", drawing::toQRectF(frame));
    connect(f, &QTextEdit::textChanged, this, [this, f] { layer_->controlTextDidChange(f); });
    connect(f, &AnnotationTextField::editingEnded, this, [this, f] { layer_->controlTextDidEndEditing(f); });
    f->show();
    return f;
}

void AnnotationWidgets::attachTextField(QObject* o)
{
    AnnotationTextField* f = field(o);
    QWidget* paint = paintView();
    if (!f || !paint)
        return;
    f->setParent(paint);
    disconnect(f, nullptr, this, nullptr);
    connect(f, &QTextEdit::textChanged, this, [this, f] { layer_->controlTextDidChange(f); });
    connect(f, &AnnotationTextField::editingEnded, this, [this, f] { layer_->controlTextDidEndEditing(f); });
    f->show();
}

void AnnotationWidgets::removeTextField(QObject* o)
{
    if (AnnotationTextField* f = field(o)) {
        f->hide();
        f->deleteLater();
    }
}

void AnnotationWidgets::focusTextField(QObject* o)
{
    AnnotationTextField* f = field(o);
    if (!f)
        return;
    // The field being edited ends its editing when another takes the keyboard, also while the
    // window is not the active one (then no focus events come).
    auto* before = qobject_cast<AnnotationTextField*>(window_.focusWidget());
    f->setFocus(Qt::OtherFocusReason);
    f->beginEditing();
    if (before && before != f)
        before->endEditing();
}

bool AnnotationWidgets::isTextFieldInFocus(QObject* o) const
{
    AnnotationTextField* f = field(o);
    return f && f->window() && f->window()->focusWidget() == f;
}

std::string AnnotationWidgets::textFieldString(QObject* o) const
{
    AnnotationTextField* f = field(o);
    return f ? f->toPlainText().toStdString() : std::string();
}

double AnnotationWidgets::textFieldPointSize(QObject* o) const
{
    AnnotationTextField* f = field(o);
    if (!f)
        return 0;
    const QFont font = f->currentFont();
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
}

TextFont AnnotationWidgets::textFieldFont(QObject* o) const
{
    AnnotationTextField* f = field(o);
    return f ? textFont(f->currentFont()) : TextFont{};
}

void AnnotationWidgets::setTextFieldFrame(QObject* o, const CGRect& frame)
{
    if (AnnotationTextField* f = field(o)) {
        f->setGeometry(toView(frame));
        f->setProperty("documentBox", drawing::toQRectF(frame));
    }
}

CGRect AnnotationWidgets::sizeTextFieldToFit(QObject* o)
{
    AnnotationTextField* f = field(o);
    if (!f)
        return {};
    const CGRect frame = fromView(f->fitToText());
    f->setProperty("documentBox", drawing::toQRectF(frame));
    return frame;
}

void AnnotationWidgets::setTextFieldBordered(QObject* o, bool bordered)
{
    if (AnnotationTextField* f = field(o))
        f->setBordered(bordered);
}

void AnnotationWidgets::setSelectionFont(QObject* o, const TextFont& font)
{
    if (AnnotationTextField* f = field(o))
        f->setSelectionFont(font);
}

void AnnotationWidgets::setSelectionAttribute(QObject* o, TextAttribute attribute, bool on)
{
    if (AnnotationTextField* f = field(o))
        f->setSelectionAttribute(attribute, on);
}

void AnnotationWidgets::setSelectionColour(QObject* o, TextColourRole role, const drawing::RGBA& colour)
{
    if (AnnotationTextField* f = field(o))
        f->setSelectionColour(role, colour);
}

void AnnotationWidgets::setTextFieldPointSize(QObject* o, double pointSize)
{
    AnnotationTextField* f = field(o);
    if (!f || !(pointSize > 0))
        return;
    const int px = std::max(1, int(std::lround(pointSize)));
    if (f->currentFont().pixelSize() == px)
        return;
    const bool blocked = f->blockSignals(true);
    QTextCursor all(f->document());
    all.select(QTextCursor::Document);
    QTextCharFormat format;
    format.setProperty(QTextFormat::FontPixelSize, px);
    all.mergeCharFormat(format);
    QFont font = f->font();
    font.setPixelSize(px);
    f->setFont(font);
    f->blockSignals(blocked);
}

// ---------------------------------------------------------------------------------------------
// AnnotationHost: panels, questions, layers

QColorDialog* AnnotationWidgets::colorPanel() const { return colorPanel_.dialog(); }
FontPanel* AnnotationWidgets::fontPanel() const { return fontPanel_.data(); }

void AnnotationWidgets::openColorPanel(const drawing::RGBA& colour, std::function<void(const drawing::RGBA&)> changed)
{
    colorPanel_.open(colour, std::move(changed));
}

void AnnotationWidgets::setColorPanelColour(const drawing::RGBA& colour) { colorPanel_.setColour(colour); }

void AnnotationWidgets::closeColorPanel() { colorPanel_.close(); }

void AnnotationWidgets::openFontPanel(const TextFont& font, FontPanelCallbacks callbacks)
{
    if (fontPanel_)
        delete fontPanel_.data();
    fontPanel_ = new FontPanel(&window_, font, std::move(callbacks));
    // Without room beside the window, over the picture: the bars around it and the side panels
    // keep their buttons in reach.
    if (QWidget* preview = outlet("ScrollView_RenderPreview_Visualizer"))
        fontPanel_->setRoomOver(platform::onScreen(*preview));
    // A panel beside the window: it opens without taking the keyboard from the text being edited.
    fontPanel_->setAttribute(Qt::WA_ShowWithoutActivating);
    fontPanel_->show();
    fontPanel_->raise();
}

void AnnotationWidgets::closeFontPanel()
{
    if (fontPanel_) {
        fontPanel_->hide();
        fontPanel_->deleteLater();
        fontPanel_ = nullptr;
    }
}

bool AnnotationWidgets::ask(
    const std::string& message, const std::string& informative, const std::string& first, const std::string& second)
{
    QMessageBox box(
        QMessageBox::Warning, window_.windowTitle(), QString::fromStdString(message), QMessageBox::NoButton, &window_);
    box.setObjectName("AnnotationQuestion");
    box.setInformativeText(QString::fromStdString(informative));
    QAbstractButton* yes = box.addButton(QString::fromStdString(first), QMessageBox::AcceptRole);
    box.addButton(QString::fromStdString(second), QMessageBox::RejectRole);
    box.exec();
    return box.clickedButton() == yes;
}

void AnnotationWidgets::showGridLayer(const QImage& layer)
{
    if (auto* l = qobject_cast<QLabel*>(outlet("ImageView_GridLinesLayer_Visualizer")))
        l->setPixmap(layer.isNull() ? QPixmap() : QPixmap::fromImage(layer));
}

void AnnotationWidgets::showMaskHighlightLayer(const QImage& layer)
{
    if (auto* l = qobject_cast<QLabel*>(outlet("ImageView_MaskHighlightLayer_Visualizer")))
        l->setPixmap(layer.isNull() ? QPixmap() : QPixmap::fromImage(layer));
}

void AnnotationWidgets::slideLeftPanel(bool show)
{
    QWidget* panel = outlet("View_LSide");
    if (!panel)
        return;
    if (show)
        window_.capture().panelSlide().show(panel, SlideEdge::Left, 100);
    else
        window_.capture().panelSlide().hide(panel, SlideEdge::Left, 100);
}

void AnnotationWidgets::setButtonImages(const std::string& name, const std::string& base)
{
    window_.setImageNamed(name, base + "_Normal");
    // The tool button shows the new choice in all its looks, at the size it was given.
    if (auto* b = qobject_cast<KlemAnswerButton*>(outlet(name)))
        ::setButtonImages(*b, base, b->iconSize().width());
}

void AnnotationWidgets::configureSlider(const std::string& name, int minimum, int maximum, int value)
{
    if (auto* s = qobject_cast<QSlider*>(outlet(name))) {
        const bool blocked = s->blockSignals(true);
        s->setRange(minimum, maximum);
        s->setValue(value);
        s->blockSignals(blocked);
    }
}

} // namespace visualizer
