/*
 * Keeps handlers in a shared list of slots, each with a live flag. Emit calls the live slots from
 * a copy of the list, while disconnecting just clears the flag and leaves removal to Compact,
 * which runs when no Emit is under way. Connections hold weak pointers to the list and slot, so
 * they may outlive the signal.
 */
#pragma once
// A multicast hook with self-unsubscribing handles. Connecting or
// disconnecting during Emit is safe: handlers added during an Emit first run
// on the next one; handlers removed during an Emit are not called after that.

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

// Owns one subscription; disconnects when destroyed or reset.
class Connection {
 public:
  Connection() = default;
  explicit Connection(std::function<void()> disconnect) : disconnect_(std::move(disconnect)) {}
  // The exchange empties the source, so only one of the two handles ever disconnects.
  Connection(Connection&& o) noexcept : disconnect_(std::exchange(o.disconnect_, nullptr)) {}
  Connection& operator=(Connection&& o) noexcept {
    if (this != &o) {
      Disconnect();
      disconnect_ = std::exchange(o.disconnect_, nullptr);
    }
    return *this;
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() { Disconnect(); }

  void Disconnect() {
    // Emptied before the call, so a second or nested Disconnect does nothing.
    if (auto d = std::exchange(disconnect_, nullptr)) d();
  }
  bool connected() const { return static_cast<bool>(disconnect_); }

 private:
  std::function<void()> disconnect_;
};

template <class Signature>
class Signal;

template <class... Args>
class Signal<void(Args...)> {
 public:
  using Handler = std::function<void(Args...)>;

  Signal() : slots_(std::make_shared<Slots>()) {}
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;

  [[nodiscard]] Connection Connect(Handler h) {
    auto slot = std::make_shared<Slot>(Slot{std::move(h), true});
    slots_->list.push_back(slot);
    std::weak_ptr<Slots> weak_slots = slots_;
    std::weak_ptr<Slot> weak_slot = slot;
    return Connection([weak_slots, weak_slot] {
      auto s = weak_slot.lock();
      if (s) s->live = false;
      if (auto all = weak_slots.lock()) {
        // During an Emit the dead slot stays listed; the outermost Emit removes it at its end.
        if (all->emitting == 0) all->Compact();
      }
    });
  }

  void Emit(Args... args) {
    // Holds the slots in case a handler destroys this signal.
    auto keep = slots_;
    // The copy also keeps each slot, and so the running function, alive if its handler disconnects
    // itself.
    std::vector<std::shared_ptr<Slot>> snapshot = keep->list;
    // A count and not a flag, because a handler may emit the same signal again.
    ++keep->emitting;
    for (auto& s : snapshot) {
      if (s->live) s->fn(args...);
    }
    --keep->emitting;
    if (keep->emitting == 0) keep->Compact();
  }

  std::size_t size() const {
    return static_cast<std::size_t>(std::count_if(slots_->list.begin(), slots_->list.end(),
                                                  [](const auto& s) { return s->live; }));
  }

 private:
  struct Slot {
    Handler fn;
    bool live;
  };
  struct Slots {
    std::vector<std::shared_ptr<Slot>> list;
    int emitting = 0;
    void Compact() {
      std::erase_if(list, [](const auto& s) { return !s->live; });
    }
  };
  std::shared_ptr<Slots> slots_;
};

}  // namespace engine
