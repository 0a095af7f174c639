#pragma once
// Runs the HTTP back end's requests on the app's HTTP client: each request
// is sent at once and its callback runs from the frame in which the reply
// arrived. Requests under the framework API are signed first.
//
// How each callback shape hears the outcome:
//   raw (error, text)           success (null, reply)   failure (error, "")
//   (error, text) with payload  success (null, reply)   failure (error, null)
//   (error)                     success: not called     failure (error)
//   (error, T)                  success (null, record)  failure (error, none);
//                               a reply that does not parse as T is a failure
//                               with the parser's message.

#include <functional>
#include <optional>
#include <string>

#include <boost/describe/class.hpp>

#include "common/ServerFunctions.hpp"
#include "engine/net/HttpClient.hpp"

namespace Ostrel {

class OstrelHTTPRequestHandler {
public:
    // The body of a back-end error reply.
    struct ErrorMessage {
        Text message;
    };

    using RawCallback = std::function<void(const Text& error, const std::string& text)>;

    void Post(const std::string& endpoint, const std::string& payload, TextCallback callback);
    void Post(const std::string& endpoint, const std::string& payload, ErrorCallback callback);
    void Post(const std::string& endpoint, const std::string& payload, TypedReply reply);
    void Post(const std::string& endpoint, const std::string& payload);
    // No record: the body is the JSON text null.
    void Post(const std::string& endpoint, RawCallback callback);

    void Get(const std::string& endpoint, RawCallback callback);
    void Get(const std::string& endpoint, ErrorCallback callback);
    void Get(const std::string& endpoint, TypedReply reply);
    void GetNoCallback(const std::string& endpoint);

    // The outcome of one request, before it is shaped for a callback.
    struct Report {
        Text error;         // null on success
        std::string reply;  // the body on success
    };
    // The error text a caller sees for a reply with a failure status.
    static std::string ErrorText(long status, const std::string& body);

private:
    void Run(engine::net::Method method, const std::string& url, std::optional<std::string> body,
             std::function<void(Report)> done);
    void Typed(engine::net::Method method, const std::string& url, std::optional<std::string> body,
               TypedReply reply);
};

BOOST_DESCRIBE_STRUCT(OstrelHTTPRequestHandler::ErrorMessage, (), (message))

}  // namespace Ostrel
