#pragma once
// Settings: the card back and table background (five of each), one-card or
// three-card draw, haptic feedback, sound, the hand the table is laid out
// for, and the player's user id with a copy button. Choices are stored at
// once and applied to the table (the hand is kept for the run only).

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Component.hpp"
#include "engine/core/Object.hpp"
#include "engine/routine/Routine.hpp"
#include "engine/tween/Tween.hpp"

#include "engine/Fwd.hpp"
#include "platform/Fwd.hpp"

namespace shell {

class TransitionsController;

class SettingsScreen : public engine::Component {
public:
    static constexpr int kChoices = 5;

    std::vector<engine::WeakRef<engine::GameObject>> CardMarkers;
    std::vector<engine::WeakRef<engine::GameObject>> BackgroundMarkers;
    engine::WeakRef<engine::ui::Text> userIdText;
    engine::WeakRef<engine::GameObject> copiedFeedback;
    engine::WeakRef<engine::ui::Image> threeCardDrawToggle;
    engine::WeakRef<engine::ui::Image> hapticsToggle;
    engine::WeakRef<engine::ui::Image> soundToggle;
    engine::WeakRef<engine::ui::Image> leftHandToggle;
    // The card game's redraws (CardLogic::updateBGAndCards / updateCardRule).
    std::function<void()> updateBGAndCards;
    std::function<void()> updateCardRule;
    std::function<void()> switchOrientation;
    std::function<bool()> leftHanded;
    platform::Clipboard* clipboard = nullptr;
    bool feedbackAnimating = false;

    void PickCard(int index);
    void PickBackground(int index);
    void toggle3CardDraw();
    void toggleHaptics();
    // Flips "Sound" (a missing key counts as 1) and mutes or unmutes at once.
    void toggleSound();
    void toggleLeftHand();
    void copyUserID();

    // "USER ID: " and the account id.
    static std::string UserIdLine();
    // A toggle shows "on" exactly when its stored value is 1.
    static bool ThreeCardDrawOn();
    static bool HapticsOn();
    static bool SoundOn();

protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    static void SetMarker(const std::vector<engine::WeakRef<engine::GameObject>>& markers, int index);
    void DrawToggles();
    engine::Routine CopiedFeedback();

    engine::Tween fade_, rise_;
    float feedbackHomeY_ = 0;
    bool feedbackHomeKnown_ = false;
};

struct SettingsSetup {
    platform::Clipboard* clipboard = nullptr;
};

engine::GameObject& BuildSettings(engine::GameObject& screens, TransitionsController& navigator,
                                  const SettingsSetup& setup);

// A toggle row of a feature, in the settings screen's slot below its own
// rows (every feature row added draws the toggle rows closer together). The
// button has no listener yet.
struct SettingsToggle {
    engine::GameObject* row = nullptr;
    engine::ui::Text* label = nullptr;
    engine::ui::Button* button = nullptr;
    engine::ui::Image* toggle = nullptr;
};
SettingsToggle AddSettingsToggle(engine::GameObject& settingsScreen, const char* name, const char* caption);
void PaintSettingsToggle(engine::ui::Image& image, bool on);

}  // namespace shell
