/*
 * Runs the client side of the tournaments: it fetches the list and a seed from the server, lets
 * the player enter one, and feeds the card table its look and its random draws. Server traffic
 * goes through Send, whose replies either reach a success callback or end in ShowError. A list
 * reply passes through keepResponse, which replaces the list and restarts the generator. A deal
 * then runs in a fixed order: draws through Random, dealGenerated to freeze the seed they began
 * with, and gameCompleted or gameReset to report that seed. currentTournament is the shared
 * switch: while it is empty, the table plays an ordinary game.
 */
#include "competition/TournamentsController.hpp"

#include <fmt/format.h>

#include "common/CurrentTime.hpp"
#include "common/OstrelCommon.hpp"
#include "common/storage/Debug.hpp"
#include "common/storage/LocalPrefs.hpp"
#include "competition/TournamentScreens.hpp"
#include "competition/TournamentTimings.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/Text.hpp"
#include "game/CardSpritesManager.hpp"
#include "game/rules/Deal.hpp"

namespace competition {

namespace {

constexpr const char* kTag = "Tournaments";

void Log(const std::string& line, Ostrel::LogLevel level = Ostrel::LogLevel::Info) {
    Ostrel::Debug::Log(line, level, kTag);
}

void Run(const std::function<void()>& f) {
    if (f) f();
}

// A reference that was not set, or whose object is gone, is passed over, so a scene may leave such
// parts out.
void SetActive(const engine::WeakRef<engine::GameObject>& ref, bool on) {
    if (auto* g = ref.get()) g->SetActive(on);
}

// The start date makes the key belong to one run: type "daily" starting at 1000 gives
// "PlayedTournament_daily_1000", and the next run gets a key of its own, so its prize popup shows
// once again.
std::string PlayedKey(const TournamentInfo& info) {
    return "PlayedTournament_" + info.type + "_" + std::to_string(info.startDate);
}

const TournamentInfo* FindType(const std::vector<TournamentInfo>& list, const std::string& type) {
    for (const TournamentInfo& t : list)
        if (t.type == type) return &t;
    return nullptr;
}

// The same instance: a daily tournament's next run has the same type.
const TournamentInfo* FindInstance(const std::vector<TournamentInfo>& list, const TournamentInfo& info) {
    for (const TournamentInfo& t : list)
        if (t.type == info.type && t.startDate == info.startDate) return &t;
    return nullptr;
}

// The table's view: every call goes to the live controller (none: no tournament).
class TableHooksImpl final : public game::TournamentHooks {
public:
    bool isTournamentActive() const override {
        return TournamentsController::instance && TournamentsController::instance->isTournamentActive();
    }
    int RandomIntegerBetween(int min, int max) override {
        auto* c = TournamentsController::instance;
        // With no controller each draw is min, a fixed answer and not a random one.
        return c ? c->RandomIntegerBetween(min, max) : min;
    }
    void dealGenerated() override {
        if (auto* c = TournamentsController::instance) c->dealGenerated();
    }
    void tournamentStartedGame() override {
        if (auto* c = TournamentsController::instance) c->tournamentStartedGame();
    }
    void gameReset(std::function<void()> onReset) override {
        if (auto* c = TournamentsController::instance) return c->gameReset(std::move(onReset));
        // The table waits for this callback to go on with its reset, so it is run at once when
        // there is no controller to pass it to.
        if (onReset) onReset();
    }
    void gameCompleted(int seconds, int moves) override {
        if (auto* c = TournamentsController::instance) c->gameCompleted(seconds, moves);
    }
};

}  // namespace

// The returned object holds no pointer to a controller; each call looks up `instance` afresh, so
// the table may keep it after the controller is destroyed.
std::shared_ptr<game::TournamentHooks> TournamentsController::TableHooks() {
    return std::make_shared<TableHooksImpl>();
}

void TournamentsController::Awake() {
    // The first controller stays: a second one destroys its own object and leaves `instance`
    // alone.
    if (instance && instance != this) {
        engine::Destroy(&gameObject());
        return;
    }
    instance = this;
}

void TournamentsController::OnDestroy() {
    // A duplicate turned away in Awake also comes through here, and must not clear the pointer to
    // the one that stayed.
    if (instance == this) instance = nullptr;
}

void TournamentsController::Start() {
    engine::WeakRef<TournamentsController> self(this);
    // The answer may arrive after this object is destroyed, so the callback holds a weak reference
    // and gives up when it is dead.
    Ostrel::OstrelCommon::GetGameConfig([self](const std::string& text) {
        auto* me = self.get();
        if (!me) return;
        auto config = engine::json::Parse<ConfigTournaments>(text);
        // The flag is only raised here, when the config parses and says not to show; text that
        // fails to parse changes nothing. It is read when the reply to getTournaments arrives.
        if (config && !config->showTournaments) me->configHideTournaments = true;
    });
}

void TournamentsController::Init() { getTournaments(); }

std::int64_t TournamentsController::NowMs() const { return Ostrel::CurrentTime::GetCurrentTime().ToUnixMilliseconds(); }

void TournamentsController::ShowError(const char* context, const std::string& message) {
    Log(std::string(context) + ": " + message, Ostrel::LogLevel::Error);
    // A failed request never reaches its success callback, which is where the loading screen is
    // otherwise hidden, so it is hidden here.
    Run(links.hideLoading);
    if (links.showError) links.showError(context, message);
}

void TournamentsController::Send(TournamentsRequest request, const char* errorContext,
                                 std::function<void(const TournamentsResponse&)> onSuccess) {
    // The success callbacks given to Send capture a bare `this`. That holds because this weak
    // reference is checked before one of them is run; calling them by another path would need the
    // same check.
    engine::WeakRef<TournamentsController> self(this);
    Ostrel::OstrelCommon::CallServer<TournamentsResponse>(
        Ostrel::ServerRequestType::AWS, lambdaName, request,
        Ostrel::TypedCallback<TournamentsResponse>(
            [self, errorContext, onSuccess = std::move(onSuccess)](const Ostrel::Text& error,
                                                                   const std::optional<TournamentsResponse>& reply) {
                auto* me = self.get();
                if (!me) return;
                // Success needs both an empty error and a parsed reply. An empty error without a
                // reply is reported as "no answer".
                if (!Ostrel::IsNullOrEmpty(error) || !reply) {
                    me->ShowError(errorContext, Ostrel::IsNullOrEmpty(error) ? "no answer" : *error);
                    return;
                }
                onSuccess(*reply);
            }));
}

void TournamentsController::keepResponse(const TournamentsResponse& response, const char* logLine) {
    _response = response;
    tournaments = response.tournaments;
    // The generator starts over from the new seed, and a seed of 0 means unseeded. dealSeed_ is
    // left as it is, because the deal on the table still came from the earlier seed and must be
    // reported with that one.
    lastUsedSeed = 0;
    seeded_ = response.seed != 0;
    seedCount_ = response.seed;
    dealFirstSeed_ = 0;
    dealStarted_ = false;
    Log(std::string(logLine) + std::to_string(response.seed));
}

// ---- the list ---------------------------------------------------------------

void TournamentsController::getTournaments() {
    TournamentsRequest request;
    request.action = "get";
    Send(request, "getTournaments", [this](const TournamentsResponse& r) {
        if (configHideTournaments) {
            // An empty response stands in for the real one when the config hides tournaments: the
            // list is empty, so rebuildList shows the "none" text and turns the lobby indicator
            // off.
            keepResponse(TournamentsResponse{}, "[SEED] new seed set onGet: ");
        } else {
            keepResponse(r, "[SEED] new seed set onGet: ");
        }
        rebuildList();
        // The base class's Init is held back until the first list has been kept and drawn.
        OstrelPackageController::Init();
    });
}

void TournamentsController::refreshTournaments() {
    Run(links.showLoading);
    TournamentsRequest request;
    request.action = "get";
    Send(request, "refreshTournaments", [this](const TournamentsResponse& r) {
        Run(links.hideLoading);
        keepResponse(r, "[SEED] new seed set onRefresh ");
        rebuildList();
    });
}

void TournamentsController::updateSeed() {
    Run(links.showLoading);
    TournamentsRequest request;
    request.action = "get";
    Send(request, "refreshTournaments", [this](const TournamentsResponse& r) {
        Run(links.hideLoading);
        const std::size_t before = tournaments.size();
        keepResponse(r, "[SEED] new seed set onUpdateSeed ");
        if (tournaments.size() != before) rebuildList();
    });
}

void TournamentsController::rebuildList() {
    if (auto* container = listContainer.get()) {
        for (engine::GameObject* child : container->Children()) engine::Destroy(child);
        // Without a template the entries are skipped, but the indicators below are still set and
        // listChanged is still raised.
        if (makeEntry)
            for (const TournamentInfo& info : tournaments) makeEntry(*container, info);
    }
    SetActive(noTournamentsText, tournaments.empty());
    SetActive(lobbyIndicator, !tournaments.empty());
    SetActive(editDetailsButton, _response && _response->userInfoCollected);
    listChanged.Emit();
}

void TournamentsController::showTournaments(bool transition) {
    if (transition) Run(links.showTournamentsScreen);
}

// ---- entering ---------------------------------------------------------------

void TournamentsController::playTournament(const std::string& type) {
    const TournamentInfo* t = FindType(tournaments, type);
    if (!t) return;
    // A copy, not a pointer into the list, since each list reply replaces `tournaments`. It is set
    // before the details are asked for, so userInfoEntered knows where to go on and
    // userInfoDismissed has to clear it.
    currentTournament = *t;
    if (_response && _response->userInfoCollected) return goToTournament();
    if (links.showPopup) links.showPopup(kDetailsPopup);
}

void TournamentsController::userInfoEntered(const std::string& name, const std::string& email) {
    Run(links.showLoading);
    TournamentsRequest request;
    request.action = "setUserInfo";
    request.name = name;
    request.email = email;
    Send(request, "setUserInfoTournaments", [this](const TournamentsResponse&) {
        Run(links.hideLoading);
        if (links.hidePopup) links.hidePopup(kDetailsPopup);
        // Details can be sent with no tournament current; then the popup just closes and nobody is
        // taken to a table.
        if (currentTournament) goToTournament();
    });
}

void TournamentsController::userInfoDismissed() {
    if (links.hidePopup) links.hidePopup(kDetailsPopup);
    // Nobody went in: no tournament is current.
    currentTournament.reset();
}

// Needs currentTournament to be set, as it is read here and in setUIForTournament without a check.
void TournamentsController::goToTournament() {
    setUIForTournament();
    const std::string key = PlayedKey(*currentTournament);
    if (Ostrel::LocalPrefs::GetInt(key, 0) == 0) {
        // Marked before the popup is shown, so later entries into the same run go straight to the
        // table.
        Ostrel::LocalPrefs::SetInt(key, 1);
        showPrizeInfo();
    }
    Run(links.showGameplayTournaments);
}

void TournamentsController::setUIForTournament() {
    const TournamentInfo& t = *currentTournament;
    SetActive(headerCountdown, true);
    // Entering again without leaving would otherwise start a second Countdown beside the first.
    StopRoutine(countdown_);
    if (isActiveAndEnabled()) countdown_ = StartRoutine(Countdown());
    if (auto* bg = rulesBackground.get()) {
        const Picture p = getTournamentBG();
        bg->SetPainted(p.key, p.painter);
    }
    // Three cases: no card back address means the built-in picture, a new address starts a
    // download, and the address already held reuses its picture without fetching it again.
    if (t.cardBack.empty()) {
        useCustomCardBack = false;
    } else if (!currentCardBack || currentCardBackUrl != t.cardBack) {
        downloadCardBack(t.cardBack);
    } else {
        useCustomCardBack = true;
    }
    // The pictures are handed over before the redraw below. One still downloading is handed over
    // again, with a redraw of its own, when it arrives.
    if (auto* sprites = game::CardSpritesManager::instance)
        sprites->SetTournamentPictures(getTournamentCardBack(), getTournamentBG());
    Run(links.updateBGAndCards);
    for (auto& g : disableWhenTournament) SetActive(g, false);
    showTickets();
}

void TournamentsController::showTickets() {
    if (auto* text = ticketsCount.get())
        text->SetText(currentTournament && currentTournament->userStats
                          ? std::to_string(currentTournament->userStats->wins)
                          : "0");
}

void TournamentsController::downloadCardBack(const std::string& url) {
    // Each download takes the next number, and its callback acts only while that number is the
    // latest. If download 4 is running and 5 starts, or exitTournament raises the count, the
    // answer to 4 is dropped.
    const std::uint64_t generation = ++downloadGeneration_;
    engine::WeakRef<TournamentsController> self(this);
    FetchPicture(url, [self, generation, url](std::optional<Picture> picture) {
        auto* me = self.get();
        if (!me || generation != me->downloadGeneration_) return;  // stopped meanwhile
        if (!picture) {
            // A failed download also forgets the address, so the next entry does not match it and
            // tries again.
            me->currentCardBack.reset();
            me->currentCardBackUrl.clear();
            me->useCustomCardBack = false;
        } else {
            me->currentCardBack = std::move(picture);
            me->currentCardBackUrl = url;
            me->useCustomCardBack = true;
        }
        // The sprites are touched only inside a tournament, because outside one they carry the
        // player's own look.
        if (me->isTournamentActive())
            if (auto* sprites = game::CardSpritesManager::instance)
                sprites->SetTournamentPictures(me->getTournamentCardBack(), me->getTournamentBG());
        Run(me->links.updateBGAndCards);
    });
}

Picture TournamentsController::getTournamentCardBack() const {
    static const std::vector<TournamentUISet> kFallback = DefaultTournamentAssets();
    const auto& sets = tournamentAssets.empty() ? kFallback : tournamentAssets;
    // The choice goes from special to general: the downloaded picture, then the set of the
    // tournament's type, then the first set. With no tournament current the first set is used at
    // once.
    if (!currentTournament) return sets.front().cardBack;
    if (useCustomCardBack && currentCardBack && !currentCardBackUrl.empty()) return *currentCardBack;
    for (const TournamentUISet& s : sets)
        if (s.type == currentTournament->type) return s.cardBack;
    return sets.front().cardBack;
}

Picture TournamentsController::getTournamentBG() const {
    static const std::vector<TournamentUISet> kFallback = DefaultTournamentAssets();
    const auto& sets = tournamentAssets.empty() ? kFallback : tournamentAssets;
    if (currentTournament)
        for (const TournamentUISet& s : sets)
            if (s.type == currentTournament->type) return s.gameplayBG;
    return sets.front().gameplayBG;
}

// ---- the countdown ------------------------------------------------------------

std::string TournamentsController::CountdownText(std::int64_t remainingMs, bool* large) {
    if (large) *large = false;
    if (remainingMs <= 0) return "00:00:00";
    // Parts of a second are cut off, so 999 ms left already reads "00:00:00".
    const std::int64_t totalSeconds = remainingMs / 1000;
    const std::int64_t days = totalSeconds / 86400;
    const std::int64_t hours = totalSeconds / 3600 % 24;
    const std::int64_t minutes = totalSeconds / 60 % 60;
    const std::int64_t seconds = totalSeconds % 60;
    // From one full day on, days are added and the large label is asked for. 90,061,000 ms is
    // 90,061 s, or 1 day, 1 hour, 1 minute and 1 second: "01:01:01:01". An hour less than a day
    // gives "23:00:00" on the small label.
    if (days >= 1) {
        if (large) *large = true;
        return fmt::format("{:02}:{:02}:{:02}:{:02}", days, hours, minutes, seconds);
    }
    if (hours > 0 || minutes > 0 || seconds > 0) return fmt::format("{:02}:{:02}:{:02}", hours, minutes, seconds);
    return "00:00:00";
}

// Has no end of its own: it runs until it is stopped, by setUIForTournament before a restart or by
// exitTournament. currentTournament is read on each tick, so an end date renewed by a server reply
// shows at the next one.
engine::Routine TournamentsController::Countdown() {
    while (true) {
        if (currentTournament) {
            bool large = false;
            const std::string text = CountdownText(currentTournament->endDate - NowMs(), &large);
            if (auto* l = countdownLarge.get()) {
                // Just one of the two labels is visible at a time; they swap when the time left
                // drops below a day.
                l->gameObject().SetActive(large);
                if (large) l->SetText(text);
            }
            if (auto* s = countdownSmall.get()) {
                s->gameObject().SetActive(!large);
                if (!large) s->SetText(text);
            }
        }
        co_await engine::WaitForSecondsRealtime(timing::kCountdownTick);
    }
}

// ---- prize and rules ------------------------------------------------------------

void TournamentsController::showPrizeInfo() {
    if (!currentTournament) return;
    // The popup is filled before it is opened, so it does not come up with an earlier tournament's
    // prize.
    if (auto* p = prizePopup.get()) p->setInfo(*currentTournament);
    if (links.showPopup) links.showPopup(kPrizePopup);
}

void TournamentsController::showTournamentRules() {
    if (!currentTournament) return;
    if (links.hidePopup) links.hidePopup(kPrizePopup);
    if (auto* r = rulesText.get()) r->SetText(currentTournament->rules);
    if (auto* t = tournamentText.get()) {
        std::string text = kRulesTemplate;
        const std::string placeholder = kPrizePlaceholder;
        // Only the first placeholder is replaced, by the server's prize text: a prize of "a badge"
        // gives "Tournament rules: a badge". A template without the placeholder is shown
        // unchanged.
        if (auto at = text.find(placeholder); at != std::string::npos)
            text.replace(at, placeholder.size(), currentTournament->prize.rulesPrize);
        t->SetText(text);
    }
    Run(links.showRulesScreen);
}

// ---- the end ----------------------------------------------------------------------

bool TournamentsController::ended(const TournamentInfo& info, bool withGrace) const {
    const std::int64_t graceMs = withGrace ? std::chrono::milliseconds(timing::kEndGrace).count() : 0;
    // The comparison is strict: at the very end instant the tournament still counts as running,
    // and one millisecond later it has ended. With grace, the limit moves later by kEndGrace.
    return NowMs() > info.endDate + graceMs;
}

// currentTournament stays set here; exitTournament is what clears it and restores the table.
void TournamentsController::endCurrentTournament() {
    Run(links.goBack);
    Run(links.hideInputBlocker);
    if (links.showPopup) links.showPopup(kEndedPopup);
}

// The callback means "carry on" and runs in two cases: nothing in the list has ended, or only
// tournaments other than the current one have. If the current one ended, or one ended while none
// is current, the callback is dropped and the end popup or a fresh list takes its place.
void TournamentsController::checkIfTournamentFinished(std::function<void()> onNotRefreshed) {
    bool anyEnded = false;
    bool currentEnded = false;
    for (const TournamentInfo& t : tournaments) {
        if (!ended(t, false)) continue;
        anyEnded = true;
        if (currentTournament && t.type == currentTournament->type && t.startDate == currentTournament->startDate)
            currentEnded = true;
    }
    if (!anyEnded) return Run(onNotRefreshed);
    if (!currentTournament) return refreshTournaments();
    if (currentEnded) return endCurrentTournament();
    Run(onNotRefreshed);
}

// The null callback is allowed because Run skips an empty function; only the end check matters
// here.
void TournamentsController::playAgain() { checkIfTournamentFinished(nullptr); }

// ---- the deals ----------------------------------------------------------------------

double TournamentsController::Random() {
    if (_response && seeded_) {
        if (lastUsedSeed == 0) {
            lastUsedSeed = static_cast<std::int32_t>(seedCount_);
            Log("[SEED] last used seed set " + std::to_string(lastUsedSeed));
        }
        if (!dealStarted_) {
            // The first draw after a deal or a reply notes where the coming deal begins. With seed
            // 500, the draws use 500, 501, 502 and so on, while dealFirstSeed_ stays 500 until
            // dealGenerated picks it up.
            dealFirstSeed_ = seedCount_;
            dealStarted_ = true;
        }
        return rules::SineSeedRandom::Draw(seedCount_++);
    }
    // The engine's float draw lies in [0, 1]; exactly 1 would be card 52.
    while (true) {
        // Whole numbers up to 2^24 fit a float exactly, so the built-in draw is not rounded, and
        // 1.0 comes up just when the largest number is drawn.
        const float f = unseededDraw ? unseededDraw()
                                     : static_cast<float>(std::uniform_int_distribution<int>(0, 1 << 24)(engine_)) /
                                           static_cast<float>(1 << 24);
        if (f < 1.0f) return f;
    }
}

int TournamentsController::RandomIntegerBetween(int min, int max) {
    // Each call uses up one draw, so the number and order of calls decide the deal; an extra call
    // would shift the cards that follow it.
    return rules::SineSeedRandom::IntegerBetween(Random(), min, max);
}

double TournamentsController::RandomBetween(double min, double max) { return min + (max - min) * Random(); }

void TournamentsController::dealGenerated() {
    // Freezes the seed for the reports. If a deal began at 500 and made 51 draws, this keeps 500
    // while the running count stands at 551, where the next deal begins. A deal without seeded
    // draws is recorded as 0.
    dealSeed_ = dealStarted_ ? static_cast<std::int32_t>(dealFirstSeed_) : 0;
    dealStarted_ = false;
    dealFirstSeed_ = 0;
    Log("[SEED] deal dealt from seed " + std::to_string(dealSeed_));
}

void TournamentsController::tournamentStartedGame() {
    if (currentTournament) startedTournamentGames.insert(currentTournament->type);
}

void TournamentsController::gameCompleted(int time, int moves) {
    if (!currentTournament) return;
    // The final snapshot is written before gameRecord is asked for the deal's record below.
    Run(links.writeUndoState);
    // A win finished within the grace after the end is still sent; the server allows the same.
    if (ended(*currentTournament, true)) return endCurrentTournament();
    Run(links.showLoading);
    // Kept in members because the reply comes later and fills the summary from them.
    _time = time;
    _moves = moves;
    TournamentsRequest request;
    request.action = "addStats";
    request.type = currentTournament->type;
    request.startDate = currentTournament->startDate;
    request.time = time;
    request.moves = moves;
    request.won = true;
    request.gameData = links.gameRecord ? links.gameRecord() : rules::GameRecord{};
    // The frozen seed, not the running count, which has already moved past this deal.
    request.seed = dealSeed_;
    Send(request, "onTournamentGameCompletedResponse", [this](const TournamentsResponse& r) {
        Run(links.hideLoading);
        const std::size_t before = tournaments.size();
        const std::optional<TournamentInfo> previous = currentTournament;
        keepResponse(r, "[SEED] new seed set gameComplete ");
        // Matched by type and start date, so the next run of a daily tournament is not taken for
        // the one just won.
        const TournamentInfo* now = previous ? FindInstance(tournaments, *previous) : nullptr;
        // A reply that no longer lists it: the summary reads the info kept before.
        if (now) currentTournament = *now;
        Run(links.deleteLastGameAndResetUndo);
        // Filled before the popup opens; without stats for the player the summary gets a default
        // TournamentStats.
        if (auto* s = summaryPopup.get())
            s->setInfo(
                _time, _moves,
                currentTournament && currentTournament->userStats ? *currentTournament->userStats : TournamentStats{});
        if (links.showPopup) links.showPopup(kSummaryPopup);
        showTickets();
        if (tournaments.size() != before) rebuildList();
        // Comes last, so the win is recorded and its summary requested before the ended popup is.
        if (!now) endCurrentTournament();
    });
}

void TournamentsController::gameReset(std::function<void()> onReset) {
    if (!currentTournament) {
        if (onReset) onReset();
        return;
    }
    // Nothing is sent and the table is not reset unless the end check lets this through. After
    // that, onReset waits for the server's reply, so the new deal draws from the seed that reply
    // brings.
    checkIfTournamentFinished([this, onReset = std::move(onReset)]() mutable {
        Run(links.showLoading);
        _onReset = std::move(onReset);
        TournamentsRequest request;
        request.action = "addStats";
        request.type = currentTournament->type;
        request.startDate = currentTournament->startDate;
        request.time = -1;
        request.moves = -1;
        request.won = false;
        // The abandoned deal's own seed, so a resent report consumes nothing more.
        request.seed = dealSeed_;
        Send(request, "onTournamentGameResetResponse", [this](const TournamentsResponse& r) {
            Run(links.hideLoading);
            // Only the seed is taken from this reply; the list and the details flag stay as they
            // were. With no earlier response, one is made to hold the seed, since Random needs
            // _response to draw seeded.
            if (_response)
                _response->seed = r.seed;
            else
                _response = TournamentsResponse{{}, false, r.seed};
            lastUsedSeed = 0;
            seeded_ = r.seed != 0;
            seedCount_ = r.seed;
            // Draws noted for a deal that was never finished are forgotten, so the next draw
            // records the new seed as the deal's first.
            dealStarted_ = false;
            Log("[SEED] new seed set gameReset " + std::to_string(r.seed));
            if (currentTournament) startedTournamentGames.erase(currentTournament->type);
            // Moved out and cleared before it is run, so the callback may itself start another
            // reset without its new callback being wiped afterwards.
            auto run = std::move(_onReset);
            _onReset = nullptr;
            Run(run);
        });
    });
}

// ---- leaving ---------------------------------------------------------------------------

void TournamentsController::exitTournament() {
    // Cleared first, so the steps below and a late picture already see that no tournament is
    // active.
    currentTournament.reset();
    SetActive(headerCountdown, false);
    // Must come before RedrawLater is started, or it would stop that routine too.
    StopAllRoutines();
    ++downloadGeneration_;  // a download in flight is dropped
    if (isActiveAndEnabled()) redraw_ = StartRoutine(RedrawLater());
    if (links.deleteLastGame) links.deleteLastGame();
    for (auto& g : disableWhenTournament) SetActive(g, true);
    // Brings a fresh list and seed for the next entry.
    updateSeed();
}

engine::Routine TournamentsController::RedrawLater() {
    co_await engine::WaitForSecondsRealtime(timing::kRedrawAfterLeaving);
    if (isTournamentActive()) co_return;  // entered again meanwhile
    // Empty pictures take the tournament look off the sprites; the redraw after it makes the table
    // show that.
    if (auto* sprites = game::CardSpritesManager::instance) sprites->SetTournamentPictures(std::nullopt, std::nullopt);
    Run(links.updateBGAndCards);
}

}  // namespace competition

#include "engine/automation/Command.hpp"
#include "engine/automation/Registry.hpp"

namespace competition {

engine::Connection RegisterTournamentCommand(engine::automation::Registry& registry) {
    return registry.AddCommand("tournament", [](engine::automation::Command& c, engine::automation::Driver&) {
        auto* t = TournamentsController::instance;
        if (!t) return c.Fail("the tournaments are not in this build");
        auto& r = c.reply();
        r["active"] = t->isTournamentActive();
        r["listed"] = static_cast<std::int64_t>(t->tournaments.size());
        // The fields below read currentTournament, so with none current the reply holds just
        // "active" and "listed".
        if (!t->isTournamentActive()) return;
        const TournamentInfo& info = *t->currentTournament;
        r["type"] = info.type;
        r["endDate"] = info.endDate;
        // The seed of the deal on the table, which stays the same while the generator's count
        // moves on; 0 means the deal was unseeded.
        r["seed"] = t->dealSeed();
        r["cardBack"] = t->getTournamentCardBack().key;
        r["background"] = t->getTournamentBG().key;
        r["wins"] = info.userStats ? info.userStats->wins : 0;
        r["gamesPlayed"] = info.userStats ? info.userStats->gamesPlayed : 0;
    });
}

}  // namespace competition
