// How long the window loop may sleep: until the next real-time wait, but
// never past one capped frame of game time while a game-time wait is due.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "engine/app/App.hpp"
#include "engine/core/Engine.hpp"
#include "engine/time/Time.hpp"

namespace engine {
namespace {

class Waiter : public Component {
 public:
  void Begin(std::function<Routine()> make) { StartRoutine(make()); }
};

TEST(AppWake, SleepsToTheNextRealWaitAndCapsGameTimeWaits) {
  struct Case {
    const char* what;
    std::function<Routine()> routine;  // null: nothing waits
    std::optional<double> wake;
  };
  const Case cases[] = {
      {"nothing waits: only input wakes it", nullptr, std::nullopt},
      {"a real-time wait of 30 s", [] { return [](double s) -> Routine { co_await WaitForSecondsRealtime(s); }(30); },
       30.0},
      {"a game-time wait of 30 s: frames every capped step",
       [] { return [](double s) -> Routine { co_await WaitForSeconds(s); }(30); }, kMaximumDeltaSeconds},
      {"a game-time wait shorter than the cap", [] { return [](double s) -> Routine { co_await WaitForSeconds(s); }(0.1); },
       0.1},
      {"a routine waiting for the next frame", [] { return []() -> Routine { co_await NextFrame(); }(); }, 0.0},
  };
  for (const Case& c : cases) {
    std::string error;
    auto app = App::Create(AppConfig{}, &error);
    ASSERT_TRUE(app) << error;
    auto& waiter = app->world().CreateObject("Waiter")->AddComponent<Waiter>();
    app->StepFrames(1);  // started
    if (c.routine) waiter.Begin(c.routine);
    const std::optional<double> wake = app->NextWake();
    ASSERT_EQ(wake.has_value(), c.wake.has_value()) << c.what;
    if (wake) {
      EXPECT_NEAR(*wake, *c.wake, 1e-6) << c.what;
    }
  }
}

}  // namespace
}  // namespace engine
