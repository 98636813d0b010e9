// The stop-motion frame strip under the preview: numbered thumbnails in film order, the
// selected one coloured, the Delete Frame / Duplicate Frame / Clear All menu, Delete and
// Backspace for the selected frame. The strip model holds the film; this view shows it.
#pragma once

#include "visualizer/StopMotion.h"

#include <QListWidget>
#include <QPointer>
#include <QPropertyAnimation>

#include <functional>
#include <string>

class QMenu;

namespace visualizer {

class StopMotionStripView : public QListWidget {
    Q_OBJECT
public:
    explicit StopMotionStripView(StopMotionStrip& strip, QWidget* parent = nullptr);

    // The counter and the transparent layer follow every change of the selection.
    std::function<void(const std::string& position, size_t count)> onCounting;

    // Reloads the thumbnails; the selected frame is then scrolled to (after the strip's layout).
    void reloadData_CollectionView_StopMotionThumbList();
    // Scrolls, without animation, so that the selected frame stands at the trailing edge of the
    // visible part; nothing when no frame is selected.
    void scrollToItem_CollectionView_StopMotionThumbList();
    // The same once the strip has laid its items out (queued behind the reload).
    void threadFunc_CollectionView_StopMotionThumbList_ScrollToSelectedItem();
    // The scroll value that puts an item ending at `right` (content coordinates) at the trailing
    // edge of a viewport `width` wide, within the scroll range [0, max].
    static int trailingEdgeScroll(int right, int width, int max);
    // Whether an animated scroll runs, and ending it at its place at once.
    bool scrolling() const { return scrolling_ && scrolling_->state() == QAbstractAnimation::Running; }
    void finishScrolling();
    // The menu for the frame under a point of the strip; empty unless that frame is selected.
    QMenu* menuAt(const QPoint& point);
    void rightClick_StopMotionThumbList_DeleteFrame();
    void rightClick_StopMotionThumbList_DuplicateFrame();
    void rightClick_StopMotionThumbList_ClearAll();

    static QColor selectedColour() { return QColor::fromRgbF(0.012f, 0.529f, 0.58f, 1.0f); }
    static QColor normalColour() { return QColor::fromRgbF(0.247f, 0.247f, 0.247f, 0.8f); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void counting(const std::optional<std::string>& position);
    int trailingEdgeValue(int row);
    void scrollTo(int row, bool animated);
    void onSelectionChanged();

    StopMotionStrip& strip_;
    QMenu* menu_;
    bool reloading_ = false;
    QPointer<QPropertyAnimation> scrolling_;
};

} // namespace visualizer
