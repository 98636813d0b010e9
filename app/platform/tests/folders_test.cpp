#include "platform/Folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;
using namespace platform;

namespace {
struct EnvGuard {
    std::string name;
    std::optional<std::string> old;
    EnvGuard(const char* n, const char* value) : name(n)
    {
        if (const char* v = std::getenv(n))
            old = v;
        if (value)
            setenv(n, value, 1);
        else
            unsetenv(n);
    }
    ~EnvGuard()
    {
        if (old)
            setenv(name.c_str(), old->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

fs::path tempDir()
{
    std::string tmpl = (fs::temp_directory_path() / "solvik-folders-XXXXXX").string();
    return mkdtemp(tmpl.data());
}
} // namespace

TEST(Folders, EnvironmentOverridesWin)
{
    EnvGuard a("SOLVIK_PUBLIC_DIR", "/tmp/pub"), b("SOLVIK_CONFIG_DIR", "/tmp/cfg"),
        c("SOLVIK_DOCUMENTS_DIR", "/tmp/docs");
    EXPECT_EQ(Folders::publicFolder(), "/tmp/pub");
    EXPECT_EQ(Folders::configFolder(), "/tmp/cfg");
    EXPECT_EQ(Folders::documentsFolder(), "/tmp/docs");
}

TEST(Folders, XdgUserDirsAndFallbacks)
{
    fs::path home = tempDir();
    EnvGuard a("SOLVIK_PUBLIC_DIR", nullptr), b("SOLVIK_CONFIG_DIR", nullptr), h("HOME", home.c_str()),
        x("XDG_CONFIG_HOME", nullptr), d("SOLVIK_DOCUMENTS_DIR", nullptr);
    EXPECT_EQ(Folders::publicFolder(), home / "Public");
    EXPECT_EQ(Folders::configFolder(), home / ".config" / "solvik-visual");

    fs::create_directories(home / ".config");
    std::ofstream(home / ".config" / "user-dirs.dirs") << "# comment\n"
                                                          "XDG_PUBLICSHARE_DIR=\"$HOME/Öffentlich\"\n"
                                                          "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n";
    EXPECT_EQ(Folders::publicFolder(), home / "Öffentlich");
    EXPECT_EQ(Folders::documentsFolder(), fs::path("/srv/docs"));
    fs::remove_all(home);
}

TEST(Folders, MalformedUserDirEntriesAreIgnored)
{
    fs::path dir = tempDir();
    std::ofstream(dir / "user-dirs.dirs") << "XDG_A_DIR=$HOME/x\nXDG_B_DIR=\"relative\"\nXDG_C_DIR=\"$HOMEx\"\n";
    for (const char* name : {"XDG_A_DIR", "XDG_B_DIR", "XDG_C_DIR", "XDG_MISSING_DIR"})
        EXPECT_TRUE(Folders::readUserDir(dir / "user-dirs.dirs", name, "/home/u").empty()) << name;
    fs::remove_all(dir);
}
