// Analytics data on SQLite: the app-event stream, crash reports and their
// counts, push messages and ratings.

#include "server/SqlStorage.hpp"

namespace server {

// Writes and reads what clients report, and the messages kept for them: event batches, crash
// reports, push messages and reviews. Writes go through RunWrite or WriteFor, reads through a
// leased reader connection. Resent batches, crash reports and reviews are dropped by ON CONFLICT
// DO NOTHING, and db.Changes() read right after the insert tells a new row from a repeat. A repeat
// is a normal result and no failure; Fail is kept for database errors. Push messages go from
// QueuePushMessage through PendingPushMessages to ConfirmPushMessages, and stay pending until
// confirmed.
Status SqlStorage::ClaimBatchKey(sql::Connection& db, const char* insert, const EventBatch& batch, bool& fresh) {
    fresh = true;
    if (batch.batchKey.empty()) return Ok();
    auto stmt = db.Prepare(insert);
    if (!stmt) return Fail(stmt.error());
    sql::StatementUse use(*stmt);
    use->Bind(1, batch.identityId).Bind(2, batch.batchKey).Bind(3, batch.uid).Bind(4, batch.receivedMs);
    use->Bind(5, static_cast<std::int64_t>(batch.events.size()));
    if (auto run = use->Run(); !run) return run;
    fresh = db.Changes() > 0;
    return Ok();
}

// Claims the batch key first and inserts the events only when the claim is fresh, both in one
// write. The result is false for a batch whose key this identity has already used. A batch with an
// empty key can't be recognised again, so it is stored each time it arrives.
Result<bool> SqlStorage::StoreAnalyticsBatch(const EventBatch& batch) {
    bool stored = true;
    Status s = RunWrite([&](sql::Connection& db) -> Status {
        if (auto claimed =
                ClaimBatchKey(db,
                              "INSERT INTO analytics_batches(identity_id, batch_key, uid, received_ms, event_count) "
                              "VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT(identity_id, batch_key) DO NOTHING",
                              batch, stored);
            !claimed || !stored)
            return claimed;
        auto stmt = db.Prepare(
            "INSERT INTO analytics_events(identity_id, uid, name, body, received_ms) VALUES(?1, ?2, ?3, ?4, ?5)");
        if (!stmt) return Fail(stmt.error());
        // The statement is prepared once and run once per event. The first event that fails ends
        // the loop and turns the whole batch into an error. An empty batch still leaves its key
        // claimed.
        for (const StoredEvent& e : batch.events) {
            sql::StatementUse use(*stmt);
            use->Bind(1, batch.identityId).Bind(2, batch.uid).Bind(3, e.description).Bind(4, e.json);
            use->Bind(5, batch.receivedMs);
            if (auto run = use->Run(); !run) return run;
        }
        return Ok();
    });
    if (!s) return Result<bool>::Fail(s.error());
    return Result<bool>::Ok(stored);
}

// Returns how many reports the signature has, this one included. A report counts once per uid and
// report id: the first copy of the first report gives 1, a resend of it gives 1 again, and another
// player's report with that signature gives 2.
Result<std::int64_t> SqlStorage::StoreCrashReport(const CrashReport& report) {
    return WriteFor<std::int64_t>([&](sql::Connection& db) -> Result<std::int64_t> {
        using R = Result<std::int64_t>;
        {
            // The signature row first: the report refers to it.
            auto stmt = db.Prepare(
                "INSERT INTO crash_signatures(signature, count, summary, first_ms, last_ms) VALUES(?1, 0, ?2, ?3, ?3) "
                "ON CONFLICT(signature) DO NOTHING");
            if (!stmt) return R::Fail(stmt.error());
            sql::StatementUse use(*stmt);
            // A new signature starts with count 0, since the count is raised only after the report
            // row is known to be new. ?3 fills both first_ms and last_ms.
            use->Bind(1, report.signature).Bind(2, report.summary).Bind(3, report.receivedMs);
            if (auto run = use->Run(); !run) return R::Fail(run.error());
        }
        auto insert = db.Prepare(
            "INSERT INTO crash_reports(uid, report_id, signature, signal, version, body, crashed_ms, received_ms) "
            "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT(uid, report_id) DO NOTHING");
        if (!insert) return R::Fail(insert.error());
        {
            sql::StatementUse use(*insert);
            use->Bind(1, report.uid).Bind(2, report.reportId).Bind(3, report.signature).Bind(4, report.signal);
            use->Bind(5, report.version).Bind(6, report.body).Bind(7, report.crashedMs).Bind(8, report.receivedMs);
            if (auto run = use->Run(); !run) return R::Fail(run.error());
        }
        // Must directly follow the report insert, because Changes() speaks of the latest write. On
        // a resend it is 0, so neither the count nor last_ms moves.
        if (db.Changes() > 0) {
            auto bump = db.Prepare("UPDATE crash_signatures SET count = count + 1, last_ms = ?2 WHERE signature = ?1");
            if (!bump) return R::Fail(bump.error());
            sql::StatementUse use(*bump);
            use->Bind(1, report.signature).Bind(2, report.receivedMs);
            if (auto run = use->Run(); !run) return R::Fail(run.error());
        }
        // A resend keeps the signature of its first copy.
        auto count = db.Prepare(
            "SELECT s.count FROM crash_reports r JOIN crash_signatures s ON s.signature = r.signature "
            "WHERE r.uid = ?1 AND r.report_id = ?2");
        if (!count) return R::Fail(count.error());
        sql::StatementUse use(*count);
        // The lookup goes by uid and report id, not by report.signature: a resend that carries
        // another signature still gets the count of the one stored first.
        use->Bind(1, report.uid).Bind(2, report.reportId);
        auto row = use->Step();
        if (!row) return R::Fail(row.error());
        return R::Ok(*row ? use->Int(0) : 0);
    });
}

// Lists the most frequent signatures first and, among equal counts, the one seen last. The count >
// 0 filter hides a signature row that was created for a resend and never got a report of its own.
Result<std::vector<CrashSignatureRow>> SqlStorage::CrashSignatures(int limit) {
    using R = Result<std::vector<CrashSignatureRow>>;
    auto db = LeaseReader();
    auto stmt = db->Prepare(
        "SELECT signature, count, summary, last_ms FROM crash_signatures WHERE count > 0 "
        "ORDER BY count DESC, last_ms DESC LIMIT ?1");
    if (!stmt) return R::Fail(stmt.error());
    sql::StatementUse use(*stmt);
    // SQLite reads a negative LIMIT as no limit, while 0 gives an empty list.
    use->Bind(1, static_cast<std::int64_t>(limit));
    std::vector<CrashSignatureRow> out;
    while (true) {
        auto row = use->Step();
        if (!row) return R::Fail(row.error());
        if (!*row) break;
        out.push_back({use->Text(0), use->Int(1), use->Text(2), use->Int(3)});
    }
    return R::Ok(std::move(out));
}

// Returns false, and queues nothing, when the uid has no player row. The insert has no ON CONFLICT
// clause, so a broken constraint comes back as an error and not as false.
Result<bool> SqlStorage::QueuePushMessage(const QueuedPushMessage& message) {
    return WriteFor<bool>([&](sql::Connection& db) -> Result<bool> {
        auto known = db.Prepare("SELECT 1 FROM players WHERE uid = ?1");
        if (!known) return Result<bool>::Fail(known.error());
        {
            sql::StatementUse use(*known);
            use->Bind(1, message.uid);
            auto row = use->Step();
            if (!row) return Result<bool>::Fail(row.error());
            if (!*row) return Result<bool>::Ok(false);
        }
        auto stmt = db.Prepare("INSERT INTO push_messages(guid, uid, data, queued_ms) VALUES(?1, ?2, ?3, ?4)");
        if (!stmt) return Result<bool>::Fail(stmt.error());
        sql::StatementUse use(*stmt);
        use->Bind(1, message.guid).Bind(2, message.uid).Bind(3, message.data).Bind(4, message.queuedMs);
        if (auto run = use->Run(); !run) return Result<bool>::Fail(run.error());
        return Result<bool>::Ok(true);
    });
}

// Reading marks nothing: the same messages come back on each call until ConfirmPushMessages sets
// their received_ms. Oldest first, with guid as the tie-break so that messages queued in the same
// millisecond keep a fixed order.
Result<std::vector<QueuedPushMessage>> SqlStorage::PendingPushMessages(const std::string& uid, int limit) {
    using R = Result<std::vector<QueuedPushMessage>>;
    auto db = LeaseReader();
    auto stmt = db->Prepare(
        "SELECT guid, uid, data, queued_ms FROM push_messages WHERE uid = ?1 AND received_ms IS NULL "
        "ORDER BY queued_ms, guid LIMIT ?2");
    if (!stmt) return R::Fail(stmt.error());
    sql::StatementUse use(*stmt);
    use->Bind(1, uid).Bind(2, static_cast<std::int64_t>(limit));
    std::vector<QueuedPushMessage> out;
    while (true) {
        auto row = use->Step();
        if (!row) return R::Fail(row.error());
        if (!*row) break;
        out.push_back({use->Text(0), use->Text(1), use->Text(2), use->Int(3)});
    }
    return R::Ok(std::move(out));
}

Result<std::int64_t> SqlStorage::ConfirmPushMessages(const std::string& uid, const std::vector<std::string>& guids,
                                                     std::int64_t nowMs) {
    return WriteFor<std::int64_t>([&](sql::Connection& db) -> Result<std::int64_t> {
        auto stmt = db.Prepare(
            "UPDATE push_messages SET received_ms = ?3 WHERE guid = ?1 AND uid = ?2 AND received_ms IS NULL");
        if (!stmt) return Result<std::int64_t>::Fail(stmt.error());
        std::int64_t changed = 0;
        for (const std::string& guid : guids) {
            sql::StatementUse use(*stmt);
            // The uid is part of the condition, so a player can't confirm another player's
            // message. Unknown and already confirmed guids change no row: the list a, a, b with
            // both pending gives 2, as the second a finds received_ms set.
            use->Bind(1, guid).Bind(2, uid).Bind(3, nowMs);
            if (auto run = use->Run(); !run) return Result<std::int64_t>::Fail(run.error());
            changed += db.Changes();
        }
        return Result<std::int64_t>::Ok(changed);
    });
}

// Keeps the first review of each player. A later one changes nothing, not even the stars, and
// returns false.
Result<bool> SqlStorage::StoreReview(const ReviewRecord& review) {
    return WriteFor<bool>([&](sql::Connection& db) -> Result<bool> {
        auto stmt = db.Prepare(
            "INSERT INTO reviews(uid, stars, comment, version, created_ms) VALUES(?1, ?2, ?3, ?4, ?5) "
            "ON CONFLICT(uid) DO NOTHING");
        if (!stmt) return Result<bool>::Fail(stmt.error());
        sql::StatementUse use(*stmt);
        use->Bind(1, review.uid).Bind(2, review.stars).Bind(3, review.comment).Bind(4, review.version);
        use->Bind(5, review.createdMs);
        if (auto run = use->Run(); !run) return Result<bool>::Fail(run.error());
        return Result<bool>::Ok(db.Changes() > 0);
    });
}

}  // namespace server
