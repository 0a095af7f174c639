/*
 * Tests buttons, canvas groups and the canvas scaler through the headless app. Taps pass through
 * the event system, which finds the topmost object under the point, and a click then reaches the
 * listeners of the button concerned. Groups act on their whole subtree: they can switch off
 * interaction, let taps pass through and multiply alpha. The scaler tests compare scale factors
 * and world rectangles with sums for small screens. Tap steps a frame after the release, and a
 * change made directly on a component is usually followed by a frame before it is checked.
 */
#include <gtest/gtest.h>

#include "engine/ui/Button.hpp"
#include "engine/ui/CanvasGroup.hpp"
#include "engine/ui/CanvasScaler.hpp"
#include "engine/ui/Image.hpp"
#include "UiFixture.hpp"

namespace engine::ui {
namespace {

class ButtonTest : public UiFixture {
 protected:
  void SetUp() override {
    // The app has to exist before Box can create objects in its world.
    UiFixture::SetUp();
    panel = Box("Panel", {0, 0, 400, 300});
    // A child of the panel, so that a group put on the panel later covers it. It spans (100, 100)
    // to (200, 150), with (150, 125) at its centre.
    go = Box("Button", {100, 100, 100, 50}, panel);
    image = &go->AddComponent<Image>();
    button = &go->AddComponent<Button>();
    button->onClick.AddListener([this] { ++clicks; });
  }
  GameObject* panel = nullptr;
  GameObject* go = nullptr;
  Image* image = nullptr;
  Button* button = nullptr;
  int clicks = 0;
};

TEST_F(ButtonTest, ClickThroughTheEventSystemInvokesListeners) {
  Tap({150, 125});
  EXPECT_EQ(clicks, 1);
  Tap({10, 10});  // beside it
  EXPECT_EQ(clicks, 1);
  // A press that drags away and is released elsewhere is no click.
  app->PointerDown(0, {150, 125});
  // Moves outside the button before the release, which is what cancels the click.
  app->PointerMove(0, {350, 250});
  app->PointerUp(0, {350, 250});
  EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonTest, NotInteractableAloneOrThroughACanvasGroup) {
  button->SetInteractable(false);
  Tap({150, 125});
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(image->tint(), button->disabledTint);

  button->SetInteractable(true);
  // The button itself is interactable again, so from here on only the group on its parent can hold
  // it back.
  auto& group = panel->AddComponent<CanvasGroup>();
  group.SetInteractable(false);
  Frame();
  Tap({150, 125});
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(image->tint(), button->disabledTint);

  group.SetInteractable(true);
  Frame();
  Tap({150, 125});
  // The first click to count in this test; the two taps before it added nothing.
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(image->tint(), button->normalTint);
}

TEST_F(ButtonTest, PressedTintWhileDownThenBack) {
  app->PointerDown(0, {150, 125});
  EXPECT_TRUE(button->pressed());
  // Read between press and release with no frame stepped, so the tint has to change within the
  // event itself.
  EXPECT_EQ(image->tint(), button->pressedTint);
  app->PointerUp(0, {150, 125});
  EXPECT_EQ(image->tint(), button->normalTint);
  // The colour the screen set is untouched by the states.
  EXPECT_EQ(image->color(), (render::Color{255, 255, 255, 255}));
}

TEST_F(ButtonTest, ListenersCanBeRemovedOneByOneOrAllAtOnceEvenWhileClicking) {
  int other = 0;
  auto id = button->onClick.AddListener([&] { ++other; });
  Tap({150, 125});
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(other, 1);
  EXPECT_TRUE(button->onClick.RemoveListener(id));
  // An id works once; removing it again reports false and changes nothing.
  EXPECT_FALSE(button->onClick.RemoveListener(id));
  Tap({150, 125});
  Frame(30);  // past the double-click window, which does not matter to buttons
  EXPECT_EQ(other, 1);

  // A listener that clears every listener: the ones after it do not run.
  button->onClick.RemoveAllListeners();
  int after = 0;
  // Empties the list while the event is going through it, so the event must cope with its
  // listeners vanishing during a call.
  button->onClick.AddListener([&] { button->onClick.RemoveAllListeners(); });
  button->onClick.AddListener([&] { ++after; });
  Tap({150, 125});
  EXPECT_EQ(after, 0);
  EXPECT_EQ(button->onClick.listenerCount(), 0u);

  // A Connection-held listener goes with its handle.
  {
    // The connection ends with the block, so the tap inside it counts and the one after it does
    // not.
    Connection c = button->onClick.Connect([&] { ++after; });
    Tap({150, 125});
  }
  Tap({150, 125});
  EXPECT_EQ(after, 1);
}

TEST_F(ButtonTest, ADestroyedButtonTakesNoMoreClicks) {
  // The button is destroyed from inside its own click. The listener from the set-up was added
  // earlier and has already counted, which gives 1.
  button->onClick.AddListener([this] { Destroy(go); });
  Tap({150, 125});
  EXPECT_EQ(clicks, 1);
  Tap({150, 125});
  EXPECT_EQ(clicks, 1);
}

// Adds nothing to the fixture; it only gives the tests below a name of their own.
class CanvasGroupTest : public UiFixture {};

TEST_F(CanvasGroupTest, NotBlockingRaycastsLetsTheTapThroughToWhatLiesBeneath) {
  GameObject* below = Box("Below", {0, 0, 400, 300});
  below->AddComponent<Image>();
  int below_clicks = 0;
  below->AddComponent<Button>().onClick.AddListener([&] { ++below_clicks; });

  // Created after the object below with the same rectangle, so it lies on top.
  GameObject* overlay = Box("Overlay", {0, 0, 400, 300});
  overlay->AddComponent<Image>();
  GameObject* inner = Box("Inner", {50, 50, 100, 100}, overlay);
  inner->AddComponent<Image>();
  int overlay_clicks = 0;
  overlay->AddComponent<Button>().onClick.AddListener([&] { ++overlay_clicks; });

  // This point is over the inner image, which has no button, so the click has to travel up to the
  // overlay's.
  Tap({100, 100});
  EXPECT_EQ(overlay_clicks, 1);
  EXPECT_EQ(below_clicks, 0);

  auto& group = overlay->AddComponent<CanvasGroup>();
  group.SetBlocksRaycasts(false);
  // Checked without a frame in between: the raycast sees the new setting at once.
  EXPECT_EQ(world().events().Raycast({100, 100}), below);
  Tap({100, 100});  // on the inner child too: the group covers its subtree
  EXPECT_EQ(overlay_clicks, 1);
  EXPECT_EQ(below_clicks, 1);

  // A disabled group has no effect, so the overlay takes taps again although the group's setting
  // still says otherwise.
  group.SetEnabled(false);
  Tap({100, 100});
  EXPECT_EQ(overlay_clicks, 2);
}

TEST_F(CanvasGroupTest, AlphaMultipliesDownTheSubtree) {
  GameObject* outer = Box("Outer", {0, 0, 400, 300});
  outer->AddComponent<CanvasGroup>().SetAlpha(0.5f);
  GameObject* mid = Box("Mid", {0, 0, 400, 300}, outer);
  mid->AddComponent<CanvasGroup>().SetAlpha(0.5f);
  GameObject* leaf = Box("Leaf", {0, 0, 400, 300}, mid);
  leaf->AddComponent<Image>();
  EXPECT_FLOAT_EQ(CanvasGroup::AlphaAt(*leaf), 0.25f);

  app->sceneRenderer().clearColor = {0, 0, 0, 255};
  Frame();
  ASSERT_TRUE(app->Draw());
  // White at a quarter over black.
  EXPECT_NEAR(Red(Pixel(200, 150)), 64, 3);
}

TEST(CanvasScaler, ScaleFactorBlendsWidthAndHeight) {
  struct Case {
    Vec2 screen;
    float match;
    float factor;
  };
  const Vec2 ref = CanvasScaler::kPhoneReference;
  // Match 0 takes the width ratio and match 1 the height ratio. In between the blend is geometric:
  // for 1920 x 1080, 1.7778 and 0.5625 at one half give the square root of their product, 1.0,
  // where a plain average would give 1.17.
  const Case cases[] = {
      {{1080, 1920}, 0.5f, 1.0f},  {{540, 960}, 0.5f, 0.5f},      {{540, 960}, 0.0f, 0.5f},
      {{1920, 1080}, 0.0f, 1.7778f}, {{1920, 1080}, 1.0f, 0.5625f}, {{1920, 1080}, 0.5f, 1.0f},
      {{720, 1920}, 0.0f, 0.6667f},  {{720, 1920}, 1.0f, 1.0f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(CanvasScaler::ScaleFactorFor(c.screen, ref, c.match), c.factor, 1e-3)
        << c.screen.x << "x" << c.screen.y << " match " << c.match;
}

TEST_F(CanvasGroupTest, ScalerPlacesReferenceLayoutOnTheScreenAndTheSafeArea) {
  // 400x300 screen, reference 800x600: everything at half size.
  GameObject* canvas = world().CreateObject("Canvas");
  auto& scaler = canvas->AddComponent<CanvasScaler>();
  scaler.SetReferenceResolution({800, 600});
  GameObject* corner = canvas->CreateChild("Corner");
  // Anchor and pivot both at (1, 1) hold the object to the bottom right corner, as y grows
  // downwards.
  corner->transform().SetAnchors({1, 1}, {1, 1});
  corner->transform().SetPivot({1, 1});
  corner->transform().SetSizeDelta({200, 100});
  Frame();
  EXPECT_FLOAT_EQ(scaler.scaleFactor(), 0.5f);
  // 200 x 100 at half size is 100 x 50, ending at (400, 300) and so starting at (300, 250).
  EXPECT_EQ(corner->transform().worldBounds(), (RectF{300, 250, 100, 50}));

  // A notch of 40 px at the top: the safe-area canvas starts below it.
  app->ui().SetSafeArea(RectF{0, 40, 400, 260});
  scaler.SetUseSafeArea(true);
  GameObject* top = canvas->CreateChild("Top");
  // The anchors span the full width, so the width of 0 in the size below means exactly as wide as
  // the canvas.
  top->transform().SetAnchors({0, 0}, {1, 0});
  top->transform().SetPivot({0, 0});
  top->transform().SetSizeDelta({0, 20});
  Frame();
  EXPECT_FLOAT_EQ(top->transform().worldBounds().y, 40);
  // The safe area ends at 40 + 260 = 300, the screen's own bottom, so the corner object keeps its
  // lower edge.
  EXPECT_FLOAT_EQ(corner->transform().worldBounds().yMax(), 300);

  // A window resize takes effect on the next frame.
  app->Resize(800, 600);
  Frame();
  // The new size equals the reference resolution, which makes the factor 1.
  EXPECT_FLOAT_EQ(scaler.scaleFactor(), 1.0f);
}

}  // namespace
}  // namespace engine::ui
