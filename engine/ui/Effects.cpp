/*
 * Drives small visual effects with routines that wait between tweens and with tween callbacks that
 * run the next step. Callbacks hold a WeakRef to their component or label and check it before use.
 * The pulse, spinner and press feedback keep their tween in tween_ so that it can be killed; a
 * shine sweep keeps none and places its object at the start instead.
 */
#include "engine/ui/Effects.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"
#include "engine/tween/TweenManager.hpp"
#include "engine/ui/Button.hpp"
#include "engine/ui/LayoutGroup.hpp"
#include "engine/ui/Text.hpp"

namespace engine::ui {

// ---- grow pulse -------------------------------------------------------------

void GrowOnEnable::OnEnable() {
  // Worked out again at each enable, so a value put into bigSize beforehand is overwritten.
  bigSize = originalSize * effects::kGrowFactor;
  StartRoutine(Pulse());
}

void GrowOnEnable::OnDisable() {
  // Killed before the reset, as a tween still running could write its own scale over it.
  tween_.Kill();
  transform().SetLocalScale(originalSize);
}

Routine GrowOnEnable::Pulse() {
  while (true) {
    // With game time at normal speed a full pulse takes 2 s: two tweens and two rests of 0.5 s
    // each.
    for (Vec2 target : {bigSize, originalSize}) {
      tween_ = Tween::Scale(gameObject(), target, effects::kGrowTween);
      co_await WaitForSeconds(effects::kGrowTween);
      co_await WaitForSecondsRealtime(effects::kGrowRest);
    }
  }
}

// ---- shine ------------------------------------------------------------------

void ButtonShine::Awake() {
  // Only a function that is still empty is filled in, so a source assigned before Awake stays in
  // use.
  if (!uniform)
    uniform = [this](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(generator_); };
  if (!integer) integer = [this](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(generator_); };
}

void ButtonShine::OnEnable() {
  WeakRef<ButtonShine> self(this);
  // Shine ends itself when it goes to rest, so the callback starts a new routine instead of
  // resuming the old one.
  presence_.Arm(world(), restAfter, [self] {
    if (auto* shine = self.get()) shine->StartRoutine(shine->Shine());
  });
  StartRoutine(Shine());
}

Routine ButtonShine::Sweep() {
  ++sweeps_;
  // Only x is reset, y stays. With parentWidth 100 the sweep runs from -101 to 101.
  transform().SetLocalPosition({-(parentWidth + 1), transform().localPosition().y});
  Tween::LocalMoveX(gameObject(), parentWidth + 1, effects::kShineSweep).SetEase(Ease::Linear);
  co_await WaitForSeconds(effects::kShineSweep);
}

Routine ButtonShine::Shine() {
  // Ends with the object: a routine of the component stops when it is deactivated.
  while (true) {
    // Real time: a game-time wait would wake the loop every third of a second meanwhile.
    co_await WaitForSecondsRealtime(uniform(minWaitTime, std::max(minWaitTime, maxWaitTime)));
    // Asked after the wait and before the sweep, so going to rest ends the routine without one
    // more sweep.
    if (presence_.Rest()) co_return;
    co_await Sweep();
    // The draw is from 0 to 7 inclusive, and only 0 brings the second sweep.
    if (doubleShine && integer(0, effects::kShineRepeatOdds - 1) == 0) {
      co_await WaitForSecondsRealtime(effects::kShineRepeatGap);
      co_await Sweep();
    }
  }
}

void ShineImage::Draw(const DrawArgs& args) const {
  const GameObject* parent = gameObject().parent();
  if (!parent) return Image::Draw(args);
  const Transform& t = parent->transform();
  const RectF r = t.rect();
  const Vec2 corners[4] = {t.TransformPoint({r.x, r.y}), t.TransformPoint({r.x + r.w, r.y}),
                           t.TransformPoint({r.x, r.y + r.h}), t.TransformPoint({r.x + r.w, r.y + r.h})};
  float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
  // Under a rotated parent the first corner need not be the smallest, so the box is taken around
  // all four.
  for (const Vec2& c : corners) {
    x0 = std::min(x0, c.x), x1 = std::max(x1, c.x);
    y0 = std::min(y0, c.y), y1 = std::max(y1, c.y);
  }
  const render::RectI inside{static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(y0)),
                             static_cast<int>(std::ceil(x1 - x0)), static_cast<int>(std::ceil(y1 - y0))};
  const render::RectI clip = render::Intersect(inside, args.renderer.frame_clip());
  if (clip.empty()) return;
  args.renderer.SetClip(clip);
  Image::Draw(args);
  // Lifted again after the draw, or graphics drawn later could be cut to this parent's box.
  args.renderer.SetClip(std::nullopt);
}

// ---- spinner ----------------------------------------------------------------

void RotateWhenActive::Turn() {
  // Turn also runs from the completion callback, so it checks here that another turn is still
  // wanted.
  if (!gameObject().activeInHierarchy()) return;
  ++turns_;
  // Relative, so each turn adds 360 degrees to the angle it starts from.
  tween_ = Tween::Rotate(gameObject(), 360, Duration(duration), RotateMode::FastBeyond360).SetRelative();
  if (linear) tween_.SetEase(Ease::Linear);
  WeakRef<RotateWhenActive> self(this);
  tween_.OnComplete([self] {
    if (auto* r = self.get()) r->Turn();
  });
}

// ---- press feedback -----------------------------------------------------------

void ScaleButton::ScaleTo(float s) {
  // A quick release would otherwise leave the press tween running beside the new one, both writing
  // the scale.
  tween_.Kill();
  tween_ = Tween::Scale(gameObject(), s, Duration(duration));
}

void ScaleButton::OnPointerDown(PointerEventData&) {
  auto* button = GetComponent<Button>();
  // Without a Button on the object the feedback still plays; only a button that is not
  // interactable stops it.
  if (button && !button->IsInteractable()) return;
  ScaleTo(ClickScale);
}

// No interactable check here: a button disabled while held down must still grow back.
void ScaleButton::OnPointerUp(PointerEventData&) { ScaleTo(1); }

void ScaleButton::OnApplicationFocus(bool focused) {
  if (!focused && transform().localScale() != Vec2{1, 1}) ScaleTo(1);
}

// ---- icon and text --------------------------------------------------------------

void IconAndText::setText(const std::string& text) {
  if (_text) _text->SetText(text);
  // Runs even when _text is null, so the call still lays the row out.
  LayoutRebuilder::ForceRebuild(gameObject());
}

Routine IconAndText::RebuildNextFrame() {
  co_await NextFrame();
  LayoutRebuilder::ForceRebuild(gameObject());
}

// ---- counters -------------------------------------------------------------------

Tween TweenExtensions::DoValue(Text& text, int from, int to, Duration duration) {
  WeakRef<Text> label(&text);
  // The progress runs 0..1; the number is worked out in double, so large
  // balances end exactly on `to`.
  return Tween::Value(text.gameObject(), 0.0f, 1.0f, duration, [label, from, to](float t) {
    auto* l = label.get();
    if (!l) return;
    // Subtracting in double keeps to - from from overflowing int. From 0 to 10 at t = 0.25 this is
    // 2.5, which llround turns into 3.
    const double v = from + (static_cast<double>(to) - from) * t;
    l->SetText(std::to_string(static_cast<long long>(std::llround(v))));
  });
}

}  // namespace engine::ui
