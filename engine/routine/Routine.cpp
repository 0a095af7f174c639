/*
 * Connects co_await to the scheduler: each timed or conditional awaiter fills a RoutineWait, and
 * Suspend stores it on the task with the handle to resume, after which control returns to whoever
 * resumed the chain. Awaited child routines share the parent's task and switch to and from it
 * directly, without a scheduler pass.
 */
#include "engine/routine/Routine.hpp"

#include "engine/core/World.hpp"
#include "engine/routine/RoutineScheduler.hpp"

namespace engine {

// Runs when a routine's body has ended. The returned handle is resumed next: the awaiting parent,
// or for a root or a stopped chain a no-op that hands control back to RoutineScheduler::Resume.
std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle h) noexcept {
  promise_type& p = h.promise();
  // A stopped chain must not carry on in its parent.
  if (p.continuation && !(p.task && p.task->stopped)) return p.continuation;
  return std::noop_coroutine();
}

void Routine::promise_type::unhandled_exception() noexcept {
  ReportMisuse("a routine threw an exception; it is stopped");
  // The swallowed exception leads on to the final suspend, where this flag keeps the parent from
  // resuming.
  if (task) task->stopped = true;
}

std::coroutine_handle<> Routine::ChildAwaiter::await_suspend(Handle parent) noexcept {
  child.promise().task = parent.promise().task;
  child.promise().continuation = parent;
  return child;
}

bool RoutineHandle::running() const {
  auto t = task_.lock();
  return t && !t->finished && !t->stopped;
}

namespace detail {

void Suspend(Routine::Handle h, RoutineWait w) {
  RoutineTask* t = h.promise().task;
  if (!t) {
    ReportMisuse("a routine waited without being started by a scheduler; it never resumes");
    return;
  }
  const Time& time = t->scheduler->time();
  w.frame = time.frameCount;
  // Turns a length into a deadline: 0.3 s asked for at time 12.5 becomes 12.8.
  if (w.kind == RoutineWait::Kind::GameTime) w.until += time.time;
  if (w.kind == RoutineWait::Kind::RealTime) w.until += time.unscaledTime;
  t->leaf = h;
  t->wait = std::move(w);
}

}  // namespace detail

using detail::RoutineWait;

void WaitForSeconds::await_suspend(Routine::Handle h) const {
  RoutineWait w;
  w.kind = RoutineWait::Kind::GameTime;
  w.until = seconds;
  detail::Suspend(h, std::move(w));
}

void WaitForSecondsRealtime::await_suspend(Routine::Handle h) const {
  RoutineWait w;
  w.kind = RoutineWait::Kind::RealTime;
  w.until = seconds;
  detail::Suspend(h, std::move(w));
}

void NextFrame::await_suspend(Routine::Handle h) const {
  RoutineWait w;
  w.kind = RoutineWait::Kind::Frame;
  detail::Suspend(h, std::move(w));
}

void WaitUntil::await_suspend(Routine::Handle h) {
  RoutineWait w;
  w.kind = RoutineWait::Kind::Until;
  w.predicate = predicate;
  detail::Suspend(h, std::move(w));
}

void WaitWhile::await_suspend(Routine::Handle h) {
  RoutineWait w;
  w.kind = RoutineWait::Kind::While;
  w.predicate = predicate;
  detail::Suspend(h, std::move(w));
}

void WaitForRoutine::await_suspend(Routine::Handle h) const {
  RoutineWait w;
  w.kind = RoutineWait::Kind::Other;
  w.other = other.task_;
  detail::Suspend(h, std::move(w));
}

}  // namespace engine
