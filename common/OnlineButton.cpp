/*
 * Connects to the sibling button once, in Awake; connectivity is looked up afresh at each click,
 * so going offline or online needs no rewiring here.
 */
#include "common/OnlineButton.hpp"

#include "common/OfflineController.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/ui/Button.hpp"

namespace Ostrel {

void OnlineButton::Awake() {
    if (auto* button = GetComponent<engine::ui::Button>()) click_ = button->onClick.Connect([this] { Clicked(); });
}

void OnlineButton::Clicked() {
    if (OfflineController::IsOnline()) {
        onClick.Invoke();
        return;
    }
    if (OfflineController::instance) OfflineController::instance->showPopup();
}

}  // namespace Ostrel
