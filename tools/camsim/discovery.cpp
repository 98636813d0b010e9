// Answers the discovery ping with a pong that names this camera on 127.0.0.1.
#include "camsim.h"

#include "devices/DeviceConfig.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace camsim {

namespace {

class DiscoveryService : public Service {
public:
    DiscoveryService(const Options& options, CameraState& state) : options_(options), state_(state) {}
    ~DiscoveryService() override { stop(); }

    bool start(std::string* error) override
    {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) {
            *error = "discovery: no socket";
            return false;
        }
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(options_.discoveryPort);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            *error = "discovery: cannot bind 127.0.0.1:" + std::to_string(options_.discoveryPort);
            return false;
        }
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
        return true;
    }

    void stop() override
    {
        stopping_ = true;
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    std::string ready() const override { return "discovery 127.0.0.1:" + std::to_string(port_); }

private:
    std::string pong() const
    {
        int width = 0, height = 0;
        {
            std::lock_guard lock(state_.mutex);
            width = state_.videoWidth;
            height = state_.videoHeight;
        }
        char vendor[8];
        std::snprintf(vendor, sizeof vendor, "%04x", devices::kMakerVendorId);
        const std::pair<const char*, std::string> fields[] = {
            {"MAC address", options_.mac},   {"ip address", "127.0.0.1"},  {"netmask", "255.0.0.0"},
            {"gateway", "127.0.0.1"},        {"devname", options_.name},   {"rtsport", std::to_string(options_.rtspPort)},
            {"camconn", "Connected"},        {"camvrid", vendor},          {"camprid", options_.productId},
            {"clinums", "0"},                {"wlanmod", options_.wlanMode}, {"wlanspd", "72"},
            {"sigstrg", "80"},
            {"vidresw", std::to_string(width)},
            {"vidresh", std::to_string(height)},
            {"vidfrrt", std::to_string(options_.videoFps)},
            {"vidbtrt", "4000"},             {"acctnam", options_.account},
            {"acctpwd", options_.password},
        };
        std::string text = "<discover ver=mz1.0 action=pong_response>\r\n";
        for (const auto& [tag, value] : fields)
            text += std::string("<") + tag + ">" + value + "</" + tag + ">\r\n";
        return text + "</discover>\r\n\r\n";
    }

    void run()
    {
        char buffer[2048];
        while (!stopping_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0)
                continue;
            sockaddr_in from{};
            socklen_t len = sizeof from;
            ssize_t n = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n <= 0)
                continue;
            std::string text(buffer, size_t(n));
            if (text.find("<discover ver=mz1.0 action=ping_request>") == std::string::npos)
                continue;
            // The reply goes back to the sender, which is on loopback: the socket is bound there.
            std::string reply = pong();
            ::sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
        }
    }

    const Options& options_;
    CameraState& state_;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace

std::unique_ptr<Service> makeDiscoveryService(const Options& options, CameraState& state)
{
    return std::make_unique<DiscoveryService>(options, state);
}

} // namespace camsim
