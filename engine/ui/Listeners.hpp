#pragma once
// A list of listeners that can be added, removed by id and cleared (a
// screen may replace the listeners a layout put on a button). Invoking is
// safe while listeners change: removed ones are not called, added ones run
// from the next invoke.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Signal.hpp"

namespace engine::ui {

template <class... Args>
class Listeners {
 public:
  using Listener = std::function<void(Args...)>;
  using Id = uint64_t;

  Listeners() : state_(std::make_shared<State>()) {}
  Listeners(const Listeners&) = delete;
  Listeners& operator=(const Listeners&) = delete;

  Id AddListener(Listener fn) {
    Id id = state_->next++;
    state_->list.push_back(std::make_shared<Slot>(Slot{id, std::move(fn), true}));
    return id;
  }
  // A listener that goes away with the returned handle.
  [[nodiscard]] Connection Connect(Listener fn) {
    Id id = AddListener(std::move(fn));
    std::weak_ptr<State> weak = state_;
    return Connection([weak, id] {
      if (auto s = weak.lock()) Remove(*s, id);
    });
  }
  bool RemoveListener(Id id) { return Remove(*state_, id); }
  void RemoveAllListeners() {
    for (auto& s : state_->list) s->live = false;
    state_->list.clear();
  }
  std::size_t listenerCount() const { return state_->list.size(); }

  void Invoke(Args... args) {
    auto keep = state_;
    auto snapshot = keep->list;
    for (auto& s : snapshot)
      if (s->live && s->fn) s->fn(args...);
  }

 private:
  struct Slot {
    Id id;
    Listener fn;
    bool live;
  };
  struct State {
    Id next = 1;
    std::vector<std::shared_ptr<Slot>> list;
  };
  static bool Remove(State& s, Id id) {
    for (auto it = s.list.begin(); it != s.list.end(); ++it) {
      if ((*it)->id == id) {
        (*it)->live = false;
        s.list.erase(it);
        return true;
      }
    }
    return false;
  }
  std::shared_ptr<State> state_;
};

}  // namespace engine::ui
