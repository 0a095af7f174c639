/*
 * Runs the frame loop and owns scenes, clocks, tweens, routines and audio. Tick advances time,
 * calls the component callbacks in fixed phases, moves scene loads on and frees what was
 * destroyed. Destroy only marks and queues objects; FlushDestroys later runs their last callbacks
 * and releases the memory, so pointers gathered earlier in the frame stay usable. Loading a scene
 * runs its builder first and wakes components afterwards, through SyncSubtree. Walks that call
 * components work on lists collected beforehand, because callbacks may change the tree.
 */
#include "engine/core/World.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/audio/Audio.hpp"
#include "engine/core/Component.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/input/EventSystem.hpp"
#include "engine/routine/RoutineScheduler.hpp"
#include "engine/tween/TweenManager.hpp"

namespace engine {

namespace {
// A local static is built on first use, so the handler can be set even during static
// initialisation.
std::function<void(std::string_view)>& MisuseHandler() {
  static std::function<void(std::string_view)> handler;
  return handler;
}
// Tolerance for rounding, so a fixed step that is due by a hair is not put off to the next frame.
constexpr double kTimeEpsilon = 1e-9;
constexpr float kLoadStep = 0.3f;  // progress per frame up to the hold point
constexpr float kLoadHold = 0.9f;
}  // namespace

void SetMisuseHandler(std::function<void(std::string_view)> handler) { MisuseHandler() = std::move(handler); }

void ReportMisuse(std::string_view message) {
  if (MisuseHandler()) {
    MisuseHandler()(message);
  } else {
    // A string_view need not end in a zero byte, so the length is passed as the precision.
    std::fprintf(stderr, "[engine] %.*s\n", static_cast<int>(message.size()), message.data());
  }
}

World::World(std::unique_ptr<Clock> clock, Vec2 canvas_size)
    : clock_(std::move(clock)), canvas_size_(canvas_size) {
  // Null for any other kind of clock; StepFrames then refuses to run.
  virtual_clock_ = dynamic_cast<VirtualClock*>(clock_.get());
  // The first Tick measures its delta from here and not from the clock's own zero.
  last_clock_ = clock_->Now();
  routines_ = std::make_unique<RoutineScheduler>(time_);
  tweens_ = std::make_unique<TweenManager>(time_);
  events_ = std::make_unique<EventSystem>(*this);
  audio_ = std::make_unique<SilentAudio>();
  // A world starts with a scene, so CreateObject has a place for roots before anything is loaded.
  scenes_.push_back(std::unique_ptr<Scene>(new Scene(*this, "Default", false)));
  active_scene_ = scenes_.back().get();
}

std::unique_ptr<World> World::CreateHeadless(Vec2 canvas_size) {
  return std::make_unique<World>(std::make_unique<VirtualClock>(), canvas_size);
}

World::~World() {
  tearing_down_ = true;
  // Tweens go first, so none of them outlives the objects destroyed below.
  tweens_->KillAll(false);
  for (Scene* s : scenes()) {
    for (GameObject* r : s->Roots()) Destroy(r);
  }
  FlushDestroys();
  routines_->Clear();
  // OnDisable and OnDestroy ran during the flush and may have started tweens again.
  tweens_->KillAll(false);
  scenes_.clear();
  persistent_.reset();
}

// ---- clocks and frames ----

void World::SetTimeScale(double scale) { time_.timeScale = scale > 0 ? scale : 0; }

// Negative values and NaN both fail the comparison and become 0.
void World::SetSpeed(double speed) { time_.speed = speed > 0 ? speed : 0; }

void World::Tick() {
  if (in_tick_) {
    ReportMisuse("World::Tick called from inside a frame");
    return;
  }
  in_tick_ = true;
  double now = clock_->Now();
  // A clock that steps back counts as no time passed.
  double real_dt = std::max(0.0, now - last_clock_);
  last_clock_ = now;
  ++time_.frameCount;
  time_.unscaledDeltaTime = real_dt * time_.speed;
  time_.unscaledTime += time_.unscaledDeltaTime;
  // Only the scaled delta is capped, so unscaledTime still covers a long stall in full. Below the
  // cap, 0.01 s at speed 2 and timeScale 0.5 gives an unscaled delta of 0.02 and a deltaTime of
  // 0.01.
  time_.deltaTime = std::min(real_dt, kMaximumDeltaSeconds) * time_.speed * time_.timeScale;
  time_.time += time_.deltaTime;

  // One list serves the whole frame. Components that become active after this point are not in it
  // and get their Start in a later frame.
  std::vector<Component*> list;
  CollectComponents(list);
  for (Component* c : list) {
    if (!c->started_ && c->isActiveAndEnabled()) {
      c->started_ = true;
      c->Start();
    }
  }
  // Tested again before each call, since an earlier callback may have disabled the component.
  auto ready = [](const Component* c) { return c->started_ && c->isActiveAndEnabled(); };

  const double frame_dt = time_.deltaTime;
  // Catches up in whole steps and carries the remainder over: with a step of 0.02 and time at
  // 0.05, it runs for 0.02 and 0.04 and leaves 0.01. At a timeScale of 0 time stands still and no
  // new step falls due.
  while (time_.fixedTime + time_.fixedDeltaTime <= time_.time + kTimeEpsilon) {
    time_.fixedTime += time_.fixedDeltaTime;
    time_.inFixedStep = true;
    // FixedUpdate code that reads deltaTime sees the fixed step; the frame's own value is put back
    // after each step.
    time_.deltaTime = time_.fixedDeltaTime;
    for (Component* c : list) {
      if (ready(c)) c->FixedUpdate();
    }
    time_.inFixedStep = false;
    time_.deltaTime = frame_dt;
  }

  for (Component* c : list) {
    if (ready(c)) c->Update();
  }
  // Tweens and routines run between Update and LateUpdate, so LateUpdate sees the state they leave
  // behind.
  tweens_->Update();
  routines_->Update();
  tweens_->StartNew();
  for (Component* c : list) {
    if (ready(c)) c->LateUpdate();
  }
  // Before the flush, so that scenes replaced by a finished load are freed in the same frame.
  ProgressLoads();
  FlushDestroys();
  in_tick_ = false;
}

int World::StepFrames(int frames) {
  if (!virtual_clock_) {
    ReportMisuse("StepFrames needs a virtual clock");
    return 0;
  }
  int n = 0;
  for (; n < frames; ++n) {
    // The clock moves before Tick, which takes its delta from it.
    virtual_clock_->Advance(kVirtualFrameSeconds);
    Tick();
  }
  return n;
}

int World::StepSeconds(double seconds) {
  if (!(seconds > 0)) return 0;
  // Rounds up to whole frames, but ignores a tiny excess: a quotient of 6.0000001 gives 6 frames,
  // 6.1 gives 7.
  int frames = static_cast<int>(std::ceil(seconds / kVirtualFrameSeconds - 1e-6));
  return StepFrames(std::max(frames, 1));
}

// ---- canvas ----

void World::SetCanvasSize(Vec2 size) {
  if (size == canvas_size_) return;
  canvas_size_ = size;
  for (Scene* s : scenes()) {
    for (auto& r : s->roots_) {
      // Invalidate stops at a node that is already invalid, so the flag is raised first to make it
      // go on to the children.
      r->transform_.valid_ = true;
      r->transform_.Invalidate();
    }
  }
  dirty_.MarkAll();
}

// ---- objects ----

GameObject* World::CreateObject(std::string name, GameObject* parent, bool active) {
  if (parent) return parent->CreateChild(std::move(name), active);
  return active_scene_->CreateRoot(std::move(name), active);
}

GameObject* World::Find(std::string_view path) const {
  for (Scene* s : scenes()) {
    if (GameObject* g = s->Find(path)) return g;
  }
  return nullptr;
}

void World::DontDestroyOnLoad(GameObject* object) {
  if (!object || object->IsDestroying()) return;
  // The whole tree moves, even when a child was passed in.
  GameObject& root = object->root();
  if (root.scene_->persistent_) return;
  if (!persistent_) persistent_ = std::unique_ptr<Scene>(new Scene(*this, "DontDestroyOnLoad", true));
  // Holds the tree until it is pushed below; letting this pointer go would free it.
  std::unique_ptr<GameObject> owned = Detach(root);
  Scene* target = persistent_.get();
  root.ForEachInSubtree([target](GameObject& g) { g.scene_ = target; });
  target->roots_.push_back(std::move(owned));
}

// Takes the object out of its sibling list and hands ownership to the caller; null if it is not
// listed there.
std::unique_ptr<GameObject> World::Detach(GameObject& g) {
  auto& sib = g.Siblings();
  for (auto it = sib.begin(); it != sib.end(); ++it) {
    if (it->get() == &g) {
      std::unique_ptr<GameObject> owned = std::move(*it);
      sib.erase(it);
      return owned;
    }
  }
  return nullptr;
}

void World::Destroy(GameObject* object) {
  // The flag also keeps an object from being queued twice, which would free it twice.
  if (!object || object->IsDestroying()) return;
  dirty_.Track(*object);
  // The whole subtree is marked at once, but only its top object is queued, since freeing that
  // frees the rest.
  object->ForEachInSubtree([this](GameObject& g) {
    g.life_->destroying = true;
    for (auto& c : g.components_) {
      c->life_->destroying = true;
      routines_->StopAll(c.get());
    }
  });
  doomed_objects_.push_back(object);
}

void World::Destroy(Component* component) {
  if (!component || component->IsDestroying()) return;
  component->owner_->SetVisualDirty();
  component->life_->destroying = true;
  routines_->StopAll(component);
  doomed_components_.push_back(component);
}

void World::FlushDestroys() {
  // A flush asked for from inside OnDisable or OnDestroy returns here; the outer loop picks up
  // whatever was queued.
  if (flushing_) return;
  flushing_ = true;
  // Callbacks may destroy more, so passes repeat until both queues are empty.
  for (;;) {
    for (auto& s : scenes_) {
      if (!s->unloading_) continue;
      // Catches roots added to a scene after its unload began; those already marked are ignored by
      // Destroy.
      for (GameObject* r : s->Roots()) Destroy(r);
    }
    if (doomed_objects_.empty() && doomed_components_.empty()) break;

    // Taken into a local, so callbacks can add to the member queue without upsetting this loop.
    std::vector<Component*> comps = std::move(doomed_components_);
    doomed_components_.clear();
    for (Component* c : comps) {
      GameObject* owner = c->owner_;
      if (owner->IsDestroying()) continue;  // goes with its object
      if (c->enable_notified_) {
        // Cleared before the call, so OnDisable is not sent twice.
        c->enable_notified_ = false;
        c->OnDisable();
      }
      // A component that never awoke gets no OnDestroy.
      if (c->awoken_) c->OnDestroy();
      auto& list = owner->components_;
      for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->get() == c) {
          // Leaves the list before it is freed, so its destructor does not run while the list is
          // being erased from.
          std::unique_ptr<Component> doomed = std::move(*it);
          list.erase(it);
          break;
        }
      }
    }

    std::vector<GameObject*> objs = std::move(doomed_objects_);
    doomed_objects_.clear();
    for (GameObject* g : objs) DestroyNow(*g);
  }
  // Unloaded scenes stay in memory until their last root is gone, since objects still point to
  // them.
  std::erase_if(scenes_, [](const std::unique_ptr<Scene>& s) { return s->unloading_ && s->roots_.empty(); });
  flushing_ = false;
}

// Sends OnDisable from parents down to children, then OnDestroy from children up to parents, and
// frees the subtree last. All callbacks thus run while every object in the subtree still exists.
void World::DestroyNow(GameObject& g) {
  std::vector<Component*> pre;
  std::vector<Component*> post;
  std::function<void(GameObject&)> walk_pre = [&](GameObject& o) {
    for (auto& c : o.components_) pre.push_back(c.get());
    for (auto& ch : o.children_) walk_pre(*ch);
  };
  std::function<void(GameObject&)> walk_post = [&](GameObject& o) {
    for (auto& ch : o.children_) walk_post(*ch);
    for (auto& c : o.components_) post.push_back(c.get());
  };
  walk_pre(g);
  for (Component* c : pre) {
    if (c->enable_notified_) {
      c->enable_notified_ = false;
      c->OnDisable();
    }
  }
  // Collected after the OnDisable calls, so it also covers components they added.
  walk_post(g);
  for (Component* c : post) {
    if (c->awoken_) c->OnDestroy();
  }
  std::unique_ptr<GameObject> owned = Detach(g);
  // owned frees the subtree here
}

// ---- lifecycle ----

bool World::ShouldBeEnabled(const Component& c) const { return c.isActiveAndEnabled(); }

void World::SyncComponent(Component& c) {
  // Awake waits until the object is first active in the hierarchy and happens once.
  if (!c.awoken_ && !c.refused_ && !c.IsDestroying() && c.owner_->activeInHierarchy()) {
    if (!c.BeforeAwake()) {
      // Remembered, so a refused component is not asked again. Singleton refuses this way for a
      // second copy.
      c.refused_ = true;
      return;
    }
    // Set before Awake, so a sync started from inside it does not call Awake again.
    c.awoken_ = true;
    c.Awake();
  }
  // Read after Awake, which may have switched the component or its object off. OnEnable and
  // OnDisable are sent only when this differs from what was last notified, so they alternate.
  bool should = ShouldBeEnabled(c);
  if (should && !c.enable_notified_) {
    c.enable_notified_ = true;
    c.OnEnable();
  } else if (!should && c.enable_notified_) {
    c.enable_notified_ = false;
    // Disabling stops the component's routines, and does so before OnDisable runs.
    routines_->StopAll(&c);
    c.OnDisable();
  }
}

void World::SyncSubtree(GameObject& g) {
  // Gathered in full before any callback, parents ahead of children, because Awake may add or move
  // objects.
  std::vector<Component*> list;
  std::function<void(GameObject&)> walk = [&](GameObject& o) {
    for (auto& c : o.components_) list.push_back(c.get());
    for (auto& ch : o.children_) walk(*ch);
  };
  walk(g);
  for (Component* c : list) SyncComponent(*c);
}

void World::CollectComponents(std::vector<Component*>& out) const {
  std::function<void(const GameObject&)> walk = [&](const GameObject& o) {
    // An inactive or dying object hides everything below it, so the walk stops here.
    if (!o.active_in_hierarchy_ || o.IsDestroying()) return;
    for (const auto& c : o.components_) {
      if (c->isActiveAndEnabled()) out.push_back(c.get());
    }
    for (const auto& ch : o.children_) walk(*ch);
  };
  for (Scene* s : scenes()) {
    for (const auto& r : s->roots_) walk(*r);
  }
}

void World::Broadcast(const std::function<void(Component&)>& fn) {
  std::vector<Component*> list;
  CollectComponents(list);
  for (Component* c : list) {
    if (c->isActiveAndEnabled()) fn(*c);
  }
}

// ---- scenes ----

std::vector<Scene*> World::scenes() const {
  std::vector<Scene*> out;
  for (const auto& s : scenes_) {
    if (!s->unloading_) out.push_back(s.get());
  }
  // Comes last, so a path lookup prefers objects in ordinary scenes.
  if (persistent_) out.push_back(persistent_.get());
  return out;
}

void World::RegisterScene(std::string name, SceneBuilder builder) { builders_[std::move(name)] = std::move(builder); }

bool World::HasScene(std::string_view name) const { return builders_.count(std::string(name)) != 0; }

void World::UnloadScene(Scene& s) {
  // From here on scenes() leaves it out, though its memory stays until a flush.
  s.unloading_ = true;
  for (GameObject* r : s.Roots()) Destroy(r);
}

// Both callers have checked the name. A Single load only marks the old scenes, so code running in
// one of them can finish before the next flush frees it.
Scene& World::BuildScene(const std::string& name, LoadSceneMode mode) {
  if (mode == LoadSceneMode::Single) {
    for (auto& s : scenes_) {
      if (!s->unloading_) UnloadScene(*s);
    }
  }
  scenes_.push_back(std::unique_ptr<Scene>(new Scene(*this, name, false)));
  Scene& scene = *scenes_.back();
  Scene* previous = active_scene_;
  // Switched before the builder runs, so objects it makes through CreateObject without a parent
  // land in the new scene.
  active_scene_ = &scene;
  // A builder may load another scene. Only the outermost build wakes components, once all nested
  // builders are done.
  ++building_depth_;
  SceneBuilder builder = builders_[name];  // a copy: the builder may register scenes
  builder(scene);
  --building_depth_;
  // An additive load gives the active role back, unless that scene was unloaded meanwhile.
  if (mode == LoadSceneMode::Additive && previous && !previous->unloading_) active_scene_ = previous;
  if (!building()) {
    // Covers all scenes, as nested builds left theirs unsynced. Components already in step are not
    // notified again.
    for (Scene* s : scenes()) {
      for (GameObject* r : s->Roots()) SyncSubtree(*r);
    }
  }
  dirty_.MarkAll();
  // Listeners of an outermost load run after Awake and OnEnable.
  sceneLoaded.Emit(scene);
  return scene;
}

Scene* World::LoadScene(std::string_view name, LoadSceneMode mode) {
  std::string key(name);
  if (!builders_.count(key)) {
    ReportMisuse("LoadScene: no scene named \"" + key + "\"");
    return nullptr;
  }
  return &BuildScene(key, mode);
}

std::shared_ptr<SceneLoad> World::LoadSceneAsync(std::string_view name, LoadSceneMode mode) {
  std::string key(name);
  if (!builders_.count(key)) {
    ReportMisuse("LoadSceneAsync: no scene named \"" + key + "\"");
    return nullptr;
  }
  auto load = std::make_shared<SceneLoad>();
  load->name_ = key;
  load->additive_ = mode == LoadSceneMode::Additive;
  // Just queued; the builder runs later, from ProgressLoads at a frame's end.
  loads_.push_back(load);
  return load;
}

void World::ProgressLoads() {
  if (loads_.empty()) return;
  // Only the oldest load advances. One held back by allowSceneActivation also holds back those
  // behind it.
  std::shared_ptr<SceneLoad> load = loads_.front();
  if (load->progress_ < kLoadHold) {
    // Goes 0.3, 0.6, 0.9 over three frames, so the scene is built in the fourth at the earliest.
    load->progress_ = std::min(kLoadHold, load->progress_ + kLoadStep);
    return;
  }
  if (!load->allowSceneActivation) return;
  // Removed before the build, so loads queued by the builder or callbacks find a consistent queue.
  loads_.erase(loads_.begin());
  Scene& scene = BuildScene(load->name_, load->additive_ ? LoadSceneMode::Additive : LoadSceneMode::Single);
  load->progress_ = 1;
  load->done_ = true;
  if (load->completed) load->completed(scene);
}

std::vector<GameObject*> World::OrderedRoots() const {
  std::vector<GameObject*> roots;
  for (Scene* s : scenes()) {
    for (const auto& r : s->roots_) roots.push_back(r.get());
  }
  // Stable, so roots with equal sorting order keep their scene and list order.
  std::stable_sort(roots.begin(), roots.end(),
                   [](const GameObject* a, const GameObject* b) { return a->sorting_order_ < b->sorting_order_; });
  return roots;
}

void World::ForEachInDrawOrder(const std::function<void(GameObject&)>& fn) const {
  std::function<void(GameObject&)> walk = [&](GameObject& o) {
    if (!o.active_in_hierarchy_ || o.IsDestroying()) return;
    // Parents come before their children, so children are drawn on top.
    fn(o);
    for (std::size_t i = 0; i < o.children_.size(); ++i) walk(*o.children_[i]);
  };
  for (GameObject* r : OrderedRoots()) walk(*r);
}

std::vector<GameObject*> World::DrawOrder() const {
  std::vector<GameObject*> out;
  ForEachInDrawOrder([&](GameObject& g) { out.push_back(&g); });
  return out;
}

// ---- application events ----

void World::SetApplicationPaused(bool paused) {
  // Repeating the current state sends nothing.
  if (paused == paused_) return;
  paused_ = paused;
  Broadcast([paused](Component& c) { c.OnApplicationPause(paused); });
}

Connection World::AddBackgroundWork(std::function<std::optional<double>()> work) {
  // Slots are found by id, since their positions shift when others are removed.
  const std::uint64_t id = next_background_id_++;
  background_work_->push_back({id, std::move(work)});
  // Weak, so a connection that outlives the world does nothing.
  std::weak_ptr<std::vector<BackgroundSlot>> weak = background_work_;
  return Connection([weak, id] {
    if (auto list = weak.lock()) std::erase_if(*list, [id](const BackgroundSlot& s) { return s.id == id; });
  });
}

std::optional<double> World::RunBackgroundWork() {
  const double now = clock_->Now();
  const double real_dt = std::max(0.0, now - last_clock_);
  // Uses up the elapsed time, so the next Tick does not count it again. Only unscaledTime moves
  // here; time stays where it was.
  last_clock_ = now;
  time_.unscaledTime += real_dt * time_.speed;
  std::optional<double> wish;
  auto work = *background_work_;  // a work may drop itself
  for (const BackgroundSlot& s : work) {
    if (!s.fn) continue;
    // The smallest wish wins: 5 and 2 give 2. With no wish at all the result is empty.
    if (auto w = s.fn()) wish = wish ? std::min(*wish, *w) : *w;
  }
  return wish;
}

void World::SetApplicationFocus(bool focused) {
  Broadcast([focused](Component& c) { c.OnApplicationFocus(focused); });
}

void World::Quit() {
  if (quit_requested_) return;
  // Set before the broadcast, so a Quit from inside OnApplicationQuit returns at once.
  quit_requested_ = true;
  Broadcast([](Component& c) { c.OnApplicationQuit(); });
}

void World::SetAudio(std::unique_ptr<Audio> audio) {
  // Null is ignored, so the world keeps the audio it has.
  if (audio) audio_ = std::move(audio);
}

}  // namespace engine
