/*
 * Turns a label's string into measured, positioned spans and draws them. The string is parsed into
 * runs when it or the markup switch changes; LayoutText then places the runs on demand, and the
 * result is kept in cache_ for one box and one canvas scale. Span positions and sizes are in local
 * units from the rectangle's top-left, while the span styles stay in screen pixels. A setter that
 * affects layout has to end in Invalidate, because the cache itself notices only a new box or
 * scale. Invalidate also reports the area the text left and the area it now takes to the world's
 * dirty region.
 */
#include "engine/ui/Text.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/UiContext.hpp"

namespace engine::ui {

Text::Text() { raycast_target_ = false; }

void Text::Invalidate() {
  // Text may run past its rectangle: redraw where it was and where it goes.
  const bool was_valid = cache_.valid;
  RectF before;
  if (was_valid) {
    RectF r = transform().rect();
    const auto& res = cache_.result;
    for (const PlacedSpan& s : res.spans)
      before = RectF::Union(before, {r.x + s.x, r.y + s.y, s.w, s.h});
  }
  // Cleared after the old spans are read and before layout() runs below, which would otherwise
  // hand back the old result.
  cache_.valid = false;
  preferred_.valid = false;
  gameObject().SetVisualDirty();
  // With no earlier layout there is no old text area to cover, and an inactive label can wait
  // until something asks for its layout.
  if (!was_valid || !gameObject().activeInHierarchy()) return;
  RectF after;
  RectF r = transform().rect();
  for (const PlacedSpan& s : layout().spans) after = RectF::Union(after, {r.x + s.x, r.y + s.y, s.w, s.h});
  const Affine2& m = transform().localToWorld();
  for (const RectF& box : {before, after}) {
    if (box.empty()) continue;
    Corners c{{m.Apply(box.min()), m.Apply({box.xMax(), box.y}), m.Apply(box.max()),
               m.Apply({box.x, box.yMax()})}};
    world().dirty().AddRect(c.Bounds(), gameObject());
  }
}

void Text::SetText(std::string text) {
  // An equal value returns early here and in most setters below, which spares a new layout and a
  // redraw when a caller repeats itself.
  if (text == text_) return;
  text_ = std::move(text);
  Reparse();
}

void Text::SetRichText(bool on) {
  if (on == rich_) return;
  rich_ = on;
  Reparse();
}

void Text::Reparse() {
  if (rich_) {
    parsed_ = ParseRichText(text_);
  } else {
    parsed_ = {};
    parsed_.plain = text_;
    size_t start = 0;
    // The bound includes size() so that text ending in a newline takes one more pass and stops on
    // the missing newline. "a\n\nb" gives a, break, break, b: an empty line adds no text run, only
    // its break.
    while (start <= text_.size()) {
      size_t nl = text_.find('\n', start);
      std::string line = text_.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
      if (!line.empty()) parsed_.runs.push_back({RichRun::Kind::Text, line, -1, {}});
      if (nl == std::string::npos) break;
      parsed_.runs.push_back({RichRun::Kind::LineBreak, {}, -1, {}});
      start = nl + 1;
    }
  }
  Invalidate();
}

void Text::SetFontSize(float size) {
  if (size == font_size_) return;
  font_size_ = size;
  Invalidate();
}

void Text::SetBold(bool on) {
  if (on == bold_) return;
  bold_ = on;
  Invalidate();
}

void Text::SetAlignment(render::HAlign h, VAlign v) {
  if (h == h_align_ && v == v_align_) return;
  h_align_ = h;
  v_align_ = v;
  Invalidate();
}

void Text::SetWrap(bool on) {
  if (on == wrap_) return;
  wrap_ = on;
  Invalidate();
}

void Text::SetLineSpacing(float factor) {
  if (factor == line_spacing_) return;
  line_spacing_ = factor;
  Invalidate();
}

void Text::SetAutoSize(bool on, float min_size, float max_size) {
  auto_size_ = on;
  // The limits may come in either order: 40 and 20 are kept as 20 to 40.
  auto_min_ = std::min(min_size, max_size);
  auto_max_ = std::max(min_size, max_size);
  Invalidate();
}

void Text::SetSprites(std::vector<Sprite> sprites) {
  sprites_ = std::move(sprites);
  // The layout stays valid: it reserves room for a sprite from the font size alone and does not
  // look at the pictures.
  gameObject().SetVisualDirty();
}

TextLayoutParams Text::ParamsFor(float size, Vec2 box) const {
  TextLayoutParams p;
  p.font_px = size;
  p.bold = bold_;
  p.color = drawColor();
  p.color.a = 255;  // alpha is applied when drawing, so a fade reuses the glyphs
  p.box_width = box.x;
  p.box_height = box.y;
  p.wrap = wrap_;
  p.h_align = h_align_;
  p.v_align = v_align_;
  p.line_spacing = line_spacing_;
  return p;
}

// Laid out in screen pixels (at `scale` pixels per unit) for crisp glyphs,
// then expressed in local units.
TextLayoutResult Text::Layout(float size, Vec2 box, float scale, bool wrap) const {
  UiContext* ui = UiContext::Of(world());
  if (!ui || scale <= 0) return {};
  render::Renderer& r = ui->renderer();
  TextLayoutParams p = ParamsFor(size * scale, box * scale);
  // Overrides the label's own setting, since preferredSize needs an unwrapped layout as well.
  p.wrap = wrap;
  TextLayoutResult out = LayoutText(parsed_, p, [&r](std::string_view s, const render::TextStyle& st) {
    return r.MeasureText(s, st);
  });
  // Only the geometry goes back to local units. At scale 1.5 a size of 36 is laid out at 54
  // pixels, and a span 90 pixels wide becomes 60 units; its style keeps size 54, the size the
  // glyphs are rendered at.
  const float inv = 1.0f / scale;
  out.width *= inv;
  out.height *= inv;
  for (PlacedSpan& s : out.spans) {
    s.x *= inv;
    s.y *= inv;
    s.w *= inv;
    s.h *= inv;
  }
  return out;
}

const TextLayoutResult& Text::LayoutFor(Vec2 box) const {
  float scale = CanvasScaleOf(gameObject());
  if (cache_.valid && cache_.box == box && cache_.scale == scale) return cache_.result;
  cache_.box = box;
  cache_.scale = scale;
  cache_.valid = true;
  if (!auto_size_) {
    cache_.font_size = font_size_;
    cache_.result = Layout(font_size_, box, scale, wrap_);
    return cache_.result;
  }
  // Largest whole size that fits; fitting shrinks monotonically with size.
  int lo = static_cast<int>(std::ceil(auto_min_)), hi = static_cast<int>(std::floor(auto_max_));
  // Rounding inwards can leave no whole size: limits 18.2 and 18.7 give lo 19 and hi 18, so the
  // search is narrowed to 19 alone.
  if (hi < lo) hi = lo;
  int best = lo;
  TextLayoutResult best_result;
  bool have = false;
  while (lo <= hi) {
    // Binary search: for 18 to 72 the first try is 45; if it fits, 46 to 72 remains, otherwise 18
    // to 44. The last size that fitted is the largest one.
    int mid = (lo + hi) / 2;
    TextLayoutResult r = Layout(static_cast<float>(mid), box, scale, wrap_);
    if (r.Fits(box.x, box.y)) {
      best = mid;
      best_result = std::move(r);
      have = true;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  // Nothing fitted, so best is still the smallest size, and its text may run past the box.
  if (!have) best_result = Layout(static_cast<float>(best), box, scale, wrap_);
  cache_.font_size = static_cast<float>(best);
  cache_.result = std::move(best_result);
  return cache_.result;
}

const TextLayoutResult& Text::layout() const { return LayoutFor(transform().size()); }

float Text::resolvedFontSize() const {
  // Called for its side effect: it brings cache_.font_size up to date.
  layout();
  return cache_.font_size;
}

Vec2 Text::preferredSize() const {
  float scale = CanvasScaleOf(gameObject());
  Vec2 box = transform().size();
  if (!preferred_.valid || preferred_.scale != scale || preferred_.box.x != box.x) {
    float size = auto_size_ ? resolvedFontSize() : font_size_;
    // Width: on one line per paragraph; height: as wrapped at the current width.
    TextLayoutResult line = Layout(size, box, scale, false);
    // Without wrapping both layouts would be the same, so the first one serves for the height too.
    TextLayoutResult wrapped = wrap_ ? Layout(size, box, scale, true) : line;
    preferred_.valid = true;
    preferred_.scale = scale;
    preferred_.box = box;
    preferred_.result.width = line.width;
    preferred_.result.height = wrapped.height;
  }
  return {preferred_.result.width, preferred_.result.height};
}

int Text::FindLink(Vec2 screen_point) const {
  if (parsed_.links.empty()) return -1;
  Affine2 inv;
  if (!transform().worldToLocal(inv)) return -1;
  Vec2 p = inv.Apply(screen_point);
  // The inverse transform gives a point in the object's local space; spans count from the
  // rectangle's top-left, so that corner is subtracted.
  RectF r = transform().rect();
  p = p - r.min();
  for (const PlacedSpan& s : layout().spans) {
    if (s.link >= 0 && RectF{s.x, s.y, s.w, s.h}.Contains(p)) return s.link;
  }
  return -1;
}

RectF Text::CaretRect(std::size_t offset) const {
  const TextLayoutResult& res = layout();
  float scale = cache_.scale > 0 ? cache_.scale : 1.0f;
  Vec2 box = transform().size();
  UiContext* ui = UiContext::Of(world());
  // Spans hold the plain text in order (without the spaces a wrap dropped).
  std::size_t seen = 0;
  for (const PlacedSpan& s : res.spans) {
    if (s.kind != PlacedSpan::Kind::Text) continue;
    // Searching from the end of the previous match keeps a repeated word from being found at its
    // earlier place.
    std::size_t at = parsed_.plain.find(s.text, seen);
    if (at == std::string::npos) continue;
    // For "ab cd" wrapped after "ab", offset 2 stands at the end of the first span, while offset 3
    // passes it and lands at the start of "cd". An offset inside dropped spaces gives k = 0, the
    // start of the next span.
    if (offset <= at + s.text.size()) {
      std::size_t k = offset > at ? offset - at : 0;
      float x = s.x;
      if (ui && k > 0) x += static_cast<float>(ui->renderer().MeasureText(s.text.substr(0, k), s.style).width_px) / scale;
      return {x, s.y, 0, s.h};
    }
    seen = at + s.text.size();
  }
  if (!res.spans.empty()) {
    const PlacedSpan& last = res.spans.back();
    return {last.x + last.w, last.y, 0, last.h};
  }
  // Empty: where the first character would go.
  float size = resolvedFontSize();
  float h = size * 1.2f;
  if (ui) {
    render::TextStyle st;
    // The same rounding and minimum as in StyleOf, so the empty caret is as tall as the first
    // typed character's line.
    st.size_px = std::max(1.0f, std::round(size * scale));
    st.bold = bold_;
    h = static_cast<float>(ui->renderer().MeasureText("", st).line_height_px) / scale;
  }
  float x = h_align_ == render::HAlign::Center ? box.x / 2 : h_align_ == render::HAlign::Right ? box.x : 0;
  float y = v_align_ == VAlign::Middle ? (box.y - h) / 2 : v_align_ == VAlign::Bottom ? box.y - h : 0;
  return {x, y, 0, h};
}

RectF Text::DrawBounds() const {
  RectF r = transform().rect();
  RectF local = r;
  // SceneRenderer culls by these bounds, so text overflowing the rectangle has to be included or
  // it would vanish while still partly in view.
  for (const PlacedSpan& s : layout().spans) local = RectF::Union(local, {r.x + s.x, r.y + s.y, s.w, s.h});
  const Affine2& m = transform().localToWorld();
  Corners c{{m.Apply(local.min()), m.Apply({local.xMax(), local.y}), m.Apply(local.max()),
             m.Apply({local.x, local.yMax()})}};
  return c.Bounds();
}

void Text::Draw(const DrawArgs& args) const {
  float alpha = args.alpha * (drawColor().a / 255.0f);
  if (alpha <= 0 || !args.ui) return;
  const TextLayoutResult& res = layout();
  // Read after layout(), which sets it; the fallback of 1 keeps the divisions below from dividing
  // by zero.
  float scale = cache_.scale > 0 ? cache_.scale : 1.0f;
  RectF r = transform().rect();
  render::Color white = Faded({255, 255, 255, 255}, alpha);
  for (const PlacedSpan& s : res.spans) {
    if (s.kind == PlacedSpan::Kind::Sprite) {
      if (s.sprite < 0 || s.sprite >= static_cast<int>(sprites_.size())) continue;
      const Sprite& sp = sprites_[s.sprite];
      if (!sp) continue;
      float w = s.w, h = s.h;
      float aspect = static_cast<float>(sp.width()) / static_cast<float>(sp.height());
      // Fits the picture into its square without stretching: in a 40 by 40 square an aspect of 2
      // gives 40 by 20, drawn 10 lower to stay centred.
      if (aspect > 1) h = w / aspect; else w = h * aspect;
      args.renderer.DrawTexture(*sp.texture,
                                ScreenQuad(r.x + s.x + (s.w - w) / 2, r.y + s.y + (s.h - h) / 2, w, h),
                                sp.rect, white);
      continue;
    }
    render::TexturePtr tex = args.renderer.RenderText(s.text, s.style);
    if (!tex || tex->width() <= 0) continue;
    float tw = static_cast<float>(tex->width()) / scale, th = static_cast<float>(tex->height()) / scale;
    args.renderer.DrawTexture(*tex, ScreenQuad(r.x + s.x, r.y + s.y, tw, th), std::nullopt, white);
    if (s.underline) {
      // A sixteenth of the font size but at least one screen pixel: 48 pixels give 3, which at
      // scale 1.5 is 2 local units.
      float thickness = std::max(1.0f / scale, s.style.size_px / 16.0f / scale);
      args.renderer.FillQuad(ScreenQuad(r.x + s.x, r.y + s.y + s.h * 0.86f, s.w, thickness),
                             Faded(s.style.color, alpha));
    }
  }
}

}  // namespace engine::ui
