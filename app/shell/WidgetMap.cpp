#include "shell/WidgetMap.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QWidget>

#include <cstdio>

namespace {

constexpr int kIntervalMs = 200;

QString nameOf(const QWidget* w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

void describe(const QWidget* window, const QWidget* w, QString& out)
{
    if (!w->isVisible())
        return;
    if (w == window || !w->objectName().isEmpty()) {
        const QPoint at = w->mapToGlobal(QPoint(0, 0));
        const auto* label = qobject_cast<const QLabel*>(w);
        const bool picture = label && !label->pixmap().isNull();
        out += QString("%1\t%2\t%3\t%4\t%5\t%6\t%7\t%8\n")
                   .arg(nameOf(window), nameOf(w))
                   .arg(at.x())
                   .arg(at.y())
                   .arg(w->width())
                   .arg(w->height())
                   .arg(w->isEnabled() ? 1 : 0)
                   .arg(picture ? 1 : 0);
    }
    for (const QObject* child : w->children())
        if (auto* cw = qobject_cast<const QWidget*>(child); cw && !cw->isWindow())
            describe(window, cw, out);
}

} // namespace

WidgetMap::WidgetMap(QString file, QObject* parent) : QObject(parent), file_(std::move(file))
{
    timer_.setInterval(kIntervalMs);
    connect(&timer_, &QTimer::timeout, this, [this] { write(); });
    timer_.start();
}

QString WidgetMap::describeScreen()
{
    QString out;
    for (const QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible())
            describe(top, top, out);
    return out;
}

void WidgetMap::write()
{
    // Written aside and moved in place, so a reader never sees half a map.
    const QString aside = file_ + ".new";
    QFile f(aside);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    // The first line counts the writes: a script that waits for the count to move on knows the
    // program has gone round its event loop since it last looked.
    f.write(QString("#\tgeneration\t%1\n").arg(++generation_).toUtf8());
    f.write(describeScreen().toUtf8());
    f.close();
    std::rename(aside.toLocal8Bit().constData(), file_.toLocal8Bit().constData());
}
