#include "visualizer/PanelSlide.h"

#include <QLabel>
#include <QPixmap>
#include <QRegion>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace visualizer {

SlideStep slideStep(const QSize& size, SlideEdge edge, double hidden)
{
    hidden = std::clamp(hidden, 0.0, 1.0);
    const int w = size.width(), h = size.height();
    const int dx = int(std::lround(w * hidden)), dy = int(std::lround(h * hidden));
    // Widgets count y downward: the bottom edge is toward larger y.
    switch (edge) {
    case SlideEdge::Left: return {{-dx, 0}, {dx, 0, w - dx, h}};
    case SlideEdge::Right: return {{dx, 0}, {0, 0, w - dx, h}};
    case SlideEdge::Top: return {{0, -dy}, {0, dy, w, h - dy}};
    case SlideEdge::Bottom: break;
    }
    return {{0, dy}, {0, 0, w, h - dy}};
}

PanelSlide::~PanelSlide() { finishAll(); }

bool PanelSlide::sliding(QWidget* panel) const { return slides_.count(panel) != 0; }

void PanelSlide::stop(QWidget* panel)
{
    auto it = slides_.find(panel);
    if (it == slides_.end())
        return;
    Slide s = it->second;
    slides_.erase(it);
    if (s.animation) {
        s.animation->disconnect(this);
        s.animation->stop();
        s.animation->deleteLater();
    }
    if (s.ghost)
        s.ghost->deleteLater();
    if (s.panel) {
        s.panel->move(s.home);
        s.panel->clearMask();
    }
}

void PanelSlide::finishAll()
{
    while (!slides_.empty()) {
        auto it = slides_.begin();
        QWidget* panel = it->first;
        // Jumping to the end finishes the slide as its timer would.
        if (QVariantAnimation* a = it->second.animation; a && a->state() == QAbstractAnimation::Running)
            a->setCurrentTime(a->duration());
        stop(panel); // in case it was not running
    }
}

void PanelSlide::start(QWidget* panel, QWidget* moving, SlideEdge edge, int ms, bool in, QPoint home)
{
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(std::max(1, ms));
    // The value is how far out the picture is: 1 to 0 coming in, 0 to 1 going out.
    animation->setStartValue(in ? 1.0 : 0.0);
    animation->setEndValue(in ? 0.0 : 1.0);
    QPointer<QWidget> target(moving);
    const QSize size = panel->size();
    auto apply = [target, home, size, edge](double hidden) {
        if (!target)
            return;
        const SlideStep step = slideStep(size, edge, hidden);
        target->move(home + step.offset);
        // Only the part still inside the frame shows. (An empty mask would show the whole
        // widget: a point outside it shows none.)
        const QRect visible = step.visible;
        target->setMask(visible.isEmpty() ? QRegion(-1, -1, 1, 1) : QRegion(visible));
    };
    connect(animation, &QVariantAnimation::valueChanged, this, [apply](const QVariant& v) { apply(v.toDouble()); });
    connect(animation, &QVariantAnimation::finished, this, [this, panel] { stop(panel); });
    Slide s;
    s.panel = panel;
    s.ghost = moving == panel ? nullptr : moving;
    s.animation = animation;
    s.home = home;
    slides_[panel] = s;
    apply(in ? 1.0 : 0.0);
    animation->start();
}

void PanelSlide::show(QWidget* panel, SlideEdge edge, int ms)
{
    if (!panel || !panel->isHidden())
        return;
    if (!panel->window()->isVisible()) {
        stop(panel); // nothing to watch
        panel->show();
        panel->raise();
        return;
    }
    const QPoint home = sliding(panel) ? slides_[panel].home : panel->pos();
    stop(panel);
    panel->show();
    panel->raise();
    start(panel, panel, edge, ms, true, home);
}

void PanelSlide::hide(QWidget* panel, SlideEdge edge, int ms)
{
    if (!panel || panel->isHidden())
        return;
    if (!panel->window()->isVisible()) {
        stop(panel);
        panel->hide();
        return;
    }
    const QPoint home = sliding(panel) ? slides_[panel].home : panel->pos();
    stop(panel);
    // The panel is hidden at once; its picture slides out in its place.
    QWidget* ghost = nullptr;
    if (QWidget* parent = panel->parentWidget()) {
        auto* label = new QLabel(parent);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setPixmap(panel->grab());
        label->setGeometry(QRect(home, panel->size()));
        label->show();
        label->raise();
        ghost = label;
    }
    panel->hide();
    if (ghost)
        start(panel, ghost, edge, ms, false, home);
}

} // namespace visualizer
