#include "visualizer/OutputPanel.h"

#include "core/GlobalVar.h"
#include "platform/DispatchQueue.h"
#include "platform/LocalizedStrings.h"
#include "platform/UserDefaults.h"
#include "settings/AppIcons.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMetaObject>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace fs = std::filesystem;

namespace visualizer {

namespace {

constexpr QSize kRowPicture { 64, 48 };

// A row's picture filling the list's icon size, centred in it: the list sets each row's name after
// its picture, so the names line up only when the pictures are alike in size.
QIcon inRowPictureBox(const QPixmap& picture)
{
    QPixmap box(kRowPicture);
    box.fill(Qt::transparent);
    if (!picture.isNull()) {
        const QPixmap fitted = picture.scaled(kRowPicture, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter painter(&box);
        painter.drawPixmap((box.width() - fitted.width()) / 2, (box.height() - fitted.height()) / 2, fitted);
    }
    return QIcon(box);
}

} // namespace

std::function<bool(const std::string&, const std::string&)> confirmInWindow(QWidget* window)
{
    QPointer<QWidget> parent(window);
    return [parent](const std::string& message, const std::string& informative) {
        const QString title = QString::fromStdString(message);
        QMessageBox box(QMessageBox::Critical, title, title, QMessageBox::Ok | QMessageBox::Cancel, parent.data());
        box.setInformativeText(QString::fromStdString(informative));
        return box.exec() == QMessageBox::Ok;
    };
}

void OutputPanelController::update_TableView_Output()
{
    lister_.findFilesIn(GlobalVar::sharedInstance().stringOfPath_Output());
}

std::vector<OutputPathFile> OutputPanelController::files() const
{
    std::vector<OutputPathFile> v;
    if (auto list = lister_.arrayOutputPathFile())
        for (size_t i = 0; i < list->count(); ++i)
            v.push_back(list->at(int64_t(i)));
    return v;
}

fs::path OutputPanelController::folder() const { return GlobalVar::sharedInstance().stringOfPath_Output(); }

void OutputPanelController::setOutputFolder(const fs::path& folder)
{
    GlobalVar::sharedInstance().setStringOfPath_Output(folder.string());
    // Where the start-up reads it at the next run.
    platform::UserDefaults::setString("OutputPath_Final", folder.string());
    update_TableView_Output();
}

void FileListSource::openFiles(const std::vector<int>& rows)
{
    auto all = files();
    std::vector<std::string> failed;
    for (int r : rows)
        if (r >= 0 && size_t(r) < all.size() && hooks_.open && !hooks_.open(all[size_t(r)].path))
            failed.push_back(all[size_t(r)].title);
    tellFailure(platform::tr("No application could open these files:"), failed);
}

void FileListSource::tellFailure(const std::string& what, const std::vector<std::string>& names)
{
    if (names.empty() || !hooks_.tellUser)
        return;
    std::string text = what;
    for (auto& n : names)
        text += " " + n;
    hooks_.tellUser(text);
}

int FileListSource::deleteFiles(const std::vector<int>& rows)
{
    auto all = files();
    std::vector<OutputPathFile> chosen;
    for (int r : rows)
        if (r >= 0 && size_t(r) < all.size())
            chosen.push_back(all[size_t(r)]);
    if (chosen.empty())
        return 0;
    std::vector<std::string> names;
    for (auto& f : chosen)
        names.push_back(f.title);
    const DeleteQuestion q = deleteQuestionFor(names);
    if (!hooks_.confirm || !hooks_.confirm(q.message, q.informative))
        return 0;
    int moved = 0;
    std::vector<std::string> failed;
    for (auto& f : chosen) {
        if (hooks_.trash && hooks_.trash(f.path))
            ++moved;
        else
            failed.push_back(f.title);
    }
    tellFailure("These files could not be moved to the Trash:", failed);
    relist();
    return moved;
}

void OutputPanelController::revealFolder()
{
    if (hooks_.reveal && !hooks_.reveal(folder()))
        tellFailure(platform::tr("No file manager could show the folder:"), {folder().string()});
}

void OutputPanelController::showProperties(const std::vector<int>& rows)
{
    auto p = paths(rows);
    if (!p.empty() && hooks_.properties && !hooks_.properties(std::vector<std::filesystem::path>(p.begin(), p.end())))
        tellFailure(platform::tr("No file manager could show the properties of these files:"), p);
}

std::vector<std::string> FileListSource::paths(const std::vector<int>& rows) const
{
    auto all = files();
    std::vector<std::string> v;
    for (int r : rows)
        if (r >= 0 && size_t(r) < all.size())
            v.push_back(all[size_t(r)].path);
    return v;
}

std::vector<OutputPathFile> findFilesInDocMulti(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.find(".jpg") != std::string::npos && it->is_regular_file(ec))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    std::printf("<* FindFiles %ld in DocMulti_Path *>\n", long(names.size()));
    std::vector<OutputPathFile> pages;
    for (const auto& n : names)
        pages.push_back({n, (folder / n).string()});
    return pages;
}

std::string pageCountText(size_t pages) { return platform::tr("Page") + " : " + std::to_string(pages); }

void PageListController::relist() { pages_ = findFilesInDocMulti(GlobalVar::sharedInstance().stringOfPath_SharedPublicDocMulti()); }

OutputIconChoice PageListController::iconFor(const std::string& fileName) const
{
    std::string lower = fileName;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return {OutputIcon::FilePicture, lower.find(".jpg") != std::string::npos};
}

OutputPanelView::OutputPanelView(FileListSource& controller, std::shared_ptr<ThumbnailCache> cache, QWidget* parent,
                                 bool folderButtons)
    : QWidget(parent), controller_(controller), cache_(std::move(cache)),
      thumbnails_(std::make_unique<platform::DispatchQueue>("OutputThumbnails"))
{
    using platform::tr;
    auto* layout = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    browse_ = new QPushButton(appIcon("Folder"), QString::fromStdString(tr("Browse")), this);
    open_ = new QPushButton(appIcon("FolderOpen"), QString::fromStdString(tr("Open")), this);
    browse_->setObjectName("OutputPanel_Browse");
    open_->setObjectName("OutputPanel_Open");
    buttons->addWidget(browse_);
    buttons->addWidget(open_);
    layout->addLayout(buttons);
    browse_->setVisible(folderButtons);
    open_->setVisible(folderButtons);
    table_ = new QListWidget(this);
    table_->setAccessibleName(QString::fromStdString(platform::tr("Output files")));
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setIconSize(kRowPicture);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(table_);
    menu_ = new QMenu(this);

    connect(browse_, &QPushButton::clicked, this, &OutputPanelView::browseRequested);
    connect(open_, &QPushButton::clicked, this, [this] { controller_.revealFolder(); });
    connect(table_, &QListWidget::itemDoubleClicked, this, [this] { controller_.openFiles(selectedRows()); });
    connect(table_, &QListWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QListWidgetItem* item = table_->itemAt(at);
        if (QMenu* m = menuForRow(item ? table_->row(item) : -1); m && !m->isEmpty())
            m->popup(table_->viewport()->mapToGlobal(at));
    });
}

OutputPanelView::~OutputPanelView()
{
    ++generation_;
    thumbnails_.reset(); // finishes the thumbnail being made; its result finds the view gone
}

std::vector<int> OutputPanelView::selectedRows() const
{
    std::vector<int> rows;
    for (auto* item : table_->selectedItems())
        rows.push_back(table_->row(item));
    std::sort(rows.begin(), rows.end());
    return rows;
}

QMenu* OutputPanelView::menuForRow(int row)
{
    using platform::tr;
    menu_->clear();
    if (row < 0 || row >= table_->count() || !table_->item(row)->isSelected())
        return menu_;
    const bool full = controller_.hasFullMenu();
    if (full)
        menu_->addAction(QString::fromStdString(tr("Open")), this, [this] { controller_.openFiles(selectedRows()); });
    menu_->addAction(QString::fromStdString(tr("Delete")), this, [this] {
        if (!controller_.hasFullMenu())
            std::printf("< numberOfSelectedRows:%ld >\n", long(selectedRows().size()));
        controller_.deleteFiles(selectedRows());
        update_TableView_Output();
    });
    if (full) {
        menu_->addSeparator();
        menu_->addAction(QString::fromStdString(tr("Properties")), this, [this] { controller_.showProperties(selectedRows()); });
    }
    return menu_;
}

void OutputPanelView::update_TableView_Output()
{
    controller_.relist();
    ++generation_;
    table_->clear();
    const auto files = controller_.files();
    for (size_t i = 0; i < files.size(); ++i) {
        const OutputIconChoice choice = controller_.iconFor(files[i].title);
        // The type's own picture where the desktop has none: a row without one would stand its name
        // out of line with the rest.
        const QPixmap type = appPixmap(outputIconName(choice.icon), kRowPicture.height());
        auto* item = new QListWidgetItem(inRowPictureBox(type), QString::fromStdString(files[i].title));
        item->setData(Qt::UserRole, QString::fromStdString(files[i].path));
        table_->addItem(item);
        if (choice.thumbnail)
            requestThumbnail(int(i), files[i].path);
    }
    if (table_->count() > 0) {
        table_->clearSelection();
        QListWidgetItem* last = table_->item(table_->count() - 1);
        last->setSelected(true);
        table_->setCurrentItem(last);
        table_->scrollToItem(last);
    }
    if (onListed)
        onListed(size_t(table_->count()));
}

void OutputPanelView::requestThumbnail(int row, const fs::path& path)
{
    QPointer<OutputPanelView> self(this);
    const uint64_t generation = generation_;
    auto cache = cache_;
    thumbnails_->async([self, generation, cache, row, path] {
        QImage image = cache->thumbnail(path);
        if (image.isNull())
            return; // the type icon stays
        platform::MainThread::post([self, generation, row, image] {
            if (!self || self->generation_ != generation || row >= self->table_->count())
                return;
            self->table_->item(row)->setIcon(inRowPictureBox(QPixmap::fromImage(image)));
        });
    });
}

bool OutputPanelView::waitForThumbnails(int milliseconds)
{
    const bool done = thumbnails_->drain(std::chrono::milliseconds(milliseconds));
    QApplication::processEvents();
    return done;
}

} // namespace visualizer
