#pragma once
// Framework-wide stored flags.

#include <string>

namespace Ostrel {

class OstrelCommonPrefs {
public:
    static constexpr const char* HasRatedKey = "UserHasRated";
    static constexpr const char* AppleIDKey = "AppleID";
    static constexpr const char* FirstLaunchKey = "FirstLaunch";

    static bool HasRated();  // false when absent
    static void SetHasRated(bool value);
    static std::string AppleID();  // empty when absent
    static void SetAppleID(const std::string& value);
    static bool FirstLaunch();  // true when absent
    static void SetFirstLaunch(bool value);
};

}  // namespace Ostrel
