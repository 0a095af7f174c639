#pragma once
// The event sender: every event the recorder fires goes to the back end's
// "Framework-RecordEventBatch" function, one by one until the game settings
// say to batch, then in batches on a timer (and at once for the events the
// settings name).
//
// No event is lost to a failed send, an offline spell or a kill: every event
// is stored under "BatchedEvents" before anything is sent, and leaves storage
// only once the back end confirmed the send that carried it. A send that
// fails keeps its events at the front, in order, under the same batch id
// (stored under "BatchedEventsInFlight"), so the retry - in this run or the
// next - is the same batch and the back end can drop a duplicate. At most one
// send is in flight, and nothing is sent while the app is offline.

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <boost/describe/class.hpp>

#include "common/Hook.hpp"
#include "common/OstrelEvents.hpp"

namespace Ostrel::AWS {

struct AWSEventSettings {
    bool batchEvents = false;
    int sendInterval = 0;  // seconds
    std::vector<std::string> immediateSendEvents;
};
BOOST_DESCRIBE_STRUCT(AWSEventSettings, (), (batchEvents, sendInterval, immediateSendEvents))

struct ConfigWrapper_EventSettings {
    std::optional<AWSEventSettings> awsEventSettings;
};
BOOST_DESCRIBE_STRUCT(ConfigWrapper_EventSettings, (), (awsEventSettings))

struct ConfigWrapper_QualifierSettings {
    Text awsQualifier;
};
BOOST_DESCRIBE_STRUCT(ConfigWrapper_QualifierSettings, (), (awsQualifier))

// The body of a batched send; batchId names the batch for the back end's
// duplicate check.
struct EventDataBatch {
    std::vector<EventData> events;
    std::string batchId;
};
BOOST_DESCRIBE_STRUCT(EventDataBatch, (), (events, batchId))

// The stored front of "BatchedEvents" that a send carries until confirmed.
struct EventsInFlight {
    std::string batchId;
    int count = 0;
    bool single = false;  // sent as one EventData, not as a batch
};
BOOST_DESCRIBE_STRUCT(EventsInFlight, (), (batchId, count, single))

class OstrelAWS {
public:
    static constexpr const char* kBatchedEventsKey = "BatchedEvents";
    static constexpr std::size_t kMaxEventsPerBatch = 500;
    static constexpr const char* kInFlightKey = "BatchedEventsInFlight";

    static void Init(const std::string& defaultRegionKey);
    static void OverrideLambdas(const Text& recordEvent, const Text& initChecks);

    static void RecordEvent(const EventData& eventData);
    static void RecordEventBatched(const EventData& eventData);
    static void SendBatchedEvents();
    static void SendCachedEvents();
    static void SaveBatched();
    static void CheckForImmediateBatchSend();
    static void OnSettingsRetrieved(const std::string& text);
    static void OnConfigRetrieved(const std::string& text);
    static void OnAppEntry(bool loadingComplete);
    // The batch timer, driven from the fixed step with the real time in seconds.
    static void FixedStep(double realTimeSeconds);

    static const std::optional<AWSEventSettings>& EventSettings();
    static const std::string& RecordEventLambda();
    static const std::string& InitChecksLambda();
    static const std::string& DefaultRegionKey();
    static const Text& Qualifier();
    // Events stored and not yet confirmed, oldest first.
    static const std::vector<EventData>& StoredEvents();
    static bool Sending();
    static double LastSendTime();
    static inline bool UserInitChecksComplete = false;
    // Sign-out hook (nothing raises it).
    static Hook<>& ClearLogin();

    static void Reset();
};

}  // namespace Ostrel::AWS
