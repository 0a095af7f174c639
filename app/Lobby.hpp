#pragma once
// The lobby the program opens on until the game's screens take over: the
// title over the table felt and a fan of cards.

namespace engine {
class Scene;
}

namespace app {

inline constexpr const char* kLobbyScene = "Lobby";

void BuildLobby(engine::Scene& scene);

}  // namespace app
