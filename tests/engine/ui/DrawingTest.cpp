/*
 * Checks that the scene is drawn again only where and when something changed. Each test alters an
 * object, lets Frame() advance the app, then calls Draw(), whose result says whether anything was
 * drawn. Pixels, the renderer's frame counter and the scene renderer's statistics show what the
 * draw covered.
 */
#include <gtest/gtest.h>

#include "engine/tween/Tween.hpp"
#include "engine/ui/CanvasGroup.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/SceneRenderer.hpp"
#include "UiFixture.hpp"

namespace engine::ui {
namespace {

// Every test starts with one red card at (100, 100) to (200, 200) already on the canvas, so a
// later draw reflects only what the test itself changed.
class DrawingTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    app->sceneRenderer().clearColor = {0, 0, 0, 255};
    card = Box("Card", {100, 100, 100, 100});
    image = &card->AddComponent<Image>();
    image->SetColor({255, 0, 0, 255});
    Frame();
    ASSERT_TRUE(app->Draw());  // the first frame is a full one
  }
  uint64_t drawn() { return app->renderer().frames_drawn(); }
  GameObject* card = nullptr;
  Image* image = nullptr;
};

TEST_F(DrawingTest, NothingChangedDrawsNothing) {
  uint64_t before = drawn();
  Frame(10);
  EXPECT_FALSE(app->Draw());
  EXPECT_FALSE(app->Draw());
  EXPECT_EQ(drawn(), before);
  // Setting what is already set changes nothing either.
  image->SetColor({255, 0, 0, 255});
  card->transform().SetSizeDelta(card->transform().sizeDelta());
  EXPECT_FALSE(app->Draw());
}

TEST_F(DrawingTest, AMoveRedrawsOnlyWhereTheObjectWasAndIs) {
  // Something the moving card never touches is not drawn again.
  GameObject* far = Box("Far", {300, 200, 50, 50});
  auto& far_image = far->AddComponent<Image>();
  far_image.SetColor({0, 0, 255, 255});
  Frame();
  ASSERT_TRUE(app->Draw());
  EXPECT_EQ(Blue(Pixel(320, 220)), 255);

  uint64_t before = drawn();
  card->transform().SetAnchoredPosition({20, 100});
  Frame();
  ASSERT_TRUE(app->Draw());
  EXPECT_EQ(drawn(), before + 1);
  EXPECT_EQ(Red(Pixel(60, 150)), 255);  // new place (20..120)
  EXPECT_EQ(Red(Pixel(170, 150)), 0);   // old place (100..200), now cleared
  EXPECT_EQ(app->sceneRenderer().stats().graphics_culled, 1u);  // "Far" lay outside the dirty area
}

TEST_F(DrawingTest, RotationAboutTheVerticalAxisSqueezesTheQuad) {
  card->transform().SetPivot({0.5f, 0.5f});
  // With the pivot in the middle, this keeps the card centred where it was. Half of 100 is 50
  // wide, so it now spans x 125 to 175: 128 is inside, 110 and 190 are outside.
  card->transform().SetAnchoredPosition({150, 150});
  card->transform().SetLocalRotationY(60);  // cos 60 = half width
  Frame();
  ASSERT_TRUE(app->Draw());
  EXPECT_EQ(Red(Pixel(150, 150)), 255);
  EXPECT_EQ(Red(Pixel(128, 150)), 255);
  EXPECT_EQ(Red(Pixel(110, 150)), 0);  // inside the unturned card, outside the turned one
  EXPECT_EQ(Red(Pixel(190, 150)), 0);
}

TEST_F(DrawingTest, AnimationDrawsEveryFrameThenStops) {
  // 0.5 s is 30 frames; the bounds below allow one frame either way at the ends.
  Tween::Move(*card, {200, 100}, 0.5);
  int frames_with_drawing = 0;
  for (int i = 0; i < 60; ++i) {
    Frame();
    frames_with_drawing += app->Draw() ? 1 : 0;
  }
  EXPECT_GE(frames_with_drawing, 29);
  EXPECT_LE(frames_with_drawing, 31);
  EXPECT_FALSE(app->Draw());
}

TEST_F(DrawingTest, HiddenAndFadedThingsAreNotDrawn) {
  card->SetActive(false);
  Frame();
  ASSERT_TRUE(app->Draw());  // it went away: its area is redrawn
  EXPECT_EQ(Red(Pixel(150, 150)), 0);
  card->SetActive(true);
  // The card is active again but its group's opacity is zero, so it must be skipped entirely, not
  // drawn with no visible result.
  card->AddComponent<CanvasGroup>().SetAlpha(0);
  Frame();
  ASSERT_TRUE(app->Draw());
  EXPECT_EQ(Red(Pixel(150, 150)), 0);
  EXPECT_EQ(app->sceneRenderer().stats().graphics_drawn, 0u);
}

TEST_F(DrawingTest, PaintedSpritesArePaintedOncePerSize) {
  int paints = 0;
  auto painter = [&paints](cairo_t*, int, int) { ++paints; };
  image->SetPainted("face", painter);
  GameObject* twin = Box("Twin", {220, 100, 100, 100});
  // Same name and same size as the card's image, so one painting serves both. Shrinking the twin
  // to 50 by 50 needs a second one, which brings the total to 2.
  twin->AddComponent<Image>().SetPainted("face", painter);
  Frame();
  app->Draw();
  EXPECT_EQ(paints, 1);
  twin->transform().SetSizeDelta({50, 50});
  Frame();
  app->Draw();
  EXPECT_EQ(paints, 2);
}

}  // namespace
}  // namespace engine::ui
