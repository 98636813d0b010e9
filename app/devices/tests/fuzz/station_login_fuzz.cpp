// Login records live in the settings document, which other programs and older versions write:
// any document must find a record or none, take a new one, and unscramble any old password.
#include "devices/StationLogin.h"

#include <cstdint>
#include <map>
#include <string>
#include <variant>

namespace {

// The search walks this many records; a document claiming more is beyond what it promises.
constexpr int64_t kSearchedRecords = 100000;

class MemoryStore : public devices::SecretStore {
public:
    bool store(const std::string& device, const std::string& password) override
    {
        table_[device] = password;
        return true;
    }
    std::optional<std::string> lookup(const std::string& device) override
    {
        auto it = table_.find(device);
        return it == table_.end() ? std::nullopt : std::optional<std::string>(it->second);
    }

private:
    std::map<std::string, std::string> table_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    (void)devices::func_STA_EncryptDecrypt_Q_Input(bytes, int64_t(size) - 1);
    (void)devices::utf16Length(bytes);
    auto parsed = platform::parsePropertyList(bytes);
    auto* root = std::get_if<platform::PValue>(&parsed);
    if (!root)
        return 0;
    MemoryStore secrets;
    for (const char* device : {"Kestal-1234", ""}) {
        auto found = devices::findLoginRecord(root, device, secrets);
        if (found.index >= found.count && found.index != -1)
            __builtin_trap(); // a record past the end
        if (!devices::storeLoginRecord(*root, found, device, "user", "pass\"word<>", secrets))
            __builtin_trap(); // the memory store never refuses
        auto again = devices::findLoginRecord(root, device, secrets);
        const bool countSane = found.count >= 0 && found.count < kSearchedRecords;
        if (countSane && (again.index < 0 || again.password != "pass\"word<>"))
            __builtin_trap(); // what was stored must be found
    }
    return 0;
}
