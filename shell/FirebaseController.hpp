#pragma once
// The analytics bridges. FirebaseController starts the app-analytics
// service, hands on push messages by their "messageGUID", and logs an
// "ad_impression" event for every paid ad impression while it is enabled.
// GameAnalyticsInitializer starts the game-analytics service (on an iPhone
// once the tracking question is answered, whatever the answer).

#include <string>
#include <vector>

#include "common/Hook.hpp"
#include "engine/core/Component.hpp"
#include "engine/core/Signal.hpp"
#include "platform/Analytics.hpp"
#include "shell/AdRevenue.hpp"

namespace shell {

class FirebaseController : public engine::Component {
public:
    static constexpr const char* MessageDataProp = "messageGUID";
    static constexpr const char* kAdImpressionEvent = "ad_impression";
    // Nothing in the game sets it.
    static inline bool IsReady = false;
    // Raised with a push message's "messageGUID".
    static Ostrel::Hook<const std::string&>& OnMessageData();
    static void ResetHooks();

    platform::AppAnalytics* analytics = nullptr;
    // The service's app handle, once the dependencies are in place.
    std::string app;

    void OnTokenReceived(const std::string& token);
    void OnMessageReceived(const platform::PushMessage& message);
    void LogAdImpression(const std::string& adUnitId, const PaidImpression& impression);

protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    std::vector<engine::Connection> revenue_;
};

class GameAnalyticsInitializer : public engine::Component {
public:
    platform::GameAnalytics* sdk = nullptr;

protected:
    void Start() override;
};

}  // namespace shell
