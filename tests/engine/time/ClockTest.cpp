#include <gtest/gtest.h>

#include "engine/core/Engine.hpp"

namespace engine {
namespace {

// A clock the test moves by any amount, to see how the world turns real steps into frame times.
class ManualClock final : public Clock {
 public:
  double now = 0;
  double Now() const override { return now; }
};

TEST(WorldClockTest, StepSecondsCoversTheTimeInWholeFrames) {
  struct Case {
    double seconds;
    int frames;
  };
  const Case cases[] = {{0, 0}, {-1, 0}, {0.001, 1}, {1.0 / 60, 1}, {0.3, 18}, {0.31, 19}, {1, 60}};
  for (const Case& c : cases) {
    auto w = World::CreateHeadless();
    EXPECT_EQ(w->StepSeconds(c.seconds), c.frames) << c.seconds;
    EXPECT_EQ(w->time().frameCount, static_cast<uint64_t>(c.frames)) << c.seconds;
    EXPECT_NEAR(w->time().unscaledTime, c.frames / 60.0, 1e-9) << c.seconds;
  }
}

TEST(WorldClockTest, GameTimeIsScaledAndALongStallIsCapped) {
  auto owned = std::make_unique<ManualClock>();
  ManualClock& clock = *owned;
  World w(std::move(owned));
  EXPECT_EQ(w.virtualClock(), nullptr);
  EXPECT_EQ(w.StepFrames(3), 0);  // only a virtual clock can be stepped

  clock.now = 0.1;
  w.Tick();
  EXPECT_NEAR(w.time().deltaTime, 0.1, 1e-12);
  w.SetTimeScale(2);
  clock.now = 0.2;
  w.Tick();
  EXPECT_NEAR(w.time().deltaTime, 0.2, 1e-12);
  EXPECT_NEAR(w.time().unscaledDeltaTime, 0.1, 1e-12);
  w.SetTimeScale(1);
  clock.now = 10.2;  // the app was away for ten seconds
  w.Tick();
  EXPECT_NEAR(w.time().deltaTime, kMaximumDeltaSeconds, 1e-12);
  EXPECT_NEAR(w.time().unscaledDeltaTime, 10.0, 1e-12);
  EXPECT_NEAR(w.time().unscaledTime, 10.2, 1e-12);
  w.SetTimeScale(-3);
  EXPECT_EQ(w.time().timeScale, 0);
}

// The speed factor runs every clock faster: game-time waits, real-time waits
// and unscaled tweens alike; timeScale still scales game time on top.
TEST(WorldClockTest, TheSpeedFactorCoversGameAndRealTimeWaits) {
  struct Case {
    double speed, timeScale;
    bool gameDone, realDone;  // after 0.5 s of the wall, waits of 1 s
  };
  const Case cases[] = {{1, 1, false, false}, {2, 1, true, true}, {2, 0, false, true}, {0, 1, false, false}};
  for (const Case& c : cases) {
    auto w = World::CreateHeadless();
    w->SetSpeed(c.speed);
    w->SetTimeScale(c.timeScale);
    bool game = false, real = false, tween = false;
    struct Host : Component {};
    auto& host = w->CreateObject("Host")->AddComponent<Host>();
    host.StartRoutine([](bool& done) -> Routine {
      co_await WaitForSeconds(1.0);
      done = true;
    }(game));
    host.StartRoutine([](bool& done) -> Routine {
      co_await WaitForSecondsRealtime(1.0);
      done = true;
    }(real));
    Tween::LocalMove(host.gameObject(), {10, 0}, 1.0).SetUpdate(true).OnComplete([&] { tween = true; });
    w->StepSeconds(0.55);
    EXPECT_EQ(game, c.gameDone) << c.speed << " x " << c.timeScale;
    EXPECT_EQ(real, c.realDone) << c.speed << " x " << c.timeScale;
    EXPECT_EQ(tween, c.realDone) << c.speed << " x " << c.timeScale;
  }
}

TEST(WorldClockTest, FixedStepsSeeTheFixedDeltaTime) {
  struct Probe : Component {
    double fixed_dt = -1, frame_dt = -1;
    bool in_fixed = false;
    void FixedUpdate() override {
      fixed_dt = time().deltaTime;
      in_fixed = time().inFixedStep;
    }
    void Update() override { frame_dt = time().deltaTime; }
  };
  auto w = World::CreateHeadless();
  auto& p = w->CreateObject("P")->AddComponent<Probe>();
  w->StepFrames(3);
  EXPECT_DOUBLE_EQ(p.fixed_dt, kFixedStepSeconds);
  EXPECT_TRUE(p.in_fixed);
  EXPECT_NEAR(p.frame_dt, kVirtualFrameSeconds, 1e-12);
}

TEST(RealClockTest, NeverRunsBackwards) {
  RealClock c;
  double a = c.Now();
  double b = c.Now();
  EXPECT_GE(a, 0);
  EXPECT_GE(b, a);
}

}  // namespace
}  // namespace engine
