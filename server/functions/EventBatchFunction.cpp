// "Framework-RecordEventBatch": analytics events, one at a time (an event
// record as the input) or as a batch ({"events": [...]}).
//
// A batch is stored once: a resend with the same `batchId` (or, without one,
// the same bytes) from the same identity is acknowledged and not stored again.
// Single events are kept each time unless they carry a requestId.

#include "base/sigv4/SigV4.hpp"
#include "server/Functions.hpp"
#include "server/StorageQuota.hpp"

#include <boost/json/serialize.hpp>

#include <algorithm>

namespace server::functions {
namespace {

constexpr std::size_t kMaxBatchIdLength = 128;

FunctionResult Invalid(std::string message) { return FunctionResult::Error("InvalidRequest", std::move(message)); }

FunctionResult OverQuota(std::string message) {
    return FunctionResult::Refused(429, "TooManyRequestsException", "Storage quota exceeded: " + std::move(message));
}

std::string TextField(const boost::json::object& o, std::string_view key) {
    if (auto* v = o.if_contains(key))
        if (auto* s = v->if_string()) return std::string(s->data(), s->size());
    return {};
}

bool ValidBatchId(std::string_view id) {
    return !id.empty() && id.size() <= kMaxBatchIdLength && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.' || c == ':';
    });
}

std::optional<std::string> AddEvent(const boost::json::value& value, std::vector<StoredEvent>& out) {
    auto* event = value.if_object();
    if (!event) return "every event must be a JSON object";
    if (auto* d = event->if_contains("eventDescription"); !d || !(d->is_string() || d->is_null()))
        return "every event needs eventDescription";
    out.push_back(StoredEvent{TextField(*event, "UID"), TextField(*event, "eventDescription"),
                              TextField(*event, "location"), boost::json::serialize(value)});
    return std::nullopt;
}

FunctionResult Handle(const InvokeContext& context, const boost::json::value& input, std::string_view raw,
                      Storage& storage) {
    auto* object = input.if_object();
    if (!object) return Invalid("the input must be an event record or {\"events\": [...]}");

    EventBatch batch;
    batch.identityId = context.identityId;
    batch.uid = context.playerUid;
    batch.receivedMs = context.nowMs;
    if (auto* events = object->if_contains("events")) {
        auto* list = events->if_array();
        if (!list) return Invalid("events must be an array");
        const std::int64_t most = context.config ? context.config->settings().storageQuota.eventsPerBatch : 0;
        if (most > 0 && list->size() > static_cast<std::size_t>(most))
            return OverQuota("A batch may hold at most " + std::to_string(most) +
                             " events; send the rest in another batch.");
        for (const auto& e : *list)
            if (auto error = AddEvent(e, batch.events)) return Invalid(*error);
        if (auto* id = object->if_contains("batchId"); id && !id->is_null()) {
            auto* text = id->if_string();
            if (!text || !ValidBatchId(*text))
                return Invalid("batchId must be 1 to 128 letters, digits or - _ . :");
            batch.batchKey = "id:" + std::string(text->data(), text->size());
        } else if (!context.requestId.empty()) {
            batch.batchKey = "request:" + context.requestId;
        } else {
            batch.batchKey = "sha256:" + sigv4::Sha256Hex(raw);
        }
    } else {
        if (auto error = AddEvent(input, batch.events)) return Invalid(*error);
        if (!context.requestId.empty()) batch.batchKey = "request:" + context.requestId;
    }

    std::int64_t bytes = 0;
    const std::int64_t eventBytes = context.config ? context.config->settings().storageQuota.eventBytes : 0;
    for (const StoredEvent& e : batch.events) {
        if (eventBytes > 0 && static_cast<std::int64_t>(e.json.size()) > eventBytes)
            return OverQuota("An event may take at most " + std::to_string(eventBytes) + " bytes.");
        bytes += static_cast<std::int64_t>(e.json.size());
    }
    if (context.quota)
        if (auto refused = context.quota->Reserve(context.identityId, context.clientAddress, bytes, context.nowMs))
            return OverQuota(*refused);
    auto stored = storage.StoreEventBatch(batch);
    // Bytes that were not stored (a failure, a resend) count against nobody.
    if (context.quota && (!stored || !*stored))
        context.quota->Release(context.identityId, context.clientAddress, bytes, context.nowMs);
    if (!stored) return FunctionResult::Error("StorageError", "The events could not be stored; send them again.");
    boost::json::object reply;
    reply["accepted"] = static_cast<std::int64_t>(batch.events.size());
    reply["duplicate"] = !*stored;
    return FunctionResult::Ok(boost::json::serialize(reply));
}

}  // namespace

FunctionEntry RecordEventBatch() {
    FunctionEntry entry;
    entry.name = "Framework-RecordEventBatch";
    // Events kept while offline go out together at the next start.
    entry.maxInputBytes = 4 * 1024 * 1024;
    // Events may carry another player's id on purpose (UIDOverride); they are
    // stored under the calling identity and never change player data.
    entry.bindsPlayer = false;
    entry.requiresPlayer = false;
    entry.handler = Handle;
    return entry;
}

}  // namespace server::functions
