#pragma once
// Tweens: a property of an object animated over time.
//
//   engine::Tween::LocalMove(card, {0, 40}, 0.2).SetEase(engine::Ease::Linear)
//       .OnComplete([&] { ... });
//   auto s = engine::Tween::Sequence(world());
//   s.Append(engine::Tween::Scale(go, 0.9f, 0.2)).Append(engine::Tween::Scale(go, 1.f, 0.2));
//
// A Tween value is a handle; copies refer to the same tween. Settings are
// made in the frame the tween is created. Start values are taken when the
// delay has passed (relative tweens add to them). A tween made during a
// frame takes a zero step in that frame (so a zero-duration tween completes
// in it) and then advances by each later frame's game time (real time with
// SetUpdate(true)); one made between frames counts from the last frame, as a
// routine wait does. Either way a 0.3 s tween ends 18 frames on.
//
// A tween of an object is bound to it: it does not advance while the object
// is inactive in the hierarchy, and is killed without callbacks when the
// object is destroyed. Value tweens and sequences may be bound with SetLink.
// Killed tweens and completed ones are inactive; their handles stay safe.
//
// Sequences are a timeline of steps: Append puts a tween after everything so
// far, Join runs it alongside the previous step, AppendInterval waits,
// AppendCallback calls. A tween put into a sequence is driven by it (its
// delay counts inside the sequence; loops must be finite there).

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/core/Math.hpp"
#include "engine/time/Duration.hpp"
#include "engine/tween/Ease.hpp"

namespace engine {

class GameObject;
class World;
class TweenManager;
class TweenFactory;

// Anything with an opacity (images, texts, canvas groups) for Fade tweens.
class IAlpha {
 public:
  virtual ~IAlpha() = default;
  virtual float alpha() const = 0;
  virtual void SetAlpha(float alpha) = 0;
};

enum class LoopType { Restart, Yoyo };

// Fast takes the shorter way round (never a full turn); FastBeyond360 goes
// exactly from start to end, so +360 relative is one full turn.
enum class RotateMode { Fast, FastBeyond360 };

namespace detail {
struct TweenData;
}

class Tween {
 public:
  Tween() = default;

  // ---- tweeners (durations: chrono or seconds) ----
  static Tween Move(GameObject& target, Vec2 world_position, Duration duration);
  static Tween LocalMove(GameObject& target, Vec2 local_position, Duration duration);
  static Tween LocalMoveX(GameObject& target, float x, Duration duration);
  static Tween LocalMoveY(GameObject& target, float y, Duration duration);
  static Tween AnchoredMove(GameObject& target, Vec2 anchored_position, Duration duration);
  static Tween SizeDelta(GameObject& target, Vec2 size_delta, Duration duration);
  static Tween Scale(GameObject& target, Vec2 scale, Duration duration);
  static Tween Scale(GameObject& target, float scale, Duration duration);
  // Degrees about z (rotation) or about the vertical axis (rotationY).
  static Tween Rotate(GameObject& target, float degrees, Duration duration, RotateMode mode = RotateMode::Fast);
  static Tween RotateY(GameObject& target, float degrees, Duration duration, RotateMode mode = RotateMode::Fast);
  // Bound to the target's object when the target is a Component.
  static Tween Fade(IAlpha& target, float alpha, Duration duration);
  // Calls `set` with values from `from` to `to`.
  static Tween Value(World& world, float from, float to, Duration duration, std::function<void(float)> set);
  static Tween Value(GameObject& link, float from, float to, Duration duration, std::function<void(float)> set);
  static Tween Sequence(World& world);

  // ---- settings (chainable) ----
  Tween& SetEase(Ease ease);
  Tween& SetEase(std::function<float(float)> curve);
  Tween& SetDelay(Duration delay);
  Tween& SetRelative(bool relative = true);
  // true: real (unscaled) time.
  Tween& SetUpdate(bool unscaled);
  // loops < 0: for ever (tweeners only; not counted as running by
  // TweenManager::AnyRunning).
  Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
  Tween& SetLink(GameObject& object);
  Tween& OnStart(std::function<void()> fn);
  Tween& OnUpdate(std::function<void()> fn);
  Tween& OnComplete(std::function<void()> fn);

  // ---- sequences ----
  Tween& Append(Tween t);
  Tween& Join(Tween t);
  Tween& Insert(Duration when, Tween t);
  Tween& AppendInterval(Duration interval);
  Tween& AppendCallback(std::function<void()> fn);
  Tween& InsertCallback(Duration when, std::function<void()> fn);

  // ---- control ----
  // complete: first jump to the end (OnComplete runs).
  void Kill(bool complete = false);
  // Jumps to the end, runs OnComplete, ends (infinite loops end after their current loop's end value).
  void Complete();
  void Pause();
  void Play();

  bool IsActive() const;   // neither completed nor killed
  bool IsPlaying() const;  // active and not paused
  bool IsComplete() const;
  // Seconds played, delay included.
  double Elapsed() const;
  // Delay plus all loops (the first loop for an infinite tween).
  double FullDuration() const;

  explicit operator bool() const { return IsActive(); }
  friend bool operator==(const Tween& a, const Tween& b) { return a.d_ == b.d_; }

 private:
  friend class TweenManager;
  friend class TweenFactory;
  explicit Tween(std::shared_ptr<detail::TweenData> d) : d_(std::move(d)) {}
  std::shared_ptr<detail::TweenData> d_;
};

}  // namespace engine
