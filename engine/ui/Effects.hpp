#pragma once
// Small effects a screen attaches to its buttons, icons and labels. Each
// acts on its own object, starts when the object becomes active and stops
// when it is deactivated (its tweens are bound to the object, its routines
// to the component). Every wait and tween is finite, so an effect asks for
// frames only while something of it moves; between sweeps and turns the app
// sleeps as usual.
//
//   button.AddComponent<engine::ui::ScaleButton>();          // press feedback
//   play.AddComponent<engine::ui::GrowOnEnable>().originalSize = {1, 1};
//   auto t = engine::ui::TweenExtensions::DoValue(label, 0, 250, 1.0);  // a counter

#include <functional>
#include <random>

#include "engine/core/Component.hpp"
#include "engine/core/Math.hpp"
#include "engine/input/PointerEvents.hpp"
#include "engine/input/Presence.hpp"
#include "engine/routine/Routine.hpp"
#include "engine/time/Duration.hpp"
#include "engine/tween/Tween.hpp"
#include "engine/ui/Image.hpp"

namespace engine::ui {

class Text;

namespace effects {
using namespace std::chrono_literals;
inline constexpr float kGrowFactor = 1.1f;
inline constexpr auto kGrowTween = 500ms;
inline constexpr auto kGrowRest = 500ms;  // real
inline constexpr auto kShineSweep = 300ms;
inline constexpr auto kShineRepeatGap = 300ms;  // real
inline constexpr int kShineRepeatOdds = 8;      // one chance in this many of a second sweep
}  // namespace effects

// A pulse: to 1.1 x the resting scale and back, 0.5 s each way, resting
// 0.5 s (real time) after each; deactivated, it snaps to the resting scale.
class GrowOnEnable : public Component {
 public:
  Vec2 originalSize{1, 1};
  Vec2 bigSize{};

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  Routine Pulse();
  Tween tween_;
};

// A shine sweeping across its parent now and then: after a random wait in
// [minWaitTime, maxWaitTime] s (real time) its x jumps to -(parentWidth + 1) and runs to
// +(parentWidth + 1) in 0.3 s; with doubleShine, one time in eight a second
// sweep follows 0.3 s later. Put it on a ShineImage (drawn only inside its
// parent) that is a child of the button. With nobody pressing or typing for
// restAfter s it rests until the next press, so an unattended screen draws
// nothing (0: never rests).
class ButtonShine : public Component {
 public:
  float parentWidth = 0;
  float minWaitTime = 3;
  float maxWaitTime = 6;
  bool doubleShine = true;
  float restAfter = static_cast<float>(kPresenceSeconds);
  // Where the randomness comes from (tests give their own).
  std::function<float(float, float)> uniform;  // in [min, max]
  std::function<int(int, int)> integer;        // in [min, max]

  int sweeps() const { return sweeps_; }
  bool resting() const { return presence_.resting(); }

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override { presence_.Disarm(); }

 private:
  Routine Shine();
  Routine Sweep();
  std::mt19937 generator_{std::random_device{}()};
  int sweeps_ = 0;
  PresenceGate presence_;
};

// An image drawn only inside its parent's rectangle (a shine over a button).
class ShineImage : public Image {
 public:
  void Draw(const DrawArgs& args) const override;
};

// A spinner: a full turn about z in `duration` seconds, again and again
// while the object is active.
class RotateWhenActive : public Component {
 public:
  bool linear = false;
  float duration = 0.75f;

  int turnsStarted() const { return turns_; }

 protected:
  void OnEnable() override { Turn(); }
  // A turn left half done would go on beside the next one when shown again.
  void OnDisable() override { tween_.Kill(); }

 private:
  void Turn();
  int turns_ = 0;
  Tween tween_;
};

// Press feedback for the button on the same object: down, it shrinks to
// ClickScale in `duration`; up (or when the app loses focus), it grows back.
class ScaleButton : public Component, public IPointerDownHandler, public IPointerUpHandler {
 public:
  float ClickScale = 0.92f;
  float duration = 0.2f;

  void OnPointerDown(PointerEventData& e) override;
  void OnPointerUp(PointerEventData& e) override;

 protected:
  void OnApplicationFocus(bool focused) override;

 private:
  void ScaleTo(float s);
  Tween tween_;
};

// A label with an icon beside it in a horizontal layout: a new text lays
// the row out again at once, so the icon follows the text's width.
class IconAndText : public Component {
 public:
  Text* _text = nullptr;
  void setText(const std::string& text);

 protected:
  void OnEnable() override { StartRoutine(RebuildNextFrame()); }

 private:
  Routine RebuildNextFrame();
};

struct TweenExtensions {
  // Counts from `from` to `to` over `duration`, writing the current whole
  // number into `text` at every update. Bound to the label's object.
  static Tween DoValue(Text& text, int from, int to, Duration duration);
};

}  // namespace engine::ui
