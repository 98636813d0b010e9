// The UVC control channel to one USB camera: the 24 standard camera-terminal and
// processing-unit controls with their ranges, and the vendor extension-unit commands.
#pragma once

#include "devices/UvcTransport.h"

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace devices {

// The fixed description of one control.
struct ControlInfo {
    int unit;        // 1 camera terminal, otherwise processing unit
    uint8_t selector;
    uint16_t size;   // bytes requested
    bool hasMin, hasMax, hasDef;
    bool isSigned;
    bool isRelative;
};

struct ControlParam {
    bool supported = false;
    int64_t min = -1, max = -1, val = -1, def = -1;
    int32_t actualSize = -1;
    const ControlInfo* ctrlInfo = nullptr;
};

enum class Ctrl : size_t {
    scanningMode, autoExposureMode, autoExposurePriority, exposureTime, aperture, autoFocus, focus, zoom,
    panTilt, panTiltRel, roll, rollRel, backlight, bright, contrast, gain, powerLine, autoHue, hue,
    saturation, sharpness, gamma, autoWhiteBalance, whiteBalance, count
};

// The control table, in the order of Ctrl.
const std::array<ControlInfo, size_t(Ctrl::count)>& controlTable();

using SnapshotValue = std::variant<bool, int64_t>;
using Snapshot = std::map<std::string, SnapshotValue>;

} // namespace devices

class VVUVCController {
public:
    // Opens the camera whose capture-device unique id is given ("0x" + 16 hex digits: the
    // location in the top 32 bits). Null for no text, a number that fits 32 bits, or no camera.
    static std::unique_ptr<VVUVCController> initWithDeviceIDString(const std::string& id,
                                                                   devices::UsbPlatform& platform = devices::defaultUsbPlatform());
    static std::unique_ptr<VVUVCController> initWithLocationID(uint32_t locationId,
                                                               devices::UsbPlatform& platform = devices::defaultUsbPlatform());

    // The controller over an already opened interface (tests and callers that hold one).
    VVUVCController(std::unique_ptr<devices::UvcTransport> transport, uint32_t locationId, int inputTerminalID = 1,
                    int processingUnitID = 2, int extensionUnitID = -1);

    uint32_t deviceLocationID() const { return deviceLocationID_; }
    uint8_t interfaceNumber() const { return interfaceNumber_; }
    int inputTerminalID() const { return inputTerminalID_; }
    int processingUnitID() const { return processingUnitID_; }
    int extensionUnitID() const { return extensionUnitID_; }
    const std::string& strREV() const { return strREV_; }
    void setStrREV(std::string rev) { strREV_ = std::move(rev); }
    const devices::ControlParam& param(devices::Ctrl c) const { return params_[size_t(c)]; }
    bool hasInterface() const { return transport_ != nullptr; }

    // On or off.
    void setAutoExposurePriority(bool on) { setFlag(devices::Ctrl::autoExposurePriority, on); }
    bool autoExposurePriority() const { return flag(devices::Ctrl::autoExposurePriority); }
    void setAutoFocus(bool on) { setFlag(devices::Ctrl::autoFocus, on); }
    bool autoFocus() const { return flag(devices::Ctrl::autoFocus); }
    void setAutoHue(bool on) { setFlag(devices::Ctrl::autoHue, on); }
    bool autoHue() const { return flag(devices::Ctrl::autoHue); }
    void setAutoWhiteBalance(bool on) { setFlag(devices::Ctrl::autoWhiteBalance, on); }
    bool autoWhiteBalance() const { return flag(devices::Ctrl::autoWhiteBalance); }
    // Scanning mode: interlaced is value 0, progressive 1.
    void setInterlaced(bool interlaced);
    bool interlaced() const;
    // Exposure mode: 1 manual, 2 auto, 4 shutter priority, 8 aperture priority.
    void setAutoExposureMode(int mode);
    int autoExposureMode() const;
    // Pan, tilt and roll are not driven.
    void setPan(int64_t) {}
    void setTilt(int64_t) {}
    void setRoll(int64_t) {}
    int64_t pan() const { return 0; }
    int64_t tilt() const { return 0; }
    int64_t roll() const { return 0; }
    bool panSupported() const { return supported(devices::Ctrl::panTilt); }
    bool tiltSupported() const { return supported(devices::Ctrl::panTilt); }
    bool rollSupported() const { return supported(devices::Ctrl::roll); }

    // Ranged controls: setX clamps to [min, max] and writes; X is the value, 0 when
    // unsupported; minX/maxX the range (0 when unsupported, except exposure time, aperture and
    // white balance, which give the stored -1).
#define SOLVIK_UVC_RANGED(Name, name, keepRange)                                                     \
    bool set##Name(int64_t v) { return setVal(v, devices::Ctrl::name); }                                     \
    int64_t name() const { return supported(devices::Ctrl::name) ? param(devices::Ctrl::name).val : 0; }              \
    bool name##Supported() const { return supported(devices::Ctrl::name); }                                  \
    bool reset##Name() { return resetParamToDefault(devices::Ctrl::name); }                                  \
    int64_t min##Name() const { return (keepRange || supported(devices::Ctrl::name)) ? param(devices::Ctrl::name).min : 0; } \
    int64_t max##Name() const { return (keepRange || supported(devices::Ctrl::name)) ? param(devices::Ctrl::name).max : 0; }
    SOLVIK_UVC_RANGED(ExposureTime, exposureTime, true)
    SOLVIK_UVC_RANGED(Aperture, aperture, true)
    SOLVIK_UVC_RANGED(Focus, focus, false)
    SOLVIK_UVC_RANGED(Zoom, zoom, false)
    SOLVIK_UVC_RANGED(Backlight, backlight, false)
    SOLVIK_UVC_RANGED(Bright, bright, false)
    SOLVIK_UVC_RANGED(Contrast, contrast, false)
    SOLVIK_UVC_RANGED(Gain, gain, false)
    SOLVIK_UVC_RANGED(PowerLine, powerLine, false)
    SOLVIK_UVC_RANGED(Hue, hue, false)
    SOLVIK_UVC_RANGED(Saturation, saturation, false)
    SOLVIK_UVC_RANGED(Sharpness, sharpness, false)
    SOLVIK_UVC_RANGED(Gamma, gamma, false)
    SOLVIK_UVC_RANGED(WhiteBalance, whiteBalance, true)
#undef SOLVIK_UVC_RANGED

    bool autoExposurePrioritySupported() const { return supported(devices::Ctrl::autoExposurePriority); }
    bool autoFocusSupported() const { return supported(devices::Ctrl::autoFocus); }
    bool autoHueSupported() const { return supported(devices::Ctrl::autoHue); }
    bool autoWhiteBalanceSupported() const { return supported(devices::Ctrl::autoWhiteBalance); }
    bool interlacedSupported() const { return supported(devices::Ctrl::scanningMode); }
    bool autoExposureModeSupported() const { return supported(devices::Ctrl::autoExposureMode); }
    bool resetAutoExposurePriority() { return resetParamToDefault(devices::Ctrl::autoExposurePriority); }
    bool resetAutoFocus() { return resetParamToDefault(devices::Ctrl::autoFocus); }
    bool resetAutoHue() { return resetParamToDefault(devices::Ctrl::autoHue); }
    bool resetAutoWhiteBalance() { return resetParamToDefault(devices::Ctrl::autoWhiteBalance); }
    bool resetInterlaced() { return resetParamToDefault(devices::Ctrl::scanningMode); }
    bool resetAutoExposureMode() { return resetParamToDefault(devices::Ctrl::autoExposureMode); }

    void resetParamsToDefaults();
    devices::Snapshot createSnapshot() const;
    void loadSnapshot(const devices::Snapshot* snapshot);

    // Extension-unit commands. "Kestal" set (model codes "Kestal" and "Halvy"):
    int get_Kestal_LampControl() { return kestalRead(9); }
    int get_Kestal_FreezeControl() { return kestalRead(10); }
    int get_Kestal_PowerLineFrequency() { return kestalRead(13); }
    int get_Kestal_OneButtonAF() { return kestalRead(14); }
    int get_Kestal_Rotate() { return kestalRead(26); }
    int set_Kestal_LampControl(int32_t v) { return kestalWrite(9, v); }
    int set_Kestal_FreezeControl(int32_t v) { return kestalWrite(10, v); }
    int set_Kestal_OneButtonAF(int32_t v) { return kestalWrite(14, v); }
    int set_Kestal_Rotate(int32_t v) { return kestalWrite(26, v); }
    std::string get_Kestal_FirmwareVersion();
    // "Morun" set.
    int set_Morun_OneButtonAF();
    std::string get_Morun_FirmwareVersion();
    // 7618 set.
    void delvar_7618_WriteCommand(uint8_t command);
    std::string delvar_7618_ReadCommand(int length, bool asText);
    std::string delvar_7618_GetVID();
    std::string delvar_7618_GetPID();
    std::string delvar_7618_GetVersion();
    std::string delvar_7618_GetProductName();
    std::string delvar_7618_GetSN();
    // 2066 and Sonix sets.
    std::string delvar_2066_GetSN();
    std::string delvar_2066_GetVersion();
    std::string delvar_Sonix_GetVersion();
    // "LumSeries" lights.
    void delvar_LumSeries_SetLaserLight(bool on) { lumLight(2, on); }
    void delvar_LumSeries_SetRedLED(bool on) { lumLight(1, on); }
    void delvar_LumSeries_SetGreenLED(bool on) { lumLight(0, on); }
    void delvar_LumSeries_SetLEDFillLight();
    void delvar_GetFWVersion();

    // The request path (also used by the extension-unit commands).
    bool sendControlRequest(devices::DeviceRequest& request);
    // Bytes read into out (zeroed, wLength long), or -1.
    int requestValType(uint8_t requestCode, const devices::ControlInfo& info, std::vector<uint8_t>& out);
    bool setBytes(const uint8_t* bytes, uint16_t length, const devices::ControlInfo& info);

private:
    VVUVCController() = default;
    void generalInit();
    void populateAllParams();
    void populateParam(devices::ControlParam& p);
    bool pushParamToDevice(const devices::ControlParam& p);
    bool resetParamToDefault(devices::Ctrl c);
    bool setVal(int64_t value, devices::Ctrl c);
    bool supported(devices::Ctrl c) const { return param(c).supported; }
    void setFlag(devices::Ctrl c, bool on);
    bool flag(devices::Ctrl c) const { return supported(c) && param(c).val == 1; }
    uint16_t unitIndex(int unitId) const { return uint16_t((unitId & 0xFF) << 8 | interfaceNumber_); }
    bool xuRequest(uint8_t type, uint8_t req, uint16_t wValue, uint16_t wIndex, uint8_t* data, uint16_t len);
    bool xuSet(uint8_t selector, uint8_t* data, uint16_t len);
    bool xuGet(uint8_t selector, uint8_t* data, uint16_t len);
    int kestalRead(uint8_t command);
    int kestalWrite(uint8_t command, int32_t value);
    void lumLight(uint8_t light, bool on);
    std::string read7618Words(uint8_t command, int length);

    std::unique_ptr<devices::UvcTransport> transport_;
    uint32_t deviceLocationID_ = 0;
    uint8_t interfaceNumber_ = 0;
    int inputTerminalID_ = 1;
    int processingUnitID_ = 2;
    int extensionUnitID_ = -1;
    std::array<devices::ControlParam, size_t(devices::Ctrl::count)> params_{};
    std::string strREV_;
};

namespace devices {

using ::VVUVCController;

// Text helpers of the extension-unit commands.
std::string toHex(uint32_t value);                   // upper-case, no leading zeros, "0" for 0
std::optional<std::string> hexToNSString(const std::string& hex);
bool isDigital(const std::string& text);             // nothing left after removing digits
bool isLowerCaseLetter(const std::string& text);
bool isUpperCaseLetter(const std::string& text);
// 7618 word text: little-endian 32-bit words up to a zero word, bytes up to each word's
// highest non-zero byte; keepAll keeps every byte below 0x80, otherwise only digits, letters
// and spaces.
std::string wordText(const uint8_t* data, size_t length, bool keepAll);

} // namespace devices
