/*
 * Drives a back end over HTTP as a game client would: unsigned identity calls yield an identity
 * with temporary keys, and those keys then sign function and API calls. SignedRequest builds each
 * signed call; Signed sends its result at once, while RawInvoke only writes it out as bytes. One
 * HTTP client and one host string, both set from the base URL, serve all the calls. Transport and
 * signing failures come back as values (status 0, nullopt or an empty string), not as exceptions.
 */
#include "tests/server/SignedClient.hpp"

#include <boost/json/parse.hpp>

#include <chrono>

namespace server::testing {
namespace {

// The machine's clock, not the one a test may move for the server. After moving that one, a test
// has to pass a matching signingTime itself.
std::int64_t NowSeconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// An empty result means no response arrived, so the reply keeps status 0. An HTTP error such as
// 429 is a response like any other and keeps its status and body.
Reply ToReply(const httplib::Result& result) {
    Reply reply;
    if (!result) return reply;
    reply.status = result->status;
    reply.body = result->body;
    reply.headers = result->headers;
    return reply;
}

}  // namespace

// httplib's header map compares names without regard to case. A header that is absent and one with
// an empty value both read as "".
std::string Reply::Header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

SignedClient::SignedClient(const std::string& baseUrl) : http_(baseUrl) {
    const std::size_t scheme = baseUrl.find("://");
    host_ = scheme == std::string::npos ? baseUrl : baseUrl.substr(scheme + 3);
    // The connection stays open between calls, so the client has to be destroyed before a server
    // that waits for its connections is stopped.
    http_.set_keep_alive(true);
    http_.set_tcp_nodelay(true);
    http_.set_read_timeout(10);
}

// The operation is named in the X-Amz-Target header, the path being "/" for each. Nothing is
// signed, as the caller has no keys yet.
Reply SignedClient::IdentityCall(const std::string& target, const std::string& body) {
    httplib::Headers headers{{"X-Amz-Target", target}};
    return ToReply(http_.Post("/", headers, body, "application/x-amz-json-1.1"));
}

// Each body is parsed only after a 200, because at() and as_string() throw when a field is
// missing. The pool id goes into the JSON unescaped.
std::optional<TempCredentials> SignedClient::NewPlayerCredentials(const std::string& poolId) {
    Reply id = IdentityCall("AWSCognitoIdentityService.GetId",
                            R"({"IdentityPoolId":")" + (poolId.empty() ? IdentityPoolId() : poolId) + R"("})");
    if (id.status != 200) return std::nullopt;
    const std::string identityId = boost::json::parse(id.body).at("IdentityId").as_string().c_str();
    Reply creds = IdentityCall("AWSCognitoIdentityService.GetCredentialsForIdentity",
                               R"({"IdentityId":")" + identityId + R"("})");
    if (creds.status != 200) return std::nullopt;
    // Held by value, since the parsed document is gone at the end of this statement.
    auto json = boost::json::parse(creds.body).at("Credentials").as_object();
    TempCredentials out;
    out.identityId = identityId;
    out.keys.accessKeyId = json.at("AccessKeyId").as_string().c_str();
    out.keys.secretAccessKey = json.at("SecretKey").as_string().c_str();
    out.keys.sessionToken = json.at("SessionToken").as_string().c_str();
    out.expiration = json.at("Expiration").to_number<std::int64_t>();
    return out;
}

Reply SignedClient::Send(const std::string& method, const std::string& target, sigv4::Request request,
                         std::string body) {
    httplib::Headers headers;
    std::string contentType = "application/json";
    for (const sigv4::Header& h : request.headers) {
        // Post takes the content type as its own argument and adds the header from it; left among
        // the others it could go out twice.
        if (text::EqualsIgnoringCase(h.name, "content-type"))
            contentType = h.value;
        else
            headers.emplace(h.name, h.value);
    }
    if (method == "GET") return ToReply(http_.Get(target, headers));
    return ToReply(http_.Post(target, headers, body, contentType));
}

std::optional<std::pair<sigv4::Request, std::string>> SignedClient::SignedRequest(
    const TempCredentials& who, const std::string& service, const std::string& path, const std::string& query,
    const std::string& body, const SignOverrides& overrides) {
    sigv4::Request request;
    request.method = "POST";
    request.path = path;
    request.query = query;
    request.headers = {{"Host", host_}, {"Content-Type", "application/json"}};
    // Added before signing, so that the signature is made over a request that already holds them.
    for (const auto& h : overrides.extraHeaders) request.headers.push_back(h);
    request.body = body;
    sigv4::SignOptions options(overrides.region, overrides.service.empty() ? service : overrides.service,
                               sigv4::FormatAmzDate(overrides.signingTime.value_or(NowSeconds())));
    auto signedRequest = sigv4::Sign(request, who.keys, options);
    if (!signedRequest) return std::nullopt;
    for (const auto& h : signedRequest->addedHeaders) request.headers.push_back(h);
    std::string sentBody = body;
    // Runs last, so its changes no longer match the signature. The body to send is the separate
    // sentBody; changing request.body here does not alter what goes out.
    if (overrides.afterSigning) overrides.afterSigning(request, sentBody);
    return std::pair{std::move(request), std::move(sentBody)};
}

Reply SignedClient::Signed(const TempCredentials& who, const std::string& service, const std::string& path,
                           const std::string& query, const std::string& body, const SignOverrides& overrides) {
    auto request = SignedRequest(who, service, path, query, body, overrides);
    if (!request) return Reply{};
    // Built from the request as the hook left it, and before the moves below empty it.
    const std::string target =
        request->first.query.empty() ? request->first.path : request->first.path + "?" + request->first.query;
    return Send("POST", target, std::move(request->first), std::move(request->second));
}

std::string SignedClient::RawInvoke(const TempCredentials& who, const std::string& function, const std::string& payload,
                                    const std::string& qualifier, const SignOverrides& overrides) {
    const std::string query = qualifier.empty() ? "" : "Qualifier=" + sigv4::UriEncode(qualifier, false);
    auto request = SignedRequest(who, "lambda", "/2015-03-31/functions/" + function + "/invocations", query, payload,
                                 overrides);
    if (!request) return {};
    std::string out = "POST " + request->first.path + (query.empty() ? "" : "?" + query) + " HTTP/1.1\r\n";
    for (const sigv4::Header& h : request->first.headers) out += h.name + ": " + h.value + "\r\n";
    // The length is counted from the body after the hook, so a body altered there is still framed
    // correctly.
    out += "Content-Length: " + std::to_string(request->second.size()) + "\r\n\r\n" + request->second;
    return out;
}

Reply SignedClient::Invoke(const TempCredentials& who, const std::string& function, const std::string& payload,
                           const std::string& qualifier, const SignOverrides& overrides) {
    const std::string query = qualifier.empty() ? "" : "Qualifier=" + sigv4::UriEncode(qualifier, false);
    return Signed(who, "lambda", "/2015-03-31/functions/" + function + "/invocations", query, payload, overrides);
}

// Without an identity the call goes out unsigned and the overrides have no effect.
Reply SignedClient::PostApi(const std::optional<TempCredentials>& who, const std::string& path,
                            const std::string& body, const SignOverrides& overrides) {
    if (!who) return ToReply(http_.Post(path, body, "application/json"));
    return Signed(*who, "execute-api", path, "", body, overrides);
}

Reply SignedClient::Get(const std::string& path) { return ToReply(http_.Get(path)); }

// extraFields is raw JSON members without a leading comma or braces, such as "requestType":"get".
// Neither argument is escaped, so a uid must not contain quotes or backslashes.
std::string BasePayload(const std::string& uid, const std::string& extraFields) {
    std::string out = R"({"gameName":"Vozeruzaz","UID":")" + uid + R"(","FBid":")" + uid +
                      R"(","guest":true,"loginType":"None","version":"0.1.0","geo":"","platform":"iOS","IDFA":"",)"
                      R"("walletAddress":null,"nftID":null,"zebedeeSupported":true)";
    if (!extraFields.empty()) out += "," + extraFields;
    out += "}";
    return out;
}

}  // namespace server::testing
