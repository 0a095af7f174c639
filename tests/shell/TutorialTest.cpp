// The tutorial on the real shell and game screen, through the event system
// on the virtual clock: the welcome offer, every step's move, skip and finish.

#include <gtest/gtest.h>

#include "common/OstrelCommon.hpp"
#include "common/loading/OstrelLoading.hpp"
#include "common/storage/LocalPrefs.hpp"
#include "engine/core/World.hpp"
#include "engine/input/EventSystem.hpp"
#include "game/Card.hpp"
#include "game/CardLogic.hpp"
#include "game/Deck.hpp"
#include "game/GameplayScreen.hpp"
#include "game/InputBlocker.hpp"
#include "game/Table.hpp"
#include "game/TablePopups.hpp"
#include "game/TablePrefs.hpp"
#include "game/TutorialPosition.hpp"
#include "game/rules/GameRecord.hpp"
#include "game/rules/Rules.hpp"
#include "game/stats/CoreManager.hpp"
#include "game/tutorial/TutorialController.hpp"
#include "game/tutorial/TutorialSteps.hpp"
#include "shell/GameplayBridge.hpp"
#include "shell/ShellInput.hpp"
#include "shell/TransitionsController.hpp"
#include "shell/TutorialInstall.hpp"
#include "tests/shell/ShellHarness.hpp"

namespace {

using game::TutorialController;
using game::tutorial::StepMove;
using Ostrel::LocalPrefs;
using shelltest::Phone;

// Online, with a verified NFT bonus: a card on a foundation would ask for a paid win.
class OnlineResults final : public game::GameResults {
public:
    bool isOnline() const override { return true; }
    // The callback is dropped without being called, so anything waiting for the answer to a
    // submitted game would wait forever in these tests.
    void SubmitCore(const game::CoreSubmit&, std::function<void(const std::string&)>) override {}
    void showLoading() override {}
    void hideLoading() override {}
};
class CountingWallet final : public game::WalletHooks {
public:
    bool nftBonusVerified() const override { return true; }
    float nftMultiplier() const override { return 1; }
    // Each request is counted and answered at once with 0 granted. The check on granted is needed
    // because calling an empty std::function throws.
    void TryAddNextWinToWallet(std::function<void(int)> granted) override {
        ++asks;
        if (granted) granted(0);
    }
    void spawnSats(int, float, float) override {}
    void spawnSatsNFT(int) override {}
    void addToWalletValue(int) override {}
    void getWallet() override {}
    int asks = 0;
};

// Fixture that joins the built shell, the real gameplay screen and the tutorial controller. Tests
// act through taps and drags, then read the results from the controller, the table's logic and the
// stored preferences. Everything runs on the harness clock, so a wait costs virtual seconds and
// each has an upper limit after which it fails.
class TutorialTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The statistics are static and outlive a test, so they are cleared here and again in
        // TearDown. Without that, a game counted in one test would suppress the welcome offer in
        // the next.
        game::stats::CoreManager::Reset();
        game::GameServices services;
        services.tutorial = game::MakeTutorialHooks();
        services.results = std::make_shared<OnlineResults>();
        services.wallet = wallet;
        // The order matters: the bridge must exist before its link goes into the setup, the setup
        // must be filled before Build reads it, and InstallTutorial needs both the built shell and
        // the bridge.
        bridge = shell::MakeGameplayBridge(&LocalPrefs::Store(), services);
        h.setup.gameplay = bridge->link;
        h.setup.tutorial = shell::TutorialControllerLink();
        h.Build();
        controller = shell::InstallTutorial(h.ui(), *bridge);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use
        // controller without checking it.
        ASSERT_NE(controller, nullptr);
        h.framework().AddServerlessController();
    }
    void TearDown() override { game::stats::CoreManager::Reset(); }

    // The player's statistics as the server has them (a new player has played none).
    void FetchStatistics() {
        game::stats::CoreManager::UpdateCore();
        // An ASSERT in a helper returns only from the helper. The calling test carries on after a
        // failure here, as it does after one in Settle or Drag.
        ASSERT_TRUE(h.StepUntil([] { return game::stats::CoreManager::core().has_value(); }, 10));
    }
    // Stands in for the loading phase. The settings are stored before loading is reported
    // complete, so they are in place for whatever reacts to the completion.
    void CompleteLoading(const std::string& settings) {
        Ostrel::OstrelCommon::SetGameSettings(settings);
        // One step expected and one done, so the progress counts as full.
        Ostrel::LoadingProgress::LoadingSteps = Ostrel::LoadingProgress::StepsCompleted = 1;
        Ostrel::OstrelCommon::SetLoadingComplete(true);
    }
    // Three seconds leaves room for the one-second pause between the end of loading and the offer.
    // The player's statistics should have been fetched first, as StartFromTheWelcome does.
    bool WelcomeOpens() {
        CompleteLoading(R"({"showTutorial":true})");
        return h.StepUntil([&] { return controller->welcomeShowing(); }, 3);
    }
    // Three separate things can still be moving: transitions that hold the shell's input, the
    // table's own blocker, and the card logic. A tap sent while one of them is active could be
    // swallowed, so all three have to be idle.
    bool Settled() {
        auto* screen = bridge->screen;
        return h.ui().input->Busy().empty() && !screen->table().blocker->active() && !screen->table().logic->busy();
    }
    void Settle() {
        ASSERT_TRUE(h.StepUntil([&] { return Settled(); }, 10));
    }

    game::Table& table() { return bridge->screen->table(); }
    game::Card* CardOf(int number) { return table().logic->FindCard(number); }
    // Plays a whole drag with the mouse pointer: press, eight moves, release, then a wait until
    // everything is still. The pile is an index as used by the rules, such as
    // rules::kFirstFoundation. The helper does not say whether the move was accepted, so callers
    // check with PileOf.
    void Drag(int card, int pile) {
        game::Card* c = CardOf(card);
        ASSERT_NE(c, nullptr);
        const engine::Vec2 grab = bridge->screen->GrabPoint(*c);
        // Both points are worked out before the press, while the card still lies in its pile. Once
        // the drag begins the card moves and its position would no longer give the starting point.
        const engine::Vec2 drop = bridge->screen->DropPoint(*c, grab, pile);
        auto& events = h.world().events();
        events.PointerDown(engine::kMousePointerId, grab);
        h.Frames(1);
        for (int i = 1; i <= 8; ++i) {
            // The path is cut into eighths with a frame after each one, so the drag is seen as
            // movement and not as a jump. At i = 4 the pointer is halfway, and at i = 8 it has
            // reached the drop point before the release.
            events.PointerMove(engine::kMousePointerId, grab + (drop - grab) * (static_cast<float>(i) / 8));
            h.Frames(1);
        }
        events.PointerUp(engine::kMousePointerId, drop);
        h.Frames(1);
        Settle();
    }
    void DoubleTap(int card) {
        // The point is taken once, so the second tap lands on the same spot even if the first one
        // changed something. No waiting is put between the taps, because a long gap would make
        // them two single taps.
        const engine::Vec2 p = bridge->screen->GrabPoint(*CardOf(card));
        h.TapAt(p);
        h.TapAt(p);
        Settle();
    }
    void TapStock() {
        // The deck's position is in table space and has to be converted to screen space before it
        // can be tapped.
        h.TapAt(bridge->screen->ToScreen(table().logic->PackDeck->position()));
        Settle();
    }
    int PileOf(int card) {
        auto place = table().logic->position().find(card);
        // A card that is not found in the position gives -1, which makes a comparison with a real
        // pile fail with a readable number instead of dereferencing an empty result.
        return place ? place->pile : -1;
    }
    void StartFromTheWelcome() {
        FetchStatistics();
        ASSERT_TRUE(WelcomeOpens());
        // The parts of the popup grow one after another. The fifth starts 0.5 s after opening and
        // ends at 0.8 s, so after one second they all have their full size.
        h.Step(1);
        h.Tap(Phone("Tutorial/Popups/Welcome/Start"));
        // The step number alone is not enough: the position may still be being laid out when step
        // 0 begins, so the table must be idle too.
        ASSERT_TRUE(h.StepUntil([&] { return controller->currentStep == 0 && Settled(); }, 5));
    }

    // Shared with the services given to the bridge, so the count read by a test is the one the
    // game raised.
    std::shared_ptr<CountingWallet> wallet = std::make_shared<CountingWallet>();
    shelltest::ShellHarness h;
    std::shared_ptr<shell::GameplayBridge> bridge;
    // Not owned by the fixture, which never deletes it.
    TutorialController* controller = nullptr;
};

TEST_F(TutorialTest, TheWelcomeOpensOnceForANewPlayerAndItsPartsGrowInTurn) {
    FetchStatistics();
    ASSERT_EQ(game::stats::CoreManager::core()->played, 0);
    CompleteLoading(R"({"showTutorial":true})");
    // The mark is written as soon as loading completes, a second before the popup is visible, and
    // not when the player answers it.
    EXPECT_EQ(LocalPrefs::GetInt(TutorialController::kOnboardingShownKey), 1);
    h.Step(0.9);
    EXPECT_FALSE(controller->welcomeShowing());  // a second after loading
    // Together with the 0.9 s above, this limits the opening to between 0.9 and 1.2 s after
    // loading.
    ASSERT_TRUE(h.StepUntil([&] { return controller->welcomeShowing(); }, 0.3));
    const auto& parts = controller->startingPopupElements;
    ASSERT_EQ(parts.size(), 5u);
    EXPECT_EQ(parts[0]->transform().localScale().x, 0.0f);
    // From 0.1 s on, one part starts every 0.1 s and grows for 0.3 s.
    h.Step(0.25);
    // At 0.25 s the first part is about halfway through its growth from 0.1 to 0.4 s, while the
    // fifth does not start before 0.5 s.
    EXPECT_GT(parts[0]->transform().localScale().x, 0.0f);
    EXPECT_EQ(parts[4]->transform().localScale().x, 0.0f);
    h.Step(0.8);
    for (const auto& p : parts) EXPECT_FLOAT_EQ(p->transform().localScale().x, 1.0f);
    h.Shot("tutorial-welcome");

    h.Tap(Phone("Tutorial/Popups/Welcome/NotNow"));
    EXPECT_FALSE(controller->welcomeShowing());
    EXPECT_FALSE(controller->tutorialActive);
    // Loading completes again (a reconnection): the offer is not repeated.
    CompleteLoading(R"({"showTutorial":true})");
    // Longer than the one-second pause, so a repeated offer would be visible by now.
    h.Step(1.5);
    EXPECT_FALSE(controller->welcomeShowing());
}

TEST_F(TutorialTest, NoWelcomeWithoutTheSettingOnceShownOrForAPlayerWhoHasPlayed) {
    FetchStatistics();
    // A missing setting and an explicit false must act alike. Neither may write the shown mark, or
    // the player would lose the offer if the setting were turned on later.
    for (const char* settings : {"{}", R"({"showTutorial":false})"}) {
        CompleteLoading(settings);
        h.Step(1.5);
        EXPECT_FALSE(controller->welcomeShowing()) << settings;
        EXPECT_FALSE(LocalPrefs::HasKey(TutorialController::kOnboardingShownKey)) << settings;
    }
    LocalPrefs::SetInt(TutorialController::kOnboardingShownKey, 1);
    CompleteLoading(R"({"showTutorial":true})");
    h.Step(1.5);
    EXPECT_FALSE(controller->welcomeShowing()) << "shown before";

    // With the mark removed and the setting on, the number of games played is the only thing left
    // that can hold the offer back.
    LocalPrefs::DeleteKey(TutorialController::kOnboardingShownKey);
    game::stats::CoreSubmitPayload won;
    won.gameWon = true;
    won.moves = 90;
    won.gameTime = 200;
    game::stats::CoreManager::SubmitCore(won, {});
    // The statistics were already fetched at the top of the test, so core() holds a value here and
    // can be dereferenced while waiting for the count to change.
    ASSERT_TRUE(h.StepUntil([] { return game::stats::CoreManager::core()->played == 1; }, 10));
    CompleteLoading(R"({"showTutorial":true})");
    h.Step(1.5);
    EXPECT_FALSE(controller->welcomeShowing()) << "a player with a game played";
}

TEST_F(TutorialTest, EachStepAdvancesOnTheMoveItAsksForAndFinishingDealsInPlace) {
    // Chosen before the tutorial starts, so the test can show both that the tutorial turns one
    // card regardless and that the player's choice applies again in the deal after it.
    LocalPrefs::SetInt(game::keys::kThreeCardDraw, 1);
    StartFromTheWelcome();
    EXPECT_EQ(h.ui().navigator->currentScreen, "Gameplay");
    EXPECT_TRUE(controller->tutorialActive);
    EXPECT_FALSE(h.Active(Phone("Tutorial/Popups/Welcome")));
    EXPECT_FALSE(table().bottomButtons->activeInHierarchy());
    EXPECT_TRUE(h.Active(Phone("Tutorial/Controls/Skip")));

    // The hand shows the first drag: it points, presses 0.7 s later and moves.
    ASSERT_TRUE(h.StepUntil([&] { return h.Active(Phone("Tutorial/Hand")); }, 1.5));
    EXPECT_TRUE(h.Active(Phone("Tutorial/Hand/Pointing")));
    const engine::Vec2 start = h.Find(Phone("Tutorial/Hand"))->transform().position();
    h.Step(0.65);
    // The checks at 0.65 s and 0.75 s enclose the moment of the press at 0.7 s.
    EXPECT_FALSE(h.Active(Phone("Tutorial/Hand/Pressing")));
    h.Step(0.1);
    EXPECT_TRUE(h.Active(Phone("Tutorial/Hand/Pressing")));
    h.Step(0.6);
    // Screen y grows downwards, so moving up to the foundation makes it smaller.
    EXPECT_LT(h.Find(Phone("Tutorial/Hand"))->transform().position().y, start.y - 50) << "up to the foundation";
    h.Shot("tutorial-first-step");

    const auto& steps = controller->steps;
    // The last step is left out because it ends with a button and not a move. Writing i + 1 < size
    // avoids size - 1, which would wrap around for an empty list.
    for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
        const auto& step = steps[i];
        ASSERT_EQ(controller->currentStep, static_cast<int>(i));
        // Steps count from 0 and the objects in the scene from 1, so step 0 belongs to Step1 and
        // Highlight1.
        EXPECT_TRUE(h.Active(Phone("Tutorial/Popups/Step" + std::to_string(i + 1))));
        EXPECT_TRUE(h.Active(Phone("Tutorial/Highlights/Highlight" + std::to_string(i + 1))));
        // Any other move is refused and advances nothing: the 6 of spades stays, the stock too.
        Drag(34, 1);
        EXPECT_EQ(PileOf(34), rules::kFirstTableau) << "step " << i;
        // On a stock step the tap is the requested move, so it cannot serve as the refused one.
        if (step.move != StepMove::Stock) {
            const int stock = table().logic->position().count(rules::kStock);
            TapStock();
            EXPECT_EQ(table().logic->position().count(rules::kStock), stock) << "step " << i;
        }
        ASSERT_EQ(controller->currentStep, static_cast<int>(i));

        // Copied as a number before the move, since the position itself changes with it.
        const int waste = table().logic->position().count(rules::kWaste);
        switch (step.move) {
            case StepMove::Drag:
                Drag(step.card, step.to);
                break;
            case StepMove::DoubleTap:
                DoubleTap(step.card);
                break;
            case StepMove::Stock:
                TapStock();
                break;
            case StepMove::None:
                break;
        }
        if (step.move == StepMove::Stock) {
            // One card, though three-card draw is chosen.
            EXPECT_EQ(table().logic->position().count(rules::kWaste), waste + 1);
        } else {
            EXPECT_EQ(PileOf(step.card), step.to) << "step " << i;
        }
        ASSERT_TRUE(h.StepUntil([&] { return controller->currentStep == static_cast<int>(i + 1); }, 2)) << i;
    }
    // Nothing was saved and no paid win was asked for, though the ace reached a foundation.
    EXPECT_EQ(wallet->asks, 0);
    // Pausing gives the game an occasion to store the deal. The tutorial's position must not end
    // up there, or it would later be offered as the player's own game.
    h.world().SetApplicationPaused(true);
    h.world().SetApplicationPaused(false);
    EXPECT_FALSE(LocalPrefs::HasKey(game::keys::kLastGame));

    // The last step's button: a fresh deal on the same screen, three-card draw again.
    h.Step(0.5);
    h.Shot("tutorial-last-step");
    h.Tap(Phone("Tutorial/Popups/Step" + std::to_string(steps.size()) + "/Play"));
    Settle();
    EXPECT_FALSE(controller->tutorialActive);
    EXPECT_EQ(h.ui().navigator->currentScreen, "Gameplay");
    EXPECT_FALSE(h.Active(Phone("Tutorial/Popups")));
    EXPECT_FALSE(h.Active(Phone("Tutorial/Hand")));
    EXPECT_TRUE(table().bottomButtons->activeInHierarchy());
    const rules::Position& pos = table().logic->position();
    EXPECT_TRUE(rules::allCardsAreThere(pos));
    // A fresh deal puts 1 + 2 + ... + 7 = 28 cards in the columns, which leaves 52 - 28 = 24 for
    // the stock. The seventh column, at offset 6, holds 7.
    EXPECT_EQ(pos.count(rules::kStock), 24);
    EXPECT_EQ(pos.count(rules::kFirstTableau + 6), 7);
    const int waste = pos.count(rules::kWaste);
    TapStock();
    EXPECT_EQ(table().logic->position().count(rules::kWaste), waste + 3);
}

TEST_F(TutorialTest, SkippingLeavesToTheLobbyAndTheNextPlayDealsAgain) {
    StartFromTheWelcome();
    h.Tap(Phone("Tutorial/Controls/Skip"));
    ASSERT_TRUE(h.StepUntil([&] { return h.ui().navigator->currentScreen == "Lobby" && Settled(); }, 5));
    EXPECT_FALSE(controller->tutorialActive);
    EXPECT_FALSE(h.Active(Phone("Tutorial/Controls")));
    // The screen must count as not opened, because that is what makes the next Play deal anew
    // instead of showing what the tutorial left behind.
    EXPECT_FALSE(bridge->screen->opened());

    // The first opening runs again: no stored game, so a new deal.
    h.Tap(Phone("Screens/Lobby/Buttons/Play"));
    ASSERT_TRUE(h.StepUntil([&] { return h.ui().navigator->currentScreen == "Gameplay" && Settled(); }, 10));
    EXPECT_TRUE(bridge->screen->opened());
    const rules::Position& pos = table().logic->position();
    EXPECT_EQ(pos.count(rules::kStock), 24);
    EXPECT_EQ(pos.count(rules::kFirstTableau + 6), 7);
    EXPECT_EQ(pos.count(rules::kFirstTableau), 1);
    EXPECT_TRUE(table().bottomButtons->activeInHierarchy());
}

TEST_F(TutorialTest, SkippedMidSlideItStartsAgainWithItsPopupsInPlace) {
    StartFromTheWelcome();
    engine::GameObject* first = h.Find(Phone("Tutorial/Popups/Step1"));
    // The resting place is noted before any move, while the popup stands still.
    const engine::Vec2 home = first->transform().anchoredPosition();
    // The first move, and the skip while its popup is still sliding out.
    Drag(38, rules::kFirstFoundation);
    ASSERT_EQ(controller->currentStep, 1);
    h.Tap(Phone("Tutorial/Controls/Skip"));
    ASSERT_TRUE(h.StepUntil([&] { return h.ui().navigator->currentScreen == "Lobby" && Settled(); }, 5));
    h.ui().navigator->showMenu();
    h.Step(0.5);
    h.Tap(Phone("Screens/Menu/Rows/Tutorial"));
    ASSERT_TRUE(h.StepUntil([&] { return controller->currentStep == 0 && Settled(); }, 5));
    h.Step(0.4);
    // Compared exactly: a popup that took its half-slid position as its new resting place would
    // drift further with each interrupted run.
    EXPECT_EQ(first->transform().anchoredPosition(), home);
    EXPECT_FALSE(h.Active(Phone("Tutorial/Popups/Step2")));
}

TEST_F(TutorialTest, ADealInProgressIsOfferedAgainAfterTheTutorialFromTheMenu) {
    FetchStatistics();
    // Without the showTutorial setting no welcome popup opens over the lobby, so Play can be
    // tapped directly.
    CompleteLoading("{}");
    ASSERT_TRUE(h.StepUntil([&] { return !h.Active(Phone("LoadingScreen")); }, 5));
    h.Tap(Phone("Screens/Lobby/Buttons/Play"));
    ASSERT_TRUE(h.StepUntil([&] { return h.ui().navigator->currentScreen == "Gameplay" && Settled(); }, 10));
    TapStock();  // a move: the deal is in progress
    h.ui().navigator->showMenu();
    h.Step(0.5);
    h.Tap(Phone("Screens/Menu/Rows/Tutorial"));
    ASSERT_TRUE(h.StepUntil([&] { return controller->currentStep == 0 && Settled(); }, 5));
    EXPECT_EQ(h.ui().navigator->currentScreen, "Gameplay");
    EXPECT_EQ(PileOf(38), rules::kFirstTableau + 1);  // the tutorial's own position

    // The back button leaves as the skip button does.
    h.ui().input->Back();
    ASSERT_TRUE(h.StepUntil([&] { return h.ui().navigator->currentScreen == "Lobby" && Settled(); }, 5));
    EXPECT_FALSE(controller->tutorialActive);
    h.Tap(Phone("Screens/Lobby/Buttons/Play"));
    // The prompt can only appear if the player's own deal was kept while the tutorial used the
    // same table.
    ASSERT_TRUE(h.StepUntil([&] { return table().popups->IsOpen(game::PopupId::ContinuePrompt); }, 10));
}

// Checks the script against the rules alone, with no screen or clock, so a wrong step is found
// here before it shows up as a failed drag.
TEST(TutorialScript, EveryStepsMoveIsOneTheBuiltInPositionAllows) {
    auto start = rules::positionOf(game::TutorialPosition().States.front());
    ASSERT_TRUE(start);
    rules::Position pos = *start;
    // PlayScript applies the moves to pos itself and returns an empty text on success, otherwise a
    // description of the failure. That is why pos is set back to the start before each of the runs
    // below.
    EXPECT_EQ(game::tutorial::PlayScript(pos, game::tutorial::TutorialSteps()), "");
    // The ace of clubs and the 8 of diamonds went up, the king into the emptied column.
    EXPECT_EQ(pos.count(rules::kFirstFoundation), 1);
    EXPECT_EQ(pos.count(rules::kWaste), 1);

    // A script the position does not allow is caught: the 8 of diamonds is
    // still covered at the start, and the stock cannot be empty-tapped.
    auto broken = game::tutorial::TutorialSteps();
    std::swap(broken[0], broken[1]);
    pos = *start;
    // With the first two steps swapped the very first move is impossible, and the message has to
    // name that step by its index.
    EXPECT_NE(game::tutorial::PlayScript(pos, broken).find("step 0"), std::string::npos);
    auto noEnd = game::tutorial::TutorialSteps();
    // Every remaining move is still legal, so this shows that a script lacking its closing step is
    // refused for that reason alone.
    noEnd.pop_back();
    pos = *start;
    EXPECT_NE(game::tutorial::PlayScript(pos, noEnd), "");
}

}  // namespace
