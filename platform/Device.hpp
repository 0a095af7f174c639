#pragma once
// Facts about the device the app runs on.

#include <functional>
#include <string>

namespace engine::prefs {
class PrefsStore;
}

namespace platform {

struct DeviceFacts {
    std::string model;       // device model as the platform reports it
    std::string os;          // operating-system description
    std::string appVersion;  // the app's version string, e.g. 0.1.0
    bool isAndroid = false;
};

class Device {
public:
    virtual ~Device() = default;

    // Stable for one installation; never a hardware serial.
    virtual std::string UniqueId() = 0;
    virtual DeviceFacts Facts() const = 0;

    using AdvertisingIdCallback = std::function<void(const std::string& advertisingId)>;
    // Asks for the advertising identifier. False when the platform cannot
    // even start the request (nothing will call back); otherwise the
    // callback runs later, on the main thread, exactly once.
    virtual bool RequestAdvertisingId(AdvertisingIdCallback callback) = 0;
};

// A desktop machine: a random id made on first use and kept in the
// preference store; no advertising identifier.
class DesktopDevice final : public Device {
public:
    static constexpr const char* kUniqueIdKey = "DeviceUniqueIdentifier";

    DesktopDevice(engine::prefs::PrefsStore& prefs, std::string appVersion);

    std::string UniqueId() override;
    DeviceFacts Facts() const override { return facts_; }
    bool RequestAdvertisingId(AdvertisingIdCallback) override { return false; }

private:
    engine::prefs::PrefsStore& prefs_;
    DeviceFacts facts_;
    std::string id_;
};

// 128 random bits as a lower-case UUID (version 4 layout).
std::string NewRandomId();

}  // namespace platform
