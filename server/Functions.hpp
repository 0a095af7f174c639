#pragma once
// Serverless functions: each is a pure handler from (context, JSON input)
// to a JSON output or a function error, over the Storage interface only, so
// the same code could run on a managed serverless platform.

#include "server/Config.hpp"
#include "server/Storage.hpp"

#include <boost/json/value.hpp>

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace server {

class StorageQuota;

struct InvokeContext {
    std::string functionName;
    std::string qualifier;
    std::string identityId;
    std::string playerUid;  // the caller's player when the function binds one, else empty
    std::string requestId;  // the request record's "requestId", else empty (server/RequestIds.hpp)
    std::int64_t nowMs = 0;
    std::string baseUrl;  // how this client reaches the server (for links in documents)
    const ServerConfig* config = nullptr;
    std::string clientAddress;
    StorageQuota* quota = nullptr;  // what the caller may still store; null: no limits
};

struct FunctionResult {
    bool failed = false;
    std::string body;  // JSON output on success
    std::string errorType;
    std::string errorMessage;
    // Non-zero: the call is refused with this HTTP status (a quota), not answered as a function error.
    int refusedStatus = 0;

    static FunctionResult Ok(std::string json) { return FunctionResult{false, std::move(json), {}, {}}; }
    static FunctionResult Error(std::string type, std::string message) {
        return FunctionResult{true, {}, std::move(type), std::move(message)};
    }
    static FunctionResult Refused(int status, std::string type, std::string message) {
        return FunctionResult{true, {}, std::move(type), std::move(message), status};
    }
};

using FunctionHandler = std::function<FunctionResult(const InvokeContext& context, const boost::json::value& input,
                                                     std::string_view rawInput, Storage& storage)>;

struct FunctionEntry {
    std::string name;
    std::size_t maxInputBytes = 256 * 1024;
    // The input is a request record carrying the player id (UID, FBid) that
    // must belong to the caller.
    bool bindsPlayer = true;
    bool requiresPlayer = true;  // a missing UID is refused rather than ignored
    // Answers a repeated request id itself when its writes were skipped (server/RequestIds.hpp).
    bool answersRepeats = false;
    FunctionHandler handler;
};

// A function a player calls about their own account: the request's player id
// must be the caller's, and a request without one is refused.
inline FunctionEntry PlayerFunction(std::string name, FunctionHandler handler, std::size_t maxInputBytes = 16 * 1024) {
    FunctionEntry entry;
    entry.name = std::move(name);
    entry.maxInputBytes = maxInputBytes;
    entry.bindsPlayer = true;
    entry.requiresPlayer = true;
    entry.handler = std::move(handler);
    return entry;
}

class FunctionRegistry {
public:
    void Add(FunctionEntry entry) {
        std::string name = entry.name;
        functions_[name] = std::move(entry);
    }
    const FunctionEntry* Find(std::string_view name) const {
        auto it = functions_.find(std::string(name));
        return it == functions_.end() ? nullptr : &it->second;
    }

private:
    std::map<std::string, FunctionEntry> functions_;
};

// The functions this server offers.
FunctionRegistry StandardFunctions();

namespace functions {
FunctionEntry GameSettings();
FunctionEntry RecordEventBatch();
FunctionEntry Core();
FunctionEntry Groups();
FunctionEntry Referrals();
FunctionEntry Tournaments();
FunctionEntry Notifications();
FunctionEntry Ads();
FunctionEntry Nefta();
FunctionEntry Analytics();
}  // namespace functions

}  // namespace server
