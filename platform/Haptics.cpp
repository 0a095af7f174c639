/*
 * Stands in for a vibration motor by writing each requested pulse to the "Haptics" log channel,
 * with presets turned into readable names first.
 */
#include "platform/Haptics.hpp"

#include <fmt/format.h>

#include "base/log/Log.hpp"

namespace platform {

namespace {
const engine::log::Channel kLog("Haptics");
}

// The switch has no default, so a compiler can warn about a preset without a name; a value outside
// the enumerators falls through to "unknown".
const char* ToString(HapticPreset preset) {
    switch (preset) {
        case HapticPreset::Selection: return "selection";
        case HapticPreset::Success: return "success";
        case HapticPreset::Warning: return "warning";
        case HapticPreset::Failure: return "failure";
        case HapticPreset::LightImpact: return "light impact";
        case HapticPreset::MediumImpact: return "medium impact";
        case HapticPreset::HeavyImpact: return "heavy impact";
        case HapticPreset::RigidImpact: return "rigid impact";
        case HapticPreset::SoftImpact: return "soft impact";
    }
    return "unknown";
}

void DesktopHaptics::Play(HapticPreset preset) { kLog.Info(std::string("pulse: ") + ToString(preset)); }

// Values are logged as given, without clamping: 0.5, 1 and 0.25 read "amplitude 0.50, frequency
// 1.00, 0.25 s".
void DesktopHaptics::PlayConstant(float amplitude, float frequency, float duration_s) {
    kLog.Info(fmt::format("constant pulse: amplitude {:.2f}, frequency {:.2f}, {:.2f} s", amplitude, frequency,
                          duration_s));
}

}  // namespace platform
