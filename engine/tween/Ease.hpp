#pragma once
// Easing curves: progress 0..1 in, eased progress out (the back and elastic
// curves overshoot). The usual default of the tween facility is OutQuad.

namespace engine {

enum class Ease {
  Linear,
  InSine, OutSine, InOutSine,
  InQuad, OutQuad, InOutQuad,
  InCubic, OutCubic, InOutCubic,
  InQuart, OutQuart, InOutQuart,
  InQuint, OutQuint, InOutQuint,
  InExpo, OutExpo, InOutExpo,
  InCirc, OutCirc, InOutCirc,
  InBack, OutBack, InOutBack,
  InElastic, OutElastic, InOutElastic,
  InBounce, OutBounce, InOutBounce,
};

inline constexpr Ease kDefaultEase = Ease::OutQuad;

// f(0) = 0 and f(1) = 1 for every curve; t outside 0..1 is clamped.
float Evaluate(Ease ease, float t);

}  // namespace engine
