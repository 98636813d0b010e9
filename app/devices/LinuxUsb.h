// The camera link on Linux: USB devices from sysfs (bus paths, ids, names, descriptors),
// capture nodes from V4L2, standard UVC controls through V4L2 controls and extension-unit
// requests through UVCIOC_CTRL_QUERY. Roots are settings so that tests use a fake tree.
#pragma once

#include "devices/IoctlLayer.h"
#include "devices/UvcTransport.h"

#include <filesystem>

namespace devices {

struct SysfsRoots {
    std::filesystem::path sysfs = "/sys";
    std::filesystem::path dev = "/dev";
};

class LinuxUsbPlatform : public UsbPlatform {
public:
    explicit LinuxUsbPlatform(SysfsRoots roots = {}, IoctlLayer& io = systemIoctl()) : roots_(std::move(roots)), io_(io) {}
    std::vector<Device> devices() override;
    std::optional<DescriptorNode> probe(uint32_t locationId) override;
    std::unique_ptr<UvcTransport> openVideoControl(const Device& device) override;

private:
    SysfsRoots roots_;
    IoctlLayer& io_;
};

// A transport over one opened V4L2 node: requests to the camera terminal and the processing
// unit become V4L2 control calls (with UVC lengths and value codes), all others
// UVCIOC_CTRL_QUERY calls. Owns the descriptor and closes it.
class V4l2UvcTransport : public UvcTransport {
public:
    V4l2UvcTransport(IoctlLayer& io, int fd, uint8_t interfaceNumber) : io_(io), fd_(fd), interfaceNumber_(interfaceNumber) {}
    ~V4l2UvcTransport() override;
    uint8_t interfaceNumber() const override { return interfaceNumber_; }
    void setUnitIds(int inputTerminal, int processingUnit) override
    {
        terminal_ = inputTerminal;
        processing_ = processingUnit;
    }
    bool controlRequest(DeviceRequest& request) override;

private:
    IoctlLayer& io_;
    int fd_;
    uint8_t interfaceNumber_;
    int terminal_ = 1;
    int processing_ = 2;
};

// Small sysfs readers shared by the USB and capture code.
std::string readSysfsText(const std::filesystem::path& file); // first line, trimmed; empty if unreadable
// The USB device folder (holding idVendor) at or above the given sysfs folder; empty if none.
std::filesystem::path usbDeviceFolderOf(const std::filesystem::path& folder);

} // namespace devices
