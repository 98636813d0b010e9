#include "settings/AboutPage.h"

#include "core/GlobalVar.h"
#include "core/PictureSizes.h"
#include "platform/LocalizedStrings.h"
#include "platform/UserDefaults.h"
#include "settings/AppIcons.h"
#include "settings/DeviceFacts.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cstdio>

#ifndef SOLVIK_VERSION
#define SOLVIK_VERSION "0.1.0"
#endif
#ifndef SOLVIK_BUILD_NUMBER
#define SOLVIK_BUILD_NUMBER "1"
#endif

namespace settings {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
QString localized(const std::string& key) { return q(platform::tr(key)); }

constexpr const char* kAppName = "Solvik Visual";
constexpr const char* kCopyright = "Copyright © The Solvik Visual developers";
constexpr int kIconSize = 96;
constexpr int kResetClicks = 5;
constexpr int64_t kAccessPoint = 1, kStation = 2;
constexpr int32_t kVisualizer = 0, kSplitScreen = 1;

// The six device rows: caption outlet, value outlet, caption word.
constexpr std::array<std::array<const char*, 3>, 6> kDeviceRows = {{
    {"Label_DeviceName", "TextField_DeviceName", "Device Name"},
    {"Label_DeviceID", "TextField_DeviceID", "Device ID"},
    {"Label_SerialNumber", "TextField_SerialNumber", "Serial Number"},
    {"Label_Resolution", "TextField_Resolution", "Resolution"},
    {"Label_FirmwareVersion", "TextField_FirmwareVersion", "Firmware Version"},
    {"Label_PowerLineFrequency", "TextField_PowerLineFrequency", "Power Line Frequency"},
}};

std::string maxOf(const std::vector<DeviceRow>& formats)
{
    int32_t w = 0, h = 0;
    for (const auto& f : formats) {
        w = std::max(w, f.width);
        h = std::max(h, f.height);
    }
    return std::to_string(w) + " x " + std::to_string(h);
}

QLabel* text(QWidget* parent, const char* outlet, const QString& value = {})
{
    auto* l = new QLabel(value, parent);
    l->setObjectName(outlet);
    return l;
}

} // namespace

std::string getResolutionMP(int32_t width, int32_t height) { return pictureSizeName(width, height); }

std::string findMaxResolution() { return maxOf(deviceRows(DeviceList::VisualizerFormats)); }

std::string findWifiMaxResolution()
{
    const int32_t mode = GlobalVar::sharedInstance().nMainMode();
    if (mode == kVisualizer)
        return maxOf(deviceRows(DeviceList::VisualizerWiFiFormats));
    if (mode == kSplitScreen)
        return maxOf(deviceRows(DeviceList::SSWiFiFormats1));
    return "0 x 0";
}

AboutPage::AboutPage(Window window, QWidget* parent) : QWidget(parent), window_(window)
{
    setObjectName(window_ == Window::Visualizer ? "AboutSettingPage" : "WBAboutSettingPage");
    auto* v = new QVBoxLayout(this);
    v->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    v->setContentsMargins(24, 30, 24, 20);
    icon_ = new QPushButton(this);
    icon_->setObjectName("Button_AppIcon");
    icon_->setFlat(true);
    // The program's own icon where the desktop has one, else its camera picture.
    icon_->setIcon(QApplication::windowIcon().isNull() ? appIcon("Mode_Visualizer") : QApplication::windowIcon());
    icon_->setIconSize(QSize(kIconSize, kIconSize));
    icon_->setFixedSize(kIconSize + 8, kIconSize + 8);
    icon_->setFocusPolicy(Qt::NoFocus);
    connect(icon_, &QPushButton::clicked, this, &AboutPage::Button_AppIcon_click);
    auto* name = text(this, "Label_AppName", kAppName);
    QFont big = name->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    name->setFont(big);
    const QString shortVersion = SOLVIK_VERSION, build = SOLVIK_BUILD_NUMBER;
    auto* version = text(this, "Label_AppVersion", QString("V%1 (%2)").arg(shortVersion, build));
    // The still-capture source rides on the version's tool tip in the Visualizer's window.
    if (window_ == Window::Visualizer)
        version->setToolTip(
            QString("V%1 (%2) (%3)").arg(shortVersion, build, q(GlobalVar::sharedInstance().strApp_USB_Main_CapNew())));
    auto* copyright = text(this, "Label_AppCopyright", kCopyright);
    for (QLabel* l : {name, version, copyright})
        l->setAlignment(Qt::AlignCenter);
    v->addWidget(icon_, 0, Qt::AlignHCenter);
    v->addWidget(name);
    v->addWidget(version);
    v->addWidget(copyright);
    v->addSpacing(16);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    for (size_t r = 0; r < kDeviceRows.size(); ++r) {
        // The Whiteboard's page has the name and firmware rows only, never filled.
        if (window_ == Window::Whiteboard && r != 0 && r != 4)
            continue;
        const auto& [caption, value, word] = kDeviceRows[r];
        auto* c = text(this, caption, localized(word) + " : ");
        c->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(c, int(r), 0);
        grid->addWidget(text(this, value), int(r), 1);
    }
    v->addLayout(grid);
    v->addStretch(1);
    showDeviceRows(false);
}

QLabel* AboutPage::label(const std::string& outlet) const { return findChild<QLabel*>(q(outlet)); }

void AboutPage::showDeviceRows(bool shown)
{
    for (const char* outlet : {"Label_DeviceName", "TextField_DeviceName", "Label_FirmwareVersion", "TextField_FirmwareVersion"})
        if (auto* l = label(outlet))
            l->setVisible(shown);
}

void AboutPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (window_ == Window::Visualizer)
        updateComponentsPosition_Value();
}

void AboutPage::updateComponentsPosition_Value()
{
    auto& gv = GlobalVar::sharedInstance();
    const int64_t type = gv.nConnectionType();
    if (type == kAccessPoint || type == kStation) {
        showDeviceRows(false);
        return;
    }
    const auto& facts = deviceFacts();
    if (type != 0 || !facts.supportedCameraDetected || !facts.supportedCameraDetected() || !facts.cameraInUse)
        return;
    int pane = -1;
    if (gv.nMainMode() == kVisualizer && gv.indexOfSelectedVideo_Visualizer() >= 0)
        pane = 0;
    else if (gv.nMainMode() == kSplitScreen && gv.pane(1).indexOfSelectedSSDevice() >= 0)
        pane = 1;
    if (pane < 0)
        return;
    const CameraInUse camera = facts.cameraInUse(pane);
    label("TextField_DeviceName")->setText(q(camera.name));
    label("TextField_FirmwareVersion")->setText(q(camera.firmware));
    showDeviceRows(true);
}

void AboutPage::Button_AppIcon_click()
{
    if (++clicks_ < kResetClicks)
        return;
    clicks_ = 0;
    platform::UserDefaults::remove("OutputPath_Final");
    platform::UserDefaults::synchronize();
}

} // namespace settings
