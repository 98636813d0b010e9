#include "UserDefaults.h"

#include "Folders.h"

#include <QSettings>
#include <QString>

#include <mutex>

namespace platform::UserDefaults {

namespace {

std::mutex& lock()
{
    static std::mutex m;
    return m;
}

// A fresh QSettings per call: the configuration folder may move between tests, and QSettings
// objects are not to be shared between threads.
QSettings open()
{
    return QSettings(QString::fromStdString(file().string()), QSettings::IniFormat);
}

} // namespace

std::filesystem::path file() { return Folders::configFolder() / "UserDefaults.ini"; }

std::optional<std::string> string(const std::string& key)
{
    std::lock_guard g(lock());
    auto s = open();
    QVariant v = s.value(QString::fromStdString(key));
    if (!v.isValid())
        return std::nullopt;
    return v.toString().toStdString();
}

void setString(const std::string& key, const std::string& value)
{
    std::lock_guard g(lock());
    std::error_code ec;
    std::filesystem::create_directories(file().parent_path(), ec);
    auto s = open();
    s.setValue(QString::fromStdString(key), QString::fromStdString(value));
    s.sync();
}

void remove(const std::string& key)
{
    std::lock_guard g(lock());
    auto s = open();
    s.remove(QString::fromStdString(key));
    s.sync();
}

bool synchronize()
{
    std::lock_guard g(lock());
    auto s = open();
    s.sync();
    return s.status() == QSettings::NoError;
}

} // namespace platform::UserDefaults
