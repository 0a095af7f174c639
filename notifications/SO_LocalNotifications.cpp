/*
 * Supplies the notification definitions and channels built into the program. Packaged() parses the
 * embedded JSON for the definitions and takes the channels from the rules catalogue, so the two
 * halves come from different sources. AndroidNotifications() then derives a filtered list from the
 * definitions and keeps it for later calls.
 */
#include "notifications/SO_LocalNotifications.hpp"

#include "base/notificationrules/NotificationRules.hpp"
#include "common/storage/Debug.hpp"

namespace notifications {

namespace {

// Used with _useLocalConfig (no back end to ask); the same rules as the server's list.
constexpr std::string_view kPackaged = R"json({"notifications":[
 {"guid":"glimbo_24","explicitID":24,
  "content":{"title":"Your cards are waiting","body":"A new deal is ready to play.","color":"#2E7D32",
             "smallIcon":"brightpip_small","largeIcon":"brightpip_large","data":[{"key":"guid","value":"glimbo_24"}]},
  "scheduling":{"channelId":"reminders","fireTimeType":0,"fireTimeDelay":86400,"scheduleType":0}},
 {"guid":"glimbo_27","explicitID":27,
  "content":{"title":"Your daily bonus is waiting","body":"Pick your cards today.","color":"#F9A825",
             "smallIcon":"brightpip_small","largeIcon":"brightpip_coin","data":[{"key":"guid","value":"glimbo_27"}]},
  "scheduling":{"channelId":"rewards","fireTimeType":0,"fireTimeDelay":97200,"scheduleType":0}},
 {"guid":"glimbo_48","explicitID":48,
  "content":{"title":"Two days without a game","body":"Keep your streak: play a quick deal.","color":"#1565C0",
             "smallIcon":"brightpip_small","largeIcon":"brightpip_large","data":[{"key":"guid","value":"glimbo_48"}]},
  "scheduling":{"channelId":"reminders","fireTimeType":0,"fireTimeDelay":172800,"scheduleType":0}},
 {"guid":"first_win","explicitID":201,
  "content":{"title":"First win!","body":"Come back for another one tomorrow.","smallIcon":"brightpip_small",
             "data":[{"key":"guid","value":"first_win"}]},
  "scheduling":{"channelId":"default","fireTimeType":0,"fireTimeDelay":79200,"scheduleType":1,
                "inGameActions":{"events":["Solitaire_Complete"]}}},
 {"guid":"ios_only","explicitID":202,"ShowOnAndroid":false,
  "content":{"title":"Back to the table","body":"Your game is saved.","smallIcon":"brightpip_small"},
  "scheduling":{"channelId":"default","fireTimeType":0,"fireTimeDelay":43200,"scheduleType":0}}
]})json";

}  // namespace

// The view refers to a string literal, so it stays valid for the whole run.
std::string_view SO_LocalNotifications::PackagedText() { return kPackaged; }

SO_LocalNotifications SO_LocalNotifications::Packaged() {
  SO_LocalNotifications asset;
  // Unreadable text is logged rather than passed on to the caller: the asset then has no
  // definitions but still gets its channels.
  std::string error;
  if (auto list = Ostrel::Notifications::ScheduledNotifications::FromJson(kPackaged, &error))
    asset.Notifications = std::move(list->notifications);
  else
    Ostrel::Debug::Log("packaged notifications unreadable: " + error, Ostrel::LogLevel::Error, "LocalNotifications");
  // A channelId in the JSON has to match an id from this catalogue for the asset to be consistent;
  // nothing here checks that.
  for (const auto& c : Ostrel::Notifications::rules::Packaged().channels)
    asset.NotificationChannels.push_back({c.id, c.name, c.description, c.importance});
  return asset;
}

// The result refers to a member, so it must not outlive this object.
const Ostrel::Notifications::ScheduledNotifications& SO_LocalNotifications::AndroidNotifications() {
  // The optional tells "not built yet" from "built and empty", so a list with no Android entries
  // is not filtered again on each call. Changes made to Notifications after the first call do not
  // show up in the result.
  if (!_androidNotifications) {
    Ostrel::Notifications::ScheduledNotifications list;
    // An entry such as ios_only, which sets ShowOnAndroid to false, is left out here; the others
    // keep their relative order.
    for (const auto& n : Notifications)
      if (n.ShowOnAndroid) list.notifications.push_back(n);
    _androidNotifications = std::move(list);
  }
  return *_androidNotifications;
}

}  // namespace notifications
