// The camera's web server: the control requests of the program with the values the camera
// keeps.
#include "camsim.h"

#include "devices/KestalCOM.h"

#include <algorithm>
#include <httplib.h>
#include <optional>
#include <thread>

namespace camsim {

CameraState::CameraState()
{
    using namespace devices;
    properties[kIdBrightness] = {0, 255, 128, 128};
    properties[kIdContrast] = {0, 255, 128, 128};
    properties[kIdSaturation] = {0, 255, 128, 128};
    properties[kIdHue] = {0, 360, 180, 180};
    properties[kIdPowerLineFrequency] = {1, 2, 2, 2};
    properties[kIdBacklight] = {0, 2, 0, 0};
    properties[kIdFocus] = {0, 1023, 512, 512};
}

namespace {

std::string tagged(uint32_t tag, int32_t value)
{
    const std::string name = std::to_string(tag);
    return "<" + name + ">" + std::to_string(value) + "</" + name + ">";
}

// "id=N" or "id=N,value=M"; false for anything else.
bool parseQuery(const std::string& q, uint32_t& id, std::optional<uint32_t>& value)
{
    auto number = [](const std::string& s, uint32_t& out) {
        if (s.empty() || s.size() > 10 || s.find_first_not_of("0123456789") != std::string::npos)
            return false;
        unsigned long long v = std::stoull(s);
        if (v > 0xFFFFFFFFull)
            return false;
        out = uint32_t(v);
        return true;
    };
    if (q.rfind("id=", 0) != 0)
        return false;
    size_t comma = q.find(',');
    if (!number(q.substr(3, comma == std::string::npos ? std::string::npos : comma - 3), id))
        return false;
    if (comma == std::string::npos)
        return true;
    if (q.compare(comma + 1, 6, "value=") != 0)
        return false;
    uint32_t v = 0;
    if (!number(q.substr(comma + 7), v))
        return false;
    value = v;
    return true;
}

std::string withoutQuestionMark(const char* path)
{
    std::string p = path;
    if (!p.empty() && p.back() == '?')
        p.pop_back();
    return p;
}

} // namespace

bool resolutionSize(int32_t code, int& width, int& height)
{
    struct Size {
        int32_t code;
        int w, h;
    };
    static constexpr Size kSizes[] = {{0, 1920, 1080}, {1, 1280, 720}, {3, 1024, 768}, {6, 3840, 2160}};
    for (const Size& s : kSizes)
        if (s.code == code) {
            width = s.w;
            height = s.h;
            return true;
        }
    return false;
}

Reply handleControl(const std::string& target, const Options& options, CameraState& state)
{
    using namespace devices;
    size_t q = target.find('?');
    const std::string path = target.substr(0, q);
    const bool hasQuery = q != std::string::npos;
    const std::string query = hasQuery ? target.substr(q + 1) : std::string();
    std::lock_guard lock(state.mutex);

    if (path == kQueryPath && !hasQuery) {
        std::string body = "<model>" + options.model + "</model>\r\n";
        for (auto& [id, p] : state.properties) {
            body += tagged(id | 1u << 24, p.min) + tagged(id | 2u << 24, p.max) + tagged(id | 3u << 24, p.cur) +
                    tagged(id | 4u << 24, p.def) + "\r\n";
        }
        return {200, body};
    }
    if (path == kFrameRatePath && !hasQuery)
        return {200, std::to_string(state.frameRate)};
    if (path == kResolutionPath) {
        if (!hasQuery)
            return {200, std::to_string(state.resolution)};
        if (query.empty() || query.size() > 2 || query.find_first_not_of("0123456789") != std::string::npos)
            return {400, "bad resolution"};
        const int32_t code = std::stoi(query);
        int w = 0, h = 0;
        if (!resolutionSize(code, w, h))
            return {400, "unsupported resolution"};
        state.resolution = code;
        if (w != state.videoWidth || h != state.videoHeight) {
            state.videoWidth = w;
            state.videoHeight = h;
            if (state.onResolution)
                state.onResolution(w, h);
        }
        return {200, "OK " + query};
    }

    uint32_t id = 0;
    std::optional<uint32_t> value;
    if (!hasQuery || !parseQuery(query, id, value))
        return {400, "bad request"};

    if (path == withoutQuestionMark(kPropertyPath)) {
        auto it = state.properties.find(id);
        if (it == state.properties.end())
            return {400, "unknown property"};
        Property& p = it->second;
        if (value)
            p.cur = std::clamp(int32_t(*value), p.min, p.max);
        return {200, (value ? "OK " : "") + tagged(id, p.cur)};
    }
    if (path == withoutQuestionMark(kCommandPath)) {
        int32_t* field = nullptr;
        switch (id) {
        case kIdRotate: field = &state.rotate; break;
        case kIdLamp: field = &state.lamp; break;
        case kIdFreeze: field = &state.freeze; break;
        case kIdOneTouchAF: field = &state.oneTouchAF; break;
        case kIdZoomIn:
        case kIdZoomOut: field = &state.zoom; break;
        default: return {400, "unknown command"};
        }
        if (value) {
            // The low 16 bits repeat the command number; the argument is in the high 16.
            if ((*value & 0xFFFF) != id >> 16)
                return {400, "command number mismatch"};
            int32_t arg = int32_t(*value >> 16);
            if (id == kIdZoomIn)
                state.zoom += 1;
            else if (id == kIdZoomOut)
                state.zoom -= 1;
            else
                *field = arg;
        }
        return {200, (value ? "OK " : "") + tagged(id, *field)};
    }
    return {404, "not found"};
}

namespace {

class HttpControlService : public Service {
public:
    HttpControlService(const Options& options, CameraState& state) : options_(options), state_(state) {}
    ~HttpControlService() override { stop(); }

    bool start(std::string* error) override
    {
        server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            Reply r = handleControl(req.target, options_, state_);
            res.status = r.status;
            res.set_content(r.body, "text/plain");
        });
        if (options_.httpPort == 0)
            port_ = server_.bind_to_any_port("127.0.0.1");
        else if (server_.bind_to_port("127.0.0.1", options_.httpPort))
            port_ = options_.httpPort;
        if (port_ <= 0) {
            *error = "http: cannot bind 127.0.0.1:" + std::to_string(options_.httpPort);
            return false;
        }
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        return true;
    }

    void stop() override
    {
        server_.stop();
        if (thread_.joinable())
            thread_.join();
    }

    std::string ready() const override { return "http 127.0.0.1:" + std::to_string(port_); }

private:
    const Options& options_;
    CameraState& state_;
    httplib::Server server_;
    int port_ = -1;
    std::thread thread_;
};

} // namespace

std::unique_ptr<Service> makeHttpControlService(const Options& options, CameraState& state)
{
    return std::make_unique<HttpControlService>(options, state);
}

} // namespace camsim
