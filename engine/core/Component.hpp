#pragma once
// Behaviour attached to a GameObject (GameObject::AddComponent<T>(args)).
//
// Lifecycle, in this order for one component:
//   Awake        once, when it first sits on an object that is active in the
//                hierarchy (at AddComponent, at the object's first
//                activation, or after a scene builder has returned for
//                objects it made). Runs even when the component is disabled.
//   OnEnable     right after Awake when enabled, and each time it becomes
//                active-and-enabled again.
//   Start        once, at the beginning of the first frame in which it is
//                active-and-enabled (before that frame's FixedUpdate and
//                Update). A component added during a frame starts in the next.
//   FixedUpdate  0..n times a frame, once per fixed step (0.02 s game time)
//                that has fallen due.
//   Update       once a frame.   LateUpdate  once a frame, after routines.
//   OnApplicationPause(bool) / OnApplicationFocus(bool) / OnApplicationQuit
//                broadcasts to every active-and-enabled component.
//   OnDisable    whenever it stops being active-and-enabled (disabled,
//                object or an ancestor deactivated, or destroyed). Its
//                routines end here.
//   OnDestroy    once, when its destruction is carried out at the end of the
//                frame (only if Awake ran).
// Walks go parents before children, siblings in sibling order, components
// in the order they were added, scene roots in scene order; destruction
// calls OnDisable over the subtree in that order, then OnDestroy children
// first. A component or object destroyed in its own callback stays valid
// memory until the end of the frame and gets no further callbacks.

#include <cstddef>
#include <type_traits>

#include "engine/core/Object.hpp"
#include "engine/routine/Routine.hpp"

namespace engine {

class GameObject;
class Transform;
class World;
struct Time;

class Component : public Object {
 public:
  // Components are made by GameObject::AddComponent, which tells this
  // constructor whose they are; gameObject() works in derived constructors.
  Component();
  ~Component() override;

  GameObject& gameObject() const { return *owner_; }
  Transform& transform() const;
  World& world() const;
  const Time& time() const;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Enabled, awake, on an object active in the hierarchy, not being destroyed.
  bool isActiveAndEnabled() const;

  // Routines owned by this component. Starting one on a component that is
  // not active-and-enabled logs and returns an empty handle.
  RoutineHandle StartRoutine(Routine routine);
  void StopRoutine(const RoutineHandle& handle);
  void StopAllRoutines();

  // Shortcuts to the object's components.
  template <class T> T* GetComponent() const;
  template <class T> T* GetComponentInChildren(bool include_inactive = false) const;
  template <class T> T* GetComponentInParent(bool include_inactive = false) const;

 protected:
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnApplicationPause(bool /*paused*/) {}
  virtual void OnApplicationFocus(bool /*focused*/) {}
  virtual void OnApplicationQuit() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  // Before Awake. Returning false refuses the component: it gets no
  // lifecycle calls at all (the refuser arranges its own destruction).
  virtual bool BeforeAwake() { return true; }

 private:
  friend class World;
  friend class GameObject;

  GameObject* owner_;
  bool enabled_ = true;
  bool awoken_ = false;
  bool refused_ = false;
  bool started_ = false;
  bool enable_notified_ = false;  // OnEnable ran without a matching OnDisable
};

namespace detail {
// The object an AddComponent call is constructing a component for.
GameObject*& ConstructingOwner();
struct OwnerScope {
  GameObject* saved;
  explicit OwnerScope(GameObject* o) : saved(ConstructingOwner()) { ConstructingOwner() = o; }
  ~OwnerScope() { ConstructingOwner() = saved; }
};
}  // namespace detail

}  // namespace engine
