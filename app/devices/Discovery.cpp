#include "devices/Discovery.h"

#include "devices/DeviceConfig.h"

#include <arpa/inet.h>
#include <cstdio>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>

namespace devices {

std::optional<std::string> composePing(const std::string& macText)
{
    if (macText.size() > 29)
        return std::nullopt;
    return std::string(kPingMarker) + "\r\n<from Mac>" + macText + "</from Mac>\r\n</discover>\r\n\r\n";
}

bool isValidUtf8(const std::string& s)
{
    size_t i = 0;
    while (i < s.size()) {
        uint8_t c = uint8_t(s[i]);
        int extra;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + size_t(extra) >= s.size())
            return false;
        for (int k = 1; k <= extra; ++k) {
            uint8_t cc = uint8_t(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (cc & 0x3F);
        }
        static constexpr uint32_t minimum[4] = {0, 0x80, 0x800, 0x10000};
        if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += size_t(extra) + 1;
    }
    return true;
}

std::optional<MyWiFiDevice2> parsePong(const std::string& text, uint16_t makerVendorId, std::string* reason)
{
    auto fail = [&](std::string why) -> std::optional<MyWiFiDevice2> {
        if (reason)
            *reason = std::move(why);
        return std::nullopt;
    };
    if (!isValidUtf8(text))
        return fail("not UTF-8");
    if (text.find(kPongMarker) == std::string::npos)
        return fail("no pong marker");

    std::string values[19];
    for (int t = 0; t < 19; ++t) {
        const std::string open = std::string("<") + kPongTags[t] + ">";
        const std::string close = std::string("</") + kPongTags[t] + ">";
        size_t o = text.find(open);
        size_t c = text.find(close);
        if (o == std::string::npos || c == std::string::npos)
            return fail(std::string("missing tag ") + kPongTags[t]);
        if (text.find(open, o + 1) != std::string::npos || text.find(close, c + 1) != std::string::npos)
            return fail(std::string("repeated tag ") + kPongTags[t]);
        size_t start = o + open.size();
        if (c < start)
            return fail(std::string("tag closed before it opens: ") + kPongTags[t]);
        if (c - start > kMaxPongField)
            return fail(std::string("over-long tag ") + kPongTags[t]);
        values[t] = text.substr(start, c - start);
    }
    if (!isDottedQuad(values[1]))
        return fail("address is not an IPv4 dotted quad");

    MyWiFiDevice2 d;
    std::string* fields[19] = {&d.str_MAC_address, &d.str_ip_address, &d.str_netmask, &d.str_gateway, &d.str_devname,
                               &d.str_rtsport,     &d.str_camconn,    &d.str_camvrid,  &d.str_camprid, &d.str_clinums,
                               &d.str_wlanmod,     &d.str_wlanspd,    &d.str_sigstrg,  &d.str_vidresw, &d.str_vidresh,
                               &d.str_vidfrrt,     &d.str_vidbtrt,    &d.str_acctnam,  &d.str_acctpwd};
    for (int t = 0; t < 19; ++t)
        *fields[t] = values[t];

    auto lower = [](std::string s) {
        for (char& ch : s)
            if (ch >= 'A' && ch <= 'Z')
                ch = char(ch - 'A' + 'a');
        return s;
    };
    char vendor[8];
    std::snprintf(vendor, sizeof vendor, "%04x", makerVendorId);
    std::string product = lower(d.str_camprid);
    d.nASICType = (lower(d.str_camvrid) == vendor && (product == "0c4c" || product == "0c5c" || product == "0c7c"))
                      ? kASICTypeHalvy
                      : kASICTypeStandard;
    return d;
}

std::string composePong(const MyWiFiDevice2& d)
{
    const std::string* fields[19] = {&d.str_MAC_address, &d.str_ip_address, &d.str_netmask, &d.str_gateway, &d.str_devname,
                                     &d.str_rtsport,     &d.str_camconn,    &d.str_camvrid,  &d.str_camprid, &d.str_clinums,
                                     &d.str_wlanmod,     &d.str_wlanspd,    &d.str_sigstrg,  &d.str_vidresw, &d.str_vidresh,
                                     &d.str_vidfrrt,     &d.str_vidbtrt,    &d.str_acctnam,  &d.str_acctpwd};
    std::string text = std::string(kPongMarker) + "\r\n";
    for (int t = 0; t < 19; ++t)
        text += std::string("<") + kPongTags[t] + ">" + *fields[t] + "</" + kPongTags[t] + ">\r\n";
    text += "</discover>\r\n\r\n";
    return text;
}

std::vector<InterfaceEntry> readInterfaceTable()
{
    std::vector<InterfaceEntry> table;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return table;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP))
            continue;
        std::string name = a->ifa_name ? a->ifa_name : "";
        name = name.substr(0, name.find(':'));
        bool known = false;
        for (const auto& e : table)
            known = known || e.name == name;
        if (known || table.size() >= 32)
            continue; // an address alias of an interface already listed
        InterfaceEntry e;
        e.name = name;
        e.address = reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr;
        if (a->ifa_netmask)
            e.netmask = reinterpret_cast<const sockaddr_in*>(a->ifa_netmask)->sin_addr.s_addr;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &e.address, text, sizeof text);
        e.addressText = text;
        e.loopback = (a->ifa_flags & IFF_LOOPBACK) != 0;
        table.push_back(std::move(e));
    }
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET)
            continue;
        const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
        if (ll->sll_halen < 6)
            continue;
        for (auto& e : table) {
            if (e.name != a->ifa_name || !e.hardwareText.empty())
                continue;
            char mac[24];
            std::snprintf(mac, sizeof mac, "%02x:%02x:%02x:%02x:%02x:%02x", ll->sll_addr[0], ll->sll_addr[1],
                          ll->sll_addr[2], ll->sll_addr[3], ll->sll_addr[4], ll->sll_addr[5]);
            e.hardwareText = mac;
            break;
        }
    }
    freeifaddrs(list);
    return table;
}

std::string broadcastAddressOf(uint32_t address, uint32_t netmask)
{
    uint32_t b = address | ~netmask;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &b, text, sizeof text);
    return text;
}

MachineAddresses machineAddresses(const std::vector<InterfaceEntry>& table, const std::vector<std::string>& override)
{
    MachineAddresses m;
    for (const auto& e : table) {
        if (e.loopback || e.addressText == "127.0.0.1")
            continue;
        m.macIPs.push_back(e.addressText);
        m.broadcastIPs.push_back(broadcastAddressOf(e.address, e.netmask));
    }
    if (!override.empty())
        m.broadcastIPs = override;
    // One hardware address is needed for the ping: the first interface that has one.
    for (const auto& e : table) {
        if (e.loopback || e.name.rfind("lo", 0) == 0 || e.hardwareText.empty())
            continue;
        m.machineMAC = e.hardwareText;
        break;
    }
    std::vector<std::string> parts;
    size_t pos = 0;
    while (!m.machineMAC.empty()) {
        size_t c = m.machineMAC.find(':', pos);
        parts.push_back(m.machineMAC.substr(pos, c == std::string::npos ? std::string::npos : c - pos));
        if (c == std::string::npos)
            break;
        pos = c + 1;
    }
    if (parts.size() == 6)
        m.macForPing = parts[0] + "-" + parts[1] + "-" + parts[2] + "-" + parts[3] + "-" + parts[4] + "-" + parts[5];
    return m;
}

} // namespace devices
