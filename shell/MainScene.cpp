/*
 * Assembles the shell's object tree under the phone canvas and wires its controllers together,
 * then prepares the start-up sequence on separate objects. Build order matters twice: a later
 * sibling lies above an earlier one, and the screen builders read what has already been set on the
 * navigator. Both entry points put their main controller on an inactive root and activate it last,
 * so its start-up code finds every reference filled in. The pointers handed back in Shell don't
 * own anything; the objects belong to the scene.
 */
#include "shell/MainScene.hpp"

#include "common/loading/GameDataInitializer.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/Scene.hpp"
#include "engine/ui/CanvasGroup.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/Text.hpp"
#include "game/stats/CoreManager.hpp"
#include "game/stats/GameplaySummary.hpp"
#include "platform/UrlOpener.hpp"
#include "shell/Art.hpp"
#include "shell/Canvas.hpp"
#include "shell/Header.hpp"
#include "shell/Layout.hpp"
#include "shell/LoadingScreen.hpp"
#include "shell/LobbyScreen.hpp"
#include "shell/MenuScreen.hpp"
#include "shell/OfflinePopup.hpp"
#include "shell/PopupsManager.hpp"
#include "shell/ProfileScreen.hpp"
#include "shell/ProgressBar.hpp"
#include "shell/RulesScreen.hpp"
#include "shell/Screens.hpp"
#include "shell/SettingsScreen.hpp"
#include "shell/ShellInput.hpp"
#include "shell/TransitionsController.hpp"
#include "shell/Ui.hpp"

namespace shell {

using namespace shell::ui;
namespace L = shell::layout;

namespace {

// The overlay of the start-up: the logo and the progress bar over the lobby.
void BuildOverlay(engine::GameObject& phone, LoadingScreen& loading) {
    engine::GameObject& overlay = Fill(phone, "LoadingScreen");
    ScreenBackground(overlay);
    // One canvas group covers the whole overlay and the one below covers just its elements, so the
    // logo, bar and text can be faded apart from the background.
    overlay.AddComponent<engine::ui::CanvasGroup>();
    engine::GameObject& elements = Fill(overlay, "Elements");
    auto& group = elements.AddComponent<engine::ui::CanvasGroup>();
    engine::GameObject& logo = Box(elements, "Logo", 60, 480, L::kCanvasW - 120, 700);
    Paint(logo, art::Key("logo"), [](cairo_t* cr, int w, int h) { art::Logo(cr, w, h); });
    engine::GameObject& track = Box(elements, "Bar", 190, 1420, L::kCanvasW - 380, 56);
    Paint(track, art::Key("barTrack"), [](cairo_t* cr, int w, int h) { art::BarTrack(cr, w, h); });
    // The fill sits 8 units inside the track on each side: the track is 1080 - 380 = 700 by 56,
    // the fill 684 by 40.
    engine::GameObject& fill = Box(track, "Fill", 8, 8, L::kCanvasW - 380 - 16, 40);
    auto& bar = fill.AddComponent<ProgressBar>();
    bar.SetPainted(art::Key("barFill"), [](cairo_t* cr, int w, int h) { art::BarFill(cr, w, h); });
    LabelStyle ls;
    ls.size = 36;
    ls.color = engine::render::Color{255, 210, 230, 220};
    Label(elements, "Status", "Shuffling the deck...", 0, 1500, L::kCanvasW, 80, ls);
    loading._splashScreen = &overlay;
    loading._elementsCV = &group;
    loading._loadingBar = &bar;
}

}  // namespace

Shell BuildShell(engine::Scene& scene, const ShellSetup& setup) {
    Shell shell;
    engine::GameObject& phone = BuildCanvas(scene, "Canvas");
    shell.phone = &phone;
    shell.canvas = phone.parent();

    // The controllers sit on their own object, made inactive until every
    // reference is in place (their Awake reads them).
    engine::GameObject* host = scene.CreateRoot("Shell", false);
    auto& navigator = host->AddComponent<TransitionsController>();
    shell.navigator = &navigator;
    navigator.reference = {L::kCanvasW, L::kCanvasH};
    // These links must be set before the screens are built: BuildMenu reads the tutorial, the
    // links and openUrl at build time to decide which rows to add.
    navigator.gameplay = setup.gameplay;
    navigator.tournaments = setup.tournaments;
    navigator.tutorial = setup.tutorial;
    navigator.links = setup.links;
    navigator.hideBanner = setup.hideBanner;
    // Without an opener openUrl stays empty, and the menu then leaves out its link rows and the
    // legal line. The lambda holds a plain pointer, so the opener has to outlive every copy of
    // this function.
    if (platform::UrlOpener* opener = setup.urlOpener)
        navigator.openUrl = [opener](const std::string& url) { (void)opener->Open(url); };

    engine::GameObject& screens = Fill(phone, "Screens");
    shell.screens = &screens;
    LobbySetup lobby;
    lobby.moreGamesLink = setup.links.moreGames;
    // This copies the function, so it has to come after openUrl has been set above.
    lobby.openUrl = navigator.openUrl;
    engine::GameObject& lobbyRoot = BuildLobby(screens, navigator, lobby);
    // Stays null when there is no table builder or the builder returns null. No gameplay screen is
    // registered then, and the loading screen receives the null further down.
    engine::GameObject* game = nullptr;
    if (setup.gameplay.build) {
        // The table keeps clear of the header strip.
        engine::GameObject& frame = Box(screens, "GameplayFrame", 0, L::kHeaderH, L::kCanvasW, L::kCanvasH - L::kHeaderH);
        game = setup.gameplay.build(frame);
        if (game) {
            // The table gets the name it is registered under, and is hidden so that it doesn't
            // cover the lobby.
            game->SetName(screen::Gameplay);
            game->SetActive(false);
            navigator.RegisterScreen(screen::Gameplay, game);
            navigator.gameplayFrame = &frame;
        }
    }
    MenuSetup menu;
    menu.version = setup.version;
    BuildMenu(screens, navigator, menu);
    SettingsSetup settings;
    settings.clipboard = setup.clipboard;
    BuildSettings(screens, navigator, settings);
    BuildHowToPlay(screens, navigator);
    BuildProfile(screens, navigator, setup.inviteFriend);

    auto& input = host->AddComponent<ShellInput>();
    shell.input = &input;
    // The header holds the input weakly because the two live on different objects; a tap after the
    // input is gone does nothing.
    BuildHeader(phone, navigator, [ref = engine::WeakRef<ShellInput>(&input)] {
        if (auto* i = ref.get()) i->Back();
    });

    // Created after the screens and the header, so popups cover both.
    engine::GameObject& popupsRoot = Fill(phone, "Popups");
    PopupsSetup popups;
    popups.rulesText = RulesText();
    popups.shareSheet = setup.shareSheet;
    popups.gameplay = setup.gameplay;
    popups.checkShowReview = setup.checkShowReview;
    shell.popups = &BuildPopups(popupsRoot, popups);
    // The lookup depends on the object names used inside the popups. If one of them is renamed,
    // this block is skipped without any message and the rules text is left without its
    // RulesScreen.
    if (engine::GameObject* rules = popupsRoot.Find("HowToPlay/Content/Panel/Rules")) {
        auto& blanking = rules->parent()->AddComponent<RulesScreen>();
        blanking.rulesText = rules->GetComponent<engine::ui::Text>();
        blanking.textToReplace = RulesReviewPassage();
    }
    // A static field, shared by all summaries: building another shell replaces the link for every
    // one of them.
    game::stats::GameplaySummary::_linkAndroid = game::stats::GameplaySummary::kLinkPrefix + setup.storePageLink;

    auto& loading = host->AddComponent<LoadingScreen>();
    shell.loading = &loading;
    loading._startingScreen = &lobbyRoot;
    loading._gameplayScreen = game;
    BuildOverlay(phone, loading);
    shell.offline = BuildOfflineViews(phone);
    // The banner belongs under the popups and the overlay, just above the header.
    if (engine::GameObject* header = phone.Find("Header"))
        shell.offline.banner->SetSiblingIndex(header->siblingIndex() + 1);
    auto& room = shell.offline.banner->AddComponent<OfflineBannerRoom>();
    room.screens = &screens;
    room.gameplayFrame = screens.Find("GameplayFrame");
    // The fatal error popup stays above even the start-up overlay and the offline popup.
    if (engine::GameObject* error = popupsRoot.Find("Error")) {
        // The error popup keeps its local placement, which works because its old parent fills the
        // phone too. From here on it is a direct child of the phone, so a search under "Popups" no
        // longer finds it.
        error->SetParent(&phone, false);
        error->SetAsLastSibling();
    }

    // The input was added early because the header's back button needs it, but the popups, overlay
    // and offline popup exist only now. These fields must be set before the host is activated.
    input.navigator = &navigator;
    input.popups = shell.popups;
    input.loadingScreen = &loading;
    input.hint = setup.gameplay.hint;
    input.tablePopups = setup.gameplay.openPopups;
    input.offlinePopup = shell.offline.popup;
    host->SetActive(true);
    return shell;
}

Ostrel::OstrelLoading& AddStartupSequence(engine::Scene& scene, const StartupSetup& setup) {
    engine::GameObject* holder = scene.CreateRoot("Startup", false);
    // The statistics loader lives on its own root, apart from the inactive start-up object.
    engine::GameObject* statsHolder = scene.CreateRoot("GameDataInitializer");
    auto& initializer = statsHolder->AddComponent<Ostrel::GameDataInitializer>();
    // The completion callback is passed straight on to the statistics client, which reports the
    // end of the fetch through it.
    initializer.fetch = [](std::function<void(const std::string&)> done) {
        game::stats::CoreManager::FetchForStartup(std::move(done));
    };
    auto& loading = holder->AddComponent<Ostrel::OstrelLoading>();
    loading._gameName = setup.gameName;
    loading._configBucket = setup.configBucket;
    loading._configRegion = setup.configRegion;
    loading._configPrefix = setup.configPrefix;
    loading._AwsController = setup.serverless;
    // The statistics loader goes in ahead of the caller's controllers, so it is the first entry of
    // the first wave even when the caller supplies none.
    loading._controllers.emplace_back(&initializer);
    for (auto* c : setup.firstWave) loading._controllers.emplace_back(c);
    for (auto* c : setup.secondWave) loading._secondaryControllers.emplace_back(c);
    // Activated only once both waves are complete; a controller added later could be missed by a
    // sequence that is already running.
    holder->SetActive(true);
    return loading;
}

}  // namespace shell
