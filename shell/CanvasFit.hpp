#pragma once
// The canvas for the screen's shape: tablets, Android tablets, phones of
// the iPhone 8's shape and tall Android phones each get a reference
// resolution, chosen by the screen's width / height ratio. The phone layout
// (1080 x 1920 units, made for the iPhone 8's shape) is then scaled by how
// the chosen reference compares with the iPhone 8's, and never so large
// that part of it leaves the screen.

#include <optional>

#include "engine/core/Component.hpp"
#include "engine/core/Math.hpp"

namespace shell {

struct CanvasReferences {
    engine::Vec2 resolutionTablet{1350, 600};
    engine::Vec2 resolutionTabletAndroid{1100, 600};
    engine::Vec2 resolutionIphone8{975, 600};
    engine::Vec2 resolutionAndroidTall{850, 600};

    // Above 0.7 the tablet's, above 0.6 the Android tablet's, from 0.56 the
    // iPhone 8's, from 0.47 the tall phone's; below, none (left unchanged).
    std::optional<engine::Vec2> ReferenceFor(float ratio) const;
    // Pixels per layout unit for a screen of this size (pixels).
    float PhoneScaleFor(engine::Vec2 screen) const;
};

class SetCanvasForTablet : public engine::Component {
public:
    CanvasReferences references;

    float PhoneScaleFor(engine::Vec2 screen) const { return references.PhoneScaleFor(screen); }
    // The reference chosen for the screen (none: below 0.47).
    std::optional<engine::Vec2> chosen() const { return chosen_; }

protected:
    void Awake() override { Fit(); }
    // A desktop window may change shape: it is fitted again then.
    void Update() override;

private:
    void Fit();
    engine::Vec2 fittedFor_{-1, -1};
    std::optional<engine::Vec2> chosen_;
};

}  // namespace shell
