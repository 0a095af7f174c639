#pragma once
// Placed on screen entries that must not show while the app version is in
// store review: its object goes away once the in-review flag reads true.

#include "engine/core/Component.hpp"

namespace Ostrel {

class HideInReview final : public engine::Component {
protected:
    void Awake() override;
};

}  // namespace Ostrel
