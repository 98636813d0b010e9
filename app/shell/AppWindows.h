// Opens the program's windows by the names of their switches ("Main_Segue", "Segue_SetOutput",
// "Segue_SetOutput_to_Main") and answers the application delegate's questions with Qt dialogs.
#pragma once

#include "shell/AppDelegate.h"

#include <QObject>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class QMenuBar;
class QWidget;
class ViewController;

class AppWindows : public QObject {
    Q_OBJECT
public:
    explicit AppWindows(std::filesystem::path builtInSettings);
    ~AppWindows() override;

    // Launch: menus, the hidden start-up window and its sequence.
    void start();
    void performSegue(const std::string& segue);
    // Called once a mode window has been shown (its name, the window).
    std::function<void(const std::string& name, QWidget* window)> onWindowShown;

    AppDelegate& delegate() { return delegate_; }

private:
    void lastWindowClosed();
    void decideToQuit();
    static bool anyWindowShown();
    QMenuBar* makeMenuBar(QWidget* window);

    std::filesystem::path builtInSettings_;
    AppDelegate delegate_;
    AppDelegate::MenuTitles titles_;
    std::shared_ptr<ViewController> startup_;
    QPointer<QWidget> startupWindow_;
    QPointer<QWidget> modeWindow_; // the Visualizer or Split Screen window on screen
    bool quitting_ = false;
};
