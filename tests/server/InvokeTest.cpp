#include "tests/server/ServerFixture.hpp"

namespace server::testing {
namespace {

using Invoke = ServerFixture;

const std::string kWin = R"("requestType":"submit","gameWon":true,"moves":120,"gameTime":300)";

TEST_F(Invoke, RunsEachFunctionWithTheLambdaReplyShape) {
    TempCredentials who = Player("p-shape");

    Reply settings = client_->Invoke(who, "GameSettings", BasePayload("p-shape"));
    ASSERT_EQ(settings.status, 200) << settings.body;
    auto doc = boost::json::parse(settings.body).as_object();
    EXPECT_TRUE(doc.contains("awsEventSettings"));
    // Links in the document point back at this server.
    EXPECT_EQ(std::string(doc.at("WalletURLs").at("Terms").as_string()), url_ + "/public/terms.html");
    EXPECT_EQ(settings.Header("X-Amz-Executed-Version"), "$LATEST");

    Reply events = client_->Invoke(who, "Framework-RecordEventBatch",
                                   R"({"events":[{"UID":"p-shape","eventDescription":"Lobby_Ready"}]})");
    ASSERT_EQ(events.status, 200) << events.body;
    EXPECT_EQ(boost::json::parse(events.body).at("accepted").as_int64(), 1);

    Reply core = client_->Invoke(who, "Vozeruzaz-Core", BasePayload("p-shape", kWin));
    ASSERT_EQ(core.status, 200) << core.body;
    EXPECT_EQ(boost::json::parse(core.body).at("won").as_int64(), 1);

    // A function error is a 200 with the error header and errorMessage / errorType.
    Reply bad = client_->Invoke(who, "Vozeruzaz-Core", BasePayload("p-shape", R"("requestType":"teleport")"));
    EXPECT_EQ(bad.status, 200);
    EXPECT_EQ(bad.Header("X-Amz-Function-Error"), "Unhandled");
    auto error = boost::json::parse(bad.body).as_object();
    EXPECT_NE(std::string(error.at("errorMessage").as_string()).find("teleport"), std::string::npos);
    EXPECT_EQ(error.at("errorType").as_string(), "InvalidRequestType");
}

TEST_F(Invoke, NamesFunctionsTheWaysTheFunctionServiceDoes) {
    TempCredentials who = Player("p-names");
    const std::string get = BasePayload("p-names", R"("requestType":"get")");
    struct Case {
        std::string function;
        std::string qualifier;
        int status;
        const char* errorType;
    };
    const Case cases[] = {
        {"Vozeruzaz-Core", "live", 200, ""},
        {"Vozeruzaz-Core", "", 200, ""},
        {"Vozeruzaz-Core", "$LATEST", 200, ""},
        {"Vozeruzaz-Core:live", "", 200, ""},
        {"arn:aws:lambda:us-east-1:000000000000:function:Vozeruzaz-Core:live", "live", 200, ""},
        {"arn:aws:lambda:us-east-1:000000000000:function:Vozeruzaz-Core:live", "", 200, ""},
        {"arn:aws:lambda:us-east-1:000000000000:function:Vozeruzaz-Core", "", 200, ""},
        {"arn:aws:lambda:us-east-1:000000000000:function:Vozeruzaz-Core", "dev", 200, ""},
        {"000000000000:function:Vozeruzaz-Core", "", 200, ""},
        {"000000000000:function:Vozeruzaz-Core", "live", 200, ""},
        {"000000000000:function:Vozeruzaz-Core:$LATEST", "", 200, ""},
        {"arn:aws:lambda:us-east-1:000000000000:function:Vozeruzaz-Core:live", "dev", 400,
         "InvalidParameterValueException"},
        {"arn:aws:lambda:us-east-1:000000000000:function:Vozeruzaz-Core:live:x", "", 400,
         "InvalidParameterValueException"},
        {"arn:aws:lambda:us-east-1:000000000000:function:", "", 400, "InvalidParameterValueException"},
        {"arn:aws:s3:us-east-1:000000000000:function:Vozeruzaz-Core", "", 400, "InvalidParameterValueException"},
        {"00000000000x:function:Vozeruzaz-Core", "", 400, "InvalidParameterValueException"},
        {"Vozeruzaz-Core:", "", 400, "InvalidParameterValueException"},
        {"arn:aws:lambda:us-east-1:111111111111:function:Vozeruzaz-Core", "", 404, "ResourceNotFoundException"},
        {"arn:aws:lambda:eu-west-1:000000000000:function:Vozeruzaz-Core", "", 404, "ResourceNotFoundException"},
        {"111111111111:function:Vozeruzaz-Core", "", 404, "ResourceNotFoundException"},
        {"Vozeruzaz-Core:dev", "live", 400, "InvalidParameterValueException"},
        {"Vozeruzaz-Core", "staging", 404, "ResourceNotFoundException"},
        {"Vozeruzaz-Nothing", "live", 404, "ResourceNotFoundException"},
        {"a:b:c", "live", 400, "InvalidParameterValueException"},
    };
    for (const Case& c : cases) {
        Reply r = client_->Invoke(who, c.function, get, c.qualifier);
        EXPECT_EQ(r.status, c.status) << c.function << " / " << c.qualifier << ": " << r.body;
        EXPECT_EQ(r.Header("x-amzn-ErrorType"), c.errorType) << c.function;
        if (c.status != 200) {
            EXPECT_FALSE(boost::json::parse(r.body).at("message").as_string().empty());
        }
    }
    Reply missing = client_->Invoke(who, "Vozeruzaz-Nothing", get);
    EXPECT_EQ(std::string(boost::json::parse(missing.body).at("message").as_string()),
              "Function not found: arn:aws:lambda:us-east-1:000000000000:function:Vozeruzaz-Nothing:live");
}

TEST_F(Invoke, EventAndDryRunInvocationsAnswerWithoutABody) {
    TempCredentials who = Player("p-async");
    SignOverrides event;
    event.extraHeaders = {{"X-Amz-Invocation-Type", "Event"}};
    Reply queued = client_->Invoke(who, "Vozeruzaz-Core", BasePayload("p-async", kWin), "live", event);
    EXPECT_EQ(queued.status, 202);
    EXPECT_TRUE(queued.body.empty());
    SignOverrides dryRun;
    dryRun.extraHeaders = {{"X-Amz-Invocation-Type", "DryRun"}};
    EXPECT_EQ(client_->Invoke(who, "Vozeruzaz-Core", BasePayload("p-async", kWin), "live", dryRun).status, 204);
    // The event ran, the dry run did not.
    EXPECT_EQ(Stats(who, "p-async").at("played").as_int64(), 1);
}

// Every refused request: the right status and error type, a message a
// client can show, and no trace in the player's data.
TEST_F(Invoke, RefusesForgedStaleForeignAndMalformedRequestsAndStoresNothing) {
    TempCredentials victim = Player("victim");
    TempCredentials other = Player("other");
    auto stranger = client_->NewPlayerCredentials();
    ASSERT_TRUE(stranger);
    const std::string win = BasePayload("victim", kWin);

    struct Case {
        const char* what;
        std::function<Reply()> send;
        int status;
        const char* errorType;
    };
    auto withTamper = [&](std::function<void(sigv4::Request&, std::string&)> tamper) {
        SignOverrides o;
        o.afterSigning = std::move(tamper);
        return o;
    };
    auto header = [](sigv4::Request& r, const char* name) -> std::string& {
        for (auto& h : r.headers)
            if (text::EqualsIgnoringCase(h.name, name)) return h.value;
        r.headers.push_back({name, ""});
        return r.headers.back().value;
    };
    const Case cases[] = {
        {"invocation type added after signing",
         [&] {
             return client_->Invoke(victim, "Vozeruzaz-Core", win, "live", withTamper([&](sigv4::Request& r, auto&) {
                                        header(r, "X-Amz-Invocation-Type") = "Event";
                                    }));
         },
         403, "InvalidSignatureException"},
        {"log type added after signing",
         [&] {
             return client_->Invoke(victim, "Vozeruzaz-Core", win, "live", withTamper([&](sigv4::Request& r, auto&) {
                                        header(r, "X-Amz-Log-Type") = "Tail";
                                    }));
         },
         403, "InvalidSignatureException"},
        {"tampered body",
         [&] {
             return client_->Invoke(victim, "Vozeruzaz-Core", win, "live", withTamper([](auto&, std::string& body) {
                                        body.replace(body.find("120"), 3, "999");
                                    }));
         },
         403, "InvalidSignatureException"},
        {"tampered qualifier",
         [&] {
             return client_->Invoke(victim, "Vozeruzaz-Core", win, "live",
                                    withTamper([](sigv4::Request& r, std::string&) { r.query = "Qualifier=dev"; }));
         },
         403, "InvalidSignatureException"},
        {"wrong secret",
         [&] {
             TempCredentials forged = victim;
             forged.keys.secretAccessKey = "not-the-secret";
             return client_->Invoke(forged, "Vozeruzaz-Core", win);
         },
         403, "InvalidSignatureException"},
        {"unknown access key",
         [&] {
             TempCredentials forged = victim;
             forged.keys.accessKeyId = "ASIAAAAAAAAAAAAAAAAA";
             return client_->Invoke(forged, "Vozeruzaz-Core", win);
         },
         403, "UnrecognizedClientException"},
        {"missing session token",
         [&] {
             TempCredentials forged = victim;
             forged.keys.sessionToken.clear();
             return client_->Invoke(forged, "Vozeruzaz-Core", win);
         },
         403, "UnrecognizedClientException"},
        {"session token of other keys",
         [&] {
             TempCredentials forged = victim;
             forged.keys.sessionToken = other.keys.sessionToken;
             return client_->Invoke(forged, "Vozeruzaz-Core", win);
         },
         403, "UnrecognizedClientException"},
        {"no signature",
         [&] {
             return client_->Invoke(
                 victim, "Vozeruzaz-Core", win, "live", withTamper([&](sigv4::Request& r, std::string&) {
                     std::erase_if(r.headers,
                                   [](const auto& h) { return text::EqualsIgnoringCase(h.name, "authorization"); });
                 }));
         },
         403, "MissingAuthenticationTokenException"},
        {"garbled signature header",
         [&] {
             return client_->Invoke(victim, "Vozeruzaz-Core", win, "live",
                                    withTamper([&](sigv4::Request& r, std::string&) {
                                        header(r, "Authorization") = "AWS4-HMAC-SHA256 Credential=only";
                                    }));
         },
         403, "IncompleteSignatureException"},
        {"replayed old date",
         [&] {
             SignOverrides o;
             o.signingTime = clock_->NowSeconds() - 6 * 60;
             return client_->Invoke(victim, "Vozeruzaz-Core", win, "live", o);
         },
         403, "InvalidSignatureException"},
        {"date from the future",
         [&] {
             SignOverrides o;
             o.signingTime = clock_->NowSeconds() + 6 * 60;
             return client_->Invoke(victim, "Vozeruzaz-Core", win, "live", o);
         },
         403, "InvalidSignatureException"},
        {"signed for another service",
         [&] {
             SignOverrides o;
             o.service = "execute-api";
             return client_->Invoke(victim, "Vozeruzaz-Core", win, "live", o);
         },
         403, "InvalidSignatureException"},
        {"another player's id", [&] { return client_->Invoke(other, "Vozeruzaz-Core", win); }, 403,
         "AccessDeniedException"},
        {"another player's id from a fresh identity", [&] { return client_->Invoke(*stranger, "Vozeruzaz-Core", win); },
         403, "AccessDeniedException"},
        {"UID and FBid disagree",
         [&] {
             std::string mixed = win;
             mixed.replace(mixed.find("\"FBid\":\"victim\""), 15, "\"FBid\":\"other\"");
             return client_->Invoke(victim, "Vozeruzaz-Core", mixed);
         },
         400, "InvalidRequestContentException"},
        {"no player id",
         [&] { return client_->Invoke(victim, "Vozeruzaz-Core", R"({"requestType":"submit","gameWon":true})"); }, 400,
         "InvalidRequestContentException"},
        {"oversized body for the function",
         [&] {
             std::string big = BasePayload("victim", kWin + R"(,"padding":")" + std::string(20 * 1024, 'x') + "\"");
             return client_->Invoke(victim, "Vozeruzaz-Core", big);
         },
         413, "RequestTooLargeException"},
        {"body over the service limit",
         [&] { return client_->Invoke(victim, "Vozeruzaz-Core", std::string(6 * 1024 * 1024 + 1, ' ')); }, 413,
         "RequestTooLargeException"},
        {"malformed JSON",
         [&] { return client_->Invoke(victim, "Vozeruzaz-Core", R"({"UID":"victim","requestType":"submit",)"); }, 400,
         "InvalidRequestContentException"},
    };
    for (const Case& c : cases) {
        Reply r = c.send();
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
        EXPECT_EQ(r.Header("x-amzn-ErrorType"), c.errorType) << c.what;
        ASSERT_FALSE(r.body.empty()) << c.what;
        EXPECT_FALSE(boost::json::parse(r.body).at("message").as_string().empty()) << c.what;
    }
    auto stats = Stats(victim, "victim");
    EXPECT_EQ(stats.at("played").as_int64(), 0);
    EXPECT_EQ(Stats(other, "other").at("played").as_int64(), 0);
}

TEST_F(Invoke, SignatureMessagesSayWhatWentWrong) {
    TempCredentials who = Player("p-messages");
    SignOverrides old;
    old.signingTime = clock_->NowSeconds() - 10 * 60;
    Reply stale = client_->Invoke(who, "Vozeruzaz-Core", BasePayload("p-messages", kWin), "live", old);
    EXPECT_EQ(std::string(boost::json::parse(stale.body).at("message").as_string()).rfind("Signature expired: ", 0), 0u)
        << stale.body;

    // Within five minutes either way a clock difference is tolerated.
    SignOverrides skewed;
    skewed.signingTime = clock_->NowSeconds() - 4 * 60;
    EXPECT_EQ(client_->Invoke(who, "Vozeruzaz-Core", BasePayload("p-messages", kWin), "live", skewed).status, 200);
}

TEST_F(Invoke, ExpiredCredentialsAreRefusedAndFreshOnesWork) {
    TempCredentials who = Player("p-expiry");
    clock_->Advance(std::chrono::seconds(3601));
    // Signed now (by the moved clock), so only the expiry is wrong.
    SignOverrides now;
    now.signingTime = clock_->NowSeconds();
    Reply r = client_->Invoke(who, "Vozeruzaz-Core", BasePayload("p-expiry", kWin), "live", now);
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(r.Header("x-amzn-ErrorType"), "ExpiredTokenException");
    EXPECT_EQ(std::string(boost::json::parse(r.body).at("message").as_string()),
              "The security token included in the request is expired");

    // New credentials of the same identity still speak for the same player.
    Reply creds = client_->IdentityCall("AWSCognitoIdentityService.GetCredentialsForIdentity",
                                        R"({"IdentityId":")" + who.identityId + R"("})");
    ASSERT_EQ(creds.status, 200);
    auto c = boost::json::parse(creds.body).at("Credentials").as_object();
    TempCredentials renewed{who.identityId,
                            {c.at("AccessKeyId").as_string().c_str(), c.at("SecretKey").as_string().c_str(),
                             c.at("SessionToken").as_string().c_str()},
                            c.at("Expiration").to_number<std::int64_t>()};
    Reply ok = client_->Invoke(renewed, "Vozeruzaz-Core", BasePayload("p-expiry", kWin), "live", now);
    EXPECT_EQ(ok.status, 200) << ok.body;
    EXPECT_EQ(boost::json::parse(ok.body).at("played").as_int64(), 1);
}

TEST_F(Invoke, KeysWorkInTheRegionOfTheirIdentityPoolOnly) {
    auto london = client_->NewPlayerCredentials("eu-west-2:5d0c6b7a-1e2f-4a3b-8c9d-0e1f2a3b4c5d");
    ASSERT_TRUE(london);
    EXPECT_EQ(london->identityId.rfind("eu-west-2:", 0), 0u) << london->identityId;
    SignOverrides inLondon;
    inLondon.region = "eu-west-2";
    EXPECT_EQ(client_->Invoke(*london, "GameSettings", "{}", "live", inLondon).status, 200);
    Reply elsewhere = client_->Invoke(*london, "GameSettings", "{}");  // signed for us-east-1
    EXPECT_EQ(elsewhere.status, 403);
    EXPECT_EQ(elsewhere.Header("x-amzn-ErrorType"), "InvalidSignatureException");
}

class InvokeRateLimit : public ServerFixture {
    void Tune(ServerOptions& options) override {
        options.adjustSettings = [](ServerSettings& s) { s.rateLimit = {0.01, 3}; };
    }
};

TEST_F(InvokeRateLimit, ThrottlesEachIdentityOnItsOwn) {
    auto first = client_->NewPlayerCredentials();
    auto second = client_->NewPlayerCredentials();
    ASSERT_TRUE(first && second);
    const std::string get = BasePayload("p-rate", R"("requestType":"get")");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(client_->Invoke(*first, "Vozeruzaz-Core", get).status, 200) << i;
    Reply limited = client_->Invoke(*first, "Vozeruzaz-Core", get);
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(limited.Header("x-amzn-ErrorType"), "TooManyRequestsException");
    EXPECT_FALSE(limited.Header("Retry-After").empty());
    EXPECT_EQ(boost::json::parse(limited.body).at("message").as_string(), "Rate Exceeded.");
    // Another caller is not held back by the first one's burst.
    EXPECT_EQ(client_->Invoke(*second, "GameSettings", "{}").status, 200);
}

}  // namespace
}  // namespace server::testing
