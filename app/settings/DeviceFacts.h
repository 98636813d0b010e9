// What the settings pages show of the cameras and microphones. The device records and their
// controllers live in a layer above this folder; that layer installs these readers at start-up
// (menus::installSettingsDeviceFacts), and tests install their own. Without readers every list
// is empty and no camera is in use.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace settings {

// The GlobalVar lists a page reads, named after their fields.
enum class DeviceList {
    VisualizerVideo,       // arrayVideo_Visualizer
    VisualizerWiFi,        // arrayWiFiDev_Visualizer
    SSVideo,               // arraySSVideoDevices
    SSWiFi,                // arraySSWiFiDevices
    VisualizerPIP,         // arrayVideo_VisualizerPIP
    WBPIP,                 // arrayWBVideoPIPDevices
    VisualizerPIPFormats,  // arrayMySelectedVideoFormats_VisualizerPIP
    WBPIPFormats,          // arrayMySelectedWBVideoPIPFormats
    VisualizerFormats,     // arrayMySelectedVideoFormats_Visualizer
    VisualizerWiFiFormats, // arrayMySelectedWiFiDevFormats_Visualizer
    SSWiFiFormats1,        // pane 1's arraySSWiFiFormats
    VisualizerAudio,       // arrayAudio_Visualizer
    SSAudio,               // arraySSAudioDevices
    WBAudio,               // arrayWBAudioDevices
};

// One entry of a list, with the fields the pages read of its record kind.
struct DeviceRow {
    std::string displayName;  // strDisplayLocalizedName (video, audio) or strDisplayDescription (formats)
    std::string localName;    // strLocalizedName (audio)
    std::string devName;      // str_devname (Wi-Fi)
    std::string ipAddress;    // str_ip_address (Wi-Fi)
    std::string connection;   // str_camconn (Wi-Fi)
    int32_t width = 0, height = 0;          // formats
    bool underFHD = false, under4K = false; // formats
};

// The USB camera a mode shows: its name and the firmware revision its controller read.
struct CameraInUse {
    std::string name;
    std::string firmware;
};

struct DeviceFacts {
    std::function<std::vector<DeviceRow>(DeviceList)> rows;
    // The camera finder holds a detected video device and reports a supported camera among them.
    std::function<bool()> supportedCameraDetected;
    // How many audio inputs the camera finder found.
    std::function<size_t()> detectedAudioInputs;
    // pane 0: the Visualizer's camera; 1: split-screen pane 1's.
    std::function<CameraInUse(int pane)> cameraInUse;
};

DeviceFacts& deviceFacts();
// The list, empty without a reader.
std::vector<DeviceRow> deviceRows(DeviceList list);

} // namespace settings
