#include "whiteboard/ScreenCastPortal.h"

#include "core/Log.h"
#include "platform/LocalizedStrings.h"

#include <QGuiApplication>

#include <dbus/dbus.h>

#include <X11/Xlib.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace whiteboard {
namespace {

constexpr const char* kService = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kScreenCast = "org.freedesktop.portal.ScreenCast";
constexpr const char* kRequest = "org.freedesktop.portal.Request";
constexpr const char* kSession = "org.freedesktop.portal.Session";

struct MessageFree {
    void operator()(DBusMessage* m) const { dbus_message_unref(m); }
};
using Message = std::unique_ptr<DBusMessage, MessageFree>;

std::string env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Adds {key: variant<type>} to an open a{sv}.
void addEntry(DBusMessageIter* dict, const char* key, int type, const void* value)
{
    const char sig[2] = {char(type), 0};
    DBusMessageIter entry, variant;
    dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, sig, &variant);
    dbus_message_iter_append_basic(&variant, type, value);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(dict, &entry);
}

struct Options {
    std::string handleToken, sessionToken;
    bool sources = false; // SelectSources' choice of one monitor with the pointer
};

void appendOptions(DBusMessageIter* args, const Options& o)
{
    DBusMessageIter dict;
    dbus_message_iter_open_container(args, DBUS_TYPE_ARRAY, "{sv}", &dict);
    const char* handle = o.handleToken.c_str();
    addEntry(&dict, "handle_token", DBUS_TYPE_STRING, &handle);
    if (!o.sessionToken.empty()) {
        const char* session = o.sessionToken.c_str();
        addEntry(&dict, "session_handle_token", DBUS_TYPE_STRING, &session);
    }
    if (o.sources) {
        const dbus_uint32_t monitor = 1, embeddedCursor = 2;
        const dbus_bool_t multiple = FALSE;
        addEntry(&dict, "types", DBUS_TYPE_UINT32, &monitor);
        addEntry(&dict, "multiple", DBUS_TYPE_BOOLEAN, &multiple);
        addEntry(&dict, "cursor_mode", DBUS_TYPE_UINT32, &embeddedCursor);
    }
    dbus_message_iter_close_container(args, &dict);
}

// Finds `key` in an a{sv} and leaves `value` inside its variant.
bool findEntry(DBusMessageIter* dict, const char* key, DBusMessageIter* value)
{
    if (dbus_message_iter_get_arg_type(dict) != DBUS_TYPE_ARRAY ||
        dbus_message_iter_get_element_type(dict) != DBUS_TYPE_DICT_ENTRY)
        return false;
    DBusMessageIter entries;
    dbus_message_iter_recurse(dict, &entries);
    while (dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY) {
        DBusMessageIter entry;
        dbus_message_iter_recurse(&entries, &entry);
        if (dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_STRING) {
            const char* k = nullptr;
            dbus_message_iter_get_basic(&entry, &k);
            if (k && std::strcmp(k, key) == 0 && dbus_message_iter_next(&entry) &&
                dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_VARIANT) {
                dbus_message_iter_recurse(&entry, value);
                return true;
            }
        }
        dbus_message_iter_next(&entries);
    }
    return false;
}

// The results dictionary of a Response signal: its second argument, after the response code.
DBusMessageIter resultsOf(DBusMessage* m)
{
    DBusMessageIter args;
    dbus_message_iter_init(m, &args);
    dbus_message_iter_next(&args);
    return args;
}

// The session's object path in CreateSession's results; false, with why, when it has none.
bool readSessionHandle(DBusMessage* response, std::string* session, std::string* why)
{
    DBusMessageIter dict = resultsOf(response), value;
    const int type = findEntry(&dict, "session_handle", &value) ? dbus_message_iter_get_arg_type(&value) : 0;
    if (type != DBUS_TYPE_STRING && type != DBUS_TYPE_OBJECT_PATH) {
        *why = "CreateSession: no session_handle";
        return false;
    }
    const char* s = nullptr;
    dbus_message_iter_get_basic(&value, &s);
    if (!s || !dbus_validate_path(s, nullptr)) {
        *why = "CreateSession: session_handle is no object path";
        return false;
    }
    *session = s;
    return true;
}

// The PipeWire node of the first stream in Start's results (the screen chosen), and its size
// when the portal tells it (width and height are left as they are otherwise).
bool readFirstStream(DBusMessage* response, uint32_t* node, int* width, int* height, std::string* why)
{
    // streams: a(ua{sv})
    DBusMessageIter dict = resultsOf(response), value, streams, stream;
    if (!findEntry(&dict, "streams", &value) || dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_ARRAY
        || dbus_message_iter_get_element_type(&value) != DBUS_TYPE_STRUCT) {
        *why = "Start: no streams";
        return false;
    }
    dbus_message_iter_recurse(&value, &streams);
    if (dbus_message_iter_get_arg_type(&streams) != DBUS_TYPE_STRUCT) {
        *why = "Start: no stream";
        return false;
    }
    dbus_message_iter_recurse(&streams, &stream);
    if (dbus_message_iter_get_arg_type(&stream) != DBUS_TYPE_UINT32) {
        *why = "Start: the stream has no node";
        return false;
    }
    dbus_uint32_t n = 0;
    dbus_message_iter_get_basic(&stream, &n);
    *node = n;
    DBusMessageIter props, size, wh;
    if (dbus_message_iter_next(&stream) && findEntry(&stream, "size", &props)
        && dbus_message_iter_get_arg_type(&props) == DBUS_TYPE_STRUCT) {
        dbus_message_iter_recurse(&props, &size);
        int32_t w = 0, h = 0;
        if (dbus_message_iter_get_arg_type(&size) == DBUS_TYPE_INT32) {
            dbus_message_iter_get_basic(&size, &w);
            wh = size;
            if (dbus_message_iter_next(&wh) && dbus_message_iter_get_arg_type(&wh) == DBUS_TYPE_INT32)
                dbus_message_iter_get_basic(&wh, &h);
        }
        if (w > 0 && h > 0) {
            *width = w;
            *height = h;
        }
    }
    return true;
}

} // namespace

bool screenNeedsPortal(const std::string& display)
{
    if (QGuiApplication::platformName() == QLatin1String("wayland"))
        return true;
    if (env("WAYLAND_DISPLAY").empty())
        return false;
    // Xwayland answers on $DISPLAY too, but sees only X windows: it is not the screen.
    if (!display.empty()) {
        Display* dpy = XOpenDisplay(display.c_str());
        if (dpy) {
            XCloseDisplay(dpy);
            return false;
        }
    }
    return true;
}

ScreenCastPortal::ScreenCastPortal(std::string busAddress) : address_(std::move(busAddress)) {}

ScreenCastPortal::~ScreenCastPortal()
{
    if (bus_) {
        if (!session_.empty())
            closeObject(session_, kSession);
        dbus_connection_close(bus_);
        dbus_connection_unref(bus_);
    }
    if (fd_ >= 0)
        ::close(fd_);
}

int ScreenCastPortal::takePipeWireFd()
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

PortalOutcome ScreenCastPortal::fail(PortalStatus status, const std::string& detail)
{
    PortalOutcome o;
    o.status = status;
    o.detail = detail;
    switch (status) {
    case PortalStatus::Refused:
        o.message = platform::tr("Sharing the screen was not allowed.");
        break;
    case PortalStatus::Cancelled:
        o.message = platform::tr("Sharing the screen was cancelled.");
        break;
    case PortalStatus::TimedOut:
        o.message = platform::tr("The desktop did not answer the request to share the screen.");
        break;
    case PortalStatus::Missing:
        o.message = platform::tr("This desktop offers no screen sharing (xdg-desktop-portal).");
        break;
    case PortalStatus::Malformed:
        o.message = platform::tr("The desktop's screen sharing gave an answer that cannot be used.");
        break;
    default:
        o.message = platform::tr("Sharing the screen failed.");
        break;
    }
    platformLog("< screen-cast portal: " + detail + " >");
    return o;
}

std::string ScreenCastPortal::newRequestPath(std::string* token)
{
    *token = "solvik" + std::to_string(::getpid()) + "_" + std::to_string(++counter_);
    return std::string(kPath) + "/request/" + sender_ + "/" + *token;
}

void ScreenCastPortal::closeObject(const std::string& path, const char* interface)
{
    DBusMessage* m = dbus_message_new_method_call(kService, path.c_str(), interface, "Close");
    if (!m)
        return;
    dbus_message_set_no_reply(m, TRUE);
    dbus_connection_send(bus_, m, nullptr);
    dbus_connection_flush(bus_);
    dbus_message_unref(m);
}

// Sends `message` (taken) and waits for its reply; an error reply is told in `error`.
bool ScreenCastPortal::call(const char* method, void* message, void** reply, std::string* error, int timeoutMs)
{
    Message m(static_cast<DBusMessage*>(message));
    DBusError err;
    dbus_error_init(&err);
    DBusMessage* r = dbus_connection_send_with_reply_and_block(bus_, m.get(), timeoutMs, &err);
    if (!r) {
        *error = std::string(method) + ": " + (err.name ? err.name : "") + " " + (err.message ? err.message : "");
        const bool missing = err.name && (std::strcmp(err.name, DBUS_ERROR_SERVICE_UNKNOWN) == 0 ||
                                          std::strcmp(err.name, DBUS_ERROR_UNKNOWN_METHOD) == 0 ||
                                          std::strcmp(err.name, DBUS_ERROR_UNKNOWN_INTERFACE) == 0 ||
                                          std::strcmp(err.name, DBUS_ERROR_UNKNOWN_OBJECT) == 0 ||
                                          std::strcmp(err.name, DBUS_ERROR_NAME_HAS_NO_OWNER) == 0);
        const bool late = err.name && (std::strcmp(err.name, DBUS_ERROR_NO_REPLY) == 0 ||
                                       std::strcmp(err.name, DBUS_ERROR_TIMEOUT) == 0);
        dbus_error_free(&err);
        *reply = nullptr;
        if (missing)
            *error = "missing:" + *error;
        else if (late)
            *error = "late:" + *error;
        return false;
    }
    *reply = r;
    return true;
}

// The Response signal of the request at `path`: its code (0 granted, 1 refused, 2 otherwise
// ended), or -1 timed out, -2 cancelled, -3 malformed. `results` receives the signal.
int ScreenCastPortal::waitResponse(const std::string& path, std::chrono::milliseconds timeout, void** results,
                                   std::string* why)
{
    *results = nullptr;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        while (DBusMessage* raw = dbus_connection_pop_message(bus_)) {
            Message m(raw);
            if (!dbus_message_is_signal(raw, kRequest, "Response") || !dbus_message_get_path(raw) ||
                path != dbus_message_get_path(raw))
                continue;
            DBusMessageIter args;
            dbus_uint32_t code = 0;
            if (!dbus_message_has_signature(raw, "ua{sv}") || !dbus_message_iter_init(raw, &args)) {
                *why = std::string("Response with signature ") + (dbus_message_get_signature(raw) ?: "");
                return -3;
            }
            dbus_message_iter_get_basic(&args, &code);
            *results = m.release();
            return code > 2 ? 2 : int(code);
        }
        if (cancelled_) {
            closeObject(path, kRequest);
            *why = "cancelled by the program";
            return -2;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            closeObject(path, kRequest);
            *why = "no Response within " + std::to_string(timeout.count()) + " ms";
            return -1;
        }
        // Short slices, so that a cancel is seen soon.
        if (!dbus_connection_read_write(bus_, int(std::min<int64_t>(left.count(), 100)))) {
            *why = "the session bus went away";
            return -3;
        }
    }
}

bool ScreenCastPortal::connect(PortalOutcome* outcome)
{
    DBusError err;
    dbus_error_init(&err);
    // Read now, not libdbus's copy of the address from its first use.
    const std::string address = address_.empty() ? env("DBUS_SESSION_BUS_ADDRESS") : address_;
    if (address.empty()) {
        *outcome = fail(PortalStatus::Missing, "no session bus");
        return false;
    }
    bus_ = dbus_connection_open_private(address.c_str(), &err);
    if (bus_ && !dbus_bus_register(bus_, &err)) {
        dbus_connection_close(bus_);
        dbus_connection_unref(bus_);
        bus_ = nullptr;
    }
    if (!bus_) {
        const std::string why = std::string("session bus: ") + (err.message ? err.message : "");
        dbus_error_free(&err);
        *outcome = fail(PortalStatus::Missing, why);
        return false;
    }
    dbus_connection_set_exit_on_disconnect(bus_, FALSE);
    // ":1.42" is written "1_42" in the portal's request paths.
    sender_ = dbus_bus_get_unique_name(bus_);
    if (!sender_.empty() && sender_[0] == ':')
        sender_.erase(0, 1);
    for (char& c : sender_)
        if (c == '.')
            c = '_';
    dbus_bus_add_match(bus_, "type='signal',interface='org.freedesktop.portal.Request',member='Response'", &err);
    if (dbus_error_is_set(&err)) {
        const std::string why = std::string("match: ") + (err.message ? err.message : "");
        dbus_error_free(&err);
        *outcome = fail(PortalStatus::Failed, why);
        return false;
    }
    return true;
}

bool ScreenCastPortal::openPipeWireRemote(int callMs, PortalOutcome* outcome)
{
    DBusMessage* m = dbus_message_new_method_call(kService, kPath, kScreenCast, "OpenPipeWireRemote");
    DBusMessageIter args, dict;
    dbus_message_iter_init_append(m, &args);
    const char* s = session_.c_str();
    dbus_message_iter_append_basic(&args, DBUS_TYPE_OBJECT_PATH, &s);
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
    dbus_message_iter_close_container(&args, &dict);
    void* reply = nullptr;
    std::string error;
    if (!call("OpenPipeWireRemote", m, &reply, &error, callMs)) {
        *outcome = fail(error.rfind("late:", 0) == 0 ? PortalStatus::TimedOut : PortalStatus::Failed, error);
        return false;
    }
    Message r(static_cast<DBusMessage*>(reply));
    int fd = -1;
    if (!dbus_message_has_signature(r.get(), "h")
        || !dbus_message_get_args(r.get(), nullptr, DBUS_TYPE_UNIX_FD, &fd, DBUS_TYPE_INVALID) || fd < 0) {
        *outcome = fail(PortalStatus::Malformed,
            std::string("OpenPipeWireRemote replied ") + (dbus_message_get_signature(r.get()) ?: ""));
        return false;
    }
    fd_ = fd;
    return true;
}

PortalOutcome ScreenCastPortal::request(std::chrono::milliseconds answerTimeout, std::chrono::milliseconds callTimeout)
{
    const int callMs = int(callTimeout.count());
    PortalOutcome outcome;
    if (!bus_ && !connect(&outcome))
        return outcome;

    // One step: the call with its options, its handle back, then the user's or the portal's answer.
    auto step = [&](const char* method, const Options& options, bool withSession, bool withParent, Message* response,
                    PortalOutcome* outcome) {
        std::string token;
        std::string path = newRequestPath(&token);
        Options o = options;
        o.handleToken = token;
        DBusMessage* m = dbus_message_new_method_call(kService, kPath, kScreenCast, method);
        DBusMessageIter args;
        dbus_message_iter_init_append(m, &args);
        if (withSession) {
            const char* s = session_.c_str();
            dbus_message_iter_append_basic(&args, DBUS_TYPE_OBJECT_PATH, &s);
        }
        if (withParent) {
            const char* parent = "";
            dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &parent);
        }
        appendOptions(&args, o);
        void* reply = nullptr;
        std::string error;
        if (!call(method, m, &reply, &error, callMs)) {
            *outcome = fail(error.rfind("missing:", 0) == 0 ? PortalStatus::Missing
                            : error.rfind("late:", 0) == 0  ? PortalStatus::TimedOut
                                                            : PortalStatus::Failed,
                            error);
            return false;
        }
        Message r(static_cast<DBusMessage*>(reply));
        const char* handle = nullptr;
        if (!dbus_message_has_signature(r.get(), "o") ||
            !dbus_message_get_args(r.get(), nullptr, DBUS_TYPE_OBJECT_PATH, &handle, DBUS_TYPE_INVALID)) {
            *outcome = fail(PortalStatus::Malformed, std::string(method) + " replied " +
                                                         (dbus_message_get_signature(r.get()) ?: ""));
            return false;
        }
        // Older portals name the request themselves.
        path = handle;
        void* signal = nullptr;
        std::string why;
        const int code = waitResponse(path, answerTimeout, &signal, &why);
        response->reset(static_cast<DBusMessage*>(signal));
        switch (code) {
        case 0:
            return true;
        case 1:
            *outcome = fail(PortalStatus::Refused, std::string(method) + ": refused");
            return false;
        case 2:
            *outcome = fail(PortalStatus::Cancelled, std::string(method) + ": ended by the desktop");
            return false;
        case -1:
            *outcome = fail(PortalStatus::TimedOut, std::string(method) + ": " + why);
            return false;
        case -2:
            *outcome = fail(PortalStatus::Cancelled, std::string(method) + ": " + why);
            return false;
        default:
            *outcome = fail(PortalStatus::Malformed, std::string(method) + ": " + why);
            return false;
        }
    };
    Message response;
    Options create;
    create.sessionToken = "solvik_session" + std::to_string(::getpid()) + "_" + std::to_string(++counter_);
    if (!step("CreateSession", create, false, false, &response, &outcome))
        return outcome;
    std::string why;
    if (!readSessionHandle(response.get(), &session_, &why))
        return fail(PortalStatus::Malformed, why);
    Options sources;
    sources.sources = true;
    if (!step("SelectSources", sources, true, false, &response, &outcome))
        return outcome;
    if (!step("Start", Options{}, true, true, &response, &outcome))
        return outcome;
    if (!readFirstStream(response.get(), &node_, &width_, &height_, &why))
        return fail(PortalStatus::Malformed, why);
    if (!openPipeWireRemote(callMs, &outcome))
        return outcome;
    platformLog("< screen-cast portal: node " + std::to_string(node_) + " >");
    return {PortalStatus::Granted, {}, {}};
}

} // namespace whiteboard
