/*
 * Turns a location and a description into a full EventData record and hands it to the subscribers,
 * adding the device, account and session details last stored through Set. A transition goes to the
 * transition subscribers first and is then recorded as an ordinary event; all events leave through
 * Fire, which logs and emits them. Those details, the location history and both signals share one
 * RecorderState. Set should precede the first event, because missing details cause only a warning
 * and leave their fields at the defaults.
 */
#include "common/OstrelEvents.hpp"

#include <algorithm>
#include <exception>
#include <memory>

#include "common/Framework.hpp"
#include "common/OstrelCommon.hpp"
#include "common/storage/Debug.hpp"
#include "common/storage/LocalPrefs.hpp"

namespace Ostrel {

namespace {

constexpr const char* kTag = "OstrelEvents";

struct RecorderState {
    std::optional<DeviceInfo> deviceInfo;
    std::optional<AccountInfo> accountInfo;
    int sessionCount = 0;
    Text lastLocation;
    Text previousLocation;
    // Holds each location once, in order of first appearance, unlike the last/previous pair, which
    // follows the moves.
    std::vector<Text> allLocations;
    engine::Signal<void(const EventData&)> events;
    engine::Signal<void(const Text&, const Text&)> transitions;
};

// Held by pointer so that Reset can swap in a fresh state in one step. The old one is destroyed
// with its signals, so references from S() or the getters must not be kept across a Reset.
std::unique_ptr<RecorderState>& Holder() {
    static std::unique_ptr<RecorderState> s = std::make_unique<RecorderState>();
    return s;
}
RecorderState& S() { return *Holder(); }

void Fire(const EventData& data) {
    Debug::Log(data.eventDescription, LogLevel::Message, kTag);
    S().events.Emit(data);
}

}  // namespace

DeviceInfo DeviceInfo::Make(const std::string& idfa) {
    DeviceInfo d;
    d.Idfa = idfa;
    if (Framework::Installed()) {
        const auto facts = Framework::Platform().device->Facts();
        d.Model = facts.model;
        d.OS = facts.os;
    }
    return d;
}

// Merges by argument: an absent one leaves the stored value alone. OstrelDeviceChecker, for
// example, passes device info only, and the account and session count survive.
void OstrelEvents::Set(std::optional<DeviceInfo> deviceInfo, std::optional<AccountInfo> accountInfo,
                       std::optional<int> sessionCount) {
    if (deviceInfo) S().deviceInfo = std::move(deviceInfo);
    if (accountInfo) S().accountInfo = std::move(accountInfo);
    if (sessionCount) S().sessionCount = *sessionCount;
}

void OstrelEvents::SetDeviceInfo(const std::string& idfa) { Set(DeviceInfo::Make(idfa), std::nullopt, std::nullopt); }

// Only an absent argument falls back to the device or the saved preferences; an empty string is
// taken as given. The account record is replaced as a whole, so passing just a uid reads country
// and DBID from the preferences again instead of keeping the recorded ones.
void OstrelEvents::SetAccountInfo(std::optional<std::string> uid, std::optional<std::string> country,
                                  std::optional<std::string> dbid) {
    AccountInfo info;
    info.UID = uid ? *uid : (Framework::Installed() ? Framework::Platform().device->UniqueId() : std::string());
    info.Country = country ? *country : LocalPrefs::GetString("Country");
    info.DBID = dbid ? *dbid : LocalPrefs::GetString("DBID");
    Set(std::nullopt, std::move(info), std::nullopt);
}

// Stores an empty advertising identifier, overwriting one already collected, so it belongs before
// the device checker's answer.
void OstrelEvents::InitUserInfo() {
    SetDeviceInfo("");
    SetAccountInfo();
}

engine::Connection OstrelEvents::Subscribe(EventListener listener) {
    // The wrapper stops a listener's exception from leaving Emit and reaching the code that
    // recorded the event.
    return S().events.Connect([listener = std::move(listener)](const EventData& data) {
        try {
            listener(data);
        } catch (const std::exception& e) {
            Debug::Log(std::string("Error on event fired: ") + e.what(), LogLevel::Error, kTag);
        } catch (...) {
            Debug::Log("Error on event fired: unknown error", LogLevel::Error, kTag);
        }
    });
}

engine::Connection OstrelEvents::SubscribeToTransition(TransitionListener listener) {
    return S().transitions.Connect([listener = std::move(listener)](const Text& to, const Text& from) {
        try {
            listener(to, from);
        } catch (const std::exception& e) {
            Debug::Log(std::string("Error on transition event fired: ") + e.what(), LogLevel::Error, kTag);
        } catch (...) {
            Debug::Log("Error on transition event fired: unknown error", LogLevel::Error, kTag);
        }
    });
}

void OstrelEvents::RecordEvent(const Text& location, const std::string& description, std::optional<float> numberInfo,
                               const Text& description2, std::optional<float> numberInfo2, const Text& description3,
                               const Text& UIDOverride) {
    RecorderState& s = S();
    // Only a real change moves the pair. After A, B, B the previous location is still A; without
    // the comparison the second B would make it B, and a back transition would lead nowhere.
    if (location && location != s.lastLocation) {
        s.previousLocation = s.lastLocation;
        s.lastLocation = location;
    }
    if (std::find(s.allLocations.begin(), s.allLocations.end(), location) == s.allLocations.end())
        s.allLocations.push_back(location);

    EventInfo info;
    info.location = location;
    info.eventDescription = description;
    info.eventDescription2 = description2;
    info.eventDescription3 = description3;
    info.numberInfo = numberInfo;
    info.numberInfo2 = numberInfo2;

    if (!s.deviceInfo)
        Debug::Log("Sending event without Device Info, make sure to Call OstrelEvents.Set()", LogLevel::Warning, kTag);
    if (!s.accountInfo)
        Debug::Log("Sending event without Account Info, make sure to Call OstrelEvents.Set()", LogLevel::Warning, kTag);

    EventData data;
    // The override replaces the UID alone; DBID and country still come from the stored account.
    if (UIDOverride)
        data.UID = *UIDOverride;
    else if (s.accountInfo)
        data.UID = s.accountInfo->UID;
    if (s.accountInfo) {
        data.DBID = s.accountInfo->DBID;
        data.country = s.accountInfo->Country;
    }
    data.gameName = OstrelCommon::GameName();
    data.sessionID = std::to_string(s.sessionCount);
    data.version = Framework::Installed() ? Framework::Platform().device->Facts().appVersion : std::string();
    if (s.deviceInfo) {
        data.IDFA = s.deviceInfo->Idfa;
        data.deviceModel = s.deviceInfo->Model;
        data.os = s.deviceInfo->OS;
    }
    data.location = info.location;
    // An absent number is sent as 0, so subscribers can't tell it from a recorded zero.
    data.numberInfo = info.numberInfo.value_or(0.0f);
    data.numberInfo2 = info.numberInfo2.value_or(0.0f);
    data.eventDescription = info.eventDescription;
    data.eventDescription2 = info.eventDescription2;
    data.eventDescription3 = info.eventDescription3;
    Fire(data);
}

void OstrelEvents::RecordEventFromCurrentLocation(const std::string& description, std::optional<float> numberInfo,
                                                  const Text& description2, std::optional<float> numberInfo2,
                                                  const Text& description3, const Text& UIDOverride) {
    const Text location = S().lastLocation;
    RecordEvent(location, description, numberInfo, description2, numberInfo2, description3, UIDOverride);
}

// Sends a finished record as it is: no details are filled in and the location history doesn't
// move.
void OstrelEvents::RecordEvent(const EventData& data) { Fire(data); }

void OstrelEvents::RecordTransition(const Text& newLocation) {
    // Has to be a copy: RecordEvent overwrites lastLocation before it reads description2, so a
    // reference would report the new location as the origin.
    const Text from = S().lastLocation;
    // Emitted before the event is recorded, so a listener that asks for LastRecordedLocation still
    // gets the old location.
    S().transitions.Emit(newLocation, from);
    RecordEvent(newLocation, "Transition", std::nullopt, from);
}

// Swaps the last two locations; it is no history stack. After lobby, then shop, it goes to lobby
// and makes shop the previous one, so a second call returns to shop.
void OstrelEvents::RecordBackTransition() {
    // Copied because RecordEvent writes previousLocation before it stores the new location; a
    // reference would then yield the location being left.
    const Text to = S().previousLocation;
    const Text from = S().lastLocation;
    S().transitions.Emit(to, from);
    RecordEvent(to, "Transition", std::nullopt, from);
}

const std::optional<AccountInfo>& OstrelEvents::GetAccountInfo() { return S().accountInfo; }
const std::optional<DeviceInfo>& OstrelEvents::GetDeviceInfo() { return S().deviceInfo; }
int OstrelEvents::SessionCount() { return S().sessionCount; }
const Text& OstrelEvents::LastRecordedLocation() { return S().lastLocation; }
const Text& OstrelEvents::PreviousLocation() { return S().previousLocation; }
const std::vector<Text>& OstrelEvents::AllRecordedLocastions() { return S().allLocations; }

void OstrelEvents::Reset() { Holder() = std::make_unique<RecorderState>(); }

}  // namespace Ostrel
