// The ledger on SQLite. Each rule is a constraint or a conditional statement
// inside the caller's transaction, so the same statements hold on a database
// that many server instances share.

#include "server/Ledger.hpp"
#include "server/SqlStorage.hpp"

namespace server {
namespace {

// Moves sats between named accounts and builds paid wins, withdrawals and their settlement on top.
// PostTransferIn makes each movement: it checks the input, looks up the idempotency key, debits,
// credits and then writes the entry. ClaimWin, OpenPayout and SettlePayout call it inside their
// own write, so wallet counters and ledger change together. Balances are kept in ledger_balances
// beside the entries, except the reward pool's, which is summed from the entries when asked for.
// Expected refusals come back as an outcome in an Ok result; bad arguments, database errors and
// half-done work come back as Fail.
bool IsRewardPool(const std::string& account) { return account == accounts::kRewardPool; }

// Passes on the result of Step(): true when a row was found, false when there was none, Fail on a
// database error. Callers have to test both levels.
Result<bool> PlayerExists(sql::Connection& db, const std::string& uid) {
    auto stmt = db.Prepare("SELECT 1 FROM players WHERE uid = ?1");
    if (!stmt) return Result<bool>::Fail(stmt.error());
    sql::StatementUse use(*stmt);
    use->Bind(1, uid);
    return use->Step();
}

// Reads by position, so the order here has to match kEntryColumns.
LedgerEntry EntryFrom(sql::Statement& s) {
    return LedgerEntry{s.Int(0), s.Text(1), s.Text(2), s.Text(3), s.Int(4), s.Text(5), s.Text(6), s.Int(7)};
}

// Shared by each query whose rows go to EntryFrom. A column added or moved here needs the same
// change there.
constexpr const char* kEntryColumns =
    "id, idempotency_key, from_account, to_account, sats, reason, uid, created_ms";

// An account without a row has balance 0, so a player who never received anything needs no special
// case. The reward pool has no row either and would read as 0 here; AccountBalance handles it
// separately.
Result<std::int64_t> LedgerBalanceIn(sql::Connection& db, const std::string& account) {
    auto stmt = db.Prepare("SELECT sats FROM ledger_balances WHERE account = ?1");
    if (!stmt) return Result<std::int64_t>::Fail(stmt.error());
    sql::StatementUse use(*stmt);
    use->Bind(1, account);
    auto row = use->Step();
    if (!row) return Result<std::int64_t>::Fail(row.error());
    return Result<std::int64_t>::Ok(*row ? use->Int(0) : 0);
}

// Opens no transaction of its own. It changes two balances and then adds the entry, so a caller
// has to run it inside a write and must not commit after a Fail, or the balances would no longer
// match the entries. UnknownPlayer, InsufficientFunds, Replayed and KeyConflict are Ok results
// that moved nothing.
Result<LedgerPosting> PostTransferIn(sql::Connection& db, const LedgerTransfer& t) {
    using R = Result<LedgerPosting>;
    LedgerPosting out;
    const std::string playerAccount = accounts::Player(t.uid);
    // Reads the balance of the player t.uid, whichever side of the transfer that player is on. It
    // runs just before each return past the key lookup, so the value reported includes the
    // transfer when one was posted.
    auto balance = [&]() -> Status {
        auto b = LedgerBalanceIn(db, playerAccount);
        if (!b) return Fail(b.error());
        out.playerBalanceSats = *b;
        return Ok();
    };
    // A negative amount would turn the debit around: with -5 the condition sats >= -5 holds and
    // sats - (-5) adds 5 to the payer.
    if (t.sats <= 0) return R::Fail("a transfer moves a positive amount");
    if (t.fromAccount == t.toAccount) return R::Fail("a transfer needs two different accounts");
    // All transfers with an empty key would share it, so the second one would be taken for a
    // repeat of the first.
    if (t.idempotencyKey.empty()) return R::Fail("a transfer needs an idempotency key");

    auto known = PlayerExists(db, t.uid);
    if (!known) return R::Fail(known.error());
    if (!*known) {
        // Here playerBalanceSats keeps its initial value, since there is no player whose balance
        // could be read.
        out.outcome = PostingOutcome::UnknownPlayer;
        return R::Ok(out);
    }

    // A key seen before answers with what it did then.
    {
        // Built once, on the first call, and kept for the life of the process.
        static const std::string sql = std::string("SELECT ") + kEntryColumns +
                                       " FROM ledger_entries WHERE idempotency_key = ?1";
        auto stmt = db.Prepare(sql.c_str());
        if (!stmt) return R::Fail(stmt.error());
        sql::StatementUse use(*stmt);
        use->Bind(1, t.idempotencyKey);
        auto row = use->Step();
        if (!row) return R::Fail(row.error());
        if (*row) {
            out.entry = EntryFrom(**stmt);
            // The reason and the time are not compared, so a retry at a later moment still counts
            // as the same transfer. If key k moved 50 sats, k with 50 again gives Replayed, and k
            // with 60 gives KeyConflict. In both cases out.entry is the stored entry, not the one
            // asked for.
            const bool same = out.entry.fromAccount == t.fromAccount && out.entry.toAccount == t.toAccount &&
                              out.entry.sats == t.sats && out.entry.uid == t.uid;
            out.outcome = same ? PostingOutcome::Replayed : PostingOutcome::KeyConflict;
            if (auto s = balance(); !s) return R::Fail(s.error());
            return R::Ok(out);
        }
    }

    // The paying side first, conditionally: no row changed means not enough.
    // The reward pool keeps no balance row: it is the issuer, no rule reads
    // its balance, and one row that every paid win of every player updates
    // would make all of them wait for each other (across instances, too).
    if (!IsRewardPool(t.fromAccount)) {
        auto stmt = db.Prepare("UPDATE ledger_balances SET sats = sats - ?2 WHERE account = ?1 AND sats >= ?2");
        if (!stmt) return R::Fail(stmt.error());
        sql::StatementUse use(*stmt);
        // Test and debit are one statement, so no other writer can get between them. From a
        // balance of 100, a transfer of 70 leaves 30, and a second one of 70 finds 30 < 70 and
        // changes nothing. An account without a row matches nothing either and counts as having
        // too little.
        use->Bind(1, t.fromAccount).Bind(2, t.sats);
        if (auto s = use->Run(); !s) return R::Fail(s.error());
        if (db.Changes() == 0) {
            out.outcome = PostingOutcome::InsufficientFunds;
            if (auto s = balance(); !s) return R::Fail(s.error());
            return R::Ok(out);
        }
    }
    if (!IsRewardPool(t.toAccount)) {
        auto stmt = db.Prepare(
            "INSERT INTO ledger_balances(account, sats) VALUES(?1, ?2) "
            "ON CONFLICT(account) DO UPDATE SET sats = ledger_balances.sats + ?2");
        if (!stmt) return R::Fail(stmt.error());
        sql::StatementUse use(*stmt);
        // Creates the balance row with the first credit and adds to it afterwards, so accounts
        // need no setup.
        use->Bind(1, t.toAccount).Bind(2, t.sats);
        if (auto s = use->Run(); !s) return R::Fail(s.error());
    }
    {
        // The unique key is the backstop when two writers race past the lookup above.
        auto stmt = db.Prepare(
            "INSERT INTO ledger_entries(idempotency_key, from_account, to_account, sats, reason, uid, created_ms) "
            "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        if (!stmt) return R::Fail(stmt.error());
        sql::StatementUse use(*stmt);
        use->Bind(1, t.idempotencyKey).Bind(2, t.fromAccount).Bind(3, t.toAccount).Bind(4, t.sats);
        use->Bind(5, t.reason).Bind(6, t.uid).Bind(7, t.atMs);
        // By now the balances have changed. A key that turns out to be taken fails here, and that
        // error has to reach the caller so that the balance changes are not kept.
        if (auto s = use->Run(); !s) return R::Fail(s.error());
    }
    out.outcome = PostingOutcome::Posted;
    // The row id has to be taken before anything else is inserted on this connection. The other
    // fields come from the request, which saves reading the row back.
    out.entry = LedgerEntry{db.LastInsertRowId(), t.idempotencyKey, t.fromAccount, t.toAccount, t.sats,
                            t.reason, t.uid, t.atMs};
    if (auto s = balance(); !s) return R::Fail(s.error());
    return R::Ok(out);
}

// These words are stored in payouts.status, and the queries below spell out 'pending' themselves.
// A change here has to be made in StatusFrom and in those queries too.
const char* StatusText(PayoutStatus s) {
    switch (s) {
        case PayoutStatus::Pending: return "pending";
        case PayoutStatus::Paid: return "paid";
        case PayoutStatus::Failed: return "failed";
    }
    return "pending";
}

// The reverse of StatusText. Text it doesn't know reads as Pending.
PayoutStatus StatusFrom(const std::string& text) {
    return text == "paid" ? PayoutStatus::Paid : text == "failed" ? PayoutStatus::Failed : PayoutStatus::Pending;
}

// Reads twelve columns by position, in the order PAYOUT_SELECT names them; the status at index 7
// is turned from text into the enum.
PayoutRecord PayoutFrom(sql::Statement& s) {
    return PayoutRecord{s.Int(0),  s.Text(1), s.Text(2),  s.Text(3),  s.Int(4),  s.Text(5),
                        s.Text(6), StatusFrom(s.Text(7)), s.Text(8), s.Text(9), s.Int(10), s.Int(11)};
}

// The first payout matching `where` (one bound text or number at ?1).
template <typename Key>
Result<std::optional<PayoutRecord>> FindPayout(sql::Connection& db, const char* sql, const Key& key) {
    // No match is an Ok result holding an empty optional, so callers test the result first and the
    // optional after it.
    return sql::QueryOne(
        db, sql, [&](sql::Statement& st) { st.Bind(1, key); }, PayoutFrom);
}

// The pieces are joined as adjacent string literals, so `where` has to be a literal too, and
// values can enter only as bound parameters. It may go on past the condition, as PendingPayouts
// does with ORDER BY and LIMIT.
#define PAYOUT_SELECT(where) \
    "SELECT id, uid, request_key, provider_key, sats, destination, provider, status, provider_ref, detail, " \
    "created_ms, updated_ms FROM payouts WHERE " where

// Gives the player a wallet row if there is none and leaves an existing one as it is, so it can
// run before each wallet operation. It comes first because the UPDATE statements on wallets would
// silently change no row without it.
Status EnsureWallet(sql::Connection& db, const std::string& uid) {
    auto known = PlayerExists(db, uid);
    if (!known) return Fail(known.error());
    if (!*known) return Fail("unknown player");
    return sql::Run(db, "INSERT INTO wallets(uid) VALUES(?1) ON CONFLICT(uid) DO NOTHING",
                    [&](sql::Statement& s) { s.Bind(1, uid); });
}

// Moves the server time on (strictly, even when the clock stands still or
// steps back) and reads the wallet in the same transaction.
Result<WalletView> TouchWallet(sql::Connection& db, const std::string& uid, std::int64_t nowMs) {
    using R = Result<WalletView>;
    // With a stored time of 1000, a call at 1005 gives 1005, a second call at 1005 gives 1006, and
    // a call at 990 gives 1007. Two views of one wallet thus never carry the same time, and the
    // later one has the higher. A missing wallet changes no row here and is caught by the read
    // below.
    if (auto s = sql::Run(db,
                          "UPDATE wallets SET server_time_ms = CASE WHEN server_time_ms >= ?2 THEN server_time_ms + 1 "
                          "ELSE ?2 END WHERE uid = ?1",
                          [&](sql::Statement& st) { st.Bind(1, uid).Bind(2, nowMs); });
        !s)
        return R::Fail(s.error());
    WalletView view;
    {
        // The indexes below follow the order of this column list.
        auto stmt = db.Prepare(
            "SELECT next_win_ms, win_day, win_sats, withdraw_day, withdrawn_sats, revenue_day, revenue_micros, "
            "revenue_at_ms, server_time_ms FROM wallets WHERE uid = ?1");
        if (!stmt) return R::Fail(stmt.error());
        sql::StatementUse use(*stmt);
        use->Bind(1, uid);
        auto row = use->Step();
        if (!row) return R::Fail(row.error());
        if (!*row) return R::Fail("unknown player");
        view.nextWinMs = use->Int(0);
        view.winDay = use->Int(1);
        view.winSats = use->Int(2);
        view.withdrawDay = use->Int(3);
        view.withdrawnSats = use->Int(4);
        view.revenueDay = use->Int(5);
        view.revenueMicros = use->Int(6);
        view.revenueAtMs = use->Int(7);
        view.serverTimeMs = use->Int(8);
    }
    // The balance comes from the ledger and not from the wallets row, so there is no second copy
    // to keep in step.
    auto balance = LedgerBalanceIn(db, accounts::Player(uid));
    if (!balance) return R::Fail(balance.error());
    view.balanceSats = *balance;
    // No ORDER BY is needed, since a player has at most one pending payout.
    auto pending = FindPayout(db, PAYOUT_SELECT("uid = ?1 AND status = 'pending'"), uid);
    if (!pending) return R::Fail(pending.error());
    view.pending = std::move(*pending);
    return R::Ok(std::move(view));
}

// Tells only that an entry with this key exists, not whether its accounts or amount match.
// PostTransferIn makes that comparison.
Result<bool> KeyUsed(sql::Connection& db, const std::string& key) {
    auto stmt = db.Prepare("SELECT 1 FROM ledger_entries WHERE idempotency_key = ?1");
    if (!stmt) return Result<bool>::Fail(stmt.error());
    sql::StatementUse use(*stmt);
    use->Bind(1, key);
    return use->Step();
}

}  // namespace

// Runs PostTransferIn as a write of its own. A refusal such as InsufficientFunds also arrives here
// as Ok, so callers have to look at posting.outcome.
Result<LedgerPosting> SqlStorage::PostTransfer(const LedgerTransfer& transfer) {
    LedgerPosting posting;
    Status s = RunWrite([&](sql::Connection& db) -> Status {
        auto posted = PostTransferIn(db, transfer);
        if (!posted) return Fail(posted.error());
        posting = std::move(*posted);
        return Ok();
    });
    if (!s) return Result<LedgerPosting>::Fail(s.error());
    return Result<LedgerPosting>::Ok(std::move(posting));
}

Result<std::int64_t> SqlStorage::AccountBalance(const std::string& account) {
    auto db = LeaseReader();
    // Other accounts read their kept row; the reward pool has none and is summed over its entries.
    // After paying out 50 and 30 it stands at -80, so a negative value is normal for it.
    if (!IsRewardPool(account)) return LedgerBalanceIn(*db, account);
    auto stmt = db->Prepare(
        "SELECT COALESCE(SUM(CASE WHEN to_account = ?1 THEN sats ELSE -sats END), 0) FROM ledger_entries "
        "WHERE to_account = ?1 OR from_account = ?1");
    if (!stmt) return Result<std::int64_t>::Fail(stmt.error());
    sql::StatementUse use(*stmt);
    // PostTransferIn refuses equal accounts, so an entry that isn't to this account is from it,
    // and the CASE needs no third branch.
    use->Bind(1, account);
    auto row = use->Step();
    if (!row) return Result<std::int64_t>::Fail(row.error());
    // Whether there is a row needs no check: an aggregate without GROUP BY yields exactly one, and
    // COALESCE turns the NULL sum of no entries into 0.
    return Result<std::int64_t>::Ok(use->Int(0));
}

// Returns the kept balance and the sum of the entries side by side and leaves the comparison to
// the caller. The sum covers only entries that carry this uid, so the two can be expected to agree
// for a player's own account, but not for an account that several players share, such as the one
// for pending payouts.
Result<LedgerAudit> SqlStorage::AuditAccount(const std::string& account, const std::string& uid) {
    using R = Result<LedgerAudit>;
    auto db = LeaseReader();
    // One read transaction, so the row and the sum describe the same moment.
    if (auto s = db->Exec("BEGIN"); !s) return R::Fail(s.error());
    // Each return after BEGIN has to go through here, or the leased connection would go back with
    // its transaction still open.
    auto finish = [&](R result) {
        db->Exec("COMMIT");
        return result;
    };
    LedgerAudit audit;
    // A plain BEGIN in SQLite is deferred, so it is this first SELECT that fixes the moment. The
    // sum below then can't see a transfer committed in between.
    auto cached = LedgerBalanceIn(*db, account);
    if (!cached) return finish(R::Fail(cached.error()));
    audit.cachedSats = *cached;
    auto stmt = db->Prepare(
        "SELECT COALESCE(SUM(CASE WHEN to_account = ?1 THEN sats WHEN from_account = ?1 THEN -sats ELSE 0 END), 0), "
        "COUNT(*) FROM ledger_entries WHERE uid = ?2 AND (to_account = ?1 OR from_account = ?1)");
    if (!stmt) return finish(R::Fail(stmt.error()));
    sql::StatementUse use(*stmt);
    use->Bind(1, account).Bind(2, uid);
    auto row = use->Step();
    if (!row) return finish(R::Fail(row.error()));
    audit.entriesSats = use->Int(0);
    audit.entries = use->Int(1);
    return finish(R::Ok(audit));
}

// Pages from the newest entry back by id, so entries added meanwhile don't shift the pages. With
// ids 9, 8 and 7 and a limit of 2, the first call gives 9 and 8; passing 8 as beforeId then gives
// 7.
Result<std::vector<LedgerEntry>> SqlStorage::PlayerEntries(const std::string& uid, std::int64_t beforeId, int limit) {
    using R = Result<std::vector<LedgerEntry>>;
    auto db = LeaseReader();
    static const std::string sql = std::string("SELECT ") + kEntryColumns +
                                   " FROM ledger_entries WHERE uid = ?1 AND id < ?2 ORDER BY id DESC LIMIT ?3";
    auto stmt = db->Prepare(sql.c_str());
    if (!stmt) return R::Fail(stmt.error());
    sql::StatementUse use(*stmt);
    // Zero or less means start at the newest entry: the bound becomes the largest 64-bit value.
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

namespace server {

// Needs a write although it only reports: it may create the wallet row, and TouchWallet moves the
// server time on.
Result<WalletView> SqlStorage::ReadWallet(const std::string& uid, std::int64_t nowMs) {
    return WriteFor<WalletView>([&](sql::Connection& db) -> Result<WalletView> {
        if (auto s = EnsureWallet(db, uid); !s) return Result<WalletView>::Fail(s.error());
        return TouchWallet(db, uid, nowMs);
    });
}

// Pays a win in two steps within one write: the wallet update checks and uses up the win, then the
// ledger moves the sats from the reward pool. A claim that is refused or repeated still returns
// the current wallet, so the caller can see when the next win is due.
Result<WinClaimResult> SqlStorage::ClaimWin(const WinClaim& c) {
    using R = Result<WinClaimResult>;
    return WriteFor<WinClaimResult>([&](sql::Connection& db) -> R {
        WinClaimResult out;
        // Called last on each path, so the wallet returned shows the changes made before it.
        auto finish = [&](WinOutcome outcome) -> R {
            out.outcome = outcome;
            auto view = TouchWallet(db, c.uid, c.nowMs);
            if (!view) return R::Fail(view.error());
            out.wallet = std::move(*view);
            return R::Ok(std::move(out));
        };
        if (auto s = EnsureWallet(db, c.uid); !s) return R::Fail(s.error());
        auto used = KeyUsed(db, c.idempotencyKey);
        if (!used) return R::Fail(used.error());
        // Comes before the due check on purpose. The first claim has already moved next_win_ms on,
        // so a resend would otherwise be told NotDue though it was paid.
        if (*used) return finish(WinOutcome::Replayed);
        // Due and within the cap, and the next win time moves on: one statement,
        // so of two claims at the same moment only one finds the old time.
        if (auto s = sql::Run(db,
                              "UPDATE wallets SET next_win_ms = ?4, win_day = ?3, "
                              "win_sats = (CASE WHEN win_day = ?3 THEN win_sats ELSE 0 END) + ?5, "
                              "deal_wins = deal_wins + 1 "
                              "WHERE uid = ?1 AND next_win_ms <= ?2 "
                              "AND (CASE WHEN win_day = ?3 THEN win_sats ELSE 0 END) + ?5 <= ?6 "
                              "AND (?7 <= 0 OR deal_wins < ?7)",
                              [&](sql::Statement& st) {
                                  // Right-hand sides in SET see the row as it was, so the CASE
                                  // compares with the old win_day even though the same statement
                                  // replaces it. With 90 sats won today, a win of 20 and a cap of
                                  // 100, 110 is too much and no row changes; on a new day the
                                  // count starts from 0 and the win fits. A maxWinsPerDeal of 0 or
                                  // less switches that limit off.
                                  st.Bind(1, c.uid).Bind(2, c.nowMs).Bind(3, c.day).Bind(4, c.nextWinMs);
                                  st.Bind(5, c.sats).Bind(6, c.dailyCapSats).Bind(7, c.maxWinsPerDeal);
                              });
            !s)
            return R::Fail(s.error());
        // The update doesn't tell which condition failed, so they are looked at again one by one.
        // When several apply, NotDue wins over DealCapReached, and DailyCapReached is what
        // remains.
        if (db.Changes() == 0) {
            auto view = TouchWallet(db, c.uid, c.nowMs);
            if (!view) return R::Fail(view.error());
            if (view->nextWinMs > c.nowMs) return finish(WinOutcome::NotDue);
            // The wallet view doesn't carry deal_wins, so it is read separately.
            auto stmt = db.Prepare("SELECT deal_wins FROM wallets WHERE uid = ?1");
            if (!stmt) return R::Fail(stmt.error());
            sql::StatementUse use(*stmt);
            use->Bind(1, c.uid);
            auto row = use->Step();
            if (!row) return R::Fail(row.error());
            const bool dealDone = *row && c.maxWinsPerDeal > 0 && use->Int(0) >= c.maxWinsPerDeal;
            return finish(dealDone ? WinOutcome::DealCapReached : WinOutcome::DailyCapReached);
        }
        // The claim's key becomes the ledger key, which is what lets KeyUsed recognise a resend.
        // The reward pool is not checked for funds, so this can't end in InsufficientFunds.
        LedgerTransfer t{c.idempotencyKey, accounts::kRewardPool, accounts::Player(c.uid), c.sats, "paid win",
                         c.uid, c.nowMs};
        auto posted = PostTransferIn(db, t);
        if (!posted) return R::Fail(posted.error());
        // The wallet has already counted the win. An Ok result would use it up without paying, so
        // anything but Posted becomes an error.
        if (posted->outcome != PostingOutcome::Posted)
            return R::Fail(std::string("paid win not posted: ") + PostingOutcomeName(posted->outcome));
        return finish(WinOutcome::Granted);
    });
}

// Sets sats aside for a withdrawal: it raises the day's counter, adds a pending payout row and
// moves the amount from the player to the pending account. SettlePayout later moves it on or gives
// it back. The amount may be lower than requested, so callers should use the one in out.payout.
Result<PayoutOpening> SqlStorage::OpenPayout(const PayoutRequest& r) {
    using R = Result<PayoutOpening>;
    return WriteFor<PayoutOpening>(WriteKind::HousePayouts, [&](sql::Connection& db) -> R {
        PayoutOpening out;
        auto finish = [&](PayoutOpenOutcome outcome) -> R {
            out.outcome = outcome;
            auto view = TouchWallet(db, r.uid, r.nowMs);
            if (!view) return R::Fail(view.error());
            out.wallet = std::move(*view);
            return R::Ok(std::move(out));
        };
        if (auto s = EnsureWallet(db, r.uid); !s) return R::Fail(s.error());
        auto earlier = FindPayout(db, PAYOUT_SELECT("request_key = ?1"), r.requestKey);
        if (!earlier) return R::Fail(earlier.error());
        // Checked before the pending test, so a resend gets its own payout back as Replayed, even
        // after it has been settled, and not AlreadyPending. The amount in the resend is not
        // compared.
        if (*earlier) {
            if ((*earlier)->uid != r.uid) return R::Fail("request key of another player");
            out.payout = **earlier;
            return finish(PayoutOpenOutcome::Replayed);
        }
        auto view = TouchWallet(db, r.uid, r.nowMs);
        if (!view) return R::Fail(view.error());
        if (view->pending) {
            out.payout = *view->pending;
            return finish(PayoutOpenOutcome::AlreadyPending);
        }
        // A counter left from another day counts as 0; the stored value is replaced only when the
        // next payout opens.
        const std::int64_t withdrawnToday = view->withdrawDay == r.day ? view->withdrawnSats : 0;
        // Held at 0 for the case where the limit is now lower than what was already withdrawn
        // today.
        const std::int64_t left = std::max<std::int64_t>(0, r.dailyLimitSats - withdrawnToday);
        // Takes the smallest of the three. With 5000 asked, 3000 held and 2500 of a daily 4000
        // already withdrawn, 1500 is left and 1500 is paid. A minimum of 1000 lets that through; a
        // minimum of 2000 ends in DailyLimitReached.
        const std::int64_t pay = std::min({r.requestedSats, view->balanceSats, left});
        // What stops a withdrawal is said as it is: too little asked or held, or the day used up.
        if (view->balanceSats < r.minimumSats || r.requestedSats < r.minimumSats)
            return finish(PayoutOpenOutcome::BelowMinimum);
        if (left < r.minimumSats) return finish(PayoutOpenOutcome::DailyLimitReached);
        // After the two checks above, each part of pay reaches the minimum. What this still stops
        // is a pay of 0 or less when the minimum itself is not positive.
        if (pay < r.minimumSats || pay <= 0) return finish(PayoutOpenOutcome::BelowMinimum);

        // The day's counter moves only while it stays within the limit.
        if (auto s = sql::Run(
                db,
                "UPDATE wallets SET withdraw_day = ?2, "
                "withdrawn_sats = (CASE WHEN withdraw_day = ?2 THEN withdrawn_sats ELSE 0 END) + ?3 "
                "WHERE uid = ?1 AND (CASE WHEN withdraw_day = ?2 THEN withdrawn_sats ELSE 0 END) + ?3 <= ?4",
                [&](sql::Statement& st) { st.Bind(1, r.uid).Bind(2, r.day).Bind(3, pay).Bind(4, r.dailyLimitSats); });
            !s)
            return R::Fail(s.error());
        // The same sum fitted a moment ago, so this is an error and not an outcome. Nothing has
        // been inserted yet at this point.
        if (db.Changes() == 0) return R::Fail("the daily withdrawal counter moved; try again");
        // The partial unique index keeps it to one pending payout per player.
        if (auto s =
                sql::Run(db,
                         "INSERT INTO payouts(uid, request_key, provider_key, sats, destination, provider, status, "
                         "created_ms, updated_ms) VALUES(?1, ?2, ?3, ?4, ?5, ?6, 'pending', ?7, ?7)",
                         [&](sql::Statement& st) {
                             st.Bind(1, r.uid).Bind(2, r.requestKey).Bind(3, r.providerKey).Bind(4, pay);
                             st.Bind(5, r.destination).Bind(6, r.provider).Bind(7, r.nowMs);
                         });
            !s)
            return R::Fail(s.error());
        // Has to be taken before PostTransferIn, whose ledger insert replaces the last row id.
        const std::int64_t id = db.LastInsertRowId();
        // The key is built from the payout id, so one payout can be debited only once. Payout 17
        // uses payout:17 here and payout:17:paid or payout:17:reversed when it settles.
        LedgerTransfer t{"payout:" + std::to_string(id), accounts::Player(r.uid), accounts::kPendingPayouts, pay,
                         "withdrawal to " + r.provider, r.uid, r.nowMs};
        auto posted = PostTransferIn(db, t);
        if (!posted) return R::Fail(posted.error());
        // The payout row and the raised counter exist by now. Without the debit they would promise
        // sats that were never taken from the player, so each other outcome fails the write.
        if (posted->outcome != PostingOutcome::Posted)
            return R::Fail(std::string("withdrawal not debited: ") + PostingOutcomeName(posted->outcome));
        auto opened = FindPayout(db, PAYOUT_SELECT("id = ?1"), id);
        if (!opened || !*opened) return R::Fail(opened ? "payout vanished" : opened.error());
        out.payout = **opened;
        return finish(PayoutOpenOutcome::Opened);
    });
}

// Ends a pending payout as paid or failed and moves its sats out of the pending account. A
// repeated call changes nothing and still returns the stored payout and wallet, with changed set
// to false; the first status stands even if the second call names the other one.
Result<PayoutSettlement> SqlStorage::SettlePayout(std::int64_t payoutId, PayoutStatus status,
                                                  const std::string& providerRef, const std::string& detail,
                                                  std::int64_t nowMs) {
    using R = Result<PayoutSettlement>;
    if (status == PayoutStatus::Pending) return R::Fail("a payout settles as paid or failed");
    return WriteFor<PayoutSettlement>(WriteKind::HousePayouts, [&](sql::Connection& db) -> R {
        PayoutSettlement out;
        auto found = FindPayout(db, PAYOUT_SELECT("id = ?1"), payoutId);
        if (!found) return R::Fail(found.error());
        if (!*found) return R::Fail("no payout " + std::to_string(payoutId));
        // The amount, player and creation time used below come from this copy, not from the
        // caller.
        out.payout = **found;
        // Only a pending payout settles, and only once.
        if (auto s = sql::Run(db,
                              "UPDATE payouts SET status = ?2, provider_ref = ?3, detail = ?4, updated_ms = ?5 "
                              "WHERE id = ?1 AND status = 'pending'",
                              [&](sql::Statement& st) {
                                  st.Bind(1, payoutId).Bind(2, StatusText(status)).Bind(3, providerRef);
                                  // The detail is cut to its first 500 bytes.
                                  st.Bind(4, detail.substr(0, 500)).Bind(5, nowMs);
                              });
            !s)
            return R::Fail(s.error());
        // The condition on 'pending' makes this the gate for the ledger: of two settlements of one
        // payout only one sees a changed row, so the sats can't be moved twice.
        out.changed = db.Changes() > 0;
        if (out.changed) {
            const PayoutRecord& p = out.payout;
            const bool paid = status == PayoutStatus::Paid;
            // Paid sends the sats on to the paid-out account, failed sends them back to the
            // player. For payout 17 of 1500 sats a failure credits the player with 1500 under
            // payout:17:reversed.
            LedgerTransfer t{"payout:" + std::to_string(p.id) + (paid ? ":paid" : ":reversed"),
                             accounts::kPendingPayouts, paid ? accounts::kPaidOut : accounts::Player(p.uid), p.sats,
                             paid ? "withdrawal paid" : "withdrawal failed, returned", p.uid, nowMs};
            auto posted = PostTransferIn(db, t);
            if (!posted) return R::Fail(posted.error());
            if (posted->outcome != PostingOutcome::Posted)
                return R::Fail(std::string("settlement not posted: ") + PostingOutcomeName(posted->outcome));
            // Sats that never left count no more against the day's limit.
            if (!paid)
                if (auto s = sql::Run(db,
                                      "UPDATE wallets SET withdrawn_sats = CASE WHEN withdrawn_sats > ?3 THEN "
                                      "withdrawn_sats - ?3 ELSE 0 END WHERE uid = ?1 AND withdraw_day = ?2",
                                      [&](sql::Statement& st) {
                                          // Dividing by the milliseconds in a day gives the day
                                          // number of the payout, which has to be counted the same
                                          // way as the day passed to OpenPayout. If the wallet's
                                          // counter has moved on to another day, no row matches
                                          // and that day's count stays whole. The CASE keeps the
                                          // counter from going below 0.
                                          st.Bind(1, p.uid).Bind(2, p.createdMs / 86'400'000).Bind(3, p.sats);
                                      });
                    !s)
                    return R::Fail(s.error());
        }
        // Read again so that the result holds the new status, reference and time. This overwrites
        // the record that p referred to, so it has to come after the last use of p.
        auto settled = FindPayout(db, PAYOUT_SELECT("id = ?1"), payoutId);
        if (!settled || !*settled) return R::Fail(settled ? "payout vanished" : settled.error());
        out.payout = **settled;
        auto view = TouchWallet(db, out.payout.uid, nowMs);
        if (!view) return R::Fail(view.error());
        out.wallet = std::move(*view);
        return R::Ok(std::move(out));
    });
}

// Records what is known so far about a payout without settling it. A payout that is unknown or
// already settled matches no row, and the call still returns Ok, so a late note can't overwrite
// the details of a settlement.
Status SqlStorage::NotePayout(std::int64_t payoutId, const std::string& providerRef, const std::string& detail,
                              std::int64_t nowMs) {
    return RunWrite([&](sql::Connection& db) {
        return sql::Run(db,
                        "UPDATE payouts SET provider_ref = ?2, detail = ?3, updated_ms = ?4 "
                        "WHERE id = ?1 AND status = 'pending'",
                        [&](sql::Statement& st) {
                            st.Bind(1, payoutId).Bind(2, providerRef).Bind(3, detail.substr(0, 500)).Bind(4, nowMs);
                        });
    });
}

// Returns the lowest ids first, and only payouts created strictly before the given time, which
// lets a caller pass over those just opened.
Result<std::vector<PayoutRecord>> SqlStorage::PendingPayouts(std::int64_t createdBeforeMs, int limit) {
    using R = Result<std::vector<PayoutRecord>>;
    auto db = LeaseReader();
    auto stmt = db->Prepare(PAYOUT_SELECT("status = 'pending' AND created_ms < ?1 ORDER BY id LIMIT ?2"));
    if (!stmt) return R::Fail(stmt.error());
    sql::StatementUse use(*stmt);
    use->Bind(1, createdBeforeMs).Bind(2, std::int64_t{limit});
    std::vector<PayoutRecord> out;
    while (true) {
        auto row = use->Step();
        if (!row) return R::Fail(row.error());
        if (!*row) break;
        out.push_back(PayoutFrom(**stmt));
    }
    return R::Ok(std::move(out));
}

// Adds micros to the player's revenue for the day unless the last record is too recent. In that
// case the amount is dropped and not kept for later, and the wallet comes back with TooSoon.
Result<RevenueRecord> SqlStorage::RecordAdRevenue(const std::string& uid, std::int64_t nowMs, std::int64_t day,
                                                  std::int64_t micros, std::int64_t minIntervalMs) {
    using R = Result<RevenueRecord>;
    return WriteFor<RevenueRecord>([&](sql::Connection& db) -> R {
        RevenueRecord out;
        if (auto s = EnsureWallet(db, uid); !s) return R::Fail(s.error());
        if (auto s = sql::Run(db,
                              "UPDATE wallets SET revenue_day = ?3, revenue_at_ms = ?2, "
                              "revenue_micros = (CASE WHEN revenue_day = ?3 THEN revenue_micros ELSE 0 END) + ?4 "
                              "WHERE uid = ?1 AND (revenue_at_ms = 0 OR revenue_at_ms <= ?2 - ?5)",
                              [&](sql::Statement& st) {
                                  // With the last record at 10000 and an interval of 5000, a call
                                  // at 14000 is refused, as 10000 > 9000, and one at 15000 is
                                  // taken. A refused call leaves revenue_at_ms alone, so repeated
                                  // tries don't lengthen the wait. A stored time of 0 means no
                                  // record yet, and a new day starts its sum from 0.
                                  st.Bind(1, uid).Bind(2, nowMs).Bind(3, day).Bind(4, micros).Bind(5, minIntervalMs);
                              });
            !s)
            return R::Fail(s.error());
        // EnsureWallet has made sure of the row, so no change can only mean that the interval had
        // not passed. Changes() has to be read before TouchWallet, which runs an update of its
        // own.
        out.outcome = db.Changes() > 0 ? RevenueOutcome::Recorded : RevenueOutcome::TooSoon;
        auto view = TouchWallet(db, uid, nowMs);
        if (!view) return R::Fail(view.error());
        out.wallet = std::move(*view);
        return R::Ok(std::move(out));
    });
}

}  // namespace server
