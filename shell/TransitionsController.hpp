#pragma once
// The app's navigator: which full screen is current, by name; a stack of the
// screens to return to; the slides and fades between screens; the header
// buttons of each screen; the banner (hidden at every screen change); and the
// opening of the game screen with the right deal (continue, new deal, or the
// deal in progress). One instance for the app's run, reachable as instance.
//
// Screens of features that are not in this build (groups, daily bonus,
// wallet, tournaments, withdrawal) keep their names and operations; their
// feature registers the screen object (RegisterScreen) when it exists, and
// showing an unregistered screen does nothing.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.hpp"
#include "engine/core/Object.hpp"
#include "engine/core/Signal.hpp"
#include "engine/core/Singleton.hpp"
#include "engine/routine/Routine.hpp"
#include "engine/tween/Tween.hpp"
#include "shell/Screens.hpp"
#include "shell/ShellLinks.hpp"

#include "engine/Fwd.hpp"

namespace shell {

class TransitionsController : public engine::Singleton<TransitionsController> {
public:
    using Ref = engine::WeakRef<engine::GameObject>;

    std::string currentScreen = screen::Lobby;
    std::vector<std::string> lastScreens;
    // The canvas reference size: its width is the slide distance, its height
    // places the banner.
    engine::Vec2 reference{1080, 1920};

    // ---- header objects ----
    Ref mainLogo, mainLogoWhite, mainLogoBlackAndOrange, menu, backArrow, profile, close, currentPlayers,
        walletHeader, nftHeader, NFTIconOutline, NFTTitle;
    // ---- screens ----
    Ref lobbyScreen, lobbyElement1, lobbyElement2, lobbyElement3, gameplayScreen;
    // What holds the game screen among the screens (drawn on top when it opens).
    Ref gameplayFrame;
    void RegisterScreen(std::string_view name, engine::GameObject* object);
    engine::GameObject* ScreenObject(std::string_view name) const;

    int headerColor = 1;
    bool gameplayWasInit = false;
    bool lastGameplayWasTournament = false;

    // ---- the parts around it ----
    GameplayLink gameplay;
    TournamentLink tournaments;
    TutorialLink tutorial;
    ExternalLinks links;
    std::function<void()> hideBanner;  // the ad controller's banner
    std::function<void(const std::string& url)> openUrl;
    // Play-with-friends tabs (the group screens select their tab).
    std::function<void(bool createTab)> selectGroupTab;

    // Raised after every header refresh with the current screen.
    engine::Signal<void(const std::string&)> screenChanged;

    // ---- the table's operations ----
    void showGameplay();
    void showGameplayTournaments();
    void hideGameplay();
    void showMenu();
    void hideMenu();
    void showSettings();
    void hideSettings();
    void showHowToPlay();
    void hideHowToPlay();
    void ShowGroupCreation();
    void ShowGroupJoin();
    void HideGroupCreation();
    void ShowGroupLobby();
    void HideGroupLobby();
    void ShowProfile();
    void HideProfile();
    void showDailyBonus();
    void hideDailyBonus();
    void showGuilds();
    void hideGuilds();
    void showTournamentRules();
    void hideTournamentRules();
    void showTournaments();
    void hideTournaments();
    void ShowWithdraw();
    void HideWithdraw();
    void HidePlayWithFriendsAndShowGroupLobby();
    void HideGroupLobbyAndShowPlayWithFriends();

    // By name: the show or hide operation of that screen.
    void Show(std::string_view name);
    void Hide(std::string_view name);

    void goBack();
    void refreshHeaders();
    void refreshBannerAd();
    engine::Vec2 getBannerPositionForScreen() const { return {0, reference.y - 50}; }
    void hideBackArrow();
    void hideWallet();
    void showWallet();
    void showTutorialFromMenu();
    void OpenDiscord();
    void OpenTwitter();
    void OpenOstrel();

    // A slide or fade is still moving.
    bool transitioning() const;

protected:
    void Start() override;

private:
    void ShowSliding(std::string_view name);
    void HideSliding(std::string_view name, std::function<void()> afterPop = {});
    void SlideIn(engine::GameObject& screen, Slide from);
    void SlideOut(engine::GameObject& screen, Slide to);
    void PopScreen();
    void FadeInGameplay();
    void RunDeal(bool tournament);
    engine::Routine TutorialFromMenu();

    void Track(engine::Tween tween);

    std::map<std::string, Ref, std::less<>> screens_;
    std::vector<engine::Vec2> elementHome_;
    engine::Connection loadingComplete_;
    std::vector<engine::Tween> moving_;
    std::string lastRecorded_;
};

}  // namespace shell
