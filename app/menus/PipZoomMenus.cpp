#include "menus/PipZoomMenus.h"

#include "core/GlobalVar.h"
#include "devices/DeviceRecords.h"
#include "devices/VVUVCController.h"
#include "platform/LocalizedStrings.h"
#include "platform/NotificationCenter.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>

namespace menus {

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }
void post(const std::string& name) { platform::NotificationCenter::defaultCenter().post(name); }
constexpr int kPIPMenuWidth = 280;
constexpr int kZoomTextWidth = 56;
} // namespace

// ---- picture-in-picture camera ----

PIPDeviceMenu::PIPDeviceMenu(Window window, QWidget* parent) : QFrame(parent, Qt::Popup), window_(window)
{
    setObjectName(window_ == Window::Visualizer ? "VMMenuPIPDevice" : "WBMenuPIPDevice");
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    setStyleSheet("QFrame#" + objectName() + " { background: #f7f8fb; }");
    setFixedWidth(kPIPMenuWidth);
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(12, 10, 12, 10);
    label_ = new QLabel(q(platform::tr("Tooltip_Device")), this);
    label_->setObjectName("Label_DevicePIP");
    list_ = new QComboBox(this);
    list_->setObjectName("PopUpButton_DevicePIP");
    box->addWidget(label_);
    box->addWidget(list_, 1);
    connect(list_, &QComboBox::activated, this, &PIPDeviceMenu::myPopUpButton_DevicePIP);

    auto& gv = GlobalVar::sharedInstance();
    if (gv.nConnectionType() != 0) {
        list_->setEnabled(false);
        return;
    }
    const bool visualizer = window_ == Window::Visualizer;
    current_ = visualizer ? gv.indexOfSelectedVideo_VisualizerPIP() : gv.indexOfSelectedWBVideoPIP();
    auto cameras = visualizer ? gv.arrayVideo_VisualizerPIP() : gv.arrayWBVideoPIPDevices();
    if (!cameras || cameras->count() == 0) {
        list_->setEnabled(false);
        return;
    }
    for (size_t i = 0; i < cameras->count(); ++i) {
        auto camera = cameras->at(int64_t(i));
        list_->addItem(q(camera ? camera->strDisplayLocalizedName : std::string()));
    }
    // A stored position the list does not hold selects nothing.
    list_->setCurrentIndex(current_ >= 0 && current_ < list_->count() ? int(current_) : -1);
}

void PIPDeviceMenu::myPopUpButton_DevicePIP(int item)
{
    if (item == current_)
        return;
    current_ = item;
    auto& gv = GlobalVar::sharedInstance();
    if (window_ == Window::Visualizer) {
        gv.setIndexOfSelectedVideo_VisualizerPIP(item);
        post("event_Update_PIPSetting_Device");
    } else {
        gv.setIndexOfSelectedWBVideoPIP(item);
        post("event_Update_WB_PIPSetting_Device");
    }
}

void PIPDeviceMenu::popUpBelow(QWidget* anchor)
{
    adjustSize();
    if (anchor)
        move(anchor->mapToGlobal(QPoint(0, anchor->height() + 2)));
    show();
}

void PIPDeviceMenu::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    if (closed_)
        return;
    closed_ = true;
    // The Whiteboard's camera button returns to normal; the Visualizer's keeps its state.
    if (window_ == Window::Whiteboard)
        post("event_Set_Button_ChangeDevicePIP_StatusNormal");
    close();
}

void attachPIPDeviceMenu(QWidget* button, PIPDeviceMenu::Window window)
{
    auto* b = qobject_cast<QAbstractButton*>(button);
    if (!b)
        return;
    QObject::connect(b, &QAbstractButton::clicked, b, [b, window] { (new PIPDeviceMenu(window, b->window()))->popUpBelow(b); });
}

// ---- zoom ----

ZoomPopup::ZoomPopup(QWidget* parent) : CameraPopup(MenuTarget::visualizer(), "Zoom", parent)
{
    setObjectName("MenuVZoomViewController");
    title_->setText(q(platform::tr("Zoom")));
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName("Slider_Zoom");
    slider_->setTracking(false); // one camera write per release
    text_ = new QLineEdit(this);
    text_->setObjectName("TextField_Zoom");
    text_->setReadOnly(true);
    text_->setFixedWidth(kZoomTextWidth);
    text_->setAlignment(Qt::AlignRight);
    auto* row = new QHBoxLayout;
    row->addWidget(slider_, 1);
    row->addWidget(text_);
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
    // The Visualizer's USB camera only: a Wi-Fi camera has no UVC controller here.
    auto uvc = MenuTarget::usb() ? GlobalVar::sharedInstance().uvcSelectedVideo_Visualizer() : nullptr;
    if (uvc && uvc->zoomSupported()) {
        slider_->setEnabled(true);
        slider_->setRange(int(uvc->minZoom()), int(uvc->maxZoom()));
        slider_->setValue(int(uvc->zoom()));
        text_->setText(QString::number(uvc->zoom()));
    } else {
        slider_->setEnabled(false);
        text_->clear();
    }
    connect(slider_, &QSlider::valueChanged, this, &ZoomPopup::valueChanged_Zoom);
}

void ZoomPopup::valueChanged_Zoom(int value)
{
    text_->setText(QString::number(value));
    if (auto uvc = GlobalVar::sharedInstance().uvcSelectedVideo_Visualizer())
        uvc->setZoom(value);
}

} // namespace menus
