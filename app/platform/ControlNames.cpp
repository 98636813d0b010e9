#include "platform/ControlNames.h"

#include "platform/LocalizedStrings.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QTableView>
#include <QToolButton>
#include <QWidget>

namespace platform {

QString shownLabel(const QWidget* control)
{
    QString text;
    if (auto* b = qobject_cast<const QAbstractButton*>(control))
        text = b->text();
    text.remove(QLatin1Char('&'));
    text = text.simplified();
    for (QChar c : text)
        if (c.isLetterOrNumber())
            return text;
    return {}; // symbols alone are a picture, not a label one can say
}

void setNameHoldingLabel(QWidget* control, const QString& text)
{
    if (!control)
        return;
    // A user of speech control says what the control shows: the name holds the label, and a text
    // that tells more than the label goes into the description.
    const QString label = shownLabel(control);
    if (!label.isEmpty() && !text.contains(label, Qt::CaseInsensitive)) {
        control->setAccessibleName(label);
        control->setAccessibleDescription(text);
    } else {
        control->setAccessibleName(text);
    }
}

void keepLabelInName(QWidget* control)
{
    if (!control || control->accessibleName().isEmpty())
        return; // Qt names it after its label
    const QString description = control->accessibleDescription();
    setNameHoldingLabel(control, description.isEmpty() ? control->accessibleName() : description);
}

void nameControl(QWidget* control, const char* key, std::optional<bool> tooltip)
{
    if (!control || !key)
        return;
    const QString text = QString::fromStdString(tr(key));
    setNameHoldingLabel(control, text);
    if (tooltip)
        control->setToolTip(*tooltip ? text : QString());
}

namespace {

QString accessibleNameOf(QWidget* w)
{
    if (!w->accessibleName().isEmpty())
        return w->accessibleName();
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name) : QString();
}

} // namespace

void nameInnerParts(QWidget* root)
{
    if (!root)
        return;
    for (QComboBox* c : root->findChildren<QComboBox*>()) {
        QString name = accessibleNameOf(c);
        if (name.isEmpty())
            name = c->currentText();
        if (name.isEmpty())
            name = QString::fromStdString(tr("Choices"));
        if (c->view() && c->view()->accessibleName().isEmpty())
            c->view()->setAccessibleName(name);
    }
    // A table's corner button selects every cell.
    QList<QTableView*> tables = root->findChildren<QTableView*>();
    if (auto* t = qobject_cast<QTableView*>(root))
        tables.append(t);
    for (QTableView* t : tables)
        for (QAbstractButton* b : t->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly))
            if (b->accessibleName().isEmpty() && b->text().isEmpty())
                b->setAccessibleName(QString::fromStdString(tr("Select all")));
    // A menu bar's button for the menus that do not fit shows an arrow alone; Qt gives it no
    // tooltip either.
    QList<QMenuBar*> bars = root->findChildren<QMenuBar*>();
    if (auto* m = qobject_cast<QMenuBar*>(root))
        bars.append(m);
    for (QMenuBar* m : bars)
        for (QToolButton* b : m->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
            if (b->accessibleName().isEmpty() && b->text().isEmpty()) {
                const QString name = QString::fromStdString(tr("More menus"));
                b->setAccessibleName(name);
                if (b->toolTip().isEmpty())
                    b->setToolTip(name);
            }
    for (QAbstractSpinBox* b : root->findChildren<QAbstractSpinBox*>()) {
        const QString name = accessibleNameOf(b);
        for (QLineEdit* e : b->findChildren<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly))
            if (e->accessibleName().isEmpty())
                e->setAccessibleName(name);
    }
}

void nameControls(QWidget* root, std::initializer_list<ControlName> names, std::optional<bool> tooltips)
{
    if (!root)
        return;
    for (const ControlName& n : names) {
        if (root->objectName() == QLatin1String(n.object)) {
            nameControl(root, n.key, tooltips);
            continue;
        }
        for (QWidget* w : root->findChildren<QWidget*>(QString::fromLatin1(n.object)))
            nameControl(w, n.key, tooltips);
    }
}

} // namespace platform
