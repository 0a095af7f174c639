#pragma once
// Where the engine's time comes from. The world reads one clock source; a
// window run uses the performance counter, a headless run a virtual clock
// that only the driver (or a test) moves forward.

#include <cstdint>

namespace engine {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since an arbitrary start, never decreasing.
  virtual double Now() const = 0;
};

// SDL's high-resolution performance counter.
class RealClock final : public Clock {
 public:
  RealClock();
  double Now() const override;

 private:
  uint64_t start_ = 0;
  double period_ = 0;  // seconds per count
};

// Time that moves only when told to.
class VirtualClock final : public Clock {
 public:
  double Now() const override { return now_; }
  // Negative steps are ignored so time never runs backwards.
  void Advance(double seconds) {
    if (seconds > 0) now_ += seconds;
  }

 private:
  double now_ = 0;
};

}  // namespace engine
