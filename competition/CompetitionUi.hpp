#pragma once
// Small helpers the competition screens share on top of the shell's builders.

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

}  // namespace competition
