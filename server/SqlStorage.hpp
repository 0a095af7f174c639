#pragma once
// The storage's statements, written once for every database it runs on: each
// operation is a job on an sql::Connection that the engine below runs as one
// transaction (SqliteStorage: one writer grouping jobs into savepoints;
// PgStorage: a pool of connections, each job a serializable transaction).
//
// A write job may run more than once: PostgreSQL retries a transaction that
// lost a serialization conflict. A job therefore sets every output it gives
// on each run and keeps no state between runs.

#include "server/Sql.hpp"
#include "server/Storage.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace server {

class RequestOnce;

class SqlStorage : public Storage {
public:
    // Waits for the writes under way; later ones fail.
    virtual void Close() = 0;

    Status CreateIdentity(const Identity& identity) override;
    Result<std::optional<Identity>> FindIdentity(const std::string& id) override;
    Status StoreCredentials(const StoredCredentials& credentials) override;
    Result<std::optional<StoredCredentials>> FindCredentials(const std::string& accessKeyId) override;
    Result<std::int64_t> DeleteExpiredCredentials(std::int64_t beforeSeconds) override;

    Result<BindOutcome> BindPlayer(const std::string& identityId, const std::string& uid, const std::string& newDbid,
                                   std::int64_t nowMs) override;
    Result<std::optional<Player>> FindPlayerByIdentity(const std::string& identityId) override;

    Result<PlayerStats> ReadStats(const std::string& uid) override;
    Result<PlayerStats> RecordGame(const std::string& uid, const GameResult& game,
                                   const std::function<PlayerStats(const PlayerStats&)>& update) override;
    Status SetDisplayName(const std::string& uid, const std::string& name) override;

    Result<bool> StoreEventBatch(const EventBatch& batch) override;
    Result<std::int64_t> CountEvents(const std::string& identityId) override;
    Result<std::int64_t> EventBytes(const std::string& identityId) override;
    Result<std::int64_t> DeleteRequestIdsBefore(std::int64_t beforeMs) override;
    Result<std::optional<std::string>> FindRequestReply(const RequestKey& key) override;
    Status StoreRequestReply(const RequestKey& key, const std::string& reply) override;

    Result<LedgerPosting> PostTransfer(const LedgerTransfer& transfer) override;
    Result<std::int64_t> AccountBalance(const std::string& account) override;
    Result<LedgerAudit> AuditAccount(const std::string& account, const std::string& uid) override;
    Result<std::vector<LedgerEntry>> PlayerEntries(const std::string& uid, std::int64_t beforeId, int limit) override;

    Result<CreateGroupOutcome> CreateGroup(const GroupRecord& group, std::int64_t maxGroupsPerPlayer) override;
    Result<JoinGroupResult> JoinGroup(const std::string& inviteCode, const std::string& uid, std::int64_t nowMs,
                                      std::int64_t maxMembers, std::int64_t maxGroupsPerPlayer) override;
    Result<bool> LeaveGroup(const std::string& guid, const std::string& uid) override;
    Result<bool> DeleteGroup(const std::string& guid, const std::string& ownerUid) override;
    Result<std::vector<GroupRecord>> GroupsOf(const std::string& uid) override;
    Result<std::optional<GroupRecord>> GroupOfMember(const std::string& guid, const std::string& uid) override;
    Result<std::vector<GroupMemberRow>> GroupMembers(const std::string& guid) override;
    Result<IssuedSeed> TournamentSeed(const std::string& uid, std::int64_t newSeed, std::int64_t nowMs) override;
    Result<std::optional<IssuedSeed>> FindTournamentSeed(const std::string& uid) override;
    Result<std::vector<TournamentStanding>> TournamentStandings(const std::string& uid) override;
    Result<TournamentGameResult> RecordTournamentGame(const TournamentGame& game) override;
    Status SetTournamentUser(const std::string& uid, const std::string& name, const std::string& email,
                             std::int64_t nowMs) override;
    Result<bool> HasTournamentUser(const std::string& uid) override;
    Result<std::vector<TournamentInstanceKey>> UnsettledTournaments(std::int64_t endedBeforeMs) override;
    Result<std::vector<TournamentPrizeRow>> SettleTournament(const TournamentInstanceKey& instance,
                                                             const std::vector<std::int64_t>& prizesSats,
                                                             std::int64_t nowMs) override;
    Status MarkTournamentPrizePaid(const TournamentInstanceKey& instance, int rank, std::int64_t nowMs) override;
    Result<WalletView> ReadWallet(const std::string& uid, std::int64_t nowMs) override;
    Result<WinClaimResult> ClaimWin(const WinClaim& claim) override;
    Result<PayoutOpening> OpenPayout(const PayoutRequest& request) override;
    Result<PayoutSettlement> SettlePayout(std::int64_t payoutId, PayoutStatus status, const std::string& providerRef,
                                          const std::string& detail, std::int64_t nowMs) override;
    Status NotePayout(std::int64_t payoutId, const std::string& providerRef, const std::string& detail,
                      std::int64_t nowMs) override;
    Result<std::vector<PayoutRecord>> PendingPayouts(std::int64_t createdBeforeMs, int limit) override;
    Result<RevenueRecord> RecordAdRevenue(const std::string& uid, std::int64_t nowMs, std::int64_t day,
                                          std::int64_t micros, std::int64_t minIntervalMs) override;

    Result<DailyBonusRow> ReadDailyBonus(const std::string& uid) override;
    Result<DailyBonusRow> GenerateDailyBonus(const std::string& uid, const DailyBonusRow& fresh,
                                             std::int64_t nowMs) override;
    Result<bool> ClaimDailyBonus(const std::string& uid, std::int64_t generatedMs, std::int64_t nextRewardMs) override;

    Result<std::string> ReferralCodeOf(const std::string& uid, const std::string& deviceId,
                                       const std::function<std::string()>& newCode, std::int64_t nowMs) override;
    Result<RedeemResult> RedeemReferral(const std::string& redeemerUid, const std::string& code,
                                        const std::string& deviceId, std::int64_t nowMs, std::int64_t dayStartMs,
                                        std::int64_t dailyCap) override;
    Result<std::vector<std::string>> UnclaimedReferrals(const std::string& inviterUid) override;
    Status MarkReferralsClaimed(const std::string& inviterUid, const std::vector<std::string>& redeemers) override;

    Result<JackpotResult> ClaimJackpot(const std::string& uid, std::int64_t windowStartMs,
                                       const JackpotClaim& fresh) override;
    Result<std::vector<JackpotWin>> RecentJackpots(const std::string& uid, std::int64_t limit) override;

    Status CreateAdImpression(const AdImpression& impression) override;
    Result<AdStepResult> TakeAdStep(const std::string& id, const std::string& uid, AdStep step,
                                    std::int64_t nowMs) override;
    Result<AdCompletionTies> UseAdCompletions(const AdCompletionUse& use) override;
    Result<std::int64_t> CountAdRevenue(const std::string& uid, const std::string& format,
                                        std::int64_t sinceMs) override;
    Result<PostbackRecord> RecordOfferPostback(const OfferPostback& postback, std::int64_t dailyCapSats) override;
    Result<std::vector<OfferPostback>> FindOfferPostbacks(const std::vector<std::string>& transactionIds) override;
    Result<std::int64_t> DeleteAdImpressionsBefore(std::int64_t requestedBeforeMs) override;
    Result<std::int64_t> CountGames(const std::string& uid, std::int64_t sinceMs, bool wonOnly) override;
    Result<bool> StoreAnalyticsBatch(const EventBatch& batch) override;
    Result<std::int64_t> StoreCrashReport(const CrashReport& report) override;
    Result<std::vector<CrashSignatureRow>> CrashSignatures(int limit) override;
    Result<bool> QueuePushMessage(const QueuedPushMessage& message) override;
    Result<std::vector<QueuedPushMessage>> PendingPushMessages(const std::string& uid, int limit) override;
    Result<std::int64_t> ConfirmPushMessages(const std::string& uid, const std::vector<std::string>& guids,
                                             std::int64_t nowMs) override;
    Result<bool> StoreReview(const ReviewRecord& review) override;

    Status CreateWalletSession(const WalletSession& session) override;
    Result<std::optional<WalletSession>> FindWalletSession(const std::string& id) override;
    Result<bool> ChallengeWalletSession(const std::string& id, const WalletChallenge& challenge,
                                        std::int64_t nowMs) override;
    Result<bool> ConnectWalletSession(const std::string& id, const std::string& nonce, std::int64_t nowMs) override;
    Status RefuseWalletSession(const std::string& id, const std::string& detail, std::int64_t nowMs) override;
    Result<std::string> BoundWalletAddress(const std::string& uid) override;
    Status UnbindWalletAddress(const std::string& uid) override;
    Result<std::int64_t> DeleteWalletSessionsBefore(std::int64_t beforeMs) override;

protected:
    using WriteJob = std::function<Status(sql::Connection&)>;

    // A read connection borrowed from the engine for one operation.
    class ReadLease {
    public:
        ReadLease(SqlStorage& owner, sql::Connection* db) : owner_(owner), db_(db) {}
        ReadLease(ReadLease&& other) noexcept : owner_(other.owner_), db_(other.db_) { other.db_ = nullptr; }
        ~ReadLease() {
            if (db_) owner_.ReturnReader(db_);
        }
        sql::Connection& operator*() const { return *db_; }
        sql::Connection* operator->() const { return db_; }

    private:
        SqlStorage& owner_;
        sql::Connection* db_;
    };

    // Writes that change a balance of the house's payouts, where every
    // player's withdrawals meet. On a shared database they run one at a time:
    // under serializable isolation two at once always undo one of them, and a
    // steady stream of short ones can starve a long one for good.
    enum class WriteKind { Any, HousePayouts };

    // Runs `job` in one transaction, durable when this returns.
    virtual Status RunQueued(WriteKind kind, WriteJob job) = 0;
    Status RunQueued(WriteJob job) { return RunQueued(WriteKind::Any, std::move(job)); }
    virtual sql::Dialect dialect() const = 0;
    virtual sql::Connection* BorrowReader() = 0;
    virtual void ReturnReader(sql::Connection* db) = 0;

    ReadLease LeaseReader() { return ReadLease(*this, BorrowReader()); }
    // RunQueued under the RequestOnce open on this thread.
    Status RunWrite(WriteJob job) { return RunWrite(WriteKind::Any, std::move(job)); }
    Status RunWrite(WriteKind kind, WriteJob job);
    // One number a query with the identity as ?1 gives.
    Result<std::int64_t> IdentityNumber(const char* sql, const std::string& identityId);
    static WriteJob ClaimingRequest(WriteJob job, RequestOnce& once, bool& repeated);
    // Records a keyed batch with `insert` (a literal: statements are cached by
    // address), which takes identity, key, uid, time and count and does nothing
    // on a known key; `fresh` false then. Unkeyed batches are always fresh.
    static Status ClaimBatchKey(sql::Connection& db, const char* insert, const EventBatch& batch, bool& fresh);
    // One write whose body also produces the answer.
    template <typename T> Result<T> WriteFor(const std::function<Result<T>(sql::Connection&)>& body) {
        return WriteFor<T>(WriteKind::Any, body);
    }
    template <typename T> Result<T> WriteFor(WriteKind kind, const std::function<Result<T>(sql::Connection&)>& body) {
        std::optional<T> out;
        Status s = RunWrite(kind, [&](sql::Connection& db) -> Status {
            out.reset();
            auto produced = body(db);
            if (!produced) return Fail(produced.error());
            out = std::move(*produced);
            return Ok();
        });
        if (!s) return Result<T>::Fail(s.error());
        return Result<T>::Ok(std::move(*out));
    }
};

}  // namespace server
