#pragma once
// Puts the app shell into the main scene: the phone canvas with the lobby,
// the game screen, the menu, settings, how-to-play and profile screens, the
// header, the popups and the loading overlay, plus the navigator and the
// back button. The composition root calls it from the "Main" scene builder.
//
//   auto shell = shell::BuildShell(scene, setup);        // screens, popups, overlay
//   auto& loading = shell::AddStartupSequence(scene, startup);  // the start-up sequence
//   shell.input->Attach(app.automation());               // after the table's own driver hooks

#include <functional>
#include <string>
#include <vector>

#include "common/loading/OstrelLoading.hpp"
#include "shell/OfflinePopup.hpp"
#include "shell/ShellLinks.hpp"

#include "engine/Fwd.hpp"
#include "game/Fwd.hpp"
#include "platform/Fwd.hpp"

namespace shell {

class TransitionsController;
class PopupsManager;
class LoadingScreen;
class ShellInput;
class SettingsScreen;
class ProfileScreen;

struct ShellSetup {
    GameplayLink gameplay;
    TournamentLink tournaments;
    TutorialLink tutorial;
    ExternalLinks links;
    std::function<void()> hideBanner;
    platform::Clipboard* clipboard = nullptr;
    platform::ShareSheet* shareSheet = nullptr;
    platform::UrlOpener* urlOpener = nullptr;
    std::function<void()> checkShowReview;
    std::string version;
    // The store page appended to a shared result.
    std::string storePageLink;
    // Shares the player's invite link (the profile's button); none: no button.
    std::function<void()> inviteFriend;
};

struct Shell {
    engine::GameObject* canvas = nullptr;  // the scaled root
    engine::GameObject* phone = nullptr;   // the 1080 x 1920 layout
    engine::GameObject* screens = nullptr;
    TransitionsController* navigator = nullptr;
    PopupsManager* popups = nullptr;
    LoadingScreen* loading = nullptr;
    ShellInput* input = nullptr;
    // The connectivity component's popup and banner (ConnectOffline hands them over).
    OfflineViews offline;
};

Shell BuildShell(engine::Scene& scene, const ShellSetup& setup);

struct StartupSetup {
    std::string gameName = "Vozeruzaz";
    std::string configBucket = "gamename-publicdata";
    std::string configRegion = "eu-west-2";
    std::string configPrefix = "IOS";
    // The serverless controller and the two waves; the statistics loader is
    // added to the first wave.
    Ostrel::OstrelPackageController* serverless = nullptr;
    std::vector<Ostrel::OstrelPackageController*> firstWave;
    std::vector<Ostrel::OstrelPackageController*> secondWave;
};

// The start-up sequence on its own object of the scene, with the
// statistics loader (backed by the statistics client) in its first wave.
Ostrel::OstrelLoading& AddStartupSequence(engine::Scene& scene, const StartupSetup& setup);

}  // namespace shell
