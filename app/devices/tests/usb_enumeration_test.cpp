#include "FakeV4l2.h"
#include "UsbFixtures.h"

#include "devices/CaptureBackend.h"
#include "devices/DeviceConfig.h"
#include "devices/DeviceLog.h"
#include "devices/FindMyDevice2.h"
#include "devices/LinuxUsb.h"
#include "devices/VVUVCController.h"

#include <gtest/gtest.h>

using namespace devices;

namespace {

// One supported document camera on 3-1 (video control on interface 0 with a capture node and
// a metadata node, its microphone on interface 3), a webcam of another maker on 1-2, and the
// computer's own sound card.
struct Machine {
    FakeSysfs fs;
    FakeIoctl io;
    SysfsRoots roots{fs.sys(), fs.dev()};

    Machine()
    {
        auto cam = fs.addUsbDevice("3-1", "3f1d", "0c5c", "Tellum Desk 5 Office", cameraDescriptors(0x3f1d, 0x0c5c, 0x0100));
        auto vc = fs.addInterface(cam, "3-1:1.0", "0e", "01", "00");
        fs.addInterface(cam, "3-1:1.1", "0e", "02", "01");
        fs.addVideoNode("video0", vc);
        fs.addVideoNode("video1", vc);
        fs.addSoundCard("card0", "PCH", fs.sys() / "devices/pci0000:00/0000:00:1f.3", true);
        fs.addSoundCard("card2", "Office", cam / "3-1:1.3", true);

        auto web = fs.addUsbDevice("1-2", "046d", "0825", "Webcam C270", cameraDescriptors(0x046d, 0x0825, 0x0012));
        auto wvc = fs.addInterface(web, "1-2:1.0", "0e", "01", "00");
        fs.addVideoNode("video2", wvc);

        FakeNode node;
        node.formats = {{V4L2_PIX_FMT_MJPEG, {{1920, 1080, {{1, 30}, {1, 15}}}, {3840, 2160, {{1, 30}}}}},
                        {V4L2_PIX_FMT_YUYV, {{640, 480, {{1, 30}}}}}};
        node.controls[V4L2_CID_BRIGHTNESS] = {-64, 64, 0, -2};
        node.controls[V4L2_CID_POWER_LINE_FREQUENCY] = {0, 3, 2, 1};
        node.controls[V4L2_CID_EXPOSURE_AUTO] = {0, 3, 3, 3};
        node.controls[V4L2_CID_FOCUS_ABSOLUTE] = {0, 1023, 512, 100, V4L2_CTRL_FLAG_READ_ONLY};
        io.nodes[(fs.dev() / "video0").string()] = node;
        FakeNode meta;
        meta.caps = V4L2_CAP_META_CAPTURE;
        io.nodes[(fs.dev() / "video1").string()] = meta;
        FakeNode webcam;
        webcam.formats = {{V4L2_PIX_FMT_YUYV, {{640, 480, {{1, 30}}}}}};
        io.nodes[(fs.dev() / "video2").string()] = webcam;
    }
};

} // namespace

TEST(V4l2Capture, ListsUsbCameraNodesWithTheirIdentity)
{
    Machine m;
    V4l2CaptureBackend backend(m.roots, m.io);
    auto cams = backend.externalCameras();
    ASSERT_EQ(cams.size(), 2u); // the metadata node is left out
    EXPECT_EQ(cams[0].name, "Tellum Desk 5 Office");
    EXPECT_EQ(cams[0].modelId, "UVC Camera VendorID_16157 ProductID_3164");
    EXPECT_EQ(cams[0].uniqueId, "0x031000003f1d0c5c");
    EXPECT_EQ(cams[0].device->devNode, (m.fs.dev() / "video0").string());
    EXPECT_EQ(cams[0].device->busPath, "3-1");
    EXPECT_EQ(cams[0].device->driver, "uvcvideo");
    EXPECT_EQ(cams[1].name, "Webcam C270");
    EXPECT_EQ(cams[1].uniqueId, "0x01200000046d0825");
    EXPECT_EQ(m.io.openCount, 0); // every node it opened is closed again

    auto mics = backend.audioInputs();
    ASSERT_EQ(mics.size(), 2u);
    EXPECT_EQ(mics[0].name, "PCH");
    EXPECT_NE(mics[0].uniqueId.find("BuiltInMicrophone"), std::string::npos);
    EXPECT_EQ(mics[1].name, "Tellum Desk 5 Office");
    EXPECT_EQ(mics[1].modelId, "Tellum Desk 5 Office:3F1D:0C5C");
    EXPECT_EQ(mics[1].device->busPath, "3-1");
    EXPECT_EQ(mics[1].device->devNode, "hw:CARD=Office");
}

TEST(V4l2Capture, FormatsCarryCodesDurationsAndBraces)
{
    Machine m;
    V4l2CaptureBackend backend(m.roots, m.io);
    auto cams = backend.externalCameras();
    auto natives = backend.formats(*cams[0].device);
    ASSERT_EQ(natives.size(), 3u);
    EXPECT_EQ(fourCCText(natives[0].codeType), "dmb1");
    EXPECT_EQ(natives[0].width, 1920);
    EXPECT_EQ(natives[0].firstRange->first, (MediaTime{1, 15, 1, 0}));  // longest
    EXPECT_EQ(natives[0].firstRange->second, (MediaTime{1, 30, 1, 0})); // shortest
    EXPECT_EQ(bracesPart(natives[0].description), "{ 15.00-30.00 fps }");
    EXPECT_EQ(natives[0].format->v4l2PixelFormat, uint32_t(V4L2_PIX_FMT_MJPEG));
    EXPECT_EQ(fourCCText(natives[2].codeType), "yuvs");
    // The finder's list leaves the packed YUV format out.
    auto list = devices::findDeviceFormats(natives);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->strDisplayDescription, "1920 x 1080 (FHD) { 15.00-30.00 fps }");
    EXPECT_EQ(m.io.openCount, 0);
}

TEST(V4l2Capture, StandardControlsGoThroughV4l2AndUnitRequestsThroughXuQueries)
{
    Machine m;
    LinuxUsbPlatform usb(m.roots, m.io);
    auto uvc = VVUVCController::initWithDeviceIDString("0x031000003f1d0c5c", usb);
    ASSERT_NE(uvc, nullptr);
    EXPECT_EQ(uvc->strREV(), "100");
    EXPECT_EQ(uvc->processingUnitID(), 3);
    EXPECT_EQ(uvc->extensionUnitID(), 4);
    EXPECT_EQ(uvc->bright(), -2);
    EXPECT_EQ(uvc->minBright(), -64);
    EXPECT_EQ(uvc->maxBright(), 64);
    EXPECT_EQ(uvc->param(Ctrl::powerLine).actualSize, 1); // UVC's one-byte field
    EXPECT_EQ(uvc->autoExposureMode(), 8);                // V4L2 aperture priority
    EXPECT_EQ(uvc->param(Ctrl::autoExposureMode).def, 8);
    EXPECT_FALSE(uvc->focusSupported()); // read-only: no set
    EXPECT_FALSE(uvc->zoomSupported());  // not offered

    FakeNode& node = m.io.nodes[(m.fs.dev() / "video0").string()];
    uvc->setBright(-30);
    uvc->setAutoExposureMode(2);
    ASSERT_EQ(node.sets.size(), 2u);
    EXPECT_EQ(node.sets[0], (std::pair<uint32_t, int32_t>(V4L2_CID_BRIGHTNESS, -30)));
    EXPECT_EQ(node.sets[1], (std::pair<uint32_t, int32_t>(V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_AUTO)));

    EXPECT_EQ(uvc->set_Kestal_LampControl(2), 2);
    ASSERT_EQ(node.xuQueries.size(), 1u);
    EXPECT_EQ(node.xuQueries[0], (FakeXuQuery{4, 5, 0x01, 4, {9, 0, 2, 0}}));
    uvc.reset();
    EXPECT_EQ(m.io.openCount, 0);
}

TEST(FindDevices, ListsTheSupportedCameraWithItsMicrophoneAndTheOtherCamera)
{
    Machine m;
    LinuxUsbPlatform usb(m.roots, m.io);
    FindMyDevice2 finder(std::make_shared<V4l2CaptureBackend>(m.roots, m.io), &usb);
    finder.findDevices(0);
    auto video = finder.arrayDetectVideoDevices();
    auto audio = finder.arrayDetectAudioDevices();
    ASSERT_EQ(video.size(), 2u);
    ASSERT_EQ(audio.size(), 2u);
    const MyVideo2& cam = *video[0];
    EXPECT_EQ(cam.strLocalizedName_Video, "Tellum Desk 5 Office");
    EXPECT_EQ(cam.strEU_Class, "Halvy");
    EXPECT_EQ(cam.nDeviceType, 0);
    EXPECT_EQ(cam.strUniqueID, "0x031000003f1d0c5c");
    EXPECT_EQ(cam.indexOfDetectAudioDevices, 1); // the microphone on the same USB device
    EXPECT_EQ(cam.strDisplayLocalizedName, "0: Tellum Desk 5 Office");
    EXPECT_TRUE(cam.isSupportEU_Rotate);
    const MyVideo2& other = *video[1];
    EXPECT_EQ(other.nDeviceType, 2);
    EXPECT_EQ(other.strModelID_Video_Hex, "Invalid");
    EXPECT_EQ(other.strEU_Class, "Invalid");
    EXPECT_EQ(other.indexOfDetectAudioDevices, -1);
    EXPECT_EQ(other.strDisplayLocalizedName, "1: Webcam C270");
    EXPECT_TRUE(finder.hasSupportBuiltInDevice());
    EXPECT_TRUE(finder.hasOtherUVCDevice());
    EXPECT_FALSE(finder.hasAppleFaceTimeDevice());
    EXPECT_TRUE(audio[0]->isSystemBuiltInMic);
    EXPECT_EQ(audio[1]->strDisplayLocalizedName, "1: Tellum Desk 5 Office");

    auto formats = finder.findDeviceFormats(*cam.device, true, 4160, 3120, "13MP");
    ASSERT_EQ(formats.size(), 3u);
    EXPECT_EQ(formats.back()->width, 4160);
    EXPECT_EQ(formats.back()->height, 2340);
}

TEST(FindDevices, AMachineWithoutCamerasListsNoneAndSaysSo)
{
    FakeSysfs fs;
    FakeIoctl io;
    SysfsRoots roots{fs.sys(), fs.dev()};
    LinuxUsbPlatform usb(roots, io);
    FindMyDevice2 finder(std::make_shared<V4l2CaptureBackend>(roots, io), &usb);
    std::vector<std::string> lines;
    setPlatformLogSink([&](const std::string& l) { lines.push_back(l); });
    finder.findDevices(0);
    setPlatformLogSink(nullptr);
    EXPECT_TRUE(finder.arrayDetectVideoDevices().empty());
    EXPECT_TRUE(finder.arrayDetectAudioDevices().empty());
    EXPECT_FALSE(finder.hasSupportBuiltInDevice());
    EXPECT_EQ(finder.arraySupportBuiltInDevices().size(), 4u);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "< Find External count:0 >"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "< No camera found >"), lines.end());
    // Other connection types list nothing.
    finder.findDevices(2);
    EXPECT_EQ(finder.nConnectionType(), 2);
}
