#pragma once
// Temporary credentials of an unauthenticated identity of an identity pool,
// over the identity service's JSON 1.1 protocol (GetId, then
// GetCredentialsForIdentity). The identity id is kept in the preference
// store so a player keeps one identity across runs; the credentials live in
// memory only and are replaced shortly before they expire. One exchange runs
// at a time: callers that ask meanwhile wait for its outcome.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "packages/aws/SignedRequest.hpp"

namespace Ostrel::AWS {

class CognitoCredentials {
public:
    // Called once with the credentials, or with an error text (credentials null).
    using Done = std::function<void(const TemporaryCredentials* credentials, const std::string& error)>;

    CognitoCredentials(std::string endpoint, std::string poolId, std::string region);

    void Get(Done done);
    // Forgets the credentials (the next Get fetches new ones for the same identity).
    void ClearCredentials();
    // Forgets the credentials and the stored identity (the next Get starts a new identity).
    void ClearIdentity();

    const std::optional<TemporaryCredentials>& Cached() const { return credentials_; }
    const std::string& PoolId() const { return pool_id_; }
    const std::string& Region() const { return region_; }
    // The stored key of the identity id of this pool.
    std::string IdentityKey() const;

    // The error text of an identity-service or function-service error reply.
    static std::string ServiceErrorText(long status, const std::string& body, std::string* errorType = nullptr);

private:
    bool Fresh() const;
    void Start();
    void RequestIdentity();
    void RequestCredentials(const std::string& identityId);
    void Finish(const std::string& error);
    void Post(const std::string& target, std::string body,
              std::function<void(const std::string* reply, const std::string& error, const std::string& type)> done);

    std::string endpoint_;
    std::string pool_id_;
    std::string region_;
    std::optional<TemporaryCredentials> credentials_;
    bool fetching_ = false;
    std::vector<Done> waiting_;
    // Outlives this object in callbacks that arrive after it was cleared.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace Ostrel::AWS
