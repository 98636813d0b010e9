#include "FakeUvc.h"

#include "devices/DeviceLog.h"
#include "devices/VVUVCController.h"

#include <functional>
#include <gtest/gtest.h>

using namespace devices;

namespace {

// A controller on interface 1 whose extension unit is 4 and processing unit 3. Its controls
// are all unsupported, so the requests after opening are the commands' own.
struct Xu {
    std::shared_ptr<FakeCameraState> cam = std::make_shared<FakeCameraState>();
    VVUVCController uvc{std::make_unique<FakeTransport>(cam, 1), 1 << 24, 1, 3, 4};
    Xu() { cam->requests.clear(); }
};

using R = RecordedRequest;

} // namespace

TEST(UvcExtensionUnit, CommandsSendTheirExactRequests)
{
    struct Case {
        const char* name;
        std::function<void(VVUVCController&)> run;
        std::vector<R> expect;
    };
    std::vector<Case> cases = {
        {"set lamp 2", [](auto& u) { EXPECT_EQ(u.set_Kestal_LampControl(2), 2); }, {{0x21, 0x01, 0x0500, 0x0401, 4, {9, 0, 2, 0}}}},
        {"set lamp 258", [](auto& u) { EXPECT_EQ(u.set_Kestal_LampControl(258), 2); }, {{0x21, 0x01, 0x0500, 0x0401, 4, {9, 0, 2, 0}}}},
        {"set rotate 3", [](auto& u) { u.set_Kestal_Rotate(3); }, {{0x21, 0x01, 0x0500, 0x0401, 4, {26, 0, 3, 0}}}},
        {"set freeze 1", [](auto& u) { u.set_Kestal_FreezeControl(1); }, {{0x21, 0x01, 0x0500, 0x0401, 4, {10, 0, 1, 0}}}},
        {"set one-button AF", [](auto& u) { u.set_Kestal_OneButtonAF(1); }, {{0x21, 0x01, 0x0500, 0x0401, 4, {14, 0, 1, 0}}}},
        {"get power line", [](auto& u) { u.get_Kestal_PowerLineFrequency(); },
         {{0x21, 0x01, 0x0500, 0x0401, 4, {0, 0, 13, 0}}, {0xA1, 0x81, 0x0500, 0x0401, 4, {}}}},
        {"firmware", [](auto& u) { EXPECT_EQ(u.get_Kestal_FirmwareVersion(), ""); },
         {{0x21, 0x01, 0x0500, 0x0400, 4, {7, 0, 0, 0}}, {0xA1, 0x81, 0x0500, 0x0400, 4, {}},
          {0x21, 0x01, 0x0500, 0x0400, 4, {6, 0, 0, 0}}, {0xA1, 0x81, 0x0500, 0x0400, 4, {}},
          {0x21, 0x01, 0x0500, 0x0400, 4, {5, 0, 0, 0}}, {0xA1, 0x81, 0x0500, 0x0400, 4, {}},
          {0x21, 0x01, 0x0500, 0x0400, 4, {4, 0, 0, 0}}, {0xA1, 0x81, 0x0500, 0x0400, 4, {}}}},
        {"Morun AF", [](auto& u) { EXPECT_EQ(u.set_Morun_OneButtonAF(), -86); },
         {{0x21, 0x01, 0x0005, 0x0300, 4, {0x04, 0x00, 0xAA, 0x00}}}},
        {"Morun firmware", [](auto& u) { EXPECT_EQ(u.get_Morun_FirmwareVersion(), "Morun"); },
         {{0x21, 0x81, 0x0005, 0x0300, 4, {0x80, 0, 0, 0}}}},
        {"7618 command", [](auto& u) { u.delvar_7618_WriteCommand(7); }, {{0x21, 0x01, 0x0900, 0x0401, 2, {0xFE, 7}}}},
        {"7618 VID", [](auto& u) { u.delvar_7618_GetVID(); },
         {{0x21, 0x01, 0x0900, 0x0401, 2, {0xFE, 1}}, {0xA1, 0x81, 0x0900, 0x0401, 2, {}}}},
        {"7618 product name", [](auto& u) { u.delvar_7618_GetProductName(); },
         {{0x21, 0x01, 0x0900, 0x0401, 2, {0xFE, 4}}, {0xA1, 0x81, 0x0900, 0x0401, 36, {}}}},
        {"7618 serial", [](auto& u) { u.delvar_7618_GetSN(); },
         {{0x21, 0x01, 0x0900, 0x0401, 2, {0xFE, 5}}, {0xA1, 0x81, 0x0900, 0x0401, 32, {}}}},
        {"7618 raw read capped at 32", [](auto& u) { u.delvar_7618_ReadCommand(100, false); },
         {{0xA1, 0x81, 0x0900, 0x0401, 32, {}}}},
        {"2066 serial", [](auto& u) { u.delvar_2066_GetSN(); },
         {{0x21, 0x01, 0x1800, 0x0401, 38,
           {0x50, 0x20, 0x00, 0x05, 0x00, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
            0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
          {0xA1, 0x81, 0x1800, 0x0401, 38, {}}}},
        {"2066 version", [](auto& u) { u.delvar_2066_GetVersion(); }, {{0xA1, 0x81, 0x0700, 0x0401, 16, {}}}},
        {"Sonix version", [](auto& u) { u.delvar_Sonix_GetVersion(); },
         {{0x21, 0x01, 0x0300, 0x0401, 11, {0x1C, 0x20, 0x88, 0, 0, 0, 0, 0, 0, 0, 0}}, {0xA1, 0x81, 0x0300, 0x0401, 11, {}},
          {0x21, 0x01, 0x0300, 0x0401, 11, {0x22, 0x20, 0x88, 0, 0, 0, 0, 0, 0, 0, 0}}, {0xA1, 0x81, 0x0300, 0x0401, 11, {}}}},
        {"laser on", [](auto& u) { u.delvar_LumSeries_SetLaserLight(true); },
         {{0x21, 0x01, 0x0A00, 0x0401, 12, {0x26, 0x16, 0, 0, 0, 2, 1, 0, 0, 0, 1, 0xBF}}}},
        {"laser off", [](auto& u) { u.delvar_LumSeries_SetLaserLight(false); },
         {{0x21, 0x01, 0x0A00, 0x0401, 12, {0x26, 0x16, 0, 0, 0, 2, 1, 0, 0, 0, 0, 0xC0}}}},
        {"red on", [](auto& u) { u.delvar_LumSeries_SetRedLED(true); },
         {{0x21, 0x01, 0x0A00, 0x0401, 12, {0x26, 0x16, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0xC0}}}},
        {"red off", [](auto& u) { u.delvar_LumSeries_SetRedLED(false); },
         {{0x21, 0x01, 0x0A00, 0x0401, 12, {0x26, 0x16, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0xC1}}}},
        {"green on", [](auto& u) { u.delvar_LumSeries_SetGreenLED(true); },
         {{0x21, 0x01, 0x0A00, 0x0401, 12, {0x26, 0x16, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0xC1}}}},
        {"fill light", [](auto& u) { u.delvar_LumSeries_SetLEDFillLight(); }, {{0x21, 0x01, 0x0C00, 0x0301, 2, {0x31, 0x31}}}},
        {"firmware probe", [](auto& u) { u.delvar_GetFWVersion(); },
         {{0x21, 0x01, 0x0900, 0x0401, 2, {0xFF, 0x05}},
          {0x21, 0x81, 0x0900, 0x0401, 16, std::vector<uint8_t>(16, 0)},
          {0x21, 0x81, 0x0900, 0x0401, 16, std::vector<uint8_t>(16, 0)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Xu x;
        c.run(x.uvc);
        EXPECT_EQ(x.cam->requests, c.expect);
    }
}

TEST(UvcExtensionUnit, RepliesAreDecoded)
{
    {
        Xu x;
        x.cam->getReplies = {{0, 0, 0xFF, 0}};
        EXPECT_EQ(x.uvc.get_Kestal_Rotate(), -1);
        x.cam->getReplies = {{0, 0, 3, 0}};
        EXPECT_EQ(x.uvc.get_Kestal_LampControl(), 3);
    }
    {
        Xu x;
        // "ABC" then "DEF" with junk bytes, then a zero word that ends the text.
        x.cam->getReplies = {{'A', 'B', 'C', 0, 'D', '#', 'F', 0, 0, 0, 0, 0, 'X', 0, 0, 0}};
        EXPECT_EQ(x.uvc.delvar_7618_GetProductName(), "ABCDF");
        x.cam->getReplies = {{0x18, 0x0c}};
        EXPECT_EQ(x.uvc.delvar_7618_GetPID(), "C18");
    }
    {
        Xu x;
        x.cam->getReplies = {{0, 0, 24, 12, 19, 0x12}};
        EXPECT_EQ(x.uvc.delvar_2066_GetVersion(), "19/12/24,V1.18");
    }
    {
        Xu x;
        std::vector<uint8_t> sn(38, 0);
        const char* text = "SN0123456789ABCD";
        for (int i = 0; i < 16; ++i)
            sn[6 + i] = uint8_t(text[i]);
        x.cam->getReplies = {sn};
        EXPECT_EQ(x.uvc.delvar_2066_GetSN(), "SN0123456789ABCD");
    }
    {
        Xu x;
        x.cam->getReplies = {{0x1C, 0, 0, '2', '4', '0', '1', '1', '5'}, {0x22, 0, 0, 0, '1', '0', '3'}};
        EXPECT_EQ(x.uvc.delvar_Sonix_GetVersion(), "24/01/15,V1.03");
    }
}

TEST(UvcExtensionUnit, FailuresGiveTheFailureValues)
{
    Xu x;
    x.cam->failAll = true;
    EXPECT_EQ(x.uvc.get_Kestal_Rotate(), -1);
    EXPECT_EQ(x.uvc.set_Kestal_LampControl(1), -1);
    EXPECT_EQ(x.uvc.get_Kestal_FirmwareVersion(), "ERROR: _sendControlRequest");
    EXPECT_EQ(x.uvc.get_Morun_FirmwareVersion(), "ERROR: _sendControlRequest1");
    EXPECT_EQ(x.uvc.set_Morun_OneButtonAF(), -1);
    EXPECT_EQ(x.uvc.delvar_7618_GetSN(), "ERROR: _sendControlRequest");
    EXPECT_EQ(x.uvc.delvar_2066_GetVersion(), "ERROR: _sendControlRequest");
    EXPECT_EQ(x.uvc.delvar_Sonix_GetVersion(), "ERROR: _sendControlRequest");
    // A sequence ends at its failed request: the Sonix read stops after its first set.
    Xu y;
    y.cam->failAtRequest = 0;
    y.uvc.delvar_Sonix_GetVersion();
    EXPECT_EQ(y.cam->requests.size(), 1u);
    // A camera without an extension unit is addressed as unit 255.
    auto cam = std::make_shared<FakeCameraState>();
    VVUVCController noUnit(std::make_unique<FakeTransport>(cam, 0), 1 << 24);
    cam->requests.clear();
    noUnit.set_Kestal_LampControl(1);
    EXPECT_EQ(cam->requests.at(0).wIndex, 0xFF00);
}

TEST(UvcExtensionUnit, TextHelpers)
{
    EXPECT_EQ(toHex(0), "0");
    EXPECT_EQ(toHex(0x0c5c), "C5C");
    EXPECT_EQ(toHex(0xFFFFFFFF), "FFFFFFFF");
    EXPECT_EQ(hexToNSString("414243"), "ABC");
    EXPECT_EQ(hexToNSString("4"), "");
    EXPECT_EQ(hexToNSString(""), std::nullopt);
    EXPECT_TRUE(isDigital(""));
    EXPECT_TRUE(isDigital("0123"));
    EXPECT_FALSE(isDigital("12a"));
    EXPECT_TRUE(isLowerCaseLetter("abc"));
    EXPECT_FALSE(isLowerCaseLetter("Abc"));
    EXPECT_TRUE(isUpperCaseLetter("Abc"));
    const uint8_t word[] = {0x41, 0x42, 0x43, 0x00};
    EXPECT_EQ(wordText(word, 4, true), "ABC");
}
