/*
 * Decides whether a caller's request may proceed by refilling its bucket for the time passed and
 * then spending one token. A new key starts with a full bucket. Allow holds the mutex throughout,
 * since SweepLocked relies on it, and sweeps before it takes a reference into the map.
 */
#include "server/RateLimiter.hpp"

#include <algorithm>
#include <cmath>

namespace server {

bool RateLimiter::Allow(const std::string& key, std::int64_t nowMs, std::int64_t* retryAfterSeconds) {
    std::lock_guard lock(mutex_);
    SweepLocked(nowMs);
    auto [it, fresh] = buckets_.try_emplace(key, Bucket{burst_, nowMs});
    Bucket& b = it->second;
    if (!fresh) {
        // A clock that steps back counts as no time passed.
        const double elapsed = std::max<std::int64_t>(0, nowMs - b.lastMs) / 1000.0;
        b.tokens = std::min(burst_, b.tokens + elapsed * perSecond_);
        b.lastMs = std::max(b.lastMs, nowMs);
    }
    if (b.tokens >= 1.0) {
        b.tokens -= 1.0;
        return true;
    }
    // With 0.25 tokens left and 0.5 regained per second, the wait is 0.75 / 0.5 = 1.5, rounded up
    // to 2 seconds.
    if (retryAfterSeconds)
        *retryAfterSeconds = perSecond_ > 0 ? static_cast<std::int64_t>(std::ceil((1.0 - b.tokens) / perSecond_)) : 60;
    return false;
}

std::size_t RateLimiter::TrackedKeys() const {
    std::lock_guard lock(mutex_);
    return buckets_.size();
}

void RateLimiter::SweepLocked(std::int64_t nowMs) {
    if (nowMs - lastSweepMs_ < 60'000) return;
    lastSweepMs_ = nowMs;
    // A bucket that has refilled completely carries no information.
    const double refillMs = perSecond_ > 0 ? burst_ / perSecond_ * 1000.0 : 3'600'000.0;
    for (auto it = buckets_.begin(); it != buckets_.end();) {
        if (nowMs - it->second.lastMs > refillMs)
            it = buckets_.erase(it);
        else
            ++it;
    }
}

}  // namespace server
