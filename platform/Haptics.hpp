#pragma once
// Haptic feedback. Callers check the player's "HapticEnabled" setting first.

namespace platform {

enum class HapticPreset { Selection, Success, Warning, Failure, LightImpact, MediumImpact, HeavyImpact, RigidImpact, SoftImpact };

const char* ToString(HapticPreset preset);

class Haptics {
public:
    virtual ~Haptics() = default;
    virtual void Play(HapticPreset preset) = 0;
    // A constant pulse: amplitude and frequency 0..1, duration in seconds.
    virtual void PlayConstant(float amplitude, float frequency, float duration_s) = 0;
};

// A desktop has no motor: each pulse is a short log line.
class DesktopHaptics final : public Haptics {
public:
    void Play(HapticPreset preset) override;
    void PlayConstant(float amplitude, float frequency, float duration_s) override;
};

}  // namespace platform
