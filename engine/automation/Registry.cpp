/*
 * Keeps commands, screen providers and busy predicates as lists of numbered entries in one shared
 * State. Adding an entry returns a Connection whose callback finds the entry by its id and erases
 * it. The callback holds just a weak pointer to the State, so a Connection may outlive the
 * Registry and then does nothing. Command and screen lookups take the newest entry, while busy
 * predicates are asked oldest first.
 */
#include "engine/automation/Registry.hpp"

#include <algorithm>

namespace engine::automation {

Registry::Registry() : state_(std::make_shared<State>()) {}

template <class T>
Connection Registry::Push(const std::shared_ptr<State>& state, std::vector<Entry<T>> State::*list,
                            T value) {
  uint64_t id = state->next_id++;
  ((*state).*list).push_back({id, std::move(value)});
  std::weak_ptr<State> weak = state;
  return Connection([weak, list, id] {
    if (auto s = weak.lock()) std::erase_if((*s).*list, [id](const auto& e) { return e.id == id; });
  });
}

Connection Registry::AddCommand(std::string name, Handler handler) {
  // Ids come from one counter, so removal finds the right entry even after others have shifted in
  // the list.
  uint64_t id = state_->next_id++;
  state_->commands[name].push_back({id, std::move(handler)});
  std::weak_ptr<State> weak = state_;
  return Connection([weak, name = std::move(name), id] {
    auto s = weak.lock();
    if (!s) return;
    auto it = s->commands.find(name);
    if (it == s->commands.end()) return;
    std::erase_if(it->second, [id](const auto& e) { return e.id == id; });
    // With handlers 1 and 2 under one name, removing 1 leaves 2 in charge; removing 2 as well
    // drops the name.
    if (it->second.empty()) s->commands.erase(it);
  });
}

Connection Registry::SetScreenInfo(std::function<ScreenInfo()> provider) {
  return Push(state_, &State::screen, std::move(provider));
}

Connection Registry::AddBusy(std::string name, std::function<bool()> busy) {
  return Push(state_, &State::busy, std::pair{std::move(name), std::move(busy)});
}

const Registry::Handler* Registry::FindCommand(std::string_view name) const {
  auto it = state_->commands.find(name);
  if (it == state_->commands.end() || it->second.empty()) return nullptr;
  // Points into the list, so it must not be kept across adding or removing a command of this name.
  return &it->second.back().value;
}

std::vector<std::string> Registry::CommandNames() const {
  std::vector<std::string> names;
  for (const auto& [name, list] : state_->commands)
    if (!list.empty()) names.push_back(name);
  return names;
}

ScreenInfo Registry::Screen() const {
  if (state_->screen.empty() || !state_->screen.back().value) return {};
  return state_->screen.back().value();
}

std::string Registry::Busy() const {
  // A copy: a predicate may register or drop entries while we ask.
  auto busy = state_->busy;
  for (const auto& e : busy)
    if (e.value.second && e.value.second()) return e.value.first;
  return {};
}

}  // namespace engine::automation
