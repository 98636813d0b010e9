#include "devices/DeviceConfig.h"

#include <cstdlib>
#include <optional>

namespace devices {

namespace {

std::mutex configMutex;
std::optional<DeviceLinkConfig> current;

std::optional<uint16_t> portFromEnv(const char* name)
{
    const char* v = std::getenv(name);
    if (!v || !*v)
        return std::nullopt;
    char* end = nullptr;
    long n = std::strtol(v, &end, 10);
    if (*end || n < 0 || n > 65535)
        return std::nullopt;
    return uint16_t(n);
}

constexpr size_t kStationPasswordDigits = 4;

bool isFourDigits(const std::string& text)
{
    return text.size() == kStationPasswordDigits && text.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

bool isDottedQuad(const std::string& text)
{
    int parts = 0;
    size_t i = 0;
    while (i <= text.size()) {
        size_t start = i;
        int value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            value = value * 10 + (text[i] - '0');
            if (i - start >= 3)
                return false;
            ++i;
        }
        size_t len = i - start;
        if (len == 0 || value > 255 || (len > 1 && text[start] == '0'))
            return false;
        ++parts;
        if (i == text.size())
            break;
        if (text[i] != '.' || parts == 4)
            return false;
        ++i;
    }
    return parts == 4;
}

DeviceLinkConfig applyEnvironment(DeviceLinkConfig config)
{
    if (const char* v = std::getenv("SOLVIK_BROADCAST_ADDRESSES"); v && *v) {
        config.broadcastAddresses.clear();
        std::string all = v;
        size_t pos = 0;
        while (pos <= all.size()) {
            size_t comma = all.find(',', pos);
            std::string one = all.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
            if (isDottedQuad(one))
                config.broadcastAddresses.push_back(one);
            if (comma == std::string::npos)
                break;
            pos = comma + 1;
        }
    }
    if (auto p = portFromEnv("SOLVIK_DISCOVERY_PORT"))
        config.discoveryPort = *p;
    if (auto p = portFromEnv("SOLVIK_DISCOVERY_LOCAL_PORT"))
        config.discoveryLocalPort = *p;
    if (auto p = portFromEnv("SOLVIK_CAMERA_HTTP_PORT"))
        config.httpPort = *p;
    if (const char* v = std::getenv("SOLVIK_ACCESS_POINT_ADDRESS"); v && isDottedQuad(v))
        config.accessPointAddress = v;
    if (const char* v = std::getenv("SOLVIK_STATION_USER"); v && *v)
        config.defaultStationUser = v;
    if (const char* v = std::getenv("SOLVIK_STATION_PASSWORD"); v && isFourDigits(v))
        config.defaultStationPassword = v;
    return config;
}

DeviceLinkConfig deviceLinkConfig()
{
    std::lock_guard lock(configMutex);
    if (!current)
        current = applyEnvironment(DeviceLinkConfig{});
    return *current;
}

void setDeviceLinkConfig(const DeviceLinkConfig& config)
{
    std::lock_guard lock(configMutex);
    current = config;
}

} // namespace devices
