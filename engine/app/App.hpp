#pragma once
// The running program: one World (scenes, clocks, routines, tweens, input),
// the Renderer (a window, or a headless canvas), the UI context and the
// drawing walk, and the automation registry the game plugs its driver
// commands into.
//
// Window mode (Run): SDL events become pointer, key and text input; a resize
// relayouts and redraws everything; losing focus, minimising and going to
// the background pause; closing quits (quit handlers first). When nothing
// moves the loop sleeps in SDL_WaitEventTimeout until the next input or the
// next routine that falls due, so an idle game costs no CPU. Where
// presenting does not wait for the display, the loop keeps to 60 frames a
// second itself.
// Headless mode: time moves only by StepFrames (the driver), on the virtual
// clock; frames are drawn only when someone asks (screenshot).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/automation/Registry.hpp"
#include "engine/core/Math.hpp"
#include "engine/core/Signal.hpp"

union SDL_Event;

namespace engine {

class World;
class GameObject;
namespace render {
class Renderer;
}
namespace prefs {
class PrefsStore;
}
namespace ui {
class UiContext;
class SceneRenderer;
}  // namespace ui

struct AppConfig {
  bool headless = true;
  int width = 1080, height = 1920;
  std::string title = "Brightpip";
  // Window: a size too big for the display's usable area becomes the
  // largest window of shape_w:shape_h that fits.
  bool fit_to_display = false;
  int shape_w = 0, shape_h = 0;
};

class App {
 public:
  // Null, with the reason in `error`, when no renderer could be made.
  static std::unique_ptr<App> Create(const AppConfig& config, std::string* error);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  bool headless() const { return headless_; }
  World& world() { return *world_; }
  render::Renderer& renderer() { return *renderer_; }
  ui::UiContext& ui() { return *ui_; }
  ui::SceneRenderer& sceneRenderer() { return *scene_renderer_; }
  automation::Registry& automation() { return automation_; }

  // The preference store (owned from here on), null until given.
  void AdoptPrefs(std::unique_ptr<prefs::PrefsStore> store);
  // A store owned elsewhere (the framework's), which must outlive the app.
  void UsePrefs(prefs::PrefsStore* store) { prefs_view_ = store; }
  prefs::PrefsStore* prefs() { return prefs_view_ ? prefs_view_ : prefs_.get(); }

  // ---- input, as the platform delivers it (screen pixels) ----
  // A press outside the focused text field ends its editing first.
  GameObject* PointerDown(int id, Vec2 position);
  void PointerMove(int id, Vec2 position);
  GameObject* PointerUp(int id, Vec2 position);
  // Typed text goes to the focused field; false when none is focused.
  bool TextInput(std::string_view utf8);
  // The device back button: ends text editing, else goes to the key
  // handlers (EventSystem::OnKey, KeyAction::Back). Whether anyone took it.
  bool Back();

  // ---- application state ----
  // Background (focus lost, then paused) and back (unpaused, then focus).
  void EnterBackground();
  void EnterForeground();
  bool inBackground() const { return background_; }
  // Quit handlers run (OnApplicationQuit), then quitRequested().
  void Quit();
  bool quitRequested() const;

  // ---- frames ----
  // Headless: whole frames of 1/60 s on the virtual clock. In the
  // background no frames run, but the clock still moves (time passes
  // while the app is away).
  void StepFrames(int frames);
  // Seconds on the app's clock since start.
  double now() const;
  // Draws what changed; false when nothing did.
  bool Draw();
  // The canvas size changed (window resize, or asked for): relayout and full redraw.
  void Resize(int width, int height);
  // Window mode: runs one frame and shows it now, so that the player sees
  // the first picture before the slower parts of a start; nothing headless.
  void ShowFirstFrame();
  // Window mode: runs until quit; returns the exit code.
  int Run();

  // Something outside the scene needs frames (an HTTP transfer in flight):
  // while the function returns a value the loop wakes within that many
  // seconds (0: every frame).
  [[nodiscard]] Connection AddWakeSource(std::function<std::optional<double>()> source);
  // Seconds until the window loop must run a frame; nullopt: only on input.
  std::optional<double> NextWake() const;

 private:
  App() = default;
  void HandleEvent(const SDL_Event& e);
  void SyncTextInput();
  void ReportSettled();
  void ReportPresented();

  bool headless_ = true;
  std::unique_ptr<render::Renderer> renderer_;
  std::unique_ptr<World> world_;
  std::unique_ptr<ui::UiContext> ui_;
  std::unique_ptr<ui::SceneRenderer> scene_renderer_;
  std::unique_ptr<prefs::PrefsStore> prefs_;
  prefs::PrefsStore* prefs_view_ = nullptr;
  automation::Registry automation_;
  struct WakeSlot {
    uint64_t id;
    std::function<std::optional<double>()> fn;
  };
  std::optional<double> background_wake_;  // what the background work asked for
  std::shared_ptr<std::vector<WakeSlot>> wake_sources_ = std::make_shared<std::vector<WakeSlot>>();
  uint64_t next_wake_id_ = 1;
  bool background_ = false;
  bool minimised_ = false;
  bool text_input_on_ = false;
  bool running_ = false;
  bool first_present_reported_ = false;
  bool settled_reported_ = false;
};

}  // namespace engine
