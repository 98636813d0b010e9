// The HTTP command channel to one Wi-Fi document camera. Every request is a GET on the
// camera's web server (devices/CameraHttp.h: bounded in time and size); each Kestal_ operation
// starts one without waiting and the plain operation of the same name waits for it (bounded by
// the request time-out). On the main
// thread a wait keeps the event loop running; callers there should prefer async().
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform {
class DispatchQueue;
}

namespace devices {
class CancelToken;

// Request paths of the cameras' web server (the command and property paths take the query
// directly after them).
inline constexpr const char* kQueryPath = "/cgi-bin/camquery";
inline constexpr const char* kCommandPath = "/cgi-bin/camcommand?";
inline constexpr const char* kPropertyPath = "/cgi-bin/camproperty?";
inline constexpr const char* kResolutionPath = "/cgi-bin/camresolution";
inline constexpr const char* kFrameRatePath = "/cgi-bin/camframerate";

// Property and command identifiers.
enum KestalId : uint32_t {
    kIdBrightness = 0x980900,
    kIdContrast = 0x980901,
    kIdSaturation = 0x980902,
    kIdHue = 0x980903,
    kIdPowerLineFrequency = 0x980918,
    kIdBacklight = 0x98091B,
    kIdFocus = 0x9A090A,
    kIdRotate = 8 << 16,
    kIdLamp = 9 << 16,
    kIdFreeze = 10 << 16,
    kIdOneTouchAF = 14 << 16,
    kIdZoomIn = 18 << 16,
    kIdZoomOut = 19 << 16,
};

// The decimal value between the first "<id>" and the first "</id>" of a reply, read like
// atoi; none when either tag is missing or the closing tag comes first.
std::optional<int32_t> readTaggedValue(const std::string& reply, uint32_t tag);
// The camera model a query reply names ("Halvy" or "Kestal"); empty when it names neither.
std::string modelOf(const std::string& reply);
// A whole reply read like atoi (leading blanks, sign, digits; 0 when none).
int32_t readLeadingInt(const std::string& text);
// The value a command sends (argument in the high 16 bits, command number in the low).
uint32_t rotateValue(int32_t r);
uint32_t lampValue(int32_t l);
uint32_t freezeValue(int32_t state);
uint32_t oneTouchAFValue(int32_t state);

} // namespace devices

class KestalCOM {
public:
    KestalCOM();
    ~KestalCOM(); // abandons the requests in flight and waits for their threads (at once)
    KestalCOM(const KestalCOM&) = delete;
    KestalCOM& operator=(const KestalCOM&) = delete;

    static KestalCOM& sharedInstance();

    void setStr_ip_address(std::string address);
    std::string str_ip_address() const;
    // "http://<address>[:port]<path><query>" as sent; the port is the configured camera port.
    std::string urlFor(const std::string& path, const std::string& query) const;

    // Ends every request in flight now (each closes its connection and fails); later requests
    // run as usual. For a window going away or the program quitting, which never wait on a camera.
    void abandonRequests();
    // Whether the last request that ended got a whole reply from the camera (any status): false
    // after a refused connection, a time-out, or a reply beyond the size limit or malformed.
    bool answering() const { return answering_; }

    // Blocking operations. Each request is bounded in time (its time-out covers the whole
    // exchange) and in the size of the reply it reads.
    std::string GetWifiDeviceModel();
    std::string GetWifiDeviceASICType();
    int64_t AP_QueryAll();
    int64_t GetAPQueryAllStatus() const { return nAPQueryAllStatus; }
    void QueryAllPropertyState();
    int32_t GetFrameRate();
    int32_t GetResolution();
    void SetResolution(int32_t code);
    int32_t GetPowerLineFrequency();
    int32_t GetBrightness();
    void SetBrightness(uint32_t value);
    int32_t GetBacklight();
    void SetBacklight(uint32_t value);
    int32_t GetFocus();
    void SetFocus(uint32_t value);
    int32_t GetRotate();
    void SetRotate(int32_t index);
    int32_t GetLamp();
    void SetLamp(int32_t level);
    int32_t GetFreeze();
    void SetFreeze(int32_t state);
    int32_t GetOneTouchAF();
    void SetOneTouchAF(int32_t state);
    void SetZoomIn();
    void SetZoomOut();
    void GetFPS_withPLF(int32_t powerLine, int32_t frameRate);

    // Sending operations: clear the family's flag and start the request.
    void Kestal_GetWifiDeviceModel();
    void Kestal_GetWifiDeviceASICType();
    void Kestal_AP_QueryAllPropertyState();
    void Kestal_QueryAllPropertyState();
    void Kestal_GetFrameRate();
    void Kestal_GetResolution();
    void Kestal_SetResolution(int32_t code);
    void Kestal_GetPowerLineFrequency();
    void Kestal_GetBrightness();
    void Kestal_SetBrightness(uint32_t value);
    void Kestal_GetBacklight();
    void Kestal_SetBacklight(uint32_t value);
    void Kestal_GetFocus();
    void Kestal_SetFocus(uint32_t value);
    void Kestal_GetRotate();
    void Kestal_SetRotate(int32_t index);
    void Kestal_GetLamp();
    void Kestal_SetLamp(int32_t level);
    void Kestal_GetFreeze();
    void Kestal_SetFreeze(int32_t state);
    void Kestal_GetOneTouchAF();
    void Kestal_SetOneTouchAF(int32_t state);
    void Kestal_SetZoomIn();
    void Kestal_SetZoomOut();

    // Runs a blocking operation on the channel's worker and then `done` on the main thread:
    // the form for callers on the main thread.
    void async(std::function<void(KestalCOM&)> operation, std::function<void()> done = {});

    // Completion flags (get and set of a family share one).
    std::atomic<bool> isQueryAllComplete{false}, isFrameRateComplete{false}, isResolutionComplete{false},
        isRotateComplete{false}, isPowerLineFrequencyComplete{false}, isBrightnessComplete{false},
        isBacklightComplete{false}, isLampComplete{false}, isFreezeComplete{false}, isOneTouchAFComplete{false},
        isFocusComplete{false}, isZoomInComplete{false}, isZoomOutComplete{false};
    // Results, written before their flag is set.
    std::atomic<int32_t> nMinBrightness{0}, nMaxBrightness{0}, nBrightness{0}, nDefaultBrightness{0};
    std::atomic<int32_t> nMinContrast{0}, nMaxContrast{0}, nContrast{0}, nDefaultContrast{0};
    std::atomic<int32_t> nMinSaturation{0}, nMaxSaturation{0}, nSaturation{0}, nDefaultSaturation{0};
    std::atomic<int32_t> nMinHue{0}, nMaxHue{0}, nHue{0}, nDefaultHue{0};
    std::atomic<int32_t> nMinPowerLineFrequency{0}, nMaxPowerLineFrequency{0}, nPowerLineFrequency{0},
        nDefaultPowerLineFrequency{0};
    std::atomic<int32_t> nMinBacklightCompensation{0}, nMaxBacklightCompensation{0}, nBacklightCompensation{0},
        nDefaultBacklightCompensation{0};
    std::atomic<int32_t> nFrameRate{0}, nFPS{0}, nResolution{0};
    std::atomic<int32_t> nRotate{0}, nLamp{0}, nFreeze{0}, nFocus{0}, nOneTouchAF{0};
    std::atomic<int64_t> nAPQueryAllStatus{0};
    std::string strWifiDeviceModel() const;
    std::string strWifiDeviceASICType() const;

private:
    using Handler = std::function<void(bool ok, const std::string& body)>;
    void send(std::atomic<bool>& flag, const std::string& path, const std::string& query,
              std::chrono::milliseconds timeout, Handler handler);
    void wait(std::atomic<bool>& flag, std::chrono::milliseconds timeout);
    void complete(std::atomic<bool>& flag);
    void getTagged(std::atomic<bool>& flag, const std::string& path, uint32_t id, std::atomic<int32_t>& into,
                   std::function<void(const std::string&, int32_t)> log = {});
    void setValue(std::atomic<bool>& flag, const std::string& path, uint32_t id, uint32_t value,
                  std::function<void(const std::string&)> log = {});
    void modelRequest(bool asicType);

    mutable std::mutex mutex_;
    std::condition_variable completed_;
    std::string address_;
    std::string model_, asicType_;
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Worker> workers_;
    std::shared_ptr<devices::CancelToken> cancel_; // the requests started since the last abandonRequests()
    std::atomic<bool> answering_{true};
    std::atomic<bool> closing_{false};
    std::unique_ptr<platform::DispatchQueue> queue_; // for async()
};

namespace devices {
using ::KestalCOM;
} // namespace devices
