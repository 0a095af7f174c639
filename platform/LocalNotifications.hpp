#pragma once
// The device's local-notification service: channels, notifications with a
// fire time, an optional repeat and a data text, cancellation by id, the
// notification that opened the app and the ones that arrive while it runs.
// The desktop implementation is DesktopLocalNotifications. A phone build puts
// the platform's own service behind the same calls, one to one: channels are
// the system's channels, Schedule is a scheduled notification with that id
// (the system fires it, also while the app is dead), the opening
// notification's data comes from the launch intent, and Poll has nothing to do.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "platform/WallClock.hpp"

namespace platform {

// The device's importance scale (the numbers are the stored ones).
enum class NotificationImportance { None = 0, Low = 2, Default = 3, High = 4 };

struct NotificationChannelInfo {
    std::string id;
    std::string name;
    std::string description;
    NotificationImportance importance = NotificationImportance::Default;
};

struct PlatformNotification {
    std::string title;
    std::string text;
    std::string smallIcon;  // icon resource names
    std::string largeIcon;
    UtcTime fireTime{};
    std::chrono::seconds repeatInterval{0};  // 0: one shot
    std::string color;                       // "#RRGGBBAA"
    std::string data = "null";               // handed back when the notification opens the app
};

class LocalNotifications {
public:
    virtual ~LocalNotifications() = default;

    virtual void CreateChannel(const NotificationChannelInfo& channel) = 0;
    // Schedules the notification on the channel, under `id` when given
    // (replacing what had it), else under a new one; returns the id, or none
    // when the service refused it.
    virtual std::optional<int> Schedule(const PlatformNotification& notification, const std::string& channelId,
                                        std::optional<int> id) = 0;
    // Cancels the scheduled and the displayed notification with that id.
    virtual void Cancel(int id) = 0;
    virtual void RemoveAllDelivered() = 0;
    // The data text of the notification that last opened the app, if any.
    virtual std::optional<std::string> LastOpenedData() = 0;
    // Called with the data text of a notification the player opens while the app runs.
    virtual void SetReceivedHandler(std::function<void(const std::string& data)> handler) = 0;
    // Delivers what fell due and reads the service's answers; once a frame.
    virtual void Poll(UtcTime now) = 0;
};

}  // namespace platform
