/*
 * Passes a request through the identity-pool credentials provider and gives it back through done
 * with a signing step attached, or gives back an error and no request. The signature itself is
 * made later, when the request's prepare step runs.
 */
#include "packages/aws/ExecuteApiSigner.hpp"

#include <memory>

#include "common/Framework.hpp"
#include "packages/aws/OstrelAWSController.hpp"

namespace Ostrel::AWS {

void ExecuteApiSigner::Sign(engine::net::Request request, Done done) {
    CognitoCredentials* provider = OstrelAWSController::CredentialsProvider();
    if (!provider) {
        done(std::nullopt, "no region connection matches the configured region key");
        return;
    }
    const std::string region = provider->Region();
    // The callback is not mutable, so its captures are const; holding the request by shared
    // pointer still lets it set prepare and move the request out.
    auto pending = std::make_shared<engine::net::Request>(std::move(request));
    provider->Get([pending, region, done = std::move(done)](const TemporaryCredentials* credentials,
                                                            const std::string& error) {
        if (!credentials) {
            done(std::nullopt, error);
            return;
        }
        // Signed when it leaves, so the date is that of the send, not of the queueing.
        pending->prepare = [credentials = *credentials, region](engine::net::Request& r) {
            return SignRequest(r, credentials, "execute-api", region, Framework::Platform().clock->UtcNow());
        };
        done(std::move(*pending), {});
    });
}

}  // namespace Ostrel::AWS
