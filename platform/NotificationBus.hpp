#pragma once
// A client of the freedesktop notification service (org.freedesktop.Notifications)
// on a session D-Bus, over a private libdbus connection polled by its owner.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct DBusConnection;

namespace platform {

struct BusNotice {
    std::string appName;
    std::uint32_t replacesId = 0;
    std::string appIcon;  // icon name or file:// URI
    std::string summary;
    std::string body;
    std::vector<std::string> actions;   // key, label, key, label ...
    std::uint8_t urgency = 1;           // 0 low, 1 normal, 2 critical
    std::string imagePath;              // hint "image-path", when not empty
    std::string desktopEntry;           // hint "desktop-entry", when not empty
    std::int32_t expireTimeoutMs = -1;  // -1: the server decides
};

struct BusSignal {
    enum class Kind { ActionInvoked, NotificationClosed };
    Kind kind = Kind::ActionInvoked;
    std::uint32_t id = 0;
    std::string actionKey;     // ActionInvoked
    std::uint32_t reason = 0;  // NotificationClosed
};

class NotificationBus {
public:
    // The session bus address from DBUS_SESSION_BUS_ADDRESS, else the
    // per-user socket $XDG_RUNTIME_DIR/bus when it exists. None when there is
    // no session bus: an "autolaunch:" address is refused, so a game never
    // starts a bus daemon that would outlive it.
    static std::optional<std::string> SessionAddress();

    // Null (with the reason) when the bus cannot be reached.
    static std::unique_ptr<NotificationBus> Connect(const std::string& address, std::string* error);
    ~NotificationBus();
    NotificationBus(const NotificationBus&) = delete;
    NotificationBus& operator=(const NotificationBus&) = delete;

    // The server's id of the shown notification, or none (error set).
    std::optional<std::uint32_t> Notify(const BusNotice& notice, std::string* error);
    bool Close(std::uint32_t id);
    // Reads what arrived, waiting up to timeoutMs for the first message.
    std::vector<BusSignal> Poll(int timeoutMs = 0);
    bool Connected() const;

    // Invalid UTF-8 replaced by U+FFFD: libdbus aborts on invalid strings and
    // these texts come from the back end.
    static std::string ValidUtf8(const std::string& text);

private:
    explicit NotificationBus(DBusConnection* connection) : connection_(connection) {}
    DBusConnection* connection_;
};

}  // namespace platform
