// The Wi-Fi client the finder sheets use: interfaces, the network joined, the networks of the
// last scan with their signal and security, and joining a network. The work is done by a
// backend: NetworkManager (libnm) normally, a fake in tests.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

enum CWSecurity : int {
    kCWSecurityNone = 0,
    kCWSecurityWEP = 1,
    kCWSecurityWPAPersonal = 2,
    kCWSecurityWPAPersonalMixed = 3,
    kCWSecurityWPA2Personal = 4,
    kCWSecurityWPAEnterprise = 7,
    kCWSecurityWPA2Enterprise = 9,
};

// One network of a scan.
class CWNetwork {
public:
    std::string ssid;
    int rssiValue = -100;              // dBm
    std::vector<CWSecurity> securities; // the kinds it accepts
    std::string backendId;             // the backend's name of the access point
    bool supportsSecurity(CWSecurity kind) const;
};

namespace devices {

class WifiBackend {
public:
    virtual ~WifiBackend() = default;
    virtual std::vector<std::string> interfaceNames() = 0;
    // The network the interface has joined; none when it has joined none.
    virtual std::optional<std::string> currentSsid(const std::string& interfaceName) = 0;
    // The networks of the interface's last scan (no new scan is started).
    virtual std::vector<CWNetwork> cachedScanResults(const std::string& interfaceName) = 0;
    // Joins the network, waiting at most `bound` for the result.
    virtual bool associate(const std::string& interfaceName, const CWNetwork& network,
                           const std::optional<std::string>& password, std::string* error,
                           std::chrono::milliseconds bound) = 0;
};

// NetworkManager over libnm; without a running NetworkManager it lists no interface.
std::shared_ptr<WifiBackend> makeNetworkManagerBackend();
// The backend CWWiFiClient uses (tests install a fake).
std::shared_ptr<WifiBackend> wifiBackend();
void setWifiBackend(std::shared_ptr<WifiBackend> backend);

// NetworkManager gives signal strength in percent; the lists draw bars by dBm.
int rssiFromPercent(int percent);
// The security name the finder shows for a network.
std::string securityName(const CWNetwork& network);
// The signal image of a list row.
std::string signalImageName(int rssi);

} // namespace devices

class CWInterface {
public:
    CWInterface(std::shared_ptr<devices::WifiBackend> backend, std::string name)
        : backend_(std::move(backend)), name_(std::move(name)) {}
    const std::string& interfaceName() const { return name_; }
    std::optional<std::string> ssid() const { return backend_->currentSsid(name_); }
    std::vector<CWNetwork> cachedScanResults() const { return backend_->cachedScanResults(name_); }
    // An empty password joins without one. Bounded by the join time-out (30 s).
    bool associateToNetwork(const CWNetwork& network, const std::string& password, std::string* error = nullptr) const;

private:
    std::shared_ptr<devices::WifiBackend> backend_;
    std::string name_;
};

class CWWiFiClient {
public:
    static std::shared_ptr<CWWiFiClient> sharedWiFiClient();
    explicit CWWiFiClient(std::shared_ptr<devices::WifiBackend> backend) : backend_(std::move(backend)) {}
    // The default interface (the first); null when there is none.
    std::shared_ptr<CWInterface> interface() const;
    std::vector<std::shared_ptr<CWInterface>> interfaces() const;

private:
    std::shared_ptr<devices::WifiBackend> backend_;
};

// One entry per network name, the strongest signal kept; order of first appearance.
std::vector<CWNetwork> CWMergeNetworks(const std::vector<CWNetwork>& networks);
