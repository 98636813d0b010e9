#include "settings/Availability.h"

#include "platform/LocalizedStrings.h"

#include <QAction>
#include <QEvent>
#include <QWidget>

namespace {

constexpr const char* kUnavailableProperty = "solvikUnavailable";

QString withNote(const QString& tip)
{
    const QString note = QString::fromStdString(notAvailableText());
    if (tip.isEmpty() || tip == note)
        return note;
    if (tip.endsWith(" (" + note + ")"))
        return tip;
    return tip + " (" + note + ")";
}

// Keeps its control disabled and its tooltip carrying the note.
class UnavailableGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* w = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::EnabledChange && w->isEnabled())
            w->setEnabled(false);
        else if (event->type() == QEvent::ToolTipChange && w->toolTip() != withNote(w->toolTip()))
            w->setToolTip(withNote(w->toolTip()));
        return false;
    }
};

} // namespace

std::string notAvailableText() { return platform::tr("Not available in this version"); }

void markUnavailable(QWidget* control)
{
    if (!control || isMarkedUnavailable(control))
        return;
    control->setProperty(kUnavailableProperty, true);
    control->setEnabled(false);
    control->setToolTip(withNote(control->toolTip()));
    control->installEventFilter(new UnavailableGuard(control));
}

void markUnavailable(QAction* action)
{
    if (!action)
        return;
    action->setEnabled(false);
    action->setToolTip(withNote(action->text().remove('&')));
    action->setStatusTip(action->toolTip());
}

bool isMarkedUnavailable(const QWidget* control)
{
    return control && control->property(kUnavailableProperty).toBool();
}
