#pragma once
// The analytics services on the desktop, over our own server: events go to
// the analytics stream; push messages are the ones an operator queued for
// this player, fetched at the end of start-up and with every connectivity
// check that finds the back end, each delivered once (confirmed to the
// server, and remembered here in case the confirmation is lost).

#include <deque>
#include <memory>
#include <string>

#include "engine/core/Signal.hpp"
#include "platform/Analytics.hpp"

namespace shell {

class AnalyticsStream;

class DesktopAppAnalytics final : public platform::AppAnalytics {
public:
    static constexpr const char* kSeenKey = "PushMessagesSeen";
    static constexpr std::size_t kSeenKept = 200;

    // `stream` outlives this object.
    DesktopAppAnalytics(AnalyticsStream& stream, bool crashCollection);
    ~DesktopAppAnalytics() override;

    // Completes at once: the stream is all the desktop service needs.
    void CheckAndFixDependencies(std::function<void(platform::DependencyStatus)> done) override;
    std::string DefaultAppName() const override { return "[DEFAULT]"; }
    bool CrashCollectionEnabled() const override { return crashCollection_; }
    void LogEvent(const std::string& name, const std::vector<platform::AnalyticsParameter>& parameters) override;
    void SetMessagingListeners(TokenListener onToken, MessageListener onMessage) override;

    // Asks the server for this player's queued messages (only while a message listener is set).
    void FetchMessages();

private:
    void Deliver(const std::string& reply);
    void Confirm(std::vector<std::string> guids);

    AnalyticsStream& stream_;
    bool crashCollection_ = false;
    TokenListener onToken_;
    MessageListener onMessage_;
    std::deque<std::string> seen_;
    bool fetching_ = false;
    std::vector<engine::Connection> triggers_;
    std::shared_ptr<DesktopAppAnalytics*> self_;
};

// The game-analytics service: its start is one "session_start" event of the
// analytics stream.
class DesktopGameAnalytics final : public platform::GameAnalytics {
public:
    explicit DesktopGameAnalytics(AnalyticsStream& stream) : stream_(stream) {}
    bool RunsOnIphone() const override { return false; }
    void RequestTrackingAuthorization(std::function<void(platform::TrackingAuthorization)> done) override {
        done(platform::TrackingAuthorization::Authorized);
    }
    void Initialize() override;
    bool Initialized() const override { return initialised_; }

private:
    AnalyticsStream& stream_;
    bool initialised_ = false;
};

}  // namespace shell
