/*
 * Checks which names count as secret and how MaskSecrets replaces their values in text about to be
 * logged. The text may be JSON, JSON escaped inside a JSON string, HTTP headers or a URL query,
 * and all that is not a secret value must come through unchanged.
 */
#include "base/log/Secrets.hpp"

#include <gtest/gtest.h>

using engine::log::IsSecretName;
using engine::log::MaskSecrets;

TEST(Secrets, NamesThatMarkASecret) {
    for (const char* name : {"SecretKey", "SecretAccessKey", "SessionToken", "AccessKeyId", "Authorization",
                             "X-Amz-Security-Token", "password", "token", "EditorFacebookToken", "x-amz-credential"})
        EXPECT_TRUE(IsSecretName(name)) << name;
    // HasSeenTokenOnboarding and TradeInTokens contain "Token" but hold no secret, so searching
    // names for that word is not enough.
    for (const char* name : {"UID", "IdentityId", "HasSeenTokenOnboarding", "TradeInTokens", "gameName", "Expiration"})
        EXPECT_FALSE(IsSecretName(name)) << name;
}

TEST(Secrets, MasksValuesInEveryFormTheyAreLoggedIn) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Where a value ends depends on its form: a quoted one at its closing quote, a header at the
    // line end, a query value at the next &. Without a closing quote, the rest of the text is
    // masked. A bare number becomes *** without quotes, while null and empty values stay as they
    // are.
    for (auto [in, out] : {
             Case{R"({"AccessKeyId":"ASIA123","SecretKey":"abc/+=","SessionToken":"FQo\"x","Expiration":1700})",
                  R"({"AccessKeyId":"***","SecretKey":"***","SessionToken":"***","Expiration":1700})"},
             Case{R"({ "password" : "hunter2", "UID": "p1" })", R"({ "password" : "***", "UID": "p1" })"},
             Case{R"({"token":12345,"n":1})", R"({"token":***,"n":1})"},
             Case{R"({"Credentials":{"SecretKey":"s"},"token":null})", R"({"Credentials":{"SecretKey":"***"},"token":null})"},
             Case{R"({"body":"{\"SessionToken\":\"tok\",\"UID\":\"u\"}"})",
                  R"({"body":"{\"SessionToken\":\"***\",\"UID\":\"u\"}"})"},
             Case{"Authorization: AWS4-HMAC-SHA256 Credential=AKIA/20240101/x, Signature=ff\r\nHost: h",
                  "Authorization: ***\r\nHost: h"},
             Case{"X-Amz-Security-Token: FQoGZX\nContent-Type: application/json",
                  "X-Amz-Security-Token: ***\nContent-Type: application/json"},
             Case{"GET /obj?X-Amz-Credential=AKIA%2F1&X-Amz-Signature=abc&v=2",
                  "GET /obj?X-Amz-Credential=***&X-Amz-Signature=***&v=2"},
             Case{"HasSeenTokenOnboarding=1 TradeInTokens: 4", "HasSeenTokenOnboarding=1 TradeInTokens: 4"},
             Case{"no secrets here", "no secrets here"},
             Case{R"({"SessionToken":"unterminated)", R"({"SessionToken":"***)"},
             Case{"token=", "token="},
         }) {
        EXPECT_EQ(MaskSecrets(in), out) << in;
    }
}
