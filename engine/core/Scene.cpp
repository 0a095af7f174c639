/*
 * Owns the root objects of one scene and finds objects by path. Each root lives in roots_ and is
 * handed out as a raw pointer, so callers never free it. Find picks a root by the first path
 * segment and leaves the rest to that object.
 */
#include "engine/core/Scene.hpp"

#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"

namespace engine {

Scene::Scene(World& world, std::string name, bool persistent)
    : world_(&world), name_(std::move(name)), persistent_(persistent) {}

Scene::~Scene() = default;

GameObject* Scene::CreateRoot(std::string name, bool active) {
  auto g = std::unique_ptr<GameObject>(new GameObject(*world_, *this, std::move(name), active));
  GameObject* raw = g.get();
  // With no parent above it, a root is active in the hierarchy exactly when its own flag is set.
  raw->active_in_hierarchy_ = active;
  roots_.push_back(std::move(g));
  world_->dirty().Track(*raw);
  return raw;
}

GameObject* Scene::GetRoot(std::size_t i) const { return i < roots_.size() ? roots_[i].get() : nullptr; }

std::vector<GameObject*> Scene::Roots() const {
  std::vector<GameObject*> out;
  out.reserve(roots_.size());
  for (const auto& r : roots_) out.push_back(r.get());
  return out;
}

GameObject* Scene::Find(std::string_view path) const {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  std::size_t slash = path.find('/');
  std::string_view first = path.substr(0, slash);
  // "/Table/Deck/Card" gives first "Table" and rest "Deck/Card".
  std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  if (first.empty()) return nullptr;
  for (const auto& r : roots_) {
    if (r->IsDestroying() || r->name() != first) continue;
    if (rest.empty()) return r.get();
    // Roots may share a name, so a miss below one moves on to the next.
    if (GameObject* g = r->Find(rest)) return g;
  }
  return nullptr;
}

}  // namespace engine
