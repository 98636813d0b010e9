#include "platform/WindowFit.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTreeView>
#include <QWidget>

#include <algorithm>

namespace platform
{

namespace {

const QScreen* screenOf(const QWidget* w)
{
    return w && w->screen() ? w->screen() : QGuiApplication::primaryScreen();
}

// Placed by its inside, which setGeometry() means on every window system: a move() before the
// frame is known may put the inside where the frame should be, the title bar off screen.
void placeFrameAt(QWidget& w, QPoint frameTopLeft)
{
    w.setGeometry(QRect(frameTopLeft + QPoint(kWindowFrameAllowance.left(), kWindowFrameAllowance.top()), w.size()));
}

} // namespace

QSize fittedWindowSize(QSize wanted, QSize minimum, QRect available, QMargins frame)
{
    const QSize room = available.marginsRemoved(frame).size();
    return { std::max(minimum.width(), std::min(wanted.width(), room.width())),
        std::max(minimum.height(), std::min(wanted.height(), room.height())) };
}

void fitOnScreen(QWidget& window)
{
    const QScreen* screen = screenOf(&window);
    if (!screen)
        return;
    window.resize(
        fittedWindowSize(window.size(), window.minimumSize(), screen->availableGeometry(), kWindowFrameAllowance));
}

QRect onScreen(const QWidget& widget) { return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size()); }

QPoint besideWindow(QRect windowFrame, QSize panel, QRect available, QRect over)
{
    const int roomRight = available.right() - windowFrame.right();
    const int roomLeft = windowFrame.left() - available.left();
    const int lowestTop = std::max(available.top(), available.bottom() + 1 - panel.height());
    if (roomRight >= panel.width())
        return { windowFrame.right() + 1, std::clamp(windowFrame.top(), available.top(), lowestTop) };
    if (roomLeft >= panel.width())
        return { windowFrame.left() - panel.width(), std::clamp(windowFrame.top(), available.top(), lowestTop) };
    const QRect inside = over.marginsRemoved({ kPanelInset, kPanelInset, kPanelInset, kPanelInset });
    const int x = inside.width() >= panel.width() ? inside.right() + 1 - panel.width() : inside.left();
    const int rightmost = std::max(available.left(), available.right() + 1 - panel.width());
    return { std::clamp(x, available.left(), rightmost), std::clamp(inside.top(), available.top(), lowestTop) };
}

QSize sizeBeside(QRect windowFrame, QSize panel, QSize minimum, QRect available)
{
    const int room = std::max(available.right() - windowFrame.right(), windowFrame.left() - available.left());
    return room >= panel.width() ? panel : minimum.boundedTo(panel);
}

void placeBeside(QWidget& panel, const QWidget& window, QRect over)
{
    const QScreen* screen = screenOf(&window);
    if (!screen)
        return;
    // The panel's own frame is known only once it is shown: allowed for as for a window.
    const QSize framed = panel.size().grownBy(kWindowFrameAllowance);
    const QSize minimum = panel.minimumSizeHint().expandedTo(panel.minimumSize()).grownBy(kWindowFrameAllowance);
    const QRect available = screen->availableGeometry();
    const QSize size = sizeBeside(window.frameGeometry(), framed, minimum, available);
    panel.resize(size.shrunkBy(kWindowFrameAllowance));
    placeFrameAt(panel, besideWindow(window.frameGeometry(), size, available, over));
}

QPoint clearOf(QRect frame, QRect keep, QRect available)
{
    const auto inside = [&](QPoint at) {
        const int x = std::clamp(at.x(), available.left(), std::max(available.left(), available.right() + 1 - frame.width()));
        const int y = std::clamp(at.y(), available.top(), std::max(available.top(), available.bottom() + 1 - frame.height()));
        return QPoint(x, y);
    };
    const auto covered = [&](QPoint at) {
        const QRect under = QRect(at, frame.size()).intersected(keep);
        return under.isEmpty() ? qint64(0) : qint64(under.width()) * under.height();
    };
    const QPoint candidates[] = {
        inside(frame.topLeft()),
        inside({keep.right() + 1, frame.top()}),
        inside({keep.left() - frame.width(), frame.top()}),
        inside({frame.left(), keep.bottom() + 1}),
        inside({frame.left(), keep.top() - frame.height()}),
    };
    QPoint best = candidates[0];
    for (const QPoint& at : candidates)
        if (covered(at) < covered(best))
            best = at;
    return best;
}

void placeClearOf(QWidget& dialog, QRect keep)
{
    const QWidget* parent = dialog.parentWidget() ? dialog.parentWidget()->window() : nullptr;
    const QScreen* screen = screenOf(parent);
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QPoint centre = parent ? parent->frameGeometry().center() : available.center();
    auto frameOf = [&](QSize size) {
        QRect frame(QPoint(0, 0), size.grownBy(kWindowFrameAllowance));
        frame.moveCenter(centre);
        return frame;
    };
    QRect frame = frameOf(dialog.size());
    QPoint at = clearOf(frame, keep, available);
    if (!keep.isEmpty() && QRect(at, frame.size()).intersects(keep)) {
        const int room = std::max(available.right() - keep.right(), keep.left() - available.left())
            - kWindowFrameAllowance.left() - kWindowFrameAllowance.right();
        const int minimum = std::max(dialog.minimumWidth(), dialog.minimumSizeHint().width());
        if (room >= minimum && room < dialog.width()) {
            dialog.resize(room, dialog.height());
            frame = frameOf(dialog.size());
            at = clearOf(frame, keep, available);
        }
    }
    placeFrameAt(dialog, at);
}

void fitFileColumns(QFileDialog& dialog)
{
    // Room for a name beside a size, a kind ("PDF document") and a date with its time.
    constexpr QSize kRoomyChooser { 640, 440 };
    for (QTreeView* list : dialog.findChildren<QTreeView*>()) {
        QHeaderView* header = list->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    const QScreen* screen = screenOf(dialog.parentWidget() ? dialog.parentWidget() : &dialog);
    if (!screen)
        return;
    const QSize room = screen->availableGeometry().marginsRemoved(kWindowFrameAllowance).size();
    dialog.resize(dialog.size().expandedTo(dialog.sizeHint()).expandedTo(kRoomyChooser.boundedTo(room)));
}

} // namespace platform
