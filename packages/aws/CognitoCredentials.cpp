/*
 * Obtains temporary AWS credentials from a Cognito identity pool and shares them among callers.
 * Get answers at once from fresh credentials; otherwise it queues the caller and starts one fetch.
 * Start reuses the identity stored in LocalPrefs or requests one, then RequestCredentials
 * exchanges it for keys. Both steps send through Post, and each outcome ends in Finish, which
 * answers the whole queue.
 */
#include "packages/aws/CognitoCredentials.hpp"

#include <boost/describe/class.hpp>
#include <boost/json/parse.hpp>

#include <cmath>

#include "common/Framework.hpp"
#include "common/storage/Debug.hpp"
#include "common/storage/LocalPrefs.hpp"
#include "base/json/Records.hpp"
#include "engine/net/HttpClient.hpp"
#include "packages/aws/AWSTimings.hpp"

namespace Ostrel::AWS {

namespace {

constexpr const char* kTag = "OstrelAWS";
constexpr const char* kTargetPrefix = "AWSCognitoIdentityService.";

struct GetIdRequest {
    std::string IdentityPoolId;
};
// The described member names serve as the JSON field names, so they keep the service's spelling;
// renaming a member changes the message.
BOOST_DESCRIBE_STRUCT(GetIdRequest, (), (IdentityPoolId))

struct GetIdResponse {
    std::string IdentityId;
};
BOOST_DESCRIBE_STRUCT(GetIdResponse, (), (IdentityId))

struct GetCredentialsRequest {
    std::string IdentityId;
};
BOOST_DESCRIBE_STRUCT(GetCredentialsRequest, (), (IdentityId))

struct CredentialsRecord {
    std::string AccessKeyId;
    std::string SecretKey;
    std::string SessionToken;
    double Expiration = 0;  // seconds since the Unix epoch
};
BOOST_DESCRIBE_STRUCT(CredentialsRecord, (), (AccessKeyId, SecretKey, SessionToken, Expiration))

struct GetCredentialsResponse {
    std::string IdentityId;
    CredentialsRecord Credentials;
};
BOOST_DESCRIBE_STRUCT(GetCredentialsResponse, (), (IdentityId, Credentials))

}  // namespace

// Trailing slashes are dropped because Post adds its own: "host//" becomes "host" and is requested
// as "host/".
CognitoCredentials::CognitoCredentials(std::string endpoint, std::string poolId, std::string region)
    : endpoint_(std::move(endpoint)), pool_id_(std::move(poolId)), region_(std::move(region)) {
    while (!endpoint_.empty() && endpoint_.back() == '/') endpoint_.pop_back();
}

// The pool id is part of the key, so an identity stored for one pool is not offered to another.
std::string CognitoCredentials::IdentityKey() const { return "CognitoIdentityId." + pool_id_; }

// Picks the most telling text available: a non-empty message, else the error type, else the
// status, as in "HTTP 503". The result is therefore never empty, which matters because Finish
// takes an empty error for success.
std::string CognitoCredentials::ServiceErrorText(long status, const std::string& body, std::string* errorType) {
    std::string message;
    std::string type;
    // With an error code the parser does not throw, so a body that is not JSON, such as a proxy's
    // HTML page, falls back to the status text.
    boost::system::error_code ec;
    const boost::json::value v = boost::json::parse(body, ec);
    if (!ec && v.is_object()) {
        const auto& o = v.get_object();
        for (const char* key : {"message", "Message", "errorMessage"}) {
            if (auto it = o.find(key); it != o.end() && it->value().is_string() && !it->value().get_string().empty()) {
                message = std::string(it->value().get_string());
                break;
            }
        }
        for (const char* key : {"__type", "Type", "code"}) {
            if (auto it = o.find(key); it != o.end() && it->value().is_string()) {
                type = std::string(it->value().get_string());
                break;
            }
        }
        // "prefix#ResourceNotFoundException" names the error after the '#'.
        if (auto hash = type.rfind('#'); hash != std::string::npos) type = type.substr(hash + 1);
    }
    if (errorType) *errorType = type;
    if (!message.empty()) return message;
    if (!type.empty()) return type;
    return "HTTP " + std::to_string(status);
}

bool CognitoCredentials::Fresh() const {
    if (!credentials_) return false;
    const auto now = Framework::Platform().clock->UtcNow();
    // With the five-minute margin, credentials expiring at 12:00 count as fresh until just before
    // 11:55; at 11:55 exactly the strict comparison already fails.
    return credentials_->expiration - kCredentialsRefreshMargin > now;
}

// The callback may run before this returns. The pointer it receives refers to this object's own
// copy, which a later clear or refresh replaces, so callers should not keep it.
void CognitoCredentials::Get(Done done) {
    if (Fresh()) {
        done(&*credentials_, {});
        return;
    }
    // Queued before Start, because Start can finish at once when no pool is configured, and Finish
    // answers only those already waiting.
    waiting_.push_back(std::move(done));
    if (!fetching_) Start();
}

// Keeps the stored identity, so the next fetch gets new keys for the same one. A fetch already
// under way is not cancelled and still stores its result.
void CognitoCredentials::ClearCredentials() { credentials_.reset(); }

void CognitoCredentials::ClearIdentity() {
    credentials_.reset();
    LocalPrefs::DeleteKey(IdentityKey());
}

void CognitoCredentials::Start() {
    fetching_ = true;
    if (pool_id_.empty()) {
        Finish("no identity pool is configured");
        return;
    }
    const std::string stored = LocalPrefs::GetString(IdentityKey());
    if (stored.empty())
        RequestIdentity();
    else
        RequestCredentials(stored);
}

// On success done gets the body and an empty error; on failure it gets null and a text. The body
// pointer is valid only during the call.
void CognitoCredentials::Post(
    const std::string& target, std::string body,
    std::function<void(const std::string* reply, const std::string& error, const std::string& type)> done) {
    engine::net::Request request;
    request.method = engine::net::Method::Post;
    request.url = endpoint_ + "/";
    request.headers = {{"Content-Type", "application/x-amz-json-1.1"}, {"X-Amz-Target", kTargetPrefix + target}};
    request.body = std::move(body);
    std::weak_ptr<bool> alive = alive_;
    Framework::Http().Send(std::move(request), [alive, done = std::move(done)](engine::net::Response r) {
        // The callers' callbacks capture this, so a reply that arrives after the object is
        // destroyed must be dropped before done runs.
        if (alive.expired()) return;
        if (r.TransportFailed()) {
            // A transport failure carries no error type, so losing the network does not make
            // RequestCredentials discard the stored identity.
            done(nullptr, r.error, {});
        } else if (!r.Succeeded()) {
            std::string type;
            const std::string error = ServiceErrorText(r.status, r.body, &type);
            done(nullptr, error, type);
        } else {
            done(&r.body, {}, {});
        }
    });
}

void CognitoCredentials::RequestIdentity() {
    Post("GetId", engine::json::Write(GetIdRequest{pool_id_}),
         [this](const std::string* reply, const std::string& error, const std::string&) {
             if (!reply) {
                 Finish("identity request failed: " + error);
                 return;
             }
             auto parsed = engine::json::Parse<GetIdResponse>(*reply);
             if (!parsed || parsed->IdentityId.empty()) {
                 Finish("identity reply unreadable: " + (parsed ? std::string("no IdentityId") : parsed.error()));
                 return;
             }
             // Saved before the credentials are requested, so if that second step fails the next
             // attempt can reuse this identity.
             LocalPrefs::SetString(IdentityKey(), parsed->IdentityId);
             RequestCredentials(parsed->IdentityId);
         });
}

void CognitoCredentials::RequestCredentials(const std::string& identityId) {
    Post("GetCredentialsForIdentity", engine::json::Write(GetCredentialsRequest{identityId}),
         [this, identityId](const std::string* reply, const std::string& error, const std::string& type) {
             if (!reply) {
                 // The pool no longer knows this identity: start a new one next time.
                 if (type == "ResourceNotFoundException") LocalPrefs::DeleteKey(IdentityKey());
                 Finish("credentials request failed: " + error);
                 return;
             }
             auto parsed = engine::json::Parse<GetCredentialsResponse>(*reply);
             const CredentialsRecord& c = parsed->Credentials;
             if (!parsed || c.AccessKeyId.empty() || c.SecretKey.empty() || !std::isfinite(c.Expiration)) {
                 Finish("credentials reply unreadable: " + (parsed ? std::string("missing keys") : parsed.error()));
                 return;
             }
             TemporaryCredentials t;
             // Falls back to the identity that was asked for when the reply does not name one.
             t.identityId = parsed->IdentityId.empty() ? identityId : parsed->IdentityId;
             t.accessKeyId = c.AccessKeyId;
             t.secretKey = c.SecretKey;
             t.sessionToken = c.SessionToken;
             // Scaled to milliseconds before the cast, so fractions of a second survive: 1000.5
             // becomes 1000500.
             t.expiration = platform::UtcTime(std::chrono::milliseconds(static_cast<std::int64_t>(c.Expiration * 1000)));
             credentials_ = std::move(t);
             Finish({});
         });
}

void CognitoCredentials::Finish(const std::string& error) {
    // Cleared before the callbacks run, so one that calls Get again can start a new fetch instead
    // of waiting on this finished one.
    fetching_ = false;
    if (!error.empty()) Debug::Log(error, LogLevel::Message, kTag);
    // The queue is moved out first because a callback may call Get, which appends to waiting_ and
    // would disturb a loop over it.
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& done : waiting) {
        // Checked again for each caller: if an earlier callback clears the credentials, the
        // remaining ones get "no credentials" instead of a pointer to nothing.
        if (error.empty() && credentials_)
            done(&*credentials_, {});
        else
            done(nullptr, error.empty() ? std::string("no credentials") : error);
    }
}

}  // namespace Ostrel::AWS
