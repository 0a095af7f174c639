/*
 * Reads and checks the request id, builds the key a change is claimed under, and tracks the scope
 * open on the current thread. RequestIdOf and OperationOf read the JSON record, RequestKeyOf
 * combines caller, function and operation, and RequestOnce publishes itself through tCurrent for
 * Current to return. Scopes nest like a stack, so they must end in reverse order on the thread
 * that opened them.
 */
#include "server/RequestIds.hpp"

#include "server/Functions.hpp"

#include <algorithm>

namespace server {
namespace {

constexpr std::size_t kMaxRequestIdLength = 128;

thread_local RequestOnce* tCurrent = nullptr;

bool ValidRequestId(std::string_view id) {
    return !id.empty() && id.size() <= kMaxRequestIdLength && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.' || c == ':';
    });
}

}  // namespace

std::optional<std::string> RequestIdOf(const boost::json::value& input) {
    auto* object = input.if_object();
    if (!object) return std::string();
    auto* value = object->if_contains("requestId");
    if (!value || value->is_null()) return std::string();
    auto* text = value->if_string();
    if (!text || !ValidRequestId(*text)) return std::nullopt;
    return std::string(text->data(), text->size());
}

RequestKey RequestKeyOf(const InvokeContext& context, const std::string& operation) {
    return RequestKey{context.identityId, context.functionName + "/" + operation, context.requestId, context.nowMs};
}

std::string OperationOf(const boost::json::value& input) {
    if (auto* object = input.if_object())
        if (auto* type = object->if_contains("requestType"))
            if (auto* text = type->if_string(); text && !text->empty()) return std::string(text->data(), text->size());
    return "call";
}

RequestOnce::RequestOnce(RequestKey key) : key_(std::move(key)) {
    // Without an id there is nothing to claim; the scope stays out of the way.
    if (key_.requestId.empty()) return;
    if (tCurrent && tCurrent->key_.identityId == key_.identityId && tCurrent->key_.scope == key_.scope &&
        tCurrent->key_.requestId == key_.requestId) {
        // A nested scope with the same key shares the enclosing state and does not become current,
        // so a claim made through either is seen by both.
        same_ = tCurrent->same_ ? tCurrent->same_ : tCurrent;
        return;
    }
    outer_ = tCurrent;
    tCurrent = this;
}

RequestOnce::~RequestOnce() {
    // A scope that joined another or had no id is not current, so its end changes nothing.
    if (tCurrent == this) tCurrent = outer_;
}

RequestOnce* RequestOnce::Current() { return tCurrent; }

}  // namespace server
