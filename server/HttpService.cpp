/*
 * Answers the game's HTTP traffic through one catch-all POST route and one catch-all GET route,
 * which pick a handler from the path. Each handler speaks the dialect its clients expect: REST
 * errors for function invokes, JSON 1.1 for the identity pool, a plain message object for the
 * framework API and XML for stored objects. Signed calls pass through signature check, rate limit,
 * JSON parsing and player claim, in that order, before a function, the wallet or the configuration
 * is asked. One rate limiter is shared by invokes, framework calls, wallet calls and postbacks,
 * told apart by key. Maintain stands outside the request path and deletes aged rows.
 */
#include "server/HttpService.hpp"
#include "server/ads/Offerwall.hpp"
#include "server/wallet/InvitePage.hpp"

#include "server/Log.hpp"
#include "server/RequestIds.hpp"
#include "server/SecretBox.hpp"

#include <httplib.h>

#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>

namespace server {
namespace {

constexpr const char* kJson = "application/json";
constexpr const char* kJson11 = "application/x-amz-json-1.1";
// 65536 bytes; the checks use ">", so a body of exactly that size still passes. Wallet calls, the
// offerwall postback and the connect completion use the same bound. Function invokes do not: they
// have a limit for each function.
constexpr std::size_t kSmallBodyBytes = 64 * 1024;  // identity pool and framework API requests
// Shared by Post, which routes on it, and FillError, which must recognise an invoke that never
// reached a handler.
constexpr std::string_view kInvokePrefix = "/2015-03-31/functions/";

std::string RequestId() { return RandomUuid(); }

// Rebuilds the request as the client signed it. The raw target is split at the first '?':
// "/a%20b?x=1" gives path "/a%20b" and query "x=1". Without a '?' the position is npos, substr
// takes the whole target and the query stays empty.
sigv4::Request SignableOf(const httplib::Request& req) {
    sigv4::Request out;
    out.method = req.method;
    // httplib decodes percent escapes in path but not in target, and a signature made over the
    // escaped text would not match the decoded one. The path serves only when there is no target.
    const std::string& target = req.target.empty() ? req.path : req.target;
    const std::size_t q = target.find('?');
    out.path = target.substr(0, q);
    if (q != std::string::npos) out.query = target.substr(q + 1);
    out.headers.reserve(req.headers.size());
    for (const auto& [name, value] : req.headers) out.headers.push_back({name, value});
    out.body = req.body;
    return out;
}

void SendRestError(httplib::Response& res, const AwsError& error) {
    res.status = error.status;
    res.set_header("x-amzn-ErrorType", error.type);
    res.set_content(RestErrorBody(error), kJson);
}

// The framework API answers like an API gateway: {"message": ...}.
void SendApiError(httplib::Response& res, const AwsError& error) {
    res.status = error.status;
    // Errors without a type, such as the plain 404, leave the header out instead of sending it
    // empty.
    if (!error.type.empty()) res.set_header("x-amzn-ErrorType", error.type);
    boost::json::object body;
    body["message"] = error.message;
    res.set_content(boost::json::serialize(body), kJson);
}

void SendJson(httplib::Response& res, std::string body) {
    res.status = 200;
    res.set_content(std::move(body), kJson);
}

// The connect page and its steps: never cached, and the page's address (it
// carries the session) is not passed on to anything it loads.
void SendPage(httplib::Response& res, const wallet::PageReply& page) {
    res.status = page.status;
    res.set_header("Cache-Control", "no-store");
    res.set_header("Referrer-Policy", "no-referrer");
    // Keeps a browser from treating the script or a JSON step as another content type than the one
    // declared.
    res.set_header("X-Content-Type-Options", "nosniff");
    if (!page.contentSecurityPolicy.empty()) res.set_header("Content-Security-Policy", page.contentSecurityPolicy);
    res.set_content(page.body, page.contentType.c_str());
}

AwsError TooManyRequests() { return AwsError{429, "TooManyRequestsException", "Rate Exceeded."}; }

// Works in one pass over the input, so the '&' of an entity just written is not escaped again:
// "a<b&c" becomes "a&lt;b&amp;c".
std::string XmlEscape(std::string_view s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

// Message and key are escaped because the key comes from the request path. The code goes into the
// XML as it is, so callers must pass a plain literal such as NoSuchKey.
void SendObjectError(httplib::Response& res, int status, const std::string& code, const std::string& message,
                     const std::string& key) {
    res.status = status;
    std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>" + code + "</Code><Message>" +
                       XmlEscape(message) + "</Message>";
    if (!key.empty()) body += "<Key>" + XmlEscape(key) + "</Key>";
    body += "<RequestId>" + RequestId() + "</RequestId></Error>";
    res.set_content(body, "application/xml");
}

// A UID (and its copy FBid) of a request record, as text; absent or null is empty.
struct NamedPlayer {
    std::string uid;
    bool conflicting = false;  // UID and FBid name different players
    // Set when either field is present but neither text nor null, for example the number 7.
    bool wrongType = false;
};

// Reads both fields without throwing. Input that is not an object names no player, which callers
// see as an empty uid with both flags clear. Callers must test the flags before using uid, since
// it is filled in even when the two fields disagree.
NamedPlayer PlayerNamedIn(const boost::json::value& input) {
    NamedPlayer out;
    auto* object = input.if_object();
    if (!object) return out;
    auto text = [&](std::string_view key, std::string& into) {
        if (auto* v = object->if_contains(key)) {
            if (auto* s = v->if_string())
                into.assign(s->data(), s->size());
            else if (!v->is_null())
                out.wrongType = true;
        }
    };
    std::string fbid;
    text("UID", out.uid);
    text("FBid", fbid);
    // FBid is a copy, never a substitute: {"UID":"7"} is fine, {"UID":"7","FBid":"8"} conflicts,
    // and so does {"FBid":"8"} alone, because it is compared with an empty UID.
    if (!fbid.empty() && fbid != out.uid) out.conflicting = true;
    return out;
}

// Request-chosen text in a log line stays on that line.
std::string Printable(std::string_view text) {
    // Cutting to 300 bytes first also bounds how much one request can add to the log.
    std::string out(text.substr(0, 300));
    // Control bytes and 0x7f become '?'. The cast matters where char is signed: without it, bytes
    // from 0x80 up would be negative, compare below 0x20 and turn UTF-8 text into question marks.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return out;
}

// "/{stage}/{route}" -> (stage, route); empty parts for any other path.
std::pair<std::string, std::string> StageRoute(const std::string& path) {
    // Four characters is the shortest possible match, as in "/a/b".
    if (path.size() < 4 || path[0] != '/') return {};
    const std::size_t slash = path.find('/', 1);
    // Exactly two segments are accepted: "/prod/dbid" gives ("prod", "dbid"), while "//dbid" and
    // "/prod/a/b" give empty parts. "/prod/" yields an empty route, which matches none of the
    // routes the callers compare with.
    if (slash == std::string::npos || slash == 1 || path.find('/', slash + 1) != std::string::npos) return {};
    return {path.substr(1, slash - 1), path.substr(slash + 1)};
}

// Parsing fills the fields as it goes and sets valid last, so the other fields mean something only
// when valid is true.
struct FunctionTarget {
    std::string name;
    std::string qualifier;
    std::string region;   // from a full ARN, else empty
    std::string account;  // from a full or partial ARN, else empty
    bool valid = false;
};

// Accepts ASCII letters, digits and the characters in extra, independent of the locale. Empty text
// passes, so each caller tests for emptiness itself.
bool AllOf(std::string_view text, std::string_view extra) {
    return std::all_of(text.begin(), text.end(), [&](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               extra.find(c) != std::string_view::npos;
    });
}

// The name forms an invoke accepts, each with an optional ":QUALIFIER":
// "NAME", "ACCOUNT:function:NAME", "arn:PARTITION:lambda:REGION:ACCOUNT:function:NAME".
FunctionTarget ParseFunctionName(const std::string& segment) {
    FunctionTarget out;
    if (segment.empty() || segment.size() > 170) return out;
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Splits at every colon and keeps empty pieces, so "Play:" becomes "Play" and "". The empty
    // qualifier is then seen and refused below instead of being taken as absent.
    while (true) {
        std::size_t colon = segment.find(':', start);
        parts.push_back(segment.substr(start, colon == std::string::npos ? colon : colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    // Index of the name within parts: 0 for a bare name, 2 after "ACCOUNT:function", 6 in a full
    // ARN. The qualifier, if there is one, follows at the next index.
    std::size_t at = 0;
    if (parts[0] == "arn") {
        // The count is tested first, because the later conditions index up to parts[5] and the
        // name is read from parts[6]. A prefix match on "aws" lets other partitions such as
        // "aws-cn" through. A function called just "arn" cannot be invoked by that bare name, as
        // it fails here.
        if (parts.size() < 7 || parts[1].rfind("aws", 0) != 0 || parts[2] != "lambda" || parts[5] != "function")
            return out;
        out.region = parts[3];
        out.account = parts[4];
        if (out.region.empty() || !AllOf(out.region, "-")) return out;
        at = 6;
    } else if (parts.size() >= 3 && parts[1] == "function") {
        out.account = parts[0];
        at = 2;
    }
    // Only the two forms with an account get here with at above 0; the account must be exactly
    // twelve digits.
    if (at > 0 && (out.account.size() != 12 || std::any_of(out.account.begin(), out.account.end(),
                                                            [](char c) { return c < '0' || c > '9'; })))
        return out;
    // At most the qualifier may follow the name. "a:b:c" has three parts with at still 0, and 3 >
    // 2 refuses it.
    if (parts.size() > at + 2) return out;
    out.name = parts[at];
    const bool hasQualifier = parts.size() == at + 2;
    if (hasQualifier) out.qualifier = parts[at + 1];
    const bool nameOk = !out.name.empty() && out.name.size() <= 140 && AllOf(out.name, "-_");
    // A qualifier that was written must not be empty. The '$' is allowed for "$LATEST".
    const bool qualifierOk = !hasQualifier || (!out.qualifier.empty() && out.qualifier.size() <= 128 &&
                                               AllOf(out.qualifier, "-_$"));
    out.valid = nameOk && qualifierOk;
    return out;
}

}  // namespace

// The parts are built from the constructor's arguments, not from members set earlier, so their
// order of declaration in the class does not matter here. Keep it so when adding one; functions
// and payouts are moved from and can be used only once.
HttpService::HttpService(const ServerConfig& config, Storage& storage, const SecretBox& box, const Clock& clock,
                         FunctionRegistry functions, bool tls, std::unique_ptr<wallet::PayoutProvider> payouts)
    : config_(config),
      settings_(config.settings()),
      storage_(storage),
      clock_(clock),
      functions_(std::move(functions)),
      tls_(tls),
      identityPool_(storage, box, clock, config.settings()),
      authenticator_(storage, box, clock, config.settings()),
      players_(storage, clock),
      callerLimiter_(config.settings().rateLimit.requestsPerSecond, config.settings().rateLimit.burst),
      identityLimiter_(config.settings().identityRateLimit.requestsPerSecond,
                       config.settings().identityRateLimit.burst),
      geo_(config.settings().geoipDatabase, config.settings().geoipV6Database, config.settings().defaultCountry),
      quota_(config.settings().storageQuota, storage),
      wallet_(std::make_unique<wallet::WalletService>(config.settings().wallet, storage, clock, std::move(payouts))) {}

// Installs the handlers on a server that is not yet listening. The lambdas capture this, so the
// service must outlive the server's use of them.
void HttpService::Register(httplib::Server& server) {
    // httplib refuses a longer body with 413 before Post runs; FillError then writes the reply.
    server.set_payload_max_length(static_cast<std::size_t>(settings_.maxRequestBytes));
    server.Post(".*", [this](const httplib::Request& req, httplib::Response& res) { Post(req, res); });
    server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { Get(req, res); });
    server.set_error_handler([this](const httplib::Request& req, httplib::Response& res) { FillError(req, res); });
    server.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
        std::string what = "unknown";
        try {
            // Rethrowing is the way to reach the message inside an exception_ptr. The text goes to
            // the log alone, and the client gets a fixed sentence. A null pointer or something not
            // derived from std::exception is logged as "unknown".
            if (ep) std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        log::Error("{} {} failed: {}", req.method, Printable(req.path), Printable(what));
        SendApiError(res, AwsError{500, "ServiceException", "The service met an internal error."});
    });
    server.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        // Tested first so that the client address and printable path are worked out only when
        // debug lines are wanted.
        if (engine::log::GetLevel() <= engine::log::Level::Debug)
            log::Debug("{} {} -> {} ({})", req.method, Printable(req.path), res.status, ClientAddress(req));
    });
}

// Meant to be run again and again. Each deletion reports its own failure and the next step still
// runs, so one storage error does not hold up the rest.
void HttpService::Maintain() {
    authenticator_.Sweep();
    // A day of grace keeps recent keys answerable as "expired" rather than "unknown".
    auto removed = storage_.DeleteExpiredCredentials(clock_.NowSeconds() - 24 * 3600);
    if (!removed) log::Warning("cannot remove expired credentials: {}", removed.error());
    // Hours to milliseconds: 24 hours are 86,400,000. Once a stored reply is removed, a request
    // sent again with that id is no longer answered from it, so the retention must outlast the
    // clients' retries.
    const std::int64_t keepMs = settings_.requestIdRetentionHours * 3600 * 1000;
    auto forgotten = storage_.DeleteRequestIdsBefore(clock_.NowMs() - keepMs);
    if (!forgotten) log::Warning("cannot remove old request ids: {}", forgotten.error());
    quota_.Sweep(clock_.NowMs());
    // An impression's use is settled within a day; a month keeps it for support.
    if (auto ads = storage_.DeleteAdImpressionsBefore(clock_.NowMs() - 30LL * 24 * 3600 * 1000); !ads)
        log::Warning("cannot remove old ad impressions: {}", ads.error());
    // A connect session is useless once expired; a day keeps its outcome for the game's last poll.
    if (auto sessions = storage_.DeleteWalletSessionsBefore(clock_.NowMs() - 24LL * 3600 * 1000); !sessions)
        log::Warning("cannot remove old wallet connect sessions: {}", sessions.error());
    wallet_->Reconcile();
}

// httplib calls this for error statuses, including those a handler set itself with a body of its
// own. It fills in only the bare ones.
void HttpService::FillError(const httplib::Request& req, httplib::Response& res) {
    if (!res.body.empty()) return;  // a route has answered already
    // An oversized body is refused before routing, so the dialect of the answer has to be worked
    // out from the path again.
    const bool invoke = req.path.rfind(kInvokePrefix, 0) == 0;
    switch (res.status) {
        case 413:
            if (invoke)
                SendRestError(res, AwsError{413, "RequestTooLargeException",
                                            "Request must be smaller than " + std::to_string(settings_.maxRequestBytes) +
                                                " bytes for the InvokeFunction operation"});
            else
                SendApiError(res, AwsError{413, "", "Request Too Long"});
            break;
        case 404:
            SendApiError(res, AwsError{404, "", "Not Found"});
            break;
        // Other statuses keep their number and get only a general text: 503 reads "Internal Server
        // Error", 405 reads "Bad Request".
        default:
            SendApiError(res, AwsError{res.status, "", res.status >= 500 ? "Internal Server Error" : "Bad Request"});
    }
}

// The address used for rate limit keys, the country lookup, function contexts and debug lines. The
// forwarded header counts only when the connection itself comes from a listed proxy; from anyone
// else it is ignored.
std::string HttpService::ClientAddress(const httplib::Request& req) const {
    if (FromTrustedProxy(req) && req.has_header("X-Forwarded-For")) {
        // The proxy appends the address it saw last; earlier entries are the client's to invent.
        std::string forwarded = req.get_header_value("X-Forwarded-For");
        std::size_t comma = forwarded.rfind(',');
        std::string last = comma == std::string::npos ? forwarded : forwarded.substr(comma + 1);
        // For "a, b" the last entry is " b" and becomes "b". A blank entry is erased whole, since
        // npos as a length removes everything, and the connection's own address is used instead.
        last.erase(0, last.find_first_not_of(" \t"));
        last.erase(last.find_last_not_of(" \t") + 1);
        if (!last.empty()) return last;
    }
    return req.remote_addr;
}

bool HttpService::IsStage(const std::string& stage) const {
    // StageRoute reports a path it does not recognise as an empty stage, which must not match even
    // if the settings hold an empty entry.
    return !stage.empty() && std::find(settings_.stages.begin(), settings_.stages.end(), stage) != settings_.stages.end();
}

// Compares text exactly, so the configured addresses must be written the way the socket layer
// reports them; ranges and other spellings do not match.
bool HttpService::FromTrustedProxy(const httplib::Request& req) const {
    const auto& trusted = settings_.trustedProxies;
    return std::find(trusted.begin(), trusted.end(), req.remote_addr) != trusted.end();
}

std::string HttpService::BaseUrl(const httplib::Request& req) const {
    // The configured address wins over anything derived from the connection. The rest of the
    // method is for setups that leave it empty.
    if (!settings_.publicBaseUrl.empty()) return settings_.publicBaseUrl;
    std::string scheme = tls_ ? "https" : "http";
    if (FromTrustedProxy(req)) {
        // A proxy that ends TLS reaches this server over plain HTTP, so its word on the scheme
        // replaces tls_. Values other than the two schemes are ignored.
        const std::string proto = req.get_header_value("X-Forwarded-Proto");
        if (proto == "https" || proto == "http") scheme = proto;
    }
    // The address this connection reached, never the client's Host header:
    // links handed to one player must not point where a request chose.
    const bool v6 = req.local_addr.find(':') != std::string::npos;
    // An IPv6 address needs brackets, or its colons would run into the port. The port is written
    // even when it is the scheme's default.
    return scheme + "://" + (v6 ? "[" + req.local_addr + "]" : req.local_addr) + ":" + std::to_string(req.local_port);
}

void HttpService::Post(const httplib::Request& req, httplib::Response& res) {
    // Set before dispatch, so refusals from the handlers carry an id too.
    res.set_header("x-amzn-RequestId", RequestId());
    if (req.path == "/") return Identity(req, res);
    if (req.path.rfind(kInvokePrefix, 0) == 0) {
        static constexpr std::string_view kSuffix = "/invocations";
        const std::string rest = req.path.substr(kInvokePrefix.size());
        // The strict ">" guarantees a name of at least one character. For "Play/invocations" the
        // length is 16 and the suffix 12, which leaves the four letters of "Play".
        if (rest.size() > kSuffix.size() && rest.compare(rest.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0) {
            const std::string name = rest.substr(0, rest.size() - kSuffix.size());
            if (name.find('/') == std::string::npos) return Invoke(req, res, name);
        }
        // Everything under the invoke prefix ends here, in the invoke error form, and never falls
        // through to the stage routes.
        return SendRestError(res, AwsError{404, "UnknownOperationException", "Unknown operation " + req.path});
    }
    // Only these three routes reach FrameworkApi, which relies on it: whatever is neither dbid nor
    // geo is answered there as GameSettings.
    if (auto [stage, route] = StageRoute(req.path); IsStage(stage) && (route == "dbid" || route == "geo" || route == "GameSettings"))
        return FrameworkApi(req, res, route);
    if (auto [stage, route] = StageRoute(req.path); IsStage(stage) && route == "wallet") return Wallet(req, res);
    if (auto [stage, route] = StageRoute(req.path); IsStage(stage) && route == "offerwall-postback")
        return OfferwallPostback(req, res);
    if (req.path == "/connect-wallet/complete") {
        if (req.body.size() > kSmallBodyBytes) return SendApiError(res, AwsError{413, "", "Request Too Long"});
        return SendPage(res, wallet_->Connect().Complete(req.body));
    }
    SendApiError(res, AwsError{404, "", "Not Found"});
}

void HttpService::Get(const httplib::Request& req, httplib::Response& res) {
    res.set_header("x-amzn-RequestId", RequestId());
    // A request target that is only a query ("GET ?x") has no path at all.
    if (req.path.empty() || req.path[0] != '/') return SendApiError(res, AwsError{404, "", "Not Found"});
    if (auto [stage, route] = StageRoute(req.path); IsStage(stage) && route == "time") return Time(res);
    // Both "/public/" and "/invite/" are eight characters long, hence the substr(8) here and
    // below.
    if (req.path.rfind("/public/", 0) == 0) return PublicFile(res, req.path.substr(8));
    if (req.path == "/connect-wallet") return SendPage(res, wallet_->Connect().Page());
    if (req.path == "/connect-wallet/connect.js") return SendPage(res, wallet_->Connect().Script());
    if (req.path == "/connect-wallet/challenge")
        return SendPage(res, wallet_->Connect().Challenge(req.get_param_value("session"),
                                                          req.get_param_value("address"), BaseUrl(req)));
    if (req.path.rfind("/invite/", 0) == 0) {
        auto page = wallet::InvitePage(req.path.substr(8), BaseUrl(req));
        if (!page) return SendApiError(res, AwsError{404, "", "Not Found"});
        res.status = 200;
        res.set_content(*page, "text/html; charset=utf-8");
        return;
    }

    // Object storage, path style (/bucket/key) or with the bucket in the host name (/key).
    const std::string path = req.path.substr(1);
    const std::size_t slash = path.find('/');
    // No slash means the whole path is the key. With one, the first segment must be the bucket:
    // for "/bucket/a/b" it is "bucket" and the key is "a/b". This lookup takes every path left
    // over, so a new GET route has to stand above it.
    if (slash == std::string::npos) return Object(req, res, path);
    if (path.substr(0, slash) != settings_.configBucket)
        return SendObjectError(res, 404, "NoSuchBucket", "The specified bucket does not exist", "");
    Object(req, res, path.substr(slash + 1));
}

void HttpService::Identity(const httplib::Request& req, httplib::Response& res) {
    // Single exit for results and errors, so both leave with the same content type, and the error
    // type goes into the header as well as the body.
    auto send = [&](const std::variant<std::string, AwsError>& reply) {
        if (auto* error = std::get_if<AwsError>(&reply)) {
            res.status = error->status;
            res.set_header("x-amzn-ErrorType", error->type);
            res.set_content(JsonProtocolErrorBody(*error), kJson11);
            return;
        }
        res.status = 200;
        res.set_content(std::get<std::string>(reply), kJson11);
    };
    const std::string target = req.get_header_value("X-Amz-Target");
    if (target.empty())
        return send(AwsError{400, "MissingAction", "The request names no operation (X-Amz-Target)."});
    if (req.body.size() > kSmallBodyBytes)
        return send(AwsError{413, "RequestEntityTooLarge", "The request body is too large."});
    // New identities cost storage: each client address may create only so many.
    if (target == "AWSCognitoIdentityService.GetId") {
        std::int64_t retry = 0;
        // Only GetId draws on this limiter, which is separate from the one for signed callers. The
        // key is the address because no identity exists yet. When a request is refused, retry
        // holds the value for Retry-After.
        if (!identityLimiter_.Allow("addr:" + ClientAddress(req), clock_.NowMs(), &retry)) {
            res.set_header("Retry-After", std::to_string(retry));
            // Throttling shows in the error type here and the status stays 400, unlike the 429 of
            // the other routes.
            return send(AwsError{400, "TooManyRequestsException", "Rate exceeded"});
        }
    }
    send(identityPool_.Handle(target, req.body));
}

// The order of checks matters. The signature comes before the function lookup, so "Function not
// found" is told only to authenticated callers, and the function's size limit can be applied only
// once the function is known. The handler runs last, after everything that can refuse the call.
void HttpService::Invoke(const httplib::Request& req, httplib::Response& res, const std::string& nameSegment) {
    FunctionTarget target = ParseFunctionName(nameSegment);
    const std::string queryQualifier = req.get_param_value("Qualifier");
    if (!target.valid)
        return SendRestError(res, AwsError{400, "InvalidParameterValueException",
                                           "Function name '" + nameSegment + "' is not valid."});
    // The qualifier may stand in the name, in the query or in both, but then they must agree:
    // "Play:live" with Qualifier=test is refused. With neither, "$LATEST" applies.
    if (!queryQualifier.empty() && !target.qualifier.empty() && queryQualifier != target.qualifier)
        return SendRestError(res, AwsError{400, "InvalidParameterValueException",
                                           "The derived qualifier from the function name does not match the "
                                           "specified qualifier."});
    const std::string qualifier = !queryQualifier.empty() ? queryQualifier
                                  : !target.qualifier.empty() ? target.qualifier
                                                              : "$LATEST";

    sigv4::Request signable = SignableOf(req);
    // The service name is part of a SigV4 signing key, so a signature made for "execute-api" does
    // not hold for "lambda".
    auto authenticated = authenticator_.Authenticate(signable, "lambda");
    if (auto* error = std::get_if<AwsError>(&authenticated)) return SendRestError(res, *error);
    const Caller caller = std::get<Caller>(authenticated);
    // These choose how the call runs; one added to a captured request must not take effect.
    for (const char* header : {"x-amz-invocation-type", "x-amz-log-type", "x-amz-client-context"}) {
        if (!req.has_header(header)) continue;
        // SigV4 lists signed headers in lower case, so the names above must be lower case too for
        // this exact comparison. has_header itself ignores case.
        if (std::find(caller.signedHeaders.begin(), caller.signedHeaders.end(), header) == caller.signedHeaders.end())
            return SendRestError(res, AwsError{403, "InvalidSignatureException",
                                               std::string("The request's ") + header + " header is not signed."});
    }

    std::int64_t retry = 0;
    // Keyed by identity alone, so invokes, framework calls and wallet calls of one identity use up
    // the same allowance.
    if (!callerLimiter_.Allow(caller.identityId, clock_.NowMs(), &retry)) {
        res.set_header("Retry-After", std::to_string(retry));
        res.status = 429;
        res.set_header("x-amzn-ErrorType", "TooManyRequestsException");
        // Written out by hand because a throttled invoke also carries Reason and Type, beside the
        // message.
        boost::json::object body;
        body["Reason"] = "CallerRateLimitExceeded";
        body["Type"] = "User";
        body["message"] = "Rate Exceeded.";
        return res.set_content(boost::json::serialize(body), kJson);
    }

    // An identity id starts with its region: "eu-west-1:..." gives "eu-west-1".
    const std::string region = caller.identityId.substr(0, caller.identityId.find(':'));
    // An ARN of another account or region names a function this server does not have.
    const bool ours = (target.account.empty() || target.account == settings_.accountId) &&
                      (target.region.empty() || target.region == region);
    const FunctionEntry* entry = ours ? functions_.Find(target.name) : nullptr;
    const auto& aliases = settings_.qualifiers;
    // An unknown name, another account or region, and an unlisted qualifier all get the same 404.
    // The ARN in it is built from this server's own account and the caller's region, not from
    // those in the request.
    if (!entry || std::find(aliases.begin(), aliases.end(), qualifier) == aliases.end()) {
        std::string arn = "arn:aws:lambda:" + region + ":" + settings_.accountId + ":function:" + target.name;
        if (qualifier != "$LATEST") arn += ":" + qualifier;
        return SendRestError(res, AwsError{404, "ResourceNotFoundException", "Function not found: " + arn});
    }
    if (req.body.size() > entry->maxInputBytes)
        return SendRestError(res, AwsError{413, "RequestTooLargeException",
                                           "Request must be smaller than " + std::to_string(entry->maxInputBytes) +
                                               " bytes for the InvokeFunction operation"});

    std::string invocationType = req.get_header_value("X-Amz-Invocation-Type");
    if (invocationType.empty()) invocationType = "RequestResponse";
    if (invocationType != "RequestResponse" && invocationType != "Event" && invocationType != "DryRun")
        return SendRestError(res, AwsError{400, "InvalidParameterValueException",
                                           "Invocation type '" + invocationType + "' is not supported."});

    // An empty body counts as {}, so handlers get an object when nothing was sent. A body that is
    // valid JSON but no object still passes this point.
    boost::json::value input = boost::json::object();
    if (!req.body.empty()) {
        boost::system::error_code ec;
        input = boost::json::parse(req.body, ec);
        if (ec)
            return SendRestError(res, AwsError{400, "InvalidRequestContentException",
                                               "Could not parse request body into json: " + ec.message()});
    }

    // A missing result means a malformed id and is refused. An empty id is accepted and just turns
    // off the handling of repeats below.
    auto requestId = RequestIdOf(input);
    if (!requestId)
        return SendRestError(res, AwsError{400, "InvalidRequestContentException",
                                           "requestId must be 1 to 128 letters, digits or - _ . :"});

    InvokeContext context;
    context.requestId = std::move(*requestId);
    context.functionName = entry->name;
    context.qualifier = qualifier;
    context.identityId = caller.identityId;
    context.nowMs = clock_.NowMs();
    context.baseUrl = BaseUrl(req);
    context.config = &config_;
    context.clientAddress = ClientAddress(req);
    context.quota = &quota_;
    if (entry->bindsPlayer) {
        NamedPlayer named = PlayerNamedIn(input);
        if (named.wrongType || named.conflicting)
            return SendRestError(res, AwsError{400, "InvalidRequestContentException",
                                               "UID and FBid must be the same player id text."});
        if (!named.uid.empty()) {
            // Ties the player to the calling identity or refuses. The handler gets the uid that
            // Claim returned, so it need not trust the one in the input.
            auto claimed = players_.Claim(caller.identityId, named.uid);
            if (auto* error = std::get_if<AwsError>(&claimed)) return SendRestError(res, *error);
            context.playerUid = std::get<std::string>(claimed);
        } else if (entry->requiresPlayer) {
            return SendRestError(res, AwsError{400, "InvalidRequestContentException",
                                               "The request needs the player id (UID)."});
        }
    }
    // A dry run has passed every check above, the player claim included, but stops before stored
    // replies are looked up and before the handler runs.
    if (invocationType == "DryRun") {
        res.status = 204;
        return;
    }

    FunctionResult result;
    // A change sent again with its request id: the first call's reply, and no second change.
    std::optional<RequestKey> once;
    // The key is made from the context and the operation, and stays empty when the client sent no
    // request id.
    if (!context.requestId.empty()) once = RequestKeyOf(context, OperationOf(input));
    std::optional<std::string> earlier;
    if (once) {
        auto found = storage_.FindRequestReply(*once);
        // A failed lookup is logged and treated as if there were no earlier reply, so the call
        // goes on to the handler.
        if (!found) log::Warning("cannot look up a request id: {}", found.error());
        if (found && *found) earlier = std::move(**found);
    }
    if (earlier) {
        // A kept reply takes the same way out as a fresh one, so a repeated Event call still gets
        // an empty 202.
        result = FunctionResult::Ok(std::move(*earlier));
    } else {
        // The scope must live across the handler call, because the checks after it read what
        // happened meanwhile. Without a request id it holds a default key, and each later check
        // tests once first so that its state is ignored.
        RequestOnce scope(once.value_or(RequestKey{}));
        result = entry->handler(context, input, req.body, storage_);
        // The handler's result is dropped for a repeat unless the function declares that it
        // answers repeats itself.
        if (once && scope.Repeated() && !entry->answersRepeats)
            return SendRestError(res,
                                 AwsError{409, "ResourceConflictException",
                                          "The same request (requestId) is being handled; send it again shortly."});
        // Only the call that claimed the id keeps its reply, and only on success; a kept failure
        // would be replayed to every retry. If storing fails, the work is already done, so the
        // client still gets its reply.
        if (once && scope.state() == RequestOnce::State::Claimed && !result.failed)
            if (auto kept = storage_.StoreRequestReply(*once, result.body); !kept)
                log::Warning("cannot keep the reply of a request id: {}", kept.error());
    }
    // Two kinds of failure part here. A refusal becomes a real HTTP error status, while
    // result.failed further down is answered as Lambda does it: status 200, the
    // X-Amz-Function-Error header and the error in the body.
    if (result.refusedStatus != 0)
        return SendRestError(res, AwsError{result.refusedStatus, result.errorType, result.errorMessage});
    res.set_header("X-Amz-Executed-Version", "$LATEST");
    // The function has already run to its end at this point. The caller of an event gets no body,
    // so a failure shows up in the log alone.
    if (invocationType == "Event") {
        if (result.failed) log::Warning("{} (event) failed: {}", entry->name, Printable(result.errorMessage));
        res.status = 202;
        return;
    }
    if (result.failed) {
        log::Info("{} answered {}: {}", entry->name, result.errorType, Printable(result.errorMessage));
        res.set_header("X-Amz-Function-Error", "Unhandled");
        boost::json::object body;
        body["errorMessage"] = result.errorMessage;
        body["errorType"] = result.errorType;
        body["stackTrace"] = boost::json::array();
        res.status = 200;
        return res.set_content(boost::json::serialize(body), kJson);
    }
    SendJson(res, std::move(result.body));
}

void HttpService::FrameworkApi(const httplib::Request& req, httplib::Response& res, const std::string& route) {
    if (req.body.size() > kSmallBodyBytes) return SendApiError(res, AwsError{413, "", "Request Too Long"});

    // The player's own data (dbid) needs the caller's signature; the country
    // and the settings are answered to anyone, but a signature that is sent
    // must hold.
    const bool signedRequest = req.has_header("Authorization");
    // Stays empty for an anonymous caller; the limiter key and the player claim below both depend
    // on that.
    std::string identityId;
    if (signedRequest || route == "dbid") {
        auto authenticated = authenticator_.Authenticate(SignableOf(req), "execute-api");
        if (auto* error = std::get_if<AwsError>(&authenticated)) return SendApiError(res, *error);
        identityId = std::get<Caller>(authenticated).identityId;
    }
    std::int64_t retry = 0;
    // Signed callers are limited by identity, anonymous ones by address. The "addr:" prefix keeps
    // the two kinds of key apart.
    const std::string limiterKey = identityId.empty() ? "addr:" + ClientAddress(req) : identityId;
    if (!callerLimiter_.Allow(limiterKey, clock_.NowMs(), &retry)) {
        res.set_header("Retry-After", std::to_string(retry));
        return SendApiError(res, TooManyRequests());
    }

    // Starts as null, which stands for an empty body and is allowed: geo and GameSettings need no
    // input.
    boost::json::value input;
    if (!req.body.empty()) {
        boost::system::error_code ec;
        input = boost::json::parse(req.body, ec);
        if (ec) return SendApiError(res, AwsError{400, "BadRequestException", "Invalid request body: " + ec.message()});
    }
    if (!input.is_null() && !input.is_object())
        return SendApiError(res, AwsError{400, "BadRequestException", "Invalid request body: expected a JSON object"});
    NamedPlayer named = PlayerNamedIn(input);
    if (named.wrongType || named.conflicting)
        return SendApiError(res,
                            AwsError{400, "BadRequestException", "UID and FBid must be the same player id text."});

    std::string playerUid;
    // A UID sent without a signature is checked for form but never claimed, so an anonymous
    // request cannot tie a player to anything.
    if (!identityId.empty() && !named.uid.empty()) {
        auto claimed = players_.Claim(identityId, named.uid);
        if (auto* error = std::get_if<AwsError>(&claimed)) return SendApiError(res, *error);
        playerUid = std::get<std::string>(claimed);
    }

    if (route == "dbid") {
        if (playerUid.empty())
            return SendApiError(res, AwsError{400, "BadRequestException", "The request needs the player id (UID)."});
        auto player = players_.PlayerOf(identityId);
        // Two layers: the outer result fails on a storage error, the inner optional is empty when
        // there is no such player. Only the first has an error to log. After a successful claim
        // the player should exist, so both are answered as a server error.
        if (!player || !player->has_value()) {
            if (!player) log::Error("player lookup failed: {}", player.error());
            return SendApiError(res, AwsError{500, "ServiceException", "The player could not be read; try again."});
        }
        boost::json::object reply;
        reply["DBID"] = (*player)->dbid;
        return SendJson(res, boost::json::serialize(reply));
    }
    if (route == "geo") {
        boost::json::object reply;
        reply["country"] = geo_.CountryOf(ClientAddress(req));
        return SendJson(res, boost::json::serialize(reply));
    }
    SendJson(res, config_.GameSettings(BaseUrl(req)));
}

void HttpService::Wallet(const httplib::Request& req, httplib::Response& res) {
    if (req.body.size() > kSmallBodyBytes) return SendApiError(res, AwsError{413, "", "Request Too Long"});
    // Money: only a signed caller, and only for its own player.
    auto authenticated = authenticator_.Authenticate(SignableOf(req), "execute-api");
    if (auto* error = std::get_if<AwsError>(&authenticated)) return SendApiError(res, *error);
    const Caller caller = std::get<Caller>(authenticated);
    std::int64_t retry = 0;
    if (!callerLimiter_.Allow(caller.identityId, clock_.NowMs(), &retry)) {
        res.set_header("Retry-After", std::to_string(retry));
        return SendApiError(res, TooManyRequests());
    }
    // Unlike the framework API, an empty body is refused here: it does not parse, and a wallet
    // call must name its player.
    boost::system::error_code ec;
    boost::json::value input = boost::json::parse(req.body, ec);
    if (ec || !input.is_object())
        return SendApiError(res, AwsError{400, "BadRequestException", "Invalid request body: expected a JSON object"});
    NamedPlayer named = PlayerNamedIn(input);
    if (named.wrongType || named.conflicting)
        return SendApiError(res,
                            AwsError{400, "BadRequestException", "UID and FBid must be the same player id text."});
    if (named.uid.empty())
        return SendApiError(res, AwsError{400, "BadRequestException", "The request needs the player id (UID)."});
    auto claimed = players_.Claim(caller.identityId, named.uid);
    if (auto* error = std::get_if<AwsError>(&claimed)) return SendApiError(res, *error);

    wallet::WalletCall call;
    call.uid = std::get<std::string>(claimed);
    // The same request sent again carries the same signature and therefore the same key, while a
    // newly signed one normally has another.
    call.requestKey = caller.signature;
    // The call only borrows the parsed body, so input has to stay alive until Handle has returned.
    call.body = &input;
    call.baseUrl = BaseUrl(req);
    wallet::WalletReply reply = wallet_->Handle(call);
    res.status = reply.status;
    if (reply.retryAfterSeconds > 0) res.set_header("Retry-After", std::to_string(reply.retryAfterSeconds));
    res.set_header("Cache-Control", "no-store");
    res.set_content(std::move(reply.body), kJson);
}

// The offerwall provider's server-to-server postback: no caller signature,
// the body's HMAC under the account secret is the whole proof.
void HttpService::OfferwallPostback(const httplib::Request& req, httplib::Response& res) {
    if (req.body.size() > kSmallBodyBytes) return SendApiError(res, AwsError{413, "", "Request Too Long"});
    std::int64_t retry = 0;
    // The prefix gives postbacks an allowance of their own, apart from anonymous framework calls
    // from the same address. The limit comes before the HMAC check, so requests with a wrong
    // signature count as well.
    if (!callerLimiter_.Allow("postback:" + ClientAddress(req), clock_.NowMs(), &retry)) {
        res.set_header("Retry-After", std::to_string(retry));
        return SendApiError(res, TooManyRequests());
    }
    // The body is passed on as received. An HMAC covers exact bytes, so parsing and writing the
    // JSON again could break a valid signature.
    ads::PostbackReply reply = ads::ReceivePostback(settings_.ads.offerwall, storage_, req.body,
                                                    req.get_header_value("X-Offerwall-Signature"), clock_.NowMs());
    res.status = reply.status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(std::move(reply.body), kJson);
}

void HttpService::Time(httplib::Response& res) {
    boost::json::object reply;
    reply["time"] = clock_.NowMs();
    // A cached answer would give the client an old time.
    res.set_header("Cache-Control", "no-store");
    SendJson(res, boost::json::serialize(reply));
}

void HttpService::Object(const httplib::Request&, httplib::Response& res, const std::string& key) {
    auto object = config_.ConfigurationObject(key);
    if (!object) return SendObjectError(res, 404, "NoSuchKey", "The specified key does not exist.", key);
    res.status = 200;
    // no-cache allows a copy to be stored but has it checked with the server before reuse, so a
    // changed configuration is picked up.
    res.set_header("Cache-Control", "no-cache");
    res.set_content(*object, kJson);
}

void HttpService::PublicFile(httplib::Response& res, const std::string& name) {
    // The name is whatever follows "/public/", slashes included, and is only looked up in the
    // configuration; no path is built from it here. An unknown name gives null and a 404.
    const File* file = config_.PublicFile(name);
    if (!file) return SendApiError(res, AwsError{404, "", "Not Found"});
    res.status = 200;
    res.set_content(file->bytes, file->contentType.c_str());
}

}  // namespace server
