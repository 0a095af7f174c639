/*
 * Turns a loaded list of notification definitions into notifications scheduled on the device. Init
 * stores the list, creates the loader if the platform has a notification service, and forwards
 * received data to OstrelCommon::OnMessageData. On pause, each definition goes through
 * ScheduleOne, which may build and post it or cancel an earlier post; on resume, the last
 * notification is checked and delivered ones are cleared. The static methods share one State,
 * which Reset replaces as a whole, so scheduling before Init finds no list or loader and posts
 * nothing.
 */
#include "packages/localnotifications/LocalNotification.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>

#include <date/tz.h>
#include <fmt/format.h>

#include "base/json/Records.hpp"
#include "common/CurrentTime.hpp"
#include "common/Framework.hpp"
#include "common/OstrelCommon.hpp"
#include "common/storage/ColorExtensions.hpp"
#include "common/storage/Debug.hpp"

namespace Ostrel::Notifications {

namespace {

constexpr const char* kTag = "LocalNotification";

struct State {
    // Stays null when the device has no notification service; code that reaches the device tests
    // it first.
    std::unique_ptr<AndroidNotification> loader;
    std::optional<ScheduledNotifications> list;
    std::string userName;
    // Actions handed to Stash, waiting for the next Init.
    std::vector<std::function<void()>> stashed;
    std::string debugLogs;
    std::vector<std::string> heldBack;
    // Null means times are logged in UTC. zoneChosen tells that apart from a zone that has not
    // been looked up yet.
    const date::time_zone* zone = nullptr;
    bool zoneChosen = false;
    // Declared after loader so that it is destroyed first, while the event it is connected to
    // still exists.
    engine::Connection intentForward;
};

// Hands out the owning pointer itself so that Reset can swap the State. A reference taken from S()
// must not be kept across a Reset.
std::unique_ptr<State>& Holder() {
    static std::unique_ptr<State> s = std::make_unique<State>();
    return s;
}
State& S() { return *Holder(); }

// The whole text must be a number that fits an int: "12" gives 12, while "", "12a" and an
// overflowing value give nothing.
std::optional<int> ParseId(const std::string& text) {
    int id = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, id);
    if (text.empty() || ec != std::errc() || p != end) return std::nullopt;
    return id;
}

// Writes the channels as #RRGGBBAA, alpha last. Each is clamped to 0..1 and rounded: 0.5 * 255 =
// 127.5 becomes 128, written 80, so (1, 0.5, 0, 1) gives "#FF8000FF".
std::string ColorText(const std::string& hex) {
    const Color c = ColorExtensions::HexToColor(hex);
    auto byte = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return fmt::format("#{:02X}{:02X}{:02X}{:02X}", byte(c.r), byte(c.g), byte(c.b), byte(c.a));
}

const date::time_zone* Zone() {
    State& s = S();
    if (!s.zoneChosen) {
        // Set before the lookup, so a failing zone database is tried once and not again for each
        // logged time.
        s.zoneChosen = true;
        try {
            s.zone = date::current_zone();
        } catch (const std::exception&) {
            s.zone = nullptr;  // no zone database: times are logged in UTC
        }
    }
    return s.zone;
}

// The long time of day, in the device's zone.
std::string LongTime(DateTime t) {
    const auto sys = std::chrono::floor<std::chrono::seconds>(t.ToSysTime());
    try {
        // A failure while converting to the zone falls through to the UTC text below, so logging a
        // time does not stop a notification from being built.
        if (const date::time_zone* z = Zone()) return date::format("%H:%M:%S", date::make_zoned(z, sys));
    } catch (const std::exception&) {
    }
    return date::format("%H:%M:%S", sys);
}

platform::UtcTime ToUtc(DateTime t) { return platform::UtcTime(std::chrono::milliseconds(t.ToUnixMilliseconds())); }

// The test is strict: a fire time equal to the current time already counts as past.
bool LaterThanNow(DateTime fire) { return fire > CurrentTime::GetCurrentTime(); }

// The pointer leads into the stored list and is valid only until Init or Reset replaces that list.
// With duplicate guids the first one wins.
NotificationConfig* FindConfig(const std::string& guid) {
    if (!S().list) return nullptr;
    for (auto& c : S().list->notifications)
        if (c.guid == guid) return &c;
    return nullptr;
}

// Posts one definition; keeps the device's id so it can be cancelled later.
void Post(NotificationConfig& config, std::optional<DateTime> fromTimeOverride) {
    // The loader must exist here; ScheduleOne and TryScheduleNotification both check it before
    // calling.
    AndroidNotification* loader = S().loader.get();
    BuiltNotification built = loader->CreateNotificationFromConfig(config, S().userName, fromTimeOverride);
    const std::string& channel = config.scheduling.channelId;
    // An explicitID of zero or more is a fixed device id, so posting again replaces the earlier
    // entry. A negative one leaves the choice of id to the device, and that id is stored as text
    // for ParseId to read back.
    if (config.explicitID >= 0) {
        config.ScheduledId = std::to_string(loader->RegisterNotificationExplicitID(built, channel, config.explicitID));
    } else if (auto id = loader->RegisterNotification(built, channel)) {
        config.ScheduledId = std::to_string(*id);
    }
}

void ScheduleOne(NotificationConfig& config) {
    State& s = S();
    // Tested before anything else, so a held-back definition is neither posted nor has its earlier
    // post cancelled here.
    if (std::find(s.heldBack.begin(), s.heldBack.end(), config.guid) != s.heldBack.end()) return;
    const std::string& title = config.content.title;
    const auto& actions = config.scheduling.inGameActions;
    // A definition already marked as scheduled is not posted again. Its pending entry stays while
    // its transition rules hold, or if it has no actions, and is cancelled once they fail.
    if (config.Scheduled) {
        if (!actions || actions->TransitionRulesValid()) return;
        LocalNotification::Log("Remove Notification from scheduled" + title);
        if (auto id = ParseId(config.ScheduledId); id && s.loader) s.loader->RemoveScheduledNotification(*id);
        return;
    }
    switch (config.scheduling.scheduleType) {
        case NotificationSchedule::OnEvent:
            // Without conditions it can never be ready.
            if (!actions || !actions->Completed) return;
            if (!s.loader) {
                LocalNotification::Log("notification creation returned null: " + config.guid);
                return;
            }
            // Without an override, a Delay fire time counts from the definition's CompleteTime.
            Post(config, std::nullopt);
            config.Scheduled = true;
            return;
        case NotificationSchedule::OnClose:
            LocalNotification::Log("register notification " + title);
            if (!s.loader) {
                LocalNotification::Log("notification creation returned null: " + config.guid);
                return;
            }
            // Passing the current time makes a Delay count from this call: with a fireTimeDelay of
            // 3600, the notification is due one hour after the app was paused.
            Post(config, CurrentTime::GetCurrentTime());
            config.Scheduled = true;
            return;
        default:
            LocalNotification::Log("unknown schedule type " + std::to_string(config.scheduling.scheduleType) + " for " +
                                   config.guid);
            return;
    }
}

}  // namespace

// ---- AndroidNotification ----

AndroidNotification::AndroidNotification(platform::LocalNotifications* device) : device_(device) {
    // The handler captures this, so the destructor has to unset it before the object goes away.
    if (device_) device_->SetReceivedHandler([this](const std::string& data) { OnIntentDataReceived.Raise(data); });
}

AndroidNotification::~AndroidNotification() {
    if (device_) device_->SetReceivedHandler(nullptr);
}

void AndroidNotification::CreateChannel(const NotificationChannel& channel) {
    if (!device_) return;
    // The importance level is cast by number, so the values of both enums must stay in step.
    device_->CreateChannel({channel.Id, channel.Name, channel.Description,
                            static_cast<platform::NotificationImportance>(channel.ImportanceLevel)});
}

// Only assembles the notification and logs its fire time. Whether that time is still ahead is
// decided later by the Register methods, which do the posting.
BuiltNotification AndroidNotification::CreateNotificationFromConfig(const NotificationConfig& config,
                                                                    const std::string& name,
                                                                    std::optional<DateTime> fromTimeOverride) {
    const NotificationContent& c = config.content;
    const NotificationSchedule& s = config.scheduling;
    BuiltNotification built;
    platform::PlatformNotification& n = built.notification;
    n.title = c.formatTitleWithName ? ReplaceName(c.title, name) : c.title;
    n.text = c.formatBodyWithName ? ReplaceName(c.body, name) : c.body;
    n.color = ColorText(c.color);
    // A repeatTime below 1 leaves the interval unset.
    if (s.repeatTime >= 1) n.repeatInterval = std::chrono::seconds(s.repeatTime);
    n.smallIcon = c.smallIcon;
    n.largeIcon = c.largeIcon;
    // Every kind becomes an instant (UTC), so the future test compares like with like.
    switch (s.fireTimeType) {
        case NotificationSchedule::Delay: {
            // The delay is in seconds: a base of 12:00:00 and a fireTimeDelay of 90 give 12:01:30.
            const DateTime base = fromTimeOverride ? *fromTimeOverride : s.CompleteTime();
            built.fireTime = base + std::chrono::duration_cast<DateTime::Ticks>(std::chrono::seconds(s.fireTimeDelay));
            break;
        }
        case NotificationSchedule::LocalTime:
        case NotificationSchedule::UTCTime:
            // Both kinds read the same field, as milliseconds since the Unix epoch.
            built.fireTime = DateTime::FromUnixMilliseconds(s.fireTimeDateTime);
            break;
        default:
            // The earliest possible time never passes the future test, so a definition with an
            // unknown kind is built but not posted.
            built.fireTime = DateTime::MinValue();
            break;
    }
    n.fireTime = ToUtc(built.fireTime);
    LocalNotification::Log("Fire Time: " + LongTime(built.fireTime));
    const auto intent = c.IntentData();
    // Without intent data the payload is the JSON word null, which keeps the field parseable as
    // JSON.
    n.data = intent ? engine::json::Write(*intent) : std::string("null");
    return built;
}

// Gives no id when there is no device or the fire time has passed; nothing is posted in either
// case.
std::optional<int> AndroidNotification::RegisterNotification(const BuiltNotification& n, const std::string& channelId) {
    if (!device_ || !LaterThanNow(n.fireTime)) return std::nullopt;
    return device_->Schedule(n.notification, channelId, std::nullopt);
}

int AndroidNotification::RegisterNotificationExplicitID(const BuiltNotification& n, const std::string& channelId,
                                                        int id) {
    if (!device_) return id;
    // Cancelled even when the new time has passed: for id 7 with a past fire time, the old entry 7
    // is removed and none takes its place. The id is returned either way.
    device_->Cancel(id);
    if (LaterThanNow(n.fireTime)) device_->Schedule(n.notification, channelId, id);
    return id;
}

void AndroidNotification::RemoveScheduledNotification(int id) {
    if (device_) device_->Cancel(id);
}

void AndroidNotification::RemoveScheduledNotification(const std::string& id) {
    // Text that is not a whole number is logged as an error and cancels nothing.
    if (auto parsed = ParseId(id)) {
        RemoveScheduledNotification(*parsed);
        return;
    }
    Debug::Log("Failed to parse ID", LogLevel::Error, kTag);
}

void AndroidNotification::RemoveAllDelivered() {
    if (device_) device_->RemoveAllDelivered();
}

// ---- LocalNotification ----

void LocalNotification::Init(ScheduledNotifications data, std::vector<NotificationChannel> channels) {
    if (Framework::Installed()) Framework::AtTeardown(&LocalNotification::Reset);
    State& s = S();
    s.list = std::move(data);
    NotificationConfig::Log = [](const std::string& text) { LocalNotification::Log(text); };
    // InitTime is multiplied by 1000 because it is in seconds while the conversion takes
    // milliseconds: 60 becomes 60000.
    Log("init time: " + DateTime::FromUnixMilliseconds(s.list->InitTime * 1000).ToGeneralString());
    platform::LocalNotifications* device = Framework::Installed() ? Framework::Platform().notifications : nullptr;
    if (device) {
        s.loader = std::make_unique<AndroidNotification>(device);
        Log("loader set");
    } else {
        Log("no notification service on this device");
    }
    for (auto& config : s.list->notifications) {
        // Caught for each definition, so one whose listeners fail does not keep the others from
        // starting.
        try {
            config.SetListeners();
        } catch (const std::exception& e) {
            Log("listeners not started for " + config.guid + ": " + e.what());
        }
    }
    // Has to follow the creation of the loader, because CreateChannels does nothing without one.
    CreateChannels(channels);
    Log("create notifications");
    if (s.loader)
        s.intentForward = s.loader->OnIntentDataReceived.Subscribe(
            [](const std::string& data) { OstrelCommon::OnMessageData().Raise(data); });
    if (!s.stashed.empty()) {
        // Moved out before the loop, so an action that calls Stash adds to a fresh queue and does
        // not disturb the vector being walked. Without a loader the waiting actions are dropped.
        auto stashed = std::move(s.stashed);
        s.stashed.clear();
        if (s.loader)
            for (auto& action : stashed) action();
        Log("calling stashed actions");
    }
    CheckForLastNotification();
    // Fixed ids are known without any saved state, so an entry posted under one in an earlier run
    // can be cancelled here when its definition asks for it.
    if (s.loader)
        for (const auto& config : s.list->notifications)
            if (config.explicitID >= 0 && config.ClearScheduledOnLoad)
                s.loader->RemoveScheduledNotification(config.explicitID);
}

void LocalNotification::TryScheduleNotifications(bool scheduleTestNotifications) {
    if (scheduleTestNotifications) Log("no test notifications on this platform");
    if (!S().list) return;
    // Each definition on its own: bad data in one must not keep the rest from the device.
    for (auto& config : S().list->notifications) {
        try {
            ScheduleOne(config);
        } catch (const std::exception& e) {
            Log("notification " + config.guid + " not scheduled: " + e.what());
        }
    }
}

// Posts directly, without looking at the schedule type, the conditions, the held-back list or the
// Scheduled flag that ScheduleOne goes by.
bool LocalNotification::TryScheduleNotification(const std::string& id) {
    NotificationConfig* config = FindConfig(id);
    if (!config || !S().loader) return false;
    try {
        Post(*config, std::nullopt);
    } catch (const std::exception& e) {
        Log("notification " + id + " not scheduled: " + e.what());
    }
    return config->Scheduled;
}

bool LocalNotification::TryScheduleNotificationNow(const std::string& id, int scheduleDelay) {
    if (NotificationConfig* config = FindConfig(id)) {
        // This changes the stored definition, not a copy, so later scheduling of the same guid
        // uses the Delay kind and this delay too.
        config->scheduling.fireTimeType = NotificationSchedule::Delay;
        config->scheduling.fireTimeDelay = scheduleDelay;
    }
    return TryScheduleNotification(id);
}

void LocalNotification::ClearScheduled(const std::string& id) {
    NotificationConfig* config = FindConfig(id);
    if (!config || !S().loader) return;
    // By the id it was posted under: a guid is a name, not a device id.
    if (config->explicitID >= 0) {
        S().loader->RemoveScheduledNotification(config->explicitID);
    } else if (!config->ScheduledId.empty()) {
        S().loader->RemoveScheduledNotification(config->ScheduledId);
    }
}

void LocalNotification::ClearDelivered() {
    if (S().list && S().loader) S().loader->RemoveAllDelivered();
}

void LocalNotification::CheckForLastNotification() {
    Log("checking for last notification");
    // Raises the guid alone, whereas the subscription made in Init forwards the whole data text,
    // so listeners to OnMessageData can receive either form.
    CheckForIntentData<std::string>("guid", [](std::string guid) { OstrelCommon::OnMessageData().Raise(guid); });
}

void LocalNotification::CreateChannels(const std::vector<NotificationChannel>& channels) {
    if (!S().loader) return;
    for (const auto& c : channels) S().loader->CreateChannel(c);
}

// Besides the debug log, the text is kept in memory, one entry after another, until Reset;
// DebugLogs returns the whole of it.
void LocalNotification::Log(const std::string& text) {
    State& s = S();
    if (!s.debugLogs.empty()) s.debugLogs += '\n';
    s.debugLogs += text;
    Debug::Log(text, LogLevel::Message, kTag);
}

// Replaces the previous list rather than adding to it, so an empty vector lifts every hold.
void LocalNotification::HoldBack(std::vector<std::string> guids) { S().heldBack = std::move(guids); }

AndroidNotification* LocalNotification::Loader() { return S().loader.get(); }
bool LocalNotification::Loaded() { return S().list.has_value(); }

const std::vector<NotificationConfig>& LocalNotification::DebugConfigs() {
    // A lasting empty list, so that a reference can be returned even before Init.
    static const std::vector<NotificationConfig> none;
    return S().list ? S().list->notifications : none;
}

const std::string& LocalNotification::DebugLogs() { return S().debugLogs; }
void LocalNotification::SetUserName(std::string name) { S().userName = std::move(name); }

// Marks the zone as chosen so that Zone() does not look up the device's own. Passing null selects
// UTC.
void LocalNotification::SetTimeZone(const date::time_zone* zone) {
    S().zone = zone;
    S().zoneChosen = true;
}

// Init is what runs these, so an action stashed after it waits for the next Init.
void LocalNotification::Stash(std::function<void()> action) { S().stashed.push_back(std::move(action)); }

void LocalNotification::Reset() {
    NotificationConfig::Log = nullptr;
    // Dropping the old State destroys its loader, which in turn unsets the device's received
    // handler. Logs, user name, held-back guids and stashed actions go with it.
    Holder() = std::make_unique<State>();
}

// ---- NotifcationScheduler ----

void NotifcationScheduler::OnPause(bool pause) {
    // Pausing is the moment when OnClose definitions are posted and when OnEvent ones completed
    // since the last pause are picked up.
    if (pause) {
        LocalNotification::TryScheduleNotifications(false);
        return;
    }
    LocalNotification::CheckForLastNotification();
    LocalNotification::ClearDelivered();
}

}  // namespace Ostrel::Notifications
