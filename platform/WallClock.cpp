/*
 * Reads the system clock and truncates it to whole milliseconds.
 */
#include "platform/WallClock.hpp"

namespace platform {

UtcTime SystemWallClock::UtcNow() const {
    return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

}  // namespace platform
