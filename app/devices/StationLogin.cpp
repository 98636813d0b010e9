#include "devices/StationLogin.h"

#include "devices/DeviceLog.h"
#include "platform/Folders.h"

#include <cstdlib>
#include <fcntl.h>
#include <libsecret/secret.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace devices {

using platform::PValue;

namespace {

const SecretSchema* stationSchema()
{
    static const SecretSchema schema = {"org.solvik.Visual.StationLogin",
                                        SECRET_SCHEMA_NONE,
                                        {{"device", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

class KeyringSecretStore : public SecretStore {
public:
    bool store(const std::string& device, const std::string& password) override
    {
        GError* error = nullptr;
        std::string label = "Solvik Visual station login: " + device;
        gboolean ok = secret_password_store_sync(stationSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(), password.c_str(),
                                                 nullptr, &error, "device", device.c_str(), nullptr);
        if (error) {
            platformLog(std::string("< keyring: ") + error->message + " >");
            g_error_free(error);
        }
        return ok;
    }
    std::optional<std::string> lookup(const std::string& device) override
    {
        GError* error = nullptr;
        gchar* pw = secret_password_lookup_sync(stationSchema(), nullptr, &error, "device", device.c_str(), nullptr);
        if (error)
            g_error_free(error);
        if (!pw)
            return std::nullopt;
        std::string text = pw;
        secret_password_free(pw);
        return text;
    }
};

// Keyring first; the private file when the keyring refuses.
class KeyringOrFile : public SecretStore {
public:
    explicit KeyringOrFile(std::filesystem::path file) : file_(std::move(file)) {}
    bool store(const std::string& device, const std::string& password) override
    {
        return keyring_.store(device, password) || file_.store(device, password);
    }
    std::optional<std::string> lookup(const std::string& device) override
    {
        if (auto pw = keyring_.lookup(device))
            return pw;
        return file_.lookup(device);
    }

private:
    KeyringSecretStore keyring_;
    FileSecretStore file_;
};

bool keyringAvailable()
{
    // Without a session bus there is no keyring; never start a bus of our own.
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!bus || !*bus)
        return false;
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (error)
        g_error_free(error);
    if (!service)
        return false;
    g_object_unref(service);
    return true;
}

std::mutex storeMutex;
std::shared_ptr<SecretStore> installedStore;

} // namespace

bool FileSecretStore::store(const std::string& device, const std::string& password)
{
    PValue root = PValue::dict();
    if (std::filesystem::exists(file_)) {
        auto read = platform::readPropertyList(file_);
        if (auto* v = std::get_if<PValue>(&read); v && v->isDict())
            root = *v;
    }
    root.set(device, PValue(password));
    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    // Made readable by the user only before anything is written into it.
    std::filesystem::path tmp = file_;
    tmp += ".new";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::fchmod(fd, 0600);
    std::string xml = platform::toXml(root);
    bool ok = ::write(fd, xml.data(), xml.size()) == ssize_t(xml.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(tmp.c_str(), file_.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

std::optional<std::string> FileSecretStore::lookup(const std::string& device)
{
    if (!std::filesystem::exists(file_))
        return std::nullopt;
    auto read = platform::readPropertyList(file_);
    auto* v = std::get_if<PValue>(&read);
    if (!v)
        return std::nullopt;
    const PValue* entry = v->find(device);
    return entry ? entry->asString() : std::nullopt;
}

std::shared_ptr<SecretStore> secretStore()
{
    std::lock_guard lock(storeMutex);
    if (!installedStore) {
        auto file = platform::Folders::configFolder() / "station-logins.plist";
        if (keyringAvailable())
            installedStore = std::make_shared<KeyringOrFile>(file);
        else
            installedStore = std::make_shared<FileSecretStore>(file);
    }
    return installedStore;
}

void setSecretStore(std::shared_ptr<SecretStore> store)
{
    std::lock_guard lock(storeMutex);
    installedStore = std::move(store);
}

std::string func_STA_EncryptDecrypt_Q_Input(const std::string& text, int64_t length)
{
    // XOR with a repeating key: applying it twice gives the text back.
    static constexpr char KEY[] = "SolvikStation";
    size_t n = size_t(std::clamp<int64_t>(length, 0, 2047));
    n = std::min(n, text.size());
    std::string out(n, '\0');
    for (size_t i = 0; i < n; ++i)
        out[i] = char(text[i] ^ KEY[i % (sizeof KEY - 1)]);
    return out;
}

int64_t utf16Length(const std::string& s)
{
    int64_t units = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        auto c = uint8_t(s[i]);
        if ((c & 0xC0) == 0x80)
            continue; // continuation byte
        units += (c >= 0xF0) ? 2 : 1;
    }
    return units;
}

LoginRecord findLoginRecord(const PValue* root, const std::string& deviceName, SecretStore& secrets)
{
    LoginRecord r;
    const PValue* logins = root ? root->findPath({"App", "STALogin"}) : nullptr;
    const PValue* count = logins ? logins->find("Count") : nullptr;
    r.count = count ? count->asInteger().value_or(0) : 0;
    if (r.count < 1)
        return r;
    // A document may claim any count; the search stops at the records it really holds.
    for (int64_t i = 0; i < r.count && i < 100000; ++i) {
        const PValue* rec = logins->find(std::to_string(i));
        if (!rec)
            continue;
        const PValue* dev = rec->find("Device");
        auto devText = dev ? dev->asString() : std::nullopt;
        if (!devText)
            continue;
        r.device = *devText;
        if (*devText != deviceName)
            continue;
        r.index = i;
        if (const PValue* n = rec->find("Name"))
            r.name = n->asString().value_or("");
        if (const PValue* l = rec->find("Length"))
            r.length = l->asString().value_or(std::to_string(l->asInteger().value_or(0)));
        r.password = secrets.lookup(deviceName);
        if (!r.password) {
            const PValue* pwd = rec->find("PWD");
            if (pwd && pwd->asData() && !pwd->asData()->bytes.empty()) {
                const auto& b = pwd->asData()->bytes;
                int64_t len = 0;
                if (const PValue* l = rec->find("Length"))
                    len = l->asInteger().value_or(0);
                r.password = func_STA_EncryptDecrypt_Q_Input(std::string(b.begin(), b.end()), len);
            }
        }
        return r;
    }
    return r;
}

bool storeLoginRecord(PValue& root, const LoginRecord& found, const std::string& deviceName, const std::string& userName,
                      const std::string& password, SecretStore& secrets)
{
    PValue* app = root.find("App");
    if (!app)
        app = &root.set("App", PValue::dict());
    PValue* logins = app->find("STALogin");
    if (!logins)
        logins = &app->set("STALogin", PValue::dict());
    int64_t index = found.index;
    if (index < 0) {
        index = found.count;
        logins->set("Count", PValue(std::to_string(found.count + 1)));
    }
    PValue record = PValue::dict();
    record.set("Device", PValue(deviceName));
    record.set("Name", PValue(userName));
    record.set("Length", PValue(std::to_string(utf16Length(password))));
    // The password itself is kept out of the public settings file.
    record.set("PWD", PValue(PValue::Data{}));
    logins->set(std::to_string(index), std::move(record));
    return secrets.store(deviceName, password);
}

} // namespace devices
