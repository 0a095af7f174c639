#pragma once
// Base of everything that lives in the scene (game objects, components) and
// the weak reference that outlives it safely.
//
// Destroy() is deferred: the memory lives to the end of the frame walk so a
// caller in the middle of a callback never touches freed memory, but from the
// moment Destroy() is asked for, weak references read as null and the object
// gets no further callbacks (except its own OnDisable/OnDestroy).

#include <memory>

namespace engine {

namespace detail {
struct Life {
  bool destroying = false;  // Destroy() was asked for
  bool freed = false;       // memory is gone
};
}  // namespace detail

class Object {
 public:
  Object() : life_(std::make_shared<detail::Life>()) {}
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() { life_->freed = true; }

  // Destroy() has been asked for (or done).
  bool IsDestroying() const { return life_->destroying; }

 protected:
  friend class World;
  template <class T> friend class WeakRef;
  std::shared_ptr<detail::Life> life_;
};

// A non-owning reference that turns null when its object is destroyed.
template <class T>
class WeakRef {
 public:
  WeakRef() = default;
  WeakRef(std::nullptr_t) {}
  WeakRef(T* p) : ptr_(p), life_(p ? static_cast<const Object*>(p)->life_ : nullptr) {}
  template <class U>
  WeakRef(const WeakRef<U>& o) : ptr_(o.get()), life_(ptr_ ? static_cast<const Object*>(ptr_)->life_ : nullptr) {}

  // Null once Destroy() was asked for.
  T* get() const { return (life_ && !life_->destroying && !life_->freed) ? ptr_ : nullptr; }
  // The object while its memory lives (also during its own destruction callbacks).
  T* get_even_if_destroying() const { return (life_ && !life_->freed) ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  void reset() { ptr_ = nullptr; life_.reset(); }
  // Same object (both null counts as the same).
  bool Is(const T* p) const { return get() == p; }

 private:
  T* ptr_ = nullptr;
  std::shared_ptr<detail::Life> life_;
};

}  // namespace engine
