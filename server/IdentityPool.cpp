/*
 * Hands out anonymous identities and temporary signing keys for them. Handle picks the operation
 * by its target; each operation parses the body, refuses bad input step by step, writes to storage
 * and only then builds its JSON reply. A client calls GetId first and brings the id it got to
 * GetCredentialsForIdentity, which issues keys only for an id that storage knows. Refusals travel
 * back as AwsError values in the variant.
 */
#include "server/IdentityPool.hpp"

#include "base/json/Records.hpp"
#include "base/sigv4/SigV4.hpp"
#include "server/Log.hpp"

#include <boost/describe/class.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>
#include <map>
#include <regex>

namespace server {
namespace {

// The member names double as the JSON keys, so renaming one changes what a request must contain.
// Logins is read only so that a request carrying any can be refused.
struct GetIdRequest {
    std::string AccountId;
    std::string IdentityPoolId;
    std::map<std::string, std::string> Logins;
};
BOOST_DESCRIBE_STRUCT(GetIdRequest, (), (AccountId, IdentityPoolId, Logins))

struct GetCredentialsRequest {
    std::string IdentityId;
    std::string CustomRoleArn;
    std::map<std::string, std::string> Logins;
};
BOOST_DESCRIBE_STRUCT(GetCredentialsRequest, (), (IdentityId, CustomRoleArn, Logins))

AwsError InvalidParameter(std::string message) { return AwsError{400, "InvalidParameterException", std::move(message)}; }

// Says nothing about the cause, so callers log the storage error before returning this.
AwsError Internal() { return AwsError{500, "InternalErrorException", "The service could not complete the request."}; }

// "region:uuid", as the identity service spells pool and identity ids; an
// empty `region` accepts any.
bool IsRegionScopedId(const std::string& id, const std::string& region) {
    static const std::regex kForm(R"(^[a-z]{2}(-gov)?-[a-z]+-[0-9]:[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$)");
    // The length test comes first so that a long input never reaches the regex, whose region name
    // has no upper bound. A uuid with its colon takes 37 characters, which leaves 18 for the
    // region; us-east-1 needs 9.
    if (id.size() > 55 || !std::regex_match(id, kForm)) return false;
    // The colon is part of the comparison, so the whole region must match: for us-east-1, the
    // first 10 characters.
    return region.empty() || id.compare(0, region.size() + 1, region + ":") == 0;
}

template <typename T>
std::variant<T, AwsError> ParseBody(std::string_view body) {
    T request;
    if (auto error = engine::json::Read(body, request))
        return AwsError{400, "SerializationException", "The request body could not be read: " + *error};
    return request;
}

constexpr std::string_view kKeyAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

}  // namespace

std::variant<std::string, AwsError> IdentityPool::Handle(std::string_view target, std::string_view body) {
    if (target == "AWSCognitoIdentityService.GetId") return GetId(body);
    if (target == "AWSCognitoIdentityService.GetCredentialsForIdentity") return GetCredentialsForIdentity(body);
    return AwsError{400, "UnknownOperationException",
                    "Operation " + std::string(target) + " is not offered by this identity pool."};
}

std::variant<std::string, AwsError> IdentityPool::GetId(std::string_view body) {
    auto parsed = ParseBody<GetIdRequest>(body);
    if (auto* error = std::get_if<AwsError>(&parsed)) return *error;
    const GetIdRequest& request = std::get<GetIdRequest>(parsed);

    if (request.IdentityPoolId.empty()) return InvalidParameter("IdentityPoolId is required.");
    if (!IsRegionScopedId(request.IdentityPoolId, ""))
        return InvalidParameter("IdentityPoolId '" + request.IdentityPoolId + "' is not of the form region:uuid.");
    // A well-formed id of another region is reported as not found, not as malformed.
    if (!IsRegionScopedId(request.IdentityPoolId, settings_.region))
        return AwsError{400, "ResourceNotFoundException",
                        "IdentityPool '" + request.IdentityPoolId + "' not found."};
    const auto& pools = settings_.identityPoolIds;
    // An empty list of configured pools accepts any pool id that passed the region test.
    if (!pools.empty() && std::find(pools.begin(), pools.end(), request.IdentityPoolId) == pools.end())
        return AwsError{400, "ResourceNotFoundException",
                        "IdentityPool '" + request.IdentityPoolId + "' not found."};
    if (!request.Logins.empty())
        return AwsError{400, "NotAuthorizedException", "Logins are not supported by this identity pool."};

    // The form check above guarantees the colon. The identity takes over the pool's region, which
    // lets it pass the region test when it comes back for credentials.
    const std::string region = request.IdentityPoolId.substr(0, request.IdentityPoolId.find(':'));
    Identity identity{region + ":" + RandomUuid(), request.IdentityPoolId, clock_.NowMs()};
    // Stored before it is answered, since GetCredentialsForIdentity refuses an id that storage
    // lacks. Each successful call makes a new identity, so clients must keep theirs.
    if (auto stored = storage_.CreateIdentity(identity); !stored) {
        log::Error("cannot store a new identity: {}", stored.error());
        return Internal();
    }
    log::Info("identity {} created", log::IdentityTag(identity.id));
    boost::json::object reply;
    reply["IdentityId"] = identity.id;
    return boost::json::serialize(reply);
}

std::variant<std::string, AwsError> IdentityPool::GetCredentialsForIdentity(std::string_view body) {
    auto parsed = ParseBody<GetCredentialsRequest>(body);
    if (auto* error = std::get_if<AwsError>(&parsed)) return *error;
    const GetCredentialsRequest& request = std::get<GetCredentialsRequest>(parsed);

    if (request.IdentityId.empty()) return InvalidParameter("IdentityId is required.");
    if (!request.Logins.empty())
        return AwsError{400, "NotAuthorizedException", "Logins are not supported by this identity pool."};
    if (!request.CustomRoleArn.empty())
        return InvalidParameter("CustomRoleArn is not supported by this identity pool.");
    if (!IsRegionScopedId(request.IdentityId, ""))
        return InvalidParameter("IdentityId '" + request.IdentityId + "' is not of the form region:uuid.");
    if (!IsRegionScopedId(request.IdentityId, settings_.region))
        return AwsError{400, "ResourceNotFoundException", "Identity '" + request.IdentityId + "' not found."};
    auto identity = storage_.FindIdentity(request.IdentityId);
    // A failed lookup is a server error; a lookup that worked but found nothing is answered below
    // as a 400.
    if (!identity) {
        log::Error("identity lookup failed: {}", identity.error());
        return Internal();
    }
    if (!identity->has_value())
        return AwsError{400, "ResourceNotFoundException", "Identity '" + request.IdentityId + "' not found."};

    const std::string accessKeyId = "ASIA" + RandomAlphanumeric(16, kKeyAlphabet);
    const std::string secret = RandomBase64(30);
    const std::string token = RandomBase64(96);
    // Expiry is in Unix seconds, while the creation time stored beside it is in milliseconds. At
    // 1700000000 with a lifetime of 3600 the keys expire at 1700003600.
    const std::int64_t expires = clock_.NowSeconds() + settings_.credentialLifetimeSeconds;
    // The secret is sealed, not hashed, because checking a SigV4 signature needs the secret
    // itself. The session token only has to be compared, so its SHA-256 is enough.
    StoredCredentials stored{accessKeyId, request.IdentityId, box_.Seal(secret, accessKeyId), sigv4::Sha256Hex(token),
                             expires, clock_.NowMs()};
    if (auto s = storage_.StoreCredentials(stored); !s) {
        log::Error("cannot store credentials: {}", s.error());
        return Internal();
    }
    log::Info("credentials issued to {} until {}", log::IdentityTag(request.IdentityId), expires);

    boost::json::object credentials;
    credentials["AccessKeyId"] = accessKeyId;
    credentials["SecretKey"] = secret;
    credentials["SessionToken"] = token;
    credentials["Expiration"] = expires;
    boost::json::object reply;
    reply["Credentials"] = std::move(credentials);
    reply["IdentityId"] = request.IdentityId;
    return boost::json::serialize(reply);
}

}  // namespace server
