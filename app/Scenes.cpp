#include "app/Scenes.hpp"

#include "app/Lobby.hpp"
#include "engine/app/App.hpp"
#include "engine/core/World.hpp"
#include "game/GameplayInstall.hpp"

namespace app {

void StartScenes(engine::App& app, const Options&) {
  engine::World& world = app.world();
  world.RegisterScene(kLobbyScene, [](engine::Scene& scene) { BuildLobby(scene); });
  // Until the shell's navigator exists the game screen is the first screen.
  world.RegisterScene(game::kGameplayScene,
                      [&app](engine::Scene& scene) { game::InstallGameplay(app, scene); });
  world.LoadScene(game::kGameplayScene);
}

}  // namespace app
