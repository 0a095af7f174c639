/*
 * Builds the static lobby picture: felt, header with the title, a fan of three cards, two lines of
 * text and the version. BuildLobby creates the objects under one canvas from back to front, so the
 * order of creation decides what covers what. The felt and the cards are drawn by painter
 * functions that receive a pixel size and derive their measures from it, while positions on the
 * canvas come from LobbyLayout in reference units. AddLabel provides the centred text rows.
 */
#include "app/Lobby.hpp"

#include <cairo.h>

#include <array>
#include <string>

#include "app/Version.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/Scene.hpp"
#include "engine/render/Vector.hpp"
#include "engine/ui/CanvasScaler.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/Text.hpp"

namespace app {

namespace {

using engine::GameObject;
using engine::Vec2;
using engine::render::Color;
namespace paint = engine::render::paint;

// Layout of the lobby, in reference units (1080 x 1920, y down).
struct LobbyLayout {
  static constexpr float kHeaderHeight = 200;
  static constexpr float kTitleSize = 84;
  static constexpr Vec2 kCardSize{300, 420};
  static constexpr float kCardsCentreY = 860;
  static constexpr float kCardSpreadX = 190;
  static constexpr float kCardDropY = 36;
  static constexpr float kCardTilt_deg = 14;
  static constexpr float kTaglineY = 1210;
  static constexpr float kTaglineSize = 52;
  static constexpr float kHintY = 1300;
  static constexpr float kHintSize = 36;
  static constexpr float kVersionSize = 28;
  // Taken off both sides of the labels and the version line, and also kept free below the version.
  static constexpr float kMargin = 40;
};

constexpr Color kFeltCentre{28, 120, 72, 255};
constexpr Color kFeltEdge{10, 58, 36, 255};
constexpr Color kHeaderColour{0, 0, 0, 90};
constexpr Color kGold{250, 214, 110, 255};
constexpr Color kPaper{252, 250, 244, 255};
constexpr Color kRed{200, 30, 45, 255};
constexpr Color kBlack{25, 25, 30, 255};

void PaintFelt(cairo_t* cr, int w, int h) {
  cairo_rectangle(cr, 0, 0, w, h);
  const paint::GradientStop stops[] = {{0.0, kFeltCentre}, {1.0, kFeltEdge}};
  // The centre lies a little above the middle. At 1080 x 1920 it is (540, 806) with a radius of
  // 1440, while the farthest corner is about 1238 away, so even the corners stop just short of the
  // full edge colour.
  paint::FillRadialGradient(cr, {w * 0.5f, h * 0.42f}, 0, 0.75 * std::max(w, h), stops);
}

// Measures are fractions of the card, so the face keeps its proportions at any size. At 300 x 420
// the corner radius is 21, the rank is 54.6 high at (45, 46.2) and the large suit 176.4 high at
// (150, 231).
void PaintFace(cairo_t* cr, int w, int h, const char* rank, const char* suit, Color ink) {
  const double r = w * 0.07;
  // Pulled in by one pixel on each side to leave room for the outline, which is centred on the
  // path.
  paint::RoundedRectPath(cr, 1, 1, w - 2, h - 2, r);
  paint::Fill(cr, kPaper, true);
  // The outline is 2.4 wide on a 300-pixel card; below 125 pixels the minimum of 1 takes over, so
  // it does not fade away.
  paint::Stroke(cr, {150, 150, 150, 255}, std::max(1.0, w * 0.008));
  paint::DrawTextCentered(cr, rank, h * 0.13, {static_cast<float>(w * 0.15), static_cast<float>(h * 0.11)}, ink, true);
  paint::DrawTextCentered(cr, suit, h * 0.10, {static_cast<float>(w * 0.15), static_cast<float>(h * 0.23)}, ink);
  paint::DrawTextCentered(cr, suit, h * 0.42, {static_cast<float>(w * 0.5), static_cast<float>(h * 0.55)}, ink);
}

void PaintBack(cairo_t* cr, int w, int h) {
  const double r = w * 0.07;
  paint::RoundedRectPath(cr, 1, 1, w - 2, h - 2, r);
  paint::Fill(cr, kPaper);
  // The blue panel leaves a paper border of 6% of the width, 18 on a 300-pixel card. Its radius
  // shrinks to 60% of the outer one, there from 21 to 12.6, to suit the smaller shape.
  const double inset = w * 0.06;
  paint::RoundedRectPath(cr, inset, inset, w - 2 * inset, h - 2 * inset, r * 0.6);
  const paint::GradientStop stops[] = {{0.0, {40, 70, 170, 255}}, {1.0, {20, 30, 100, 255}}};
  paint::FillLinearGradient(cr, {0, 0}, {static_cast<float>(w), static_cast<float>(h)}, stops, true);
  paint::Stroke(cr, kGold, std::max(1.0, w * 0.012));
  paint::DrawTextCentered(cr, "\u2605", h * 0.25, {static_cast<float>(w * 0.5), static_cast<float>(h * 0.5)}, kGold);
}

// Adds a row of centred text that spans its parent. The anchors stretch it from left to right and
// the negative size delta takes kMargin off each side, so a 1080-wide parent gives a 1000-wide
// row. With the pivot on the top edge, `y` is the distance from the parent's top to the row's top,
// not to its middle.
engine::ui::Text& AddLabel(GameObject& parent, std::string name, std::string text, float size, float y,
                           float height, Color colour, bool bold) {
  GameObject* g = parent.CreateChild(std::move(name));
  auto& t = g->transform();
  t.SetAnchors({0, 0}, {1, 0});
  t.SetPivot({0.5f, 0});
  t.SetSizeDelta({-2 * LobbyLayout::kMargin, height});
  t.SetAnchoredPosition({0, y});
  auto& label = g->AddComponent<engine::ui::Text>();
  label.SetText(std::move(text));
  label.SetFontSize(size);
  label.SetBold(bold);
  label.SetColor(colour);
  label.SetAlignment(engine::render::HAlign::Center, engine::ui::VAlign::Middle);
  return label;
}

}  // namespace

void BuildLobby(engine::Scene& scene) {
  using L = LobbyLayout;
  GameObject* canvas = scene.CreateRoot("Canvas");
  canvas->AddComponent<engine::ui::CanvasScaler>();

  GameObject* bg = canvas->CreateChild("Background");
  bg->transform().Stretch();
  auto& felt = bg->AddComponent<engine::ui::Image>();
  felt.SetPainted("lobby-felt", PaintFelt);
  // The backdrop fills the canvas and is only decoration, so it must not catch clicks.
  felt.SetRaycastTarget(false);

  GameObject* header = canvas->CreateChild("Header");
  header->transform().SetAnchors({0, 0}, {1, 0});
  header->transform().SetPivot({0.5f, 0});
  header->transform().SetSizeDelta({0, L::kHeaderHeight});
  header->transform().SetAnchoredPosition({0, 0});
  // At alpha 90 of 255 the black strip only darkens the felt, which still shows through.
  header->AddComponent<engine::ui::Image>().SetColor(kHeaderColour);
  AddLabel(*header, "Title", "Brightpip", L::kTitleSize, 0, L::kHeaderHeight, kGold, true);

  GameObject* cards = canvas->CreateChild("Cards");
  cards->transform().SetAnchors({0.5f, 0}, {0.5f, 0});
  // A parent of zero size gives the cards a single origin, the middle of the canvas at y = 860:
  // whatever their anchors, their offsets count from that point.
  cards->transform().SetSizeDelta({0, 0});
  cards->transform().SetAnchoredPosition({0, L::kCardsCentreY});
  struct CardArt {
    const char* name;
    const char* key;
    engine::ui::UiContext::Painter painter;
  };
  const std::array<CardArt, 3> art = {{
      {"Back", "lobby-card-back", PaintBack},
      {"AceOfSpades", "lobby-card-as", [](cairo_t* cr, int w, int h) { PaintFace(cr, w, h, "A", "\u2660", kBlack); }},
      {"AceOfHearts", "lobby-card-ah", [](cairo_t* cr, int w, int h) { PaintFace(cr, w, h, "A", "\u2665", kRed); }},
  }};
  // The middle card is made last so that it lies on top.
  for (int i : {0, 2, 1}) {
    GameObject* card = cards->CreateChild(art[i].name);
    // Maps the index to -1, 0 or 1, the card's place left, in or right of the middle.
    const float side = static_cast<float>(i - 1);
    card->transform().SetSizeDelta(L::kCardSize);
    // Squaring `side` drops both outer cards alike: index 0 lands at (-190, 36), index 1 at (0, 0)
    // and index 2 at (190, 36).
    card->transform().SetAnchoredPosition({side * L::kCardSpreadX, side * side * L::kCardDropY});
    // The outer cards turn in opposite directions, 14 degrees for index 0 and -14 for index 2; the
    // middle one stays upright.
    card->transform().SetLocalRotation(-side * L::kCardTilt_deg);
    auto& img = card->AddComponent<engine::ui::Image>();
    img.SetPainted(art[i].key, art[i].painter);
    img.SetRaycastTarget(false);
  }

  AddLabel(*canvas, "Tagline", "Klondike solitaire", L::kTaglineSize, L::kTaglineY, 80, {255, 255, 255, 255}, true);
  // The colour in the markup is kGold written in hex: FA, D6, 6E are 250, 214, 110. A change to
  // kGold has to be repeated here by hand.
  AddLabel(*canvas, "Hint", "Draw one or draw three, <color=#FAD66E>unlimited</color> turns of the waste",
           L::kHintSize, L::kHintY, 60, {220, 235, 225, 255}, false);

  GameObject* version = canvas->CreateChild("Version");
  version->transform().SetAnchors({0, 1}, {1, 1});
  version->transform().SetPivot({0.5f, 1});
  version->transform().SetSizeDelta({-2 * L::kMargin, 50});
  version->transform().SetAnchoredPosition({0, -L::kMargin});
  auto& v = version->AddComponent<engine::ui::Text>();
  v.SetText(std::string("v") + kVersion);
  v.SetFontSize(L::kVersionSize);
  v.SetColor({200, 220, 210, 200});
  v.SetAlignment(engine::render::HAlign::Right, engine::ui::VAlign::Bottom);
}

}  // namespace app
