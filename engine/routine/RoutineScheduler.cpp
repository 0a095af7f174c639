/*
 * Drives each started routine through one RoutineTask: Resume runs it until its next wait is
 * recorded, Update asks Due whether that wait is over, and Finish destroys the coroutine. Stopping
 * a routine that is running only sets a flag, and Resume completes the job once control is back.
 * Routine code may call Start, Stop or StopAll from inside these loops, so they walk tasks by
 * index and hold a shared_ptr copy.
 */
#include "engine/routine/RoutineScheduler.hpp"

#include <algorithm>

namespace engine {

namespace {
// Frame times are sums of float steps; a wait of 0.3 s must not miss its frame by a rounding.
constexpr double kEpsilon = 1e-6;
}  // namespace

using detail::RoutineTask;
using detail::RoutineWait;

RoutineHandle RoutineScheduler::Start(Routine routine, const void* owner) {
  if (!routine.valid()) return {};
  auto t = std::make_shared<RoutineTask>();
  t->scheduler = this;
  t->owner = owner;
  t->root = std::move(routine);
  // The promise keeps a raw pointer, valid because the task owns the coroutine and so outlives it.
  t->root.h_.promise().task = t.get();
  t->leaf = t->root.h_;
  t->wait.kind = RoutineWait::Kind::Frame;
  t->wait.frame = time_.frameCount;
  tasks_.push_back(t);
  Resume(*t);
  return RoutineHandle(t);
}

void RoutineScheduler::Resume(RoutineTask& t) {
  t.running = true;
  t.leaf.resume();
  t.running = false;
  // The frame can be destroyed only now that it is suspended; destroying a running coroutine is
  // undefined behaviour.
  if (t.stopped || t.root.h_.done()) Finish(t);
}

void RoutineScheduler::Finish(RoutineTask& t) {
  if (t.finished) return;
  t.finished = true;
  t.stopped = true;
  t.leaf = {};
  t.wait.predicate = nullptr;
  // Destroying the frame runs the destructors of its locals, which may start
  // or stop other routines; this task is already marked finished.
  Routine doomed = std::move(t.root);
}

void RoutineScheduler::Stop(const RoutineHandle& handle) {
  auto t = handle.task_.lock();
  if (!t || t->finished || t->scheduler != this) return;
  t->stopped = true;
  if (!t->running) Finish(*t);
}

std::size_t RoutineScheduler::StopAll(const void* owner) {
  // Null marks routines without an owner, which are not a group to stop together.
  if (!owner) return 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < tasks_.size(); ++i) {
    std::shared_ptr<RoutineTask> t = tasks_[i];
    if (t->owner != owner || t->finished || t->stopped) continue;
    ++n;
    t->stopped = true;
    if (!t->running) Finish(*t);
  }
  return n;
}

bool RoutineScheduler::Due(const RoutineTask& t) const {
  const RoutineWait& w = t.wait;
  if (w.kind == RoutineWait::Kind::Other) {
    auto other = w.other.lock();
    return !other || other->finished || other->stopped;
  }
  if (time_.frameCount <= w.frame) return false;
  switch (w.kind) {
    case RoutineWait::Kind::Frame: return true;
    // With until at 12.8, a clock that summed to 12.7999995 already counts as due.
    case RoutineWait::Kind::GameTime: return time_.time + kEpsilon >= w.until;
    case RoutineWait::Kind::RealTime: return time_.unscaledTime + kEpsilon >= w.until;
    case RoutineWait::Kind::Until: return !w.predicate || w.predicate();
    case RoutineWait::Kind::While: return !w.predicate || !w.predicate();
    case RoutineWait::Kind::Other: break;
  }
  return true;
}

void RoutineScheduler::Update() {
  // Routines started during this pass are appended past n and wait for the next one; the extra
  // size check covers a Clear from inside a routine.
  const std::size_t n = tasks_.size();
  for (std::size_t i = 0; i < n && i < tasks_.size(); ++i) {
    std::shared_ptr<RoutineTask> t = tasks_[i];
    if (t->finished || t->stopped || t->running) continue;
    if (Due(*t)) Resume(*t);
  }
  std::erase_if(tasks_, [](const std::shared_ptr<RoutineTask>& t) { return t->finished; });
}

void RoutineScheduler::Clear() {
  // The size is read again each turn, as a destructor run by Finish may start further routines.
  for (std::size_t i = 0; i < tasks_.size(); ++i) {
    std::shared_ptr<RoutineTask> t = tasks_[i];
    t->stopped = true;
    if (!t->running) Finish(*t);
  }
  tasks_.clear();
}

std::size_t RoutineScheduler::running_count() const {
  return static_cast<std::size_t>(std::count_if(tasks_.begin(), tasks_.end(), [](const auto& t) {
    return !t->finished && !t->stopped;
  }));
}

std::optional<double> RoutineScheduler::NextWake() const {
  const Wakes w = NextWakes();
  if (w.real && w.game) return std::min(*w.real, *w.game);
  return w.real ? w.real : w.game;
}

RoutineScheduler::Wakes RoutineScheduler::NextWakes() const {
  Wakes wakes;
  auto sooner_in = [](std::optional<double>& wake, double w) { wake = wake ? std::min(*wake, w) : w; };
  auto sooner = [&](double w) { sooner_in(wakes.real, w); };
  for (const auto& t : tasks_) {
    if (t->finished || t->stopped) continue;
    const RoutineWait& w = t->wait;
    switch (w.kind) {
      case RoutineWait::Kind::GameTime:
        // A wait 2 s away at timeScale 0.5 and speed 1 gives 4 wall seconds; while game time
        // stands still it gives no wake at all.
        if (time_.timeScale > 0 && time_.speed > 0)
          sooner_in(wakes.game, std::max(0.0, (w.until - time_.time) / (time_.timeScale * time_.speed)));
        break;
      case RoutineWait::Kind::RealTime:
        if (time_.speed > 0) sooner(std::max(0.0, (w.until - time_.unscaledTime) / time_.speed));
        break;
      case RoutineWait::Kind::Other: {
        // Resumes in the frame after the other one ends.
        auto other = w.other.lock();
        // Nothing is added while the other one is still live.
        if (!other || other->finished || other->stopped) sooner(0);
        break;
      }
      default:
        sooner(0);
        break;
    }
  }
  return wakes;
}

}  // namespace engine
