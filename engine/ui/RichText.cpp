/*
 * Splits markup into runs of text, line breaks and sprites, each carrying the style in force at
 * that point. ParseRichText scans once from left to right: text before a tag is emitted with the
 * old style, then handle_tag changes the style for what follows. Colours, sizes and links are kept
 * on stacks and bold and underline as counters, so nested tags unwind to the outer look. A tag
 * that is unknown or has an unusable value stays in the text as typed. The plain text collects
 * characters and line breaks but nothing for sprites.
 */
#include "engine/ui/RichText.hpp"

#include "base/text/Strings.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace engine::ui {

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Trims outside the quotes but not inside them. The length check keeps a lone quote mark from
// counting as both opener and closer.
std::string_view Unquote(std::string_view s) {
  s = text::Trim(s);
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
    return s.substr(1, s.size() - 2);
  return s;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The whole string must be a number: "12a" and an empty string are refused. from_chars ignores the
// locale and takes a leading minus but no plus.
std::optional<float> ParseFloat(std::string_view s) {
  float v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// Tags that are part of the markup but have no look here: stripped silently.
constexpr std::array<std::string_view, 22> kIgnoredTags = {
    "i", "s", "mark", "alpha", "font", "align", "noparse", "nobr", "cspace", "mspace",
    "indent", "line-height", "line-indent", "margin", "pos", "voffset", "width", "sup",
    "sub", "lowercase", "uppercase", "smallcaps"};

}  // namespace

std::optional<render::Color> ParseColor(std::string_view text) {
  text = Unquote(text);
  if (!text.empty() && text.front() == '#') {
    std::string_view hex = text.substr(1);
    // Digits past the eighth are not stored; a string that long is refused by the switch on its
    // length.
    std::array<int, 8> d{};
    for (size_t i = 0; i < hex.size() && i < d.size(); ++i) {
      d[i] = HexDigit(hex[i]);
      if (d[i] < 0) return std::nullopt;
    }
    // The short forms use one digit twice: in "#f80" the f gives 15 * 16 + 15 = 255, the 8 gives 8
    // * 16 + 8 = 136 and the 0 gives 0.
    auto byte = [&](int hi, int lo) { return static_cast<uint8_t>(d[hi] * 16 + d[lo]); };
    switch (hex.size()) {
      case 3:
        return render::Color{byte(0, 0), byte(1, 1), byte(2, 2), 255};
      case 4:
        return render::Color{byte(0, 0), byte(1, 1), byte(2, 2), byte(3, 3)};
      case 6:
        return render::Color{byte(0, 1), byte(2, 3), byte(4, 5), 255};
      case 8:
        return render::Color{byte(0, 1), byte(2, 3), byte(4, 5), byte(6, 7)};
      default:
        return std::nullopt;
    }
  }
  struct Named {
    std::string_view name;
    render::Color c;
  };
  static constexpr Named kNames[] = {
      {"white", {255, 255, 255, 255}}, {"black", {0, 0, 0, 255}},
      {"red", {255, 0, 0, 255}},       {"green", {0, 255, 0, 255}},
      {"blue", {0, 0, 255, 255}},      {"yellow", {255, 255, 0, 255}},
      {"cyan", {0, 255, 255, 255}},    {"magenta", {255, 0, 255, 255}},
      {"orange", {255, 128, 0, 255}},  {"purple", {160, 32, 240, 255}},
      {"grey", {128, 128, 128, 255}},  {"gray", {128, 128, 128, 255}},
  };
  std::string lower = Lower(text);
  for (const Named& n : kNames)
    if (lower == n.name) return n.c;
  return std::nullopt;
}

RichText ParseRichText(std::string_view markup) {
  RichText out;
  RunStyle style;
  // Open tags restore what they replaced when they close; unbalanced closers
  // are ignored rather than corrupting the style.
  std::vector<std::optional<render::Color>> colors;
  // The three size fields are saved and restored as one, since an absolute size resets the other
  // two.
  struct SizeState {
    float scale;
    std::optional<float> px;
    float delta;
  };
  std::vector<SizeState> sizes;
  std::vector<int> link_stack;
  int bold = 0, underline = 0;

  // Derives the style fields from the counters and the link stack. It runs after each accepted
  // tag, so a closing tag brings back the outer link, or -1 when none is open.
  auto apply_flags = [&] {
    style.bold = bold > 0;
    style.underline = underline > 0;
    style.link = link_stack.empty() ? -1 : link_stack.back();
  };
  auto emit_text = [&](std::string_view s) {
    if (s.empty()) return;
    out.plain.append(s);
    // Extends the last run when kind and style match, so text cut at a refused tag or at a tag
    // without effect still ends up as one run.
    if (!out.runs.empty() && out.runs.back().kind == RichRun::Kind::Text &&
        out.runs.back().style == style) {
      out.runs.back().text.append(s);
      return;
    }
    out.runs.push_back({RichRun::Kind::Text, std::string(s), -1, style});
  };
  auto emit_break = [&] {
    out.plain.push_back('\n');
    out.runs.push_back({RichRun::Kind::LineBreak, {}, -1, style});
  };

  // Handles one tag body (between < and >); false: not a tag we know.
  auto handle_tag = [&](std::string_view body) -> bool {
    bool closing = !body.empty() && body.front() == '/';
    if (closing) body.remove_prefix(1);
    std::string_view name = body, value;
    bool has_value = false;
    size_t eq = body.find('=');
    size_t sp = body.find(' ');
    // An '=' counts as the value sign only before the first space. "size=20" gives name "size" and
    // value "20" with has_value set; "sprite index=3" gives name "sprite" and value "index=3"
    // without it.
    if (eq != std::string_view::npos && (sp == std::string_view::npos || eq < sp)) {
      name = body.substr(0, eq);
      value = text::Trim(body.substr(eq + 1));
      has_value = true;
    } else if (sp != std::string_view::npos) {
      name = body.substr(0, sp);  // <sprite name="x"> style attributes
      value = text::Trim(body.substr(sp + 1));
    }
    std::string tag = Lower(text::Trim(name));

    if (tag == "b") {
      if (has_value) return false;
      // Stopping at 0 keeps a stray closer from cancelling the next opener.
      bold = closing ? std::max(0, bold - 1) : bold + 1;
    } else if (tag == "u") {
      if (has_value) return false;
      underline = closing ? std::max(0, underline - 1) : underline + 1;
    } else if (tag == "color" || tag == "colour") {
      if (closing) {
        if (!colors.empty()) {
          style.color = colors.back();
          colors.pop_back();
        }
      } else {
        // Parsed before anything is pushed, so a refused colour leaves no entry behind for a later
        // closer to pop.
        auto c = ParseColor(value);
        if (!c) return false;
        colors.push_back(style.color);
        style.color = c;
      }
    } else if (tag == "size") {
      if (closing) {
        if (!sizes.empty()) {
          style.size_scale = sizes.back().scale;
          style.size_px = sizes.back().px;
          style.size_delta_px = sizes.back().delta;
          sizes.pop_back();
        }
      } else {
        std::string_view v = Unquote(value);
        // Taken before the change but pushed only once the value has parsed, for the same reason
        // as with colours.
        SizeState saved{style.size_scale, style.size_px, style.size_delta_px};
        if (!v.empty() && v.back() == '%') {
          auto f = ParseFloat(v.substr(0, v.size() - 1));
          if (!f) return false;
          // Percentages multiply when nested: 50% inside 50% gives a scale of 0.25.
          style.size_scale *= *f / 100.0f;
        } else {
          if (v.size() > 2 && (v.substr(v.size() - 2) == "px" || v.substr(v.size() - 2) == "em"))
            v.remove_suffix(2);
          // A sign makes the value an offset that adds up: "+4" inside "+2" gives 6. The plus is
          // cut off because ParseFloat refuses it, while the minus is left for it to read.
          bool relative = !v.empty() && (v.front() == '+' || v.front() == '-');
          auto f = ParseFloat(relative && v.front() == '+' ? v.substr(1) : v);
          if (!f) return false;
          if (relative) {
            style.size_delta_px += *f;
          } else {
            // An absolute size drops the scale and offset gathered so far; the closing tag brings
            // them back from the stack.
            style.size_px = *f;
            style.size_scale = 1.0f;
            style.size_delta_px = 0;
          }
        }
        sizes.push_back(saved);
      }
    } else if (tag == "link") {
      if (closing) {
        if (!link_stack.empty()) link_stack.pop_back();
      } else {
        // A link is known by its index in out.links, taken before its id is appended there.
        // Entries stay in that list after the link closes, so the runs' indices remain valid.
        link_stack.push_back(static_cast<int>(out.links.size()));
        out.links.emplace_back(Unquote(value));
      }
    } else if (tag == "sprite") {
      if (closing) return true;
      std::string_view v = Unquote(value);
      if (!has_value) {
        // <sprite index=N>
        size_t at = v.find("index=");
        if (at == std::string_view::npos) return false;
        v = Unquote(v.substr(at + 6));
      }
      int index = -1;
      auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), index);
      // The index must be a whole number of 0 or more with nothing after it; otherwise the tag is
      // shown as text.
      if (ec != std::errc() || p != v.data() + v.size() || index < 0) return false;
      out.runs.push_back({RichRun::Kind::Sprite, {}, index, style});
    } else if (tag == "br") {
      // A closing br is accepted and dropped without adding a break.
      if (!closing) emit_break();
    } else if (std::find(kIgnoredTags.begin(), kIgnoredTags.end(), tag) == kIgnoredTags.end()) {
      return false;
    }
    apply_flags();
    return true;
  };

  size_t i = 0, text_start = 0;
  while (i < markup.size()) {
    char c = markup[i];
    if (c == '\n') {
      emit_text(markup.substr(text_start, i - text_start));
      emit_break();
      text_start = ++i;
      continue;
    }
    if (c == '<') {
      // A '<' opens a tag only if a '>' comes before the next '<'. In "a < b <u>" the first one is
      // therefore plain text and the second starts the tag.
      size_t close = markup.find('>', i + 1);
      size_t reopen = markup.find('<', i + 1);
      if (close != std::string_view::npos && (reopen == std::string_view::npos || close < reopen)) {
        std::string_view body = markup.substr(i + 1, close - i - 1);
        // Flush with the style in force before the tag changes it; adjacent
        // runs of one style merge, so a literal '<' simply continues the text.
        emit_text(markup.substr(text_start, i - text_start));
        // Text resumes at the '<' itself, so if the tag is refused its characters go out with the
        // text that follows.
        text_start = i;
        if (handle_tag(body)) {
          text_start = i = close + 1;
          continue;
        }
      }
    }
    ++i;
  }
  // Emits what follows the last tag or break; when nothing does, the substring is empty and
  // emit_text adds no run.
  emit_text(markup.substr(text_start));
  return out;
}

}  // namespace engine::ui
