// Controls of windows and modes this program does not have: they stay on screen where the
// user expects them, disabled, and their tooltip says they are not available. Whatever later
// enables such a control or sets its tooltip, it stays disabled and keeps saying so.
#pragma once

#include <string>

class QAction;
class QWidget;

// "Not available in this version", in the user's language.
std::string notAvailableText();
void markUnavailable(QWidget* control);
void markUnavailable(QAction* action);
bool isMarkedUnavailable(const QWidget* control);
