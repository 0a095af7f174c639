/*
 * Keeps the server's state in one SQLite file through a writer connection, a pool of readers and a
 * checkpoint connection. Changes travel as jobs: RunWrite may add a claim of the caller's request
 * id, RunQueued queues the job and blocks, and the writer thread runs a group of them in one
 * transaction, each in a savepoint, then wakes the callers. As jobs run one after another, a job
 * can check and then write with no other job in between. Reads lease a reader and skip the queue.
 * Open migrates before starting the threads; Close drains the queue before the final checkpoint.
 */
#include "server/SqliteStorage.hpp"

#include "base/json/Records.hpp"
#include "server/RequestIds.hpp"

#include <boost/describe/class.hpp>

#include <sqlite3.h>

#include <system_error>

namespace server {

// Describes both fields to Boost.Describe for the JSON conversion in BestTimesJson and
// BestTimesFromJson, whose text is what the stats.best_times column holds.
BOOST_DESCRIBE_STRUCT(BestTimeEntry, (), (seconds, date))

namespace {

// Each entry moves the schema one version up; entries are never edited once
// shipped, only appended.
struct Migration {
    // The value written to the database's user_version once this entry has run. Migrate compares
    // it with the stored one to decide whether the entry still has to run.
    int version;
    // May hold several statements; Migrate passes the whole text to one Exec call.
    const char* sql;
};

// Versions must ascend, because Migrate runs the entries in array order and SchemaVersion reads
// the last one. An entry added with a number at or below a database's stored version would be
// skipped there. Some rules are enforced by this schema rather than by the C++ code: a partial
// unique index allows one pending payout per player, triggers abort updates and deletes on the
// ledger, and a check keeps balances from going below zero, 'house:rewards' excepted.
constexpr Migration kMigrations[] = {
    {1, R"sql(
        CREATE TABLE identities(
            id TEXT PRIMARY KEY,
            pool_id TEXT NOT NULL,
            created_ms INTEGER NOT NULL);
        CREATE TABLE credentials(
            access_key_id TEXT PRIMARY KEY,
            identity_id TEXT NOT NULL REFERENCES identities(id),
            sealed_secret BLOB NOT NULL,
            token_hash TEXT NOT NULL,
            expires_s INTEGER NOT NULL,
            created_ms INTEGER NOT NULL);
        CREATE INDEX credentials_expiry ON credentials(expires_s);
        CREATE TABLE players(
            uid TEXT PRIMARY KEY,
            identity_id TEXT NOT NULL UNIQUE REFERENCES identities(id),
            dbid TEXT NOT NULL UNIQUE,
            display_name TEXT NOT NULL DEFAULT '',
            created_ms INTEGER NOT NULL);
        CREATE TABLE stats(
            uid TEXT PRIMARY KEY REFERENCES players(uid),
            played INTEGER NOT NULL,
            won INTEGER NOT NULL,
            current_streak INTEGER NOT NULL,
            best_streak INTEGER NOT NULL,
            win_seconds_total INTEGER NOT NULL,
            win_moves_total INTEGER NOT NULL,
            best_times TEXT NOT NULL);
        CREATE TABLE games(
            id INTEGER PRIMARY KEY,
            uid TEXT NOT NULL REFERENCES players(uid),
            won INTEGER NOT NULL,
            moves INTEGER NOT NULL,
            seconds INTEGER NOT NULL,
            at_ms INTEGER NOT NULL);
        CREATE INDEX games_uid ON games(uid);
        CREATE TABLE event_batches(
            identity_id TEXT NOT NULL,
            batch_key TEXT NOT NULL,
            uid TEXT NOT NULL,
            received_ms INTEGER NOT NULL,
            event_count INTEGER NOT NULL,
            PRIMARY KEY(identity_id, batch_key));
        CREATE TABLE events(
            id INTEGER PRIMARY KEY,
            identity_id TEXT NOT NULL,
            batch_key TEXT,
            uid TEXT NOT NULL,
            description TEXT NOT NULL,
            location TEXT,
            body TEXT NOT NULL,
            received_ms INTEGER NOT NULL);
        CREATE INDEX events_identity ON events(identity_id);
    )sql"},
    // The game log is append-only and read as a whole; its per-player index
    // cost a page write on every submitted game.
    {2, R"sql(
        DROP INDEX games_uid;
    )sql"},
    // The wallet: the ledger (entries are never changed or removed), the
    // balance rows it keeps in step, each player's paid-win and withdrawal
    // counters, and the payouts handed to a provider.
    {3, R"sql(
        CREATE TABLE ledger_entries(
            id INTEGER PRIMARY KEY,
            idempotency_key TEXT NOT NULL UNIQUE,
            from_account TEXT NOT NULL,
            to_account TEXT NOT NULL,
            sats INTEGER NOT NULL CHECK(sats > 0),
            reason TEXT NOT NULL,
            uid TEXT NOT NULL REFERENCES players(uid),
            created_ms INTEGER NOT NULL,
            CHECK(from_account <> to_account));
        CREATE INDEX ledger_entries_uid ON ledger_entries(uid, id);
        CREATE TRIGGER ledger_entries_no_update BEFORE UPDATE ON ledger_entries
            BEGIN SELECT RAISE(ABORT, 'ledger entries are immutable'); END;
        CREATE TRIGGER ledger_entries_no_delete BEFORE DELETE ON ledger_entries
            BEGIN SELECT RAISE(ABORT, 'ledger entries are immutable'); END;
        CREATE TABLE ledger_balances(
            account TEXT PRIMARY KEY,
            sats INTEGER NOT NULL,
            CHECK(sats >= 0 OR account = 'house:rewards'));
        CREATE TABLE wallets(
            uid TEXT PRIMARY KEY REFERENCES players(uid),
            next_win_ms INTEGER NOT NULL DEFAULT 0,
            win_day INTEGER NOT NULL DEFAULT 0,
            win_sats INTEGER NOT NULL DEFAULT 0,
            withdraw_day INTEGER NOT NULL DEFAULT 0,
            withdrawn_sats INTEGER NOT NULL DEFAULT 0,
            revenue_day INTEGER NOT NULL DEFAULT 0,
            revenue_micros INTEGER NOT NULL DEFAULT 0,
            revenue_at_ms INTEGER NOT NULL DEFAULT 0,
            server_time_ms INTEGER NOT NULL DEFAULT 0);
        CREATE TABLE payouts(
            id INTEGER PRIMARY KEY,
            uid TEXT NOT NULL REFERENCES players(uid),
            request_key TEXT NOT NULL UNIQUE,
            provider_key TEXT NOT NULL UNIQUE,
            sats INTEGER NOT NULL CHECK(sats > 0),
            destination TEXT NOT NULL,
            provider TEXT NOT NULL,
            status TEXT NOT NULL CHECK(status IN ('pending', 'paid', 'failed')),
            provider_ref TEXT NOT NULL DEFAULT '',
            detail TEXT NOT NULL DEFAULT '',
            created_ms INTEGER NOT NULL,
            updated_ms INTEGER NOT NULL);
        CREATE UNIQUE INDEX payouts_one_pending ON payouts(uid) WHERE status = 'pending';
    )sql"},
    // Client request ids of changes already made (server/RequestIds.hpp).
    {4, R"sql(
        CREATE TABLE request_ids(
            identity_id TEXT NOT NULL,
            scope TEXT NOT NULL,
            request_id TEXT NOT NULL,
            created_ms INTEGER NOT NULL,
            PRIMARY KEY(identity_id, scope, request_id)) WITHOUT ROWID;
        CREATE INDEX request_ids_age ON request_ids(created_ms);
    )sql"},
    // Groups of friends and their members.
    {5, R"sql(
        CREATE TABLE player_groups(
            guid TEXT PRIMARY KEY,
            name TEXT NOT NULL,
            invite_code TEXT NOT NULL UNIQUE,
            owner_uid TEXT NOT NULL REFERENCES players(uid),
            created_ms INTEGER NOT NULL);
        CREATE TABLE group_members(
            guid TEXT NOT NULL REFERENCES player_groups(guid) ON DELETE CASCADE,
            uid TEXT NOT NULL REFERENCES players(uid),
            joined_ms INTEGER NOT NULL,
            PRIMARY KEY(guid, uid));
        CREATE INDEX group_members_uid ON group_members(uid);
    )sql"},
    // The daily bonus of each player: the outstanding one and when the next is due.
    {6, R"sql(
        CREATE TABLE daily_bonus(
            uid TEXT PRIMARY KEY REFERENCES players(uid),
            rewards TEXT NOT NULL,
            max_cards INTEGER NOT NULL,
            generated_ms INTEGER NOT NULL,
            next_reward_ms INTEGER NOT NULL);
    )sql"},
    // Tournaments: the players' details (never shown to others), one
    // outstanding seed per player, each instance's standings, its settlement
    // and the prizes it fixed, and a log of every accepted result.
    {7, R"sql(
        CREATE TABLE tournament_users(
            uid TEXT PRIMARY KEY REFERENCES players(uid),
            name TEXT NOT NULL,
            email TEXT NOT NULL,
            updated_ms INTEGER NOT NULL);
        CREATE TABLE tournament_seeds(
            uid TEXT PRIMARY KEY REFERENCES players(uid),
            seed INTEGER NOT NULL,
            issued_ms INTEGER NOT NULL);
        CREATE TABLE tournament_instances(
            type TEXT NOT NULL,
            start_ms INTEGER NOT NULL,
            end_ms INTEGER NOT NULL,
            settled_ms INTEGER,
            PRIMARY KEY(type, start_ms));
        CREATE INDEX tournament_instances_open ON tournament_instances(end_ms) WHERE settled_ms IS NULL;
        CREATE TABLE tournament_standings(
            type TEXT NOT NULL,
            start_ms INTEGER NOT NULL,
            uid TEXT NOT NULL REFERENCES players(uid),
            wins INTEGER NOT NULL DEFAULT 0,
            games_played INTEGER NOT NULL DEFAULT 0,
            best_time INTEGER NOT NULL DEFAULT 0,
            least_moves INTEGER NOT NULL DEFAULT 0,
            reached_ms INTEGER NOT NULL DEFAULT 0,
            PRIMARY KEY(type, start_ms, uid));
        CREATE INDEX tournament_standings_uid ON tournament_standings(uid);
        CREATE TABLE tournament_prizes(
            type TEXT NOT NULL,
            start_ms INTEGER NOT NULL,
            rank INTEGER NOT NULL,
            uid TEXT NOT NULL REFERENCES players(uid),
            sats INTEGER NOT NULL CHECK(sats > 0),
            paid_ms INTEGER,
            PRIMARY KEY(type, start_ms, rank));
        CREATE TABLE tournament_games(
            id INTEGER PRIMARY KEY,
            uid TEXT NOT NULL,
            type TEXT NOT NULL,
            start_ms INTEGER NOT NULL,
            seed INTEGER NOT NULL,
            won INTEGER NOT NULL,
            moves INTEGER NOT NULL,
            seconds INTEGER NOT NULL,
            at_ms INTEGER NOT NULL);
    )sql"},
    // Referral codes and redemptions: one redemption per player, ever.
    {8, R"sql(
        CREATE TABLE referral_codes(
            uid TEXT PRIMARY KEY REFERENCES players(uid),
            code TEXT NOT NULL UNIQUE,
            device_id TEXT NOT NULL,
            created_ms INTEGER NOT NULL);
        CREATE TABLE referral_redemptions(
            redeemer_uid TEXT PRIMARY KEY REFERENCES players(uid),
            inviter_uid TEXT NOT NULL REFERENCES players(uid),
            code TEXT NOT NULL,
            created_ms INTEGER NOT NULL,
            inviter_claimed INTEGER NOT NULL DEFAULT 0,
            CHECK(redeemer_uid <> inviter_uid));
        CREATE INDEX referral_redemptions_inviter ON referral_redemptions(inviter_uid, inviter_claimed, created_ms);
    )sql"},
    // The reply of the call that made a change, for its repeats.
    {9, R"sql(
        ALTER TABLE request_ids ADD COLUMN reply TEXT;
    )sql"},
    // Jackpot spins: one per player and window.
    {10, R"sql(
        CREATE TABLE jackpot_claims(
            uid TEXT NOT NULL REFERENCES players(uid),
            window_start_ms INTEGER NOT NULL,
            prize_id TEXT NOT NULL,
            sats INTEGER NOT NULL,
            claimed_ms INTEGER NOT NULL,
            PRIMARY KEY(uid, window_start_ms));
        CREATE INDEX jackpot_claims_recent ON jackpot_claims(claimed_ms);
    )sql"},
    // House ads: every impression handed out, its steps, what its confirmed
    // completion paid for and whether its revenue was counted; and the
    // offerwall provider's postbacks, once per transaction id.
    {11, R"sql(
        CREATE TABLE ad_impressions(
            id TEXT PRIMARY KEY,
            uid TEXT NOT NULL REFERENCES players(uid),
            ad_unit TEXT NOT NULL,
            format TEXT NOT NULL,
            creative_id TEXT NOT NULL,
            duration_ms INTEGER NOT NULL,
            revenue_micros INTEGER NOT NULL,
            requested_ms INTEGER NOT NULL,
            expires_ms INTEGER NOT NULL,
            shown_ms INTEGER NOT NULL DEFAULT 0,
            clicked_ms INTEGER NOT NULL DEFAULT 0,
            closed_ms INTEGER NOT NULL DEFAULT 0,
            completed_ms INTEGER NOT NULL DEFAULT 0,
            used_for TEXT,
            used_ms INTEGER NOT NULL DEFAULT 0,
            revenue_counted INTEGER NOT NULL DEFAULT 0) WITHOUT ROWID;
        CREATE INDEX ad_impressions_completions ON ad_impressions(uid, completed_ms) WHERE completed_ms > 0;
        CREATE INDEX ad_impressions_uncounted ON ad_impressions(uid, format, shown_ms)
            WHERE shown_ms > 0 AND revenue_counted = 0;
        CREATE INDEX ad_impressions_used ON ad_impressions(uid, used_for) WHERE used_for IS NOT NULL;
        CREATE TABLE offer_postbacks(
            transaction_id TEXT PRIMARY KEY,
            uid TEXT NOT NULL REFERENCES players(uid),
            offer_id TEXT NOT NULL,
            sats INTEGER NOT NULL CHECK(sats > 0),
            day INTEGER NOT NULL,
            received_ms INTEGER NOT NULL) WITHOUT ROWID;
        CREATE INDEX offer_postbacks_day ON offer_postbacks(uid, day);
    )sql"},
    // Analytics: the app-event stream, crash reports with a count per
    // signature, push messages queued for players, and ratings.
    {12, R"sql(
        CREATE TABLE analytics_batches(
            identity_id TEXT NOT NULL,
            batch_key TEXT NOT NULL,
            uid TEXT NOT NULL,
            received_ms INTEGER NOT NULL,
            event_count INTEGER NOT NULL,
            PRIMARY KEY(identity_id, batch_key));
        CREATE TABLE analytics_events(
            id INTEGER PRIMARY KEY,
            identity_id TEXT NOT NULL,
            uid TEXT NOT NULL,
            name TEXT NOT NULL,
            body TEXT NOT NULL,
            received_ms INTEGER NOT NULL);
        CREATE INDEX analytics_events_name ON analytics_events(name, received_ms);
        CREATE TABLE crash_signatures(
            signature TEXT PRIMARY KEY,
            count INTEGER NOT NULL,
            summary TEXT NOT NULL,
            first_ms INTEGER NOT NULL,
            last_ms INTEGER NOT NULL);
        CREATE TABLE crash_reports(
            uid TEXT NOT NULL,
            report_id TEXT NOT NULL,
            signature TEXT NOT NULL REFERENCES crash_signatures(signature),
            signal INTEGER NOT NULL,
            version TEXT NOT NULL,
            body TEXT NOT NULL,
            crashed_ms INTEGER NOT NULL,
            received_ms INTEGER NOT NULL,
            PRIMARY KEY(uid, report_id));
        CREATE TABLE push_messages(
            guid TEXT PRIMARY KEY,
            uid TEXT NOT NULL REFERENCES players(uid),
            data TEXT NOT NULL,
            queued_ms INTEGER NOT NULL,
            received_ms INTEGER);
        CREATE INDEX push_messages_pending ON push_messages(uid, received_ms, queued_ms);
        CREATE TABLE reviews(
            uid TEXT PRIMARY KEY REFERENCES players(uid),
            stars INTEGER NOT NULL CHECK(stars BETWEEN 1 AND 5),
            comment TEXT NOT NULL,
            version TEXT NOT NULL,
            created_ms INTEGER NOT NULL);
    )sql"},
    // Wallet connection: one-time sessions, the sign-in nonces (each used
    // once), the address each player proved, and the paid wins of the deal
    // in play.
    {13, R"sql(
        CREATE TABLE wallet_sessions(
            id TEXT PRIMARY KEY,
            uid TEXT NOT NULL REFERENCES players(uid),
            created_ms INTEGER NOT NULL,
            expires_ms INTEGER NOT NULL,
            status TEXT NOT NULL DEFAULT 'pending' CHECK(status IN ('pending', 'connected', 'refused')),
            address TEXT NOT NULL DEFAULT '',
            nonce TEXT NOT NULL DEFAULT '',
            message TEXT NOT NULL DEFAULT '',
            message_expires_ms INTEGER NOT NULL DEFAULT 0,
            detail TEXT NOT NULL DEFAULT '',
            finished_ms INTEGER);
        CREATE INDEX wallet_sessions_expiry ON wallet_sessions(expires_ms);
        CREATE TABLE wallet_nonces(
            nonce TEXT PRIMARY KEY,
            issued_ms INTEGER NOT NULL,
            used_ms INTEGER);
        CREATE TABLE wallet_bindings(
            uid TEXT PRIMARY KEY REFERENCES players(uid),
            address TEXT NOT NULL UNIQUE,
            bound_ms INTEGER NOT NULL);
        ALTER TABLE wallets ADD COLUMN deal_wins INTEGER NOT NULL DEFAULT 0;
    )sql"},
};

// The most queued writes that share one transaction, and so one commit. With 700 writes waiting,
// the first group takes 512 and the next takes the other 188.
constexpr std::size_t kMaxGroup = 512;
// Pause between checkpoints when the log stays small. Under steady writes a
// checkpoint beside the writer never catches up with the log's end, so the log
// would only grow: past `restartPages` the writer itself finishes one after a
// commit (the thread has copied most pages by then), and the log starts over.
constexpr auto kCheckpointEvery = std::chrono::seconds(5);

template <typename T> Result<T> FailWith(const std::string& error) { return Result<T>::Fail(error); }

// Brings the schema up to the newest version inside one transaction, so the file ends up either
// fully upgraded or as it was. A new file reports version 0 and runs the whole list; a file at
// version 9 runs 10 to 13. A file that is already current runs nothing and just commits.
Status Migrate(sql::Connection& db) {
    // IMMEDIATE takes the write lock before the version is read. With a plain BEGIN, two processes
    // opening the same file could both read the old version and then both try to create the same
    // tables.
    if (auto s = db.Exec("BEGIN IMMEDIATE"); !s) return s;
    // Ends the transaction and passes the error on, so that an early return cannot leave the
    // connection inside an open transaction.
    auto rollback = [&](const std::string& error) {
        db.Exec("ROLLBACK");
        return Fail(error);
    };
    auto version = db.Prepare("PRAGMA user_version");
    if (!version) return rollback(version.error());
    int current = 0;
    {
        // This scope ends the use of the version query before the migrations start changing the
        // schema.
        sql::StatementUse use(*version);
        auto row = use->Step();
        if (!row) return rollback(row.error());
        current = static_cast<int>(use->Int(0));
    }
    const int latest = SqliteStorage::SchemaVersion();
    // An older server must not write to a schema it does not know. With 13 as the newest entry, a
    // file at 14 is refused and left unchanged.
    if (current > latest)
        return rollback("database schema version " + std::to_string(current) + " is newer than this server (" +
                        std::to_string(latest) + ")");
    for (const Migration& m : kMigrations) {
        // Skips what this file has had already; equality counts as done, since the stored number
        // is that of the last entry applied.
        if (m.version <= current) continue;
        if (auto s = db.Exec(m.sql); !s) return rollback("migration " + std::to_string(m.version) + ": " + s.error());
        // A pragma takes no bound parameters; the value is our own constant.
        const std::string set = "PRAGMA user_version = " + std::to_string(m.version);
        // user_version lives in the database header and takes part in the transaction, so a later
        // failure rolls the number back together with the tables.
        if (auto s = db.Exec(set.c_str()); !s) return rollback(s.error());
    }
    if (auto s = db.Exec("COMMIT"); !s) return rollback(s.error());
    return Ok();
}

std::string BestTimesJson(const std::vector<BestTimeEntry>& entries) { return engine::json::Write(entries); }

// Text that does not parse gives an empty list instead of an error, so the rest of a stats row can
// still be read.
std::vector<BestTimeEntry> BestTimesFromJson(const std::string& text) {
    auto parsed = engine::json::Parse<std::vector<BestTimeEntry>>(text);
    return parsed ? *parsed : std::vector<BestTimeEntry>{};
}

// Takes a connection rather than leasing one, so that ReadStats can call it on a reader and
// RecordGame can call it inside its write job, where it sees that job's transaction. The join with
// players supplies the display name, which the stats table does not store. Both rows are created
// together by BindPlayer, so a missing one is reported as an unknown player.
Result<PlayerStats> ReadStatsRow(sql::Connection& db, const std::string& uid) {
    auto stmt = db.Prepare(
        "SELECT s.played, s.won, s.current_streak, s.best_streak, s.win_seconds_total, s.win_moves_total, "
        "s.best_times, p.display_name FROM stats s JOIN players p ON p.uid = s.uid WHERE s.uid = ?1");
    if (!stmt) return FailWith<PlayerStats>(stmt.error());
    sql::StatementUse use(*stmt);
    use->Bind(1, uid);
    // Step has three answers: a failed result for an error, false when there is no row, and true
    // when a row is ready. The two checks below tell the first two apart; reading a column makes
    // sense in the third case alone.
    auto row = use->Step();
    if (!row) return FailWith<PlayerStats>(row.error());
    if (!*row) return FailWith<PlayerStats>("unknown player");
    // Columns are read by position, so the numbers here have to follow the order of the SELECT
    // list.
    PlayerStats s;
    s.played = use->Int(0);
    s.won = use->Int(1);
    s.currentStreak = use->Int(2);
    s.bestStreak = use->Int(3);
    s.winSecondsTotal = use->Int(4);
    s.winMovesTotal = use->Int(5);
    s.bestTimes = BestTimesFromJson(use->Text(6));
    s.displayName = use->Text(7);
    return Result<PlayerStats>::Ok(std::move(s));
}

}  // namespace

// Gives back what BorrowReader handed out and wakes one waiting thread. The cast holds because
// this pool contains sqlite::Database objects and nothing else. The list has plain pointers;
// ownership stays with readers_ for the whole life of the storage.
void SqliteStorage::ReturnReader(sql::Connection* db) {
    std::lock_guard lock(readMutex_);
    freeReaders_.push_back(static_cast<sqlite::Database*>(db));
    readFree_.notify_one();
}

// Relies on the last entry having the highest version.
int SqliteStorage::SchemaVersion() { return kMigrations[std::size(kMigrations) - 1].version; }

Result<std::unique_ptr<SqliteStorage>> SqliteStorage::Open(const std::filesystem::path& file, StorageTuning tuning) {
    using R = Result<std::unique_ptr<SqliteStorage>>;
    std::unique_ptr<SqliteStorage> storage(new SqliteStorage());
    storage->file_ = file;
    storage->tuning_ = tuning;
    auto writer = sqlite::Database::Open(file, false);
    if (!writer) return R::Fail(writer.error());
    storage->writer_ = std::move(*writer);
    // Sealed secrets and token hashes live here: owner only (the WAL files follow the main file).
    std::error_code ec;
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace, ec);
    sqlite::Database& db = *storage->writer_;
    {
        // The WAL choice is stored in the file, so connections opened later find it in place. It
        // lets readers go on with their snapshot while the writer commits, which the separate
        // reader pool depends on.
        auto mode = db.Prepare("PRAGMA journal_mode = WAL");
        if (!mode) return R::Fail(mode.error());
        sql::StatementUse use(*mode);
        auto row = use->Step();
        if (!row) return R::Fail("cannot switch to WAL: " + row.error());
        if (use->Text(0) != "wal") return R::Fail("the database refuses WAL mode (" + use->Text(0) + ")");
    }
    // FULL: a commit has reached the disk before the caller hears of it.
    // A log that started over is cut back to this size rather than kept at its largest.
    for (const char* pragma :
         {"PRAGMA synchronous = FULL", "PRAGMA foreign_keys = ON", "PRAGMA journal_size_limit = 67108864"})
        if (auto s = db.Exec(pragma); !s) return R::Fail(s.error());
    if (auto s = Migrate(db); !s) return R::Fail(s.error());

    // Checkpoints move to their own connection and thread.
    sqlite3_wal_hook(db.Handle(), &SqliteStorage::OnWalCommit, storage.get());
    auto checkpointer = sqlite::Database::Open(file, false);
    if (!checkpointer) return R::Fail(checkpointer.error());
    storage->checkpointer_ = std::move(*checkpointer);
    // synchronous belongs to a connection, not to the file, so the writer's setting does not carry
    // over to this one.
    if (auto s = storage->checkpointer_->Exec("PRAGMA synchronous = FULL"); !s) return R::Fail(s.error());

    // At least one reader is opened even when the setting is zero or negative; with an empty pool
    // BorrowReader would wait forever.
    for (int i = 0; i < std::max(1, tuning.readConnections); ++i) {
        auto reader = sqlite::Database::Open(file, true);
        if (!reader) return R::Fail(reader.error());
        // The free list borrows the pointer and readers_ owns the connection. The pointer is taken
        // first because the next line moves the owner away.
        storage->freeReaders_.push_back(reader->get());
        storage->readers_.push_back(std::move(*reader));
    }
    // From here on writer_ belongs to this thread: jobs receive it as their argument and other
    // threads reach it through the queue.
    storage->writerThread_ = std::thread([s = storage.get()] { s->WriterLoop(); });
    storage->checkpointThread_ = std::thread([s = storage.get()] { s->CheckpointLoop(); });
    return R::Ok(std::move(storage));
}

SqliteStorage::~SqliteStorage() { Close(); }

// Stops the writer before the checkpoint thread, so that the last checkpoint finds no more commits
// coming. Writes accepted before stopping_ was set are still carried out and answered; later ones
// are refused by RunQueued. A call after a finished Close returns at once, which lets the
// destructor call it again.
void SqliteStorage::Close() {
    {
        std::lock_guard lock(writeMutex_);
        if (stopping_ && !writerThread_.joinable()) return;
        // Set under the mutex that RunQueued holds when it tests the flag and queues its write, so
        // no write can enter the queue after the writer has decided to leave.
        stopping_ = true;
    }
    writeWake_.notify_all();
    if (writerThread_.joinable()) writerThread_.join();
    {
        std::lock_guard lock(checkpointMutex_);
        // Set once the writer has been joined. CheckpointLoop takes this flag to mean that its
        // next round is the last.
        checkpointStop_ = true;
    }
    checkpointWake_.notify_all();
    if (checkpointThread_.joinable()) checkpointThread_.join();
}

// SQLite calls this on the committing thread after a commit, with the number of pages now in the
// log. Three sizes are told apart. If checkpointPages were 1000 and restartPages 4000, a log of
// 500 pages would just be noted as written, one of 1500 would ask the checkpoint thread to start
// now, and one of 4200 would be checkpointed right here, making the writer wait for it.
int SqliteStorage::OnWalCommit(void* self, sqlite3* db, const char*, int pages) {
    auto* storage = static_cast<SqliteStorage*>(self);
    bool first = false;
    {
        std::lock_guard lock(storage->checkpointMutex_);
        // The exchange returns the old value, so just the first commit since the flag was last
        // cleared sends a wake-up. Further small commits find it set and cost no notification.
        first = !std::exchange(storage->logWritten_, true);
    }
    if (first) storage->checkpointWake_.notify_one();
    if (pages >= storage->tuning_.restartPages) {
        int logPages = 0, copied = 0;
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logPages, &copied);
    } else if (pages >= storage->tuning_.checkpointPages) {
        {
            // The flag is set under the mutex and the notification follows. Without the lock it
            // could change between the waiting thread's test and its sleep, and the wake-up would
            // be lost.
            std::lock_guard lock(storage->checkpointMutex_);
            storage->checkpointWanted_ = true;
        }
        storage->checkpointWake_.notify_one();
    }
    // Another value would be reported as an error by the statement that committed, although the
    // commit itself has happened.
    return SQLITE_OK;
}

// Runs on its own thread and sleeps in two stages: first without a limit until something was
// written, then for up to five seconds to gather more commits into one checkpoint. A commit at
// second 0 and another at second 2 are thus copied together at about second 5, unless the log
// grows past checkpointPages or Close asks for the end sooner.
void SqliteStorage::CheckpointLoop() {
    std::unique_lock lock(checkpointMutex_);
    while (true) {
        // Asleep while nothing was written since the last checkpoint: an idle
        // server wakes nobody.
        checkpointWake_.wait(lock, [&] { return logWritten_ || checkpointWanted_ || checkpointStop_; });
        // logWritten_ is missing from this condition on purpose: it is usually what ended the
        // first wait, and testing it here would end the pause at once.
        checkpointWake_.wait_for(lock, kCheckpointEvery, [&] { return checkpointWanted_ || checkpointStop_; });
        // Read while the lock is still held. The value decides both the kind of checkpoint and
        // whether the loop ends, so a stop that arrives during a passive checkpoint gets one more
        // round that empties the log.
        const bool last = checkpointStop_;
        checkpointWanted_ = false;
        // Cleared before the checkpoint, not after it. A commit that lands while pages are being
        // copied sets the flag again and brings another round; clearing it later would lose that
        // commit's signal.
        logWritten_ = false;
        // The commit hook takes this mutex on the writer thread, so holding it through the
        // checkpoint would stall commits.
        lock.unlock();
        // Passive: copies what no reader still needs and never waits for the writer.
        // The last one, with the writer gone, empties the log.
        int logPages = 0, copied = 0;
        sqlite3_wal_checkpoint_v2(checkpointer_->Handle(), nullptr,
                                  last ? SQLITE_CHECKPOINT_TRUNCATE : SQLITE_CHECKPOINT_PASSIVE, &logPages, &copied);
        lock.lock();
        if (last) return;
    }
}

// The first write inside a RequestOnce claims its id in the same savepoint;
// when the id was claimed before, that write and the later ones are skipped.
SqlStorage::WriteJob SqlStorage::ClaimingRequest(WriteJob job, RequestOnce& once, bool& repeated) {
    // The key is copied into the new job, while the flag is a reference to a local of RunWrite.
    // That works because RunWrite does not return before the job has finished.
    return [job = std::move(job), key = once.key(), &repeated](sql::Connection& db) -> Status {
        auto stmt = db.Prepare(
            "INSERT INTO request_ids(identity_id, scope, request_id, created_ms) VALUES(?1, ?2, ?3, ?4) "
            "ON CONFLICT DO NOTHING");
        if (!stmt) return Fail(stmt.error());
        {
            sql::StatementUse use(*stmt);
            use->Bind(1, key.identityId).Bind(2, key.scope).Bind(3, key.requestId).Bind(4, key.nowMs);
            if (auto run = use->Run(); !run) return run;
        }
        // A conflicting insert is not an error and changes no row, so zero changes means the id
        // was already there. The count has to be read before another statement on this connection
        // replaces it.
        repeated = db.Changes() == 0;
        if (repeated) return Ok();
        // Runs in the savepoint that also holds the claim. If the job fails, the claim is rolled
        // back with it and the same request id can be tried again.
        return job(db);
    };
}

// The entry for changes made on behalf of a client. Inside a RequestOnce the first write carries
// the claim, later writes of a claimed request run as they are, and writes of a repeated one are
// skipped with Ok. A skipped job sets nothing, so variables it would have filled keep their
// initial values and the caller has to look at the RequestOnce state to tell the cases apart.
// Outside a RequestOnce the job goes straight to the queue.
Status SqlStorage::RunWrite(WriteKind kind, WriteJob job) {
    RequestOnce* once = RequestOnce::Current();
    if (once && once->state() == RequestOnce::State::Repeated) return Ok();
    bool repeated = false;
    const bool claiming = once && once->state() == RequestOnce::State::Unclaimed;
    if (claiming) job = ClaimingRequest(std::move(job), *once, repeated);
    Status s = RunQueued(kind, std::move(job));
    // Happens after the commit has been confirmed. A failed write leaves the state Unclaimed, so
    // the next write in the same scope attempts the claim again.
    if (claiming && s) once->set_state(repeated ? RequestOnce::State::Repeated : RequestOnce::State::Claimed);
    return s;
}

// One writer connection: every write runs one at a time already.
Status SqliteStorage::RunQueued(WriteKind, WriteJob job) {
    // Lives on this thread's stack while the queue holds a pointer to it. The wait below is what
    // keeps that pointer valid until the writer is done. It is also why jobs may capture their
    // caller's locals and parameters by reference.
    PendingWrite pending;
    pending.job = std::move(job);
    std::unique_lock lock(writeMutex_);
    if (stopping_) return Fail("storage is closed");
    queue_.push_back(&pending);
    writeWake_.notify_one();
    // The result covers the commit, not just the job: done is set after the whole group's
    // transaction has ended. A job that calls back into RunQueued from the writer thread would
    // block here forever, as that same thread would have to serve it.
    pending.wake.wait(lock, [&] { return pending.done; });
    return pending.result;
}

// Collects what is queued into a group, runs it in one transaction and answers the callers. While
// a transaction is running new writes pile up for the next group, so groups grow with the load and
// one commit to disk serves more callers. An idle server makes groups of one.
void SqliteStorage::WriterLoop() {
    sql::Connection& db = *writer_;
    auto exec = [&](const char* sql) -> Status {
        auto stmt = db.Prepare(sql);
        if (!stmt) return Fail(stmt.error());
        sql::StatementUse use(*stmt);
        return use->Run();
    };
    std::unique_lock lock(writeMutex_);
    while (true) {
        // Both conditions are tested together, so a stop request with a filled queue still leads
        // to another group instead of an early exit.
        writeWake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, and everything queued has been written
        std::vector<PendingWrite*> group;
        while (!queue_.empty() && group.size() < kMaxGroup) {
            group.push_back(queue_.front());
            queue_.pop_front();
        }
        // Released for the database work, so that callers can queue their writes meanwhile. The
        // pointers in the group stay valid because their callers wait for done.
        lock.unlock();

        // Takes the write lock at the start, so that a lock conflict shows up here, before a job
        // has run, and is reported to the whole group.
        Status began = exec("BEGIN IMMEDIATE");
        if (!began) {
            for (PendingWrite* p : group) p->result = Fail("cannot start a transaction: " + began.error());
        } else {
            for (PendingWrite* p : group) {
                Status status = exec("SAVEPOINT change");
                if (status) {
                    try {
                        // An exception must not leave the thread, as that would end the process.
                        // It becomes a failed result for this one caller and is rolled back like
                        // other failures.
                        status = p->job(db);
                    } catch (const std::exception& e) {
                        status = Fail(std::string("write failed: ") + e.what());
                    }
                    // A failed change leaves no trace; the others in the group are unaffected.
                    if (!status) exec("ROLLBACK TO change");
                    // Needed in both cases: ROLLBACK TO undoes the changes but leaves the
                    // savepoint open, and RELEASE removes it before the next job opens one with
                    // the same name.
                    exec("RELEASE change");
                }
                p->result = status;
            }
            // Jobs that succeeded have to be turned into failures when the commit does not go
            // through, since their changes are gone. Those that had already failed keep their own,
            // more precise message. In a group of three where the second broke a constraint, the
            // first and third then report the commit error.
            if (Status committed = exec("COMMIT"); !committed) {
                exec("ROLLBACK");
                for (PendingWrite* p : group)
                    if (p->result) p->result = Fail("commit failed: " + committed.error());
            }
        }

        lock.lock();
        for (PendingWrite* p : group) {
            // Set and notified while the lock is held. The waiting caller destroys its
            // PendingWrite as soon as it can take the lock and see done, so notifying after an
            // unlock could touch a condition variable that no longer exists. The lock also makes
            // the result written above visible to the caller.
            p->done = true;
            p->wake.notify_one();
        }
    }
}

// Blocks until a connection is free and takes the one returned last. A thread that keeps one lease
// while asking for another can wait forever when the pool is used up, so a method should hold one
// at a time.
sql::Connection* SqliteStorage::BorrowReader() {
    std::unique_lock lock(readMutex_);
    readFree_.wait(lock, [&] { return !freeReaders_.empty(); });
    sqlite::Database* db = freeReaders_.back();
    freeReaders_.pop_back();
    return db;
}

// An id that exists already violates the primary key and comes back as a failure, not as a
// separate outcome.
Status SqlStorage::CreateIdentity(const Identity& identity) {
    return RunWrite([&](sql::Connection& db) -> Status {
        return sql::Run(
            db, "INSERT INTO identities(id, pool_id, created_ms) VALUES(?1, ?2, ?3)",
            [&](sql::Statement& st) { st.Bind(1, identity.id).Bind(2, identity.poolId).Bind(3, identity.createdMs); });
    });
}

// No row gives an empty optional, so callers can tell an unknown id from a failed query.
Result<std::optional<Identity>> SqlStorage::FindIdentity(const std::string& id) {
    auto db = LeaseReader();
    return sql::QueryOne(
        *db, "SELECT id, pool_id, created_ms FROM identities WHERE id = ?1",
        [&](sql::Statement& st) { st.Bind(1, id); },
        [](sql::Statement& st) {
            return Identity{st.Text(0), st.Text(1), st.Int(2)};
        });
}

// The identity must exist, as the writer connection enforces foreign keys, and a known access key
// id is refused by the primary key. The sealed secret is bound as a blob because its bytes need
// not be valid text.
Status SqlStorage::StoreCredentials(const StoredCredentials& c) {
    return RunWrite([&](sql::Connection& db) -> Status {
        auto stmt = db.Prepare(
            "INSERT INTO credentials(access_key_id, identity_id, sealed_secret, token_hash, expires_s, created_ms) "
            "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
        if (!stmt) return Fail(stmt.error());
        sql::StatementUse use(*stmt);
        use->Bind(1, c.accessKeyId).Bind(2, c.identityId).BindBlob(3, c.sealedSecret).Bind(4, c.tokenHash);
        use->Bind(5, c.expiresSeconds).Bind(6, c.createdMs);
        return use->Run();
    });
}

// The query does not look at the expiry. An expired row is returned with its expiry time until
// DeleteExpiredCredentials removes it.
Result<std::optional<StoredCredentials>> SqlStorage::FindCredentials(const std::string& accessKeyId) {
    auto db = LeaseReader();
    return sql::QueryOne(
        *db,
        "SELECT access_key_id, identity_id, sealed_secret, token_hash, expires_s, created_ms FROM credentials "
        "WHERE access_key_id = ?1",
        [&](sql::Statement& st) { st.Bind(1, accessKeyId); },
        [](sql::Statement& st) {
            return StoredCredentials{st.Text(0), st.Text(1), st.Blob(2), st.Text(3), st.Int(4), st.Int(5)};
        });
}

// Removes what expired strictly before the given second: with 1000, a row expiring at 999 goes and
// one expiring at 1000 stays. The index on expires_s spares a scan of the table.
Result<std::int64_t> SqlStorage::DeleteExpiredCredentials(std::int64_t beforeSeconds) {
    std::int64_t removed = 0;
    Status s = RunWrite([&](sql::Connection& db) -> Status {
        auto stmt = db.Prepare("DELETE FROM credentials WHERE expires_s < ?1");
        if (!stmt) return Fail(stmt.error());
        sql::StatementUse use(*stmt);
        use->Bind(1, beforeSeconds);
        Status run = use->Run();
        removed = db.Changes();
        return run;
    });
    if (!s) return Result<std::int64_t>::Fail(s.error());
    return Result<std::int64_t>::Ok(removed);
}

// Ties an identity to a player id, one to one. With A bound to u1, asking for A and u1 again gives
// Bound, A and u2 gives IdentityHasOtherUid, and B and u1 gives UidTakenByOtherIdentity. The
// checks and the inserts share one job, so two first calls for the same uid cannot both pass.
// newDbid is used when a player is created and ignored on a repeat.
Result<BindOutcome> SqlStorage::BindPlayer(const std::string& identityId, const std::string& uid,
                                           const std::string& newDbid, std::int64_t nowMs) {
    BindOutcome outcome = BindOutcome::Bound;
    Status s = RunWrite([&](sql::Connection& db) -> Status {
        {
            auto stmt = db.Prepare("SELECT uid FROM players WHERE identity_id = ?1");
            if (!stmt) return Fail(stmt.error());
            sql::StatementUse use(*stmt);
            use->Bind(1, identityId);
            auto row = use->Step();
            if (!row) return Fail(row.error());
            if (*row) {
                // The identity is looked up first, so that a repeated call ends here as Bound; the
                // uid check below would otherwise mistake the player's own row for someone else's.
                // A refusal returns Ok because nothing was written that needs rolling back.
                outcome = use->Text(0) == uid ? BindOutcome::Bound : BindOutcome::IdentityHasOtherUid;
                return Ok();
            }
        }
        {
            auto stmt = db.Prepare("SELECT 1 FROM players WHERE uid = ?1");
            if (!stmt) return Fail(stmt.error());
            sql::StatementUse use(*stmt);
            use->Bind(1, uid);
            auto row = use->Step();
            if (!row) return Fail(row.error());
            if (*row) {
                outcome = BindOutcome::UidTakenByOtherIdentity;
                return Ok();
            }
        }
        {
            // A dbid that another player has already violates its unique constraint, and the whole
            // binding fails.
            auto stmt = db.Prepare("INSERT INTO players(uid, identity_id, dbid, created_ms) VALUES(?1, ?2, ?3, ?4)");
            if (!stmt) return Fail(stmt.error());
            sql::StatementUse use(*stmt);
            use->Bind(1, uid).Bind(2, identityId).Bind(3, newDbid).Bind(4, nowMs);
            if (auto run = use->Run(); !run) return run;
        }
        // Creates the zeroed stats row in the same savepoint as the player. ReadStatsRow joins the
        // two, and RecordGame updates this row without inserting one, so a player without it could
        // not record a game.
        auto stmt = db.Prepare(
            "INSERT INTO stats(uid, played, won, current_streak, best_streak, win_seconds_total, win_moves_total, "
            "best_times) VALUES(?1, 0, 0, 0, 0, 0, 0, '[]')");
        if (!stmt) return Fail(stmt.error());
        sql::StatementUse use(*stmt);
        use->Bind(1, uid);
        outcome = BindOutcome::Bound;
        return use->Run();
    });
    if (!s) return Result<BindOutcome>::Fail(s.error());
    return Result<BindOutcome>::Ok(outcome);
}

// identity_id is unique among players, so at most one row can match.
Result<std::optional<Player>> SqlStorage::FindPlayerByIdentity(const std::string& identityId) {
    auto db = LeaseReader();
    return sql::QueryOne(
        *db, "SELECT uid, identity_id, dbid, display_name FROM players WHERE identity_id = ?1",
        [&](sql::Statement& st) { st.Bind(1, identityId); },
        [](sql::Statement& st) {
            return Player{st.Text(0), st.Text(1), st.Text(2), st.Text(3)};
        });
}

Result<PlayerStats> SqlStorage::ReadStats(const std::string& uid) {
    auto db = LeaseReader();
    return ReadStatsRow(*db, uid);
}

// Reads the stats, lets the callback compute the new ones and writes them back in one job, so two
// games finished at the same moment are both counted. The callback runs on the writer thread
// inside the open transaction: it should be quick, and it must not call a write method of this
// storage, which would wait for the very thread it is running on.
Result<PlayerStats> SqlStorage::RecordGame(const std::string& uid, const GameResult& game,
                                           const std::function<PlayerStats(const PlayerStats&)>& update) {
    PlayerStats after;
    Status s = RunWrite([&](sql::Connection& db) -> Status {
        auto before = ReadStatsRow(db, uid);
        if (!before) return Fail(before.error());
        after = update(*before);
        // The name comes from the players table and is not stored below. Restoring it keeps the
        // returned stats right even if the callback built a fresh object.
        after.displayName = before->displayName;
        {
            auto stmt = db.Prepare(
                "UPDATE stats SET played = ?2, won = ?3, current_streak = ?4, best_streak = ?5, "
                "win_seconds_total = ?6, win_moves_total = ?7, best_times = ?8 WHERE uid = ?1");
            if (!stmt) return Fail(stmt.error());
            sql::StatementUse use(*stmt);
            use->Bind(1, uid).Bind(2, after.played).Bind(3, after.won).Bind(4, after.currentStreak);
            use->Bind(5, after.bestStreak).Bind(6, after.winSecondsTotal).Bind(7, after.winMovesTotal);
            use->Bind(8, BestTimesJson(after.bestTimes));
            if (auto run = use->Run(); !run) return run;
        }
        {
            // A finished deal: its paid wins are counted afresh.
            auto reset = db.Prepare("UPDATE wallets SET deal_wins = 0 WHERE uid = ?1");
            if (!reset) return Fail(reset.error());
            sql::StatementUse use(*reset);
            use->Bind(1, uid);
            if (auto run = use->Run(); !run) return run;
        }
        // The log row is more than a record. ClaimJackpot looks here for wins within its window,
        // and RedeemReferral takes a row as proof that the player is not new. Wins are stored as
        // 1, the value ClaimJackpot compares with.
        return sql::Run(
            db, "INSERT INTO games(uid, won, moves, seconds, at_ms) VALUES(?1, ?2, ?3, ?4, ?5)",
            [&](sql::Statement& st) {
                st.Bind(1, uid).Bind(2, std::int64_t{game.won ? 1 : 0}).Bind(3, game.moves).Bind(4, game.seconds);
                st.Bind(5, game.atMs);
            });
    });
    if (!s) return Result<PlayerStats>::Fail(s.error());
    return Result<PlayerStats>::Ok(std::move(after));
}

Status SqlStorage::SetDisplayName(const std::string& uid, const std::string& name) {
    return RunWrite([&](sql::Connection& db) -> Status {
        auto stmt = db.Prepare("UPDATE players SET display_name = ?2 WHERE uid = ?1");
        if (!stmt) return Fail(stmt.error());
        sql::StatementUse use(*stmt);
        use->Bind(1, uid).Bind(2, name);
        if (auto run = use->Run(); !run) return run;
        // SQLite counts matched rows even when the new value equals the old one, so setting the
        // same name again does not look like a missing player.
        if (db.Changes() == 0) return Fail("unknown player");
        return Ok();
    });
}

// Stores a batch together with its key. The key's row and the events share a savepoint, so if one
// event fails the key is released as well and the client can send the whole batch again. The
// result is false when the batch had been stored earlier and nothing was added.
Result<bool> SqlStorage::StoreEventBatch(const EventBatch& batch) {
    bool stored = true;
    Status s = RunWrite([&](sql::Connection& db) -> Status {
        if (auto claimed =
                ClaimBatchKey(db,
                              "INSERT INTO event_batches(identity_id, batch_key, uid, received_ms, event_count) "
                              "VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT(identity_id, batch_key) DO NOTHING",
                              batch, stored);
            !claimed || !stored)
            return claimed;
        auto stmt = db.Prepare(
            "INSERT INTO events(identity_id, batch_key, uid, description, location, body, received_ms) "
            "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        if (!stmt) return Fail(stmt.error());
        for (const StoredEvent& e : batch.events) {
            // One prepared statement serves the whole batch; a fresh use per event starts the next
            // insert with its own bindings.
            sql::StatementUse use(*stmt);
            use->Bind(1, batch.identityId);
            // A batch without a key is stored with NULL rather than an empty string, which keeps
            // its events from looking like members of a batch named by an empty key.
            if (batch.batchKey.empty())
                use->BindNull(2);
            else
                use->Bind(2, batch.batchKey);
            use->Bind(3, e.uid).Bind(4, e.description).Bind(5, e.location).Bind(6, e.json).Bind(7, batch.receivedMs);
            if (auto run = use->Run(); !run) return run;
        }
        return Ok();
    });
    if (!s) return Result<bool>::Fail(s.error());
    return Result<bool>::Ok(stored);
}

// Forgets request ids older than the given time; a request repeated after that counts as new. It
// goes to RunQueued directly, so this housekeeping neither claims an id nor gets skipped inside a
// caller's RequestOnce.
Result<std::int64_t> SqlStorage::DeleteRequestIdsBefore(std::int64_t beforeMs) {
    std::int64_t removed = 0;
    Status s = RunQueued([&](sql::Connection& db) -> Status {
        auto stmt = db.Prepare("DELETE FROM request_ids WHERE created_ms < ?1");
        if (!stmt) return Fail(stmt.error());
        sql::StatementUse use(*stmt);
        use->Bind(1, beforeMs);
        if (auto run = use->Run(); !run) return run;
        removed = db.Changes();
        return Ok();
    });
    if (!s) return Result<std::int64_t>::Fail(s.error());
    return Result<std::int64_t>::Ok(removed);
}

// An id that was claimed but has no reply stored gives the same empty answer as an unknown id,
// because the query leaves NULL replies out.
Result<std::optional<std::string>> SqlStorage::FindRequestReply(const RequestKey& key) {
    auto db = LeaseReader();
    return sql::QueryOne(
        *db,
        "SELECT reply FROM request_ids WHERE identity_id = ?1 AND scope = ?2 AND request_id = ?3 AND reply IS NOT "
        "NULL",
        [&](sql::Statement& st) { st.Bind(1, key.identityId).Bind(2, key.scope).Bind(3, key.requestId); },
        [](sql::Statement& st) { return st.Text(0); });
}

// Adds the reply to a row that the claim has already created. If no such row exists the update
// matches nothing and Ok is still returned, so it has to follow the change that claimed the id.
Status SqlStorage::StoreRequestReply(const RequestKey& key, const std::string& reply) {
    // Not a change of its own: past any RequestOnce of the caller.
    return RunQueued([&](sql::Connection& db) -> Status {
        return sql::Run(db,
                        "UPDATE request_ids SET reply = ?4 WHERE identity_id = ?1 AND scope = ?2 AND request_id = ?3",
                        [&](sql::Statement& st) {
                            st.Bind(1, key.identityId).Bind(2, key.scope).Bind(3, key.requestId).Bind(4, reply);
                        });
    });
}

// Adds up the stored size of an identity's event bodies. A body consisting of one "é" in UTF-8
// counts as 2. SUM over no rows is NULL, which COALESCE turns into 0 for an identity without
// events.
Result<std::int64_t> SqlStorage::EventBytes(const std::string& identityId) {
    // Bytes, not characters: SQLite counts a text's bytes once it is cast to a blob.
    static constexpr const char* kSqlite =
        "SELECT COALESCE(SUM(LENGTH(CAST(body AS BLOB))), 0) FROM events WHERE identity_id = ?1";
    // OCTET_LENGTH counts bytes by itself, so this dialect needs no cast.
    static constexpr const char* kPostgres =
        "SELECT COALESCE(SUM(OCTET_LENGTH(body)), 0) FROM events WHERE identity_id = ?1";
    return IdentityNumber(dialect() == sql::Dialect::Postgres ? kPostgres : kSqlite, identityId);
}

// Adds the write-ahead log to the main file, since recent commits may sit there before a
// checkpoint copies them. A main file of 10 MB with a log of 4 MB gives 14 MB.
Result<std::int64_t> SqliteStorage::DatabaseBytes() {
    std::int64_t total = 0;
    for (const char* suffix : {"", "-wal"}) {
        std::filesystem::path part = file_;
        // The += operator appends characters to the file name; the / operator would make the
        // suffix a separate path component.
        part += suffix;
        std::error_code ec;
        const auto size = std::filesystem::file_size(part, ec);
        // A file whose size cannot be read adds nothing. That is normal for the log, which need
        // not exist.
        if (!ec) total += static_cast<std::int64_t>(size);
    }
    return Result<std::int64_t>::Ok(total);
}

Result<std::int64_t> SqlStorage::CountEvents(const std::string& identityId) {
    return IdentityNumber("SELECT COUNT(*) FROM events WHERE identity_id = ?1", identityId);
}

// Meant for aggregate queries such as COUNT or SUM without GROUP BY, which yield exactly one row.
// For that reason the case of no row is not tested, unlike in CountOne.
Result<std::int64_t> SqlStorage::IdentityNumber(const char* sql, const std::string& identityId) {
    auto db = LeaseReader();
    auto stmt = db->Prepare(sql);
    if (!stmt) return Result<std::int64_t>::Fail(stmt.error());
    sql::StatementUse use(*stmt);
    use->Bind(1, identityId);
    auto row = use->Step();
    if (!row) return Result<std::int64_t>::Fail(row.error());
    return Result<std::int64_t>::Ok(use->Int(0));
}

namespace {

// Statements are cached by the address of their text: each one is a literal.
#define BRIGHTPIP_GROUP_COLUMNS "SELECT g.guid, g.name, g.invite_code, g.owner_uid, g.created_ms "
// The shared column list has the order in which GroupFromRow reads it by position. invite_code is
// unique, so this query finds one group or none.
constexpr const char* kGroupByCode = BRIGHTPIP_GROUP_COLUMNS "FROM player_groups g WHERE g.invite_code = ?1";
// Ordered by the time this player joined; the guid settles ties so that the order stays the same
// between calls.
constexpr const char* kGroupsOfMember = BRIGHTPIP_GROUP_COLUMNS
    "FROM group_members m JOIN player_groups g ON g.guid = m.guid WHERE m.uid = ?1 ORDER BY m.joined_ms, g.guid";
// Goes through the membership row, so an existing group is not found for a player who does not
// belong to it.
constexpr const char* kGroupOfMember = BRIGHTPIP_GROUP_COLUMNS
    "FROM group_members m JOIN player_groups g ON g.guid = m.guid WHERE m.guid = ?1 AND m.uid = ?2";
#undef BRIGHTPIP_GROUP_COLUMNS

GroupRecord GroupFromRow(const sql::Statement& row) {
    return GroupRecord{row.Text(0), row.Text(1), row.Text(2), row.Text(3), row.Int(4)};
}

// The first column of the first row of a query, bound in order (0 without a row).
template <class... Values>
Result<std::int64_t> CountOne(sql::Connection& db, const char* sql, const Values&... values) {
    using R = Result<std::int64_t>;
    auto stmt = db.Prepare(sql);
    if (!stmt) return R::Fail(stmt.error());
    sql::StatementUse use(*stmt);
    // Raised before each bind, and the comma fold runs from left to right, so the first extra
    // argument becomes ?1 and the second ?2. SQL parameters count from one.
    int index = 0;
    (use->Bind(++index, values), ...);
    auto row = use->Step();
    if (!row) return R::Fail(row.error());
    return R::Ok(*row ? use->Int(0) : 0);
}

// The group must exist already, and a second row for the same group and player is refused by the
// primary key. JoinGroup therefore checks membership first to give a proper outcome instead of an
// error.
Status AddMember(sql::Connection& db, const std::string& guid, const std::string& uid, std::int64_t nowMs) {
    return sql::Run(db, "INSERT INTO group_members(guid, uid, joined_ms) VALUES(?1, ?2, ?3)",
                    [&](sql::Statement& st) { st.Bind(1, guid).Bind(2, uid).Bind(3, nowMs); });
}

// Shared by queries with one and with two parameters; the second is bound when it is not empty.
// Finding nothing gives an empty list and is not an error, so callers decide what it means.
Result<std::vector<GroupRecord>> GroupList(sql::Connection& db, const char* sql, const std::string& a,
                                           const std::string& b = {}) {
    using R = Result<std::vector<GroupRecord>>;
    auto stmt = db.Prepare(sql);
    if (!stmt) return R::Fail(stmt.error());
    sql::StatementUse use(*stmt);
    use->Bind(1, a);
    if (!b.empty()) use->Bind(2, b);
    std::vector<GroupRecord> groups;
    while (true) {
        auto row = use->Step();
        if (!row) return R::Fail(row.error());
        if (!*row) break;
        groups.push_back(GroupFromRow(*use));
    }
    return R::Ok(std::move(groups));
}

}  // namespace

// Creates the group with its owner as first member. A full quota or a used invite code is an
// outcome, not a failure, so the caller can react to it, for example by coming back with another
// code. Both inserts are in one savepoint, so no group is left without its owner as a member.
Result<CreateGroupOutcome> SqlStorage::CreateGroup(const GroupRecord& group, std::int64_t maxGroupsPerPlayer) {
    using R = Result<CreateGroupOutcome>;
    CreateGroupOutcome outcome = CreateGroupOutcome::Created;
    Status s = RunWrite([&](sql::Connection& db) -> Status {
        // Counts memberships, not ownership: with a limit of 5, a player who owns 2 groups and has
        // joined 3 others cannot create a sixth.
        auto count = CountOne(db, "SELECT COUNT(*) FROM group_members WHERE uid = ?1", group.ownerUid);
        if (!count) return Fail(count.error());
        if (*count >= maxGroupsPerPlayer) {
            outcome = CreateGroupOutcome::TooManyGroups;
            return Ok();
        }
        auto taken = CountOne(db, "SELECT COUNT(*) FROM player_groups WHERE invite_code = ?1", group.inviteCode);
        if (!taken) return Fail(taken.error());
        if (*taken > 0) {
            outcome = CreateGroupOutcome::CodeTaken;
            return Ok();
        }
        {
            auto stmt = db.Prepare(
                "INSERT INTO player_groups(guid, name, invite_code, owner_uid, created_ms) VALUES(?1, ?2, ?3, ?4, ?5)");
            if (!stmt) return Fail(stmt.error());
            sql::StatementUse use(*stmt);
            use->Bind(1, group.guid).Bind(2, group.name).Bind(3, group.inviteCode).Bind(4, group.ownerUid);
            use->Bind(5, group.createdMs);
            if (auto run = use->Run(); !run) return run;
        }
        return AddMember(db, group.guid, group.ownerUid, group.createdMs);
    });
    if (!s) return R::Fail(s.error());
    return R::Ok(outcome);
}

// Checks in a fixed order: the code, existing membership, room in the group, then the player's own
// limit. Membership comes before room, so a member of a full group hears AlreadyMember and not
// Full. The group is filled in for every outcome but NoSuchCode.
Result<JoinGroupResult> SqlStorage::JoinGroup(const std::string& inviteCode, const std::string& uid, std::int64_t nowMs,
                                              std::int64_t maxMembers, std::int64_t maxGroupsPerPlayer) {
    using R = Result<JoinGroupResult>;
    JoinGroupResult result;
    Status s = RunWrite([&](sql::Connection& db) -> Status {
        // Clears the captured result so that what this run reports does not depend on earlier
        // contents.
        result = {};
        auto found = GroupList(db, kGroupByCode, inviteCode);
        if (!found) return Fail(found.error());
        if (found->empty()) {
            result.outcome = JoinGroupOutcome::NoSuchCode;
            return Ok();
        }
        result.group = found->front();
        // Refers into result, which is safe as long as result.group is not assigned again further
        // down in this job.
        const std::string& guid = result.group->guid;
        auto member = CountOne(db, "SELECT COUNT(*) FROM group_members WHERE guid = ?1 AND uid = ?2", guid, uid);
        if (!member) return Fail(member.error());
        if (*member > 0) {
            result.outcome = JoinGroupOutcome::AlreadyMember;
            return Ok();
        }
        auto members = CountOne(db, "SELECT COUNT(*) FROM group_members WHERE guid = ?1", guid);
        if (!members) return Fail(members.error());
        // Tested before the insert, so the limit itself can be reached: with 50 allowed, the 50th
        // player gets in and the 51st is told Full.
        if (*members >= maxMembers) {
            result.outcome = JoinGroupOutcome::Full;
            return Ok();
        }
        auto mine = CountOne(db, "SELECT COUNT(*) FROM group_members WHERE uid = ?1", uid);
        if (!mine) return Fail(mine.error());
        if (*mine >= maxGroupsPerPlayer) {
            result.outcome = JoinGroupOutcome::TooManyGroups;
            return Ok();
        }
        result.outcome = JoinGroupOutcome::Joined;
        return AddMember(db, guid, uid, nowMs);
    });
    if (!s) return R::Fail(s.error());
    return R::Ok(std::move(result));
}

// Removes the membership and, when it was the last one, the group too, which also frees its invite
// code. False means the player was not a member.
Result<bool> SqlStorage::LeaveGroup(const std::string& guid, const std::string& uid) {
    bool removed = false;
    Status s = RunWrite([&](sql::Connection& db) -> Status {
        {
            auto stmt = db.Prepare("DELETE FROM group_members WHERE guid = ?1 AND uid = ?2");
            if (!stmt) return Fail(stmt.error());
            sql::StatementUse use(*stmt);
            use->Bind(1, guid).Bind(2, uid);
            if (auto run = use->Run(); !run) return run;
            // Read before the second DELETE runs, as that statement would overwrite the count.
            removed = db.Changes() > 0;
        }
        if (!removed) return Ok();
        // Runs in the same transaction as the delete above and so no longer sees the departed
        // member. The emptiness test is part of the statement, so a group with members left is not
        // touched.
        auto stmt = db.Prepare(
            "DELETE FROM player_groups WHERE guid = ?1 AND NOT EXISTS (SELECT 1 FROM group_members WHERE guid = ?1)");
        if (!stmt) return Fail(stmt.error());
        sql::StatementUse use(*stmt);
        use->Bind(1, guid);
        return use->Run();
    });
    if (!s) return Result<bool>::Fail(s.error());
    return Result<bool>::Ok(removed);
}

// Deletes a group on behalf of its owner. An unknown group and a caller who is not the owner both
// give false, with nothing changed.
Result<bool> SqlStorage::DeleteGroup(const std::string& guid, const std::string& ownerUid) {
    bool deleted = false;
    Status s = RunWrite([&](sql::Connection& db) -> Status {
        {
            // Members go first, since their rows refer to the group. The subselect repeats the
            // owner test; without it a stranger's call would empty the group even though the
            // second statement then refuses to delete it.
            auto stmt = db.Prepare(
                "DELETE FROM group_members WHERE guid IN "
                "(SELECT guid FROM player_groups WHERE guid = ?1 AND owner_uid = ?2)");
            if (!stmt) return Fail(stmt.error());
            sql::StatementUse use(*stmt);
            use->Bind(1, guid).Bind(2, ownerUid);
            if (auto run = use->Run(); !run) return run;
        }
        auto stmt = db.Prepare("DELETE FROM player_groups WHERE guid = ?1 AND owner_uid = ?2");
        if (!stmt) return Fail(stmt.error());
        sql::StatementUse use(*stmt);
        use->Bind(1, guid).Bind(2, ownerUid);
        if (auto run = use->Run(); !run) return run;
        deleted = db.Changes() > 0;
        return Ok();
    });
    if (!s) return Result<bool>::Fail(s.error());
    return Result<bool>::Ok(deleted);
}

Result<std::vector<GroupRecord>> SqlStorage::GroupsOf(const std::string& uid) {
    auto db = LeaseReader();
    return GroupList(*db, kGroupsOfMember, uid);
}

// An empty result stands both for a group that does not exist and for one the player is not in, so
// a caller cannot reveal the difference.
Result<std::optional<GroupRecord>> SqlStorage::GroupOfMember(const std::string& guid, const std::string& uid) {
    using R = Result<std::optional<GroupRecord>>;
    auto db = LeaseReader();
    auto found = GroupList(*db, kGroupOfMember, guid, uid);
    if (!found) return R::Fail(found.error());
    if (found->empty()) return R::Ok(std::nullopt);
    return R::Ok(found->front());
}

// Lists the members in joining order. The left join keeps a member without a stats row in the
// list, with zeros and no best times. The stats are filled in part: played, won, total win moves,
// best times and the name are set, while the streaks and total win seconds keep their defaults.
Result<std::vector<GroupMemberRow>> SqlStorage::GroupMembers(const std::string& guid) {
    using R = Result<std::vector<GroupMemberRow>>;
    auto db = LeaseReader();
    auto stmt = db->Prepare(
        "SELECT p.uid, p.display_name, COALESCE(s.played, 0), COALESCE(s.won, 0), COALESCE(s.win_moves_total, 0), "
        "COALESCE(s.best_times, '[]') FROM group_members m JOIN players p ON p.uid = m.uid "
        "LEFT JOIN stats s ON s.uid = m.uid WHERE m.guid = ?1 ORDER BY m.joined_ms, p.uid");
    if (!stmt) return R::Fail(stmt.error());
    sql::StatementUse use(*stmt);
    use->Bind(1, guid);
    std::vector<GroupMemberRow> rows;
    while (true) {
        auto row = use->Step();
        if (!row) return R::Fail(row.error());
        if (!*row) break;
        GroupMemberRow m;
        m.uid = use->Text(0);
        m.displayName = use->Text(1);
        m.stats.played = use->Int(2);
        m.stats.won = use->Int(3);
        m.stats.winMovesTotal = use->Int(4);
        m.stats.bestTimes = BestTimesFromJson(use->Text(5));
        m.stats.displayName = m.displayName;
        rows.push_back(std::move(m));
    }
    return R::Ok(std::move(rows));
}

namespace {

// Used by the read method and by the write job alike. A player without a row gets a
// default-constructed one, not an error, so callers need no separate case for a first visit.
Result<DailyBonusRow> ReadBonusRow(sql::Connection& db, const std::string& uid) {
    using R = Result<DailyBonusRow>;
    auto stmt = db.Prepare("SELECT rewards, max_cards, generated_ms, next_reward_ms FROM daily_bonus WHERE uid = ?1");
    if (!stmt) return R::Fail(stmt.error());
    sql::StatementUse use(*stmt);
    use->Bind(1, uid);
    auto row = use->Step();
    if (!row) return R::Fail(row.error());
    DailyBonusRow bonus;
    if (!*row) return R::Ok(bonus);
    auto rewards = engine::json::Parse<std::vector<std::int64_t>>(use->Text(0));
    // Rewards that do not parse leave the list at its default while the other columns are still
    // read.
    if (rewards) bonus.rewards = *rewards;
    bonus.maxCardsFlipped = use->Int(1);
    bonus.generatedMs = use->Int(2);
    bonus.nextRewardMs = use->Int(3);
    return R::Ok(std::move(bonus));
}

}  // namespace

Result<DailyBonusRow> SqlStorage::ReadDailyBonus(const std::string& uid) {
    auto db = LeaseReader();
    return ReadBonusRow(*db, uid);
}

// Returns the bonus that stands after the call, which is not necessarily the one passed in. With a
// next reward due at 5000, a call at 4000 changes nothing and a call at 5000 stores the fresh
// bonus. A second call then finds it outstanding and returns it unchanged, so rewards cannot be
// drawn again by repeating the request.
Result<DailyBonusRow> SqlStorage::GenerateDailyBonus(const std::string& uid, const DailyBonusRow& fresh,
                                                     std::int64_t nowMs) {
    DailyBonusRow stands;
    Status s = RunWrite([&](sql::Connection& db) -> Status {
        auto current = ReadBonusRow(db, uid);
        if (!current) return Fail(current.error());
        stands = *current;
        // A generated time other than 0 marks a bonus waiting to be claimed; ClaimDailyBonus sets
        // it back to 0.
        if (stands.generatedMs != 0 || stands.nextRewardMs > nowMs) return Ok();
        auto stmt = db.Prepare(
            "INSERT INTO daily_bonus(uid, rewards, max_cards, generated_ms, next_reward_ms) VALUES(?1, ?2, ?3, ?4, ?5) "
            "ON CONFLICT(uid) DO UPDATE SET rewards = ?2, max_cards = ?3, generated_ms = ?4, next_reward_ms = ?5");
        if (!stmt) return Fail(stmt.error());
        sql::StatementUse use(*stmt);
        use->Bind(1, uid).Bind(2, engine::json::Write(fresh.rewards)).Bind(3, fresh.maxCardsFlipped);
        // The due time is carried over from the old row, not taken from the fresh one, because it
        // moves when a bonus is claimed and not when one is generated.
        use->Bind(4, fresh.generatedMs).Bind(5, stands.nextRewardMs);
        if (auto run = use->Run(); !run) return run;
        // Saved first, since the next line overwrites the row that holds it.
        const std::int64_t next = stands.nextRewardMs;
        stands = fresh;
        stands.nextRewardMs = next;
        return Ok();
    });
    if (!s) return Result<DailyBonusRow>::Fail(s.error());
    return Result<DailyBonusRow>::Ok(std::move(stands));
}

Result<bool> SqlStorage::ClaimDailyBonus(const std::string& uid, std::int64_t generatedMs, std::int64_t nextRewardMs) {
    bool claimed = false;
    Status s = RunWrite([&](sql::Connection& db) -> Status {
        // The test and the change are one statement. It matches just the bonus the caller has
        // seen, identified by its generated time: after a first claim the column is 0, so a second
        // claim with the same time changes nothing and gives false. The test against 0 keeps a
        // caller passing 0 from matching a row that was already claimed.
        auto stmt = db.Prepare(
            "UPDATE daily_bonus SET generated_ms = 0, rewards = '[]', next_reward_ms = ?3 "
            "WHERE uid = ?1 AND generated_ms = ?2 AND generated_ms <> 0");
        if (!stmt) return Fail(stmt.error());
        sql::StatementUse use(*stmt);
        use->Bind(1, uid).Bind(2, generatedMs).Bind(3, nextRewardMs);
        if (auto run = use->Run(); !run) return run;
        claimed = db.Changes() > 0;
        return Ok();
    });
    if (!s) return Result<bool>::Fail(s.error());
    return Result<bool>::Ok(claimed);
}

namespace {

// The text of the first column of the first row of a one-key query, or nothing.
Result<std::optional<std::string>> OneText(sql::Connection& db, const char* sql, const std::string& key) {
    return sql::QueryOne(
        db, sql, [&](sql::Statement& st) { st.Bind(1, key); }, [](sql::Statement& st) { return st.Text(0); });
}

}  // namespace

// Gives a player's code and creates it on first use. The common case is answered by a reader
// without a write. Otherwise newCode is called on the writer thread inside the transaction, so it
// must not wait for another write of this storage. The device id is stored at creation and not
// updated later; RedeemReferral compares against it.
Result<std::string> SqlStorage::ReferralCodeOf(const std::string& uid, const std::string& deviceId,
                                               const std::function<std::string()>& newCode, std::int64_t nowMs) {
    using R = Result<std::string>;
    {
        // The scope returns the reader before the write is queued, so it is not kept from others
        // during the wait.
        auto db = LeaseReader();
        auto known = OneText(*db, "SELECT code FROM referral_codes WHERE uid = ?1", uid);
        if (!known) return R::Fail(known.error());
        if (*known) return R::Ok(**known);
    }
    std::string code;
    Status s = RunWrite([&](sql::Connection& db) -> Status {
        // Asked again because another call for the same player may have created a code between the
        // read above and this job. Without the second look the insert would hit the primary key
        // and fail.
        auto known = OneText(db, "SELECT code FROM referral_codes WHERE uid = ?1", uid);
        if (!known) return Fail(known.error());
        if (*known) {
            code = **known;
            return Ok();
        }
        // Tries up to eight candidates. If the first two are in use and the third is free, the
        // third is stored; if all eight are in use the job fails and nothing is written.
        for (int attempt = 0; attempt < 8; ++attempt) {
            code = newCode();
            auto taken = OneText(db, "SELECT uid FROM referral_codes WHERE code = ?1", code);
            if (!taken) return Fail(taken.error());
            if (*taken) continue;
            return sql::Run(
                db, "INSERT INTO referral_codes(uid, code, device_id, created_ms) VALUES(?1, ?2, ?3, ?4)",
                [&](sql::Statement& st) { st.Bind(1, uid).Bind(2, code).Bind(3, deviceId).Bind(4, nowMs); });
        }
        return Fail("no free referral code");
    });
    if (!s) return R::Fail(s.error());
    return R::Ok(code);
}

// Records that a player used an inviter's code, at most once per player. The outcome names the
// first rule that refuses, so the order of the checks decides what the player is told. From the
// moment the code is found, refusals too carry the inviter and the code. Checks and insert share
// one job, so parallel calls cannot exceed the daily cap together.
Result<RedeemResult> SqlStorage::RedeemReferral(const std::string& redeemerUid, const std::string& code,
                                                const std::string& deviceId, std::int64_t nowMs,
                                                std::int64_t dayStartMs, std::int64_t dailyCap) {
    RedeemResult result;
    Status s = RunWrite([&](sql::Connection& db) -> Status {
        result = {};
        {
            auto stmt = db.Prepare("SELECT inviter_uid, code FROM referral_redemptions WHERE redeemer_uid = ?1");
            if (!stmt) return Fail(stmt.error());
            sql::StatementUse use(*stmt);
            use->Bind(1, redeemerUid);
            auto row = use->Step();
            if (!row) return Fail(row.error());
            if (*row) {
                // Reports the inviter and code stored at the first redemption, which may differ
                // from the code passed in now.
                result = {RedeemOutcome::AlreadyRedeemed, use->Text(0), use->Text(1)};
                return Ok();
            }
        }
        std::string inviterDevice;
        {
            auto stmt = db.Prepare("SELECT uid, device_id FROM referral_codes WHERE code = ?1");
            if (!stmt) return Fail(stmt.error());
            sql::StatementUse use(*stmt);
            use->Bind(1, code);
            auto row = use->Step();
            if (!row) return Fail(row.error());
            if (!*row) {
                result.outcome = RedeemOutcome::UnknownCode;
                return Ok();
            }
            result.inviterUid = use->Text(0);
            inviterDevice = use->Text(1);
        }
        result.redeemedCode = code;
        // Returns Ok with the reason in the outcome: a refusal is an answer, and nothing has been
        // written that would need a rollback.
        auto refuse = [&](RedeemOutcome why) {
            result.outcome = why;
            return Ok();
        };
        if (result.inviterUid == redeemerUid) return refuse(RedeemOutcome::OwnCode);
        // An empty device id is left out of the comparison, as two unknown devices would otherwise
        // count as the same one.
        if (!deviceId.empty() && deviceId == inviterDevice) return refuse(RedeemOutcome::SameDevice);
        // Looks for the reverse pair. If A has redeemed B's code, a row has A as redeemer and B as
        // inviter; when B then tries A's code, this query finds that row and the outcome is Cycle.
        auto reverse =
            CountOne(db, "SELECT COUNT(*) FROM referral_redemptions WHERE redeemer_uid = ?1 AND inviter_uid = ?2",
                     result.inviterUid, redeemerUid);
        if (!reverse) return Fail(reverse.error());
        if (*reverse > 0) return refuse(RedeemOutcome::Cycle);
        // A new player: no game played and nothing ever credited.
        auto history = CountOne(
            db,
            "SELECT (SELECT COUNT(*) FROM games WHERE uid = ?1) + (SELECT COUNT(*) FROM ledger_entries WHERE uid = ?1)",
            redeemerUid);
        if (!history) return Fail(history.error());
        if (*history > 0) return refuse(RedeemOutcome::NotNewPlayer);
        // Counts the inviter's redemptions since dayStartMs, which the caller supplies. With a cap
        // of 3, the third of the day passes because it finds two, and the fourth is refused.
        auto today =
            CountOne(db, "SELECT COUNT(*) FROM referral_redemptions WHERE inviter_uid = ?1 AND created_ms >= ?2",
                     result.inviterUid, dayStartMs);
        if (!today) return Fail(today.error());
        if (*today >= dailyCap) return refuse(RedeemOutcome::CapReached);
        // inviter_claimed is left to its default of 0, which is what makes the row appear in
        // UnclaimedReferrals.
        auto stmt = db.Prepare(
            "INSERT INTO referral_redemptions(redeemer_uid, inviter_uid, code, created_ms) VALUES(?1, ?2, ?3, ?4)");
        if (!stmt) return Fail(stmt.error());
        sql::StatementUse use(*stmt);
        use->Bind(1, redeemerUid).Bind(2, result.inviterUid).Bind(3, code).Bind(4, nowMs);
        if (auto run = use->Run(); !run) return run;
        result.outcome = RedeemOutcome::Redeemed;
        return Ok();
    });
    if (!s) return Result<RedeemResult>::Fail(s.error());
    return Result<RedeemResult>::Ok(std::move(result));
}

// Oldest first, with the redeemer's uid settling ties. The list is meant to be handed back to
// MarkReferralsClaimed once it has been dealt with.
Result<std::vector<std::string>> SqlStorage::UnclaimedReferrals(const std::string& inviterUid) {
    using R = Result<std::vector<std::string>>;
    auto db = LeaseReader();
    auto stmt = db->Prepare(
        "SELECT redeemer_uid FROM referral_redemptions WHERE inviter_uid = ?1 AND inviter_claimed = 0 "
        "ORDER BY created_ms, redeemer_uid");
    if (!stmt) return R::Fail(stmt.error());
    sql::StatementUse use(*stmt);
    use->Bind(1, inviterUid);
    std::vector<std::string> out;
    while (true) {
        auto row = use->Step();
        if (!row) return R::Fail(row.error());
        if (!*row) break;
        out.push_back(use->Text(0));
    }
    return R::Ok(std::move(out));
}

// Marks exactly the redeemers passed in, so a redemption that arrived after the list was read
// stays unclaimed for the next time. They are marked in one job, so an error undoes them together.
// An empty list, a pair that does not exist or one marked before does no harm.
Status SqlStorage::MarkReferralsClaimed(const std::string& inviterUid, const std::vector<std::string>& redeemers) {
    return RunWrite([&](sql::Connection& db) -> Status {
        auto stmt = db.Prepare(
            "UPDATE referral_redemptions SET inviter_claimed = 1 WHERE inviter_uid = ?1 AND redeemer_uid = ?2");
        if (!stmt) return Fail(stmt.error());
        for (const std::string& r : redeemers) {
            sql::StatementUse use(*stmt);
            use->Bind(1, inviterUid).Bind(2, r);
            if (auto run = use->Run(); !run) return run;
        }
        return Ok();
    });
}

// Grants one claim per player and window, on condition of a win since the window began. The prize
// is chosen by the caller beforehand and stored just when the claim goes through. A repeat returns
// the stored prize and not the new one, so asking again cannot draw a better prize.
Result<JackpotResult> SqlStorage::ClaimJackpot(const std::string& uid, std::int64_t windowStartMs,
                                               const JackpotClaim& fresh) {
    JackpotResult result;
    Status s = RunWrite([&](sql::Connection& db) -> Status {
        result = {};
        {
            auto stmt = db.Prepare(
                "SELECT prize_id, sats, claimed_ms FROM jackpot_claims WHERE uid = ?1 AND window_start_ms = ?2");
            if (!stmt) return Fail(stmt.error());
            sql::StatementUse use(*stmt);
            use->Bind(1, uid).Bind(2, windowStartMs);
            auto row = use->Step();
            if (!row) return Fail(row.error());
            if (*row) {
                result = {JackpotOutcome::AlreadyClaimed, {use->Text(0), use->Int(1), use->Int(2)}};
                return Ok();
            }
        }
        auto wins =
            CountOne(db, "SELECT COUNT(*) FROM games WHERE uid = ?1 AND won = 1 AND at_ms >= ?2", uid, windowStartMs);
        if (!wins) return Fail(wins.error());
        // The player may come back within the same window: nothing is stored here, so a later win
        // still makes the claim possible.
        if (*wins == 0) {
            result.outcome = JackpotOutcome::NotDue;
            return Ok();
        }
        auto stmt = db.Prepare(
            "INSERT INTO jackpot_claims(uid, window_start_ms, prize_id, sats, claimed_ms) VALUES(?1, ?2, ?3, ?4, ?5)");
        if (!stmt) return Fail(stmt.error());
        sql::StatementUse use(*stmt);
        use->Bind(1, uid).Bind(2, windowStartMs).Bind(3, fresh.prizeId).Bind(4, fresh.sats).Bind(5, fresh.claimedMs);
        if (auto run = use->Run(); !run) return run;
        result = {JackpotOutcome::Claimed, fresh};
        return Ok();
    });
    if (!s) return Result<JackpotResult>::Fail(s.error());
    return Result<JackpotResult>::Ok(std::move(result));
}

// Shows the claims of other players, newest first and at most limit of them. The asking player's
// own are left out by the uid test.
Result<std::vector<JackpotWin>> SqlStorage::RecentJackpots(const std::string& uid, std::int64_t limit) {
    using R = Result<std::vector<JackpotWin>>;
    auto db = LeaseReader();
    auto stmt = db->Prepare(
        "SELECT p.display_name, j.prize_id, j.sats FROM jackpot_claims j JOIN players p ON p.uid = j.uid "
        "WHERE j.uid <> ?1 ORDER BY j.claimed_ms DESC LIMIT ?2");
    if (!stmt) return R::Fail(stmt.error());
    sql::StatementUse use(*stmt);
    use->Bind(1, uid).Bind(2, limit);
    std::vector<JackpotWin> out;
    while (true) {
        auto row = use->Step();
        if (!row) return R::Fail(row.error());
        if (!*row) break;
        out.push_back({use->Text(0), use->Text(1), use->Int(2)});
    }
    return R::Ok(std::move(out));
}

// Copies into a neighbouring file and renames it at the end, so the target name does not refer to
// a half-written copy and an earlier backup survives a failed one. For "game.db" the copy grows as
// "game.db.partial". Both names are in the same directory, which keeps the rename within one file
// system.
Status SqliteStorage::Backup(const std::string& targetFile) {
    const std::filesystem::path target(targetFile);
    std::filesystem::path partial = target;
    partial += ".partial";
    std::error_code ec;
    // Clears what an interrupted run may have left behind. A missing file is the normal case and
    // not an error.
    std::filesystem::remove(partial, ec);
    // The lambda limits the lease to the copy. One reader is busy for that time, and the writer's
    // queue is not involved.
    Status copied = [&] {
        auto db = LeaseReader();
        return static_cast<sqlite::Database&>(*db).BackupTo(partial);
    }();
    if (!copied) {
        std::filesystem::remove(partial, ec);
        return copied;
    }
    std::filesystem::rename(partial, target, ec);
    if (ec) return Fail("cannot move the backup into place: " + ec.message());
    return Ok();
}

}  // namespace server
