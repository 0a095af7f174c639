// The daily bonus through its real screen on the virtual clock, against the
// real server (which draws the prizes and credits the ledger).

#include <gtest/gtest.h>

#include "base/log/Log.hpp"
#include "common/OstrelCommon.hpp"
#include "common/OstrelPackageController.hpp"
#include "competition/DailyBonusController.hpp"
#include "engine/ui/Text.hpp"
#include "game/GameServices.hpp"
#include "game/stats/CoreManager.hpp"
#include "shell/PopupsManager.hpp"
#include "shell/TransitionsController.hpp"
#include "tests/competition/CompetitionFixture.hpp"

namespace {

using competition::DailyBonusController;
using Phase = DailyBonusController::Phase;
using shelltest::Phone;

// This path ends in a slash and child names are added directly; the lobby button's path does not,
// so its children need their own slash.
const std::string kScreen = Phone("Screens/DailyBonus/");
const std::string kLobbyButton = Phone("Screens/Lobby/DailyBonus");

// Stands in for the wallet and keeps what the bonus reports: each coin burst as its own entry, the
// amounts added as a sum, and the number of refreshes. A payment made twice would therefore show
// in all three.
class RecordingWallet final : public game::WalletHooks {
public:
    bool nftBonusVerified() const override { return false; }
    float nftMultiplier() const override { return 0; }
    void TryAddNextWinToWallet(std::function<void(int)> granted) override { granted(0); }
    void spawnSats(int amount, float, float) override { coins.push_back(amount); }
    void spawnSatsNFT(int) override {}
    void addToWalletValue(int amount) override { added += amount; }
    void getWallet() override { ++refreshed; }
    std::vector<int> coins;
    int added = 0;
    int refreshed = 0;
};

// A video service the test drives by hand. Showing a video only stores the two callbacks, so the
// test picks when it ends and how, and may call both. The callbacks are empty until the first
// showing.
class ScriptedAds final : public competition::RewardedAds {
public:
    void initializeRewarded() override { ++initialised; }
    bool IsRewardedAdReady() const override { return ready; }
    void RequestRewardedAd() override { ++requested; }
    void ShowRewardedAd(std::function<void()> s, std::function<void()> f) override {
        success = std::move(s);
        fail = std::move(f);
        ++shown;
    }
    bool ready = false;
    int initialised = 0, requested = 0, shown = 0;
    std::function<void()> success, fail;
};

// Builds harness options that change the server's own bonus settings. The lambda copies both
// numbers, since it runs after this function has returned. With no zero among the amounts, any
// turned card must show more than 0.
fixtures::HarnessOptions Prizes(int maxCards, int periodHours = 24) {
    fixtures::HarnessOptions o;
    o.serverSettings = [maxCards, periodHours](server::ServerSettings& s) {
        s.dailyBonus.prizes = {{7, 1}, {11, 1}, {13, 1}};  // every card wins
        s.dailyBonus.maxCardsFlipped = maxCards;
        s.dailyBonus.periodHours = periodHours;
    };
    return o;
}

class DailyBonusScreen : public competitiontest::CompetitionFixture {
protected:
    // The limits go to the base constructor because the server settings have to be in place before
    // SetUp starts the shell.
    explicit DailyBonusScreen(int maxCards = 3, int periodHours = 24)
        : CompetitionFixture(Prizes(maxCards, periodHours)) {}

    void SetUp() override {
        ASSERT_TRUE(StartShell());
        competition::DailyBonusSetup setup;
        // The wallet and the ads are shared with the controller, so the tests read the same
        // objects the screen calls.
        setup.wallet = wallet;
        setup.ads = ads;
        bonus = &competition::BuildDailyBonus(h.world().activeScene(), *h.ui().screens, *h.ui().navigator, setup);
        bonus->Init();
        // Init needs an answer from the server; the lobby button and the phase mean nothing before
        // it.
        ASSERT_TRUE(Await([&] { return bonus->Initialised(); }));
    }
    void Open() {
        h.Tap(kLobbyButton);
        ASSERT_TRUE(Await([&] { return bonus->phase() == Phase::WaitingForTap; }));
    }
    // Reads the list from the controller's last response and gives an empty one while there is
    // none, so callers check the size before they index it.
    std::vector<int> Drawn() const { return bonus->_response ? bonus->_response->rewards : std::vector<int>{}; }
    std::string Card(int i) const { return kScreen + "Cards/Card" + std::to_string(i); }
    // The amount a card shows, or -1 while its back is up.
    int Shows(int i) {
        // The back is looked at first: while it is up, the card counts as unturned whatever its
        // fronts hold.
        if (h.Active(Card(i) + "/Back")) return -1;
        if (h.Active(Card(i) + "/EmptyFront")) return 0;
        return std::stoi(h.TextOf(Card(i) + "/WinFront/Amount"));
    }

    std::shared_ptr<RecordingWallet> wallet = std::make_shared<RecordingWallet>();
    std::shared_ptr<ScriptedAds> ads = std::make_shared<ScriptedAds>();
    DailyBonusController* bonus = nullptr;
};

TEST_F(DailyBonusScreen, ATurnThenNoThanksThenClaimPaysWhatTheServerDrewForTheFirstCard) {
    EXPECT_TRUE(h.Active(kLobbyButton + "/Active"));
    EXPECT_FALSE(h.Active(kLobbyButton + "/Inactive"));
    EXPECT_EQ(ads->initialised, 1);
    Open();
    EXPECT_EQ(h.ui().navigator->currentScreen, "DailyBonus");
    EXPECT_EQ(h.TextOf(kScreen + "Subtitle"), DailyBonusController::kTapPrompt);
    const auto drawn = Drawn();
    // One amount for each of the five cards; the indexing below relies on it.
    ASSERT_EQ(drawn.size(), 5u);

    // The fourth card shows the first amount the server listed.
    h.Tap(Card(3));
    h.Step(0.7);
    // Prizes follow the order of turning, not the position: the first card turned shows drawn[0],
    // here the card with index 3.
    EXPECT_EQ(Shows(3), drawn[0]);
    EXPECT_EQ(bonus->satsWon, drawn[0]);
    // No video to pay for another card: only "no thanks".
    EXPECT_TRUE(h.Active(kScreen + "NoThanks"));
    EXPECT_FALSE(h.Active(kScreen + "GetAnotherCard"));
    h.Tap(Card(0));  // needs a video first
    h.Tap(Card(3));  // already turned
    h.Step(0.7);
    // Both taps above were ignored, so the count stays at one.
    EXPECT_EQ(bonus->cardsFlipped, 1);
    EXPECT_EQ(Shows(0), -1);

    h.Tap(kScreen + "NoThanks");
    h.Step(1.6);
    EXPECT_EQ(h.TextOf(kScreen + "Subtitle"), DailyBonusController::kComeBack);
    for (int i : {0, 1, 2, 4}) EXPECT_GT(Shows(i), 0) << i;  // the rest, faded
    ASSERT_TRUE(h.Active(kScreen + "Claim"));
    // The block taken during the reveal must be released, or the tap on Claim would not get
    // through.
    EXPECT_EQ(h.ui().popups->inputBlock(), 0);

    h.Tap(kScreen + "Claim");
    ASSERT_TRUE(Await([&] { return bonus->phase() == Phase::Closed; }));
    EXPECT_EQ(bonus->_response->rewardAmount, drawn[0]);
    // The balance equals the prize because this player had nothing before.
    EXPECT_EQ(bonus->_response->currentWalletAmount, drawn[0]);
    EXPECT_EQ(wallet->added, drawn[0]);
    EXPECT_EQ(wallet->coins, std::vector<int>{drawn[0]});
    EXPECT_EQ(wallet->refreshed, 1);
    EXPECT_EQ(h.ui().popups->inputBlock(), 0);
    h.Step(0.5);
    EXPECT_NE(h.ui().navigator->currentScreen, "DailyBonus");
    // The lobby counts down to the next one.
    EXPECT_FALSE(h.Active(kLobbyButton + "/Active"));
    EXPECT_TRUE(h.Active(kLobbyButton + "/Inactive"));
    // The period is 24 hours and a little time has passed, so only the hours are compared.
    EXPECT_EQ(h.TextOf(kLobbyButton + "/Inactive/Countdown").substr(0, 3), "23:");
}

TEST_F(DailyBonusScreen, LeavingAndComingBackShowsTheSameCards) {
    Open();
    const auto drawn = Drawn();
    h.ui().navigator->goBack();
    h.Step(0.5);
    EXPECT_NE(h.ui().navigator->currentScreen, "DailyBonus");
    Open();
    // The draw belongs to the bonus, not to one showing of the screen; a new draw on each visit
    // would let a player leave until the amounts were good.
    EXPECT_EQ(Drawn(), drawn);
    h.Tap(Card(1));
    h.Step(0.7);
    EXPECT_EQ(Shows(1), drawn[0]);
}

TEST_F(DailyBonusScreen, AFailedVideoGivesTheChoiceBackASuccessGivesOneMoreCardAndAVideoThatNeverComesIsLetGo) {
    // Set before the first turn, since the offer of another card appears only when a video is
    // ready, unlike in the first test.
    ads->ready = true;
    Open();
    const auto drawn = Drawn();
    h.Tap(Card(2));
    h.Step(0.7);
    ASSERT_TRUE(h.Active(kScreen + "GetAnotherCard"));

    h.Tap(kScreen + "GetAnotherCard");
    h.Frames(2);
    // Must hold before the callback is used: calling an empty std::function throws.
    ASSERT_EQ(ads->shown, 1);
    ads->fail();  // closed early
    EXPECT_TRUE(h.Active(kScreen + "GetAnotherCard"));
    EXPECT_TRUE(h.Active(kScreen + "NoThanks"));
    EXPECT_EQ(bonus->phase(), Phase::Offering);

    h.Tap(kScreen + "GetAnotherCard");
    h.Frames(2);
    ASSERT_EQ(ads->shown, 2);
    ads->success();
    ads->fail();  // the service reports both after a watched video; the success stands
    EXPECT_EQ(bonus->phase(), Phase::WaitingForTap);
    EXPECT_FALSE(h.Active(kScreen + "NoThanks"));
    h.Tap(Card(4));
    h.Step(0.7);
    // The second card turned gets the second amount, whichever card it is.
    EXPECT_EQ(Shows(4), drawn[1]);
    EXPECT_EQ(bonus->cardsFlipped, 2);

    ASSERT_TRUE(h.Active(kScreen + "GetAnotherCard"));
    ads->ready = false;  // gone by the time it is asked for
    h.Tap(kScreen + "GetAnotherCard");
    h.Frames(2);
    EXPECT_TRUE(h.ui().popups->loadingShown());
    // With no video ready the tap asks for one and shows the loading popup instead of starting a
    // showing.
    EXPECT_EQ(ads->requested, 1);
    // Long enough in virtual time for the wait to give up by itself, as no video ever becomes
    // ready.
    h.Step(16);
    EXPECT_FALSE(h.ui().popups->loadingShown());
    EXPECT_EQ(bonus->phase(), Phase::Offering);
    EXPECT_TRUE(h.Active(kScreen + "NoThanks"));
    EXPECT_FALSE(h.Active(kScreen + "GetAnotherCard"));  // no video to be had now
}

// One turn leaves no further card to offer, and a period of 25 hours puts the next bonus more than
// a day away.
class OneCardBonus : public DailyBonusScreen {
protected:
    OneCardBonus() : DailyBonusScreen(1, 25) {}
};

TEST_F(OneCardBonus, TheOnlyTurnRevealsTheRestAndOffersTheClaimAndTheLobbyHidesWholeDays) {
    Open();
    h.Tap(Card(0));
    h.Frames(1);
    // With the limit reached by the first turn there is no choice to make, so the screen goes
    // straight on to the reveal.
    EXPECT_FALSE(h.Active(kScreen + "NoThanks"));
    EXPECT_EQ(h.ui().popups->inputBlock(), 1);  // held while the rest is shown
    h.Step(1.5);
    EXPECT_TRUE(h.Active(kScreen + "Claim"));
    EXPECT_EQ(h.ui().popups->inputBlock(), 0);
    h.Tap(kScreen + "Claim");
    ASSERT_TRUE(Await([&] { return bonus->phase() == Phase::Closed; }));
    h.Step(0.2);
    // 25 hours away: days are not shown.
    const std::string left = h.TextOf(kLobbyButton + "/Inactive/Countdown");
    // 25 hours is one day and one hour, and without the day that leaves 01:00:00, or 00:59 and
    // some seconds once time has passed. The rfind from position 0 tests for a prefix.
    EXPECT_TRUE(left == "01:00:00" || left.rfind("00:59:", 0) == 0) << left;
}

TEST_F(DailyBonusScreen, AFailedRefreshInTheBackgroundRetriesInsteadOfEndingTheGame) {
    Open();
    h.Tap(Card(0));
    h.Step(0.7);
    h.Tap(kScreen + "NoThanks");
    h.Step(1.6);
    h.Tap(kScreen + "Claim");
    ASSERT_TRUE(Await([&] { return bonus->phase() == Phase::Closed; }));
    // Stopped only after the claim has gone through, so the fetch for the next bonus is the one
    // that fails.
    h.framework().server()->Stop();
    // The bonus falls due; its fetch fails.
    h.framework().clock().Advance(std::chrono::hours(24));
    // The clock alone has jumped; frames must run for the screen to notice the due time, ask the
    // server and log the failure.
    h.Step(5);
    EXPECT_FALSE(h.ui().popups->errorShown());
    bool logged = false;
    for (const auto& line : engine::log::LastLines(200))
        if (line.find("daily bonus refresh failed") != std::string::npos) logged = true;
    EXPECT_TRUE(logged);
}

}  // namespace
