#include "menus/SettingsDeviceFacts.h"

#include "core/GlobalVar.h"
#include "devices/DeviceRecords.h"
#include "devices/FindMyDevice2.h"
#include "devices/VVUVCController.h"
#include "settings/DeviceFacts.h"

namespace menus {

namespace {

using settings::DeviceList;
using settings::DeviceRow;

template <class T>
std::vector<DeviceRow> rowsOf(const std::shared_ptr<SharedArray<std::shared_ptr<T>>>& list, DeviceRow (*row)(const T&))
{
    std::vector<DeviceRow> rows;
    for (size_t i = 0; list && i < list->count(); ++i)
        if (auto item = list->at(int64_t(i)))
            rows.push_back(row(*item));
        else
            rows.emplace_back();
    return rows;
}

DeviceRow videoRow(const MyVideo2& v)
{
    DeviceRow r;
    r.displayName = v.strDisplayLocalizedName;
    return r;
}
DeviceRow audioRow(const MyAudio2& a)
{
    DeviceRow r;
    r.displayName = a.strDisplayLocalizedName;
    r.localName = a.strLocalizedName;
    return r;
}
DeviceRow wifiRow(const MyWiFiDevice2& w)
{
    DeviceRow r;
    r.displayName = w.strDisplayLocalizedName;
    r.devName = w.str_devname;
    r.ipAddress = w.str_ip_address;
    r.connection = w.str_camconn;
    return r;
}
DeviceRow formatRow(const MyVideoFormat2& f)
{
    DeviceRow r;
    r.displayName = f.strDisplayDescription;
    r.width = f.width;
    r.height = f.height;
    r.underFHD = f.isFormatUnder_FHD;
    r.under4K = f.isFormatUnder_4K;
    return r;
}

std::vector<DeviceRow> rows(DeviceList list)
{
    auto& gv = GlobalVar::sharedInstance();
    switch (list) {
    case DeviceList::VisualizerVideo: return rowsOf(gv.arrayVideo_Visualizer(), videoRow);
    case DeviceList::VisualizerWiFi: return rowsOf(gv.arrayWiFiDev_Visualizer(), wifiRow);
    case DeviceList::SSVideo: return rowsOf(gv.arraySSVideoDevices(), videoRow);
    case DeviceList::SSWiFi: return rowsOf(gv.arraySSWiFiDevices(), wifiRow);
    case DeviceList::VisualizerPIP: return rowsOf(gv.arrayVideo_VisualizerPIP(), videoRow);
    case DeviceList::WBPIP: return rowsOf(gv.arrayWBVideoPIPDevices(), videoRow);
    case DeviceList::VisualizerPIPFormats: return rowsOf(gv.arrayMySelectedVideoFormats_VisualizerPIP(), formatRow);
    case DeviceList::WBPIPFormats: return rowsOf(gv.arrayMySelectedWBVideoPIPFormats(), formatRow);
    case DeviceList::VisualizerFormats: return rowsOf(gv.arrayMySelectedVideoFormats_Visualizer(), formatRow);
    case DeviceList::VisualizerWiFiFormats: return rowsOf(gv.arrayMySelectedWiFiDevFormats_Visualizer(), formatRow);
    case DeviceList::SSWiFiFormats1: return rowsOf(gv.pane(1).arraySSWiFiFormats(), formatRow);
    case DeviceList::VisualizerAudio: return rowsOf(gv.arrayAudio_Visualizer(), audioRow);
    case DeviceList::SSAudio: return rowsOf(gv.arraySSAudioDevices(), audioRow);
    case DeviceList::WBAudio: return rowsOf(gv.arrayWBAudioDevices(), audioRow);
    }
    return {};
}

} // namespace

void installSettingsDeviceFacts()
{
    auto& facts = settings::deviceFacts();
    facts.rows = rows;
    facts.supportedCameraDetected = [] {
        auto finder = GlobalVar::sharedInstance().myDevices2();
        return finder && !finder->arrayDetectVideoDevices().empty() && finder->hasSupportBuiltInDevice();
    };
    facts.detectedAudioInputs = [] {
        auto finder = GlobalVar::sharedInstance().myDevices2();
        return finder ? finder->arrayDetectAudioDevices().size() : size_t(0);
    };
    facts.cameraInUse = [](int pane) {
        auto& gv = GlobalVar::sharedInstance();
        auto record = pane == 0 ? gv.mySelectedVideo_Visualizer() : gv.pane(1).mySelectedSSVideo();
        auto uvc = pane == 0 ? gv.uvcSelectedVideo_Visualizer() : gv.pane(1).uvcSS();
        return settings::CameraInUse{record ? record->strLocalizedName_Video : std::string(), uvc ? uvc->strREV() : std::string()};
    };
}

} // namespace menus
