#pragma once
// The server's own clock. Everything that asks "what time is it" goes
// through one of these, so tests can move time (expired credentials, old
// signatures) without waiting.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace server {

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int64_t NowMs() const = 0;
    std::int64_t NowSeconds() const { return NowMs() / 1000; }
};

class SystemClock final : public Clock {
public:
    std::int64_t NowMs() const override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    }
};

// The system clock moved by an adjustable offset.
class OffsetClock final : public Clock {
public:
    std::int64_t NowMs() const override { return base_.NowMs() + offsetMs_.load(); }
    void Advance(std::chrono::milliseconds by) { offsetMs_ += by.count(); }

private:
    SystemClock base_;
    std::atomic<std::int64_t> offsetMs_{0};
};

}  // namespace server
