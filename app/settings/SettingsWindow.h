// The two settings windows: the Visualizer's and Split Screen's, a tab per page (General, PIP,
// Document Crop, Snapshot, Stop Motion, Record, Export Log, About), and the Whiteboard's (General,
// PIP, Snapshot, Record, Export Log, About); each with a Default button that resets every
// section the window shows, and Close.
#pragma once

#include "settings/SettingsPage.h"

#include <QDialog>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;
class KlemAnswerButton;

namespace settings {

// The Export Log tab: the log-recording switch and the day files of the log folder.
class ExportLogPage : public QWidget {
    Q_OBJECT
public:
    // whiteboard: the Whiteboard window's page (plain buttons, its own switch outlet).
    explicit ExportLogPage(bool whiteboard = false, QWidget* parent = nullptr);
    ~ExportLogPage() override;

    struct LogFile {
        std::string title;
        std::string path;
    };
    const std::vector<LogFile>& logs() const { return logs_; }
    QListWidget* table() const { return table_; }
    QLabel* sizeText() const { return size_; }
    QPushButton* exportButton() const { return export_; }
    QPushButton* deleteButton() const { return delete_; }
    QWidget* recordingSwitch() const;

    void funcFindFilesIn(const std::string& folder);
    void Button_Export_click();
    void Button_Delete_click();

    // The questions the page asks; replaced by tests. chooseDestination gets the suggested
    // name and returns the chosen path (empty: cancelled); confirm returns true for OK.
    std::function<std::string(const std::string& suggested)> chooseDestination;
    std::function<bool(const std::string& title, const std::string& text)> confirm;

private:
    void selectionChanged();
    void reloadTable();
    SettingsPage* switch_ = nullptr;
    QListWidget* table_ = nullptr;
    QLabel* size_ = nullptr;
    QPushButton* export_ = nullptr;
    QPushButton* delete_ = nullptr;
    std::vector<LogFile> logs_;
    bool whiteboard_ = false;
};

// "Size: 999 Bytes", "Size: 1 KB", "Size: 1.0 MB".
std::string logSizeText(uint64_t bytes);
// Copies one log file: the source must be a regular file, opened without following a link;
// the destination is replaced only when `replace` is set. False on any failure, leaving the
// destination as it was.
bool copyLogFile(const std::filesystem::path& from, const std::filesystem::path& to, bool replace);

class AboutPage;
class WBPIPSettingsPage;

class SettingsWindow : public QDialog {
    Q_OBJECT
public:
    enum class Window { Visualizer, Whiteboard };
    explicit SettingsWindow(QWidget* parent = nullptr);
    SettingsWindow(Window window, QWidget* parent = nullptr);
    ~SettingsWindow() override;

    QTabWidget* tabs() const { return tabs_; }
    SettingsPage* page(const std::string& section) const;
    ExportLogPage* exportLogPage() const { return exportLog_; }
    AboutPage* aboutPage() const { return about_; }
    WBPIPSettingsPage* whiteboardPIPPage() const { return wbPip_; }
    QPushButton* defaultButton() const { return default_; }
    QPushButton* closeButton() const { return close_; }
    int64_t indexOfSelectedTabView() const { return selected_; }
    void Button_Default_click();

private:
    void buildTabs();
    void buildWhiteboardTabs();
    void update_Button_Close_Position();
    Window window_ = Window::Visualizer;
    QTabWidget* tabs_ = nullptr;
    QPushButton* default_ = nullptr;
    QPushButton* close_ = nullptr;
    std::vector<SettingsPage*> pages_;
    ExportLogPage* exportLog_ = nullptr;
    AboutPage* about_ = nullptr;
    WBPIPSettingsPage* wbPip_ = nullptr;
    int64_t selected_ = 0;
};

// The Whiteboard's window.
struct WBSettingsWindow : SettingsWindow {
    explicit WBSettingsWindow(QWidget* parent = nullptr) : SettingsWindow(Window::Whiteboard, parent) {}
};

// Opens a settings window once; a second call brings the open one forward.
void showSettingsWindow(QWidget* over);
void showWBSettingsWindow(QWidget* over);

} // namespace settings
