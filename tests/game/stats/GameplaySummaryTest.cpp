// The result popup's two layouts, its share text and its review request.

#include <gtest/gtest.h>

#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"
#include "engine/ui/Text.hpp"
#include "game/stats/CoreManager.hpp"
#include "game/stats/GameplaySummary.hpp"
#include "platform/Recording.hpp"

namespace {

using game::stats::Core;
using game::stats::CoreManager;
using game::stats::GameplaySummary;

// Builds a headless summary with both layouts as sibling containers, each with its own labels. The
// `online` flag feeds CoreManager's online check, so a test can switch layouts between two setInfo
// calls. The world owns the objects that `summary` and the labels refer to, and so has to outlive
// their use.
class GameplaySummaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        CoreManager::Reset();
        CoreManager::SetOnlineCheck([this] { return online; });
        // The configured link carries a prefix that the shared text must not show; the share test
        // expects the bare address.
        GameplaySummary::_linkAndroid = std::string(GameplaySummary::kLinkPrefix) + "https://example.test/app";
        auto* root = world->CreateObject("Summary");
        summary = &root->AddComponent<GameplaySummary>();
        auto* on = root->CreateChild("Online");
        auto* off = root->CreateChild("Offline");
        summary->popupContainer = on;
        summary->popupContainer_offline = off;
        // Labels in the two containers may share a name, since each is reached through its
        // returned pointer and not by lookup.
        auto label = [](engine::GameObject* parent, const char* name) {
            return &parent->CreateChild(name)->AddComponent<engine::ui::Text>();
        };
        summary->title = label(on, "Title");
        summary->subtitle = label(on, "Subtitle");
        summary->totalTime = label(on, "Time");
        summary->totalMoves = label(on, "Moves");
        summary->played = label(on, "Played");
        summary->wonText = label(on, "Won");
        summary->winPercent = label(on, "WinPercent");
        summary->bestTime = label(on, "Best");
        summary->avgTime = label(on, "AvgTime");
        summary->avgMoves = label(on, "AvgMoves");
        summary->currentStreak = label(on, "Streak");
        summary->longestStreak = label(on, "Longest");
        summary->title_offline = label(off, "Title");
        summary->subtitle_offline = label(off, "Subtitle");
        summary->totalTime_offline = label(off, "Time");
        summary->totalMoves_offline = label(off, "Moves");
        summary->shareSheet = &share;
        // Two different values, so that swapping hints and undos in the shared text would be
        // noticed.
        summary->hintsUsed = [] { return 2; };
        summary->undosUsed = [] { return 0; };
        summary->checkShowReview = [this] { ++reviews; };
    }
    void TearDown() override { CoreManager::Reset(); }
    static std::string T(const engine::WeakRef<engine::ui::Text>& t) { return t->plainText(); }

    std::unique_ptr<engine::World> world = engine::World::CreateHeadless();
    GameplaySummary* summary = nullptr;
    platform::RecordingShareSheet share;
    bool online = true;
    int reviews = 0;
};

TEST_F(GameplaySummaryTest, OnlineShowsTheDealAndTheStatistics) {
    Core c;
    c.played = 12;
    c.won = 8;
    // Shown as a percentage with two decimals: 0.6667 becomes 66.67%.
    c.winRatio = 0.6667f;
    // 3725 seconds is 1 hour, 2 minutes and 5 seconds, shown as 01:02:05. The hours appear only
    // when needed: 125 seconds is shown as 02:05.
    c.bestTime = game::stats::BestTime{3725, "2026-12-01"};
    c.averagetime = 125;
    // Three decimals in, two out: 118.507 has to round up to 118.51, where cutting it off would
    // give 118.50.
    c.averageMoves = 118.507f;
    c.currentStreak = 3;
    c.bestStreak = 5;
    summary->setInfo(true, 125, 96, c);
    EXPECT_TRUE(summary->popupContainer->activeSelf());
    EXPECT_FALSE(summary->popupContainer_offline->activeSelf());
    EXPECT_EQ(T(summary->title), "Solved!");
    EXPECT_EQ(T(summary->subtitle), "You nailed another deck!");
    EXPECT_EQ(T(summary->totalTime), "02:05");
    EXPECT_EQ(T(summary->totalMoves), "96");
    EXPECT_EQ(T(summary->played), "12");
    EXPECT_EQ(T(summary->wonText), "8");
    EXPECT_EQ(T(summary->winPercent), "66.67%");
    EXPECT_EQ(T(summary->bestTime), "01:02:05");
    EXPECT_EQ(T(summary->avgTime), "02:05");
    EXPECT_EQ(T(summary->avgMoves), "118.51");
    EXPECT_EQ(T(summary->currentStreak), "3");
    EXPECT_EQ(T(summary->longestStreak), "5");

    // Without a best time the label shows a dash pair, not a zero time or the 01:02:05 left by the
    // previous call.
    c.bestTime.reset();
    summary->setInfo(true, 10, 3, c);
    EXPECT_EQ(T(summary->bestTime), "--");
}

TEST_F(GameplaySummaryTest, OfflineOrWithoutStatisticsShowsTimeAndMovesOnly) {
    online = false;
    // Statistics are passed in on purpose: being offline alone must be enough to choose the small
    // layout.
    summary->setInfo(true, 3725, 140, Core{});
    EXPECT_FALSE(summary->popupContainer->activeSelf());
    EXPECT_TRUE(summary->popupContainer_offline->activeSelf());
    EXPECT_EQ(T(summary->title_offline), "Solved!");
    EXPECT_EQ(T(summary->totalTime_offline), "01:02:05");
    EXPECT_EQ(T(summary->totalMoves_offline), "140");
    EXPECT_EQ(T(summary->played), "");  // the online layout was not filled

    // Online but with nothing to show: the offline layout, not empty figures.
    online = true;
    summary->setInfo(false, 30, 4, std::nullopt);
    EXPECT_TRUE(summary->popupContainer_offline->activeSelf());
    // The first argument picks the wording: false turns the popup into a question about giving up,
    // replacing the win text set earlier in the same labels.
    EXPECT_EQ(T(summary->title_offline), "End game?");
    EXPECT_EQ(T(summary->subtitle_offline), "You sure you want to give up?");
}

TEST_F(GameplaySummaryTest, SharedResultCarriesTheShownFiguresAndTheLink) {
    // Sharing has to work from the offline layout too, with no statistics at hand.
    online = false;
    summary->setInfo(true, 125, 96, std::nullopt);
    summary->shareResults();
    ASSERT_EQ(share.shared.size(), 1u);
    const auto& r = share.shared[0];
    // Time and moves come from the last setInfo call (125 seconds as 02:05), hints and undos from
    // the hooks set in the fixture.
    EXPECT_EQ(r.text,
              "I just completed another solitaire!\nCompleted in 02:05\n96 Moves\n2 Hints   0 Undos\n\n"
              "Play Vozeruzaz Now! https://example.test/app");
    EXPECT_EQ(r.subject, "Vozeruzaz: Brightpip");
    EXPECT_EQ(r.mimeType, "text/plain");
    EXPECT_TRUE(r.chooser);
}

TEST_F(GameplaySummaryTest, ClosingAnOnlineWinAsksForAReviewOnly) {
    Core c;
    // A default Core still counts as statistics, so this win is shown in the online layout.
    summary->setInfo(true, 10, 10, c);
    summary->close();
    EXPECT_EQ(reviews, 1);
    summary->setInfo(false, 10, 10, c);
    summary->close();
    online = false;
    summary->setInfo(true, 10, 10, c);
    summary->close();
    // Still 1 after an online loss and an offline win: a review needs both the win and the
    // connection.
    EXPECT_EQ(reviews, 1);
}

}  // namespace
