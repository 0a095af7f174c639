#pragma once
// A label: rich text (see RichText.hpp) in DejaVu Sans, laid out in the
// object's rectangle. Sizes are in the canvas's reference units; the glyphs
// are rendered at the screen's pixel size, so text stays crisp at any window
// size. With autoSize the largest whole size between min and max that fits
// the rectangle is used (the min when nothing fits).

#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/Graphic.hpp"
#include "engine/ui/RichText.hpp"
#include "engine/ui/Sprite.hpp"
#include "engine/ui/TextLayout.hpp"

namespace engine::ui {

class Text : public Graphic {
 public:
  Text();

  // The markup as set.
  const std::string& text() const { return text_; }
  void SetText(std::string text);
  // What a reader sees: the text without its tags.
  const std::string& plainText() const { return parsed_.plain; }

  float fontSize() const { return font_size_; }
  void SetFontSize(float size);
  bool bold() const { return bold_; }
  void SetBold(bool on);
  render::HAlign hAlign() const { return h_align_; }
  VAlign vAlign() const { return v_align_; }
  void SetAlignment(render::HAlign h, VAlign v);
  bool wrap() const { return wrap_; }
  void SetWrap(bool on);
  float lineSpacing() const { return line_spacing_; }
  void SetLineSpacing(float factor);
  // Off: the text shows as written, tags included (user input).
  bool richText() const { return rich_; }
  void SetRichText(bool on);
  bool autoSize() const { return auto_size_; }
  void SetAutoSize(bool on, float min_size, float max_size);
  float autoSizeMin() const { return auto_min_; }
  float autoSizeMax() const { return auto_max_; }

  // Icons for <sprite=N>, by N.
  void SetSprites(std::vector<Sprite> sprites);
  const std::vector<Sprite>& sprites() const { return sprites_; }

  // The size the text would use, and the size it wants for layout groups
  // (local units; 0 without a renderer context).
  float resolvedFontSize() const;
  Vec2 preferredSize() const;

  // Link ids of <link="..."> in order; the one under a screen point, or -1.
  const std::vector<std::string>& links() const { return parsed_.links; }
  int FindLink(Vec2 screen_point) const;

  // Where a caret before byte `offset` of the plain text stands: x, y and
  // height of the line, relative to the rectangle's top-left (local units).
  RectF CaretRect(std::size_t offset) const;

  void Draw(const DrawArgs& args) const override;
  // The rectangle and any text running past it.
  RectF DrawBounds() const override;

  // The laid-out spans (local units relative to the rectangle's top-left);
  // laid out again only when the text, style or rectangle changed.
  const TextLayoutResult& layout() const;

 private:
  struct Cache {
    bool valid = false;
    Vec2 box;
    float scale = 0;
    TextLayoutResult result;
    float font_size = 0;
  };
  void LookChanged() override { Invalidate(); }
  TextLayoutParams ParamsFor(float size, Vec2 box) const;
  TextLayoutResult Layout(float size, Vec2 box, float scale, bool wrap) const;
  void Invalidate();
  void Reparse();
  const TextLayoutResult& LayoutFor(Vec2 box) const;

  std::string text_;
  RichText parsed_;
  float font_size_ = 36;
  bool bold_ = false;
  render::HAlign h_align_ = render::HAlign::Left;
  VAlign v_align_ = VAlign::Top;
  bool wrap_ = true;
  float line_spacing_ = 1.0f;
  bool auto_size_ = false;
  float auto_min_ = 18, auto_max_ = 72;
  std::vector<Sprite> sprites_;
  bool rich_ = true;

  mutable Cache cache_;
  mutable Cache preferred_;
};

}  // namespace engine::ui
