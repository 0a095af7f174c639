#pragma once
// Local notifications on a Linux desktop. The desktop has no scheduler of its
// own, so the schedule is ours: a file in the data folder. While the game
// runs it posts what falls due through the freedesktop notification service
// (so a click on one reaches the game); for the time the game is closed each
// notification also gets a systemd user timer that runs
// `brightpip --post-notification ID --data-dir DIR`. Without a user service
// manager the schedule keeps them and the next start posts the ones that
// fell due. Channels are our own records (the desktop has none); their
// importance becomes the urgency hint.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/describe/class.hpp>

#include "platform/CommandRunner.hpp"
#include "platform/LocalNotifications.hpp"
#include "platform/NotificationBus.hpp"

namespace platform {

// The stored schedule (data folder/notifications/schedule.json).
struct StoredChannel {
    std::string id;
    std::string name;
    std::string description;
    int importance = 3;
};
BOOST_DESCRIBE_STRUCT(StoredChannel, (), (id, name, description, importance))

struct StoredNotification {
    int id = 0;
    std::string channel;
    std::string title;
    std::string text;
    std::string smallIcon;
    std::string largeIcon;
    std::string color;
    std::string data = "null";
    std::int64_t fireMs = 0;
    std::int64_t repeatSeconds = 0;
    bool timer = false;  // a user timer posts it while the game is closed
    bool shown = false;  // on display under busId
    std::uint32_t busId = 0;
    bool done = false;  // a one-shot that has been posted
};
BOOST_DESCRIBE_STRUCT(StoredNotification, (),
                      (id, channel, title, text, smallIcon, largeIcon, color, data, fireMs, repeatSeconds, timer, shown,
                       busId, done))

struct StoredSchedule {
    int nextId = 1'000'000;  // assigned ids stay clear of the small explicit ones
    std::vector<StoredChannel> channels;
    std::vector<StoredNotification> notifications;
};
BOOST_DESCRIBE_STRUCT(StoredSchedule, (), (nextId, channels, notifications))

using BusConnector = std::function<std::unique_ptr<NotificationBus>(std::string* error)>;
// The session bus (never autolaunched).
BusConnector SessionBusConnector();

struct DesktopNotificationsOptions {
    std::filesystem::path dataDir;
    std::filesystem::path executable;  // what the timers run
    CommandRunner* runner = nullptr;
    BusConnector connect;
    std::string appName = "Brightpip";
    std::optional<int> openedBy;  // the game was started by this notification's action
};

// The unit name of one notification's timer; the folder is part of it so two
// data folders never share a timer.
std::string TimerUnitName(const std::filesystem::path& dataDir, int id);
// "2026-12-25 13:00:00 UTC"
std::string CalendarUtc(UtcTime t);
// The timer's command lines, or none when the folder or program path could
// change what systemd runs ('$', '%', control characters, a relative path).
std::optional<std::vector<std::string>> TimerCommand(const std::filesystem::path& dataDir,
                                                     const std::filesystem::path& executable,
                                                     const StoredNotification& n);
std::vector<std::string> TimerCancelCommand(const std::filesystem::path& dataDir, int id);
std::uint8_t UrgencyFor(NotificationImportance importance);

class DesktopLocalNotifications final : public LocalNotifications {
public:
    explicit DesktopLocalNotifications(DesktopNotificationsOptions options);
    ~DesktopLocalNotifications() override;

    void CreateChannel(const NotificationChannelInfo& channel) override;
    std::optional<int> Schedule(const PlatformNotification& notification, const std::string& channelId,
                                std::optional<int> id) override;
    void Cancel(int id) override;
    void RemoveAllDelivered() override;
    std::optional<std::string> LastOpenedData() override;
    void SetReceivedHandler(std::function<void(const std::string& data)> handler) override;
    void Poll(UtcTime now) override;

    // The notification service answered (a session bus with a connection).
    bool Available() const { return bus_ != nullptr; }
    // A user service manager takes timers (asked once).
    bool TimersAvailable();
    const StoredSchedule& schedule() const { return schedule_; }

private:
    void Save();
    void Deliver(StoredNotification& n, UtcTime now);
    StoredNotification* Find(int id);

    DesktopNotificationsOptions options_;
    std::filesystem::path folder_;
    int runningLock_ = -1;
    std::unique_ptr<NotificationBus> bus_;
    StoredSchedule schedule_;
    std::optional<bool> timers_;
    std::optional<std::string> openedData_;
    std::function<void(const std::string&)> received_;
    bool firstPoll_ = true;
};

// `brightpip --post-notification ID`: posts the stored notification (unless
// a running game owns the schedule), then waits up to `waitForAction` for
// the player: opening it starts the game (this process becomes the game);
// closing it ends the wait. Returns the process exit code.
struct PostRequest {
    std::filesystem::path dataDir;
    std::filesystem::path executable;
    int id = 0;
    CommandRunner* runner = nullptr;
    BusConnector connect;
    std::string appName = "Brightpip";
    UtcTime now{};
    std::chrono::milliseconds waitForAction{0};
    std::vector<std::string> gameFlags;  // passed on to the game the action starts (--headless ...)
};
int PostStoredNotification(const PostRequest& request);

// The schedule file, read under its lock (empty when absent or unreadable).
StoredSchedule ReadSchedule(const std::filesystem::path& dataDir);

}  // namespace platform
