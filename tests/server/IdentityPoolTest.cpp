#include "tests/server/ServerFixture.hpp"

#include <fstream>
#include <regex>

namespace server::testing {
namespace {

using IdentityPool = ServerFixture;

TEST_F(IdentityPool, IssuesAnIdentityAndTemporaryCredentials) {
    Reply id = client_->IdentityCall("AWSCognitoIdentityService.GetId",
                                     R"({"IdentityPoolId":")" + client_->IdentityPoolId() + R"("})");
    ASSERT_EQ(id.status, 200) << id.body;
    EXPECT_EQ(id.Header("Content-Type"), "application/x-amz-json-1.1");
    const std::string identityId = boost::json::parse(id.body).at("IdentityId").as_string().c_str();
    EXPECT_TRUE(std::regex_match(identityId, std::regex(R"(us-east-1:[0-9a-f-]{36})"))) << identityId;

    Reply creds = client_->IdentityCall("AWSCognitoIdentityService.GetCredentialsForIdentity",
                                        R"({"IdentityId":")" + identityId + R"("})");
    ASSERT_EQ(creds.status, 200) << creds.body;
    auto reply = boost::json::parse(creds.body).as_object();
    EXPECT_EQ(reply.at("IdentityId").as_string(), identityId);
    auto c = reply.at("Credentials").as_object();
    EXPECT_TRUE(std::regex_match(std::string(c.at("AccessKeyId").as_string()), std::regex("ASIA[A-Z2-7]{16}")));
    EXPECT_GE(c.at("SecretKey").as_string().size(), 40u);
    EXPECT_GE(c.at("SessionToken").as_string().size(), 100u);
    const std::int64_t expiration = c.at("Expiration").to_number<std::int64_t>();
    EXPECT_NEAR(static_cast<double>(expiration), static_cast<double>(clock_->NowSeconds() + 3600), 5.0);

    // Every exchange issues fresh keys for the same identity.
    Reply again = client_->IdentityCall("AWSCognitoIdentityService.GetCredentialsForIdentity",
                                        R"({"IdentityId":")" + identityId + R"("})");
    ASSERT_EQ(again.status, 200);
    EXPECT_NE(boost::json::parse(again.body).at("Credentials").at("AccessKeyId"), c.at("AccessKeyId"));
}

TEST_F(IdentityPool, AnswersBadRequestsWithTheServiceErrorShapes) {
    struct Case {
        const char* what;
        std::string target;
        std::string body;
        int status;
        const char* type;
    };
    const std::string pool = client_->IdentityPoolId();
    const Case cases[] = {
        {"unknown identity", "AWSCognitoIdentityService.GetCredentialsForIdentity",
         R"({"IdentityId":"us-east-1:00000000-0000-4000-8000-000000000000"})", 400, "ResourceNotFoundException"},
        {"identity id of another form", "AWSCognitoIdentityService.GetCredentialsForIdentity",
         R"({"IdentityId":"someone"})", 400, "InvalidParameterException"},
        {"pool id of another form", "AWSCognitoIdentityService.GetId", R"({"IdentityPoolId":"us-east-1_pool"})", 400,
         "InvalidParameterException"},
        {"pool id missing", "AWSCognitoIdentityService.GetId", "{}", 400, "InvalidParameterException"},
        {"identity id missing", "AWSCognitoIdentityService.GetCredentialsForIdentity", "{}", 400,
         "InvalidParameterException"},
        {"logins of a provider", "AWSCognitoIdentityService.GetId",
         R"({"IdentityPoolId":")" + pool + R"(","Logins":{"graph.facebook.com":"x"}})", 400, "NotAuthorizedException"},
        {"malformed JSON", "AWSCognitoIdentityService.GetId", R"({"IdentityPoolId": )", 400, "SerializationException"},
        {"wrong field type", "AWSCognitoIdentityService.GetId", R"({"IdentityPoolId": 7})", 400,
         "SerializationException"},
        {"unknown operation", "AWSCognitoIdentityService.DeleteIdentities", "{}", 400, "UnknownOperationException"},
        {"no operation", "", "{}", 400, "MissingAction"},
    };
    for (const Case& c : cases) {
        Reply r = client_->IdentityCall(c.target, c.body);
        EXPECT_EQ(r.status, c.status) << c.what;
        ASSERT_FALSE(r.body.empty()) << c.what;
        auto body = boost::json::parse(r.body).as_object();
        EXPECT_EQ(body.at("__type").as_string(), c.type) << c.what;
        EXPECT_FALSE(body.at("message").as_string().empty()) << c.what;
        EXPECT_EQ(r.Header("x-amzn-ErrorType"), c.type) << c.what;
    }
}

// A deployment that names its pools and region answers for those only.
class ConfiguredIdentityPool : public ServerFixture {
    void Tune(ServerOptions& options) override {
        config_ = FreshFolder("config");
        std::ofstream(config_ / "server.json")
            << R"({"region":"eu-west-2","identityPoolIds":["eu-west-2:11111111-2222-4333-8444-555555555555"]})";
        options.configDir = config_;
    }
    void TearDown() override {
        ServerFixture::TearDown();
        std::filesystem::remove_all(config_);
    }
    std::filesystem::path config_;
};

TEST_F(ConfiguredIdentityPool, KnowsOnlyItsOwnPools) {
    EXPECT_TRUE(client_->NewPlayerCredentials("eu-west-2:11111111-2222-4333-8444-555555555555"));
    for (const char* other : {"eu-west-2:99999999-2222-4333-8444-555555555555",
                              "us-east-1:11111111-2222-4333-8444-555555555555"}) {
        Reply r = client_->IdentityCall("AWSCognitoIdentityService.GetId",
                                        std::string(R"({"IdentityPoolId":")") + other + R"("})");
        EXPECT_EQ(r.status, 400) << other;
        EXPECT_EQ(r.Header("x-amzn-ErrorType"), "ResourceNotFoundException") << other;
    }
}

class IdentityPoolLimit : public ServerFixture {
    void Tune(ServerOptions& options) override {
        options.adjustSettings = [](ServerSettings& s) { s.identityRateLimit = {0.001, 2}; };
    }
};

// Identities cost storage and ask no proof: one address may only make so many.
TEST_F(IdentityPoolLimit, LimitsNewIdentitiesPerAddressButNotCredentials) {
    auto who = client_->NewPlayerCredentials();
    ASSERT_TRUE(who);
    ASSERT_TRUE(client_->NewPlayerCredentials());
    Reply limited = client_->IdentityCall("AWSCognitoIdentityService.GetId",
                                          R"({"IdentityPoolId":")" + client_->IdentityPoolId() + R"("})");
    EXPECT_EQ(limited.status, 400);
    EXPECT_EQ(limited.Header("x-amzn-ErrorType"), "TooManyRequestsException");
    EXPECT_FALSE(limited.Header("Retry-After").empty());
    Reply renewed = client_->IdentityCall("AWSCognitoIdentityService.GetCredentialsForIdentity",
                                          R"({"IdentityId":")" + who->identityId + R"("})");
    EXPECT_EQ(renewed.status, 200);
}

TEST_F(IdentityPool, CredentialsStillWorkAfterARestartAndSecretsAreNotStoredInTheClear) {
    auto who = client_->NewPlayerCredentials();
    ASSERT_TRUE(who);
    RestartServer();
    Reply r = client_->Invoke(*who, "GameSettings", BasePayload("player-restart"));
    EXPECT_EQ(r.status, 200) << r.body;

    StopServer();
    // Neither the secret key nor the session token appears in the database files.
    for (const auto& entry : std::filesystem::directory_iterator(data_)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.find(who->keys.secretAccessKey), std::string::npos) << entry.path();
        EXPECT_EQ(bytes.find(who->keys.sessionToken), std::string::npos) << entry.path();
    }
}

}  // namespace
}  // namespace server::testing
