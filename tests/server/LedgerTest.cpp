/*
 * Posts credits, debits and payouts through Ledger and the SQL storage, then compares the reported
 * outcome with what the database holds. The parameterised cases start from a new store with two
 * bound players, alice and bob, and build a new Ledger for nearly every call, so what carries over
 * between calls lives in the store. Besides balances and entry counts, many cases compare the
 * cached balance with the sum of the entries, which would drift apart if a posting were half
 * written. Threaded cases count outcomes in atomics and look at the totals after joining. Two
 * plain tests open PostgreSQL directly, for payouts in parallel and for a database restart.
 */
#include "server/Ledger.hpp"
#include "tests/server/ServerFixture.hpp"
#include "tests/server/Stores.hpp"

#include <thread>

namespace server::testing {
namespace {

// Every case runs on SQLite and on PostgreSQL.
class LedgerTest : public ::testing::TestWithParam<Store> {
protected:
    void SetUp() override {
        dir_ = FreshFolder("ledger");
        std::string error;
        // An empty uri counts as a failure for PostgreSQL alone; the SQLite run goes on without
        // one.
        at_ = StoreLocation::Fresh(GetParam(), dir_, &error);
        ASSERT_TRUE(GetParam() == Store::Sqlite || !at_.uri.empty()) << "no PostgreSQL: " << error;
        auto opened = at_.Open(4);
        ASSERT_TRUE(opened) << opened.error();
        storage_ = std::move(*opened);
        // The identity has to exist before a player can be bound to it. The binding matters too: a
        // credit to an unbound uid such as "nobody" comes back as UnknownPlayer, so the cases
        // could not pay alice or bob without it.
        for (const char* uid : {"alice", "bob"}) {
            ASSERT_TRUE(storage_->CreateIdentity({std::string("id-") + uid, "pool", 1}));
            ASSERT_EQ(*storage_->BindPlayer(std::string("id-") + uid, uid, std::string("dbid-") + uid, 1),
                      BindOutcome::Bound);
        }
    }
    void TearDown() override {
        // The storage goes first, so that the database is closed before its folder is deleted.
        storage_.reset();
        std::filesystem::remove_all(dir_);
    }
    // A new Ledger per call, at one fixed time. A replay or a balance must therefore come out of
    // the store, not out of the object that made the earlier posting.
    Ledger ledger() { return Ledger(*storage_, 1'700'000'000'000); }
    std::int64_t EntryCount(const std::string& uid) { return static_cast<std::int64_t>(ledger().Entries(uid, 1000)->size()); }
    // Compares the stored balance with the one summed from the entries. The ASSERT leaves this
    // helper, not the calling test, which runs on with the failure recorded.
    void ExpectConsistent(const std::string& uid) {
        auto audit = ledger().Audit(uid);
        ASSERT_TRUE(audit) << audit.error();
        EXPECT_EQ(audit->cachedSats, audit->entriesSats) << uid;
    }

    std::filesystem::path dir_;
    StoreLocation at_;
    std::unique_ptr<SqlStorage> storage_;
};

INSTANTIATE_TEST_SUITE_P(Stores, LedgerTest, ::testing::Values(Store::Sqlite, Store::Postgres), StoreName);

TEST_P(LedgerTest, AKeyPostsOnceAndAReplayAnswersWithTheFirstEntry) {
    auto first = ledger().Credit("alice", 120, "daily bonus", "dailybonus:alice:2026-01-01");
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->outcome, PostingOutcome::Posted);
    EXPECT_EQ(first->playerBalanceSats, 120);

    auto again = ledger().Credit("alice", 120, "daily bonus", "dailybonus:alice:2026-01-01");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->outcome, PostingOutcome::Replayed);
    // The same id shows that the answer is the stored first entry and not a second one that
    // happens to look alike.
    EXPECT_EQ(again->entry.id, first->entry.id);
    EXPECT_EQ(again->playerBalanceSats, 120);

    // The same key for another amount or player is a caller's bug, not a replay.
    EXPECT_EQ(ledger().Credit("alice", 999, "daily bonus", "dailybonus:alice:2026-01-01")->outcome,
              PostingOutcome::KeyConflict);
    // Keys are shared by all players: bob cannot reuse a key that alice's posting took, even with
    // the same amount and reason.
    EXPECT_EQ(ledger().Credit("bob", 120, "daily bonus", "dailybonus:alice:2026-01-01")->outcome,
              PostingOutcome::KeyConflict);
    EXPECT_EQ(*ledger().Balance("alice"), 120);
    EXPECT_EQ(*ledger().Balance("bob"), 0);
    EXPECT_EQ(EntryCount("alice"), 1);
    ExpectConsistent("alice");
}

TEST_P(LedgerTest, RefusalsWriteNothing) {
    ASSERT_EQ(ledger().Credit("alice", 50, "prize", "prize:1")->outcome, PostingOutcome::Posted);
    struct Case {
        const char* what;
        std::function<Result<LedgerPosting>()> post;
        std::optional<PostingOutcome> outcome;  // none: refused before the database
    };
    // Each case uses a key of its own, apart from the empty one, so none can be answered as a
    // replay or conflict of another. The values sit just past the limits: 51 sats against a
    // balance of 50, and a key of 201 characters.
    const Case cases[] = {
        {"debit past the balance", [&] { return ledger().Debit("alice", 51, "correction", "fix:1"); },
         PostingOutcome::InsufficientFunds},
        {"unknown player", [&] { return ledger().Credit("nobody", 5, "prize", "prize:2"); },
         PostingOutcome::UnknownPlayer},
        {"zero sats", [&] { return ledger().Credit("alice", 0, "prize", "prize:3"); }, std::nullopt},
        {"negative sats", [&] { return ledger().Credit("alice", -5, "prize", "prize:4"); }, std::nullopt},
        {"no key", [&] { return ledger().Credit("alice", 5, "prize", ""); }, std::nullopt},
        {"key too long", [&] { return ledger().Credit("alice", 5, "prize", std::string(201, 'k')); }, std::nullopt},
        {"no reason", [&] { return ledger().Credit("alice", 5, "", "prize:5"); }, std::nullopt},
        {"no player", [&] { return ledger().Credit("", 5, "prize", "prize:6"); }, std::nullopt},
    };
    for (const Case& c : cases) {
        auto r = c.post();
        // There are two kinds of refusal. With an expected outcome the call itself succeeds and
        // names the reason; without one the Result holds an error and there is no outcome to read.
        if (c.outcome) {
            ASSERT_TRUE(r) << c.what << ": " << r.error();
            EXPECT_EQ(r->outcome, *c.outcome) << c.what;
        } else {
            EXPECT_FALSE(r) << c.what;
        }
    }
    EXPECT_EQ(*ledger().Balance("alice"), 50);
    EXPECT_EQ(EntryCount("alice"), 1);
    // A refused key stays free for a posting that can go through.
    EXPECT_EQ(ledger().Debit("alice", 50, "correction", "fix:1")->outcome, PostingOutcome::Posted);
    EXPECT_EQ(*ledger().Balance("alice"), 0);
    // The credit took the pool from 0 to -50 and the debit of 50 brought it back, so sats move
    // between accounts and the sum stays the same.
    EXPECT_EQ(*storage_->AccountBalance(accounts::kRewardPool), 0);
    ExpectConsistent("alice");
}

TEST_P(LedgerTest, ConcurrentDebitsNeverOverdraw) {
    ASSERT_EQ(ledger().Credit("alice", 100, "prize", "prize:1")->outcome, PostingOutcome::Posted);
    constexpr int kThreads = 16;
    std::atomic<int> posted{0}, refused{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            // Different keys make these sixteen separate debits; with a shared key the losers
            // could come back as replays instead of being refused.
            auto r = ledger().Debit("alice", 60, "correction", "fix:" + std::to_string(i));
            if (r && r->outcome == PostingOutcome::Posted) posted++;
            if (r && r->outcome == PostingOutcome::InsufficientFunds) refused++;
        });
    for (auto& t : threads) t.join();
    // Of 100 sats one debit of 60 fits and leaves 40, too little for another. A call that returned
    // an error is in neither counter, so the refused total would fall short of 15.
    EXPECT_EQ(posted.load(), 1);
    EXPECT_EQ(refused.load(), kThreads - 1);
    EXPECT_EQ(*ledger().Balance("alice"), 40);
    ExpectConsistent("alice");
}

// Two servers on one database: the rules hold between them, not only between
// the threads of one (the second storage stands for the second instance).
TEST_P(LedgerTest, TwoStoresOnOneDatabaseNeverOverdraw) {
    auto second = at_.Open(4);
    ASSERT_TRUE(second) << second.error();
    ASSERT_EQ(ledger().Credit("alice", 100, "prize", "prize:1")->outcome, PostingOutcome::Posted);
    constexpr int kThreads = 24;
    std::atomic<int> posted{0}, refused{0}, replayed{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            // Even threads post through the first storage and odd ones through the second. The
            // cast gives both branches the type Storage&, which the conditional needs.
            Storage& on = i % 2 == 0 ? static_cast<Storage&>(*storage_) : **second;
            // Half of them repeat one key: a replay, never a second entry.
            const std::string key = i < kThreads / 2 ? "fix:same" : "fix:" + std::to_string(i);
            auto r = Ledger(on, 1'700'000'000'000).Debit("alice", 30, "correction", key);
            // A failed ASSERT ends this thread's lambda only; its call is then missing from the
            // sum compared after the join.
            ASSERT_TRUE(r) << r.error();
            if (r->outcome == PostingOutcome::Posted) posted++;
            if (r->outcome == PostingOutcome::Replayed) replayed++;
            if (r->outcome == PostingOutcome::InsufficientFunds) refused++;
        });
    for (auto& t : threads) t.join();
    // 100 sats cover three debits of 30 and leave 10, whichever threads win.
    EXPECT_EQ(posted.load(), 3);
    // Just the sum is fixed. How it splits between replays and refusals depends on whether the
    // shared key was among the three that posted.
    EXPECT_EQ(posted + replayed + refused, kThreads);
    EXPECT_EQ(*ledger().Balance("alice"), 10);
    // The opening credit and three debits; a replay adds no entry.
    EXPECT_EQ(EntryCount("alice"), 4);
    ExpectConsistent("alice");
}

// Every withdrawal of every player opens and settles through the house's
// payout balances. Under serializable isolation two at once would undo one of
// them; with a single attempt allowed, any such clash would show here.
TEST(PgStoragePayouts, WithdrawalsOfManyPlayersAtOnceNeverUndoEachOther) {
    std::string error;
    PgCluster* cluster = PgCluster::Shared(&error);
    ASSERT_TRUE(cluster) << error;
    const std::string database = cluster->FreshDatabase();
    constexpr int kPlayers = 8, kEach = 12;
    // The first value matches the number of threads, the second is the single attempt, so a clash
    // surfaces as an error instead of being retried out of sight.
    auto storage = PgStorage::Open(database, PgTuning{kPlayers, 1});
    ASSERT_TRUE(storage) << storage.error();
    const std::int64_t now = 1'700'000'000'000;
    for (int i = 0; i < kPlayers; ++i) {
        const std::string uid = "payer" + std::to_string(i);
        ASSERT_TRUE((*storage)->CreateIdentity({"id-" + uid, "pool", 1}));
        ASSERT_EQ(*(*storage)->BindPlayer("id-" + uid, uid, "dbid-" + uid, 1), BindOutcome::Bound);
        ASSERT_EQ(Ledger(**storage, now).Credit(uid, 1000, "prize", "seed:" + uid)->outcome, PostingOutcome::Posted);
    }
    std::atomic<int> paid{0};
    // Each thread writes its own slot and the slots are read after the join, so the strings need
    // no lock.
    std::vector<std::string> failures(kPlayers);
    std::vector<std::thread> threads;
    for (int i = 0; i < kPlayers; ++i)
        threads.emplace_back([&, i] {
            const std::string uid = "payer" + std::to_string(i);
            for (int n = 0; n < kEach && failures[i].empty(); ++n) {
                // The third value is the day number, 1'700'000'000'000 / 86'400'000 = 19675. The
                // last two strings contain both the player and the round, so no request repeats
                // another's.
                PayoutRequest r{uid,
                                now,
                                now / 86'400'000,
                                10,
                                1,
                                1 << 30,
                                "player@example.org",
                                "sandbox",
                                uid + ":" + std::to_string(n),
                                uid + ":p" + std::to_string(n)};
                auto opened = (*storage)->OpenPayout(r);
                if (!opened || opened->outcome != PayoutOpenOutcome::Opened) {
                    failures[i] = opened ? "not opened" : opened.error();
                    break;
                }
                // Settling needs the id that opening returned. A call that succeeds but changes
                // nothing counts as a failure as well.
                auto settled = (*storage)->SettlePayout(opened->payout.id, PayoutStatus::Paid, "ref", "", now);
                if (!settled || !settled->changed) {
                    failures[i] = settled ? "not settled" : settled.error();
                    break;
                }
                paid++;
            }
        });
    for (auto& t : threads) t.join();
    for (const std::string& f : failures) EXPECT_EQ(f, "");
    EXPECT_EQ(paid.load(), kPlayers * kEach);
    // Twelve payouts of 10 take 120 from the seeded 1000 and leave 880.
    EXPECT_EQ(*Ledger(**storage, now).Balance("payer0"), 1000 - 10 * kEach);
}

// The database restarts under a running server (an upgrade, a failover): the
// connections it held are gone, and the next writes reconnect and go through.
TEST(PgStorageRestart, WritesGoOnAfterTheDatabaseRestarts) {
    std::string error;
    PgCluster* cluster = PgCluster::Shared(&error);
    ASSERT_TRUE(cluster) << error;
    auto storage = PgStorage::Open(cluster->FreshDatabase(), PgTuning{2});
    ASSERT_TRUE(storage) << storage.error();
    ASSERT_TRUE((*storage)->CreateIdentity({"id-r", "pool", 1}));
    ASSERT_EQ(*(*storage)->BindPlayer("id-r", "restart", "dbid-r", 1), BindOutcome::Bound);
    // One Ledger on one storage spans the restart. Reopening either would hide whether the old
    // connections get replaced.
    Ledger ledger(**storage, 1'700'000'000'000);
    ASSERT_EQ(ledger.Credit("restart", 5, "prize", "r:1")->outcome, PostingOutcome::Posted);
    ASSERT_TRUE(cluster->Restart());
    for (int i = 2; i <= 4; ++i) {
        auto r = ledger.Credit("restart", 5, "prize", "r:" + std::to_string(i));
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->outcome, PostingOutcome::Posted);
    }
    // One credit before the restart and three after it, 5 sats each: nothing was lost or posted
    // twice.
    EXPECT_EQ(*ledger.Balance("restart"), 20);
}

TEST_P(LedgerTest, EntriesCannotBeChangedOrRemoved) {
    ASSERT_EQ(ledger().Credit("alice", 10, "prize", "prize:1")->outcome, PostingOutcome::Posted);
    // A raw connection goes around Ledger, so these refusals have to come from the database
    // itself.
    auto db = at_.Raw();
    ASSERT_TRUE(db) << db.error();
    for (const char* sql : {"UPDATE ledger_entries SET sats = 1000", "DELETE FROM ledger_entries",
                            "UPDATE ledger_balances SET sats = -5 WHERE account = 'player:alice'"})
        EXPECT_FALSE((*db)->Exec(sql)) << sql;
    // SQLite has no TRUNCATE and would reject it as a syntax error, which proves nothing. In
    // PostgreSQL row-level triggers do not fire for it, so a refused DELETE does not cover it.
    if (GetParam() == Store::Postgres) {
        EXPECT_FALSE((*db)->Exec("TRUNCATE ledger_entries"));
    }
    EXPECT_EQ(*ledger().Balance("alice"), 10);
    ExpectConsistent("alice");
}

TEST_P(LedgerTest, ListsNewestFirstInPages) {
    for (int i = 1; i <= 5; ++i)
        ASSERT_EQ(ledger().Credit("alice", i, "task " + std::to_string(i), "task:" + std::to_string(i))->outcome,
                  PostingOutcome::Posted);
    // Bob's entry is the newest of all, so it would head alice's page if the listing did not
    // filter by player.
    ASSERT_EQ(ledger().Credit("bob", 7, "task", "task:bob")->outcome, PostingOutcome::Posted);
    auto page = ledger().Entries("alice", 2);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->size(), 2u);
    EXPECT_EQ((*page)[0].sats, 5);
    EXPECT_EQ((*page)[1].sats, 4);
    // The last id of a page is the cursor for the next, and that entry is not repeated: after 5
    // and 4 come 3, 2 and 1.
    auto next = ledger().Entries("alice", 10, page->back().id);
    ASSERT_EQ(next->size(), 3u);
    EXPECT_EQ(next->back().reason, "task 1");
    EXPECT_EQ(next->back().toAccount, accounts::Player("alice"));
    EXPECT_EQ(next->back().fromAccount, accounts::kRewardPool);
    // The pool pays for both players: 1+2+3+4+5 for alice and 7 for bob make 22, and its balance
    // may go below zero.
    EXPECT_EQ(*storage_->AccountBalance(accounts::kRewardPool), -22);
}

}  // namespace
}  // namespace server::testing
