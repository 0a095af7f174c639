#pragma once
// A length of time as the timings headers write it (a std::chrono duration,
// `300ms`) or in seconds: what tweens and waits take, so no caller converts.

#include <chrono>

namespace engine {

class Duration {
 public:
  constexpr Duration(double seconds) : seconds_(seconds) {}  // NOLINT: seconds convert implicitly
  template <class Rep, class Period>
  constexpr Duration(std::chrono::duration<Rep, Period> d)  // NOLINT: chrono durations too
      : seconds_(std::chrono::duration<double>(d).count()) {}

  constexpr double seconds() const { return seconds_; }
  constexpr Duration operator*(double k) const { return seconds_ * k; }
  constexpr Duration operator/(double k) const { return seconds_ / k; }

 private:
  double seconds_;
};

}  // namespace engine
