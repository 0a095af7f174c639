#include "app/Scenes.hpp"

#include "app/Lobby.hpp"
#include "engine/app/App.hpp"
#include "engine/core/World.hpp"

namespace app {

void StartScenes(engine::App& app, const Options&) {
  engine::World& world = app.world();
  world.RegisterScene(kLobbyScene, [](engine::Scene& scene) { BuildLobby(scene); });
  world.LoadScene(kLobbyScene);
}

}  // namespace app
