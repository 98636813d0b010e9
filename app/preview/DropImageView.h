// The picture view of a split-screen pane: shows a camera or a picture, and takes a picture
// file dropped on it while the pane is empty.
#pragma once

#include <QLabel>

#include <cstdint>
#include <functional>
#include <string>

namespace preview {

// Pane states.
enum PaneStatus : int64_t { kPaneEmpty = 0, kPaneStreaming = 1, kPanePicture = 2 };

// Whether a dropped file is taken by a pane in the given state: empty text when it is, else the
// message the user is shown ("Not support file type", "Exist image", "Streaming").
std::string dropRefusal(const std::string& path, int64_t status);

class DropImageView : public QLabel {
    Q_OBJECT
public:
    explicit DropImageView(QWidget* parent = nullptr);

    void setStatus(int64_t status) { nStatus_ = status; }
    int64_t getStatus() const { return nStatus_; }
    void setStringOfImageFilePath_fromOpenImage(const std::string& path) { stringOfImageFilePath_ = path; }
    const std::string& getDropImageFilePath() const { return stringOfImageFilePath_; }
    // Accepts dragged files from here on.
    void registerTypes();

    // Takes the first dropped path as a drop at the given window location would (also what
    // the drop event runs). True when the drop was taken or there was nothing to take.
    bool acceptDroppedPath(const std::string& path, QPointF windowLocation);

    // The refusal alert (a modal warning with one OK button); tests replace it.
    std::function<void(const std::string& message)> showRefusal;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    std::string stringOfImageFilePath_;
    int64_t nStatus_ = kPaneEmpty;
};

} // namespace preview
