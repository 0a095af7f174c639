/*
 * Talks to the desktop's notification service with blocking libdbus calls and collects its signals
 * on request. The address from SessionAddress goes to Connect, which opens, registers and
 * subscribes a connection before an object exists, so the other methods can rely on a non-null
 * connection. Notify returns the server's id, which Close takes and which the signals from Poll
 * carry, so the caller can match them up. Texts pass through ValidUtf8 on their way into a
 * message.
 */
#include "platform/NotificationBus.hpp"

#include <dbus/dbus.h>
#include <sys/stat.h>

#include <cstdlib>

namespace platform {

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// Upper limit for one blocking call; Notify and Close can hold up the calling thread this long
// when the service does not answer.
constexpr int kCallTimeoutMs = 3000;

// Ties a DBusError to a scope. libdbus needs the error initialised before use and freed after it
// is set; freeing one that was never set does nothing, so every return path can rely on the
// destructor.
struct ErrorGuard {
    DBusError e;
    ErrorGuard() { dbus_error_init(&e); }
    ~ErrorGuard() { dbus_error_free(&e); }
    std::string text() const { return std::string(e.name ? e.name : "") + ": " + (e.message ? e.message : ""); }
};

// libdbus wants the address of a char pointer, not the pointer itself, and copies the text into
// the message, so the local string may end here.
bool AppendString(DBusMessageIter* it, const std::string& s) {
    const std::string valid = NotificationBus::ValidUtf8(s);
    const char* p = valid.c_str();
    return dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &p);
}

// Writes one entry of an a{sv} dictionary: a string key, then a variant holding the value. The
// signature must describe the same type as `type`, and `value` points to the value, which for a
// string means a pointer to a char pointer. Containers are closed innermost first, since the
// parent cannot be used while a child is open.
bool AppendHint(DBusMessageIter* dict, const char* key, int type, const char* signature, const void* value) {
    DBusMessageIter entry, variant;
    if (!dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry)) return false;
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant);
    dbus_message_iter_append_basic(&variant, type, value);
    dbus_message_iter_close_container(&entry, &variant);
    return dbus_message_iter_close_container(dict, &entry);
}

bool IsAutolaunch(const std::string& address) {
    // A list of addresses separated by ';', any of which may ask for autolaunch.
    std::size_t start = 0;
    // In "unix:path=/a;autolaunch:" the separator is at 12, so the second round starts at 13 and
    // matches. With a trailing ';' start equals the size, which gives one empty part and then the
    // break.
    while (start <= address.size()) {
        const std::size_t end = address.find(';', start);
        const std::string one = address.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (one.rfind("autolaunch:", 0) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

}  // namespace

std::optional<std::string> NotificationBus::SessionAddress() {
    if (const char* env = std::getenv("DBUS_SESSION_BUS_ADDRESS"); env && *env) {
        // An autolaunch entry ends the search here; the per-user socket is not tried as a
        // fallback.
        if (IsAutolaunch(env)) return std::nullopt;
        return std::string(env);
    }
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const std::string socket = std::string(runtime) + "/bus";
        struct stat st {};
        // The file must be a socket; a plain file or a directory of that name does not count as a
        // bus.
        if (stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return "unix:path=" + socket;
    }
    return std::nullopt;
}

std::unique_ptr<NotificationBus> NotificationBus::Connect(const std::string& address, std::string* error) {
    if (IsAutolaunch(address)) {
        if (error) *error = "refusing to autolaunch a session bus";
        return nullptr;
    }
    ErrorGuard err;
    // A private connection is not shared with other libdbus users in the process, so closing it
    // cannot cut them off. In return, it must be closed explicitly before the last reference is
    // dropped, as the failure paths below and the destructor do.
    DBusConnection* c = dbus_connection_open_private(address.c_str(), &err.e);
    if (!c) {
        if (error) *error = err.text();
        return nullptr;
    }
    // With this flag on, libdbus would end the whole process when the bus goes away.
    dbus_connection_set_exit_on_disconnect(c, FALSE);
    // A connection opened by address must say hello to the bus and get its unique name before it
    // can send anything else.
    if (!dbus_bus_register(c, &err.e)) {
        if (error) *error = err.text();
        dbus_connection_close(c);
        dbus_connection_unref(c);
        return nullptr;
    }
    // Broadcast signals reach this connection only after a match rule asks for them. Passing an
    // error makes the call wait for the bus's answer, so a refused rule is caught here.
    dbus_bus_add_match(c, "type='signal',interface='org.freedesktop.Notifications'", &err.e);
    if (dbus_error_is_set(&err.e)) {
        if (error) *error = err.text();
        dbus_connection_close(c);
        dbus_connection_unref(c);
        return nullptr;
    }
    return std::unique_ptr<NotificationBus>(new NotificationBus(c));
}

NotificationBus::~NotificationBus() {
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
}

bool NotificationBus::Connected() const { return dbus_connection_get_is_connected(connection_); }

// Arguments must be appended in the order of the service's signature, susssasa{sv}i, because D-Bus
// identifies them by position. A non-zero replacesId asks the server to update that notification
// in place.
std::optional<std::uint32_t> NotificationBus::Notify(const BusNotice& n, std::string* error) {
    DBusMessage* msg = dbus_message_new_method_call(kService, kPath, kInterface, "Notify");
    if (!msg) {
        if (error) *error = "out of memory";
        return std::nullopt;
    }
    DBusMessageIter it, array, dict;
    dbus_message_iter_init_append(msg, &it);
    AppendString(&it, n.appName);
    dbus_message_iter_append_basic(&it, DBUS_TYPE_UINT32, &n.replacesId);
    AppendString(&it, n.appIcon);
    AppendString(&it, n.summary);
    AppendString(&it, n.body);
    dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING_AS_STRING, &array);
    for (const auto& a : n.actions) AppendString(&array, a);
    dbus_message_iter_close_container(&it, &array);
    dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &dict);
    AppendHint(&dict, "urgency", DBUS_TYPE_BYTE, DBUS_TYPE_BYTE_AS_STRING, &n.urgency);
    // These strings must live until the hints are appended, because the pointers below refer to
    // their buffers.
    const std::string image = ValidUtf8(n.imagePath), entry = ValidUtf8(n.desktopEntry);
    const char* imagePtr = image.c_str();
    const char* entryPtr = entry.c_str();
    if (!image.empty()) AppendHint(&dict, "image-path", DBUS_TYPE_STRING, DBUS_TYPE_STRING_AS_STRING, &imagePtr);
    if (!entry.empty()) AppendHint(&dict, "desktop-entry", DBUS_TYPE_STRING, DBUS_TYPE_STRING_AS_STRING, &entryPtr);
    dbus_message_iter_close_container(&it, &dict);
    dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &n.expireTimeoutMs);

    ErrorGuard err;
    // An error reply, a timeout and a lost connection all come back as null with the error set.
    // Signals that arrive during the wait stay queued for Poll.
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection_, msg, kCallTimeoutMs, &err.e);
    dbus_message_unref(msg);
    if (!reply) {
        if (error) *error = err.text();
        return std::nullopt;
    }
    dbus_uint32_t id = 0;
    const bool ok = dbus_message_get_args(reply, &err.e, DBUS_TYPE_UINT32, &id, DBUS_TYPE_INVALID);
    dbus_message_unref(reply);
    if (!ok) {
        if (error) *error = err.text();
        return std::nullopt;
    }
    return id;
}

// True means the service answered without an error; a failure gives no reason.
bool NotificationBus::Close(std::uint32_t id) {
    DBusMessage* msg = dbus_message_new_method_call(kService, kPath, kInterface, "CloseNotification");
    if (!msg) return false;
    dbus_message_append_args(msg, DBUS_TYPE_UINT32, &id, DBUS_TYPE_INVALID);
    ErrorGuard err;
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection_, msg, kCallTimeoutMs, &err.e);
    dbus_message_unref(msg);
    if (!reply) return false;
    dbus_message_unref(reply);
    return true;
}

std::vector<BusSignal> NotificationBus::Poll(int timeoutMs) {
    std::vector<BusSignal> out;
    // A timeout of 0 only takes what is already there. False means the connection is gone, and the
    // result is empty.
    if (!dbus_connection_read_write(connection_, timeoutMs)) return out;
    // Popping hands over a reference, so each message is released at the end of its round,
    // including kinds that are not reported. The key points into the message and is copied into
    // the signal before that. A new ErrorGuard per message keeps one malformed signal from
    // affecting the next.
    while (DBusMessage* msg = dbus_connection_pop_message(connection_)) {
        ErrorGuard err;
        if (dbus_message_is_signal(msg, kInterface, "ActionInvoked")) {
            dbus_uint32_t id = 0;
            const char* key = nullptr;
            if (dbus_message_get_args(msg, &err.e, DBUS_TYPE_UINT32, &id, DBUS_TYPE_STRING, &key, DBUS_TYPE_INVALID))
                out.push_back({BusSignal::Kind::ActionInvoked, id, key ? key : "", 0});
        } else if (dbus_message_is_signal(msg, kInterface, "NotificationClosed")) {
            dbus_uint32_t id = 0, reason = 0;
            if (dbus_message_get_args(msg, &err.e, DBUS_TYPE_UINT32, &id, DBUS_TYPE_UINT32, &reason, DBUS_TYPE_INVALID))
                out.push_back({BusSignal::Kind::NotificationClosed, id, {}, reason});
        }
        dbus_message_unref(msg);
    }
    return out;
}

// Decodes one sequence at a time. The bytes E2 82 AC give length 3 and start at 0x2, then 0x82,
// then 0x20AC, and are copied unchanged.
std::string NotificationBus::ValidUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        std::size_t len = 0;
        std::uint32_t cp = 0;
        if (c == 0) {  // an embedded NUL would cut the text short
            ++i;
            continue;
        }
        if (c < 0x80)
            len = 1, cp = c;
        else if ((c & 0xE0) == 0xC0)
            len = 2, cp = c & 0x1F;
        else if ((c & 0xF0) == 0xE0)
            len = 3, cp = c & 0x0F;
        else if ((c & 0xF8) == 0xF0)
            len = 4, cp = c & 0x07;
        // A stray continuation byte leaves len at 0, and a sequence cut off by the end of the text
        // fails the length test before its missing bytes are read.
        bool ok = len > 0 && i + len <= n;
        for (std::size_t k = 1; ok && k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are invalid too.
        if (ok && ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
                   (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF))
            ok = false;
        if (ok) {
            out.append(text, i, len);
            i += len;
        } else {
            // Only one byte is skipped, so a good character right after a bad lead byte survives:
            // E2 41 gives U+FFFD and "A", while C0 80 gives two replacements.
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

}  // namespace platform
