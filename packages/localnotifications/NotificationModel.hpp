#pragma once
// The notification definitions (read from JSON by field name) and the
// condition tracker that listens to the event recorder and the stat hook.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/describe/class.hpp>

#include "common/storage/DateTime.hpp"
#include "engine/core/Signal.hpp"

namespace Ostrel {
struct EventData;
}

namespace Ostrel::Notifications {

struct KeyValuePair {
    std::string key;
    std::string value;
};
BOOST_DESCRIBE_STRUCT(KeyValuePair, (), (key, value))

struct NotificationContent {
    std::string title;
    bool formatTitleWithName = false;
    std::string body;
    bool formatBodyWithName = false;
    std::string subtitle;
    bool formatSubtitleWithName = false;
    std::string color;
    std::string smallIcon;
    std::string largeIcon;
    std::vector<KeyValuePair> data;

    // The data pairs as a map; none when there are none. A key given twice
    // keeps its last value (a fault of the data that must not stop a pass).
    std::optional<std::map<std::string, std::string>> IntentData() const;
};
BOOST_DESCRIBE_STRUCT(NotificationContent, (),
                      (title, formatTitleWithName, body, formatBodyWithName, subtitle, formatSubtitleWithName, color,
                       smallIcon, largeIcon, data))

struct TrackedEvents {
    std::string key;
    bool eventFired = false;
};
BOOST_DESCRIBE_STRUCT(TrackedEvents, (), (key, eventFired))

class NotificationActions {
public:
    struct StatValue {
        std::string stat;
        float value = 0;
        bool ConditionMet = false;
    };

    std::vector<std::string> transitionIncludes;
    std::vector<std::string> transitionExcludes;
    std::vector<std::string> events;
    std::vector<StatValue> stats;
    bool Completed = false;
    std::int64_t CompleteTime = 0;  // Unix seconds
    std::vector<TrackedEvents> EventsBeingTracked;

    NotificationActions() = default;
    // A copy is the data only: listeners belong to the tracker that started them.
    NotificationActions(const NotificationActions& o) { CopyData(o); }
    NotificationActions& operator=(const NotificationActions& o) {
        if (this != &o) CopyData(o);
        return *this;
    }
    // Moves copy too: a started tracker stays where it is (its listeners point at it).
    NotificationActions(NotificationActions&& o) noexcept { CopyData(o); }
    NotificationActions& operator=(NotificationActions&& o) noexcept {
        if (this != &o) CopyData(o);
        return *this;
    }
    ~NotificationActions() = default;

    void InitListeners();
    void CheckTrackedEvent(const EventData& eventData);
    void CheckStats(const std::string& stat, int fromValue, int toValue);
    void CheckForCompletion();
    bool AllConditionsMet() const;
    bool TransitionRulesValid() const;

private:
    void CopyData(const NotificationActions& o);
    // The completion hook: what completing undoes (the subscriptions).
    std::vector<engine::Connection> completion_;
};
BOOST_DESCRIBE_STRUCT(NotificationActions::StatValue, (), (stat, value, ConditionMet))
BOOST_DESCRIBE_STRUCT(NotificationActions, (),
                      (transitionIncludes, transitionExcludes, events, stats, Completed, CompleteTime,
                       EventsBeingTracked))

struct NotificationSchedule {
    enum TimeDelay { None = -1, Delay = 0, LocalTime = 1, UTCTime = 2 };
    enum ScheduleType { OnClose = 0, OnEvent = 1 };

    std::string channelId = "default";
    int fireTimeType = Delay;
    int fireTimeDelay = 0;              // seconds
    std::int64_t fireTimeDateTime = 0;  // Unix milliseconds
    int repeatTime = 0;                 // seconds; 1 or more repeats
    int scheduleType = OnClose;
    std::optional<NotificationActions> inGameActions;

    // The completion instant of an OnEvent schedule whose conditions are met,
    // otherwise the current UTC time.
    DateTime CompleteTime() const;
};
BOOST_DESCRIBE_STRUCT(NotificationSchedule, (),
                      (channelId, fireTimeType, fireTimeDelay, fireTimeDateTime, repeatTime, scheduleType,
                       inGameActions))

struct NotificationConfig {
    bool ShowOnAndroid = true;
    bool ShowOnIOS = true;
    std::string guid;
    NotificationContent content;
    NotificationSchedule scheduling;
    std::string ScheduledId;  // the device id it was posted under, as decimal text
    int explicitID = -1;
    bool ClearScheduledOnLoad = false;
    bool Scheduled = false;

    // Process-wide log hook; the scheduler attaches its log.
    static inline std::function<void(const std::string&)> Log;

    void SetListeners();
};
BOOST_DESCRIBE_STRUCT(NotificationConfig, (),
                      (ShowOnAndroid, ShowOnIOS, guid, content, scheduling, ScheduledId, explicitID,
                       ClearScheduledOnLoad, Scheduled))

struct ScheduledNotifications {
    std::vector<NotificationConfig> notifications;
    std::int64_t InitTime = NowUnixSeconds();

    static std::int64_t NowUnixSeconds();
    // Reads a list; a definition that does not read is left out (and named in
    // `skipped`) instead of taking the whole list with it. Empty on a document
    // that is not a list at all (error set).
    static std::optional<ScheduledNotifications> FromJson(std::string_view text, std::string* error,
                                                          std::vector<std::string>* skipped = nullptr);
};
BOOST_DESCRIBE_STRUCT(ScheduledNotifications, (), (notifications, InitTime))

struct NotificationChannel {
    enum Importance { None = 0, Low = 2, Default = 3, High = 4 };
    std::string Id;
    std::string Name;
    std::string Description;
    int ImportanceLevel = Default;
};
BOOST_DESCRIBE_STRUCT(NotificationChannel, (), (Id, Name, Description, ImportanceLevel))

// "{0}" replaced by name, everywhere, as plain text (other braces stay).
std::string ReplaceName(std::string_view text, std::string_view name);

}  // namespace Ostrel::Notifications
