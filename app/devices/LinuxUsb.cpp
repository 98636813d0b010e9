#include "devices/LinuxUsb.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <mutex>
#include <algorithm>
#include <linux/usb/video.h>
#include <linux/uvcvideo.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace devices {

namespace {

class SystemIoctl : public IoctlLayer {
public:
    int open(const std::string& path) override { return ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC); }
    void close(int fd) override { ::close(fd); }
    int ioctl(int fd, unsigned long request, void* arg) override
    {
        int r;
        do
            r = ::ioctl(fd, request, arg);
        while (r == -1 && errno == EINTR);
        return r;
    }
};

// Standard UVC controls as V4L2 exposes them: the V4L2 id, the UVC field length, and whether
// the value is an exposure-mode code (UVC bitmap 1/2/4/8 against the V4L2 menu 1/0/2/3).
struct V4l2Map {
    int unit; // 1 camera terminal, 2 processing unit
    uint8_t selector;
    uint32_t cid;
    uint16_t uvcLength;
    bool exposureMode;
};

static constexpr std::array V4L2_MAP = {
    V4l2Map{1, UVC_CT_AE_MODE_CONTROL, V4L2_CID_EXPOSURE_AUTO, 1, true},
    V4l2Map{1, UVC_CT_AE_PRIORITY_CONTROL, V4L2_CID_EXPOSURE_AUTO_PRIORITY, 1, false},
    V4l2Map{1, UVC_CT_EXPOSURE_TIME_ABSOLUTE_CONTROL, V4L2_CID_EXPOSURE_ABSOLUTE, 4, false},
    V4l2Map{1, UVC_CT_IRIS_ABSOLUTE_CONTROL, V4L2_CID_IRIS_ABSOLUTE, 2, false},
    V4l2Map{1, UVC_CT_FOCUS_AUTO_CONTROL, V4L2_CID_FOCUS_AUTO, 1, false},
    V4l2Map{1, UVC_CT_FOCUS_ABSOLUTE_CONTROL, V4L2_CID_FOCUS_ABSOLUTE, 2, false},
    V4l2Map{1, UVC_CT_ZOOM_ABSOLUTE_CONTROL, V4L2_CID_ZOOM_ABSOLUTE, 2, false},
    V4l2Map{2, UVC_PU_BACKLIGHT_COMPENSATION_CONTROL, V4L2_CID_BACKLIGHT_COMPENSATION, 2, false},
    V4l2Map{2, UVC_PU_BRIGHTNESS_CONTROL, V4L2_CID_BRIGHTNESS, 2, false},
    V4l2Map{2, UVC_PU_CONTRAST_CONTROL, V4L2_CID_CONTRAST, 2, false},
    V4l2Map{2, UVC_PU_GAIN_CONTROL, V4L2_CID_GAIN, 2, false},
    V4l2Map{2, UVC_PU_POWER_LINE_FREQUENCY_CONTROL, V4L2_CID_POWER_LINE_FREQUENCY, 1, false},
    V4l2Map{2, UVC_PU_HUE_AUTO_CONTROL, V4L2_CID_HUE_AUTO, 1, false},
    V4l2Map{2, UVC_PU_HUE_CONTROL, V4L2_CID_HUE, 2, false},
    V4l2Map{2, UVC_PU_SATURATION_CONTROL, V4L2_CID_SATURATION, 2, false},
    V4l2Map{2, UVC_PU_SHARPNESS_CONTROL, V4L2_CID_SHARPNESS, 2, false},
    V4l2Map{2, UVC_PU_GAMMA_CONTROL, V4L2_CID_GAMMA, 2, false},
    V4l2Map{2, UVC_PU_WHITE_BALANCE_TEMPERATURE_AUTO_CONTROL, V4L2_CID_AUTO_WHITE_BALANCE, 1, false},
    V4l2Map{2, UVC_PU_WHITE_BALANCE_TEMPERATURE_CONTROL, V4L2_CID_WHITE_BALANCE_TEMPERATURE, 2, false},
};

// UVC exposure-mode bitmap against the V4L2 menu.
static constexpr std::array<std::pair<int32_t, int32_t>, 4> EXPOSURE_MODES = {
    {{1, V4L2_EXPOSURE_MANUAL}, {2, V4L2_EXPOSURE_AUTO}, {4, V4L2_EXPOSURE_SHUTTER_PRIORITY}, {8, V4L2_EXPOSURE_APERTURE_PRIORITY}}};

int32_t toUvc(const V4l2Map& m, int32_t v)
{
    if (!m.exposureMode)
        return v;
    for (auto [uvc, v4l2] : EXPOSURE_MODES)
        if (v4l2 == v)
            return uvc;
    return 0;
}

std::optional<int32_t> fromUvc(const V4l2Map& m, int32_t v)
{
    if (!m.exposureMode)
        return v;
    for (auto [uvc, v4l2] : EXPOSURE_MODES)
        if (uvc == v)
            return v4l2;
    return std::nullopt;
}

std::vector<uint8_t> readFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

int hexNumber(const std::string& s)
{
    if (s.empty() || s.size() > 4 || s.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return -1;
    return int(std::stoul(s, nullptr, 16));
}

} // namespace

IoctlLayer& systemIoctl()
{
    static SystemIoctl io;
    return io;
}

std::string readSysfsText(const fs::path& file)
{
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line))
        return {};
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

fs::path usbDeviceFolderOf(const fs::path& folder)
{
    std::error_code ec;
    fs::path p = fs::canonical(folder, ec);
    if (ec)
        return {};
    for (int depth = 0; depth < 8 && !p.empty() && p != p.root_path(); ++depth, p = p.parent_path())
        if (fs::exists(p / "idVendor", ec) && fs::exists(p / "idProduct", ec))
            return p;
    return {};
}

std::vector<UsbPlatform::Device> LinuxUsbPlatform::devices()
{
    std::vector<Device> list;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(roots_.sysfs / "bus/usb/devices", ec)) {
        std::string name = entry.path().filename().string();
        if (name.find(':') != std::string::npos)
            continue; // an interface, not a device
        if (auto location = locationIdFromBusPath(name))
            list.push_back({*location, name});
    }
    return list;
}

std::optional<DescriptorNode> LinuxUsbPlatform::probe(uint32_t locationId)
{
    for (const Device& d : devices()) {
        if (d.locationId != locationId)
            continue;
        std::vector<uint8_t> bytes = readFile(roots_.sysfs / "bus/usb/devices" / d.busPath / "descriptors");
        return parseUsbDescriptors(bytes.data(), bytes.size());
    }
    return std::nullopt;
}

std::unique_ptr<UvcTransport> LinuxUsbPlatform::openVideoControl(const Device& device)
{
    fs::path folder = roots_.sysfs / "bus/usb/devices" / device.busPath;
    std::error_code ec;
    std::vector<fs::path> interfaces;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().filename().string().rfind(device.busPath + ":", 0) == 0)
            interfaces.push_back(entry.path());
    std::sort(interfaces.begin(), interfaces.end());
    for (const fs::path& iface : interfaces) {
        if (hexNumber(readSysfsText(iface / "bInterfaceClass")) != 14 ||
            hexNumber(readSysfsText(iface / "bInterfaceSubClass")) != 1)
            continue;
        int number = hexNumber(readSysfsText(iface / "bInterfaceNumber"));
        std::vector<std::string> nodes;
        for (const auto& v : fs::directory_iterator(iface / "video4linux", ec))
            nodes.push_back(v.path().filename().string());
        std::sort(nodes.begin(), nodes.end());
        for (const std::string& node : nodes) {
            int fd = io_.open((roots_.dev / node).string());
            if (fd >= 0)
                return std::make_unique<V4l2UvcTransport>(io_, fd, uint8_t(number < 0 ? 0 : number));
        }
        return nullptr;
    }
    return nullptr;
}

V4l2UvcTransport::~V4l2UvcTransport()
{
    if (fd_ >= 0)
        io_.close(fd_);
}

bool V4l2UvcTransport::controlRequest(DeviceRequest& r)
{
    r.wLenDone = 0;
    const int unit = r.wIndex >> 8;
    const uint8_t selector = uint8_t(r.wValue >> 8);
    const V4l2Map* map = nullptr;
    for (const V4l2Map& m : V4L2_MAP)
        if (m.selector == selector && ((m.unit == 1 && unit == terminal_) || (m.unit == 2 && unit == processing_)))
            map = &m;
    bool standardUnit = unit == terminal_ || unit == processing_;

    if (!standardUnit) {
        uvc_xu_control_query q{};
        q.unit = uint8_t(unit);
        q.selector = selector;
        q.query = r.bRequest;
        q.size = r.wLength;
        q.data = r.pData;
        if (io_.ioctl(fd_, UVCIOC_CTRL_QUERY, &q) < 0)
            return false;
        r.wLenDone = r.wLength;
        return true;
    }
    if (!map)
        return false; // a standard control V4L2 does not offer

    v4l2_queryctrl qc{};
    qc.id = map->cid;
    if (io_.ioctl(fd_, VIDIOC_QUERYCTRL, &qc) < 0 || (qc.flags & V4L2_CTRL_FLAG_DISABLED))
        return false;
    const uint16_t length = std::min<uint16_t>(r.wLength, map->uvcLength);
    auto put = [&](int32_t value) {
        uint32_t v = uint32_t(value);
        for (uint16_t i = 0; i < r.wLength && r.pData; ++i)
            r.pData[i] = i < length && i < 4 ? uint8_t(v >> (8 * i)) : 0;
        r.wLenDone = length;
        return true;
    };
    switch (r.bRequest) {
    case kGetInfo: {
        uint8_t info = 0;
        if (!(qc.flags & V4L2_CTRL_FLAG_WRITE_ONLY))
            info |= 1;
        if (!(qc.flags & V4L2_CTRL_FLAG_READ_ONLY))
            info |= 2;
        if (r.wLength < 1 || !r.pData)
            return false;
        r.pData[0] = info;
        r.wLenDone = 1;
        return true;
    }
    case kGetCur: {
        v4l2_control c{map->cid, 0};
        if (io_.ioctl(fd_, VIDIOC_G_CTRL, &c) < 0)
            return false;
        return put(toUvc(*map, c.value));
    }
    case kGetMin:
        return put(map->exposureMode ? 0 : qc.minimum);
    case kGetMax:
        return put(map->exposureMode ? 0 : qc.maximum);
    case kGetDef:
        return put(toUvc(*map, qc.default_value));
    case kSetCur: {
        if (!r.pData || r.wLength == 0 || r.wLength > 4)
            return false;
        uint32_t raw = 0;
        for (uint16_t i = 0; i < r.wLength; ++i)
            raw |= uint32_t(r.pData[i]) << (8 * i);
        int32_t value = int32_t(raw);
        // A value the camera range says may be negative is two's complement in its length.
        if (qc.minimum < 0 && r.wLength < 4 && (raw >> (8 * r.wLength - 1)) & 1)
            value = int32_t(raw | (~uint32_t(0) << (8 * r.wLength)));
        auto v4l2 = fromUvc(*map, value);
        if (!v4l2)
            return false;
        v4l2_control c{map->cid, *v4l2};
        if (io_.ioctl(fd_, VIDIOC_S_CTRL, &c) < 0)
            return false;
        r.wLenDone = r.wLength;
        return true;
    }
    default:
        return false;
    }
}

} // namespace devices

namespace devices {

namespace {
std::mutex platformMutex;
std::shared_ptr<UsbPlatform> installedPlatform;
} // namespace

UsbPlatform& defaultUsbPlatform()
{
    std::lock_guard lock(platformMutex);
    if (!installedPlatform)
        installedPlatform = std::make_shared<LinuxUsbPlatform>();
    return *installedPlatform;
}

void setDefaultUsbPlatform(std::shared_ptr<UsbPlatform> platform)
{
    std::lock_guard lock(platformMutex);
    installedPlatform = std::move(platform);
}

} // namespace devices
