/*
 * Ties each identity to one player id and refuses requests for another. Claim answers from a table
 * in memory when it can and otherwise lets storage bind the pair and decide. Only successful
 * bindings are remembered, and the mutex guards just that table.
 */
#include "server/PlayerRegistry.hpp"

#include "server/Log.hpp"
#include "server/SecretBox.hpp"

namespace server {
namespace {

// Enough for any sensible id, far below anything that could bloat the tables.
constexpr std::size_t kMaxUidLength = 128;
constexpr std::size_t kMaxRemembered = 200'000;

// One reply for both kinds of conflict, so the caller does not learn which it was; the log tells
// them apart.
AwsError NotYours() {
    return AwsError{403, "AccessDeniedException",
                    "The player id in this request belongs to another identity; a player can only be acted for "
                    "with the credentials of its own identity."};
}

}  // namespace

std::variant<std::string, AwsError> PlayerRegistry::Claim(const std::string& identityId, const std::string& uid) {
    if (uid.empty() || uid.size() > kMaxUidLength)
        return AwsError{400, "InvalidRequestContentException", "The request needs a player id (UID) of 1 to 128 characters."};
    {
        std::lock_guard lock(mutex_);
        // A remembered identity is settled without storage, both for its own player and for a
        // wrong one.
        if (auto it = uidByIdentity_.find(identityId); it != uidByIdentity_.end()) {
            if (it->second == uid) return uid;
            return NotYours();
        }
    }
    const std::string dbid = RandomUuid();
    // Runs without the lock, so a slow database does not hold up other claims. Two first claims
    // may both get here; storage decides between them.
    auto outcome = storage_.BindPlayer(identityId, uid, dbid, clock_.NowMs());
    if (!outcome) {
        log::Error("cannot tie a player to identity {}: {}", log::IdentityTag(identityId), outcome.error());
        return AwsError{500, "ServiceException", "The service could not check the player id; try again."};
    }
    switch (*outcome) {
        case BindOutcome::Bound: {
            std::lock_guard lock(mutex_);
            // The table only saves a lookup; starting it over keeps it bounded.
            if (uidByIdentity_.size() >= kMaxRemembered) uidByIdentity_.clear();
            uidByIdentity_[identityId] = uid;
            return uid;
        }
        case BindOutcome::UidTakenByOtherIdentity:
            log::Warning("identity {} tried to act for a player of another identity", log::IdentityTag(identityId));
            return NotYours();
        case BindOutcome::IdentityHasOtherUid:
            log::Warning("identity {} tried to act for a second player", log::IdentityTag(identityId));
            return NotYours();
    }
    // Reached only by an outcome the switch does not name, which is refused.
    return NotYours();
}

// Asks storage because the table in memory holds only player ids and may lack the identity.
Result<std::optional<Player>> PlayerRegistry::PlayerOf(const std::string& identityId) {
    return storage_.FindPlayerByIdentity(identityId);
}

}  // namespace server
