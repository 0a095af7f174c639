/*
 * Keeps one record per pressed pointer and turns raw down, move and up calls into handler calls on
 * components. PointerDown chooses the press, click and drag objects once, and later calls work
 * from those weak references, so an object that dies in between reads as null. Release ends a
 * press for PointerUp, PointerCancel and a repeated PointerDown alike. Handlers may call back in
 * here, so they get a copy of the event data, and PointerMove looks its record up anew after
 * sending. Keys take a separate path through a list of slots.
 */
#include "engine/input/EventSystem.hpp"

#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"

namespace engine {

namespace {

// The first object from `start` upward with a live component implementing I.
template <class I>
GameObject* FindHandler(GameObject* start) {
  for (GameObject* g = start; g; g = g->parent()) {
    // A dying object ends the search instead of being skipped, so its ancestors do not get the
    // event in its place.
    if (g->IsDestroying()) return nullptr;
    for (std::size_t i = 0; i < g->componentCount(); ++i) {
      Component* c = g->GetComponentAt(i);
      if (c->isActiveAndEnabled() && dynamic_cast<I*>(c)) return g;
    }
  }
  return nullptr;
}

// Calls every live component of the object that implements I.
template <class I, class F>
bool Send(GameObject* g, F&& call) {
  if (!g || g->IsDestroying()) return false;
  // Handlers may destroy, disable or add components, so the list is fixed up front as weak
  // references: one that is gone or disabled by its turn is skipped, one added meanwhile is not
  // called.
  std::vector<WeakRef<Component>> list;
  for (std::size_t i = 0; i < g->componentCount(); ++i) list.emplace_back(g->GetComponentAt(i));
  bool sent = false;
  for (auto& w : list) {
    Component* c = w.get();
    if (!c || !c->isActiveAndEnabled()) continue;
    if (auto* h = dynamic_cast<I*>(c)) {
      call(*h);
      sent = true;
    }
  }
  return sent;
}

// Targets are sought on the object itself, filters from it up to the root. One target containing
// the point is enough, but one refusing filter overrules it.
bool Hit(GameObject& g, Vec2 p) {
  bool target = false;
  for (std::size_t i = 0; i < g.componentCount() && !target; ++i) {
    Component* c = g.GetComponentAt(i);
    if (!c->isActiveAndEnabled()) continue;
    auto* t = dynamic_cast<IRaycastTarget*>(c);
    target = t && t->IsRaycastTarget() && t->HitTest(p);
  }
  if (!target) return false;
  for (GameObject* a = &g; a; a = a->parent()) {
    for (std::size_t i = 0; i < a->componentCount(); ++i) {
      Component* c = a->GetComponentAt(i);
      if (!c->isActiveAndEnabled()) continue;
      auto* f = dynamic_cast<IRaycastFilter*>(c);
      if (f && !f->IsRaycastLocationValid(p)) return false;
    }
  }
  return true;
}

}  // namespace

bool RaycastArea::HitTest(Vec2 screen) const { return transform().worldCorners().Contains(screen); }

std::vector<GameObject*> EventSystem::RaycastAll(Vec2 position) const {
  std::vector<GameObject*> order = world_.DrawOrder();
  std::vector<GameObject*> out;
  // What is drawn last lies on top, hence the backward walk.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    if (Hit(**it, position)) out.push_back(*it);
  }
  return out;
}

GameObject* EventSystem::Raycast(Vec2 position) const {
  std::vector<GameObject*> order = world_.DrawOrder();
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    if (Hit(**it, position)) return *it;
  }
  return nullptr;
}

// The event data carries raw pointers, the state weak ones. Copying them over just before a send
// turns objects destroyed meanwhile into null.
void EventSystem::Refresh(PointerState& s) {
  s.data.pointerPress = s.press.get();
  s.data.rawPointerPress = s.raw_press.get();
  s.data.pointerDrag = s.drag.get();
}

const PointerEventData* EventSystem::Pointer(int id) const {
  auto it = pointers_.find(id);
  // Points into the map entry, so it is valid only until Release erases that record.
  return it == pointers_.end() ? nullptr : &it->second.data;
}

bool EventSystem::AnyDragging() const {
  for (const auto& [id, s] : pointers_) {
    if (s.data.dragging) return true;
  }
  return false;
}

GameObject* EventSystem::PointerDown(int id, Vec2 position) {
  // A second down without an up ends the old press as cancelled, so its handlers still get their
  // up and end-drag before the new press begins.
  if (pointers_.count(id)) Release(id, position, true, nullptr);
  input_seen_.Emit();

  GameObject* hit = Raycast(position);
  GameObject* press = FindHandler<IPointerDownHandler>(hit);
  GameObject* click = FindHandler<IPointerClickHandler>(hit);
  // An object that handles only clicks still counts as pressed, and so appears in pointerPress and
  // in the return value.
  if (!press) press = click;
  GameObject* drag = FindHandler<IDragHandler>(hit);
  if (!drag) drag = FindHandler<IBeginDragHandler>(hit);

  double now = world_.time().unscaledTime;
  ClickMemory& mem = clicks_[id];
  int count = 1;
  // Presses on one click object at 5.0, 5.2 and 5.4 s count 1, 2, 3, as each gap is measured from
  // the press before; one at 5.8 s starts again at 1. Unscaled time keeps the game's time scale
  // out of this.
  if (click && mem.object.get() == click && now - mem.time < kMultiClickSeconds) count = mem.count + 1;
  mem.object = click;
  mem.time = now;
  mem.count = count;

  PointerState s;
  s.data.pointerId = id;
  s.data.position = position;
  s.data.pressPosition = position;
  s.data.pointerCurrentRaycast = hit;
  s.data.eligibleForClick = true;
  s.data.clickCount = count;
  s.data.clickTime = now;
  s.press = press;
  s.raw_press = hit;
  s.drag = drag;
  s.click = click;
  s.down_time = now;
  Refresh(s);
  // A handler may release this pointer and so erase the record; the copy outlives that.
  PointerEventData e = s.data;
  pointers_[id] = std::move(s);

  Send<IPointerDownHandler>(press, [&](IPointerDownHandler& h) { h.OnPointerDown(e); });
  return press ? press : hit;
}

void EventSystem::PointerMove(int id, Vec2 position) {
  auto it = pointers_.find(id);
  if (it == pointers_.end()) return;
  PointerState& s = it->second;
  // Must come before the stored position is overwritten.
  s.data.delta = position - s.data.position;
  s.data.position = position;
  s.data.pointerCurrentRaycast = Raycast(position);
  Refresh(s);

  GameObject* drag = s.drag.get();
  if (drag && !s.data.dragging) {
    Vec2 moved = position - s.data.pressPosition;
    // Squares are compared to spare the root. At a threshold of 10, a move of (6, 8) gives 100 and
    // starts the drag, (6, 7) gives 85 and does not. The distance runs from the press, so slow
    // small moves add up.
    if (moved.LengthSquared() >= drag_threshold_px_ * drag_threshold_px_) {
      s.data.dragging = true;
      // A drag is not a tap.
      s.data.eligibleForClick = false;
      GameObject* press = s.press.get();
      // A drag taken over by another object, such as a list around a button, gives the pressed one
      // its up now. Clearing press keeps Release from sending a second up.
      if (press && press != drag) {
        PointerEventData e = s.data;
        s.press.reset();
        Refresh(s);
        Send<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
      }
      // The up handler may have ended this pointer, which leaves s dangling.
      auto again = pointers_.find(id);
      if (again == pointers_.end()) return;
      PointerEventData e = again->second.data;
      Send<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(e); });
    }
  }
  // The move that starts the drag gets here too, so its OnDrag follows OnBeginDrag at the same
  // position.
  auto again = pointers_.find(id);
  if (again == pointers_.end() || !again->second.data.dragging) return;
  Refresh(again->second);
  PointerEventData e = again->second.data;
  Send<IDragHandler>(again->second.drag.get(), [&](IDragHandler& h) { h.OnDrag(e); });
}

GameObject* EventSystem::PointerUp(int id, Vec2 position) {
  GameObject* clicked = nullptr;
  Release(id, position, false, &clicked);
  return clicked;
}

void EventSystem::PointerCancel(int id) {
  auto it = pointers_.find(id);
  if (it == pointers_.end()) return;
  Release(id, it->second.data.position, true, nullptr);
}

void EventSystem::Release(int id, Vec2 position, bool cancelled, GameObject** clicked) {
  auto it = pointers_.find(id);
  if (it == pointers_.end()) return;
  // Off the books first: handlers see this pointer as up.
  PointerState s = std::move(it->second);
  pointers_.erase(it);
  s.data.delta = position - s.data.position;
  s.data.position = position;
  GameObject* under = cancelled ? nullptr : Raycast(position);
  s.data.pointerCurrentRaycast = under;
  Refresh(s);
  PointerEventData e = s.data;

  Send<IPointerUpHandler>(s.press.get(), [&](IPointerUpHandler& h) { h.OnPointerUp(e); });

  GameObject* click = s.click.get();
  // The release must lead up to the same click object as the press, so letting go over another
  // child of a button still clicks it.
  if (!cancelled && s.data.eligibleForClick && click && FindHandler<IPointerClickHandler>(under) == click) {
    Refresh(s);
    e = s.data;
    if (Send<IPointerClickHandler>(click, [&](IPointerClickHandler& h) { h.OnPointerClick(e); }) && clicked) {
      *clicked = click;
    }
  }
  if (s.data.dragging) {
    if (!cancelled && under) {
      GameObject* drop = FindHandler<IDropHandler>(under);
      // The click handler may have destroyed objects named in the event, so the pointers are
      // renewed before each further send.
      Refresh(s);
      e = s.data;
      Send<IDropHandler>(drop, [&](IDropHandler& h) { h.OnDrop(e); });
    }
    Refresh(s);
    e = s.data;
    Send<IEndDragHandler>(s.drag.get(), [&](IEndDragHandler& h) { h.OnEndDrag(e); });
  }
}

Connection EventSystem::OnKey(std::function<bool(const KeyEvent&)> handler) {
  auto slot = std::make_shared<KeySlot>(KeySlot{std::move(handler), true});
  keys_.push_back(slot);
  std::weak_ptr<KeySlot> weak = slot;
  // Disconnecting only marks the slot, which leaves the list intact while SendKey runs; the weak
  // pointer lets the connection outlive this system.
  return Connection([weak] {
    if (auto s = weak.lock()) s->live = false;
  });
}

bool EventSystem::SendKey(const KeyEvent& e) {
  input_seen_.Emit();
  std::erase_if(keys_, [](const auto& s) { return !s->live; });
  // Handlers may connect or disconnect others during the loop. The copy keeps the iteration valid,
  // and live is checked again at each turn; a handler added now waits for the next key.
  std::vector<std::shared_ptr<KeySlot>> snapshot = keys_;
  for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
    if ((*it)->live && (*it)->fn && (*it)->fn(e)) return true;
  }
  return false;
}

}  // namespace engine
