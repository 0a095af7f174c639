/*
 * Turns each kind of payment into one transfer between two accounts. Credit, Debit and ToPartner
 * only choose the accounts; Move checks the arguments and hands the transfer to storage, which
 * decides its outcome. The read methods pass through to storage under the player's account name.
 */
#include "server/Ledger.hpp"

namespace server {

Result<LedgerPosting> Ledger::Credit(const std::string& uid, std::int64_t sats, const std::string& reason,
                                     const std::string& idempotencyKey) {
    return Move(uid, accounts::kRewardPool, accounts::Player(uid), sats, reason, idempotencyKey);
}

Result<LedgerPosting> Ledger::Debit(const std::string& uid, std::int64_t sats, const std::string& reason,
                                    const std::string& idempotencyKey) {
    return Move(uid, accounts::Player(uid), accounts::kRewardPool, sats, reason, idempotencyKey);
}

Result<LedgerPosting> Ledger::ToPartner(const std::string& uid, const std::string& partnerId, std::int64_t sats,
                                        const std::string& reason, const std::string& idempotencyKey) {
    // Checked here because Move sees only the finished account name and could not tell that the id
    // was empty.
    if (partnerId.empty()) return Result<LedgerPosting>::Fail("the partner id is empty");
    return Move(uid, accounts::Player(uid), accounts::Partner(partnerId), sats, reason, idempotencyKey);
}

Result<LedgerPosting> Ledger::Move(const std::string& uid, std::string from, std::string to, std::int64_t sats,
                                   const std::string& reason, const std::string& key) {
    using R = Result<LedgerPosting>;
    if (uid.empty()) return R::Fail("the player id is empty");
    // Direction comes from the order of the accounts alone. A negative amount would turn a debit
    // into a credit, so it is refused along with zero.
    if (sats <= 0) return R::Fail("the amount must be at least 1 sat");
    if (key.empty() || key.size() > kMaxKeyBytes)
        return R::Fail("the idempotency key must be 1 to " + std::to_string(kMaxKeyBytes) + " bytes");
    if (reason.empty() || reason.size() > kMaxReasonBytes)
        return R::Fail("the reason must be 1 to " + std::to_string(kMaxReasonBytes) + " bytes");
    LedgerTransfer t;
    t.idempotencyKey = key;
    t.fromAccount = std::move(from);
    t.toAccount = std::move(to);
    t.sats = sats;
    t.reason = reason;
    t.uid = uid;
    // The time is fixed when the Ledger is built, so all transfers of one object carry the same
    // stamp.
    t.atMs = nowMs_;
    // Bad arguments failed above; a short balance, an unknown player or a reused key comes back as
    // the posting's outcome instead.
    return storage_.PostTransfer(t);
}

Result<std::int64_t> Ledger::Balance(const std::string& uid) {
    return storage_.AccountBalance(accounts::Player(uid));
}

Result<LedgerAudit> Ledger::Audit(const std::string& uid) { return storage_.AuditAccount(accounts::Player(uid), uid); }

Result<std::vector<LedgerEntry>> Ledger::Entries(const std::string& uid, int limit, std::int64_t beforeId) {
    // The limit is held to 1 to 1000: 0 becomes 1 and 5000 becomes 1000. Storage takes beforeId
    // ahead of the limit, the reverse of this method's order.
    return storage_.PlayerEntries(uid, beforeId, limit < 1 ? 1 : limit > 1000 ? 1000 : limit);
}

const char* PostingOutcomeName(PostingOutcome outcome) {
    switch (outcome) {
        case PostingOutcome::Posted: return "posted";
        case PostingOutcome::Replayed: return "replayed";
        case PostingOutcome::InsufficientFunds: return "insufficient funds";
        case PostingOutcome::UnknownPlayer: return "unknown player";
        case PostingOutcome::KeyConflict: return "idempotency key used for a different transfer";
    }
    return "unknown";
}

}  // namespace server
