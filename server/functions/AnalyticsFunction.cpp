// "Framework-Analytics": what the app's analytics bridge sends and fetches.
//   events            app-analytics events, batched like the event batches
//                     (a resend of a batchId is acknowledged, not stored again)
//   crashReport       a crash of the app, counted under its signature once per reportId
//   messages          the caller's queued push messages not yet confirmed
//   messagesReceived  confirms messages by their messageGUIDs
//   review            the player's rating of the game (the first one is kept)

#include "base/json/Records.hpp"
#include "base/sigv4/SigV4.hpp"
#include "server/Functions.hpp"
#include "server/StorageQuota.hpp"
#include "server/functions/Analytics.hpp"
#include "server/functions/Text.hpp"

#include <boost/describe/class.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>

namespace server::functions {
namespace {

// One struct carries the fields of the simple request types, and each handler checks the ones it
// uses. Crash reads its own struct from the same input instead.
struct AnalyticsInput {
    std::string requestType;
    std::string batchId;
    std::vector<boost::json::value> events;
    std::vector<std::string> guids;
    int stars = 0;
    std::string comment;
    std::string version;
};
// The JSON reader finds fields through this list, so a new field has to be added here as well as
// in the struct.
BOOST_DESCRIBE_STRUCT(AnalyticsInput, (), (requestType, batchId, events, guids, stars, comment, version))

constexpr std::size_t kMaxIdLength = 128;
// Counted in bytes. It bounds event names and signal names, which are refused when longer, and
// version texts, which are cut.
constexpr std::size_t kMaxNameLength = 64;
constexpr std::size_t kMaxCommentLength = 1000;
constexpr int kMessagesPerFetch = 50;

FunctionResult Invalid(std::string message) { return FunctionResult::Error("InvalidRequest", std::move(message)); }
FunctionResult StorageFailure() {
    return FunctionResult::Error("StorageError", "The analytics store could not be reached; send it again.");
}
// Quota refusals carry status 429 and their own type, so a caller can tell "too much" from the
// malformed input that Invalid reports.
FunctionResult OverQuota(std::string message) {
    return FunctionResult::Refused(429, "TooManyRequestsException", "Storage quota exceeded: " + std::move(message));
}

// The ranges are spelled out so that the result does not depend on the locale. Bytes outside ASCII
// fail, which makes the length in bytes also the length in characters.
bool ValidId(std::string_view id) {
    return !id.empty() && id.size() <= kMaxIdLength && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.' || c == ':';
    });
}

// Bytes the caller may still store, reserved for `bytes`; the refusal otherwise.
std::optional<FunctionResult> Reserve(const InvokeContext& context, std::int64_t bytes) {
    // Without a quota object nothing is limited, and Release does nothing either.
    if (!context.quota) return std::nullopt;
    if (auto refused = context.quota->Reserve(context.identityId, context.clientAddress, bytes, context.nowMs))
        return OverQuota(*refused);
    return std::nullopt;
}
// Gives back what Reserve took. Pass the same byte count, and call it only after a Reserve that
// was not refused.
void Release(const InvokeContext& context, std::int64_t bytes) {
    if (context.quota) context.quota->Release(context.identityId, context.clientAddress, bytes, context.nowMs);
}

// Checks the whole batch before reserving or storing anything, so one bad event refuses all of
// them and leaves no trace. Only then does it reserve the bytes, store the batch and hand the
// reservation back if nothing new was written.
FunctionResult Events(const InvokeContext& context, const AnalyticsInput& in, Storage& storage) {
    if (!ValidId(in.batchId)) return Invalid("batchId must be 1 to 128 letters, digits or - _ . :");
    const auto* limits = context.config ? &context.config->settings().storageQuota : nullptr;
    // A limit of zero or less switches the check off; the same holds for eventBytes below.
    if (limits && limits->eventsPerBatch > 0 && in.events.size() > static_cast<std::size_t>(limits->eventsPerBatch))
        return OverQuota("A batch may hold at most " + std::to_string(limits->eventsPerBatch) + " events.");
    EventBatch batch;
    batch.identityId = context.identityId;
    batch.uid = context.playerUid;
    batch.receivedMs = context.nowMs;
    // Built from the client's batchId alone, so a resend arrives at storage under the same key:
    // "b7" becomes "id:b7" each time.
    batch.batchKey = "id:" + in.batchId;
    std::int64_t bytes = 0;
    for (const boost::json::value& v : in.events) {
        const auto* event = v.if_object();
        const auto* name = event ? event->if_contains("name") : nullptr;
        if (!name || !name->is_string() || name->as_string().empty() || name->as_string().size() > kMaxNameLength)
            return Invalid("every event needs a name of 1 to 64 characters");
        if (const auto* p = event->if_contains("params"); p && !p->is_object())
            return Invalid("an event's params must be an object");
        // The whole event is kept as JSON, extra fields included. Its size is measured on this
        // serialized text, so whitespace in the request does not count against the limits.
        StoredEvent e{context.playerUid, std::string(name->as_string()), {}, boost::json::serialize(v)};
        if (limits && limits->eventBytes > 0 && static_cast<std::int64_t>(e.json.size()) > limits->eventBytes)
            return OverQuota("An event may take at most " + std::to_string(limits->eventBytes) + " bytes.");
        bytes += static_cast<std::int64_t>(e.json.size());
        batch.events.push_back(std::move(e));
    }
    if (auto refused = Reserve(context, bytes)) return *refused;
    auto stored = storage.StoreAnalyticsBatch(batch);
    // The result has two levels: an outer failure means storage did not answer, an inner false
    // means the batch was there already. Neither used new space, so both return the reservation.
    if (!stored || !*stored) Release(context, bytes);
    if (!stored) return StorageFailure();
    boost::json::object reply;
    // Counts the events in this request even when the batch is a duplicate, so a resend gets the
    // same number as the first send.
    reply["accepted"] = static_cast<std::int64_t>(batch.events.size());
    reply["duplicate"] = !*stored;
    return FunctionResult::Ok(boost::json::serialize(reply));
}

// Validates the report, derives signature and summary from its frames, then stores it along with
// the request text as received. The reply's count comes from storage.
FunctionResult Crash(const InvokeContext& context, const boost::json::value& input, std::string_view raw,
                     Storage& storage) {
    // The input goes back to text because it is parsed a second time here, into the crash report's
    // own struct.
    auto parsed = engine::json::Parse<analytics::CrashReportInput>(boost::json::serialize(input));
    if (!parsed) return Invalid("not a crash report: " + parsed.error());
    const analytics::CrashReportInput& r = *parsed;
    if (!ValidId(r.reportId)) return Invalid("reportId must be 1 to 128 letters, digits or - _ . :");
    if (r.signal <= 0 || r.signal > 64) return Invalid("signal must be a signal number");
    if (r.frames.empty() || r.frames.size() > analytics::kMaxFrames)
        return Invalid("a crash report carries 1 to " + std::to_string(analytics::kMaxFrames) + " frames");
    CrashReport report;
    report.reportId = r.reportId;
    report.uid = context.playerUid;
    report.signal = r.signal;
    // An overlong version is shortened rather than refused; the stored body still has it in full.
    // An overlong signalName is refused.
    report.version = r.crashedVersion.substr(0, kMaxNameLength);
    if (r.signalName.size() > kMaxNameLength) return Invalid("signalName is too long");
    report.signature = analytics::Signature(r);
    report.summary = analytics::Summary(r).substr(0, 300);
    report.body = std::string(raw);
    report.crashedMs = r.crashedMs;
    report.receivedMs = context.nowMs;
    // The quota is charged for the raw text, not for the derived columns: a 6,000 byte request
    // reserves 6,000 bytes.
    const auto bytes = static_cast<std::int64_t>(raw.size());
    if (auto refused = Reserve(context, bytes)) return *refused;
    auto count = storage.StoreCrashReport(report);
    if (!count) {
        Release(context, bytes);
        return StorageFailure();
    }
    boost::json::object reply;
    reply["signature"] = report.signature;
    reply["count"] = *count;
    return FunctionResult::Ok(boost::json::serialize(reply));
}

// Hands out up to 50 pending messages. Confirming is a separate request, so a client that loses
// this reply can fetch again.
FunctionResult Messages(const InvokeContext& context, Storage& storage) {
    auto pending = storage.PendingPushMessages(context.playerUid, kMessagesPerFetch);
    if (!pending) return StorageFailure();
    boost::json::array list;
    for (const QueuedPushMessage& m : *pending) {
        boost::system::error_code ec;
        // The error_code form reports bad text without throwing. A message whose stored data is
        // not a JSON object still goes out with its GUID, since the client needs that to confirm
        // it; otherwise it would stay in the queue.
        boost::json::value data = boost::json::parse(m.data, ec);
        if (ec || !data.is_object()) data = boost::json::object{{"messageGUID", m.guid}};
        list.push_back(boost::json::object{{"from", analytics::kMessageSender}, {"data", std::move(data)}});
    }
    return FunctionResult::Ok(boost::json::serialize(boost::json::object{{"messages", std::move(list)}}));
}

FunctionResult MessagesReceived(const InvokeContext& context, const AnalyticsInput& in, Storage& storage) {
    // The same number as one fetch returns, so a full fetch can be confirmed in a single request.
    if (in.guids.size() > static_cast<std::size_t>(kMessagesPerFetch))
        return Invalid("confirm at most " + std::to_string(kMessagesPerFetch) + " messages at once");
    // The player's uid goes along with the GUIDs, which ties the confirmation to the caller's own
    // queue.
    auto changed = storage.ConfirmPushMessages(context.playerUid, in.guids, context.nowMs);
    if (!changed) return StorageFailure();
    return FunctionResult::Ok(boost::json::serialize(boost::json::object{{"confirmed", *changed}}));
}

FunctionResult Review(const InvokeContext& context, const AnalyticsInput& in, Storage& storage) {
    if (in.stars < 1 || in.stars > 5) return Invalid("stars must be 1 to 5");
    // A view into in.comment, so the input has to outlive it; the review record below takes its
    // own copy.
    const std::string_view comment = text::TrimSpaces(in.comment);
    auto length = text::Utf8Length(comment);
    if (!length) return Invalid("the comment is not valid text");
    // Counts characters, not bytes: 1000 two-byte letters pass at 2000 bytes. An empty comment
    // passes too, as stars alone make a review.
    if (*length > kMaxCommentLength) return Invalid("the comment may be at most 1000 characters");
    ReviewRecord review{context.playerUid, in.stars, std::string(comment), in.version.substr(0, kMaxNameLength),
                        context.nowMs};
    auto stored = storage.StoreReview(review);
    if (!stored) return StorageFailure();
    return FunctionResult::Ok(boost::json::serialize(boost::json::object{{"stored", *stored}}));
}

// Parses the shared fields first, then picks the handler by requestType. Only Crash also receives
// the raw text, because it stores the text and charges the quota by its size.
FunctionResult Handle(const InvokeContext& context, const boost::json::value& input, std::string_view raw,
                      Storage& storage) {
    if (!input.is_object()) return Invalid("the input must be a JSON object");
    auto parsed = engine::json::Parse<AnalyticsInput>(boost::json::serialize(input));
    if (!parsed) return Invalid(parsed.error());
    const AnalyticsInput& in = *parsed;
    if (in.requestType == "events") return Events(context, in, storage);
    if (in.requestType == "crashReport") return Crash(context, input, raw, storage);
    if (in.requestType == "messages") return Messages(context, storage);
    if (in.requestType == "messagesReceived") return MessagesReceived(context, in, storage);
    if (in.requestType == "review") return Review(context, in, storage);
    return Invalid("unknown requestType \"" + in.requestType + "\"");
}

}  // namespace

FunctionEntry Analytics() {
    // Events kept while offline go out together.
    return PlayerFunction("Framework-Analytics", Handle, 2 * 1024 * 1024);
}

}  // namespace server::functions
