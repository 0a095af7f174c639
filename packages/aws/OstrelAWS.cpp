/*
 * Keeps recorded events in a list mirrored in local preferences and sends them from its front.
 * Single sends and batches both write an in-flight marker and then meet in SendInFlight, whose
 * successful reply removes the confirmed events. New events join at the back, so the marked front
 * stays put while a send is running. The settings reply, newly recorded events and the fixed-step
 * timer trigger sends, and a failed send waits for the next trigger. Everything works on one
 * shared SenderState, which Init fills from storage before it subscribes to the recorder.
 */
#include "packages/aws/OstrelAWS.hpp"

#include <algorithm>
#include <memory>

#include "common/OfflineController.hpp"
#include "common/OstrelCommon.hpp"
#include "common/storage/Debug.hpp"
#include "common/storage/LocalPrefs.hpp"
#include "common/storage/OstrelCommonPrefs.hpp"
#include "base/json/Records.hpp"
#include "packages/aws/AWSReset.hpp"
#include "platform/Device.hpp"

namespace Ostrel::AWS {

namespace {

constexpr const char* kTag = "OstrelAWS";

struct SenderState {
    std::string recordEventLambda = "Framework-RecordEventBatch";
    std::string initChecksLambda = "Framework-InitChecks";
    Text qualifier;
    std::string defaultRegionKey;
    bool initialised = false;
    bool settingsArrived = false;
    std::optional<AWSEventSettings> eventSettings;
    std::vector<EventData> stored;  // "BatchedEvents"
    // Describes the first count entries of stored. While it is set, those entries must keep their
    // place, since a retry reads them again under the same id.
    std::optional<EventsInFlight> inFlight;
    bool sending = false;
    // The number of events LoadStored found. It is not lowered as they are confirmed, so it is
    // read together with hasSentCachedEvents.
    std::size_t cachedAtStart = 0;
    // Set when the first send of the old events is attempted, not when it is confirmed.
    bool hasSentCachedEvents = false;
    // Minus infinity makes the first timer check after the settings arrive succeed, whatever the
    // interval.
    double lastSendTime = -std::numeric_limits<double>::infinity();
    double now = 0;
    engine::Connection recorder;
    // Replies of sends made before a reset must not touch the new state.
    std::shared_ptr<int> generation = std::make_shared<int>(0);
};

// The state sits behind a pointer so that Reset can replace the whole object; references obtained
// through S() end with the old one.
std::unique_ptr<SenderState>& Holder() {
    static std::unique_ptr<SenderState> s = std::make_unique<SenderState>();
    return s;
}
SenderState& S() { return *Holder(); }

Hook<>& ClearLoginHook() {
    static Hook<> hook("ClearLogin");
    return hook;
}

// False until settings have arrived, so events recorded before that take the single-send path.
bool Batching() { return S().eventSettings && S().eventSettings->batchEvents; }

bool IsImmediate(const std::string& description) {
    if (!S().eventSettings) return false;
    const auto& list = S().eventSettings->immediateSendEvents;
    return std::find(list.begin(), list.end(), description) != list.end();
}

void SaveInFlight() {
    if (S().inFlight)
        LocalPrefs::SetString(OstrelAWS::kInFlightKey, engine::json::Write(*S().inFlight));
    else
        LocalPrefs::DeleteKey(OstrelAWS::kInFlightKey);
}

// Rebuilds the list and marker from the previous run. Unreadable events are dropped, and the
// marker is then checked against what was actually loaded.
void LoadStored() {
    SenderState& s = S();
    s.stored.clear();
    s.inFlight.reset();
    const std::string text = LocalPrefs::GetString(OstrelAWS::kBatchedEventsKey);
    if (!text.empty()) {
        auto parsed = engine::json::Parse<std::vector<EventData>>(text);
        if (parsed) {
            s.stored = std::move(*parsed);
        } else {
            Debug::Log("Stored events unreadable, dropped: " + parsed.error(), LogLevel::Warning, kTag);
            LocalPrefs::DeleteKey(OstrelAWS::kBatchedEventsKey);
        }
    }
    const std::string marker = LocalPrefs::GetString(OstrelAWS::kInFlightKey);
    if (!marker.empty()) {
        auto parsed = engine::json::Parse<EventsInFlight>(marker);
        // The marker must describe a front that exists: a count of 5 with 3 stored events is
        // discarded, because SendInFlight would otherwise copy past the end. The events themselves
        // stay and go out under a new id.
        if (parsed && parsed->count > 0 && static_cast<std::size_t>(parsed->count) <= s.stored.size() &&
            !parsed->batchId.empty())
            s.inFlight = *parsed;
        else
            LocalPrefs::DeleteKey(OstrelAWS::kInFlightKey);
    }
    s.cachedAtStart = s.stored.size();
}

// Needs inFlight to be set. With 7 events stored and a count of 3, the oldest three are erased and
// the four recorded later remain for the next send.
void Confirmed() {
    SenderState& s = S();
    const auto count = static_cast<std::size_t>(s.inFlight->count);
    // The marker goes first: a kill between the two writes then resends these
    // events under a new id (a duplicate) instead of dropping later ones.
    s.inFlight.reset();
    SaveInFlight();
    s.stored.erase(s.stored.begin(), s.stored.begin() + static_cast<std::ptrdiff_t>(std::min(count, s.stored.size())));
    OstrelAWS::SaveBatched();
}

void SendInFlight();

// Sends the stored front one event at a time while events are not batched.
void TrySendSingle() {
    SenderState& s = S();
    if (s.sending || s.stored.empty() || !OfflineController::IsOnline()) return;
    // The previous run's events wait for the settings, as one batch.
    if (s.cachedAtStart > 0 && !s.hasSentCachedEvents && !s.inFlight) return;
    // An existing marker is reused as it is, so a failed batch is repeated as that batch even on
    // this path.
    if (!s.inFlight) {
        s.inFlight = EventsInFlight{platform::NewRandomId(), 1, true};
        // Saved before the send, so a run that is killed while waiting finds the same id again.
        SaveInFlight();
    }
    SendInFlight();
}

// Sends what the marker describes; callers make sure that inFlight is set and no other send is
// running. The sending flag goes up before the call so that a second trigger cannot start a
// parallel send.
void SendInFlight() {
    SenderState& s = S();
    s.sending = true;
    const EventsInFlight marker = *s.inFlight;
    std::weak_ptr<int> generation = s.generation;
    auto done = [generation, batchId = marker.batchId](const Text& error) {
        // Reset destroys the old state and with it the last owner of generation, so a late reply
        // stops here.
        if (generation.expired()) return;
        SenderState& st = S();
        st.sending = false;
        // A reply may confirm just the send it belongs to, so the batch id is compared before
        // anything is erased.
        if (!st.inFlight || st.inFlight->batchId != batchId) return;
        if (!IsNullOrEmpty(error)) {
            Debug::Log("Events not confirmed, kept for the next send: " + *error, LogLevel::Message, kTag);
            return;
        }
        Confirmed();
        // Without batching, a confirmation starts the next single send, which drains the list one
        // event at a time. An error returns earlier, so a failing server is not called again in a
        // tight loop.
        if (!Batching()) TrySendSingle();
    };
    if (marker.single) {
        OstrelCommon::CallServer(ServerRequestType::AWS, s.recordEventLambda, s.stored.front(), ErrorCallback(done),
                                 s.qualifier);
        return;
    }
    EventDataBatch batch;
    batch.batchId = marker.batchId;
    batch.events.assign(s.stored.begin(), s.stored.begin() + marker.count);
    OstrelCommon::CallServer(ServerRequestType::AWS, s.recordEventLambda, batch, ErrorCallback(done), s.qualifier);
}

// Sends the unconfirmed front again, or the stored events (at most `limit`)
// as a new batch.
void SendStored(const char* line, std::size_t limit = std::numeric_limits<std::size_t>::max()) {
    SenderState& s = S();
    if (!OfflineController::IsOnline()) {
        Debug::Log("Offline: events kept for later", LogLevel::Message, kTag);
        return;
    }
    if (s.sending) {
        Debug::Log("Events are already being sent", LogLevel::Message, kTag);
        return;
    }
    if (!s.inFlight) {
        if (s.stored.empty()) {
            Debug::Log("No Events recorded", LogLevel::Message, kTag);
            return;
        }
        // A long offline spell goes out in batches the server takes (its eventsPerBatch quota).
        const std::size_t count = std::min({limit, s.stored.size(), OstrelAWS::kMaxEventsPerBatch});
        // The count is the smallest of the limit, the list size and 500: 1200 stored events
        // without a limit give a batch of 500 and leave 700 for later triggers.
        s.inFlight = EventsInFlight{platform::NewRandomId(), static_cast<int>(count), false};
        SaveInFlight();
    }
    Debug::Log(line, LogLevel::Message, kTag);
    SendInFlight();
}

}  // namespace

// A repeated call just updates the region key. On the first call LoadStored precedes the settings
// request, whose handler needs cachedAtStart, and precedes the recorder subscription, because it
// clears the list and would drop events already recorded.
void OstrelAWS::Init(const std::string& defaultRegionKey) {
    EnsureResetAtTeardown();
    SenderState& s = S();
    s.defaultRegionKey = defaultRegionKey;
    if (s.initialised) return;
    s.initialised = true;
    LoadStored();
    OstrelCommon::GetGameSettings(std::function<void(const std::string&)>(&OstrelAWS::OnSettingsRetrieved));
    OstrelCommon::GetGameConfig(std::function<void(const std::string&)>(&OstrelAWS::OnConfigRetrieved));
    OstrelCommon::OnGameLoadingComplete().Keep(&OstrelAWS::OnAppEntry);
    s.recorder = OstrelEvents::Subscribe(&OstrelAWS::RecordEvent);
}

// A null argument keeps the current name. The record function's name is read at send time, so a
// change also applies to events already stored.
void OstrelAWS::OverrideLambdas(const Text& recordEvent, const Text& initChecks) {
    if (recordEvent) S().recordEventLambda = *recordEvent;
    if (initChecks) S().initChecksLambda = *initChecks;
}

void OstrelAWS::OnConfigRetrieved(const std::string& text) {
    auto parsed = engine::json::Parse<ConfigWrapper_QualifierSettings>(text);
    if (!parsed) {
        Debug::Log("Game config has no readable awsQualifier: " + parsed.error(), LogLevel::Warning, kTag);
        return;
    }
    S().qualifier = parsed->awsQualifier;
}

void OstrelAWS::OnSettingsRetrieved(const std::string& text) {
    auto parsed = engine::json::Parse<ConfigWrapper_EventSettings>(text);
    if (!parsed)
        Debug::Log("Game settings have no readable awsEventSettings: " + parsed.error(), LogLevel::Warning, kTag);
    S().settingsArrived = true;
    // Unreadable settings leave none in force, which means single sends and no timer.
    S().eventSettings = parsed ? parsed->awsEventSettings : std::nullopt;
    // Runs even when batching is off, because TrySendSingle holds back while the previous run's
    // events are still waiting for this step.
    SendCachedEvents();
    // Events recorded before the settings arrived could not be matched against the immediate list,
    // so the stored ones are checked now.
    CheckForImmediateBatchSend();
}

void OstrelAWS::RecordEvent(const EventData& eventData) {
    if (Batching()) {
        RecordEventBatched(eventData);
        // This sends from the front of the list, not just the matching event. If a send is already
        // running, the event stays stored and waits for a later trigger.
        if (IsImmediate(eventData.eventDescription)) SendBatchedEvents();
        return;
    }
    // Sent alone, but stored first so that a failed or interrupted send loses nothing.
    S().stored.push_back(eventData);
    SaveBatched();
    TrySendSingle();
}

void OstrelAWS::RecordEventBatched(const EventData& eventData) {
    S().stored.push_back(eventData);
    SaveBatched();
}

void OstrelAWS::SaveBatched() {
    if (S().stored.empty())
        LocalPrefs::DeleteKey(kBatchedEventsKey);
    else
        LocalPrefs::SetString(kBatchedEventsKey, engine::json::Write(S().stored));
}

// Does its work once per state. The limit keeps events of this run out of the old batch: with 3
// loaded and 2 recorded since, the batch holds 3. If the attempt fails or the app is offline,
// later sends pick the same events up from the front.
void OstrelAWS::SendCachedEvents() {
    SenderState& s = S();
    if (s.hasSentCachedEvents) return;
    s.hasSentCachedEvents = true;
    // The previous run's events go first, as one batch of their own.
    if (s.cachedAtStart > 0 || s.inFlight) SendStored("Sending Cached Events", s.cachedAtStart);
}

// Gives the previous run's events precedence; in that case this call sends nothing else, and newer
// events wait for the next one.
void OstrelAWS::SendBatchedEvents() {
    if (!S().hasSentCachedEvents && S().cachedAtStart > 0) {
        Debug::Log("Cached events from last session have not been sent off, Sending that off first", LogLevel::Message,
                   kTag);
        SendCachedEvents();
        return;
    }
    SendStored("Sending Batched Events");
}

void OstrelAWS::CheckForImmediateBatchSend() {
    for (const EventData& e : S().stored) {
        if (IsImmediate(e.eventDescription)) {
            Debug::Log("Found matching case: " + e.eventDescription + ", sending events immediately",
                       LogLevel::Message, kTag);
            SendBatchedEvents();
            // Restarts the interval, so the timer does not fire again straight after this send.
            S().lastSendTime = S().now;
            return;
        }
    }
}

// Also serves as the retry for events kept after a failure, even when batching is off. With an
// interval of 30 and a last send at 100, the next attempt comes at the first step at or after 130.
// The time is advanced even if nothing could be sent, so an offline app tries once per interval.
void OstrelAWS::FixedStep(double realTimeSeconds) {
    SenderState& s = S();
    s.now = realTimeSeconds;
    if (!s.eventSettings) return;
    if (realTimeSeconds - s.lastSendTime >= static_cast<double>(s.eventSettings->sendInterval)) {
        SendBatchedEvents();
        s.lastSendTime = realTimeSeconds;
    }
}

void OstrelAWS::OnAppEntry(bool loadingComplete) {
    if (!loadingComplete) return;
    if (OstrelCommonPrefs::FirstLaunch()) OstrelCommonPrefs::SetFirstLaunch(false);
    OstrelEvents::RecordEvent(Text("Lobby"), "Lobby_Ready");
}

const std::optional<AWSEventSettings>& OstrelAWS::EventSettings() { return S().eventSettings; }
const std::string& OstrelAWS::RecordEventLambda() { return S().recordEventLambda; }
const std::string& OstrelAWS::InitChecksLambda() { return S().initChecksLambda; }
const std::string& OstrelAWS::DefaultRegionKey() { return S().defaultRegionKey; }
const Text& OstrelAWS::Qualifier() { return S().qualifier; }
const std::vector<EventData>& OstrelAWS::StoredEvents() { return S().stored; }
bool OstrelAWS::Sending() { return S().sending; }
double OstrelAWS::LastSendTime() { return S().lastSendTime; }
Hook<>& OstrelAWS::ClearLogin() { return ClearLoginHook(); }

// Clears memory but leaves the stored preferences alone, so the next Init loads unconfirmed events
// again. The hook is a separate static and has to be cleared on its own.
void OstrelAWS::Reset() {
    Holder() = std::make_unique<SenderState>();
    ClearLoginHook().Clear();
    UserInitChecksComplete = false;
}

}  // namespace Ostrel::AWS
