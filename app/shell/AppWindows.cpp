#include "shell/AppWindows.h"

#include "core/GlobalVar.h"
#include "platform/LocalizedStrings.h"
#include "shell/SetOutputWindow.h"
#include "shell/ViewController.h"
#include "visualizer/VisualizerWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>


AppWindows::AppWindows(std::filesystem::path builtInSettings) : builtInSettings_(std::move(builtInSettings))
{
    // The quit offer decides when the program ends, not the closing of the last window.
    QApplication::setQuitOnLastWindowClosed(false);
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

AppWindows::~AppWindows() = default;

QMenuBar* AppWindows::makeMenuBar(QWidget* window)
{
    auto* bar = new QMenuBar(window);
    auto q = [](const std::string& s) { return QString::fromStdString(s); };
    QMenu* app = bar->addMenu(q(titles_.app));
    app->setObjectName("menuItem_App");
    app->addAction(q(titles_.about))->setObjectName("menuItem_AboutApp");
    app->addSeparator();
    app->addAction(q(titles_.hide), window, &QWidget::showMinimized)->setObjectName("menuItem_HideApp");
    app->addAction(q(titles_.hideOthers))->setObjectName("menuItem_HideOthers");
    app->addAction(q(titles_.showAll))->setObjectName("menuItem_ShowAll");
    app->addSeparator();
    app->addAction(q(titles_.quit), window, &QWidget::close)->setObjectName("menuItem_QuitApp");
    bar->addMenu(q(titles_.view))->setObjectName("menuItem_View");
    QMenu* win = bar->addMenu(q(titles_.window));
    win->setObjectName("menuItem_Window");
    win->addAction(q(titles_.minimize), window, &QWidget::showMinimized)->setObjectName("menuItem_Minimize");
    win->addAction(q(titles_.zoom), window, &QWidget::showMaximized)->setObjectName("menuItem_Zoom");
    win->addAction(q(titles_.bringAllToFront), window, [window] {
           window->raise();
           window->activateWindow();
       })->setObjectName("menuItem_BringAllToFront");
    bar->addMenu(q(titles_.help))->setObjectName("menuItem_Help");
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
        w->show();
        shown = w;
        name = "SetOutputViewController";
    } else if (segue == "Main_Segue" || segue == "Segue_SetOutput_to_Main") {
        auto* w = new VisualizerWindow;
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->setMenuBar(makeMenuBar(w));
        w->controller().viewDidLoad();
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
    if (shown && onWindowShown)
        onWindowShown(name, shown);
}

void AppWindows::lastWindowClosed()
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
