#pragma once
// The identity pool: unauthenticated identities and their temporary
// credentials, answered in the JSON 1.1 protocol of the identity service
// (GetId, GetCredentialsForIdentity).

#include "server/AwsError.hpp"
#include "server/Clock.hpp"
#include "server/Config.hpp"
#include "server/SecretBox.hpp"
#include "server/Storage.hpp"

#include <string>
#include <string_view>
#include <variant>

namespace server {

class IdentityPool {
public:
    IdentityPool(Storage& storage, const SecretBox& box, const Clock& clock, const ServerSettings& settings)
        : storage_(storage), box_(box), clock_(clock), settings_(settings) {}

    // `target` is the operation from X-Amz-Target ("AWSCognitoIdentityService.GetId").
    // Returns the JSON reply body or the error to answer.
    std::variant<std::string, AwsError> Handle(std::string_view target, std::string_view body);

    std::variant<std::string, AwsError> GetId(std::string_view body);
    std::variant<std::string, AwsError> GetCredentialsForIdentity(std::string_view body);

private:
    Storage& storage_;
    const SecretBox& box_;
    const Clock& clock_;
    const ServerSettings& settings_;
};

}  // namespace server
