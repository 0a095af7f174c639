/*
 * Checks when routines, written as coroutines, start, resume and end, by journalling events with
 * their frame number. A Host component starts a routine, StepFrames moves the world on, and the
 * journal is compared with the exact expected order. Guard objects inside the coroutine frames
 * report when those frames are destroyed. The frame numbers rely on headless worlds advancing 60
 * frames per second of game time at scale 1.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/core/Engine.hpp"

namespace engine {
namespace {

using namespace std::chrono_literals;
using Journal = std::vector<std::string>;

// A local whose destructor says when the routine frame holding it goes away.
struct Guard {
  // The destructor writes through this pointer, so the journal has to outlive the routine holding
  // the guard.
  Journal* journal;
  const char* name;
  ~Guard() { journal->push_back(std::string(name) + " freed"); }
};

class Host : public Component {
 public:
  Journal log;
  int frames = 0;
  void Update() override { ++frames; }
  // The prefix is the frame count at the moment of the call, so an entry such as "18:resumed"
  // fixes both the event and its frame.
  void Note(std::string s) { log.push_back(std::to_string(time().frameCount) + ":" + s); }
};

class RoutineTest : public ::testing::Test {
 protected:
  // These initialisers run in declaration order and build on one another, so world must come
  // before object and host.
  std::unique_ptr<World> world = World::CreateHeadless();
  GameObject* object = world->CreateObject("Host");
  Host& host = object->AddComponent<Host>();
};

// Frame at which a wait started at frame 0 resumes.
Routine WaitThenMark(Host& h, std::function<Routine(Host&)> waits) {
  // The function object is a by-value parameter and so is kept in the coroutine frame. A lambda's
  // captures live in that object, and the inner routine may still use them after a wait.
  co_await waits(h);
  h.Note("resumed");
}

TEST_F(RoutineTest, WaitsResumeInTheFirstFrameTheirTimeHasCome) {
  struct Case {
    const char* name;
    double time_scale;
    std::function<Routine(Host&)> wait;
    const char* expected;  // frame:event
  };
  // At 60 frames per second 0.3 s is 18 frames, and at half speed 36. The condition set in Update
  // is met in frame 5 itself, because routines resume after Update.
  const Case cases[] = {
      {"0.3 s of game time is 18 frames", 1.0,
       [](Host&) -> Routine { co_await WaitForSeconds(0.3); }, "18:resumed"},
      {"chrono seconds", 1.0, [](Host&) -> Routine { co_await WaitForSeconds(500ms); }, "30:resumed"},
      {"half speed doubles game-time waits", 0.5,
       [](Host&) -> Routine { co_await WaitForSeconds(0.3); }, "36:resumed"},
      {"real time ignores the time scale", 0.5,
       [](Host&) -> Routine { co_await WaitForSecondsRealtime(0.3); }, "18:resumed"},
      {"zero seconds still waits a frame", 1.0,
       [](Host&) -> Routine { co_await WaitForSeconds(0); }, "1:resumed"},
      {"next frame", 1.0, [](Host&) -> Routine { co_await NextFrame(); }, "1:resumed"},
      {"two next frames", 1.0,
       [](Host&) -> Routine {
         co_await NextFrame();
         co_await NextFrame();
       },
       "2:resumed"},
      {"until a condition set in Update", 1.0,
       [](Host& h) -> Routine { co_await WaitUntil([&h] { return h.frames >= 5; }); }, "5:resumed"},
      {"while a condition holds", 1.0,
       [](Host& h) -> Routine { co_await WaitWhile([&h] { return h.frames < 3; }); }, "3:resumed"},
      {"until something already true does not wait", 1.0,
       [](Host&) -> Routine { co_await WaitUntil([] { return true; }); }, "0:resumed"},
  };
  for (const Case& c : cases) {
    // A new world for each case starts the frame count at 0 and keeps time scales apart. The 40
    // steps cover the longest wait, 36.
    auto w = World::CreateHeadless();
    Host& h = w->CreateObject("H")->AddComponent<Host>();
    w->SetTimeScale(c.time_scale);
    h.StartRoutine(WaitThenMark(h, c.wait));
    w->StepFrames(40);
    EXPECT_EQ(h.log, (Journal{c.expected})) << c.name;
  }
}

TEST_F(RoutineTest, StartedRoutineRunsAtOnceUpToItsFirstWait) {
  auto r = [](Host& h) -> Routine {
    h.Note("first");
    co_await NextFrame();
    h.Note("second");
  };
  // The body runs inside this call up to its first wait, so "0:first" is logged before any frame
  // is stepped.
  RoutineHandle handle = host.StartRoutine(r(host));
  EXPECT_EQ(host.log, (Journal{"0:first"}));
  EXPECT_TRUE(handle.running());
  world->StepFrames(1);
  EXPECT_EQ(host.log, (Journal{"0:first", "1:second"}));
  EXPECT_FALSE(handle.running());
  // A routine without a wait is over before StartRoutine returns.
  auto quick = [](Host& h) -> Routine {
    h.Note("quick");
    co_return;
  };
  EXPECT_FALSE(host.StartRoutine(quick(host)).running());
}

TEST_F(RoutineTest, AwaitingARoutineRunsItToItsEndFirst) {
  auto child = [](Host& h, const char* name) -> Routine {
    h.Note(std::string(name) + " begins");
    co_await WaitForSeconds(0.1);
    h.Note(std::string(name) + " ends");
  };
  auto parent = [child](Host& h) -> Routine {
    h.Note("parent begins");
    // The parent goes on in the frame in which the child ends: a ends in frame 6 and b begins
    // there, then b's own 6 frames lead to 12.
    co_await child(h, "a");
    co_await child(h, "b");
    h.Note("parent ends");
  };
  host.StartRoutine(parent(host));
  world->StepFrames(20);
  EXPECT_EQ(host.log, (Journal{"0:parent begins", "0:a begins", "6:a ends", "6:b begins", "12:b ends",
                               "12:parent ends"}));
}

TEST_F(RoutineTest, WaitForRoutineFollowsAnotherStartedRoutine) {
  auto slow = [](Host& h) -> Routine {
    co_await WaitForSeconds(0.2);
    h.Note("slow done");
  };
  RoutineHandle s = host.StartRoutine(slow(host));
  // The handle is passed by value, so the watcher keeps its own copy across the wait. It resumes
  // in frame 12, the same frame in which the other routine ends.
  auto watcher = [](Host& h, RoutineHandle other) -> Routine {
    co_await WaitForRoutine(other);
    h.Note("watcher saw it");
  };
  host.StartRoutine(watcher(host, s));
  world->StepFrames(15);
  EXPECT_EQ(host.log, (Journal{"12:slow done", "12:watcher saw it"}));
}

TEST_F(RoutineTest, StoppingDestroysTheFramesOfTheWholeChain) {
  Journal freed;
  auto inner = [](Journal& j) -> Routine {
    Guard g{&j, "inner"};
    co_await WaitForSeconds(10);
  };
  auto outer = [inner](Journal& j) -> Routine {
    Guard g{&j, "outer"};
    co_await inner(j);
    j.push_back("outer went on");  // never: it was stopped
  };
  RoutineHandle h = host.StartRoutine(outer(freed));
  world->StepFrames(3);
  EXPECT_TRUE(freed.empty());
  host.StopRoutine(h);
  // The awaited routine is freed before the one awaiting it, and this happens within StopRoutine,
  // without another frame.
  EXPECT_EQ(freed, (Journal{"inner freed", "outer freed"}));
  EXPECT_FALSE(h.running());
  host.StopRoutine(h);  // a second stop is harmless
  // The 10 s wait would end after 600 frames, so 700 steps would expose a stopped routine that
  // still resumed.
  world->StepFrames(700);
  EXPECT_EQ(freed.size(), 2u);
}

TEST_F(RoutineTest, ARoutineMayStopItselfAndItsOwner) {
  Journal freed;
  RoutineHandle self;
  auto r = [&]() -> Routine {
    Guard g{&freed, "self"};
    // This wait lets StartRoutine return and fill in self before the next line reads it.
    co_await NextFrame();
    // Stopping itself does not destroy the running frame at once; the code goes on to its next
    // wait and is freed there.
    host.StopRoutine(self);
    freed.push_back("ran on to the next wait");
    co_await NextFrame();
    freed.push_back("never");
  };
  self = host.StartRoutine(r());
  world->StepFrames(3);
  EXPECT_EQ(freed, (Journal{"ran on to the next wait", "self freed"}));
}

TEST_F(RoutineTest, OwnerDisabledDeactivatedOrDestroyedEndsItsRoutines) {
  struct Case {
    const char* name;
    std::function<void(World&, GameObject&, Host&)> end;
  };
  const Case cases[] = {
      {"component disabled", [](World&, GameObject&, Host& h) { h.SetEnabled(false); }},
      {"object deactivated", [](World&, GameObject& g, Host&) { g.SetActive(false); }},
      {"parent deactivated", [](World&, GameObject& g, Host&) { g.parent()->SetActive(false); }},
      {"component destroyed", [](World&, GameObject&, Host& h) { Destroy(&h); }},
      {"object destroyed", [](World&, GameObject& g, Host&) { Destroy(&g); }},
      {"world torn down", [](World&, GameObject&, Host&) {}},
  };
  for (const Case& c : cases) {
    // Declared before the world so that it is destroyed after it, as tearing the world down makes
    // the guard write here.
    Journal freed;
    auto w = World::CreateHeadless();
    GameObject* parent = w->CreateObject("Parent");
    GameObject* g = parent->CreateChild("G");
    Host& h = g->AddComponent<Host>();
    auto r = [](Journal& j) -> Routine {
      Guard guard{&j, "routine"};
      // The loop has no exit, so the guard can be freed only by the frame being destroyed.
      for (;;) co_await NextFrame();
    };
    RoutineHandle handle = h.StartRoutine(r(freed));
    w->StepFrames(2);
    c.end(*w, *g, h);
    // The handle outlives the world here, and running() must still answer false.
    if (std::string(c.name) == "world torn down") w.reset();
    // No frame is stepped in between, so the routine has to end during the call itself, even for
    // Destroy.
    EXPECT_EQ(freed, (Journal{"routine freed"})) << c.name;
    EXPECT_FALSE(handle.running()) << c.name;
    if (w) w->StepFrames(2);
  }
}

TEST_F(RoutineTest, InactiveComponentCannotStartRoutines) {
  int ran = 0;
  auto r = [&]() -> Routine {
    ++ran;
    co_return;
  };
  host.SetEnabled(false);
  // Calling r() creates the coroutine without running its body, so ran stays 0 when the start is
  // refused.
  EXPECT_FALSE(host.StartRoutine(r()).running());
  EXPECT_EQ(ran, 0);
}

TEST_F(RoutineTest, RoutinesResumeAfterUpdateInTheFrame) {
  struct Order : Component {
    Journal* j;
    void Update() override { j->push_back("update"); }
    void LateUpdate() override { j->push_back("late"); }
  };
  Journal j;
  object->AddComponent<Order>().j = &j;
  // The captured references live in the lambda object, not in the coroutine frame, so r must stay
  // in scope until the routine has finished.
  auto r = [&]() -> Routine {
    co_await NextFrame();
    j.push_back("routine");
  };
  host.StartRoutine(r());
  world->StepFrames(1);
  EXPECT_EQ(j, (Journal{"update", "routine", "late"}));
}

}  // namespace
}  // namespace engine
