/*
 * Connects the scene to two analytics services and carries push messages and paid ad impressions
 * between them and the game. FirebaseController's Start has the service check its dependencies and
 * registers the messaging listeners only when they are available; an incoming message then passes
 * through OnMessageReceived to a static hook. Ad impressions take a separate path, set up in
 * OnEnable, that does not wait for that check. The callbacks of FirebaseController hold it weakly,
 * so a late one finds null and returns.
 */
#include "shell/FirebaseController.hpp"

#include "common/storage/Debug.hpp"
#include "engine/core/Object.hpp"

namespace shell {

namespace {
constexpr const char* kTag = "FirebaseController";

// The local static is built on the first call, so the hook can be used while other statics are
// still being initialised, and every caller gets the same object.
Ostrel::Hook<const std::string&>& MessageHook() {
    static Ostrel::Hook<const std::string&> hook("OnMessageData");
    return hook;
}
}  // namespace

Ostrel::Hook<const std::string&>& FirebaseController::OnMessageData() { return MessageHook(); }

// The hook and IsReady are static and outlive any single component, so subscribers of one scene
// would carry over to the next without this.
void FirebaseController::ResetHooks() {
    MessageHook().Clear();
    IsReady = false;
}

void FirebaseController::Start() {
    IsReady = false;
    if (!analytics) return;
    engine::WeakRef<FirebaseController> self(this);
    analytics->CheckAndFixDependencies([self](platform::DependencyStatus status) {
        FirebaseController* c = self.get();
        if (!c) return;
        // On failure `app` keeps its old value and no messaging listeners are set; nothing here
        // tries again.
        if (status != platform::DependencyStatus::Available) {
            Ostrel::Debug::Log(std::string("Could not resolve all Firebase dependencies: ") +
                                   platform::DependencyStatusName(status),
                               Ostrel::LogLevel::Error, kTag);
            return;
        }
        c->app = c->analytics->DefaultAppName();
        Ostrel::Debug::Log(std::string("Crash reporting collection enabled: ") +
                               (c->analytics->CrashCollectionEnabled() ? "true" : "false"),
                           Ostrel::LogLevel::Message, kTag);
        c->analytics->SetMessagingListeners(
            [self](const std::string& token) {
                if (auto* me = self.get()) me->OnTokenReceived(token);
            },
            [self](const platform::PushMessage& message) {
                if (auto* me = self.get()) me->OnMessageReceived(message);
            });
    });
}

void FirebaseController::OnTokenReceived(const std::string& token) {
    Ostrel::Debug::Log("Received Registration Token: " + token, Ostrel::LogLevel::Message, kTag);
}

void FirebaseController::OnMessageReceived(const platform::PushMessage& message) {
    Ostrel::Debug::Log("Received a new message from: " + message.from, Ostrel::LogLevel::Message, kTag);
    // A message without the key is logged but not raised, so subscribers can count on getting a
    // value, though it may be an empty string.
    auto guid = message.data.find(MessageDataProp);
    if (guid != message.data.end()) OnMessageData().Raise(guid->second);
}

void FirebaseController::OnEnable() {
    // Starting from an empty list keeps one connection per ad format, four in all, however often
    // the component is enabled.
    revenue_.clear();
    engine::WeakRef<FirebaseController> self(this);
    for (AdFormat format : {AdFormat::Interstitial, AdFormat::Rewarded, AdFormat::Banner, AdFormat::MRec})
        revenue_.push_back(
            AdRevenuePaid(format).Subscribe([self](const std::string& adUnitId, const PaidImpression& impression) {
                if (auto* me = self.get()) me->LogAdImpression(adUnitId, impression);
            }));
}

void FirebaseController::OnDisable() { revenue_.clear(); }

// The service may be gone by now (it outlives the scene only while the app
// runs); its listeners hold this component weakly.
void FirebaseController::OnDestroy() { revenue_.clear(); }

void FirebaseController::LogAdImpression(const std::string&, const PaidImpression& impression) {
    if (!analytics) return;
    // The currency is a fixed text, not read from the impression, so the revenue has to be in
    // dollars by the time it gets here.
    analytics->LogEvent(kAdImpressionEvent, {{"ad_platform", std::string("AppLovin")},
                                             {"ad_source", impression.networkName},
                                             {"ad_unit_name", impression.adUnitIdentifier},
                                             {"ad_format", impression.adFormat},
                                             {"value", impression.revenue},
                                             {"currency", std::string("USD")}});
}

void GameAnalyticsInitializer::Start() {
    if (!sdk) return;
    if (!sdk->RunsOnIphone()) {
        sdk->Initialize();
        return;
    }
    // The callback copies the service pointer instead of capturing this component, which may be
    // destroyed before the player answers; the service itself must still exist then.
    platform::GameAnalytics* service = sdk;
    // Whatever the answer, the service starts once it is given.
    service->RequestTrackingAuthorization([service](platform::TrackingAuthorization) { service->Initialize(); });
}

}  // namespace shell
