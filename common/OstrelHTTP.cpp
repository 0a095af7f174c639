/*
 * Turns each server call into one request of the request handler: the URL is resolved against the
 * qualifier, a missing body becomes a BasePayload record written as JSON, and the type of the
 * callback picks the handler overload that shapes the outcome. The default qualifier is read at
 * the moment of each call, so changing it affects later calls and not those already sent.
 */
#include "common/OstrelHTTP.hpp"

#include "common/BasePayload.hpp"
#include "common/OstrelCommon.hpp"
#include "common/storage/Debug.hpp"
#include "base/json/Records.hpp"

namespace Ostrel {

OstrelHTTP::OstrelHTTP(std::string defaultQualifier) : qualifier_(std::move(defaultQualifier)) {}

std::shared_ptr<OstrelHTTP> OstrelHTTP::CreateAndRegister(std::string defaultQualifier) {
    auto http = std::make_shared<OstrelHTTP>(std::move(defaultQualifier));
    OstrelCommon::SetServerInterface(http);
    return http;
}

BasePayload OstrelHTTP::Payload() { return BasePayload(); }

// An empty string counts as a body and goes out as it is; only a missing one is replaced by the
// base record.
std::string OstrelHTTP::BodyOrBase(Body payload) {
    return payload ? std::move(*payload) : engine::json::Write(BasePayload());
}

std::string OstrelHTTP::ResolveUrl(const std::string& endpoint, const Qualifier& qualifier) const {
    // A qualifier that is given but empty still overrides the default, and the URL is then
    // returned with its {0} in place.
    const std::string& q = qualifier ? *qualifier : qualifier_;
    if (q.empty()) return endpoint;
    std::string url = endpoint;
    // The search goes on behind the inserted text, so a qualifier that itself contains {0} cannot
    // loop for ever. With "dev", "a/{0}/b/{0}" becomes "a/dev/b/dev".
    for (auto pos = url.find("{0}"); pos != std::string::npos; pos = url.find("{0}", pos + q.size()))
        url.replace(pos, 3, q);
    return url;
}

void OstrelHTTP::CallTyped(const std::string& endpoint, Body payload, TypedReply reply, const Qualifier& qualifier) {
    handler_.Post(ResolveUrl(endpoint, qualifier), BodyOrBase(std::move(payload)), std::move(reply));
}

void OstrelHTTP::CallText(const std::string& endpoint, Body payload, TextCallback callback,
                          const Qualifier& qualifier) {
    handler_.Post(ResolveUrl(endpoint, qualifier), BodyOrBase(std::move(payload)), std::move(callback));
}

void OstrelHTTP::CallError(const std::string& endpoint, Body payload, ErrorCallback callback,
                           const Qualifier& qualifier) {
    handler_.Post(ResolveUrl(endpoint, qualifier), BodyOrBase(std::move(payload)), std::move(callback));
}

void OstrelHTTP::CallNoReply(const std::string& endpoint, Body payload, const Qualifier& qualifier) {
    handler_.Post(ResolveUrl(endpoint, qualifier), BodyOrBase(std::move(payload)));
}

void OstrelHTTP::CallUntyped(const std::string& endpoint, std::string json, const Qualifier& qualifier) {
    handler_.Post(ResolveUrl(endpoint, qualifier), json);
}

void OstrelHTTP::GetText(const std::string& endpoint, TextCallback callback, const Qualifier& qualifier) {
    handler_.Get(ResolveUrl(endpoint, qualifier),
                 OstrelHTTPRequestHandler::RawCallback(
                     [callback = std::move(callback)](const Text& error, const std::string& text) {
                         // On failure the handler passes an empty text, so the reply beside an
                         // error is empty here, where CallText gives null.
                         if (callback) callback(error, Text(text));
                     }));
}

void OstrelHTTP::GetTyped(const std::string& endpoint, TypedReply reply, const Qualifier& qualifier) {
    const std::string url = ResolveUrl(endpoint, qualifier);
    Debug::Log(url, LogLevel::Message, "OstrelHTTP");
    handler_.Get(url, std::move(reply));
}

}  // namespace Ostrel
