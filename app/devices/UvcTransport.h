// How the UVC control channel reaches a camera: USB class requests on the default pipe of its
// video-control interface, and the list of attached USB devices with their descriptors.
#pragma once

#include "devices/UsbDescriptors.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace devices {

// A USB device request on pipe 0 (the setup packet, its data and the bytes transferred).
struct DeviceRequest {
    uint8_t bmRequestType = 0;
    uint8_t bRequest = 0;
    uint16_t wValue = 0;
    uint16_t wIndex = 0;
    uint16_t wLength = 0;
    uint8_t* pData = nullptr;
    uint32_t wLenDone = 0;
};

// UVC request codes.
inline constexpr uint8_t kSetCur = 0x01, kGetCur = 0x81, kGetMin = 0x82, kGetMax = 0x83, kGetRes = 0x84,
                         kGetLen = 0x85, kGetInfo = 0x86, kGetDef = 0x87;

// The opened video-control interface of one camera.
class UvcTransport {
public:
    virtual ~UvcTransport() = default;
    virtual uint8_t interfaceNumber() const = 0;
    // Learns which unit ids are the camera terminal and the processing unit (from the
    // descriptors), for transports that address those units by other means than raw requests.
    virtual void setUnitIds(int /*inputTerminal*/, int /*processingUnit*/) {}
    // A synchronous control transfer; sets wLenDone. False on failure.
    virtual bool controlRequest(DeviceRequest& request) = 0;
};

// The attached USB devices.
class UsbPlatform {
public:
    struct Device {
        uint32_t locationId = 0;
        std::string busPath;
    };
    virtual ~UsbPlatform() = default;
    virtual std::vector<Device> devices() = 0;
    // The descriptor tree of the device at that location; none when it is not attached.
    virtual std::optional<DescriptorNode> probe(uint32_t locationId) = 0;
    // The first video-control interface of the device (class 14, subclass 1); null when none.
    virtual std::unique_ptr<UvcTransport> openVideoControl(const Device& device) = 0;
};

// The platform the controllers use: the system's (sysfs and V4L2) unless a test set another.
UsbPlatform& defaultUsbPlatform();
void setDefaultUsbPlatform(std::shared_ptr<UsbPlatform> platform); // null: back to the system's

// Location ids: bus number in the top byte, then one nibble per port from the root down.
// "3-1.4" -> 0x03140000. None for a path that is not a USB device path or has ports above 15
// or more than six levels.
std::optional<uint32_t> locationIdFromBusPath(const std::string& busPath);
// The capture device's unique id: "0x" + location (8 hex digits) + vendor + product (4 each).
std::string uniqueIdFor(uint32_t locationId, uint16_t vendorId, uint16_t productId);

} // namespace devices
