#pragma once
// Turns the loaded definitions into device notifications: registers the
// channels, starts the condition trackers, and every time the app goes to
// the background posts what is due ("on close" reminders from that moment,
// "on event" ones once their conditions are met). On resume it reads the
// notification that opened the app and clears the ones on display.
//
// The device service is the platform's LocalNotifications; AndroidNotification
// is the thin adapter over it that builds each notification from its
// definition and posts only what fires in the future.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/parse.hpp>
#include <boost/json/value_to.hpp>

#include "common/Hook.hpp"
#include "packages/localnotifications/NotificationModel.hpp"
#include "platform/LocalNotifications.hpp"

namespace date {
class time_zone;
}

namespace Ostrel::Notifications {

struct BuiltNotification {
    platform::PlatformNotification notification;
    DateTime fireTime;  // UTC; the minimum date-time when the definition names no valid kind
};

class AndroidNotification {
public:
    explicit AndroidNotification(platform::LocalNotifications* device);
    ~AndroidNotification();
    AndroidNotification(const AndroidNotification&) = delete;
    AndroidNotification& operator=(const AndroidNotification&) = delete;

    // The data text of a notification opened while the app runs.
    Hook<const std::string&> OnIntentDataReceived{"AndroidNotification.OnIntentDataReceived"};

    void CreateChannel(const NotificationChannel& channel);
    BuiltNotification CreateNotificationFromConfig(const NotificationConfig& config, const std::string& name,
                                                   std::optional<DateTime> fromTimeOverride);
    // The device's id, or none when the fire time is not later than now.
    std::optional<int> RegisterNotification(const BuiltNotification& n, const std::string& channelId);
    // Cancels id, then posts under it when the fire time is later than now; returns id.
    int RegisterNotificationExplicitID(const BuiltNotification& n, const std::string& channelId, int id);
    void RemoveScheduledNotification(int id);
    // Text read as a decimal id ("Failed to parse ID" when it is not one).
    void RemoveScheduledNotification(const std::string& id);
    void RemoveAllDelivered();

    // The value under key in the data of the notification that last opened
    // the app (the empty value when the key is missing). Nothing happens when
    // there is none, when its data is null, or when it does not read as a
    // map to T.
    template <class T> void CheckForIntentData(const std::string& key, const std::function<void(T)>& callback) {
        if (!device_) return;
        auto text = device_->LastOpenedData();
        if (!text) return;
        boost::system::error_code ec;
        boost::json::value v = boost::json::parse(*text, ec);
        if (ec || !v.is_object()) return;
        std::map<std::string, T> map;
        try {
            map = boost::json::value_to<std::map<std::string, T>>(v);
        } catch (const std::exception&) {
            return;
        }
        auto it = map.find(key);
        if (callback) callback(it == map.end() ? T{} : it->second);
    }

    platform::LocalNotifications* device() const { return device_; }

private:
    platform::LocalNotifications* device_;
};

class LocalNotification {
public:
    static void Init(ScheduledNotifications data, std::vector<NotificationChannel> channels);
    static void TryScheduleNotifications(bool scheduleTestNotifications);
    static bool TryScheduleNotification(const std::string& id);
    static bool TryScheduleNotificationNow(const std::string& id, int scheduleDelay);
    static void ClearScheduled(const std::string& id);
    static void ClearDelivered();
    static void CheckForLastNotification();
    template <class T> static void CheckForIntentData(const std::string& key, std::function<void(T)> callback) {
        Log("Checking for intent data: " + key);
        if (AndroidNotification* loader = Loader()) {
            Log("checking loader");
            loader->CheckForIntentData<T>(key, callback);
        } else {
            Log("loader not ready, stashing call");
            Stash([key, callback] { Loader()->CheckForIntentData<T>(key, callback); });
        }
    }
    static void CreateChannels(const std::vector<NotificationChannel>& channels);
    static void Log(const std::string& text);

    // The definitions whose guid is listed here are left out of the
    // background pass (the player switched that set off); empty: none.
    static void HoldBack(std::vector<std::string> guids);

    static AndroidNotification* Loader();
    static bool Loaded();
    static const std::vector<NotificationConfig>& DebugConfigs();
    static const std::string& DebugLogs();
    static void SetUserName(std::string name);
    // The zone the fire times are logged in (the device's, else UTC).
    static void SetTimeZone(const date::time_zone* zone);

    // Back to a fresh process (framework teardown, tests).
    static void Reset();

private:
    static void Stash(std::function<void()> action);
};

class NotifcationScheduler {
public:
    static void OnPause(bool pause);
};

}  // namespace Ostrel::Notifications
