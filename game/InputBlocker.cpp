#include "game/InputBlocker.hpp"

#include "engine/core/GameObject.hpp"

namespace game {

void InputBlocker::showInputBlocker()
{
    ++inputBlock_;
    refreshInputBlocker();
}

void InputBlocker::hideInputBlocker()
{
    if (inputBlock_ > 0) --inputBlock_;
    refreshInputBlocker();
}

void InputBlocker::refreshInputBlocker()
{
    // The component sits on the screen root; its blocking area is the child.
    if (auto* area = gameObject().GetChild(0)) area->SetActive(inputBlock_ > 0);
}

}  // namespace game
