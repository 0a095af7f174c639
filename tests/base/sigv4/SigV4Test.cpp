#include "base/sigv4/SigV4.hpp"

#include <gtest/gtest.h>

namespace {

using sigv4::Header;
using sigv4::Headers;

// The public SigV4 test-suite requests, all signed with the documented
// example key for service "service" in us-east-1 at 20150830T123600Z.
const sigv4::Credentials kSuiteKey{"AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", ""};
constexpr const char* kSuiteDate = "20150830T123600Z";
constexpr const char* kSuiteHost = "example.amazonaws.com";
constexpr const char* kSuiteToken =
    "AQoDYXdzEPT//////////wEXAMPLEtc764bNrC9SAPBSM22wDOk4x4HIZ8j4FZTwdQWLWsKWHGBuFqwAeMicRXmxfpSPfIeoIYRqTflfKD8YUuwthAx7"
    "mSEI/qkPpKPi/kMcGdQrmGdeehM4IC1NtBmUpp2wUE8phUZampKsburEDy0KPkyQDYwT7WZ0wq5VSXDvp75YU9HFvlRd8Tx6q6fE8YQcHNVXAkiY9q6d"
    "+xo0rKwT38xVqr7ZD0u0iPPkUL64lIZbqBAz+scqKmlzm8FDrypNC9Yjc8fPOLn9FX9KSYvKTr4rvx3iSIlTJabIQwj2ICCR/oLxBA==";

struct SuiteCase {
    const char* name;
    const char* method;
    const char* path;
    const char* query;
    Headers extraHeaders;  // besides Host and X-Amz-Date
    const char* body;
    const char* sessionToken;  // signed unless tokenAfter
    bool tokenAfter;
    const char* signedHeaders;
    const char* signature;
};

const std::vector<SuiteCase>& SuiteCases() {
    static const std::vector<SuiteCase> cases = {
        {"get-vanilla", "GET", "/", "", {}, "", "", false, "host;x-amz-date",
         "5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31"},
        {"get-vanilla-query-order-key-case", "GET", "/", "Param2=value2&Param1=value1", {}, "", "", false,
         "host;x-amz-date", "b97d918cfa904a5beff61c982a1b6f458b799221646efd99d3219ec94cdf2500"},
        {"get-vanilla-query-order-value", "GET", "/", "Param1=value2&Param1=value1", {}, "", "", false,
         "host;x-amz-date", "5772eed61e12b33fae39ee5e7012498b51d56abc0abb7c60486157bd471c4694"},
        {"get-vanilla-empty-query-key", "GET", "/", "Param1=value1", {}, "", "", false, "host;x-amz-date",
         "a67d582fa61cc504c4bae71f336f98b97f1ea3c7a6bfe1b6e45aec72011b9aeb"},
        {"get-vanilla-query-unreserved", "GET", "/",
         "-._~0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz="
         "-._~0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz",
         {}, "", "", false, "host;x-amz-date", "9c3e54bfcdf0b19771a7f523ee5669cdf59bc7cc0884027167c21bb143a40197"},
        {"get-vanilla-utf8-query", "GET", "/", "\xe1\x88\xb4=bar", {}, "", "", false, "host;x-amz-date",
         "2cdec8eed098649ff3a119c94853b13c643bcf08f8b0a1d91e12c9027818dd04"},
        {"get-unreserved", "GET", "/-._~0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", "", {}, "", "",
         false, "host;x-amz-date", "07ef7494c76fa4850883e2b006601f940f8a34d404d0cfa977f52a65bbf5f24f"},
        {"get-utf8", "GET", "/\xe1\x88\xb4", "", {}, "", "", false, "host;x-amz-date",
         "8318018e0b0f223aa2bbf98705b62bb787dc9c0e678f255a891fd03141be5d85"},
        {"get-space", "GET", "/example space/", "", {}, "", "", false, "host;x-amz-date",
         "652487583200325589f1fba4c7e578f72c47cb61beeca81406b39ddec1366741"},
        {"get-slashes", "GET", "//example//", "", {}, "", "", false, "host;x-amz-date",
         "9a624bd73a37c9a373b5312afbebe7a714a789de108f0bdfe846570885f57e84"},
        {"get-slash-pointless-dot", "GET", "/./example", "", {}, "", "", false, "host;x-amz-date",
         "ef75d96142cf21edca26f06005da7988e4f8dc83a165a80865db7089db637ec5"},
        {"get-header-key-duplicate", "GET", "/", "",
         {{"My-Header1", "value2"}, {"My-Header1", "value2"}, {"My-Header1", "value1"}}, "", "", false,
         "host;my-header1;x-amz-date", "c9d5ea9f3f72853aea855b47ea873832890dbdd183b4468f858259531a5138ea"},
        {"get-header-value-order", "GET", "/", "",
         {{"My-Header1", "value4"}, {"My-Header1", "value1"}, {"My-Header1", "value3"}, {"My-Header1", "value2"}}, "",
         "", false, "host;my-header1;x-amz-date", "08c7e5a9acfcfeb3ab6b2185e75ce8b1deb5e634ec47601a50643f830c755c01"},
        {"get-header-value-trim", "GET", "/", "", {{"My-Header1", " value1"}, {"My-Header2", " \"a   b   c\""}}, "", "",
         false, "host;my-header1;my-header2;x-amz-date",
         "acc3ed3afb60bb290fc8d2dd0098b9911fcaa05412b367055dee359757a9c736"},
        {"post-vanilla", "POST", "/", "", {}, "", "", false, "host;x-amz-date",
         "5da7c1a2acd57cee7505fc6676e4e544621c30862966e37dddb68e92efbe5d6b"},
        {"post-vanilla-empty-query-value", "POST", "/", "Param1=value1", {}, "", "", false, "host;x-amz-date",
         "28038455d6de14eafc1f9222cf5aa6f1a96197d7deb8263271d420d138af7f11"},
        {"post-header-key-sort", "POST", "/", "", {{"My-Header1", "value1"}}, "", "", false,
         "host;my-header1;x-amz-date", "c5410059b04c1ee005303aed430f6e6645f61f4dc9e1461ec8f8916fdf18852c"},
        {"post-header-value-case", "POST", "/", "", {{"My-Header1", "VALUE1"}}, "", "", false,
         "host;my-header1;x-amz-date", "cdbc9802e29d2942e5e10b5bccfdd67c5f22c7c4e8ae67b53629efa58b974b7d"},
        {"post-x-www-form-urlencoded", "POST", "/", "", {{"Content-Type", "application/x-www-form-urlencoded"}},
         "Param1=value1", "", false, "content-type;host;x-amz-date",
         "ff11897932ad3f4e8b18135d722051e5ac45fc38421b1da7b9d196a0fe09473a"},
        {"post-x-www-form-urlencoded-parameters", "POST", "/", "",
         {{"Content-Type", "application/x-www-form-urlencoded; charset=utf8"}}, "Param1=value1", "", false,
         "content-type;host;x-amz-date", "1a72ec8f64bd914b0e42e42607c7fbce7fb2c7465f63e3092b3b0d39fa77a6fe"},
        {"post-sts-header-before", "POST", "/", "", {}, "", kSuiteToken, false, "host;x-amz-date;x-amz-security-token",
         "85d96828115b5dc0cfc3bd16ad9e210dd772bbebba041836c64533a82be05ead"},
        // The token travels but is added after signing, so the signature is post-vanilla's.
        {"post-sts-header-after", "POST", "/", "", {}, "", kSuiteToken, true, "host;x-amz-date",
         "5da7c1a2acd57cee7505fc6676e4e544621c30862966e37dddb68e92efbe5d6b"},
    };
    return cases;
}

void PrintTo(const SuiteCase& c, std::ostream* os) { *os << c.name; }

class SuiteVector : public ::testing::TestWithParam<SuiteCase> {};

TEST_P(SuiteVector, SignsToThePublishedSignature) {
    const SuiteCase& c = GetParam();
    sigv4::Request request;
    request.method = c.method;
    request.path = c.path;
    request.query = c.query;
    request.headers.push_back({"Host", kSuiteHost});
    for (const Header& h : c.extraHeaders) request.headers.push_back(h);
    request.body = c.body;

    sigv4::Credentials key = kSuiteKey;
    key.sessionToken = c.sessionToken;
    sigv4::SignOptions options{"us-east-1", "service", kSuiteDate};
    options.signSessionToken = !c.tokenAfter;

    auto signedRequest = sigv4::Sign(request, key, options);
    ASSERT_TRUE(signedRequest) << signedRequest.error();
    EXPECT_EQ(signedRequest->signature, c.signature);
    EXPECT_EQ(signedRequest->authorization,
              std::string("AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, "
                          "SignedHeaders=") +
                  c.signedHeaders + ", Signature=" + c.signature);

    const Header* date = sigv4::FindHeader(signedRequest->addedHeaders, "x-amz-date");
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->value, kSuiteDate);
    const Header* token = sigv4::FindHeader(signedRequest->addedHeaders, "x-amz-security-token");
    if (*c.sessionToken) {
        ASSERT_NE(token, nullptr);
        EXPECT_EQ(token->value, c.sessionToken);
    } else {
        EXPECT_EQ(token, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(PublicSuite, SuiteVector, ::testing::ValuesIn(SuiteCases()),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

TEST(SigV4, GetVanillaIntermediateStepsMatchTheSuite) {
    sigv4::Request request{"GET", "/", "", {{"Host", kSuiteHost}, {"X-Amz-Date", kSuiteDate}}, "", ""};
    const std::string creq = sigv4::CanonicalRequest(request, sigv4::PathStyle::Normalized);
    EXPECT_EQ(creq,
              "GET\n/\n\nhost:example.amazonaws.com\nx-amz-date:20150830T123600Z\n\nhost;x-amz-date\n"
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sigv4::StringToSign(kSuiteDate, "20150830/us-east-1/service/aws4_request", creq),
              "AWS4-HMAC-SHA256\n20150830T123600Z\n20150830/us-east-1/service/aws4_request\n"
              "bb579772317eb040ac9ed261061d46c1f17a8133879d6129b6e1c25292927e63");
}

// The S3 developer guide's GET Object example: single encoding, the content
// hash header signed.
TEST(SigV4, S3GetObjectExampleFromTheDeveloperGuide) {
    sigv4::Request request;
    request.method = "GET";
    request.path = "/test.txt";
    request.headers = {{"Host", "examplebucket.s3.amazonaws.com"}, {"Range", "bytes=0-9"}};
    sigv4::SignOptions options{"us-east-1", "s3", "20130524T000000Z"};
    options.addContentSha256 = true;
    auto signedRequest =
        sigv4::Sign(request, {"AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY", ""}, options);
    ASSERT_TRUE(signedRequest) << signedRequest.error();
    EXPECT_EQ(signedRequest->signature, "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41");
    const Header* hash = sigv4::FindHeader(signedRequest->addedHeaders, "x-amz-content-sha256");
    ASSERT_NE(hash, nullptr);
    EXPECT_EQ(hash->value, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(SigV4, CanonicalUriEncodesTwiceExceptForS3) {
    struct Row {
        const char* path;
        const char* normalized;
        const char* s3;
    };
    const Row rows[] = {
        // A function name sent as "my%3Afn" is signed as "my%253Afn" by every service but S3.
        {"/2015-03-31/functions/my%3Afn/invocations", "/2015-03-31/functions/my%253Afn/invocations",
         "/2015-03-31/functions/my%3Afn/invocations"},
        {"/a b/c", "/a%20b/c", "/a%20b/c"},
        // S3 keeps dot segments and repeated slashes: they are part of the key.
        {"/bucket//x/../y", "/bucket/y", "/bucket//x/../y"},
        {"/%7Euser", "/%257Euser", "/~user"},
        {"", "/", "/"},
        {"/a/b/", "/a/b/", "/a/b/"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(sigv4::CanonicalUri(row.path, sigv4::PathStyle::Normalized), row.normalized) << row.path;
        EXPECT_EQ(sigv4::CanonicalUri(row.path, sigv4::PathStyle::S3), row.s3) << row.path;
    }
}

TEST(SigV4, CanonicalQuerySortsEncodedPairsAndFillsEmptyValues) {
    struct Row {
        const char* query;
        const char* canonical;
    };
    const Row rows[] = {
        {"", ""},
        {"b=2&a=1&a=0", "a=0&a=1&b=2"},
        {"flag&x=", "flag=&x="},
        {"Qualifier=%24LATEST", "Qualifier=%24LATEST"},
        {"Qualifier=$LATEST", "Qualifier=%24LATEST"},
        {"k=a+b&k2=a%20b", "k=a%2Bb&k2=a%20b"},
        {"&&x=1&", "x=1"},
    };
    for (const Row& row : rows) EXPECT_EQ(sigv4::CanonicalQuery(row.query), row.canonical) << row.query;
}

TEST(SigV4, SignRefusesIncompleteInput) {
    sigv4::Request noHost{"POST", "/", "", {}, "{}", ""};
    sigv4::SignOptions options{"us-east-1", "lambda", "20240101T000000Z"};
    EXPECT_FALSE(sigv4::Sign(noHost, {"AK", "SK", ""}, options));

    sigv4::Request request{"POST", "/", "", {{"Host", "h"}}, "{}", ""};
    EXPECT_FALSE(sigv4::Sign(request, {"", "SK", ""}, options));
    EXPECT_FALSE(sigv4::Sign(request, {"AK", "SK", ""}, {"us-east-1", "lambda", "2024-01-01T00:00:00Z"}));
    request.headers.push_back({"X-Amz-Date", "20230101T000000Z"});
    auto mismatch = sigv4::Sign(request, {"AK", "SK", ""}, options);
    EXPECT_FALSE(mismatch);
    EXPECT_NE(mismatch.error().find("X-Amz-Date"), std::string::npos);
}

TEST(SigV4, AmzDateRoundTripsAndRejectsImpossibleDates) {
    EXPECT_EQ(sigv4::ParseAmzDate("20150830T123600Z"), 1440938160);
    EXPECT_EQ(sigv4::FormatAmzDate(1440938160), "20150830T123600Z");
    EXPECT_EQ(sigv4::ParseAmzDate("20240229T235959Z"), 1709251199);
    EXPECT_EQ(sigv4::FormatAmzDate(1709251199), "20240229T235959Z");
    for (const char* bad : {"20230229T000000Z", "20151330T000000Z", "20150830T246000Z", "20150830 123600Z",
                            "2015083T123600Z", "20150830T123600", "2015O830T123600Z"})
        EXPECT_FALSE(sigv4::ParseAmzDate(bad)) << bad;
}

}  // namespace
