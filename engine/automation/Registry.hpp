#pragma once
// What the game and the shell plug into the automation driver: their own
// commands and the questions the generic commands ask (which screen, which
// popups, is something still moving). The back button is not here: it
// reaches the game as KeyAction::Back through EventSystem::OnKey, in a
// window and under the driver alike.
// Every Add/Set returns a Connection; when it goes away the entry goes with
// it, so a destroyed screen is never asked anything.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Signal.hpp"

namespace engine::automation {

class Command;
class Driver;

struct ScreenInfo {
  std::string screen;
  std::vector<std::string> popups;
};

class Registry {
 public:
  using Handler = std::function<void(Command&, Driver&)>;

  Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // A later command of the same name hides the earlier one until it goes away.
  [[nodiscard]] Connection AddCommand(std::string name, Handler handler);
  // Reported by "screen". The latest provider answers.
  [[nodiscard]] Connection SetScreenInfo(std::function<ScreenInfo()> provider);
  // "settle" waits while any of these says true (animations, the input
  // blocker, a table still dealing, ...). name shows in the log when settle
  // gives up.
  [[nodiscard]] Connection AddBusy(std::string name, std::function<bool()> busy);

  const Handler* FindCommand(std::string_view name) const;
  std::vector<std::string> CommandNames() const;
  ScreenInfo Screen() const;
  // The name of the first busy predicate that says true, empty when none.
  std::string Busy() const;

 private:
  template <class T>
  struct Entry {
    uint64_t id;
    T value;
  };
  struct State {
    uint64_t next_id = 1;
    std::map<std::string, std::vector<Entry<Handler>>, std::less<>> commands;
    std::vector<Entry<std::function<ScreenInfo()>>> screen;
    std::vector<Entry<std::pair<std::string, std::function<bool()>>>> busy;
  };
  template <class T>
  static Connection Push(const std::shared_ptr<State>& state, std::vector<Entry<T>> State::*list,
                           T value);

  std::shared_ptr<State> state_;
};

}  // namespace engine::automation
