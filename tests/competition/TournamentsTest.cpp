// Tournaments through the real screens and controller against the real
// server over loopback, on the virtual clock (the server's calendar moves
// with the client's). Wins are recorded by playing the solver's line through
// the rules, as the table records it; the driver test plays one through the
// real table.

#include <gtest/gtest.h>

#include "common/Account.hpp"
#include "common/CurrentTime.hpp"
#include "common/storage/LocalPrefs.hpp"
#include "competition/TournamentScreens.hpp"
#include "competition/TournamentsController.hpp"
#include "engine/ui/Button.hpp"
#include "engine/ui/InputField.hpp"
#include "engine/ui/Text.hpp"
#include "game/rules/Deal.hpp"
#include "shell/PopupsManager.hpp"
#include "shell/TransitionsController.hpp"
#include "tests/competition/CompetitionFixture.hpp"
#include "tests/game/rules/TournamentSeeds.hpp"
#include "tests/game/rules/WonRecord.hpp"
#include "tests/server/LedgerProbe.hpp"

namespace {

using competition::TournamentsController;
using shelltest::Phone;

// The table's draws, through the controller, as CardLogic makes them.
class ControllerRandom final : public rules::RandomSource {
public:
    explicit ControllerRandom(TournamentsController& c) : c_(c) {}
    int RandomIntegerBetween(int min, int max) override { return c_.RandomIntegerBetween(min, max); }

private:
    TournamentsController& c_;
};

std::vector<int> Ints(const rules::DealOrder& o) { return {o.begin(), o.end()}; }

class Tournaments : public competitiontest::CompetitionFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartShell());
        h.setup.shareSheet = &h.framework().device().shareSheet;
        competition::TournamentScreensSetup setup;
        setup.shareSheet = &h.framework().device().shareSheet;
        built = competition::BuildTournamentScreens(*h.ui().phone->CreateChild("TournamentsHost"), *h.ui().screens,
                                                    h.ui().popups->gameObject(), h.ui().phone->Find("Header"),
                                                    *h.ui().navigator, *h.ui().popups, setup);
        c().links.gameRecord = [this] { return record; };
        h.Frames(1);
        c().Init();
        ASSERT_TRUE(Await([&] { return c().Initialised(); }));
    }

    TournamentsController& c() { return *built.controller; }
    bool Open(const char* popup) {
        for (const auto& p : h.ui().popups->OpenPopups())
            if (p == popup) return true;
        return false;
    }
    bool Idle() { return h.framework().http().Pending() == 0; }
    void Settle() {
        ASSERT_TRUE(Await([&] { return Idle(); }));
        h.Step(0.6);
    }
    // A deal drawn from the controller as the table draws one.
    std::vector<int> Deal() {
        ControllerRandom random(c());
        auto order = rules::GenerateRandomCardNums(random);
        c().dealGenerated();
        return Ints(*order);
    }
    // Enters the daily tournament, giving the details when asked.
    void Enter() {
        h.Tap(Phone("Screens/Lobby/Logo/Tournaments"));
        h.Step(0.5);
        ASSERT_EQ(h.ui().navigator->currentScreen, "Tournaments");
        h.Tap(Phone("Screens/Tournaments/List/Entry_daily"));
        h.Step(0.5);
        if (Open(TournamentsController::kDetailsPopup)) {
            const std::string panel = Phone("Popups/TournamentDetails/Content/Panel/");
            h.Find(panel + "Name")->GetComponent<engine::ui::InputField>()->SetText("Ann Lee");
            h.Find(panel + "Email")->GetComponent<engine::ui::InputField>()->SetText("ann@example.com");
            h.Frames(1);
            h.Tap(panel + "Confirm");
            Settle();
        }
        ASSERT_TRUE(c().isTournamentActive());
    }
    // Abandons deals until the solver wins the one dealt; the win is the record the table would send.
    int DealAWinnableOne() {
        for (int i = 0; i < 30; ++i) {
            Deal();
            if (auto won = golden::WinSeed(c().dealSeed())) {
                record = won->record;
                return won->countedMoves;
            }
            bool reset = false;
            c().gameReset([&] { reset = true; });
            EXPECT_TRUE(Await([&] { return reset; }));
        }
        ADD_FAILURE() << "no winnable deal";
        return 0;
    }
    std::int64_t Balance(const std::string& uid) {
        return server::testing::LedgerBalance(h.framework().dir() / "server" / "brightpip-server.db", uid);
    }

    competition::TournamentScreensBuilt built;
    rules::GameRecord record;
};

TEST_F(Tournaments, GoldenDealsComeFromTheSeedWhateverItsRange) {
    ASSERT_FALSE(c().tournaments.empty());
    const competition::TournamentInfo daily = c().tournaments.front();
    for (const golden::SeedDeal& g : golden::TournamentSeedDeals()) {
        competition::TournamentsResponse r;
        r.seed = static_cast<std::int32_t>(g.seed);
        if (g.seed != r.seed) continue;  // beyond 32 bits: not a seed a reply can carry
        c().currentTournament = daily;
        c().keepResponse(r, "test ");
        EXPECT_EQ(Deal(), g.order) << g.seed;
        EXPECT_EQ(c().dealSeed(), r.seed);
        // A list reply arriving after the deal changes the next deal's seed, not this one's.
        competition::TournamentsResponse late;
        late.seed = 777;
        c().keepResponse(late, "late ");
        EXPECT_EQ(c().dealSeed(), r.seed);
        c().keepResponse(r, "test ");
        Deal();
        // The next deal without a reply continues the count (and names its own start).
        Deal();
        EXPECT_EQ(c().dealSeed(), static_cast<std::int32_t>(g.nextSeed)) << g.seed;
    }
    // Without a seed the engine's draws are used, and a draw of exactly 1 (card 52) is drawn again.
    c().keepResponse(competition::TournamentsResponse{}, "test ");
    std::vector<float> draws = {1.0f, 0.5f};
    c().unseededDraw = [&] {
        const float f = draws.front();
        if (draws.size() > 1) draws.erase(draws.begin());
        return f;
    };
    EXPECT_EQ(c().RandomIntegerBetween(0, 52), 26);
    c().currentTournament.reset();
}

TEST_F(Tournaments, EnterWinAbandonAndComeBackAgainstTheServer) {
    EXPECT_TRUE(h.Active(Phone("Screens/Lobby/Logo/Tournaments")));
    Enter();
    // The first entry into this instance shows the prize popup; the look is the tournament's.
    EXPECT_TRUE(Open(TournamentsController::kPrizePopup));
    EXPECT_EQ(h.TextOf(Phone("Popups/TournamentPrize/Content/Panel/Title")), "Daily Sats Cup");
    EXPECT_NE(c().getTournamentBG().key.find("tournament/table/daily"), std::string::npos);
    ASSERT_TRUE(Await([&] { return c().useCustomCardBack; }));
    EXPECT_EQ(c().getTournamentCardBack().key, "url:" + h.framework().baseUrl() + "/public/tournament-back.png");
    h.ui().popups->DismissTop();
    h.Step(0.5);

    const int counted = DealAWinnableOne();
    h.framework().clock().Advance(std::chrono::seconds(counted));
    c().gameCompleted(counted, counted + 2);
    Settle();
    ASSERT_TRUE(Open(TournamentsController::kSummaryPopup));
    const std::string summary = Phone("Popups/TournamentSummary/Content/Panel/");
    EXPECT_EQ(h.TextOf(summary + "Won/Value"), "1");
    EXPECT_EQ(h.TextOf(summary + "TotalMoves/Value"), std::to_string(counted + 2));
    EXPECT_EQ(h.TextOf(summary + "FewestMoves/Value"), std::to_string(counted + 2));
    EXPECT_EQ(c().currentTournament->userStats->wins, 1);
    EXPECT_EQ(h.TextOf(Phone("Header/TournamentCountdown/Tickets")), "1");

    // An abandoned deal counts as played, and the reset brings the next seed, kept on leaving and coming back.
    const int playedBefore = c().currentTournament->userStats->gamesPlayed;
    Deal();
    bool reset = false;
    c().gameReset([&] { reset = true; });
    ASSERT_TRUE(Await([&] { return reset; }));
    const std::int32_t next = c()._response->seed;
    c().exitTournament();
    Settle();
    EXPECT_FALSE(c().isTournamentActive());
    EXPECT_EQ(c()._response->seed, next);
    const auto& daily =
        *std::find_if(c().tournaments.begin(), c().tournaments.end(), [](const auto& t) { return t.type == "daily"; });
    EXPECT_EQ(daily.userStats->gamesPlayed, playedBefore + 1);
    h.ui().popups->DismissTop();  // the summary
    h.Step(0.5);
    h.ui().navigator->goBack();  // to the list
    h.Step(0.5);
    h.ui().navigator->goBack();  // to the lobby
    h.Step(0.5);
    Enter();
    EXPECT_FALSE(Open(TournamentsController::kPrizePopup));  // once per instance
    Deal();
    EXPECT_EQ(c().dealSeed(), next);
    // Another instance of the same type shows it again.
    EXPECT_EQ(Ostrel::LocalPrefs::GetInt("PlayedTournament_daily_" + std::to_string(daily.startDate), 0), 1);
}

TEST_F(Tournaments, AWinInTheGraceIsCountedTheSummaryShowsAndTheEndedPopupFollows) {
    Enter();
    h.ui().popups->DismissTop();
    const int counted = DealAWinnableOne();
    const std::int64_t end = c().currentTournament->endDate;
    // The countdown on the virtual clock.
    h.framework().clock().Advance(
        std::chrono::milliseconds(end - Ostrel::CurrentTime::GetCurrentTime().ToUnixMilliseconds() - 1500));
    h.Step(0.3);
    EXPECT_EQ(h.TextOf(Phone("Header/TournamentCountdown/Small")), "00:00:01");
    // Past the end, inside the grace: the win is still sent and counted.
    h.framework().clock().Advance(std::chrono::seconds(10));
    h.Step(0.3);
    EXPECT_EQ(h.TextOf(Phone("Header/TournamentCountdown/Small")), "00:00:00");
    c().gameCompleted(counted, counted);
    Settle();
    // The reply no longer lists the tournament: the summary reads the info held before, then it ends.
    EXPECT_TRUE(Open(TournamentsController::kSummaryPopup));
    EXPECT_TRUE(Open(TournamentsController::kEndedPopup));
    EXPECT_FALSE(c().isTournamentActive());
    // Once the grace is over too, the next call settles it: the only winner is paid, once.
    h.framework().clock().Advance(std::chrono::seconds(30));
    const std::string uid = Ostrel::Account::UID();
    ASSERT_FALSE(uid.empty());
    for (int i = 0; i < 2; ++i) {
        c().exitTournament();  // fetches a fresh seed: a call like any other
        Settle();
    }
    EXPECT_EQ(Balance(uid), 1000);
}

TEST_F(Tournaments, AWinAfterTheGraceIsNotSentAndAResetAfterTheEndShowsTheEndedPopup) {
    Enter();
    h.ui().popups->DismissTop();
    Deal();
    const std::int64_t end = c().currentTournament->endDate;
    h.framework().clock().Advance(
        std::chrono::milliseconds(end - Ostrel::CurrentTime::GetCurrentTime().ToUnixMilliseconds()) +
        std::chrono::seconds(60));
    bool reset = false;
    c().gameReset([&] { reset = true; });
    h.Step(0.5);
    EXPECT_FALSE(reset);  // no new deal: the tournament is over
    EXPECT_TRUE(Open(TournamentsController::kEndedPopup));
    EXPECT_EQ(h.framework().http().Pending(), 0u);
}

TEST_F(Tournaments, DismissingTheDetailsLeavesNoTournamentCurrent) {
    h.Tap(Phone("Screens/Lobby/Logo/Tournaments"));
    h.Step(0.5);
    h.Tap(Phone("Screens/Tournaments/List/Entry_daily"));
    h.Step(0.5);
    ASSERT_TRUE(Open(TournamentsController::kDetailsPopup));
    EXPECT_TRUE(c().isTournamentActive());
    const std::string panel = Phone("Popups/TournamentDetails/Content/Panel/");
    auto* confirm = h.Find(panel + "Confirm")->GetComponent<engine::ui::Button>();
    struct Case {
        const char* name;
        const char* email;
        bool ok;
    };
    const Case cases[] = {{"Ann", "ANN@EXAMPLE.COM", true},
                          {"An", "an@example.com", false},
                          {"  An  ", "an@example.com", false},
                          {"Ann", "ann@example", false}};
    for (const Case& k : cases) {
        h.Find(panel + "Name")->GetComponent<engine::ui::InputField>()->SetText(k.name);
        h.Find(panel + "Email")->GetComponent<engine::ui::InputField>()->SetText(k.email);
        h.Frames(1);
        EXPECT_EQ(confirm->interactable(), k.ok) << k.name << " / " << k.email;
    }
    h.Tap(panel + "Cancel");
    h.Step(0.5);
    EXPECT_FALSE(Open(TournamentsController::kDetailsPopup));
    EXPECT_FALSE(c().isTournamentActive());
}

TEST(TournamentTexts, CountdownDurationsAndPercentages) {
    struct Countdown {
        std::int64_t ms;
        const char* text;
        bool large;
    };
    const Countdown countdowns[] = {{1000, "00:00:01", false},
                                    {0, "00:00:00", false},
                                    {-5000, "00:00:00", false},
                                    {500, "00:00:00", false},
                                    {(26LL * 3600) * 1000, "01:02:00:00", true},
                                    {3599000, "00:59:59", false}};
    for (const Countdown& k : countdowns) {
        bool large = false;
        EXPECT_EQ(TournamentsController::CountdownText(k.ms, &large), k.text) << k.ms;
        EXPECT_EQ(large, k.large) << k.ms;
    }
    EXPECT_EQ(competition::DurationText(59), "00:59");
    EXPECT_EQ(competition::DurationText(3600), "01:00:00");
    EXPECT_EQ(competition::WinPercentText(3, 7), "42.86%");
    EXPECT_EQ(competition::WinPercentText(1, 1), "100%");
    EXPECT_EQ(competition::WinPercentText(0, 0), "0%");
}

TEST_F(Tournaments, ServerTextsAreShownAsTypedAndUnknownTypesUseTheFirstLook) {
    competition::TournamentInfo info;
    info.type = "mystery";
    info.prize.buttonText = "<color=red>Big</color> prize";
    info.endDate = 1'800'000'000'000;
    auto* entry = c().makeEntry(*h.Find(Phone("Screens/Tournaments/List")), info);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->label->text(), "<color=red>Big</color> prize");
    EXPECT_FALSE(entry->label->richText());
    c().currentTournament = info;
    EXPECT_EQ(c().getTournamentBG().key, c().tournamentAssets.front().gameplayBG.key);
    EXPECT_EQ(c().getTournamentCardBack().key, c().tournamentAssets.front().cardBack.key);
    c().currentTournament.reset();
}

}  // namespace

namespace {

TEST_F(Tournaments, AConfigurationWithoutTournamentsListsNoneWhateverTheServerSays) {
    ASSERT_FALSE(c().tournaments.empty());
    EXPECT_TRUE(h.Active(Phone("Screens/Lobby/Logo/Tournaments")));
    c().configHideTournaments = true;
    c().Init();  // the first load, as at start-up
    ASSERT_TRUE(Await([&] { return Idle(); }));
    h.Frames(2);
    EXPECT_TRUE(c().tournaments.empty());
    EXPECT_FALSE(h.Active(Phone("Screens/Lobby/Logo/Tournaments")));
    EXPECT_TRUE(h.Find(Phone("Screens/Tournaments/List"))->Children().empty());
    EXPECT_TRUE(h.Find(Phone("Screens/Tournaments/NoTournaments"))->activeSelf());
}

}  // namespace

namespace {

// Downloaded pictures are outside input: only PNGs within the limits are drawn.
TEST(TournamentPictures, OnlyPngsWithinTheLimitsAreTaken) {
    const std::string png = competition::TournamentBackPng(60, 84);
    ASSERT_GT(png.size(), 8u);
    const auto picture = competition::DecodePicture("http://127.0.0.1/back.png", png);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->key, "url:http://127.0.0.1/back.png");
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"nothing", ""},
        {"not a picture", "<html>no</html>"},
        {"cut short", png.substr(0, png.size() / 2)},
        {"too large", png + std::string(competition::kMaxPictureBytes, '\0')},
    };
    for (const Case& k : cases) EXPECT_FALSE(competition::DecodePicture("u", k.bytes).has_value()) << k.what;
}

}  // namespace
