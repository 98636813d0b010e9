#include "devices/CaptureBackend.h"

#include "devices/SupportedCameras.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <linux/videodev2.h>

namespace fs = std::filesystem;

namespace devices {

namespace {

int trailingNumber(const std::string& name, const std::string& prefix)
{
    if (name.rfind(prefix, 0) != 0 || name.size() == prefix.size() || name.size() > prefix.size() + 6)
        return -1;
    int n = 0;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return -1;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

// Entries named prefix<N> in a folder, by N.
std::vector<std::pair<int, fs::path>> numbered(const fs::path& folder, const std::string& prefix)
{
    std::vector<std::pair<int, fs::path>> list;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        int n = trailingNumber(e.path().filename().string(), prefix);
        if (n >= 0)
            list.emplace_back(n, e.path());
    }
    std::sort(list.begin(), list.end());
    return list;
}

uint16_t hexId(const fs::path& file)
{
    std::string s = readSysfsText(file);
    if (s.empty() || s.size() > 4 || s.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return 0;
    return uint16_t(std::stoul(s, nullptr, 16));
}

uint32_t fourcc(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 | uint8_t(d);
}

double fps(const MediaTime& duration)
{
    return duration.value > 0 ? double(duration.timescale) / double(duration.value) : 0.0;
}

} // namespace

uint32_t codeTypeForV4l2(uint32_t pf)
{
    switch (pf) {
    case V4L2_PIX_FMT_YUYV: return fourcc('y', 'u', 'v', 's');
    case V4L2_PIX_FMT_UYVY: return fourcc('2', 'v', 'u', 'y');
    case V4L2_PIX_FMT_MJPEG: return fourcc('d', 'm', 'b', '1');
    case V4L2_PIX_FMT_NV12: return fourcc('4', '2', '0', 'v');
    case V4L2_PIX_FMT_H264: return fourcc('a', 'v', 'c', '1');
    default: return fourcc(char(pf), char(pf >> 8), char(pf >> 16), char(pf >> 24));
    }
}

std::vector<CaptureDeviceInfo> V4l2CaptureBackend::externalCameras()
{
    std::vector<CaptureDeviceInfo> list;
    std::vector<std::string> seenBusPaths;
    for (const auto& [n, folder] : numbered(roots_.sysfs / "class/video4linux", "video")) {
        fs::path usb = usbDeviceFolderOf(folder / "device");
        if (usb.empty())
            continue; // not on USB
        std::string busPath = usb.filename().string();
        if (std::find(seenBusPaths.begin(), seenBusPaths.end(), busPath) != seenBusPaths.end())
            continue;
        std::string node = (roots_.dev / folder.filename()).string();
        int fd = io_.open(node);
        if (fd < 0)
            continue;
        v4l2_capability cap{};
        bool ok = io_.ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0;
        io_.close(fd);
        if (!ok)
            continue;
        uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
        if (!(caps & V4L2_CAP_VIDEO_CAPTURE))
            continue; // metadata and output nodes
        seenBusPaths.push_back(busPath);

        auto dev = std::make_shared<CaptureDevice>();
        dev->devNode = node;
        dev->busPath = busPath;
        dev->driver = std::string(reinterpret_cast<const char*>(cap.driver), strnlen(reinterpret_cast<const char*>(cap.driver), sizeof cap.driver));
        dev->vendorId = hexId(usb / "idVendor");
        dev->productId = hexId(usb / "idProduct");
        dev->locationId = locationIdFromBusPath(busPath).value_or(0);

        CaptureDeviceInfo info;
        info.name = readSysfsText(usb / "product");
        if (info.name.empty())
            info.name = std::string(reinterpret_cast<const char*>(cap.card), strnlen(reinterpret_cast<const char*>(cap.card), sizeof cap.card));
        info.modelId = modelIdDecimal(dev->vendorId, dev->productId);
        info.uniqueId = uniqueIdFor(dev->locationId, dev->vendorId, dev->productId);
        info.device = std::move(dev);
        list.push_back(std::move(info));
    }
    return list;
}

std::vector<CaptureDeviceInfo> V4l2CaptureBackend::audioInputs()
{
    std::vector<CaptureDeviceInfo> list;
    for (const auto& [n, folder] : numbered(roots_.sysfs / "class/sound", "card")) {
        bool capture = false;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec)) {
            std::string f = e.path().filename().string();
            if (f.rfind("pcmC", 0) == 0 && !f.empty() && f.back() == 'c')
                capture = true;
        }
        if (!capture)
            continue;
        std::string cardId = readSysfsText(folder / "id");
        if (cardId.empty())
            cardId = std::to_string(n);
        auto dev = std::make_shared<CaptureDevice>();
        dev->devNode = "hw:CARD=" + cardId;
        dev->driver = "alsa";
        CaptureDeviceInfo info;
        fs::path usb = usbDeviceFolderOf(folder / "device");
        if (!usb.empty()) {
            dev->busPath = usb.filename().string();
            dev->vendorId = hexId(usb / "idVendor");
            dev->productId = hexId(usb / "idProduct");
            dev->locationId = locationIdFromBusPath(dev->busPath).value_or(0);
            info.name = readSysfsText(usb / "product");
            if (info.name.empty())
                info.name = cardId;
            info.modelId = audioModelId(info.name, dev->vendorId, dev->productId);
            info.uniqueId = "alsa:" + uniqueIdFor(dev->locationId, dev->vendorId, dev->productId);
        } else {
            // The computer's own sound card: its input is the built-in microphone.
            info.name = cardId;
            info.modelId = cardId;
            info.uniqueId = "alsa:BuiltInMicrophone:" + cardId;
        }
        info.device = std::move(dev);
        list.push_back(std::move(info));
    }
    return list;
}

std::vector<NativeFormat> V4l2CaptureBackend::formats(const CaptureDevice& device)
{
    std::vector<NativeFormat> list;
    int fd = io_.open(device.devNode);
    if (fd < 0)
        return list;
    // Bounds keep a misbehaving driver from making the walk endless.
    for (uint32_t fi = 0; fi < 64; ++fi) {
        v4l2_fmtdesc fd_{};
        fd_.index = fi;
        fd_.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (io_.ioctl(fd, VIDIOC_ENUM_FMT, &fd_) != 0)
            break;
        std::vector<std::pair<uint32_t, uint32_t>> sizes;
        for (uint32_t si = 0; si < 256; ++si) {
            v4l2_frmsizeenum fs_{};
            fs_.index = si;
            fs_.pixel_format = fd_.pixelformat;
            if (io_.ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &fs_) != 0)
                break;
            if (fs_.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                sizes.emplace_back(fs_.discrete.width, fs_.discrete.height);
            } else {
                sizes.emplace_back(fs_.stepwise.min_width, fs_.stepwise.min_height);
                sizes.emplace_back(fs_.stepwise.max_width, fs_.stepwise.max_height);
                break;
            }
        }
        for (auto [w, h] : sizes) {
            if (w == 0 || h == 0 || w > 65535 || h > 65535)
                continue;
            std::optional<MediaTime> shortest, longest;
            auto consider = [&](uint32_t num, uint32_t den) {
                if (num == 0 || den == 0 || den > INT32_MAX)
                    return;
                MediaTime t{int64_t(num), int32_t(den), 1, 0};
                auto secs = [](const MediaTime& m) { return double(m.value) / double(m.timescale); };
                if (!shortest || secs(t) < secs(*shortest))
                    shortest = t;
                if (!longest || secs(t) > secs(*longest))
                    longest = t;
            };
            for (uint32_t ii = 0; ii < 64; ++ii) {
                v4l2_frmivalenum iv{};
                iv.index = ii;
                iv.pixel_format = fd_.pixelformat;
                iv.width = w;
                iv.height = h;
                if (io_.ioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &iv) != 0)
                    break;
                if (iv.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
                    consider(iv.discrete.numerator, iv.discrete.denominator);
                } else {
                    consider(iv.stepwise.min.numerator, iv.stepwise.min.denominator);
                    consider(iv.stepwise.max.numerator, iv.stepwise.max.denominator);
                    break;
                }
            }
            auto cf = std::make_shared<CaptureFormat>();
            cf->v4l2PixelFormat = fd_.pixelformat;
            cf->width = int(w);
            cf->height = int(h);
            NativeFormat n;
            n.width = int32_t(w);
            n.height = int32_t(h);
            n.codeType = codeTypeForV4l2(fd_.pixelformat);
            char desc[160];
            if (shortest && longest) {
                cf->minFrameDuration = *shortest;
                cf->maxFrameDuration = *longest;
                n.firstRange = std::make_pair(*longest, *shortest);
                std::snprintf(desc, sizeof desc, "'vide'/'%s' %ux%u, { %.2f-%.2f fps }", fourCCText(n.codeType).c_str(), w, h,
                              fps(*longest), fps(*shortest));
            } else {
                std::snprintf(desc, sizeof desc, "'vide'/'%s' %ux%u", fourCCText(n.codeType).c_str(), w, h);
            }
            n.description = desc;
            n.format = std::move(cf);
            list.push_back(std::move(n));
        }
    }
    io_.close(fd);
    return list;
}

} // namespace devices
