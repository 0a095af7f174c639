/*
 * Checks how a command's JSON arguments are read by type and how JSON is written back as one line.
 * A getter that can't deliver returns nothing and marks the command as failed, so a handler can
 * read several arguments and report one error.
 */
#include "engine/automation/Command.hpp"

#include <gtest/gtest.h>

#include "engine/automation/JsonLine.hpp"

namespace engine::automation {
namespace {

namespace json = boost::json;

TEST(Command, TypedArgumentsReportTheFirstProblem) {
  json::object args = json::parse(R"({"do":"x","n":2,"f":0.5,"s":"t","b":true,"p":[1,2.5],"l":[1,2],"bad":"2"})")
                          .as_object();
  Command c(args);
  EXPECT_EQ(c.name(), "x");
  EXPECT_EQ(c.Int("n"), 2);
  EXPECT_EQ(c.Number("f"), 0.5);
  EXPECT_EQ(c.String("s"), "t");
  EXPECT_EQ(c.Bool("b"), true);
  EXPECT_EQ(c.Point("p"), (std::array<double, 2>{1, 2.5}));
  EXPECT_EQ(c.IntList("l"), (std::vector<int>{1, 2}));
  EXPECT_FALSE(c.failed());

  // Both f and the two later reads fail, yet the error keeps naming f.
  EXPECT_FALSE(c.Int("f"));  // 0.5 is no integer
  EXPECT_EQ(c.error(), "\"f\" must be an integer");
  EXPECT_FALSE(c.Number("bad"));
  EXPECT_FALSE(c.String("missing"));
  EXPECT_EQ(c.error(), "\"f\" must be an integer");  // the first failure stands
}

TEST(Command, OptionalArgumentsFallBackOnlyWhenAbsent) {
  json::object args = json::parse(R"({"do":"x","max":"soon"})").as_object();
  Command c(args);
  EXPECT_EQ(c.BoolOr("flag", true), true);
  EXPECT_FALSE(c.failed());
  // The key is present with the wrong type, so the fallback of 30 doesn't hide the mistake.
  c.NumberOr("max", 30);
  EXPECT_TRUE(c.failed());
}

TEST(JsonLine, NumbersReadAsWritten) {
  json::object o;
  o["a"] = 540.0;
  o["b"] = 0.5;
  o["c"] = 1.0 / 3.0;
  o["d"] = -7;
  o["e"] = "q\"\n";
  o["f"] = json::array{true, nullptr};
  EXPECT_EQ(ToJsonLine(o), R"({"a":540,"b":0.5,"c":0.3333333333333333,"d":-7,"e":"q\"\n","f":[true,null]})");
}

}  // namespace
}  // namespace engine::automation
