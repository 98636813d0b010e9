// The output-file panel at the window's right edge: the files of the output folder, newest last
// and selected after every refresh, with type icons replaced by thumbnails made on a low-priority
// worker, "Browse" and "Open" buttons and the Open / Delete / Properties menu. The controller
// holds the logic; the view only shows it and forwards the user's actions.
#pragma once

#include "shell/FindMyOutput.h"
#include "visualizer/OutputFiles.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QListWidget;
class QPushButton;
class QMenu;

namespace platform {
class DispatchQueue;
}

namespace visualizer {

class OutputPanelController {
public:
    // What the controller asks of the window and the desktop; tests replace them.
    struct Hooks {
        std::function<bool(const std::string& message, const std::string& informative)> confirm; // "OK" pressed
        std::function<bool(const std::filesystem::path&)> trash = [](const std::filesystem::path& p) {
            return moveFileToTrash(p);
        };
        std::function<bool(const std::filesystem::path&)> open = openWithDefaultApplication;
        std::function<bool(const std::filesystem::path&)> reveal = revealInFileManager;
        std::function<bool(const std::vector<std::filesystem::path>&)> properties = showItemProperties;
        std::function<void(const std::string&)> tellUser;
    };

    explicit OutputPanelController(Hooks hooks) : hooks_(std::move(hooks)) {}

    // Lists the output folder (GlobalVar's stringOfPath_Output) again.
    void update_TableView_Output();
    std::vector<OutputPathFile> files() const;
    std::filesystem::path folder() const;

    // Choosing a new output folder: stored in the shared state and the user defaults.
    void setOutputFolder(const std::filesystem::path& folder);

    void openFiles(const std::vector<int>& rows);
    // Asks, then moves the files of the rows to the trash and lists the folder again. Returns
    // the number moved.
    int deleteFiles(const std::vector<int>& rows);
    void revealFolder();
    // "Properties": the desktop's information window of each file.
    void showProperties(const std::vector<int>& rows);
    std::vector<std::string> paths(const std::vector<int>& rows) const;

private:
    Hooks hooks_;
    FindMyOutput lister_;
};

class OutputPanelView : public QWidget {
    Q_OBJECT
public:
    OutputPanelView(OutputPanelController& controller, std::shared_ptr<ThumbnailCache> cache, QWidget* parent = nullptr);
    ~OutputPanelView() override;

    // Re-lists and selects the newest file (the last row) alone; main thread.
    void update_TableView_Output();
    QListWidget* table() const { return table_; }
    // The menu for a right click on a row; empty when the row is not selected.
    QMenu* menuForRow(int row);
    std::vector<int> selectedRows() const;
    // Waits (bounded) until the thumbnails asked for so far are made; for tests.
    bool waitForThumbnails(int milliseconds);

signals:
    void browseRequested();

private:
    void requestThumbnail(int row, const std::filesystem::path& path);

    OutputPanelController& controller_;
    std::shared_ptr<ThumbnailCache> cache_;
    QListWidget* table_;
    QPushButton* browse_;
    QPushButton* open_;
    QMenu* menu_;
    std::unique_ptr<platform::DispatchQueue> thumbnails_;
    uint64_t generation_ = 0; // thumbnails of an older listing are dropped
};

} // namespace visualizer
