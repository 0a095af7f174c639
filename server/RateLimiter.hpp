#pragma once
// Token buckets keyed by caller (an identity, or a client address): each key
// may spend `burst` requests at once and regains `perSecond` every second.
// Idle keys are dropped so the table does not grow with every caller ever seen.

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace server {

class RateLimiter {
public:
    RateLimiter(double perSecond, double burst) : perSecond_(perSecond), burst_(burst) {}

    // true: the request may proceed. On false, `retryAfterSeconds` says when one token is back.
    bool Allow(const std::string& key, std::int64_t nowMs, std::int64_t* retryAfterSeconds = nullptr);
    std::size_t TrackedKeys() const;

private:
    struct Bucket {
        double tokens;
        std::int64_t lastMs;
    };
    void SweepLocked(std::int64_t nowMs);

    double perSecond_;
    double burst_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
    std::int64_t lastSweepMs_ = 0;
};

}  // namespace server
