/*
 * Queues analytics events in memory and in LocalPrefs and sends them in batches taken from the
 * front of the queue. Add appends, saves and calls Flush, which names a batch and stores its
 * marker before Send posts it. The reply either leaves batch and marker for a later Flush or
 * removes both and flushes again, so a backlog drains batch by batch. New events go to the back,
 * which lets the marker's count alone say which events a batch holds.
 */
#include "shell/AnalyticsStream.hpp"

#include <algorithm>
#include <optional>

#include "base/json/Records.hpp"
#include "common/BasePayload.hpp"
#include "common/OfflineController.hpp"
#include "common/OstrelCommon.hpp"
#include "common/storage/Debug.hpp"
#include "common/storage/LocalPrefs.hpp"
#include "platform/Device.hpp"

namespace shell {

namespace {

constexpr const char* kTag = "Analytics";

struct AnalyticsEventsRequest : Ostrel::BasePayload {
    std::string requestType = "events";
    std::string batchId;
    std::vector<AnalyticsEventRecord> events;
};
// A new field has to be listed here too, or Boost.Describe's reflection does not see it.
BOOST_DESCRIBE_STRUCT(AnalyticsEventsRequest, (Ostrel::BasePayload), (requestType, batchId, events))

}  // namespace

AnalyticsStream::AnalyticsStream(std::function<std::int64_t()> nowMs)
    : nowMs_(std::move(nowMs)), self_(std::make_shared<AnalyticsStream*>(this)) {
    using Ostrel::LocalPrefs;
    const std::string text = LocalPrefs::GetString(kStoredKey);
    if (!text.empty()) {
        auto parsed = engine::json::Parse<std::vector<AnalyticsEventRecord>>(text);
        if (parsed) {
            stored_ = std::move(*parsed);
        } else {
            Ostrel::Debug::Log("Stored analytics events unreadable, dropped: " + parsed.error(),
                               Ostrel::LogLevel::Warning, kTag);
            LocalPrefs::DeleteKey(kStoredKey);
        }
    }
    const std::string marker = LocalPrefs::GetString(kInFlightKey);
    if (!marker.empty()) {
        auto parsed = engine::json::Parse<AnalyticsInFlight>(marker);
        // The marker is of use only while its count fits the restored queue, since Send copies
        // that many events from the front. A marker of 200 beside 150 stored events is deleted.
        if (parsed && !parsed->batchId.empty() && parsed->count > 0 &&
            static_cast<std::size_t>(parsed->count) <= stored_.size())
            inFlight_ = *parsed;
        else
            LocalPrefs::DeleteKey(kInFlightKey);
    }
}

// Pending replies hold a weak handle, so they find it expired or find this null, and return.
AnalyticsStream::~AnalyticsStream() { *self_ = nullptr; }

void AnalyticsStream::Add(std::string name, boost::json::value params, std::string source) {
    if (!params.is_object()) params = boost::json::object{};
    stored_.push_back({std::move(name), std::move(params), nowMs_ ? nowMs_() : 0, std::move(source)});
    // The newest count most; the batch in flight is never cut.
    const std::size_t keep = std::max<std::size_t>(kMaxStored, inFlight_ ? inFlight_->count : 0);
    if (stored_.size() > keep) {
        const std::size_t drop = stored_.size() - keep;
        // With 5001 stored and 200 in flight, the one surplus event is erased at index 200, the
        // oldest outside the batch.
        const std::size_t from = inFlight_ ? static_cast<std::size_t>(inFlight_->count) : 0;
        stored_.erase(stored_.begin() + static_cast<std::ptrdiff_t>(from),
                      stored_.begin() + static_cast<std::ptrdiff_t>(std::min(stored_.size(), from + drop)));
    }
    Save();
    Flush();
}

void AnalyticsStream::Flush() {
    if (sending_ || !Ostrel::OfflineController::IsOnline()) return;
    if (!inFlight_) {
        if (stored_.empty()) return;
        inFlight_ = AnalyticsInFlight{platform::NewRandomId(),
                                      static_cast<int>(std::min(stored_.size(), kMaxPerBatch))};
        // Saved before sending, so that a run killed during the request finds the same id and
        // count again.
        SaveInFlight();
    }
    Send();
}

void AnalyticsStream::Send() {
    // Set before CallServer, so that a reply arriving within the call clears it last.
    sending_ = true;
    AnalyticsEventsRequest request;
    request.batchId = inFlight_->batchId;
    request.events.assign(stored_.begin(), stored_.begin() + inFlight_->count);
    std::weak_ptr<AnalyticsStream*> weak = self_;
    Ostrel::ErrorCallback done = [weak, batchId = request.batchId](const Ostrel::Text& error) {
        auto alive = weak.lock();
        if (!alive || !*alive) return;
        AnalyticsStream& s = **alive;
        s.sending_ = false;
        if (!s.inFlight_ || s.inFlight_->batchId != batchId) return;
        if (!Ostrel::IsNullOrEmpty(error)) {
            Ostrel::Debug::Log("Analytics events kept for the next send: " + *error, Ostrel::LogLevel::Message,
                               kTag);
            // No retry from here: the batch waits for the next Flush, which reuses inFlight_ and
            // so the same id.
            return;
        }
        const auto count = static_cast<std::size_t>(s.inFlight_->count);
        // The marker goes first: a kill between the two writes resends under a
        // new id (a duplicate) rather than losing later events.
        s.inFlight_.reset();
        s.SaveInFlight();
        s.stored_.erase(s.stored_.begin(), s.stored_.begin() + static_cast<std::ptrdiff_t>(std::min(count, s.stored_.size())));
        s.Save();
        s.Flush();
    };
    Ostrel::OstrelCommon::CallServer(Ostrel::ServerRequestType::AWS, kFunction, request, std::move(done));
}

void AnalyticsStream::Save() {
    if (stored_.empty())
        Ostrel::LocalPrefs::DeleteKey(kStoredKey);
    else
        Ostrel::LocalPrefs::SetString(kStoredKey, engine::json::Write(stored_));
}

void AnalyticsStream::SaveInFlight() {
    if (inFlight_)
        Ostrel::LocalPrefs::SetString(kInFlightKey, engine::json::Write(*inFlight_));
    else
        Ostrel::LocalPrefs::DeleteKey(kInFlightKey);
}

}  // namespace shell
