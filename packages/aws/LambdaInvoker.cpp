/*
 * Turns a function name, payload and optional qualifier into a signed POST and reports the result
 * as one InvokeOutcome. Credentials are obtained first, then the request is queued with a prepare
 * step that signs it. Failures before and after sending reach the same done callback.
 */
#include "packages/aws/LambdaInvoker.hpp"

#include <memory>

#include "common/Framework.hpp"
#include "engine/net/HttpClient.hpp"
#include "base/sigv4/SigV4.hpp"

namespace Ostrel::AWS {

LambdaInvoker::LambdaInvoker(CognitoCredentials& credentials, std::string endpoint, std::string region)
    : credentials_(credentials), endpoint_(std::move(endpoint)), region_(std::move(region)) {
    while (!endpoint_.empty() && endpoint_.back() == '/') endpoint_.pop_back();
}

std::string LambdaInvoker::InvocationPath(const std::string& functionName) {
    return "/2015-03-31/functions/" + sigv4::UriEncode(functionName, false) + "/invocations";
}

void LambdaInvoker::Invoke(const std::string& functionName, std::string payload, const Qualifier& qualifier,
                           std::function<void(InvokeOutcome)> done) {
    std::string url = endpoint_ + InvocationPath(functionName);
    // An empty qualifier is treated like a missing one, so the URL then carries no query.
    if (qualifier && !qualifier->empty()) url += "?Qualifier=" + sigv4::UriEncode(*qualifier, false);

    // Both the failure path and the HTTP reply need done, so they share one copy; a call takes
    // just one of the two paths.
    auto shared_done = std::make_shared<std::function<void(InvokeOutcome)>>(std::move(done));
    auto fail_later = [shared_done](std::string error) {
        Framework::Http().Defer([shared_done, error = std::move(error)] {
            InvokeOutcome o;
            o.error = error;
            (*shared_done)(std::move(o));
        });
    };

    credentials_.Get([this, url = std::move(url), payload = std::move(payload), shared_done,
                      fail_later](const TemporaryCredentials* credentials, const std::string& error) mutable {
        if (!credentials) {
            fail_later(error);
            return;
        }
        engine::net::Request request;
        request.method = engine::net::Method::Post;
        request.url = std::move(url);
        request.body = std::move(payload);
        request.headers = {{"Content-Type", "application/json"}, {"X-Amz-Invocation-Type", "RequestResponse"}};
        // Signed when it leaves, so the date is that of the send, not of the queueing.
        request.prepare = [credentials = *credentials, region = region_](engine::net::Request& r) {
            return SignRequest(r, credentials, "lambda", region, Framework::Platform().clock->UtcNow());
        };
        Framework::Http().Send(std::move(request), [shared_done](engine::net::Response r) {
            InvokeOutcome o;
            if (r.TransportFailed()) {
                o.error = r.error;
            } else if (!r.Succeeded()) {
                // The service answered but refused the call, so the text is taken from its status
                // and body.
                o.error = CognitoCredentials::ServiceErrorText(r.status, r.body);
            } else {
                o.invoked = true;
                // The header's presence is what counts, not its value. The outcome stays invoked
                // with its output kept, and the caller decides how to report the function's error.
                o.functionError = r.HeaderValue("X-Amz-Function-Error") != nullptr;
                o.output = std::move(r.body);
            }
            (*shared_done)(std::move(o));
        });
    });
}

}  // namespace Ostrel::AWS
