// Requests signed by the client are accepted by the shared verifier, bound
// to their bytes, and keep verifying when the signing day changes.

#include <gtest/gtest.h>

#include "packages/aws/SignedRequest.hpp"
#include "base/sigv4/Verifier.hpp"

namespace {

using namespace Ostrel::AWS;

// The AWS documentation's example key pair.
TemporaryCredentials Example() {
    // A session token is set so that the signed request must also carry X-Amz-Security-Token,
    // which the first test looks for.
    TemporaryCredentials c;
    c.accessKeyId = "AKIDEXAMPLE";
    c.secretKey = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY";
    c.sessionToken = "session-token-example";
    return c;
}

// Rebuilds what a server would receive from the signed request and verifies it with the same
// secret and region the tests sign with. The body comes separately, so a caller can pass other
// bytes than those signed.
sigv4::Verification Check(const engine::net::Request& r, const std::string& body, const std::string& service) {
    auto parts = SplitUrl(r.url);
    sigv4::Request received;
    received.method = r.method == engine::net::Method::Post ? "POST" : "GET";
    received.path = parts->path;
    received.query = parts->query;
    for (const auto& h : r.headers) received.headers.push_back({h.name, h.value});
    received.body = body;
    const auto* auth = engine::net::FindHeader(r.headers, "Authorization");
    // A missing header is parsed as empty text, so it takes the same error path as a malformed
    // one.
    auto parsed = sigv4::ParseAuthorization(auth ? auth->value : "");
    if (!parsed) return sigv4::Verification{sigv4::VerifyError::Malformed, parsed.error(), 0};
    return sigv4::Verify(received, *parsed, Example().secretKey, sigv4::VerifyOptions(service, "eu-west-2"));
}

TEST(SignRequest, TheVerifierAcceptsItOnAnyDayAndRefusesAnyChangedByte) {
    const platform::UtcTime day1{std::chrono::milliseconds(1'700'000'000'000)};
    // Thirty hours is more than a day, so the UTC date is sure to differ from day1's.
    const platform::UtcTime day2 = day1 + std::chrono::hours(30);
    for (const auto& [url, service] :
         std::vector<std::pair<std::string, std::string>>{
             {"http://127.0.0.1:8080/2015-03-31/functions/Vozeruzaz-Core/invocations?Qualifier=live", "lambda"},
             {"https://api.example.com/live/dbid", "execute-api"}}) {
        // SigV4 derives its signing key from the date. Coming back to day1 after day2 catches a
        // key kept from the wrong day, in either direction.
        for (auto when : {day1, day2, day1}) {
            engine::net::Request r{engine::net::Method::Post, url, {{"Content-Type", "application/json"}},
                                   R"({"UID":"p-1"})"};
            // SignRequest returns something only when it refuses, so false means signed.
            ASSERT_FALSE(SignRequest(r, Example(), service, "eu-west-2", when));
            EXPECT_TRUE(Check(r, r.body, service)) << url;
            EXPECT_NE(engine::net::FindHeader(r.headers, "X-Amz-Security-Token"), nullptr);
            EXPECT_EQ(Check(r, R"({"UID":"p-2"})", service).error, sigv4::VerifyError::SignatureMismatch);
        }
    }
}

TEST(SignRequest, RefusesWhatCannotBeSigned) {
    engine::net::Request r{engine::net::Method::Get, "not a url", {}, {}};
    EXPECT_TRUE(SignRequest(r, Example(), "lambda", "eu-west-2", {}));
    engine::net::Request ok{engine::net::Method::Get, "https://x/", {}, {}};
    // The URL is good here, so only the empty credentials can cause the refusal.
    EXPECT_TRUE(SignRequest(ok, TemporaryCredentials{}, "lambda", "eu-west-2", {}));
}

}  // namespace
