// The camera pop-ups that the menu bars open: device, resolution, brightness, backlight, lamp,
// focus and rotate. Each is made anew when its button opens it, reads the camera (or the shared
// state) when it opens, sends each change at once and keeps nothing itself. Wi-Fi requests run
// on the camera channel's worker: while one is out the pop-up shows the values it had and a
// busy note, and the window keeps answering; each request ends within the channel's time-out.
#pragma once

#include "menus/MenuTarget.h"

#include <QFrame>

#include <functional>
#include <memory>
#include <string>

class KestalCOM;
class MyWiFiDevice2;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;

namespace menus {

class CameraPopup : public QFrame {
    Q_OBJECT
public:
    CameraPopup(MenuTarget target, std::string control, QWidget* parent = nullptr);
    ~CameraPopup() override;

    const MenuTarget& target() const { return target_; }
    // True while a camera request started by this pop-up has not come back.
    bool busy() const { return pending_ > 0; }
    QLabel* busyNote() const { return busyNote_; }
    // Shows the pop-up beside the given widget (its right edge, level with its top).
    void popUpBeside(QWidget* anchor);

protected:
    // Runs a camera request on the channel's worker and then `done` here, on the main thread,
    // unless the pop-up has gone by then. The busy note shows meanwhile.
    void request(const std::shared_ptr<KestalCOM>& channel, std::function<void(KestalCOM&)> operation,
                 std::function<void()> done = {});
    virtual void busyChanged(bool /*busy*/) {}
    void hideEvent(QHideEvent* event) override;

    QLabel* title_ = nullptr;
    QLabel* busyNote_ = nullptr;
    MenuTarget target_;

private:
    std::string control_;
    int pending_ = 0;
    bool closed_ = false;
};

// A slider with its value and a Default button: brightness (USB or Wi-Fi) and backlight (USB).
class SliderPopup : public CameraPopup {
    Q_OBJECT
public:
    QSlider* slider() const { return slider_; }
    QLabel* valueText() const { return value_; }
    QPushButton* defaultButton() const { return default_; }

protected:
    SliderPopup(MenuTarget target, std::string control, const std::string& titleKey, QWidget* parent);
    void showRange(bool enabled, int64_t min, int64_t max, int64_t value);
    void busyChanged(bool busy) override;
    QSlider* slider_ = nullptr;
    QLabel* value_ = nullptr;
    QPushButton* default_ = nullptr;
};

class BrightnessPopup : public SliderPopup {
    Q_OBJECT
public:
    explicit BrightnessPopup(MenuTarget target, QWidget* parent = nullptr);
    void valueChanged_Brightness(int value);
    void Button_Default_click();

private:
    void showWifiFields();
    void storeWifiValue(int32_t value);
};

class BacklightPopup : public SliderPopup {
    Q_OBJECT
public:
    explicit BacklightPopup(MenuTarget target, QWidget* parent = nullptr);
    void valueChanged_Backlight(int value);
    void Button_Default_click();
};

// A one-column list of rows: lamp levels and rotations.
class ListPopup : public CameraPopup {
    Q_OBJECT
public:
    QListWidget* table() const { return table_; }

protected:
    ListPopup(MenuTarget target, std::string control, const std::string& titleKey, QWidget* parent);
    void setRows(const std::vector<std::string>& texts);
    // Marks a row without treating it as the user's choice; -1 or a row outside marks none.
    void markRow(int64_t row);
    virtual void rowChosen(int row) = 0;
    void busyChanged(bool busy) override;
    QListWidget* table_ = nullptr;

private:
    bool marking_ = false;
};

class LampPopup : public ListPopup {
    Q_OBJECT
public:
    explicit LampPopup(MenuTarget target, QWidget* parent = nullptr);
    int64_t storedLevel() const;

protected:
    void rowChosen(int row) override;

private:
    void setStoredLevel(int64_t level) const;
};

class RotatePopup : public ListPopup {
    Q_OBJECT
public:
    explicit RotatePopup(MenuTarget target, QWidget* parent = nullptr);
    // The rotation a row stands for in the list shown.
    int64_t rotationOfRow(int row) const;

protected:
    void rowChosen(int row) override;

private:
    bool fourRows_ = false;
};

class FocusPopup : public CameraPopup {
    Q_OBJECT
public:
    explicit FocusPopup(MenuTarget target, QWidget* parent = nullptr);
    QCheckBox* autoFocus() const { return check_; }
    QSlider* slider() const { return slider_; }
    QLabel* valueText() const { return value_; }
    QPushButton* defaultButton() const { return default_; }
    void CheckBox_AutoFocus_click(bool on);
    void valueChanged_Focus(int value);
    void Button_Default_click();

protected:
    void busyChanged(bool busy) override;

private:
    bool isOmbrel() const;
    void reopenOmbrel();
    void showUsbState();
    void showSlider(bool enabled, int64_t min = 0, int64_t max = 0, int64_t value = 0);
    int wifiMaximum() const;
    QCheckBox* check_ = nullptr;
    QSlider* slider_ = nullptr;
    QLabel* value_ = nullptr;
    QPushButton* default_ = nullptr;
    bool wifi_ = false;
};

class ResolutionPopup : public ListPopup {
    Q_OBJECT
public:
    explicit ResolutionPopup(MenuTarget target, QWidget* parent = nullptr);

protected:
    void rowChosen(int row) override;
};

class DevicePopup : public CameraPopup {
    Q_OBJECT
public:
    explicit DevicePopup(MenuTarget target, QWidget* parent = nullptr);
    ~DevicePopup() override;
    QComboBox* devices() const { return devices_; }
    QRadioButton* radio50() const { return radio50_; }
    QRadioButton* radio60() const { return radio60_; }
    void PopUpButton_Device_click(int item);
    void RadioButton_click(int powerLine);

    // Opens the station login for the chosen camera; replaced by tests. The login reports
    // through GlobalVar's isSTALoginDone and isSTALoginOK.
    static std::function<void(QWidget* over)>& startStationLogin();

protected:
    void busyChanged(bool busy) override;

private:
    void fill();
    void showPowerLine(bool live, int64_t value);
    void chooseUsb(int64_t item);
    void chooseWifi(int64_t item, int64_t before);
    void waitForLogin(int64_t before);
    QComboBox* devices_ = nullptr;
    QLabel* powerLabel_ = nullptr;
    QRadioButton* radio50_ = nullptr;
    QRadioButton* radio60_ = nullptr;
    QButtonGroup* radios_ = nullptr;
};

// Whether choosing a station-mode camera in a pane asks for its login: the Wi-Fi Auto
// Connection setting, the stored login or the default account, and whether another visible
// pane shows the camera already.
bool paneNeedsLoginDialog(int pane, const MyWiFiDevice2& camera);

// The best of a camera's formats for a record's default size: the first of that size, else the
// widest (ties broken by height); -1 for no formats.
int64_t chooseDefaultFormat(const std::vector<std::pair<int, int>>& sizes, int defaultWidth, int defaultHeight);

} // namespace menus
