#pragma once
// What the drawing pass must redraw. A transform, activity or look change of
// an object records the screen area of its subtree before the change (once
// per frame) and, when the drawing pass collects, its area after. Destroyed
// objects leave their last area behind.

#include <vector>

#include "engine/core/Math.hpp"
#include "engine/render/Renderer.hpp"

namespace engine {

class GameObject;

class DirtyRegion {
 public:
  struct Frame {
    bool any = false;   // something changed: a frame must be drawn
    bool full = false;  // redraw the whole canvas (rects is empty then)
    std::vector<render::RectI> rects;  // screen pixels, clipped to the canvas
    // The objects that changed (their subtrees with them), for telling an
    // unchanged back layer apart; compared, never followed (one may be gone).
    std::vector<const GameObject*> changed;
    // An area was added without an object to answer for it.
    bool unowned = false;
  };

  // Something changed since the last Take.
  bool any() const { return full_ || !rects_.empty() || !objects_.empty(); }
  // Redraw everything next time (size change, first frame).
  void MarkAll() { full_ = true; }
  // An area of the screen (pixels) to redraw, for no object in particular.
  void AddRect(const RectF& r);
  // An area that `owner`'s look spills into (it is tracked as changed too).
  void AddRect(const RectF& r, GameObject& owner);
  // Collects and clears. Overlapping rectangles are merged.
  Frame Take(render::RectI canvas);

  // Screen area of an object and its active descendants (empty-sized ones
  // add nothing), or empty when it is not active in the hierarchy.
  static RectF SubtreeBounds(const GameObject& g);

 private:
  friend class GameObject;
  friend class Transform;
  friend class World;
  friend class Scene;
  void Track(GameObject& g);   // about to change
  void Forget(GameObject& g);  // being freed

  bool full_ = true;
  bool unowned_ = false;
  std::vector<RectF> rects_;
  std::vector<GameObject*> objects_;
};

}  // namespace engine
