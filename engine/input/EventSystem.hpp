#pragma once
// Turns pointer and key input (fed by the app layer, which alone sees SDL
// events) into events on components.
//
// Per pointer: down raycasts for the top-most target (reverse drawing
// order) and sends PointerDown; moves past the drag threshold send
// BeginDrag then Drag (each later move Drag); up sends PointerUp, then
// PointerClick when no drag began and the release is over the pressed
// object, then Drop on what lies under a dragged pointer, then EndDrag.
// Handlers may change or destroy anything: an object destroyed or
// deactivated meanwhile simply gets no more events.

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/Math.hpp"
#include "engine/core/Object.hpp"
#include "engine/core/Signal.hpp"
#include "engine/input/PointerEvents.hpp"

namespace engine {

class World;

enum class KeyAction { Back, Undo, New, Hint, Other };

struct KeyEvent {
  KeyAction action = KeyAction::Other;
  int keyCode = 0;  // the platform's key code for Other
};

inline constexpr float kDefaultDragThreshold_px = 10.0f;
inline constexpr double kMultiClickSeconds = 0.3;
// Mouse pointers use negative ids (-1 left button), touches 0 and up.
inline constexpr int kMousePointerId = -1;

class EventSystem {
 public:
  explicit EventSystem(World& world) : world_(world) {}
  EventSystem(const EventSystem&) = delete;
  EventSystem& operator=(const EventSystem&) = delete;

  // ---- pointer input (screen pixels) ----
  // Returns the object that took the press (or the one hit when nothing
  // handles presses), null when nothing was hit.
  GameObject* PointerDown(int id, Vec2 position);
  void PointerMove(int id, Vec2 position);
  // Returns the object that got the click, if any.
  GameObject* PointerUp(int id, Vec2 position);
  // The pointer went away (touch cancelled): up and end-drag, no click.
  void PointerCancel(int id);

  // Top-most target at a screen point, or null.
  GameObject* Raycast(Vec2 position) const;
  // Every target at the point, top-most first.
  std::vector<GameObject*> RaycastAll(Vec2 position) const;

  bool IsPointerDown(int id) const { return pointers_.count(id) != 0; }
  bool AnyPointerDown() const { return !pointers_.empty(); }
  bool AnyDragging() const;
  // The state of a pointer that is down, or null.
  const PointerEventData* Pointer(int id) const;

  // Moves beyond this distance from the press start a drag. The UI scales
  // it with the canvas (10 px at the reference size).
  float dragThreshold_px() const { return drag_threshold_px_; }
  void SetDragThreshold(float px) { drag_threshold_px_ = px; }

  // ---- keys ----
  // Handlers run newest first; returning true consumes the key.
  [[nodiscard]] Connection OnKey(std::function<bool(const KeyEvent&)> handler);
  // Whether a handler consumed it.
  bool SendKey(const KeyEvent& e);
  bool SendKey(KeyAction a) { return SendKey(KeyEvent{a, 0}); }

  // ---- the player's presence ----
  // Emitted on every press and key, so what animates only for a player who
  // is there can rest without polling.
  Signal<void()>& inputSeen() { return input_seen_; }

 private:
  struct PointerState {
    PointerEventData data;
    WeakRef<GameObject> press, raw_press, drag, click;
    double down_time = 0;
  };
  struct ClickMemory {
    WeakRef<GameObject> object;
    double time = -1e9;
    int count = 0;
  };
  struct KeySlot {
    std::function<bool(const KeyEvent&)> fn;
    bool live = true;
  };
  void Refresh(PointerState& s);
  void Release(int id, Vec2 position, bool cancelled, GameObject** clicked);

  World& world_;
  std::map<int, PointerState> pointers_;
  std::map<int, ClickMemory> clicks_;
  float drag_threshold_px_ = kDefaultDragThreshold_px;
  std::vector<std::shared_ptr<KeySlot>> keys_;
  Signal<void()> input_seen_;
};

}  // namespace engine
