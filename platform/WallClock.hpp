#pragma once
// The device's calendar clock (UTC). Frame timing comes from the engine's
// clocks; this is only for what must name a calendar instant: request
// signatures, credential expiry and the server-time fallback.

#include <chrono>

namespace platform {

using UtcTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::milliseconds>;

class WallClock {
public:
    virtual ~WallClock() = default;
    virtual UtcTime UtcNow() const = 0;
};

class SystemWallClock final : public WallClock {
public:
    UtcTime UtcNow() const override;
};

}  // namespace platform
