// The Visualizer window's looks and layout: the icons and titles of its controls, the plates
// that float over the picture, and where every panel stands. The panels are laid out from what
// is shown: a hidden side panel or strip leaves its room to the picture.
#include "visualizer/VisualizerWindow.h"

#include "platform/LocalizedStrings.h"
#include "platform/WidgetRoles.h"
#include "settings/AppIcons.h"
#include "settings/KlemAnswerButton.h"
#include "visualizer/AnnotationWidgets.h"
#include "visualizer/DocumentCropPanel.h"
#include "visualizer/VisualizerCapture.h"
#include "visualizer/VisualizerOutlets.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <map>

namespace {

// The window's bands and panels, in points.
constexpr int kTopBar = 56;
constexpr int kLeftPanel = 124;
constexpr int kRightPanel = 260;
constexpr int kBottomBand = 72;
constexpr int kStrip = 172; // items of 160 by 137 points, their numbers and the scroll bar
constexpr int kMargin = 8;
constexpr int kModeButtonWidth = 150;
constexpr int kBarButtonHeight = 40;
constexpr int kToolButtonHeight = 36;
constexpr int kToolRow = 40;
// The least row of a tool in a short left panel: a 20-point icon and a line of its name.
constexpr int kLeastToolRow = 30;
constexpr int kToolsInset = 4;
constexpr int kSwatchWidth = 24, kSwatchHeight = 20, kSwatchGap = 6, kSwatchRow = 26;
constexpr int kBottomPlateWidth = 380;
constexpr int kBottomPlateHeight = 56;
constexpr int kBarIcon = 22;
constexpr int kToolIcon = 20;
// The multi-page switch's plate: square, the switch inside it.
constexpr int kScanPlateHeight = 36;
constexpr int kScanPlateMargin = 4;
// Plates over the picture.
constexpr QSize kExportDialog{440, 180};
constexpr QSize kExportProcessing{320, 110};
constexpr QSize kMultiPageSaving{360, 190};
// The saving plate's progress bars and the room between them.
constexpr int kSavingBarHeight = 10;
constexpr int kSavingBarGap = 12;
constexpr QSize kStatusLine{640, 44};
constexpr QSize kMultiPageNote{220, 28};
constexpr QSize kRecordingDuration{150, 36};
constexpr QSize kCounter{120, 36};
constexpr QSize kExitButton{110, 36};
constexpr QSize kMenuButton{150, 36};
constexpr QSize kPipView{320, 180};
// The smallest window in which the bars, the side panels and the strip all keep their controls.
constexpr QSize kMinimumWindow{960, 680};

// Titles of the buttons of the bars and panels.
constexpr std::array<std::pair<const char*, const char*>, 42> kButtonTitles = {{
    {"Button_VisualizerMode", "Visualizer"},
    {"Button_SplitScreenMode", "Split Screen"},
    {"Button_WhiteboardMode", "Whiteboard"},
    {"Button_Settings", "Settings"},
    {"Button_DeviceDisconnect", "No Camera"},
    {"Button_DeviceConnect", "Camera"},
    {"Button_PIP", "PIP"},
    {"Button_Mask", "Mask"},
    {"Button_Highlight", "Spotlight"},
    {"Button_GridLines", "Grid"},
    {"Button_Select", "Select"},
    {"Button_Move", "Move"},
    {"Button_Shape", "Shape"},
    {"Button_Pen", "Pen"},
    {"Button_Eraser", "Eraser"},
    {"Button_LineOption", "Thickness"},
    {"Button_ColorOption", "Color"},
    {"Button_Text", "Text"},
    {"Button_ClearAll", "Clear All"},
    {"Button_LSide_ArrowLeft", ""},
    {"Button_LSide_ArrowRight", ""},
    {"Button_Output", "Browse"},
    {"Button_Open", "Open"},
    {"Button_RSide_ArrowRight", ""},
    {"Button_RSide_ArrowLeft", ""},
    {"Button_Snapshot", "Snapshot"},
    {"Button_Record", "Record"},
    {"Button_StopRecord", "Stop"},
    {"Button_BSideExpand", ""},
    {"Button_StopMotion_Capture", "Capture"},
    {"Button_StopMotion_Export", "Export"},
    {"Button_DocumentCrop_Capture", "Capture"},
    {"Button_DocumentCrop_ManualCrop", "Manual"},
    {"Button_FuncExpand_Snapshot", "Snapshot"},
    {"Button_FuncExpand_Record", "Record"},
    {"Button_FuncExpand_StopMotion", "Stop Motion"},
    {"Button_FuncExpand_DocumentCrop", "Document Crop"},
    {"Button_Menu_Visualizer", "Camera Menu"},
    {"Button_StopMotion_Exit", "Exit"},
    {"Button_ChangeDevicePIP", ""},
    {"Button_AdjCancel_Visualizer", ""},
    {"Button_DocMultiPageScanMode", ""},
}};

// The picture of each button (a named image of the resources).
constexpr std::array<std::pair<const char*, const char*>, 67> kButtonIcons = {{
    {"Button_VisualizerMode", "Mode_Visualizer"},
    {"Button_SplitScreenMode", "Mode_SplitScreen"},
    {"Button_WhiteboardMode", "Mode_Whiteboard"},
    {"Button_Settings", "Settings"},
    {"Button_DeviceDisconnect", "Camera_Off"},
    {"Button_DeviceConnect", "Camera"},
    {"Button_PIP", "PIP"},
    {"Button_GridLines", "GridLines"},
    {"Button_Select", "Select"},
    {"Button_Move", "Move"},
    {"Button_Shape", "Shape"},
    {"Button_Pen", "Pen"},
    {"Button_Eraser", "Eraser"},
    {"Button_LineOption", "LineOption"},
    {"Button_ColorOption", "ColorOption"},
    {"Button_Text", "Text"},
    {"Button_ClearAll", "ClearAll"},
    {"Button_LSide_ArrowLeft", "ArrowLeft"},
    {"Button_LSide_ArrowRight", "ArrowRight"},
    {"Button_RSide_ArrowLeft", "ArrowLeft"},
    {"Button_RSide_ArrowRight", "ArrowRight"},
    {"Button_Output", "Folder"},
    {"Button_Open", "FolderOpen"},
    {"Button_Snapshot", "Snapshot"},
    {"Button_Record", "Record"},
    {"Button_StopRecord", "StopRecord"},
    {"Button_BSideExpand", "More"},
    {"Button_StopMotion_Capture", "FrameCapture"},
    {"Button_StopMotion_Export", "Export"},
    {"Button_DocumentCrop_Capture", "DocumentCapture"},
    {"Button_DocumentCrop_ManualCrop", "ManualCrop"},
    {"Button_FuncExpand_Snapshot", "Snapshot"},
    {"Button_FuncExpand_Record", "Record"},
    {"Button_FuncExpand_StopMotion", "StopMotion"},
    {"Button_FuncExpand_DocumentCrop", "DocumentCrop"},
    {"Button_Menu_Visualizer", "CameraMenu"},
    {"Button_StopMotion_Exit", "Exit"},
    {"Button_StopMotionExport_Export", "Export"},
    {"Button_ChangeDevicePIP", "Camera"},
    {"Button_AdjBlack_Visualizer", "Mask_Normal"},
    {"Button_AdjTransparent_Visualizer", "MaskTransparent_Normal"},
    {"Button_AdjCancel_Visualizer", "Close"},
    {"Button_DocMultiPageScanMode", "MultiPage"},
    {"Button_LSide_Mask", "Mask_Normal"},
    {"Button_LSide_MaskTransparent", "MaskTransparent_Normal"},
    {"Button_LSide_HighlightCircle", "HighlightCircle_Normal"},
    {"Button_LSide_Highlight", "Highlight_Normal"},
    {"Button_LSide_GridLines_None", "Grid_None"},
    {"Button_LSide_GridLines_Horizontal", "Grid_Horizontal"},
    {"Button_LSide_GridLines_Vertical", "Grid_Vertical"},
    {"Button_LSide_GridLines_3x3", "Grid_3x3"},
    {"Button_LSide_GridLines_4x4", "Grid_4x4"},
    {"Button_LSide_GridLines_8x8", "Grid_8x8"},
    {"Button_LSide_GridLines_16x16", "Grid_16x16"},
    {"Button_LSide_GridLines_32x32", "Grid_32x32"},
    {"Button_LSide_Shape_SquareLine", "Shape_SquareLine"},
    {"Button_LSide_Shape_Square", "Shape_Square"},
    {"Button_LSide_Shape_RoundLine", "Shape_RoundLine"},
    {"Button_LSide_Shape_Round", "Shape_Round"},
    {"Button_LSide_Shape_TriangleLine", "Shape_TriangleLine"},
    {"Button_LSide_Shape_Triangle", "Shape_Triangle"},
    {"Button_LSide_Shape_Line", "Shape_Line"},
    {"Button_LSide_Shape_DottedLine", "Shape_DottedLine"},
    {"Button_LSide_Shape_SingleArrow", "Shape_SingleArrow"},
    {"Button_LSide_Shape_DoubleArrow", "Shape_DoubleArrow"},
    {"Button_LSide_Pen_SmoothPen", "Pen_Smooth"},
    {"Button_LSide_Pen_HighlighterPen", "Pen_Highlighter"},
}};

// Buttons that act once per click: they never stay selected. (The tools, the function chooser
// and the menu button keep a selected look while they are on.)
constexpr std::array kActionButtons = {
    "Button_VisualizerMode", "Button_SplitScreenMode", "Button_WhiteboardMode", "Button_Settings",
    "Button_DeviceDisconnect", "Button_DeviceConnect", "Button_ClearAll", "Button_LSide_ArrowLeft",
    "Button_LSide_ArrowRight", "Button_Output", "Button_Open", "Button_RSide_ArrowRight", "Button_RSide_ArrowLeft",
    "Button_Snapshot", "Button_Record", "Button_StopRecord", "Button_BSideExpand", "Button_StopMotion_Capture",
    "Button_StopMotion_Export", "Button_DocumentCrop_Capture", "Button_StopMotion_Exit", "Button_AdjBlack_Visualizer",
    "Button_AdjTransparent_Visualizer", "Button_AdjCancel_Visualizer", "Button_ChangeDevicePIP",
};

// Widgets drawn over their siblings on purpose: the picture's layers, the panels' backgrounds
// and the plates and buttons that float over the picture.
constexpr std::array kOverlays = {
    "ScrollView_MyVMPaintObjs", "ScrollView_MyVMDisappearInkObjs", "ScrollView_MyVMSharedView", "ScrollView_MyVMDocCrop",
    "ImageView_MaskHighlightLayer_Visualizer", "ImageView_GridLinesLayer_Visualizer",
    "ScrollView_StopMotionTransparentLayer", "Label_BSide_BG", "Label_BSideExpand_BG", "Label_Doc_MultiPageScan",
    "Label_StopMotion_ExportDislog_BG", "Label_StopMotion_ExportProcessing_BG", "Label_DocMultiPageSaving_BG",
    "Button_Menu_Visualizer", "ImageView_VisualizerPIP", "Button_ChangeDevicePIP", "View_RecordingDuration",
    "Button_StopMotion_Exit", "View_StopMotion_Counting", "View_StopMotion_ExportDialog",
    "View_StopMotion_ExportProcessing", "View_BSide_Expand", "Button_LSide_ArrowRight", "Button_RSide_ArrowLeft",
    "Button_AdjBlack_Visualizer", "Button_AdjTransparent_Visualizer", "ImageView_AdjScale_Visualizer",
    "Button_AdjCancel_Visualizer", "View_SysPreview_Visualizer", "View_SysPreview_VisualizerPIP",
    "Label_Doc_MultiPageScan_Tooltip", "View_Doc_MultiPageScan_Counting", "View_Doc_MultiPageScan_PositionDescription",
    "View_DocMultiPageSaving", "Label_DocumentCrop_ManualCrop_Status", "View_DocRSide_MultiPageScan",
    "View_LSide_MaskExpand", "View_LSide_HighlightExpand", "View_LSide_GridLinesExpand", "View_LSide_ShapeExpand",
    "View_LSide_PenExpand", "View_LSide_EraserExpand", "View_LSide_LineOptionExpand",
};

// Plates whose one label fills them.
constexpr std::array<std::pair<const char*, const char*>, 3> kLabelPlates = {{
    {"View_StopMotion_Counting", "Label_StopMotion_Counting"},
    {"View_Doc_MultiPageScan_Counting", "Label_Doc_MultiPageScan_Counting"},
    {"View_Doc_MultiPageScan_PositionDescription", "Label_Doc_MultiPageScan_PositionDescription"},
}};

// A plate's background label: behind everything in the plate, and letting the clicks through.
constexpr std::array<std::pair<const char*, const char*>, 6> kBackgrounds = {{
    {"View_Doc_MultiPageScan", "Label_Doc_MultiPageScan"}, // the rounded plate of the multi-page switch
    {"View_BSide", "Label_BSide_BG"},
    {"View_BSide_Expand", "Label_BSideExpand_BG"},
    {"View_StopMotion_ExportDialog", "Label_StopMotion_ExportDislog_BG"},
    {"View_StopMotion_ExportProcessing", "Label_StopMotion_ExportProcessing_BG"},
    {"View_DocMultiPageSaving", "Label_DocMultiPageSaving_BG"},
}};

const QString kPanelColour = "#f7f8fc";
const QString kPlateStyle = "background: rgba(242, 243, 250, 235); border-radius: %1px;";

} // namespace

QSize VisualizerWindow::minimumWindowSize() { return kMinimumWindow; }

void VisualizerWindow::setUpLooks()
{
    for (const auto& [name, title] : kButtonTitles)
        if (auto* k = qobject_cast<KlemAnswerButton*>(outlet(name)))
            k->setTitle(QString::fromStdString(*title ? platform::tr(title) : std::string()));
    for (const auto& [name, icon] : kButtonIcons)
        if (auto* k = qobject_cast<KlemAnswerButton*>(outlet(name))) {
            const bool bar = QString(name).startsWith("Button_") && !outlet(name)->parentWidget()->objectName().startsWith("View_LSide");
            setButtonIcon(*k, icon, bar ? kBarIcon : kToolIcon);
        }
    // The two overlay tools show the look of their current choice in all three states.
    if (auto* mask = qobject_cast<KlemAnswerButton*>(outlet("Button_Mask")))
        setButtonImages(*mask, "Mask", kToolIcon);
    if (auto* spot = qobject_cast<KlemAnswerButton*>(outlet("Button_Highlight")))
        setButtonImages(*spot, "HighlightCircle", kToolIcon);
    for (const auto& spec : VisualizerOutlets::specs())
        if (auto* k = qobject_cast<KlemAnswerButton*>(outlet(spec.name))) {
            k->setCornerNormalRadius(8);
            k->setCornerHoverRadius(8);
            k->setCornerHighlightRadius(8);
            k->setCornerSelectedRadius(8);
            k->updateButtonApperaceWithState(k->buttonState());
        }
    for (const char* name : kActionButtons)
        if (auto* k = qobject_cast<KlemAnswerButton*>(outlet(name)))
            k->setCanSelected(false);
    // This window is the Visualizer: its mode button shows it as the mode in use.
    if (auto* mode = qobject_cast<KlemAnswerButton*>(outlet("Button_VisualizerMode")))
        mode->setButtonState(AnswerButtonStateSelected);
    for (const char* name : kOverlays)
        platform::declareOverlay(outlet(name));
    for (const auto& [plate, background] : kBackgrounds) {
        QWidget* bg = outlet(background);
        bg->setAttribute(Qt::WA_TransparentForMouseEvents);
        bg->lower();
        watch(outlet(plate)); // the background follows the plate's size
    }
    outlet("Label_BSide_BG")->setStyleSheet("background: #e9ecf5; border-radius: 12px;");
    for (const char* panel : {"View_USide", "View_LSide", "View_RSide"}) {
        outlet(panel)->setAttribute(Qt::WA_StyledBackground);
        outlet(panel)->setStyleSheet(QString("#%1 { background: %2; }").arg(panel, kPanelColour));
    }
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QString("#MainViewController { background: %1; }").arg(kPanelColour));
    outlet("View_RSide")->setStyleSheet(QString("#View_RSide { background: %1; border-left: 1px solid #dfe1ea; }").arg(kPanelColour));
    // Panels whose showing or hiding changes what room the picture has.
    for (const char* panel : {"View_LSide", "View_RSide", "View_StopMotionThumb", "View_StopMotion_ExportDialog",
                              "View_StopMotion_ExportProcessing", "View_DocMultiPageSaving", "View_RecordingDuration"})
        watch(outlet(panel));
    // The picture's visible part: the controller fits the picture to it.
    watch(outlet("ClipView_RenderPreview_Visualizer"));
}

void VisualizerWindow::watch(QWidget* panel)
{
    panel->installEventFilter(this);
    watched_.emplace_back(panel);
}

// The plates over the picture get their contents arranged; the texts are the controller's.
void VisualizerWindow::setUpPlates()
{
    for (const auto& [plateName, labelName] : kLabelPlates) {
        QWidget* plate = outlet(plateName);
        auto* row = new QHBoxLayout(plate);
        row->setContentsMargins(10, 4, 10, 4);
        if (auto* l = qobject_cast<QLabel*>(outlet(labelName))) {
            l->setAlignment(Qt::AlignCenter);
            l->setWordWrap(true);
        }
        row->addWidget(outlet(labelName), 1);
    }
    // The multi-page switch on its own rounded plate, which is no wider than the switch.
    if (QWidget* scan = outlet("View_Doc_MultiPageScan")) {
        auto* row = new QHBoxLayout(scan);
        row->setContentsMargins(kScanPlateMargin, kScanPlateMargin, kScanPlateMargin, kScanPlateMargin);
        row->addWidget(outlet("Button_DocMultiPageScanMode"));
    }

    // The recording-time plate: a red dot and the elapsed time.
    {
        QWidget* plate = outlet("View_RecordingDuration");
        auto* row = new QHBoxLayout(plate);
        row->setContentsMargins(10, 2, 12, 2);
        row->setSpacing(8);
        auto* dot = new QLabel(plate);
        dot->setObjectName("ImageView_RecordingDot");
        dot->setPixmap(appPixmap("RecordDot", 14));
        auto* time = qobject_cast<QLabel*>(outlet("Label_RecordingDuration"));
        time->setText("00:00:00");
        QFont f = time->font();
        f.setBold(true);
        f.setPointSizeF(f.pointSizeF() * 1.15);
        time->setFont(f);
        row->addWidget(dot);
        row->addWidget(time, 1);
        plate->setAttribute(Qt::WA_StyledBackground);
        plate->setStyleSheet(QString("#View_RecordingDuration { %1 }").arg(kPlateStyle.arg(10)));
    }

    // The stop-motion export dialog: title, description, frame rate, Cancel and Export.
    {
        QWidget* dialog = outlet("View_StopMotion_ExportDialog");
        auto* grid = new QGridLayout(dialog);
        grid->setContentsMargins(20, 16, 20, 16);
        grid->setVerticalSpacing(10);
        auto* title = qobject_cast<QLabel*>(outlet("Label_StopMotion_ExportTitle"));
        QFont big = title->font();
        big.setBold(true);
        big.setPointSizeF(big.pointSizeF() * 1.2);
        title->setFont(big);
        for (const char* text : {"Label_StopMotion_ExportTitle", "Label_StopMotion_ExportDescription", "Label_FPS"}) {
            auto* l = qobject_cast<QLabel*>(outlet(text));
            l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            l->setWordWrap(true);
        }
        grid->addWidget(title, 0, 0, 1, 4);
        grid->addWidget(outlet("Label_StopMotion_ExportDescription"), 1, 0, 1, 4);
        grid->addWidget(outlet("Label_FPS"), 2, 0);
        grid->addWidget(outlet("PopUpButton_FPS"), 2, 1);
        outlet("PopUpButton_FPS")->setMinimumWidth(80);
        grid->setColumnStretch(2, 1);
        grid->setRowStretch(3, 1); // the texts at the top, the buttons at the bottom
        auto* buttons = new QHBoxLayout;
        constexpr int kButtonGap = 10;
        buttons->setSpacing(kButtonGap);
        buttons->addStretch(1);
        for (const char* b : {"Button_StopMotionExport_Cancel", "Button_StopMotionExport_Export"}) {
            outlet(b)->setMinimumSize(110, 34);
            buttons->addWidget(outlet(b));
        }
        grid->addLayout(buttons, 4, 0, 1, 4);
        dialog->resize(kExportDialog);
    }

    // The export progress plate.
    {
        QWidget* plate = outlet("View_StopMotion_ExportProcessing");
        auto* column = new QVBoxLayout(plate);
        column->setContentsMargins(24, 18, 24, 18);
        auto* text = qobject_cast<QLabel*>(outlet("Label_StopMotion_ExportProcessing_Processing"));
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
        auto* bar = qobject_cast<QProgressBar*>(outlet("ProgressIndicator_StopMotion_ExportProcessing"));
        bar->setFixedHeight(10);
        column->addWidget(bar);
        plate->resize(kExportProcessing);
    }

    // The multi-page saving plate: its text, one progress bar for each of the four export
    // threads, each on a row of its own with room around it, and Cancel.
    {
        QWidget* plate = outlet("View_DocMultiPageSaving");
        auto* column = new QVBoxLayout(plate);
        column->setContentsMargins(24, 16, 24, 16);
        column->setSpacing(0);
        qobject_cast<QLabel*>(outlet("Label_Export"))->setAlignment(Qt::AlignCenter);
        column->addWidget(outlet("Label_Export"));
        column->addSpacing(kSavingBarGap);
        auto* bars = new QVBoxLayout;
        bars->setSpacing(kSavingBarGap);
        for (const char* bar : {"ProgressIndicator_DocMultiPageSaving01", "ProgressIndicator_DocMultiPageSaving02",
                                "ProgressIndicator_DocMultiPageSaving03", "ProgressIndicator_DocMultiPageSaving04"}) {
            outlet(bar)->setFixedHeight(kSavingBarHeight);
            bars->addWidget(outlet(bar));
        }
        column->addLayout(bars);
        column->addStretch(1);
        column->addWidget(outlet("Button_DocMultiPageSaving_Cancel"), 0, Qt::AlignRight);
        plate->resize(kMultiPageSaving);
    }
    // The counter's label is itself the rounded plate.
    outlet("View_StopMotion_Counting")->layout()->setContentsMargins(0, 0, 0, 0);
    for (const char* plate : {"View_Doc_MultiPageScan_Counting", "View_Doc_MultiPageScan_PositionDescription"}) {
        outlet(plate)->setAttribute(Qt::WA_StyledBackground);
        outlet(plate)->setStyleSheet(QString("#%1 { %2 }").arg(plate, kPlateStyle.arg(8)));
    }
    auto* waiting = outlet("ProgressIndicator_Waiting");
    waiting->resize(200, 10);
}

void VisualizerWindow::setUpStatusLine()
{
    statusLine_ = new QWidget(this);
    statusLine_->setObjectName("View_StatusLine");
    statusLine_->setAttribute(Qt::WA_StyledBackground);
    statusLine_->setStyleSheet("#View_StatusLine { background: #fff4d6; border: 1px solid #e6c66e; border-radius: 8px; }");
    platform::declareOverlay(statusLine_);
    auto* row = new QHBoxLayout(statusLine_);
    row->setContentsMargins(12, 4, 6, 4);
    auto* icon = new QLabel(statusLine_);
    icon->setPixmap(appPixmap("Warning", 20));
    auto* text = new QLabel(statusLine_);
    text->setObjectName("Label_StatusLine");
    text->setWordWrap(true);
    auto* action = new KlemAnswerButton(statusLine_);
    action->setObjectName("Button_StatusLine_Action");
    action->setCanSelected(false);
    action->setHasBorder(true);
    action->setMinimumSize(110, 30);
    auto* close = new KlemAnswerButton(statusLine_);
    close->setObjectName("Button_StatusLine_Close");
    close->setCanSelected(false);
    setButtonIcon(*close, "Close", 16);
    close->setFixedSize(30, 30);
    close->setToolTip(QString::fromStdString(platform::tr("Close")));
    row->addWidget(icon);
    row->addWidget(text, 1);
    row->addWidget(action);
    row->addWidget(close);
    connect(action, &QAbstractButton::clicked, this, [this] {
        auto act = statusAction_;
        hideStatus();
        if (act)
            act();
    });
    connect(close, &QAbstractButton::clicked, this, [this] { hideStatus(); });
    statusLine_->hide();
}

void VisualizerWindow::showStatus(const std::string& message, const std::string& actionTitle, std::function<void()> action)
{
    statusLine_->findChild<QLabel*>("Label_StatusLine")->setText(QString::fromStdString(message));
    auto* button = statusLine_->findChild<KlemAnswerButton*>("Button_StatusLine_Action");
    button->setTitle(QString::fromStdString(actionTitle));
    if (!actionTitle.empty())
        button->setAccessibleName(QString::fromStdString(actionTitle));
    button->setVisible(!actionTitle.empty());
    statusAction_ = std::move(action);
    statusLine_->show();
    statusLine_->raise();
    requestLayout();
}

void VisualizerWindow::hideStatus()
{
    statusAction_ = nullptr;
    statusLine_->hide();
}

void VisualizerWindow::requestLayout()
{
    if (layoutQueued_ || destroying_)
        return;
    layoutQueued_ = true;
    QMetaObject::invokeMethod(this, [this] {
        layoutQueued_ = false;
        if (!destroying_)
            layoutPanels();
    }, Qt::QueuedConnection);
}

bool VisualizerWindow::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    if (destroying_)
        return QWidget::eventFilter(watched, event);
    if (type == QEvent::Resize) {
        for (const auto& [plate, background] : kBackgrounds)
            if (watched == outlet(plate))
                outlet(background)->setGeometry(outlet(plate)->rect());
        // A panel or the strip took room from the picture or gave it back: the controller learns
        // the new size and fits the picture again, as after the user resized the window.
        if (watched == outlet("ClipView_RenderPreview_Visualizer") && isVisible())
            previewAreaChanged_.start();
    }
    if (type == QEvent::Show || type == QEvent::Hide)
        requestLayout();
    return QWidget::eventFilter(watched, event);
}

void VisualizerWindow::layoutPanels()
{
    const int menu = menuBar_ ? menuBar_->sizeHint().height() : 0;
    if (menuBar_)
        menuBar_->setGeometry(0, 0, width(), menu);
    const int W = width(), H = height();
    const int top = menu + kTopBar;
    const bool strip = !outlet("View_StopMotionThumb")->isHidden();
    const bool left = !outlet("View_LSide")->isHidden();
    const bool right = !outlet("View_RSide")->isHidden();
    const int stripH = strip ? kStrip : 0;
    const int leftW = left ? kLeftPanel : 0, rightW = right ? kRightPanel : 0;
    auto place = [&](const char* name, QRect r) { outlet(name)->setGeometry(r); };

    place("View_USide", {0, menu, W, kTopBar});
    // The side panels keep their place whether shown or not (they slide in and out there).
    place("View_LSide", {0, top, kLeftPanel, H - top - stripH});
    place("View_RSide", {W - kRightPanel, top, kRightPanel, H - top - stripH});
    place("View_DocRSide_MultiPageScan", {W - kRightPanel, top, kRightPanel, H - top - stripH - kBottomBand});
    // The strip stands at the bottom across the window, the bottom band above it.
    place("View_StopMotionThumb", {0, H - kStrip, W, kStrip});
    const int centreX = leftW, centreW = W - leftW - rightW;
    const int bandY = H - stripH - kBottomBand;
    const QRect preview(centreX, top, centreW, bandY - top);
    place("View_BSide", {centreX + (centreW - kBottomPlateWidth) / 2, bandY + (kBottomBand - kBottomPlateHeight) / 2,
                         kBottomPlateWidth, kBottomPlateHeight});
    const QRect bside = outlet("View_BSide")->geometry();
    // The multi-page switch stands beside the bottom plate, 10 points right of it and 10 above its bottom.
    place("View_Doc_MultiPageScan", {bside.right() + 1 + 10, bside.bottom() + 1 - 10 - kScanPlateHeight, kScanPlateHeight,
                                     kScanPlateHeight});

    // The mode buttons at the left of the top bar, the settings button at its right end.
    int x = 12;
    for (const char* n : {"Button_VisualizerMode", "Button_SplitScreenMode", "Button_WhiteboardMode"}) {
        place(n, {x, (kTopBar - kBarButtonHeight) / 2, kModeButtonWidth, kBarButtonHeight});
        x += kModeButtonWidth + kMargin;
    }
    place("Button_Settings", {W - 12 - 130, (kTopBar - kBarButtonHeight) / 2, 130, kBarButtonHeight});

    layoutLeftPanel();
    layoutPreviewOverlays(preview);
    // The font panel over the picture keeps off a side panel that came in.
    if (annotation_)
        if (visualizer::FontPanel* panel = annotation_->fontPanel())
            panel->setRoomOver(QRect(mapToGlobal(preview.topLeft()), preview.size()));
}

void VisualizerWindow::layoutLeftPanel()
{
    const int W = kLeftPanel, H = outlet("View_LSide")->height();
    auto place = [&](const char* name, QRect r) { outlet(name)->setGeometry(r); };
    place("Button_DeviceDisconnect", {kMargin, kMargin, W - 2 * kMargin, kBarButtonHeight});
    place("Button_DeviceConnect", {kMargin, kMargin, W - 2 * kMargin, kBarButtonHeight});
    place("ImageView_DeviceConnect", {kMargin, kMargin + kBarButtonHeight + 4, W - 2 * kMargin, 24});
    const int toolsTop = kMargin + kBarButtonHeight + 32;
    const int arrowH = 32;
    const int toolsH = H - toolsTop - arrowH - 2 * kMargin;
    place("ScrollView_LSideFuncBtn", {0, toolsTop, W, toolsH});
    place("Button_LSide_ArrowLeft", {kMargin, H - arrowH - kMargin, 40, arrowH});
    static constexpr std::array kTools = {"Button_PIP",      "Button_Mask", "Button_Highlight", "Button_GridLines", "Button_Select",
                                          "Button_Move",     "Button_Shape", "Button_Pen",      "Button_Eraser",    "Button_LineOption",
                                          "Button_ColorOption", "Button_Text", "Button_ClearAll"};
    // Where the panel is shorter than the tools at their full height (a 1280 x 720 screen), the
    // rows share its height down to the least that still shows an icon and its name whole:
    // every tool stays in sight, none behind a scroll bar. Shorter still, the panel scrolls.
    const int room = toolsH - 2 * kToolsInset - kSwatchRow;
    const int row = std::clamp(room / int(kTools.size()), kLeastToolRow, kToolRow);
    const int buttonH = row - (kToolRow - kToolButtonHeight);
    int y = kToolsInset;
    QWidget* tools = outlet("View_LSideFuncBtn");
    for (const char* n : kTools) {
        place(n, {kMargin, y, W - 2 * kMargin, buttonH});
        y += row;
        if (std::string(n) == "Button_ColorOption") {
            // The two swatches of the pen colour, under the middle of the colour button. The
            // colour well only holds the colour: shown, it was a button that did nothing, and it
            // stayed when the panel was disabled.
            outlet("ColorWell_ColorOption")->hide();
            const int left = kMargin + (W - 2 * kMargin - 2 * kSwatchWidth - kSwatchGap) / 2;
            place("TextField_ColorOptionL1", {left, y, kSwatchWidth, kSwatchHeight});
            place("TextField_ColorOptionL2", {left + kSwatchWidth + kSwatchGap, y, kSwatchWidth, kSwatchHeight});
            y += kSwatchRow;
        }
    }
    tools->setMinimumHeight(y + kToolsInset);
}

void VisualizerWindow::layoutPreviewOverlays(const QRect& preview)
{
    auto place = [&](const char* name, QRect r) { outlet(name)->setGeometry(r); };
    for (const char* name : {"ScrollView_RenderPreview_Visualizer", "ScrollView_MyVMPaintObjs", "ScrollView_MyVMDisappearInkObjs",
                             "ScrollView_MyVMSharedView", "ScrollView_MyVMDocCrop", "ImageView_MaskHighlightLayer_Visualizer",
                             "ImageView_GridLinesLayer_Visualizer", "ScrollView_StopMotionTransparentLayer"})
        place(name, preview);
    const QPoint c = preview.center();
    // Along the top of the picture: the camera menu at the left, the recording time or the
    // frame counter in the middle, the exit of stop motion at the right.
    place("Button_Menu_Visualizer", {preview.left() + 15, preview.top() + 10, kMenuButton.width(), kMenuButton.height()});
    place("View_RecordingDuration", {c.x() - kRecordingDuration.width() / 2, preview.top() + 10, kRecordingDuration.width(),
                                     kRecordingDuration.height()});
    place("View_StopMotion_Counting", {c.x() - kCounter.width() / 2, preview.top() + 10, kCounter.width(), kCounter.height()});
    place("Button_StopMotion_Exit", {preview.right() - 10 - kExitButton.width(), preview.top() + 10, kExitButton.width(),
                                     kExitButton.height()});
    place("View_Doc_MultiPageScan_Counting", {preview.left() + 15, preview.top() + 56, 140, 32});
    place("View_Doc_MultiPageScan_PositionDescription", visualizer::positionHintPlace(preview, {}));
    // The picture in picture at the bottom right, its camera button on its corner.
    place("ImageView_VisualizerPIP", {preview.right() - 10 - kPipView.width(), preview.bottom() - 10 - kPipView.height(),
                                      kPipView.width(), kPipView.height()});
    place("Button_ChangeDevicePIP", {preview.right() - 10 - kPipView.width() + 20, preview.bottom() - 10 - kPipView.height() + 20,
                                     36, 30});
    // The arrows that bring the hidden side panels back, at the picture's edges.
    place("Button_LSide_ArrowRight", {preview.left() + 4, preview.bottom() - 4 - 36, 36, 36});
    place("Button_RSide_ArrowLeft", {preview.right() - 4 - 36, preview.bottom() - 4 - 36, 36, 36});
    // Dialog plates in the middle of the picture.
    auto centred = [&](const char* name, QSize size) {
        place(name, {c.x() - size.width() / 2, c.y() - size.height() / 2, size.width(), size.height()});
    };
    centred("View_StopMotion_ExportDialog", kExportDialog);
    centred("View_StopMotion_ExportProcessing", kExportProcessing);
    centred("View_DocMultiPageSaving", kMultiPageSaving);
    const int statusW = std::min(kStatusLine.width(), preview.width() - 40);
    // A long notice wraps: the line grows to show all of it (up to half the picture).
    QLayout* statusRow = statusLine_->layout();
    const int statusH = std::clamp(statusRow && statusRow->hasHeightForWidth() ? statusRow->totalHeightForWidth(statusW)
                                                                               : kStatusLine.height(),
                                   kStatusLine.height(), std::max(kStatusLine.height(), preview.height() / 2));
    statusLine_->setGeometry(c.x() - statusW / 2, preview.bottom() - 12 - statusH, statusW, statusH);
    const QRect bside = outlet("View_BSide")->geometry();
    // The multi-page switch's note: centred over the switch, 5 points above the bottom plate, where
    // the controller puts it again after a resize.
    const QRect scan = outlet("View_Doc_MultiPageScan")->geometry();
    const int noteX = scan.x() - (kMultiPageNote.width() - scan.width()) / 2;
    place("Label_Doc_MultiPageScan_Tooltip", {noteX, bside.top() - 5 - kMultiPageNote.height(), kMultiPageNote.width(),
                                              kMultiPageNote.height()});
    place("Label_DocumentCrop_ManualCrop_Status", {c.x() - 130, preview.bottom() - 50, 260, 32});
    for (const char* over : {"ScrollView_StopMotionTransparentLayer", "Button_Menu_Visualizer", "ImageView_VisualizerPIP",
                             "Button_ChangeDevicePIP", "View_RecordingDuration", "View_StopMotion_Counting",
                             "Button_StopMotion_Exit", "Button_LSide_ArrowRight", "Button_RSide_ArrowLeft",
                             "View_Doc_MultiPageScan_Counting", "View_Doc_MultiPageScan_PositionDescription",
                             "Label_DocumentCrop_ManualCrop_Status", "Button_AdjBlack_Visualizer",
                             "Button_AdjTransparent_Visualizer", "ImageView_AdjScale_Visualizer", "Button_AdjCancel_Visualizer"})
        outlet(over)->raise();
    statusLine_->raise();
    // What the user opened stands above a notice, so a notice never covers the button the user reaches for.
    for (const char* opened : {"View_BSide_Expand", "View_StopMotion_ExportDialog", "View_StopMotion_ExportProcessing",
                               "View_DocMultiPageSaving"})
        outlet(opened)->raise();
}
