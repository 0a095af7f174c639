/*
 * Checks how hex text becomes a colour, how a described struct becomes JSON and how a piece is
 * added to separated text. The payload structs at the top exist to give ToJson a base, a null, a
 * bool, an int and a float to write. The JSON is compared as one exact string, so key order and
 * number format count too.
 */
#include "common/storage/ColorExtensions.hpp"
#include "common/storage/StringExtensions.hpp"

#include <boost/describe.hpp>
#include <gtest/gtest.h>

using Ostrel::Color;
using Ostrel::ColorExtensions;
using Ostrel::StringExtensions;

namespace {

struct BasePayload {
    std::string gameName = "Brightpip";
    std::optional<std::string> walletAddress;
    bool zebedeeSupported = true;
};
// The order here is the order of the expected keys, with the members of the base ahead of those of
// the derived struct.
BOOST_DESCRIBE_STRUCT(BasePayload, (), (gameName, walletAddress, zebedeeSupported))

struct SubmitPayload : BasePayload {
    int moves = 12;
    float gameTime = 61.5f;
};
BOOST_DESCRIBE_STRUCT(SubmitPayload, (BasePayload), (moves, gameTime))

}  // namespace

TEST(ColorExtensions, HexToColorReadsSixOrEightDigitsAndFallsBackToWhite) {
    const Color white{1, 1, 1, 1};
    struct Case {
        const char* text;
        Color expected;
    };
    for (auto [text, expected] : {
             // The alpha pair 80 is 128 of 255. Later rows show that # and 0x are dropped at the
             // end as well as at the front.
             Case{"#FF000080", {1, 0, 0, 128.0f / 255.0f}},
             Case{"0x00FF00", {0, 1, 0, 1}},
             Case{"00ff00", {0, 1, 0, 1}},
             Case{"#336699", {0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1}},
             Case{"##0x3366990x", {0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1}},
             Case{"#FF0000A", {1, 0, 0, 1}},        // seven digits: no alpha
             Case{"#FF00000000", {1, 0, 0, 1}},     // ten digits: no alpha
             Case{"", white},
             Case{"#12345", white},
             Case{"#GG0000", white},
             Case{"#FF0000ZZ", white},
         }) {
        EXPECT_EQ(ColorExtensions::HexToColor(text), expected) << text;
    }
    EXPECT_EQ(ColorExtensions::HexToColor(std::optional<std::string>{}), white);
    EXPECT_EQ(ColorExtensions::HexToColor(static_cast<const char*>(nullptr)), white);
}

TEST(StringExtensions, ToJsonWritesTheRecordWithItsBaseAndNulls) {
    EXPECT_EQ(StringExtensions::ToJson(SubmitPayload{}),
              R"({"gameName":"Brightpip","walletAddress":null,"zebedeeSupported":true,"moves":12,"gameTime":61.5})");
    // The separator goes after the new piece, not before it: "a,b" plus "c" plus "," gives
    // "a,bc,".
    EXPECT_EQ(StringExtensions::Add("a,b", "c", ","), "a,bc,");
    EXPECT_EQ(StringExtensions::Add("", "x", ';'), "x;");
}
