// Wi-Fi camera discovery messages and the machine's network interfaces: the ping the
// computer broadcasts on the discovery port, the pong a camera answers with, and the
// broadcast addresses of the interfaces.
#pragma once

#include "devices/DeviceRecords.h"

#include <optional>
#include <string>
#include <vector>

namespace devices {

inline constexpr const char* kPongMarker = "<discover ver=mz1.0 action=pong_response>";
inline constexpr const char* kPingMarker = "<discover ver=mz1.0 action=ping_request>";
// The nineteen fields of a pong, in the order they are filled.
inline constexpr const char* kPongTags[19] = {"MAC address", "ip address", "netmask", "gateway", "devname",
                                              "rtsport",     "camconn",    "camvrid", "camprid", "clinums",
                                              "wlanmod",     "wlanspd",    "sigstrg", "vidresw", "vidresh",
                                              "vidfrrt",     "vidbtrt",    "acctnam", "acctpwd"};
// Longest value a pong field may carry.
inline constexpr size_t kMaxPongField = 128;

// The ping for a hardware-address text ("aa-bb-cc-dd-ee-ff"); none when the text is longer
// than the 29 characters the message buffer holds.
std::optional<std::string> composePing(const std::string& macText);

// Fills a record from a pong. None, with the reason, when the text is not valid UTF-8, lacks
// the marker, or a field is missing, repeated, closed before it opens or longer than
// kMaxPongField, or when the address is not an IPv4 dotted quad. Sets nASICType for the
// maker's vendor id; leaves strDisplayLocalizedName empty.
std::optional<MyWiFiDevice2> parsePong(const std::string& text, uint16_t makerVendorId, std::string* reason = nullptr);

// A pong for a camera record (what tools/camsim sends); fields in tag order.
std::string composePong(const MyWiFiDevice2& camera);

bool isValidUtf8(const std::string& text);

// One up IPv4 interface of the machine.
struct InterfaceEntry {
    std::string name;        // cut at its first ":"
    std::string addressText; // dotted quad
    uint32_t address = 0;    // network byte order
    uint32_t netmask = 0;    // network byte order
    bool loopback = false;
    std::string hardwareText; // "%02x:%02x:%02x:%02x:%02x:%02x", empty when unknown
};

// The table of at most 32 up IPv4 interfaces, one per interface name (the first address of
// an interface wins), with their hardware addresses.
std::vector<InterfaceEntry> readInterfaceTable();

// The directed broadcast address of an interface from its address and netmask.
std::string broadcastAddressOf(uint32_t address, uint32_t netmask);

struct MachineAddresses {
    std::vector<std::string> macIPs;       // the interfaces' own addresses (loopback left out)
    std::vector<std::string> broadcastIPs; // their broadcast addresses, same order
    std::string machineMAC;                // "aa:bb:cc:dd:ee:ff" of the first non-loopback interface
    std::string macForPing;                // the same joined by "-"; empty when not six parts
};
// From a table; when override is not empty it replaces the broadcast list (tests and
// ./run.sh point it at loopback).
MachineAddresses machineAddresses(const std::vector<InterfaceEntry>& table, const std::vector<std::string>& override);

} // namespace devices
