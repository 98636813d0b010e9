#include "platform/tests/WidgetChecks.h"

#include "platform/WidgetRoles.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractSpinBox>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <set>
#include <sstream>

namespace widget_checks {

namespace {

std::string nameOf(const QWidget* w)
{
    if (!w)
        return "nothing";
    const QString name = w->objectName();
    return (name.isEmpty() ? QString("(%1)").arg(w->metaObject()->className()) : name).toStdString();
}

std::string rectText(const QRect& r)
{
    std::ostringstream s;
    s << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    return s.str();
}

// Whether a widget is one whose children Qt arranges itself (scroll areas, pop-ups).
bool qtComposite(const QWidget* w)
{
    return qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QComboBox*>(w);
}

// Where the widget's point stands: inside every ancestor up to the window (true), or cut off by
// a scrolled view (false, with scrolled set), or outside a panel (false, with the panel named).
bool insideAncestors(const QWidget* w, QPoint p, bool& scrolled, std::string& outsideOf)
{
    scrolled = false;
    for (const QWidget* cur = w; cur && !cur->isWindow(); cur = cur->parentWidget()) {
        p = cur->mapToParent(p);
        const QWidget* parent = cur->parentWidget();
        if (!parent->rect().contains(p)) {
            const auto* area = parent->parentWidget() ? qobject_cast<const QAbstractScrollArea*>(parent->parentWidget()) : nullptr;
            if (area && area->viewport() == parent) {
                scrolled = true;
            } else {
                outsideOf = nameOf(parent);
            }
            return false;
        }
    }
    return true;
}

void reachability(QWidget* window, std::vector<std::string>& problems)
{
    QList<QWidget*> controls;
    for (QWidget* w : window->findChildren<QWidget*>())
        if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w))
            controls.append(w);
    for (QWidget* c : controls) {
        if (!c->isVisible() || !c->isEnabled() || c->window() != window || c->width() <= 0 || c->height() <= 0)
            continue;
        // Buttons inside Qt's own composite widgets (a pop-up's arrow, a scroll bar's) are Qt's.
        if (c->parentWidget() && qtComposite(c->parentWidget()) && !qobject_cast<QAbstractScrollArea*>(c->parentWidget()))
            continue;
        bool scrolled = false;
        std::string outside;
        const QPoint centre = c->rect().center();
        if (!insideAncestors(c, centre, scrolled, outside)) {
            if (!scrolled)
                problems.push_back(nameOf(c) + " lies outside " + outside + " (at " +
                                   rectText(QRect(c->mapTo(window, QPoint(0, 0)), c->size())) + ")");
            continue;
        }
        QWidget* hit = QApplication::widgetAt(c->mapToGlobal(centre));
        if (hit != c && !c->isAncestorOf(hit))
            problems.push_back(nameOf(c) + " is covered by " + nameOf(hit) + " at its centre (" +
                               rectText(QRect(c->mapTo(window, QPoint(0, 0)), c->size())) + ")");
    }
}

void overlaps(QWidget* parent, std::vector<std::string>& problems)
{
    QList<QWidget*> shown;
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow() || !w->isVisibleTo(parent) || w->isHidden())
            continue;
        overlaps(w, problems);
        if (platform::isDeclaredOverlay(w) || w->width() <= 0 || w->height() <= 0)
            continue;
        shown.append(w);
    }
    if (qtComposite(parent))
        return;
    const QRect inside = parent->rect();
    for (int i = 0; i < shown.size(); ++i)
        for (int j = i + 1; j < shown.size(); ++j) {
            const QRect a = shown[i]->geometry() & inside, b = shown[j]->geometry() & inside;
            if (!a.isEmpty() && a.intersects(b))
                problems.push_back(nameOf(shown[i]) + " (" + rectText(shown[i]->geometry()) + ") and " + nameOf(shown[j]) + " (" +
                                   rectText(shown[j]->geometry()) + ") overlap in " + nameOf(parent));
        }
}

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

std::vector<std::string> layoutProblems(QWidget* window)
{
    std::vector<std::string> problems;
    if (!window || !window->isVisible()) {
        problems.push_back(nameOf(window) + " is not shown");
        return problems;
    }
    settle();
    reachability(window, problems);
    overlaps(window, problems);
    return problems;
}

std::vector<std::string> layoutProblemsAtDefaultAndMinimum(QWidget* window)
{
    std::vector<std::string> problems;
    if (!window)
        return {"no window"};
    const QSize original = window->size();
    for (const std::string& p : layoutProblems(window))
        problems.push_back("at " + std::to_string(original.width()) + "x" + std::to_string(original.height()) + ": " + p);
    const QSize minimum = window->minimumSize().expandedTo(window->minimumSizeHint()).expandedTo(QSize(1, 1));
    window->resize(minimum);
    settle();
    for (const std::string& p : layoutProblems(window))
        problems.push_back("at the minimum " + std::to_string(window->width()) + "x" + std::to_string(window->height()) +
                           ": " + p);
    window->resize(original);
    settle();
    return problems;
}

std::vector<std::string> squeezedControls(QWidget* window)
{
    std::vector<std::string> problems;
    if (!window || !window->isVisible())
        return {nameOf(window) + " is not shown"};
    settle();
    for (QWidget* w : window->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                             qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w);
        if (!control || !w->isVisible() || w->window() != window)
            continue;
        // The parts of Qt's own composite widgets (a pop-up's field, a scroll bar's arrows) are Qt's.
        if (w->parentWidget() && qtComposite(w->parentWidget()))
            continue;
        const QSize needs = w->minimumSizeHint();
        if (w->width() < needs.width() || w->height() < needs.height())
            problems.push_back(nameOf(w) + " " + rectText(w->geometry()) + ", needs " + std::to_string(needs.width()) + "x" +
                               std::to_string(needs.height()));
        else if (w->parentWidget() && !w->parentWidget()->rect().contains(w->geometry()))
            problems.push_back(nameOf(w) + " " + rectText(w->geometry()) + " reaches out of " + nameOf(w->parentWidget()));
    }
    return problems;
}

std::string describe(const std::vector<std::string>& problems)
{
    std::string text;
    for (const auto& p : problems)
        text += p + "\n";
    return text;
}

QWidget* widgetUnderCentre(QWidget* target)
{
    return target ? QApplication::widgetAt(target->mapToGlobal(target->rect().center())) : nullptr;
}

std::vector<std::string> coveredByPanel(const QRect& panelFrame, const std::vector<QWidget*>& controls,
                                        const QWidget& window)
{
    const std::string panel = "the panel at " + rectText(panelFrame);
    std::vector<std::string> problems;
    for (QWidget* control : controls) {
        if (!control || !control->isVisible()) {
            problems.push_back((control ? nameOf(control) : std::string("a control")) + " is not shown");
            continue;
        }
        const QRect onScreen(control->mapToGlobal(QPoint(0, 0)), control->size());
        if (panelFrame.intersects(onScreen))
            problems.push_back(panel + " covers " + nameOf(control) + " at " + rectText(onScreen));
        QWidget* hit = QApplication::widgetAt(onScreen.center());
        if (hit != control && !control->isAncestorOf(hit))
            problems.push_back(nameOf(control) + " at " + rectText(onScreen) + " is under " + nameOf(hit));
    }
    // The list the user picks output files in.
    for (QListWidget* files : window.findChildren<QListWidget*>())
        if (files->isVisible() && files->accessibleName() == "Output files") {
            const QRect onScreen(files->mapToGlobal(QPoint(0, 0)), files->size());
            if (panelFrame.intersects(onScreen))
                problems.push_back(panel + " covers the output files at " + rectText(onScreen));
        }
    return problems;
}

bool userClickAt(QWidget* target, QPoint point)
{
    if (!target || !target->isVisible())
        return false;
    QWidget* top = target->window();
    QWindow* handle = top->windowHandle();
    if (!handle)
        return false;
    const QPoint global = target->mapToGlobal(point);
    QWidget* hit = QApplication::widgetAt(global);
    const QPoint inWindow = handle->mapFromGlobal(global);
    QTest::mouseMove(handle, inWindow);
    QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, inWindow);
    QCoreApplication::processEvents();
    return hit == target || (hit && target->isAncestorOf(hit));
}

bool userClick(QWidget* target) { return target && userClickAt(target, target->rect().center()); }

bool saveScreenshot(QWidget* window, const std::string& path)
{
    settle();
    return window && window->grab().save(QString::fromStdString(path), "PNG");
}

bool saveScreenScreenshot(QWidget* window, const std::string& path)
{
    settle();
    if (!window || !window->screen())
        return false;
    const QRect screen = window->screen()->geometry();
    QImage picture(screen.size(), QImage::Format_RGB32);
    picture.fill(Qt::darkGray);
    QPainter painter(&picture);
    const auto draw
        = [&](QWidget* w) { painter.drawPixmap(w->mapToGlobal(QPoint(0, 0)) - screen.topLeft(), w->grab()); };
    draw(window);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != window && w->isVisible() && w->screen() == window->screen())
            draw(w);
    painter.end();
    return picture.save(QString::fromStdString(path), "PNG");
}

namespace {

// What a user works: a button never takes the keyboard focus on some desktops, so the role counts
// as much as the focus.
bool isControl(QAccessibleInterface* node)
{
    switch (node->role()) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::EditableText:
    case QAccessible::Link: return true;
    default: return node->state().focusable && qobject_cast<QWidget*>(node->object());
    }
}

// A name of symbols alone ("…", "▲", "+") tells a screen reader's user nothing.
bool saysSomething(const QString& name)
{
    for (QChar c : name)
        if (c.isLetterOrNumber())
            return true;
    return false;
}

void collectUnnamed(QAccessibleInterface* node, std::vector<std::string>& out, std::set<QObject*>& seen, int depth)
{
    if (!node || !node->isValid() || depth > 64)
        return;
    if (QObject* o = node->object(); o && !seen.insert(o).second)
        return;
    if (isControl(node) && !saysSomething(node->text(QAccessible::Name))) {
        std::ostringstream line;
        QObject* o = node->object();
        const QRect r = qobject_cast<QWidget*>(o) ? qobject_cast<QWidget*>(o)->geometry() : QRect();
        line << (o ? o->metaObject()->className() : "?") << " "
             << (o && !o->objectName().isEmpty() ? o->objectName().toStdString() : std::string("(no object name)"))
             << " (" << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << ")";
        // An unnamed part of a composite control: which control it belongs to.
        for (QObject* up = o ? o->parent() : nullptr; o && o->objectName().isEmpty() && up; up = up->parent())
            if (!up->objectName().isEmpty()) {
                line << " in " << up->objectName().toStdString();
                break;
            }
        out.push_back(line.str());
    }
    for (int i = 0; i < node->childCount(); ++i)
        collectUnnamed(node->child(i), out, seen, depth + 1);
}

} // namespace

std::vector<std::string> unnamedControls(QWidget* window)
{
    std::vector<std::string> out;
    std::set<QObject*> seen;
    collectUnnamed(QAccessible::queryAccessibleInterface(window), out, seen, 0);
    // Widgets the tree leaves out (hidden ones, some desktops' views) are walked on their own.
    for (QWidget* w : window->findChildren<QWidget*>())
        collectUnnamed(QAccessible::queryAccessibleInterface(w), out, seen, 0);
    return out;
}

} // namespace widget_checks
