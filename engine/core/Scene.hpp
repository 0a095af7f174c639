#pragma once
// A scene: a named set of root objects. Screens are built in code by scene
// builders registered with the world by name (World::RegisterScene).

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class GameObject;
class World;
class Scene;

using SceneBuilder = std::function<void(Scene&)>;

class Scene {
 public:
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;
  ~Scene();

  const std::string& name() const { return name_; }
  World& world() const { return *world_; }
  // The scene of objects that survive scene loads (World::DontDestroyOnLoad).
  bool persistent() const { return persistent_; }

  GameObject* CreateRoot(std::string name, bool active = true);
  std::size_t rootCount() const { return roots_.size(); }
  GameObject* GetRoot(std::size_t i) const;
  // A copy, safe to walk while the tree changes.
  std::vector<GameObject*> Roots() const;
  // "Root/Child"; null when missing or destroyed.
  GameObject* Find(std::string_view path) const;

 private:
  friend class World;
  friend class GameObject;
  Scene(World& world, std::string name, bool persistent);

  World* world_;
  std::string name_;
  bool persistent_;
  bool unloading_ = false;
  std::vector<std::unique_ptr<GameObject>> roots_;
};

// An asynchronous scene load. Progress climbs to 0.9 over a few frames and
// holds there while allowSceneActivation is false; once allowed, the next
// frame end replaces (or adds to) the scenes, runs the builder and Awake, and
// the load is done with progress 1.
class SceneLoad {
 public:
  const std::string& sceneName() const { return name_; }
  float progress() const { return progress_; }
  bool isDone() const { return done_; }
  bool allowSceneActivation = true;
  // Called once when done, with the new scene.
  std::function<void(Scene&)> completed;

 private:
  friend class World;
  std::string name_;
  bool additive_ = false;
  float progress_ = 0;
  bool done_ = false;
};

enum class LoadSceneMode { Single, Additive };

}  // namespace engine
