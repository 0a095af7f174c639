/*
 * Builds the shell's interface nodes in layers: a placement step creates a child object and sets
 * its transform, then other steps give it an image, text or a button. TextButton and IconButton
 * chain these layers, so a change to Box, Paint, Style or Pressable reaches the finished buttons
 * too. Nothing is remembered between calls; a caller keeps the returned reference, or finds a
 * button's text again by its child's name.
 */
#include "shell/Ui.hpp"

#include "engine/core/GameObject.hpp"
#include "engine/ui/Button.hpp"
#include "engine/ui/Effects.hpp"
#include "engine/ui/Utf8.hpp"

#include <algorithm>
#include "shell/SoftImage.hpp"

namespace shell::ui {

// With the pivot in the middle, the anchored position is the box's centre, not its corner: x = 100
// and w = 200 put it at 200. Scaling then happens around the centre too.
void Place(GameObject& object, float x, float y, float w, float h) {
    engine::Transform& t = object.transform();
    t.SetAnchors({0, 0}, {0, 0});
    t.SetPivot({0.5f, 0.5f});
    t.SetSizeDelta({w, h});
    t.SetAnchoredPosition({x + w / 2, y + h / 2});
}

GameObject& Box(GameObject& parent, std::string name, float x, float y, float w, float h) {
    GameObject* g = parent.CreateChild(std::move(name));
    Place(*g, x, y, w, h);
    return *g;
}

GameObject& Fill(GameObject& parent, std::string name) {
    GameObject* g = parent.CreateChild(std::move(name));
    g->transform().Stretch();
    return *g;
}

// The anchor sits at half the parent's width, so an x offset of 0 centres the box in a parent of
// any width. The y is still the top edge, hence the added half height.
GameObject& CentredBox(GameObject& parent, std::string name, float y, float w, float h) {
    GameObject* g = parent.CreateChild(std::move(name));
    engine::Transform& t = g->transform();
    t.SetAnchors({0.5f, 0}, {0.5f, 0});
    t.SetPivot({0.5f, 0.5f});
    t.SetSizeDelta({w, h});
    t.SetAnchoredPosition({0, y + h / 2});
    return *g;
}

// Reuses an image already on the object, so painting again replaces the picture instead of adding
// a second component. What a painter captures also belongs in its key, as the style and icon do
// below.
engine::ui::Image& Paint(GameObject& object, std::string key, engine::ui::UiContext::Painter painter) {
    auto* image = object.GetComponent<engine::ui::Image>();
    if (!image) image = &object.AddComponent<engine::ui::Image>();
    image->SetPainted(std::move(key), std::move(painter));
    return *image;
}

engine::ui::Image& Solid(GameObject& object, engine::render::Color color) {
    auto* image = object.GetComponent<engine::ui::Image>();
    if (!image) image = &object.AddComponent<engine::ui::Image>();
    image->SetColor(color);
    return *image;
}

// Adds its image without looking for an existing one, unlike Paint, so call it once per object.
void ScreenBackground(GameObject& object) {
    auto& image = object.AddComponent<SoftImage>();
    image.SetPainted(art::Key("screenBackground"), [](cairo_t* cr, int w, int h) { art::ScreenBackground(cr, w, h); },
                     0.5f);
}

// Rounds down with half a unit of tolerance: 43.5 gives 44, but 43.4 gives 40. Anything under 24
// comes back as 24, and anything above 96 as 96.
float LadderSize(float size) {
    // Every font size in use is a face the renderer keeps open: a short
    // ladder of sizes keeps that to a handful across all the screens.
    static constexpr float kLadder[] = {24, 28, 32, 36, 40, 44, 50, 56, 64, 72, 80, 88, 96};
    float chosen = kLadder[0];
    // The last step that fits wins, so the ladder must stay in ascending order.
    for (float step : kLadder)
        if (step <= size + 0.5f) chosen = step;
    return chosen;
}

namespace {
void Style(engine::ui::Text& text, const LabelStyle& style) {
    text.SetFontSize(LadderSize(style.size));
    text.SetColor(style.color);
    text.SetAlignment(style.align, style.valign);
    text.SetBold(style.bold);
    text.SetWrap(style.wrap);
}
}  // namespace

engine::ui::Text& Label(GameObject& parent, std::string name, std::string text, float x, float y, float w, float h,
                        const LabelStyle& style) {
    GameObject& g = Box(parent, std::move(name), x, y, w, h);
    auto& t = g.AddComponent<engine::ui::Text>();
    Style(t, style);
    t.SetText(std::move(text));
    return t;
}

engine::ui::Text& FillLabel(GameObject& parent, std::string name, std::string text, const LabelStyle& style) {
    GameObject& g = Fill(parent, std::move(name));
    auto& t = g.AddComponent<engine::ui::Text>();
    Style(t, style);
    t.SetText(std::move(text));
    return t;
}

engine::render::Color CaptionColor(art::ButtonStyle style) {
    switch (style) {
        case art::ButtonStyle::Primary: return art::kWhite;
        case art::ButtonStyle::Secondary: return art::kInk;
        case art::ButtonStyle::Ghost: return art::kWhite;
        case art::ButtonStyle::Danger: return art::kWhite;
    }
    // Reached only by a value outside the cases above.
    return art::kWhite;
}

engine::ui::Button& Pressable(GameObject& object) {
    auto& button = object.AddComponent<engine::ui::Button>();
    object.AddComponent<engine::ui::ScaleButton>();
    return button;
}

engine::ui::Button& TextButton(GameObject& parent, std::string name, std::string caption, art::ButtonStyle style,
                               float x, float y, float w, float h, std::function<void()> onClick) {
    GameObject& g = Box(parent, std::move(name), x, y, w, h);
    Paint(g, art::Key("button", static_cast<int>(style)),
          [style](cairo_t* cr, int pw, int ph) { art::Button(cr, pw, ph, style); });
    auto& button = Pressable(g);
    // With an empty onClick no listener is added; the caller can still add one to the returned
    // button.
    if (onClick) button.onClick.AddListener(std::move(onClick));
    // The caption sits on the raised body, above the lip.
    GameObject& label = Box(g, "Label", w * 0.08f, 0, w * 0.84f, h * 0.93f);
    auto& t = label.AddComponent<engine::ui::Text>();
    LabelStyle ls;
    // Bold capitals run about 0.7 em wide: the caption shrinks to fit its
    // button without trying sizes one by one.
    const float chars = static_cast<float>(engine::ui::utf8::Count(caption));
    // Takes the smaller of a height limit and a width limit. On a 500 x 120 button, 10 characters
    // give min(45.6, 58.3), drawn at 44, while 20 give 29.2, drawn at 28. An empty caption skips
    // the division.
    ls.size = std::min(h * 0.38f, chars > 0 ? w * 0.84f / (chars * 0.72f) : h);
    ls.bold = true;
    ls.color = CaptionColor(style);
    Style(t, ls);
    t.SetWrap(false);
    t.SetText(std::move(caption));
    return button;
}

// Without the disc, a fully transparent image still gives the button a surface of its own to be
// tapped on.
engine::ui::Button& IconButton(GameObject& parent, std::string name, art::Icon icon, float x, float y, float size,
                               std::function<void()> onClick, bool disc) {
    GameObject& g = Box(parent, std::move(name), x, y, size, size);
    if (disc)
        Paint(g, art::Key("iconDisc"), [](cairo_t* cr, int w, int h) { art::IconDisc(cr, w, h); });
    else
        Solid(g, engine::render::Color{0, 0, 0, 0});
    auto& button = Pressable(g);
    if (onClick) button.onClick.AddListener(std::move(onClick));
    GameObject& glyph = Box(g, "Icon", size * 0.2f, size * 0.2f, size * 0.6f, size * 0.6f);
    auto& image = Paint(glyph, art::Key("icon", static_cast<int>(icon)),
                        [icon](cairo_t* cr, int w, int h) { art::PaintIcon(cr, w, h, icon, art::kWhite); });
    // Taps must land on the button's own object, not on the glyph covering its middle.
    image.SetRaycastTarget(false);
    return button;
}

// Relies on the child name TextButton uses. The result is null for an IconButton, whose child is
// "Icon".
engine::ui::Text* Caption(GameObject& button) {
    GameObject* label = button.Find("Label");
    return label ? label->GetComponent<engine::ui::Text>() : nullptr;
}

}  // namespace shell::ui
