#include "engine/app/App.hpp"
#include "engine/app/SessionBus.hpp"

#include <SDL.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"
#include "engine/input/EventSystem.hpp"
#include "base/log/Log.hpp"
#include "base/prefs/PrefsStore.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/routine/RoutineScheduler.hpp"
#include "engine/tween/TweenManager.hpp"
#include "engine/ui/InputField.hpp"
#include "engine/ui/SceneRenderer.hpp"
#include "engine/ui/UiContext.hpp"

namespace engine {

namespace {
const log::Channel kLog("app");
// A frame of the window loop when something moves.
constexpr double kFrameSeconds = 1.0 / 60.0;
// SDL takes its timeout in int milliseconds.
constexpr double kLongestSleepSeconds = 3600.0;

// The copies a fade keeps are large and short-lived; once freed, the
// allocator would otherwise keep their pages and the idle game would stay
// that much bigger.
void TrimFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

// SDL's own messages (and the renderer's) go where every other line goes.
void SdlLogLine(void*, int, SDL_LogPriority priority, const char* message) {
  log::Level level = log::Level::Info;
  if (priority <= SDL_LOG_PRIORITY_DEBUG) level = log::Level::Debug;
  else if (priority == SDL_LOG_PRIORITY_WARN) level = log::Level::Warning;
  else if (priority >= SDL_LOG_PRIORITY_ERROR) level = log::Level::Error;
  log::Write(level, "sdl", message ? message : "");
}

double MonotonicSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

std::unique_ptr<App> App::Create(const AppConfig& config, std::string* error) {
  std::unique_ptr<App> app(new App());
  SDL_LogSetOutputFunction(&SdlLogLine, nullptr);
  SDL_LogSetPriority(SDL_LOG_CATEGORY_RENDER, SDL_LOG_PRIORITY_INFO);
  app->headless_ = config.headless;
  const int w = std::max(config.width, 1), h = std::max(config.height, 1);
  if (config.headless) {
    app->renderer_ = render::Renderer::CreateHeadless(w, h);
  } else {
    kLog.Info(AvoidAutolaunchedBus());
    // A card game lets the screen saver come like any quiet program (and
    // SDL then has no reason to ask the session bus to hold it off).
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
      if (error) *error = std::string("cannot start SDL events: ") + SDL_GetError();
      return nullptr;
    }
    render::WindowSetup setup;
    setup.title = config.title;
    setup.width = w;
    setup.height = h;
    setup.fit_to_display = config.fit_to_display;
    setup.shape_w = config.shape_w;
    setup.shape_h = config.shape_h;
    app->renderer_ = render::Renderer::CreateWindow(setup);
    if (app->renderer_) {
      kLog.Info("window " + std::to_string(app->renderer_->width()) + "x" + std::to_string(app->renderer_->height()) +
                ", drawn by " + app->renderer_->name());
    }
  }
  if (!app->renderer_) {
    if (error) {
      *error = config.headless ? "cannot create the headless canvas: " : "cannot open a window: ";
      *error += SDL_GetError();
    }
    return nullptr;
  }
  const Vec2 canvas{static_cast<float>(app->renderer_->width()), static_cast<float>(app->renderer_->height())};
  if (config.headless) {
    app->world_ = World::CreateHeadless(canvas);
  } else {
    app->world_ = std::make_unique<World>(std::make_unique<RealClock>(), canvas);
  }
  app->ui_ = std::make_unique<ui::UiContext>(*app->world_, *app->renderer_);
  app->scene_renderer_ = std::make_unique<ui::SceneRenderer>(*app->world_, *app->renderer_, app->ui_.get());
  // A window draws every frame of a fade; headless runs draw on demand.
  app->scene_renderer_->SetKeepBackLayer(!config.headless);
  return app;
}

App::~App() {
  if (world_ && !world_->quitRequested() && running_) world_->Quit();
  // Components go first: their last callbacks may still look at the UI context.
  world_.reset();
  scene_renderer_.reset();
  ui_.reset();
  renderer_.reset();
  if (!headless_) SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

void App::AdoptPrefs(std::unique_ptr<prefs::PrefsStore> store) { prefs_ = std::move(store); }

// ---------------------------------------------------------------- input

GameObject* App::PointerDown(int id, Vec2 position) {
  if (ui::InputField* field = ui::InputField::Focused(*world_)) {
    GameObject* hit = world_->events().Raycast(position);
    if (!hit || !hit->IsChildOf(field->gameObject())) field->DeactivateInputField();
  }
  return world_->events().PointerDown(id, position);
}

void App::PointerMove(int id, Vec2 position) { world_->events().PointerMove(id, position); }

GameObject* App::PointerUp(int id, Vec2 position) { return world_->events().PointerUp(id, position); }

bool App::TextInput(std::string_view utf8) {
  ui::InputField* field = ui::InputField::Focused(*world_);
  if (!field) return false;
  field->InsertText(utf8);
  return true;
}

bool App::Back() {
  if (ui::InputField* field = ui::InputField::Focused(*world_)) {
    field->DeactivateInputField();
    return true;
  }
  return world_->events().SendKey(KeyAction::Back);
}

// ---------------------------------------------------------------- state

void App::EnterBackground() {
  if (background_) return;
  background_ = true;
  kLog.Info("to the background");
  world_->SetApplicationFocus(false);
  world_->SetApplicationPaused(true);
  background_wake_ = world_->RunBackgroundWork();
}

void App::EnterForeground() {
  if (!background_) return;
  background_ = false;
  kLog.Info("back to the foreground");
  world_->SetApplicationPaused(false);
  world_->SetApplicationFocus(true);
  scene_renderer_->Invalidate();
}

void App::Quit() {
  if (world_->quitRequested()) return;
  kLog.Info("quitting");
  world_->Quit();
}

bool App::quitRequested() const { return world_->quitRequested(); }

// ---------------------------------------------------------------- frames

void App::StepFrames(int frames) {
  if (frames <= 0) return;
  VirtualClock* clock = world_->virtualClock();
  if (!clock) return;
  if (background_) {
    clock->Advance(frames * kVirtualFrameSeconds);
    world_->RunBackgroundWork();
    return;
  }
  // Gathering the dirty region now and then keeps it small over long runs
  // without a single drawn frame.
  constexpr int kCollectEvery = 120;
  for (int done = 0; done < frames && !world_->quitRequested();) {
    int n = std::min(kCollectEvery, frames - done);
    world_->StepFrames(n);
    done += n;
    scene_renderer_->Collect();
  }
}

double App::now() const { return world_->clock().Now(); }

bool App::Draw() { return scene_renderer_->Draw(); }

void App::Resize(int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (width != renderer_->width() || height != renderer_->height()) renderer_->Resize(width, height);
  world_->SetCanvasSize({static_cast<float>(renderer_->width()), static_cast<float>(renderer_->height())});
  scene_renderer_->Invalidate();
}

Connection App::AddWakeSource(std::function<std::optional<double>()> source) {
  uint64_t id = next_wake_id_++;
  wake_sources_->push_back({id, std::move(source)});
  std::weak_ptr<std::vector<WakeSlot>> weak = wake_sources_;
  return Connection([weak, id] {
    if (auto list = weak.lock()) std::erase_if(*list, [id](const WakeSlot& s) { return s.id == id; });
  });
}

std::optional<double> App::NextWake() const {
  if (world_->tweens().AnyRunning() || world_->events().AnyPointerDown()) return 0.0;
  const RoutineScheduler::Wakes wakes = world_->routines().NextWakes();
  std::optional<double> wake = wakes.real;
  // A frame's game time is capped (kMaximumDeltaSeconds): a game-time wait
  // further off is reached through frames at least that often.
  if (wakes.game) {
    const double game = std::min(*wakes.game, kMaximumDeltaSeconds);
    wake = wake ? std::min(*wake, game) : game;
  }
  auto sources = *wake_sources_;  // a source may drop itself
  for (const WakeSlot& s : sources) {
    if (!s.fn) continue;
    if (auto w = s.fn()) wake = wake ? std::min(*wake, *w) : *w;
  }
  if (wake && *wake < 0) wake = 0.0;
  return wake;
}

// ---------------------------------------------------------------- window loop

// The first frame presented and the first rest after it are logged with a
// monotonic time stamp that other processes can compare (benchmarks measure
// a start from outside).
void App::ReportPresented() {
  if (first_present_reported_) return;
  first_present_reported_ = true;
  kLog.Info("first frame presented (monotonic " + std::to_string(MonotonicSeconds()) + " s)");
}

void App::ShowFirstFrame() {
  if (headless_ || world_->quitRequested()) return;
  world_->Tick();
  if (Draw()) ReportPresented();
}

void App::ReportSettled() {
  if (settled_reported_ || !first_present_reported_ || world_->tweens().AnyRunning() ||
      !automation_.Busy().empty())
    return;
  settled_reported_ = true;
  const double cpu_s = static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
  kLog.Info("start-up settled (monotonic " + std::to_string(MonotonicSeconds()) + " s, cpu " +
            std::to_string(cpu_s) + " s, " + std::to_string(renderer_->frames_drawn()) + " frames)");
}

void App::SyncTextInput() {
  bool want = ui::InputField::Focused(*world_) != nullptr;
  if (want == text_input_on_) return;
  text_input_on_ = want;
  if (want) SDL_StartTextInput();
  else SDL_StopTextInput();
}

void App::HandleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
    case SDL_APP_TERMINATING:
      Quit();
      break;
    case SDL_APP_WILLENTERBACKGROUND:
      EnterBackground();
      break;
    case SDL_APP_DIDENTERFOREGROUND:
      EnterForeground();
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          Resize(e.window.data1, e.window.data2);
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          world_->SetApplicationFocus(false);
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          world_->SetApplicationFocus(true);
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
          minimised_ = true;
          EnterBackground();
          break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
          if (minimised_) {
            minimised_ = false;
            EnterForeground();
          }
          break;
        case SDL_WINDOWEVENT_EXPOSED:
          // The renderer shows its kept canvas again; the scene did not change.
          break;
        default:
          break;
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
        PointerDown(kMousePointerId, {static_cast<float>(e.button.x), static_cast<float>(e.button.y)});
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
        PointerUp(kMousePointerId, {static_cast<float>(e.button.x), static_cast<float>(e.button.y)});
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which != SDL_TOUCH_MOUSEID && world_->events().IsPointerDown(kMousePointerId))
        PointerMove(kMousePointerId, {static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)});
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // Touch positions are fractions of the window.
      Vec2 p{e.tfinger.x * static_cast<float>(renderer_->width()),
             e.tfinger.y * static_cast<float>(renderer_->height())};
      int id = static_cast<int>(e.tfinger.fingerId & 0x7fffffff);
      if (e.type == SDL_FINGERDOWN) PointerDown(id, p);
      else if (e.type == SDL_FINGERMOTION) PointerMove(id, p);
      else PointerUp(id, p);
      break;
    }
    case SDL_TEXTINPUT:
      TextInput(e.text.text);
      break;
    case SDL_KEYDOWN: {
      SDL_Keycode key = e.key.keysym.sym;
      if (ui::InputField* field = ui::InputField::Focused(*world_)) {
        switch (key) {
          case SDLK_BACKSPACE: field->Backspace(); break;
          case SDLK_DELETE: field->DeleteForward(); break;
          case SDLK_LEFT: field->MoveCaret(-1); break;
          case SDLK_RIGHT: field->MoveCaret(1); break;
          case SDLK_HOME: field->MoveCaretToStart(); break;
          case SDLK_END: field->MoveCaretToEnd(); break;
          case SDLK_RETURN:
          case SDLK_KP_ENTER: field->Submit(); break;
          case SDLK_ESCAPE:
          case SDLK_AC_BACK: field->DeactivateInputField(); break;
          default: break;
        }
        break;
      }
      if (e.key.repeat) break;
      const bool ctrl = (e.key.keysym.mod & KMOD_CTRL) != 0;
      if (key == SDLK_ESCAPE || key == SDLK_AC_BACK) Back();
      else if (ctrl && key == SDLK_z) world_->events().SendKey(KeyAction::Undo);
      else if (ctrl && key == SDLK_n) world_->events().SendKey(KeyAction::New);
      else if (ctrl && key == SDLK_h) world_->events().SendKey(KeyAction::Hint);
      else world_->events().SendKey(KeyEvent{KeyAction::Other, static_cast<int>(key)});
      break;
    }
    default:
      break;
  }
}

int App::Run() {
  if (headless_) {
    kLog.Error("Run needs a window; headless runs are stepped by the driver");
    return 1;
  }
  running_ = true;
  // Desktop SDL starts with text input on; a phone would show its keyboard.
  SDL_StopTextInput();
  text_input_on_ = false;
  scene_renderer_->Invalidate();
  uint64_t last_frame = SDL_GetPerformanceCounter();
  const double period = 1.0 / static_cast<double>(SDL_GetPerformanceFrequency());
  while (!world_->quitRequested()) {
    SDL_Event e;
    std::optional<double> wake = background_ ? background_wake_ : NextWake();
    bool frame_due = !background_ && wake && *wake <= 0;
    if (!frame_due) {
      // At rest these would only hold memory.
      const bool freed_layer = scene_renderer_->ReleaseBackLayer();
      if (renderer_->ReleaseScratch() || freed_layer) TrimFreedMemory();
      ReportSettled();
      // Nothing moves: sleep until input or the next timer (NextWake keeps
      // game-time waits on time). In the background only the background
      // work's wish counts.
      int timeout_ms = wake ? static_cast<int>(std::ceil(std::min(*wake, kLongestSleepSeconds) * 1000.0)) : -1;
      int got = timeout_ms < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, std::max(timeout_ms, 1));
      if (got) HandleEvent(e);
    }
    while (SDL_PollEvent(&e)) HandleEvent(e);
    if (world_->quitRequested()) break;
    SyncTextInput();
    if (background_) {
      background_wake_ = world_->RunBackgroundWork();
      continue;
    }

    world_->Tick();
    bool drawn = Draw();
    SyncTextInput();
    if (drawn) ReportPresented();
    // A drawn frame waited for the display if the renderer is paced by it;
    // otherwise hold a frame's length so animations and polling routines
    // keep to the frame rate instead of spinning.
    const bool paced = drawn && renderer_->paced_by_display();
    if (!paced && NextWake().value_or(1.0) <= 0) {
      double elapsed = static_cast<double>(SDL_GetPerformanceCounter() - last_frame) * period;
      if (elapsed < kFrameSeconds) SDL_Delay(static_cast<Uint32>((kFrameSeconds - elapsed) * 1000.0));
    }
    last_frame = SDL_GetPerformanceCounter();
  }
  running_ = false;
  return 0;
}

}  // namespace engine
