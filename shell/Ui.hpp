#pragma once
// Small builders the shell's screens share: placed boxes, painted images,
// labels and buttons. Positions and sizes are reference units (the phone's
// 1080 x 1920 canvas), measured from the parent's top-left corner.

#include <functional>
#include <string>

#include "engine/render/Renderer.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/Text.hpp"
#include "engine/ui/UiContext.hpp"
#include "shell/Art.hpp"

#include "engine/Fwd.hpp"

namespace shell::ui {

using engine::GameObject;

// Top-left anchored box of the given size, its pivot in its middle.
void Place(GameObject& object, float x, float y, float w, float h);
GameObject& Box(GameObject& parent, std::string name, float x, float y, float w, float h);
// Fills the parent.
GameObject& Fill(GameObject& parent, std::string name);
// Centred horizontally in the parent.
GameObject& CentredBox(GameObject& parent, std::string name, float y, float w, float h);

engine::ui::Image& Paint(GameObject& object, std::string key, engine::ui::UiContext::Painter painter);
engine::ui::Image& Solid(GameObject& object, engine::render::Color color);
// The screens' gradient background, kept at half size (it is soft art).
void ScreenBackground(GameObject& object);

struct LabelStyle {
    float size = 44;
    engine::render::Color color = art::kWhite;
    engine::render::HAlign align = engine::render::HAlign::Center;
    engine::ui::VAlign valign = engine::ui::VAlign::Middle;
    bool bold = false;
    bool wrap = false;
};
engine::ui::Text& Label(GameObject& parent, std::string name, std::string text, float x, float y, float w, float h,
                        const LabelStyle& style);
// A label filling its parent.
engine::ui::Text& FillLabel(GameObject& parent, std::string name, std::string text, const LabelStyle& style);

// A button on `object` with the shell's press feedback (it shrinks while held).
engine::ui::Button& Pressable(GameObject& object);

// A painted button with a centred caption ("Label" child).
engine::ui::Button& TextButton(GameObject& parent, std::string name, std::string caption, art::ButtonStyle style,
                               float x, float y, float w, float h, std::function<void()> onClick);
// A round icon button (header, small actions).
engine::ui::Button& IconButton(GameObject& parent, std::string name, art::Icon icon, float x, float y, float size,
                               std::function<void()> onClick, bool disc = true);
// The caption of a TextButton.
engine::ui::Text* Caption(GameObject& button);

engine::render::Color CaptionColor(art::ButtonStyle style);

// The nearest font size at or below `size` from the shell's short ladder.
float LadderSize(float size);

}  // namespace shell::ui
