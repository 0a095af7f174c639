/*
 * Notes the real time of the last press or key, lets a decoration stop once that lies too far
 * back, and runs its resume callback on the next input.
 */
#include "engine/input/Presence.hpp"

#include "engine/core/World.hpp"
#include "engine/input/EventSystem.hpp"

namespace engine {

void PresenceGate::Arm(World& world, double restAfterSeconds, std::function<void()> resume) {
  world_ = &world;
  restAfter_ = restAfterSeconds;
  lastSeen_ = world.time().realtimeSinceStartup();
  resting_ = false;
  resume_ = std::move(resume);
  input_ = world.events().inputSeen().Connect([this] {
    lastSeen_ = world_->time().realtimeSinceStartup();
    if (!resting_) return;
    // Cleared before the callback, which may restart the decoration and call Rest again.
    resting_ = false;
    if (resume_) resume_();
  });
}

bool PresenceGate::Rest() {
  if (!world_ || restAfter_ <= 0) return false;
  if (world_->time().realtimeSinceStartup() - lastSeen_ < restAfter_) return false;
  resting_ = true;
  return true;
}

}  // namespace engine
