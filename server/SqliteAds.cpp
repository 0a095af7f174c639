// House ads and offerwall postbacks on SQLite. Each step of an impression is
// one conditional UPDATE, so two copies of a report (or two server
// instances answering them) take it once; completions are tied to what they
// pay for inside the transaction that checks they are unused.

#include "server/SqlStorage.hpp"

namespace server {
namespace {

using sql::Binder;
using sql::Run;

// The first column of the first row (0 without a row).
Result<std::int64_t> Number(sql::Connection& db, const char* sql, const Binder& bind) {
    auto stmt = db.Prepare(sql);
    if (!stmt) return Result<std::int64_t>::Fail(stmt.error());
    // Every return below, including the failing ones, resets the cached statement through this
    // guard; the result is read before that happens.
    sql::StatementUse use(*stmt);
    bind(**stmt);
    auto row = use->Step();
    if (!row) return Result<std::int64_t>::Fail(row.error());
    return Result<std::int64_t>::Ok(*row ? use->Int(0) : 0);
}

// Both id and uid must match, so an impression of another player looks the same as one that does
// not exist: nullopt. The column numbers in the reader follow the order of the SELECT list.
Result<std::optional<AdImpression>> ImpressionIn(sql::Connection& db, const std::string& id, const std::string& uid) {
    return sql::QueryOne(
        db,
        "SELECT ad_unit, format, creative_id, duration_ms, revenue_micros, requested_ms, expires_ms, shown_ms, "
        "clicked_ms, closed_ms, completed_ms FROM ad_impressions WHERE id = ?1 AND uid = ?2",
        [&](sql::Statement& st) { st.Bind(1, id).Bind(2, uid); },
        [&](sql::Statement& st) {
            AdImpression a;
            a.id = id;
            a.uid = uid;
            a.adUnit = st.Text(0);
            a.format = st.Text(1);
            a.creativeId = st.Text(2);
            a.durationMs = st.Int(3);
            a.revenueMicros = st.Int(4);
            a.requestedMs = st.Int(5);
            a.expiresMs = st.Int(6);
            a.shownMs = st.Int(7);
            a.clickedMs = st.Int(8);
            a.closedMs = st.Int(9);
            a.completedMs = st.Int(10);
            return a;
        });
}

// Picks the UPDATE that moves an impression one step on. A time of 0 means the step has not
// happened, and each WHERE clause holds the conditions for taking it, so a repeated or untimely
// report changes no row. All texts use ?1 id, ?2 uid and ?3 now, which lets TakeAdStep bind them
// alike, and they are literals as the statement cache needs.
const char* StepSql(AdStep step) {
    switch (step) {
        // The expiry is exclusive: with expires_ms 5000 a report at 4999 is taken and one at 5000
        // is not.
        case AdStep::Shown:
            return "UPDATE ad_impressions SET shown_ms = ?3 WHERE id = ?1 AND uid = ?2 AND shown_ms = 0 "
                   "AND expires_ms > ?3";
        // closed_ms is not looked at, so a click reported after the close still counts.
        case AdStep::Clicked:
            return "UPDATE ad_impressions SET clicked_ms = ?3 WHERE id = ?1 AND uid = ?2 AND shown_ms > 0 "
                   "AND clicked_ms = 0";
        case AdStep::Closed:
            return "UPDATE ad_impressions SET closed_ms = ?3 WHERE id = ?1 AND uid = ?2 AND shown_ms > 0 "
                   "AND closed_ms = 0";
        // The full duration must have passed since the ad was shown: shown at 1000 with a duration
        // of 30000, it can complete from 31000 on. A close taken earlier rules completion out,
        // while a completed ad can still be closed.
        case AdStep::Completed:
            return "UPDATE ad_impressions SET completed_ms = ?3 WHERE id = ?1 AND uid = ?2 AND format = 'rewarded' "
                   "AND shown_ms > 0 AND closed_ms = 0 AND completed_ms = 0 AND shown_ms + duration_ms <= ?3";
    }
    return nullptr;
}

// A missing row is not an error: the result is then an empty OfferPostback with `found` false, so
// callers check the result first and `found` second.
Result<OfferPostback> PostbackIn(sql::Connection& db, const std::string& transactionId, bool& found) {
    using R = Result<OfferPostback>;
    auto stmt =
        db.Prepare("SELECT uid, offer_id, sats, day, received_ms FROM offer_postbacks WHERE transaction_id = ?1");
    if (!stmt) return R::Fail(stmt.error());
    sql::StatementUse use(*stmt);
    use->Bind(1, transactionId);
    auto row = use->Step();
    if (!row) return R::Fail(row.error());
    found = *row;
    if (!found) return R::Ok(OfferPostback{});
    return R::Ok(OfferPostback{transactionId, use->Text(0), use->Text(1), use->Int(2), use->Int(3), use->Int(4)});
}

}  // namespace

// The shown, clicked, closed and completed times are not inserted, so values set for them in the
// argument are ignored and the columns start at their schema defaults. StepSql recognises a step
// not yet taken by 0.
Status SqlStorage::CreateAdImpression(const AdImpression& a) {
    return RunWrite([&](sql::Connection& db) -> Status {
        return Run(db,
                   "INSERT INTO ad_impressions(id, uid, ad_unit, format, creative_id, duration_ms, revenue_micros, "
                   "requested_ms, expires_ms) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                   [&](sql::Statement& st) {
                       st.Bind(1, a.id).Bind(2, a.uid).Bind(3, a.adUnit).Bind(4, a.format).Bind(5, a.creativeId);
                       st.Bind(6, a.durationMs).Bind(7, a.revenueMicros).Bind(8, a.requestedMs).Bind(9, a.expiresMs);
                   });
    });
}

Result<AdStepResult> SqlStorage::TakeAdStep(const std::string& id, const std::string& uid, AdStep step,
                                            std::int64_t nowMs) {
    AdStepResult out;
    Status s = RunWrite([&](sql::Connection& db) -> Status {
        out = {};
        if (auto run = Run(db, StepSql(step), [&](sql::Statement& st) { st.Bind(1, id).Bind(2, uid).Bind(3, nowMs); });
            !run)
            return run;
        // Read before ImpressionIn runs, because Changes speaks of the last statement only.
        out.taken = db.Changes() > 0;
        // The row is read back in the same transaction whether or not the step was taken, so the
        // caller can see why it was refused. No impression at all means that the id is not one of
        // this player's.
        auto row = ImpressionIn(db, id, uid);
        if (!row) return Fail(row.error());
        out.impression = std::move(*row);
        return Ok();
    });
    if (!s) return Result<AdStepResult>::Fail(s.error());
    return Result<AdStepResult>::Ok(std::move(out));
}

// Ties completed impressions to a purpose until `want` of them are tied. Those tied earlier count,
// so repeating a call adds only what is lacking: with want 3 and 1 tied, it looks for 2 more. If
// just 1 is free, the answer is 2 and that tie stays, so the caller must compare `tied` with what
// it asked for.
Result<AdCompletionTies> SqlStorage::UseAdCompletions(const AdCompletionUse& use) {
    AdCompletionTies out;
    Status s = RunWrite([&](sql::Connection& db) -> Status {
        // The gap fields are set only when a row is found, so without this a retried job could
        // return those of its previous run.
        out = {};
        auto tied = Number(db, "SELECT COUNT(*) FROM ad_impressions WHERE uid = ?1 AND used_for = ?2",
                           [&](sql::Statement& st) { st.Bind(1, use.uid).Bind(2, use.purpose); });
        if (!tied) return Fail(tied.error());
        out.tied = *tied;
        bool blocked = false;
        if (!use.gapPrefix.empty()) {
            // Finds the latest tie whose purpose starts with the prefix. Comparing with substr
            // takes % and _ in the prefix literally, which LIKE would not.
            auto stmt = db.Prepare(
                "SELECT used_ms, used_for FROM ad_impressions WHERE uid = ?1 AND used_for IS NOT NULL "
                "AND substr(used_for, 1, length(?2)) = ?2 ORDER BY used_ms DESC LIMIT 1");
            if (!stmt) return Fail(stmt.error());
            sql::StatementUse latest(*stmt);
            latest->Bind(1, use.uid).Bind(2, use.gapPrefix);
            auto row = latest->Step();
            if (!row) return Fail(row.error());
            if (*row) {
                out.latestGapMs = latest->Int(0);
                out.latestGapPurpose = latest->Text(1);
                // With the latest tie at 10000 and a gap of 5000, 14999 is blocked and 15000 is
                // not. Being blocked is no failure: the call returns the earlier count along with
                // the gap fields, from which the remaining wait can be worked out.
                blocked = use.minGapMs > 0 && use.nowMs < out.latestGapMs + use.minGapMs;
            }
        }
        const std::int64_t more = blocked ? 0 : use.want - out.tied;
        if (more <= 0) return Ok();
        // Takes the oldest free completions first. `used_for IS NULL` keeps one completion from
        // paying for two purposes, and `completed_ms > 0` shuts out unfinished ads even when
        // sinceMs is 0.
        if (auto run = Run(db,
                           "UPDATE ad_impressions SET used_for = ?2, used_ms = ?3 WHERE id IN (SELECT id FROM "
                           "ad_impressions WHERE uid = ?1 AND completed_ms >= ?4 AND completed_ms > 0 "
                           "AND used_for IS NULL ORDER BY completed_ms LIMIT ?5)",
                           [&](sql::Statement& st) {
                               st.Bind(1, use.uid).Bind(2, use.purpose).Bind(3, use.nowMs);
                               st.Bind(4, use.sinceMs).Bind(5, more);
                           });
            !run)
            return run;
        out.tied += db.Changes();
        // No statement has run since the UPDATE, so Changes still gives its count. rfind from
        // position 0 tests for a leading prefix; only then has this tie become the latest one of
        // the gap.
        if (db.Changes() > 0 && !use.gapPrefix.empty() && use.purpose.rfind(use.gapPrefix, 0) == 0) {
            out.latestGapMs = use.nowMs;
            out.latestGapPurpose = use.purpose;
        }
        return Ok();
    });
    if (!s) return Result<AdCompletionTies>::Fail(s.error());
    return Result<AdCompletionTies>::Ok(std::move(out));
}

// Marks the oldest uncounted impression of this format shown at or after sinceMs and returns its
// revenue, one impression per call. Marking and reading are a single statement, so no impression
// is counted twice. A result of 0 means that none was left or that its revenue was 0.
Result<std::int64_t> SqlStorage::CountAdRevenue(const std::string& uid, const std::string& format,
                                                std::int64_t sinceMs) {
    std::int64_t micros = 0;
    Status s = RunWrite([&](sql::Connection& db) -> Status {
        micros = 0;
        auto stmt = db.Prepare(
            "UPDATE ad_impressions SET revenue_counted = 1 WHERE id = (SELECT id FROM ad_impressions WHERE uid = ?1 "
            "AND format = ?2 AND shown_ms >= ?3 AND shown_ms > 0 AND revenue_counted = 0 ORDER BY shown_ms LIMIT 1) "
            "RETURNING revenue_micros");
        if (!stmt) return Fail(stmt.error());
        sql::StatementUse use(*stmt);
        use->Bind(1, uid).Bind(2, format).Bind(3, sinceMs);
        // The UPDATE returns its row through RETURNING, so it is stepped like a query; LIMIT 1
        // means there is at most one row if ids are unique.
        auto row = use->Step();
        if (!row) return Fail(row.error());
        if (*row) micros = use->Int(0);
        return Ok();
    });
    if (!s) return Result<std::int64_t>::Fail(s.error());
    return Result<std::int64_t>::Ok(micros);
}

// Decides and inserts in one transaction, so the day's total cannot change between the cap check
// and the insert. Refusals return Ok with an outcome; a failed Result means a database error.
Result<PostbackRecord> SqlStorage::RecordOfferPostback(const OfferPostback& p, std::int64_t dailyCapSats) {
    PostbackRecord out;
    Status s = RunWrite([&](sql::Connection& db) -> Status {
        out = {};
        bool found = false;
        auto earlier = PostbackIn(db, p.transactionId, found);
        if (!earlier) return Fail(earlier.error());
        // This comes before the player and cap checks, so a repeat gets the stored record even
        // when the day's cap is used up by now. Day and time of receipt are not compared: a copy
        // arriving the next day is still Replayed, while another uid, offer or amount is a
        // Conflict.
        if (found) {
            const bool same = earlier->uid == p.uid && earlier->offerId == p.offerId && earlier->sats == p.sats;
            out = {same ? PostbackOutcome::Replayed : PostbackOutcome::Conflict, std::move(*earlier)};
            return Ok();
        }
        auto known =
            Number(db, "SELECT COUNT(*) FROM players WHERE uid = ?1", [&](sql::Statement& st) { st.Bind(1, p.uid); });
        if (!known) return Fail(known.error());
        if (*known == 0) {
            out.outcome = PostbackOutcome::UnknownPlayer;
            return Ok();
        }
        auto paid = Number(db, "SELECT COALESCE(SUM(sats), 0) FROM offer_postbacks WHERE uid = ?1 AND day = ?2",
                           [&](sql::Statement& st) { st.Bind(1, p.uid).Bind(2, p.day); });
        if (!paid) return Fail(paid.error());
        // The cap is inclusive and a postback is never paid in part: with a cap of 1000 and 900
        // paid, 100 is recorded and 101 is Capped. Nothing is stored for a capped one, so the same
        // transaction id is judged afresh if it comes again.
        if (*paid + p.sats > dailyCapSats) {
            out.outcome = PostbackOutcome::Capped;
            return Ok();
        }
        if (auto run = Run(db,
                           "INSERT INTO offer_postbacks(transaction_id, uid, offer_id, sats, day, received_ms) "
                           "VALUES(?1, ?2, ?3, ?4, ?5, ?6)",
                           [&](sql::Statement& st) {
                               st.Bind(1, p.transactionId).Bind(2, p.uid).Bind(3, p.offerId).Bind(4, p.sats);
                               st.Bind(5, p.day).Bind(6, p.receivedMs);
                           });
            !run)
            return run;
        out = {PostbackOutcome::Recorded, p};
        return Ok();
    });
    if (!s) return Result<PostbackRecord>::Fail(s.error());
    return Result<PostbackRecord>::Ok(std::move(out));
}

// Results follow the order of the ids, but unknown ids are left out, so match them by transaction
// id and not by position. One failed lookup fails the whole call.
Result<std::vector<OfferPostback>> SqlStorage::FindOfferPostbacks(const std::vector<std::string>& transactionIds) {
    using R = Result<std::vector<OfferPostback>>;
    auto db = LeaseReader();
    std::vector<OfferPostback> out;
    for (const std::string& id : transactionIds) {
        bool found = false;
        auto p = PostbackIn(*db, id, found);
        if (!p) return R::Fail(p.error());
        if (found) out.push_back(std::move(*p));
    }
    return R::Ok(std::move(out));
}

// Ties are deleted with their rows, and UseAdCompletions counts from this same table, so the
// cutoff must lie before any tie or gap that still matters.
Result<std::int64_t> SqlStorage::DeleteAdImpressionsBefore(std::int64_t requestedBeforeMs) {
    std::int64_t removed = 0;
    Status s = RunWrite([&](sql::Connection& db) -> Status {
        auto run = Run(db, "DELETE FROM ad_impressions WHERE requested_ms < ?1",
                       [&](sql::Statement& st) { st.Bind(1, requestedBeforeMs); });
        removed = db.Changes();
        return run;
    });
    if (!s) return Result<std::int64_t>::Fail(s.error());
    return Result<std::int64_t>::Ok(removed);
}

Result<std::int64_t> SqlStorage::CountGames(const std::string& uid, std::int64_t sinceMs, bool wonOnly) {
    auto db = LeaseReader();
    // ?3 switches the filter within one statement: 0 makes the bracket true for every game, 1
    // leaves only those with won = 1.
    return Number(*db, "SELECT COUNT(*) FROM games WHERE uid = ?1 AND at_ms >= ?2 AND (won = 1 OR ?3 = 0)",
                  [&](sql::Statement& st) { st.Bind(1, uid).Bind(2, sinceMs).Bind(3, wonOnly ? 1 : 0); });
}

}  // namespace server
