#pragma once
// A node of the scene tree: name, active flag, parent, ordered children
// (sibling index = drawing order), one Transform and its components.
// Objects are made by World::CreateObject, Scene::CreateRoot or
// GameObject::CreateChild and owned by their parent (or their scene).

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Component.hpp"
#include "engine/core/Object.hpp"
#include "engine/core/Transform.hpp"

namespace engine {

class Scene;
class World;

class GameObject final : public Object {
 public:
  ~GameObject() override;

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  World& world() const { return *world_; }
  Scene& scene() const;

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  // Activity.
  bool activeSelf() const { return active_self_; }
  bool activeInHierarchy() const { return active_in_hierarchy_; }
  void SetActive(bool active);

  // Hierarchy.
  GameObject* parent() const { return parent_; }
  GameObject& root();
  std::size_t childCount() const { return children_.size(); }
  GameObject* GetChild(std::size_t index) const {
    return index < children_.size() ? children_[index].get() : nullptr;
  }
  // A copy, safe to walk while the tree changes.
  std::vector<GameObject*> Children() const;
  GameObject* CreateChild(std::string name, bool active = true);
  // null makes it a root of its scene. worldPositionStays keeps its place,
  // rotation and scale on screen; otherwise its local values are kept.
  // Refused (returns false) when the new parent is the object itself or one
  // of its descendants, or lives in another world.
  bool SetParent(GameObject* parent, bool worldPositionStays = true);
  int siblingIndex() const;
  // Clamped to the sibling range; drawing order follows.
  void SetSiblingIndex(int index);
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling();
  // Relative path of descendants, "A/B/C"; null when missing or destroyed.
  GameObject* Find(std::string_view path) const;
  // True for itself and its descendants.
  bool IsChildOf(const GameObject& ancestor) const;
  // "Root/Child/Grandchild".
  std::string Path() const;

  // Visits this object and its descendants, parents first (active only,
  // unless include_inactive).
  void ForEachInSubtree(const std::function<void(GameObject&)>& fn, bool include_inactive = true);

  // Components.
  template <class T, class... Args>
  T& AddComponent(Args&&... args);
  template <class T> T* GetComponent() const;
  template <class T> std::vector<T*> GetComponents() const;
  // This object first, then descendants in draw order.
  template <class T> T* GetComponentInChildren(bool include_inactive = false) const;
  template <class T> std::vector<T*> GetComponentsInChildren(bool include_inactive = false) const;
  // This object first, then its ancestors.
  template <class T> T* GetComponentInParent(bool include_inactive = false) const;
  std::size_t componentCount() const { return components_.size(); }
  Component* GetComponentAt(std::size_t i) const {
    return i < components_.size() ? components_[i].get() : nullptr;
  }

  // Its look changed without a transform change (colour, text, picture):
  // its screen area is redrawn.
  void SetVisualDirty();
  // Only for roots: drawing (and so raycast) order among roots, lower first;
  // equal orders keep scene order.
  int sortingOrder() const { return sorting_order_; }
  void SetSortingOrder(int order);

 private:
  friend class World;
  friend class Scene;
  friend class Transform;
  friend class DirtyRegion;
  friend class Component;

  GameObject(World& world, Scene& scene, std::string name, bool active);
  void AttachComponent(std::unique_ptr<Component> c);
  void UpdateActiveInHierarchy(bool parent_active);
  std::vector<std::unique_ptr<GameObject>>& Siblings();

  World* world_;
  Scene* scene_;
  std::string name_;
  GameObject* parent_ = nullptr;
  std::vector<std::unique_ptr<GameObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  Transform transform_;
  bool active_self_ = true;
  bool active_in_hierarchy_ = true;
  int sorting_order_ = 0;
  // Dirty bookkeeping (DirtyRegion): index in its list, or -1.
  int dirty_index_ = -1;
};

// Deferred to the end of the frame (see Object.hpp). Null is ignored.
void Destroy(GameObject* object);
void Destroy(Component* component);

// ---- templates ----

template <class T, class... Args>
T& GameObject::AddComponent(Args&&... args) {
  static_assert(std::is_base_of_v<Component, T>, "AddComponent needs a Component");
  std::unique_ptr<T> c;
  {
    detail::OwnerScope scope(this);
    c = std::make_unique<T>(std::forward<Args>(args)...);
  }
  T& ref = *c;
  AttachComponent(std::move(c));
  return ref;
}

template <class T>
T* GameObject::GetComponent() const {
  for (const auto& c : components_) {
    if (c->IsDestroying()) continue;
    if (auto* t = dynamic_cast<T*>(c.get())) return t;
  }
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponents() const {
  std::vector<T*> out;
  for (const auto& c : components_) {
    if (c->IsDestroying()) continue;
    if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
  }
  return out;
}

template <class T>
T* GameObject::GetComponentInChildren(bool include_inactive) const {
  if (IsDestroying() || (!include_inactive && !active_in_hierarchy_)) return nullptr;
  if (auto* t = GetComponent<T>()) return t;
  for (const auto& ch : children_) {
    if (auto* t = ch->GetComponentInChildren<T>(include_inactive)) return t;
  }
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool include_inactive) const {
  std::vector<T*> out;
  std::function<void(const GameObject&)> walk = [&](const GameObject& g) {
    if (g.IsDestroying() || (!include_inactive && !g.active_in_hierarchy_)) return;
    for (T* t : g.GetComponents<T>()) out.push_back(t);
    for (const auto& ch : g.children_) walk(*ch);
  };
  walk(*this);
  return out;
}

template <class T>
T* GameObject::GetComponentInParent(bool include_inactive) const {
  for (const GameObject* g = this; g; g = g->parent_) {
    if (!include_inactive && !g->active_in_hierarchy_) continue;
    if (auto* t = g->GetComponent<T>()) return t;
  }
  return nullptr;
}

template <class T>
T* Component::GetComponent() const { return owner_->GetComponent<T>(); }
template <class T>
T* Component::GetComponentInChildren(bool include_inactive) const {
  return owner_->GetComponentInChildren<T>(include_inactive);
}
template <class T>
T* Component::GetComponentInParent(bool include_inactive) const {
  return owner_->GetComponentInParent<T>(include_inactive);
}

}  // namespace engine
