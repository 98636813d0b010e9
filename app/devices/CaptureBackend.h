// What USB enumeration asks of the capture system: the cameras and microphones it offers,
// and the formats of one camera.
#pragma once

#include "devices/LinuxUsb.h"
#include "devices/VideoFormats.h"

namespace devices {

struct CaptureDeviceInfo {
    std::string name;     // the device's name (its USB product text)
    std::string modelId;  // "UVC Camera VendorID_<dec> ProductID_<dec>" for a USB camera
    std::string uniqueId; // "0x" + location + vendor + product for a USB device
    std::shared_ptr<const CaptureDevice> device;
};

class CaptureBackend {
public:
    virtual ~CaptureBackend() = default;
    virtual std::vector<CaptureDeviceInfo> externalCameras() = 0;
    virtual std::vector<CaptureDeviceInfo> builtInCameras() = 0;
    virtual std::vector<CaptureDeviceInfo> audioInputs() = 0;
    virtual std::vector<NativeFormat> formats(const CaptureDevice& device) = 0;
};

// Cameras are the V4L2 capture nodes whose sysfs parent is a USB device (one per USB
// device); microphones are the ALSA cards with a capture device. Linux has no separate class
// of built-in cameras: a laptop's own camera is a USB camera too.
class V4l2CaptureBackend : public CaptureBackend {
public:
    explicit V4l2CaptureBackend(SysfsRoots roots = {}, IoctlLayer& io = systemIoctl()) : roots_(std::move(roots)), io_(io) {}
    std::vector<CaptureDeviceInfo> externalCameras() override;
    std::vector<CaptureDeviceInfo> builtInCameras() override { return {}; }
    std::vector<CaptureDeviceInfo> audioInputs() override;
    std::vector<NativeFormat> formats(const CaptureDevice& device) override;

private:
    SysfsRoots roots_;
    IoctlLayer& io_;
};

// The four-character code the program uses for a V4L2 pixel format (YUYV is "yuvs", UYVY
// "2vuy", MJPG "dmb1", NV12 "420v", H264 "avc1"; others keep their V4L2 letters), first
// character in the top byte.
uint32_t codeTypeForV4l2(uint32_t pixelFormat);

} // namespace devices
