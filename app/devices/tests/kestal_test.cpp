#include "devices/DeviceConfig.h"
#include "devices/KestalCOM.h"

#include <gtest/gtest.h>

using namespace devices;

TEST(KestalReplies, TaggedValues)
{
    struct Case {
        std::string reply;
        uint32_t tag;
        std::optional<int32_t> value;
    } cases[] = {
        {"<9963776>128</9963776>", 9963776, 128},
        {"<9963776> 7x</9963776>", 9963776, 7},
        {"<9963776></9963776>", 9963776, 0},
        {"<9963776>-5</9963776>", 9963776, -5},
        {"a<9963776>1</9963776><9963776>2</9963776>", 9963776, 1},
        {"<9963776>99999999999</9963776>", 9963776, INT32_MAX},
        {"<9963777>1</9963777>", 9963776, std::nullopt},         // missing: the field stays
        {"</9963776>3<9963776>", 9963776, std::nullopt},         // closed before opened
        {"<9963776>3", 9963776, std::nullopt},
        {"<26740992>0</26740992>", 0x980900 | 1u << 24, 0}, // query-all minimum tag
    };
    for (const Case& c : cases)
        EXPECT_EQ(readTaggedValue(c.reply, c.tag), c.value) << c.reply;
    EXPECT_EQ(readLeadingInt(" 3"), 3);
    EXPECT_EQ(readLeadingInt(""), 0);
    EXPECT_EQ(readLeadingInt("abc"), 0);
    EXPECT_EQ(readLeadingInt("\n-12\n"), -12);
}

TEST(KestalReplies, CommandValues)
{
    struct Case {
        uint32_t (*f)(int32_t);
        int32_t arg;
        uint32_t value;
    } cases[] = {{rotateValue, 0, 8},       {rotateValue, 1, 65544},  {rotateValue, 3, 196616}, {rotateValue, 5, 327688},
                 {rotateValue, 6, 8},       {lampValue, 4, 9},        {lampValue, 2, 131081},   {lampValue, 3, 196617},
                 {lampValue, -1, 9},        {freezeValue, 1, 65546},  {freezeValue, 2, 10},     {freezeValue, 0, 10},
                 {oneTouchAFValue, 1, 65550}, {oneTouchAFValue, 2, 14}};
    for (const Case& c : cases)
        EXPECT_EQ(c.f(c.arg), c.value) << c.arg;
    EXPECT_EQ(uint32_t(kIdZoomIn), 1179648u);
    EXPECT_EQ(uint32_t(kIdZoomOut), 1245184u);
    EXPECT_EQ(uint32_t(kIdFocus), 10094858u);
    EXPECT_EQ(uint32_t(kIdBacklight), 9963803u);
}

TEST(KestalReplies, FramesPerSecond)
{
    KestalCOM k;
    struct Case {
        int plf, fr, fps;
    } cases[] = {{2, 2, 30}, {2, 3, 60}, {1, 2, 25}, {1, 3, 50}, {0, 2, 30}, {2, 4, 30}};
    for (const Case& c : cases) {
        k.GetFPS_withPLF(c.plf, c.fr);
        EXPECT_EQ(k.nFPS, c.fps);
    }
}

TEST(KestalReplies, UrlForms)
{
    DeviceLinkConfig saved = deviceLinkConfig();
    DeviceLinkConfig c = saved;
    c.httpPort = 80;
    setDeviceLinkConfig(c);
    KestalCOM k;
    k.setStr_ip_address("192.168.1.20");
    EXPECT_EQ(k.urlFor(kQueryPath, ""), "http://192.168.1.20/cgi-bin/camquery");
    EXPECT_EQ(k.urlFor(kPropertyPath, "id=9963776"), "http://192.168.1.20/cgi-bin/camproperty?id=9963776");
    EXPECT_EQ(k.urlFor(kCommandPath, "id=524288,value=8"), "http://192.168.1.20/cgi-bin/camcommand?id=524288,value=8");
    EXPECT_EQ(k.urlFor(kResolutionPath, "?6"), "http://192.168.1.20/cgi-bin/camresolution?6");
    c.httpPort = 8080;
    setDeviceLinkConfig(c);
    EXPECT_EQ(k.urlFor(kFrameRatePath, ""), "http://192.168.1.20:8080/cgi-bin/camframerate");
    setDeviceLinkConfig(saved);
}

TEST(KestalReplies, AnAddressThatIsNotAQuadIsNeverRequested)
{
    KestalCOM k;
    k.nBrightness = 77;
    for (const char* address : {"", "evil.example", "1.2.3.4/../x", "1.2.3.4:1"}) {
        k.setStr_ip_address(address);
        EXPECT_EQ(k.GetBrightness(), 77) << address; // fails at once, the field stays
        EXPECT_TRUE(k.isBrightnessComplete);
        EXPECT_EQ(k.GetWifiDeviceModel(), "");
        EXPECT_EQ(k.AP_QueryAll(), 0);
    }
}
