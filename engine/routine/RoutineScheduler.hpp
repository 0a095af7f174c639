#pragma once
// Runs the world's routines. One per World; components reach it through
// Component::StartRoutine and friends.

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "engine/routine/Routine.hpp"
#include "engine/time/Time.hpp"

namespace engine {

class RoutineScheduler {
 public:
  explicit RoutineScheduler(const Time& time) : time_(time) {}
  RoutineScheduler(const RoutineScheduler&) = delete;
  RoutineScheduler& operator=(const RoutineScheduler&) = delete;
  ~RoutineScheduler() { Clear(); }

  // Runs the routine up to its first wait. owner (may be null) is what
  // StopAll matches; the scheduler never dereferences it.
  RoutineHandle Start(Routine routine, const void* owner = nullptr);
  // Ends the routine: its frame is destroyed now, or when it next suspends
  // if it is the one running.
  void Stop(const RoutineHandle& handle);
  // Ends every routine of this owner; returns how many.
  std::size_t StopAll(const void* owner);
  // Resumes the routines whose wait is over (once per frame).
  void Update();
  // Ends everything (world teardown).
  void Clear();

  std::size_t running_count() const;
  // Seconds until a waiting routine may resume, for an app loop that sleeps
  // when idle: 0 when one waits for a frame or a condition, nullopt when
  // none waits at all (wall seconds: waits are converted with speed and timeScale).
  std::optional<double> NextWake() const;
  // The same, with the game-time waits apart: a frame moves game time by at
  // most kMaximumDeltaSeconds, so a loop must not sleep past that for them.
  struct Wakes {
    std::optional<double> real;  // real-time waits, frames and conditions
    std::optional<double> game;  // game-time waits
  };
  Wakes NextWakes() const;
  const Time& time() const { return time_; }

 private:
  void Resume(detail::RoutineTask& t);
  void Finish(detail::RoutineTask& t);
  bool Due(const detail::RoutineTask& t) const;

  const Time& time_;
  std::vector<std::shared_ptr<detail::RoutineTask>> tasks_;
};

}  // namespace engine
