#pragma once
// Small helpers the competition screens share on top of the shell's builders.

#include <string>

#include "engine/core/GameObject.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/InputField.hpp"
#include "engine/ui/Text.hpp"
#include "shell/Art.hpp"
#include "shell/Ui.hpp"

namespace competition {

inline shell::ui::LabelStyle Style(float size, bool bold = false,
                                   engine::render::HAlign align = engine::render::HAlign::Center,
                                   engine::render::Color color = shell::art::kWhite) {
    shell::ui::LabelStyle s;
    s.size = size;
    s.bold = bold;
    s.align = align;
    s.color = color;
    return s;
}

// A label that shows what it is given, tags and all (players' and the server's texts).
inline engine::ui::Text& PlainLabel(engine::GameObject& parent, std::string name, float x, float y, float w, float h,
                                    const shell::ui::LabelStyle& style) {
    auto& t = shell::ui::Label(parent, std::move(name), "", x, y, w, h, style);
    t.SetRichText(false);
    return t;
}

// A text field on a cream pill: "Text" (shown as typed) and, while it is empty, the hint.
inline engine::ui::InputField& Field(engine::GameObject& parent, std::string name, const char* hint, float x, float y,
                                     float w, float h, float textSize = 46, engine::ui::Image** background = nullptr) {
    namespace art = shell::art;
    engine::GameObject& box = shell::ui::Box(parent, std::move(name), x, y, w, h);
    auto& pill = shell::ui::Paint(box, art::Key("pill", 1),
                                  [](cairo_t* cr, int pw, int ph) { art::Pill(cr, pw, ph, art::kCream); });
    if (background) *background = &pill;
    auto& field = box.AddComponent<engine::ui::InputField>();
    auto& text = shell::ui::Label(box, "Text", "", 40, 0, w - 80, h,
                                  Style(textSize, false, engine::render::HAlign::Left, art::kInk));
    text.SetRichText(false);
    field.SetTextComponent(&text);
    auto& placeholder = shell::ui::Label(box, "Placeholder", hint, 40, 0, w - 80, h,
                                         Style(textSize, false, engine::render::HAlign::Left, art::kMuted));
    field.SetPlaceholder(&placeholder);
    return field;
}

}  // namespace competition
