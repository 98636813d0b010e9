#include "devices/FindMyDevice2.h"

#include "devices/DeviceConfig.h"
#include "devices/DeviceLog.h"
#include "devices/Discovery.h"
#include "devices/SupportedCameras.h"
#include "devices/VVUVCController.h"
#include "platform/StringFormat.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace devices;

namespace {

std::string lowerText(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

} // namespace

FindMyDevice2::FindMyDevice2(std::shared_ptr<CaptureBackend> capture, UsbPlatform* usb)
    : capture_(capture ? std::move(capture) : std::make_shared<V4l2CaptureBackend>()),
      usb_(usb ? usb : &defaultUsbPlatform())
{
}

FindMyDevice2::~FindMyDevice2()
{
    stopDiscovery();
}

std::shared_ptr<FindMyDevice2> FindMyDevice2::sharedPointer()
{
    static std::shared_ptr<FindMyDevice2> instance = std::make_shared<FindMyDevice2>();
    return instance;
}

FindMyDevice2& FindMyDevice2::sharedInstance()
{
    return *sharedPointer();
}

std::vector<MyVideo2Ptr> FindMyDevice2::arraySupportBuiltInDevices() const
{
    std::lock_guard lock(lock_);
    return arraySupportBuiltInDevices_;
}

std::vector<MyAudio2Ptr> FindMyDevice2::arrayDetectAudioDevices() const
{
    std::lock_guard lock(lock_);
    return arrayDetectAudioDevices_;
}

std::vector<MyVideo2Ptr> FindMyDevice2::arrayDetectVideoDevices() const
{
    std::lock_guard lock(lock_);
    return arrayDetectVideoDevices_;
}

std::vector<MyWiFiDevice2Ptr> FindMyDevice2::arrayDetectWiFiDevices() const
{
    std::lock_guard lock(lock_);
    return arrayDetectWiFiDevices_;
}

size_t FindMyDevice2::wifiDeviceCount() const
{
    std::lock_guard lock(lock_);
    return arrayDetectWiFiDevices_.size();
}

bool FindMyDevice2::waitForWiFiDevices(size_t n, std::chrono::milliseconds bound) const
{
    std::unique_lock lock(lock_);
    return wifiChanged_.wait_for(lock, bound, [&] { return arrayDetectWiFiDevices_.size() >= n; });
}

void FindMyDevice2::clearDetectVideoDevices()
{
    std::lock_guard lock(lock_);
    arrayDetectVideoDevices_.clear();
}

void FindMyDevice2::clearDetectAudioDevices()
{
    std::lock_guard lock(lock_);
    arrayDetectAudioDevices_.clear();
}

void FindMyDevice2::clearDetectWiFiDevices()
{
    std::lock_guard lock(lock_);
    arrayDetectWiFiDevices_.clear();
}

void FindMyDevice2::appendWiFiDevice(MyWiFiDevice2Ptr device)
{
    {
        std::lock_guard lock(lock_);
        arrayDetectWiFiDevices_.push_back(std::move(device));
    }
    wifiChanged_.notify_all();
}

std::string FindMyDevice2::str_mac_addr() const
{
    std::lock_guard lock(lock_);
    return str_mac_addr_;
}

std::string FindMyDevice2::str_data() const
{
    std::lock_guard lock(lock_);
    return str_data_;
}

void FindMyDevice2::create_SupportBuiltInDevices()
{
    auto rows = supportedCameraRows(deviceLinkConfig().makerVendorId);
    std::lock_guard lock(lock_);
    arraySupportBuiltInDevices_ = std::move(rows);
}

void FindMyDevice2::findDevices(int64_t connectionType)
{
    platformLog(platform::formatString("< FindMyDevice2, findDevices, nConnectionType=%ld >", long(connectionType)));
    nConnectionType_ = connectionType;
    if (connectionType != 0)
        return;
    create_SupportBuiltInDevices();
    findAudioDevices_USB();
    findVideoDevices_USB();
}

void FindMyDevice2::findAudioDevices_USB()
{
    std::vector<MyAudio2Ptr> list;
    for (const CaptureDeviceInfo& d : capture_->audioInputs()) {
        auto a = std::make_shared<MyAudio2>();
        a->strLocalizedName = d.name;
        a->strModelID = d.modelId;
        a->strUniqueID = d.uniqueId;
        a->device = d.device;
        std::string uid = lowerText(d.uniqueId);
        if (d.name.find("Built-in Microphone") != std::string::npos || uid.find("builtinmicrophone") != std::string::npos)
            a->isSystemBuiltInMic = true;
        else if (uid.find("builtinheadphone") != std::string::npos)
            a->isBuiltInHeadphone = true;
        a->strDisplayLocalizedName = displayName(list.size(), d.name);
        list.push_back(std::move(a));
    }
    std::lock_guard lock(lock_);
    arrayDetectAudioDevices_ = std::move(list);
}

void FindMyDevice2::findVideoDevices_USB()
{
    hasSupportBuiltInDevice_ = false;
    hasOtherUVCDevice_ = false;
    hasAppleFaceTimeDevice_ = false;
    const auto rows = arraySupportBuiltInDevices();
    const auto audio = arrayDetectAudioDevices();
    std::vector<MyVideo2Ptr> list;

    auto unmatched = [&](const CaptureDeviceInfo& d, int w, int h, int64_t type) {
        auto v = std::make_shared<MyVideo2>();
        v->strLocalizedName_Video = d.name;
        v->strModelID_Video_Dec = d.modelId;
        v->strModelID_Video_Hex = "Invalid";
        v->nDefaultResolutionWidth = w;
        v->nDefaultResolutionHeight = h;
        v->strEU_Class = "Invalid";
        v->indexOfDetectAudioDevices = -1;
        v->nDeviceType = type;
        v->strUniqueID = d.uniqueId;
        v->device = d.device;
        v->strDisplayLocalizedName = displayName(list.size(), d.name);
        return v;
    };

    const auto external = capture_->externalCameras();
    platformLog(platform::formatString("< Find External count:%d >", int(external.size())));
    for (const CaptureDeviceInfo& d : external) {
        MyVideo2Ptr row = matchSupportedCamera(rows, d.name, d.modelId);
        // Opening the control link is the test that the device is a UVC camera.
        bool isUvc = VVUVCController::initWithDeviceIDString(d.uniqueId, *usb_) != nullptr;
        if (isUvc) {
            platformLog(platform::formatString("< Find:%s, isBuiltIn:%d >", d.name.c_str(), row ? 1 : 0));
            if (row) {
                auto v = std::make_shared<MyVideo2>(*row);
                v->indexOfDetectAudioDevices = 0;
                if (v->isInclude_Audio) {
                    bool paired = false;
                    for (size_t i = 0; i < audio.size() && !paired; ++i)
                        if (audio[i]->strModelID == row->strModelID_Audio_Hex) {
                            v->indexOfDetectAudioDevices = int64_t(i);
                            paired = true;
                        }
                    // The camera's own microphone sits on the same USB device.
                    for (size_t i = 0; i < audio.size() && !paired && d.device && !d.device->busPath.empty(); ++i)
                        if (audio[i]->device && audio[i]->device->busPath == d.device->busPath) {
                            v->indexOfDetectAudioDevices = int64_t(i);
                            paired = true;
                        }
                } else {
                    v->indexOfDetectAudioDevices = -1;
                }
                v->nDeviceType = kDeviceTypeSupported;
                v->strUniqueID = d.uniqueId;
                v->device = d.device;
                v->strDisplayLocalizedName = displayName(list.size(), row->strLocalizedName_Video);
                list.push_back(std::move(v));
                hasSupportBuiltInDevice_ = true;
            } else {
                list.push_back(unmatched(d, 0, 0, kDeviceTypeOther));
                hasOtherUVCDevice_ = true;
            }
        } else if (d.modelId.find("iPhone") != std::string::npos) {
            list.push_back(unmatched(d, 1280, 720, kDeviceTypeBuiltIn));
        }
    }
    for (const CaptureDeviceInfo& d : capture_->builtInCameras()) {
        bool faceTime = d.name.find("FaceTime") != std::string::npos;
        list.push_back(unmatched(d, 1280, 720, faceTime ? kDeviceTypeBuiltIn : kDeviceTypeOther));
        if (faceTime)
            hasAppleFaceTimeDevice_ = true;
    }
    if (list.empty())
        platformLog("< No camera found >");
    std::lock_guard lock(lock_);
    arrayDetectVideoDevices_ = std::move(list);
}

std::vector<MyVideoFormat2Ptr> FindMyDevice2::findDeviceFormats(const CaptureDevice& device)
{
    return devices::findDeviceFormats(capture_->formats(device));
}

std::vector<MyVideoFormat2Ptr> FindMyDevice2::findDeviceFormats(const CaptureDevice& device, bool swInterpolation,
                                                                int64_t swWidth, int64_t, const std::string&)
{
    return devices::findDeviceFormats(capture_->formats(device), swInterpolation, swWidth);
}

// ---- Wi-Fi discovery ----

void FindMyDevice2::initialize_DetectWiFi()
{
    create_SupportBuiltInDevices();
    std::lock_guard lock(lock_);
    arrayDetectWiFiDevices_.clear();
}

void FindMyDevice2::setBroadcastIPs(std::vector<std::string> addresses)
{
    std::lock_guard lock(lock_);
    broadcastIPs_ = std::move(addresses);
}

std::vector<std::string> FindMyDevice2::broadcastIPs() const
{
    std::lock_guard lock(lock_);
    return broadcastIPs_;
}

void FindMyDevice2::findWiFiDevices(int64_t connectionType, const std::string& mac)
{
    nConnectionType_ = connectionType;
    if (connectionType != 2)
        return;
    {
        std::lock_guard lock(lock_);
        str_mac_addr_ = mac;
    }
    ++nCount_UDPBroadcast_;
    broadcast_client3();
}

void FindMyDevice2::broadcast_client3()
{
    const DeviceLinkConfig config = deviceLinkConfig();
    writeLogFile("\n< start broadcast >\n");

    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    auto fail = [&](const char* platformText, const char* fileText) {
        platformLog(platformText);
        writeLogFile(fileText);
        if (fd >= 0)
            ::close(fd);
    };
    if (fd < 0)
        return fail("< enableReusePort error >", "< broadcast error: enableReusePort >\n");
    int one = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one) != 0)
        return fail("< enableReusePort error >", "< broadcast error: enableReusePort >\n");
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(config.discoveryLocalPort);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
        return fail("< bindToPort error >", "< broadcast error: bindToPort >\n");
    {
        std::lock_guard lock(socketMutex_);
        if (wakePipe_[0] < 0 && ::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0)
            return fail("< beginReceiving error >", "< broadcast error: beginReceining >\n");
    }
    if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) != 0)
        return fail("< enableBroadcast >", "< broadcast error: enableBroadcast >\n");

    // Begin receiving: the receiver thread takes the socket over and closes the previous one.
    {
        std::lock_guard lock(socketMutex_);
        if (pendingSocket_ >= 0)
            ::close(pendingSocket_);
        pendingSocket_ = fd;
        stopReceiver_ = false;
        if (!receiver_.joinable())
            receiver_ = std::thread([this] { receiveLoop(); });
        char b = 1;
        [[maybe_unused]] auto n = ::write(wakePipe_[1], &b, 1);
    }

    std::string ping = composePing(str_mac_addr()).value_or(std::string());
    const auto list = broadcastIPs();
    if (list.empty() || ping.empty())
        return;
    const int64_t counter = nCount_UDPBroadcast_;
    const size_t index = size_t(uint64_t(counter) % uint64_t(list.size()));
    const std::string& host = list[index];
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(config.discoveryPort);
    if (!isDottedQuad(host) || ::inet_pton(AF_INET, host.c_str(), &to.sin_addr) != 1) {
        platformLog("< broadcast: not an IPv4 address: " + host + " >");
        return;
    }
    // A send error is not reported (a datagram may simply be lost).
    ::sendto(fd, ping.data(), ping.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&to), sizeof to);
    writeLogFile(platform::formatString("< (%ld %% %ld)broadcast: sendData: toHost:(%ld)%s port: withTimeout: >\n", long(counter),
                        long(list.size()), long(index), host.c_str()));
}

void FindMyDevice2::stopDiscovery()
{
    {
        std::lock_guard lock(socketMutex_);
        stopReceiver_ = true;
        if (wakePipe_[1] >= 0) {
            char b = 1;
            [[maybe_unused]] auto n = ::write(wakePipe_[1], &b, 1);
        }
    }
    if (receiver_.joinable())
        receiver_.join();
    std::lock_guard lock(socketMutex_);
    if (pendingSocket_ >= 0)
        ::close(pendingSocket_);
    pendingSocket_ = -1;
    for (int& p : wakePipe_) {
        if (p >= 0)
            ::close(p);
        p = -1;
    }
}

void FindMyDevice2::receiveLoop()
{
    int current = -1;
    std::vector<char> buffer(65536);
    while (true) {
        int wake;
        {
            std::lock_guard lock(socketMutex_);
            if (stopReceiver_)
                break;
            if (pendingSocket_ >= 0) {
                if (current >= 0)
                    ::close(current);
                current = pendingSocket_;
                pendingSocket_ = -1;
            }
            wake = wakePipe_[0];
        }
        pollfd fds[2] = {{wake, POLLIN, 0}, {current, POLLIN, 0}};
        // Bounded so that a stop is seen even if the wake byte were lost.
        int n = ::poll(fds, current >= 0 ? 2 : 1, 500);
        if (n <= 0)
            continue;
        if (fds[0].revents & POLLIN) {
            char drain[64];
            while (::read(wake, drain, sizeof drain) > 0) {
            }
        }
        if (current >= 0 && (fds[1].revents & POLLIN)) {
            sockaddr_in from{};
            socklen_t fromLen = sizeof from;
            ssize_t got = ::recvfrom(current, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
            if (got > 0) {
                char host[INET_ADDRSTRLEN] = {};
                ::inet_ntop(AF_INET, &from.sin_addr, host, sizeof host);
                didReceiveData(std::string(buffer.data(), size_t(got)), host);
            }
        }
    }
    if (current >= 0)
        ::close(current);
}

void FindMyDevice2::didReceiveData(const std::string& bytes, const std::string& fromHost)
{
    if (!isValidUtf8(bytes) || bytes.find(kPongMarker) == std::string::npos)
        return; // our own ping coming back, or anything else
    handlePong(bytes, fromHost);
}

void FindMyDevice2::handlePong(const std::string& text, const std::string& fromHost)
{
    platformLog("< RECV From:" + fromHost + " >");
    writeLogFile("< RECV From:" + fromHost + " >\n");
    std::string reason;
    auto parsed = parsePong(text, deviceLinkConfig().makerVendorId, &reason);
    std::lock_guard lock(lock_);
    str_data_ = text;
    if (!parsed) {
        platformLog("< pong from " + fromHost + " dropped: " + reason + " >");
        writeLogFile("< pong from " + fromHost + " dropped: " + reason + " >\n");
        return;
    }
    for (const auto& known : arrayDetectWiFiDevices_) {
        if (known->str_MAC_address == parsed->str_MAC_address) {
            std::string line = "< device ip: " + known->str_ip_address + ", already find... >";
            platformLog(line);
            writeLogFile(line + "\n");
            return;
        }
    }
    auto device = std::make_shared<MyWiFiDevice2>(std::move(*parsed));
    platformLog("< found: " + device->str_devname + ", wlanmod: " + device->str_wlanmod + " >");
    if (lowerText(device->str_wlanmod) != "client")
        return;
    writeLogFile("< found & add device: " + device->str_devname + ", wlanmod: " + device->str_wlanmod +
                 ", ip:" + device->str_ip_address + " >\n");
    device->strDisplayLocalizedName = displayName(arrayDetectWiFiDevices_.size(), device->str_devname);
    arrayDetectWiFiDevices_.push_back(std::move(device));
    wifiChanged_.notify_all();
}

