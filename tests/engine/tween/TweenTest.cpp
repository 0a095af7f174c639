/*
 * Checks easing curves on their own, then runs tweens on a headless world whose virtual clock
 * advances 1/60 s per stepped frame. A tween is made against an object, a component or the world,
 * the world is stepped, and the driven value, the callbacks and the tween handle are read back.
 * Time moves only through the stepping calls, so a duration turns into an exact frame count: 0.1 s
 * is 6 frames and 0.5 s is 30. Where a test steps one frame more than that, the extra frame is
 * slack for the end to be reached.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/Engine.hpp"

namespace engine {
namespace {

// A widget with an opacity, as images and canvas groups have.
struct Faded : Component, IAlpha {
  float a = 1;
  float alpha() const override { return a; }
  void SetAlpha(float v) override { a = v; }
};

// Members are initialised in declaration order, and each needs the one before: card is made in
// world, and t is bound to card's transform. Reordering them would read an uninitialised pointer.
// A test that destroys the card must not go through card, t or X() afterwards.
class TweenTest : public ::testing::Test {
 protected:
  std::unique_ptr<World> world = World::CreateHeadless();
  GameObject* card = [this] {
    GameObject* g = world->CreateObject("Card");
    g->transform().SetLocalPosition({0, 0});
    return g;
  }();
  Transform& t = card->transform();
  float X() const { return card->transform().localPosition().x; }
};

TEST(EaseTest, CurvesStartAndEndExactlyAndKeepTheirShape) {
  // Walks the enum by number, so it covers every curve only while the enumerators are contiguous
  // and Linear and InOutBounce stay the first and last.
  for (int e = static_cast<int>(Ease::Linear); e <= static_cast<int>(Ease::InOutBounce); ++e) {
    EXPECT_EQ(Evaluate(static_cast<Ease>(e), 0.0f), 0.0f) << e;
    EXPECT_EQ(Evaluate(static_cast<Ease>(e), 1.0f), 1.0f) << e;
    EXPECT_EQ(Evaluate(static_cast<Ease>(e), 2.0f), 1.0f) << e;  // clamped
  }
  struct Case {
    Ease ease;
    float t, want;
  };
  // Worked values: InOutQuad is 2t² in its first half, so 0.25 gives 0.125, and it mirrors that to
  // 0.875 at 0.75. OutSine at 1/3 is sin(30°) = 0.5. OutBounce at 1/2.75 is the first touch of the
  // target, hence 1.
  const Case cases[] = {
      {Ease::Linear, 0.3f, 0.3f},       {Ease::InQuad, 0.5f, 0.25f},     {Ease::OutQuad, 0.5f, 0.75f},
      {Ease::InOutQuad, 0.25f, 0.125f}, {Ease::InOutQuad, 0.75f, 0.875f}, {Ease::InCubic, 0.5f, 0.125f},
      {Ease::OutCubic, 0.5f, 0.875f},   {Ease::InOutSine, 0.5f, 0.5f},    {Ease::OutSine, 1.0f / 3, 0.5f},
      {Ease::OutBounce, 1 / 2.75f, 1.0f},
  };
  for (const Case& c : cases) EXPECT_NEAR(Evaluate(c.ease, c.t), c.want, 1e-5) << static_cast<int>(c.ease);
  EXPECT_GT(Evaluate(Ease::OutBack, 0.7f), 1.0f);  // overshoots
  EXPECT_LT(Evaluate(Ease::InBack, 0.2f), 0.0f);   // pulls back first
  EXPECT_EQ(kDefaultEase, Ease::OutQuad);
}

// Durations come as the timings headers write them (chrono) or in seconds,
// and mean the same for tweens, delays, intervals and routine waits.
TEST_F(TweenTest, ChronoDurationsAndSecondsAreTheSameLength) {
  using namespace std::chrono_literals;
  struct Case {
    const char* what;
    Duration length;
  };
  const Case cases[] = {
      {"500ms", 500ms}, {"0.5 s", 0.5}, {"half a second as a double duration", std::chrono::duration<double>(0.5)}};
  for (const Case& c : cases) {
    // The previous case left the card at 600, where a move to 600 would show nothing.
    t.SetLocalPosition({0, 0});
    bool done = false, waited = false;
    // Both paths last 0.6 s: the tween as 0.1 s of delay plus 0.5 s of movement, the routine as
    // one wait of the length plus 0.1. The checks at 0.55 s and 0.65 s sit on either side of that
    // moment.
    Tween::LocalMove(*card, {600, 0}, c.length).SetDelay(100ms).OnComplete([&] { done = true; });
    auto* waiter = world->CreateObject("Waiter");
    auto& host = waiter->AddComponent<Faded>();
    // The flag comes in as a parameter, not a capture. A coroutine keeps its parameters in its own
    // frame, while captures live in the lambda object, which is a temporary gone before the wait
    // ends.
    host.StartRoutine([](Duration d, bool& flag) -> Routine {
      co_await WaitForSeconds(d);
      flag = true;
    }(c.length.seconds() + 0.1, waited));
    world->StepSeconds(0.55);
    EXPECT_FALSE(done) << c.what;
    EXPECT_FALSE(waited) << c.what;
    world->StepSeconds(0.1);
    EXPECT_TRUE(done) << c.what;
    EXPECT_TRUE(waited) << c.what;
    EXPECT_FLOAT_EQ(X(), 600) << c.what;
    Destroy(waiter);
  }
  EXPECT_DOUBLE_EQ(Duration(250ms).seconds(), 0.25);
  EXPECT_DOUBLE_EQ((Duration(1.5) / 3).seconds(), 0.5);
}

TEST_F(TweenTest, MoveReachesItsTargetAfterItsDurationWithTheDefaultEase) {
  bool done = false;
  Tween tw = Tween::LocalMove(*card, {600, 0}, 0.5).OnComplete([&] { done = true; });
  // One frame of 30 is 1/30 of the way in time; out-quad makes that 1 - (29/30)² = 0.0656, about
  // 39 units of 600.
  world->StepFrames(1);  // the creation frame's own step
  EXPECT_NEAR(X(), 600 * Evaluate(Ease::OutQuad, 1 / 30.0f), 1e-2);
  world->StepFrames(14);  // 0.25 s
  EXPECT_NEAR(X(), 450, 1e-2);  // out-quad: three quarters at half time
  // This makes 29 frames in all, one short of the end, so the next single step pins completion to
  // frame 30 exactly.
  world->StepFrames(14);
  EXPECT_FALSE(done);
  EXPECT_TRUE(world->tweens().AnyRunning());
  world->StepFrames(1);
  EXPECT_TRUE(done);
  EXPECT_FLOAT_EQ(X(), 600);
  EXPECT_FALSE(tw.IsActive());
  EXPECT_TRUE(tw.IsComplete());
  EXPECT_FALSE(world->tweens().AnyRunning());
}

TEST_F(TweenTest, EachKindDrivesItsProperty) {
  auto& faded = card->AddComponent<Faded>();
  GameObject* parent = world->CreateObject("Parent");
  parent->transform().SetLocalPosition({100, 100});
  GameObject* child = parent->CreateChild("Child");
  float value = -1;
  // The parent's offset makes the child's world and local positions differ, so this fails if Move
  // writes its target as a local position.
  Tween::Move(*child, {500, 700}, 0.1);
  Tween::AnchoredMove(*card, {30, 40}, 0.1);
  Tween::Scale(*card, 2.0f, 0.1);
  Tween::Rotate(*card, 45, 0.1);
  Tween::RotateY(*card, -90, 0.1);
  Tween::SizeDelta(*card, {80, 120}, 0.1);
  Tween::Fade(faded, 0, 0.1);
  Tween::Value(*world, 10, 20, 0.1, [&](float v) { value = v; });
  world->StepFrames(7);
  EXPECT_EQ(child->transform().position(), Vec2(500, 700));
  EXPECT_EQ(t.anchoredPosition(), Vec2(30, 40));
  EXPECT_EQ(t.localScale(), Vec2(2, 2));
  EXPECT_FLOAT_EQ(t.localRotation(), 45);
  EXPECT_FLOAT_EQ(t.localRotationY(), -90);
  EXPECT_EQ(t.sizeDelta(), Vec2(80, 120));
  EXPECT_FLOAT_EQ(faded.a, 0);
  EXPECT_FLOAT_EQ(value, 20);
}

TEST_F(TweenTest, DelayTakesStartValuesWhenItEnds) {
  // Relative means the target is the start plus 100. The start is read when the delay ends, at x =
  // 50, so the move ends at 150; a start taken at creation would give 100. Only x is driven, which
  // is why y keeps the 7 set during the delay.
  Tween::LocalMoveX(*card, 100, 0.1).SetDelay(0.2).SetEase(Ease::Linear).SetRelative();
  world->StepFrames(6);
  t.SetLocalPosition({50, 7});  // moved during the delay
  world->StepFrames(6);         // 0.2 s: the delay is over
  EXPECT_FLOAT_EQ(X(), 50);
  world->StepFrames(6);
  EXPECT_FLOAT_EQ(X(), 150);
  EXPECT_FLOAT_EQ(t.localPosition().y, 7);
}

TEST_F(TweenTest, ZeroDurationCompletesInTheFrameItIsMade) {
  // Makes its tween from inside Update, once. The single stepped frame must then both run Update
  // and finish the tween, which needs tweens to be advanced after Update within a frame.
  struct Maker : Component {
    bool done = false;
    bool made = false;
    void Update() override {
      if (made) return;
      made = true;
      Tween::Scale(gameObject(), 3.0f, 0).OnComplete([this] { done = true; });
    }
  };
  auto& m = card->AddComponent<Maker>();
  world->StepFrames(1);
  EXPECT_TRUE(m.done);
  EXPECT_EQ(t.localScale(), Vec2(3, 3));
  // Made outside a frame: done in the next one.
  bool later = false;
  // With no setter to call, the completion callback is the only effect, and it must wait for a
  // step instead of firing inside the call that makes the tween.
  Tween::Value(*world, 0, 1, 0, nullptr).OnComplete([&] { later = true; });
  EXPECT_FALSE(later);
  world->StepFrames(1);
  EXPECT_TRUE(later);
}

TEST_F(TweenTest, CompletionCallbackMayDestroyItsOwnObject) {
  int later_steps = 0;
  Tween seq = Tween::Sequence(*world);
  seq.SetLink(*card);
  // The card goes away while the sequence is in the middle of its own step. The second step is
  // tied to the world and not to the card, so it is the link that has to stop it; otherwise
  // later_steps would count up.
  seq.Append(Tween::LocalMoveX(*card, 100, 0.1).OnComplete([this] { Destroy(card); }));
  seq.Append(Tween::Value(*world, 0, 1, 0.1, [&](float) { ++later_steps; }));
  Tween other = Tween::Scale(*card, 2.0f, 1.0);
  bool seq_completed = false;
  seq.OnComplete([&] { seq_completed = true; });
  // 30 frames are 0.5 s: longer than the sequence's 0.2 s, but only half of the scale tween's
  // second, so that one can be inactive here only because its object died.
  world->StepFrames(30);
  EXPECT_EQ(world->Find("Card"), nullptr);
  EXPECT_EQ(later_steps, 0);
  EXPECT_FALSE(seq.IsActive());
  EXPECT_FALSE(seq_completed);  // killed with its object, no callback
  EXPECT_FALSE(other.IsActive());
  EXPECT_FALSE(world->tweens().AnyRunning());
}

TEST_F(TweenTest, KillAndComplete) {
  int completes = 0;
  auto count = [&] { ++completes; };
  Tween a = Tween::LocalMoveX(*card, 100, 1).SetEase(Ease::Linear).OnComplete(count);
  world->StepFrames(30);
  // A plain kill leaves the value where it was, half way at 50, and skips the callback, however
  // long the world runs on.
  a.Kill();
  world->StepFrames(60);
  EXPECT_NEAR(X(), 50, 1e-3);
  EXPECT_EQ(completes, 0);

  Tween b = Tween::LocalMoveX(*card, 300, 1).OnComplete(count);
  world->StepFrames(1);
  // Killing with true jumps to the end value first and counts as a completion.
  b.Kill(true);
  EXPECT_FLOAT_EQ(X(), 300);
  EXPECT_EQ(completes, 1);
  b.Complete();  // no longer active: nothing
  EXPECT_EQ(completes, 1);

  Tween c = Tween::Scale(*card, 5.0f, 1).OnComplete(count);
  c.Complete();  // before it ever ran
  EXPECT_EQ(t.localScale(), Vec2(5, 5));
  EXPECT_EQ(completes, 2);

  Tween::Rotate(*card, 30, 1);
  Tween::RotateY(*card, 30, 1);
  // The count is 2 because the three earlier tweens on the card have already ended; only the two
  // rotations are left to kill.
  EXPECT_EQ(world->tweens().Kill(*card, true), 2u);
  EXPECT_FLOAT_EQ(t.localRotation(), 30);
}

TEST_F(TweenTest, SequenceStepsAppendJoinIntervalsAndCallbacks) {
  std::vector<std::string> log;
  // Stamps each entry with the frame number, so the comparison below checks both the order and the
  // timing.
  auto note = [&](std::string s) { log.push_back(std::to_string(world->time().frameCount) + ":" + s); };
  GameObject* other = world->CreateObject("Other");
  Tween s = Tween::Sequence(*world);
  // A joined step starts together with the step appended before it, and the next append waits for
  // the longer of the two. So the lengths are 0.2 (the longer of 0.1 and 0.2) + 0.1 + 0 for the
  // callback + 0.1 = 0.4 s, or 24 frames.
  s.Append(Tween::LocalMoveX(*card, 100, 0.1).OnComplete([&] { note("move"); }))
      .Join(Tween::LocalMoveX(*other, 50, 0.2).OnComplete([&] { note("joined"); }))
      .AppendInterval(0.1)
      .AppendCallback([&] { note("callback"); })
      .Append(Tween::Scale(*card, 2.0f, 0.1).OnComplete([&] { note("scale"); }))
      .OnComplete([&] { note("sequence"); });
  EXPECT_NEAR(s.FullDuration(), 0.4, 1e-9);
  world->StepFrames(30);
  // Made before frame 1, so 0.1 s later is frame 6.
  EXPECT_EQ(log, (std::vector<std::string>{"6:move", "12:joined", "18:callback", "24:scale", "24:sequence"}));
  EXPECT_FLOAT_EQ(X(), 100);
  EXPECT_EQ(t.localScale(), Vec2(2, 2));
}

TEST_F(TweenTest, UnscaledTweensIgnoreTheTimeScale) {
  float game = 0, real = 0;
  Tween::Value(*world, 0, 1, 0.5, [&](float v) { game = v; }).SetEase(Ease::Linear);
  Tween::Value(*world, 0, 1, 0.5, [&](float v) { real = v; }).SetEase(Ease::Linear).SetUpdate(true);
  // Set after both tweens were made, so the scale must be applied at each step and not fixed at
  // creation.
  world->SetTimeScale(0);
  world->StepFrames(31);
  EXPECT_FLOAT_EQ(game, 0);
  EXPECT_FLOAT_EQ(real, 1);
}

TEST_F(TweenTest, BoundTweenPausesWhileItsObjectIsInactive) {
  Tween tw = Tween::LocalMoveX(*card, 100, 0.2).SetEase(Ease::Linear);
  world->StepFrames(7);  // 0.1 s
  card->SetActive(false);
  EXPECT_FALSE(world->tweens().AnyRunning());
  // 60 frames would finish a 12-frame tween several times over, so still being active shows that
  // its time stood still. Paused, it counts as active but not as running.
  world->StepFrames(60);
  EXPECT_TRUE(tw.IsActive());
  card->SetActive(true);
  world->StepFrames(6);
  EXPECT_FLOAT_EQ(X(), 100);
  EXPECT_FALSE(tw.IsActive());
}

TEST_F(TweenTest, LoopsYoyoAndForEver) {
  std::vector<float> seen;
  // The setter is called once per frame, so seen[n] is the value after n + 1 frames. Each loop
  // takes 6 frames: frame 6 reaches 1 and frame 12 is back at 0.
  Tween yoyo = Tween::Value(*world, 0, 1, 0.1, [&](float v) { seen.push_back(v); })
                   .SetEase(Ease::Linear)
                   .SetLoops(2, LoopType::Yoyo);
  EXPECT_NEAR(yoyo.FullDuration(), 0.2, 1e-9);
  world->StepFrames(13);
  EXPECT_NEAR(seen[2], 0.5f, 1e-4);  // 3 frames in: half way out
  EXPECT_NEAR(seen[5], 1.0f, 1e-4);
  EXPECT_NEAR(seen[8], 0.5f, 1e-4);  // 9 frames in: half way back
  EXPECT_FLOAT_EQ(seen.back(), 0);
  EXPECT_FALSE(yoyo.IsActive());

  Tween pulse = Tween::Scale(*card, 1.1f, 0.5).SetLoops(-1, LoopType::Yoyo);
  world->StepFrames(600);
  EXPECT_TRUE(pulse.IsActive());
  EXPECT_FALSE(world->tweens().AnyRunning());  // a pulse for ever does not keep a settle waiting
  // A tween without an end can still be completed by hand.
  pulse.Complete();
  EXPECT_FALSE(pulse.IsActive());
}

TEST_F(TweenTest, RotationTakesTheShortWayUnlessToldOtherwise) {
  t.SetLocalRotation(350);
  // From 350 to 10 the short way is 20 degrees forwards, not 340 back. The stored angle is not
  // wrapped, so it runs on through 360 to 370.
  Tween::Rotate(*card, 10, 0.1).SetEase(Ease::Linear);
  world->StepFrames(3);  // half way
  EXPECT_NEAR(t.localRotation(), 360, 1e-3);
  world->StepFrames(3);
  EXPECT_NEAR(t.localRotation(), 370, 1e-3);  // 10 degrees, one turn on

  t.SetLocalRotation(0);
  // Taken the short way, a target of 360 from 0 would be no turn at all; this mode keeps the full
  // circle.
  Tween::Rotate(*card, 360, 0.1, RotateMode::FastBeyond360).SetRelative().SetEase(Ease::Linear);
  world->StepFrames(3);
  EXPECT_NEAR(t.localRotation(), 180, 1e-3);
  world->StepFrames(3);
  EXPECT_NEAR(t.localRotation(), 360, 1e-3);
}

TEST_F(TweenTest, CallbacksMayStartAndKillTweens) {
  // Declared ahead of the first tween because its completion callback assigns it. The callbacks
  // hold these locals by reference, so the handles must outlive the stepping below.
  Tween second;
  Tween first = Tween::LocalMoveX(*card, 10, 0.1).OnComplete([&] {
    second = Tween::LocalMoveX(*card, 20, 0.1);
    first.Kill();  // already complete: harmless
  });
  // The callback reads the handle only when a step runs, by which time the assignment is done. The
  // first frame's value is applied before the kill, so the scale is a little above 1 and then
  // stays there.
  Tween victim = Tween::Scale(*card, 9.0f, 1).OnUpdate([&] { victim.Kill(); });
  world->StepFrames(1);
  float scale_at_kill = t.localScale().x;
  EXPECT_GT(scale_at_kill, 1.0f);
  world->StepFrames(20);
  EXPECT_FLOAT_EQ(X(), 20);
  EXPECT_FALSE(victim.IsActive());
  EXPECT_FLOAT_EQ(t.localScale().x, scale_at_kill);
}

}  // namespace
}  // namespace engine
