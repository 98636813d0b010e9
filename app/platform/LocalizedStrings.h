// Localised texts: English texts are the keys; a table maps them to the user's language and
// a missing entry falls back to the key itself.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace platform {

class LocalizedStrings {
public:
    static LocalizedStrings& shared();

    // Reads a table in the "key" = "value"; form (with /* */ and // comments and \" \\ \n
    // escapes). Entries are added to what is loaded; returns false with a reason on a malformed
    // file, leaving the table as it was.
    bool loadFile(const std::filesystem::path& path, std::string* error = nullptr);
    bool loadText(const std::string& text, std::string* error = nullptr);
    void set(const std::string& key, const std::string& value);
    void clear();

    std::string lookup(const std::string& key) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> table_;
};

// The program's shorthand: tr("Snapshot").
inline std::string tr(const std::string& key) { return LocalizedStrings::shared().lookup(key); }

} // namespace platform
