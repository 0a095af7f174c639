#pragma once
// A fill-type bar: draws the left `fill` part (0..1) of its painted picture,
// which is painted once at the bar's full size, so a moving fill costs no
// repaint.

#include <string>

#include "engine/ui/Graphic.hpp"
#include "engine/ui/UiContext.hpp"

namespace shell {

class ProgressBar : public engine::ui::Graphic {
public:
    ProgressBar();
    float fillAmount() const { return fill_; }
    void SetFillAmount(float fill);
    void SetPainted(std::string key, engine::ui::UiContext::Painter painter);

    void Draw(const engine::ui::DrawArgs& args) const override;

private:
    float fill_ = 0;
    std::string key_;
    engine::ui::UiContext::Painter painter_;
};

}  // namespace shell
