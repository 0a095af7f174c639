/*
 * Exercises the object tree: sibling and drawing order, path lookup, reparenting, inherited
 * activity, component search and weak references. Tests build small trees in a headless world,
 * change one relation and compare names, pointers or screen bounds. Destroyed objects drop out of
 * lookups at once but are freed when a frame ends, so checks on both sides of a step mean
 * different things.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Engine.hpp"

namespace engine {
namespace {

// Turns objects into names, so that a wrong order shows up readably in the failure message.
std::vector<std::string> Names(const std::vector<GameObject*>& objects) {
  std::vector<std::string> out;
  for (GameObject* g : objects) out.push_back(g->name());
  return out;
}

class GameObjectTest : public ::testing::Test {
 protected:
  std::unique_ptr<World> world = World::CreateHeadless({400, 800});
};

TEST_F(GameObjectTest, SiblingIndexChangesDrawingOrder) {
  GameObject* root = world->CreateObject("Root");
  GameObject* a = root->CreateChild("A");
  GameObject* b = root->CreateChild("B");
  GameObject* c = root->CreateChild("C");
  b->CreateChild("B1");
  EXPECT_EQ(Names(world->DrawOrder()), (std::vector<std::string>{"Root", "A", "B", "B1", "C"}));

  a->SetAsLastSibling();
  EXPECT_EQ(Names(root->Children()), (std::vector<std::string>{"B", "C", "A"}));
  c->SetAsFirstSibling();
  EXPECT_EQ(Names(root->Children()), (std::vector<std::string>{"C", "B", "A"}));
  // The index is the place after the move: A leaves the end of C, B, A and lands at 1, giving C,
  // A, B.
  a->SetSiblingIndex(1);
  EXPECT_EQ(Names(root->Children()), (std::vector<std::string>{"C", "A", "B"}));
  a->SetSiblingIndex(99);  // clamped
  // Three children make 2 the highest index, so 99 becomes 2 and the order is C, B, A again.
  EXPECT_EQ(a->siblingIndex(), 2);
  b->SetActive(false);
  // Hiding B also drops its child B1 from the drawing order, though B keeps its place among the
  // siblings.
  EXPECT_EQ(Names(world->DrawOrder()), (std::vector<std::string>{"Root", "C", "A"}));
}

TEST_F(GameObjectTest, RootSortingOrderGoesBeforeSceneOrder) {
  GameObject* overlay = world->CreateObject("Overlay");
  world->CreateObject("Screen");
  // Overlay was created first and would be drawn first; the higher sorting order moves it after
  // Screen, and so on top.
  overlay->SetSortingOrder(10);
  EXPECT_EQ(Names(world->DrawOrder()), (std::vector<std::string>{"Screen", "Overlay"}));
}

TEST_F(GameObjectTest, FindWalksPathsAndSkipsDestroyedObjects) {
  GameObject* root = world->CreateObject("Canvas");
  GameObject* panel = root->CreateChild("Panel");
  GameObject* button = panel->CreateChild("Button");
  EXPECT_EQ(world->Find("Canvas/Panel/Button"), button);
  EXPECT_EQ(world->Find("Canvas"), root);
  EXPECT_EQ(root->Find("Panel/Button"), button);
  EXPECT_EQ(world->Find("Canvas/Missing"), nullptr);
  EXPECT_EQ(world->Find(""), nullptr);
  EXPECT_EQ(button->Path(), "Canvas/Panel/Button");

  Destroy(panel);
  EXPECT_EQ(world->Find("Canvas/Panel/Button"), nullptr);  // at once, before the frame ends
  world->StepFrames(1);
  // The parent's child list is checked after the step, when the destruction has been carried out.
  EXPECT_EQ(root->childCount(), 0u);
}

TEST_F(GameObjectTest, SetParentRefusesCycles) {
  GameObject* a = world->CreateObject("A");
  GameObject* b = a->CreateChild("B");
  GameObject* c = b->CreateChild("C");
  // A is an ancestor of C, so accepting this would cut a loop off from the roots. The refusal is
  // reported by the return value and leaves the tree as it was.
  EXPECT_FALSE(a->SetParent(c));
  EXPECT_FALSE(a->SetParent(a));
  EXPECT_EQ(c->parent(), b);
  EXPECT_TRUE(c->SetParent(nullptr));
  EXPECT_EQ(c->parent(), nullptr);
  // C is now a root beside A, while B remains A's child.
  EXPECT_EQ(world->activeScene().rootCount(), 2u);
}

TEST_F(GameObjectTest, ReparentingKeepsTheScreenPlacement) {
  GameObject* from = world->CreateObject("From");
  from->transform().SetLocalPosition({100, 100});
  GameObject* to = world->CreateObject("To");
  to->transform().SetLocalPosition({300, 50});
  to->transform().SetLocalScale(2.0f);
  to->transform().SetLocalRotation(90);
  GameObject* card = from->CreateChild("Card");
  card->transform().SetSizeDelta({20, 40});
  card->transform().SetLocalPosition({10, 20});
  // The card's centre is at (100 + 10, 100 + 20) = (110, 120), so with a size of 20 x 40 its
  // bounds are {100, 100, 20, 40}.
  RectF before = card->transform().worldBounds();

  ASSERT_TRUE(card->SetParent(to, true));
  RectF after = card->transform().worldBounds();
  EXPECT_NEAR(after.x, before.x, 1e-3);
  EXPECT_NEAR(after.y, before.y, 1e-3);
  EXPECT_NEAR(after.w, before.w, 1e-3);
  EXPECT_NEAR(after.h, before.h, 1e-3);
  // The new parent doubles sizes and turns by 90 degrees, so the card must undo both: 1 / 2 = 0.5
  // and 0 - 90 = -90.
  EXPECT_NEAR(card->transform().localScale().x, 0.5f, 1e-5);
  EXPECT_NEAR(card->transform().localRotation(), -90.0f, 1e-3);

  // Without keeping the placement the local values stay and the screen place changes.
  Vec2 local = card->transform().localPosition();
  ASSERT_TRUE(card->SetParent(from, false));
  EXPECT_EQ(card->transform().localPosition(), local);
}

TEST_F(GameObjectTest, ActiveInHierarchyFollowsAncestors) {
  GameObject* a = world->CreateObject("A");
  GameObject* b = a->CreateChild("B");
  GameObject* c = b->CreateChild("C", false);
  EXPECT_FALSE(c->activeInHierarchy());
  a->SetActive(false);
  // Only the object's own flag changes. It takes effect when its ancestors are active too, which
  // happens once A is switched back on.
  c->SetActive(true);
  EXPECT_TRUE(c->activeSelf());
  EXPECT_FALSE(c->activeInHierarchy());
  EXPECT_FALSE(b->activeInHierarchy());
  a->SetActive(true);
  EXPECT_TRUE(c->activeInHierarchy());
  // Moving under an inactive parent deactivates the subtree.
  GameObject* off = world->CreateObject("Off", nullptr, false);
  b->SetParent(off);
  EXPECT_FALSE(c->activeInHierarchy());
}

struct Marker : Component {
  int value = 0;
};
// Derives from Marker so the tests can show that a search for the base type also finds derived
// components, but not the reverse.
struct OtherMarker : Marker {};

TEST_F(GameObjectTest, GetComponentSearchesSelfChildrenAndParents) {
  GameObject* a = world->CreateObject("A");
  GameObject* b = a->CreateChild("B");
  GameObject* c = b->CreateChild("C");
  auto& top = a->AddComponent<Marker>();
  auto& deep = c->AddComponent<OtherMarker>();
  EXPECT_EQ(a->GetComponent<Marker>(), &top);
  EXPECT_EQ(a->GetComponent<OtherMarker>(), nullptr);
  EXPECT_EQ(a->GetComponentInChildren<OtherMarker>(), &deep);
  EXPECT_EQ(c->GetComponentInParent<Marker>(), &deep);  // itself first
  EXPECT_EQ(b->GetComponentInParent<Marker>(), &top);
  // Counts top and deep, the second through its base type.
  EXPECT_EQ(a->GetComponentsInChildren<Marker>().size(), 2u);
  b->SetActive(false);
  // B is inactive, so the search leaves out its subtree, C included, unless the argument asks for
  // inactive objects.
  EXPECT_EQ(a->GetComponentInChildren<OtherMarker>(), nullptr);
  EXPECT_EQ(a->GetComponentInChildren<OtherMarker>(true), &deep);
  Destroy(&deep);
  // No frame has been stepped: a component marked for destruction is already hidden from searches.
  EXPECT_EQ(c->GetComponent<Marker>(), nullptr);
}

TEST_F(GameObjectTest, WeakRefTurnsNullAtDestroyAndStaysSafeAfterFree) {
  GameObject* g = world->CreateObject("G");
  auto& m = g->AddComponent<Marker>();
  WeakRef<GameObject> wg(g);
  WeakRef<Marker> wm(&m);
  EXPECT_EQ(wg.get(), g);
  Destroy(g);
  EXPECT_EQ(wg.get(), nullptr);
  // Destroying the object also clears references to its components.
  EXPECT_EQ(wm.get(), nullptr);
  EXPECT_EQ(wg.get_even_if_destroying(), g);
  world->StepFrames(1);
  // The object is freed by now and g dangles, so the answer must come from the reference without
  // touching the object.
  EXPECT_EQ(wg.get_even_if_destroying(), nullptr);
}

}  // namespace
}  // namespace engine
