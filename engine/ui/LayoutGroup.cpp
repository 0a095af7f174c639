/*
 * Measures the children of a row or column and places them, with both directions sharing one path
 * by working in along/across terms. Rebuild first fits the group's own rectangle to its content,
 * then measures the members, spreads spare room, aligns the block and writes the child transforms.
 * Measuring recurses: preferredSize goes through SizeFor to PreferredSizeOf, which calls
 * preferredSize again for a nested group. No measurement is kept between calls, so a change in a
 * child shows up at the next Rebuild.
 */
#include "engine/ui/LayoutGroup.hpp"

#include <algorithm>
#include <vector>

#include "engine/core/GameObject.hpp"
#include "engine/ui/Text.hpp"

namespace engine::ui {

namespace {

bool TakesPart(const GameObject& child) {
  if (!child.activeInHierarchy() || child.IsDestroying()) return false;
  // One enabled element with ignoreLayout is enough to take the child out; a disabled element has
  // no say.
  for (LayoutElement* e : child.GetComponents<LayoutElement>())
    if (e->enabled() && e->ignoreLayout) return false;
  return true;
}

std::vector<GameObject*> Members(const GameObject& g) {
  std::vector<GameObject*> out;
  for (std::size_t i = 0; i < g.childCount(); ++i) {
    GameObject* c = g.GetChild(i);
    if (c && TakesPart(*c)) out.push_back(c);
  }
  return out;
}

// 0, 0.5, 1 along each axis.
Vec2 AlignmentFraction(ChildAlignment a) {
  // Rests on the enum listing its values row by row: MiddleRight is 5, so 5 % 3 = 2 gives x = 1
  // and 5 / 3 = 1 gives y = 0.5.
  int i = static_cast<int>(a);
  return {static_cast<float>(i % 3) * 0.5f, static_cast<float>(i / 3) * 0.5f};
}

// Each setter runs only on a difference, so a settled layout writes nothing although it is rebuilt
// every frame. With size 100 x 40, top left (10, 20) and pivot (0.5, 0.5) the anchored position is
// (60, 40).
void SetIfDifferent(Transform& t, Vec2 size, Vec2 top_left) {
  if (t.anchorMin() != Vec2{0, 0} || t.anchorMax() != Vec2{0, 0}) t.SetAnchors({0, 0}, {0, 0});
  if (t.sizeDelta() != size) t.SetSizeDelta(size);
  // anchoredPosition places the pivot.
  Vec2 pos = top_left + Vec2{t.pivot().x * size.x, t.pivot().y * size.y};
  if (t.anchoredPosition() != pos) t.SetAnchoredPosition(pos);
}

}  // namespace

Vec2 LayoutGroup::PreferredSizeOf(const GameObject& child) {
  Vec2 size{-1, -1};
  if (auto* group = child.GetComponent<LayoutGroup>(); group && group->enabled()) {
    size = group->preferredSize();
  } else if (auto* text = child.GetComponent<Text>(); text && text->enabled()) {
    size = text->preferredSize();
  }
  // Runs last so that an element overrides the group or text, one axis at a time. 0 counts as set,
  // and of several enabled elements the later one wins.
  for (LayoutElement* e : child.GetComponents<LayoutElement>()) {
    if (!e->enabled()) continue;
    if (e->preferredWidth >= 0) size.x = e->preferredWidth;
    if (e->preferredHeight >= 0) size.y = e->preferredHeight;
  }
  return size;
}

// What a child takes on each axis: its declared preference where the group
// sizes it (0 when it declares none), else its own size.
Vec2 LayoutGroup::SizeFor(const GameObject& child) const {
  Vec2 pref = PreferredSizeOf(child);
  Vec2 cur = child.transform().size();
  return {controlChildWidth ? std::max(pref.x, 0.0f) : cur.x, controlChildHeight ? std::max(pref.y, 0.0f) : cur.y};
}

Vec2 LayoutGroup::preferredSize() const {
  std::vector<GameObject*> members = Members(gameObject());
  float along = 0, across = 0;
  for (GameObject* m : members) {
    Vec2 s = SizeFor(*m);
    along += horizontal_ ? s.x : s.y;
    across = std::max(across, horizontal_ ? s.y : s.x);
  }
  // Three members of 20, 30 and 40 with spacing 5 need 100. The guard keeps the unsigned size() -
  // 1 from wrapping when there are no members; the result is then the padding alone.
  if (members.size() > 1) along += spacing * static_cast<float>(members.size() - 1);
  Vec2 inner = horizontal_ ? Vec2{along, across} : Vec2{across, along};
  return {inner.x + padding.left + padding.right, inner.y + padding.top + padding.bottom};
}

void LayoutGroup::Rebuild() {
  Transform& self = transform();
  // Must come before the box is read below, and before the return for an empty group, which still
  // shrinks to its padding.
  if (fitWidthToContent || fitHeightToContent) {
    Vec2 want = preferredSize();
    Vec2 size = self.size();
    if (fitWidthToContent) size.x = want.x;
    if (fitHeightToContent) size.y = want.y;
    if (size != self.size()) self.SetSize(size);
  }

  std::vector<GameObject*> members = Members(gameObject());
  if (members.empty()) return;
  Vec2 box = self.size();
  Vec2 inner{box.x - padding.left - padding.right, box.y - padding.top - padding.bottom};
  const bool control_along = horizontal_ ? controlChildWidth : controlChildHeight;
  const bool control_across = horizontal_ ? controlChildHeight : controlChildWidth;
  const bool expand_along = horizontal_ ? forceExpandWidth : forceExpandHeight;
  const bool expand_across = horizontal_ ? forceExpandHeight : forceExpandWidth;
  const float inner_along = horizontal_ ? inner.x : inner.y;
  const float inner_across = horizontal_ ? inner.y : inner.x;

  std::vector<Vec2> sizes;  // (along, across)
  float total = spacing * static_cast<float>(members.size() - 1);
  for (GameObject* m : members) {
    Vec2 s = SizeFor(*m);
    float a = horizontal_ ? s.x : s.y;
    float c = control_across && expand_across ? inner_across : (horizontal_ ? s.y : s.x);
    sizes.push_back({a, c});
    total += a;
  }
  // Spare room is shared equally, not in proportion: sizes 40 and 60 with spacing 10 in 200 leave
  // 90, so they become 85 and 105.
  if (control_along && expand_along && total < inner_along) {
    float extra = (inner_along - total) / static_cast<float>(members.size());
    for (Vec2& s : sizes) s.x += extra;
    total = inner_along;
  }

  // When the content is longer than the box the leftover is negative: centred content then spills
  // over both ends equally, and end-aligned content over the start.
  Vec2 frac = AlignmentFraction(childAlignment);
  const float frac_along = horizontal_ ? frac.x : frac.y;
  const float frac_across = horizontal_ ? frac.y : frac.x;
  // Anchored at the group's top-left corner, so positions are from there.
  float pos = (horizontal_ ? padding.left : padding.top) + (inner_along - total) * frac_along;
  for (std::size_t i = 0; i < members.size(); ++i) {
    float a = sizes[i].x, c = sizes[i].y;
    float cross = (horizontal_ ? padding.top : padding.left) + (inner_across - c) * frac_across;
    Vec2 size = horizontal_ ? Vec2{a, c} : Vec2{c, a};
    Vec2 top_left = horizontal_ ? Vec2{pos, cross} : Vec2{cross, pos};
    SetIfDifferent(members[i]->transform(), size, top_left);
    pos += a + spacing;
  }
}

void LayoutRebuilder::ForceRebuild(GameObject& root) {
  std::vector<LayoutGroup*> groups = root.GetComponentsInChildren<LayoutGroup>();
  // The reverse walk relies on the list naming parents before their children. The second pass is
  // needed because a parent may resize a nested group, which must then place its own children in
  // the new box.
  for (auto it = groups.rbegin(); it != groups.rend(); ++it)
    if ((*it)->enabled()) (*it)->Rebuild();
  for (LayoutGroup* g : groups)
    if (g->enabled()) g->Rebuild();
}

}  // namespace engine::ui
