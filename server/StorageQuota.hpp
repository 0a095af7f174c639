#pragma once
// How much one identity, one client address and the server as a whole may
// store. Rate limits bound requests, not bytes: with large event batches a
// single identity could otherwise fill the disk. Each storing call reserves
// its bytes first; past a limit it is refused (429) with the limit named.
// Hourly budgets are counted in memory in fixed hour windows; an identity's
// total is read from the database once and then counted on.

#include "server/Config.hpp"
#include "server/Storage.hpp"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace server {

class StorageQuota {
public:
    StorageQuota(const StorageQuotaSettings& settings, Storage& storage) : settings_(settings), storage_(storage) {}

    // Takes `bytes` from the identity's and the address's budgets, or says
    // which limit the call would pass (nothing is taken then).
    std::optional<std::string> Reserve(const std::string& identityId, const std::string& address, std::int64_t bytes,
                                       std::int64_t nowMs);
    // Gives back a reservation whose data was not stored after all.
    void Release(const std::string& identityId, const std::string& address, std::int64_t bytes, std::int64_t nowMs);
    // Forgets idle windows and checks the database size (logs as it nears the limit).
    void Sweep(std::int64_t nowMs);

private:
    struct Window {
        std::int64_t hour = 0;
        std::int64_t bytes = 0;
    };
    struct IdentityUse {
        Window window;
        std::int64_t total = -1;  // -1: not read yet
        std::int64_t lastMs = 0;
    };
    std::optional<std::string> CheckTotalLocked(std::int64_t nowMs);

    const StorageQuotaSettings& settings_;
    Storage& storage_;
    std::mutex mutex_;
    std::unordered_map<std::string, IdentityUse> identities_;
    std::unordered_map<std::string, Window> addresses_;
    std::int64_t databaseBytes_ = -1;
    std::int64_t databaseCheckedMs_ = 0;
    bool warned_ = false;
};

}  // namespace server
