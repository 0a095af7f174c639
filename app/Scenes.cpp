/*
 * Joins the game's modules into one main scene and holds what they share. Start makes the table's
 * hooks, the gameplay bridge and the analytics objects, then registers a builder for the main
 * scene without loading it. That builder creates the shell first, because the wallet, tournaments,
 * ads, notifications and start-up sequence all hang on its screens and popups. Scenes::State
 * carries objects and connections from one stage to the other; the callbacks hold it by reference,
 * so they must not run once Scenes is gone. ShowSplash stands apart, since RunProgram calls it
 * before it constructs Scenes.
 */
#include "app/Scenes.hpp"

#include <vector>

#include "ads/AdController.hpp"
#include "ads/AdsCommands.hpp"
#include "ads/AdsInstall.hpp"
#include "ads/HouseAdsSdk.hpp"
#include "ads/RewardedAdsBridge.hpp"
#include "ads/TimedAdManager.hpp"
#include "ads/WatchVideoEntry.hpp"
#include "app/Version.hpp"
#include "common/Account.hpp"
#include "common/CurrentTime.hpp"
#include "common/DeepLinkProcessor.hpp"
#include "common/OfflineController.hpp"
#include "common/OstrelDeviceChecker.hpp"
#include "common/OstrelEvents.hpp"
#include "common/SessionTracker.hpp"
#include "common/storage/Debug.hpp"
#include "common/storage/LocalPrefs.hpp"
#include "competition/DailyBonusController.hpp"
#include "competition/GroupScreens.hpp"
#include "competition/TournamentScreens.hpp"
#include "competition/TournamentsController.hpp"
#include "engine/app/App.hpp"
#include "engine/automation/Command.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/Scene.hpp"
#include "engine/core/World.hpp"
#include "game/CardLogic.hpp"
#include "game/GameCommands.hpp"
#include "game/GameServices.hpp"
#include "game/GameplayScreen.hpp"
#include "game/UndoPerformer.hpp"
#include "game/tutorial/TutorialController.hpp"
#include "notifications/NotificationsInstall.hpp"
#include "packages/aws/OstrelAWSController.hpp"
#include "platform/CrashHandler.hpp"
#include "platform/Platform.hpp"
#include "platform/ShareSheet.hpp"
#include "shell/AdRevenue.hpp"
#include "shell/AnalyticsStream.hpp"
#include "shell/CrashReporter.hpp"
#include "shell/CrossPromo.hpp"
#include "shell/DesktopAnalytics.hpp"
#include "shell/FirebaseController.hpp"
#include "shell/GameplayBridge.hpp"
#include "shell/MainScene.hpp"
#include "shell/NativeReview.hpp"
#include "shell/OfflinePopup.hpp"
#include "shell/PopupsManager.hpp"
#include "shell/Screens.hpp"
#include "shell/ShellInput.hpp"
#include "shell/SplashScreen.hpp"
#include "shell/TransitionsController.hpp"
#include "shell/TutorialInstall.hpp"
#include "wallet/MetamaskController.hpp"
#include "wallet/NftUi.hpp"
#include "wallet/OstrelWalletController.hpp"
#include "wallet/RewardController.hpp"
#include "wallet/WalletCommands.hpp"
#include "wallet/WalletReferrals.hpp"
#include "wallet/WalletReferralsController.hpp"
#include "wallet/WalletUi.hpp"

namespace app {

namespace {

// The table's events go to the framework's recorder.
class FrameworkGameEvents final : public game::GameEvents {
 public:
  void RecordEventFromCurrentLocation(const std::string& description, double numberInfo,
                                      const std::string& description2, double numberInfo2,
                                      const std::string& description3, const std::string& UIDOverride) override {
    // An empty string is sent as a default-made Text instead of one built from the string.
    auto text = [](const std::string& s) { return s.empty() ? Ostrel::Text{} : Ostrel::Text{s}; };
    // The numbers narrow from double to float, so whole numbers above 16777216 may be rounded:
    // 16777217 arrives as 16777216.
    Ostrel::OstrelEvents::RecordEventFromCurrentLocation(description, static_cast<float>(numberInfo),
                                                         text(description2), static_cast<float>(numberInfo2),
                                                         text(description3), text(UIDOverride));
  }
};

// Every screen change hides the banner (the ad controller keeps a wish until its SDK is up).
void HideBanner() {
  // The controller is looked up at each call because the screens receive this function before the
  // ads are installed; until a controller exists the call does nothing.
  if (auto* c = Ostrel::AdController::Instance) c->HideBanner();
}

}  // namespace

// Lives on the heap behind Scenes, so its address stays fixed for the callbacks that capture it.
// Members are destroyed in reverse order of declaration, which matters where one is built on
// another.
struct Scenes::State {
  // What the scenes are made from; everything else starts empty.
  State(engine::App& a, const Options& o, const Ostrel::DeploymentSettings& d, const platform::Services& s)
      : app(a), options(o), deployment(d), services(s) {}

  engine::App& app;
  // A copy of the options RunProgram completed for the launch, with the install referrer and the
  // crash folder filled in.
  Options options;
  Ostrel::DeploymentSettings deployment;
  // Copying this struct copies pointers such as shareSheet and urlOpener, not the objects behind
  // them; those stay with the caller and have to outlive their use here.
  platform::Services services;
  std::shared_ptr<shell::GameplayBridge> bridge;
  // Replaced as a whole whenever the bridge builds a table, so the connections kept here belong to
  // the latest screen.
  std::vector<engine::Connection> gameCommands;
  // Empty until the main scene's builder assigns it; the "start-up" busy check relies on input
  // being null up to that point.
  shell::Shell shell;
  engine::Connection startingUp;
  // Coins and the shown balance: the wallet's, shared by the table and the daily bonus.
  std::shared_ptr<game::WalletHooks> walletHooks;
  std::vector<engine::Connection> walletCommands;
  std::vector<engine::Connection> adsCommands;
  engine::Connection tournamentCommand;
  engine::Connection notificationCommands;
  engine::Connection clockCommand;
  engine::Connection tutorialCommand;
  // The analytics services (our server's, on the desktop) and the crash reports.
  std::unique_ptr<shell::AnalyticsStream> analyticsStream;
  // Both analytics clients are built on *analyticsStream, so they are declared after it and
  // destroyed before it.
  std::unique_ptr<shell::DesktopAppAnalytics> appAnalytics;
  std::unique_ptr<shell::DesktopGameAnalytics> gameAnalytics;
  std::unique_ptr<shell::CrashReporter> crashReporter;
  // The ad SDK's paid impressions, handed to the analytics bridge.
  std::vector<engine::Connection> adRevenue;
};

Scenes::Scenes(engine::App& app, const Options& options, const Ostrel::DeploymentSettings& deployment,
               const platform::Services& services)
    : state_(std::make_unique<State>(app, options, deployment, services)) {}

// Defined here because destroying the unique_ptr needs the complete State, which the header can't
// offer.
Scenes::~Scenes() = default;

// Prepares everything that must exist before the main scene is built, then registers the builder
// and the driver hooks. The builder's body runs later, so whatever it reads from State has to be
// set by the time the scene is loaded.
void Scenes::Start() {
  State& s = *state_;
  game::GameServices services;
  services.events = std::make_shared<FrameworkGameEvents>();
  services.results = std::make_shared<shell::StatsGameResults>();
  services.popupLook = std::make_shared<shell::ShellPopupLook>();
  // Kept in State as well as in the table's services: the daily bonus and the lobby's video entry
  // take the same hooks when the scene is built.
  s.walletHooks = wallet::MakeWalletHooks();
  services.wallet = s.walletHooks;
  services.tournaments = competition::TournamentsController::TableHooks();
  services.ads = ads::MakeTableAdHooks();
  services.tutorial = game::MakeTutorialHooks();
  // The bridge is made from these services, so every hook is filled in above this call.
  s.bridge = shell::MakeGameplayBridge(&Ostrel::LocalPrefs::Store(), services);

  // The game's driver commands come and go with the game screen.
  auto build = s.bridge->link.build;
  // Wraps the bridge's own builder, whose original is held in the capture. The table is built
  // first, since the commands need the finished screen; if no root or screen comes out, nothing is
  // registered and the root is returned unchanged. The wrapper has to be in place before the main
  // scene takes the link.
  s.bridge->link.build = [&s, build](engine::GameObject& parent) -> engine::GameObject* {
    engine::GameObject* root = build(parent);
    if (root && s.bridge->screen) s.gameCommands = game::RegisterGameCommands(s.app.automation(), *s.bridge->screen);
    return root;
  };

  // The stream receives a function instead of a timestamp, so the time is read when the stream
  // asks, not while Start runs.
  s.analyticsStream = std::make_unique<shell::AnalyticsStream>(
      [] { return Ostrel::CurrentTime::GetCurrentTime().ToUnixMilliseconds(); });
  // RunProgram installs the crash handler before it constructs Scenes, so the answer passed here
  // is already settled.
  s.appAnalytics = std::make_unique<shell::DesktopAppAnalytics>(*s.analyticsStream, platform::CrashHandlerInstalled());
  s.gameAnalytics = std::make_unique<shell::DesktopGameAnalytics>(*s.analyticsStream);
  // Without a crash folder the pointer stays null and no reporter exists.
  if (!s.options.crash_folder.empty()) s.crashReporter = std::make_unique<shell::CrashReporter>(s.options.crash_folder);

  engine::World& world = s.app.world();
  // The order inside matters: each module is handed objects that earlier calls returned, from the
  // shell down to the start-up sequence.
  world.RegisterScene(shell::kMainScene, [&s](engine::Scene& scene) {
    shell::ShellSetup setup;
    setup.gameplay = s.bridge->link;
    setup.tutorial = shell::TutorialControllerLink();
    setup.clipboard = s.services.clipboard;
    setup.shareSheet = s.services.shareSheet;
    setup.urlOpener = s.services.urlOpener;
    setup.hideBanner = HideBanner;
    setup.version = kVersion;
    // Without a share sheet the invite callback stays unset. The base address is copied into the
    // callback, so it doesn't depend on the setup object, which ends with this builder.
    if (platform::ShareSheet* sheet = s.services.shareSheet)
      setup.inviteFriend = [sheet, base = s.deployment.frameworkApiBaseUrl] {
        // ShareInvite returns an error text or nothing; a failure ends as a warning in the log.
        if (auto error = wallet::ShareInvite(*sheet, base))
          Ostrel::Debug::Log("invite: " + *error, Ostrel::LogLevel::Warning);
      };
    setup.checkShowReview = [] {
      // Looked up when the check is asked for, because the review object may not exist at that
      // moment; then the check is skipped.
      if (auto* review = shell::NativeReview::instance) review->CheckShowReview();
    };
    // Everything below reads navigator, screens, popups or phone from this result, so it comes
    // before the other modules. Assigning it also ends the "start-up" busy state once input is
    // set.
    s.shell = shell::BuildShell(scene, setup);
    shell::InstallTutorial(s.shell, *s.bridge);
    s.tutorialCommand = shell::RegisterTutorialCommand(s.app.automation());
    shell::CrossPromoSetup promo;
    // A missing device counts as not Android.
    promo.android = s.services.device && s.services.device->Facts().isAndroid;
    if (platform::UrlOpener* opener = s.services.urlOpener)
      promo.openUrl = [opener](const std::string& url) { return opener->Open(url); };
    // The referral code is read when a link is resolved, not while the scene is built; the
    // referrals themselves are installed further down.
    promo.resolveLink = [](const std::string& link) {
      return shell::WithReferralCode(link, wallet::WalletReferralsController::ReferralCode);
    };
    // Cross promotion needs both screens and is left out if either one is missing.
    if (auto* settings = s.shell.navigator->ScreenObject(shell::screen::Settings))
      if (auto* lobby = s.shell.navigator->ScreenObject(shell::screen::Lobby))
        shell::BuildCrossPromo(scene, *settings, *lobby, promo);
    shell::BuildRatingDialog(scene, s.shell.popups->gameObject());
    // Kept for the rest of the builder: the offerwall, the NFT page, the wallet commands and the
    // start-up sequence each use a part of it.
    const wallet::WalletUi walletUi =
        wallet::BuildWalletUi(scene, *s.shell.phone, *s.shell.navigator, s.services.urlOpener);
    competition::GroupScreensSetup groups;
    groups.clipboard = s.services.clipboard;
    // Passed as a function, so the screens get the UID as it stands when they ask.
    groups.myUid = [] { return Ostrel::Account::UID(); };
    // The popups manager sits on the popups' own layer.
    competition::BuildGroupScreens(*s.shell.screens, s.shell.popups->gameObject(), *s.shell.navigator,
                                   *s.shell.popups, groups);
    competition::DailyBonusSetup bonus;
    bonus.wallet = s.walletHooks;
    bonus.ads = ads::MakeRewardedAds();
    auto& dailyBonus = competition::BuildDailyBonus(scene, *s.shell.screens, *s.shell.navigator, bonus);
    // Yields the wallet address first and the NFT ID second, or nothing while there is no
    // controller or it isn't connected. The test runs on each call, so connecting after the scene
    // is built still counts.
    dailyBonus.cryptoWallet = []() -> std::optional<std::pair<std::string, std::string>> {
      auto* m = Ostrel::Wallet::MetamaskController::instance;
      if (!m || !m->connected) return std::nullopt;
      return std::pair{m->getWalletAddress(), m->getNFTID()};
    };
    competition::TournamentScreensSetup tournamentSetup;
    tournamentSetup.shareSheet = s.services.shareSheet;
    tournamentSetup.hideBanner = HideBanner;
    const competition::TournamentScreensBuilt tournaments = competition::BuildTournamentScreens(
        *scene.CreateRoot("TournamentsController"), *s.shell.screens, s.shell.popups->gameObject(),
        s.shell.phone->Find("Header"), *s.shell.navigator, *s.shell.popups, tournamentSetup);
    // Needs the controller that the call above returned, and the bridge made in Start.
    competition::ConnectTournamentsToTable(*tournaments.controller, *s.bridge);
    s.tournamentCommand = competition::RegisterTournamentCommand(s.app.automation());

    ads::AdsSetup adsSetup;
    adsSetup.overlay = &s.shell.popups->gameObject();
    adsSetup.phone = s.shell.phone;
    adsSetup.popups = s.shell.popups;
    adsSetup.settingsScreen = s.shell.navigator->ScreenObject(shell::screen::Settings);
    adsSetup.urlOpener = s.services.urlOpener;
    // The result supplies the driver commands, the revenue events and a controller for the
    // start-up sequence, so the installation comes before all three.
    const ads::Ads adverts = ads::InstallAds(scene, adsSetup);
    s.adsCommands = ads::RegisterAdsCommands(s.app.automation(), adverts);
    // Drops subscriptions left by an earlier build of this scene, which could otherwise forward
    // the same payment twice.
    s.adRevenue.clear();
    if (Ostrel::MediationSdk* sdk = adverts.sdk) {
      // Makes one handler per ad format. The inner lambda copies format, because the parameter is
      // gone by the time an impression is paid.
      auto forward = [](shell::AdFormat format) {
        return [format](const std::string& unit, const Ostrel::AdImpression& i) {
          shell::AdRevenuePaid(format).Raise(unit,
                                             shell::PaidImpression{i.networkName, i.adUnitId, i.format, i.revenue});
        };
      };
      s.adRevenue.push_back(sdk->OnInterstitialRevenuePaid.Subscribe(forward(shell::AdFormat::Interstitial)));
      s.adRevenue.push_back(sdk->OnRewardedRevenuePaid.Subscribe(forward(shell::AdFormat::Rewarded)));
      s.adRevenue.push_back(sdk->OnBannerRevenuePaid.Subscribe(forward(shell::AdFormat::Banner)));
    }
    ads::OfferwallSetup offerwallSetup;
    offerwallSetup.overlay = adsSetup.overlay;
    offerwallSetup.walletScreen = walletUi.walletScreen;
    offerwallSetup.popups = s.shell.popups;
    ads::InstallOfferwall(scene, offerwallSetup);
    // After the offerwall: the NFT page's entry goes under the wallet screen's other buttons.
    wallet::NftSetup nft;
    nft.urlOpener = s.services.urlOpener;
    nft.dataFolder = s.options.data_dir;
    nft.guildLogoBaseUrl = s.deployment.guildLogoBaseUrl;
    const wallet::NftUi nftUi = wallet::InstallNftBonus(scene, *s.shell.phone, walletUi, nft);
    // Registered only now because the commands take both the wallet's views and the NFT page's.
    s.walletCommands = wallet::RegisterWalletCommands(s.app.automation(), walletUi, nftUi);
    auto& rewards = scene.CreateRoot("RewardController")->AddComponent<Ostrel::Wallet::RewardController>();
    rewards._startOnLoadingComplete = true;
    // Uses the table's wallet hooks again; without a lobby screen the entry is left out.
    if (engine::GameObject* lobby = s.shell.navigator->ScreenObject(shell::screen::Lobby))
      ads::BuildWatchVideoEntry(*lobby, s.walletHooks);

    wallet::InstallJackpotToasts(scene, *s.shell.phone);
    // The ID is fetched when asked for, and a missing device gives an empty string.
    wallet::InstallReferrals(scene, s.shell.popups->gameObject(),
                             [device = s.services.device] { return device ? device->UniqueId() : std::string(); });
    // Links: the one the game was opened with, and the store's install referrer.
    engine::GameObject* links = scene.CreateRoot("DeepLinkProcessor", false);
    // Its object was created inactive, so both sources can be set before SetActive(true) brings
    // the component to life.
    auto& deepLinks = links->AddComponent<Ostrel::DeepLinkProcessor>();
    // An empty link means the game was opened without one and is reported as no value, not as an
    // empty link.
    deepLinks.launchLink = [link = s.options.link]() -> std::optional<std::string> {
      if (link.empty()) return std::nullopt;
      return link;
    };
    // Passed on as it is: RunProgram has already chosen between the flag and the file in the data
    // folder.
    deepLinks.installReferrer = [referrer = s.options.install_referrer] { return referrer; };
    links->SetActive(true);

    // Inactive until wired, so its Awake sees the views.
    engine::GameObject* offlineHolder = scene.CreateRoot("OfflineController", false);
    // Stays inactive longer than the link processor: it is wired to the shell here but switched on
    // only after the start-up sequence, clock and notifications are in place.
    auto& offline = offlineHolder->AddComponent<Ostrel::OfflineController>();
    shell::ConnectOffline(s.shell, offline);

    // After the serverless controller, which the list is fetched through.
    notifications::NotificationsSetup reminders;
    reminders.settingsScreen = s.shell.navigator->ScreenObject(shell::screen::Settings);

    shell::StartupSetup startup;
    startup.configBucket = s.deployment.configBucket;
    startup.configRegion = s.deployment.configRegion;
    // The wallet's controller goes into the first wave, and only if there is one; the daily bonus,
    // tournaments, ads and rewards go into the second.
    if (walletUi.controller) startup.firstWave.push_back(walletUi.controller);
    startup.secondWave.push_back(&dailyBonus);
    startup.secondWave.push_back(tournaments.controller);
    startup.secondWave.push_back(adverts.controller);
    startup.secondWave.push_back(&rewards);
    startup.serverless =
        &scene.CreateRoot("OstrelAWSController")->AddComponent<Ostrel::AWS::OstrelAWSController>(s.deployment);
    shell::AddStartupSequence(scene, startup);
    // The server's clock for every countdown and reminder; it follows the
    // engine's real clock, so a headless run's virtual time reaches it.
    scene.CreateRoot("CurrentTime")->AddComponent<Ostrel::CurrentTime>();
    // Play sessions across backgrounding ("Session_end" after the grace period).
    scene.CreateRoot("SessionTracker")->AddComponent<Ostrel::SessionTracker>();
    scene.CreateRoot("DeviceChecker")->AddComponent<Ostrel::DeviceChecker>();
    notifications::InstallNotifications(scene, reminders);
    // This component and the next borrow the analytics clients that State owns, so both clients
    // are made in Start, before any scene is built.
    scene.CreateRoot("FirebaseController")->AddComponent<shell::FirebaseController>().analytics = s.appAnalytics.get();
    scene.CreateRoot("GameAnalyticsInitializer")->AddComponent<shell::GameAnalyticsInitializer>().sdk =
        s.gameAnalytics.get();
    offlineHolder->SetActive(true);
    // After the table's commands, so the shell's screen answer (which
    // includes the table's popups) is the one the driver hears.
    s.shell.input->Attach(s.app.automation());
  });
  // The splash and the scene load are part of settling: until the main scene
  // stands (and its own busy checks take over) the driver waits.
  s.notificationCommands = notifications::RegisterNotificationCommands(s.app.automation());
  // The server clock as the countdowns read it.
  s.clockCommand =
      s.app.automation().AddCommand("clock", [](engine::automation::Command& c, engine::automation::Driver&) {
        // The time below is filled in whatever this flag says, so a script should read the two
        // together.
        c.reply()["synchronised"] = Ostrel::CurrentTime::IsDone;
        c.reply()["ms"] = Ostrel::CurrentTime::GetCurrentTime().ToUnixMilliseconds();
      });
  // Asked afresh each time: it answers busy while the shell's input is null and stops once the
  // builder has assigned the shell.
  s.startingUp = s.app.automation().AddBusy("start-up", [&s] { return s.shell.input == nullptr; });
}

// Works without a Scenes object, so RunProgram can show the splash before it opens the sound and
// starts the back end.
void ShowSplash(engine::App& app, const Options& options) {
  engine::World& world = app.world();
  // Evaluated from the inside out: the option text becomes a splash kind, the splash scenes are
  // registered, and the returned scene is loaded. Registration has to come first, or there would
  // be nothing to load.
  world.LoadScene(shell::RegisterSplashScenes(world, shell::ParseSplashKind(options.splash)));
  // Comes after the load, so that the first frame has the splash to show.
  app.ShowFirstFrame();
}

}  // namespace app
