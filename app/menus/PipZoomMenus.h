// Two small pop-ups beside the camera menus: the picture-in-picture camera menu of the
// Visualizer and of the Whiteboard (one design, two windows), opened from the inset's camera
// button, and the Visualizer's zoom slider, which drives the USB camera's optical zoom.
#pragma once

#include "menus/CameraPopups.h"

#include <QFrame>

#include <cstdint>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;

namespace menus {

// Lists the picture-in-picture cameras, stores the choice in GlobalVar and announces it; the
// window's controller then switches the inset's camera. Nothing is offered over Wi-Fi.
class PIPDeviceMenu : public QFrame {
    Q_OBJECT
public:
    enum class Window { Visualizer, Whiteboard };
    explicit PIPDeviceMenu(Window window, QWidget* parent = nullptr);

    QLabel* Label_DevicePIP() const { return label_; }
    QComboBox* PopUpButton_DevicePIP() const { return list_; }
    int64_t nCurrentSelected_PIP() const { return current_; }
    void myPopUpButton_DevicePIP(int item);
    // Shows the menu under the given widget.
    void popUpBelow(QWidget* anchor);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    Window window_;
    QLabel* label_ = nullptr;
    QComboBox* list_ = nullptr;
    int64_t current_ = 0;
    bool closed_ = false;
};

// The specified names of the two windows' menus.
struct VMMenuPIPDevice : PIPDeviceMenu {
    explicit VMMenuPIPDevice(QWidget* parent = nullptr) : PIPDeviceMenu(Window::Visualizer, parent) {}
};
struct WBMenuPIPDevice : PIPDeviceMenu {
    explicit WBMenuPIPDevice(QWidget* parent = nullptr) : PIPDeviceMenu(Window::Whiteboard, parent) {}
};

// Makes a window's picture-in-picture camera button open the menu below it.
void attachPIPDeviceMenu(QWidget* button, PIPDeviceMenu::Window window);

// The Visualizer's zoom pop-up (MenuVZoomViewController): a slider over the USB camera's zoom
// range, written to the camera at each move; disabled, with an empty value, where the camera has
// no zoom control or the camera is a Wi-Fi one.
class ZoomPopup : public CameraPopup {
    Q_OBJECT
public:
    explicit ZoomPopup(QWidget* parent = nullptr);
    QSlider* Slider_Zoom() const { return slider_; }
    QLineEdit* TextField_Zoom() const { return text_; }
    void valueChanged_Zoom(int value);

private:
    QSlider* slider_ = nullptr;
    QLineEdit* text_ = nullptr;
};
using MenuVZoomViewController = ZoomPopup;

} // namespace menus
