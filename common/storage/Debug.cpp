/*
 * Filters log lines by mute prefix and level, then writes them to the engine log. Log with a level
 * is the filtering entry; it passes surviving lines to the plain Log, LogInfo, LogWarning or
 * LogError, which check nothing themselves. The flags and the prefix list are process-wide, so a
 * change affects every later filtered call.
 */
#include "common/storage/Debug.hpp"

#include "base/log/Log.hpp"

namespace Ostrel {

namespace {

#if defined(__ANDROID__)
bool g_on_device = true;
#else
bool g_on_device = false;
#endif

using engine::log::Level;

}  // namespace

bool Debug::OnDevice() { return g_on_device; }
void Debug::SetOnDevice(bool on_device) { g_on_device = on_device; }

bool Debug::IsMuted(std::string_view message) {
    // Matching is case-sensitive, and an empty prefix would mute every message.
    for (const auto& prefix : _mutedPrefixes)
        if (message.starts_with(prefix)) return true;
    return false;
}

void Debug::Log(std::string_view message, LogLevel level, std::string_view context) {
    // Tested before the level, so both conditions drop errors too and win over EnableAllLogs.
    if (DisableAllLogs || IsMuted(message)) return;
    const bool verbose = EnableAllLogs || !OnDevice();
    switch (level) {
        case LogLevel::Message:
            if (verbose) Log(message, context);
            return;
        case LogLevel::Info:
            if (verbose) LogInfo(message, context);
            return;
        case LogLevel::ErrorEditorOnly:
            if (OnDevice())
                LogWarning(message, context);
            else
                LogError(message, context);
            return;
        case LogLevel::Warning:
            LogWarning(message, context);
            return;
        case LogLevel::Error:
            LogError(message, context);
            return;
    }
    LogError(message, context);  // a level outside the enumeration is not dropped silently
}

void Debug::Log(std::string_view message, std::string_view context) { engine::log::Write(Level::Info, context, message); }

void Debug::LogInfo(std::string_view message, std::string_view context) {
    std::string text;
    // 20 is the length of the two tags, 12 + 8, so the appends need no regrowth.
    text.reserve(message.size() + 20);
    text.append("<color=cyan>").append(message).append("</color>");
    engine::log::Write(Level::Info, context, text);
}

void Debug::LogWarning(std::string_view message, std::string_view context) {
    engine::log::Write(Level::Warning, context, message);
}

void Debug::LogError(std::string_view message, std::string_view context) {
    engine::log::Write(Level::Error, context, message);
}

}  // namespace Ostrel
