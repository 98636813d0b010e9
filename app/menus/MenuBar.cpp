#include "menus/MenuBar.h"

#include "core/GlobalVar.h"
#include "core/Log.h"
#include "devices/DeviceRecords.h"
#include "devices/KestalCOM.h"
#include "devices/VVUVCController.h"
#include "menus/CameraPopups.h"
#include "menus/PipZoomMenus.h"
#include "platform/LocalizedStrings.h"
#include "platform/WindowFit.h"
#include "platform/NotificationCenter.h"
#include "settings/KlemAnswerButton.h"

#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <array>

namespace menus {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
void post(const std::string& name, std::any object = {})
{
    platform::NotificationCenter::defaultCenter().post(name, std::move(object));
}

constexpr int kTop = 383;          // the first row
constexpr int kRow = 36;           // one row under the previous
constexpr int kSeparatorGap = 4;   // the separator under Freeze
constexpr int kAfterSeparator = 35; // Zoom In under the separator
constexpr int kButtonHeight = 32;
constexpr int kPopupButtons = 7;
constexpr int kZoomMinTenths = 10, kZoomMaxTenths = 30;
constexpr float kZoomMin = 1.0f, kZoomMax = 3.0f, kZoomStep = 0.1f;
constexpr std::chrono::milliseconds kAutoFocusRestartPause{200};

struct ButtonSpec {
    const char* outlet;
    const char* title;
    bool canSelected;
    const char* tooltip;
};

constexpr std::array<ButtonSpec, 14> kButtons = {{
    {"Button_Device", "Device", true, "Tooltip_Device"},
    {"Button_OpenImage", "Open", false, ""},
    {"Button_Resolution", "Resolution", true, "Tooltip_Resolution"},
    {"Button_Brightness", "Brightness", true, "Tooltip_Brightness"},
    {"Button_Backlight", "Backlight", true, "Tooltip_Backlight"},
    {"Button_Lamp", "Lamp", true, "Tooltip_Lamp"},
    {"Button_1by1", "1:1", false, "Tooltip_1by1"},
    {"Button_Fit", "Fit", false, "Tooltip_Fit"},
    {"Button_Focus", "Focus", true, "Tooltip_Focus"},
    {"Button_Freeze", "Freeze Video", true, "Tooltip_Freeze"},
    {"Button_Zoom", "Zoom", true, "Tooltip_Zoom"},
    {"Button_ZoomIn", "Zoom In", false, "Tooltip_ZoomIn"},
    {"Button_ZoomOut", "Zoom Out", false, "Tooltip_ZoomOut"},
    {"Button_Rotate", "Rotate", true, "Tooltip_Rotate"},
}};

// The pop-up controls by outlet, with the control name of their notifications.
constexpr std::array<std::pair<const char*, const char*>, kPopupButtons> kPopupControls = {{
    {"Button_Device", "Device"}, {"Button_Resolution", "Resolution"}, {"Button_Brightness", "Brightness"},
    {"Button_Backlight", "Backlight"}, {"Button_Lamp", "Lamp"}, {"Button_Focus", "Focus"}, {"Button_Rotate", "Rotate"},
}};

constexpr std::array<const char*, 4> kRecordingLocked = {"Button_Device", "Button_Resolution", "Button_Freeze", "Button_Rotate"};

// Two supported cameras whose brightness control is not meant for the user.
constexpr std::array<std::pair<int64_t, int64_t>, 2> kNoBrightnessCameras = {{{0x2B7E, 0xC561}, {0x2B7E, 0xC562}}};

void placeDisplayMode(BarRows& rows, int y, int64_t previewStatus)
{
    rows[previewStatus == 1 ? "Button_1by1" : "Button_Fit"] = y;
}

// Freeze, separator, zoom and rotate rows from the display mode's row on.
void placeTail(BarRows& rows, int n)
{
    rows["Button_Freeze"] = n;
    n -= kSeparatorGap;
    rows["HorizontalLine_Separate"] = n;
    n -= kAfterSeparator;
    rows["Button_ZoomIn"] = n;
    n -= kRow;
    rows["Button_ZoomOut"] = n;
    n -= kRow;
    rows["Button_Rotate"] = n;
}

} // namespace

bool isNoBrightnessCamera(int64_t vid, int64_t pid)
{
    return std::find(kNoBrightnessCameras.begin(), kNoBrightnessCameras.end(), std::make_pair(vid, pid)) !=
           kNoBrightnessCameras.end();
}

BarRows visualizerBarRows(const BarState& s)
{
    BarRows rows{{"Button_Device", kTop}, {"Button_Resolution", kTop - kRow}};
    int n = kTop - 2 * kRow;
    const bool tableOrOther = s.deviceType == kDeviceTypeSupported || s.deviceType == kDeviceTypeOther;
    const bool brightness = !s.usb || (s.hasRecord && !isNoBrightnessCamera(s.vid, s.pid) && tableOrOther && s.brightSupported);
    if (brightness) {
        rows["Button_Brightness"] = n;
        n -= kRow;
    }
    if (s.usb && s.hasRecord && tableOrOther && s.backlightSupported) {
        rows["Button_Backlight"] = n;
        n -= kRow;
    }
    if (!s.usb || (s.hasRecord && s.deviceType == kDeviceTypeSupported && s.lampSupported)) {
        rows["Button_Lamp"] = n;
        n -= kRow;
    }
    placeDisplayMode(rows, n, s.previewStatus);
    n -= kRow;
    if (!s.usb || (s.hasRecord && tableOrOther && (s.autoFocusSupported || s.focusSupported))) {
        rows["Button_Focus"] = n;
        n -= kRow;
    }
    placeTail(rows, n);
    return rows;
}

BarRows paneBarRows(int pane, const BarState& s)
{
    BarRows rows;
    if (s.paneStatus == 2) {
        placeDisplayMode(rows, kTop, s.previewStatus == 0 ? 0 : 1);
        rows["HorizontalLine_Separate"] = kTop - kSeparatorGap;
        return rows;
    }
    if (s.paneStatus != 1) {
        rows["Button_Device"] = kTop;
        if (pane != 1)
            rows["Button_OpenImage"] = kTop - kRow;
        return rows;
    }
    const int64_t kind = s.usb ? s.deviceType : 0;
    rows["Button_Device"] = kTop;
    rows["Button_Resolution"] = kTop - kRow;
    int p = kTop - kRow;
    if (!s.usb || (s.hasRecord && !isNoBrightnessCamera(s.vid, s.pid) && kind != kDeviceTypeBuiltIn && s.brightSupported)) {
        p = kTop - 2 * kRow;
        rows["Button_Brightness"] = p;
    }
    if (s.usb && s.hasRecord && kind != kDeviceTypeBuiltIn && s.backlightSupported)
        rows["Button_Backlight"] = p -= kRow;
    if (!s.usb || (s.hasRecord && kind == kDeviceTypeSupported && s.lampSupported))
        rows["Button_Lamp"] = p -= kRow;
    p -= kRow;
    placeDisplayMode(rows, p, s.previewStatus);
    const bool focus = !s.usb || (kind == kDeviceTypeBuiltIn ? s.focusModeSupported : s.hasRecord && s.autoFocusSupported);
    if (focus)
        rows["Button_Focus"] = p -= kRow;
    placeTail(rows, p - kRow);
    return rows;
}

BarState readBarState(const MenuTarget& target)
{
    auto& gv = GlobalVar::sharedInstance();
    BarState s;
    s.usb = MenuTarget::usb();
    auto record = target.usbRecord();
    auto uvc = target.uvc();
    if (record) {
        s.deviceType = record->nDeviceType;
        s.vid = record->lVID;
        s.pid = record->lPID;
        s.lampSupported = record->isSupportEU_Lamp;
        s.focusModeSupported = record->device && record->nDeviceType == kDeviceTypeBuiltIn;
    }
    s.hasRecord = record && uvc;
    if (uvc) {
        s.brightSupported = uvc->brightSupported();
        s.backlightSupported = uvc->backlightSupported();
        s.autoFocusSupported = uvc->autoFocusSupported();
        s.focusSupported = uvc->focusSupported();
    }
    if (target.isPane()) {
        const PaneState& p = gv.pane(target.pane);
        s.previewStatus = p.nPreviewStatus();
        s.paneStatus = p.nStatus_Preview();
        s.frozen = p.isSSFreeze();
    } else {
        s.previewStatus = gv.nPreviewStatus_Visualizer();
        s.frozen = gv.isEnable_FreezeLiveVideo_Visualizer();
    }
    return s;
}

// ---- the bar ----

MenuBar::MenuBar(MenuTarget target, QWidget* parent) : QFrame(parent, Qt::Popup), target_(target)
{
    setObjectName(target_.isPane() ? q("Menu" + std::to_string(target_.pane) + "SSViewController")
                                   : QString("MenuVisualizerViewController"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    setFixedSize(kBarWidth, kBarHeight);
    build();
}

MenuBar::~MenuBar() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

void MenuBar::build()
{
    for (const auto& spec : kButtons) {
        const std::string outlet = spec.outlet;
        // The Visualizer's bar has no Open; a pane's bar has no (hidden) zoom pop-up.
        if ((!target_.isPane() && outlet == "Button_OpenImage") || (target_.isPane() && outlet == "Button_Zoom"))
            continue;
        auto* b = new KlemAnswerButton(this);
        b->setObjectName(q(outlet));
        b->setCanSelected(spec.canSelected);
        b->setHasBorder(false);
        b->setTitle("  " + q(platform::tr(spec.title)));
        b->setStyleSheet("text-align: left;");
        b->setGeometry(6, 0, kBarWidth - 12, kButtonHeight);
        // The button swallows keys: without focus on it, Escape reaches the bar and closes it.
        b->setFocusPolicy(Qt::NoFocus);
        b->hide();
        buttons_[outlet] = b;
        connect(b, &QAbstractButton::clicked, this, [this, outlet] { act(outlet); });
    }
    separator_ = new QFrame(this);
    separator_->setObjectName("HorizontalLine_Separate");
    separator_->setFrameShape(QFrame::HLine);
    separator_->setStyleSheet("color: #c9ccd6;");
    separator_->setGeometry(10, 0, kBarWidth - 20, 1);
    separator_->hide();
    auto* focus = buttons_.at("Button_Focus");
    focus->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(focus, &QWidget::customContextMenuRequested, this, [this] { Button_Focus_click(); });
    if (auto record = target_.usbRecord(); record && !target_.isPane())
        deviceType_ = record->nDeviceType;
}

KlemAnswerButton* MenuBar::button(const std::string& outlet) const
{
    auto it = buttons_.find(outlet);
    return it == buttons_.end() ? nullptr : it->second;
}

QWidget* MenuBar::control(const std::string& outlet) const
{
    return outlet == "HorizontalLine_Separate" ? separator_ : static_cast<QWidget*>(button(outlet));
}

int MenuBar::rowOf(const std::string& outlet) const
{
    auto it = rows_.find(outlet);
    return it == rows_.end() ? -1 : it->second;
}

void MenuBar::popUpBelow(QWidget* anchor)
{
    if (anchor)
        move(anchor->mapToGlobal(QPoint(0, anchor->height() + 2)));
    show();
}

void MenuBar::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    layoutRows();
    setupTooltips();
    observe();
    if (!target_.isPane())
        post("event_deselectingObj");
    applyRecordingRule();
}

void MenuBar::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    if (closed_)
        return;
    closed_ = true;
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    post(target_.isPane() ? "event_Set_ButtonMenu" + std::to_string(target_.pane) + "_statusNormal"
                          : "event_SetButtonMenuVisualizerStatus_Normal");
    close();
}

void MenuBar::layoutRows()
{
    BarState s = readBarState(target_);
    if (!target_.isPane())
        s.deviceType = deviceType_; // the copy made when the bar was built
    if (s.usb && (!target_.isPane() || s.paneStatus == 1)) {
        const std::string line = "< AutoFocus Supported:" + std::to_string(s.autoFocusSupported) +
                                 ", Focus Supported:" + std::to_string(s.focusSupported) + " >";
        if (!target_.isPane())
            platformLog(line);
    }
    if (target_.isPane() && target_.pane == 1)
        platformLog("< Menu1SS: nStatus_Preview1 is " + std::to_string(s.paneStatus) + " >");
    rows_ = target_.isPane() ? paneBarRows(target_.pane, s) : visualizerBarRows(s);
    // Rows are given with y growing upward from the bar's bottom edge.
    for (const auto& [name, b] : buttons_) {
        auto it = rows_.find(name);
        b->setVisible(it != rows_.end());
        if (it != rows_.end())
            b->move(b->x(), kBarHeight - it->second - kButtonHeight);
    }
    auto sep = rows_.find("HorizontalLine_Separate");
    separator_->setVisible(sep != rows_.end());
    if (sep != rows_.end())
        separator_->move(separator_->x(), kBarHeight - sep->second - 1);
    // The rows hang from the top; the bar ends under the lowest one with the margin the first
    // row has above it, so a short layout leaves no empty band at the bottom.
    int lowest = kBarHeight;
    for (const auto& [name, y] : rows_)
        lowest = std::min(lowest, y);
    const int topMargin = kBarHeight - kTop - kButtonHeight;
    setFixedHeight(kBarHeight - std::max(0, lowest - topMargin));
    if (auto* freeze = button("Button_Freeze"))
        freeze->setButtonState(s.frozen ? AnswerButtonStateSelected : AnswerButtonStateNormal);
}

void MenuBar::setupTooltips()
{
    const bool on = integerValue(GlobalVar::sharedInstance().strSettings_General_ShowTooltip_Current()) == 1;
    for (const auto& spec : kButtons)
        if (auto* b = button(spec.outlet))
            b->setToolTip(on && *spec.tooltip ? q(platform::tr(spec.tooltip)) : QString());
}

void MenuBar::observe()
{
    auto& center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(this);
    for (const auto& [outlet, control] : kPopupControls) {
        std::string name = outlet;
        std::string ctl = control;
        QPointer<MenuBar> self(this);
        center.addObserver(this, target_.closeNotification(ctl), platform::Delivery::MainThread, [self, name](const auto&) {
            if (!self)
                return;
            if (auto* b = self->button(name))
                b->setButtonState(AnswerButtonStateNormal);
            // The Visualizer's bar closes with its device pop-up when the camera was changed.
            auto& gv = GlobalVar::sharedInstance();
            if (name == "Button_Device" && !self->target_.isPane() && gv.isMENUVisualizer_DeviceChanged()) {
                gv.setIsMENUVisualizer_DeviceChanged(false);
                self->close();
            }
        });
    }
    if (target_.isPane())
        return;
    center.addObserver(this, target_.closeNotification("Zoom"), platform::Delivery::MainThread, [this](const auto&) {
        if (auto* b = button("Button_Zoom"))
            b->setButtonState(AnswerButtonStateNormal);
    });
    QPointer<MenuBar> self(this);
    for (const auto& [event, enable] : {std::pair{"event_disableMenuVBtn", false}, std::pair{"event_enableMenuVBtn", true}})
        center.addObserver(this, event, platform::Delivery::MainThread, [self, enable = enable](const auto&) {
            if (self)
                for (const char* name : kRecordingLocked)
                    self->button(name)->setEnabled(enable);
        });
}

void MenuBar::applyRecordingRule()
{
    auto& gv = GlobalVar::sharedInstance();
    bool locked;
    if (!target_.isPane())
        locked = gv.isVideoRecording();
    else if (target_.pane == 1)
        locked = gv.isSSVideoRecording();
    else
        locked = gv.isSSVideoRecording() && gv.pane(target_.pane).nStatus_Preview() == 1;
    for (const char* name : kRecordingLocked)
        if (auto* b = button(name))
            b->setEnabled(!locked);
    if (target_.isPane())
        return;
    // Stop motion takes only the fit display and only a size chosen before the first frame.
    const bool stopMotion = gv.nFuncExpandSelected() == 2;
    button("Button_Fit")->setEnabled(!stopMotion);
    button("Button_Resolution")->setEnabled(!locked && (!stopMotion || gv.countOfStopMotionThumbList() == 0));
}

void MenuBar::openPopup(const std::string& control)
{
    CameraPopup* popup = nullptr;
    if (control == "Device")
        popup = new DevicePopup(target_, this);
    else if (control == "Resolution")
        popup = new ResolutionPopup(target_, this);
    else if (control == "Brightness")
        popup = new BrightnessPopup(target_, this);
    else if (control == "Backlight")
        popup = new BacklightPopup(target_, this);
    else if (control == "Lamp")
        popup = new LampPopup(target_, this);
    else if (control == "Focus")
        popup = new FocusPopup(target_, this);
    else if (control == "Rotate")
        popup = new RotatePopup(target_, this);
    else if (control == "Zoom" && !target_.isPane())
        popup = new ZoomPopup(this);
    popup_ = popup;
    if (popup)
        popup->popUpBeside(button("Button_" + control));
}

void MenuBar::act(const std::string& outlet)
{
    for (const auto& [name, control] : kPopupControls)
        if (outlet == name) {
            openPopup(control);
            return;
        }
    // Kept hidden in every layout; the slider pop-up is there for a layout that shows it.
    if (outlet == "Button_Zoom") {
        openPopup("Zoom");
        return;
    }
    auto& gv = GlobalVar::sharedInstance();
    const std::string paneEvent = "event_ChangeSS" + std::to_string(target_.pane);
    if (outlet == "Button_1by1" || outlet == "Button_Fit") {
        const bool toFit = outlet == "Button_1by1";
        button("Button_1by1")->setVisible(!toFit);
        button("Button_Fit")->setVisible(toFit);
        if (target_.isPane())
            post(paneEvent + (toFit ? "_Fit" : "_1x1"));
        else
            post(toFit ? "event_MenuV_Fit" : "event_MenuV_1by1");
    } else if (outlet == "Button_Freeze") {
        const bool frozen = button("Button_Freeze")->buttonState() == AnswerButtonStateSelected;
        if (target_.isPane())
            gv.pane(target_.pane).setIsSSFreeze(frozen);
        else
            post("event_MenuV_Freeze", std::string(frozen ? "1" : "0"));
    } else if (outlet == "Button_ZoomIn" || outlet == "Button_ZoomOut") {
        const int step = outlet == "Button_ZoomIn" ? 1 : -1;
        if (target_.isPane())
            zoomPane(step);
        else
            post(step > 0 ? "event_MenuV_ZoomIn" : "event_MenuV_ZoomOut");
    } else if (outlet == "Button_OpenImage") {
        openImage();
    }
}

void MenuBar::zoomPane(int step)
{
    PaneState& p = GlobalVar::sharedInstance().pane(target_.pane);
    p.setLSSZoom(std::clamp<int64_t>(p.lSSZoom() + step, kZoomMinTenths, kZoomMaxTenths));
    if (target_.pane == 1)
        p.setFSSZoom(std::clamp(p.fSSZoom() + float(step) * kZoomStep, kZoomMin, kZoomMax));
}

void MenuBar::openImage()
{
    // Over the window the menu belongs to: this menu closes as the chooser opens.
    QFileDialog dialog(parentWidget(), QString(), QString(),
                       q(platform::tr("Pictures")) + " (*.jpg *.jpeg *.bmp *.png *.tiff)");
    dialog.setFileMode(QFileDialog::ExistingFile);
    platform::fitFileColumns(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().first();
    platformLog("< " + path.toStdString() + " >");
    PaneState& p = GlobalVar::sharedInstance().pane(target_.pane);
    p.setUrlOfOpenImage("file://" + path.toStdString());
    p.setStringOfOpenImage(path.toStdString());
    post("event_OpenImage" + std::to_string(target_.pane));
}

void attachMenuButton(QWidget* menuButton, MenuTarget target)
{
    auto* button = qobject_cast<QAbstractButton*>(menuButton);
    if (!button)
        return;
    QObject::connect(button, &QAbstractButton::clicked, button, [button, target] {
        (new MenuBar(target, button->window()))->popUpBelow(button);
    });
}

void MenuBar::Button_Focus_click()
{
    if (!MenuTarget::usb()) {
        if (auto k = target_.kestal())
            k->async([k](KestalCOM& c) { c.SetOneTouchAF(1); });
        return;
    }
    auto record = target_.usbRecord();
    auto uvc = target_.uvc();
    if (!record || !uvc || (!target_.isPane() && !record->isSupportEU_OneButtonAF))
        return;
    const std::string& model = record->strEU_Class;
    const bool pane = target_.isPane();
    if (model == "Kestal" || model == "Dorno" || model == "Halvy") {
        if (pane && model == "Dorno")
            return;
        const int result = uvc->set_Kestal_OneButtonAF(1);
        platformLog(pane ? "< One Button AF: " + std::to_string(result) + " >" : "<* One Button AF return:" + std::to_string(result) + " *>");
    } else if (model == "Morun" || model == "Selvan" || model == "Tavik") {
        platformLog(pane ? "< AF support: " + std::to_string(uvc->autoFocusSupported()) + ", AF: " + std::to_string(uvc->autoFocus()) + " >"
                         : "<* AF support:" + std::to_string(uvc->autoFocusSupported()) + ", AF:" + std::to_string(uvc->autoFocus()) + "c *>");
        uvc->setAutoFocus(false);
        QThread::msleep(uint32_t(kAutoFocusRestartPause.count()));
        uvc->setAutoFocus(true);
    }
}

} // namespace menus
