#include "visualizer/DocumentCropPanel.h"

#include "core/GlobalVar.h"
#include "platform/LocalizedStrings.h"
#include "visualizer/CaptureControls.h"

#include <QLabel>

namespace visualizer {

namespace {

// The position hint's plate, its distance below the picture's top (clear of the camera menu
// button) and above its bottom.
constexpr QSize kPositionHint(460, 32);
constexpr int kPositionHintTop = 56;
constexpr int kPositionHintBottom = 10;

} // namespace

bool toggleManualCrop(GlobalVar& gv, int pictureW, int pictureH, int renderX, int renderY)
{
    if (gv.isDocumentCrop_ManualCrop()) {
        gv.setIsDocumentCrop_ManualCrop(false);
        return false;
    }
    gv.setIsDocumentCrop_ManualCrop(true);
    const auto found = gv.arrayVNRectangleObservation_withPrevOffset();
    if (!found.empty()) {
        const VNRectangleObservation& r = found.front();
        gv.setPt_PerspectiveCorrection_BL(r.bottomLeft);
        gv.setPt_PerspectiveCorrection_BR(r.bottomRight);
        gv.setPt_PerspectiveCorrection_TR(r.topRight);
        gv.setPt_PerspectiveCorrection_TL(r.topLeft);
    } else {
        const auto c = manualCropSeed(pictureW, pictureH, renderX, renderY);
        gv.setPt_PerspectiveCorrection_BL({c[0].first, c[0].second});
        gv.setPt_PerspectiveCorrection_BR({c[1].first, c[1].second});
        gv.setPt_PerspectiveCorrection_TR({c[2].first, c[2].second});
        gv.setPt_PerspectiveCorrection_TL({c[3].first, c[3].second});
    }
    gv.setNPreviewStatus_PerspectiveCorrection(gv.nPreviewStatus_Visualizer());
    return true;
}

DocCropCaptureThread docCropCaptureThread(bool multiPageScan, bool wifi)
{
    if (multiPageScan)
        return wifi ? DocCropCaptureThread{"threadName_DocCropCapture_Wifi_MultiPageScan", "threadFunc_DocCropCapture_Wifi_MultiPageScan:"}
                    : DocCropCaptureThread{"threadName_DocCropCapture_USB_MultiPageScan", "threadFunc_DocCropCapture_USB_MultiPageScan:"};
    return wifi ? DocCropCaptureThread{"threadName_DocCropCapture_Wifi", "threadFunc_DocCropCapture_Wifi:"}
                : DocCropCaptureThread{"threadName_DocCropCapture_USB", "threadFunc_DocCropCapture_USB:"};
}

const char* manualCropStatusText(bool manualCrop) { return manualCrop ? "Enable Manual Crop" : "Disable Manual Crop"; }

QPoint statusNotePlace(int viewWidth, const QSize& note, const QRect& bottomPanel)
{
    return {int((viewWidth - note.width()) * 0.5), bottomPanel.y() - 5 - note.height()};
}

QRect positionHintPlace(const QRect& picture, const QRectF& outline)
{
    const QRect top(picture.center().x() - kPositionHint.width() / 2, picture.top() + kPositionHintTop,
                    kPositionHint.width(), kPositionHint.height());
    QRect bottom = top;
    bottom.moveBottom(picture.bottom() - kPositionHintBottom);
    const auto covered = [&](const QRect& place) {
        const QRectF under = outline.intersected(QRectF(place));
        return under.isEmpty() ? 0.0 : under.width() * under.height();
    };
    const double underTop = covered(top);
    return underTop > 0 && covered(bottom) < underTop ? bottom : top;
}

DocCropStatusNote::DocCropStatusNote(QObject* parent) : QObject(parent)
{
    hide_.setSingleShot(true);
    hide_.setInterval(2000);
    connect(&hide_, &QTimer::timeout, this, [this] {
        if (label_)
            label_->hide();
    });
}

void DocCropStatusNote::show(QLabel* label, int viewWidth, const QRect& bottomPanel, bool manualCrop)
{
    label_ = label;
    if (!label)
        return;
    label->setText(QString::fromStdString(platform::tr(manualCropStatusText(manualCrop))));
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet("border-radius: 6px; background: rgba(0, 0, 0, 160); color: white;");
    label->move(statusNotePlace(viewWidth, label->size(), bottomPanel));
    label->show();
    label->raise();
    hide_.start(); // a later change restarts the two seconds
}

void DocCropStatusNote::hideNow()
{
    hide_.stop();
    if (label_)
        label_->hide();
}

} // namespace visualizer
