#pragma once
// A painted picture kept at a fraction of its shown size and stretched when
// drawn: for soft, full-screen art (the gradient backgrounds), where a
// picture at full size would cost a screen's worth of memory for no visible
// gain.

#include <string>

#include "engine/ui/Graphic.hpp"
#include "engine/ui/UiContext.hpp"

namespace shell {

class SoftImage : public engine::ui::Graphic {
public:
    // `fraction` of the shown size in each direction (0.25..1).
    void SetPainted(std::string key, engine::ui::UiContext::Painter painter, float fraction);
    void Draw(const engine::ui::DrawArgs& args) const override;

private:
    std::string key_;
    engine::ui::UiContext::Painter painter_;
    float fraction_ = 0.5f;
};

}  // namespace shell
