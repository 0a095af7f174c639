#pragma once
// How the app puts the game screen in: builds it into a scene, registers the
// driver's game commands for as long as the screen lives, and hands back the
// screen for the navigator (call Open() when the screen first shows, unless
// openOnStart is left on).

#include "game/GameplayScreen.hpp"

#include "engine/Fwd.hpp"

namespace game {

inline constexpr const char* kGameplayScene = "Gameplay";

GameplayScreen& InstallGameplay(engine::App& app, engine::Scene& scene, GameServices services = {},
                                GameplayOptions options = {});

}  // namespace game
