// A stand-in for the desktop's screen-cast portal on a test's private bus. It answers as the
// portal does, or in one of the wrong ways a test asks for, and writes "ready" and then each call
// it gets as a line on its standard output.
//   fake_screencast_portal BUS_ADDRESS MODE [PIPEWIRE_SOCKET NODE]
// With a PipeWire socket it hands over a connection to it and that node; else /dev/null and 57.
// MODE: accept | refuse | ended | silent | late | bad-response | no-session | no-streams | bad-handle | no-fd
// "refuse", "ended", "silent" and "late" happen at Start, where the desktop asks the user; "late"
// grants it when the fake gets SIGUSR1 (the user answering whenever the test says).
#include <dbus/dbus.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string g_mode;
std::string g_pipewire;
dbus_uint32_t g_node = 57;
FILE* g_log = nullptr;
int g_requests = 0;
volatile sig_atomic_t g_answer = 0;
std::string g_lateStart;  // the Start request "late" holds
std::string g_lateSender;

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

// The string or uint option `key` of the a{sv} at `it`, as text.
std::string option(DBusMessageIter it, const char* key)
{
    while (dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_INVALID && dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY)
        dbus_message_iter_next(&it);
    if (dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY)
        return {};
    DBusMessageIter entries;
    dbus_message_iter_recurse(&it, &entries);
    while (dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY) {
        DBusMessageIter entry, value;
        dbus_message_iter_recurse(&entries, &entry);
        const char* k = nullptr;
        dbus_message_iter_get_basic(&entry, &k);
        dbus_message_iter_next(&entry);
        dbus_message_iter_recurse(&entry, &value);
        if (std::strcmp(k, key) == 0) {
            if (dbus_message_iter_get_arg_type(&value) == DBUS_TYPE_STRING) {
                const char* s = nullptr;
                dbus_message_iter_get_basic(&value, &s);
                return s;
            }
            if (dbus_message_iter_get_arg_type(&value) == DBUS_TYPE_UINT32) {
                dbus_uint32_t u = 0;
                dbus_message_iter_get_basic(&value, &u);
                return std::to_string(u);
            }
        }
        dbus_message_iter_next(&entries);
    }
    return {};
}

void respond(DBusConnection* bus, const std::string& path, const char* destination, dbus_uint32_t code,
             const char* member)
{
    DBusMessage* s = dbus_message_new_signal(path.c_str(), "org.freedesktop.portal.Request", "Response");
    dbus_message_set_destination(s, destination);
    DBusMessageIter args, dict;
    dbus_message_iter_init_append(s, &args);
    if (g_mode == "bad-response" && std::strcmp(member, "Start") == 0) {
        const char* text = "yes";
        dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &text);
    } else {
        dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &code);
        dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
        if (std::strcmp(member, "CreateSession") == 0 && g_mode != "no-session") {
            const char* session = "/org/freedesktop/portal/desktop/session/fake/s1";
            addEntry(&dict, "session_handle", DBUS_TYPE_STRING, &session);
        }
        if (std::strcmp(member, "Start") == 0 && g_mode != "no-streams") {
            // streams: a(ua{sv}) with node 57 and its size.
            DBusMessageIter entry, variant, array, stream, props, pentry, pvariant, size;
            const char* key = "streams";
            dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
            dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
            dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "a(ua{sv})", &variant);
            dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "(ua{sv})", &array);
            dbus_message_iter_open_container(&array, DBUS_TYPE_STRUCT, nullptr, &stream);
            dbus_message_iter_append_basic(&stream, DBUS_TYPE_UINT32, &g_node);
            dbus_message_iter_open_container(&stream, DBUS_TYPE_ARRAY, "{sv}", &props);
            const char* sizeKey = "size";
            dbus_message_iter_open_container(&props, DBUS_TYPE_DICT_ENTRY, nullptr, &pentry);
            dbus_message_iter_append_basic(&pentry, DBUS_TYPE_STRING, &sizeKey);
            dbus_message_iter_open_container(&pentry, DBUS_TYPE_VARIANT, "(ii)", &pvariant);
            dbus_message_iter_open_container(&pvariant, DBUS_TYPE_STRUCT, nullptr, &size);
            const dbus_int32_t w = 1280, h = 800;
            dbus_message_iter_append_basic(&size, DBUS_TYPE_INT32, &w);
            dbus_message_iter_append_basic(&size, DBUS_TYPE_INT32, &h);
            dbus_message_iter_close_container(&pvariant, &size);
            dbus_message_iter_close_container(&pentry, &pvariant);
            dbus_message_iter_close_container(&props, &pentry);
            dbus_message_iter_close_container(&stream, &props);
            dbus_message_iter_close_container(&array, &stream);
            dbus_message_iter_close_container(&variant, &array);
            dbus_message_iter_close_container(&entry, &variant);
            dbus_message_iter_close_container(&dict, &entry);
        }
        dbus_message_iter_close_container(&args, &dict);
    }
    dbus_connection_send(bus, s, nullptr);
    dbus_message_unref(s);
}

void handle(DBusConnection* bus, DBusMessage* m)
{
    const char* member = dbus_message_get_member(m);
    const char* iface = dbus_message_get_interface(m);
    const char* sender = dbus_message_get_sender(m);
    if (!member || !iface)
        return;
    DBusMessageIter args;
    dbus_message_iter_init(m, &args);
    if (std::strcmp(iface, "org.freedesktop.portal.Request") == 0 || std::strcmp(iface, "org.freedesktop.portal.Session") == 0) {
        std::fprintf(g_log, "Close %s\n", iface);
        std::fflush(g_log);
        return;
    }
    if (std::strcmp(iface, "org.freedesktop.portal.ScreenCast") != 0)
        return;
    std::string line = member;
    if (std::strcmp(member, "SelectSources") == 0)
        line += " types=" + option(args, "types") + " cursor_mode=" + option(args, "cursor_mode");
    std::fprintf(g_log, "%s\n", line.c_str());
    std::fflush(g_log);
    DBusMessage* reply = dbus_message_new_method_return(m);
    if (std::strcmp(member, "OpenPipeWireRemote") == 0) {
        if (g_mode == "no-fd") {
            const char* text = "no";
            dbus_message_append_args(reply, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
        } else {
            int fd = -1;
            if (g_pipewire.empty()) {
                fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
            } else {
                fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_un a{};
                a.sun_family = AF_UNIX;
                std::snprintf(a.sun_path, sizeof a.sun_path, "%s", g_pipewire.c_str());
                ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
            }
            dbus_message_append_args(reply, DBUS_TYPE_UNIX_FD, &fd, DBUS_TYPE_INVALID);
            ::close(fd);
        }
        dbus_connection_send(bus, reply, nullptr);
        dbus_message_unref(reply);
        return;
    }
    // The request's path as the portal makes it: the sender's name and the caller's token.
    std::string who = sender ? sender + 1 : "";
    for (char& c : who)
        if (c == '.')
            c = '_';
    const std::string path = "/org/freedesktop/portal/desktop/request/" + who + "/" + option(args, "handle_token");
    ++g_requests;
    if (g_mode == "bad-handle") {
        const dbus_uint32_t n = 7;
        dbus_message_append_args(reply, DBUS_TYPE_UINT32, &n, DBUS_TYPE_INVALID);
    } else {
        const char* p = path.c_str();
        dbus_message_append_args(reply, DBUS_TYPE_OBJECT_PATH, &p, DBUS_TYPE_INVALID);
    }
    dbus_connection_send(bus, reply, nullptr);
    dbus_message_unref(reply);
    const bool atStart = std::strcmp(member, "Start") == 0;
    if (atStart && g_mode == "silent")
        return;
    if (atStart && g_mode == "late") {
        g_lateStart = path;
        g_lateSender = sender ? sender : "";
        return;
    }
    const dbus_uint32_t code = atStart && g_mode == "refuse" ? 1 : atStart && g_mode == "ended" ? 2 : 0;
    respond(bus, path, sender, code, member);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 5)
        return 2;
    g_mode = argv[2];
    if (argc == 5) {
        g_pipewire = argv[3];
        g_node = dbus_uint32_t(std::strtoul(argv[4], nullptr, 10));
    }
    g_log = stdout;
    DBusError err;
    dbus_error_init(&err);
    DBusConnection* bus = dbus_connection_open_private(argv[1], &err);
    if (!bus || !dbus_bus_register(bus, &err))
        return 3;
    if (dbus_bus_request_name(bus, "org.freedesktop.portal.Desktop", DBUS_NAME_FLAG_DO_NOT_QUEUE, &err) !=
        DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER)
        return 4;
    struct sigaction answer {};
    answer.sa_handler = [](int) { g_answer = 1; };
    sigaction(SIGUSR1, &answer, nullptr);
    std::printf("ready\n");
    std::fflush(stdout);
    // Ends when the test's bus goes away; short slices, so that SIGUSR1 is seen.
    while (dbus_connection_read_write(bus, 50)) {
        if (g_answer && !g_lateStart.empty()) {
            respond(bus, g_lateStart, g_lateSender.c_str(), 0, "Start");
            std::fprintf(g_log, "Answered Start\n");
            std::fflush(g_log);
            g_lateStart.clear();
        }
        while (DBusMessage* m = dbus_connection_pop_message(bus)) {
            if (dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_METHOD_CALL)
                handle(bus, m);
            dbus_message_unref(m);
        }
    }
    return 0;
}
