// Names of a window's controls for the user who cannot see their pictures: a screen reader, an
// automation tool, or the pointer resting on an icon-only button (its tooltip). The name is the
// text of a string-table key and is always set; the tooltip follows the window's tooltip setting.
#pragma once

#include <initializer_list>
#include <optional>

class QString;
class QWidget;

namespace platform {

struct ControlName {
    const char* object; // the control's object name (its outlet name)
    const char* key;    // the string-table key of its name
};

// Gives every control of `root` that the list names its accessible name; with a tooltip setting
// the tooltip is set to the same text (on) or cleared (off); without one it is left alone.
// Names of controls the window does not have are skipped.
void nameControls(QWidget* root, std::initializer_list<ControlName> names, std::optional<bool> tooltips = std::nullopt);
// The parts Qt builds inside composite controls (a pop-up's list, a spin box's text field) take the
// name of their control, which its label or its shown text gives; a menu bar's button for the
// menus that do not fit is named "More menus", as name and tooltip.
void nameInnerParts(QWidget* root);
// The label a control shows that a user can say (a button's text without its mnemonic marks);
// empty when it shows none, or symbols alone.
QString shownLabel(const QWidget* control);
// The control's accessible name is `text`, unless the control shows a label that text leaves
// out: then the name is the label and `text` its description.
void setNameHoldingLabel(QWidget* control, const QString& text);
// After the control's label changed: a set name is made to hold the new label again.
void keepLabelInName(QWidget* control);
// One control, named by setNameHoldingLabel with the key's text.
void nameControl(QWidget* control, const char* key, std::optional<bool> tooltip = std::nullopt);

} // namespace platform
