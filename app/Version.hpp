#pragma once

namespace app {
inline constexpr const char* kVersion = BRIGHTPIP_VERSION;
// The window title and the name the player sees.
inline constexpr const char* kProductName = "Vozeruzaz: Brightpip";
}
