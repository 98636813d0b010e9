// The user's folders. Each can be moved by an environment variable so that tests run in a
// temporary folder and never touch the real home.
#pragma once

#include <filesystem>

namespace platform::Folders {

// SOLVIK_PUBLIC_DIR, else the XDG public-share folder (user-dirs.dirs), else ~/Public.
std::filesystem::path publicFolder();
// SOLVIK_DOCUMENTS_DIR, else the XDG documents folder, else ~/Documents.
std::filesystem::path documentsFolder();
// SOLVIK_CONFIG_DIR, else $XDG_CONFIG_HOME/solvik-visual, else ~/.config/solvik-visual.
std::filesystem::path configFolder();
// $HOME, else the password database's home.
std::filesystem::path homeFolder();

// Reads one XDG_…_DIR entry of a user-dirs.dirs file ("$HOME/Public" or an absolute path);
// empty when the entry is missing or malformed.
std::filesystem::path readUserDir(const std::filesystem::path& userDirsFile, const char* name,
                                  const std::filesystem::path& home);

} // namespace platform::Folders
