#pragma once
// Signs framework API requests with the player's identity-pool credentials
// (Signature Version 4, service "execute-api"), so the back end knows who
// is calling before it reads or changes a player's data.

#include "common/RequestSigner.hpp"

namespace Ostrel::AWS {

class ExecuteApiSigner final : public IRequestSigner {
public:
    void Sign(engine::net::Request request, Done done) override;
};

}  // namespace Ostrel::AWS
