/*
 * Connects the tutorial controller with the navigator in both directions and exposes its state to
 * automation. InstallTutorial gives the tutorial a set of callbacks onto the navigator, builds it,
 * and stores a link in the navigator through which the menu can start it. The command is
 * independent of that wiring and reads the controller's current instance.
 */
#include "shell/TutorialInstall.hpp"

#include <boost/json.hpp>

#include "engine/automation/Command.hpp"
#include "engine/core/GameObject.hpp"
#include "game/tutorial/TutorialController.hpp"
#include "shell/Screens.hpp"
#include "shell/TransitionsController.hpp"

namespace shell {

// Both callbacks look up the instance at each call, so the link can be made before the controller
// exists and outlive it; without one, the tutorial reads as inactive and a start does nothing.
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
    // The callbacks may outlive the navigator, so each one checks this weak reference before use.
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
        // goBack leaves whatever screen is current, so without this check it could close a
        // different one.
        if (auto* n = nav.get(); n && n->currentScreen == screen::Gameplay) n->goBack();
    };
    game::GameplayScreen* screen = bridge.screen;
    engine::WeakRef<game::GameplayScreen> screenRef(screen);
    navigation.clearOpened = [nav, screenRef] {
        // With the flag cleared, the next opening of the game screen runs InitGameState again
        // instead of keeping the deal in progress.
        if (auto* n = nav.get()) n->gameplayWasInit = false;
        if (auto* s = screenRef.get()) s->ClearOpened();
    };
    navigation.hideBanner = [nav] {
        if (auto* n = nav.get(); n && n->hideBanner) n->hideBanner();
    };
    navigation.refreshBanner = [nav] {
        if (auto* n = nav.get()) n->refreshBannerAd();
    };
    // A plain pointer into the navigator, valid only while the navigator lives.
    navigation.screenChanged = &shell.navigator->screenChanged;
    game::TutorialController& controller = game::BuildTutorial(*shell.phone, screen->table(), std::move(navigation));
    // Over the screens and the header, under the shell's popups and overlays.
    if (engine::GameObject* popups = shell.phone->Find("Popups"))
        controller.gameObject().SetSiblingIndex(popups->siblingIndex());
    // A start callback that was set earlier is kept, together with the rest of its link.
    if (!shell.navigator->tutorial.startTutorial) shell.navigator->tutorial = TutorialControllerLink();
    return &controller;
}

engine::Connection RegisterTutorialCommand(engine::automation::Registry& registry) {
    return registry.AddCommand("tutorial", [](engine::automation::Command& c, engine::automation::Driver&) {
        auto* t = game::TutorialController::instance;
        if (!t) return c.Fail("the tutorial is not in this build");
        auto& r = c.reply();
        r["active"] = t->tutorialActive;
        r["step"] = t->currentStep;
        r["steps"] = static_cast<std::int64_t>(t->steps.size());
        r["welcome"] = t->welcomeShowing();
        auto* hand = t->hand.get();
        r["hand"] = hand && hand->activeInHierarchy();
        // The general state is always reported; title and next need a running tutorial and a valid
        // step. With five steps, -1 and 5 both stop here.
        if (!t->tutorialActive || t->currentStep < 0 || t->currentStep >= static_cast<int>(t->steps.size())) return;
        const auto& step = t->steps[static_cast<std::size_t>(t->currentStep)];
        r["title"] = step.title;
        using game::tutorial::StepMove;
        switch (step.move) {
            case StepMove::Drag:
                // The list of pairs becomes a JSON object, here with the keys do, card and to.
                r["next"] = {{"do", "move"}, {"card", step.card}, {"to", step.to}};
                break;
            case StepMove::DoubleTap:
                r["next"] = {{"do", "doubletap"}, {"card", step.card}};
                break;
            case StepMove::Stock:
                r["next"] = {{"do", "stock"}};
                break;
            case StepMove::None:
                // A step without a card move goes on through its popup, so next is a tap on the
                // Play object. Without a popup or that object, next is left out.
                if (auto* popup = t->popupSteps[static_cast<std::size_t>(t->currentStep)].get())
                    if (auto* play = popup->Find("Play")) r["next"] = {{"do", "tap"}, {"path", play->Path()}};
                break;
        }
    });
}

}  // namespace shell
