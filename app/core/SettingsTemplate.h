// The program's own copy of the settings document (resources/Settings.plist) as a tree. The
// file is written from this tree by make_settings_plist; a test keeps the two equal.
#pragma once

#include "platform/PropertyList.h"

// Raised whenever a key is added, so that older public copies are replaced at the next start.
inline constexpr int kSettingsTemplateVersion = 1;

platform::PValue makeSettingsTemplate();
