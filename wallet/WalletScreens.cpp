/*
 * Wires the buttons of the wallet's welcome and info screens to bus transitions, so a tap only
 * raises an event and a null button is skipped.
 */
#include "wallet/WalletScreens.hpp"

#include "common/ButtonExtensions.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/ui/Button.hpp"
#include "packages/wallet/WalletEvent.hpp"

namespace Ostrel::Wallet {

namespace {

// Replaces the button's earlier actions.
void Bind(engine::ui::Button* button, std::function<void()> action) {
    if (button) ButtonExtensions::AddAction(*button, std::move(action), true);
}

}  // namespace

void WelcomeScreen::Start() {
    Bind(_continueButton, [] { Event::Transition::HideWelcome.Raise(); });
    // Added without the replace flag, so it joins the action set by Bind; called before Bind, it
    // would be dropped as an earlier action.
    if (_continueButton)
        ButtonExtensions::AddAction(*_continueButton, [] { Event::SetWalletInfoButtonActive.Raise(true); });
    Bind(_moreInfoButton, [] { Event::Transition::GoToInfo.Raise(); });
}

void InfoScreen::Start() {
    Bind(_closeButton, [] { Event::Transition::HideInfo.Raise(); });
    Bind(_continueButton, [] { Event::Transition::HideInfo.Raise(); });
}

void Button_ShowInfo::Awake() {
    Bind(GetComponent<engine::ui::Button>(), [] { Event::Transition::GoToInfo.Raise(); });
}

}  // namespace Ostrel::Wallet
