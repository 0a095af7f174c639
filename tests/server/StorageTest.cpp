/*
 * Tests the storage layer by calling it directly, on SQLite and on PostgreSQL. StoreFixture gives
 * a test its own folder and open store; StorageTest runs each of its cases once per kind, and
 * SqliteStorageTest holds those that depend on SQLite's files or tuning. The usual path is
 * AddPlayer, then Record, then reading the stats back, in some tests after a second Open on the
 * same data. Two tests stand apart: one compares the schemas of both kinds, the other starts and
 * stops a whole server.
 */
#include "server/SqliteStorage.hpp"
#include "server/functions/Statistics.hpp"
#include "tests/server/ServerFixture.hpp"
#include "tests/server/Stores.hpp"

#include <sqlite3.h>

#include <set>
#include <thread>

namespace server::testing {
namespace {

// A store of one kind in a fresh place; the tests of every store run on both.
class StoreFixture : public ::testing::Test {
protected:
    explicit StoreFixture(Store kind) : kind_(kind) {}
    void SetUp() override {
        dir_ = FreshFolder("storage");
        std::string error;
        at_ = StoreLocation::Fresh(kind_, dir_, &error);
        // Only PostgreSQL is reached by a uri, so only there does an empty one mean that no
        // database could be had. The test then fails; it is not skipped.
        ASSERT_TRUE(kind_ == Store::Sqlite || !at_.uri.empty()) << "no PostgreSQL: " << error;
        // If this fails, gtest sees the fatal failure after SetUp and does not run the test body,
        // so tests need not check storage_ for null.
        Open();
    }
    // The store is closed before the folder with its files is removed.
    void TearDown() override {
        storage_.reset();
        std::filesystem::remove_all(dir_);
    }
    // Also serves as a restart: the old store is let go first, then the same location is opened
    // again with its data. The SQLite branch reads tuning_ at each call, so a test can change it
    // and reopen; the PostgreSQL branch does not use it.
    void Open() {
        storage_.reset();
        if (kind_ == Store::Sqlite) {
            auto opened = SqliteStorage::Open(at_.file, tuning_);
            ASSERT_TRUE(opened) << opened.error();
            storage_ = std::move(*opened);
            return;
        }
        auto opened = at_.Open(4);
        ASSERT_TRUE(opened) << opened.error();
        storage_ = std::move(*opened);
    }
    // Tests rely on the dbid made here, "dbid-" followed by the uid. The asserts leave only this
    // helper, so a caller goes on after a failure.
    void AddPlayer(const std::string& identity, const std::string& uid) {
        ASSERT_TRUE(storage_->CreateIdentity({identity, "pool", 1}));
        auto bound = storage_->BindPlayer(identity, uid, "dbid-" + uid, 1);
        ASSERT_TRUE(bound) << bound.error();
        ASSERT_EQ(*bound, BindOutcome::Bound);
    }
    static GameResult Win(int seconds) { return GameResult{true, 100, seconds, 0}; }
    // The new stats are worked out in a callback from the stats the store passes in, not from a
    // copy read earlier. The date is fixed so that results do not depend on the day of the run.
    Result<PlayerStats> Record(const std::string& uid, const GameResult& g) {
        return storage_->RecordGame(uid, g, [&](const PlayerStats& s) { return stats::ApplyGame(s, g, "2026-01-01"); });
    }

    Store kind_;
    std::filesystem::path dir_;
    StoreLocation at_;
    StorageTuning tuning_{2, 1000, 8000};
    std::unique_ptr<SqlStorage> storage_;
};

class StorageTest : public StoreFixture, public ::testing::WithParamInterface<Store> {
protected:
    StorageTest() : StoreFixture(GetParam()) {}
};
// Each TEST_P below becomes two tests, one per store, with StoreName supplying the suffix.
INSTANTIATE_TEST_SUITE_P(Stores, StorageTest, ::testing::Values(Store::Sqlite, Store::Postgres), StoreName);

class SqliteStorageTest : public StoreFixture {
protected:
    SqliteStorageTest() : StoreFixture(Store::Sqlite) {}
};

TEST_F(SqliteStorageTest, OpensInWalModeAndMigratesOnce) {
    AddPlayer("id-1", "uid-1");
    ASSERT_TRUE(Record("uid-1", Win(100)));
    Open();  // a second open finds the schema current and keeps the data
    auto stats = storage_->ReadStats("uid-1");
    ASSERT_TRUE(stats) << stats.error();
    EXPECT_EQ(stats->won, 1);

    // A plain SQLite connection beside the open store shows what the file itself holds. WAL mode
    // is recorded in the file, so this connection reports it too.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir_ / "db.sqlite").c_str(), &db), SQLITE_OK);
    auto scalar = [&](const char* sql) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        sqlite3_step(stmt);
        // Copied before the finalize below, which invalidates the pointer. The cast text must not
        // be null, so scalar suits only queries that yield a row with a value.
        std::string value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        sqlite3_finalize(stmt);
        return value;
    };
    EXPECT_EQ(scalar("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(scalar("PRAGMA user_version"), std::to_string(SqliteStorage::SchemaVersion()));
    sqlite3_close(db);
}

TEST_P(StorageTest, RefusesADatabaseFromANewerServer) {
    // Let go of the store first; the inner block likewise closes the raw connection before the
    // store is opened again.
    storage_.reset();
    {
        auto db = at_.Raw();
        ASSERT_TRUE(db) << db.error();
        // The numbers are ours, not outside input.
        const std::string newer = std::to_string(SqliteStorage::SchemaVersion() + 1);
        const std::string bump =
            kind_ == Store::Sqlite ? "PRAGMA user_version = " + newer : "UPDATE schema_version SET version = " + newer;
        ASSERT_TRUE((*db)->Exec(bump.c_str()));
    }
    auto opened = at_.Open();
    ASSERT_FALSE(opened);
    EXPECT_NE(opened.error().find("newer"), std::string::npos) << opened.error();
}

TEST_P(StorageTest, MigratesOnceAndKeepsTheData) {
    AddPlayer("id-1", "uid-1");
    ASSERT_TRUE(Record("uid-1", Win(100)));
    Open();
    auto stats = storage_->ReadStats("uid-1");
    ASSERT_TRUE(stats) << stats.error();
    EXPECT_EQ(stats->won, 1);
    EXPECT_EQ(stats->bestTimes.size(), 1u);
}

TEST_P(StorageTest, BindsEachPlayerToOneIdentity) {
    AddPlayer("id-a", "uid-a");
    ASSERT_TRUE(storage_->CreateIdentity({"id-b", "pool", 1}));
    // Both ways of breaking the pairing are tried: a new identity asking for a taken uid, then a
    // bound identity asking for a second uid.
    EXPECT_EQ(*storage_->BindPlayer("id-b", "uid-a", "x", 1), BindOutcome::UidTakenByOtherIdentity);
    EXPECT_EQ(*storage_->BindPlayer("id-a", "uid-other", "y", 1), BindOutcome::IdentityHasOtherUid);
    // Repeating an existing pair succeeds and changes nothing, so "z" is not taken over as the
    // dbid.
    EXPECT_EQ(*storage_->BindPlayer("id-a", "uid-a", "z", 1), BindOutcome::Bound);
    auto player = storage_->FindPlayerByIdentity("id-a");
    ASSERT_TRUE(player && player->has_value());
    EXPECT_EQ((*player)->dbid, "dbid-uid-a");  // the first id stays
    // The refused bind must not have left id-b with a player.
    EXPECT_FALSE(storage_->FindPlayerByIdentity("id-b")->has_value());
}

// Concurrent writers share commits; a failing change leaves no trace and
// does not take the changes grouped with it down.
TEST_P(StorageTest, GroupedWritesStayAtomicPerChange) {
    // 8 threads with 40 games each make 320 writes that must succeed, mixed with 320 that must
    // fail.
    constexpr int kPlayers = 8;
    constexpr int kGames = 40;
    for (int p = 0; p < kPlayers; ++p) AddPlayer("id-" + std::to_string(p), "uid-" + std::to_string(p));
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < kPlayers; ++p) {
        // p is captured by value because the loop changes it while the threads run; the rest is
        // shared by reference and outlives them through the join.
        threads.emplace_back([&, p] {
            for (int g = 0; g < kGames; ++g) {
                if (!Record("uid-" + std::to_string(p), Win(100 + g))) failures++;
                // An unknown player fails inside the same groups.
                if (Record("nobody", Win(1))) failures++;
            }
        });
    }
    for (auto& t : threads) t.join();
    // Counts both kinds of surprise: a good write refused and a write for the unknown player
    // accepted.
    EXPECT_EQ(failures.load(), 0);
    for (int p = 0; p < kPlayers; ++p) {
        auto stats = storage_->ReadStats("uid-" + std::to_string(p));
        ASSERT_TRUE(stats);
        EXPECT_EQ(stats->played, kGames);
        // The games last 100 to 139 seconds, so the total is 40 * 100 + 40 * 39 / 2 = 4780. A lost
        // or doubled write would show here or in the count above.
        EXPECT_EQ(stats->winSecondsTotal, kGames * 100 + kGames * (kGames - 1) / 2);
    }
}

TEST_P(StorageTest, ABatchKeyIsStoredOnce) {
    EventBatch batch{"id-1", "id:x", "uid-1", 5, {{"uid-1", "A", "Lobby", "{}"}, {"uid-1", "B", "Game", "{}"}}};
    EXPECT_TRUE(*storage_->StoreEventBatch(batch));
    EXPECT_FALSE(*storage_->StoreEventBatch(batch));
    EventBatch loose = batch;
    // Without a key there is nothing to recognise a repeat by, so the same batch is stored each
    // time.
    loose.batchKey.clear();
    EXPECT_TRUE(*storage_->StoreEventBatch(loose));
    EXPECT_TRUE(*storage_->StoreEventBatch(loose));
    // Two events from the first call, none from the repeat, then two from each of the keyless
    // calls: 2 + 0 + 2 + 2 = 6.
    EXPECT_EQ(*storage_->CountEvents("id-1"), 6);
}

TEST_F(SqliteStorageTest, BacksUpWhileWritesContinue) {
    AddPlayer("id-1", "uid-1");
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        int s = 1;
        while (!stop) ASSERT_TRUE(Record("uid-1", Win(s++)));
    });
    while (storage_->ReadStats("uid-1")->played < 20) std::this_thread::yield();
    const auto copy = dir_ / "backup.sqlite";
    ASSERT_TRUE(storage_->Backup(copy.string()));
    // Stopped only once the backup has returned, so that writes go on throughout the copy.
    stop = true;
    writer.join();

    // The copy is opened as a store in its own right, which shows that it is complete enough to
    // use.
    auto restored = SqliteStorage::Open(copy);
    ASSERT_TRUE(restored) << restored.error();
    auto stats = (*restored)->ReadStats("uid-1");
    ASSERT_TRUE(stats) << stats.error();
    // A consistent snapshot: the counters agree with each other.
    EXPECT_GE(stats->played, 20);
    // The writer records nothing but wins, so the two counters must be equal in any state between
    // two writes.
    EXPECT_EQ(stats->played, stats->won);
    // The live store kept going after the copy was taken and can only be level or ahead.
    EXPECT_LE(stats->played, storage_->ReadStats("uid-1")->played);
    // No unfinished copy may stay behind under the temporary name.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "backup.sqlite.partial"));
}

// Writers that never pause leave a checkpoint beside them no moment to catch
// up; the log must still start over instead of growing for ever.
TEST_F(SqliteStorageTest, TheLogStaysBoundedUnderSteadyWrites) {
    tuning_ = StorageTuning{2, 20, 100};
    // SetUp has already opened the store with the default tuning; only a reopen puts the new
    // values to use.
    Open();
    constexpr int kWriters = 8;
    for (int p = 0; p < kWriters; ++p) AddPlayer("id-" + std::to_string(p), "uid-" + std::to_string(p));
    std::vector<std::thread> threads;
    for (int p = 0; p < kWriters; ++p)
        threads.emplace_back([&, p] {
            for (int g = 0; g < 400; ++g) ASSERT_TRUE(Record("uid-" + std::to_string(p), Win(g)));
        });
    for (auto& t : threads) t.join();
    // Measured while the store is still open, since SQLite normally deletes the log when the last
    // connection closes. The 3200 games must leave it below 2 MiB.
    const auto wal = std::filesystem::file_size(dir_ / "db.sqlite-wal");
    EXPECT_LT(wal, 2u * 1024 * 1024) << "log of " << wal << " bytes";
    EXPECT_EQ(storage_->ReadStats("uid-3")->played, 400);
}

TEST_P(StorageTest, WritesAfterCloseFailInsteadOfHanging) {
    AddPlayer("id-1", "uid-1");
    // Closes the store but keeps the object, so that the next write meets a closed store and not a
    // null pointer.
    static_cast<SqlStorage&>(*storage_).Close();
    auto r = Record("uid-1", Win(5));
    EXPECT_FALSE(r);
    EXPECT_EQ(r.error(), "storage is closed");
}

// The two migration lists move in lockstep: the same version, and the same
// tables, columns and named indexes at its end.
TEST(StoreSchemas, SqliteAndPostgresMatch) {
    EXPECT_EQ(SqliteStorage::SchemaVersion(), PgStorage::SchemaVersion());
    const auto dir = FreshFolder("schemas");
    std::string error;
    const StoreLocation lite = StoreLocation::Fresh(Store::Sqlite, dir);
    const StoreLocation pg = StoreLocation::Fresh(Store::Postgres, dir, &error);
    ASSERT_FALSE(pg.uri.empty()) << "no PostgreSQL: " << error;
    // Opening is what creates the tables. The stores themselves are dropped at once, as the
    // queries below use raw connections.
    ASSERT_TRUE(lite.Open());
    ASSERT_TRUE(pg.Open());
    // Collects the first column of each row into a set, so the order in which each database lists
    // its names does not matter.
    auto names = [](const StoreLocation& at, const char* sql) {
        std::set<std::string> out;
        auto db = at.Raw();
        EXPECT_TRUE(db) << db.error();
        if (!db) return out;
        auto stmt = (*db)->Prepare(sql);
        EXPECT_TRUE(stmt) << stmt.error();
        // Skipped when the statement could not be prepared; otherwise it ends at the last row or
        // at a failed step.
        while (stmt) {
            auto row = (*stmt)->Step();
            EXPECT_TRUE(row) << row.error();
            if (!row || !*row) break;
            out.insert((*stmt)->Text(0));
        }
        return out;
    };
    // Entries have the form table.column, such as events.identity_id, so a column moved to another
    // table counts as a difference.
    const auto liteColumns = names(lite,
                                   "SELECT m.name || '.' || p.name FROM sqlite_master m "
                                   "JOIN pragma_table_info(m.name) p WHERE m.type = 'table'");
    const auto pgColumns = names(pg,
                                 "SELECT table_name || '.' || column_name FROM information_schema.columns "
                                 "WHERE table_schema = 'public' AND table_name <> 'schema_version'");
    // Guards the comparison below, which two empty sets would pass as well.
    EXPECT_GT(liteColumns.size(), 100u);
    EXPECT_EQ(liteColumns, pgColumns);
    const auto liteIndexes =
        names(lite, "SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_autoindex%'");
    // Indexes that the databases make for primary keys and unique constraints are named
    // differently by each, so both queries leave them out. An index of our own should not end in
    // _pkey or _key: it would be dropped from this side only and the sets would differ.
    const auto pgIndexes = names(pg,
                                 "SELECT indexname FROM pg_indexes WHERE schemaname = 'public' "
                                 "AND indexname NOT LIKE '%_pkey' AND indexname NOT LIKE '%_key'");
    EXPECT_EQ(liteIndexes, pgIndexes);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace server::testing

namespace server::testing {

// A stop that comes before the accept loop got going used to leave the
// listener thread blocked in accept for ever.
TEST(EmbeddedServerLifetime, StopStraightAfterStartReturns) {
    // Whether Stop overtakes the accept loop is a matter of timing, so one round proves little;
    // twenty give it more chances.
    for (int i = 0; i < 20; ++i) {
        const auto dir = FreshFolder("lifetime");
        ServerOptions options;
        options.dataDir = dir;
        EmbeddedServer back(options);
        auto url = back.Start();
        ASSERT_TRUE(url) << url.error();
        back.Stop();
        // Stop must have finished its work by the time it returns, not merely have asked for it.
        EXPECT_FALSE(back.Running());
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
}

}  // namespace server::testing
