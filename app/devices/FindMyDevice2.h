// The process-wide device finder: the supported-camera table, the USB cameras and
// microphones of the last enumeration, and the Wi-Fi cameras found by discovery. Its lists
// change only under its one lock; readers on other threads take copies under it.
#pragma once

#include "devices/CaptureBackend.h"
#include "devices/DeviceRecords.h"
#include "devices/UvcTransport.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class FindMyDevice2 {
public:
    // Backends default to the system's; tests give fakes.
    explicit FindMyDevice2(std::shared_ptr<devices::CaptureBackend> capture = nullptr, devices::UsbPlatform* usb = nullptr);
    ~FindMyDevice2();
    FindMyDevice2(const FindMyDevice2&) = delete;
    FindMyDevice2& operator=(const FindMyDevice2&) = delete;

    static FindMyDevice2& sharedInstance();
    // The same instance as GlobalVar holds it.
    static std::shared_ptr<FindMyDevice2> sharedPointer();

    // Copies of the lists, taken under the lock.
    std::vector<devices::MyVideo2Ptr> arraySupportBuiltInDevices() const;
    std::vector<devices::MyAudio2Ptr> arrayDetectAudioDevices() const;
    std::vector<devices::MyVideo2Ptr> arrayDetectVideoDevices() const;
    std::vector<devices::MyWiFiDevice2Ptr> arrayDetectWiFiDevices() const;
    size_t wifiDeviceCount() const;
    // Waits until the Wi-Fi list holds at least n cameras; false when the bound passed first.
    bool waitForWiFiDevices(size_t n, std::chrono::milliseconds bound) const;
    // List edits for the finder sheets (close buttons, the access-point record).
    void clearDetectVideoDevices();
    void clearDetectAudioDevices();
    void clearDetectWiFiDevices();
    void appendWiFiDevice(devices::MyWiFiDevice2Ptr device);

    std::string str_mac_addr() const;
    std::string str_data() const;
    int64_t nConnectionType() const { return nConnectionType_; }
    bool hasSupportBuiltInDevice() const { return hasSupportBuiltInDevice_; }
    bool hasAppleFaceTimeDevice() const { return hasAppleFaceTimeDevice_; }
    bool hasOtherUVCDevice() const { return hasOtherUVCDevice_; }

    // Supported-camera table.
    void create_SupportBuiltInDevices();

    // USB enumeration.
    void findDevices(int64_t connectionType);
    void findAudioDevices_USB();
    void findUSBAudioDevices() { findAudioDevices_USB(); }
    void findVideoDevices_USB();
    std::vector<devices::MyVideoFormat2Ptr> findDeviceFormats(const devices::CaptureDevice& device);
    std::vector<devices::MyVideoFormat2Ptr> findDeviceFormats(const devices::CaptureDevice& device, bool swInterpolation, int64_t swWidth,
                                                     int64_t swHeight, const std::string& swName);

    // Wi-Fi discovery. The broadcast list and the cycle counter are the finder sheets'.
    void initialize_DetectWiFi();
    void setBroadcastIPs(std::vector<std::string> addresses);
    std::vector<std::string> broadcastIPs() const;
    void setCount_UDPBroadcast(int64_t value) { nCount_UDPBroadcast_ = value; }
    int64_t nCount_UDPBroadcast() const { return nCount_UDPBroadcast_; }
    void findWiFiDevices(int64_t connectionType, const std::string& mac);
    void broadcast_client3();
    // One received datagram (the receive path; public for tests).
    void didReceiveData(const std::string& bytes, const std::string& fromHost);
    // Stops receiving and closes the discovery socket (the next cycle opens a new one).
    void stopDiscovery();

private:
    void receiveLoop();
    void handlePong(const std::string& text, const std::string& fromHost);

    std::shared_ptr<devices::CaptureBackend> capture_;
    devices::UsbPlatform* usb_;

    mutable std::mutex lock_;
    mutable std::condition_variable wifiChanged_;
    std::vector<devices::MyVideo2Ptr> arraySupportBuiltInDevices_;
    std::vector<devices::MyAudio2Ptr> arrayDetectAudioDevices_;
    std::vector<devices::MyVideo2Ptr> arrayDetectVideoDevices_;
    std::vector<devices::MyWiFiDevice2Ptr> arrayDetectWiFiDevices_;
    std::string str_mac_addr_;
    std::string str_data_;
    std::vector<std::string> broadcastIPs_;
    std::atomic<int64_t> nConnectionType_{0};
    std::atomic<bool> hasSupportBuiltInDevice_{false};
    std::atomic<bool> hasAppleFaceTimeDevice_{false};
    std::atomic<bool> hasOtherUVCDevice_{false};
    std::atomic<int64_t> nCount_UDPBroadcast_{-1};

    // Discovery socket: a cycle hands its new socket to the receiver thread, which closes the
    // previous one; only that thread reads and closes sockets.
    std::mutex socketMutex_;
    int pendingSocket_ = -1;
    int wakePipe_[2] = {-1, -1};
    std::atomic<bool> stopReceiver_{false};
    std::thread receiver_;
};

namespace devices {
using ::FindMyDevice2;
} // namespace devices
