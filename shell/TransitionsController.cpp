/*
 * Moves the app between full screens and keeps the header in step with the current one. An
 * ordinary screen slides in and out: showing pushes currentScreen on lastScreens, hiding pops it,
 * and both then run refreshHeaders, which sets the header objects and emits screenChanged. The
 * game screen fades instead, and RunDeal decides what is dealt when it opens. Tweens go through
 * Track, so that transitioning can tell whether something still moves. Callbacks and objects that
 * are not set are skipped, so the navigator also runs without the features behind them.
 */
#include "shell/TransitionsController.hpp"

#include <algorithm>

#include "common/OstrelCommon.hpp"
#include "common/OstrelEvents.hpp"
#include "common/storage/Debug.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"
#include "engine/tween/TweenManager.hpp"
#include "engine/ui/CanvasGroup.hpp"
#include "shell/PopupsManager.hpp"
#include "shell/ShellTimings.hpp"

namespace shell {

namespace {

constexpr const char* kTag = "TransitionsController";

void SetActive(const TransitionsController::Ref& ref, bool on) {
    if (auto* g = ref.get()) g->SetActive(on);
}

// Fades need a CanvasGroup; an object without one gets it on first use.
engine::ui::CanvasGroup& GroupOf(engine::GameObject& g) {
    auto* cg = g.GetComponent<engine::ui::CanvasGroup>();
    return cg ? *cg : g.AddComponent<engine::ui::CanvasGroup>();
}

// An unset callback counts as false, so a feature that is not installed reads as inactive.
bool Active(const std::function<bool()>& f) { return f && f(); }

}  // namespace

void TransitionsController::Start() {
    currentScreen = screen::Lobby;
    refreshHeaders();
    // The banner is hidden again once loading completes (its controller may
    // have shown one meanwhile).
    loadingComplete_ = Ostrel::OstrelCommon::OnGameLoadingComplete().Subscribe([this](bool) { refreshBannerAd(); });
}

void TransitionsController::RegisterScreen(std::string_view name, engine::GameObject* object) {
    // The map holds weak references: registering a screen does not keep it alive, and registering
    // the same name again replaces the object.
    screens_[std::string(name)] = object;
    if (name == screen::Lobby) lobbyScreen = object;
    if (name == screen::Gameplay) gameplayScreen = object;
}

// Lobby and Gameplay are read from their own fields, so setting those fields directly is enough
// for them; other names must have been registered. The result is null for an unknown name or a
// destroyed object.
engine::GameObject* TransitionsController::ScreenObject(std::string_view name) const {
    if (name == screen::Lobby) return lobbyScreen.get();
    if (name == screen::Gameplay) return gameplayScreen.get();
    auto it = screens_.find(name);
    return it == screens_.end() ? nullptr : it->second.get();
}

void TransitionsController::Track(engine::Tween tween) {
    // Finished tweens are dropped on each call, so the list does not grow with every change of
    // screen.
    std::erase_if(moving_, [](const engine::Tween& t) { return !t.IsActive(); });
    moving_.push_back(std::move(tween));
}

bool TransitionsController::transitioning() const {
    return std::any_of(moving_.begin(), moving_.end(), [](const engine::Tween& t) { return t.IsActive(); });
}

// ---- sliding screens -------------------------------------------------------

void TransitionsController::SlideIn(engine::GameObject& g, Slide from) {
    // A slide out may still be running on this object; left alone it would fight the new move and
    // deactivate the screen at its end.
    world().tweens().Kill(g);
    // One unit more than the reference width puts the screen fully outside: with a width of 1080
    // it starts at 1081 for Right and at -1081 for Left.
    const float offset = (from == Slide::Right ? 1.0f : -1.0f) * (reference.x + 1);
    g.transform().SetAnchoredPosition({offset, 0});
    g.SetActive(true);
    g.SetAsLastSibling();
    Track(engine::Tween::AnchoredMove(g, {0, 0}, timing::kScreenSlide));
}

void TransitionsController::SlideOut(engine::GameObject& g, Slide to) {
    world().tweens().Kill(g);
    const float offset = (to == Slide::Right ? 1.0f : -1.0f) * (reference.x + 1);
    // The object may be destroyed while it slides, so the completion looks it up again. It is
    // deactivated only then, to stay visible during the move.
    engine::WeakRef<engine::GameObject> ref(&g);
    Track(engine::Tween::AnchoredMove(g, {offset, 0}, timing::kScreenSlide).OnComplete([ref] {
        if (auto* s = ref.get()) s->SetActive(false);
    }));
}

void TransitionsController::PopScreen() {
    // With nothing to return to, the lobby is the fallback, so currentScreen is never left on the
    // screen just hidden.
    if (lastScreens.empty()) {
        currentScreen = screen::Lobby;
        return;
    }
    currentScreen = lastScreens.back();
    lastScreens.pop_back();
}

void TransitionsController::ShowSliding(std::string_view name) {
    const ScreenEntry* entry = FindScreen(name);
    engine::GameObject* g = ScreenObject(name);
    // This check comes before the stack is touched; otherwise a missing screen would become
    // current and a later hide could not leave it.
    if (!entry || !g) {
        Ostrel::Debug::Log("no screen " + std::string(name) + " in this build", Ostrel::LogLevel::Warning, kTag);
        return;
    }
    lastScreens.push_back(currentScreen);
    currentScreen = std::string(name);
    refreshHeaders();
    SlideIn(*g, entry->from);
}

void TransitionsController::HideSliding(std::string_view name, std::function<void()> afterPop) {
    const ScreenEntry* entry = FindScreen(name);
    engine::GameObject* g = ScreenObject(name);
    if (!entry || !g) return;
    // The screen leaves by the side it came from. goBack passes currentScreen itself as the name,
    // so name may be a view into that string and must not be read after PopScreen changes it.
    SlideOut(*g, entry->from);
    PopScreen();
    // Runs when currentScreen is already the screen returned to, but before the header refresh, so
    // that what it shows or hides counts in that refresh.
    if (afterPop) afterPop();
    refreshHeaders();
}

// Operation and screen names do not always match: the guilds pair moves Wallet, the group lobby
// pair moves MyGroups, and HideGroupCreation closes PlayWithFriends whichever tab it was opened
// on.
void TransitionsController::showMenu() { ShowSliding(screen::Menu); }
void TransitionsController::hideMenu() { HideSliding(screen::Menu); }
void TransitionsController::showSettings() { ShowSliding(screen::Settings); }
void TransitionsController::hideSettings() { HideSliding(screen::Settings); }
void TransitionsController::showHowToPlay() { ShowSliding(screen::HowToPlay); }
void TransitionsController::hideHowToPlay() { HideSliding(screen::HowToPlay); }
void TransitionsController::ShowProfile() { ShowSliding(screen::Profile); }
void TransitionsController::HideProfile() { HideSliding(screen::Profile); }
void TransitionsController::showDailyBonus() { ShowSliding(screen::DailyBonus); }
void TransitionsController::hideDailyBonus() { HideSliding(screen::DailyBonus); }
void TransitionsController::showGuilds() { ShowSliding(screen::Wallet); }
void TransitionsController::hideGuilds() { HideSliding(screen::Wallet); }
void TransitionsController::ShowGroupLobby() { ShowSliding(screen::MyGroups); }
void TransitionsController::HideGroupLobby() { HideSliding(screen::MyGroups); }
void TransitionsController::HideGroupCreation() { HideSliding(screen::PlayWithFriends); }
void TransitionsController::showTournaments() { ShowSliding(screen::Tournaments); }
void TransitionsController::hideTournaments() { HideSliding(screen::Tournaments); }
void TransitionsController::showTournamentRules() { ShowSliding(screen::TournamentRules); }

void TransitionsController::ShowGroupCreation() {
    if (selectGroupTab) selectGroupTab(true);
    ShowSliding(screen::PlayWithFriends);
}

void TransitionsController::ShowGroupJoin() {
    if (selectGroupTab) selectGroupTab(false);
    ShowSliding(screen::PlayWithFriends);
}

void TransitionsController::hideTournamentRules() {
    HideSliding(screen::TournamentRules, [this] {
        if (tournaments.showPrizeInfo) tournaments.showPrizeInfo();
    });
}

void TransitionsController::ShowWithdraw() {
    // For a missing screen ShowSliding only logs. Going on would hide the countdown with no
    // withdraw screen to bring it back on closing.
    if (!ScreenObject(screen::Withdraw)) return ShowSliding(screen::Withdraw);
    // Hidden before the slide because refreshHeaders, run by ShowSliding, shows the white logo
    // only when the countdown is not active.
    if (Active(tournaments.isTournamentActive)) SetActive(tournaments.countdown, false);
    ShowSliding(screen::Withdraw);
}

void TransitionsController::HideWithdraw() {
    HideSliding(screen::Withdraw, [this] {
        // The countdown returns before the header refresh, which then hides the white logo again.
        if (Active(tournaments.isTournamentActive)) SetActive(tournaments.countdown, true);
    });
}

void TransitionsController::HidePlayWithFriendsAndShowGroupLobby() {
    engine::GameObject* from = ScreenObject(screen::PlayWithFriends);
    engine::GameObject* to = ScreenObject(screen::MyGroups);
    if (!from || !to) return;
    SlideOut(*from, Slide::Left);
    SlideIn(*to, Slide::Left);
    // The current screen is swapped without touching the stack. With Lobby on the stack and
    // PlayWithFriends current, MyGroups becomes current and a back from it leads to Lobby, not to
    // PlayWithFriends.
    currentScreen = screen::MyGroups;
    refreshHeaders();
}

void TransitionsController::HideGroupLobbyAndShowPlayWithFriends() {
    engine::GameObject* from = ScreenObject(screen::MyGroups);
    engine::GameObject* to = ScreenObject(screen::PlayWithFriends);
    if (!from || !to) return;
    if (selectGroupTab) selectGroupTab(true);
    SlideOut(*from, Slide::Left);
    SlideIn(*to, Slide::Left);
    currentScreen = screen::PlayWithFriends;
    refreshHeaders();
}

void TransitionsController::Show(std::string_view name) {
    if (name == screen::Gameplay) return showGameplay();
    if (name == screen::PlayWithFriends) return ShowGroupCreation();
    if (name == screen::Withdraw) return ShowWithdraw();
    // The lobby has no show operation; it is reached by going back.
    if (name == screen::Lobby) return;
    ShowSliding(name);
}

void TransitionsController::Hide(std::string_view name) {
    if (name == screen::Lobby) return;  // the start screen has no hide
    if (name == screen::Gameplay) return hideGameplay();
    if (name == screen::Withdraw) return HideWithdraw();
    if (name == screen::TournamentRules) return hideTournamentRules();
    HideSliding(name);
}

void TransitionsController::goBack() {
    // On the lobby this does nothing. Elsewhere the hide has normally refreshed the header
    // already, so listeners of screenChanged must accept the same screen twice in a row.
    Hide(currentScreen);
    refreshHeaders();
}

// ---- the game screen -------------------------------------------------------

void TransitionsController::RunDeal(bool tournament) {
    if (!gameplayWasInit) {
        gameplayWasInit = true;
        if (gameplay.InitGameState) gameplay.InitGameState();
        return;
    }
    if (tournament) {
        if (gameplay.shuffleGameplay) gameplay.shuffleGameplay();
        return;
    }
    if (lastGameplayWasTournament) {
        lastGameplayWasTournament = false;
        if (!Active(tutorial.tutorialActive) && gameplay.shuffleGameplay) gameplay.shuffleGameplay();
    }
}

void TransitionsController::FadeInGameplay() {
    engine::GameObject* game = gameplayScreen.get();
    if (!game) return;
    world().tweens().Kill(*game);
    auto& group = GroupOf(*game);
    // Alpha goes to zero before the object is activated, so the screen does not flash at full
    // strength before the fade.
    group.SetAlpha(0);
    game->SetActive(true);
    if (auto* frame = gameplayFrame.get())
        frame->SetAsLastSibling();
    else
        game->SetAsLastSibling();
    Track(engine::Tween::Fade(group, 1.0f, timing::kGameplayFade));
}

void TransitionsController::showGameplay() {
    // The stack and the current screen change at once, while the header waits for arrive, after
    // the lobby elements have moved out.
    lastScreens.push_back(currentScreen);
    currentScreen = screen::Gameplay;

    engine::GameObject* lobby = lobbyScreen.get();
    std::vector<engine::GameObject*> elements;
    for (const Ref* r : {&lobbyElement1, &lobbyElement2, &lobbyElement3})
        if (auto* g = r->get()) elements.push_back(g);

    // Second half of the opening: the lobby fades out while the game fades in, and the deal is
    // prepared. It runs at once or when the lobby elements have left.
    auto arrive = [this, lobby = engine::WeakRef<engine::GameObject>(lobby)] {
        if (auto* l = lobby.get()) {
            auto& group = GroupOf(*l);
            Track(engine::Tween::Fade(group, 0.0f, timing::kLobbyFade).OnComplete([this, lobby] {
                auto* lo = lobby.get();
                if (!lo) return;
                // The lobby is put back as it was once it has faded, alpha and element positions,
                // so that it is ready for the next return.
                GroupOf(*lo).SetAlpha(1);
                const Ref* els[] = {&lobbyElement1, &lobbyElement2, &lobbyElement3};
                // elementHome_ is empty until the elements have slid out once; the size check then
                // leaves them where they are.
                for (std::size_t i = 0; i < 3 && i < elementHome_.size(); ++i)
                    if (auto* e = els[i]->get()) e->transform().SetAnchoredPosition(elementHome_[i]);
                // The game screen covers it fully; hidden, it costs nothing to draw.
                if (currentScreen == screen::Gameplay) lo->SetActive(false);
            }));
        }
        refreshHeaders();
        FadeInGameplay();
        RunDeal(false);
    };

    // Without a visible lobby and all three elements there is nothing to slide out, so the game
    // opens directly. Past this check the three references are known to be alive, which is why the
    // loop uses them without a null test.
    if (!lobby || elements.size() != 3 || !lobby->activeInHierarchy()) {
        arrive();
        return;
    }
    elementHome_.clear();
    // The elements leave to alternating sides by one reference width: with 1080, elements at x 0
    // end at 1080, -1080 and 1080.
    const float sides[3] = {1.0f, -1.0f, 1.0f};
    const Ref* els[] = {&lobbyElement1, &lobbyElement2, &lobbyElement3};
    for (int i = 0; i < 3; ++i) {
        engine::GameObject* e = els[i]->get();
        world().tweens().Kill(*e);
        engine::Vec2 home = e->transform().anchoredPosition();
        elementHome_.push_back(home);
        auto tween =
            engine::Tween::AnchoredMove(*e, {home.x + sides[i] * reference.x, home.y}, timing::kLobbyElementsMove);
        // All three moves start together and last equally long, so the end of the last one stands
        // for all; attaching arrive to each would open the game three times.
        if (i == 2) tween.OnComplete(arrive);
        Track(tween);
    }
}

void TransitionsController::showGameplayTournaments() {
    lastScreens.push_back(currentScreen);
    currentScreen = screen::Gameplay;
    refreshHeaders();
    FadeInGameplay();
    RunDeal(true);
    lastGameplayWasTournament = true;
}

void TransitionsController::hideGameplay() {
    // The lobby lies under every other screen; it shows again as the game fades.
    if (auto* lobby = lobbyScreen.get()) {
        GroupOf(*lobby).SetAlpha(1);
        lobby->SetActive(true);
    }
    if (auto* game = gameplayScreen.get()) {
        // Stops a fade in that is still running, so that it does not work against the fade out on
        // the same group.
        world().tweens().Kill(*game);
        engine::WeakRef<engine::GameObject> ref(game);
        Track(engine::Tween::Fade(GroupOf(*game), 0.0f, timing::kGameplayFade).OnComplete([ref] {
            if (auto* g = ref.get()) g->SetActive(false);
        }));
    }
    // The pop comes first, so exitTournament and the header refresh already find the screen being
    // returned to.
    PopScreen();
    if (Active(tournaments.isTournamentActive) && tournaments.exitTournament) tournaments.exitTournament();
    refreshHeaders();
    if (gameplay.stopTimer) gameplay.stopTimer();
}

// ---- header and banner -----------------------------------------------------

void TransitionsController::refreshHeaders() {
    const ScreenEntry* entry = FindScreen(currentScreen);
    // A name missing from the screen table leaves the header as it is and emits nothing.
    if (!entry) return;
    SetActive(menu, entry->menu);
    SetActive(profile, entry->menu);
    SetActive(backArrow, entry->back);
    SetActive(mainLogo, entry->logo);
    SetActive(close, entry->close);
    SetActive(walletHeader, entry->wallet);
    SetActive(currentPlayers, false);
    if (entry->name == screen::Tournaments && tournaments.checkIfTournamentFinished)
        tournaments.checkIfTournamentFinished();
    headerColor = 1;
    // One event per change of screen (a back runs the hide and then refreshes again).
    if (Ostrel::OstrelCommon::LoadingComplete() && currentScreen != lastRecorded_) {
        lastRecorded_ = currentScreen;
        Ostrel::OstrelEvents::RecordTransition(currentScreen);
    }
    // The white logo; both hidden while the tournament countdown shows.
    const bool countdownShown = tournaments.countdown && tournaments.countdown->activeInHierarchy();
    SetActive(mainLogoWhite, !countdownShown);
    SetActive(mainLogoBlackAndOrange, false);
    refreshBannerAd();
    screenChanged.Emit(currentScreen);
}

void TransitionsController::refreshBannerAd() {
    if (hideBanner) hideBanner();
}

void TransitionsController::hideBackArrow() { SetActive(backArrow, false); }
void TransitionsController::hideWallet() { SetActive(walletHeader, false); }
void TransitionsController::showWallet() { SetActive(walletHeader, true); }

void TransitionsController::OpenDiscord() {
    if (openUrl && !links.discord.empty()) openUrl(links.discord);
}
void TransitionsController::OpenTwitter() {
    if (openUrl && !links.twitter.empty()) openUrl(links.twitter);
}
void TransitionsController::OpenOstrel() {
    if (openUrl && !links.ostrel.empty()) openUrl(links.ostrel);
}

// ---- the tutorial from the menu -------------------------------------------

void TransitionsController::showTutorialFromMenu() { StartRoutine(TutorialFromMenu()); }

// Walks back one screen at a time, with input blocked, until the lobby or the game shows. From
// HowToPlay opened over Menu over Lobby that is two steps. startTutorial gets true when the walk
// ended on the lobby and false when the game is already showing.
engine::Routine TransitionsController::TutorialFromMenu() {
    PopupsManager* popups = PopupsManager::instance;
    if (popups) popups->showInputBlocker();
    while (currentScreen != screen::Lobby && currentScreen != screen::Gameplay) {
        goBack();
        co_await engine::WaitForSecondsRealtime(timing::kTutorialBackGap);
    }
    // The instance is looked up again because the popups may have gone during the waits.
    if (PopupsManager::instance) PopupsManager::instance->hideInputBlocker();
    if (tutorial.startTutorial) tutorial.startTutorial(currentScreen != screen::Gameplay);
}

}  // namespace shell
