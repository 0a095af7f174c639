// The Lightning address check and the number format of the wallet screens.

#include <gtest/gtest.h>

#include <string>

#include "wallet/AddressCheck.hpp"
#include "wallet/WalletFormat.hpp"

namespace Ostrel::Wallet {
namespace {

TEST(IsValidEmail, AcceptsTheAddressRuleAndNothingElse) {
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"satoshi@ln.example", true},
        {"a.b+tip@wallet.example.org", true},
        {"o'brien!#$%&*/=?^_`{|}~-@pay.example", true},
        {"\"quoted name\"@ln.example", true},
        {"player@ln.example.", true},             // an optional final dot
        {"z\xC3\xA9@caf\xC3\xA9.example", true},  // letters past ASCII, as the ranges allow
        {"1@2.example", true},
        {"Satoshi@ln.example", false},  // capitals are refused
        {"satoshi@LN.example", false},
        {"satoshi", false},
        {"@ln.example", false},
        {"satoshi@", false},
        {"satoshi@example", false},      // at least one label and a dot before the last
        {"satoshi@ln.example1", false},  // the last label ends with a letter
        {"sat..oshi@ln.example", false},
        {"satoshi@ln.example\n", false},  // the whole text, no trailing line break
        {" satoshi@ln.example", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsValidEmail(c.text), c.valid) << c.text;
}

TEST(IsValidEmail, ALongAlmostMatchIsRefusedAndTheInputIsCapped) {
    // The shape that makes a backtracking matcher run for seconds.
    std::string almost = "a@a";
    for (int i = 0; i < 24; ++i) almost += ".a";
    almost += ".1";
    EXPECT_FALSE(IsValidEmail(almost));
    std::string close = "a@a";
    for (int i = 0; i < 24; ++i) close += ".a";
    EXPECT_TRUE(IsValidEmail(close));

    const std::string domain = "@ln.example";  // 11 characters
    EXPECT_TRUE(IsValidEmail(std::string(kDestinationMaxCharacters - domain.size(), 'x') + domain));
    EXPECT_FALSE(IsValidEmail(std::string(kDestinationMaxCharacters - domain.size() + 1, 'x') + domain));
}

TEST(WalletFormat, AmountsShowGroupedWithAtMostTwoDecimals) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0, "0"},        {5, "5"},           {1234, "1,234"},   {12.5, "12.5"}, {1000000, "1,000,000"},
        {0.125, "0.13"}, {-42.05, "-42.05"}, {999.999, "1,000"}};
    for (const Case& c : cases) EXPECT_EQ(FormatAmount(c.value), c.text) << c.value;
    EXPECT_EQ(RoundHalfToEven(2.5), 2);
    EXPECT_EQ(RoundHalfToEven(3.5), 4);
    EXPECT_EQ(FillPattern("Min Cashout: <sprite=1> {0}", "5000"), "Min Cashout: <sprite=1> 5000");
    EXPECT_EQ(FillPattern("{0:#,##0.##} sats", "1,234"), "1,234 sats");
}

}  // namespace
}  // namespace Ostrel::Wallet
