#include "visualizer/StopMotionStripView.h"

#include "core/GlobalVar.h"
#include "platform/LocalizedStrings.h"
#include "preview/FrameImage.h"
#include "preview/PictureFile.h"

#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>

#include <algorithm>

namespace {
constexpr int kTileNumberShade = 225;
}

namespace visualizer {

StopMotionStripView::StopMotionStripView(StopMotionStrip& strip, QWidget* parent) : QListWidget(parent), strip_(strip)
{
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(false);
    setMovement(QListView::Static);
    setGridSize(QSize(165, 142)); // items of 160 x 137 with 5 between
    setIconSize(QSize(150, 110));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAutoScroll(false); // the strip scrolls the selected frame to its trailing edge itself
    setContextMenuPolicy(Qt::CustomContextMenu);
    // The style's selection mark behind the number takes the item's own selected colour, so the
    // selected frame reads as one tile rather than a tile with a second box on its number.
    QPalette tiles = palette();
    tiles.setColor(QPalette::Highlight, selectedColour());
    tiles.setColor(QPalette::HighlightedText, Qt::white);
    tiles.setColor(QPalette::Text, QColor(kTileNumberShade, kTileNumberShade, kTileNumberShade)); // readable on the dark tiles
    setPalette(tiles);
    menu_ = new QMenu(this);
    connect(this, &QListWidget::itemSelectionChanged, this, &StopMotionStripView::onSelectionChanged);
    connect(this, &QListWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        if (QMenu* m = menuAt(p); !m->isEmpty())
            m->popup(viewport()->mapToGlobal(p));
    });
}

void StopMotionStripView::reloadData_CollectionView_StopMotionThumbList()
{
    reloading_ = true;
    clear();
    const auto& frames = strip_.frames();
    for (size_t i = 0; i < frames.size(); ++i) {
        const preview::FramePtr frame =
            preview::readPictureFile(frames[i].stringOfFile, nullptr, {}, iconSize().width(), iconSize().height());
        QImage thumb = preview::imageOfFrame(frame.get()); // a missing file shows an empty thumbnail
        if (!thumb.isNull())
            thumb = thumb.scaled(iconSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // The item's background shows the selection; the picture keeps its own colours.
        QIcon icon;
        const QPixmap picture = QPixmap::fromImage(thumb);
        icon.addPixmap(picture, QIcon::Normal);
        icon.addPixmap(picture, QIcon::Selected);
        auto* item = new QListWidgetItem(icon, QString::number(qulonglong(i + 1)));
        item->setSizeHint(QSize(160, 137));
        item->setBackground(frames[i].isSelected ? selectedColour() : normalColour());
        addItem(item);
        if (frames[i].isSelected) {
            item->setSelected(true);
            setCurrentItem(item);
        }
    }
    reloading_ = false;
    GlobalVar::sharedInstance().setCountOfStopMotionThumbList(strip_.count());
    if (strip_.firstSelected())
        threadFunc_CollectionView_StopMotionThumbList_ScrollToSelectedItem();
}

int StopMotionStripView::trailingEdgeScroll(int right, int width, int max)
{
    return std::clamp(right - width, 0, std::max(0, max));
}

int StopMotionStripView::trailingEdgeValue(int row)
{
    doItemsLayout(); // the items' places and the scroll range, now
    QScrollBar* bar = horizontalScrollBar();
    const QRect r = visualRect(model()->index(row, 0)); // viewport coordinates
    return trailingEdgeScroll(r.x() + r.width() + bar->value(), viewport()->width(), bar->maximum());
}

void StopMotionStripView::scrollTo(int row, bool animated)
{
    if (scrolling_)
        scrolling_->stop();
    if (row < 0 || row >= count())
        return;
    const int value = trailingEdgeValue(row);
    QScrollBar* bar = horizontalScrollBar();
    if (!animated || !isVisible()) {
        bar->setValue(value);
        return;
    }
    auto* animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(250);
    animation->setStartValue(bar->value());
    animation->setEndValue(value);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    scrolling_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void StopMotionStripView::finishScrolling()
{
    if (scrolling())
        scrolling_->setCurrentTime(scrolling_->duration());
}

void StopMotionStripView::scrollToItem_CollectionView_StopMotionThumbList()
{
    if (auto sel = strip_.firstSelected())
        scrollTo(int(*sel), false);
}

void StopMotionStripView::threadFunc_CollectionView_StopMotionThumbList_ScrollToSelectedItem()
{
    // Behind the reload's own queued layout work.
    QMetaObject::invokeMethod(this, [this] { scrollToItem_CollectionView_StopMotionThumbList(); }, Qt::QueuedConnection);
}

void StopMotionStripView::onSelectionChanged()
{
    if (reloading_)
        return;
    auto items = selectedItems();
    if (items.isEmpty()) {
        // An empty selection is not allowed: the strip keeps its selected frame.
        if (auto sel = strip_.firstSelected()) {
            reloading_ = true;
            item(int(*sel))->setSelected(true);
            reloading_ = false;
        }
        return;
    }
    const int index = row(items.first());
    for (int i = 0; i < count(); ++i)
        item(i)->setBackground(i == index ? selectedColour() : normalColour());
    strip_.select(size_t(index));
    scrollTo(index, true);
    counting(std::to_string(index + 1));
}

void StopMotionStripView::counting(const std::optional<std::string>& position)
{
    if (position && onCounting)
        onCounting(*position, strip_.count());
}

QMenu* StopMotionStripView::menuAt(const QPoint& point)
{
    using platform::tr;
    menu_->clear();
    QListWidgetItem* under = itemAt(point);
    if (strip_.count() == 0 || !under || !strip_.frames()[size_t(row(under))].isSelected)
        return menu_;
    menu_->addAction(QString::fromStdString(tr("Delete Frame")), this, [this] { rightClick_StopMotionThumbList_DeleteFrame(); });
    menu_->addSeparator();
    menu_->addAction(QString::fromStdString(tr("Duplicate Frame")), this,
                     [this] { rightClick_StopMotionThumbList_DuplicateFrame(); });
    menu_->addSeparator();
    menu_->addAction(QString::fromStdString(tr("Clear All")), this, [this] { rightClick_StopMotionThumbList_ClearAll(); });
    return menu_;
}

void StopMotionStripView::rightClick_StopMotionThumbList_DeleteFrame()
{
    auto position = strip_.rightClick_StopMotionThumbList_DeleteFrame();
    reloadData_CollectionView_StopMotionThumbList();
    counting(position);
}

void StopMotionStripView::rightClick_StopMotionThumbList_DuplicateFrame()
{
    auto position = strip_.rightClick_StopMotionThumbList_DuplicateFrame();
    reloadData_CollectionView_StopMotionThumbList();
    counting(position);
}

void StopMotionStripView::rightClick_StopMotionThumbList_ClearAll()
{
    auto position = strip_.rightClick_StopMotionThumbList_ClearAll();
    reloadData_CollectionView_StopMotionThumbList();
    counting(position);
}

void StopMotionStripView::keyPressEvent(QKeyEvent* event)
{
    // Delete or Backspace alone removes the selected frame.
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && event->modifiers() == Qt::NoModifier) {
        rightClick_StopMotionThumbList_DeleteFrame();
        return;
    }
    QListWidget::keyPressEvent(event);
}

} // namespace visualizer
