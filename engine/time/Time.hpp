#pragma once
// The frame's clocks as components see them (read through World::time()).
// Game time is scaled by timeScale; real time is not (speed scales both).
// During FixedUpdate,
// deltaTime reads the fixed step.

#include <cstdint>

#include "engine/time/Duration.hpp"

namespace engine {

inline constexpr double kFixedStepSeconds = 0.02;
// A long stall (debugger, app switch) counts as at most this much game time,
// so one frame never runs hundreds of fixed steps.
inline constexpr double kMaximumDeltaSeconds = 1.0 / 3.0;
// Headless frames.
inline constexpr double kVirtualFrameSeconds = 1.0 / 60.0;

struct Time {
  // Every clock runs this much faster than the wall: game time, real-time
  // waits and unscaled tweens alike (timeScale then scales game time).
  double speed = 1.0;
  double timeScale = 1.0;
  double deltaTime = 0;          // scaled seconds of this frame
  double unscaledDeltaTime = 0;  // real seconds of this frame
  double time = 0;               // scaled seconds since the world began
  double unscaledTime = 0;       // real seconds since the world began
  double fixedDeltaTime = kFixedStepSeconds;
  double fixedTime = 0;          // scaled time of the last fixed step
  uint64_t frameCount = 0;       // frames ticked so far (the current one included)
  bool inFixedStep = false;

  double realtimeSinceStartup() const { return unscaledTime; }
};

}  // namespace engine
