#include "FakeUvc.h"
#include "UsbFixtures.h"

#include "devices/DeviceLog.h"
#include "devices/VVUVCController.h"

#include <gtest/gtest.h>

using namespace devices;

namespace {

std::vector<uint8_t> le16(int v)
{
    return {uint8_t(v), uint8_t(v >> 8)};
}

// A camera with brightness (signed), power-line frequency (answers 1 byte), a get-only focus,
// scanning mode and exposure mode; every other control answers an info byte of 0.
std::shared_ptr<FakeCameraState> documentCamera(int pu = 2)
{
    auto cam = std::make_shared<FakeCameraState>();
    cam->controls[{pu, 0x02}] = {0x03, le16(0xFFFE), le16(0xFFC0), le16(0x0040), le16(0)};
    cam->controls[{pu, 0x05}] = {0x03, {1}, {0}, {3}, {2}};
    cam->controls[{1, 0x06}] = {0x01, le16(10), le16(0), le16(100), le16(50)};
    cam->controls[{1, 0x01}] = {0x03, {1}, {}, {}, {}};
    cam->controls[{1, 0x02}] = {0x03, {8}, {}, {}, {2}};
    return cam;
}

} // namespace

TEST(UvcController, PopulatesSignedValuesRangesAndUnsupportedControls)
{
    auto cam = documentCamera();
    VVUVCController c(std::make_unique<FakeTransport>(cam), 0x03100000);
    EXPECT_TRUE(c.brightSupported());
    EXPECT_EQ(c.bright(), -2);
    EXPECT_EQ(c.minBright(), -64);
    EXPECT_EQ(c.maxBright(), 64);
    EXPECT_EQ(c.param(Ctrl::bright).def, 0);
    EXPECT_EQ(c.param(Ctrl::bright).actualSize, 2);
    EXPECT_EQ(c.param(Ctrl::powerLine).actualSize, 1);
    EXPECT_EQ(c.powerLine(), 1);
    // Get-only: unsupported, everything -1.
    const ControlParam& focus = c.param(Ctrl::focus);
    EXPECT_FALSE(focus.supported);
    EXPECT_EQ(focus.val, -1);
    EXPECT_EQ(focus.min, -1);
    EXPECT_EQ(focus.actualSize, -1);
    EXPECT_EQ(c.focus(), 0);
    EXPECT_EQ(c.minFocus(), 0);
    // Exposure time keeps its stored range even when unsupported.
    EXPECT_EQ(c.minExposureTime(), -1);
    // Pan-tilt asks 8 bytes: never supported.
    EXPECT_FALSE(c.panSupported());
}

TEST(UvcController, PopulateSendsTheStandardRequests)
{
    auto cam = std::make_shared<FakeCameraState>();
    cam->controls[{3, 0x02}] = {0x03, le16(5), le16(0), le16(10), le16(4)};
    VVUVCController c(std::make_unique<FakeTransport>(cam, 2), 0x03100000, 1, 3, 4);
    // The brightness requests go to the processing unit 3 on interface 2.
    std::vector<RecordedRequest> brightness;
    for (const auto& r : cam->requests)
        if (r.wValue == 0x0200 && r.wIndex == 0x0302)
            brightness.push_back(r);
    std::vector<RecordedRequest> expect = {
        {0xA1, 0x86, 0x0200, 0x0302, 1, {}}, {0xA1, 0x81, 0x0200, 0x0302, 2, {}}, {0xA1, 0x82, 0x0200, 0x0302, 2, {}},
        {0xA1, 0x83, 0x0200, 0x0302, 2, {}}, {0xA1, 0x87, 0x0200, 0x0302, 2, {}},
    };
    EXPECT_EQ(brightness, expect);
    // Camera-terminal controls go to unit 1: the first request of all is scanning mode's GET_INFO.
    ASSERT_FALSE(cam->requests.empty());
    EXPECT_EQ(cam->requests[0], (RecordedRequest{0xA1, 0x86, 0x0100, 0x0102, 1, {}}));
}

TEST(UvcController, WritesClampToTheRangeInTheCamerasLength)
{
    struct Case {
        int64_t asked;
        std::vector<uint8_t> sent;
        int64_t value;
    } cases[] = {{1000, {0x40, 0x00}, 64}, {-100, {0xC0, 0xFF}, -64}, {-3, {0xFD, 0xFF}, -3}, {7, {7, 0}, 7}};
    for (const Case& c : cases) {
        auto cam = documentCamera();
        VVUVCController uvc(std::make_unique<FakeTransport>(cam), 1 << 24 | 1 << 20);
        cam->requests.clear();
        EXPECT_TRUE(uvc.setBright(c.asked));
        ASSERT_EQ(cam->requests.size(), 1u);
        EXPECT_EQ(cam->requests[0], (RecordedRequest{0x21, 0x01, 0x0200, 0x0200, 2, c.sent}));
        EXPECT_EQ(uvc.bright(), c.value);
    }
    // The power line answered with one byte, so it is written with one byte.
    auto cam = documentCamera();
    VVUVCController uvc(std::make_unique<FakeTransport>(cam), 1 << 24);
    cam->requests.clear();
    uvc.setPowerLine(2);
    ASSERT_EQ(cam->requests.size(), 1u);
    EXPECT_EQ(cam->requests[0], (RecordedRequest{0x21, 0x01, 0x0500, 0x0200, 1, {2}}));
    // An unsupported control writes nothing and reads 0.
    cam->requests.clear();
    EXPECT_FALSE(uvc.setFocus(50));
    EXPECT_FALSE(uvc.setContrast(50));
    EXPECT_TRUE(cam->requests.empty());
    EXPECT_EQ(uvc.contrast(), 0);
}

TEST(UvcController, ModesAndSwitches)
{
    auto cam = documentCamera();
    VVUVCController uvc(std::make_unique<FakeTransport>(cam), 1 << 24);
    EXPECT_FALSE(uvc.interlaced());
    uvc.setInterlaced(true);
    EXPECT_TRUE(uvc.interlaced());
    EXPECT_EQ(cam->requests.back(), (RecordedRequest{0x21, 0x01, 0x0100, 0x0100, 1, {0}}));
    EXPECT_EQ(uvc.autoExposureMode(), 8);
    cam->requests.clear();
    uvc.setAutoExposureMode(3); // not a mode: the mode stays, the control is still written
    EXPECT_EQ(uvc.autoExposureMode(), 8);
    ASSERT_EQ(cam->requests.size(), 1u);
    EXPECT_EQ(cam->requests[0].data, std::vector<uint8_t>{8});
    uvc.setAutoExposureMode(1);
    EXPECT_EQ(uvc.autoExposureMode(), 1);
    // Reset writes the default back.
    uvc.resetAutoExposureMode();
    EXPECT_EQ(uvc.autoExposureMode(), 2);
}

TEST(UvcController, SnapshotRoundTrip)
{
    auto cam = documentCamera();
    VVUVCController uvc(std::make_unique<FakeTransport>(cam), 1 << 24);
    uvc.setBright(33);
    Snapshot s = uvc.createSnapshot();
    EXPECT_EQ(s.size(), 20u);
    EXPECT_EQ(std::get<int64_t>(s.at("bright")), 33);
    EXPECT_EQ(std::get<bool>(s.at("interlaced")), false);
    uvc.setBright(-10);
    uvc.loadSnapshot(&s);
    EXPECT_EQ(uvc.bright(), 33);
    uvc.loadSnapshot(nullptr); // nothing happens
    EXPECT_EQ(uvc.bright(), 33);
}

TEST(UvcController, OpensByUniqueIdAndReadsUnitsFromDescriptors)
{
    FakeUsbPlatform usb;
    const uint32_t location = 0x03140000;
    usb.attached = {{location, "3-1.4"}};
    auto bytes = cameraDescriptors(0x3f1d, 0x0c5c, 0x0210);
    usb.trees[location] = parseUsbDescriptors(bytes.data(), bytes.size());
    usb.camera->controls[{3, 0x02}] = {0x03, le16(7), le16(0), le16(10), le16(4)};

    auto c = VVUVCController::initWithDeviceIDString("0x031400003f1d0c5c", usb);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->deviceLocationID(), location);
    EXPECT_EQ(c->strREV(), "210");
    EXPECT_EQ(c->inputTerminalID(), 1);
    EXPECT_EQ(c->processingUnitID(), 3);
    EXPECT_EQ(c->extensionUnitID(), 4);
    EXPECT_EQ(c->bright(), 7);

    struct Case {
        const char* id;
        bool opens;
    } cases[] = {{"0x031400003f1d0c5c", true}, {"0x0314000000000000", true}, {"0x3f1d0c5c", false},
                 {"", false},                 {"031400003f1d0c5c", false},  {"0x041400003f1d0c5c", false},
                 {"0xzz", false},             {"0x031400003f1d0c5c00", false}};
    for (const Case& k : cases)
        EXPECT_EQ(VVUVCController::initWithDeviceIDString(k.id, usb) != nullptr, k.opens) << k.id;

    // Version numbers are read as decimal digits after "0x".
    auto v100 = cameraDescriptors(1, 2, 0x0100);
    usb.trees[location] = parseUsbDescriptors(v100.data(), v100.size());
    EXPECT_EQ(VVUVCController::initWithLocationID(location, usb)->strREV(), "100");
}

TEST(UvcController, WithoutInterfaceEveryRequestFailsWithALogLine)
{
    FakeUsbPlatform usb;
    usb.attached = {{0x01100000, "1-1"}};
    usb.hasVideoControl = false;
    std::vector<std::string> lines;
    setPlatformLogSink([&](const std::string& l) { lines.push_back(l); });
    auto c = VVUVCController::initWithLocationID(0x01100000, usb);
    setPlatformLogSink(nullptr);
    ASSERT_NE(c, nullptr); // the device is there, its controls are all unsupported
    EXPECT_FALSE(c->hasInterface());
    EXPECT_FALSE(c->brightSupported());
    EXPECT_EQ(c->extensionUnitID(), -1);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "CameraControl Error: No interface to send request");
    EXPECT_EQ(c->get_Kestal_LampControl(), -1);
}

TEST(UsbDescriptors, ParsesTheTreeAndSurvivesTruncation)
{
    auto bytes = cameraDescriptors(0x3f1d, 0x0b18, 0x0102);
    DescriptorNode tree = parseUsbDescriptors(bytes.data(), bytes.size());
    const DescriptorNode* dev = tree.findNode("Device Descriptor");
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(*dev->findValue("Device Version Number:"), "0x0102");
    EXPECT_EQ(*dev->findValue("Vendor ID:"), "0x3f1d");
    const DescriptorNode* vc = tree.findNode("Configuration Descriptor")->findNode("Video/Control");
    ASSERT_NE(vc, nullptr);
    EXPECT_EQ(*vc->findNode("VDC (Control) Input Terminal")->findValue("Terminal ID"), "1");
    EXPECT_EQ(*vc->findNode("VDC (Control) Processing Unit")->findValue("Unit ID:"), "3");
    EXPECT_EQ(*vc->findNode("VDC (Control) Extension Unit")->findValue("Unit ID:"), "4");
    EXPECT_NE(tree.findNode("Configuration Descriptor")->findNode("Video/Streaming"), nullptr);

    // Every prefix parses without reading past its end; a zero length stops the walk.
    for (size_t n = 0; n <= bytes.size(); ++n)
        parseUsbDescriptors(bytes.data(), n);
    std::vector<uint8_t> zero = {0, 1, 2, 3};
    EXPECT_TRUE(parseUsbDescriptors(zero.data(), zero.size()).nodes.empty());
}

TEST(UsbLocation, BusPathsToLocationIds)
{
    struct Case {
        const char* path;
        std::optional<uint32_t> id;
    } cases[] = {{"3-1", 0x03100000},       {"3-1.4", 0x03140000},     {"1-2.3.4.5.6.7", 0x01234567},
                 {"1-2.3.4.5.6.7.1", {}},   {"usb3", {}},              {"3-1:1.0", {}},
                 {"3-16", {}},              {"300-1", {}},             {"-1", {}},
                 {"3-", {}},                {"3-1..2", {}}};
    for (const Case& c : cases)
        EXPECT_EQ(locationIdFromBusPath(c.path), c.id) << c.path;
    EXPECT_EQ(uniqueIdFor(0x03140000, 0x3f1d, 0x0c5c), "0x031400003f1d0c5c");
}
