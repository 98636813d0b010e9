// A fake V4L2 layer (capture nodes with capabilities, formats, controls and extension-unit
// queries) and a fake sysfs tree in a temporary folder.
#pragma once

#include "devices/IoctlLayer.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <linux/uvcvideo.h>
#include <linux/videodev2.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

struct FakeSize {
    uint32_t w, h;
    std::vector<std::pair<uint32_t, uint32_t>> intervals; // numerator, denominator
};
struct FakeFormat {
    uint32_t pixelformat;
    std::vector<FakeSize> sizes;
};
struct FakeCtrl {
    int32_t min, max, def, cur;
    uint32_t flags = 0;
};
struct FakeXuQuery {
    uint8_t unit, selector, query;
    uint16_t size;
    std::vector<uint8_t> data;
    bool operator==(const FakeXuQuery&) const = default;
};
struct FakeNode {
    uint32_t caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    std::string driver = "uvcvideo";
    std::string card = "UVC Camera";
    std::vector<FakeFormat> formats;
    std::map<uint32_t, FakeCtrl> controls;
    std::vector<FakeXuQuery> xuQueries;
    std::vector<std::pair<uint32_t, int32_t>> sets;
};

class FakeIoctl : public devices::IoctlLayer {
public:
    std::map<std::string, FakeNode> nodes;
    int openCount = 0;

    int open(const std::string& path) override
    {
        if (!nodes.count(path))
            return -1;
        ++openCount;
        int fd = next_++;
        fds_[fd] = path;
        return fd;
    }
    void close(int fd) override
    {
        fds_.erase(fd);
        --openCount;
    }
    int ioctl(int fd, unsigned long request, void* arg) override
    {
        auto f = fds_.find(fd);
        if (f == fds_.end())
            return -1;
        FakeNode& n = nodes[f->second];
        switch (request) {
        case VIDIOC_QUERYCAP: {
            auto* c = static_cast<v4l2_capability*>(arg);
            std::memset(c, 0, sizeof *c);
            std::strncpy(reinterpret_cast<char*>(c->driver), n.driver.c_str(), sizeof c->driver - 1);
            std::strncpy(reinterpret_cast<char*>(c->card), n.card.c_str(), sizeof c->card - 1);
            c->capabilities = n.caps | V4L2_CAP_DEVICE_CAPS;
            c->device_caps = n.caps;
            return 0;
        }
        case VIDIOC_ENUM_FMT: {
            auto* d = static_cast<v4l2_fmtdesc*>(arg);
            if (d->index >= n.formats.size())
                return -1;
            d->pixelformat = n.formats[d->index].pixelformat;
            return 0;
        }
        case VIDIOC_ENUM_FRAMESIZES: {
            auto* s = static_cast<v4l2_frmsizeenum*>(arg);
            const FakeFormat* fmt = find(n, s->pixel_format);
            if (!fmt || s->index >= fmt->sizes.size())
                return -1;
            s->type = V4L2_FRMSIZE_TYPE_DISCRETE;
            s->discrete.width = fmt->sizes[s->index].w;
            s->discrete.height = fmt->sizes[s->index].h;
            return 0;
        }
        case VIDIOC_ENUM_FRAMEINTERVALS: {
            auto* iv = static_cast<v4l2_frmivalenum*>(arg);
            const FakeFormat* fmt = find(n, iv->pixel_format);
            if (!fmt)
                return -1;
            for (const FakeSize& s : fmt->sizes)
                if (s.w == iv->width && s.h == iv->height) {
                    if (iv->index >= s.intervals.size())
                        return -1;
                    iv->type = V4L2_FRMIVAL_TYPE_DISCRETE;
                    iv->discrete.numerator = s.intervals[iv->index].first;
                    iv->discrete.denominator = s.intervals[iv->index].second;
                    return 0;
                }
            return -1;
        }
        case VIDIOC_QUERYCTRL: {
            auto* q = static_cast<v4l2_queryctrl*>(arg);
            auto c = n.controls.find(q->id);
            if (c == n.controls.end())
                return -1;
            q->minimum = c->second.min;
            q->maximum = c->second.max;
            q->default_value = c->second.def;
            q->flags = c->second.flags;
            return 0;
        }
        case VIDIOC_G_CTRL: {
            auto* g = static_cast<v4l2_control*>(arg);
            auto c = n.controls.find(g->id);
            if (c == n.controls.end())
                return -1;
            g->value = c->second.cur;
            return 0;
        }
        case VIDIOC_S_CTRL: {
            auto* s = static_cast<v4l2_control*>(arg);
            auto c = n.controls.find(s->id);
            if (c == n.controls.end())
                return -1;
            c->second.cur = s->value;
            n.sets.emplace_back(s->id, s->value);
            return 0;
        }
        case UVCIOC_CTRL_QUERY: {
            auto* q = static_cast<uvc_xu_control_query*>(arg);
            FakeXuQuery rec{q->unit, q->selector, q->query, q->size, {}};
            if (q->query == 0x01)
                rec.data.assign(q->data, q->data + q->size);
            n.xuQueries.push_back(rec);
            return 0;
        }
        default:
            return -1;
        }
    }

private:
    static const FakeFormat* find(const FakeNode& n, uint32_t pf)
    {
        for (const auto& f : n.formats)
            if (f.pixelformat == pf)
                return &f;
        return nullptr;
    }
    int next_ = 100;
    std::map<int, std::string> fds_;
};

// A sysfs tree in a temporary folder.
class FakeSysfs {
public:
    std::filesystem::path root;
    FakeSysfs()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "solvik-sysfs-XXXXXX").string();
        root = mkdtemp(tmpl.data());
        std::filesystem::create_directories(root / "sys/bus/usb/devices");
        std::filesystem::create_directories(root / "sys/class/video4linux");
        std::filesystem::create_directories(root / "sys/class/sound");
        std::filesystem::create_directories(root / "dev");
    }
    ~FakeSysfs() { std::filesystem::remove_all(root); }
    std::filesystem::path sys() const { return root / "sys"; }
    std::filesystem::path dev() const { return root / "dev"; }

    static void write(const std::filesystem::path& file, const std::string& text)
    {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }

    // A USB device with its text files and raw descriptors.
    std::filesystem::path addUsbDevice(const std::string& busPath, const std::string& vid, const std::string& pid,
                                       const std::string& product, const std::vector<uint8_t>& descriptors)
    {
        auto d = sys() / "bus/usb/devices" / busPath;
        write(d / "idVendor", vid + "\n");
        write(d / "idProduct", pid + "\n");
        write(d / "product", product + "\n");
        write(d / "descriptors", std::string(descriptors.begin(), descriptors.end()));
        return d;
    }
    std::filesystem::path addInterface(const std::filesystem::path& device, const std::string& name, const std::string& cls,
                                       const std::string& sub, const std::string& number)
    {
        auto i = device / name;
        write(i / "bInterfaceClass", cls + "\n");
        write(i / "bInterfaceSubClass", sub + "\n");
        write(i / "bInterfaceNumber", number + "\n");
        return i;
    }
    // /sys/class/video4linux/videoN pointing at a parent folder, and its entry in the interface.
    void addVideoNode(const std::string& node, const std::filesystem::path& parent)
    {
        auto c = sys() / "class/video4linux" / node;
        std::filesystem::create_directories(c);
        std::filesystem::create_directory_symlink(parent, c / "device");
        std::filesystem::create_directories(parent / "video4linux" / node);
    }
    void addSoundCard(const std::string& card, const std::string& id, const std::filesystem::path& parent, bool capture)
    {
        auto c = sys() / "class/sound" / card;
        std::filesystem::create_directories(c);
        std::filesystem::create_directories(parent);
        std::filesystem::create_directory_symlink(parent, c / "device");
        write(c / "id", id + "\n");
        write(c / ("pcmC" + card.substr(4) + "D0p"), "");
        if (capture)
            write(c / ("pcmC" + card.substr(4) + "D0c"), "");
    }
};
