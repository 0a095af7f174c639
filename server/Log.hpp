#pragma once
// The server's log lines, through the shared log under the tag "server".
// Bodies of identity-pool replies and secrets are never passed here.

#include "base/log/Log.hpp"

#include <fmt/format.h>

#include <string>
#include <string_view>

namespace server::log {

// An identity id is a bearer credential (it buys fresh keys), so log lines
// name it by a tag: "id:" and the first 12 hex digits of its SHA-256.
std::string IdentityTag(std::string_view identityId);

template <typename... Args>
void Debug(fmt::format_string<Args...> format, Args&&... args) {
    if (engine::log::GetLevel() > engine::log::Level::Debug) return;
    engine::log::Write(engine::log::Level::Debug, "server", fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void Info(fmt::format_string<Args...> format, Args&&... args) {
    engine::log::Write(engine::log::Level::Info, "server", fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void Warning(fmt::format_string<Args...> format, Args&&... args) {
    engine::log::Write(engine::log::Level::Warning, "server", fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void Error(fmt::format_string<Args...> format, Args&&... args) {
    engine::log::Write(engine::log::Level::Error, "server", fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace server::log
