/*
 * Runs the ad storage calls against SQLite and PostgreSQL with the same expectations. An
 * impression is created, shown and completed; its completion can then be tied to one purpose, and
 * its revenue is counted separately. Times are passed in as plain milliseconds, so the boundaries
 * are exact and nothing waits.
 */
#include "tests/server/ServerFixture.hpp"
#include "tests/server/Stores.hpp"

#include <thread>

namespace server::testing {
namespace {

// The ad tables on both stores.
class AdStorage : public ::testing::TestWithParam<Store> {
protected:
    void SetUp() override {
        dir_ = FreshFolder("adstorage");
        std::string error;
        const StoreLocation at = StoreLocation::Fresh(GetParam(), dir_, &error);
        // A cluster that did not start fails the test instead of skipping it.
        ASSERT_TRUE(GetParam() == Store::Sqlite || !at.uri.empty()) << "no PostgreSQL: " << error;
        auto opened = at.Open(4);
        ASSERT_TRUE(opened) << opened.error();
        storage_ = std::move(*opened);
        // The identity comes first, then "pip" is bound to it; the impressions below belong to
        // that player.
        ASSERT_TRUE(storage_->CreateIdentity({"id-1", "pool", 1}));
        ASSERT_TRUE(storage_->BindPlayer("id-1", "pip", "dbid-pip", 1));
    }
    void TearDown() override {
        // The storage is closed before its folder is deleted, as the SQLite file lives there.
        storage_.reset();
        std::filesystem::remove_all(dir_);
    }
    // A rewarded impression handed out at `atMs`, shown and confirmed 15 s later.
    void Completed(const std::string& id, std::int64_t atMs) {
        AdImpression a{id, "pip", "rv", "rewarded", "c", 15000, 12000, atMs, atMs + 3600000};
        ASSERT_TRUE(storage_->CreateAdImpression(a));
        ASSERT_TRUE(storage_->TakeAdStep(id, "pip", AdStep::Shown, atMs)->taken);
        // One millisecond short of the 15000 is refused, and that refusal must not spoil the next
        // step.
        ASSERT_FALSE(storage_->TakeAdStep(id, "pip", AdStep::Completed, atMs + 14999)->taken);
        ASSERT_TRUE(storage_->TakeAdStep(id, "pip", AdStep::Completed, atMs + 15000)->taken);
    }
    // Returns how many completions the purpose holds, or -1 on an error. The "gap:" prefix is
    // passed only with a non-zero gap.
    std::int64_t Tie(const std::string& purpose, std::int64_t want, std::int64_t sinceMs = 0, std::int64_t gapMs = 0,
                     std::int64_t nowMs = 100000) {
        auto ties = storage_->UseAdCompletions({"pip", purpose, want, sinceMs, gapMs ? "gap:" : "", gapMs, nowMs});
        EXPECT_TRUE(ties) << ties.error();
        return ties ? ties->tied : -1;
    }

    std::filesystem::path dir_;
    std::unique_ptr<SqlStorage> storage_;
};
INSTANTIATE_TEST_SUITE_P(Stores, AdStorage, ::testing::Values(Store::Sqlite, Store::Postgres), StoreName);

TEST_P(AdStorage, CompletionsPayForOnePurposeEachAndARepeatTiesNoMore) {
    Completed("a", 1000);
    Completed("b", 2000);
    Completed("c", 3000);
    // The confirmations are at 16000, 17000 and 18000, so a limit of 16500 leaves two.
    EXPECT_EQ(Tie("bonus:1", 2, 16500), 2);  // b and c: a was confirmed before the draw
    EXPECT_EQ(Tie("bonus:1", 2, 16500), 2);  // the same claim again finds them
    EXPECT_EQ(Tie("bonus:1", 3, 16500), 2);  // and there is no third since the draw
    EXPECT_EQ(Tie("other", 5), 1);           // only a is left
    EXPECT_EQ(Tie("more", 1), 0);

    // The gap: nothing new within it of the latest tie under the prefix.
    Completed("d", 4000);
    Completed("e", 5000);
    // Tied at 100000 with a gap of 60000: 159999 is one millisecond early, and 160000 is allowed
    // and takes the other completion.
    EXPECT_EQ(Tie("gap:1", 1, 0, 60000, 100000), 1);
    EXPECT_EQ(Tie("gap:2", 1, 0, 60000, 159999), 0);
    EXPECT_EQ(Tie("gap:2", 1, 0, 60000, 160000), 1);
}

TEST_P(AdStorage, ConcurrentUsesOfOneCompletionAndConcurrentPostbacksUnderOneCapTakeOne) {
    Completed("only", 1000);
    std::vector<std::int64_t> tied(8);
    std::vector<PostbackOutcome> outcomes(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            auto ties = storage_->UseAdCompletions({"pip", "p" + std::to_string(i), 1, 0, "", 0, 5000});
            tied[i] = ties ? ties->tied : -1;
            // Each postback is worth 60 under a cap of 100, so one fits and a second would make
            // 120.
            auto kept = storage_->RecordOfferPostback({"tx" + std::to_string(i), "pip", "o", 60, 1, 5000}, 100);
            outcomes[i] = kept ? kept->outcome : PostbackOutcome::Conflict;
        });
    for (auto& t : threads) t.join();
    // Failed calls are stored as -1, so one 1 and seven 0s also show that all eight succeeded.
    EXPECT_EQ(std::count(tied.begin(), tied.end(), 1), 1);
    EXPECT_EQ(std::count(tied.begin(), tied.end(), 0), 7);
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), PostbackOutcome::Recorded), 1);
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), PostbackOutcome::Capped), 7);
}

TEST_P(AdStorage, OldImpressionsAreForgottenAndRevenueCountsOncePerShownImpression) {
    Completed("old", 1000);
    Completed("new", 90000);
    // Each call counts one impression's 12000; with two shown, the third call finds nothing.
    EXPECT_EQ(*storage_->CountAdRevenue("pip", "rewarded", 0), 12000);
    EXPECT_EQ(*storage_->CountAdRevenue("pip", "rewarded", 0), 12000);
    EXPECT_EQ(*storage_->CountAdRevenue("pip", "rewarded", 0), 0);
    // Only the impression handed out at 1000 is before 50000; the other dates from 90000.
    EXPECT_EQ(*storage_->DeleteAdImpressionsBefore(50000), 1);
    EXPECT_FALSE(storage_->TakeAdStep("old", "pip", AdStep::Closed, 95000)->impression.has_value());
    EXPECT_TRUE(storage_->TakeAdStep("new", "pip", AdStep::Closed, 95000)->impression.has_value());
}

}  // namespace
}  // namespace server::testing
