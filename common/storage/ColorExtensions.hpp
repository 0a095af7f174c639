#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Ostrel {

// Channels 0..1.
struct Color {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;

    bool operator==(const Color&) const = default;
};

class ColorExtensions {
public:
    // "#RRGGBB", "0xRRGGBB" or with AA appended (alpha only when exactly eight
    // digits remain once every "#" and "0x" is removed). Empty or malformed
    // input (fewer than six digits, a non-hexadecimal character among those
    // read) is opaque white.
    static Color HexToColor(std::string_view hexColor);
    static Color HexToColor(const char* hexColor) {
        return hexColor ? HexToColor(std::string_view(hexColor)) : Color{};
    }
    static Color HexToColor(const std::string& hexColor) { return HexToColor(std::string_view(hexColor)); }
    static Color HexToColor(const std::optional<std::string>& hexColor) {
        return hexColor ? HexToColor(std::string_view(*hexColor)) : Color{};
    }
};

}  // namespace Ostrel
