/*
 * Builds and reshapes the object tree, in which a parent, or the scene for roots, owns its
 * children through unique pointers. Changes to an existing object's activity, parent or order
 * first call Track, while the old screen area can still be measured, and then alter the fields. A
 * change of activity or parent pushes the cached active_in_hierarchy_ flag down the subtree. The
 * world syncs the subtree just when that flag really changed and no building is under way.
 */
#include "engine/core/GameObject.hpp"

#include <algorithm>

#include "engine/core/Scene.hpp"
#include "engine/core/World.hpp"

namespace engine {

GameObject::GameObject(World& world, Scene& scene, std::string name, bool active)
    : world_(&world), scene_(&scene), name_(std::move(name)), transform_(*this), active_self_(active) {}

GameObject::~GameObject() {
  // Children and components go first; they may still look at their owner.
  children_.clear();
  components_.clear();
  // Comes last, so an entry made while the children and components were torn down is dropped too
  // and the list keeps no pointer to freed memory.
  world_->dirty().Forget(*this);
}

Scene& GameObject::scene() const { return *scene_; }

GameObject& GameObject::root() {
  GameObject* g = this;
  while (g->parent_) g = g->parent_;
  return *g;
}

std::vector<GameObject*> GameObject::Children() const {
  std::vector<GameObject*> out;
  out.reserve(children_.size());
  for (const auto& c : children_) out.push_back(c.get());
  return out;
}

std::vector<std::unique_ptr<GameObject>>& GameObject::Siblings() {
  return parent_ ? parent_->children_ : scene_->roots_;
}

void GameObject::UpdateActiveInHierarchy(bool parent_active) {
  active_in_hierarchy_ = parent_active && active_self_;
  for (auto& c : children_) c->UpdateActiveInHierarchy(active_in_hierarchy_);
}

void GameObject::SetActive(bool active) {
  if (active_self_ == active) return;
  // Must precede the flag change: an inactive object has empty bounds, so the area to erase could
  // no longer be found.
  world_->dirty().Track(*this);
  active_self_ = active;
  bool was = active_in_hierarchy_;
  UpdateActiveInHierarchy(parent_ ? parent_->active_in_hierarchy_ : true);
  // Under an inactive parent the object's own flag changes but the result stays false, so there is
  // nothing to sync.
  if (was != active_in_hierarchy_ && !world_->building()) world_->SyncSubtree(*this);
}

GameObject* GameObject::CreateChild(std::string name, bool active) {
  auto child = std::unique_ptr<GameObject>(new GameObject(*world_, *scene_, std::move(name), active));
  GameObject* g = child.get();
  g->parent_ = this;
  // The constructor leaves this flag true, so a child of an inactive parent has to be corrected
  // here.
  g->active_in_hierarchy_ = active && active_in_hierarchy_;
  if (IsDestroying()) g->life_->destroying = true;  // born into a dying subtree
  children_.push_back(std::move(child));
  world_->dirty().Track(*g);
  return g;
}

bool GameObject::SetParent(GameObject* parent, bool worldPositionStays) {
  // Counts as success and leaves the sibling order alone.
  if (parent == parent_) return true;
  if (IsDestroying()) return false;
  if (parent && (parent == this || parent->IsChildOf(*this))) {
    ReportMisuse("SetParent: an object cannot go under itself or its descendants");
    return false;
  }
  if (parent && (parent->world_ != world_ || parent->IsDestroying())) {
    ReportMisuse("SetParent: the new parent is in another world or being destroyed");
    return false;
  }
  world_->dirty().Track(*this);
  // Read before detaching, because these world values depend on the old parent.
  Vec2 world_pos = transform_.position();
  float world_rot = transform_.worldRotation();
  Vec2 world_scale = transform_.lossyScale();

  std::unique_ptr<GameObject> self = world_->Detach(*this);
  parent_ = parent;
  // A null parent keeps the object in its present scene, as a root.
  Scene* new_scene = parent ? parent->scene_ : scene_;
  (parent ? parent->children_ : new_scene->roots_).push_back(std::move(self));
  if (new_scene != scene_) {
    ForEachInSubtree([new_scene](GameObject& g) { g.scene_ = new_scene; });
  }
  // The subtree's caches were made against the old parent.
  transform_.valid_ = true;
  transform_.Invalidate();

  if (worldPositionStays) {
    const Transform* pt = parent ? &parent->transform_ : nullptr;
    float parent_rot = pt ? pt->worldRotation() : 0.0f;
    Vec2 parent_scale = pt ? pt->lossyScale() : Vec2{1, 1};
    // World rotation 90 under a parent at 30 gives local 60; world scale 2 under a parent scale of
    // 4 gives 0.5. An axis on which the parent's scale is 0 cannot be divided and keeps its local
    // scale.
    transform_.rotation_ = world_rot - parent_rot;
    transform_.scale_ = {parent_scale.x != 0 ? world_scale.x / parent_scale.x : transform_.scale_.x,
                         parent_scale.y != 0 ? world_scale.y / parent_scale.y : transform_.scale_.y};
    // Rotation and scale were written straight to the fields, so the caches must be dropped before
    // the position is set.
    transform_.Invalidate();
    transform_.SetPosition(world_pos);
  }

  bool was = active_in_hierarchy_;
  UpdateActiveInHierarchy(parent ? parent->active_in_hierarchy_ : true);
  if (was != active_in_hierarchy_ && !world_->building()) world_->SyncSubtree(*this);
  return true;
}

int GameObject::siblingIndex() const {
  auto& sib = const_cast<GameObject*>(this)->Siblings();
  for (std::size_t i = 0; i < sib.size(); ++i) {
    if (sib[i].get() == this) return static_cast<int>(i);
  }
  return -1;
}

void GameObject::SetSiblingIndex(int index) {
  auto& sib = Siblings();
  int from = siblingIndex();
  if (from < 0) return;
  // The object was found above, so the list has at least one entry and the upper bound is never
  // below 0.
  int to = std::clamp(index, 0, static_cast<int>(sib.size()) - 1);
  if (to == from) return;
  world_->dirty().Track(*this);
  auto first = sib.begin();
  // Moves one entry and keeps the order of the rest. In A B C D, moving D from 3 to 1 gives A D B
  // C; moving A from 0 to 2 gives B C A D.
  if (to < from) {
    std::rotate(first + to, first + from, first + from + 1);
  } else {
    std::rotate(first + from, first + from + 1, first + to + 1);
  }
}

void GameObject::SetAsLastSibling() { SetSiblingIndex(static_cast<int>(Siblings().size()) - 1); }

// Takes one name per step and skips empty parts, so "A//B" equals "A/B". The first live child with
// a matching name wins and there is no going back: if two children are called A, "A/B" looks for B
// under the first alone.
GameObject* GameObject::Find(std::string_view path) const {
  const GameObject* g = this;
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (part.empty()) continue;
    const GameObject* next = nullptr;
    for (const auto& c : g->children_) {
      if (!c->IsDestroying() && c->name_ == part) {
        next = c.get();
        break;
      }
    }
    if (!next) return nullptr;
    g = next;
  }
  // A path with no names in it, such as "" or "/", never leaves this object and yields null.
  return g == this ? nullptr : const_cast<GameObject*>(g);
}

bool GameObject::IsChildOf(const GameObject& ancestor) const {
  for (const GameObject* g = this; g; g = g->parent_) {
    if (g == &ancestor) return true;
  }
  return false;
}

std::string GameObject::Path() const {
  if (!parent_) return name_;
  return parent_->Path() + "/" + name_;
}

void GameObject::ForEachInSubtree(const std::function<void(GameObject&)>& fn, bool include_inactive) {
  if (!include_inactive && !active_in_hierarchy_) return;
  fn(*this);
  // The children are listed after fn has run, so ones it just added are visited too. The list
  // holds plain pointers, so fn must not free a child still to be visited.
  for (GameObject* c : Children()) c->ForEachInSubtree(fn, include_inactive);
}

void GameObject::AttachComponent(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  components_.push_back(std::move(c));
  if (IsDestroying()) {
    // A component added to a dying object is marked as dying too, so GetComponent skips it and it
    // is not synced here.
    raw->life_->destroying = true;
    return;
  }
  SetVisualDirty();
  if (!world_->building()) world_->SyncComponent(*raw);
}

void GameObject::SetVisualDirty() {
  // An inactive object draws nothing, and SetActive tracks it when it is switched on.
  if (active_in_hierarchy_) world_->dirty().Track(*this);
}

void GameObject::SetSortingOrder(int order) {
  if (order == sorting_order_) return;
  world_->dirty().Track(*this);
  sorting_order_ = order;
}

void Destroy(GameObject* object) {
  if (object) object->world().Destroy(object);
}

void Destroy(Component* component) {
  if (component) component->world().Destroy(component);
}

}  // namespace engine
