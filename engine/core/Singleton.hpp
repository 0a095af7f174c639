#pragma once
// A component class with one live copy, published in T::instance when it
// awakes. A second copy destroys its own object (before its Awake) and
// leaves the first in place. The slot clears when the copy in it is freed.
//
//   class WalletController : public engine::Singleton<WalletController> { ... };

#include "engine/core/Component.hpp"
#include "engine/core/GameObject.hpp"

namespace engine {

template <class T>
class Singleton : public Component {
 public:
  static inline T* instance = nullptr;
  static T* Instance() { return instance; }

  ~Singleton() override {
    if (instance == static_cast<Component*>(this)) instance = nullptr;
  }

 protected:
  bool BeforeAwake() override {
    if (instance != nullptr && instance != static_cast<Component*>(this)) {
      Destroy(&gameObject());
      return false;
    }
    instance = static_cast<T*>(this);
    return true;
  }
};

}  // namespace engine
