/*
 * Public Post and Get calls all end in Run, which builds the request, has it signed when its URL
 * calls for that and passes it to Send. Send reduces the response to a Report, and a small lambda
 * in each overload shapes that Report for its callback. What a request needs later is moved or
 * copied into these lambdas, so none of them refers back to the handler object.
 */
#include "common/OstrelHTTPRequestHandler.hpp"

#include <memory>

#include "common/Framework.hpp"
#include "common/RequestSigner.hpp"
#include "common/storage/Debug.hpp"
#include "base/json/Records.hpp"
#include "base/log/Secrets.hpp"

namespace Ostrel {

namespace {

constexpr const char* kTag = "OstrelHTTP";
// Counted in bytes; it bounds what a long error page adds to the log and to the caller's error
// text.
constexpr std::size_t kErrorBodyExcerpt = 200;

// Calls done without testing it, so callers must pass a function that can be called, if need be an
// empty lambda.
void Send(engine::net::Request request, std::function<void(OstrelHTTPRequestHandler::Report)> done) {
    Framework::Http().Send(std::move(request), [done = std::move(done)](engine::net::Response r) {
        OstrelHTTPRequestHandler::Report report;
        if (r.TransportFailed()) {
            Debug::Log("Error While Sending: " + r.error, LogLevel::Message, kTag);
            // The error is set even when its text is empty, and the lambdas further down test only
            // whether it is set, so a failure without a text still counts as one.
            report.error = r.error;
        } else if (r.status < 200 || r.status >= 300) {
            report.error = OstrelHTTPRequestHandler::ErrorText(r.status, r.body);
            Debug::Log("Request failed with status " + std::to_string(r.status) + ": " + *report.error,
                       LogLevel::Message, kTag);
        } else {
            // Logged before the move below takes the body away. The caller gets the body itself,
            // not the masked copy.
            Debug::Log("Received: " + engine::log::MaskSecrets(r.body), LogLevel::Message, kTag);
            report.reply = std::move(r.body);
        }
        done(std::move(report));
    });
}

}  // namespace

// Prefers the message of a JSON error body and falls back to the status with the start of the
// body. Status 404 with the plain body "gone" gives "HTTP 404: gone", and with an empty body "HTTP
// 404".
std::string OstrelHTTPRequestHandler::ErrorText(long status, const std::string& body) {
    auto parsed = engine::json::Parse<ErrorMessage>(body);
    if (parsed && !IsNullOrEmpty(parsed->message)) return *parsed->message;
    std::string text = "HTTP " + std::to_string(status);
    if (!body.empty()) text += ": " + body.substr(0, kErrorBodyExcerpt);
    return text;
}

void OstrelHTTPRequestHandler::Run(engine::net::Method method, const std::string& url,
                                   std::optional<std::string> body, std::function<void(Report)> done) {
    engine::net::Request request;
    request.method = method;
    request.url = url;
    // Only a request with a body carries the content type; the Get variants pass none.
    if (body) {
        request.body = std::move(*body);
        request.headers.push_back({"Content-Type", "application/json"});
    }
    if (!RequestSigning::MustSign(url)) {
        Send(std::move(request), std::move(done));
        return;
    }
    IRequestSigner* signer = RequestSigning::Current();
    if (!signer) {
        const std::string error = "cannot sign the request: no credentials provider is set up";
        Debug::Log("Error While Sending: " + error, LogLevel::Message, kTag);
        // The failure is known at once, but callers are promised their callback from a later
        // frame, so it is deferred and not run inside the call.
        Framework::Http().Defer([done = std::move(done), error] { done(Report{error, {}}); });
        return;
    }
    // The signer may answer in a later frame, so the lambda owns done. It is mutable because it
    // moves done out, which relies on the signer answering once: after the first answer done is
    // spent.
    signer->Sign(std::move(request), [done = std::move(done)](std::optional<engine::net::Request> signedRequest,
                                                               const std::string& error) mutable {
        if (!signedRequest) {
            const std::string text = "cannot sign the request: " + error;
            Debug::Log("Error While Sending: " + text, LogLevel::Message, kTag);
            Framework::Http().Defer([done = std::move(done), text] { done(Report{text, {}}); });
            return;
        }
        Send(std::move(*signedRequest), std::move(done));
    });
}

// The caller hears one outcome per request: deliver runs the callback only if the reply parses,
// and otherwise returns a message that goes to fail.
void OstrelHTTPRequestHandler::Typed(engine::net::Method method, const std::string& url,
                                     std::optional<std::string> body, TypedReply reply) {
    Run(method, url, std::move(body), [reply = std::move(reply), url](Report report) {
        if (report.error) {
            reply.fail(*report.error);
            return;
        }
        if (auto parseError = reply.deliver(report.reply)) {
            Debug::Log("Error parsing the reply of " + url + ": " + *parseError, LogLevel::Message, kTag);
            reply.fail(*parseError);
        }
    });
}

void OstrelHTTPRequestHandler::Post(const std::string& endpoint, const std::string& payload, TextCallback callback) {
    // Exactly one of error and reply is set, so a caller can tell an empty reply, which is set,
    // from a failure, where the reply is null.
    Run(engine::net::Method::Post, endpoint, payload, [callback = std::move(callback)](Report report) {
        if (!callback) return;
        if (report.error)
            callback(report.error, std::nullopt);
        else
            callback(std::nullopt, Text(std::move(report.reply)));
    });
}

void OstrelHTTPRequestHandler::Post(const std::string& endpoint, const std::string& payload,
                                    ErrorCallback callback) {
    Run(engine::net::Method::Post, endpoint, payload, [callback = std::move(callback)](Report report) {
        if (callback && report.error) callback(report.error);
    });
}

void OstrelHTTPRequestHandler::Post(const std::string& endpoint, const std::string& payload, TypedReply reply) {
    Typed(engine::net::Method::Post, endpoint, payload, std::move(reply));
}

void OstrelHTTPRequestHandler::Post(const std::string& endpoint, const std::string& payload) {
    Run(engine::net::Method::Post, endpoint, payload, [](Report) {});
}

void OstrelHTTPRequestHandler::Post(const std::string& endpoint, RawCallback callback) {
    Run(engine::net::Method::Post, endpoint, std::string("null"), [callback = std::move(callback)](Report report) {
        // Both fields are passed as they stand: on failure the reply is still the empty string
        // that the Report started with.
        if (callback) callback(report.error, report.reply);
    });
}

void OstrelHTTPRequestHandler::Get(const std::string& endpoint, RawCallback callback) {
    Run(engine::net::Method::Get, endpoint, std::nullopt, [callback = std::move(callback)](Report report) {
        if (callback) callback(report.error, report.reply);
    });
}

void OstrelHTTPRequestHandler::Get(const std::string& endpoint, ErrorCallback callback) {
    Run(engine::net::Method::Get, endpoint, std::nullopt, [callback = std::move(callback)](Report report) {
        if (callback && report.error) callback(report.error);
    });
}

void OstrelHTTPRequestHandler::Get(const std::string& endpoint, TypedReply reply) {
    Typed(engine::net::Method::Get, endpoint, std::nullopt, std::move(reply));
}

void OstrelHTTPRequestHandler::GetNoCallback(const std::string& endpoint) {
    Run(engine::net::Method::Get, endpoint, std::nullopt, [](Report) {});
}

}  // namespace Ostrel
