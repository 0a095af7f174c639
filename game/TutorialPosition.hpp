#pragma once
// The tutorial's fixed starting position: one snapshot (tableau and stock),
// undo unlimited, no allowance, all counters 0, and its deal order.

#include "game/SaveRecords.hpp"

namespace game {

UndoData TutorialPosition();

}  // namespace game
