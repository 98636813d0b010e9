// What the camera link finds: video devices (and the rows of the supported-camera table),
// their capture formats, audio inputs and Wi-Fi cameras. Plain records shared by reference
// between the finder, GlobalVar and the controllers; a record is filled completely before it
// is put into a list.
#pragma once

#include "core/StateCodes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace devices {

// A time value as the capture framework gives it (value / timescale seconds).
struct MediaTime {
    int64_t value = 0;
    int32_t timescale = 0;
    uint32_t flags = 0; // 1: valid
    int64_t epoch = 0;
    bool operator==(const MediaTime&) const = default;
};

// The capture device behind a video or audio record (our handle in place of the platform's).
struct CaptureDevice {
    std::string devNode;  // "/dev/video0" for video; "hw:CARD=x" for an ALSA capture card
    std::string busPath;  // the USB bus path ("3-1.2"), empty for a device not on USB
    std::string driver;   // "uvcvideo", "snd-usb-audio", ...
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint32_t locationId = 0; // the USB location (bus in the top byte, one nibble per port)
};

// One native capture format of a video device.
struct CaptureFormat {
    uint32_t v4l2PixelFormat = 0; // the V4L2 fourcc (little-endian packed)
    int width = 0;
    int height = 0;
    MediaTime minFrameDuration;
    MediaTime maxFrameDuration;
};

} // namespace devices

// The records are global names: GlobalVar refers to them by these names.
class MyVideo2 {
public:
    std::string strLocalizedName_Video;
    std::string strModelID_Video_Dec;
    std::string strModelID_Video_Hex;
    int64_t lVID = 0;
    int64_t lPID = 0;
    int32_t nDefaultResolutionWidth = 0;
    int32_t nDefaultResolutionHeight = 0;
    std::string strEU_Class;
    bool isSupportEU_SerialNum = false;
    bool isSupportEU_FWVer = false;
    bool isSupportEU_Lamp = false;
    bool isSupportEU_OneButtonAF = false;
    bool isSupportEU_Freeze = false;
    bool isSupportEU_Rotate = false;
    bool isInclude_Audio = false;
    std::string strLocalizedName_Audio;
    std::string strModelID_Audio_Hex;
    bool isSupportSWInterpolation = false;
    int64_t nSWInterpolationWidth = 0;
    int64_t nSWInterpolationHeight = 0;
    std::string strSWInterpolationMP;
    int64_t indexOfDetectAudioDevices = 0;
    int64_t nDeviceType = kDeviceTypeSupported; // a DeviceType
    std::string strUniqueID;
    std::shared_ptr<const devices::CaptureDevice> device;
    std::string strDisplayLocalizedName;
};

class MyVideoFormat2 {
public:
    std::string strFormatDescription;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t codeType = 0; // four-character code, first character in the top byte
    devices::MediaTime maxFrameDuration;
    devices::MediaTime minFrameDuration;
    std::string strDisplayDescription;
    std::shared_ptr<const devices::CaptureFormat> format;
    bool isSWInterpolationFormat = false;
    int64_t nDependWidth = 0;
    int64_t nDependHeight = 0;
    bool isFormatUnder_FHD = false;
    bool isFormatUnder_4K = false;
    int32_t nCGIValue = 0;
    bool isSupportCGIFormat = false;
};

class MyAudio2 {
public:
    std::string strLocalizedName;
    std::string strModelID;
    std::string strUniqueID;
    std::shared_ptr<const devices::CaptureDevice> device;
    bool isSystemBuiltInMic = false;
    bool isBuiltInHeadphone = false;
    std::string strDisplayLocalizedName;
};

class MyWiFiDevice2 {
public:
    std::string str_MAC_address;
    std::string str_ip_address;
    std::string str_netmask;
    std::string str_gateway;
    std::string str_devname;
    std::string str_rtsport;
    std::string str_camconn;
    std::string str_camvrid;
    std::string str_camprid;
    std::string str_clinums;
    std::string str_wlanmod;
    std::string str_wlanspd;
    std::string str_sigstrg;
    std::string str_vidresw;
    std::string str_vidresh;
    std::string str_vidfrrt;
    std::string str_vidbtrt;
    std::string str_acctnam;
    std::string str_acctpwd;
    std::string strDisplayLocalizedName;
    int64_t nASICType = kASICTypeStandard; // an ASICType
};

namespace devices {

using ::MyAudio2;
using ::MyVideo2;
using ::MyVideoFormat2;
using ::MyWiFiDevice2;
using MyVideo2Ptr = std::shared_ptr<MyVideo2>;
using MyVideoFormat2Ptr = std::shared_ptr<MyVideoFormat2>;
using MyAudio2Ptr = std::shared_ptr<MyAudio2>;
using MyWiFiDevice2Ptr = std::shared_ptr<MyWiFiDevice2>;

// "%ld: %@": the position the record takes in its list, a colon, a blank and the name.
std::string displayName(size_t position, const std::string& name);

// Four-character code text, first character from the top byte ("%c%c%c%c").
std::string fourCCText(uint32_t code);

} // namespace devices
