// The desktop's screen-cast portal (xdg-desktop-portal's ScreenCast interface on the session
// bus): where there is no X root window to read, the desktop asks the user which screen to share
// and hands over a PipeWire connection and the node that carries its picture. Every step waits
// a bounded time; a refusal, a missing portal or a reply of the wrong shape is told in the
// user's words.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

struct DBusConnection;

namespace whiteboard {

// True where the screen must be asked of the desktop: Qt running on Wayland, or a Wayland
// session ($WAYLAND_DISPLAY) where no X display was named or the one named cannot be opened;
// Xwayland's $DISPLAY sees only X windows, so it does not count. `display` is the X display
// asked for.
bool screenNeedsPortal(const std::string& display);

enum class PortalStatus { Granted, Refused, Cancelled, TimedOut, Missing, Malformed, Failed };

struct PortalOutcome {
    PortalStatus status = PortalStatus::Failed;
    std::string message; // for the user, after what could not be done; empty when granted
    std::string detail;  // for the log
};

class ScreenCastPortal {
public:
    // `busAddress` empty: the session bus of $DBUS_SESSION_BUS_ADDRESS.
    explicit ScreenCastPortal(std::string busAddress = {});
    ~ScreenCastPortal(); // closes the portal session and the PipeWire connection
    ScreenCastPortal(const ScreenCastPortal&) = delete;
    ScreenCastPortal& operator=(const ScreenCastPortal&) = delete;

    // Asks for one monitor with the pointer drawn in. Each call waits at most `callTimeout`;
    // the user's answer is awaited at most `answerTimeout`.
    PortalOutcome request(std::chrono::milliseconds answerTimeout = std::chrono::minutes(2),
                          std::chrono::milliseconds callTimeout = std::chrono::seconds(5));
    // Ends a request under way (any thread); it returns Cancelled.
    void cancel() { cancelled_ = true; }

    // After a grant: the PipeWire connection (the caller owns it after taking) and the node.
    int takePipeWireFd();
    uint32_t node() const { return node_; }
    int width() const { return width_; }   // 0 when the portal did not say
    int height() const { return height_; }

private:
    PortalOutcome fail(PortalStatus status, const std::string& detail);
    bool connect(PortalOutcome* outcome); // the private session bus and the Response match
    bool openPipeWireRemote(int callMs, PortalOutcome* outcome);
    bool call(const char* method, void* message, void** reply, std::string* error, int timeoutMs);
    int waitResponse(const std::string& path, std::chrono::milliseconds timeout, void** results, std::string* why);
    std::string newRequestPath(std::string* token);
    void closeObject(const std::string& path, const char* interface);

    std::string address_;
    DBusConnection* bus_ = nullptr;
    std::string sender_;  // our unique name, as the portal writes it in object paths
    std::string session_; // the portal session's object path
    int fd_ = -1;
    uint32_t node_ = 0;
    int width_ = 0, height_ = 0;
    unsigned counter_ = 0;
    std::atomic<bool> cancelled_{false};
};

} // namespace whiteboard
