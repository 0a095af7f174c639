/*
 * Decides whether a call may store a given number of bytes, and keeps the counters behind that
 * answer. Reserve checks the whole database first, then the identity's total, then the hourly
 * windows of identity and address, and adds to the counters only once every check has passed.
 * Release takes a reservation back out, and Sweep drops stale entries. These three take the same
 * mutex, which guards both maps and the cached database size.
 */
#include "server/StorageQuota.hpp"

#include "server/Log.hpp"

namespace server {
namespace {

constexpr std::int64_t kHourMs = 3600 * 1000;
constexpr std::int64_t kDatabaseCheckEveryMs = 1000;

std::string Megabytes(std::int64_t bytes) {
    return fmt::format("{:.1f} MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
}

// The hour is nowMs / kHourMs, so 7,199,999 still falls in hour 1 and 7,200,000 opens hour 2 with
// nothing used.
void Roll(std::int64_t hour, std::int64_t& windowHour, std::int64_t& bytes) {
    if (windowHour != hour) {
        windowHour = hour;
        bytes = 0;
    }
}

}  // namespace

// The caller must already hold mutex_; it isn't recursive, so locking again here would be an
// error.
std::optional<std::string> StorageQuota::CheckTotalLocked(std::int64_t nowMs) {
    if (settings_.totalBytes <= 0) return std::nullopt;
    // The last condition covers a clock set back, when the age would be negative and the old size
    // would otherwise linger.
    if (databaseBytes_ < 0 || nowMs - databaseCheckedMs_ >= kDatabaseCheckEveryMs || nowMs < databaseCheckedMs_) {
        auto size = storage_.DatabaseBytes();
        // A failed read keeps the last known size; if there is none, the -1 makes the next call
        // try again.
        if (size) databaseBytes_ = *size;
        databaseCheckedMs_ = nowMs;
    }
    const auto warnAt = static_cast<std::int64_t>(static_cast<double>(settings_.totalBytes) * settings_.warnAtFraction);
    // One warning per crossing: warned_ is cleared only when the size falls below warnAt again.
    if (databaseBytes_ >= warnAt && !warned_) {
        warned_ = true;
        log::Warning("the database holds {} of its {} limit (storageQuota.totalBytes); storing calls stop at the limit",
                     Megabytes(databaseBytes_), Megabytes(settings_.totalBytes));
    } else if (databaseBytes_ < warnAt) {
        warned_ = false;
    }
    if (databaseBytes_ >= settings_.totalBytes) return "The server's storage is full; try again later.";
    return std::nullopt;
}

std::optional<std::string> StorageQuota::Reserve(const std::string& identityId, const std::string& address,
                                                 std::int64_t bytes, std::int64_t nowMs) {
    std::lock_guard lock(mutex_);
    if (auto full = CheckTotalLocked(nowMs)) return full;
    const std::int64_t hour = nowMs / kHourMs;
    IdentityUse& use = identities_[identityId];
    use.lastMs = nowMs;
    // A failed read leaves total at -1, so the next Reserve retries it.
    if (use.total < 0) {
        auto stored = storage_.EventBytes(identityId);
        if (!stored) return "The storage quota could not be checked; try again.";
        use.total = *stored;
    }
    Roll(hour, use.window.hour, use.window.bytes);
    Window& from = addresses_[address];
    Roll(hour, from.hour, from.bytes);
    // Reaching the limit exactly is allowed: with 900 used of 1000, 100 more pass and 101 don't. A
    // limit of zero or less turns the check off.
    if (settings_.identityBytesTotal > 0 && use.total + bytes > settings_.identityBytesTotal)
        return "This player has stored " + Megabytes(use.total) + " of events, the most one player may keep (" +
               Megabytes(settings_.identityBytesTotal) + ").";
    if (settings_.identityBytesPerHour > 0 && use.window.bytes + bytes > settings_.identityBytesPerHour)
        return "This player may store at most " + Megabytes(settings_.identityBytesPerHour) +
               " of events an hour; send the rest later.";
    if (settings_.addressBytesPerHour > 0 && from.bytes + bytes > settings_.addressBytesPerHour)
        return "Players at this address may store at most " + Megabytes(settings_.addressBytesPerHour) +
               " of events an hour; send the rest later.";
    use.total += bytes;
    use.window.bytes += bytes;
    from.bytes += bytes;
    return std::nullopt;
}

void StorageQuota::Release(const std::string& identityId, const std::string& address, std::int64_t bytes,
                           std::int64_t nowMs) {
    std::lock_guard lock(mutex_);
    const std::int64_t hour = nowMs / kHourMs;
    if (auto it = identities_.find(identityId); it != identities_.end()) {
        it->second.total = std::max<std::int64_t>(0, it->second.total - bytes);
        // Bytes reserved in an earlier hour belong to a window that no longer counts, so the
        // current one isn't credited.
        if (it->second.window.hour == hour)
            it->second.window.bytes = std::max<std::int64_t>(0, it->second.window.bytes - bytes);
    }
    if (auto it = addresses_.find(address); it != addresses_.end() && it->second.hour == hour)
        it->second.bytes = std::max<std::int64_t>(0, it->second.bytes - bytes);
}

void StorageQuota::Sweep(std::int64_t nowMs) {
    std::lock_guard lock(mutex_);
    const std::int64_t hour = nowMs / kHourMs;
    std::erase_if(identities_, [&](const auto& entry) { return nowMs - entry.second.lastMs > kHourMs; });
    std::erase_if(addresses_, [&](const auto& entry) { return entry.second.hour != hour; });
    // Forces a fresh measurement below, however recent the last one was.
    databaseBytes_ = -1;
    CheckTotalLocked(nowMs);
}

}  // namespace server
