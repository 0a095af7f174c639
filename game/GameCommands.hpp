#pragma once
// The automation driver's game commands (table, deal, newgame, continue,
// move, doubletap, stock, undo, hint, rule, solve, appearance, winnable),
// each done the way a player does it: through the event system and the
// screen's real buttons. Also the "screen" answer and the busy predicate
// that "settle" waits on.

#include <vector>

#include "engine/automation/Registry.hpp"
#include "engine/core/Signal.hpp"

#include "engine/Fwd.hpp"

namespace game {

class GameplayScreen;

// The registrations go away with the returned list (keep it as long as the screen).
std::vector<engine::Connection> RegisterGameCommands(engine::automation::Registry& registry,
                                                                   GameplayScreen& screen);

}  // namespace game
