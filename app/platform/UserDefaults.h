// The program's user defaults (the output folder and the like): a QSettings file in the
// configuration folder, so tests move it with SOLVIK_CONFIG_DIR.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform::UserDefaults {

std::filesystem::path file(); // <config folder>/UserDefaults.ini
std::optional<std::string> string(const std::string& key);
void setString(const std::string& key, const std::string& value);
void remove(const std::string& key);
// Writes pending changes to disk; false when the file cannot be written.
bool synchronize();

} // namespace platform::UserDefaults
