// Wi-Fi through NetworkManager. Each call makes its client on a private main context, so
// that calls from any thread never touch the program's own loop; every wait is bounded.
#include "devices/CoreWlan.h"
#include "devices/DeviceLog.h"

#include <NetworkManager.h>

namespace devices {

namespace {

struct Context {
    GMainContext* context = g_main_context_new();
    NMClient* client = nullptr;
    GSource* tick = nullptr;
    Context()
    {
        g_main_context_push_thread_default(context);
        // Wakes the loop at least every 50 ms, so a wait sees its deadline.
        tick = g_timeout_source_new(50);
        g_source_set_callback(tick, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
        g_source_attach(tick, context);
        GError* error = nullptr;
        client = nm_client_new(nullptr, &error);
        if (!client) {
            if (error)
                g_error_free(error);
        }
    }
    ~Context()
    {
        if (client)
            g_object_unref(client);
        g_source_destroy(tick);
        g_source_unref(tick);
        // Let pending callbacks of the client run down before the context goes.
        while (g_main_context_iteration(context, FALSE)) {
        }
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }
    // Runs the context until done() or the deadline.
    template <class Done>
    bool runUntil(Done done, std::chrono::steady_clock::time_point deadline)
    {
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            g_main_context_iteration(context, TRUE);
        }
        return true;
    }
};

NMDeviceWifi* wifiDevice(NMClient* client, const std::string& name)
{
    const GPtrArray* devices = nm_client_get_devices(client);
    for (guint i = 0; devices && i < devices->len; ++i) {
        NMDevice* d = NM_DEVICE(g_ptr_array_index(devices, i));
        if (NM_IS_DEVICE_WIFI(d) && name == (nm_device_get_iface(d) ? nm_device_get_iface(d) : ""))
            return NM_DEVICE_WIFI(d);
    }
    return nullptr;
}

std::string ssidText(GBytes* ssid)
{
    if (!ssid)
        return {};
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(ssid, &size));
    return std::string(data, size);
}

CWNetwork networkOf(NMAccessPoint* ap)
{
    CWNetwork n;
    n.ssid = ssidText(nm_access_point_get_ssid(ap));
    n.rssiValue = rssiFromPercent(nm_access_point_get_strength(ap));
    n.backendId = nm_object_get_path(NM_OBJECT(ap));
    const auto flags = nm_access_point_get_flags(ap);
    const auto wpa = nm_access_point_get_wpa_flags(ap);
    const auto rsn = nm_access_point_get_rsn_flags(ap);
    const bool rsnPsk = rsn & (NM_802_11_AP_SEC_KEY_MGMT_PSK | NM_802_11_AP_SEC_KEY_MGMT_SAE);
    const bool wpaPsk = wpa & NM_802_11_AP_SEC_KEY_MGMT_PSK;
    if (rsnPsk)
        n.securities.push_back(kCWSecurityWPA2Personal);
    if (rsn & NM_802_11_AP_SEC_KEY_MGMT_802_1X)
        n.securities.push_back(kCWSecurityWPA2Enterprise);
    if (wpaPsk)
        n.securities.push_back(kCWSecurityWPAPersonal);
    if (wpa & NM_802_11_AP_SEC_KEY_MGMT_802_1X)
        n.securities.push_back(kCWSecurityWPAEnterprise);
    if (rsnPsk && wpaPsk)
        n.securities.push_back(kCWSecurityWPAPersonalMixed);
    if (!wpa && !rsn)
        n.securities.push_back((flags & NM_802_11_AP_FLAGS_PRIVACY) ? kCWSecurityWEP : kCWSecurityNone);
    return n;
}

class NmBackend : public WifiBackend {
public:
    std::vector<std::string> interfaceNames() override
    {
        Context c;
        std::vector<std::string> names;
        if (!c.client)
            return names;
        const GPtrArray* devices = nm_client_get_devices(c.client);
        for (guint i = 0; devices && i < devices->len; ++i) {
            NMDevice* d = NM_DEVICE(g_ptr_array_index(devices, i));
            if (NM_IS_DEVICE_WIFI(d) && nm_device_get_iface(d))
                names.emplace_back(nm_device_get_iface(d));
        }
        return names;
    }

    std::optional<std::string> currentSsid(const std::string& name) override
    {
        Context c;
        if (!c.client)
            return std::nullopt;
        NMDeviceWifi* w = wifiDevice(c.client, name);
        NMAccessPoint* ap = w ? nm_device_wifi_get_active_access_point(w) : nullptr;
        if (!ap)
            return std::nullopt;
        return ssidText(nm_access_point_get_ssid(ap));
    }

    std::vector<CWNetwork> cachedScanResults(const std::string& name) override
    {
        Context c;
        std::vector<CWNetwork> list;
        NMDeviceWifi* w = c.client ? wifiDevice(c.client, name) : nullptr;
        if (!w)
            return list;
        const GPtrArray* aps = nm_device_wifi_get_access_points(w);
        for (guint i = 0; aps && i < aps->len; ++i)
            list.push_back(networkOf(NM_ACCESS_POINT(g_ptr_array_index(aps, i))));
        return list;
    }

    bool associate(const std::string& name, const CWNetwork& network, const std::optional<std::string>& password,
                   std::string* error, std::chrono::milliseconds bound) override
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        Context c;
        NMDeviceWifi* w = c.client ? wifiDevice(c.client, name) : nullptr;
        if (!w) {
            if (error)
                *error = "no Wi-Fi interface " + name;
            return false;
        }
        NMConnection* partial = nm_simple_connection_new();
        NMSettingWireless* wireless = NM_SETTING_WIRELESS(nm_setting_wireless_new());
        GBytes* ssid = g_bytes_new(network.ssid.data(), network.ssid.size());
        g_object_set(wireless, NM_SETTING_WIRELESS_SSID, ssid, nullptr);
        g_bytes_unref(ssid);
        nm_connection_add_setting(partial, NM_SETTING(wireless));
        if (password) {
            NMSettingWirelessSecurity* sec = NM_SETTING_WIRELESS_SECURITY(nm_setting_wireless_security_new());
            g_object_set(sec, NM_SETTING_WIRELESS_SECURITY_KEY_MGMT, "wpa-psk", NM_SETTING_WIRELESS_SECURITY_PSK,
                         password->c_str(), nullptr);
            nm_connection_add_setting(partial, NM_SETTING(sec));
        }
        struct Result {
            bool done = false;
            NMActiveConnection* active = nullptr;
            std::string error;
        } result;
        nm_client_add_and_activate_connection_async(
            c.client, partial, NM_DEVICE(w), network.backendId.empty() ? nullptr : network.backendId.c_str(), nullptr,
            [](GObject* source, GAsyncResult* res, gpointer data) {
                auto* r = static_cast<Result*>(data);
                GError* e = nullptr;
                r->active = nm_client_add_and_activate_connection_finish(NM_CLIENT(source), res, &e);
                if (e) {
                    r->error = e->message;
                    g_error_free(e);
                }
                r->done = true;
            },
            &result);
        g_object_unref(partial);
        bool ok = c.runUntil([&] { return result.done; }, deadline) && result.active;
        if (ok) {
            ok = c.runUntil(
                [&] {
                    auto s = nm_active_connection_get_state(result.active);
                    return s == NM_ACTIVE_CONNECTION_STATE_ACTIVATED || s == NM_ACTIVE_CONNECTION_STATE_DEACTIVATED;
                },
                deadline);
            ok = ok && nm_active_connection_get_state(result.active) == NM_ACTIVE_CONNECTION_STATE_ACTIVATED;
            if (!ok && result.error.empty())
                result.error = "the network was not joined in time";
        } else if (result.error.empty()) {
            result.error = "NetworkManager did not answer in time";
        }
        if (result.active)
            g_object_unref(result.active);
        if (!ok) {
            platformLog("< join " + network.ssid + " failed: " + result.error + " >");
            if (error)
                *error = result.error;
        }
        return ok;
    }
};

} // namespace

std::shared_ptr<WifiBackend> makeNetworkManagerBackend()
{
    return std::make_shared<NmBackend>();
}

} // namespace devices
