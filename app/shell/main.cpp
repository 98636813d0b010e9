// Program entry: the application loop, the launch set-up and the start-up window.
#include "core/Log.h"
#include "core/Resources.h"
#include "core/VisualizerHooks.h"
#include "platform/DispatchQueue.h"
#include "platform/LocalizedStrings.h"
#include "shell/AppWindows.h"
#include "shell/WidgetMap.h"
#include "visualizer/DeviceHooks.h"
#include "visualizer/PreviewHooks.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Solvik Visual");
    platform::MainThread::adopt();

    const auto resources = resourcesFolder();
    std::string error;
    if (!platform::LocalizedStrings::shared().loadFile(resources / "strings" / "en.strings", &error))
        platformLog("< string table: " + error + " >");

    installDeviceHooks(VisualizerHooks::shared());
    installPreviewHooks(VisualizerHooks::shared());
    AppWindows windows(resources / "Settings.plist");

    // SOLVIK_SCREENSHOT_AND_QUIT=<file.png>: once the first window after start-up is on screen,
    // save a picture of it and quit (for tests and the headless run).
    if (const char* shot = std::getenv("SOLVIK_SCREENSHOT_AND_QUIT"); shot && *shot) {
        const QString path = QString::fromLocal8Bit(shot);
        windows.onWindowShown = [path](const std::string& name, QWidget* window) {
            platformLog("< window shown: " + name + " >");
            QTimer::singleShot(0, window, [path, window] {
                const bool saved = window->grab().save(path, "PNG");
                platformLog(saved ? "< screenshot saved >" : "< screenshot failed >");
                QCoreApplication::exit(saved ? 0 : 1);
            });
        };
    }

    // SOLVIK_WIDGET_MAP=<file>: where scripts that drive the program find its controls.
    std::unique_ptr<WidgetMap> widgetMap;
    if (const char* map = std::getenv("SOLVIK_WIDGET_MAP"); map && *map)
        widgetMap = std::make_unique<WidgetMap>(QString::fromLocal8Bit(map));

    windows.start();
    const int status = app.exec();
    windows.delegate().applicationWillTerminate();
    // Windows still open close now, so their threads end before the program does.
    QList<QPointer<QWidget>> open;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!w->parentWidget())
            open.append(w);
    for (auto& w : open)
        delete w.data(); // a window may have taken others with it: those read as null
    joinDeviceSearch();
    return status;
}
