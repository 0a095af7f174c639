#pragma once
// Checks the SigV4 signature of a request against the temporary credentials
// the identity pool issued: known key, matching session token, unexpired,
// clock within the allowed skew, signature over exactly these bytes.
// Credentials are cached in memory after the first lookup; the cache drops
// entries once they expire.

#include "base/sigv4/Verifier.hpp"
#include "server/AwsError.hpp"
#include "server/Clock.hpp"
#include "server/Config.hpp"
#include "server/SecretBox.hpp"
#include "server/Storage.hpp"

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>
#include <variant>

namespace server {

struct Caller {
    std::string identityId;
    std::string accessKeyId;
    std::vector<std::string> signedHeaders;  // lower case
    std::string signature;  // of this request: a replay of it carries the same
};

class Authenticator {
public:
    Authenticator(Storage& storage, const SecretBox& box, const Clock& clock, const ServerSettings& settings)
        : storage_(storage), box_(box), clock_(clock), settings_(settings) {}

    // `request` carries every received header and the body. `service` is the
    // signing name the route expects ("lambda", "execute-api").
    std::variant<Caller, AwsError> Authenticate(const sigv4::Request& request, const std::string& service);

    // Drops cache entries of expired credentials.
    void Sweep();
    std::size_t CachedCredentials() const;

private:
    struct Cached {
        std::string identityId;
        std::string secret;
        std::string tokenHash;
        std::int64_t expiresSeconds = 0;
    };
    std::variant<Cached, AwsError> Lookup(const std::string& accessKeyId);

    Storage& storage_;
    const SecretBox& box_;
    const Clock& clock_;
    const ServerSettings& settings_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Cached> cache_;
};

}  // namespace server
