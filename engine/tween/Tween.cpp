/*
 * Builds tweens, edits their settings and computes their effect at a given position. The creation
 * functions fill a shared TweenData with a getter and a setter, and TweenFactory registers it with
 * the world's manager, so the handle and the manager refer to the same state. Time enters only
 * through position: the manager, a parent sequence or Complete sets it and then calls Render,
 * which captures start values once, applies the value and runs the callbacks. User callbacks can
 * kill tweens or destroy objects at many points, so Render checks again after they return.
 */
#include "engine/tween/Tween.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/Component.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"
#include "engine/tween/TweenData.hpp"
#include "engine/tween/TweenManager.hpp"

namespace engine {

using detail::TweenData;

namespace {

// Slack in seconds for comparing positions, which are sums of frame times and may land a hair
// below the exact end or step time.
constexpr double kEpsilon = 1e-9;

// Brings an angle into (-180, 180]: 270 becomes -90, and -180 becomes 180.
float Wrap180(float deg) {
  float d = std::fmod(deg, 360.0f);
  if (d > 180) d -= 360;
  if (d <= -180) d += 360;
  return d;
}

template <class F>
void Call(const std::function<F>& fn) {
  if (fn) {
    auto copy = fn;  // the callback may replace itself
    copy();
  }
}

// Makes the data of a tween bound to target but does not register it; that is left to
// TweenFactory::Make. A negative duration becomes zero, which Render finishes in one step.
std::shared_ptr<TweenData> NewTweener(GameObject& target, double duration, std::function<Vec2()> get,
                                      std::function<void(Vec2)> set, Vec2 given) {
  auto d = std::make_shared<TweenData>();
  d->duration = std::max(0.0, duration);
  d->has_link = true;
  d->link = WeakRef<GameObject>(&target);
  d->get = std::move(get);
  d->set = std::move(set);
  d->given = given;
  return d;
}

}  // namespace

}  // namespace engine

namespace engine::detail {

namespace {
// A callback may have destroyed the object the tween is bound to.
bool StillOn(TweenData& d) {
  if (!d.active()) return false;
  if (d.has_link && !d.link.get()) {
    d.killed = true;
    return false;
  }
  return true;
}
}  // namespace

void Render(TweenData& d) {
  if (!StillOn(d)) return;
  // Nothing happens during the delay, not even on_start, so start values reflect the property as
  // it is when the delay ends.
  if (d.position + kEpsilon < d.delay) return;
  if (!d.started) {
    d.started = true;
    if (!d.sequence) {
      if (!d.fixed_from && d.get) d.from = d.get();
      d.to = d.relative ? d.from + d.given : d.given;
      // Applied after the relative sum, so it bounds the turn in both modes. From 350 to 10 the
      // difference -340 wraps to 20, and the end becomes 370; a relative 360 wraps to no turn.
      if (d.shortest_turn) d.to.x = d.from.x + Wrap180(d.to.x - d.from.x);
    }
    Call(d.on_start);
    if (!StillOn(d)) return;
  }
  double local = std::max(0.0, d.position - d.delay);

  if (d.sequence) {
    // Sorted on first use and again after any later addition. The sort must be stable so that
    // steps with the same time run in the order they were added.
    if (!d.sorted) {
      std::stable_sort(d.items.begin(), d.items.end(),
                       [](const TweenData::Item& a, const TweenData::Item& b) { return a.at < b.at; });
      d.sorted = true;
    }
    // Walks by index and copies the callback or child pointer before using it, because a callback
    // may add steps to this sequence and make the vector reallocate. A long frame that passes
    // several steps still runs them in time order.
    for (std::size_t i = 0; i < d.items.size(); ++i) {
      if (local + kEpsilon < d.items[i].at) continue;
      if (d.items[i].callback) {
        if (d.items[i].fired) continue;
        // Set before the call, so a callback that causes this sequence to render again does not
        // fire twice.
        d.items[i].fired = true;
        auto fn = d.items[i].callback;
        fn();
      } else {
        std::shared_ptr<TweenData> child = d.items[i].tween;
        if (!child || !child->active()) continue;
        // The child's position is derived from the parent's rather than accumulated, so its own
        // delay counts from the step's start. Rendering it directly bypasses the manager: the
        // child's pause flag, time scale choice and inactive object are not consulted.
        child->position = local - d.items[i].at;
        Render(*child);
      }
      if (!StillOn(d)) return;
    }
    Call(d.on_update);
    if (!StillOn(d)) return;
    if (local + kEpsilon >= d.end) {
      // Set before on_complete, so inside the callback the handle is already inactive and Kill or
      // Complete on it does nothing.
      d.completed = true;
      Call(d.on_complete);
    }
    return;
  }

  bool done;
  double t;
  int loop = 0;
  // Avoids dividing by zero below. Even an endless tween ends at once here, and the last loop's
  // index is kept so that Yoyo lands on the correct side.
  if (d.duration <= 0) {
    done = true;
    t = 1;
    loop = d.loops > 0 ? d.loops - 1 : 0;
  } else if (d.loops >= 0 && local + kEpsilon >= d.duration * d.loops) {
    done = true;
    t = 1;
    loop = std::max(0, d.loops - 1);
  } else {
    done = false;
    // Splits the time into whole loops and the progress within the current one: 0.5 s of a 0.2 s
    // tween is loop 2 at t = 0.5.
    double n = std::floor(local / d.duration);
    loop = static_cast<int>(n);
    t = (local - n * d.duration) / d.duration;
  }
  // Odd loops run backwards. The flip comes before easing, so the way back retraces the same
  // curve; with two loops the final t = 1 becomes 0 and the tween ends at its start value.
  if (d.loop_type == LoopType::Yoyo && (loop % 2) == 1) t = 1 - t;
  float ft = static_cast<float>(t);
  float eased = d.curve ? d.curve(ft) : Evaluate(d.ease, ft);
  if (d.set) d.set(d.from + (d.to - d.from) * eased);
  Call(d.on_update);
  // A tween killed by on_update, or whose object was destroyed there, must not report completion.
  if (!StillOn(d)) return;
  if (done) {
    d.completed = true;
    Call(d.on_complete);
  }
}

}  // namespace engine::detail

namespace engine {

// Tween is a friend of TweenManager; creation goes through here.
class TweenFactory {
 public:
  static Tween Make(TweenManager& m, std::shared_ptr<TweenData> d) {
    d->manager = &m;
    m.Add(d);
    return Tween(std::move(d));
  }
};

namespace {

// Common path of the Transform tweens. Both closures hold a weak reference, so they do nothing
// harmful once the object is gone: the getter yields a zero vector and the setter returns without
// writing. Single-number properties travel in x with y left at zero.
template <class Get, class Set>
Tween TransformTweenImpl(GameObject& target, double duration, Vec2 given, Get get, Set set,
                         bool shortest = false) {
  WeakRef<GameObject> w(&target);
  auto d = NewTweener(
      target, duration,
      [w, get]() -> Vec2 {
        GameObject* g = w.get();
        return g ? get(g->transform()) : Vec2{};
      },
      [w, set](Vec2 v) {
        if (GameObject* g = w.get()) set(g->transform(), v);
      },
      given);
  d->shortest_turn = shortest;
  return TweenFactory::Make(target.world().tweens(), std::move(d));
}

}  // namespace

Tween Tween::Move(GameObject& target, Vec2 p, Duration length) {
  return TransformTweenImpl(
      target, length.seconds(), p, [](Transform& t) { return t.position(); },
      [](Transform& t, Vec2 v) { t.SetPosition(v); });
}

Tween Tween::LocalMove(GameObject& target, Vec2 p, Duration length) {
  return TransformTweenImpl(
      target, length.seconds(), p, [](Transform& t) { return t.localPosition(); },
      [](Transform& t, Vec2 v) { t.SetLocalPosition(v); });
}

Tween Tween::LocalMoveX(GameObject& target, float x, Duration length) {
  return TransformTweenImpl(
      target, length.seconds(), {x, 0},
      [](Transform& t) {
        return Vec2{t.localPosition().x, 0};
      },
      [](Transform& t, Vec2 v) {
        // Reads y afresh at each step instead of keeping the starting one, so another tween can
        // move y at the same time.
        t.SetLocalPosition({v.x, t.localPosition().y});
      });
}

Tween Tween::LocalMoveY(GameObject& target, float y, Duration length) {
  // The y coordinate is carried in the vector's x, and the setter puts it back into y.
  return TransformTweenImpl(
      target, length.seconds(), {y, 0},
      [](Transform& t) {
        return Vec2{t.localPosition().y, 0};
      },
      [](Transform& t, Vec2 v) {
        t.SetLocalPosition({t.localPosition().x, v.x});
      });
}

Tween Tween::AnchoredMove(GameObject& target, Vec2 p, Duration length) {
  return TransformTweenImpl(
      target, length.seconds(), p, [](Transform& t) { return t.anchoredPosition(); },
      [](Transform& t, Vec2 v) { t.SetAnchoredPosition(v); });
}

Tween Tween::SizeDelta(GameObject& target, Vec2 s, Duration length) {
  return TransformTweenImpl(
      target, length.seconds(), s, [](Transform& t) { return t.sizeDelta(); },
      [](Transform& t, Vec2 v) { t.SetSizeDelta(v); });
}

Tween Tween::Scale(GameObject& target, Vec2 s, Duration length) {
  return TransformTweenImpl(
      target, length.seconds(), s, [](Transform& t) { return t.localScale(); },
      [](Transform& t, Vec2 v) { t.SetLocalScale(v); });
}

Tween Tween::Scale(GameObject& target, float s, Duration length) { return Scale(target, Vec2{s, s}, length.seconds()); }

Tween Tween::Rotate(GameObject& target, float degrees, Duration length, RotateMode mode) {
  return TransformTweenImpl(
      target, length.seconds(), {degrees, 0},
      [](Transform& t) {
        return Vec2{t.localRotation(), 0};
      },
      [](Transform& t, Vec2 v) { t.SetLocalRotation(v.x); }, mode == RotateMode::Fast);
}

Tween Tween::RotateY(GameObject& target, float degrees, Duration length, RotateMode mode) {
  return TransformTweenImpl(
      target, length.seconds(), {degrees, 0},
      [](Transform& t) {
        return Vec2{t.localRotationY(), 0};
      },
      [](Transform& t, Vec2 v) { t.SetLocalRotationY(v.x); }, mode == RotateMode::Fast);
}

Tween Tween::Fade(IAlpha& target, float alpha, Duration length) {
  // IAlpha itself offers no lifetime tracking and no world, so both come from the Component side
  // of the object. Without one, the caller gets an empty handle on which the settings are no-ops.
  auto* comp = dynamic_cast<Component*>(&target);
  if (!comp) {
    ReportMisuse("Tween::Fade needs a target that is a Component");
    return {};
  }
  // The raw interface pointer may be used only while this reference resolves. It tracks the
  // component, whereas the link made by NewTweener tracks its GameObject; if only the component
  // goes, the tween runs on without writing.
  WeakRef<Component> w(comp);
  IAlpha* a = &target;
  auto d = NewTweener(
      comp->gameObject(), length.seconds(),
      [w, a]() {
        return Vec2{w.get() ? a->alpha() : 0.0f, 0};
      },
      [w, a](Vec2 v) {
        if (w.get()) a->SetAlpha(v.x);
      },
      {alpha, 0});
  return TweenFactory::Make(comp->world().tweens(), std::move(d));
}

Tween Tween::Value(World& world, float from, float to, Duration length, std::function<void(float)> set) {
  auto d = std::make_shared<TweenData>();
  d->duration = std::max(0.0, length.seconds());
  // There is no property to read, so Render must keep the given start. With SetRelative, `to` is
  // added to `from`.
  d->fixed_from = true;
  d->from = {from, 0};
  d->given = {to, 0};
  d->set = [set = std::move(set)](Vec2 v) {
    if (set) set(v.x);
  };
  return TweenFactory::Make(world.tweens(), std::move(d));
}

Tween Tween::Value(GameObject& link, float from, float to, Duration length, std::function<void(float)> set) {
  Tween t = Value(link.world(), from, to, length.seconds(), std::move(set));
  t.SetLink(link);
  return t;
}

// Starts with an end of zero, so a sequence still empty at its first step completes in it.
Tween Tween::Sequence(World& world) {
  auto d = std::make_shared<TweenData>();
  d->sequence = true;
  return TweenFactory::Make(world.tweens(), std::move(d));
}

// ---- settings ----

Tween& Tween::SetEase(Ease ease) {
  if (d_) {
    d_->ease = ease;
    // Render prefers a custom curve, so it has to be cleared for the enum to take effect. Setting
    // an empty curve, conversely, falls back to the enum.
    d_->curve = nullptr;
  }
  return *this;
}

Tween& Tween::SetEase(std::function<float(float)> curve) {
  if (d_) d_->curve = std::move(curve);
  return *this;
}

Tween& Tween::SetDelay(Duration delay) {
  if (d_) d_->delay = std::max(0.0, delay.seconds());
  return *this;
}

Tween& Tween::SetRelative(bool relative) {
  if (d_) d_->relative = relative;
  return *this;
}

Tween& Tween::SetUpdate(bool unscaled) {
  if (d_) d_->unscaled = unscaled;
  return *this;
}

Tween& Tween::SetLoops(int loops, LoopType type) {
  if (!d_) return *this;
  if (d_->sequence) {
    ReportMisuse("SetLoops is for tweeners, not sequences");
    return *this;
  }
  // Zero is taken as one pass; negative values are kept as the mark for endless looping.
  d_->loops = loops == 0 ? 1 : loops;
  d_->loop_type = type;
  return *this;
}

Tween& Tween::SetLink(GameObject& object) {
  if (d_) {
    d_->has_link = true;
    d_->link = WeakRef<GameObject>(&object);
  }
  return *this;
}

Tween& Tween::OnStart(std::function<void()> fn) {
  if (d_) d_->on_start = std::move(fn);
  return *this;
}

Tween& Tween::OnUpdate(std::function<void()> fn) {
  if (d_) d_->on_update = std::move(fn);
  return *this;
}

Tween& Tween::OnComplete(std::function<void()> fn) {
  if (d_) d_->on_complete = std::move(fn);
  return *this;
}

// ---- sequences ----

namespace {
// Shared gate for Append, Join and Insert. A tween can have one parent only, since two would both
// overwrite its position.
bool Adoptable(const std::shared_ptr<TweenData>& seq, const std::shared_ptr<TweenData>& t) {
  if (!seq || !seq->sequence) {
    ReportMisuse("Append/Join/Insert need a sequence");
    return false;
  }
  if (!t || t == seq || t->nested || !t->active()) {
    ReportMisuse("a sequence can only take a live tween that is not already in a sequence");
    return false;
  }
  if (t->loops < 0) {
    ReportMisuse("a tween looping for ever cannot go into a sequence; it plays once there");
    // Left negative, the child would wrap at its end: at exactly one duration Render computes loop
    // 1 with t = 0, and a Restart tween would jump back to its start.
    t->loops = 1;
  }
  return true;
}
}  // namespace

// From empty, appending 0.2 s and then 0.3 s places them at 0 and 0.2 and moves the end to 0.5;
// joining 0.4 s then starts at 0.2 and moves the end to 0.6. The child's length is read here, so
// its delay, loops and own steps must be set before it is added.
Tween& Tween::Append(Tween t) {
  if (!Adoptable(d_, t.d_)) return *this;
  // Makes the manager skip the tween and drop it from its list; from then on the sequence's item
  // keeps it alive.
  t.d_->nested = true;
  double at = d_->end;
  d_->items.push_back({at, t.d_, nullptr, false});
  d_->last_start = at;
  d_->end = at + t.d_->FullDuration();
  d_->sorted = false;
  return *this;
}

Tween& Tween::Join(Tween t) {
  if (!Adoptable(d_, t.d_)) return *this;
  t.d_->nested = true;
  // The start is left unchanged for the next call, so several joins in a row begin together.
  double at = d_->last_start;
  d_->items.push_back({at, t.d_, nullptr, false});
  d_->end = std::max(d_->end, at + t.d_->FullDuration());
  d_->sorted = false;
  return *this;
}

Tween& Tween::Insert(Duration when, Tween t) {
  if (!Adoptable(d_, t.d_)) return *this;
  t.d_->nested = true;
  // Leaves last_start alone, so a following Join still lines up with the last appended step. The
  // end only ever grows.
  double at = std::max(0.0, when.seconds());
  d_->items.push_back({at, t.d_, nullptr, false});
  d_->end = std::max(d_->end, at + t.d_->FullDuration());
  d_->sorted = false;
  return *this;
}

Tween& Tween::AppendInterval(Duration interval) {
  if (!d_ || !d_->sequence) {
    ReportMisuse("AppendInterval needs a sequence");
    return *this;
  }
  // The wait counts as a step of its own: a Join after it starts when the wait starts, not when it
  // ends.
  d_->last_start = d_->end;
  d_->end += std::max(0.0, interval.seconds());
  return *this;
}

Tween& Tween::AppendCallback(std::function<void()> fn) {
  if (!d_ || !d_->sequence) {
    ReportMisuse("AppendCallback needs a sequence");
    return *this;
  }
  // Takes no time and does not move last_start, so a Join after it lines up with the step before
  // the callback.
  d_->items.push_back({d_->end, nullptr, std::move(fn), false});
  d_->sorted = false;
  return *this;
}

Tween& Tween::InsertCallback(Duration when, std::function<void()> fn) {
  if (!d_ || !d_->sequence) {
    ReportMisuse("InsertCallback needs a sequence");
    return *this;
  }
  double at = std::max(0.0, when.seconds());
  d_->items.push_back({at, nullptr, std::move(fn), false});
  // Stretches the sequence if needed, so it cannot complete before a late callback is due.
  d_->end = std::max(d_->end, at);
  d_->sorted = false;
  return *this;
}

// ---- control ----

void Tween::Kill(bool complete) {
  if (!d_ || !d_->active()) return;
  if (complete) Complete();
  d_->killed = true;
}

// Renders directly, so it works on a paused tween or one whose object is inactive. A tween not yet
// started takes its start values and runs on_start first; a sequence runs its remaining steps in
// time order.
void Tween::Complete() {
  if (!d_ || !d_->active()) return;
  if (!d_->sequence && d_->loops < 0) {
    // End with the loop in progress.
    double local = std::max(0.0, d_->position - d_->delay);
    // At 0.5 s of an endless 0.2 s tween, two loops are done, so loops becomes 3 and the position
    // below becomes 0.6, the end of the third.
    int done_loops = d_->duration > 0 ? static_cast<int>(std::floor(local / d_->duration)) : 0;
    d_->loops = done_loops + 1;
  }
  d_->position = d_->FullDuration();
  detail::Render(*d_);
}

// Keeps the position, so Play resumes from the same point. Only the manager's stepping honours the
// flag.
void Tween::Pause() {
  if (d_) d_->paused = true;
}

void Tween::Play() {
  if (d_) d_->paused = false;
}

bool Tween::IsActive() const { return d_ && d_->active(); }
bool Tween::IsPlaying() const { return IsActive() && !d_->paused; }
bool Tween::IsComplete() const { return d_ && d_->completed; }
// May exceed FullDuration, because the last frame's time is added whole.
double Tween::Elapsed() const { return d_ ? d_->position : 0; }
double Tween::FullDuration() const { return d_ ? d_->FullDuration() : 0; }

}  // namespace engine
