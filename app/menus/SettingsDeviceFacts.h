// Gives the settings pages their view of the cameras, formats and microphones held in GlobalVar
// (the device records live in the device layer, which the settings folder does not reach).
#pragma once

namespace menus {

void installSettingsDeviceFacts();

} // namespace menus
