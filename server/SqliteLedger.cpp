// The ledger on SQLite. Each rule is a constraint or a conditional statement
// inside the caller's transaction, so the same statements hold on a database
// that many server instances share.

#include "server/SqliteStorage.hpp"

namespace server {
namespace {

bool MayGoNegative(const std::string& account) { return account == accounts::kRewardPool; }

Result<bool> PlayerExists(sqlite::Database& db, const std::string& uid) {
    auto stmt = db.Prepare("SELECT 1 FROM players WHERE uid = ?1");
    if (!stmt) return Result<bool>::Fail(stmt.error());
    sqlite::StatementUse use(*stmt);
    use->Bind(1, uid);
    return use->Step();
}

LedgerEntry EntryFrom(sqlite::Statement& s) {
    return LedgerEntry{s.Int(0), s.Text(1), s.Text(2), s.Text(3), s.Int(4), s.Text(5), s.Text(6), s.Int(7)};
}

constexpr const char* kEntryColumns =
    "id, idempotency_key, from_account, to_account, sats, reason, uid, created_ms";

Result<std::int64_t> LedgerBalanceIn(sqlite::Database& db, const std::string& account) {
    auto stmt = db.Prepare("SELECT sats FROM ledger_balances WHERE account = ?1");
    if (!stmt) return Result<std::int64_t>::Fail(stmt.error());
    sqlite::StatementUse use(*stmt);
    use->Bind(1, account);
    auto row = use->Step();
    if (!row) return Result<std::int64_t>::Fail(row.error());
    return Result<std::int64_t>::Ok(*row ? use->Int(0) : 0);
}

Result<LedgerPosting> PostTransferIn(sqlite::Database& db, const LedgerTransfer& t) {
    using R = Result<LedgerPosting>;
    LedgerPosting out;
    const std::string playerAccount = accounts::Player(t.uid);
    auto balance = [&]() -> Status {
        auto b = LedgerBalanceIn(db, playerAccount);
        if (!b) return Fail(b.error());
        out.playerBalanceSats = *b;
        return Ok();
    };
    if (t.sats <= 0) return R::Fail("a transfer moves a positive amount");
    if (t.fromAccount == t.toAccount) return R::Fail("a transfer needs two different accounts");
    if (t.idempotencyKey.empty()) return R::Fail("a transfer needs an idempotency key");

    auto known = PlayerExists(db, t.uid);
    if (!known) return R::Fail(known.error());
    if (!*known) {
        out.outcome = PostingOutcome::UnknownPlayer;
        return R::Ok(out);
    }

    // A key seen before answers with what it did then.
    {
        static const std::string sql = std::string("SELECT ") + kEntryColumns +
                                       " FROM ledger_entries WHERE idempotency_key = ?1";
        auto stmt = db.Prepare(sql.c_str());
        if (!stmt) return R::Fail(stmt.error());
        sqlite::StatementUse use(*stmt);
        use->Bind(1, t.idempotencyKey);
        auto row = use->Step();
        if (!row) return R::Fail(row.error());
        if (*row) {
            out.entry = EntryFrom(**stmt);
            const bool same = out.entry.fromAccount == t.fromAccount && out.entry.toAccount == t.toAccount &&
                              out.entry.sats == t.sats && out.entry.uid == t.uid;
            out.outcome = same ? PostingOutcome::Replayed : PostingOutcome::KeyConflict;
            if (auto s = balance(); !s) return R::Fail(s.error());
            return R::Ok(out);
        }
    }

    // The paying side first, conditionally: no row changed means not enough.
    if (MayGoNegative(t.fromAccount)) {
        auto stmt = db.Prepare(
            "INSERT INTO ledger_balances(account, sats) VALUES(?1, -?2) "
            "ON CONFLICT(account) DO UPDATE SET sats = ledger_balances.sats - ?2");
        if (!stmt) return R::Fail(stmt.error());
        sqlite::StatementUse use(*stmt);
        use->Bind(1, t.fromAccount).Bind(2, t.sats);
        if (auto s = use->Run(); !s) return R::Fail(s.error());
    } else {
        auto stmt = db.Prepare("UPDATE ledger_balances SET sats = sats - ?2 WHERE account = ?1 AND sats >= ?2");
        if (!stmt) return R::Fail(stmt.error());
        sqlite::StatementUse use(*stmt);
        use->Bind(1, t.fromAccount).Bind(2, t.sats);
        if (auto s = use->Run(); !s) return R::Fail(s.error());
        if (db.Changes() == 0) {
            out.outcome = PostingOutcome::InsufficientFunds;
            if (auto s = balance(); !s) return R::Fail(s.error());
            return R::Ok(out);
        }
    }
    {
        auto stmt = db.Prepare(
            "INSERT INTO ledger_balances(account, sats) VALUES(?1, ?2) "
            "ON CONFLICT(account) DO UPDATE SET sats = ledger_balances.sats + ?2");
        if (!stmt) return R::Fail(stmt.error());
        sqlite::StatementUse use(*stmt);
        use->Bind(1, t.toAccount).Bind(2, t.sats);
        if (auto s = use->Run(); !s) return R::Fail(s.error());
    }
    {
        // The unique key is the backstop when two writers race past the lookup above.
        auto stmt = db.Prepare(
            "INSERT INTO ledger_entries(idempotency_key, from_account, to_account, sats, reason, uid, created_ms) "
            "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        if (!stmt) return R::Fail(stmt.error());
        sqlite::StatementUse use(*stmt);
        use->Bind(1, t.idempotencyKey).Bind(2, t.fromAccount).Bind(3, t.toAccount).Bind(4, t.sats);
        use->Bind(5, t.reason).Bind(6, t.uid).Bind(7, t.atMs);
        if (auto s = use->Run(); !s) return R::Fail(s.error());
    }
    out.outcome = PostingOutcome::Posted;
    out.entry = LedgerEntry{db.LastInsertRowId(), t.idempotencyKey, t.fromAccount, t.toAccount, t.sats,
                            t.reason, t.uid, t.atMs};
    if (auto s = balance(); !s) return R::Fail(s.error());
    return R::Ok(out);
}

}  // namespace

Result<LedgerPosting> SqliteStorage::PostTransfer(const LedgerTransfer& transfer) {
    LedgerPosting posting;
    Status s = RunWrite([&](sqlite::Database& db) -> Status {
        auto posted = PostTransferIn(db, transfer);
        if (!posted) return Fail(posted.error());
        posting = std::move(*posted);
        return Ok();
    });
    if (!s) return Result<LedgerPosting>::Fail(s.error());
    return Result<LedgerPosting>::Ok(std::move(posting));
}

Result<std::int64_t> SqliteStorage::AccountBalance(const std::string& account) {
    auto db = LeaseReader();
    return LedgerBalanceIn(*db, account);
}

Result<LedgerAudit> SqliteStorage::AuditAccount(const std::string& account, const std::string& uid) {
    using R = Result<LedgerAudit>;
    auto db = LeaseReader();
    // One read transaction, so the row and the sum describe the same moment.
    if (auto s = db->Exec("BEGIN"); !s) return R::Fail(s.error());
    auto finish = [&](R result) {
        db->Exec("COMMIT");
        return result;
    };
    LedgerAudit audit;
    auto cached = LedgerBalanceIn(*db, account);
    if (!cached) return finish(R::Fail(cached.error()));
    audit.cachedSats = *cached;
    auto stmt = db->Prepare(
        "SELECT COALESCE(SUM(CASE WHEN to_account = ?1 THEN sats WHEN from_account = ?1 THEN -sats ELSE 0 END), 0), "
        "COUNT(*) FROM ledger_entries WHERE uid = ?2 AND (to_account = ?1 OR from_account = ?1)");
    if (!stmt) return finish(R::Fail(stmt.error()));
    sqlite::StatementUse use(*stmt);
    use->Bind(1, account).Bind(2, uid);
    auto row = use->Step();
    if (!row) return finish(R::Fail(row.error()));
    audit.entriesSats = use->Int(0);
    audit.entries = use->Int(1);
    return finish(R::Ok(audit));
}

Result<std::vector<LedgerEntry>> SqliteStorage::PlayerEntries(const std::string& uid, std::int64_t beforeId,
                                                              int limit) {
    using R = Result<std::vector<LedgerEntry>>;
    auto db = LeaseReader();
    static const std::string sql = std::string("SELECT ") + kEntryColumns +
                                   " FROM ledger_entries WHERE uid = ?1 AND id < ?2 ORDER BY id DESC LIMIT ?3";
    auto stmt = db->Prepare(sql.c_str());
    if (!stmt) return R::Fail(stmt.error());
    sqlite::StatementUse use(*stmt);
    use->Bind(1, uid).Bind(2, beforeId > 0 ? beforeId : INT64_MAX).Bind(3, std::int64_t{limit});
    std::vector<LedgerEntry> out;
    while (true) {
        auto row = use->Step();
        if (!row) return R::Fail(row.error());
        if (!*row) break;
        out.push_back(EntryFrom(**stmt));
    }
    return R::Ok(std::move(out));
}

}  // namespace server
