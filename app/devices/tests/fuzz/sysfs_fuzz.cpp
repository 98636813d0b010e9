// sysfs text is the kernel's, but a driver, a hub or a USB gadget can put any name or number in
// it: every field of a USB camera and a sound card gets arbitrary text, and enumeration must
// list or skip the device without crashing.
#include "devices/CaptureBackend.h"
#include "devices/LinuxUsb.h"
#include "devices/tests/FakeV4l2.h"
#include "devices/tests/fuzz/FuzzParts.h"

#include <cstdint>
#include <string>

namespace {

enum Field { vendor, product, name, ifClass, ifSubClass, ifNumber, cardId, busPath, descriptors, fieldCount };

struct Tree {
    FakeSysfs sysfs;
    FakeIoctl io;
    std::filesystem::path device, interface;
    Tree()
    {
        device = sysfs.addUsbDevice("1-2", "1fcf", "5bf8", "Camera", {});
        interface = sysfs.addInterface(device, "1-2:1.0", "0e", "01", "00");
        sysfs.addVideoNode("video0", interface);
        sysfs.addSoundCard("card1", "Camera", device / "1-2:1.3", true);
        io.nodes[(sysfs.dev() / "video0").string()] = FakeNode{};
    }
};

Tree& tree()
{
    static Tree t; // removed at exit with its folder
    return t;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Tree& t = tree();
    const auto f = fuzzFields(data, size, fieldCount);
    FakeSysfs::write(t.device / "idVendor", f[vendor]);
    FakeSysfs::write(t.device / "idProduct", f[product]);
    FakeSysfs::write(t.device / "product", f[name]);
    FakeSysfs::write(t.device / "descriptors", f[descriptors]);
    FakeSysfs::write(t.interface / "bInterfaceClass", f[ifClass]);
    FakeSysfs::write(t.interface / "bInterfaceSubClass", f[ifSubClass]);
    FakeSysfs::write(t.interface / "bInterfaceNumber", f[ifNumber]);
    FakeSysfs::write(t.sysfs.sys() / "class/sound/card1/id", f[cardId]);
    (void)devices::locationIdFromBusPath(f[busPath]);

    const devices::SysfsRoots roots{t.sysfs.sys(), t.sysfs.dev()};
    devices::LinuxUsbPlatform usb(roots, t.io);
    for (const auto& d : usb.devices()) {
        (void)usb.probe(d.locationId);
        (void)usb.openVideoControl(d);
    }
    devices::V4l2CaptureBackend capture(roots, t.io);
    (void)capture.externalCameras();
    (void)capture.audioInputs();
    return 0;
}
