#pragma once
// Posts the reminder set once, as soon as the definitions are loaded.

#include "engine/core/Component.hpp"
#include "engine/routine/Routine.hpp"

namespace notifications {

class NotificationScheduler final : public engine::Component {
 protected:
  void Start() override;

 private:
  engine::Routine WaitForDefinitions();
};

}  // namespace notifications
