#pragma once
// Decorations that only matter to a player who is looking (a shine, a
// wobble) rest once nobody has pressed or typed for a while, so an
// unattended screen draws nothing and the loop sleeps; the next press or key
// wakes them.
//
//   gate_.Arm(world(), 30, [self] { if (auto* c = self.get()) c->Restart(); });
//   ... in the decoration's loop:  if (gate_.Rest()) co_return;

#include <functional>

#include "engine/core/Signal.hpp"

namespace engine {

class World;

// How long a decoration goes on without a press or key.
inline constexpr double kPresenceSeconds = 30;

class PresenceGate {
 public:
  // Counts from now. restAfterSeconds <= 0 never rests. `resume` runs at the
  // first press or key after Rest() said to rest.
  void Arm(World& world, double restAfterSeconds, std::function<void()> resume);
  void Disarm() { input_.Disconnect(); }

  // Whether the decoration should stop now; it then counts as resting.
  bool Rest();
  bool resting() const { return resting_; }

 private:
  World* world_ = nullptr;
  double restAfter_ = 0;
  double lastSeen_ = 0;  // real time of the last press or key, or of arming
  bool resting_ = false;
  std::function<void()> resume_;
  Connection input_;
};

}  // namespace engine
