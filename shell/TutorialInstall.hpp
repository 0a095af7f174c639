#pragma once
// The tutorial in the shell: its overlay over the phone canvas (above the
// screens and the header, under the popups), driven by the navigator.
//
//   setup.tutorial = shell::TutorialControllerLink();   // before BuildShell: the menu's row
//   auto s = shell::BuildShell(scene, setup);
//   shell::InstallTutorial(s, *bridge);                  // once the game screen is built

#include "engine/automation/Registry.hpp"
#include "engine/core/Signal.hpp"
#include "shell/GameplayBridge.hpp"
#include "shell/MainScene.hpp"
#include "shell/ShellLinks.hpp"

namespace game {
class TutorialController;
}

namespace shell {

// Reaches the tutorial through its controller's instance (made later).
TutorialLink TutorialControllerLink();

// Null when the shell has no game screen.
game::TutorialController* InstallTutorial(Shell& shell, GameplayBridge& bridge);

// The driver's "tutorial": whether it runs, the step, whether the welcome
// card and the hand show, and `next`, the driver command of the move the
// step asks for (a tap of the last step's Play button at the end).
[[nodiscard]] engine::Connection RegisterTutorialCommand(engine::automation::Registry& registry);

}  // namespace shell
