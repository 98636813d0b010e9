#include "Folders.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace platform::Folders {

namespace {

std::filesystem::path fromEnv(const char* name)
{
    const char* v = std::getenv(name);
    return v && *v ? std::filesystem::path(v) : std::filesystem::path();
}

std::filesystem::path xdgConfigHome()
{
    auto p = fromEnv("XDG_CONFIG_HOME");
    return p.is_absolute() ? p : homeFolder() / ".config";
}

std::filesystem::path xdgUserDir(const char* name, const char* fallback)
{
    auto home = homeFolder();
    auto dir = readUserDir(xdgConfigHome() / "user-dirs.dirs", name, home);
    // The XDG rule: a folder set to $HOME itself means "not set".
    if (dir.empty() || dir == home)
        return home / fallback;
    return dir;
}

} // namespace

std::filesystem::path homeFolder()
{
    auto h = fromEnv("HOME");
    if (!h.empty())
        return h;
    if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/tmp";
}

std::filesystem::path readUserDir(const std::filesystem::path& userDirsFile, const char* name,
                                  const std::filesystem::path& home)
{
    std::ifstream in(userDirsFile);
    std::string line;
    const std::string prefix = std::string(name) + "=";
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) != 0)
            continue;
        std::string v = line.substr(prefix.size());
        if (v.size() < 2 || v.front() != '"' || v.back() != '"')
            return {};
        v = v.substr(1, v.size() - 2);
        if (v.rfind("$HOME", 0) == 0) {
            std::string rest = v.substr(5);
            if (!rest.empty() && rest[0] != '/')
                return {};
            return rest.empty() ? home : home / rest.substr(1);
        }
        if (!v.empty() && v[0] == '/')
            return v;
        return {};
    }
    return {};
}

std::filesystem::path publicFolder()
{
    auto p = fromEnv("SOLVIK_PUBLIC_DIR");
    return p.empty() ? xdgUserDir("XDG_PUBLICSHARE_DIR", "Public") : p;
}

std::filesystem::path documentsFolder()
{
    auto p = fromEnv("SOLVIK_DOCUMENTS_DIR");
    return p.empty() ? xdgUserDir("XDG_DOCUMENTS_DIR", "Documents") : p;
}

std::filesystem::path configFolder()
{
    auto p = fromEnv("SOLVIK_CONFIG_DIR");
    return p.empty() ? xdgConfigHome() / "solvik-visual" : p;
}

} // namespace platform::Folders
