#pragma once
// Rows and columns: a layout group places its active children one after
// another (sibling order) inside its rectangle less the padding, with
// spacing between them, the block aligned by childAlignment. With
// controlChildWidth/Height it also sizes them (their preferred size, or the
// full inner size with forceExpand); fitToContent makes the group's own
// rectangle its preferred size (an icon beside a text of changing width).
// Groups lay out every frame in LateUpdate, touching only what changed;
// LayoutRebuilder::ForceRebuild does it at once.

#include "engine/core/Component.hpp"
#include "engine/core/Math.hpp"

namespace engine {
class GameObject;
}

namespace engine::ui {

enum class ChildAlignment {
  UpperLeft, UpperCenter, UpperRight,
  MiddleLeft, MiddleCenter, MiddleRight,
  LowerLeft, LowerCenter, LowerRight,
};

struct Padding {
  float left = 0, right = 0, top = 0, bottom = 0;
};

// Overrides what a child asks of a layout group.
class LayoutElement : public Component {
 public:
  bool ignoreLayout = false;
  float preferredWidth = -1;  // < 0: not set
  float preferredHeight = -1;
};

class LayoutGroup : public Component {
 public:
  Padding padding;
  float spacing = 0;
  ChildAlignment childAlignment = ChildAlignment::UpperLeft;
  bool controlChildWidth = false;
  bool controlChildHeight = false;
  bool forceExpandWidth = false;
  bool forceExpandHeight = false;
  bool fitWidthToContent = false;
  bool fitHeightToContent = false;

  // Places the children now.
  void Rebuild();
  // What the group needs to show every child at its preferred size.
  Vec2 preferredSize() const;

  // The size a child asks for on each axis: a LayoutElement's, else a
  // text's or a group's preferred size; -1 where it asks for nothing (a
  // group that sizes it gives it 0 there, one that does not keeps its size).
  static Vec2 PreferredSizeOf(const GameObject& child);

 protected:
  explicit LayoutGroup(bool horizontal) : horizontal_(horizontal) {}
  void LateUpdate() override { Rebuild(); }

 private:
  Vec2 SizeFor(const GameObject& child) const;
  bool horizontal_;
};

class HorizontalLayoutGroup : public LayoutGroup {
 public:
  HorizontalLayoutGroup() : LayoutGroup(true) {}
};

class VerticalLayoutGroup : public LayoutGroup {
 public:
  VerticalLayoutGroup() : LayoutGroup(false) {}
};

struct LayoutRebuilder {
  // Rebuilds every group in the subtree, the deepest first so that fitted
  // sizes are known when their parents place them, then top-down again.
  static void ForceRebuild(GameObject& root);
};

}  // namespace engine::ui
