// Frame cost of a table-sized scene on the headless software renderer at
// 1080x1920: a background, 59 cards and 20 labels (60 textured quads + 20
// labels), redrawn in full, in a small dirty area, and with nothing changed.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/render/Renderer.hpp"
#include "engine/render/Vector.hpp"

namespace {

using namespace engine::render;

constexpr int kWidth = 1080, kHeight = 1920;
constexpr int kCardW = 150, kCardH = 210;

// The quad is what gets drawn; bounds is a loose upright box around it that serves only the cull
// test in Draw, so it may be too large but must not be smaller than the card.
struct Sprite {
  TexturePtr texture;
  Quad quad;
  RectI bounds;
};

// Turns the four corner offsets about the centre (cx, cy) and keeps the corner order of the
// upright quads, so texture corners still match. At 90 degrees c is 0 and s is 1, so for a 150x210
// card the first offset (-75, -105) becomes (105, -75).
Quad Rotated(float cx, float cy, float w, float h, float degrees) {
  const float a = degrees * 3.14159265f / 180, c = std::cos(a), s = std::sin(a);
  Quad q;
  const float hx[4] = {-w / 2, w / 2, w / 2, -w / 2}, hy[4] = {-h / 2, -h / 2, h / 2, h / 2};
  for (int i = 0; i < 4; ++i) q.p[i] = {cx + hx[i] * c - hy[i] * s, cy + hx[i] * s + hy[i] * c};
  return q;
}

class Scene {
 public:
  // All painting of the background and card faces happens here, once, so the timed loops only draw
  // finished textures.
  explicit Scene(float card_angle = 0) : r_(Renderer::CreateHeadless(kWidth, kHeight)) {
    background_ = r_->PaintTexture(kWidth, kHeight, [](cairo_t* cr) {
      const GradientStopList stops = {{{0, {20, 90, 60, 255}}, {1, {5, 40, 25, 255}}}};
      cairo_rectangle(cr, 0, 0, kWidth, kHeight);
      paint::FillRadialGradient(cr, {kWidth / 2.f, kHeight / 2.f}, 0, kHeight * 0.7, stops);
    });
    const char* suits[] = {"\xE2\x99\xA0", "\xE2\x99\xA5", "\xE2\x99\xA3", "\xE2\x99\xA6"};
    for (const char* suit : suits) {
      faces_.push_back(r_->PaintTexture(kCardW, kCardH, [suit](cairo_t* cr) {
        paint::RoundedRectPath(cr, 1, 1, kCardW - 2, kCardH - 2, 12);
        paint::Fill(cr, {250, 250, 245, 255}, true);
        paint::Stroke(cr, {60, 60, 60, 255}, 2);
        paint::DrawTextCentered(cr, suit, 90, {kCardW / 2.f, kCardH / 2.f}, {61, 18, 79, 255});
      }));
    }
    // Seven tableau columns of overlapping cards, plus stock, waste and foundations.
    for (int i = 0; i < 59; ++i) {
      const int col = i % 7, row = i / 7;
      const float x = 10.f + col * 152.f, y = 500.f + row * 60.f;
      // Any angle other than exactly 0 turns each card by its own amount: a card_angle of 5 gives
      // 5 degrees for card 0 and 63 for card 58. The margin of 60 makes bounds 270x330, half of
      // that being 135x165. A card's corner is about 129 from its centre, so the box holds the
      // card at every angle.
      Sprite s{faces_[std::size_t(i) % faces_.size()],
               card_angle == 0 ? Quad{{{x, y}, {x + kCardW, y}, {x + kCardW, y + kCardH}, {x, y + kCardH}}}
                               : Rotated(x + kCardW / 2.f, y + kCardH / 2.f, kCardW, kCardH, card_angle + i),
               RectI{int(x) - 60, int(y) - 60, kCardW + 120, kCardH + 120}};
      cards_.push_back(s);
    }
    for (int i = 0; i < 20; ++i) labels_.push_back("Label " + std::to_string(i) + " 1,250 sats");
  }

  Renderer& renderer() { return *r_; }

  // Issues every draw call; with cull, skips what lies outside the frame's clip.
  void Draw(bool cull) {
    // Must run between BeginFrame and EndFrame, since the clip belongs to the current frame.
    const RectI clip = r_->frame_clip();
    r_->Clear({0, 0, 0, 255});
    // Not culled, because the background covers the whole canvas and so meets every clip.
    r_->DrawTexture(*background_, Quad{{{0, 0}, {kWidth, 0}, {kWidth, kHeight}, {0, kHeight}}}, std::nullopt,
                    {255, 255, 255, 255});
    for (const Sprite& s : cards_) {
      // With a clip of {440, 800, 200, 300}, row 0 cards have bounds from y 440 to 770 and are
      // skipped; row 1 bounds reach y 830, so its cards are kept where the columns also overlap.
      if (cull && Intersect(s.bounds, clip).empty()) continue;
      r_->DrawTexture(*s.texture, s.quad, std::nullopt, {255, 255, 255, 255});
    }
    TextStyle style;
    style.size_px = 36;
    style.color = {255, 255, 255, 255};
    for (std::size_t i = 0; i < labels_.size(); ++i) {
      const float x = 20.f + float(i % 2) * 540.f, y = 20.f + float(i / 2) * 44.f;
      // Tested against the fixed 540x44 cell, before the texture is fetched, so a skipped label
      // costs no cache lookup. The last label's cell ends at y 460.
      if (cull && Intersect(RectI{int(x), int(y), 540, 44}, clip).empty()) continue;
      TexturePtr t = r_->RenderText(labels_[i], style);  // a cache hit after the first frame
      r_->DrawTexture(*t, Quad{{{x, y}, {x + t->width(), y}, {x + t->width(), y + t->height()}, {x, y + t->height()}}},
                      std::nullopt, {255, 255, 255, 255});
    }
  }

 private:
  using GradientStopList = std::vector<paint::GradientStop>;
  // Declared before the textures, so it is initialised before they are painted and destroyed after
  // them.
  std::unique_ptr<Renderer> r_;
  TexturePtr background_;
  std::vector<TexturePtr> faces_;
  std::vector<Sprite> cards_;
  std::vector<std::string> labels_;
};

void FullRedraw(benchmark::State& state, float angle) {
  Scene scene(angle);
  for (auto _ : state) {
    if (scene.renderer().BeginFrame({})) scene.Draw(false);
    // Called whether or not BeginFrame returned true; only the drawing depends on that result.
    scene.renderer().EndFrame();
  }
  state.counters["frames"] = double(scene.renderer().frames_drawn());
}

void BM_FullRedraw(benchmark::State& state) { FullRedraw(state, 0); }
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMillisecond);

// Worst case: every card turned (a celebration), drawn as triangles.
void BM_FullRedrawTurnedCards(benchmark::State& state) { FullRedraw(state, 5); }
BENCHMARK(BM_FullRedrawTurnedCards)->Unit(benchmark::kMillisecond);

// A dragged card's area, 200x300. Arg 0: the scene issues every draw call and
// the clip discards them; arg 1: it skips what lies outside frame_clip().
void BM_SmallDirtyRegion(benchmark::State& state) {
  Scene scene;
  const bool cull = state.range(0) != 0;
  // One untimed full frame fills the label cache, so the loop measures the partial redraw alone.
  scene.renderer().BeginFrame({});
  scene.Draw(false);
  scene.renderer().EndFrame();
  const std::vector<RectI> dirty = {{440, 800, 200, 300}};
  for (auto _ : state) {
    if (scene.renderer().BeginFrame(dirty)) scene.Draw(cull);
    scene.renderer().EndFrame();
  }
}
BENCHMARK(BM_SmallDirtyRegion)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_NothingChanged(benchmark::State& state) {
  Scene scene;
  scene.renderer().BeginFrame({});
  scene.Draw(false);
  scene.renderer().EndFrame();
  const std::vector<RectI> nothing;
  for (auto _ : state) {
    if (scene.renderer().BeginDirtyFrame(nothing)) scene.Draw(false);
    scene.renderer().EndFrame();
  }
  // Counted since the scene was built, so the frame drawn before the loop is included.
  state.counters["frames"] = double(scene.renderer().frames_drawn());
}
BENCHMARK(BM_NothingChanged)->Unit(benchmark::kNanosecond);

}  // namespace
