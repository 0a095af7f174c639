// The serverless client against the embedded back end: identity-pool
// credentials, signed invocations, the outcome of each callback shape, and
// the typed cache on top.

#include <gtest/gtest.h>

#include "common/Account.hpp"
#include "common/BasePayload.hpp"
#include "common/OstrelCommon.hpp"
#include "common/storage/LocalPrefs.hpp"
#include "engine/core/GameObject.hpp"
#include "base/log/Log.hpp"
#include "packages/aws/AWSBridge.hpp"
#include "packages/aws/LambdaError.hpp"
#include "packages/aws/OstrelAWSController.hpp"
#include "tests/common/fixtures/FrameworkHarness.hpp"

namespace {

using namespace Ostrel;
using namespace Ostrel::AWS;
using fixtures::FrameworkHarness;
using namespace std::chrono_literals;

// The function most tests call; the requestType in the payload chooses what it does.
constexpr const char* kCore = "Vozeruzaz-Core";

// Parameters for the function on top of the base payload. A name left null stands for a request
// that has none.
struct CorePayload : BasePayload {
    std::string requestType = "get";
    Text name;
};
// Lists the fields for reflection, base included. A field added to the struct but not here would
// stay unseen by code that works from the description.
BOOST_DESCRIBE_STRUCT(CorePayload, (BasePayload), (requestType, name))

CorePayload Request(std::string type, Text name = {}) {
    CorePayload p;
    p.requestType = std::move(type);
    p.name = std::move(name);
    return p;
}

// The counts start at -1, so a played of 0 in a test can only come from the reply.
struct Core {
    int played = -1;
    int won = -1;
    std::string displayName;
};
BOOST_DESCRIBE_STRUCT(Core, (), (played, won, displayName))

// A record the statistics reply cannot fill: `played` is a number there.
struct CoreWithTextPlayed {
    std::string played;
};
BOOST_DESCRIBE_STRUCT(CoreWithTextPlayed, (), (played))

struct Shapes {
    // Counts how often each kind of callback ran and keeps what it last heard. Done() asks for
    // exactly one call each, so a second call turns it false again.
    int typed = 0, text = 0, error = 0;
    Text typedError, textError, errorError, textReply;
    std::optional<Core> record;
    bool Done() const { return typed == 1 && text == 1 && error == 1; }
};

// Sends the same request three times, once for each kind of callback, so their outcomes can be
// compared. The callbacks keep a reference to s, which has to outlive the calls.
void InvokeEveryShape(const std::string& function, const CorePayload& payload, Shapes& s, const Qualifier& q = {}) {
    OstrelCommon::CallServer<Core>(ServerRequestType::AWS, function, payload,
                                   [&s](const Text& e, const std::optional<Core>& r) {
                                       ++s.typed;
                                       s.typedError = e;
                                       s.record = r;
                                   },
                                   q);
    // Naming TextCallback, and ErrorCallback below, picks the overload; the typed form is chosen
    // by its template argument instead.
    OstrelCommon::CallServer(ServerRequestType::AWS, function, payload, TextCallback([&s](const Text& e, const Text& t) {
                                 ++s.text;
                                 s.textError = e;
                                 s.textReply = t;
                             }),
                             q);
    OstrelCommon::CallServer(ServerRequestType::AWS, function, payload, ErrorCallback([&s](const Text& e) {
                                 ++s.error;
                                 s.errorError = e;
                             }),
                             q);
}

TEST(AWSConnection, RegionTableAndConnectionChoice) {
    using R = AWSConnection::AWSRegion;
    EXPECT_EQ(RegionSystemName(R::EUWest2), "eu-west-2");
    EXPECT_EQ(RegionSystemName(R::USEast1), "us-east-1");
    EXPECT_EQ(RegionSystemName(R::APSoutheast3), "ap-northeast-1");
    EXPECT_EQ(RegionSystemName(R::APNortheast1), "ap-northeast-1");
    EXPECT_EQ(RegionSystemName(R::APNortheast3), "ap-northeast-3");
    // A number outside the region table gives no name rather than a default, just as an unknown
    // name gives no region below.
    EXPECT_EQ(RegionSystemName(static_cast<R>(16)), std::nullopt);
    EXPECT_EQ(RegionFromName("eu-central-1"), R::EUCentral1);
    EXPECT_EQ(RegionFromName("mars-north-1"), std::nullopt);

    // The key "eu" appears twice on purpose, to show that the order of the table decides.
    const std::vector<AWSConnection> table = {{"eu", "pool-eu", R::EUWest2}, {"us", "pool-us", R::USEast1},
                                              {"eu", "pool-eu-2", R::EUWest1}};
    EXPECT_EQ(ChooseConnection(table, "us", "eu")->PoolId, "pool-us");      // the override wins
    EXPECT_EQ(ChooseConnection(table, "", "eu")->PoolId, "pool-eu");        // first of the standard key
    EXPECT_EQ(ChooseConnection(table, "asia", "eu")->PoolId, "pool-eu");    // unknown override: standard
    // With neither key in the table the result is a null pointer, so callers have to check before
    // using it.
    EXPECT_EQ(ChooseConnection(table, "", "asia"), nullptr);
}

TEST(LambdaError, OnlyATopLevelErrorMessageFieldMakesAFailure) {
    // The flag says whether the service marked the reply as a function error. An empty expected
    // error means the reply counts as a success.
    struct Case {
        const char* output;
        bool flagged;
        std::optional<std::string> error;
    };
    // Two things make a failure: the flag, or a top-level errorMessage field. The same word as a
    // value, inside an array or in a nested object does not count. A failure with no usable
    // message, such as a null or empty one or a flag without the field, gets the fixed text
    // kUnnamedFunctionError.
    const Case cases[] = {
        {R"({"errorMessage":"Player not found","errorType":"X"})", true, "Player not found"},
        {R"({"errorMessage":"unflagged"})", false, "unflagged"},
        {R"({"displayName":"errorMessage"})", false, std::nullopt},
        {R"({"groups":[{"name":"errorMessage"}]})", false, std::nullopt},
        {R"({"data":{"errorMessage":"nested"}})", false, std::nullopt},
        {R"({"errorMessage":null})", false, kUnnamedFunctionError},
        {R"({"errorMessage":""})", false, kUnnamedFunctionError},
        {R"({"ok":true})", true, kUnnamedFunctionError},
        {R"("errorMessage")", false, std::nullopt},
        {"not json", false, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(DetectLambdaError(c.output, c.flagged), c.error) << c.output;
}

TEST(OstrelAWSController, EachCallbackShapeHearsASuccessAndAFunctionError) {
    FrameworkHarness h;
    h.AddServerlessController();

    Shapes ok;
    // The text and typed forms have to agree: both show played as 0 for a player who has no games
    // yet.
    InvokeEveryShape(kCore, Request("get"), ok);
    ASSERT_TRUE(h.PumpUntil([&] { return ok.Done(); }));
    EXPECT_TRUE(IsNullOrEmpty(ok.typedError));
    ASSERT_TRUE(ok.record);
    EXPECT_EQ(ok.record->played, 0);
    EXPECT_TRUE(IsNullOrEmpty(ok.textError));
    EXPECT_NE(ok.textReply.value_or("").find("\"played\":0"), std::string::npos);
    EXPECT_TRUE(IsNullOrEmpty(ok.errorError));  // (error) is called on success too

    Shapes bad;
    // An unknown requestType makes the function itself fail, so there is an output to pass on,
    // unlike the failures tested further down.
    InvokeEveryShape(kCore, Request("bogus"), bad);
    ASSERT_TRUE(h.PumpUntil([&] { return bad.Done(); }));
    const std::string message = "requestType 'bogus' is not one this function answers";
    EXPECT_EQ(bad.typedError, Text(message));
    // The typed form gets no record, while the text form still receives the failed output.
    EXPECT_FALSE(bad.record);
    EXPECT_EQ(bad.textError, Text(message));
    EXPECT_NE(bad.textReply.value_or("").find("\"errorMessage\""), std::string::npos);  // the whole output
    EXPECT_EQ(bad.errorError, Text(message));
}

TEST(OstrelAWSController, PlayerTextThatSaysErrorMessageIsAnOrdinaryReply) {
    FrameworkHarness h;
    h.AddServerlessController();
    // A success leaves the error empty, so a starting text of its own is needed to see that the
    // callback has run.
    Text error("unset");
    Text reply;
    OstrelCommon::CallServer(ServerRequestType::AWS, kCore, Request("setDisplayName", std::string("errorMessage")),
                             TextCallback([&](const Text& e, const Text& r) {
                                 error = e;
                                 reply = r;
                             }));
    ASSERT_TRUE(h.PumpUntil([&] { return error != Text("unset"); }));
    EXPECT_TRUE(IsNullOrEmpty(error)) << *error;
    // The complete reply is compared, so the name went out and came back unchanged.
    EXPECT_EQ(reply, Text(R"({"displayName":"errorMessage"})"));
}

TEST(OstrelAWSController, AReplyThatDoesNotFitTheRecordIsAFailureWithTheParsersMessage) {
    FrameworkHarness h;
    h.AddServerlessController();
    int calls = 0;
    Text error;
    // Starts as true, so false below proves that the callback was called without a record.
    bool record = true;
    OstrelCommon::CallServer<CoreWithTextPlayed>(ServerRequestType::AWS, kCore, Request("get"),
                                                 [&](const Text& e, const std::optional<CoreWithTextPlayed>& r) {
                                                     ++calls;
                                                     error = e;
                                                     record = r.has_value();
                                                 });
    ASSERT_TRUE(h.PumpUntil([&] { return calls == 1; }));
    // Extra frames after the first call would bring out a second one, for instance one report from
    // the parser and another from the transport.
    h.Pump(3);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(record);
    ASSERT_FALSE(IsNullOrEmpty(error));
    // The message has to name the field that did not fit.
    EXPECT_NE(error->find("played"), std::string::npos) << *error;
}

// One way for an invocation to fail before the function gives any output. Each case prepares its
// own controller, because the region case needs another setup.
struct FailureCase {
    const char* name;
    const char* function;
    Qualifier qualifier;
    std::function<void(FrameworkHarness&)> setUp;
    const char* expect;  // part of the error text every shape hears
};

TEST(OstrelAWSController, AnInvocationThatFailsWithoutOutputCallsEveryShapeOnce) {
    const std::vector<FailureCase> cases = {
        {"unknown function", "No-Such-Function", std::nullopt, [](FrameworkHarness& h) { h.AddServerlessController(); },
         "Function not found"},
        {"unknown alias", kCore, std::string("nope"), [](FrameworkHarness& h) { h.AddServerlessController(); },
         "Function not found"},
        {"no connection for the region key",
         kCore,
         std::nullopt,
         [](FrameworkHarness& h) {
             // Passing false leaves the start to the caller, so the region key can be changed
             // before Init() reads it.
             auto& c = h.AddServerlessController(false);
             c._defaultRegion = "nowhere";
             c.Init();
         },
         "no region connection"},
    };
    for (const FailureCase& c : cases) {
        // Adds the case name to each failure message from the loop body.
        SCOPED_TRACE(c.name);
        FrameworkHarness h;
        c.setUp(h);
        Shapes s;
        InvokeEveryShape(c.function, Request("get"), s, c.qualifier);
        // The wait also covers open requests, so a late reply cannot call a callback after the
        // counts are checked.
        ASSERT_TRUE(h.PumpUntil([&] { return s.Done() && h.http().Pending() == 0; }));
        h.Pump(3);
        EXPECT_TRUE(s.Done());
        for (const Text& e : {s.typedError, s.textError, s.errorError}) {
            ASSERT_FALSE(IsNullOrEmpty(e));
            EXPECT_NE(e->find(c.expect), std::string::npos) << *e;
        }
        EXPECT_FALSE(s.record);
        // The text form gets a reply that is set but has no content, not a null one.
        EXPECT_EQ(s.textReply, Text(std::string()));
    }

    // No back end at all: the identity exchange itself fails.
    FrameworkHarness down(fixtures::WithoutServer());
    down.AddServerlessController();
    Shapes s;
    // The first call needs credentials, so with no server it already stops at the identity
    // request, and that error has to reach the callbacks.
    InvokeEveryShape(kCore, Request("get"), s);
    ASSERT_TRUE(down.PumpUntil([&] { return s.Done(); }));
    EXPECT_NE(s.typedError.value_or("").find("identity request failed"), std::string::npos) << *s.typedError;
}

TEST(AWSLambda, TheConfiguredAliasIsTheDefaultAndAnArgumentOverridesIt) {
    FrameworkHarness h;
    h.AddServerlessController();
    // Sets an alias that does not exist, so a call that uses the default is bound to fail and
    // shows which alias it used.
    OstrelCommon::SetGameConfig(R"({"awsQualifier":"nope"})");
    EXPECT_EQ(OstrelCommon::TryGetServerFunctions(ServerRequestType::AWS)->GetQualifier(), "nope");
    Shapes byDefault, byArgument;
    InvokeEveryShape(kCore, Request("get"), byDefault);
    InvokeEveryShape(kCore, Request("get"), byArgument, std::string("live"));
    ASSERT_TRUE(h.PumpUntil([&] { return byDefault.Done() && byArgument.Done(); }));
    // The error names the function together with its alias, which proves the configured one was
    // sent.
    EXPECT_NE(byDefault.typedError.value_or("").find(":nope"), std::string::npos);
    // The same call with an explicit alias succeeds although the configured default is still in
    // force.
    EXPECT_TRUE(IsNullOrEmpty(byArgument.typedError)) << *byArgument.typedError;
}

TEST(AWSLambda, AGetOfTheServerlessKindAnswersOnceWithAnError) {
    FrameworkHarness h;
    h.AddServerlessController();
    int calls = 0;
    Text error;
    OstrelCommon::CallServer_Get(ServerRequestType::AWS, kCore, TextCallback([&](const Text& e, const Text&) {
                                     ++calls;
                                     error = e;
                                 }));
    // A fixed number of frames and no wait: the error has to come without a server's answer, and a
    // second call would show up too.
    h.Pump(5);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(IsNullOrEmpty(error));
}

class Credentials : public ::testing::Test {
protected:
    // Runs one "get" and returns the access key it was signed with.
    std::string InvokeAndGetKey(FrameworkHarness& h) {
        Text error("unset");
        OstrelCommon::CallServer<Core>(ServerRequestType::AWS, kCore, Request("get"),
                                       [&](const Text& e, const std::optional<Core>&) { error = e; });
        EXPECT_TRUE(h.PumpUntil([&] { return error != Text("unset"); }));
        EXPECT_TRUE(IsNullOrEmpty(error)) << error.value_or("");
        // Read after the call has finished, when the credentials it used are still the current
        // ones. With none the result is an empty string, which the tests check for.
        const auto& c = OstrelAWSController::Credentials();
        return c ? c->accessKeyId : std::string();
    }
};

TEST_F(Credentials, AreReusedThenReplacedShortlyBeforeTheyExpire) {
    FrameworkHarness h;
    h.AddServerlessController();
    const std::string first = InvokeAndGetKey(h);
    ASSERT_FALSE(first.empty());
    // The clock has not moved, so the second call has to use the same key.
    EXPECT_EQ(InvokeAndGetKey(h), first);

    // The server hands out one-hour credentials; 56 minutes on, they are
    // within the refresh margin and the next call gets new ones.
    h.clock().Advance(56min);
    const std::string second = InvokeAndGetKey(h);
    // Four of the sixty minutes are left, so the credentials were still valid and the change comes
    // from the margin, not from a refusal.
    EXPECT_NE(second, first);
    // Long after the first ones expired on the server, calls still go through.
    h.clock().Advance(2h);
    EXPECT_NE(InvokeAndGetKey(h), second);
}

TEST_F(Credentials, OneIdentityServesThePlayerAcrossRestarts) {
    FrameworkHarness h;
    auto& controller = h.AddServerlessController();
    (void)controller;
    // Credentials are fetched by the first call, so without it the next line would read an empty
    // optional.
    InvokeAndGetKey(h);
    const std::string identity = OstrelAWSController::Credentials()->identityId;
    ASSERT_FALSE(identity.empty());

    // The credentials held in memory do not matter here; the identity has to come from what is
    // kept between runs.
    h.Restart();
    h.AddServerlessController();
    InvokeAndGetKey(h);  // the server binds the player id to its identity: a new identity would be refused
    EXPECT_EQ(OstrelAWSController::Credentials()->identityId, identity);
}

TEST_F(Credentials, SecretsNeverReachTheLog) {
    FrameworkHarness h;
    h.AddServerlessController();
    // Clears lines from earlier tests, so only this run is searched.
    engine::log::ClearLines();
    InvokeAndGetKey(h);
    // An empty callback also has to be accepted; this call is made only for what it logs.
    OstrelCommon::CallServer(ServerRequestType::AWS, kCore, Request("get"), TextCallback());
    h.Pump(20);
    const auto& c = OstrelAWSController::Credentials();
    // Without credentials there would be nothing to search for and the loop would prove nothing.
    ASSERT_TRUE(c);
    for (const auto& line : engine::log::LastLines(500)) {
        EXPECT_EQ(line.find(c->secretKey), std::string::npos) << line;
        EXPECT_EQ(line.find(c->sessionToken), std::string::npos) << line;
    }
}

// ---- the typed cache ----

using CoreGetter = AWSGetter<Core>;

TEST(AWSGetter, AnEmptyCacheAnswersAtOnceWithNothingAndAsksNoOne) {
    FrameworkHarness h;
    h.AddServerlessController();
    CoreGetter getter(kCore);
    int calls = 0;
    bool got = true;
    // With the default arguments Get only looks at the cache. The callback runs inside the call,
    // which is why the checks follow without pumping.
    getter.Get(Request("get"), [&](const std::optional<Core>& c) {
        ++calls;
        got = c.has_value();
    });
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(got);
    // No request was started, so an empty cache does not load itself.
    EXPECT_EQ(h.http().Pending(), 0u);
}

TEST(AWSGetter, SubscribeWithForceRefreshHearsOneAnswerTwice) {
    FrameworkHarness h;
    h.AddServerlessController();
    CoreGetter getter(kCore);
    int calls = 0;
    // A call with a value adds 1 and one without adds 100, so a total of 2 can only mean two calls
    // that both had a value.
    getter.Get(Request("get"), [&](const std::optional<Core>& c) { calls += c ? 1 : 100; }, true, true);
    // Here the empty cache gives no answer at once; the callback waits for the reply.
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(h.PumpUntil([&] { return calls >= 2; }));
    h.Pump(3);
    EXPECT_EQ(calls, 2);
    ASSERT_TRUE(getter.Cache());
    EXPECT_EQ(getter.Cache()->played, 0);
}

TEST(AWSGetter, SharedGettersOfOneTypeShareTheCacheAndTheListenersOwnOnesDoNot) {
    FrameworkHarness h;
    h.AddServerlessController();
    // The second argument asks for the shared cache. The first two getters share one, and the
    // third keeps its own although type and function are the same.
    CoreGetter a(kCore, true), b(kCore, true), own(kCore, false);
    int heardThroughB = 0, heardOwn = 0;
    b.Register([&](const Core&) { ++heardThroughB; });
    own.Register([&](const Core&) { ++heardOwn; });
    // The refresh goes through a, and the listener registered on b hears it.
    a.Refresh(Request("get"));
    ASSERT_TRUE(h.PumpUntil([&] { return heardThroughB == 1; }));
    ASSERT_TRUE(b.Cache());
    EXPECT_EQ(b.Cache()->played, 0);
    // Checked after the shared answer has arrived, so an empty cache here means it was kept apart
    // and not that it was too early.
    EXPECT_FALSE(own.Cache());
    EXPECT_EQ(heardOwn, 0);

    // GetAndRefresh: the cache at once, then the fresh answer.
    std::vector<bool> answers;
    b.GetAndRefresh(Request("get"), [&](const std::optional<Core>& c) { answers.push_back(c.has_value()); });
    // The first answer comes inside the call and holds a value, because the refresh above filled
    // the shared cache.
    EXPECT_EQ(answers, std::vector<bool>{true});
    ASSERT_TRUE(h.PumpUntil([&] { return answers.size() == 2; }));
    // The listener heard the first refresh and now this one, so a request with its own callback
    // still informs the listeners.
    EXPECT_EQ(heardThroughB, 2);
}

TEST(AWSGetter, AFailedAnswerLeavesTheCacheAndTellsNoListener) {
    FrameworkHarness h;
    h.AddServerlessController();
    CoreGetter getter(kCore);
    int heard = 0;
    getter.Register([&](const Core&) { ++heard; });
    // Fills the cache first; otherwise there would be nothing the failure could have damaged.
    getter.Refresh(Request("get"));
    ASSERT_TRUE(h.PumpUntil([&] { return heard == 1; }));
    int callbacks = 0;
    getter.Get(Request("bogus"), [&](const std::optional<Core>&) { ++callbacks; }, false, true);
    ASSERT_TRUE(h.PumpUntil([&] { return h.http().Pending() == 0; }));
    h.Pump(3);
    // The failure is silent for the caller too: its callback does not run, so code that waits for
    // one must not count on it after an error.
    EXPECT_EQ(callbacks, 0);
    EXPECT_EQ(heard, 1);
    ASSERT_TRUE(getter.Cache());
    // The old record is still there, so a failed refresh leaves the last known values in use.
    EXPECT_EQ(getter.Cache()->played, 0);
}

TEST(AWSSetter, SubmitStoresTheAnswer) {
    FrameworkHarness h;
    h.AddServerlessController();
    AWSSetter<Core> setter(kCore);
    std::optional<Core> answer;
    // The request changes the name and the function replies with it, so the setter can fill its
    // cache from the answer without a second request.
    setter.Submit(Request("setDisplayName", std::string("Ada")), [&](const std::optional<Core>& c) { answer = c; });
    ASSERT_TRUE(h.PumpUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer->displayName, "Ada");
    // The callback and the cache have to hold the same answer. The reply has only the name, so the
    // counts in this record say nothing about the player.
    EXPECT_EQ(setter.Cache()->displayName, "Ada");
}

}  // namespace
