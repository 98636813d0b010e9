#include "preview/DropImageView.h"

#include "core/GlobalVar.h"
#include "core/Log.h"
#include "platform/LocalizedStrings.h"
#include "platform/NotificationCenter.h"
#include "preview/FrameImage.h"
#include "preview/PictureFile.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPixmap>
#include <QUrl>

namespace preview {

std::string dropRefusal(const std::string& path, int64_t status)
{
    // The test is on the path as written, case included: "photo.JPG" is refused.
    bool picture = false;
    for (const char* ext : {".jpg", ".jpeg", ".png", ".tif", ".tiff"})
        picture = picture || path.find(ext) != std::string::npos;
    if (!picture)
        return "Not support file type";
    if (status == kPanePicture)
        return "Exist image";
    if (status != kPaneEmpty)
        return "Streaming";
    return {};
}

DropImageView::DropImageView(QWidget* parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    showRefusal = [this](const std::string& message) {
        QMessageBox box(QMessageBox::Warning, QString(), QString::fromStdString(message), QMessageBox::NoButton, this);
        box.addButton(QString::fromStdString(platform::tr("OK")), QMessageBox::AcceptRole);
        box.exec();
    };
}

void DropImageView::registerTypes() { setAcceptDrops(true); }

void DropImageView::dragEnterEvent(QDragEnterEvent* event)
{
    update();
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void DropImageView::dragLeaveEvent(QDragLeaveEvent* event)
{
    update();
    QLabel::dragLeaveEvent(event);
}

void DropImageView::dropEvent(QDropEvent* event)
{
    update();
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty()) {
        event->acceptProposedAction();
        return;
    }
    const QUrl& first = urls.front();
    const std::string path = (first.isLocalFile() ? first.toLocalFile() : first.toString()).toStdString();
    if (acceptDroppedPath(path, mapTo(window(), event->position())))
        event->acceptProposedAction();
    else
        event->ignore();
}

bool DropImageView::acceptDroppedPath(const std::string& path, QPointF windowLocation)
{
    if (path.empty())
        return true;
    platformLog("< path: " + path + " >");
    const std::string refusal = dropRefusal(path, nStatus_);
    if (!refusal.empty()) {
        if (refusal == "Not support file type")
            platformLog("Not support file type...");
        else if (refusal == "Exist image")
            platformLog("Exist image, overwrite?");
        else
            platformLog("Streaming... not support drag & drop.");
        if (showRefusal)
            showRefusal(refusal);
        return false;
    }
    stringOfImageFilePath_ = path;
    // A file that cannot be read leaves the view empty; the pane still counts as showing it.
    setPixmap(QPixmap::fromImage(imageOfFrame(readPictureFile(path).get())));
    nStatus_ = kPanePicture;
    // The window's coordinates have y up.
    GlobalVar::sharedInstance().setLocation_Dragging({windowLocation.x(), double(window()->height()) - windowLocation.y()});
    platform::NotificationCenter::defaultCenter().post("Update_StatusPreviewNotification");
    return true;
}

} // namespace preview
