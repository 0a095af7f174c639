/*
 * Holds the tutorial's script as a fixed list of steps, and the two checks that go with it.
 * StepAllowsMove judges a single attempted move against one step, without looking at the position.
 * PlayScript runs a whole script through the rules model, which shows whether its moves are
 * possible in that order. Card and pile numbers must agree with the built-in position, so a change
 * to either calls for another run.
 */
#include "game/tutorial/TutorialSteps.hpp"

#include "game/rules/Rules.hpp"

namespace game::tutorial {

namespace {
constexpr int kFoundation = 0;
// Columns count from one as in the step texts: Tableau(5) is kFirstTableau + 4.
constexpr int Tableau(int column) { return rules::kFirstTableau + column - 1; }

// Card numbers on the built-in position (its own ranks and suits).
constexpr int kAceOfClubs = 38;       // tableau 2, on the 8 of diamonds
constexpr int kEightOfDiamonds = 46;  // goes onto the 9 of clubs of tableau 5
constexpr int kKingOfClubs = 49;      // tableau 4: fills the emptied tableau 2
}  // namespace

const std::vector<TutorialStep>& TutorialSteps()
{
    static const std::vector<TutorialStep> kSteps = {
        {"Aces start the foundations",
         "Drag the ace of clubs up to an empty foundation. Each foundation is built up in one suit, ace to king.",
         StepMove::Drag, kAceOfClubs, kFoundation},
        {"Double-tap to move",
         "Build columns down in alternating colours. Double-tap the 8 of diamonds: it jumps onto the 9 of clubs.",
         StepMove::DoubleTap, kEightOfDiamonds, Tableau(5)},
        {"Kings fill empty columns",
         "Only a king may go into an empty column. Drag the king of clubs there to turn up the card under it.",
         StepMove::Drag, kKingOfClubs, Tableau(2)},
        {"The stock", "When no move is left, tap the stock to turn up its next card onto the waste.", StepMove::Stock},
        {"You are ready", "Move every card up to the foundations to win. Tap Play for a deal of your own.",
         StepMove::None},
    };
    return kSteps;
}

bool StepAllowsMove(const TutorialStep& step, int cardNumber, int pile)
{
    if (step.move != StepMove::Drag && step.move != StepMove::DoubleTap) return false;
    if (cardNumber != step.card) return false;
    // Any foundation will do when the target is one: card 38 may land on a foundation other than
    // pile 0, though PlayScript tries exactly pile 0.
    if (rules::isFoundation(step.to)) return rules::isFoundation(pile);
    return pile == step.to;
}

std::string PlayScript(rules::Position& pos, const std::vector<TutorialStep>& steps)
{
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const TutorialStep& step = steps[i];
        switch (step.move) {
            case StepMove::Drag:
            case StepMove::DoubleTap:
                // Each move changes pos, so a step is tested on what the earlier ones left. On a
                // refusal pos keeps the moves already made, and the reported index counts from
                // zero.
                if (rules::tryMove(pos, step.card, step.to) != rules::MoveRefusal::None)
                    return "step " + std::to_string(i) + " asks for a move the position refuses";
                break;
            case StepMove::Stock:
                if (rules::tapStock(pos, rules::DeckRule::ONE_RULE).kind != rules::StockTapKind::Drew)
                    return "step " + std::to_string(i) + " asks for a draw from an empty stock";
                break;
            case StepMove::None:
                if (i + 1 != steps.size()) return "only the last step may ask for no move";
                break;
        }
    }
    // Catches an empty script and one that ends on a move.
    if (steps.empty() || steps.back().move != StepMove::None) return "the last step must end the tutorial";
    return {};
}

}  // namespace game::tutorial
