#include "devices/DeviceConfig.h"
#include "devices/DeviceLog.h"
#include "devices/Discovery.h"
#include "devices/FindMyDevice2.h"

#include <arpa/inet.h>
#include <unistd.h>
#include <gtest/gtest.h>

using namespace devices;

namespace {

std::map<std::string, std::string> goodFields()
{
    return {{"MAC address", "02:00:00:00:00:07"}, {"ip address", "192.168.1.20"}, {"netmask", "255.255.255.0"},
            {"gateway", "192.168.1.1"},          {"devname", "Desk Cam"},        {"rtsport", "8554"},
            {"camconn", "Connected"},            {"camvrid", "3f1d"},            {"camprid", "0c5c"},
            {"clinums", "1"},                    {"wlanmod", "client"},          {"wlanspd", "72"},
            {"sigstrg", "80"},                   {"vidresw", "1920"},            {"vidresh", "1080"},
            {"vidfrrt", "30"},                   {"vidbtrt", "4000"},            {"acctnam", "admin"},
            {"acctpwd", "1234"}};
}

std::string pongOf(const std::map<std::string, std::string>& fields, const std::string& extra = "")
{
    std::string t = std::string(kPongMarker) + "\r\n" + extra;
    for (const auto& [k, v] : fields)
        t += "<" + k + ">" + v + "</" + k + ">\r\n";
    return t + "</discover>\r\n\r\n";
}

} // namespace

TEST(Discovery, PingIsByteExact)
{
    auto ping = composePing("a4-83-e7-12-34-56");
    ASSERT_TRUE(ping);
    const std::string expect = "<discover ver=mz1.0 action=ping_request>\r\n"
                               "<from Mac>a4-83-e7-12-34-56</from Mac>\r\n"
                               "</discover>\r\n\r\n";
    EXPECT_EQ(*ping, expect);
    EXPECT_EQ(ping->size(), 97u);
    EXPECT_TRUE(composePing(std::string(29, 'x')));
    EXPECT_FALSE(composePing(std::string(30, 'x')));
}

TEST(Discovery, PongParserTakesEveryFieldExactly)
{
    auto fields = goodFields();
    fields["devname"] = " Desk  Cam &amp; ";
    auto d = parsePong(pongOf(fields, "<noise>anything</noise>"), 0x3f1d);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->str_MAC_address, "02:00:00:00:00:07");
    EXPECT_EQ(d->str_ip_address, "192.168.1.20");
    EXPECT_EQ(d->str_devname, " Desk  Cam &amp; "); // no trimming, no unescaping
    EXPECT_EQ(d->str_rtsport, "8554");
    EXPECT_EQ(d->str_acctnam, "admin");
    EXPECT_EQ(d->str_acctpwd, "1234");
    EXPECT_EQ(d->str_vidfrrt, "30");
    EXPECT_EQ(d->nASICType, 1);
    EXPECT_TRUE(d->strDisplayLocalizedName.empty());
    // The camsim-style composer and the parser agree.
    EXPECT_EQ(parsePong(composePong(*d), 0x3f1d)->str_devname, d->str_devname);
}

TEST(Discovery, HostilePongsAreDropped)
{
    struct Case {
        const char* name;
        std::string text;
        const char* reason;
    };
    auto with = [](const char* tag, std::string value) {
        auto f = goodFields();
        f[tag] = std::move(value);
        return pongOf(f);
    };
    auto without = [](const char* tag) {
        auto f = goodFields();
        f.erase(tag);
        return pongOf(f);
    };
    std::string closedFirst = pongOf(goodFields());
    {
        size_t o = closedFirst.find("<gateway>");
        closedFirst.replace(o, std::string("<gateway>192.168.1.1</gateway>").size(), "</gateway>192.168.1.1<gateway>");
    }
    std::vector<Case> cases = {
        {"missing tag", without("acctpwd"), "missing tag acctpwd"},
        {"repeated tag", pongOf(goodFields(), "<devname>second</devname>\r\n"), "repeated tag devname"},
        {"over-long", with("devname", std::string(kMaxPongField + 1, 'a')), "over-long tag devname"},
        {"closed before opened", closedFirst, "tag closed before it opens: gateway"},
        {"host name", with("ip address", "evil.example"), "address is not an IPv4 dotted quad"},
        {"address with path", with("ip address", "10.0.0.1/x?y"), "address is not an IPv4 dotted quad"},
        {"address with port", with("ip address", "10.0.0.1:80"), "address is not an IPv4 dotted quad"},
        {"empty address", with("ip address", ""), "address is not an IPv4 dotted quad"},
        {"not UTF-8", with("devname", "\xC3\x28"), "not UTF-8"},
        {"no marker", "<discover ver=mz1.0 action=ping_request>", "no pong marker"},
        {"empty", "", "no pong marker"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reason;
        EXPECT_FALSE(parsePong(c.text, 0x3f1d, &reason));
        EXPECT_EQ(reason, c.reason);
    }
    EXPECT_TRUE(parsePong(with("devname", std::string(kMaxPongField, 'a')), 0x3f1d));
}

TEST(Discovery, ChipFamilyFromVendorAndProduct)
{
    struct Case {
        const char* vendor;
        const char* product;
        int64_t asic;
    } cases[] = {{"3f1d", "0c4c", 1}, {"3F1D", "0C5C", 1}, {"3f1d", "0c7c", 1}, {"3f1d", "0c1c", 0},
                 {"3f1d", "0c2c", 0}, {"1234", "0c5c", 0}, {"3f1d", "", 0}};
    for (const Case& c : cases) {
        auto f = goodFields();
        f["camvrid"] = c.vendor;
        f["camprid"] = c.product;
        EXPECT_EQ(parsePong(pongOf(f), 0x3f1d)->nASICType, c.asic) << c.vendor << " " << c.product;
    }
}

TEST(Discovery, FinderListsStationCamerasOnceAndLogsDrops)
{
    FindMyDevice2 finder;
    finder.initialize_DetectWiFi();
    std::vector<std::string> lines;
    setPlatformLogSink([&](const std::string& l) { lines.push_back(l); });

    auto f = goodFields();
    finder.didReceiveData(pongOf(f), "192.168.1.20");
    f["ip address"] = "192.168.1.99"; // the same camera at another address
    finder.didReceiveData(pongOf(f), "192.168.1.99");
    auto g = goodFields();
    g["MAC address"] = "02:00:00:00:00:08";
    g["devname"] = "Access Point Cam";
    g["wlanmod"] = "ap";
    finder.didReceiveData(pongOf(g), "192.168.1.30");
    g["MAC address"] = "02:00:00:00:00:09";
    g["devname"] = "Second";
    g["wlanmod"] = "Client";
    finder.didReceiveData(pongOf(g), "192.168.1.31");
    finder.didReceiveData(composePing("aa-bb-cc-dd-ee-ff").value(), "192.168.1.2"); // our own ping
    g["ip address"] = "not-an-address";
    g["MAC address"] = "02:00:00:00:00:0a";
    finder.didReceiveData(pongOf(g), "192.168.1.32");
    setPlatformLogSink(nullptr);

    auto list = finder.arrayDetectWiFiDevices();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->str_ip_address, "192.168.1.20");
    EXPECT_EQ(list[0]->strDisplayLocalizedName, "0: Desk Cam");
    EXPECT_EQ(list[1]->strDisplayLocalizedName, "1: Second");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "< device ip: 192.168.1.20, already find... >"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "< pong from 192.168.1.32 dropped: address is not an IPv4 dotted quad >"),
              lines.end());
    finder.initialize_DetectWiFi();
    EXPECT_EQ(finder.wifiDeviceCount(), 0u);
}

TEST(Discovery, BroadcastAddressesFollowTheNetmask)
{
    auto ip = [](const char* t) {
        uint32_t a = 0;
        inet_pton(AF_INET, t, &a);
        return a;
    };
    std::vector<InterfaceEntry> table = {
        {"lo", "127.0.0.1", ip("127.0.0.1"), ip("255.0.0.0"), true, "00:00:00:00:00:00"},
        {"eth0", "10.1.2.3", ip("10.1.2.3"), ip("255.255.0.0"), false, "a4:83:e7:12:34:56"},
        {"wlan0", "192.168.7.40", ip("192.168.7.40"), ip("255.255.255.192"), false, "a4:83:e7:00:00:01"},
    };
    MachineAddresses m = machineAddresses(table, {});
    EXPECT_EQ(m.macIPs, (std::vector<std::string>{"10.1.2.3", "192.168.7.40"}));
    EXPECT_EQ(m.broadcastIPs, (std::vector<std::string>{"10.1.255.255", "192.168.7.63"}));
    EXPECT_EQ(m.machineMAC, "a4:83:e7:12:34:56");
    EXPECT_EQ(m.macForPing, "a4-83-e7-12-34-56");
    // A setting replaces the list (tests and run.sh point it at loopback).
    EXPECT_EQ(machineAddresses(table, {"127.0.0.1"}).broadcastIPs, std::vector<std::string>{"127.0.0.1"});
    // Only loopback: nothing to send to, no hardware address for the ping.
    MachineAddresses lo = machineAddresses({table[0]}, {});
    EXPECT_TRUE(lo.broadcastIPs.empty());
    EXPECT_TRUE(lo.macForPing.empty());
    // The machine's own table always has loopback up.
    auto real = readInterfaceTable();
    EXPECT_TRUE(std::any_of(real.begin(), real.end(), [](const InterfaceEntry& e) { return e.loopback; }));
}

TEST(Discovery, UdpRoundTripOnLoopback)
{
    // A camera stand-in on an ephemeral loopback port answers the ping with a pong.
    int cam = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(cam, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(cam, reinterpret_cast<sockaddr*>(&a), &len);
    DeviceLinkConfig config = deviceLinkConfig();
    DeviceLinkConfig saved = config;
    config.discoveryPort = ntohs(a.sin_port);
    config.discoveryLocalPort = 0;
    setDeviceLinkConfig(config);

    FindMyDevice2 finder;
    finder.initialize_DetectWiFi();
    finder.setBroadcastIPs({"127.0.0.1"});
    finder.setCount_UDPBroadcast(-1);
    finder.findWiFiDevices(2, "aa-bb-cc-dd-ee-ff");

    char buf[512];
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    timeval tv{5, 0};
    setsockopt(cam, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ssize_t n = recvfrom(cam, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
    ASSERT_EQ(n, 97);
    EXPECT_EQ(std::string(buf, size_t(n)), composePing("aa-bb-cc-dd-ee-ff").value());
    EXPECT_EQ(finder.nCount_UDPBroadcast(), 0);
    std::string pong = pongOf(goodFields());
    sendto(cam, pong.data(), pong.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLen);

    EXPECT_TRUE(finder.waitForWiFiDevices(1, std::chrono::seconds(10)));
    EXPECT_EQ(finder.wifiDeviceCount(), 1u);
    finder.stopDiscovery();
    close(cam);
    setDeviceLinkConfig(saved);
}
