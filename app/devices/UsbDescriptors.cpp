#include "devices/UsbDescriptors.h"

#include <cstdio>

namespace devices {

const DescriptorNode* DescriptorNode::findNode(const std::string& contains) const
{
    for (const auto& n : nodes)
        if (n.name.find(contains) != std::string::npos)
            return &n;
    return nullptr;
}

const std::string* DescriptorNode::findValue(const std::string& valueName) const
{
    for (const auto& [k, v] : values)
        if (k == valueName)
            return &v;
    return nullptr;
}

namespace {

constexpr uint8_t DT_DEVICE = 1, DT_CONFIG = 2, DT_INTERFACE = 4, CS_INTERFACE = 0x24;
constexpr uint8_t CLASS_VIDEO = 14, SUBCLASS_CONTROL = 1, SUBCLASS_STREAMING = 2;
constexpr uint8_t VC_INPUT_TERMINAL = 2, VC_OUTPUT_TERMINAL = 3, VC_SELECTOR_UNIT = 4, VC_PROCESSING_UNIT = 5,
                  VC_EXTENSION_UNIT = 6;

std::string hex4(unsigned v)
{
    char b[8];
    std::snprintf(b, sizeof b, "0x%04x", v & 0xFFFF);
    return b;
}

std::string interfaceKind(uint8_t cls, uint8_t sub)
{
    if (cls == CLASS_VIDEO && sub == SUBCLASS_CONTROL)
        return "Video/Control";
    if (cls == CLASS_VIDEO && sub == SUBCLASS_STREAMING)
        return "Video/Streaming";
    if (cls == 1)
        return sub == 1 ? "Audio/Control" : sub == 2 ? "Audio/Streaming" : "Audio";
    return "Class " + std::to_string(cls);
}

} // namespace

DescriptorNode parseUsbDescriptors(const uint8_t* data, size_t size)
{
    DescriptorNode root;
    root.name = "USB Device";
    DescriptorNode* config = nullptr;
    DescriptorNode* iface = nullptr;
    bool ifaceIsVideoControl = false;

    size_t pos = 0;
    while (pos + 2 <= size) {
        uint8_t len = data[pos];
        uint8_t type = data[pos + 1];
        if (len < 2 || pos + len > size)
            break; // a zero or overlong length: the rest cannot be trusted
        const uint8_t* d = data + pos;
        if (type == DT_DEVICE && len >= 18) {
            DescriptorNode dev;
            dev.name = "Device Descriptor";
            dev.values.emplace_back("Descriptor Version Number:", hex4(d[2] | d[3] << 8));
            dev.values.emplace_back("Vendor ID:", hex4(d[8] | d[9] << 8));
            dev.values.emplace_back("Product ID:", hex4(d[10] | d[11] << 8));
            dev.values.emplace_back("Device Version Number:", hex4(d[12] | d[13] << 8));
            root.nodes.push_back(std::move(dev));
            // Pointers into root.nodes may move; re-find the open configuration.
            config = nullptr;
            iface = nullptr;
        } else if (type == DT_CONFIG && len >= 9) {
            DescriptorNode c;
            c.name = "Configuration Descriptor " + std::to_string(d[5]);
            c.values.emplace_back("Number of Interfaces:", std::to_string(d[4]));
            root.nodes.push_back(std::move(c));
            config = &root.nodes.back();
            iface = nullptr;
        } else if (type == DT_INTERFACE && len >= 9 && config) {
            DescriptorNode i;
            i.name = "Interface #" + std::to_string(d[2]) + " - " + interfaceKind(d[5], d[6]);
            i.values.emplace_back("Interface Number:", std::to_string(d[2]));
            i.values.emplace_back("Alternate Setting:", std::to_string(d[3]));
            config->nodes.push_back(std::move(i));
            iface = &config->nodes.back();
            ifaceIsVideoControl = d[5] == CLASS_VIDEO && d[6] == SUBCLASS_CONTROL;
        } else if (type == CS_INTERFACE && len >= 4 && iface && ifaceIsVideoControl) {
            DescriptorNode u;
            switch (d[2]) {
            case VC_INPUT_TERMINAL:
                u.name = "VDC (Control) Input Terminal";
                u.values.emplace_back("Terminal ID", std::to_string(d[3]));
                if (len >= 6)
                    u.values.emplace_back("Input Terminal Type:", hex4(d[4] | d[5] << 8));
                break;
            case VC_OUTPUT_TERMINAL:
                u.name = "VDC (Control) Output Terminal";
                u.values.emplace_back("Terminal ID", std::to_string(d[3]));
                break;
            case VC_SELECTOR_UNIT:
                u.name = "VDC (Control) Selector Unit";
                u.values.emplace_back("Unit ID:", std::to_string(d[3]));
                break;
            case VC_PROCESSING_UNIT:
                u.name = "VDC (Control) Processing Unit";
                u.values.emplace_back("Unit ID:", std::to_string(d[3]));
                break;
            case VC_EXTENSION_UNIT:
                u.name = "VDC (Control) Extension Unit";
                u.values.emplace_back("Unit ID:", std::to_string(d[3]));
                break;
            default:
                break;
            }
            if (!u.name.empty())
                iface->nodes.push_back(std::move(u));
        }
        pos += len;
    }
    return root;
}

} // namespace devices
