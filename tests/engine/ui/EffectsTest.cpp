/*
 * Runs the ready-made UI effects on the virtual clock and compares scale, position, rotation or
 * text with the values due at given times. Effects that start on activation are set up first and
 * then switched on, and switching them off must stop them. Several tests also read NextWake(), the
 * time until the app next has work, because an effect that is waiting should let the app sleep and
 * one that is hidden or resting should ask for nothing.
 */
#include "engine/ui/Effects.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/ui/Button.hpp"
#include "engine/ui/LayoutGroup.hpp"
#include "engine/ui/Text.hpp"
#include "tests/engine/ui/UiFixture.hpp"

namespace engine::ui {
namespace {

// Until() takes times from the start of the test, not lengths. Only it moves the mark, so frames
// stepped directly with Frame() are not counted, and a later Until() would land that much too
// late.
class EffectsTest : public UiFixture {
 protected:
  // Runs the virtual clock to `seconds` after the last mark.
  void Until(double seconds) {
    // Rounded, not truncated: a difference such as 0.9 - 0.5 may come out just under 0.4, and
    // cutting 23.99 down to 23 would lose a frame.
    const int frames = static_cast<int>(std::lround((seconds - at_) * 60));
    if (frames > 0) Frame(frames);
    at_ = seconds;
  }
  double at_ = 0;
};

TEST_F(EffectsTest, TheGrowPulseFollowsItsTimingAndSnapsBackWhenDeactivated) {
  GameObject* g = Box("Play", {100, 100, 100, 50});
  auto& grow = g->AddComponent<GrowOnEnable>();
  EXPECT_FLOAT_EQ(grow.bigSize.x, 1.1f);
  struct Case {
    double at;
    float scale;
  };
  // Up 0.5 s, rest 0.5 s, down 0.5 s, rest 0.5 s, again.
  const Case cases[] = {{0.25, 1.075f}, {0.5, 1.1f}, {0.9, 1.1f},    {1.25, 1.025f},
                        {1.5, 1.0f},    {1.9, 1.0f}, {2.25, 1.075f}, {2.5, 1.1f}};
  for (const Case& c : cases) {
    Until(c.at);
    EXPECT_NEAR(g->transform().localScale().x, c.scale, 0.01f) << "at " << c.at;
  }
  Until(2.75);
  EXPECT_GT(g->transform().localScale().x, 1.01f);
  g->SetActive(false);
  EXPECT_FLOAT_EQ(g->transform().localScale().x, 1.0f);  // at once, mid-pulse
  Frame(60);
  EXPECT_FLOAT_EQ(g->transform().localScale().x, 1.0f);
  // Resting between the halves, the app sleeps until the rest is over.
  g->SetActive(true);
  // 31 frames are one past the 0.5 s of growing, which leaves about 0.48 s of rest, just above the
  // 0.4 checked.
  Frame(31);
  ASSERT_TRUE(app->NextWake().has_value());
  EXPECT_GT(*app->NextWake(), 0.4);
}

TEST_F(EffectsTest, TheShineSweepsAfterItsWaitAndRepeatsOnlyWhenAllowedAndDrawn) {
  struct Case {
    bool doubleShine;
    int draw;         // the one-in-eight draw
    int sweepsAt3_7;  // sweeps begun 3.7 s after activation
  };
  // A second sweep needs both the flag and a draw of 0; the other two cases each take away one of
  // them.
  const Case cases[] = {{true, 0, 2}, {true, 5, 1}, {false, 0, 1}};
  for (const Case& c : cases) {
    GameObject* button = Box("Button", {0, 0, 200, 80});
    GameObject* g = Box("Shine", {0, 0, 40, 80}, button);
    // Kept inactive while its fields are set, so the run that begins on activation already sees
    // the widths and the replaced random sources.
    g->SetActive(false);
    auto& shine = g->AddComponent<ButtonShine>();
    shine.parentWidth = 200;
    shine.doubleShine = c.doubleShine;
    // Random waits become their lower bound, which makes the sweep times below exact.
    shine.uniform = [](float lo, float) { return lo; };
    shine.integer = [d = c.draw](int, int) { return d; };
    g->SetActive(true);
    const float rest = g->transform().localPosition().x;
    Frame(1);
    ASSERT_TRUE(app->NextWake().has_value());
    EXPECT_GT(*app->NextWake(), 2.9) << "waiting, the app sleeps";
    Frame(176);  // 2.95 s: still waiting
    EXPECT_EQ(shine.sweeps(), 0);
    EXPECT_FLOAT_EQ(g->transform().localPosition().x, rest);
    // 1 + 176 + 21 frames are 198, or 3.3 s: the 3 s wait and a 0.3 s sweep.
    Frame(3 + 18);  // 3.3 s: across
    EXPECT_EQ(shine.sweeps(), 1);
    EXPECT_NEAR(g->transform().localPosition().x, 201, 0.5);
    Frame(24);  // 3.7 s
    EXPECT_EQ(shine.sweeps(), c.sweepsAt3_7) << c.doubleShine << " " << c.draw;
    // Inactive, it stops.
    g->SetActive(false);
    const int sweeps = shine.sweeps();
    Frame(600);
    EXPECT_EQ(shine.sweeps(), sweeps);
    Destroy(button);
    Frame();
  }
}

TEST_F(EffectsTest, TheShineRestsWhenNobodyIsThereAndAPressWakesIt) {
  GameObject* button = Box("Button", {0, 0, 200, 80});
  GameObject* g = Box("Shine", {0, 0, 40, 80}, button);
  g->SetActive(false);
  auto& shine = g->AddComponent<ButtonShine>();
  shine.parentWidth = 200;
  shine.doubleShine = false;
  shine.restAfter = 10;
  shine.uniform = [](float lo, float) { return lo; };
  g->SetActive(true);
  Frame(60 * 12);  // sweeps at 3.3, 6.6 and 9.9 s; the wait ending at 13.2 s finds nobody
  EXPECT_EQ(shine.sweeps(), 3);
  Frame(60 * 2);
  EXPECT_TRUE(shine.resting());
  EXPECT_FALSE(app->NextWake().has_value()) << "resting, nothing is left to wake the app";
  Frame(60 * 30);
  EXPECT_EQ(shine.sweeps(), 3);
  // The point lies well outside the 200 by 80 button, so waking cannot depend on hitting it.
  Tap({500, 500});  // anywhere: a press says the player is back
  EXPECT_FALSE(shine.resting());
  // 4 s hold a fresh 3 s wait and one 0.3 s sweep, but not a second wait, so the count grows by
  // exactly one.
  Frame(60 * 4);
  EXPECT_EQ(shine.sweeps(), 4);
  Destroy(button);
  Frame();
}

TEST_F(EffectsTest, TheSpinnerTurnsAgainAndAgainOnlyWhileActive) {
  struct Case {
    bool linear;
    float atHalf;  // degrees after half a turn's time (the default easing is out-quad)
  };
  for (const Case c : {Case{true, 180}, Case{false, 270}}) {
    GameObject* g = Box("Spinner", {0, 0, 50, 50});
    g->SetActive(false);
    auto& spin = g->AddComponent<RotateWhenActive>();
    spin.linear = c.linear;
    spin.duration = 1.0f;
    g->SetActive(true);
    Frame(30);
    EXPECT_NEAR(g->transform().localRotation(), c.atHalf, 1.0f) << c.linear;
    Frame(30);
    EXPECT_NEAR(std::fmod(g->transform().localRotation(), 360.0f), 0, 1.0f);
    // 180 frames in all finish three turns of 1 s, and the fourth has just begun, hence 4 started.
    Frame(120);
    EXPECT_EQ(spin.turnsStarted(), 4);
    g->SetActive(false);
    Frame(120);
    EXPECT_EQ(spin.turnsStarted(), 4);
    EXPECT_FALSE(app->NextWake().has_value()) << "a hidden spinner wakes nothing";
    // Hidden half way through a turn and shown again: one turn at a time.
    g->SetActive(true);
    Frame(30);
    g->SetActive(false);
    g->SetActive(true);
    // Measured from wherever the angle stands after being shown again. A leftover of the
    // interrupted turn running beside the new one would spoil the gain of exactly 360.
    const float from = g->transform().localRotation();
    Frame(60);
    EXPECT_NEAR(g->transform().localRotation() - from, 360, 1.0f) << c.linear;
    Destroy(g);
    Frame();
  }
}

TEST_F(EffectsTest, APressedButtonShrinksAndGrowsBackOnReleaseOrLostFocus) {
  GameObject* g = Box("Button", {100, 100, 100, 60});
  g->AddComponent<Image>();
  auto& button = g->AddComponent<Button>();
  g->AddComponent<ScaleButton>();
  int clicks = 0;
  button.onClick.AddListener([&] { ++clicks; });
  app->PointerDown(0, {150, 130});
  Frame(6);  // 0.1 s of 0.2
  // Only bounded, so the check holds whatever easing the shrink uses.
  const float half = g->transform().localScale().x;
  EXPECT_LT(half, 1.0f);
  EXPECT_GT(half, 0.92f);
  Frame(6);
  EXPECT_NEAR(g->transform().localScale().x, 0.92f, 1e-4);
  app->PointerUp(0, {150, 130});
  Frame(12);
  EXPECT_NEAR(g->transform().localScale().x, 1.0f, 1e-4);
  EXPECT_EQ(clicks, 1);  // still an ordinary button

  app->PointerDown(0, {150, 130});
  Frame(12);
  // Focus is lost with the pointer still down, so the button has to grow back without a release.
  // The release sent afterwards ends that press before the next part begins.
  world().SetApplicationFocus(false);
  Frame(12);
  EXPECT_NEAR(g->transform().localScale().x, 1.0f, 1e-4) << "no button stays shrunk";
  app->PointerUp(0, {150, 130});

  button.SetInteractable(false);
  app->PointerDown(0, {150, 130});
  Frame(12);
  EXPECT_NEAR(g->transform().localScale().x, 1.0f, 1e-4);
  app->PointerUp(0, {150, 130});
}

TEST_F(EffectsTest, ANewTextMovesTheIconBesideItAtOnce) {
  GameObject* row = Box("Balance", {0, 0, 400, 60});
  auto& layout = row->AddComponent<HorizontalLayoutGroup>();
  // Lets the row set the label's width from its text, which is what pushes the icon along when the
  // text grows.
  layout.controlChildWidth = true;
  layout.spacing = 10;
  GameObject* label = Box("Amount", {0, 0, 10, 60}, row);
  auto& text = label->AddComponent<Text>();
  text.SetFontSize(40);
  GameObject* icon = Box("Icon", {0, 0, 40, 40}, row);
  icon->AddComponent<LayoutElement>().preferredWidth = 40;
  auto& pair = row->AddComponent<IconAndText>();
  pair._text = &text;
  pair.setText("1");
  const float narrow = icon->transform().anchoredPosition().x;
  pair.setText("1,234,567");
  // Before any frame: the row was laid out again with the text's new width.
  EXPECT_GT(icon->transform().anchoredPosition().x, narrow + 50);
  EXPECT_EQ(text.text(), "1,234,567");
}

TEST_F(EffectsTest, DoValueCountsInWholeNumbersAndEndsOnTheTarget) {
  struct Case {
    int from, to;
    const char* half;  // after half the duration (out-quad: three quarters of the way)
  };
  // Three quarters of 2000000007 is 1500000005.25, shown as 1500000005. A float holds whole
  // numbers exactly only up to 16777216, so the counting must not pass through one. The 7 to 7
  // case shows that the text is written even when the number does not change.
  const Case cases[] = {{0, 100, "75"}, {100, 0, "25"}, {7, 7, "7"}, {0, 2000000007, "1500000005"}};
  for (const Case& c : cases) {
    GameObject* g = Box("Counter", {0, 0, 200, 50});
    auto& text = g->AddComponent<Text>();
    text.SetText("x");
    Tween t = TweenExtensions::DoValue(text, c.from, c.to, 1.0);
    Frame(30);
    EXPECT_EQ(text.text(), c.half) << c.from << "->" << c.to;
    EXPECT_TRUE(t.IsActive());
    Frame(30);
    EXPECT_EQ(text.text(), std::to_string(c.to));
    EXPECT_TRUE(t.IsComplete());
    Destroy(g);
    Frame();
  }
}

}  // namespace
}  // namespace engine::ui
