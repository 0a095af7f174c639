// The server call hub and its HTTP back end, against the embedded server and,
// where a reply must be broken on purpose, a raw loopback peer.

#include <gtest/gtest.h>

#include <map>

#include "common/Account.hpp"
#include "common/BasePayload.hpp"
#include "common/OstrelCommon.hpp"
#include "common/OstrelHTTP.hpp"
#include "base/log/Log.hpp"
#include "tests/common/fixtures/FrameworkHarness.hpp"
#include "tests/common/fixtures/RawHttpServer.hpp"

namespace {

using namespace Ostrel;
using fixtures::FrameworkHarness;
using fixtures::RawHttpServer;
using fixtures::RawRequest;

// Sends requests through the OstrelCommon hub to an OstrelHTTP back end and checks what each
// callback shape hears: a parsed record, the reply text, or only an error. Replies are delivered
// while the harness pumps, so tests start a call, pump until a condition holds and then look at
// captured variables. Raw peers supply exact bytes or record the request as sent; the embedded
// server is used where routing and signatures must really be accepted. A back end has to be
// registered before a call can get through, and signing also needs the serverless controller in
// the world.
struct CountryResponse {
    std::string country;
};
// Lists the member so that the JSON code can find it by name. Extra fields in a reply do no harm,
// but a value of the wrong type makes the whole record fail to parse.
BOOST_DESCRIBE_STRUCT(CountryResponse, (), (country))

struct DBIDResponse {
    std::string DBID;
};
BOOST_DESCRIBE_STRUCT(DBIDResponse, (), (DBID))

struct GeoPayload : BasePayload {
    std::string note = "x";
};
// Naming BasePayload as the base brings its fields into the JSON too; they are written first and
// `note` last.
BOOST_DESCRIBE_STRUCT(GeoPayload, (BasePayload), (note))

bool LogHas(const std::string& text) {
    for (const auto& line : engine::log::LastLines(500))
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// Every callback the test received, per shape.
struct Outcomes {
    int typedCalls = 0, textCalls = 0, errorCalls = 0;
    Text typedError, textError, errorError;
    std::optional<CountryResponse> typedReply;
    Text textReply;
};

// Sends the same request three times, once per callback shape. The TextCallback and ErrorCallback
// wrappers pick the overload, since a bare lambda would not say which shape is meant. The
// callbacks hold `o` by reference and run later, so it has to live until the last reply has been
// pumped.
void CallEveryShape(ServerRequestType type, const std::string& url, Outcomes& o) {
    OstrelCommon::CallServer<CountryResponse>(type, url, BasePayload(),
                                              [&o](const Text& e, const std::optional<CountryResponse>& r) {
                                                  ++o.typedCalls;
                                                  o.typedError = e;
                                                  o.typedReply = r;
                                              });
    OstrelCommon::CallServer(type, url, BasePayload(), TextCallback([&o](const Text& e, const Text& r) {
                                 ++o.textCalls;
                                 o.textError = e;
                                 o.textReply = r;
                             }));
    OstrelCommon::CallServer(type, url, BasePayload(), ErrorCallback([&o](const Text& e) {
                                 ++o.errorCalls;
                                 o.errorError = e;
                             }));
}

TEST(OstrelCommon, ACallOfAKindWithNoBackEndCallsBackOnceWithAnErrorAfterTheCall) {
    FrameworkHarness h(fixtures::WithoutServer());
    engine::log::ClearLines();
    Outcomes o;
    // No back end is registered, so nothing is sent to this address; the error comes from the hub
    // itself.
    CallEveryShape(ServerRequestType::HTTP, "http://127.0.0.1:9/live/geo", o);
    int gets = 0;
    // An error adds 1 and its absence 100, so a final value of 1 proves exactly one callback, and
    // that it carried an error.
    OstrelCommon::CallServer_Get(ServerRequestType::HTTP, "http://127.0.0.1:9/live/time",
                                 TextCallback([&](const Text& e, const Text&) { gets += IsNullOrEmpty(e) ? 100 : 1; }));
    EXPECT_EQ(o.typedCalls + o.textCalls + o.errorCalls + gets, 0);  // never inside the call
    EXPECT_TRUE(LogHas("Attempted to call server function of type not initialised: HTTP"));

    // Callbacks wait for the pump. Several rounds are run so that a second, unwanted call would
    // also show up in the counters.
    h.Pump(5);
    EXPECT_EQ(o.typedCalls, 1);
    EXPECT_EQ(o.textCalls, 1);
    EXPECT_EQ(o.errorCalls, 1);
    EXPECT_EQ(gets, 1);
    EXPECT_FALSE(IsNullOrEmpty(o.typedError));
    EXPECT_FALSE(o.typedReply.has_value());
    EXPECT_FALSE(IsNullOrEmpty(o.textError));
    EXPECT_FALSE(IsNullOrEmpty(o.errorError));
}

TEST(OstrelCommon, ASecondBackEndOfTheSameKindIsIgnored) {
    FrameworkHarness h;
    engine::log::ClearLines();
    auto first = OstrelHTTP::CreateAndRegister("first");
    // The second object is still created and keeps its own qualifier, but the hub does not use it:
    // setting the stage to "live" changes only the first.
    auto second = OstrelHTTP::CreateAndRegister("second");
    EXPECT_EQ(OstrelCommon::TryGetServerFunctions(ServerRequestType::HTTP), first.get());
    EXPECT_TRUE(LogHas("Server functions already contains a handler for HTTP"));
    OstrelCommon::SetHttpQualifier("live");
    EXPECT_EQ(first->GetQualifier(), "live");
    EXPECT_EQ(second->GetQualifier(), "second");
}

TEST(OstrelHTTP, TheStageReplacesTheMarkerOnlyWhenThereIsOne) {
    FrameworkHarness h;
    struct Case {
        std::string defaultStage;
        Qualifier argument;
        std::string expected;
    };
    // A given argument wins over the default, and nullopt falls back to it. An empty argument is
    // not the same as none: with the default "live" it still wins, and the marker {0} stays in the
    // address.
    const std::vector<Case> cases = {
        {"", std::string("live"), "https://api/live/wallet"},
        {"live", std::nullopt, "https://api/live/wallet"},
        {"dev", std::string("live"), "https://api/live/wallet"},
        {"", std::nullopt, "https://api/{0}/wallet"},
        {"live", std::string(""), "https://api/{0}/wallet"},
    };
    for (const Case& c : cases) {
        OstrelHTTP http(c.defaultStage);
        EXPECT_EQ(http.ResolveUrl("https://api/{0}/wallet", c.argument), c.expected)
            << "default '" << c.defaultStage << "' argument '" << c.argument.value_or("<null>") << "'";
    }

    // And on the wire: the stage decides which route the server sees.
    OstrelHTTP::CreateAndRegister("live");
    h.AddServerlessController();
    std::optional<CountryResponse> reply;
    // "unset" marks a callback that has not run yet. A null text could not do so, because that may
    // be what a successful call passes.
    Text error("unset");
    OstrelCommon::CallServer<CountryResponse>(ServerRequestType::HTTP, h.baseUrl() + "/{0}/geo", BasePayload(),
                                              [&](const Text& e, const std::optional<CountryResponse>& r) {
                                                  error = e;
                                                  reply = r;
                                              });
    ASSERT_TRUE(h.PumpUntil([&] { return error != Text("unset"); }));
    // The message is evaluated only when the check fails, and then the error does hold a text to
    // dereference.
    EXPECT_TRUE(IsNullOrEmpty(error)) << *error;
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->country, "GB");  // loopback callers get the server's default country
}

struct ReplyCase {
    const char* name;
    std::string bytes;       // what the peer answers
    // Speaks of the transfer alone. A 200 reply with {"country":7} is a success for the text
    // shape, yet gives the typed shape an error.
    bool success;            // the transfer and status say success
    // Null is allowed only where both flags are true, as the text is then never searched for. An
    // empty string matches at position 0 and so accepts any message.
    const char* errorText;   // expected error (substring) on failure, or for the typed shape
    bool typedParses;        // the typed shape gets a record
};

TEST(OstrelHTTP, EachCallbackShapeHearsEachKindOfOutcomeExactlyAsDocumented) {
    // In the last row the header announces 50 bytes but only the 6 of {"coun follow, so the
    // transfer fails in spite of its status 200.
    const std::vector<ReplyCase> cases = {
        {"success", RawHttpServer::Reply(200, R"({"country":"NL","extra":1})"), true, nullptr, true},
        {"forbidden", RawHttpServer::Reply(403, R"({"message":"Forbidden"})"), false, "Forbidden", false},
        {"error without message", RawHttpServer::Reply(502, "Bad Gateway"), false, "HTTP 502: Bad Gateway", false},
        {"success that does not parse", RawHttpServer::Reply(200, R"({"country":7})"), true, "country", false},
        {"success that is not JSON", RawHttpServer::Reply(200, "<html>"), true, "", false},
        {"cut short", "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{\"coun", false,
         "connection closed before the reply was complete", false},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Created before the harness and thus destroyed after it, so the peer is there for as long
        // as the client may still talk to it.
        RawHttpServer peer([&](const RawRequest&) { return c.bytes; });
        FrameworkHarness h(fixtures::WithoutServer());
        OstrelHTTP::CreateAndRegister();
        Outcomes o;
        CallEveryShape(ServerRequestType::HTTP, peer.Url("/live/geo"), o);
        int raw = 0;
        Text rawError("unset"), rawText("unset");
        OstrelCommon::CallServer_Get(ServerRequestType::HTTP, peer.Url("/live/geo"),
                                     TextCallback([&](const Text& e, const Text& t) {
                                         ++raw;
                                         rawError = e;
                                         rawText = t;
                                     }));
        // The error-only shape cannot be waited for by its counter, since it stays silent on
        // success; the empty queue stands in for it. The extra pumping afterwards gives a
        // duplicate callback the chance to be counted.
        ASSERT_TRUE(h.PumpUntil([&] { return o.typedCalls == 1 && o.textCalls == 1 && raw == 1 && h.http().Pending() == 0; }));
        h.Pump(3);

        // (error, T): one call; a record only when the reply parses.
        EXPECT_EQ(o.typedCalls, 1);
        EXPECT_EQ(o.typedReply.has_value(), c.typedParses);
        if (c.typedParses) {
            EXPECT_TRUE(IsNullOrEmpty(o.typedError));
            EXPECT_EQ(o.typedReply->country, "NL");
        } else {
            // A reply that arrived but did not parse also ends here: the typed shape never gets a
            // missing record without an error to explain it.
            ASSERT_FALSE(IsNullOrEmpty(o.typedError));
            EXPECT_NE(o.typedError->find(c.errorText), std::string::npos) << *o.typedError;
        }
        // (error, text): the reply text on success, a null text on failure.
        EXPECT_EQ(o.textCalls, 1);
        // (error): failures only.
        // raw GET shape: an empty text on failure.
        EXPECT_EQ(raw, 1);
        // Decided by the transfer, not by the content: the text "<html>" counts as a success for
        // both text shapes.
        if (c.success) {
            EXPECT_TRUE(IsNullOrEmpty(o.textError));
            EXPECT_TRUE(o.textReply.has_value());
            EXPECT_EQ(o.errorCalls, 0);
            EXPECT_TRUE(IsNullOrEmpty(rawError));
        } else {
            EXPECT_NE(o.textError.value_or("").find(c.errorText), std::string::npos);
            EXPECT_FALSE(o.textReply.has_value());
            EXPECT_EQ(o.errorCalls, 1);
            // The shapes must agree on the wording, so a caller sees the same error whichever one
            // it uses.
            EXPECT_EQ(o.errorError, o.textError);
            EXPECT_EQ(rawError, o.textError);
            EXPECT_EQ(rawText, Text(std::string()));
        }
    }
}

TEST(OstrelHTTP, PostsTheRecordWithAllItsFieldsAsJson) {
    std::string body, type;
    RawHttpServer peer([&](const RawRequest& r) {
        body = r.body;
        type = r.Header("Content-Type") ? *r.Header("Content-Type") : "";
        return RawHttpServer::Reply(200, "{}");
    });
    auto options = fixtures::WithoutServer();
    // Set before the harness is built, because the payload below takes its UID and FBid from this
    // device id.
    options.deviceId = "dev-1";
    FrameworkHarness h(options);
    OstrelHTTP::CreateAndRegister();
    GeoPayload payload;
    // This call passes no callback, so the test has to watch the peer's request count and the
    // client's queue to know that it is done.
    OstrelCommon::CallServer(ServerRequestType::HTTP, peer.Url("/x"), payload);
    ASSERT_TRUE(h.PumpUntil([&] { return peer.RequestCount() == 1 && h.http().Pending() == 0; }));
    EXPECT_EQ(type, "application/json");
    // Absent texts are written as null and empty ones as "", so the receiver can tell the two
    // apart.
    EXPECT_EQ(body,
              R"({"gameName":"Brightpip","UID":"dev-1","FBid":"dev-1","guest":true,"loginType":"None",)"
              R"("version":"1.4.2","geo":"","platform":"iOS","IDFA":"","walletAddress":null,"nftID":null,)"
              R"("zebedeeSupported":true,"note":"x"})");
}

TEST(OstrelHTTP, FrameworkApiRequestsAreSignedWithTheCallersIdentityAndOthersAreNot) {
    // Keyed by the request path, because the two replies may come in either order. Each value
    // reads "authorization|token", with "-" for a missing header, so an unsigned request gives
    // "-|-".
    std::map<std::string, std::string> authorization;
    RawHttpServer api([&](const RawRequest& r) {
        const std::string* a = r.Header("Authorization");
        const std::string* t = r.Header("X-Amz-Security-Token");
        authorization[r.target] = (a ? *a : "-") + "|" + (t ? "token" : "-");
        return RawHttpServer::Reply(200, R"({"DBID":"77"})");
    });
    // Identity from the real server; the framework API is the recording peer.
    FrameworkHarness h(fixtures::Adjusted([&](DeploymentSettings& d) { d.frameworkApiBaseUrl = api.Url("/api"); }));
    OstrelHTTP::CreateAndRegister();
    // Signing needs the serverless controller's credentials: set it up in the world.
    h.AddServerlessController();

    int done = 0;
    // Counts errors as well as replies; what matters here is what the peer recorded, not how the
    // calls ended.
    auto count = [&](const Text&, const std::optional<DBIDResponse>&) { ++done; };
    // Both addresses lie on the same host. Only this one is under the configured base "/api", so
    // the path, not the host, decides what is signed.
    OstrelCommon::CallServer<DBIDResponse>(ServerRequestType::HTTP, api.Url("/api/live/dbid"), BasePayload(), count);
    OstrelCommon::CallServer<DBIDResponse>(ServerRequestType::HTTP, api.Url("/elsewhere"), BasePayload(), count);
    ASSERT_TRUE(h.PumpUntil([&] { return done == 2; }));
    // Matches the region, service and closing part of the signature's credential scope. The date
    // in front of them is left out, as it changes from day to day.
    EXPECT_NE(authorization["/api/live/dbid"].find("/eu-west-2/execute-api/aws4_request"), std::string::npos)
        << authorization["/api/live/dbid"];
    EXPECT_NE(authorization["/api/live/dbid"].find("|token"), std::string::npos);
    EXPECT_EQ(authorization["/elsewhere"], "-|-");
}

TEST(OstrelHTTP, TheServerAcceptsTheSignedDbidRequestAndRefusesAnUnsignedOne) {
    FrameworkHarness h;
    OstrelHTTP::CreateAndRegister();
    h.AddServerlessController();

    Text error("unset");
    std::optional<DBIDResponse> reply;
    OstrelCommon::CallServer<DBIDResponse>(ServerRequestType::HTTP, h.baseUrl() + "/live/dbid", BasePayload(),
                                           [&](const Text& e, const std::optional<DBIDResponse>& r) {
                                               error = e;
                                               reply = r;
                                           });
    ASSERT_TRUE(h.PumpUntil([&] { return error != Text("unset"); }));
    EXPECT_TRUE(IsNullOrEmpty(error)) << *error;
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->DBID.empty());

    // The same request without the signature (straight through the client) is refused.
    std::optional<engine::net::Response> raw;
    // Goes to the network client directly and so passes by the back end that adds the signature;
    // the address, content type and payload are otherwise those of a normal call.
    h.http().Send({engine::net::Method::Post, h.baseUrl() + "/live/dbid", {{"Content-Type", "application/json"}},
                   engine::json::Write(BasePayload())},
                  [&](engine::net::Response r) { raw = std::move(r); });
    ASSERT_TRUE(h.PumpUntil([&] { return raw.has_value(); }));
    // Together with the accepted call above this shows that the signature makes the difference,
    // not the address or the body.
    EXPECT_EQ(raw->status, 403);
}

TEST(BasePayload, CarriesTheAdvertisingIdOnlyOnceItIsKnown) {
    FrameworkHarness h(fixtures::WithoutServer());
    // A payload copies the identity when it is constructed. This one keeps its empty id after
    // SetIDFA, so a payload held for later use does not pick up the change.
    const BasePayload before;
    Account::SetIDFA("ad-123");
    const BasePayload after;
    EXPECT_EQ(before.IDFA, "");
    EXPECT_EQ(after.IDFA, "ad-123");
    EXPECT_EQ(after.UID, "device-under-test");
    EXPECT_EQ(after.FBid, after.UID);
}

}  // namespace
