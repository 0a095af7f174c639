#pragma once
// The wallet's first-run welcome screen, its info screen, and the buttons
// that open the info screen. Their buttons raise bus transitions; the wallet
// client shows and hides the screens.

#include "engine/core/Component.hpp"

namespace engine::ui {
class Button;
}

namespace Ostrel::Wallet {

class WelcomeScreen final : public engine::Component {
public:
    engine::ui::Button* _continueButton = nullptr;
    engine::ui::Button* _moreInfoButton = nullptr;

protected:
    void Start() override;
};

class InfoScreen final : public engine::Component {
public:
    engine::ui::Button* _closeButton = nullptr;
    engine::ui::Button* _continueButton = nullptr;

protected:
    void Start() override;
};

// On the object of a button: the button opens the info screen.
class Button_ShowInfo final : public engine::Component {
protected:
    void Awake() override;
};

}  // namespace Ostrel::Wallet
