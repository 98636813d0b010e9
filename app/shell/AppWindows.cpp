#include "shell/AppWindows.h"

#include "core/GlobalVar.h"
#include "menus/MenuBar.h"
#include "menus/PipZoomMenus.h"
#include "menus/SettingsDeviceFacts.h"
#include "platform/ControlNames.h"
#include "platform/LocalizedStrings.h"
#include "platform/WindowFit.h"
#include "settings/SettingsWindow.h"
#include "shell/SetOutputWindow.h"
#include "shell/ViewController.h"
#include "splitscreen/SplitScreenWindow.h"
#include "whiteboard/WhiteBoardWindow.h"
#include "visualizer/AnnotationWidgets.h"
#include "visualizer/VisualizerWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>

#include <set>


AppWindows::AppWindows(std::filesystem::path builtInSettings) : builtInSettings_(std::move(builtInSettings))
{
    // The quit offer decides when the program ends, not the closing of the last window.
    QApplication::setQuitOnLastWindowClosed(false);
    menus::installSettingsDeviceFacts();
    connect(qApp, &QGuiApplication::lastWindowClosed, this, [this] { lastWindowClosed(); });

    delegate_.tellUser = [](const std::string& message) {
        QMessageBox::warning(nullptr, QString::fromStdString(platform::tr("App_Title")), QString::fromStdString(message));
    };
    delegate_.replyToApplicationShouldTerminate = [](bool terminate) {
        if (terminate)
            QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
    };
    delegate_.runSavePanel = [](const std::string& message, const std::string& formatLabel,
                                const std::string& cancelNote, std::function<void(AppDelegate::SaveChoice)> done) {
        auto* panel = new QFileDialog(nullptr, QString::fromStdString(message));
        panel->setAttribute(Qt::WA_DeleteOnClose);
        panel->setOption(QFileDialog::DontUseNativeDialog);
        panel->setAcceptMode(QFileDialog::AcceptSave);
        panel->setFileMode(QFileDialog::AnyFile);
        panel->setNameFilters({"PDF (*.pdf)", "JPG (*.jpg)"});
        panel->setLabelText(QFileDialog::LookIn, QString::fromStdString(message));
        auto* format = new QComboBox(panel);
        format->setObjectName("popupBtn_SaveAs_SubType");
        format->addItems({"PDF", "JPG"});
        if (auto* grid = qobject_cast<QGridLayout*>(panel->layout())) {
            const int row = grid->rowCount();
            auto* label = new QLabel(QString::fromStdString(formatLabel), panel);
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid->addWidget(label, row, 0);
            grid->addWidget(format, row, 1);
            auto* note = new QLabel(QString::fromStdString(cancelNote), panel);
            note->setAlignment(Qt::AlignCenter);
            grid->addWidget(note, row + 1, 0, 1, grid->columnCount());
        }
        QObject::connect(format, &QComboBox::currentIndexChanged, panel, [panel](int index) {
            auto* name = panel->findChild<QLineEdit*>("fileNameEdit");
            panel->selectNameFilter(panel->nameFilters().value(index));
            if (name)
                name->setText(QString::fromStdString(
                    AppDelegate::PopUpButton_SaveAs_SubType_click(name->text().toStdString(), index)));
        });
        QObject::connect(panel, &QFileDialog::finished, panel, [panel, format, done](int result) {
            AppDelegate::SaveChoice choice;
            choice.confirmed = result == QDialog::Accepted && !panel->selectedFiles().isEmpty();
            if (choice.confirmed)
                choice.path = panel->selectedFiles().first().toStdString();
            choice.format = format->currentIndex() == 1 ? AppDelegate::SaveAsJPG : AppDelegate::SaveAsPDF;
            done(choice);
        });
        panel->open();
    };
}

AppWindows::~AppWindows()
{
    // The shared state keeps the start-up and output-folder controllers to the end, so their
    // destructors never join the threads that handed over their switches: joined here, before
    // the program ends.
    auto& gv = GlobalVar::sharedInstance();
    for (const auto& controller : {gv.myViewController_Startup(), gv.myViewController_SetOutput()})
        if (auto* segues = dynamic_cast<SegueController*>(controller.get()))
            segues->joinSegueThread();
}

QMenuBar* AppWindows::makeMenuBar(QWidget* window)
{
    // Menus as Linux desktops arrange them: Quit in File, Preferences in Edit, About in Help.
    // The desktop has no hiding of a whole program and no bringing of all its windows forward.
    auto* bar = new QMenuBar(window);
    auto q = [](const std::string& s) { return QString::fromStdString(s); };
    QMenu* file = bar->addMenu(q(platform::tr("File")));
    file->setObjectName("menuItem_App");
    QAction* quit = file->addAction(q(titles_.quit), window, &QWidget::close);
    quit->setObjectName("menuItem_QuitApp");
    quit->setShortcut(QKeySequence::Quit);
    QMenu* edit = bar->addMenu(q(platform::tr("Edit")));
    edit->setObjectName("menuItem_Edit");
    edit->setToolTipsVisible(true);
    QAction* preferences = edit->addAction(q(platform::tr("Preferences…")));
    preferences->setObjectName("menuItem_Preferences");
    preferences->setShortcut(QKeySequence::Preferences);
    QObject::connect(preferences, &QAction::triggered, window, [window] { settings::showSettingsWindow(window); });
    QMenu* win = bar->addMenu(q(titles_.window));
    win->setObjectName("menuItem_Window");
    win->addAction(q(titles_.minimize), window, &QWidget::showMinimized)->setObjectName("menuItem_Minimize");
    win->addAction(q(titles_.zoom), window, [window] {
           if (window->isMaximized())
               window->showNormal();
           else
               window->showMaximized();
       })->setObjectName("menuItem_Zoom");
    QMenu* help = bar->addMenu(q(titles_.help));
    help->setObjectName("menuItem_Help");
    help->addAction(q(titles_.about), window, [this, window, q] {
           QMessageBox::about(window, q(titles_.about),
                              q(titles_.app + "\n" + platform::tr("A program for document cameras.")));
       })->setObjectName("menuItem_AboutApp");
    platform::nameInnerParts(bar);
    return bar;
}

void AppWindows::start()
{
    titles_ = delegate_.applicationDidFinishLaunching();
    auto* window = new QWidget;
    window->setObjectName("ViewController");
    window->setAttribute(Qt::WA_DeleteOnClose);
    startupWindow_ = window;
    startup_ = std::make_shared<ViewController>(builtInSettings_);
    startup_->performSegue = [this](const std::string& s) { performSegue(s); };
    QPointer<QWidget> guard = window;
    startup_->onCloseWindow = [guard] {
        if (guard)
            guard->close();
    };
    // The start-up window shows nothing of its own.
    startup_->viewDidLoad();
}

void AppWindows::performSegue(const std::string& segue)
{
    QWidget* shown = nullptr;
    std::string name;
    if (segue == "Segue_SetOutput") {
        auto* w = new SetOutputWindow;
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->controller().performSegue = [this](const std::string& s) { performSegue(s); };
        w->controller().viewDidLoad();
        platform::fitOnScreen(*w);
        w->show();
        shown = w;
        name = "SetOutputViewController";
    } else if (segue == "VM_To_WM_Segue" || segue == "SM_To_WM_Segue") {
        auto* w = new whiteboard::WhiteBoardWindow;
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->performSegue = [this](const std::string& s) { performSegue(s); };
        menus::attachPIPDeviceMenu(w->outlet("Button_ChangeDevicePIP"), menus::PIPDeviceMenu::Window::Whiteboard);
        auto& gv = GlobalVar::sharedInstance();
        platform::fitOnScreen(*w);
        if (gv.isChangeMode() && gv.isWindowFullScreen())
            w->showFullScreen();
        else
            w->show();
        shown = w;
        name = "WhiteBoardViewController";
    } else if (segue == "VM_To_SM_Segue" || segue == "WM_To_SM_Segue") {
        auto* w = new splitscreen::SplitScreenWindow;
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->performSegue = [this](const std::string& s) { performSegue(s); };
        if (auto* settingsButton = qobject_cast<QAbstractButton*>(w->outlet("Button_Settings")))
            QObject::connect(settingsButton, &QAbstractButton::clicked, w, [w] { settings::showSettingsWindow(w); });
        GlobalVar::sharedInstance().setMyViewController_SplitScreen(w->controllerPtr());
        platform::fitOnScreen(*w);
        w->show();
        shown = w;
        name = "SplitScreenViewController";
    } else if (segue == "Main_Segue" || segue == "Segue_SetOutput_to_Main" || segue == "SM_To_VM_Segue" ||
               segue == "WM_To_VM_Segue") {
        auto* w = new VisualizerWindow;
        w->annotation().layer().performSegue = [this](const std::string& s) { performSegue(s); };
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->setMenuBar(makeMenuBar(w));
        menus::attachMenuButton(w->outlet("Button_Menu_Visualizer"), menus::MenuTarget::visualizer());
        menus::attachPIPDeviceMenu(w->outlet("Button_ChangeDevicePIP"), menus::PIPDeviceMenu::Window::Visualizer);
        if (auto* settingsButton = qobject_cast<QAbstractButton*>(w->outlet("Button_Settings")))
            QObject::connect(settingsButton, &QAbstractButton::clicked, w, [w] { settings::showSettingsWindow(w); });
        w->controller().viewDidLoad();
        platform::fitOnScreen(*w);
        auto& gv = GlobalVar::sharedInstance();
        // Full screen carries over from the mode the user came from.
        if (gv.isChangeMode() && gv.isWindowFullScreen()) {
            gv.setIsChangeMode(false);
            w->showFullScreen();
        } else {
            w->show();
        }
        shown = w;
        name = "MainViewController";
    }
    // A mode switch leaves the window it came from once the next one is on screen.
    static const std::set<std::string> kModeSwitches = {"VM_To_SM_Segue", "SM_To_VM_Segue", "VM_To_WM_Segue",
                                                        "SM_To_WM_Segue", "WM_To_VM_Segue", "WM_To_SM_Segue"};
    if (shown && kModeSwitches.count(segue)) {
        if (modeWindow_ && modeWindow_ != shown)
            modeWindow_->close();
    }
    if (shown && name != "SetOutputViewController")
        modeWindow_ = shown;
    if (shown && onWindowShown)
        onWindowShown(name, shown);
}

bool AppWindows::anyWindowShown()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !qobject_cast<QMenu*>(w))
            return true;
    return false;
}

void AppWindows::lastWindowClosed()
{
    // A window switch closes the window it leaves before the next one is shown: the question
    // waits until the switch is over, and a window on screen by then keeps the program running.
    QTimer::singleShot(0, this, [this] {
        if (!anyWindowShown())
            decideToQuit();
    });
}

void AppWindows::decideToQuit()
{
    if (quitting_)
        return;
    if (!delegate_.applicationShouldTerminateAfterLastWindowClosed())
        return;
    if (delegate_.applicationShouldTerminate() == AppDelegate::TerminateReply::TerminateNow) {
        quitting_ = true;
        QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
    }
}
