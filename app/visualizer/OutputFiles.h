// The output-file panel's model (the listing itself is the shell's FindMyOutput): the type icon
// of each row, thumbnails (pictures through Qt, movies
// through their first frame) kept in a cache, and the file operations of its menu: open,
// move to the trash, reveal in the file manager.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace visualizer {

enum class OutputIcon { FilePicture, FilePDF, FileExcel, FileWord, FileVideo };
struct OutputIconChoice {
    OutputIcon icon;
    bool thumbnail;
};
// By the first substring of the lower-cased name found, in table order.
OutputIconChoice outputIconFor(const std::string& fileName);
const char* outputIconName(OutputIcon icon);

// The first picture of a movie, scaled to fit `max`; null when the file has none.
QImage movieFirstFrame(const std::filesystem::path& path, QSize max);
// A picture file read scaled to fit `max`; null when unreadable.
QImage pictureThumbnail(const std::filesystem::path& path, QSize max);

// Thumbnails by path, kept while the file's size and modification time stay the same.
// Safe to use from the low-priority workers that make them.
class ThumbnailCache {
public:
    explicit ThumbnailCache(QSize max = QSize(640, 480)) : max_(max) {}
    // The cached thumbnail, or a new one (null when the file gives none: the type icon stays).
    QImage thumbnail(const std::filesystem::path& path);
    size_t size() const;

private:
    struct Entry {
        std::filesystem::file_time_type mtime;
        uintmax_t bytes;
        QImage image;
    };
    QSize max_;
    mutable std::mutex mutex_;
    std::map<std::filesystem::path, Entry> entries_;
};

// The delete question: one file asks with its name, several with the plural text.
struct DeleteQuestion {
    std::string message;
    std::string informative;
};
DeleteQuestion deleteQuestionFor(const std::vector<std::string>& selectedNames);

// Freedesktop forms: the trash of the XDG data folder, and the file manager's ShowItems call
// (the folder is opened instead when no file manager answers).
bool moveFileToTrash(const std::filesystem::path& path, std::string* error = nullptr);
bool revealInFileManager(const std::filesystem::path& fileOrFolder);
// The file manager's information window (ShowItemProperties); false when none answers.
bool showItemProperties(const std::vector<std::filesystem::path>& files);
bool openWithDefaultApplication(const std::filesystem::path& path);

} // namespace visualizer
