#pragma once
// Guards a button that needs the network: a click runs this component's own
// onClick actions while the app is online and shows the offline popup
// otherwise. Put it next to an engine::ui::Button; put the actions here, not
// on the button.

#include "engine/core/Component.hpp"
#include "engine/core/Signal.hpp"
#include "engine/ui/Listeners.hpp"

namespace Ostrel {

class OnlineButton final : public engine::Component {
public:
    engine::ui::Listeners<> onClick;

    // What a click on the button does.
    void Clicked();

protected:
    void Awake() override;

private:
    engine::Connection click_;
};

}  // namespace Ostrel
