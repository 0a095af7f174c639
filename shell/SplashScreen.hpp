#pragma once
// What the player sees between tapping the icon and the main scene: a splash
// scene shows a logo while the main scene ("Main") loads in the background
// with its activation held, and switches once the load has reached its hold
// point and the logo animation has finished. Two variants: the game's own
// logo splash and the maker's animated splash; a deployment setting picks one.

#include <memory>
#include <string>

#include "engine/core/Component.hpp"
#include "engine/core/Object.hpp"
#include "engine/routine/Routine.hpp"
#include "engine/ui/Listeners.hpp"

#include "engine/Fwd.hpp"

namespace shell {

inline constexpr const char* kMainScene = "Main";
inline constexpr const char* kGameSplashScene = "Splash";
inline constexpr const char* kMakerSplashScene = "OstrelSplash";
inline constexpr const char* kPlayAnimation = "PlayAnimation";

enum class SplashKind { Game, Maker };

// Reads the deployment setting: "maker" (or "ostrel") picks the maker's
// animated splash, anything else the game's own.
SplashKind ParseSplashKind(const std::string& setting);

// A logo animation started by a trigger; at its end it raises its animation
// event (onAnimationEvent), as an animator's event would.
class LogoAnimator : public engine::Component {
public:
    enum class Style { Words, Lines };
    Style style = Style::Words;
    engine::Duration duration = 0.8;
    engine::ui::Listeners<> onAnimationEvent;

    void SetTrigger(const std::string& trigger);
    bool played() const { return played_; }

private:
    engine::Routine Play();
    bool played_ = false;
};

class OstrelSplashScreen;

// Placed on an animated object so that its animation event reaches the splash.
class SplashSceneEvent : public engine::Component {
public:
    engine::WeakRef<OstrelSplashScreen> splashScreen;
    void splashAnimationEvent();
};

class OstrelSplashScreen : public engine::Component {
public:
    engine::WeakRef<engine::ui::CanvasGroup> canvasGroup;
    engine::WeakRef<LogoAnimator> wordsAnimator;
    engine::WeakRef<LogoAnimator> linesAnimator;
    engine::WeakRef<engine::GameObject> ostrelLogo;
    bool finishedAnimation = false;

    void playAnimations();
    void animationGrowEvent();
    void loadScene();
    const std::shared_ptr<engine::SceneLoad>& load() const { return load_; }

protected:
    void Start() override;

private:
    engine::Routine Run();
    engine::Routine LogoFinish();
    engine::Routine Watch();
    std::shared_ptr<engine::SceneLoad> load_;
    bool finishing_ = false;
};

class SplashScreen : public engine::Component {
public:
    engine::WeakRef<engine::ui::CanvasGroup> SolitaireLogo;

    void loadScene();
    const std::shared_ptr<engine::SceneLoad>& load() const { return load_; }

protected:
    void Start() override;

private:
    engine::Routine Run();
    std::shared_ptr<engine::SceneLoad> load_;
};

// Registers both splash scenes with the world; returns the name of the one
// the deployment setting picks (load it first).
std::string RegisterSplashScenes(engine::World& world, SplashKind kind);

}  // namespace shell
