#include "base/sigv4/Verifier.hpp"

#include <gtest/gtest.h>

namespace {

const sigv4::Credentials kKey{"AKIDTEST", "secret/with+chars", "session-token-1"};

const std::string kEmptyObject = "{}";

// A signed Lambda-style invoke, as a server would receive it; the request
// views `body`, which must outlive it.
sigv4::Request SignedInvoke(const std::string& body, const sigv4::Credentials& key = kKey) {
    sigv4::Request request;
    request.method = "POST";
    request.path = "/2015-03-31/functions/Vozeruzaz-Core/invocations";
    request.query = "Qualifier=live";
    request.headers = {{"Host", "127.0.0.1:8080"}, {"Content-Type", "application/json"}};
    request.body = body;
    auto signedRequest = sigv4::Sign(request, key, {"us-east-1", "lambda", "20240501T101500Z"});
    EXPECT_TRUE(signedRequest) << signedRequest.error();
    for (const auto& h : signedRequest->addedHeaders) request.headers.push_back(h);
    return request;
}

sigv4::Authorization AuthOf(const sigv4::Request& request) {
    auto parsed = sigv4::ParseAuthorization(sigv4::FindHeader(request.headers, "authorization")->value);
    EXPECT_TRUE(parsed) << parsed.error();
    return *parsed;
}

TEST(Verifier, ParsesTheHeaderTheSignerWrites) {
    sigv4::Request request = SignedInvoke(kEmptyObject);
    sigv4::Authorization auth = AuthOf(request);
    EXPECT_EQ(auth.accessKeyId, "AKIDTEST");
    EXPECT_EQ(auth.date, "20240501");
    EXPECT_EQ(auth.region, "us-east-1");
    EXPECT_EQ(auth.service, "lambda");
    EXPECT_EQ(auth.signedHeaders,
              (std::vector<std::string>{"content-type", "host", "x-amz-date", "x-amz-security-token"}));
    auto ok = sigv4::Verify(request, auth, kKey.secretAccessKey, {"lambda", "us-east-1"});
    EXPECT_TRUE(ok) << ok.message;
    EXPECT_EQ(ok.requestTime, 1714558500);
}

TEST(Verifier, RejectsMalformedAuthorizationHeaders) {
    const char* bad[] = {
        "",
        "AWS4-HMAC-SHA1 Credential=A/20240501/us-east-1/lambda/aws4_request, SignedHeaders=host, Signature=00",
        "AWS4-HMAC-SHA256 Credential=A/20240501/us-east-1/lambda/aws4_request, SignedHeaders=host",
        "AWS4-HMAC-SHA256 Credential=A/2024051/us-east-1/lambda/aws4_request, SignedHeaders=host, "
        "Signature=5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31",
        "AWS4-HMAC-SHA256 Credential=A/20240501/us-east-1/lambda/aws5_request, SignedHeaders=host, "
        "Signature=5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31",
        "AWS4-HMAC-SHA256 Credential=A/20240501/us-east-1/lambda/aws4_request, SignedHeaders=host;;x, "
        "Signature=5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31",
        "AWS4-HMAC-SHA256 Credential=A/20240501/us-east-1/lambda/aws4_request, SignedHeaders=host, "
        "Signature=5FA00FA31553B73EBF1942676E86291E8372FF2A2260956D9B8AAE1D763FBF31",
        "AWS4-HMAC-SHA256 Credential=A/20240501/us-east-1/lambda/aws4_request, SignedHeaders=host, Signature=zz",
        "AWS4-HMAC-SHA256 Foo=bar",
    };
    for (const char* header : bad) {
        auto parsed = sigv4::ParseAuthorization(header);
        EXPECT_FALSE(parsed) << header;
        EXPECT_FALSE(parsed.error().empty()) << header;
    }
}

TEST(Verifier, RefusesEveryChangeToTheSignedRequest) {
    static const std::string body = R"({"UID":"p1","request":"get"})";
    struct Tamper {
        const char* what;
        void (*apply)(sigv4::Request&);
        sigv4::VerifyError expected;
    };
    static const std::string tamperedBody = R"({"UID":"p2","request":"get"})";
    const Tamper tampers[] = {
        {"body", [](sigv4::Request& r) { r.body = tamperedBody; }, sigv4::VerifyError::SignatureMismatch},
        {"path", [](sigv4::Request& r) { r.path = "/2015-03-31/functions/GameSettings/invocations"; },
         sigv4::VerifyError::SignatureMismatch},
        {"query", [](sigv4::Request& r) { r.query = "Qualifier=dev"; }, sigv4::VerifyError::SignatureMismatch},
        {"method", [](sigv4::Request& r) { r.method = "PUT"; }, sigv4::VerifyError::SignatureMismatch},
        {"signed header value", [](sigv4::Request& r) { r.headers[1].value = "text/plain"; },
         sigv4::VerifyError::SignatureMismatch},
        {"date",
         [](sigv4::Request& r) {
             for (auto& h : r.headers)
                 if (text::EqualsIgnoringCase(h.name, "x-amz-date")) h.value = "20240501T101501Z";
         },
         sigv4::VerifyError::SignatureMismatch},
        {"token",
         [](sigv4::Request& r) {
             for (auto& h : r.headers)
                 if (text::EqualsIgnoringCase(h.name, "x-amz-security-token")) h.value = "other";
         },
         sigv4::VerifyError::SignatureMismatch},
        {"signed header removed", [](sigv4::Request& r) { r.headers.erase(r.headers.begin() + 1); },
         sigv4::VerifyError::Malformed},
        {"date removed",
         [](sigv4::Request& r) {
             std::erase_if(r.headers, [](const auto& h) { return text::EqualsIgnoringCase(h.name, "x-amz-date"); });
         },
         sigv4::VerifyError::Malformed},
        {"content hash claims another body",
         [](sigv4::Request& r) {
             r.headers.push_back({"X-Amz-Content-Sha256", sigv4::Sha256Hex("other")});
         },
         sigv4::VerifyError::PayloadMismatch},
    };
    for (const Tamper& t : tampers) {
        sigv4::Request request = SignedInvoke(body);
        sigv4::Authorization auth = AuthOf(request);
        t.apply(request);
        auto result = sigv4::Verify(request, auth, kKey.secretAccessKey, {"lambda", "us-east-1"});
        EXPECT_EQ(result.error, t.expected) << t.what << ": " << result.message;
        EXPECT_FALSE(result.message.empty()) << t.what;
    }
}

TEST(Verifier, ChecksSecretServiceRegionAndScopeDate) {
    sigv4::Request request = SignedInvoke(kEmptyObject);
    sigv4::Authorization auth = AuthOf(request);
    EXPECT_EQ(sigv4::Verify(request, auth, "wrong secret", {"lambda", "us-east-1"}).error,
              sigv4::VerifyError::SignatureMismatch);
    EXPECT_EQ(sigv4::Verify(request, auth, kKey.secretAccessKey, {"execute-api", "us-east-1"}).error,
              sigv4::VerifyError::ScopeMismatch);
    EXPECT_EQ(sigv4::Verify(request, auth, kKey.secretAccessKey, {"lambda", "eu-west-1"}).error,
              sigv4::VerifyError::ScopeMismatch);
    EXPECT_TRUE(sigv4::Verify(request, auth, kKey.secretAccessKey, {"lambda", ""}));

    // A scope from another day than X-Amz-Date is refused even when it was signed that way.
    sigv4::Authorization otherDay = auth;
    otherDay.date = "20240430";
    EXPECT_EQ(sigv4::Verify(request, otherDay, kKey.secretAccessKey, {"lambda", ""}).error,
              sigv4::VerifyError::ScopeMismatch);

    // Host must be among the signed headers.
    sigv4::Authorization withoutHost = auth;
    std::erase(withoutHost.signedHeaders, std::string("host"));
    EXPECT_EQ(sigv4::Verify(request, withoutHost, kKey.secretAccessKey, {"lambda", ""}).error,
              sigv4::VerifyError::Malformed);
}

TEST(Verifier, AcceptsHeaderNamesInAnyCaseAndAnUnsignedPayloadOnlyWhenAllowed) {
    sigv4::Request request;
    request.method = "GET";
    request.path = "/bucket/key.json";
    request.headers = {{"host", "h"}, {"X-AMZ-CONTENT-SHA256", std::string(sigv4::kUnsignedPayload)}};
    sigv4::Request toSign = request;
    toSign.payloadHash = std::string(sigv4::kUnsignedPayload);
    auto signedRequest = sigv4::Sign(toSign, {"AK", "SK", ""}, {"us-east-1", "s3", "20240501T000000Z"});
    ASSERT_TRUE(signedRequest) << signedRequest.error();
    for (const auto& h : signedRequest->addedHeaders) request.headers.push_back(h);
    auto auth = AuthOf(request);
    sigv4::VerifyOptions s3{"s3", ""};
    EXPECT_EQ(sigv4::Verify(request, auth, "SK", s3).error, sigv4::VerifyError::PayloadMismatch);
    s3.allowUnsignedPayload = true;
    auto ok = sigv4::Verify(request, auth, "SK", s3);
    EXPECT_TRUE(ok) << ok.message;
}

TEST(Verifier, ConstantTimeEqualsComparesWholeStrings) {
    EXPECT_TRUE(sigv4::ConstantTimeEquals("abc", "abc"));
    EXPECT_FALSE(sigv4::ConstantTimeEquals("abc", "abd"));
    EXPECT_FALSE(sigv4::ConstantTimeEquals("abc", "abcd"));
    EXPECT_TRUE(sigv4::ConstantTimeEquals("", ""));
}

}  // namespace
