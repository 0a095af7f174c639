#pragma once

namespace app {
inline constexpr const char* kVersion = BRIGHTPIP_VERSION;
}
