#pragma once
// The running engine: clocks, scenes, the frame, routines, tweens, input,
// audio and the dirty region. One per app (tests make their own).
//
// One frame (Tick):
//   1. clocks advance (game time scaled, capped at kMaximumDeltaSeconds)
//   2. Start of components that became ready since the last frame
//   3. FixedUpdate for each fixed step of 0.02 s that fell due
//   4. Update
//   5. tweens advance
//   6. routines whose wait is over resume
//   7. tweens created since 5 take their first (zero) step
//   8. LateUpdate
//   9. scene loads progress / activate; deferred destroys are carried out
// Nothing here reads a global clock: all time comes from the Clock given.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/DirtyRegion.hpp"
#include "engine/core/Math.hpp"
#include "engine/core/Scene.hpp"
#include "engine/core/Signal.hpp"
#include "engine/time/Clock.hpp"
#include "engine/time/Time.hpp"

namespace engine {

class Audio;
class Component;
class EventSystem;
class GameObject;
class RoutineScheduler;
class TweenManager;

inline constexpr Vec2 kReferenceCanvasSize{1080, 1920};

class World {
 public:
  explicit World(std::unique_ptr<Clock> clock, Vec2 canvas_size = kReferenceCanvasSize);
  // A world on a virtual clock (headless runs and tests).
  static std::unique_ptr<World> CreateHeadless(Vec2 canvas_size = kReferenceCanvasSize);
  World(const World&) = delete;
  World& operator=(const World&) = delete;
  // Destroys every scene (OnDisable, OnDestroy) and ends all routines and tweens.
  ~World();

  // ---- clocks and frames ----
  const Time& time() const { return time_; }
  void SetTimeScale(double scale);
  // The one speed factor of every clock, real-time waits included (1: as the wall).
  void SetSpeed(double speed);
  Clock& clock() { return *clock_; }
  // The clock when it is virtual, else null.
  VirtualClock* virtualClock() { return virtual_clock_; }
  void Tick();
  bool inTick() const { return in_tick_; }
  // Virtual clock only (else nothing happens and 0 is returned): advance by
  // whole frames of kVirtualFrameSeconds and tick each.
  int StepFrames(int frames);
  // The whole frames covering `seconds` (at least one when seconds > 0).
  int StepSeconds(double seconds);

  // ---- canvas ----
  Vec2 canvasSize() const { return canvas_size_; }
  void SetCanvasSize(Vec2 size);

  // ---- objects ----
  // A root of the active scene when parent is null.
  GameObject* CreateObject(std::string name, GameObject* parent = nullptr, bool active = true);
  // "Root/Child/..." searched over the loaded scenes in load order (the
  // persistent one last); objects being destroyed are skipped, inactive
  // ones are found.
  GameObject* Find(std::string_view path) const;
  // Moves the object's root into the persistent scene, which scene loads keep.
  void DontDestroyOnLoad(GameObject* object);

  // ---- scenes ----
  Scene& activeScene() { return *active_scene_; }
  // Loaded scenes in load order, the persistent one last (if made).
  std::vector<Scene*> scenes() const;
  void RegisterScene(std::string name, SceneBuilder builder);
  bool HasScene(std::string_view name) const;
  // Builds the scene now (Single: the other non-persistent scenes are
  // destroyed first; their objects are freed at the end of the frame).
  // Null (logged) for an unknown name.
  Scene* LoadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
  // Null (logged) for an unknown name.
  std::shared_ptr<SceneLoad> LoadSceneAsync(std::string_view name,
                                            LoadSceneMode mode = LoadSceneMode::Single);
  Signal<void(Scene&)> sceneLoaded;

  // ---- drawing support ----
  // Active objects in drawing order: roots by sortingOrder, then scene order
  // (persistent scene last), then sibling index; each subtree parents first.
  // Objects being destroyed are left out. Raycasts go the reverse way.
  void ForEachInDrawOrder(const std::function<void(GameObject&)>& fn) const;
  std::vector<GameObject*> DrawOrder() const;
  DirtyRegion& dirty() { return dirty_; }

  // ---- application events ----
  void SetApplicationPaused(bool paused);
  bool applicationPaused() const { return paused_; }
  void SetApplicationFocus(bool focused);
  // OnApplicationQuit to every active component (once), then quitRequested.
  void Quit();
  // While the app is in the background no frame runs, but this work does
  // (the device's notification delivery): each returns the seconds until it
  // wants to run again (nullopt: no wish of its own).
  [[nodiscard]] Connection AddBackgroundWork(std::function<std::optional<double>()> work);
  // Moves the real clock on (game time stays) and runs the background work;
  // the soonest wish.
  std::optional<double> RunBackgroundWork();
  bool quitRequested() const { return quit_requested_; }

  // ---- services ----
  RoutineScheduler& routines() { return *routines_; }
  TweenManager& tweens() { return *tweens_; }
  EventSystem& events() { return *events_; }
  Audio& audio() { return *audio_; }
  void SetAudio(std::unique_ptr<Audio> audio);

  // Destruction requests (normally through engine::Destroy).
  void Destroy(GameObject* object);
  void Destroy(Component* component);

 private:
  friend class GameObject;
  friend class Component;
  friend class Scene;
  friend class Transform;

  // Lifecycle plumbing.
  void SyncComponent(Component& c);
  void SyncSubtree(GameObject& g);
  bool ShouldBeEnabled(const Component& c) const;
  void CollectComponents(std::vector<Component*>& out) const;
  void FlushDestroys();
  void DestroyNow(GameObject& g);
  void UnloadScene(Scene& s);
  Scene& BuildScene(const std::string& name, LoadSceneMode mode);
  void ProgressLoads();
  std::unique_ptr<GameObject> Detach(GameObject& g);
  bool building() const { return building_depth_ > 0; }
  void Broadcast(const std::function<void(Component&)>& fn);
  std::vector<GameObject*> OrderedRoots() const;

  std::unique_ptr<Clock> clock_;
  VirtualClock* virtual_clock_ = nullptr;
  Time time_;
  double last_clock_ = 0;
  bool in_tick_ = false;
  Vec2 canvas_size_;

  std::vector<std::unique_ptr<Scene>> scenes_;  // load order
  std::unique_ptr<Scene> persistent_;
  Scene* active_scene_ = nullptr;
  std::unordered_map<std::string, SceneBuilder> builders_;
  std::vector<std::shared_ptr<SceneLoad>> loads_;
  int building_depth_ = 0;

  struct BackgroundSlot {
    std::uint64_t id;
    std::function<std::optional<double>()> fn;
  };
  std::shared_ptr<std::vector<BackgroundSlot>> background_work_ = std::make_shared<std::vector<BackgroundSlot>>();
  std::uint64_t next_background_id_ = 1;

  std::vector<GameObject*> doomed_objects_;
  std::vector<Component*> doomed_components_;
  bool flushing_ = false;
  bool tearing_down_ = false;

  bool paused_ = false;
  bool quit_requested_ = false;

  DirtyRegion dirty_;
  std::unique_ptr<RoutineScheduler> routines_;
  std::unique_ptr<TweenManager> tweens_;
  std::unique_ptr<EventSystem> events_;
  std::unique_ptr<Audio> audio_;
};

// Engine precondition failures: logged, and the call returns a safe value.
// The app routes them to the log; by default they go to stderr.
void SetMisuseHandler(std::function<void(std::string_view)> handler);
void ReportMisuse(std::string_view message);

}  // namespace engine
