#pragma once
// The event recorder: stamps each event with the account, the device and the
// current screen location, and hands it to the in-app listeners (the event
// sender of the serverless client is one of them).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <boost/describe/class.hpp>

#include "common/ServerFunctions.hpp"
#include "engine/core/Signal.hpp"

namespace Ostrel {

struct AccountInfo {
    std::string UID;
    std::string DBID;
    std::string Country;
};

struct DeviceInfo {
    std::string Idfa;
    std::string Model;
    std::string OS;
    // Model and OS from the platform.
    static DeviceInfo Make(const std::string& idfa);
};

// Per-call details (the trailing fields are declared and never filled).
struct EventInfo {
    Text location;
    std::string eventDescription;
    Text eventDescription2;
    Text eventDescription3;
    std::optional<float> numberInfo;
    std::optional<float> numberInfo2;
    std::string UID, gameName, sessionID, IDFA, deviceModel, os, version, DBID, country;
};

// What is sent to the back end.
struct EventData {
    std::string UID;
    std::string DBID;
    std::string gameName;
    std::string sessionID;
    std::string version;
    std::string IDFA;
    std::string deviceModel;
    std::string os;
    std::string country;
    Text location;
    float numberInfo = 0;
    float numberInfo2 = 0;
    std::string eventDescription;
    Text eventDescription2;
    Text eventDescription3;
};
BOOST_DESCRIBE_STRUCT(EventData, (),
                      (UID, DBID, gameName, sessionID, version, IDFA, deviceModel, os, country, location, numberInfo,
                       numberInfo2, eventDescription, eventDescription2, eventDescription3))

class OstrelEvents {
public:
    using EventListener = std::function<void(const EventData&)>;
    using TransitionListener = std::function<void(const Text& to, const Text& from)>;

    // Replaces each of the three that is given.
    static void Set(std::optional<DeviceInfo> deviceInfo, std::optional<AccountInfo> accountInfo,
                    std::optional<int> sessionCount);
    static void SetDeviceInfo(const std::string& idfa);
    // Absent: uid the device id, country the stored "Country", dbid the stored "DBID".
    static void SetAccountInfo(std::optional<std::string> uid = {}, std::optional<std::string> country = {},
                               std::optional<std::string> dbid = {});
    static void InitUserInfo();

    // Listeners stay until the returned connection goes away.
    [[nodiscard]] static engine::Connection Subscribe(EventListener listener);
    [[nodiscard]] static engine::Connection SubscribeToTransition(TransitionListener listener);

    static void RecordEvent(const Text& location, const std::string& description,
                            std::optional<float> numberInfo = {}, const Text& description2 = {},
                            std::optional<float> numberInfo2 = {}, const Text& description3 = {},
                            const Text& UIDOverride = {});
    static void RecordEventFromCurrentLocation(const std::string& description, std::optional<float> numberInfo = {},
                                               const Text& description2 = {}, std::optional<float> numberInfo2 = {},
                                               const Text& description3 = {}, const Text& UIDOverride = {});
    static void RecordEvent(const EventData& data);
    static void RecordTransition(const Text& newLocation);
    static void RecordBackTransition();

    static const std::optional<AccountInfo>& GetAccountInfo();
    static const std::optional<DeviceInfo>& GetDeviceInfo();
    static int SessionCount();
    static const Text& LastRecordedLocation();
    static const Text& PreviousLocation();
    static const std::vector<Text>& AllRecordedLocastions();

    static void Reset();
};

}  // namespace Ostrel
