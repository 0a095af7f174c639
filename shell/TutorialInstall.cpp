#include "shell/TutorialInstall.hpp"

#include "engine/core/GameObject.hpp"
#include "game/tutorial/TutorialController.hpp"
#include "shell/Screens.hpp"
#include "shell/TransitionsController.hpp"

namespace shell {

TutorialLink TutorialControllerLink() {
    TutorialLink link;
    link.tutorialActive = [] {
        return game::TutorialController::instance && game::TutorialController::instance->tutorialActive;
    };
    link.startTutorial = [](bool showGameplay) {
        if (auto* c = game::TutorialController::instance) c->startTutorial(showGameplay);
    };
    return link;
}

game::TutorialController* InstallTutorial(Shell& shell, GameplayBridge& bridge) {
    if (!shell.phone || !shell.navigator || !bridge.screen) return nullptr;
    engine::WeakRef<TransitionsController> nav(shell.navigator);
    game::TutorialNavigation navigation;
    navigation.showGameplay = [nav] {
        if (auto* n = nav.get()) n->showGameplay();
    };
    navigation.lobbyShowing = [nav] {
        auto* n = nav.get();
        return n && n->currentScreen == screen::Lobby;
    };
    navigation.leaveGameplay = [nav] {
        if (auto* n = nav.get(); n && n->currentScreen == screen::Gameplay) n->goBack();
    };
    game::GameplayScreen* screen = bridge.screen;
    engine::WeakRef<game::GameplayScreen> screenRef(screen);
    navigation.clearOpened = [nav, screenRef] {
        if (auto* n = nav.get()) n->gameplayWasInit = false;
        if (auto* s = screenRef.get()) s->ClearOpened();
    };
    navigation.hideBanner = [nav] {
        if (auto* n = nav.get(); n && n->hideBanner) n->hideBanner();
    };
    navigation.refreshBanner = [nav] {
        if (auto* n = nav.get()) n->refreshBannerAd();
    };
    navigation.screenChanged = &shell.navigator->screenChanged;
    game::TutorialController& controller = game::BuildTutorial(*shell.phone, screen->table(), std::move(navigation));
    // Over the screens and the header, under the shell's popups and overlays.
    if (engine::GameObject* popups = shell.phone->Find("Popups"))
        controller.gameObject().SetSiblingIndex(popups->siblingIndex());
    if (!shell.navigator->tutorial.startTutorial) shell.navigator->tutorial = TutorialControllerLink();
    return &controller;
}

}  // namespace shell
