// Checks of a window as its user meets it, for the window tests of every folder:
// - every visible, enabled button (and pop-up) is the widget under its own centre, so a click
//   there reaches it: no label, plate or layer lies over it, and it is not outside its panel;
// - no two visible sibling widgets overlap, unless one is a declared overlay
//   (platform::declareOverlay): nothing is piled on anything else by accident.
// And a click that lands where a user's click lands: through the window at a screen point, on
// whatever widget is there.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <string>
#include <vector>

class QWidget;

namespace widget_checks {

// The problems of a shown window or dialog at its present size; empty when there are none.
std::vector<std::string> layoutProblems(QWidget* window);
// The same at the window's present size and at its minimum size (each problem says which);
// the window is given its size back afterwards.
std::vector<std::string> layoutProblemsAtDefaultAndMinimum(QWidget* window);
// The shown labels, buttons, boxes and fields of a window that are smaller than their text
// needs (Qt then cuts the text or the box), or that reach out of the widget holding them, each
// as "name WxH, needs WxH"; empty when every control is whole.
std::vector<std::string> squeezedControls(QWidget* window);
// The problems as one text, one a line, for a test's failure message.
std::string describe(const std::vector<std::string>& problems);

// Presses and releases the left button at the screen point of the widget's centre, through its
// window, as the window system delivers a user's click. Returns false when another widget is
// under that point (the click then went to that widget, as it would for the user).
bool userClick(QWidget* target);
// The same at a point given in the widget's coordinates.
bool userClickAt(QWidget* target, QPoint point);
// The widget a click at the widget's centre reaches.
QWidget* widgetUnderCentre(QWidget* target);

// What a floating panel whose frame on the screen (title bar and borders included) is
// `panelFrame` takes from the user: each of `controls` it overlaps or that a click at its centre
// no longer reaches, and each shown output-file list of `window` it overlaps; empty when it leaves
// them all in reach.
std::vector<std::string> coveredByPanel(const QRect& panelFrame, const std::vector<QWidget*>& controls,
                                        const QWidget& window);

// The focusable controls of the window's accessibility tree (buttons, boxes, fields, sliders,
// pop-ups, ...) that have no accessible name (or one of symbols alone), each as "Class objectName (x,y wxh)": what a screen
// reader or an automation tool cannot tell apart. Hidden controls count too, since a panel shows
// them later.
std::vector<std::string> unnamedControls(QWidget* window);

// Saves a picture of the window (as it is drawn) as a PNG file; false when it cannot be written.
bool saveScreenshot(QWidget* window, const std::string& path);
// Saves a picture of the screen of `window` as its user sees it: every shown window of the program
// drawn at its place, `window` first and the others, its panels and dialogs, over it.
bool saveScreenScreenshot(QWidget* window, const std::string& path);

} // namespace widget_checks
