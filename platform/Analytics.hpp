#pragma once
// What the analytics bridges need of the outside analytics services, by
// operation: the app-analytics SDK (its dependency check, the app handle,
// crash-report collection, typed events, and its messaging part's token
// and message notifications), the store's review service, and the
// game-analytics SDK (with the iPhone's tracking authorisation).
//
// The desktop implementations are the shell's (they talk to our server);
// RecordingAnalytics.hpp has doubles for tests.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace platform {

enum class DependencyStatus {
    Available,
    UnavailableDisabled,
    UnavailableInvalid,
    UnavailableMissing,
    UnavailablePermission,
    UnavailableUpdating,
    UnavailableOther,
};
const char* DependencyStatusName(DependencyStatus status);

struct AnalyticsParameter {
    std::string name;
    std::variant<std::string, std::int64_t, double> value;
};

struct PushMessage {
    std::string from;
    std::map<std::string, std::string> data;
};

class AppAnalytics {
public:
    virtual ~AppAnalytics() = default;

    // Completes later, on the main thread, exactly once.
    virtual void CheckAndFixDependencies(std::function<void(DependencyStatus)> done) = 0;
    // The default app's name (the handle the services are used through).
    virtual std::string DefaultAppName() const = 0;
    virtual bool CrashCollectionEnabled() const = 0;
    virtual void LogEvent(const std::string& name, const std::vector<AnalyticsParameter>& parameters) = 0;

    // Messaging: a registration token, and every message received. An empty
    // listener stops that notification.
    using TokenListener = std::function<void(const std::string& token)>;
    using MessageListener = std::function<void(const PushMessage& message)>;
    virtual void SetMessagingListeners(TokenListener onToken, MessageListener onMessage) = 0;
};

// The store's in-app review service.
enum class ReviewErrorCode { NoError, PlayStoreNotFound, NoReviewInfo, InvalidRequest, ErrorUnknown };
const char* ReviewErrorCodeName(ReviewErrorCode code);

// What a review flow needs once requested; opaque to the game.
struct ReviewInfo {
    std::string token;
};

class ReviewService {
public:
    virtual ~ReviewService() = default;
    // Each completes later, on the main thread, exactly once.
    virtual void RequestReviewFlow(std::function<void(ReviewErrorCode, const ReviewInfo&)> done) = 0;
    virtual void LaunchReviewFlow(const ReviewInfo& info, std::function<void(ReviewErrorCode)> done) = 0;
};

enum class TrackingAuthorization { NotDetermined, Restricted, Denied, Authorized };

class GameAnalytics {
public:
    virtual ~GameAnalytics() = default;
    virtual bool RunsOnIphone() const = 0;
    // Completes later, on the main thread, exactly once.
    virtual void RequestTrackingAuthorization(std::function<void(TrackingAuthorization)> done) = 0;
    virtual void Initialize() = 0;
    virtual bool Initialized() const = 0;
};

}  // namespace platform
