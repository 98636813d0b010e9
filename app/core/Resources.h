// Where the program's resources (Settings.plist, string tables) are: beside the program in
// ../share/solvik-visual, else the source tree's resources folder.
#pragma once

#include <filesystem>

std::filesystem::path resourcesFolder();
