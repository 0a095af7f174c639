#pragma once
// Which player id belongs to which identity. The first signed request that
// names a player id ties it to the calling identity; from then on that id is
// refused to every other identity, and the identity cannot speak for another
// player. Confirmed pairs are remembered in memory.

#include "server/AwsError.hpp"
#include "server/Clock.hpp"
#include "server/Storage.hpp"

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>

namespace server {

class PlayerRegistry {
public:
    PlayerRegistry(Storage& storage, const Clock& clock) : storage_(storage), clock_(clock) {}

    // The caller's player when `uid` may be used by `identityId`, else a 403.
    std::variant<std::string, AwsError> Claim(const std::string& identityId, const std::string& uid);
    // The player tied to an identity, if any.
    Result<std::optional<Player>> PlayerOf(const std::string& identityId);

private:
    Storage& storage_;
    const Clock& clock_;
    std::mutex mutex_;
    std::unordered_map<std::string, std::string> uidByIdentity_;
};

}  // namespace server
