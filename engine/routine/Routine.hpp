#pragma once
// Timed sequences as C++20 coroutines.
//
//   engine::Routine Blink() {
//     co_await engine::WaitForSeconds(0.3);        // game time
//     co_await engine::WaitForSecondsRealtime(1);   // real time
//     co_await engine::NextFrame();
//     co_await engine::WaitUntil([&] { return ready_; });
//     co_await Other();                             // runs Other to its end
//   }
//   StartRoutine(Blink());                          // in a Component
//
// A started routine runs at once up to its first wait. Waiting routines are
// resumed once per frame, after Update, and never in the frame they
// suspended (WaitUntil/WaitWhile whose condition already holds do not
// suspend at all). A routine owned by a component ends when the component
// is disabled, its object deactivated or destroyed; its frame (and the
// frames of the routines it awaits) are destroyed then, running the
// destructors of its locals.

#include <chrono>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "engine/time/Duration.hpp"

namespace engine {

class RoutineScheduler;

namespace detail {
struct RoutineTask;
}  // namespace detail

class [[nodiscard]] Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(Handle h) noexcept;
    void await_resume() const noexcept {}
  };

  struct promise_type {
    detail::RoutineTask* task = nullptr;  // the top-level routine driving this chain
    std::coroutine_handle<> continuation;  // the routine awaiting this one

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() const noexcept { return {}; }
    FinalAwaiter final_suspend() const noexcept { return {}; }
    void return_void() const noexcept {}
    void unhandled_exception() noexcept;
  };

  Routine() = default;
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      Reset();
      h_ = std::exchange(o.h_, nullptr);
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { Reset(); }

  bool valid() const { return static_cast<bool>(h_); }

  // co_await on a routine runs it as part of the awaiting one.
  struct ChildAwaiter {
    Handle child;
    bool await_ready() const noexcept { return !child || child.done(); }
    std::coroutine_handle<> await_suspend(Handle parent) noexcept;
    void await_resume() const noexcept {}
  };
  ChildAwaiter operator co_await() && noexcept { return ChildAwaiter{h_}; }
  ChildAwaiter operator co_await() & noexcept { return ChildAwaiter{h_}; }

 private:
  friend class RoutineScheduler;
  explicit Routine(Handle h) : h_(h) {}
  void Reset() {
    if (h_) std::exchange(h_, nullptr).destroy();
  }
  Handle h_;
};

// A started routine, seen from outside. Copies refer to the same routine.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  // Still waiting or running (not finished, not stopped).
  bool running() const;
  explicit operator bool() const { return running(); }

 private:
  friend class RoutineScheduler;
  friend struct WaitForRoutine;
  explicit RoutineHandle(std::weak_ptr<detail::RoutineTask> t) : task_(std::move(t)) {}
  std::weak_ptr<detail::RoutineTask> task_;
};

namespace detail {

struct RoutineWait {
  enum class Kind { Frame, GameTime, RealTime, Until, While, Other };
  Kind kind = Kind::Frame;
  uint64_t frame = 0;  // frame of suspension: never resumed in that frame
  double until = 0;
  std::function<bool()> predicate;
  std::weak_ptr<RoutineTask> other;
};

struct RoutineTask {
  RoutineScheduler* scheduler = nullptr;
  const void* owner = nullptr;
  Routine root;
  std::coroutine_handle<> leaf;  // the innermost routine, suspended on `wait`
  RoutineWait wait;
  bool running = false;
  bool stopped = false;
  bool finished = false;
};

// Registers the wait of the innermost routine; used by the awaiters below.
void Suspend(Routine::Handle h, RoutineWait w);

}  // namespace detail

struct WaitForSeconds {
  double seconds;
  explicit WaitForSeconds(Duration d) : seconds(d.seconds()) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

// Unscaled time: unaffected by timeScale.
struct WaitForSecondsRealtime {
  double seconds;
  explicit WaitForSecondsRealtime(Duration d) : seconds(d.seconds()) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

// Resumes once the predicate holds (checked each frame after Update).
struct WaitUntil {
  std::function<bool()> predicate;
  explicit WaitUntil(std::function<bool()> p) : predicate(std::move(p)) {}
  bool await_ready() const { return predicate(); }
  void await_suspend(Routine::Handle h);
  void await_resume() const noexcept {}
};

// Resumes once the predicate no longer holds.
struct WaitWhile {
  std::function<bool()> predicate;
  explicit WaitWhile(std::function<bool()> p) : predicate(std::move(p)) {}
  bool await_ready() const { return !predicate(); }
  void await_suspend(Routine::Handle h);
  void await_resume() const noexcept {}
};

// Resumes once another started routine has finished or been stopped.
struct WaitForRoutine {
  RoutineHandle other;
  explicit WaitForRoutine(RoutineHandle h) : other(std::move(h)) {}
  bool await_ready() const { return !other.running(); }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

}  // namespace engine
