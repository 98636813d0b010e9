#include "devices/DeviceWindows.h"

#include "platform/ControlNames.h"
#include "platform/LocalizedStrings.h"
#include "settings/AppIcons.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace devices {

namespace {

// The connection chooser's measures, in points.
constexpr int kChooserMargin = 16;
constexpr int kChooserSpacing = 8;
constexpr int kChooserIconSize = 24;
constexpr int kChooserButtonHeight = 40;
constexpr int kChooserWidth = 300;
constexpr int kLockIconSize = 18;
constexpr int kFinderWidth = 380;

QString qs(const std::string& s)
{
    return QString::fromStdString(s);
}

QString trq(const char* key)
{
    return qs(platform::tr(key));
}

QProgressBar* spinner(QWidget* parent)
{
    auto* p = new QProgressBar(parent);
    p->setRange(0, 0); // busy
    p->setTextVisible(false);
    p->setMaximumHeight(8);
    // The sheets' tint: red 0.035, green 0.671, blue 0.745.
    p->setStyleSheet("QProgressBar::chunk { background-color: rgb(9, 171, 190); }");
    return p;
}

} // namespace

FindDevicesWindow::FindDevicesWindow(FindDevicesController::Mode mode, QWidget* parent)
    : QDialog(parent), controller_(std::make_unique<FindDevicesController>(mode))
{
    setWindowTitle(trq("Detecting_Devices"));
    auto* layout = new QVBoxLayout(this);
    panels_ = new QStackedWidget(this);
    layout->addWidget(panels_);
    setMinimumWidth(kFinderWidth);

    // USB panel.
    auto* usb = new QWidget;
    auto* ul = new QVBoxLayout(usb);
    usbTitle_ = new QLabel(usb);
    QFont bold = usbTitle_->font();
    bold.setBold(true);
    usbTitle_->setFont(bold);
    usbDescription_ = new QLabel(usb);
    usbDescription_->setWordWrap(true);
    nothingFound_[0] = new QLabel(usb);
    usbClose_ = new QPushButton(trq("Close"), usb);
    ul->addWidget(usbTitle_);
    ul->addWidget(spinner(usb));
    ul->addWidget(usbDescription_);
    ul->addWidget(nothingFound_[0]);
    ul->addWidget(usbClose_, 0, Qt::AlignRight);
    panels_->addWidget(usb);

    // Access-point panel.
    auto* ap = new QWidget;
    auto* al = new QVBoxLayout(ap);
    al->addWidget(new QLabel(trq("Connection_WiFiAP"), ap));
    apList_ = new QListWidget(ap);
    apList_->setAccessibleName(trq("Connection_WiFiAP"));
    apProgress_ = spinner(ap);
    nothingFound_[1] = new QLabel(ap);
    auto* ab = new QHBoxLayout;
    refresh_ = new QPushButton(trq("Refresh"), ap);
    apConnect_ = new QPushButton(trq("Connect"), ap);
    apClose_ = new QPushButton(trq("Close"), ap);
    ab->addWidget(refresh_);
    ab->addStretch();
    ab->addWidget(apConnect_);
    ab->addWidget(apClose_);
    al->addWidget(apList_);
    al->addWidget(apProgress_);
    al->addWidget(nothingFound_[1]);
    al->addLayout(ab);
    panels_->addWidget(ap);

    // Station panel.
    auto* sta = new QWidget;
    auto* sl = new QVBoxLayout(sta);
    sl->addWidget(new QLabel(trq("Connection_WiFiSTA"), sta));
    staTable_ = new QTableWidget(0, 2, sta);
    staTable_->setHorizontalHeaderLabels({trq("SSID"), trq("IP")});
    staTable_->setAccessibleName(trq("Connection_WiFiSTA"));
    platform::nameInnerParts(staTable_);
    staTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
    staTable_->setSelectionMode(QAbstractItemView::SingleSelection);
    staTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    staTable_->horizontalHeader()->setStretchLastSection(true);
    nothingFound_[2] = new QLabel(sta);
    auto* sb = new QHBoxLayout;
    staConnect_ = new QPushButton(trq("Connect"), sta);
    staClose_ = new QPushButton(trq("Close"), sta);
    sb->addStretch();
    sb->addWidget(staConnect_);
    sb->addWidget(staClose_);
    sl->addWidget(staTable_);
    sl->addWidget(spinner(sta));
    sl->addWidget(nothingFound_[2]);
    sl->addLayout(sb);
    panels_->addWidget(sta);

    FindDevicesController& c = *controller_;
    connect(usbClose_, &QPushButton::clicked, this, [&c] { c.Button_USB_Close_click(); });
    connect(apClose_, &QPushButton::clicked, this, [&c] { c.Button_AP_Close_click(); });
    connect(apConnect_, &QPushButton::clicked, this, [this, &c] {
        c.Button_AP_Connect_click();
        render();
    });
    connect(refresh_, &QPushButton::clicked, this, [this, &c] {
        c.Button_Refresh_click();
        render();
    });
    connect(staClose_, &QPushButton::clicked, this, [&c] { c.Button_STA_Close_click(); });
    connect(staConnect_, &QPushButton::clicked, this, [&c] { c.Button_STA_Connect_click(); });
    connect(apList_, &QListWidget::currentRowChanged, this, [this, &c](int row) {
        if (!rendering_) {
            c.tableViewSelectionDidChange_AP(row);
            render();
        }
    });
    connect(staTable_, &QTableWidget::itemSelectionChanged, this, [this, &c] {
        if (rendering_)
            return;
        auto rows = staTable_->selectionModel()->selectedRows();
        c.tableViewSelectionDidChange_STA(rows.size() == 1 ? rows.first().row() : -1);
        render();
    });

    c.onStateChanged = [this] { render(); };
    c.onClose = [this] { close(); };
    c.performSegue = [this](const std::string& name) { segue(name); };
    c.viewDidLoad();
    render();
}

FindDevicesWindow::~FindDevicesWindow()
{
    // The controller's threads hand work to this window: stop them before the widgets go.
    controller_.reset();
}

void FindDevicesWindow::render()
{
    const FinderState s = controller_->state();
    rendering_ = true;
    if (s.panel >= 0)
        panels_->setCurrentIndex(s.panel);
    usbTitle_->setText(qs(s.usbTitle));
    usbDescription_->setText(qs(s.usbDescription));
    usbClose_->setVisible(s.usbCloseVisible);
    for (QLabel* l : nothingFound_) {
        l->setText(qs(s.nothingFoundText));
        l->setVisible(s.nothingFound);
    }
    if (apList_->count() != int(s.apRows.size()))
        apList_->clear();
    for (size_t i = 0; i < s.apRows.size(); ++i) {
        const auto& r = s.apRows[i];
        QString text = qs(r.ssid) + (r.lockShown ? QString::fromUtf8("  \xF0\x9F\x94\x92") : QString()) +
                       (r.connectedMark ? QString::fromUtf8("  \xE2\x9C\x93") : QString());
        if (int(i) < apList_->count())
            apList_->item(int(i))->setText(text);
        else
            apList_->addItem(text);
        apList_->item(int(i))->setToolTip(qs(r.signalImage));
    }
    apList_->setCurrentRow(s.apSelectedRow);
    apConnect_->setEnabled(s.apConnectEnabled);
    apClose_->setEnabled(s.apCloseEnabled);
    apProgress_->setVisible(s.apProgressVisible);
    refresh_->setVisible(s.refreshVisible && controller_.get() != nullptr);
    if (staTable_->rowCount() != int(s.staRows.size())) {
        staTable_->setRowCount(int(s.staRows.size()));
        for (size_t i = 0; i < s.staRows.size(); ++i) {
            staTable_->setItem(int(i), 0, new QTableWidgetItem(qs(s.staRows[i].name)));
            staTable_->setItem(int(i), 1, new QTableWidgetItem(qs(s.staRows[i].ip)));
        }
    }
    staConnect_->setVisible(s.staConnectVisible);
    staConnect_->setEnabled(s.staConnectEnabled);
    staClose_->setVisible(s.staCloseVisible);
    staClose_->setEnabled(s.staCloseEnabled);
    rendering_ = false;
}

void FindDevicesWindow::segue(const std::string& name)
{
    if (performSegue) {
        performSegue(name);
        return;
    }
    QDialog* dialog = nullptr;
    if (name == "STA_Login_Segue" || name == "SS_STA_Login_Segue")
        dialog = new STALoginDialog(STALoginController::Kind::Finder, this);
    else if (name == "VM_STAAutoLoginErr_Segue" || name == "SS_STAAutoLoginErr_Segue")
        dialog = new AutoLoginErrorDialog(this);
    else if (name == "KeyPassword_Segue" || name == "SSKeyPassword_Segue")
        dialog = new APPasswordDialog(this);
    if (!dialog)
        return;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
}

STALoginDialog::STALoginDialog(STALoginController::Kind kind, QWidget* parent) : QDialog(parent), controller_(kind)
{
    setWindowTitle(trq("Login"));
    controller_.viewDidLoad();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(trq("Login"), this));
    deviceName_ = new QLabel(qs(controller_.labelDeviceName), this);
    layout->addWidget(deviceName_);
    layout->addWidget(new QLabel(trq("User Name"), this));
    user_ = new QLineEdit(qs(controller_.userName), this);
    layout->addWidget(user_);
    layout->addWidget(new QLabel(trq("Password"), this));
    auto* pw = new QHBoxLayout;
    secure_ = new QLineEdit(qs(controller_.password), this);
    secure_->setEchoMode(QLineEdit::Password);
    plain_ = new QLineEdit(qs(controller_.password), this);
    lock_ = new QPushButton(this);
    lock_->setObjectName("Button_LockStatus");
    user_->setAccessibleName(trq("User Name"));
    secure_->setAccessibleName(trq("Password"));
    plain_->setAccessibleName(trq("Password"));
    platform::nameControl(lock_, "Show or hide the password", true);
    lock_->setIconSize(QSize(kLockIconSize, kLockIconSize));
    pw->addWidget(secure_);
    pw->addWidget(plain_);
    pw->addWidget(lock_);
    layout->addLayout(pw);
    auto* buttons = new QHBoxLayout;
    auto* help = new QPushButton("?", this);
    platform::nameControl(help, "Help", true);
    auto* cancel = new QPushButton(trq("Cancel"), this);
    auto* loginButton = new QPushButton(trq("Login"), this);
    buttons->addWidget(help);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(loginButton);
    layout->addLayout(buttons);
    showLock();

    // The two password fields always hold the same text.
    connect(secure_, &QLineEdit::textEdited, this, [this](const QString& t) {
        plain_->setText(t);
        controller_.controlTextDidChange(t.toStdString());
    });
    connect(plain_, &QLineEdit::textEdited, this, [this](const QString& t) {
        secure_->setText(t);
        controller_.controlTextDidChange(t.toStdString());
    });
    connect(lock_, &QPushButton::clicked, this, [this] { toggleLock(); });
    connect(cancel, &QPushButton::clicked, this, [this] { controller_.Button_Cancel_click(); });
    connect(loginButton, &QPushButton::clicked, this, [this] { login(); });
    connect(help, &QPushButton::clicked, this,
            [this] { QMessageBox::information(this, QString(), qs(STALoginController::helpText())); });
    controller_.onClose = [this] { close(); };
    if (controller_.isFindLoginRecord)
        QTimer::singleShot(0, secure_, [this] { secure_->setFocus(); });
}

void STALoginDialog::showLock()
{
    // The lock shows the password's state: crossed out while it is hidden.
    lock_->setIcon(appIcon(controller_.isLockStatus ? "Password_Hide" : "Password_Show"));
    lock_->setToolTip(controller_.isLockStatus ? trq("Show the password") : trq("Hide the password"));
    secure_->setVisible(controller_.isLockStatus);
    plain_->setVisible(!controller_.isLockStatus);
    (controller_.isLockStatus ? secure_ : plain_)->setFocus();
}

void STALoginDialog::toggleLock()
{
    controller_.Button_LockStatus_click();
    showLock();
}

void STALoginDialog::login()
{
    controller_.userName = user_->text().toStdString();
    controller_.password = secure_->text().toStdString();
    auto result = controller_.Button_Login_click();
    if (result == STALoginController::Result::LoggedIn)
        return;
    QMessageBox box(QMessageBox::Warning, trq("Error"), trq("Error"), QMessageBox::Ok, this);
    box.setInformativeText(trq("Connection error, please check again the username and password"));
    box.exec();
    QLineEdit* focus = result == STALoginController::Result::WrongUserName ? user_
                                                                           : (controller_.isLockStatus ? secure_ : plain_);
    QTimer::singleShot(0, focus, [focus] { focus->setFocus(); });
}

APPasswordDialog::APPasswordDialog(QWidget* parent) : QDialog(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(qs(controller_.ssid()), this));
    layout->addWidget(new QLabel(trq("Please input password"), this));
    password_ = new QLineEdit(this);
    password_->setEchoMode(QLineEdit::Password);
    password_->setAccessibleName(trq("Password"));
    layout->addWidget(password_);
    auto* buttons = new QHBoxLayout;
    cancel_ = new QPushButton(trq("Cancel"), this);
    ok_ = new QPushButton(trq("OK"), this);
    buttons->addStretch();
    buttons->addWidget(cancel_);
    buttons->addWidget(ok_);
    layout->addLayout(buttons);
    controller_.onClose = [this] { close(); };
    controller_.onJoinFailed = [this] {
        ok_->setEnabled(true);
        cancel_->setEnabled(true);
        password_->setFocus();
    };
    connect(ok_, &QPushButton::clicked, this, [this] {
        ok_->setEnabled(false);
        cancel_->setEnabled(false);
        controller_.Button_OK_click(password_->text().toStdString());
    });
    connect(cancel_, &QPushButton::clicked, this, [this] { controller_.Button_Cancel_click(); });
}

namespace {

// What GlobalVar keeps of the chooser: the observers close its window through it.
class ChooserHandle : public AppViewController {
public:
    explicit ChooserHandle(QDialog* window) : window_(window) {}
    void closeWindow() override
    {
        if (window_)
            window_->close();
    }

private:
    QPointer<QDialog> window_;
};

} // namespace

void SelectConnectionWindow::openOver(QWidget* window)
{
    for (auto* open : window->findChildren<SelectConnectionWindow*>(Qt::FindDirectChildrenOnly))
        if (open->isVisible()) {
            open->raise();
            open->activateWindow();
            return;
        }
    auto* chooser = new SelectConnectionWindow(window);
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setWindowModality(Qt::WindowModal);
    chooser->show();
}

SelectConnectionWindow::SelectConnectionWindow(QWidget* parent) : QDialog(parent)
{
    GlobalVar::sharedInstance().setMyViewController_SelectConnection(std::make_shared<ChooserHandle>(this));
    setWindowTitle(trq("Select Connection"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kChooserMargin, kChooserMargin, kChooserMargin, kChooserMargin);
    layout->setSpacing(kChooserSpacing);
    auto* heading = new QLabel(trq("Select Connection"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    // One button a choice, with the link's picture (the same pictures as the Visualizer's link mark).
    struct Choice {
        const char* key;
        const char* icon;
        const char* name;
    };
    const Choice choices[] = {{"Connection_USB", "Link_USB", "Button_ConnectionUSB"},
                              {"Connection_WiFiAP", "Link_WiFi_AP", "Button_ConnectionWiFiAP"},
                              {"Connection_WiFiSTA", "Link_WiFi_STA", "Button_ConnectionWiFiSTA"}};
    for (int type = 0; type < 3; ++type) {
        auto* b = new QPushButton(appIcon(choices[type].icon), trq(choices[type].key), this);
        b->setObjectName(choices[type].name);
        b->setCheckable(false);
        b->setIconSize(QSize(kChooserIconSize, kChooserIconSize));
        b->setMinimumHeight(kChooserButtonHeight);
        b->setStyleSheet("QPushButton { text-align: left; padding-left: 12px; }");
        layout->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, type] { controller_.choose(type); });
    }
    setMinimumWidth(kChooserWidth);
}

AutoLoginErrorDialog::AutoLoginErrorDialog(QWidget* parent) : QDialog(parent)
{
    AutoLoginErrorTexts t = autoLoginErrorTexts();
    setWindowTitle(qs(t.title));
    auto* layout = new QVBoxLayout(this);
    for (const std::string* text : {&t.title, &t.msg1, &t.msg2, &t.msg3}) {
        auto* l = new QLabel(qs(*text), this);
        l->setWordWrap(true);
        layout->addWidget(l);
    }
    auto* ok = new QPushButton(qs(t.ok), this);
    layout->addWidget(ok, 0, Qt::AlignRight);
    connect(ok, &QPushButton::clicked, this, &QDialog::close);
}

} // namespace devices
