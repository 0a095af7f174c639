#pragma once
// Signs an outgoing HTTP request with AWS Signature Version 4 using
// temporary credentials (the session token travels as X-Amz-Security-Token).

#include <optional>
#include <string>

#include "engine/net/HttpClient.hpp"
#include "platform/WallClock.hpp"

namespace Ostrel::AWS {

struct TemporaryCredentials {
    std::string identityId;
    std::string accessKeyId;
    std::string secretKey;
    std::string sessionToken;
    platform::UtcTime expiration{};
};

struct UrlParts {
    std::string scheme;
    std::string authority;  // host[:port] as in the URL
    std::string path;       // "/" when the URL has none
    std::string query;      // without '?'
};
std::optional<UrlParts> SplitUrl(const std::string& url);

// Adds Host (as signed), X-Amz-Date, X-Amz-Security-Token and Authorization.
// Returns the error text when the request cannot be signed.
std::optional<std::string> SignRequest(engine::net::Request& request, const TemporaryCredentials& credentials,
                                       const std::string& service, const std::string& region, platform::UtcTime now);

}  // namespace Ostrel::AWS
