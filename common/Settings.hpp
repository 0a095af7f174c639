#pragma once
// Loads the two remote documents onto the hub: the game configuration (a
// static object per app version in the configuration bucket) and the game
// settings (the reply of the "GameSettings" function or of the framework
// API's "/live/GameSettings"). Failures are logged and leave the text unset;
// the caller decides whether to try again. A load already in flight is not
// sent a second time: a repeated call waits for the same answer.

#include <functional>
#include <string>

#include "common/ServerFunctions.hpp"

namespace Ostrel {

class Settings {
public:
    static constexpr const char* _gameSettingsLambda = "GameSettings";

    using Loaded = std::function<void(const std::string& text)>;

    // Object key: prefix (dropped on Android) + "config" + version + ".json".
    static std::string ConfigObjectKey(const std::string& configPrefix, const std::string& version, bool android);
    // The configured address pattern filled with bucket, region and key parts.
    static std::string ConfigAddress(const std::string& bucket, const std::string& region,
                                     const std::string& configPrefix);
    static std::string GameSettingsEndpoint();

    static void LoadGameConfig(const std::string& bucket, const std::string& region, const std::string& configPrefix,
                               Loaded callback = {});
    // A full URL; "{0}" in it becomes the app version. Fetched by a POST of a BasePayload.
    static void LoadGameConfig(const std::string& endpoint, Loaded callback = {});
    static void LoadGameSettings(ServerRequestType requestType, Loaded callback = {});
    static void LoadGameConfigFromResources(const std::string& fileName, Loaded callback = {});
    static void LoadGameSettingsFromResources(const std::string& fileName, Loaded callback = {});

    static bool ConfigLoadInFlight();
    static bool SettingsLoadInFlight();
    static void Reset();
};

}  // namespace Ostrel
