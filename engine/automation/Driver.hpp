#pragma once
// The automation driver: JSON commands, one a line, each answered with exactly
// one JSON line. Time moves only through commands (frames of 1/60 s on the
// virtual clock). The generic commands are built in; the game adds its own
// through App::automation() (see Registry).

#include <array>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/automation/Command.hpp"
#include "engine/automation/Registry.hpp"

namespace engine {
class App;
class GameObject;
}  // namespace engine

namespace engine::automation {

class Driver {
 public:
  explicit Driver(App& app);
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  // One command line in, one reply out (no line break).
  std::string Handle(std::string_view line);
  // Reads lines until end of input or quit; returns the process exit code.
  int Run(std::istream& in, std::ostream& out);
  bool quit_requested() const { return quit_; }

  // Helpers for game commands.
  App& app() { return app_; }
  // Whole frames of 1/60 s covering `seconds`; returns the frames stepped.
  int Step(double seconds);
  struct SettleResult {
    double seconds = 0;
    bool settled = false;
  };
  // Steps until nothing is busy, at most max_seconds of virtual time.
  SettleResult Settle(double max_seconds = 30.0);
  // What keeps settle waiting right now (empty: nothing).
  std::string Busy() const;
  // Pointer down and up at a screen point, then one frame; the path of the
  // object that took the click.
  std::optional<std::string> Tap(float x, float y);
  // Down, 8 moves, up, a frame after each; the path of the object the
  // pointer went down on.
  std::optional<std::string> Drag(std::array<float, 2> from, std::array<float, 2> to);
  // "A/B/C" of an active object, resolved from the scene roots.
  GameObject* Find(std::string_view path) const;
  static std::string PathOf(const GameObject& object);

  static constexpr double kFrameSeconds = 1.0 / 60.0;
  static constexpr int kDragMoves = 8;

 private:
  void RegisterGeneric();
  void Dispatch(Command& c);

  App& app_;
  bool quit_ = false;
  // The generic commands live as registrations like any other, so a game
  // command of the same name takes precedence while it exists.
  std::vector<Connection> generic_;
};

}  // namespace engine::automation
