// Finishing a deal: auto-complete, the win celebration and its hand-over,
// the card appearance choice, and whole games driven from the deal to the
// win with the solver's line through the driver.
#include <gtest/gtest.h>

#include "TableFixture.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/Text.hpp"
#include "game/AutoComplete.hpp"
#include "game/Card.hpp"
#include "game/CardLogic.hpp"
#include "game/CardSpritesManager.hpp"
#include "game/GameManager.hpp"
#include "game/HintManager.hpp"
#include "game/InputBlocker.hpp"
#include "game/LevelCompleteAnimation.hpp"
#include "game/Table.hpp"
#include "game/TablePopups.hpp"
#include "game/rules/Deal.hpp"

namespace game {
namespace {

using testing::TableFixture;
using Pos = TableFixture::Setup;

constexpr int D(int rank) { return 39 + rank - 1; }

// Every card face up: hearts and clubs done, spades up to 8 on their
// foundation with 10..K of spades and the diamonds spread on the tableau.
Pos AllFaceUp(bool twoOnWaste)
{
    Pos p;
    for (int r = 1; r <= 8; ++r) p.Put(0, r - 1);
    for (int r = 1; r <= 13; ++r) p.Put(1, 13 + r - 1);
    for (int r = 1; r <= 13; ++r) p.Put(2, 26 + r - 1);
    for (int r = 1; r <= 6; ++r) p.Put(3, D(r));
    p.Put(4, 12).Put(4, D(12));      // K spades, Q diamonds
    p.Put(5, D(13)).Put(5, 11);      // K diamonds, Q spades
    p.Put(6, D(11)).Put(6, 9);       // J diamonds, 10 spades
    p.Put(7, 10).Put(7, D(10));      // J spades, 10 diamonds
    p.Put(8, D(9));
    p.Put(9, D(7));
    if (twoOnWaste)
        p.Put(11, D(8)).Put(11, 8);  // 8 diamonds, 9 spades
    else
        p.Put(8, 8).Put(11, D(8));
    return p;
}

class CountingResults : public GameResults {
public:
    int submits = 0;
    bool isOnline() const override { return false; }
    void SubmitCore(const CoreSubmit&, std::function<void(const std::string&)>) override { ++submits; }
    void showLoading() override {}
    void hideLoading() override {}
};

TEST(AutoCompleteManager, PlaysEveryCardHomeOneMoveAtATime)
{
    TableFixture f;
    f.Load(AllFaceUp(false));
    f.driver().Step(0.05);
    auto& popups = *f.table().popups;
    ASSERT_TRUE(popups.IsOpen(PopupId::AutoComplete));
    auto* button = f.table().autoCompletePopup->autoCompleteBtn;
    f.driver().Step(0.4);  // the buttons grow in
    const auto c = button->transform().worldBounds().center();
    f.driver().Tap(c.x, c.y);
    // During the run a drag does nothing and a tap on the stock area neither.
    f.driver().Step(0.05);
    EXPECT_TRUE(f.table().logic->isAutoCompleteActive());
    f.driver().Step(0.3);
    const int afterTwo = static_cast<int>(f.Ok(R"({"do":"table"})")["moves"].as_int64());
    EXPECT_GE(afterTwo, 1);
    EXPECT_LE(afterTwo, 2);  // 0.2 s a move
    f.Settle();
    auto t = f.Ok(R"({"do":"table"})");
    EXPECT_TRUE(t["won"].as_bool());
    // Each automatic move counts (waste cards may stop on the tableau on the
    // way home); each of the 12 cards reaching a foundation adds 10.
    EXPECT_GE(t["moves"].as_int64(), 12);
    EXPECT_EQ(t["score"].as_int64(), 12 * 10);
}

TEST(AutoCompleteManager, NoOfferWithTwoCardsOnTheWaste)
{
    TableFixture f;
    f.Load(AllFaceUp(true));
    f.driver().Step(0.5);
    EXPECT_FALSE(f.table().popups->IsOpen(PopupId::AutoComplete));
}

TEST(LevelCompleteAnimation, BlocksInputAndHandsTheResultOnOnce)
{
    auto results = std::make_shared<CountingResults>();
    TableFixture::Options o;
    o.services.results = results;
    TableFixture f(o);
    f.Load(AllFaceUp(false));
    auto& anim = *f.table().celebration;
    auto& popups = *f.table().popups;
    f.table().autoComplete->CompleteGame();
    f.table().popups->Hide(PopupId::AutoComplete, false);
    // Until the last card is home no celebration runs.
    for (int i = 0; i < 600 && !anim.running(); ++i) f.driver().Step(1.0 / 60);
    ASSERT_TRUE(anim.running());
    const auto shots = std::getenv("BRIGHTPIP_SHOTS");
    int shot = 0;
    double elapsed = 0;
    while (anim.running() && elapsed < 20) {
        EXPECT_TRUE(f.table().blocker->active());
        EXPECT_FALSE(popups.IsOpen(PopupId::GameplaySummary));
        f.driver().Step(0.1);
        elapsed += 0.1;
        if (shots && (shot++ % 6) == 0)
            f.Ok(std::string(R"({"do":"screenshot","file":")") + shots + "/win-" + std::to_string(shot) + ".png\"}");
    }
    EXPECT_FALSE(anim.running());
    EXPECT_GT(elapsed, 6.0);  // the choreography takes about seven seconds
    f.Settle();
    if (shots) f.Ok(std::string(R"({"do":"screenshot","file":")") + shots + "/win-result.png\"}");
    EXPECT_EQ(anim.handedOn(), 1);
    EXPECT_TRUE(popups.IsOpen(PopupId::GameplaySummary));
    auto* congrats = popups.Root(PopupId::GameplaySummary)->Find("Content/Panel/Congratulation");
    ASSERT_NE(congrats, nullptr);
    EXPECT_FALSE(congrats->GetComponent<engine::ui::Text>()->text().empty());
    EXPECT_FALSE(f.table().blocker->active());
    EXPECT_EQ(results->submits, 0);  // offline: the result popup only
    // Afterwards: one face-down card on the stock's place, the others hidden.
    int shown = 0;
    for (Card* c : f.table().logic->CardsArray) shown += c->gameObject().activeInHierarchy() ? 1 : 0;
    EXPECT_EQ(shown, 1);
    // The next deal shows and lays out every card again.
    popups.Hide(PopupId::GameplaySummary, false);
    f.table().session->OnClickWinNewGame();
    f.Settle();
    EXPECT_EQ(f.Pile(12).size(), 24u);
    EXPECT_FALSE(f.Ok(R"({"do":"table"})")["won"].as_bool());
}

TEST(CardSpritesManager, AppearanceChoiceSurvivesARestartAndReachesEveryCard)
{
    const auto folder = TableFixture::FreshFolder();
    {
        TableFixture::Options o;
        o.folder = folder;
        TableFixture f(o);
        auto r = f.Ok(R"({"do":"appearance","cardBack":3,"background":2})");
        EXPECT_EQ(r["cardBack"].as_int64(), 3);
        EXPECT_FALSE(f.Do(R"({"do":"appearance","cardBack":7})")["ok"].as_bool());
        f.Ok(R"({"do":"quit"})");
    }
    TableFixture::Options o;
    o.folder = folder;
    TableFixture f(o);
    auto& sprites = *f.table().sprites;
    EXPECT_EQ(sprites.getCurrentCardBG(), 3);
    EXPECT_EQ(sprites.getCurrentTableBG(), 2);
    for (Card* c : f.table().logic->CardsArray)
        EXPECT_EQ(c->backObject().GetComponent<engine::ui::Image>()->paintedKey(), "back/3");
    // A stored choice out of range shows the first; a tournament's look wins while set.
    f.table().prefs.SetInt(keys::kCardBack, 7);
    EXPECT_EQ(sprites.getCurrentCardBG(), 0);
    sprites.SetTournamentLook(4, 4);
    EXPECT_EQ(sprites.getCurrentTableBG(), 4);
    sprites.SetTournamentLook(std::nullopt, std::nullopt);
    EXPECT_EQ(sprites.getCurrentTableBG(), 2);
    // Every face: an unknown suit name gives the heart picture in the dark colour.
    EXPECT_EQ(CardSpritesManager::getSuitIcon("star"), 1);
    EXPECT_EQ(CardSpritesManager::getSuitColor("star").r, art::kDarkSuit.r);
    std::filesystem::remove_all(folder);
}

// Plays the solver's line through the driver, as a player would.
void PlayLine(TableFixture& f, const boost::json::array& line)
{
    for (const auto& step : line) {
        const auto& o = step.as_object();
        if (o.at("do").as_string() == "stock") {
            f.Ok(R"({"do":"stock"})");
        } else {
            auto r = f.Ok(boost::json::serialize(o));
            ASSERT_TRUE(r["accepted"].as_bool()) << boost::json::serialize(o);
        }
        f.Settle();
        if (f.table().popups->IsOpen(PopupId::AutoComplete)) f.table().popups->Hide(PopupId::AutoComplete, false);
        if (f.table().popups->IsOpen(PopupId::OutOfMoves)) f.table().popups->Hide(PopupId::OutOfMoves, false);
    }
}

TEST(GameplayScreen, WholeGamesFromTheDealToTheWin)
{
    for (bool three : {false, true}) {
        auto results = std::make_shared<CountingResults>();
        TableFixture::Options o;
        o.services.results = results;
        TableFixture f(o);
        f.Ok(std::string(R"({"do":"rule","drawThree":)") + (three ? "true" : "false") + "}");
        // Seeded deals until the solver proves one winnable.
        rules::SeededRandom random(three ? 11 : 7);
        boost::json::array line;
        for (int attempt = 0; attempt < 30 && line.empty(); ++attempt) {
            auto order = rules::GenerateRandomCardNums(random);
            ASSERT_TRUE(order.ok());
            f.Deal(std::vector<int>(order->begin(), order->end()));
            auto r = f.Ok(R"({"do":"solve","seconds":5})");
            if (r["verdict"].as_string() == "winnable") line = r["line"].as_array();
        }
        ASSERT_FALSE(line.empty()) << "no winnable deal found";
        PlayLine(f, line);
        f.Settle();
        auto t = f.Ok(R"({"do":"table"})");
        EXPECT_TRUE(t["won"].as_bool()) << "draw three: " << three;
        EXPECT_EQ(f.table().celebration->handedOn(), 1);
        EXPECT_TRUE(f.table().popups->IsOpen(PopupId::GameplaySummary));
    }
}

TEST(GameplayScreen, SolverProvesASmallDeadPositionUnwinnable)
{
    TableFixture f;
    // A face-up two on top of 51 face-down cards: nothing can ever move.
    Pos p;
    for (int n = 0; n < 52; ++n)
        if (n != 1) p.Put(4, n, false);
    p.Put(4, 1);
    f.Load(p);
    auto r = f.Ok(R"({"do":"solve","seconds":2})");
    EXPECT_EQ(r["verdict"].as_string(), "unwinnable");
    EXPECT_TRUE(r["line"].as_array().empty());
    EXPECT_FALSE(f.Do(R"({"do":"solve","seconds":-1})")["ok"].as_bool());
}

}  // namespace
}  // namespace game

namespace game {
namespace {

TEST(HintManager, WithNoHintTheSolversFirstStepIsShown)
{
    TableFixture f;
    // All home but the king of diamonds, face down in the stock: no card to
    // suggest, yet the deal is won by a tap on the stock and one move.
    Pos p;
    for (int suit = 0; suit < 4; ++suit)
        for (int rank = 1; rank <= 13; ++rank)
            if (!(suit == 3 && rank == 13)) p.Put(suit, suit * 13 + rank - 1);
    f.Load(p);
    ASSERT_TRUE(f.table().hints->Hints.empty());
    f.Ok(R"({"do":"hint"})");
    EXPECT_TRUE(f.table().blocker->active());  // the stock nods
    f.Settle();
    EXPECT_FALSE(f.table().popups->IsOpen(PopupId::NoHints));
    EXPECT_EQ(GameManager::hintsUsed, 1);
    EXPECT_EQ(f.Pile(12).size(), 1u);  // showing a hint moves nothing
}

TEST(CardLogic, WinnableDealsOnlyDealsWhatTheSolverCanWin)
{
    TableFixture::Options o;
    o.gameplay.random = std::make_shared<rules::SeededRandom>(2024);
    TableFixture f(o);
    f.Ok(R"({"do":"winnable","on":true})");
    for (int deal = 0; deal < 3; ++deal) {
        f.Ok(R"({"do":"newgame"})");
        f.Settle();
        auto r = f.Ok(R"({"do":"solve","seconds":10})");
        EXPECT_EQ(r["verdict"].as_string(), "winnable") << deal;
    }
}

}  // namespace
}  // namespace game

#include "platform/Recording.hpp"

namespace game {
namespace {

TEST(LevelCompleteAnimation, PulsesOnlyWhenHapticsAreOn)
{
    for (int enabled : {1, 0}) {
        auto haptics = std::make_shared<platform::RecordingHaptics>();
        TableFixture::Options o;
        o.services.haptics = haptics;
        TableFixture f(o);
        f.table().prefs.SetInt(keys::kHapticEnabled, enabled);
        Pos p;
        for (int suit = 0; suit < 4; ++suit)
            for (int rank = 1; rank <= 13; ++rank)
                if (!(suit == 3 && rank == 13)) p.Put(suit, suit * 13 + rank - 1);
        p.Put(4, D(13));
        f.Load(p);
        ASSERT_TRUE(f.Ok(R"({"do":"move","card":51,"to":3})")["accepted"].as_bool());
        f.Settle();
        EXPECT_TRUE(f.Ok(R"({"do":"table"})")["won"].as_bool());
        // The drop's rigid impact, and the celebration's two strong pulses.
        EXPECT_EQ(haptics->presets.size(), enabled ? 1u : 0u);
        EXPECT_EQ(haptics->constants.size(), enabled ? 2u : 0u);
        if (enabled && !haptics->presets.empty()) {
            EXPECT_EQ(haptics->presets[0], platform::HapticPreset::RigidImpact);
        }
    }
}

}  // namespace
}  // namespace game
