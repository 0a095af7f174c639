/*
 * Each call that takes a completion callback stores it without running it, so the asynchronous
 * service stays pending until a test acts. Dependency checks are finished together through
 * CompleteChecks; review and tracking callbacks are invoked by the test straight from the public
 * vectors. The other public fields either hold what was recorded or set the answer a query gives.
 * Nothing is locked.
 */
#pragma once
// Recording doubles of the analytics services: each remembers what it was
// asked and completes when the test says.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Analytics.hpp"

namespace platform {

class RecordingAppAnalytics final : public AppAnalytics {
public:
    struct Logged {
        std::string name;
        std::vector<AnalyticsParameter> parameters;
    };
    std::vector<std::function<void(DependencyStatus)>> checks;
    std::vector<Logged> logged;
    TokenListener onToken;
    MessageListener onMessage;
    bool crashCollection = true;

    void CheckAndFixDependencies(std::function<void(DependencyStatus)> done) override {
        checks.push_back(std::move(done));
    }
    std::string DefaultAppName() const override { return "[DEFAULT]"; }
    bool CrashCollectionEnabled() const override { return crashCollection; }
    void LogEvent(const std::string& name, const std::vector<AnalyticsParameter>& parameters) override {
        logged.push_back({name, parameters});
    }
    // A later call replaces both listeners, so a test always fires the pair registered last.
    void SetMessagingListeners(TokenListener token, MessageListener message) override {
        onToken = std::move(token);
        onMessage = std::move(message);
    }
    void CompleteChecks(DependencyStatus status) {
        // The list is moved out before any callback runs. A callback may call
        // CheckAndFixDependencies again, and pushing into the vector being walked could invalidate
        // the loop; such a new check waits for the next CompleteChecks.
        auto waiting = std::move(checks);
        // A moved-from vector has unspecified contents, so it is emptied explicitly.
        checks.clear();
        for (auto& done : waiting) done(status);
    }
};

class RecordingReviewService final : public ReviewService {
public:
    std::vector<std::function<void(ReviewErrorCode, const ReviewInfo&)>> requests;
    std::vector<std::pair<ReviewInfo, std::function<void(ReviewErrorCode)>>> launches;

    void RequestReviewFlow(std::function<void(ReviewErrorCode, const ReviewInfo&)> done) override {
        requests.push_back(std::move(done));
    }
    void LaunchReviewFlow(const ReviewInfo& info, std::function<void(ReviewErrorCode)> done) override {
        launches.emplace_back(info, std::move(done));
    }
};

class RecordingGameAnalytics final : public GameAnalytics {
public:
    bool iphone = false;
    int initialised = 0;
    std::vector<std::function<void(TrackingAuthorization)>> authorisations;

    bool RunsOnIphone() const override { return iphone; }
    void RequestTrackingAuthorization(std::function<void(TrackingAuthorization)> done) override {
        authorisations.push_back(std::move(done));
    }
    // A count instead of a flag lets a test notice a second initialisation.
    void Initialize() override { ++initialised; }
    bool Initialized() const override { return initialised > 0; }
};

}  // namespace platform
