#pragma once
// The canvas every shell scene draws on: a root that scales the phone's
// 1080 x 1920 layout to the window, keeping its proportions and centring it
// ("Phone"), with bars over whatever the window shows beside it.

#include "engine/core/Component.hpp"

#include "engine/Fwd.hpp"

namespace shell {

// Keeps the phone layout whole inside any window: matches the scaler to
// the width on tall windows and to the height on wide ones, and sizes the
// bars beside the phone.
class PhoneFrame : public engine::Component {
protected:
    void Awake() override { Apply(); }
    void Update() override { Apply(); }

private:
    void Apply();
};

// Builds "<name>" (the scaled root) with "<name>/Phone" (the 1080 x 1920
// layout) and returns the phone.
engine::GameObject& BuildCanvas(engine::Scene& scene, const char* name);

}  // namespace shell
