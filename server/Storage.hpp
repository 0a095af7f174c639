#pragma once
// What the functions and the identity service need from a database. The
// SQLite implementation is the one that ships; a managed database behind the
// same interface would let the same handlers run on a serverless platform.
//
// Every operation that changes data is atomic: it either happens entirely or
// not at all, and it is durable when it returns.

#include "server/Result.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace server {

struct Identity {
    std::string id;      // "region:uuid"
    std::string poolId;
    std::int64_t createdMs = 0;
};

// Temporary credentials as kept: the secret sealed (the server needs it back
// to recompute signatures), the session token only as a hash.
struct StoredCredentials {
    std::string accessKeyId;
    std::string identityId;
    std::string sealedSecret;
    std::string tokenHash;  // hex SHA-256 of the session token
    std::int64_t expiresSeconds = 0;
    std::int64_t createdMs = 0;
};

struct Player {
    std::string uid;
    std::string identityId;
    std::string dbid;
    std::string displayName;
};

enum class BindOutcome { Bound, UidTakenByOtherIdentity, IdentityHasOtherUid };

struct BestTimeEntry {
    std::int64_t seconds = 0;
    std::string date;  // yyyy-mm-dd, UTC
};

// The statistics row of a player. The reply record is derived from it.
struct PlayerStats {
    std::int64_t played = 0;
    std::int64_t won = 0;
    std::int64_t currentStreak = 0;
    std::int64_t bestStreak = 0;
    std::int64_t winSecondsTotal = 0;
    std::int64_t winMovesTotal = 0;
    std::vector<BestTimeEntry> bestTimes;  // fastest first
    std::string displayName;               // kept by SetDisplayName; updates leave it alone
};

struct GameResult {
    bool won = false;
    std::int64_t moves = 0;
    std::int64_t seconds = 0;
    std::int64_t atMs = 0;
};

struct StoredEvent {
    std::string uid;
    std::string description;
    std::string location;
    std::string json;  // the event object as received
};

struct EventBatch {
    std::string identityId;
    std::string batchKey;  // empty: never deduplicated
    std::string uid;       // the caller's player
    std::int64_t receivedMs = 0;
    std::vector<StoredEvent> events;
};

class Storage {
public:
    virtual ~Storage() = default;

    virtual Status CreateIdentity(const Identity& identity) = 0;
    virtual Result<std::optional<Identity>> FindIdentity(const std::string& id) = 0;
    virtual Status StoreCredentials(const StoredCredentials& credentials) = 0;
    virtual Result<std::optional<StoredCredentials>> FindCredentials(const std::string& accessKeyId) = 0;
    // Forgets credentials that expired before `beforeSeconds`; returns how many.
    virtual Result<std::int64_t> DeleteExpiredCredentials(std::int64_t beforeSeconds) = 0;

    // Ties a player id to an identity the first time either is seen; later
    // calls confirm the same pair or report the conflict. Creates the player.
    virtual Result<BindOutcome> BindPlayer(const std::string& identityId, const std::string& uid,
                                           const std::string& newDbid, std::int64_t nowMs) = 0;
    virtual Result<std::optional<Player>> FindPlayerByIdentity(const std::string& identityId) = 0;

    virtual Result<PlayerStats> ReadStats(const std::string& uid) = 0;
    // Records one finished game and replaces the statistics row with what
    // `update` makes of the old one, in one transaction.
    virtual Result<PlayerStats> RecordGame(const std::string& uid, const GameResult& game,
                                           const std::function<PlayerStats(const PlayerStats&)>& update) = 0;
    virtual Status SetDisplayName(const std::string& uid, const std::string& name) = 0;

    // false when a batch with the same key from the same identity was stored before.
    virtual Result<bool> StoreEventBatch(const EventBatch& batch) = 0;
    virtual Result<std::int64_t> CountEvents(const std::string& identityId) = 0;

    virtual Status Backup(const std::string& targetFile) = 0;
};

}  // namespace server
