// The program's pictures: the named images of its controls (drawn for this program as SVG files
// in the resources' "icons" folder), with the desktop theme's icon of the same meaning first
// where one exists. A button's three looks (normal, hover, pressed) are the files
// "<name>_Normal", "<name>_Hover" and "<name>_Pressed".
#pragma once

#include <QIcon>
#include <QPixmap>

#include <string>

class KlemAnswerButton;

// The named image; a null icon when neither the theme nor the resources have it.
QIcon appIcon(const std::string& name);
// The named image at a size in points, for image views.
QPixmap appPixmap(const std::string& name, int size);
// Whether the resources hold a picture of that name.
bool hasAppIcon(const std::string& name);
// Gives a button the named image (all looks alike) at the given icon size.
void setButtonIcon(KlemAnswerButton& button, const std::string& name, int size);
// Gives a button the three looks "<base>_Normal", "<base>_Hover" and "<base>_Pressed" (the
// pressed look also serves the selected state), and restyles it.
void setButtonImages(KlemAnswerButton& button, const std::string& base, int size);
