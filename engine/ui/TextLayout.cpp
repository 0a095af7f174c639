/*
 * Places parsed rich text in a box: runs are cut into words, spaces, sprites and breaks, measured
 * through the caller's function, gathered greedily into lines and then aligned. Neighbouring
 * pieces of one look may be joined into one span. Results are in the same unit as the box and the
 * measured sizes, relative to the box's top-left. Nothing is clipped, so coordinates can be
 * negative or pass the box when the text is too large.
 */
#include "engine/ui/TextLayout.hpp"

#include <algorithm>
#include <cmath>

namespace engine::ui {

namespace {

// The smallest piece a line is built from. Tokenize leaves w and h at zero; LayoutText fills them
// before breaking lines.
struct Token {
  PlacedSpan::Kind kind = PlacedSpan::Kind::Text;
  std::string text;
  int sprite = -1;
  render::TextStyle style;
  bool underline = false;
  int link = -1;
  bool space = false;
  bool line_break = false;
  float w = 0, h = 0;
};

render::TextStyle StyleOf(const RunStyle& rs, const TextLayoutParams& p) {
  render::TextStyle s;
  // A run at 130% of 36 gives 46.8, rounded to 47. The minimum of 1 catches a negative size change
  // larger than the font.
  s.size_px = std::max(1.0f, std::round(rs.Resolve(p.font_px)));
  s.bold = p.bold || rs.bold;
  s.color = rs.color ? *rs.color : p.color;
  // A tag's colour takes on the label's alpha as well: 128 under 128 becomes 64.
  if (rs.color) s.color.a = static_cast<uint8_t>(s.color.a * p.color.a / 255);
  return s;
}

// Splits a run into words and spaces, so a line can break between them.
void Tokenize(const RichRun& run, const TextLayoutParams& p, std::vector<Token>& out) {
  if (run.kind == RichRun::Kind::LineBreak) {
    Token t;
    t.line_break = true;
    t.style = StyleOf(run.style, p);
    out.push_back(std::move(t));
    return;
  }
  if (run.kind == RichRun::Kind::Sprite) {
    Token t;
    t.kind = PlacedSpan::Kind::Sprite;
    t.sprite = run.sprite;
    t.style = StyleOf(run.style, p);
    t.link = run.style.link;
    out.push_back(std::move(t));
    return;
  }
  const std::string& s = run.text;
  size_t i = 0;
  while (i < s.size()) {
    // "a  bc" becomes "a", two spaces, "bc". Space and tab are single ASCII bytes, so no UTF-8
    // character is cut in half.
    bool space = s[i] == ' ' || s[i] == '\t';
    size_t j = i;
    while (j < s.size() && ((s[j] == ' ' || s[j] == '\t') == space)) ++j;
    Token t;
    t.text = s.substr(i, j - i);
    t.space = space;
    t.style = StyleOf(run.style, p);
    t.underline = run.style.underline;
    t.link = run.style.link;
    out.push_back(std::move(t));
    i = j;
  }
}

// Link and underline have to match too, since a span carries one of each for its whole width.
bool SameSpanStyle(const Token& a, const PlacedSpan& b) {
  return b.kind == PlacedSpan::Kind::Text && a.kind == PlacedSpan::Kind::Text &&
         a.style.size_px == b.style.size_px && a.style.bold == b.style.bold &&
         a.style.color == b.style.color && a.underline == b.underline && a.link == b.link;
}

}  // namespace

TextLayoutResult LayoutText(const RichText& text, const TextLayoutParams& p,
                            const MeasureFn& measure) {
  // Filled completely before lines are built, because the lines hold pointers into it that a later
  // push_back could leave dangling.
  std::vector<Token> tokens;
  for (const RichRun& run : text.runs) Tokenize(run, p, tokens);

  render::TextStyle base = StyleOf(RunStyle{}, p);
  const float base_line = static_cast<float>(measure("", base).line_height_px);

  for (Token& t : tokens) {
    if (t.line_break) {
      t.h = static_cast<float>(measure("", t.style).line_height_px);
    } else if (t.kind == PlacedSpan::Kind::Sprite) {
      t.w = t.style.size_px * p.sprite_advance;
      t.h = static_cast<float>(measure("", t.style).line_height_px);
    } else {
      render::TextMetrics m = measure(t.text, t.style);
      t.w = static_cast<float>(m.width_px);
      t.h = static_cast<float>(m.line_height_px);
    }
  }

  // Break into lines of token indices.
  std::vector<std::vector<const Token*>> lines(1);
  std::vector<float> line_widths(1, 0.0f);
  std::vector<float> break_heights(1, 0.0f);
  bool wrapped = false;  // the current line began where a long line wrapped
  auto new_line = [&] {
    lines.emplace_back();
    line_widths.push_back(0);
    break_heights.push_back(0);
  };
  for (const Token& t : tokens) {
    if (t.line_break) {
      break_heights.back() = std::max(break_heights.back(), t.h);
      new_line();
      // Spaces after an explicit break are kept as indentation; only those at a wrap are dropped.
      wrapped = false;
      continue;
    }
    // new_line may move the vector's contents, so this reference must not be used after it; the
    // code below goes back to lines.back().
    auto& line = lines.back();
    // Without a word on the line there is no wrap, so a word wider than the box stays on its line
    // and overflows.
    bool has_word = std::any_of(line.begin(), line.end(), [](const Token* x) { return !x->space; });
    if (p.wrap && !t.space && has_word && line_widths.back() + t.w > p.box_width + 0.5f) {
      // Trailing spaces go, with their width, so they do not shift centred or right-aligned text.
      // In a box of 100, widths 40, 10 and 60 make 110: the space is removed, the line stays 40
      // wide and the last word starts the next.
      while (!line.empty() && line.back()->space) {
        line_widths.back() -= line.back()->w;
        line.pop_back();
      }
      new_line();
      wrapped = true;
    }
    // A wrapped line does not start with the space it broke at.
    if (t.space && wrapped && lines.back().empty()) continue;
    if (p.wrap && t.space && has_word && line_widths.back() + t.w > p.box_width + 0.5f) {
      new_line();
      wrapped = true;
      continue;
    }
    lines.back().push_back(&t);
    line_widths.back() += t.w;
  }

  TextLayoutResult out;
  out.lines = static_cast<int>(lines.size());
  std::vector<float> heights(lines.size());
  float total_h = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    float h = break_heights[i];
    for (const Token* t : lines[i]) h = std::max(h, t->h);
    // Reached when a line has neither tokens nor a closing break, as with empty text, which still
    // counts as one line high.
    if (h == 0) h = base_line;
    heights[i] = h * p.line_spacing;
    total_h += heights[i];
    out.width = std::max(out.width, line_widths[i]);
  }
  out.height = total_h;

  float y = 0;
  // Text taller than the box overflows both ends equally: 60 in a box of 40 starts at -10.
  if (p.v_align == VAlign::Middle) y = (p.box_height - total_h) / 2;
  if (p.v_align == VAlign::Bottom) y = p.box_height - total_h;
  for (size_t i = 0; i < lines.size(); ++i) {
    float x = 0;
    if (p.h_align == render::HAlign::Center) x = (p.box_width - line_widths[i]) / 2;
    if (p.h_align == render::HAlign::Right) x = p.box_width - line_widths[i];
    for (const Token* t : lines[i]) {
      // Runs of one look on a line draw as one label.
      if (!out.spans.empty() && SameSpanStyle(*t, out.spans.back()) &&
          std::abs(out.spans.back().x + out.spans.back().w - x) < 0.01f &&
          std::abs(out.spans.back().y + out.spans.back().h - (y + heights[i])) < 0.01f) {
        out.spans.back().text += t->text;
        out.spans.back().w += t->w;
      } else {
        PlacedSpan s;
        s.kind = t->kind;
        s.text = t->text;
        s.sprite = t->sprite;
        s.style = t->style;
        s.underline = t->underline;
        s.link = t->link;
        s.x = x;
        s.w = t->w;
        // Line spacing moves a span but does not stretch its box. With spacing 1, heights 30 and
        // 20 on the first line start at 0 and 10, both ending at 30.
        s.h = t->h;
        // Bottoms meet: close enough to a shared baseline for mixed sizes.
        s.y = y + heights[i] - t->h * p.line_spacing;
        if (t->kind == PlacedSpan::Kind::Sprite) {
          // A sprite is a square of the font size, centred in its advance and line height: size 40
          // in a height of 48 sits 4 lower.
          s.h = t->style.size_px;
          s.w = t->style.size_px;
          s.x = x + (t->w - s.w) / 2;
          s.y = y + heights[i] - t->h * p.line_spacing + (t->h - s.h) / 2;
        }
        out.spans.push_back(std::move(s));
      }
      x += t->w;
    }
    y += heights[i];
  }
  // Whitespace-only spans draw nothing.
  std::erase_if(out.spans, [](const PlacedSpan& s) {
    // Done last, when the spaces have already pushed later spans into place. Underlined spaces
    // stay so that the line under them has no gap.
    return s.kind == PlacedSpan::Kind::Text &&
           s.text.find_first_not_of(" \t") == std::string::npos && !s.underline;
  });
  return out;
}

}  // namespace engine::ui
