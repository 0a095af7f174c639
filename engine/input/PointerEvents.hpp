#pragma once
// Pointer events as components see them. A component receives an event by
// implementing the handler interface; the event goes to the first object,
// from the one hit upward through its ancestors, that has an
// active-and-enabled component with that interface.

#include "engine/core/Component.hpp"
#include "engine/core/Math.hpp"

namespace engine {

class GameObject;

struct PointerEventData {
  int pointerId = 0;
  Vec2 position;       // screen pixels, y down
  Vec2 delta;          // since the previous event of this pointer
  Vec2 pressPosition;  // where the pointer went down
  GameObject* pointerCurrentRaycast = nullptr;  // what lies under the pointer now
  GameObject* rawPointerPress = nullptr;         // what was hit at the press
  GameObject* pointerPress = nullptr;            // gets up and click
  GameObject* pointerDrag = nullptr;             // gets the drag events
  bool dragging = false;
  bool eligibleForClick = false;
  int clickCount = 0;     // 2 for a second click within the multi-click window
  double clickTime = 0;   // real time of the last click
  bool used = false;
  void Use() { used = true; }
};

class IPointerDownHandler {
 public:
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(PointerEventData& e) = 0;
};
class IPointerUpHandler {
 public:
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(PointerEventData& e) = 0;
};
// Down and up on the same object without a drag in between.
class IPointerClickHandler {
 public:
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(PointerEventData& e) = 0;
};
class IBeginDragHandler {
 public:
  virtual ~IBeginDragHandler() = default;
  virtual void OnBeginDrag(PointerEventData& e) = 0;
};
class IDragHandler {
 public:
  virtual ~IDragHandler() = default;
  virtual void OnDrag(PointerEventData& e) = 0;
};
class IEndDragHandler {
 public:
  virtual ~IEndDragHandler() = default;
  virtual void OnEndDrag(PointerEventData& e) = 0;
};
// Release of a drag over this object.
class IDropHandler {
 public:
  virtual ~IDropHandler() = default;
  virtual void OnDrop(PointerEventData& e) = 0;
};

// What a raycast can hit: images, texts, invisible hit areas.
class IRaycastTarget {
 public:
  virtual ~IRaycastTarget() = default;
  // The raycastTarget flag: false lets the pointer through.
  virtual bool IsRaycastTarget() const = 0;
  // Whether the screen point falls on it.
  virtual bool HitTest(Vec2 screen) const = 0;
};

// Consulted on the hit object and all its ancestors: any active-and-enabled
// filter saying no lets the pointer through to what lies below (a canvas
// group that does not block raycasts, a clipping mask).
class IRaycastFilter {
 public:
  virtual ~IRaycastFilter() = default;
  virtual bool IsRaycastLocationValid(Vec2 screen) const = 0;
};

// An invisible target covering its object's rectangle.
class RaycastArea : public Component, public IRaycastTarget {
 public:
  bool raycastTarget = true;
  bool IsRaycastTarget() const override { return raycastTarget; }
  bool HitTest(Vec2 screen) const override;
};

}  // namespace engine
