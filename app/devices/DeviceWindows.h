// The camera link's windows (Qt widgets over the plain controllers): the device finder sheet
// of the Visualizer and of the Split Screen, the station login dialog, the access-point
// password sheet, the connection-type chooser and the auto-login error prompt.
#pragma once

#include "core/GlobalVar.h"
#include "devices/DeviceDialogs.h"
#include "devices/FindDevicesController.h"

#include <QDialog>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QTableWidget;
class QPushButton;
class QProgressBar;
class QStackedWidget;

namespace devices {

class FindDevicesWindow : public QDialog {
    Q_OBJECT
public:
    explicit FindDevicesWindow(FindDevicesController::Mode mode = FindDevicesController::Mode::Visualizer,
                               QWidget* parent = nullptr);
    ~FindDevicesWindow() override;
    FindDevicesController& controller() { return *controller_; }
    // Opens the dialogs behind the controller's segues; set to take them over.
    std::function<void(const std::string&)> performSegue;
    // Renders the controller's state (also called on every change).
    void render();

private:
    void segue(const std::string& name);

    std::unique_ptr<FindDevicesController> controller_;
    QStackedWidget* panels_ = nullptr;
    QLabel* usbTitle_ = nullptr;
    QLabel* usbDescription_ = nullptr;
    QPushButton* usbClose_ = nullptr;
    QListWidget* apList_ = nullptr;
    QPushButton* apConnect_ = nullptr;
    QPushButton* apClose_ = nullptr;
    QPushButton* refresh_ = nullptr;
    QProgressBar* apProgress_ = nullptr;
    QTableWidget* staTable_ = nullptr;
    QPushButton* staConnect_ = nullptr;
    QPushButton* staClose_ = nullptr;
    QLabel* nothingFound_[3] = {};
    bool rendering_ = false;
};

class STALoginDialog : public QDialog, public AppViewController {
    Q_OBJECT
public:
    explicit STALoginDialog(STALoginController::Kind kind = STALoginController::Kind::Finder, QWidget* parent = nullptr);
    void closeWindow() override { close(); }
    STALoginController& controller() { return controller_; }
    QLineEdit* userField() const { return user_; }
    QLineEdit* secureField() const { return secure_; }
    QLineEdit* plainField() const { return plain_; }
    void toggleLock();
    void login();

private:
    void showLock();
    STALoginController controller_;
    QLabel* deviceName_ = nullptr;
    QLineEdit* user_ = nullptr;
    QLineEdit* secure_ = nullptr;
    QLineEdit* plain_ = nullptr;
    QPushButton* lock_ = nullptr;
};

class APPasswordDialog : public QDialog {
    Q_OBJECT
public:
    explicit APPasswordDialog(QWidget* parent = nullptr);

private:
    APPwdController controller_;
    QLineEdit* password_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

class SelectConnectionWindow : public QDialog, public AppViewController {
    Q_OBJECT
public:
    explicit SelectConnectionWindow(QWidget* parent = nullptr);
    // Opens the chooser over a mode window, or brings forward the one already open there.
    static void openOver(QWidget* window);
    void closeWindow() override { close(); }
    void choose(int type) { controller_.choose(type); }

private:
    SelectConnectionController controller_;
};

class AutoLoginErrorDialog : public QDialog {
    Q_OBJECT
public:
    explicit AutoLoginErrorDialog(QWidget* parent = nullptr);
};

} // namespace devices
