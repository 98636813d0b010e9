// The document-crop buttons of the bottom capture panel: manual crop on and off (with the crop
// corners it starts from), the short status note that tells which crop mode is on, and the
// choice of the document-capture worker for the capture button. The capture work itself
// belongs to document capture.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>

#include <string>

class GlobalVar;
class QLabel;

namespace visualizer {

// Button_DocumentCrop_ManualCrop_click: switches manual crop and, when it turns on, places the
// four crop corners on the first document rectangle found in the preview, or else on a 100 x
// 100 square around the centre of the displayed picture (pictureW x pictureH drawn at
// renderX, renderY); the corners are then in the preview's present presentation. Returns
// whether manual crop is now on.
bool toggleManualCrop(GlobalVar& gv, int pictureW, int pictureH, int renderX, int renderY);

// The worker thread a document capture runs on, by the multi-page scan mode and the connection.
struct DocCropCaptureThread {
    const char* threadName;
    const char* entry;
};
DocCropCaptureThread docCropCaptureThread(bool multiPageScan, bool wifi);

const char* manualCropStatusText(bool manualCrop);
// Where the note stands: centred in a view viewWidth wide, 5 points above the bottom panel
// (widget coordinates, y downward).
QPoint statusNotePlace(int viewWidth, const QSize& note, const QRect& bottomPanel);

// Where the hint to bring the whole page into the frame stands over the picture (widget
// coordinates, y downward): centred along its top, under the camera menu, unless the page's
// outline lies under that place; then along its bottom if the outline lies less under it there.
QRect positionHintPlace(const QRect& picture, const QRectF& outline);

// The note: shown for two seconds after each change; a new change shows it again for two more.
class DocCropStatusNote : public QObject {
    Q_OBJECT
public:
    explicit DocCropStatusNote(QObject* parent = nullptr);
    void show(QLabel* label, int viewWidth, const QRect& bottomPanel, bool manualCrop);
    bool showing() const { return hide_.isActive(); }
    void hideNow();

private:
    QPointer<QLabel> label_;
    QTimer hide_;
};

} // namespace visualizer
