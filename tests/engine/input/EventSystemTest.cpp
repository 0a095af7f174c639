/*
 * Drives pointer and key input into a headless 1000 x 1000 world and checks which objects hear of
 * it, and in what order. Pads append "name.event" strings to one journal owned by the fixture, so
 * a single comparison pins receivers, order and the absence of extra events. Take empties that
 * journal, which makes each comparison cover just the steps since the one before. Hooks on a pad
 * run inside the dispatch itself, and the tests use them to destroy or deactivate objects while an
 * event is still being delivered.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Engine.hpp"

namespace engine {
namespace {

using Journal = std::vector<std::string>;

// A hit area that writes every pointer event it gets; hooks act inside one.
class Pad : public RaycastArea,
            public IPointerDownHandler,
            public IPointerUpHandler,
            public IPointerClickHandler,
            public IBeginDragHandler,
            public IDragHandler,
            public IEndDragHandler,
            public IDropHandler {
 public:
  explicit Pad(Journal& j) : journal_(j) {}
  std::function<void(Pad&, PointerEventData&)> on_down, on_drag, on_click;
  int last_click_count = 0;
  Vec2 last_delta;

  void OnPointerDown(PointerEventData& e) override {
    // The entry is written before the hook runs, so the journal still shows the event when the
    // hook destroys or deactivates this object. OnPointerClick and OnDrag keep the same order, and
    // also store their values first.
    Log("down");
    if (on_down) on_down(*this, e);
  }
  void OnPointerUp(PointerEventData&) override { Log("up"); }
  void OnPointerClick(PointerEventData& e) override {
    Log("click");
    last_click_count = e.clickCount;
    if (on_click) on_click(*this, e);
  }
  void OnBeginDrag(PointerEventData&) override { Log("begin"); }
  void OnDrag(PointerEventData& e) override {
    Log("drag");
    last_delta = e.delta;
    if (on_drag) on_drag(*this, e);
  }
  void OnEndDrag(PointerEventData&) override { Log("end"); }
  void OnDrop(PointerEventData& e) override {
    Log("drop<" + (e.pointerDrag ? e.pointerDrag->name() : std::string("none")));
  }

 private:
  void Log(const std::string& s) { journal_.push_back(gameObject().name() + "." + s); }
  Journal& journal_;
};

// A canvas-group-like filter: lets the pointer through when it does not block.
struct Group : Component, IRaycastFilter {
  bool blocks = true;
  // The answer counts for the objects below the group as well: returning false takes its children
  // out of the hit test, not just the group's own object.
  bool IsRaycastLocationValid(Vec2) const override { return blocks; }
};

class EventSystemTest : public ::testing::Test {
 protected:
  // Declaration order matters here: events is bound from world, and the canvas initialiser calls
  // world, so world must come first. Pads keep a reference to log, which is destroyed before
  // world, so a pad must not log from its destructor.
  std::unique_ptr<World> world = World::CreateHeadless({1000, 1000});
  EventSystem& events = world->events();
  Journal log;
  GameObject* canvas = [this] {
    GameObject* c = world->CreateObject("Canvas");
    c->transform().Stretch();
    return c;
  }();

  // A 100 x 100 pad whose top-left corner is at (x, y).
  Pad& MakePad(const std::string& name, float x, float y, GameObject* parent = nullptr) {
    GameObject* g = (parent ? parent : canvas)->CreateChild(name);
    // Both anchors and the pivot sit at (0, 0), so the anchored position is the offset of the
    // pad's corner and the size delta is its full size.
    g->transform().SetAnchors({0, 0}, {0, 0});
    g->transform().SetPivot({0, 0});
    g->transform().SetSizeDelta({100, 100});
    g->transform().SetAnchoredPosition({x, y});
    return g->AddComponent<Pad>(log);
  }
  std::string HitName(Vec2 p) {
    GameObject* g = events.Raycast(p);
    return g ? g->name() : "none";
  }
  // Moves the entries out and leaves an empty journal for the next step.
  Journal Take() { return std::exchange(log, {}); }
  void Tap(Vec2 p) {
    events.PointerDown(0, p);
    events.PointerUp(0, p);
  }
};

TEST_F(EventSystemTest, RaycastTakesTheTopMostTargetInDrawingOrder) {
  // Back covers 0 to 100 and Front 50 to 150 on both axes, so (75, 75) lies in both and (25, 25)
  // in Back alone.
  Pad& back = MakePad("Back", 0, 0);
  MakePad("Front", 50, 50);
  EXPECT_EQ(HitName({75, 75}), "Front");  // later sibling is drawn on top
  EXPECT_EQ(HitName({25, 25}), "Back");
  EXPECT_EQ(HitName({500, 500}), "none");
  back.gameObject().SetAsLastSibling();
  EXPECT_EQ(HitName({75, 75}), "Back");

  struct Case {
    const char* name;
    std::function<void(Pad&)> change;
    std::function<void(Pad&)> undo;
  };
  // Back is on top when the loop starts. Each change must take it out of the hit test and uncover
  // Front, and each undo must bring it back so that the next case starts from the same state.
  const Case cases[] = {
      {"inactive object", [](Pad& p) { p.gameObject().SetActive(false); },
       [](Pad& p) { p.gameObject().SetActive(true); }},
      {"raycastTarget off", [](Pad& p) { p.raycastTarget = false; }, [](Pad& p) { p.raycastTarget = true; }},
      {"component disabled", [](Pad& p) { p.SetEnabled(false); }, [](Pad& p) { p.SetEnabled(true); }},
  };
  for (const Case& c : cases) {
    c.change(back);
    EXPECT_EQ(HitName({75, 75}), "Front") << c.name;
    c.undo(back);
    EXPECT_EQ(HitName({75, 75}), "Back") << c.name;
  }
  // Unlike Raycast, RaycastAll also reports the pad that is covered at this point.
  EXPECT_EQ(events.RaycastAll({75, 75}).size(), 2u);
}

TEST_F(EventSystemTest, AncestorFilterAndRootOrderDecideWhatIsHit) {
  MakePad("Table", 0, 0);
  GameObject* popup = world->CreateObject("Popup");
  popup->transform().Stretch();
  // The filter sits on the popup root while the hit area is its child Dialog, so the test shows
  // that ancestors are asked too. Popup was created after the canvas and wins while their sorting
  // orders are equal.
  auto& group = popup->AddComponent<Group>();
  MakePad("Dialog", 0, 0, popup);
  EXPECT_EQ(HitName({10, 10}), "Dialog");
  group.blocks = false;
  EXPECT_EQ(HitName({10, 10}), "Table");
  group.blocks = true;
  canvas->SetSortingOrder(5);  // the table's canvas now draws over the popup
  EXPECT_EQ(HitName({10, 10}), "Table");
}

TEST_F(EventSystemTest, TapGivesDownUpClickToTheHandlerUpTheTree) {
  MakePad("Button", 100, 100);
  GameObject* label = world->Find("Canvas/Button")->CreateChild("Label");
  label->transform().SetSizeDelta({20, 20});
  label->AddComponent<RaycastArea>();  // hit, but handles nothing itself
  Vec2 centre = label->transform().position();
  // The label is what the ray hits, but the call returns the object that took the press, found by
  // going up from the label to the first handler.
  GameObject* pressed = events.PointerDown(0, centre);
  EXPECT_EQ(pressed, world->Find("Canvas/Button"));
  EXPECT_EQ(events.PointerUp(0, centre), pressed);
  EXPECT_EQ(Take(), (Journal{"Button.down", "Button.up", "Button.click"}));
}

TEST_F(EventSystemTest, ReleaseElsewhereIsNoClick) {
  MakePad("A", 0, 0);
  MakePad("B", 300, 0);
  events.PointerDown(0, {50, 50});
  // B lies under the release point but never saw the press, so it gets nothing. A still gets its
  // up, which lets a pressed look be undone, and the null result says that there was no click.
  EXPECT_EQ(events.PointerUp(0, {350, 50}), nullptr);
  EXPECT_EQ(Take(), (Journal{"A.down", "A.up"}));
}

TEST_F(EventSystemTest, DragStartsPastTheThresholdAndIsNoTap) {
  MakePad("Card", 0, 0);
  MakePad("Pile", 400, 0);
  events.PointerDown(0, {50, 50});
  events.PointerMove(0, {55, 50});  // under 10 px: still a tap
  EXPECT_EQ(Take(), (Journal{"Card.down"}));
  EXPECT_FALSE(events.AnyDragging());
  // 62 - 50 = 12 px from the press, past the threshold of 10. Begin and the first drag both come
  // out of this one move.
  events.PointerMove(0, {62, 50});
  EXPECT_TRUE(events.AnyDragging());
  events.PointerMove(0, {450, 50});
  // The delta is measured from the previous move, not from the press: 450 - 62 = 388.
  EXPECT_EQ(world->Find("Canvas/Card")->GetComponent<Pad>()->last_delta, Vec2(388, 0));
  EXPECT_EQ(events.PointerUp(0, {450, 50}), nullptr);
  // On release the order is up, drop, end. The drop target can still read the dragged object from
  // the event, because the drag is closed after the drop.
  EXPECT_EQ(Take(), (Journal{"Card.begin", "Card.drag", "Card.drag", "Card.up", "Pile.drop<Card", "Card.end"}));

  // Small wobble below the threshold still clicks.
  events.PointerDown(0, {50, 50});
  events.PointerMove(0, {53, 54});
  events.PointerUp(0, {53, 54});
  EXPECT_EQ(Take(), (Journal{"Card.down", "Card.up", "Card.click"}));
  // The same wobble of (3, 4) is 5 px long: below 10 it was a click, above 3 it is a drag. The
  // release is over the card itself, so Card is also its own drop target.
  events.SetDragThreshold(3);
  events.PointerDown(0, {50, 50});
  events.PointerMove(0, {53, 54});
  events.PointerUp(0, {53, 54});
  EXPECT_EQ(Take(), (Journal{"Card.down", "Card.begin", "Card.drag", "Card.up", "Card.drop<Card", "Card.end"}));
}

TEST_F(EventSystemTest, SecondTapSoonAfterCountsAsDoubleClick) {
  Pad& card = MakePad("Card", 0, 0);
  Tap({50, 50});
  EXPECT_EQ(card.last_click_count, 1);
  // A tap 0.1 s after the last one raises the count to 2, while a gap of 0.5 s starts again at 1.
  world->StepSeconds(0.1);
  Tap({50, 50});
  EXPECT_EQ(card.last_click_count, 2);
  world->StepSeconds(0.5);
  Tap({50, 50});
  EXPECT_EQ(card.last_click_count, 1);
}

TEST_F(EventSystemTest, HandlersMayDestroyOrDeactivateDuringDispatch) {
  Pad& doomed = MakePad("Doomed", 0, 0);
  // Tap still sends the release afterwards, but a pad destroyed in its own down handler must get
  // neither up nor click.
  doomed.on_down = [](Pad& p, PointerEventData&) { Destroy(&p.gameObject()); };
  Tap({50, 50});
  EXPECT_EQ(Take(), (Journal{"Doomed.down"}));
  world->StepFrames(1);
  EXPECT_EQ(HitName({50, 50}), "none");
}

TEST_F(EventSystemTest, DraggedObjectGoingAwayEndsItsEvents) {
  Pad& card = MakePad("Card", 0, 0);
  // The first move passes the threshold and gives begin and drag, and the hook then switches the
  // card off. The second move and the release must stay silent, with no up or end either.
  card.on_drag = [](Pad& p, PointerEventData&) { p.gameObject().SetActive(false); };
  events.PointerDown(0, {50, 50});
  events.PointerMove(0, {80, 50});
  events.PointerMove(0, {90, 50});
  events.PointerUp(0, {90, 50});
  EXPECT_EQ(Take(), (Journal{"Card.down", "Card.begin", "Card.drag"}));

  // Rebuilding the tree in a click handler (a screen switch) is safe too.
  Pad& next = MakePad("Next", 500, 500);
  next.on_click = [this](Pad& p, PointerEventData&) {
    // Destroys the canvas above the very pad whose click is running. The name check at the end of
    // the hook needs p to be readable until the handler returns, so destruction must not free it
    // at once. The fixture's canvas pointer must not be used after this test's frame step.
    Destroy(canvas);
    GameObject* fresh_canvas = world->CreateObject("NewCanvas");
    fresh_canvas->transform().Stretch();
    MakePad("Fresh", 500, 500, fresh_canvas);
    EXPECT_EQ(p.gameObject().name(), "Next");
  };
  Tap({550, 550});
  world->StepFrames(1);
  EXPECT_EQ(HitName({550, 550}), "Fresh");
}

TEST_F(EventSystemTest, CancelEndsTheDragWithoutClickOrDrop) {
  MakePad("Card", 0, 0);
  // Uses pointer 3 where the other tests use 0, so the press, the drag and the cancel must all be
  // tracked under the given id.
  events.PointerDown(3, {50, 50});
  events.PointerMove(3, {90, 50});
  // The pointer is still over the card, where a normal release would have given Card.drop as well.
  events.PointerCancel(3);
  EXPECT_EQ(Take(), (Journal{"Card.down", "Card.begin", "Card.drag", "Card.up", "Card.end"}));
  EXPECT_FALSE(events.AnyPointerDown());
}

TEST_F(EventSystemTest, KeysGoToTheNewestHandlerThatWantsThem) {
  Journal keys;
  Connection screen = events.OnKey([&](const KeyEvent& e) {
    keys.push_back("screen");
    return e.action == KeyAction::Back;
  });
  {
    // A handler returns true to consume the key, which stops older handlers from seeing it. The
    // connection lives as long as this block, and leaving it unsubscribes popup, so the last Back
    // reaches screen.
    Connection popup = events.OnKey([&](const KeyEvent& e) {
      keys.push_back("popup");
      return e.action == KeyAction::Back;
    });
    EXPECT_TRUE(events.SendKey(KeyAction::Back));
    EXPECT_EQ(keys, (Journal{"popup"}));
    keys.clear();
    // Neither handler wants Undo, so both are asked, newest first, and SendKey reports false.
    EXPECT_FALSE(events.SendKey(KeyAction::Undo));
    EXPECT_EQ(keys, (Journal{"popup", "screen"}));
    keys.clear();
  }
  EXPECT_TRUE(events.SendKey(KeyEvent{KeyAction::Back, 0}));
  EXPECT_EQ(keys, (Journal{"screen"}));
}

}  // namespace
}  // namespace engine
