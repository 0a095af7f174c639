/*
 * Pins the edges of two string helpers with a table of inputs for trimming and single pairs for
 * case-blind comparison.
 */
#include "base/text/Strings.hpp"

#include <gtest/gtest.h>

namespace text {
namespace {

TEST(Strings, TrimDropsSpacesAndTabsAtBothEndsOnly) {
  struct Case {
    std::string_view in, want;
  };
  // A trailing CR LF stays, and inner blanks survive; input of blanks alone gives an empty result.
  const Case cases[] = {
      {"", ""},       {" \t ", ""},          {" a b ", "a b"},          {"\tvalue\t", "value"},
      {"a", "a"},     {"x\r\n", "x\r\n"},    {"  Host: x  ", "Host: x"},
  };
  // The brackets make leading and trailing blanks visible in a failure message.
  for (const Case& c : cases) EXPECT_EQ(Trim(c.in), c.want) << "[" << c.in << "]";
}

TEST(Strings, EqualsIgnoringCaseComparesAsciiLettersOnly) {
  EXPECT_TRUE(EqualsIgnoringCase("Content-Type", "content-type"));
  EXPECT_TRUE(EqualsIgnoringCase("", ""));
  EXPECT_FALSE(EqualsIgnoringCase("Host", "Hosts"));
  EXPECT_FALSE(EqualsIgnoringCase("a-b", "a_b"));
  // The second bytes, A9 and 89, differ only in bit 0x20, as ASCII cases do, so folding that bit
  // without a letter check would match them.
  EXPECT_FALSE(EqualsIgnoringCase("\xC3\xA9", "\xC3\x89"));  // no case folding beyond ASCII
}

}  // namespace
}  // namespace text
