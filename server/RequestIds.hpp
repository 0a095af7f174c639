#pragma once
// Changes that count once. A request that changes a player's data may carry
// "requestId": 1 to 128 of A-Z a-z 0-9 - _ . : chosen by the client and kept
// for every resend of the same change (a retry after a lost reply, a durable
// resend after a restart). The body is signed, so a captured request replayed
// inside the signature window carries the same id. The first request with an
// id makes the change; a repeat from the same identity changes nothing.
//
// A function wraps the writes of one change in a RequestOnce:
//
//     RequestOnce once(RequestKeyOf(context, "submit"));
//     auto updated = storage.RecordGame(...);   // skipped for a repeat
//     if (once.Repeated()) return AnswerAsRead();
//
// The storage claims the id inside the transaction of the first write this
// thread makes while the RequestOnce lives, so a crash keeps both or neither;
// that write and every later one in the scope are skipped for a repeat.
// Without an id (old clients) nothing is deduplicated. Ids are kept for
// `requestIdRetentionHours` (server.json), far beyond the signature window.
//
// The invoke route opens one around every function call that carries an id
// (scope "FUNCTION/requestType") and keeps the reply of the call that made
// the change: a later repeat gets that reply without running the function. A
// repeat that arrives while the first is still running (or after a crash cut
// it off before its reply was kept) is refused with 409 unless the function
// answers repeats itself (FunctionEntry::answersRepeats). A function's own
// RequestOnce of the same key joins the route's.

#include <boost/json/value.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace server {

struct InvokeContext;

struct RequestKey {
    std::string identityId;
    std::string scope;      // what the id is unique within: function and operation
    std::string requestId;  // empty: the client sent none
    std::int64_t nowMs = 0;
};

// The "requestId" of a request record: empty when absent or null, nullopt when
// it is there but not a valid id.
std::optional<std::string> RequestIdOf(const boost::json::value& input);

// The key of `context`'s request for one operation of its function.
RequestKey RequestKeyOf(const InvokeContext& context, const std::string& operation);
// The operation a request record names ("requestType"), or "call".
std::string OperationOf(const boost::json::value& input);

class RequestOnce {
public:
    explicit RequestOnce(RequestKey key);
    ~RequestOnce();
    RequestOnce(const RequestOnce&) = delete;
    RequestOnce& operator=(const RequestOnce&) = delete;

    // The id had been used before: this request's writes were skipped.
    bool Repeated() const { return state() == State::Repeated; }

    // For Storage implementations: the scope open on this thread, if any.
    static RequestOnce* Current();
    enum class State { Unclaimed, Claimed, Repeated };
    const RequestKey& key() const { return key_; }
    State state() const { return same_ ? same_->state_ : state_; }
    void set_state(State state) { (same_ ? same_->state_ : state_) = state; }

private:
    RequestKey key_;
    State state_ = State::Unclaimed;
    RequestOnce* outer_ = nullptr;
    RequestOnce* same_ = nullptr;  // an enclosing scope of the same key, which this one follows
};

}  // namespace server
