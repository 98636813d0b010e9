// A tree of named entries made from a USB device's raw descriptors (the "descriptors" file
// that sysfs offers for every USB device): the device descriptor, then each configuration
// with its interfaces and, for video-control interfaces, their terminals and units.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace devices {

struct DescriptorNode {
    std::string name;
    std::vector<DescriptorNode> nodes;                       // children with children
    std::vector<std::pair<std::string, std::string>> values; // children without: name -> text

    // The first child node whose name contains the text; null when none.
    const DescriptorNode* findNode(const std::string& contains) const;
    // The value of the first entry with exactly this name; null when none.
    const std::string* findValue(const std::string& name) const;
};

// Node names: "Device Descriptor" ("Device Version Number:" "0x%04x"), "Configuration
// Descriptor" holding "Interface #n - Video/Control" (class 14 subclass 1) and other
// interfaces, and in a video-control interface "VDC (Control) Input Terminal" ("Terminal ID"),
// "VDC (Control) Processing Unit" and "VDC (Control) Extension Unit" ("Unit ID:"), numbers in
// decimal. Truncated or malformed descriptors end the walk; what was read so far stays.
DescriptorNode parseUsbDescriptors(const uint8_t* data, size_t size);

} // namespace devices
