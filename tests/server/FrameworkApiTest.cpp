/*
 * Exercises the server's HTTP routes end to end: the /live calls, the configuration and image
 * objects, and the answers to unknown paths. PostApi sends a call that may be signed, while Http()
 * sends raw requests where a test has to choose the headers itself. Player supplies credentials
 * the server accepts for one player id, so mixing two identities shows where the signer is
 * compared with the UID in the body. The settings links are compared with url_, the address the
 * test client uses, and time is compared with clock_, which the test can move.
 */
#include "server/GeoLocator.hpp"
#include "tests/server/ServerFixture.hpp"

namespace server::testing {
namespace {

using FrameworkApi = ServerFixture;

TEST_F(FrameworkApi, DbidIsThePlayersOwnAndNeedsTheirSignature) {
    TempCredentials who = Player("p-dbid");
    Reply first = client_->PostApi(who, "/live/dbid", BasePayload("p-dbid"));
    ASSERT_EQ(first.status, 200) << first.body;
    // The parsed value is a temporary that lasts until the end of this statement, so the text is
    // copied into a string of its own here.
    const std::string dbid = boost::json::parse(first.body).at("DBID").as_string().c_str();
    EXPECT_FALSE(dbid.empty());
    // Asking again must give the same id, which shows that it is kept for the player and not made
    // up for each call.
    EXPECT_EQ(boost::json::parse(client_->PostApi(who, "/live/dbid", BasePayload("p-dbid")).body).at("DBID"),
              boost::json::value(dbid));

    // A player seen first by the API gets its id there too.
    auto fresh = client_->NewPlayerCredentials();
    ASSERT_TRUE(fresh);
    // These credentials now belong to p-dbid-2, so their use with p-dbid below is a clash of
    // identities and not a missing one.
    Reply created = client_->PostApi(*fresh, "/live/dbid", BasePayload("p-dbid-2"));
    ASSERT_EQ(created.status, 200) << created.body;
    EXPECT_NE(boost::json::parse(created.body).at("DBID"), boost::json::value(dbid));

    struct Case {
        const char* what;
        std::function<Reply()> send;
        int status;
    };
    // A bad or foreign signature gives 403, a well signed but unusable body gives 400. The last
    // body is 70 * 1024 = 71680 spaces, which is no JSON either, so its 413 shows that size is
    // judged ahead of content.
    const Case refused[] = {
        {"unsigned", [&] { return client_->PostApi(std::nullopt, "/live/dbid", BasePayload("p-dbid")); }, 403},
        {"another player's id", [&] { return client_->PostApi(*fresh, "/live/dbid", BasePayload("p-dbid")); }, 403},
        {"signed for the function service",
         [&] {
             // Credentials and body are right here; only the service named in the signature
             // differs, and that alone must be enough for a 403.
             SignOverrides o;
             o.service = "lambda";
             return client_->PostApi(who, "/live/dbid", BasePayload("p-dbid"), o);
         },
         403},
        {"no player id", [&] { return client_->PostApi(who, "/live/dbid", "{}"); }, 400},
        {"malformed JSON", [&] { return client_->PostApi(who, "/live/dbid", "{\"UID\":"); }, 400},
        {"oversized", [&] { return client_->PostApi(who, "/live/dbid", std::string(70 * 1024, ' ')); }, 413},
    };
    // A reply that is not JSON or has no message makes the parsing throw, which fails the test as
    // well.
    for (const Case& c : refused) {
        Reply r = c.send();
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
        // The client shows the `message` of an error reply.
        EXPECT_FALSE(boost::json::parse(r.body).at("message").as_string().empty()) << c.what;
    }
}

TEST_F(FrameworkApi, GeoAndSettingsAnswerSignedOrNotButCheckASignatureThatIsSent) {
    TempCredentials who = Player("p-geo");
    // Without a signature there is no identity to compare, so the UID in the body is accepted as
    // it is.
    Reply plain = client_->PostApi(std::nullopt, "/live/geo", BasePayload("p-geo"));
    ASSERT_EQ(plain.status, 200) << plain.body;
    EXPECT_EQ(boost::json::parse(plain.body).at("country").as_string(), "GB");  // loopback: the default
    EXPECT_EQ(client_->PostApi(who, "/live/geo", BasePayload("p-geo")).status, 200);
    // The bodyless form posts the JSON text null.
    EXPECT_EQ(client_->PostApi(std::nullopt, "/live/geo", "null").status, 200);

    Reply settings = client_->PostApi(who, "/live/GameSettings", BasePayload("p-geo"));
    ASSERT_EQ(settings.status, 200);
    EXPECT_TRUE(boost::json::parse(settings.body).as_object().contains("adSettings"));

    SignOverrides forged;
    // The space is added once the signature exists. The body is still the same valid JSON, so only
    // the mismatch with the signed bytes can cause the 403.
    forged.afterSigning = [](sigv4::Request&, std::string& body) { body += " "; };
    EXPECT_EQ(client_->PostApi(who, "/live/geo", BasePayload("p-geo"), forged).status, 403);
    // This signature is valid in itself but belongs to p-geo-other, so the UID in the body does
    // not match the signer.
    TempCredentials other = Player("p-geo-other");
    EXPECT_EQ(client_->PostApi(other, "/live/GameSettings", BasePayload("p-geo")).status, 403);
    EXPECT_EQ(client_->PostApi(std::nullopt, "/staging/geo", "{}").status, 404);
}

TEST_F(FrameworkApi, ForwardedHeadersAreIgnoredFromAnyoneButATrustedProxy) {
    // If the server believed these headers, the country would come from a forwarded address and
    // the links would start with https. Both checks expect the values of the direct connection
    // instead.
    httplib::Headers forwarded{{"X-Forwarded-For", "203.0.113.9, 8.8.8.8"}, {"X-Forwarded-Proto", "https"}};
    auto geo = client_->Http().Post("/live/geo", forwarded, "{}", "application/json");
    // The result is empty when the exchange itself fails, so it has to be tested before it is
    // dereferenced.
    ASSERT_TRUE(geo);
    EXPECT_EQ(boost::json::parse(geo->body).at("country").as_string(), "GB");
    auto settings = client_->Http().Post("/live/GameSettings", forwarded, "{}", "application/json");
    ASSERT_TRUE(settings);
    // The opening quote is part of the search, so the scheme has to stand right at the start of
    // the link.
    EXPECT_NE(settings->body.find("\"http://" + client_->HostHeader() + "/public/terms.html\""), std::string::npos);
}

// Links name the address the client reached, whatever Host a request claims.
TEST_F(FrameworkApi, SettingsLinksNeverTakeTheRequestsHost) {
    for (const char* host : {"evil.example", "127.0.0.9:80", "[::1]:80", "localhost"}) {
        httplib::Headers headers{{"Host", host}};
        auto settings = client_->Http().Post("/live/GameSettings", headers, "{}", "application/json");
        ASSERT_TRUE(settings) << host;
        EXPECT_NE(settings->body.find("\"" + url_ + "/public/terms.html\""), std::string::npos) << host;
        // The claimed host may not occur anywhere in the reply, not just in this link. The check
        // needs hosts that are not part of url_ itself.
        EXPECT_EQ(settings->body.find(host), std::string::npos) << host;
    }
}

class BehindProxy : public ServerFixture {
    void Tune(ServerOptions& options) override {
        options.adjustSettings = [](ServerSettings& s) {
            s.rateLimit = {1000, 1000};
            s.trustedProxies = {"127.0.0.1"};
        };
    }
};

TEST_F(BehindProxy, TakesTheClientAddressAndSchemeTheProxySaw) {
    // The proxy appended 8.8.8.8; the entry before it came from the client and is not believed.
    httplib::Headers forwarded{{"X-Forwarded-For", "81.2.69.160, 8.8.8.8"}, {"X-Forwarded-Proto", "https"}};
    auto settings = client_->Http().Post("/live/GameSettings", forwarded, "{}", "application/json");
    ASSERT_TRUE(settings);
    // Only the scheme comes from the forwarded headers; the host is still the one the client used.
    EXPECT_NE(settings->body.find("\"https://" + client_->HostHeader() + "/public/terms.html\""), std::string::npos);
    auto geo = client_->Http().Post("/live/geo", forwarded, "{}", "application/json");
    ASSERT_TRUE(geo);
    // Skipping ends the test at once, so this stands after the checks that need no database. Only
    // the country lookup depends on one.
    if (!GeoLocator("/usr/share/GeoIP/GeoIP.dat", "", "GB").HasDatabase()) GTEST_SKIP() << "no GeoIP database";
    EXPECT_EQ(boost::json::parse(geo->body).at("country").as_string(), "US");
}

TEST_F(FrameworkApi, TimeIsTheServersClockInMilliseconds) {
    // Two days are 172,800,000 ms, far beyond the tolerance of 2000 below, so an answer taken from
    // the machine's real clock would fail.
    clock_->Advance(std::chrono::hours(48));
    Reply r = client_->Get("/live/time");
    ASSERT_EQ(r.status, 200);
    const std::int64_t time = boost::json::parse(r.body).at("time").as_int64();
    EXPECT_NEAR(static_cast<double>(time), static_cast<double>(clock_->NowMs()), 2000.0);
}

TEST_F(FrameworkApi, ServesTheConfigurationObjectOfEveryVersionAndPlatform) {
    // The version and the platform prefix vary, and the last path leaves out the bucket, yet the
    // same live values are expected.
    for (const std::string path : {"/gamename-publicdata/config0.1.0.json", "/gamename-publicdata/IOSconfig2.0.1.json",
                                   "/IOSconfig0.1.0.json"}) {
        Reply r = client_->Get(path);
        ASSERT_EQ(r.status, 200) << path;
        auto config = boost::json::parse(r.body).as_object();
        EXPECT_EQ(config.at("awsQualifier").as_string(), "live") << path;
        EXPECT_EQ(config.at("isInReview").as_bool(), false) << path;
    }
    // The path tries to climb out of the bucket and must find nothing there.
    Reply missing = client_->Get("/gamename-publicdata/../server.json");
    EXPECT_EQ(missing.status, 404);
    Reply noKey = client_->Get("/gamename-publicdata/secrets.json");
    EXPECT_EQ(noKey.status, 404);
    // A missing key in a known bucket is answered with an XML error in the style of S3, not with
    // the JSON message of the API routes.
    EXPECT_NE(noKey.body.find("<Code>NoSuchKey</Code>"), std::string::npos);
    EXPECT_EQ(client_->Get("/another-bucket/config0.1.0.json").status, 404);

    Reply icon = client_->Get("/public/promo-spider.png");
    ASSERT_EQ(icon.status, 200);
    EXPECT_EQ(icon.Header("Content-Type"), "image/png");
    // A PNG file starts with one non-text byte followed by the letters PNG, hence the offset of 1.
    EXPECT_EQ(icon.body.substr(1, 3), "PNG");
}

// Every section the client's components read is present, so each feature has its settings.
TEST_F(FrameworkApi, DefaultDocumentsCarryEverySection) {
    auto config = boost::json::parse(client_->Get("/gamename-publicdata/config0.1.0.json").body).as_object();
    // Only the presence of each key is checked, so a changed value does not fail here but a
    // dropped or renamed key does.
    for (const char* key : {"isLive", "mustUpdate", "isInReview", "updateLink", "awsQualifier", "httpQualifier",
                            "metamaskEnabled", "showTournaments", "showInters", "showBanners",
                            "showNotificationsDebugger"})
        EXPECT_TRUE(config.contains(key)) << key;
    auto settings = boost::json::parse(client_->PostApi(std::nullopt, "/live/GameSettings", "{}").body).as_object();
    for (const char* key :
         {"awsEventSettings", "sessionGracePeriod", "showTutorial", "walletToastSettings", "zebedeeDownloadLink",
          "lightningDownloadLink", "overrideConfigQualifier", "walletQualifier", "walletHTTPQualifier", "WalletURLs",
          "localWithdrawValidation", "isActive", "segmentCount", "order", "WheelOptions", "toastNotificationSettings",
          "availableWallets", "inputCharacterLimits", "adSettings", "offerwallEnabled", "crossPromoLinks"})
        EXPECT_TRUE(settings.contains(key)) << key;
    // Links that point at this server resolve.
    const std::string icon = settings.at("crossPromoLinks").at("games").at(0).at("android").at("icon").as_string().c_str();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It must hold before the prefix is cut off below to leave a path for Get.
    ASSERT_EQ(icon.rfind(url_, 0), 0u) << icon;
    EXPECT_EQ(client_->Get(icon.substr(url_.size())).status, 200);
}

// Clients keep their connections open; hundreds of them at once are all served.
TEST_F(FrameworkApi, ServesManyKeptAliveConnectionsAtOnce) {
    constexpr int kClients = 300;
    std::vector<std::unique_ptr<SignedClient>> clients;
    for (int i = 0; i < kClients; ++i) clients.push_back(std::make_unique<SignedClient>(url_));
    std::atomic<int> ok{0};
    // Starts one thread per client and joins them all, so no client is used by two threads at once
    // and the raw pointers stay valid. Results are counted in an atomic and checked afterwards on
    // the test's own thread.
    auto round = [&] {
        std::vector<std::thread> threads;
        for (auto& c : clients)
            threads.emplace_back([&, client = c.get()] {
                if (client->Get("/live/time").status == 200) ok++;
            });
        for (auto& t : threads) t.join();
    };
    round();
    round();  // the same connections, still open
    // Two rounds of 300 requests must give 600 good answers; a single refused or dropped
    // connection leaves the count short.
    EXPECT_EQ(ok.load(), 2 * kClients);
}

TEST_F(FrameworkApi, UnknownRoutesAnswerWithAMessage) {
    Reply r = client_->PostApi(std::nullopt, "/nowhere", "{}");
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(boost::json::parse(r.body).at("message").as_string(), "Not Found");
    auto result = client_->Http().Put("/live/geo", "{}", "application/json");
    ASSERT_TRUE(result);
    // The path exists but not for PUT. Any error status will do, so the test does not settle on
    // 404 or 405.
    EXPECT_GE(result->status, 400);
}

}  // namespace
}  // namespace server::testing
