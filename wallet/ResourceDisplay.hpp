#pragma once
// A plain balance counter: shows the local balance when enabled and counts
// from one value to another over a second. Before the first wallet reply the
// balance function is unset and it shows 0.

#include <string>

#include "engine/core/Component.hpp"
#include "engine/routine/Routine.hpp"

namespace engine::ui {
class Image;
class Text;
}  // namespace engine::ui

namespace Ostrel::Wallet {

class ResourceDisplay final : public engine::Component {
public:
    engine::ui::Image* _image = nullptr;
    engine::ui::Text* _text = nullptr;
    std::string _format = "{0:#,##0.##}";
    bool _roundToInt = false;

    engine::ui::Image* IconTrasnform() const { return _image; }
    void Set(double from, double increment, double to);

protected:
    void OnEnable() override;

private:
    double Shape(double value) const;
    void Show(double value);
    engine::Routine Count(double from, double to);
    engine::RoutineHandle count_;
};

}  // namespace Ostrel::Wallet
