#pragma once
// The scene component that gets the notification definitions (from the back
// end's notifications function, or the packaged list), hands them to the
// scheduler, forwards pause and resume, and lets the device service deliver
// what falls due while the game runs.

#include <memory>
#include <string>

#include "common/Hook.hpp"
#include "engine/core/Component.hpp"
#include "engine/core/Object.hpp"
#include "engine/core/Signal.hpp"
#include "notifications/SO_LocalNotifications.hpp"

namespace engine {
class GameObject;
}

namespace notifications {

class LocalNotificationSetup final : public engine::Component {
 public:
  struct NotificationsDebuggerConfig {
    bool showNotificationsDebugger = false;
  };

  bool _initOnStartup = true;
  bool _useLocalConfig = false;
  std::string _notificationsLambda = "Framework-Notifications";
  std::shared_ptr<SO_LocalNotifications> _scheduledNotifications;
  // The notification debug screen is left out of this build; kept so the
  // configuration switch still has something to show or hide.
  engine::WeakRef<engine::GameObject> _debugger;

  static inline bool Initialized = false;
  static Ostrel::Hook<bool>& OnPause();

  void Init();
  void FetchNotifications();
  void SetDebuggerActive(const std::string& config);

  static void ResetProcessState();

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnApplicationPause(bool paused) override;
  void OnDestroy() override;

 private:
  void Load(Ostrel::Notifications::ScheduledNotifications list);
  void PollDevice();
  engine::Connection config_;
  engine::Connection background_;
};

}  // namespace notifications
