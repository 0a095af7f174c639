#pragma once
// The tutorial's script on the built-in position: one entry per step popup,
// with the move that step asks for (and that advances it). The hand shows a
// drag for a step with a target, a double tap for one without.

#include <string>
#include <vector>

#include "game/rules/Position.hpp"

namespace game::tutorial {

enum class StepMove {
    Drag,       // `card` (with the cards on it) onto pile `to`
    DoubleTap,  // `card` goes where the double tap sends it, pile `to`
    Stock,      // a card drawn from the stock
    None,       // the last popup: its button ends the tutorial
};

struct TutorialStep {
    std::string title;
    std::string text;
    StepMove move = StepMove::None;
    int card = -1;  // card number
    int to = -1;    // pile; a foundation stands for any foundation (they all start empty)
};

const std::vector<TutorialStep>& TutorialSteps();

// Whether the step takes this drop (or double tap) of `cardNumber` on `pile`.
bool StepAllowsMove(const TutorialStep& step, int cardNumber, int pile);

// Plays the script's moves on `pos` with the rules model; the error names
// the first step whose move the position refuses.
std::string PlayScript(rules::Position& pos, const std::vector<TutorialStep>& steps);

}  // namespace game::tutorial
