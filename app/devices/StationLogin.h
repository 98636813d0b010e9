// Station-mode logins: the login records of the settings document (App/STALogin), the
// passwords kept apart from it in the user's keyring or a private file, and the account
// comparison of the automatic login.
#pragma once

#include "platform/PropertyList.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace devices {

// Where station passwords are kept, by camera name.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    virtual bool store(const std::string& device, const std::string& password) = 0;
    virtual std::optional<std::string> lookup(const std::string& device) = 0;
};

// A property list readable and writable by the user only (created with mode 0600).
class FileSecretStore : public SecretStore {
public:
    explicit FileSecretStore(std::filesystem::path file) : file_(std::move(file)) {}
    bool store(const std::string& device, const std::string& password) override;
    std::optional<std::string> lookup(const std::string& device) override;
    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
};

// The user's keyring through libsecret when a session bus with a Secret Service answers,
// else the file "station-logins.plist" in the config folder.
std::shared_ptr<SecretStore> secretStore();
void setSecretStore(std::shared_ptr<SecretStore> store); // tests

// The reversible scramble of passwords that older settings documents hold in PWD. Reads at
// most `length` bytes of the text (and never more than it has or 2,047).
std::string func_STA_EncryptDecrypt_Q_Input(const std::string& text, int64_t length);

struct LoginRecord {
    int64_t count = 0;  // records in the document
    int64_t index = -1; // the record found, -1 for none
    std::string device, name, length;
    std::optional<std::string> password;
};

// The first record whose Device equals the camera's name; its password from the store (or,
// for a record written before, unscrambled from PWD).
LoginRecord findLoginRecord(const platform::PValue* root, const std::string& deviceName, SecretStore& secrets);

// Adds or overwrites the record for the camera: Device, Name and Length in the document, the
// password in the store (PWD stays empty). Returns false when the store refused it.
bool storeLoginRecord(platform::PValue& root, const LoginRecord& found, const std::string& deviceName,
                      const std::string& userName, const std::string& password, SecretStore& secrets);

// Length as the settings document counts it: UTF-16 code units.
int64_t utf16Length(const std::string& utf8);

} // namespace devices
