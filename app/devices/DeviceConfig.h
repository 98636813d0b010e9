// Settings of the camera link that are not user choices in the settings window: the camera
// maker's USB vendor id, discovery ports and broadcast addresses, the cameras' HTTP port and
// request time-outs, the access-point address and the default station account. Tests and
// ./run.sh point the network ones at loopback.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace devices {

// The camera maker's USB vendor id, shared by every row of the supported-camera table and by
// the Wi-Fi chip-family test of discovery replies.
inline constexpr uint16_t kMakerVendorId = 0x3f1d;

struct DeviceLinkConfig {
    uint16_t makerVendorId = kMakerVendorId;
    // Discovery: pings go to destinationPort; our socket binds localPort (0: any free port).
    uint16_t discoveryPort = 3455;
    uint16_t discoveryLocalPort = 3455;
    // When not empty, used instead of the broadcast addresses of the machine's interfaces.
    std::vector<std::string> broadcastAddresses;
    // The cameras' web server.
    uint16_t httpPort = 80;
    std::chrono::milliseconds httpTimeout{3000};
    std::chrono::milliseconds accessPointCheckTimeout{6000};
    // The camera's own address when the computer has joined its access point.
    std::string accessPointAddress = "192.168.168.1";
    // The cameras' factory station account (user name and four-digit password): a camera that
    // still announces it logs in without a question. A setting, never a secret of ours.
    std::string defaultStationUser = "admin";
    std::string defaultStationPassword = "3071";
};

// The process-wide configuration. Read at first use from the environment:
//   SOLVIK_BROADCAST_ADDRESSES  comma-separated IPv4 addresses
//   SOLVIK_DISCOVERY_PORT, SOLVIK_DISCOVERY_LOCAL_PORT, SOLVIK_CAMERA_HTTP_PORT
//   SOLVIK_ACCESS_POINT_ADDRESS
//   SOLVIK_STATION_USER, SOLVIK_STATION_PASSWORD (four decimal digits) the factory account
DeviceLinkConfig deviceLinkConfig();
void setDeviceLinkConfig(const DeviceLinkConfig& config);
// Applies the environment variables above to a configuration (exposed for tests).
DeviceLinkConfig applyEnvironment(DeviceLinkConfig config);

// True for an IPv4 address in dotted-quad form ("a.b.c.d", each 0-255, no leading zeros
// beyond a single "0", nothing else).
bool isDottedQuad(const std::string& text);

} // namespace devices
