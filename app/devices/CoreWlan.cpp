#include "devices/CoreWlan.h"

#include <algorithm>
#include <mutex>

bool CWNetwork::supportsSecurity(CWSecurity kind) const
{
    return std::find(securities.begin(), securities.end(), kind) != securities.end();
}

bool CWInterface::associateToNetwork(const CWNetwork& network, const std::string& password, std::string* error) const
{
    std::optional<std::string> pw;
    if (!password.empty())
        pw = password;
    return backend_->associate(name_, network, pw, error, std::chrono::seconds(30));
}

std::shared_ptr<CWWiFiClient> CWWiFiClient::sharedWiFiClient()
{
    return std::make_shared<CWWiFiClient>(devices::wifiBackend());
}

std::shared_ptr<CWInterface> CWWiFiClient::interface() const
{
    auto names = backend_->interfaceNames();
    if (names.empty())
        return nullptr;
    return std::make_shared<CWInterface>(backend_, names.front());
}

std::vector<std::shared_ptr<CWInterface>> CWWiFiClient::interfaces() const
{
    std::vector<std::shared_ptr<CWInterface>> list;
    for (const auto& n : backend_->interfaceNames())
        list.push_back(std::make_shared<CWInterface>(backend_, n));
    return list;
}

std::vector<CWNetwork> CWMergeNetworks(const std::vector<CWNetwork>& networks)
{
    std::vector<CWNetwork> merged;
    for (const CWNetwork& n : networks) {
        auto it = std::find_if(merged.begin(), merged.end(), [&](const CWNetwork& m) { return m.ssid == n.ssid; });
        if (it == merged.end())
            merged.push_back(n);
        else if (n.rssiValue > it->rssiValue)
            *it = n;
    }
    return merged;
}

namespace devices {

namespace {
std::mutex backendMutex;
std::shared_ptr<WifiBackend> installed;
} // namespace

std::shared_ptr<WifiBackend> wifiBackend()
{
    std::lock_guard lock(backendMutex);
    if (!installed)
        installed = makeNetworkManagerBackend();
    return installed;
}

void setWifiBackend(std::shared_ptr<WifiBackend> backend)
{
    std::lock_guard lock(backendMutex);
    installed = std::move(backend);
}

int rssiFromPercent(int percent)
{
    // The usual reading of NetworkManager's strength: 100 % is -50 dBm, 0 % is -100 dBm.
    return std::clamp(percent, 0, 100) / 2 - 100;
}

std::string securityName(const CWNetwork& n)
{
    struct Named {
        CWSecurity kind;
        const char* name;
    };
    static constexpr Named ORDER[] = {{kCWSecurityWPA2Personal, "WPA2/PSK"}, {kCWSecurityNone, "Open"},
                                      {kCWSecurityWPA2Enterprise, "WPA2"},   {kCWSecurityWEP, "WEP"},
                                      {kCWSecurityWPAPersonal, "WPA/PSK"},  {kCWSecurityWPAEnterprise, "WPA/TKIP"},
                                      {kCWSecurityWPAPersonalMixed, "WPA mixed"}};
    for (const Named& x : ORDER)
        if (n.supportsSecurity(x.kind))
            return x.name;
    return "Other/Unknow";
}

std::string signalImageName(int rssi)
{
    if (rssi >= -50)
        return "Signal_4_Hover";
    if (rssi >= -69)
        return "Signal_3_Hover";
    if (rssi >= -79)
        return "Signal_2_Hover";
    return "Signal_1_Hover";
}

} // namespace devices
