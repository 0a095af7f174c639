/*
 * Draws a random entry from the list, keeps it for lastText and writes it to the label if there is
 * one.
 */
#include "game/CongratulationManager.hpp"

#include "engine/ui/Text.hpp"
#include "game/rules/Deal.hpp"

namespace game {

void CongratulationManager::CongratulationTextFill()
{
    if (CongratsArray.empty()) return;
    int i = random_.RandomIntegerBetween(0, static_cast<int>(CongratsArray.size()));
    // A draw outside the list, such as 7 with seven entries, becomes the first entry.
    if (i < 0 || i >= static_cast<int>(CongratsArray.size())) i = 0;
    last_ = CongratsArray[static_cast<std::size_t>(i)];
    if (CongratulationText) CongratulationText->SetText(last_);
}

}  // namespace game
