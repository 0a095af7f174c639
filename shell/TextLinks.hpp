#pragma once
// The legal links of a label ("<link="Terms">...</link>", "<link="Privacy">"):
// a click on one opens its address. The addresses come from the game
// settings' wallet links when they arrive; until then the defaults stay.

#include <functional>
#include <string>

#include "engine/core/Component.hpp"
#include "engine/core/Signal.hpp"
#include "engine/input/PointerEvents.hpp"

namespace engine::ui {
class Text;
}

namespace shell {

class TextLinks : public engine::Component, public engine::IPointerClickHandler {
public:
    static constexpr const char* kDefaultUrl = "https://ostrelgames.com";
    std::string terms = kDefaultUrl;
    std::string privacy = kDefaultUrl;
    engine::ui::Text* text = nullptr;
    std::function<void(const std::string& url)> openUrl;

    // The address a link id stands for (empty for an unknown id).
    std::string UrlFor(const std::string& id) const;
    void OnPointerClick(engine::PointerEventData& e) override;

protected:
    void Start() override;
};

}  // namespace shell
