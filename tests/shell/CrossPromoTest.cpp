// Cross-promotion and the review prompt on the real screens: entries from
// the game settings, icons from the real server (a broken one keeps the
// default picture), only web links opened; the rating dialog once after a
// won game and never again once "HasReviewed" is stored.

#include <gtest/gtest.h>

#include "common/OstrelCommon.hpp"
#include "common/OstrelPackageController.hpp"
#include "common/storage/LocalPrefs.hpp"
#include "engine/core/World.hpp"
#include "engine/ui/CanvasGroup.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/InputField.hpp"
#include "game/stats/CoreManager.hpp"
#include "platform/Recording.hpp"
#include "platform/RecordingAnalytics.hpp"
#include "server/Sqlite.hpp"
#include "shell/CrossPromo.hpp"
#include "shell/NativeReview.hpp"
#include "shell/PopupsManager.hpp"
#include "shell/TransitionsController.hpp"
#include "tests/shell/ShellHarness.hpp"

namespace {

using Ostrel::LocalPrefs;
using shelltest::Phone;

// Builds one link entry that carries both platforms. The android half has its own caption and
// address, so reading the wrong half shows up in the caption checks and in the opened addresses.
// The arguments are spliced in unescaped, so they must not hold quotes or backslashes, or the JSON
// no longer parses.
std::string Link(const std::string& text, const std::string& link, const std::string& icon) {
    const std::string data = R"({"displayText":")" + text + R"(","link":")" + link + R"(","icon":")" + icon + R"("})";
    return R"({"android":{"displayText":"wrong platform","link":"https://android.example/","icon":""},"ios":)" + data +
           "}";
}

class CrossPromoTest : public ::testing::Test {
protected:
    // The statistics are static state that outlives a fixture, so they are reset on both sides of
    // a test; neither a previous test nor this one can leak numbers into the next.
    void SetUp() override { game::stats::CoreManager::Reset(); }
    // Runs before the fixture's members are destroyed, so the static controllers are reset while
    // the harness and its world still exist.
    void TearDown() override {
        shell::CrossPromoController::Reset();
        game::stats::CoreManager::Reset();
    }
    // The order matters: the serverless back end and the review hook go in before Build, while the
    // promo screens and the rating dialog come after it, because they attach to the Settings,
    // Lobby and popups objects that Build creates. The function returns once the loading screen
    // has gone, or fails after 5 seconds.
    void Start(bool withReview = false) {
        // The rating goes to the server through the serverless back end.
        if (withReview) h.framework().AddServerlessController();
        if (withReview)
            h.setup.checkShowReview = [] {
                // The instance is looked up at each call and not captured, so the hook does
                // nothing while no NativeReview is alive.
                if (auto* r = shell::NativeReview::instance) r->CheckShowReview();
            };
        h.Build();
        shell::CrossPromoSetup promo;
        promo.openUrl = [this](const std::string& url) { return browser.Open(url); };
        // The fixture is captured, not the value of code, so the link is resolved with whatever
        // code holds when the lambda runs. That lets a test hand over the player's code long after
        // the screens were built.
        promo.resolveLink = [this](const std::string& link) { return shell::WithReferralCode(link, code); };
        shell::BuildCrossPromo(h.world().activeScene(), *h.Find(Phone("Screens/Settings")),
                               *h.Find(Phone("Screens/Lobby")), promo);
        if (withReview) dialog = &shell::BuildRatingDialog(h.world().activeScene(), h.ui().popups->gameObject());
        // One step out of one makes the progress complete; without it and the flag on the next
        // line the loading screen would have no reason to leave, and the wait below would time
        // out.
        Ostrel::LoadingProgress::LoadingSteps = Ostrel::LoadingProgress::StepsCompleted = 1;
        Ostrel::OstrelCommon::SetLoadingComplete(true);
        ASSERT_TRUE(h.StepUntil([&] { return !h.Active(Phone("LoadingScreen")); }, 5));
    }
    std::string Base() { return h.framework().baseUrl(); }
    void Settings(const std::string& links) {
        Ostrel::OstrelCommon::SetGameSettings(R"({"crossPromoLinks":)" + links + "}");
    }
    // Takes a navigator method such as showSettings and then steps 0.35 s, a little more than a
    // screen's slide, so that taps made afterwards hit a screen at rest.
    void Open(void (shell::TransitionsController::*show)()) {
        (h.ui().navigator->*show)();
        h.Step(0.35);
    }
    engine::ui::Image* IconOf(const std::string& entry) {
        auto* o = h.Find(entry + "/Icon");
        return o ? o->GetComponent<engine::ui::Image>() : nullptr;
    }
    float StripAlpha() {
        return h.Find(Phone("Screens/Lobby/PromoStrip"))->GetComponent<engine::ui::CanvasGroup>()->alpha();
    }

    shelltest::ShellHarness h;
    platform::RecordingUrlOpener browser;
    std::optional<std::string> code;
    // Stays null unless Start was called with withReview, so a test that uses it checks it first.
    shell::RatingDialog* dialog = nullptr;
};

TEST_F(CrossPromoTest, EntriesComeFromTheSettingsWithTheirIconsAndOnlyWebLinksOpen) {
    Start();
    const std::string icon = Base() + "/public/promo-spider.png";
    // Four games with one scheme each: https, http, file and mailto. They become Entry0 to Entry3
    // in this order, which the checks below rely on. Entry1 has an icon address that leads nowhere
    // and Entry3 has no icon address, so there are two different ways to end up with the default
    // picture.
    Settings(R"({"games":[)" + Link("Spider", "https://brightpip.example/spider", icon) + "," +
             Link("Broken icon", "http://brightpip.example/freecell", Base() + "/public/no-such.png") + "," +
             Link("Local file", "file:///etc/passwd", icon) + "," + Link("Mail", "mailto:x@example.org", "") +
             R"(],"social":[)" + Link("Invite", Base() + "/invite/{referralCode}", icon) + R"(],"lobby":[)" +
             Link("Tournaments", "https://brightpip.example/t", icon) + "]}");
    h.Step(1.0);

    // The lobby strip: shown the first time the lobby shows after the data arrived.
    EXPECT_FLOAT_EQ(StripAlpha(), 1.0f);
    EXPECT_EQ(h.TextOf(Phone("Screens/Lobby/PromoStrip/Entry0/Caption")), "Tournaments");

    Open(&shell::TransitionsController::showSettings);
    h.Tap(Phone("Screens/Settings/MoreGamesButton"));
    // Entry3 is the last of the four, so once it exists the entries before it can be read too.
    ASSERT_TRUE(h.StepUntil([&] { return h.Find(Phone("Screens/Settings/MoreGames/Panel/List/Entry3")) != nullptr; }));
    const std::string list = Phone("Screens/Settings/MoreGames/Panel/List/Entry");
    EXPECT_EQ(h.TextOf(list + "0/Caption"), "Spider");  // the platform's entry (this is not Android)
    EXPECT_EQ(h.TextOf(list + "1/Caption"), "Broken icon");
    // Icons arrive one after another; the broken one keeps the picture it was made with.
    ASSERT_TRUE(h.StepUntil([&] { return static_cast<bool>(IconOf(list + "0")->sprite()); }, 10));
    // The wait above ends with the first icon. This extra second gives the second, broken download
    // time to fail; otherwise the checks below could pass merely because it had not been tried
    // yet.
    h.Step(1.0);
    // A downloaded sprite replaces the painted picture, and the painted key becomes empty. Entry1
    // shows the opposite: no sprite, and the same key as Entry3, which never had an icon to load.
    EXPECT_TRUE(IconOf(list + "0")->paintedKey().empty());
    EXPECT_FALSE(IconOf(list + "1")->sprite());
    EXPECT_EQ(IconOf(list + "1")->paintedKey(), IconOf(list + "3")->paintedKey());
    EXPECT_FALSE(IconOf(list + "1")->paintedKey().empty());
    // The flag is set for the failed icon as well, so it means that the attempt is over and not
    // that a picture arrived.
    EXPECT_TRUE(h.Find(list + "1")->GetComponent<shell::CrossPromoElement>()->ImageLoaded);
    h.Shot("more-games");

    struct Tap {
        int entry;
        bool opens;
    };
    // Counts the openings around each tap, so a wrong one is reported with its entry number. Two
    // entries open and two do not, which leaves exactly two addresses in the recorder for the
    // checks that follow.
    for (const Tap t : {Tap{0, true}, Tap{1, true}, Tap{2, false}, Tap{3, false}}) {
        const std::size_t before = browser.opened.size();
        h.Tap(list + std::to_string(t.entry));
        EXPECT_EQ(browser.opened.size(), before + (t.opens ? 1 : 0)) << "entry " << t.entry;
    }
    EXPECT_EQ(browser.opened,
              (std::vector<std::string>{"https://brightpip.example/spider", "http://brightpip.example/freecell"}));

    // The invite page waits for the player's code.
    h.Tap(Phone("Screens/Settings/MoreGames/Panel/Close"));
    h.Tap(Phone("Screens/Settings/SocialButton"));
    h.Step(0.1);
    const std::string invite = Phone("Screens/Settings/Social/Panel/List/Entry0");
    // With no code the tap opens nothing and the count stays at 2. After code is set, the same
    // entry opens without the list being built again, because the link is resolved at the tap.
    h.Tap(invite);
    EXPECT_EQ(browser.opened.size(), 2u);
    code = "ABCD2345";
    h.Tap(invite);
    ASSERT_EQ(browser.opened.size(), 3u);
    EXPECT_EQ(browser.opened.back(), Base() + "/invite/ABCD2345");

    // Shown again (the navigator hides the lobby under the game screen), the lobby hides its strip.
    Open(&shell::TransitionsController::goBack);
    engine::GameObject* lobby = h.Find(Phone("Screens/Lobby"));
    // Switching the object off and on by hand gives the lobby a second showing without going
    // through the game screen. The first showing had alpha 1, this one must have 0.
    lobby->SetActive(false);
    lobby->SetActive(true);
    EXPECT_FLOAT_EQ(StripAlpha(), 0.0f);
}

TEST_F(CrossPromoTest, WithoutLobbyLinksTheStripStaysHiddenAndALongListStillFits) {
    Start();
    EXPECT_FLOAT_EQ(StripAlpha(), 0.0f);  // no data yet
    std::string games;
    // Nine entries, Entry0 to Entry8; the comma goes before each one but the first, which keeps
    // the array valid JSON.
    for (int i = 0; i < 9; ++i)
        games += (i ? "," : "") + Link("Game " + std::to_string(i), "https://brightpip.example/", "");
    Settings(R"({"games":[)" + games + "]}");
    // The settings have arrived but carry no "lobby" list. The strip must then stay transparent
    // and also have no entries, so that nothing invisible is left in the lobby.
    h.Step(0.5);
    EXPECT_FLOAT_EQ(StripAlpha(), 0.0f);
    EXPECT_EQ(h.Find(Phone("Screens/Lobby/PromoStrip/Entry0")), nullptr);

    Open(&shell::TransitionsController::showSettings);
    h.Tap(Phone("Screens/Settings/MoreGamesButton"));
    h.Step(0.1);
    const engine::RectF list = h.Find(Phone("Screens/Settings/MoreGames/Panel/List"))->transform().rect();
    const auto* last = h.Find(Phone("Screens/Settings/MoreGames/Panel/List/Entry8"));
    ASSERT_NE(last, nullptr);
    // The ninth entry must end inside the list's own rectangle; the half unit allows for rounding
    // in the layout.
    EXPECT_LE(last->transform().rect().yMax(), list.yMax() + 0.5f);
    // Tap returns the object that took the tap, so this also proves that the last entry can be
    // reached and is not covered by something else.
    EXPECT_EQ(h.Tap(Phone("Screens/Settings/MoreGames/Panel/List/Entry8"))->name(), "Entry8");
}

TEST_F(CrossPromoTest, TheRatingDialogComesOnceAfterAWinAndItsAnswerReachesTheServer) {
    Start(true);
    ASSERT_NE(dialog, nullptr);
    // Shows a won summary, lets it slide in, leaves through the New Deal button and lets it slide
    // out. Without the first step the button would still be moving when it is tapped; without the
    // second the callers would look for the dialog too early.
    auto winAndClose = [&] {
        // Shown online: with the player's statistics.
        h.ui().popups->showGameplaySummary(true, 125, 96, game::stats::Core{});
        h.Step(0.35);
        h.Tap(Phone("Popups/GameplaySummary/Content/Panel/Buttons/WonButtons/NewDeal"));
        h.Step(0.35);
    };
    // A lost game asks nothing.
    h.ui().popups->showGameplaySummary(false, 125, 96, game::stats::Core{});
    h.Step(0.35);
    h.ui().popups->hideGameplaySummary();
    h.Step(0.35);
    EXPECT_FALSE(dialog->Open());

    winAndClose();
    ASSERT_TRUE(dialog->Open());
    // The flag is stored as soon as the dialog appears, before any answer. A player who leaves it
    // unanswered has therefore been asked as well.
    EXPECT_EQ(LocalPrefs::GetInt(shell::NativeReview::kHasReviewedKey), 1);
    h.Shot("rating-dialog");
    h.Tap(Phone("Popups/RateGame/Panel/Send"));
    EXPECT_TRUE(dialog->Open()) << "no stars, nothing to send";
    h.Tap(Phone("Popups/RateGame/Panel/Stars/Star4"));
    h.Find(Phone("Popups/RateGame/Panel/Comment"))->GetComponent<engine::ui::InputField>()->SetText("Lovely deals");
    h.Step(0.1);
    h.Shot("rating-dialog-answered");
    h.Tap(Phone("Popups/RateGame/Panel/Send"));
    // The dialog closes at the tap and does not wait for the server, which is why the stored
    // review is polled for separately below.
    EXPECT_FALSE(dialog->Open());
    // Returns -1 while the database or its table cannot be read, 0 while there is no matching row,
    // and the stars once there is one. Neither -1 nor 0 equals 4, so the polling simply goes on.
    // The return type is spelled out because the return statements have different types.
    auto stored = [&]() -> std::int64_t {
        auto db = server::sqlite::Database::Open(h.framework().dir() / "server" / "brightpip-server.db", true);
        if (!db) return -1;
        auto stmt = (*db)->Prepare("SELECT stars FROM reviews WHERE comment = 'Lovely deals'");
        if (!stmt) return -1;
        auto row = (*stmt)->Step();
        return row && *row ? (*stmt)->Int(0) : 0;
    };
    ASSERT_TRUE(h.StepUntil([&] { return stored() == 4; }, 10));

    winAndClose();
    EXPECT_FALSE(dialog->Open());
}

TEST_F(CrossPromoTest, AFirstAttemptWithoutReviewInformationIsNotRetried) {
    platform::RecordingReviewService store;
    // This test does not call Start: the component lives in a bare world. The service is assigned
    // before the first frame runs, and the request is made during the two frames that follow.
    auto& review = h.world().CreateObject("Review")->AddComponent<shell::NativeReview>();
    review.service = &store;
    h.Frames(2);
    ASSERT_EQ(store.requests.size(), 1u);
    // The test plays the store's part and answers the pending request with an error and empty
    // review information.
    store.requests[0](platform::ReviewErrorCode::PlayStoreNotFound, {});
    review.CheckShowReview();
    // The attempt counts even though nothing could be launched: the flag is stored, and the second
    // call below launches nothing either.
    EXPECT_EQ(LocalPrefs::GetInt(shell::NativeReview::kHasReviewedKey), 1);
    EXPECT_TRUE(store.launches.empty());
    review.CheckShowReview();
    EXPECT_TRUE(store.launches.empty());

    // A later start with "HasReviewed" set asks the store for nothing.
    h.world().Destroy(&review.gameObject());
    h.Frames(2);
    platform::RecordingReviewService again;
    h.world().CreateObject("Review2")->AddComponent<shell::NativeReview>().service = &again;
    h.Frames(2);
    EXPECT_TRUE(again.requests.empty());
}

}  // namespace
