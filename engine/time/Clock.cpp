/*
 * Turns SDL's performance counter into seconds since construction, subtracting as integers before
 * converting so large counter values keep their precision.
 */
#include "engine/time/Clock.hpp"

#include <SDL.h>

namespace engine {

RealClock::RealClock()
    : start_(SDL_GetPerformanceCounter()),
      period_(1.0 / static_cast<double>(SDL_GetPerformanceFrequency())) {}

double RealClock::Now() const {
  return static_cast<double>(SDL_GetPerformanceCounter() - start_) * period_;
}

}  // namespace engine
