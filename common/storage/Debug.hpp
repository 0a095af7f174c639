#pragma once
// The framework's logger. Log(message, level, context) applies the muting and
// level rules; the other entries write straight to the platform log. The
// context is the name of the scene object a line concerns and becomes the
// line's tag.

#include "common/storage/LogLevel.hpp"

#include <concepts>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Ostrel {

class Debug {
public:
    static inline bool DisableAllLogs = false;
    static inline bool EnableAllLogs = false;
    static inline std::vector<std::string> _mutedPrefixes;

    // True on Android and iOS players; a desktop build is a development host.
    static bool OnDevice();
    static void SetOnDevice(bool on_device);

    static void Log(std::string_view message, LogLevel level, std::string_view context = {});
    static void Log(std::string_view message, std::string_view context = {});
    static void LogInfo(std::string_view message, std::string_view context = {});
    static void LogWarning(std::string_view message, std::string_view context = {});
    static void LogError(std::string_view message, std::string_view context = {});
    static bool IsMuted(std::string_view message);

    // Any printable object.
    template <class T>
        requires(!std::is_convertible_v<const T&, std::string_view>)
    static void Log(const T& message, LogLevel level, std::string_view context = {}) {
        Log(std::string_view(Text(message)), level, context);
    }
    template <class T>
        requires(!std::is_convertible_v<const T&, std::string_view>)
    static void Log(const T& message, std::string_view context = {}) {
        Log(std::string_view(Text(message)), context);
    }

private:
    template <class T>
    static std::string Text(const T& message) {
        if constexpr (std::is_same_v<T, bool>) {
            return message ? "True" : "False";
        } else {
            std::ostringstream out;
            out << message;
            return out.str();
        }
    }
};

}  // namespace Ostrel
