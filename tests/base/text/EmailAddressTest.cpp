#include "base/text/EmailAddress.hpp"

#include <gtest/gtest.h>

#include <string>

namespace text {
namespace {

TEST(EmailAddress, AcceptsTheAddressShapesAndRefusesTheRest) {
    struct Case {
        std::string address;
        bool ok;
    };
    const Case cases[] = {
        {"ann@example.com", true},
        {"ANN.Lee@Example.COM", true},  // matched lower-cased
        {"a.b-c+d@mail.example.co.uk", true},
        {"x@a.b", true},
        {"x@1.com", true},
        {"x@example.com.", true},  // one trailing dot
        {"x@example.c0m", true},   // the final label ends in letters, digits between
        {"\"john doe\"@example.com", true},
        {"\"a\\\"b\"@example.com", true},
        {"\"a\r\n b\"@example.com", true},     // folded white space
        {"jos\xc3\xa9@caf\xc3\xa9.fr", true},  // U+00E9 in both parts
        {"", false},
        {"plain", false},
        {"@example.com", false},
        {"ann@", false},
        {"ann@example", false},
        {"ann@example.c0", false},
        {"ann@example..com", false},
        {"ann@.example.com", false},
        {"ann@example.com..", false},
        {".ann@example.com", false},
        {"ann.@example.com", false},
        {"an..n@example.com", false},
        {"an n@example.com", false},
        {"\"a\r\nb\"@example.com", false},  // a fold needs a blank after CR LF
        {"\"a\"b\"@example.com", false},
        {"ann@exa mple.com", false},
        {"ann@example.com\xff", false},            // not UTF-8
        {std::string(250, 'a') + "@b.cd", false},  // over the length cap
    };
    for (const Case& c : cases) EXPECT_EQ(IsEmailAddress(c.address), c.ok) << c.address;
}

}  // namespace
}  // namespace text
