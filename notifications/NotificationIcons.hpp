#pragma once
// The icon resources a notification names (smallIcon, largeIcon), written
// where the desktop notification service is told to find them.

#include <filesystem>
#include <optional>
#include <string>

namespace notifications {

// Writes each icon the packaged catalogue names to dataDir/notifications/icons/NAME.svg.
std::optional<std::string> InstallIcons(const std::filesystem::path& dataDir);

}  // namespace notifications
