#pragma once
// The small standalone popups: the fatal error popup, a dismissable alert, a
// yes/no question and the looping waiting animation of a row of squares.

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Component.hpp"
#include "engine/core/Object.hpp"
#include "engine/tween/Tween.hpp"

#include "engine/Fwd.hpp"

namespace shell {

// The popup for failures the game cannot recover from: its only button quits.
class ErrorPopup : public engine::Component {
public:
    engine::WeakRef<engine::ui::Text> errorName;
    engine::WeakRef<engine::ui::Text> errorDetail;

    void ShowError(const std::string& errorFunction, const std::string& errorMessage);
    // The button: quits as the platform quits the app.
    void CloseApplication();
    bool shown() const;
};

class AlertPopup : public engine::Component {
public:
    engine::WeakRef<engine::ui::Text> alertText;
    // The panel that scales (the object itself when unset).
    engine::WeakRef<engine::GameObject> panel;

    void OpenPopup(const std::string& alert);
    void Close();
    bool open() const { return open_; }

private:
    bool open_ = false;
};

class QueryPopup : public engine::Component {
public:
    engine::WeakRef<engine::ui::Button> yesButton;
    engine::WeakRef<engine::ui::Button> noButton;
    engine::WeakRef<engine::ui::Text> messageText;

    // Sets the message; the buttons' handlers are replaced by the two given.
    void Set(const std::string& message, std::function<void()> OnYes, std::function<void()> OnClose);
};

class WaitingAnimation : public engine::Component {
public:
    std::vector<engine::WeakRef<engine::GameObject>> _squares;
    // The resting scale each square pulses from.
    float startScale = 0.4f;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    std::vector<engine::Tween> tweens_;
};

}  // namespace shell
