/*
 * Ties a component to its owner and passes its requests on to the owner's world. AddComponent puts
 * the owner in a thread-local slot, and the base constructor reads it from there, so derived
 * constructors can already use it. Later calls reach the world through owner_, which must
 * therefore outlive the component.
 */
#include "engine/core/Component.hpp"

#include <cstdlib>

#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"
#include "engine/routine/RoutineScheduler.hpp"

namespace engine {

namespace detail {
// Returned by reference so that OwnerScope can set the slot and put the old value back, which lets
// one component's constructor add another.
GameObject*& ConstructingOwner() {
  thread_local GameObject* owner = nullptr;
  return owner;
}
}  // namespace detail

Component::Component() : owner_(detail::ConstructingOwner()) {
  if (!owner_) {
    // Nothing else can make sense of an ownerless component.
    ReportMisuse("a Component was constructed outside GameObject::AddComponent");
    std::abort();
  }
}

Component::~Component() { owner_->world().routines().StopAll(this); }

Transform& Component::transform() const { return owner_->transform(); }
World& Component::world() const { return owner_->world(); }
const Time& Component::time() const { return owner_->world().time(); }

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  owner_->SetVisualDirty();
  // Comes after the flag is written, so the sync sees the new state.
  if (!owner_->world().building()) owner_->world().SyncComponent(*this);
}

bool Component::isActiveAndEnabled() const {
  return awoken_ && !refused_ && enabled_ && !IsDestroying() && owner_->activeInHierarchy();
}

RoutineHandle Component::StartRoutine(Routine routine) {
  if (!isActiveAndEnabled()) {
    ReportMisuse("StartRoutine on a component that is not active and enabled (on \"" +
                 owner_->name() + "\")");
    return {};
  }
  return world().routines().Start(std::move(routine), this);
}

void Component::StopRoutine(const RoutineHandle& handle) { world().routines().Stop(handle); }

void Component::StopAllRoutines() { world().routines().StopAll(this); }

}  // namespace engine
