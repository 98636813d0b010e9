#include "devices/VVUVCController.h"

#include "devices/DeviceLog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace devices;

namespace {

constexpr int CT = 1, PU = 2;

// Several sizes differ from the standard's field lengths; the camera answers with the length
// it has, and that length is used for writes.
static constexpr std::array<ControlInfo, size_t(Ctrl::count)> CONTROLS = {{
    {CT, 0x01, 1, false, false, false, false, false}, // scanning mode
    {CT, 0x02, 1, false, false, true, false, false},  // auto-exposure mode
    {CT, 0x03, 1, false, false, false, false, false}, // auto-exposure priority
    {CT, 0x04, 4, true, true, true, false, false},    // exposure time absolute
    {CT, 0x09, 2, true, true, true, false, false},    // iris absolute
    {CT, 0x08, 1, false, false, true, false, false},  // focus auto
    {CT, 0x06, 2, true, true, true, false, false},    // focus absolute
    {CT, 0x0B, 2, true, true, true, false, false},    // zoom absolute
    {CT, 0x0D, 8, true, true, true, true, false},     // pan-tilt absolute
    {CT, 0x0E, 1, true, true, true, true, true},      // pan-tilt relative
    {CT, 0x0F, 2, true, true, true, true, false},     // roll absolute
    {CT, 0x10, 1, true, true, true, true, true},      // roll relative
    {PU, 0x01, 2, true, true, true, false, false},    // backlight compensation
    {PU, 0x02, 2, true, true, true, true, false},     // brightness
    {PU, 0x03, 2, true, true, true, false, false},    // contrast
    {PU, 0x04, 2, true, true, true, false, false},    // gain
    {PU, 0x05, 2, true, true, true, false, false},    // power-line frequency
    {PU, 0x10, 2, false, false, true, false, false},  // hue auto
    {PU, 0x06, 2, true, true, true, true, false},     // hue
    {PU, 0x07, 2, true, true, true, false, false},    // saturation
    {PU, 0x08, 2, true, true, true, false, false},    // sharpness
    {PU, 0x09, 2, true, true, true, false, false},    // gamma
    {PU, 0x0B, 1, false, false, true, false, false},  // white balance temperature auto
    {PU, 0x0A, 4, true, true, true, false, false},    // white balance temperature
}};

constexpr const char* NO_INTERFACE = "CameraControl Error: No interface to send request";
constexpr const char* SEND_ERROR = "ERROR: _sendControlRequest";

int leadingDecimal(const std::string& s, size_t from = 0)
{
    // Digits up to the first other character; 0 when there are none.
    long v = 0;
    for (size_t i = from; i < s.size() && s[i] >= '0' && s[i] <= '9' && v < 100000000; ++i)
        v = v * 10 + (s[i] - '0');
    return int(v);
}

} // namespace

const std::array<ControlInfo, size_t(Ctrl::count)>& devices::controlTable()
{
    return CONTROLS;
}

std::optional<uint32_t> devices::locationIdFromBusPath(const std::string& busPath)
{
    size_t dash = busPath.find('-');
    if (dash == std::string::npos || dash == 0)
        return std::nullopt;
    uint32_t bus = 0;
    for (size_t i = 0; i < dash; ++i) {
        if (busPath[i] < '0' || busPath[i] > '9')
            return std::nullopt;
        bus = bus * 10 + uint32_t(busPath[i] - '0');
        if (bus > 255)
            return std::nullopt;
    }
    uint32_t location = bus << 24;
    int level = 0;
    size_t pos = dash + 1;
    while (true) {
        size_t end = busPath.find('.', pos);
        std::string part = busPath.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (part.empty() || part.size() > 2 || part.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        int port = std::atoi(part.c_str());
        if (port < 1 || port > 15 || level >= 6)
            return std::nullopt;
        location |= uint32_t(port) << (20 - 4 * level);
        ++level;
        if (end == std::string::npos)
            break;
        pos = end + 1;
    }
    return location;
}

std::string devices::uniqueIdFor(uint32_t locationId, uint16_t vendorId, uint16_t productId)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%08x%04x%04x", locationId, vendorId, productId);
    return buf;
}

VVUVCController::VVUVCController(std::unique_ptr<UvcTransport> transport, uint32_t locationId, int inputTerminalID,
                                 int processingUnitID, int extensionUnitID)
    : transport_(std::move(transport)), deviceLocationID_(locationId), inputTerminalID_(inputTerminalID),
      processingUnitID_(processingUnitID), extensionUnitID_(extensionUnitID)
{
    generalInit();
}

std::unique_ptr<VVUVCController> VVUVCController::initWithDeviceIDString(const std::string& id, UsbPlatform& platform)
{
    if (id.size() < 3 || id[0] != '0' || (id[1] != 'x' && id[1] != 'X'))
        return nullptr;
    // At most 16 hex digits: the location, then vendor and product.
    std::string digits = id.substr(2);
    if (digits.empty() || digits.size() > 16 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return nullptr;
    uint64_t value = std::strtoull(digits.c_str(), nullptr, 16);
    if (value <= 0xFFFFFFFFull)
        return nullptr;
    return initWithLocationID(uint32_t(value >> 32), platform);
}

std::unique_ptr<VVUVCController> VVUVCController::initWithLocationID(uint32_t locationId, UsbPlatform& platform)
{
    std::unique_ptr<VVUVCController> c(new VVUVCController());
    c->deviceLocationID_ = locationId;

    if (auto tree = platform.probe(locationId)) {
        bool deviceDone = false, configDone = false;
        for (const DescriptorNode& node : tree->nodes) {
            if (!deviceDone && node.name.find("Device Descriptor") != std::string::npos) {
                deviceDone = true;
                if (const std::string* v = node.findValue("Device Version Number:")) {
                    size_t x = v->find("0x");
                    // A text without "0x" is read from its start.
                    c->strREV_ = std::to_string(leadingDecimal(*v, x == std::string::npos ? 0 : x + 2));
                }
            } else if (!configDone && node.name.find("Configuration Descriptor") != std::string::npos) {
                configDone = true;
                if (const DescriptorNode* vc = node.findNode("Video/Control")) {
                    auto idOf = [&](const char* unitName, const char* key, int& out) {
                        if (const DescriptorNode* u = vc->findNode(unitName))
                            if (const std::string* v = u->findValue(key); v && !v->empty() && (*v)[0] >= '0' && (*v)[0] <= '9')
                                out = leadingDecimal(*v);
                    };
                    idOf("VDC (Control) Input Terminal", "Terminal ID", c->inputTerminalID_);
                    idOf("VDC (Control) Processing Unit", "Unit ID:", c->processingUnitID_);
                    idOf("VDC (Control) Extension Unit", "Unit ID:", c->extensionUnitID_);
                }
            }
            if (deviceDone && configDone)
                break;
        }
    }

    for (const UsbPlatform::Device& d : platform.devices()) {
        if (d.locationId != locationId)
            continue;
        c->transport_ = platform.openVideoControl(d);
        c->generalInit();
        return c;
    }
    char buf[128];
    std::snprintf(buf, sizeof buf, "\t\tERR: couldn't create CameraController with locationID %u, %X", locationId,
                  locationId);
    platformLog(buf);
    return nullptr;
}

void VVUVCController::generalInit()
{
    for (size_t i = 0; i < params_.size(); ++i)
        params_[i].ctrlInfo = &CONTROLS[i];
    if (transport_) {
        interfaceNumber_ = transport_->interfaceNumber();
        transport_->setUnitIds(inputTerminalID_, processingUnitID_);
    }
    populateAllParams();
}

bool VVUVCController::sendControlRequest(DeviceRequest& request)
{
    if (!transport_) {
        platformLog(NO_INTERFACE);
        return false;
    }
    request.wLenDone = 0;
    return transport_->controlRequest(request);
}

int VVUVCController::requestValType(uint8_t requestCode, const ControlInfo& info, std::vector<uint8_t>& out)
{
    uint16_t length = requestCode == kGetInfo ? 1 : info.size;
    out.assign(length, 0);
    DeviceRequest r;
    r.bmRequestType = 0xA1;
    r.bRequest = requestCode;
    r.wValue = uint16_t(info.selector << 8);
    r.wIndex = unitIndex(info.unit == CT ? inputTerminalID_ : processingUnitID_);
    r.wLength = length;
    r.pData = out.data();
    if (!sendControlRequest(r)) {
        out.clear();
        return -1;
    }
    int done = int(std::min<uint32_t>(r.wLenDone, length));
    if (done <= 0)
        out.clear();
    return done;
}

bool VVUVCController::setBytes(const uint8_t* bytes, uint16_t length, const ControlInfo& info)
{
    std::vector<uint8_t> data(bytes, bytes + length);
    DeviceRequest r;
    r.bmRequestType = 0x21;
    r.bRequest = kSetCur;
    r.wValue = uint16_t(info.selector << 8);
    r.wIndex = unitIndex(info.unit == CT ? inputTerminalID_ : processingUnitID_);
    r.wLength = length;
    r.pData = data.data();
    return sendControlRequest(r);
}

void VVUVCController::populateAllParams()
{
    for (auto& p : params_)
        populateParam(p);
}

void VVUVCController::populateParam(ControlParam& p)
{
    const ControlInfo& info = *p.ctrlInfo;
    auto unsupported = [&] {
        p.supported = false;
        p.min = p.max = p.val = p.def = -1;
        p.actualSize = -1;
    };
    std::vector<uint8_t> buf;
    if (requestValType(kGetInfo, info, buf) <= 0 || (buf[0] & 0x03) != 0x03)
        return unsupported();
    p.supported = true;
    if (info.size > 4)
        return unsupported();
    uint64_t mask = info.size == 1 ? 0xFF : info.size == 2 ? 0xFFFF : 0xFFFFFFFF;
    uint64_t signBit = info.isSigned ? uint64_t(1) << (8 * info.size - 1) : 0;
    auto decode = [&](const std::vector<uint8_t>& bytes) {
        uint64_t v = 0;
        for (size_t i = 0; i < bytes.size() && i < 8; ++i)
            v |= uint64_t(bytes[i]) << (8 * i);
        v &= mask;
        if (signBit && (v & signBit))
            v |= ~mask;
        return int64_t(v);
    };
    int got = requestValType(kGetCur, info, buf);
    if (got <= 0)
        return unsupported();
    p.actualSize = got;
    p.val = decode(buf);
    p.min = p.max = p.def = 0;
    struct Extra {
        bool wanted;
        uint8_t code;
        int64_t* into;
    } extras[] = {{info.hasMin, kGetMin, &p.min}, {info.hasMax, kGetMax, &p.max}, {info.hasDef, kGetDef, &p.def}};
    for (const Extra& e : extras) {
        if (!e.wanted)
            continue;
        if (requestValType(e.code, info, buf) <= 0)
            return unsupported();
        *e.into = decode(buf);
    }
}

bool VVUVCController::pushParamToDevice(const ControlParam& p)
{
    if (!p.ctrlInfo || p.actualSize <= 0)
        return false;
    uint32_t v = uint32_t(int32_t(p.val));
    uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return setBytes(bytes, uint16_t(std::min(p.actualSize, 4)), *p.ctrlInfo);
}

bool VVUVCController::setVal(int64_t value, Ctrl c)
{
    ControlParam& p = params_[size_t(c)];
    p.val = std::min(std::max(value, p.min), p.max);
    return pushParamToDevice(p);
}

bool VVUVCController::resetParamToDefault(Ctrl c)
{
    ControlParam& p = params_[size_t(c)];
    p.val = p.def;
    return pushParamToDevice(p);
}

void VVUVCController::setFlag(Ctrl c, bool on)
{
    params_[size_t(c)].val = on ? 1 : 0;
    pushParamToDevice(params_[size_t(c)]);
}

void VVUVCController::setInterlaced(bool interlaced)
{
    params_[size_t(Ctrl::scanningMode)].val = interlaced ? 0 : 1;
    pushParamToDevice(params_[size_t(Ctrl::scanningMode)]);
}

bool VVUVCController::interlaced() const
{
    return supported(Ctrl::scanningMode) && param(Ctrl::scanningMode).val == 0;
}

void VVUVCController::setAutoExposureMode(int mode)
{
    ControlParam& p = params_[size_t(Ctrl::autoExposureMode)];
    if (mode == 1 || mode == 2 || mode == 4 || mode == 8)
        p.val = mode;
    pushParamToDevice(p);
}

int VVUVCController::autoExposureMode() const
{
    return supported(Ctrl::autoExposureMode) ? int32_t(param(Ctrl::autoExposureMode).val) : 0;
}

void VVUVCController::resetParamsToDefaults()
{
    for (size_t i = 0; i < params_.size(); ++i)
        resetParamToDefault(Ctrl(i));
}

Snapshot VVUVCController::createSnapshot() const
{
    return Snapshot{
        {"interlaced", interlaced()},
        {"autoExposureMode", int64_t(autoExposureMode())},
        {"autoExposurePriority", autoExposurePriority()},
        {"exposureTime", exposureTime()},
        {"aperture", aperture()},
        {"autoFocus", autoFocus()},
        {"focus", focus()},
        {"zoom", zoom()},
        {"backlight", backlight()},
        {"bright", bright()},
        {"contrast", contrast()},
        {"gain", gain()},
        {"powerLine", powerLine()},
        {"autoHue", autoHue()},
        {"hue", hue()},
        {"saturation", saturation()},
        {"sharpness", sharpness()},
        {"gamma", gamma()},
        {"autoWhiteBalance", autoWhiteBalance()},
        {"whiteBalance", whiteBalance()},
    };
}

void VVUVCController::loadSnapshot(const Snapshot* snapshot)
{
    if (!snapshot)
        return;
    resetParamsToDefaults();
    auto b = [&](const char* key, auto setter) {
        auto it = snapshot->find(key);
        if (it == snapshot->end())
            return;
        if (auto* v = std::get_if<bool>(&it->second))
            (this->*setter)(*v);
        else
            (this->*setter)(std::get<int64_t>(it->second) != 0);
    };
    auto n = [&](const char* key, auto setter) {
        auto it = snapshot->find(key);
        if (it == snapshot->end())
            return;
        int64_t v = std::holds_alternative<int64_t>(it->second) ? std::get<int64_t>(it->second)
                                                                : int64_t(std::get<bool>(it->second));
        (this->*setter)(v);
    };
    b("interlaced", &VVUVCController::setInterlaced);
    {
        auto it = snapshot->find("autoExposureMode");
        if (it != snapshot->end() && std::holds_alternative<int64_t>(it->second))
            setAutoExposureMode(int(std::get<int64_t>(it->second)));
    }
    b("autoExposurePriority", &VVUVCController::setAutoExposurePriority);
    n("exposureTime", &VVUVCController::setExposureTime);
    n("aperture", &VVUVCController::setAperture);
    b("autoFocus", &VVUVCController::setAutoFocus);
    n("focus", &VVUVCController::setFocus);
    n("zoom", &VVUVCController::setZoom);
    n("backlight", &VVUVCController::setBacklight);
    n("bright", &VVUVCController::setBright);
    n("contrast", &VVUVCController::setContrast);
    n("gain", &VVUVCController::setGain);
    n("powerLine", &VVUVCController::setPowerLine);
    b("autoHue", &VVUVCController::setAutoHue);
    n("hue", &VVUVCController::setHue);
    n("saturation", &VVUVCController::setSaturation);
    n("sharpness", &VVUVCController::setSharpness);
    n("gamma", &VVUVCController::setGamma);
    b("autoWhiteBalance", &VVUVCController::setAutoWhiteBalance);
    n("whiteBalance", &VVUVCController::setWhiteBalance);
}

// ---- extension unit ----

bool VVUVCController::xuRequest(uint8_t type, uint8_t req, uint16_t wValue, uint16_t wIndex, uint8_t* data,
                                uint16_t len)
{
    DeviceRequest r;
    r.bmRequestType = type;
    r.bRequest = req;
    r.wValue = wValue;
    r.wIndex = wIndex;
    r.wLength = len;
    r.pData = data;
    return sendControlRequest(r);
}

bool VVUVCController::xuSet(uint8_t selector, uint8_t* data, uint16_t len)
{
    return xuRequest(0x21, kSetCur, uint16_t(selector << 8), unitIndex(extensionUnitID_), data, len);
}

bool VVUVCController::xuGet(uint8_t selector, uint8_t* data, uint16_t len)
{
    return xuRequest(0xA1, kGetCur, uint16_t(selector << 8), unitIndex(extensionUnitID_), data, len);
}

int VVUVCController::kestalRead(uint8_t command)
{
    uint8_t set[4] = {0, 0, command, 0};
    if (!xuSet(5, set, 4))
        return -1;
    uint8_t got[4] = {};
    if (!xuGet(5, got, 4))
        return -1;
    return int(int8_t(got[2]));
}

int VVUVCController::kestalWrite(uint8_t command, int32_t value)
{
    uint8_t set[4] = {command, 0, uint8_t(value & 0xFF), 0};
    if (!xuSet(5, set, 4))
        return -1;
    return int(int8_t(value & 0xFF));
}

std::string VVUVCController::get_Kestal_FirmwareVersion()
{
    for (uint8_t n : {7, 6, 5, 4}) {
        uint8_t data[4] = {n, 0, 0, 0};
        if (!xuRequest(0x21, kSetCur, 5 << 8, 0x0400, data, 4))
            return SEND_ERROR;
        if (!xuRequest(0xA1, kGetCur, 5 << 8, 0x0400, data, 4))
            return SEND_ERROR;
    }
    return "";
}

int VVUVCController::set_Morun_OneButtonAF()
{
    uint8_t data[4] = {0x04, 0x00, 0xAA, 0x00};
    if (!xuRequest(0x21, 0x01, 0x0005, 0x0300, data, 4))
        return -1;
    return int(int8_t(data[2]));
}

std::string VVUVCController::get_Morun_FirmwareVersion()
{
    uint8_t data[4] = {0x80, 0, 0, 0};
    if (!xuRequest(0x21, 0x81, 0x0005, 0x0300, data, 4))
        return "ERROR: _sendControlRequest1";
    char buf[96];
    std::snprintf(buf, sizeof buf, "<* Get Morun FW:%x %x %x %x *>", data[0], data[1] * 255, data[2] * 255, data[3]);
    platformLog(buf);
    return "Morun";
}

void VVUVCController::delvar_7618_WriteCommand(uint8_t command)
{
    uint8_t data[2] = {0xFE, command};
    xuSet(9, data, 2);
}

std::string devices::wordText(const uint8_t* data, size_t length, bool keepAll)
{
    std::string text;
    for (size_t w = 0; w + 4 <= length; w += 4) {
        uint32_t word = uint32_t(data[w]) | uint32_t(data[w + 1]) << 8 | uint32_t(data[w + 2]) << 16 |
                        uint32_t(data[w + 3]) << 24;
        if (word == 0)
            break;
        int top = 3;
        while (top > 0 && ((word >> (8 * top)) & 0xFF) == 0)
            --top;
        for (int b = 0; b <= top; ++b) {
            uint8_t c = uint8_t(word >> (8 * b));
            if (c == 0)
                continue;
            bool keep = keepAll ? c < 0x80
                                : ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ' ');
            if (keep)
                text += char(c);
        }
    }
    return text;
}

std::string VVUVCController::delvar_7618_ReadCommand(int length, bool asText)
{
    uint8_t data[32] = {};
    uint16_t len = uint16_t(std::clamp(length, 0, 32));
    if (!xuGet(9, data, len))
        return SEND_ERROR;
    if (!asText) {
        uint32_t word = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
        return devices::toHex(word);
    }
    return wordText(data, len, true);
}

std::string VVUVCController::delvar_7618_GetVID()
{
    delvar_7618_WriteCommand(1);
    uint8_t data[2] = {};
    if (!xuGet(9, data, 2))
        return SEND_ERROR;
    return toHex(uint32_t(data[0] | data[1] << 8));
}

std::string VVUVCController::delvar_7618_GetPID()
{
    delvar_7618_WriteCommand(2);
    uint8_t data[2] = {};
    if (!xuGet(9, data, 2))
        return SEND_ERROR;
    return toHex(uint32_t(data[0] | data[1] << 8));
}

std::string VVUVCController::delvar_7618_GetVersion()
{
    delvar_7618_WriteCommand(7);
    uint8_t data[2] = {};
    if (!xuGet(9, data, 2))
        return SEND_ERROR;
    return toHex(uint32_t(data[0] | data[1] << 8));
}

std::string VVUVCController::read7618Words(uint8_t command, int length)
{
    delvar_7618_WriteCommand(command);
    uint8_t data[36] = {};
    if (!xuGet(9, data, uint16_t(length)))
        return SEND_ERROR;
    return wordText(data, size_t(length), false);
}

std::string VVUVCController::delvar_7618_GetProductName()
{
    return read7618Words(4, 36);
}

std::string VVUVCController::delvar_7618_GetSN()
{
    return read7618Words(5, 32);
}

std::string VVUVCController::delvar_2066_GetSN()
{
    uint8_t data[38] = {0x50, 0x20, 0x00, 0x05, 0x00, 0x20};
    if (!xuSet(0x18, data, 38))
        return SEND_ERROR;
    uint8_t reply[38] = {};
    if (!xuGet(0x18, reply, 38))
        return SEND_ERROR;
    std::string text;
    for (int i = 6; i <= 21; ++i)
        text += char(reply[i]);
    return text;
}

std::string VVUVCController::delvar_2066_GetVersion()
{
    uint8_t reply[16] = {};
    if (!xuGet(7, reply, 16))
        return SEND_ERROR;
    auto s = [&](int i) { return int(int8_t(reply[i])); };
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d/%d/%d,V%d.%d", s(4), s(3), s(2), int(int8_t(reply[5]) >> 4), s(5));
    return buf;
}

std::string VVUVCController::delvar_Sonix_GetVersion()
{
    uint8_t a[11] = {0x1C, 0x20, 0x88};
    if (!xuSet(3, a, 11))
        return SEND_ERROR;
    std::memset(a, 0, sizeof a);
    if (!xuGet(3, a, 11))
        return SEND_ERROR;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%x", a[0]);
    platformLog(buf);
    uint8_t b[11] = {0x22, 0x20, 0x88};
    if (!xuSet(3, b, 11))
        return SEND_ERROR;
    std::memset(b, 0, sizeof b);
    if (!xuGet(3, b, 11))
        return SEND_ERROR;
    std::snprintf(buf, sizeof buf, "%x", b[0]);
    platformLog(buf);
    std::string text;
    for (int i : {3, 4})
        text += char(a[i]);
    text += '/';
    for (int i : {5, 6})
        text += char(a[i]);
    text += '/';
    for (int i : {7, 8})
        text += char(a[i]);
    text += ",V";
    text += char(b[4]);
    text += '.';
    text += char(b[5]);
    text += char(b[6]);
    return text;
}

void VVUVCController::lumLight(uint8_t light, bool on)
{
    uint8_t m[12] = {0x26, 0x16, 0, 0, 0, light, 1, 0, 0, 0, uint8_t(on ? 1 : 0), 0};
    unsigned sum = 0;
    for (int i = 0; i < 11; ++i)
        sum += m[i];
    m[11] = uint8_t(0xFF - (sum & 0xFF));
    xuSet(10, m, 12);
}

void VVUVCController::delvar_LumSeries_SetLEDFillLight()
{
    uint8_t data[2] = {0x31, 0x31};
    xuRequest(0x21, kSetCur, 12 << 8, unitIndex(processingUnitID_), data, 2);
}

void VVUVCController::delvar_GetFWVersion()
{
    uint8_t cmd[2] = {0xFF, 0x05};
    if (!xuSet(9, cmd, 2))
        return;
    for (int i = 0; i < 2; ++i) {
        uint8_t data[16] = {};
        if (!xuRequest(0x21, 0x81, 9 << 8, unitIndex(extensionUnitID_), data, 16))
            return;
    }
}

std::string devices::toHex(uint32_t value)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", value);
    return buf;
}

std::optional<std::string> devices::hexToNSString(const std::string& hex)
{
    if (hex.empty())
        return std::nullopt;
    std::string out;
    for (size_t i = 0; i + 2 <= hex.size(); i += 2) {
        auto digit = [](char c) -> int {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            return 0;
        };
        out += char(digit(hex[i]) << 4 | digit(hex[i + 1]));
    }
    return out;
}

bool devices::isDigital(const std::string& text)
{
    return text.find_first_not_of("0123456789") == std::string::npos;
}

bool devices::isLowerCaseLetter(const std::string& text)
{
    return !text.empty() && text[0] >= 'a' && text[0] <= 'z';
}

bool devices::isUpperCaseLetter(const std::string& text)
{
    return !text.empty() && text[0] >= 'A' && text[0] <= 'Z';
}

