// The output-file panel at the window's right edge: the files of the output folder, newest last
// and selected after every refresh, with type icons replaced by thumbnails made on a low-priority
// worker, "Browse" and "Open" buttons and the Open / Delete / Properties menu; and in its place
// during a multi-page scan, the list of the pages scanned so far. The controllers hold the
// logic; the view only shows it and forwards the user's actions.
#pragma once

#include "core/FindMyOutput.h"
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

// What a file list asks of the window and the desktop; tests replace them.
struct FileListHooks {
    std::function<bool(const std::string& message, const std::string& informative)> confirm; // "OK" pressed
    std::function<bool(const std::filesystem::path&)> trash = [](const std::filesystem::path& p) {
        return moveFileToTrash(p);
    };
    std::function<bool(const std::filesystem::path&)> open = openWithDefaultApplication;
    std::function<bool(const std::filesystem::path&)> reveal = revealInFileManager;
    std::function<bool(const std::vector<std::filesystem::path>&)> properties = showItemProperties;
    std::function<void(const std::string&)> tellUser;
};

// A list of files the panel shows: the output folder's files, or the pages of a multi-page
// scan. Opening and deleting (after the question, to the trash) work the same for both.
class FileListSource {
public:
    explicit FileListSource(FileListHooks hooks) : hooks_(std::move(hooks)) {}
    virtual ~FileListSource() = default;

    virtual void relist() = 0;
    virtual std::vector<OutputPathFile> files() const = 0;
    virtual OutputIconChoice iconFor(const std::string& fileName) const { return outputIconFor(fileName); }
    // The output list's menu has Open, Delete and Properties; the page list's Delete alone.
    virtual bool hasFullMenu() const { return false; }
    virtual void revealFolder() {}
    virtual void showProperties(const std::vector<int>&) {}

    void openFiles(const std::vector<int>& rows);
    // Asks, then moves the files of the rows to the trash and lists again. Returns the number
    // moved.
    int deleteFiles(const std::vector<int>& rows);
    std::vector<std::string> paths(const std::vector<int>& rows) const;

protected:
    // Tells the user what failed, followed by the names.
    void tellFailure(const std::string& what, const std::vector<std::string>& names);
    FileListHooks hooks_;
};

class OutputPanelController : public FileListSource {
public:
    using Hooks = FileListHooks;
    explicit OutputPanelController(Hooks hooks) : FileListSource(std::move(hooks)) {}

    // Lists the output folder (GlobalVar's stringOfPath_Output) again.
    void update_TableView_Output();
    void relist() override { update_TableView_Output(); }
    std::vector<OutputPathFile> files() const override;
    std::filesystem::path folder() const;
    bool hasFullMenu() const override { return true; }

    // Choosing a new output folder: stored in the shared state and the user defaults.
    void setOutputFolder(const std::filesystem::path& folder);

    void revealFolder() override;
    // "Properties": the desktop's information window of each file.
    void showProperties(const std::vector<int>& rows) override;

private:
    FindMyOutput lister_;
};

// The pages of a multi-page scan: the ".jpg" files directly in a folder, by name.
std::vector<OutputPathFile> findFilesInDocMulti(const std::filesystem::path& folder);
// The page count: "Page : 3".
std::string pageCountText(size_t pages);

class PageListController : public FileListSource {
public:
    using FileListSource::FileListSource;
    // Lists GlobalVar's stringOfPath_SharedPublicDocMulti again.
    void relist() override;
    std::vector<OutputPathFile> files() const override { return pages_; }
    OutputIconChoice iconFor(const std::string& fileName) const override;

private:
    std::vector<OutputPathFile> pages_;
};

// The deletion question as a critical message box over `window` (OK and Cancel): true for OK.
std::function<bool(const std::string& message, const std::string& informative)> confirmInWindow(QWidget* window);

class OutputPanelView : public QWidget {
    Q_OBJECT
public:
    // The folder buttons ("Browse", "Open") belong to the output list only.
    OutputPanelView(FileListSource& controller, std::shared_ptr<ThumbnailCache> cache, QWidget* parent = nullptr,
                    bool folderButtons = true);
    ~OutputPanelView() override;

    // Re-lists and selects the newest file (the last row) alone; main thread.
    void update_TableView_Output();
    // Told the number of rows after every listing.
    std::function<void(size_t rows)> onListed;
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

    FileListSource& controller_;
    std::shared_ptr<ThumbnailCache> cache_;
    QListWidget* table_;
    QPushButton* browse_;
    QPushButton* open_;
    QMenu* menu_;
    std::unique_ptr<platform::DispatchQueue> thumbnails_;
    uint64_t generation_ = 0; // thumbnails of an older listing are dropped
};

} // namespace visualizer
