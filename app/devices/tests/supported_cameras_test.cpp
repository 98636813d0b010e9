#include "devices/DeviceConfig.h"
#include "devices/FindMyDevice2.h"
#include "devices/SupportedCameras.h"

#include <gtest/gtest.h>

using namespace devices;

TEST(SupportedCameras, RowsCarryTheirIdentityAndCapabilities)
{
    auto rows = supportedCameraRows(0x3f1d);
    ASSERT_EQ(rows.size(), 4u);
    struct Expect {
        const char* name;
        const char* dec;
        const char* hex;
        const char* audioHex;
        const char* euClass;
        bool lamp, freeze, rotate, sw;
    } expect[] = {
        {"Tellum Desk 5", "UVC Camera VendorID_16157 ProductID_2840", "UVC Camera VendorID_3f1d ProductID_0b18",
         "Tellum Desk 5 Audio:3F1D:0B18", "Ombrel", false, false, false, true},
        {"Tellum Desk 5 Plus", "UVC Camera VendorID_16157 ProductID_3180", "UVC Camera VendorID_3f1d ProductID_0c6c",
         "Tellum Desk 5 Plus Audio:3F1D:0C6C", "Halvy", true, false, false, false},
        {"Tellum Desk 5 Office", "UVC Camera VendorID_16157 ProductID_3164", "UVC Camera VendorID_3f1d ProductID_0c5c",
         "Tellum Desk 5 Office Audio:3F1D:0C5C", "Halvy", true, true, true, false},
        {"Tellum Desk", "UVC Camera VendorID_16157 ProductID_2909", "UVC Camera VendorID_3f1d ProductID_0b5d",
         "Tellum Desk Audio:3F1D:0B5D", "Selvan", false, false, false, true},
    };
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(expect[i].name);
        const MyVideo2& r = *rows[i];
        EXPECT_EQ(r.strLocalizedName_Video, expect[i].name);
        EXPECT_EQ(r.strModelID_Video_Dec, expect[i].dec);
        EXPECT_EQ(r.strModelID_Video_Hex, expect[i].hex);
        EXPECT_EQ(r.strModelID_Audio_Hex, expect[i].audioHex);
        EXPECT_EQ(r.strEU_Class, expect[i].euClass);
        EXPECT_EQ(r.lVID, 0x3f1d);
        EXPECT_EQ(r.nDefaultResolutionWidth, 3840);
        EXPECT_EQ(r.nDefaultResolutionHeight, 2160);
        EXPECT_EQ(r.isSupportEU_Lamp, expect[i].lamp);
        EXPECT_EQ(r.isSupportEU_Freeze, expect[i].freeze);
        EXPECT_EQ(r.isSupportEU_Rotate, expect[i].rotate);
        EXPECT_TRUE(r.isSupportEU_OneButtonAF);
        EXPECT_FALSE(r.isSupportEU_SerialNum);
        EXPECT_FALSE(r.isSupportEU_FWVer);
        EXPECT_TRUE(r.isInclude_Audio);
        EXPECT_EQ(r.isSupportSWInterpolation, expect[i].sw);
        EXPECT_EQ(r.nSWInterpolationWidth, expect[i].sw ? 4160 : 0);
        EXPECT_EQ(r.nSWInterpolationHeight, expect[i].sw ? 3120 : 0);
        EXPECT_EQ(r.strSWInterpolationMP, expect[i].sw ? "13MP" : "");
    }
}

TEST(SupportedCameras, MatchingIsByContainedNameAndModelIdentifier)
{
    auto rows = supportedCameraRows(kMakerVendorId);
    const std::string model2840 = modelIdDecimal(kMakerVendorId, 2840);
    const std::string model2909 = modelIdDecimal(kMakerVendorId, 2909);
    struct Case {
        std::string name, model;
        int row; // -1: none
    } cases[] = {
        {"Tellum Desk 5", model2840, 0},
        {"Tellum Desk", model2840, -1},          // row 1's name is not in it, row 4's product differs
        {"Tellum Desk 5", model2909, 3},         // row 4's name is contained in every other name
        {"USB Tellum Desk 5 (rev 2)", model2840, 0},
        {"Tellum Desk 5 Office", modelIdDecimal(kMakerVendorId, 3164), 2},
        {"Tellum Desk 5 Office", modelIdDecimal(0x1234, 3164), -1},
        {"Webcam", model2840, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " / " + c.model);
        MyVideo2Ptr m = matchSupportedCamera(rows, c.name, c.model);
        if (c.row < 0)
            EXPECT_EQ(m, nullptr);
        else
            EXPECT_EQ(m, rows[size_t(c.row)]);
    }
}

TEST(SupportedCameras, BuildingTheTableTwiceKeepsFourFreshRows)
{
    FindMyDevice2 finder;
    finder.create_SupportBuiltInDevices();
    auto first = finder.arraySupportBuiltInDevices();
    finder.create_SupportBuiltInDevices();
    auto second = finder.arraySupportBuiltInDevices();
    ASSERT_EQ(second.size(), 4u);
    EXPECT_NE(first[0], second[0]);
    EXPECT_EQ(first[0]->strLocalizedName_Video, second[0]->strLocalizedName_Video);
}

TEST(DeviceRecords, FreshRecordsAndDisplayNames)
{
    MyVideo2 v;
    EXPECT_EQ(v.indexOfDetectAudioDevices, 0); // enumeration sets -1 where a camera has no input
    MyWiFiDevice2 w;
    EXPECT_EQ(w.nASICType, 0);
    EXPECT_TRUE(w.str_MAC_address.empty());
    EXPECT_EQ(displayName(3, "Cam"), "3: Cam");
}

TEST(DeviceConfig, DottedQuads)
{
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {{"127.0.0.1", true},   {"10.1.2.255", true}, {"0.0.0.0", true},  {"256.1.1.1", false},
                 {"1.2.3", false},      {"1.2.3.4.5", false}, {"01.2.3.4", false}, {"1.2.3.4 ", false},
                 {"a.b.c.d", false},    {"", false},          {"1..2.3", false},   {"1.2.3.4/evil", false},
                 {"1.2.3.4:80", false}, {"1234.1.1.1", false}};
    for (const Case& c : cases)
        EXPECT_EQ(isDottedQuad(c.text), c.ok) << c.text;
}

TEST(DeviceConfig, TheFactoryStationAccountIsASettingOfFourDigits)
{
    EXPECT_EQ(DeviceLinkConfig{}.defaultStationUser, "admin");
    EXPECT_EQ(DeviceLinkConfig{}.defaultStationPassword, "3071");
    struct Case {
        const char* value;
        const char* expected;
    } cases[] = {{"0420", "0420"}, {"12a4", "3071"}, {"12345", "3071"}, {"", "3071"}, {"042", "3071"}};
    for (const Case& c : cases) {
        setenv("SOLVIK_STATION_PASSWORD", c.value, 1);
        EXPECT_EQ(applyEnvironment(DeviceLinkConfig{}).defaultStationPassword, c.expected) << c.value;
    }
    unsetenv("SOLVIK_STATION_PASSWORD");
    setenv("SOLVIK_STATION_USER", "teacher", 1);
    EXPECT_EQ(applyEnvironment(DeviceLinkConfig{}).defaultStationUser, "teacher");
    unsetenv("SOLVIK_STATION_USER");
}
