#pragma once
// The players' money. Every balance change is an immutable entry between two
// accounts (a player, the reward pool, pending payouts, paid out) under an
// idempotency key; a player's balance is the sum of their entries, kept in a
// balance row that changes in the same transaction. Amounts are 64-bit sats.
//
// How a feature pays a player (referral reward, daily bonus, tournament
// prize, offerwall task, ad reward):
//
//     server::Ledger ledger(storage, nowMs);
//     auto paid = ledger.Credit(uid, 50, "daily bonus",
//                               "dailybonus:" + uid + ":" + dayText);
//     if (!paid) -> storage failure (retry later with the SAME key)
//     paid->outcome: Posted (new entry), Replayed (this key paid before:
//     nothing new), UnknownPlayer.
//
// The key is the whole guarantee against paying twice: derive it from what
// makes the reward unique (the feature's name, the player, the seed or day
// or claim id), never from the time of the call or a random number, so a
// retried request or a second server instance lands on the same key. Prefix
// it with the feature's name so features never collide. The reason is a
// short text for people reading the ledger.
//
// Debit takes sats back to the reward pool (support corrections); it never
// takes a balance below zero (InsufficientFunds). Withdrawals do not go
// through here: the wallet moves them to pending payouts itself.

#include "server/Result.hpp"
#include "server/Storage.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace server {

class Ledger {
public:
    static constexpr std::size_t kMaxKeyBytes = 200;
    static constexpr std::size_t kMaxReasonBytes = 200;

    Ledger(Storage& storage, std::int64_t nowMs) : storage_(storage), nowMs_(nowMs) {}

    // Reward pool -> player.
    Result<LedgerPosting> Credit(const std::string& uid, std::int64_t sats, const std::string& reason,
                                 const std::string& idempotencyKey);
    // Player -> reward pool.
    Result<LedgerPosting> Debit(const std::string& uid, std::int64_t sats, const std::string& reason,
                                const std::string& idempotencyKey);
    // Player -> a partner's account (the guild's share of a cash-out).
    Result<LedgerPosting> ToPartner(const std::string& uid, const std::string& partnerId, std::int64_t sats,
                                    const std::string& reason, const std::string& idempotencyKey);
    // The player's balance (the cached row; 0 for a player never paid).
    Result<std::int64_t> Balance(const std::string& uid);
    // The player's balance row against the sum of their entries.
    Result<LedgerAudit> Audit(const std::string& uid);
    // Newest first; pass the last id of a page as `beforeId` for the next.
    Result<std::vector<LedgerEntry>> Entries(const std::string& uid, int limit = 50, std::int64_t beforeId = 0);

private:
    Result<LedgerPosting> Move(const std::string& uid, std::string from, std::string to, std::int64_t sats,
                               const std::string& reason, const std::string& key);

    Storage& storage_;
    std::int64_t nowMs_;
};

const char* PostingOutcomeName(PostingOutcome outcome);

}  // namespace server
