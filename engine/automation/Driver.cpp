/*
 * Runs an app from text commands. Run reads a line, Handle parses it, looks the command up in the
 * app's registry and calls its handler with a Command and this driver, and the outcome becomes one
 * JSON reply. The built-in handlers use the same helpers that game commands can call: Step,
 * Settle, Tap, Drag and Find. Input helpers step frames themselves, so their effects have been
 * applied by the time the reply is written. Quitting, by command or by the game, ends the loop
 * after the current reply.
 */
#include "engine/automation/Driver.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <exception>
#include <istream>
#include <ostream>

#include "base/log/Log.hpp"
#include "base/prefs/PrefsStore.hpp"
#include "engine/app/App.hpp"
#include "engine/audio/Audio.hpp"
#include "engine/automation/JsonLine.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/Scene.hpp"
#include "engine/core/World.hpp"
#include "engine/input/EventSystem.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/tween/TweenManager.hpp"
#include "engine/ui/InputField.hpp"
#include "engine/ui/Text.hpp"

namespace engine::automation {

namespace json = boost::json;

namespace {

const log::Channel kLog("driver");

// Touch pointer the driver presses with (mouse ids are negative).
constexpr int kDriverPointer = 0;
// No single step runs longer than a virtual day.
constexpr double kMaxStepSeconds = 24 * 3600.0;
constexpr double kDefaultSettleSeconds = 30.0;

json::array RectOf(const GameObject& g) {
  // For edges 10.4 and 20.6 this gives x 10 and width 21 - 10 = 11. Rounding the width 10.2 by
  // itself would give 10 and miss the right edge by a pixel.
  RectF b = g.transform().worldBounds();
  // Whole pixels: edges rounded, so x + w is the rounded right edge.
  double x0 = std::round(b.x), y0 = std::round(b.y);
  double x1 = std::round(b.xMax()), y1 = std::round(b.yMax());
  json::array a;
  for (double v : {x0, y0, x1 - x0, y1 - y0}) a.emplace_back(static_cast<int64_t>(v));
  return a;
}

// A null in the reply means that no object was hit.
json::value PathOrNull(const std::optional<std::string>& path) {
  if (!path) return nullptr;
  return json::value(*path);
}

// Floats are widened to double, so a stored 0.1f shows up as 0.10000000149011612.
json::value PrefValue(const prefs::Value& v) {
  if (auto* s = std::get_if<std::string>(&v)) return json::value(*s);
  if (auto* i = std::get_if<std::int32_t>(&v)) return json::value(static_cast<int64_t>(*i));
  return json::value(static_cast<double>(std::get<float>(v)));
}

// Every object of the loaded scenes, hidden ones too, in drawing order:
// roots by sorting order then scene order, each subtree parents first.
void VisitTree(World& world, const std::function<void(GameObject&)>& fn) {
  // The roots are collected from the scenes first, so the sort orders them across scenes and not
  // just within one.
  std::vector<GameObject*> roots;
  for (Scene* s : world.scenes())
    for (GameObject* r : s->Roots()) roots.push_back(r);
  // The sort has to be stable: roots with equal sorting order keep the order in which the scenes
  // listed them.
  std::stable_sort(roots.begin(), roots.end(),
                   [](GameObject* a, GameObject* b) { return a->sortingOrder() < b->sortingOrder(); });
  for (GameObject* r : roots) {
    r->ForEachInSubtree([&](GameObject& g) {
      if (!g.IsDestroying()) fn(g);
    });
  }
}

// Sums of 1/60 s frames: drop the float dust (1.0000000000000013 -> 1).
double Rounded(double seconds) { return std::round(seconds * 1e6) / 1e6; }

}  // namespace

// The driver keeps a reference to the app, which must outlive it. The built-in commands are
// registered right away, so Handle works as soon as construction ends.
Driver::Driver(App& app) : app_(app) { RegisterGeneric(); }

// ---------------------------------------------------------------- lines

std::string Driver::Handle(std::string_view line) {
  json::object reply;
  // Builds a fresh object, so fields a handler had already put in its reply do not appear beside
  // an error.
  auto fail = [&](std::string error) {
    json::object r;
    r["ok"] = false;
    r["error"] = std::move(error);
    return ToJsonLine(r);
  };
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  // A blank line gets an error reply too, which keeps replies matched one to one with input lines.
  if (line.find_first_not_of(" \t") == std::string_view::npos) return fail("empty line: expected a JSON object");

  boost::system::error_code ec;
  json::value parsed = json::parse(line, ec);
  if (ec) return fail("malformed JSON: " + ec.message());
  const json::object* args = parsed.if_object();
  if (!args) return fail("expected a JSON object such as {\"do\":\"screen\"}");
  // The command refers to the object inside `parsed`, which therefore has to live until the reply
  // is built.
  Command c(*args);
  if (!args->contains("do")) return fail("missing \"do\": the command name");
  // An empty name also stands for a "do" that is not a string.
  if (c.name().empty()) return fail("\"do\" must be a command name");

  // The handler is copied before the call, so it stays valid even if the command changes the
  // registrations while it runs.
  const Registry::Handler* handler = app_.automation().FindCommand(c.name());
  if (!handler) return fail("unknown command \"" + std::string(c.name()) + "\"");
  // Handlers report failures through the command; anything thrown past them
  // still becomes one reply so the driver keeps going.
  Registry::Handler h = *handler;
  try {
    h(c, *this);
  } catch (const std::exception& e) {
    c.Fail(std::string("internal error: ") + e.what());
  }
  if (c.failed()) return fail(c.error());
  // "ok" goes in first and so leads the line, as the object keeps insertion order. A handler field
  // with that same key would replace it.
  json::object r;
  r["ok"] = true;
  for (auto& kv : c.reply()) r[kv.key()] = kv.value();
  return ToJsonLine(r);
}

int Driver::Run(std::istream& in, std::ostream& out) {
  std::string line;
  while (!quit_ && std::getline(in, line)) {
    // The reply is written and flushed before the quit checks, so the command that ends the run is
    // still answered. Without the flush, a client waiting for its answer on a pipe could hang.
    std::string reply = Handle(line);
    out << reply << '\n';
    out.flush();
    // The game may quit by itself (a fatal error's only button).
    if (app_.quitRequested()) quit_ = true;
  }
  // Reached with `quit_` unset when the input ended without a quit, so the app is told here.
  if (!quit_) {
    kLog.Info("end of input: quitting");
    app_.Quit();
    quit_ = true;
  }
  return 0;
}

// ---------------------------------------------------------------- helpers

int Driver::Step(double seconds) {
  // Written as a negation so that NaN is turned away along with zero and negative times.
  if (!(seconds > 0)) return 0;
  // Rounds up: 0.04 s is 2.4 frames and becomes 3. The small tolerance keeps a quotient a hair
  // above a whole number, such as 3.0000000001, from costing an extra frame.
  int frames = static_cast<int>(std::ceil(seconds / kFrameSeconds - 1e-6));
  frames = std::max(frames, 1);
  app_.StepFrames(frames);
  return frames;
}

// Tweens are asked first; what the registry reports is returned only when no tween runs.
std::string Driver::Busy() const {
  if (app_.world().tweens().AnyRunning()) return "tweens";
  return app_.automation().Busy();
}

Driver::SettleResult Driver::Settle(double max_seconds) {
  SettleResult r;
  // Rounds down, unlike Step, to stay within the limit: 0.04 s allows 2 frames.
  const int max_frames = static_cast<int>(std::floor(max_seconds / kFrameSeconds + 1e-6));
  int frames = 0;
  // Tested before each frame, so an idle app steps none and a limit of 0 just reports the current
  // state. A quit request also ends the wait.
  while (!Busy().empty() && frames < max_frames && !app_.quitRequested()) {
    app_.StepFrames(1);
    ++frames;
  }
  r.seconds = frames * kFrameSeconds;
  // Asked again after the loop, because the last allowed frame may have finished the work.
  std::string still = Busy();
  r.settled = still.empty();
  if (!r.settled) kLog.Warning("settle gave up after " + std::to_string(r.seconds) + " s: still busy: " + still);
  return r;
}

std::optional<std::string> Driver::Tap(float x, float y) {
  app_.PointerDown(kDriverPointer, {x, y});
  GameObject* clicked = app_.PointerUp(kDriverPointer, {x, y});
  std::optional<std::string> path;
  // The path is copied before the frame below, which could destroy the clicked object.
  if (clicked) path = clicked->Path();
  // The frame after the release applies what the click queued.
  app_.StepFrames(1);
  return path;
}

std::optional<std::string> Driver::Drag(std::array<float, 2> from, std::array<float, 2> to) {
  GameObject* pressed = app_.PointerDown(kDriverPointer, {from[0], from[1]});
  std::optional<std::string> path;
  if (pressed) path = pressed->Path();
  app_.StepFrames(1);
  // Moves evenly and ends on the target: from 100 to 180 the pointer visits 110, 120 and so on up
  // to 180. The frame after each move lets the app react to intermediate positions.
  for (int i = 1; i <= kDragMoves; ++i) {
    float t = static_cast<float>(i) / kDragMoves;
    app_.PointerMove(kDriverPointer, {from[0] + (to[0] - from[0]) * t, from[1] + (to[1] - from[1]) * t});
    app_.StepFrames(1);
  }
  app_.PointerUp(kDriverPointer, {to[0], to[1]});
  app_.StepFrames(1);
  return path;
}

GameObject* Driver::Find(std::string_view path) const {
  // An object that exists but is hidden, by itself or through a parent, is treated as not found.
  GameObject* g = app_.world().Find(path);
  return g && g->activeInHierarchy() ? g : nullptr;
}

std::string Driver::PathOf(const GameObject& object) { return object.Path(); }

// ---------------------------------------------------------------- generic commands

void Driver::RegisterGeneric() {
  Registry& r = app_.automation();
  // The returned registrations are stored in `generic_`, so they are held as long as the driver.
  // Handlers capture nothing and get the driver as an argument.
  auto add = [&](std::string name, Registry::Handler h) { generic_.push_back(r.AddCommand(std::move(name), std::move(h))); };

  add("step", [](Command& c, Driver& d) {
    auto s = c.Number("seconds");
    if (!s) return;
    // Zero is allowed: no frame is stepped and the reply just tells the time. The upper bound of
    // 5184000 frames fits an int.
    if (*s < 0 || *s > kMaxStepSeconds) return c.Fail("\"seconds\" must be between 0 and 86400");
    d.Step(*s);
    c.reply()["time"] = Rounded(d.app().now());
  });

  add("settle", [](Command& c, Driver& d) {
    double max = c.NumberOr("max", kDefaultSettleSeconds);
    // NumberOr hands back the default even for a wrong type, so the failure has to be tested
    // before settling.
    if (c.failed()) return;
    if (max < 0 || max > kMaxStepSeconds) return c.Fail("\"max\" must be between 0 and 86400");
    SettleResult s = d.Settle(max);
    c.reply()["seconds"] = Rounded(s.seconds);
    c.reply()["settled"] = s.settled;
  });

  add("screen", [](Command& c, Driver& d) {
    ScreenInfo info = d.app().automation().Screen();
    // With no screen name from the registry, the active scene's name is used.
    if (info.screen.empty()) info.screen = d.app().world().activeScene().name();
    c.reply()["screen"] = info.screen;
    json::array popups;
    for (auto& p : info.popups) popups.emplace_back(p);
    c.reply()["popups"] = std::move(popups);
  });

  add("tree", [](Command& c, Driver& d) {
    json::array nodes;
    VisitTree(d.app().world(), [&](GameObject& g) {
      json::object n;
      n["path"] = g.Path();
      n["active"] = g.activeInHierarchy();
      n["rect"] = RectOf(g);
      // The input field is looked for first, so its text wins over a Text on the same object. With
      // neither, the node has no "text" key.
      if (auto* field = g.GetComponent<ui::InputField>()) n["text"] = field->text();
      else if (auto* text = g.GetComponent<ui::Text>()) n["text"] = text->plainText();
      nodes.emplace_back(std::move(n));
    });
    c.reply()["nodes"] = std::move(nodes);
  });

  add("tap", [](Command& c, Driver& d) {
    float x = 0, y = 0;
    // A path takes precedence over coordinates and is resolved to the centre of the object's
    // bounds. The tap is still a pointer event at that point, so an object in front may take it;
    // "hit" tells which one did.
    if (c.Has("path")) {
      auto path = c.String("path");
      if (!path) return;
      GameObject* g = d.Find(*path);
      if (!g) return c.Fail("no active object at \"" + *path + "\"");
      Vec2 centre = g->transform().worldBounds().center();
      x = centre.x;
      y = centre.y;
    } else if (c.Has("x") || c.Has("y")) {
      // Reading both reports the absent one when only x or only y was given.
      auto px = c.Number("x");
      auto py = c.Number("y");
      if (!px || !py) return;
      x = static_cast<float>(*px);
      y = static_cast<float>(*py);
    } else {
      return c.Fail("tap needs \"path\" or \"x\" and \"y\"");
    }
    c.reply()["hit"] = PathOrNull(d.Tap(x, y));
  });

  add("drag", [](Command& c, Driver& d) {
    auto from = c.Point("from");
    auto to = c.Point("to");
    if (!from || !to) return;
    auto hit = d.Drag({static_cast<float>((*from)[0]), static_cast<float>((*from)[1])},
                             {static_cast<float>((*to)[0]), static_cast<float>((*to)[1])});
    c.reply()["hit"] = PathOrNull(hit);
  });

  add("type", [](Command& c, Driver& d) {
    auto path = c.String("path");
    auto text = c.String("text");
    if (!path || !text) return;
    GameObject* g = d.Find(*path);
    if (!g) return c.Fail("no active object at \"" + *path + "\"");
    // The path may name the field itself or an object with the field below it.
    ui::InputField* field = g->GetComponent<ui::InputField>();
    if (!field) field = g->GetComponentInChildren<ui::InputField>();
    if (!field) return c.Fail("\"" + *path + "\" is not a text field");
    field->ActivateInputField();
    // Activation can be refused, and focus is what shows it; nothing is typed in that case.
    if (!field->isFocused()) return c.Fail("the text field at \"" + *path + "\" does not take input");
    field->ReplaceTyped(*text);
    // The keyboard closes: editing ends.
    field->DeactivateInputField();
    // Read back from the field, so the reply shows what it holds after editing, which may differ
    // from what was sent.
    c.reply()["text"] = field->text();
    d.app().StepFrames(1);
  });

  add("back", [](Command& c, Driver& d) {
    c.reply()["handled"] = d.app().Back();
    d.app().StepFrames(1);
  });

  add("screenshot", [](Command& c, Driver& d) {
    auto file = c.String("file");
    if (!file) return;
    if (file->empty()) return c.Fail("\"file\" must name a PNG file");
    // Draws first, so the picture reflects the state left by earlier commands.
    d.app().Draw();
    render::Renderer& r = d.app().renderer();
    if (!r.Screenshot(*file)) {
      std::string why = r.last_error();
      return c.Fail("cannot write \"" + *file + "\"" + (why.empty() ? "" : ": " + why));
    }
    c.reply()["width"] = r.width();
    c.reply()["height"] = r.height();
  });

  add("pause", [](Command&, Driver& d) { d.app().EnterBackground(); });
  add("resume", [](Command&, Driver& d) { d.app().EnterForeground(); });

  add("prefs", [](Command& c, Driver& d) {
    prefs::PrefsStore* store = d.app().prefs();
    if (!store) return c.Fail("no preference store is open");
    json::object all;
    for (const auto& [key, value] : store->All()) all[key] = PrefValue(value);
    c.reply()["prefs"] = std::move(all);
  });

  // Headless runs keep the silent audio, which remembers what was asked for.
  add("sounds", [](Command& c, Driver& d) {
    auto* silent = dynamic_cast<SilentAudio*>(&d.app().world().audio());
    if (!silent) return c.Fail("the sound plays on a device; nothing is recorded");
    json::array names;
    for (const auto& n : silent->played()) names.emplace_back(json::string(n));
    // Reading empties the record, so each call lists the sounds since the previous one.
    silent->ClearPlayed();
    c.reply()["played"] = std::move(names);
    c.reply()["muted"] = silent->muted();
  });

  add("log", [](Command& c, Driver&) {
    int n = 50;
    if (c.Has("last")) {
      auto last = c.Int("last");
      if (!last) return;
      // A negative count would turn into a huge one in the cast to size_t below.
      if (*last < 0) return c.Fail("\"last\" must be 0 or more");
      n = *last;
    }
    json::array lines;
    for (auto& l : log::LastLines(static_cast<std::size_t>(n))) lines.emplace_back(l);
    c.reply()["lines"] = std::move(lines);
  });

  // Both are set: the app learns that it should quit, and `quit_` stops Run from reading another
  // line.
  add("quit", [](Command&, Driver& d) {
    d.app().Quit();
    d.quit_ = true;
  });
}

}  // namespace engine::automation
