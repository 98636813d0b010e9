// The simulated Wi-Fi document camera: options, the values the camera keeps, and the small
// services it runs on 127.0.0.1 (discovery replies, HTTP control; the RTSP stream is one more
// service of the same form).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace camsim {

struct Options {
    // 0: any free port (the ready line names the one taken), so that several simulators and
    // tests run side by side.
    uint16_t discoveryPort = 0;
    uint16_t httpPort = 0;
    int rtspPort = 8554; // the port the pong announces: the RTSP service's own
    int videoWidth = 1920, videoHeight = 1080, videoFps = 30; // the stream the pong announces
    std::string name = "Tellum Cam";
    std::string model = "Kestal"; // what the query path answers: "Kestal" or "Halvy"
    std::string mac = "02:00:00:00:00:01";
    std::string productId = "0c5c";
    std::string wlanMode = "client";
    std::string account = "admin";
    std::string password = "3071"; // the factory account
};

// A property of the camera: range, current value and default.
struct Property {
    int32_t min = 0, max = 0, cur = 0, def = 0;
};

// What the camera keeps; every handler takes the lock.
struct CameraState {
    std::mutex mutex;
    std::map<uint32_t, Property> properties; // by identifier
    int32_t resolution = 0;
    // The size of the stream: the pong announces it, and a resolution request changes it for
    // the clients that connect afterwards (through onResolution).
    int videoWidth = 0, videoHeight = 0;
    std::function<void(int width, int height)> onResolution;
    int32_t frameRate = 2;
    int32_t rotate = 0, lamp = 0, freeze = 0, oneTouchAF = 0, zoom = 0;
    CameraState();
};

class Service {
public:
    virtual ~Service() = default;
    // Binds and starts serving; false with a reason when it cannot.
    virtual bool start(std::string* error) = 0;
    virtual void stop() = 0;
    // "discovery 127.0.0.1:3455" and the like, for the ready line.
    virtual std::string ready() const = 0;
};

std::unique_ptr<Service> makeDiscoveryService(const Options& options, CameraState& state);
std::unique_ptr<Service> makeHttpControlService(const Options& options, CameraState& state);

// The reply to one control request (path and query split at the first "?"); status 400 for
// a request the camera does not know.
struct Reply {
    int status = 200;
    std::string body;
};
// The stream size of a resolution code of the camera's web interface; false for a code it
// does not offer.
bool resolutionSize(int32_t code, int& width, int& height);
Reply handleControl(const std::string& target, const Options& options, CameraState& state);

} // namespace camsim
