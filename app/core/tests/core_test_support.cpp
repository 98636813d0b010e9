#include "core/tests/core_test_support.h"

#include "core/GlobalVar.h"
#include "platform/DispatchQueue.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

TempHome::TempHome()
{
    std::string pattern = (fs::temp_directory_path() / "solvik-shell-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    setenv("SOLVIK_PUBLIC_DIR", publicDir().c_str(), 1);
    setenv("SOLVIK_DOCUMENTS_DIR", documentsDir().c_str(), 1);
    setenv("SOLVIK_CONFIG_DIR", configDir().c_str(), 1);
}

TempHome::~TempHome()
{
    unsetenv("SOLVIK_PUBLIC_DIR");
    unsetenv("SOLVIK_DOCUMENTS_DIR");
    unsetenv("SOLVIK_CONFIG_DIR");
    std::error_code ec;
    // A test may have taken permissions away; give them back so everything can be removed.
    for (fs::recursive_directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

void resetShellState()
{
    auto& gv = GlobalVar::sharedInstance();
    gv.setPlistSettingsData(std::nullopt);
    gv.setPlistSettingsPath_SharedPublic({});
    gv.setStrSettings_ExportLog_Current({});
    gv.setStringOfPath_LogFile({});
    gv.setNConnectionType(-1);
}

void startWithAnEmptyWhiteboard(const TempHome& home)
{
    auto& gv = GlobalVar::sharedInstance();
    gv.arrayWBPageObjs_ensure()->removeAll();
    gv.setIndexOfSelectedWBPage(-1);
    gv.setStringOfPath_Output(home.documentsDir().string());
}

void ensureApp()
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char arg0[] = "shell_tests";
        static char* argv[] = {arg0, nullptr};
        new QGuiApplication(argc, argv); // lives until the program ends
    }
    platform::MainThread::adopt();
}

bool pumpUntil(const std::function<bool()>& done, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}
