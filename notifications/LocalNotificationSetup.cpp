/*
 * Brings the reminder list into the local notification package and keeps the device service
 * polled. Awake prepares the defaults, the debugger object and the background work; Start then
 * calls Init if the component is set to do so. Init takes the list from the local asset or from
 * the server, and both ways end in Load. Polling runs from Update while frames are drawn and from
 * the background work as well.
 */
#include "notifications/LocalNotificationSetup.hpp"

#include <boost/json/parse.hpp>

#include "base/notificationrules/NotificationTimings.hpp"
#include "common/BasePayload.hpp"
#include "common/CurrentTime.hpp"
#include "common/Framework.hpp"
#include "common/OstrelCommon.hpp"
#include "common/storage/Debug.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"
#include "notifications/GlimboNotifications.hpp"
#include "packages/localnotifications/LocalNotification.hpp"

namespace notifications {

namespace {

constexpr const char* kTag = "LocalNotificationSetup";

// The hook is a function-local static, created on first use, so it doesn't depend on the
// initialisation order of other files.
Ostrel::Hook<bool>& PauseHook() {
  static Ostrel::Hook<bool> hook("LocalNotificationSetup.OnPause");
  return hook;
}

// Only a JSON object whose flag is a real boolean true turns the debugger on. Malformed text, a
// missing key or a value such as 1 all give false.
bool DebuggerWanted(const std::string& config) {
  boost::system::error_code ec;
  auto doc = boost::json::parse(config, ec);
  if (ec || !doc.is_object()) return false;
  const auto* flag = doc.as_object().if_contains("showNotificationsDebugger");
  return flag && flag->is_bool() && flag->as_bool();
}

}  // namespace

Ostrel::Hook<bool>& LocalNotificationSetup::OnPause() { return PauseHook(); }

// Clears state that outlives a single component; Awake registers it to run at the framework's
// teardown.
void LocalNotificationSetup::ResetProcessState() {
  Initialized = false;
  PauseHook().Clear();
  GlimboNotifications::ResetProcessState();
}

void LocalNotificationSetup::Awake() {
  if (Ostrel::Framework::Installed()) Ostrel::Framework::AtTeardown(&LocalNotificationSetup::ResetProcessState);
  if (auto* debugger = _debugger.get()) {
    debugger->SetActive(false);
    engine::WeakRef<LocalNotificationSetup> self(this);
    config_ = Ostrel::OstrelCommon::OnGameConfigSet().Subscribe([self](const std::string& config) {
      if (auto* me = self.get()) me->SetDebuggerActive(config);
    });
    // A config set before this component woke is read here, while the subscription covers later
    // ones.
    if (const auto& known = Ostrel::OstrelCommon::GetGameConfigText(); !Ostrel::IsNullOrEmpty(known))
      SetDebuggerActive(*known);
  }
  if (!_scheduledNotifications)
    _scheduledNotifications = std::make_shared<SO_LocalNotifications>(SO_LocalNotifications::Packaged());
  // A minimised desktop game runs no frames, yet its reminders must show.
  engine::WeakRef<LocalNotificationSetup> self(this);
  // The returned value is the poll interval in seconds. The weak reference covers a call made
  // after the component is gone, and OnDestroy disconnects the work.
  background_ = gameObject().world().AddBackgroundWork([self]() -> std::optional<double> {
    if (auto* me = self.get()) me->PollDevice();
    return std::chrono::duration<double>(Ostrel::Notifications::timing::kBackgroundPoll).count();
  });
}

void LocalNotificationSetup::Start() {
  if (_initOnStartup) Init();
}

void LocalNotificationSetup::OnDestroy() {
  config_.Disconnect();
  background_.Disconnect();
}

void LocalNotificationSetup::SetDebuggerActive(const std::string& config) {
  if (auto* debugger = _debugger.get()) debugger->SetActive(DebuggerWanted(config));
}

// Needs Awake to have run, since both ways reach _scheduledNotifications without a null check.
void LocalNotificationSetup::Init() {
  if (_useLocalConfig) {
    Load(_scheduledNotifications->AndroidNotifications());
    return;
  }
  FetchNotifications();
}

// The reply may come after the component is destroyed, hence the weak reference. A failed call or
// an unreadable list is logged and never reaches Load, while entries that were merely skipped
// leave the rest usable.
void LocalNotificationSetup::FetchNotifications() {
  engine::WeakRef<LocalNotificationSetup> self(this);
  Ostrel::OstrelCommon::CallServer(
      Ostrel::ServerRequestType::AWS, _notificationsLambda, Ostrel::BasePayload{},
      Ostrel::TextCallback([self](const Ostrel::Text& error, const Ostrel::Text& reply) {
        if (!Ostrel::IsNullOrEmpty(error) || !reply) {
          Ostrel::Debug::Log("Error while trying to get notifications " + error.value_or("(no reply)"),
                             Ostrel::LogLevel::Error, kTag);
          return;
        }
        std::string parseError;
        std::vector<std::string> skipped;
        auto list = Ostrel::Notifications::ScheduledNotifications::FromJson(*reply, &parseError, &skipped);
        if (!list) {
          Ostrel::Debug::Log("Error while trying to get notifications " + parseError, Ostrel::LogLevel::Error, kTag);
          return;
        }
        for (const auto& s : skipped)
          Ostrel::Debug::Log("notification left out: " + s, Ostrel::LogLevel::Warning, kTag);
        if (auto* me = self.get()) me->Load(std::move(*list));
      }));
}

void LocalNotificationSetup::Load(Ostrel::Notifications::ScheduledNotifications list) {
  // The list goes in before OnListLoaded, which applies the player's switch to it: when off, the
  // reminder ids are held back and cleared.
  Ostrel::Notifications::LocalNotification::Init(std::move(list), _scheduledNotifications->NotificationChannels);
  Initialized = true;
  GlimboNotifications::OnListLoaded();
}

void LocalNotificationSetup::Update() { PollDevice(); }

// Does nothing without an installed framework or a notification service. The time passed on is the
// current time in Unix milliseconds.
void LocalNotificationSetup::PollDevice() {
  // The device service delivers what fell due and hears the player's clicks.
  if (!Ostrel::Framework::Installed()) return;
  if (auto* device = Ostrel::Framework::Platform().notifications) {
    const auto now = Ostrel::CurrentTime::GetCurrentTime().ToUnixMilliseconds();
    device->Poll(platform::UtcTime(std::chrono::milliseconds(now)));
  }
}

void LocalNotificationSetup::OnApplicationPause(bool paused) {
  Ostrel::Notifications::NotifcationScheduler::OnPause(paused);
}

}  // namespace notifications
