#pragma once
// The tournaments client: the list of running tournaments, entering one
// (with the player's details first), the tournament look of the table, the
// seeded deals, the header countdown, the end check, and the won and
// abandoned deals reported to "Vozeruzaz-Tournaments". One long-lived
// package controller, reachable as `instance`.
//
// Mended on the way: the generator is "seeded" by a flag set when a reply
// with a seed arrives (not by the running count, which is held in 64 bits),
// an unseeded draw of exactly 1.0 is drawn again, the seed is copied into
// the deal when it is dealt and that copy is submitted, a won deal whose
// reply no longer lists the tournament keeps the previous TournamentInfo for
// the summary and then ends the tournament, a win within the end grace is
// still submitted, and dismissing the details popup leaves no tournament
// current. Server texts are shown as plain text.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/OstrelPackageController.hpp"
#include "competition/TournamentArt.hpp"
#include "competition/TournamentRecords.hpp"
#include "engine/core/Object.hpp"
#include "engine/core/Signal.hpp"
#include "engine/routine/Routine.hpp"
#include "game/GameServices.hpp"

#include "engine/Fwd.hpp"

namespace competition {

class TournamentButton;
class TournamentPrizeInfo;
class EnterInfoTournament;
class TournamentSummary;

// What the controller drives outside the tournament screens: the navigator,
// the popups manager and the table (all may be empty in a test).
struct TournamentsLinks {
    std::function<void()> showTournamentsScreen;
    std::function<void()> showGameplayTournaments;
    std::function<void()> showRulesScreen;
    std::function<void()> goBack;
    std::function<void()> showLoading;
    std::function<void()> hideLoading;
    std::function<void()> hideInputBlocker;
    std::function<void(const std::string& context, const std::string& message)> showError;
    std::function<void(const std::string& name)> showPopup;
    std::function<void(const std::string& name)> hidePopup;
    // The table: redraw its look; write the final snapshot; the deal's record;
    // forget the saved game and the history.
    std::function<void()> updateBGAndCards;
    std::function<void()> writeUndoState;
    std::function<rules::GameRecord()> gameRecord;
    std::function<void()> deleteLastGameAndResetUndo;
    std::function<void()> deleteLastGame;
};

class TournamentsController : public Ostrel::OstrelPackageController {
public:
    static inline TournamentsController* instance = nullptr;
    static constexpr const char* lambdaName = "Vozeruzaz-Tournaments";
    static constexpr const char* kRulesTemplate = "Tournament rules: <CHOSEN PRIZE>";
    static constexpr const char* kPrizePlaceholder = "<CHOSEN PRIZE>";
    // Popup names, as the driver reports them.
    static constexpr const char* kPrizePopup = "TournamentPrize";
    static constexpr const char* kDetailsPopup = "TournamentDetails";
    static constexpr const char* kSummaryPopup = "TournamentSummary";
    static constexpr const char* kEndedPopup = "TournamentEnded";

    // ---- state (the Part's fields) ----
    std::optional<TournamentsResponse> _response;
    std::vector<TournamentInfo> tournaments;
    std::optional<TournamentInfo> currentTournament;
    std::optional<Picture> currentCardBack;
    std::string currentCardBackUrl;
    bool useCustomCardBack = false;
    bool configHideTournaments = false;
    std::int32_t lastUsedSeed = 0;
    int _time = 0;
    int _moves = 0;
    std::function<void()> _onReset;
    std::set<std::string> startedTournamentGames;
    std::vector<TournamentUISet> tournamentAssets = DefaultTournamentAssets();

    // ---- scene references ----
    TournamentsLinks links;
    engine::WeakRef<engine::GameObject> listContainer, noTournamentsText, editDetailsButton, lobbyIndicator;
    engine::WeakRef<engine::ui::Text> rulesText, tournamentText, ticketsCount, countdownLarge, countdownSmall;
    engine::WeakRef<engine::GameObject> headerCountdown;
    engine::WeakRef<engine::ui::Image> rulesBackground;
    engine::WeakRef<TournamentPrizeInfo> prizePopup;
    engine::WeakRef<TournamentSummary> summaryPopup;
    std::vector<engine::WeakRef<engine::GameObject>> disableWhenTournament;
    // Makes one list entry under the container (the template).
    std::function<TournamentButton*(engine::GameObject& container, const TournamentInfo& info)> makeEntry;
    // The engine's uniform float draw in [0, 1] (unseeded deals).
    std::function<float()> unseededDraw;

    // ---- offered to the card game ----
    bool isTournamentActive() const { return currentTournament.has_value(); }
    double Random();
    int RandomIntegerBetween(int min, int max);
    double RandomBetween(double min, double max);
    void dealGenerated();
    void tournamentStartedGame();
    void gameCompleted(int time, int moves);
    void gameReset(std::function<void()> onReset);
    void playAgain();
    Picture getTournamentCardBack() const;
    Picture getTournamentBG() const;
    // The seed the deal on the table was dealt from (0: unseeded).
    std::int32_t dealSeed() const { return dealSeed_; }

    // ---- offered to the screens and the navigator ----
    void showTournaments(bool transition);
    void playTournament(const std::string& type);
    void userInfoEntered(const std::string& name, const std::string& email);
    void userInfoDismissed();
    void showPrizeInfo();
    void showTournamentRules();
    void exitTournament();
    void checkIfTournamentFinished(std::function<void()> onNotRefreshed);
    // The countdown texts for `remainingMs`.
    static std::string CountdownText(std::int64_t remainingMs, bool* large = nullptr);

    // A list reply kept: its list, and its seed for the next deal.
    void keepResponse(const TournamentsResponse& response, const char* logLine);

    void Init() override;
    // The game table's view of this controller.
    static std::shared_ptr<game::TournamentHooks> TableHooks();
    // Raised after the list changed (tests and the lobby).
    engine::Signal<void()> listChanged;

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    void getTournaments();
    void refreshTournaments();
    void updateSeed();
    void goToTournament();
    void setUIForTournament();
    void downloadCardBack(const std::string& url);
    void rebuildList();
    void endCurrentTournament();
    bool ended(const TournamentInfo& info, bool withGrace) const;
    void Send(TournamentsRequest request, const char* errorContext,
              std::function<void(const TournamentsResponse&)> onSuccess);
    void ShowError(const char* context, const std::string& message);
    void showTickets();
    engine::Routine Countdown();
    engine::Routine RedrawLater();
    std::int64_t NowMs() const;

    // The generator: seeded once a reply brought a seed; the count runs in 64 bits.
    bool seeded_ = false;
    std::int64_t seedCount_ = 0;
    std::int64_t dealFirstSeed_ = 0;  // the first seed drawn since the last deal (when dealStarted_)
    bool dealStarted_ = false;
    std::int32_t dealSeed_ = 0;  // the seed the table's deal came from
    engine::RoutineHandle countdown_;
    engine::RoutineHandle redraw_;
    std::uint64_t downloadGeneration_ = 0;
    std::mt19937 engine_{std::random_device{}()};
    engine::Connection config_;
};

}  // namespace competition

namespace engine::automation {
class Registry;
}

namespace competition {
// The driver's {"do":"tournament"}: whether one is current, its type, the
// seed of the deal on the table, the card back and background in use, and
// the player's standing in it.
[[nodiscard]] engine::Connection RegisterTournamentCommand(engine::automation::Registry& registry);
}  // namespace competition
