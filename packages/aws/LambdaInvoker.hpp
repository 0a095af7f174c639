#pragma once
// Invokes a function over the function service's REST protocol:
// POST {endpoint}/2015-03-31/functions/{name}/invocations?Qualifier=...,
// request/response, signed with Signature Version 4 (service "lambda").

#include <functional>
#include <optional>
#include <string>

#include "common/ServerFunctions.hpp"
#include "packages/aws/CognitoCredentials.hpp"

namespace Ostrel::AWS {

struct InvokeOutcome {
    // False: the invocation itself failed (no credentials, transport, a
    // refused signature, throttling ...); `error` says why.
    bool invoked = false;
    std::string error;
    std::string output;           // the function's output (UTF-8 JSON text)
    bool functionError = false;   // the service flagged the output as the function's error
};

class LambdaInvoker {
public:
    LambdaInvoker(CognitoCredentials& credentials, std::string endpoint, std::string region);

    void Invoke(const std::string& functionName, std::string payload, const Qualifier& qualifier,
                std::function<void(InvokeOutcome)> done);

    // The request path of a function's invocations.
    static std::string InvocationPath(const std::string& functionName);

private:
    CognitoCredentials& credentials_;
    std::string endpoint_;
    std::string region_;
};

}  // namespace Ostrel::AWS
