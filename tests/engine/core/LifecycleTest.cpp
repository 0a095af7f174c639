/*
 * Pins down the order and timing of component callbacks, from creation through frames, pausing and
 * quitting to destruction. A probe component writes its callbacks into a journal owned by the
 * fixture; a test acts on the world, steps frames and compares the journal taken since the last
 * look. Activation, enabling and pausing call back at once, while Start waits for a frame and
 * Destroy for the end of one. That is why many tests take the journal both before and after a
 * step.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Engine.hpp"

namespace engine {
namespace {

using Journal = std::vector<std::string>;

// Writes "<object>.<callback>" for every lifecycle call; hooks let a test act inside one.
class Probe : public Component {
 public:
  explicit Probe(Journal& j) : journal_(j) {}
  // Empty hooks are skipped, and a set hook runs after its callback is logged. On an active object
  // AddComponent has already run Awake and OnEnable when it returns, so an on_awake set afterwards
  // comes too late; add the probe to an inactive object to catch it.
  std::function<void(Probe&)> on_update, on_enable, on_destroy, on_start, on_awake;
  // Off by default so that frame callbacks do not crowd the journal; the other callbacks are
  // logged regardless.
  bool log_frames = false;

 protected:
  void Awake() override { Log("Awake"); if (on_awake) on_awake(*this); }
  void OnEnable() override { Log("OnEnable"); if (on_enable) on_enable(*this); }
  void Start() override { Log("Start"); if (on_start) on_start(*this); }
  void FixedUpdate() override { if (log_frames) Log("FixedUpdate"); }
  void Update() override {
    if (log_frames) Log("Update");
    if (on_update) on_update(*this);
  }
  void LateUpdate() override { if (log_frames) Log("LateUpdate"); }
  void OnApplicationPause(bool p) override { Log(p ? "Pause" : "Resume"); }
  void OnApplicationQuit() override { Log("Quit"); }
  void OnDisable() override { Log("OnDisable"); }
  void OnDestroy() override { Log("OnDestroy"); if (on_destroy) on_destroy(*this); }

 private:
  // Reads the object's name at the time of the call, so the object must still be usable during
  // OnDisable and OnDestroy.
  void Log(const char* what) { journal_.push_back(gameObject().name() + "." + what); }
  Journal& journal_;
};

class LifecycleTest : public ::testing::Test {
 protected:
  // Must stay declared before the world. Members are destroyed in reverse order, and a world going
  // down still calls OnDisable and OnDestroy on its probes, which write here through their
  // reference.
  Journal log;
  std::unique_ptr<World> world = World::CreateHeadless();
  Probe& ProbeOn(GameObject* g) { return g->AddComponent<Probe>(log); }
  // Empties the journal as it returns it, so each comparison sees just the calls since the
  // previous Take.
  Journal Take() { return std::exchange(log, {}); }
};

TEST_F(LifecycleTest, OrderOfOneComponentThroughItsLife) {
  GameObject* g = world->CreateObject("G");
  Probe& p = ProbeOn(g);
  EXPECT_EQ(Take(), (Journal{"G.Awake", "G.OnEnable"}));  // at AddComponent
  p.log_frames = true;
  world->StepFrames(1);
  // 1/60 s has not reached the first fixed step of 0.02 s.
  EXPECT_EQ(Take(), (Journal{"G.Start", "G.Update", "G.LateUpdate"}));
  world->StepFrames(1);
  // Two frames make 2/60 = 0.033 s, which passes 0.02 s once, so a single FixedUpdate runs, ahead
  // of Update.
  EXPECT_EQ(Take(), (Journal{"G.FixedUpdate", "G.Update", "G.LateUpdate"}));
  p.log_frames = false;
  world->SetApplicationPaused(true);
  world->SetApplicationPaused(true);  // no change, no second call
  world->SetApplicationPaused(false);
  world->Quit();
  world->Quit();
  EXPECT_EQ(Take(), (Journal{"G.Pause", "G.Resume", "G.Quit"}));
  EXPECT_TRUE(world->quitRequested());
  Destroy(g);
  EXPECT_TRUE(Take().empty());  // carried out at the end of the frame
  world->StepFrames(1);
  EXPECT_EQ(Take(), (Journal{"G.OnDisable", "G.OnDestroy"}));
}

TEST_F(LifecycleTest, FixedStepRunsFiftyTimesASecondOfGameTime) {
  struct Counter : Component {
    int fixed = 0, frames = 0;
    void FixedUpdate() override { ++fixed; }
    void Update() override { ++frames; }
  };
  auto& c = world->CreateObject("C")->AddComponent<Counter>();
  world->StepSeconds(1.0);
  EXPECT_EQ(c.frames, 60);
  EXPECT_EQ(c.fixed, 50);
  world->SetTimeScale(0.5);
  world->StepSeconds(1.0);
  // At half speed one real second gives 0.5 s of game time, or 25 more steps of 0.02 s: 50 + 25 =
  // 75. Scaled time reaches 1.0 + 0.5 = 1.5 while unscaled time reaches 2.0.
  EXPECT_EQ(c.fixed, 75);
  EXPECT_NEAR(world->time().time, 1.5, 1e-9);
  EXPECT_NEAR(world->time().unscaledTime, 2.0, 1e-9);
}

TEST_F(LifecycleTest, ParentsBeforeChildrenAndDestroyChildrenFirst) {
  GameObject* a = world->CreateObject("A", nullptr, false);
  GameObject* b = a->CreateChild("B");
  GameObject* c = b->CreateChild("C");
  GameObject* d = a->CreateChild("D");
  for (GameObject* g : {c, d, b, a}) ProbeOn(g);  // added out of order on purpose
  EXPECT_TRUE(Take().empty());  // inactive: no Awake yet
  a->SetActive(true);
  // Activation walks the tree depth first and finishes both callbacks of an object before going on
  // to its children. The order in which the probes were added plays no part.
  EXPECT_EQ(Take(), (Journal{"A.Awake", "A.OnEnable", "B.Awake", "B.OnEnable", "C.Awake", "C.OnEnable",
                             "D.Awake", "D.OnEnable"}));
  world->StepFrames(1);
  EXPECT_EQ(Take(), (Journal{"A.Start", "B.Start", "C.Start", "D.Start"}));
  b->SetActive(false);
  EXPECT_EQ(Take(), (Journal{"B.OnDisable", "C.OnDisable"}));
  Destroy(a);
  world->StepFrames(1);
  // B and C were disabled earlier and get no second OnDisable. OnDisable runs from parent to child
  // over what is still active, then OnDestroy runs from the leaves up: C before B, and A last.
  EXPECT_EQ(Take(), (Journal{"A.OnDisable", "D.OnDisable", "C.OnDestroy", "B.OnDestroy", "D.OnDestroy",
                             "A.OnDestroy"}));
}

TEST_F(LifecycleTest, DisabledComponentAwakesButDoesNotStart) {
  GameObject* g = world->CreateObject("G", nullptr, false);
  Probe& p = ProbeOn(g);
  // Disabled before the object is activated, so activation gives it Awake but neither OnEnable
  // nor, in later frames, Start.
  p.SetEnabled(false);
  g->SetActive(true);
  world->StepFrames(2);
  EXPECT_EQ(Take(), (Journal{"G.Awake"}));
  p.SetEnabled(true);
  world->StepFrames(1);
  EXPECT_EQ(Take(), (Journal{"G.OnEnable", "G.Start"}));
  p.SetEnabled(false);
  p.SetEnabled(true);
  world->StepFrames(1);
  EXPECT_EQ(Take(), (Journal{"G.OnDisable", "G.OnEnable"}));  // Start only once
  // A component that never awoke is not told it is destroyed.
  GameObject* sleeping = world->CreateObject("S", nullptr, false);
  ProbeOn(sleeping);
  Destroy(sleeping);
  world->StepFrames(1);
  EXPECT_TRUE(Take().empty());
}

TEST_F(LifecycleTest, ComponentAddedDuringUpdateStartsNextFrame) {
  GameObject* g = world->CreateObject("G");
  Probe& p = ProbeOn(g);
  GameObject* late = world->CreateObject("Late");
  Take();
  p.on_update = [&](Probe& self) {
    ProbeOn(late).log_frames = true;
    self.on_update = nullptr;
  };
  world->StepFrames(1);
  Journal first = Take();
  // Awake and OnEnable at once; its first Update waits for its Start next frame.
  EXPECT_EQ(first, (Journal{"G.Start", "Late.Awake", "Late.OnEnable"}));
  world->StepFrames(1);
  EXPECT_EQ(Take(), (Journal{"Late.Start", "Late.FixedUpdate", "Late.Update", "Late.LateUpdate"}));
}

TEST_F(LifecycleTest, DestroyInOwnUpdateStopsFurtherCallbacksSafely) {
  GameObject* g = world->CreateObject("G");
  GameObject* h = world->CreateObject("H");
  Probe& p = ProbeOn(g);
  Probe& q = ProbeOn(h);
  world->StepFrames(1);
  Take();
  p.log_frames = true;
  q.log_frames = true;
  // G destroys itself and H in its Update: H is later in the walk and must not run.
  p.on_update = [&](Probe& self) {
    Destroy(&self.gameObject());
    Destroy(h);
    EXPECT_EQ(self.gameObject().name(), "G");  // memory still valid
  };
  world->StepFrames(1);
  // Fixed steps come before Update, so both objects still log theirs. After G.Update neither gets
  // LateUpdate, and at the end of the frame G is finished completely before H, in the order they
  // were destroyed.
  EXPECT_EQ(Take(), (Journal{"G.FixedUpdate", "H.FixedUpdate", "G.Update", "G.OnDisable", "G.OnDestroy",
                             "H.OnDisable", "H.OnDestroy"}));
  EXPECT_EQ(world->activeScene().rootCount(), 0u);
}

TEST_F(LifecycleTest, DestroyingFromOnDestroyIsCarriedOutInTheSameFrame) {
  GameObject* g = world->CreateObject("G");
  GameObject* h = world->CreateObject("H");
  // H is queued while the world is already working through its destructions, so the queue has to
  // be read until it is empty and not just to its length at the start.
  ProbeOn(g).on_destroy = [&](Probe&) { Destroy(h); };
  ProbeOn(h);
  Take();
  Destroy(g);
  world->StepFrames(1);
  // G never started: it was destroyed before its first frame.
  EXPECT_EQ(Take(), (Journal{"H.Start", "G.OnDisable", "G.OnDestroy", "H.OnDisable", "H.OnDestroy"}));
  EXPECT_EQ(world->activeScene().rootCount(), 0u);
}

TEST_F(LifecycleTest, DestroyOfOneComponentLeavesTheObject) {
  GameObject* g = world->CreateObject("G");
  Probe& p = ProbeOn(g);
  struct Other : Component {};
  g->AddComponent<Other>();
  Take();
  Destroy(&p);
  // A repeated Destroy before the frame ends must not lead to a second round of callbacks.
  Destroy(&p);
  world->StepFrames(1);
  EXPECT_EQ(Take(), (Journal{"G.OnDisable", "G.OnDestroy"}));
  // The one left is Other; the object's transform is not part of this count.
  EXPECT_EQ(g->componentCount(), 1u);
  EXPECT_NE(g->GetComponent<Other>(), nullptr);
}

class Controller : public Singleton<Controller> {
 public:
  int awakes = 0;
  void Awake() override { ++awakes; }
};

TEST_F(LifecycleTest, SingletonSecondCopyDestroysItsObject) {
  GameObject* first = world->CreateObject("First");
  Controller& c1 = first->AddComponent<Controller>();
  EXPECT_EQ(Controller::instance, &c1);
  GameObject* second = world->CreateObject("Second");
  Controller& c2 = second->AddComponent<Controller>();
  EXPECT_EQ(Controller::instance, &c1);
  // The duplicate is turned away before the derived Awake runs, so its setup code never takes
  // effect. Its object is marked for destruction at once but stays in memory until the frame ends,
  // which keeps c2 readable here.
  EXPECT_EQ(c2.awakes, 0);
  EXPECT_TRUE(second->IsDestroying());
  world->StepFrames(1);
  EXPECT_EQ(world->Find("Second"), nullptr);
  Destroy(first);
  world->StepFrames(1);
  // The static pointer has to be cleared with its owner; otherwise the third copy below would be
  // taken for a duplicate.
  EXPECT_EQ(Controller::instance, nullptr);
  Controller& c3 = world->CreateObject("Third")->AddComponent<Controller>();
  EXPECT_EQ(Controller::instance, &c3);
}

TEST_F(LifecycleTest, WorldTeardownDestroysEverythingWithCallbacks) {
  ProbeOn(world->CreateObject("G"));
  Take();
  // No frame is stepped: the world's destructor itself must run the callbacks.
  world.reset();
  EXPECT_EQ(Take(), (Journal{"G.OnDisable", "G.OnDestroy"}));
}

}  // namespace
}  // namespace engine
