/*
 * Tests the two steps from markup to placed text. Parsing turns a string into runs that carry a
 * style, a link index or a sprite, along with the plain text; layout then breaks the runs into
 * lines and places them as spans in a box. The layout tests pass in a measuring function with
 * fixed character sizes, so every expected position can be worked out by hand and depends on no
 * installed font.
 */
#include "engine/ui/RichText.hpp"

#include <gtest/gtest.h>

#include "engine/ui/TextLayout.hpp"

namespace engine::ui {
namespace {

using render::Color;

TEST(RichText, PlainTextDropsEveryTagItKnows) {
  struct Case {
    const char* markup;
    const char* plain;
  };
  // A sprite adds no character, so the spaces on both sides of it stay and "Min Cashout:" is
  // followed by two. Closing tags may be missing, as in the first case.
  const Case cases[] = {
      {"Share Code: <b><size=130%>AB12 <sprite=0>", "Share Code: AB12 "},
      {"Min Cashout: <sprite=1> {0}", "Min Cashout:  {0}"},
      {"<color=cyan>hello</color>", "hello"},
      {"<link=\"Discord\"><u><b><color=#CE79F3>Discord</color></b></u></link>", "Discord"},
      {"<i>slanted</i> and <mark=#ffff00aa>marked</mark>", "slanted and marked"},
      {"one<br>two\nthree", "one\ntwo\nthree"},
      // Not tags: kept as written.
      {"a < b and c > d", "a < b and c > d"},
      {"<3 <unknown> <color=notacolor>x", "<3 <unknown> <color=notacolor>x"},
      {"unclosed <b", "unclosed <b"},
      {"</b></color></size>stray closers", "stray closers"},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseRichText(c.markup).plain, c.plain) << c.markup;
}

TEST(RichText, StylesNestAndRestoreWhenTagsClose) {
  // Each letter becomes a run of its own, a to h, so the run index below is the letter's place in
  // the alphabet.
  RichText t = ParseRichText("a<color=#ff0000>b<color=#00ff0080>c</color>d</color>e<b>f<size=50%>g</size></b>h");
  ASSERT_EQ(t.runs.size(), 8u);
  // No colour in the style means that no tag set one, which differs from a tag that sets the
  // default colour.
  EXPECT_FALSE(t.runs[0].style.color);
  EXPECT_EQ(t.runs[1].style.color, (Color{255, 0, 0, 255}));
  EXPECT_EQ(t.runs[2].style.color, (Color{0, 255, 0, 128}));
  // Closing the inner colour brings back the outer red instead of clearing the colour.
  EXPECT_EQ(t.runs[3].style.color, (Color{255, 0, 0, 255}));
  EXPECT_FALSE(t.runs[4].style.color);
  EXPECT_TRUE(t.runs[5].style.bold);
  // Resolve takes the base size: 50% of 40 is 20. Bold still holds here, since the size tag is
  // nested inside it.
  EXPECT_FLOAT_EQ(t.runs[6].style.Resolve(40), 20);
  EXPECT_TRUE(t.runs[6].style.bold);
  EXPECT_FALSE(t.runs[7].style.bold);
  EXPECT_FLOAT_EQ(t.runs[7].style.Resolve(40), 40);
}

TEST(RichText, SizeTagForms) {
  struct Case {
    const char* markup;
    float px_at_40;
  };
  // Against a base of 40, a percentage scales (1.3 x 40 = 52), a signed number adds (40 + 4, 40 -
  // 10) and a plain or px number replaces. Quotes around the value are allowed.
  const Case cases[] = {
      {"<size=130%>x", 52}, {"<size=20>x", 20}, {"<size=+4>x", 44},
      {"<size=-10>x", 30},  {"<size=25px>x", 25}, {"<size=\"50%\">x", 20},
  };
  for (const Case& c : cases) {
    RichText t = ParseRichText(c.markup);
    ASSERT_EQ(t.runs.size(), 1u) << c.markup;
    EXPECT_FLOAT_EQ(t.runs[0].style.Resolve(40), c.px_at_40) << c.markup;
  }
}

TEST(RichText, SpritesAndLinksAreRunsOfTheirOwn) {
  RichText t = ParseRichText("Get <sprite=3> or <link=\"Marketplace\">shop</link> <link=Terms>T</link>");
  // Targets are listed in order of appearance, and a run's link is an index into this list, with
  // -1 for none.
  ASSERT_EQ(t.links, (std::vector<std::string>{"Marketplace", "Terms"}));
  int sprites = 0;
  for (const RichRun& r : t.runs) {
    if (r.kind == RichRun::Kind::Sprite) {
      ++sprites;
      EXPECT_EQ(r.sprite, 3);
    }
    if (r.kind != RichRun::Kind::Text) continue;
    if (r.text == "shop") {
      EXPECT_EQ(r.style.link, 0);
    } else if (r.text == "T") {
      EXPECT_EQ(r.style.link, 1);
    } else if (r.text == " or ") {
      EXPECT_EQ(r.style.link, -1);
    }
  }
  EXPECT_EQ(sprites, 1);
  EXPECT_EQ(ParseRichText("<sprite index=2>").runs.at(0).sprite, 2);
  // A negative index does not count as a sprite tag, so the text stays as written.
  EXPECT_EQ(ParseRichText("<sprite=-1>").plain, "<sprite=-1>");
}

TEST(RichText, ColoursByHexAndName) {
  EXPECT_EQ(ParseColor("#CE79F3"), (Color{0xCE, 0x79, 0xF3, 255}));
  // In the short form each digit is doubled, f to ff. In the eight-digit form the last pair is
  // alpha, and names are matched without regard to case.
  EXPECT_EQ(ParseColor("#f00"), (Color{255, 0, 0, 255}));
  EXPECT_EQ(ParseColor("#11223344"), (Color{0x11, 0x22, 0x33, 0x44}));
  EXPECT_EQ(ParseColor("Cyan"), (Color{0, 255, 255, 255}));
  EXPECT_FALSE(ParseColor("#12345"));
  EXPECT_FALSE(ParseColor("#zzzzzz"));
  EXPECT_FALSE(ParseColor("teal-ish"));
}

// Every character is 10 px wide; lines are 20 px high.
render::TextMetrics FixedMeasure(std::string_view s, const render::TextStyle& st) {
  // Scales with the font size: at 40 px a character is 20 wide and 40 high.
  float k = st.size_px / 20.0f;
  return {static_cast<int>(10 * k * static_cast<float>(s.size())), static_cast<int>(20 * k),
          static_cast<int>(20 * k)};
}

TEST(TextLayout, WrapsBetweenWordsAndAligns) {
  TextLayoutParams p;
  p.font_px = 20;
  p.box_width = 100;
  p.box_height = 100;
  p.wrap = true;
  p.h_align = render::HAlign::Center;
  p.v_align = VAlign::Middle;
  // All three words need 140 px, but "aaaa bbbb" takes 90 of the 100, so the break comes before
  // "cccc".
  TextLayoutResult r = LayoutText(ParseRichText("aaaa bbbb cccc"), p, FixedMeasure);
  ASSERT_EQ(r.lines, 2);
  EXPECT_FLOAT_EQ(r.width, 90);  // "aaaa bbbb", its trailing space dropped
  EXPECT_FLOAT_EQ(r.height, 40);
  ASSERT_EQ(r.spans.size(), 2u);
  EXPECT_EQ(r.spans[0].text, "aaaa bbbb");
  // Each line is centred by its own width, (100 - 90) / 2 = 5 and (100 - 40) / 2 = 30. The block
  // of two lines is centred as a whole: (100 - 40) / 2 = 30 from the top.
  EXPECT_FLOAT_EQ(r.spans[0].x, 5);
  EXPECT_FLOAT_EQ(r.spans[0].y, 30);
  EXPECT_EQ(r.spans[1].text, "cccc");  // no leading space on the wrapped line
  EXPECT_FLOAT_EQ(r.spans[1].x, 30);
  EXPECT_FLOAT_EQ(r.spans[1].y, 50);
}

TEST(TextLayout, OneLineWhenNotWrappingAndALongWordOverflows) {
  TextLayoutParams p;
  p.font_px = 20;
  p.box_width = 50;
  p.box_height = 20;
  TextLayoutResult one = LayoutText(ParseRichText("aaaa bbbb"), p, FixedMeasure);
  EXPECT_EQ(one.lines, 1);
  // The line is 90 wide in a box of 50; without wrapping it stays whole and reports that it does
  // not fit.
  EXPECT_FALSE(one.Fits(50, 20));
  p.wrap = true;
  // A single word has no place to break, so it keeps its 100 px on one line, past the box.
  TextLayoutResult wrapped = LayoutText(ParseRichText("abcdefghij"), p, FixedMeasure);
  EXPECT_EQ(wrapped.lines, 1);
  EXPECT_FLOAT_EQ(wrapped.width, 100);
}

TEST(TextLayout, MixedRunsPlaceSpritesAndKeepBottomsLevel) {
  TextLayoutParams p;
  p.font_px = 20;
  p.box_width = 400;
  p.box_height = 100;
  TextLayoutResult r = LayoutText(ParseRichText("ab<size=200%>CD</size><sprite=1>e"), p, FixedMeasure);
  ASSERT_EQ(r.spans.size(), 4u);
  EXPECT_EQ(r.lines, 1);
  EXPECT_FLOAT_EQ(r.height, 40);
  EXPECT_FLOAT_EQ(r.spans[0].x, 0);
  // The line is as high as its tallest run, 40, and the 20 px run sits at its bottom, so its top
  // is at 20.
  EXPECT_FLOAT_EQ(r.spans[0].y + r.spans[0].h, 40);
  EXPECT_FLOAT_EQ(r.spans[1].x, 20);
  EXPECT_FLOAT_EQ(r.spans[1].w, 40);
  EXPECT_FLOAT_EQ(r.spans[1].y, 0);
  EXPECT_EQ(r.spans[2].kind, PlacedSpan::Kind::Sprite);
  EXPECT_EQ(r.spans[2].sprite, 1);
  EXPECT_FLOAT_EQ(r.spans[2].w, 20);
  // 20 for "ab" and 40 for "CD" put the sprite at 60; the next text starts 22 further on, 2 more
  // than the sprite's width.
  EXPECT_FLOAT_EQ(r.spans[3].x, 60 + 22);
}

}  // namespace
}  // namespace engine::ui
