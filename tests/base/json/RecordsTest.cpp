/*
 * Pins down both directions of the record and JSON conversion: the exact text json::Write
 * produces, and what json::Parse and json::Read accept or refuse. The structs below are plain data
 * described to Boost.Describe, and the tests share nothing but these types, so they can run in any
 * order. Write turns a value into text, Parse builds a new value from its defaults, and Read fills
 * a value the caller already has. Success looks different in the last two: a Parse result is true
 * on success, while Read returns an optional error and is false on success.
 */
#include "base/json/Records.hpp"

#include <boost/describe.hpp>
#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace records_test {

struct Identity {
    std::string gameName;
    std::optional<std::string> walletAddress;
};
// The member list here is what a walk over the described members sees, in this order. A field
// added to the struct but not to this list would be neither written nor read.
BOOST_DESCRIBE_STRUCT(Identity, (), (gameName, walletAddress))

struct Versioned {
    int version = 3;
};
BOOST_DESCRIBE_STRUCT(Versioned, (), (version))

// Two bases, the first with a base of its own: keys must follow declaration order.
struct Tagged : Identity {
    bool guest = true;
};
BOOST_DESCRIBE_STRUCT(Tagged, (Identity), (guest))

struct Submit : Tagged, Versioned {
    // The defaults here and in the bases are mostly non-zero, so a test can tell a default that
    // was kept from a field that was reset.
    int moves = 7;
    float gameTime = 1.5f;
};
// The order of the bases matters too: Tagged brings Identity's keys and then guest, Versioned adds
// version, and the struct's own moves and gameTime come last.
BOOST_DESCRIBE_STRUCT(Submit, (Tagged, Versioned), (moves, gameTime))

struct CardRecord {
    // Tests fill this struct by position, so moving a member changes their meaning without a
    // compile error. CardRecord{0, 34, 6, 1, 0, true, 3, 12} sets CardNumber to 34, Number to 6,
    // IndexZ to 3 and SiblingIndex to 12.
    int CardType = 0;
    int CardNumber = 0;
    int Number = 0;
    int CardStatus = 0;
    int CardColor = 0;
    bool IsDraggable = false;
    int IndexZ = 0;
    int SiblingIndex = 0;
};
BOOST_DESCRIBE_STRUCT(CardRecord, (),
                      (CardType, CardNumber, Number, CardStatus, CardColor, IsDraggable, IndexZ, SiblingIndex))

struct DeckRecord {
    std::vector<CardRecord> CardsRecord;
};
BOOST_DESCRIBE_STRUCT(DeckRecord, (), (CardsRecord))

struct UndoStates {
    std::vector<DeckRecord> DecksRecord;
};
BOOST_DESCRIBE_STRUCT(UndoStates, (), (DecksRecord))

struct UndoData {
    bool IsCountable = false;
    int AvailableUndoCounts = 0;
    int Score = 0;
    int Steps = 0;
    int Time = 0;
    std::vector<UndoStates> States;
    std::vector<int> CardsNums;
};
BOOST_DESCRIBE_STRUCT(UndoData, (), (IsCountable, AvailableUndoCounts, Score, Steps, Time, States, CardsNums))

enum class Kind : std::uint8_t { AWS = 0, HTTP = 1, Other = 200 };

// One field for each integer width and signedness, so every range check has a target. This struct
// is filled by position as well.
struct Widths {
    std::int8_t i8 = -1;
    std::uint8_t u8 = 1;
    std::int16_t i16 = -2;
    std::uint16_t u16 = 2;
    std::int32_t i32 = -3;
    std::uint32_t u32 = 3;
    std::int64_t i64 = -4;
    std::uint64_t u64 = 4;
    double d = 0.25;
    // Kind is stored in a std::uint8_t and read as a number: 1 is accepted, while 256 and the name
    // "HTTP" are errors.
    Kind kind = Kind::HTTP;
};
BOOST_DESCRIBE_STRUCT(Widths, (), (i8, u8, i16, u16, i32, u32, i64, u64, d, kind))

struct Bag {
    std::map<std::string, int> counts;
    std::optional<CardRecord> card;
    std::optional<int> maybe;
    // std::vector<bool> hands out proxy objects instead of bool references, so code that binds
    // each element to a reference works for the other vectors but not for this one.
    std::vector<bool> flags;
    std::vector<std::optional<std::string>> names;
    boost::json::value extra;
    std::string text = "keep";
};
BOOST_DESCRIBE_STRUCT(Bag, (), (counts, card, maybe, flags, names, extra, text))

}  // namespace records_test

using namespace records_test;
namespace json = engine::json;

TEST(Records, WritesBasesFirstInDeclarationOrderWithoutWhitespace) {
    Submit s;
    s.gameName = "Brightpip";
    // An unset optional is written as null and its key is kept, not left out.
    EXPECT_EQ(json::Write(s),
              R"({"gameName":"Brightpip","walletAddress":null,"guest":true,"version":3,"moves":7,"gameTime":1.5})");
}

TEST(Records, SavedGameTextHasTheStoredFormat) {
    UndoData data;
    UndoStates state;
    // Only the second deck gets a card, so the expected text also covers an empty list, written as
    // [].
    state.DecksRecord.resize(2);
    state.DecksRecord[1].CardsRecord.push_back(CardRecord{0, 34, 6, 1, 0, true, 3, 12});
    data.States.push_back(state);
    data.CardsNums = {34, 0, 51};
    EXPECT_EQ(json::Write(data),
              R"({"IsCountable":false,"AvailableUndoCounts":0,"Score":0,"Steps":0,"Time":0,)"
              R"("States":[{"DecksRecord":[{"CardsRecord":[]},{"CardsRecord":[{"CardType":0,"CardNumber":34,)"
              R"("Number":6,"CardStatus":1,"CardColor":0,"IsDraggable":true,"IndexZ":3,"SiblingIndex":12}]}]}],)"
              R"("CardsNums":[34,0,51]})");
}

TEST(Records, WriteAppendsToTheGivenBuffer) {
    std::string out = "prefix:";
    json::Write(Versioned{}, out);
    EXPECT_EQ(out, R"(prefix:{"version":3})");
}

TEST(Records, RoundTripKeepsEveryValue) {
    UndoData data;
    data.IsCountable = true;
    data.AvailableUndoCounts = 2;
    data.Score = -15;
    data.Time = 3600;
    for (int s = 0; s < 3; ++s) {
        UndoStates state;
        state.DecksRecord.resize(13);
        // Deals 52 cards over 13 decks, four to each, shifted by one deck from state to state so
        // that no two states are alike.
        for (int c = 0; c < 52; ++c)
            state.DecksRecord[(c + s) % 13].CardsRecord.push_back(CardRecord{c / 13, c, c % 13 + 1, c % 2, 1, c % 3 == 0, c, 51 - c});
        data.States.push_back(state);
    }
    for (int c = 0; c < 52; ++c) data.CardsNums.push_back(51 - c);

    std::string text = json::Write(data);
    auto back = json::Parse<UndoData>(text);
    ASSERT_TRUE(back) << back.error();
    // The records have no equality operator, so equal text stands in for equal values.
    EXPECT_EQ(json::Write(*back), text);
    // State 2 puts card c in deck (c + 2) % 13, so deck 4 holds cards 2, 15, 28 and 41, and index
    // 1 is card 15. This catches a mix-up of order that comparing texts alone might not explain.
    EXPECT_EQ(back->States[2].DecksRecord[4].CardsRecord[1].CardNumber, 15);

    Widths w{-128, 255, -32768, 65535, std::numeric_limits<std::int32_t>::min(), 4294967295u,
             std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::uint64_t>::max(), -1.0 / 3.0, Kind::Other};
    auto wb = json::Parse<Widths>(json::Write(w));
    ASSERT_TRUE(wb) << wb.error();
    EXPECT_EQ(json::Write(*wb), json::Write(w));
    // This value does not fit a double, which would round it up to 18446744073709551616, so
    // integers must not pass through floating point on the way.
    EXPECT_EQ(wb->u64, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(wb->d, -1.0 / 3.0);
    EXPECT_EQ(wb->kind, Kind::Other);
}

TEST(Records, MissingKeysKeepDefaultsAndUnknownKeysAreIgnored) {
    Submit s;
    s.gameName = "before";
    // Keys match by exact case: "Moves" counts as unknown, so moves ends at 12 and not 99. An
    // unknown key's whole nested value has to be skipped for the keys after it to be read.
    auto error = json::Read(R"({"moves":12,"unknown":{"deep":[1,2,{"x":null}]},"guest":false,"Moves":99})", s);
    ASSERT_FALSE(error) << *error;
    EXPECT_EQ(s.moves, 12);
    EXPECT_FALSE(s.guest);
    EXPECT_EQ(s.gameName, "before");
    EXPECT_EQ(s.version, 3);
    EXPECT_FLOAT_EQ(s.gameTime, 1.5f);

    // Parse starts from the record's own defaults.
    auto fresh = json::Parse<Submit>("{}");
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->moves, 7);
    EXPECT_TRUE(fresh->guest);
}

TEST(Records, NullsReadAsEmptyWhereTheTypeAllowsIt) {
    Bag bag;
    // The fields are filled first, so that each null has something to clear.
    bag.counts = {{"a", 1}};
    bag.card = CardRecord{};
    bag.maybe = 4;
    bag.names = {"x"};
    auto error = json::Read(R"({"counts":null,"card":null,"maybe":null,"names":null,"text":null})", bag);
    ASSERT_FALSE(error) << *error;
    EXPECT_TRUE(bag.counts.empty());
    EXPECT_FALSE(bag.card);
    EXPECT_FALSE(bag.maybe);
    EXPECT_TRUE(bag.names.empty());
    // A null gives the empty string, not the member's default "keep".
    EXPECT_EQ(bag.text, "");

    Identity id;
    ASSERT_FALSE(json::Read(R"({"walletAddress":"bc1q"})", id));
    EXPECT_EQ(id.walletAddress, "bc1q");
    ASSERT_FALSE(json::Read(R"({"walletAddress":null})", id));
    EXPECT_FALSE(id.walletAddress);
    EXPECT_EQ(json::Write(id), R"({"gameName":"","walletAddress":null})");
}

TEST(Records, ContainersAndPassThroughRoundTrip) {
    Bag bag;
    // std::map keeps its keys sorted, so a"q is written before b although it is listed second
    // here. Its quote must be escaped in a key just as in a value.
    bag.counts = {{"b", 2}, {"a\"q", -1}};
    bag.card = CardRecord{3, 51, 13, 1, 1, true, 0, 0};
    bag.flags = {true, false, true};
    bag.names = {std::string("n"), std::nullopt};
    bag.extra = boost::json::parse(R"({"k":[1,-2,3.5,"s",null,true,{}]})");
    std::string text = json::Write(bag);
    EXPECT_EQ(text,
              R"({"counts":{"a\"q":-1,"b":2},"card":{"CardType":3,"CardNumber":51,"Number":13,"CardStatus":1,)"
              R"("CardColor":1,"IsDraggable":true,"IndexZ":0,"SiblingIndex":0},"maybe":null,"flags":[true,false,true],)"
              R"("names":["n",null],"extra":{"k":[1,-2,3.5,"s",null,true,{}]},"text":"keep"})");
    auto back = json::Parse<Bag>(text);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(json::Write(*back), text);
    EXPECT_EQ(back->extra.at("k").at(2).as_double(), 3.5);
}

TEST(Records, NumbersAreWrittenInShortestInvariantForm) {
    struct Case {
        float f;
        const char* text;
    };
    // JSON has no NaN or infinity, so both are written as null. Negative zero loses its sign, and
    // exponents have at least two digits, as in 1e-07.
    for (auto [f, text] :
         {Case{0.1f, "0.1"}, Case{1.0f, "1"}, Case{-2.5f, "-2.5"}, Case{1e-7f, "1e-07"},
          Case{3.4028235e38f, "3.4028235e+38"}, Case{0.0f, "0"}, Case{-0.0f, "0"}, Case{1800.0f, "1800"},
          Case{std::nanf(""), "null"}, Case{std::numeric_limits<float>::infinity(), "null"}}) {
        EXPECT_EQ(json::Write(f), text) << text;
        // Non-finite values cannot make the round trip: infinity becomes null, and null reads back
        // as NaN.
        if (std::isfinite(f)) {
            auto back = json::Parse<float>(text);
            ASSERT_TRUE(back) << back.error();
            EXPECT_EQ(*back, f) << text;
        }
    }
    EXPECT_TRUE(std::isnan(*json::Parse<float>("null")));
    // The shortest form depends on the type. A float 0.1f widened to double before writing would
    // come out as 0.10000000149011612.
    EXPECT_EQ(json::Write(0.1), "0.1");
    EXPECT_EQ(json::Write(-0.0), "0");  // "-0" would read back as the integer 0
}

// The shortest text of a double must read back to that very double, or a
// record read and stored again drifts by a unit in the last place.
TEST(Records, EveryDoubleReadsBackFromItsShortestText) {
    // A fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937_64 bits(7);
    // The hand-picked values include the smallest normal double, 2.2250738585072014e-308, and the
    // smallest subnormal, 5e-324.
    std::vector<double> values{4.444444444444445e+114, 1e300, 2.2250738585072014e-308, 5e-324, 0.1, 123456.789};
    while (values.size() < 20000) {
        // Random bit patterns spread over the whole range of exponents, which a uniform range of
        // values would not. Patterns that decode to NaN or infinity are dropped, so the loop may
        // draw more often than it stores.
        const std::uint64_t b = bits();
        double d;
        std::memcpy(&d, &b, sizeof d);
        if (std::isfinite(d)) values.push_back(d);
    }
    int drifted = 0;
    for (double d : values) {
        const std::string text = json::Write(d);
        auto back = json::Parse<double>(text);
        ASSERT_TRUE(back) << back.error();
        // The counter rises only on a mismatch, and only the first five are printed, so a broad
        // failure does not flood the output.
        if (*back != d && ++drifted <= 5) ADD_FAILURE() << text << " read back as " << json::Write(*back);
    }
    EXPECT_EQ(drifted, 0);
}

TEST(Records, TextIsEscapedAndAlwaysValidUtf8) {
    struct Case {
        std::string in;
        const char* out;
    };
    for (const auto& [in, out] : std::vector<Case>{
             {"plain", R"("plain")"},
             {"q\"b\\s/", R"("q\"b\\s/")"},
             {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
             {std::string("\x01\x1f\0", 3), R"("\u0001\u001f\u0000")"},
             {"caf\xc3\xa9 \xe2\x99\xa0 \xf0\x9f\x83\x81", "\"caf\xc3\xa9 \xe2\x99\xa0 \xf0\x9f\x83\x81\""},
             {"bad\xff end", R"("bad\ufffd end")"},
             {"cut\xe2\x99", R"("cut\ufffd\ufffd")"},
             {"\xc0\xaf", R"("\ufffd\ufffd")"},        // overlong slash
             {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},  // lone surrogate
         }) {
        std::string text = json::Write(in);
        EXPECT_EQ(text, out);
        auto back = json::Parse<std::string>(text);
        ASSERT_TRUE(back) << back.error();
        // A replaced byte is lost for good, so the original text is compared only where nothing
        // was replaced.
        if (std::string_view(out).find("fffd") == std::string_view::npos) {
            EXPECT_EQ(*back, in);
        }
    }
}

TEST(Records, WrongTypesNameThePathAndLeaveParseEmpty) {
    struct Case {
        const char* text;
        const char* error;
    };
    // An int refuses null because it has no empty state, unlike strings, optionals and containers.
    // 3000000000 is a valid integer but above the int limit of 2147483647, and 1e300 is a valid
    // double but above the float limit. An error at the root has no path in front.
    for (auto [text, error] : {
             Case{R"({"moves":"7"})", "moves: expected an integer, got a string"},
             Case{R"({"guest":1})", "guest: expected a boolean, got an integer"},
             Case{R"({"gameName":5})", "gameName: expected a string, got an integer"},
             Case{R"({"gameTime":true})", "gameTime: expected a number, got a boolean"},
             Case{R"({"moves":null})", "moves: expected an integer, got null"},
             Case{R"({"moves":2.5})", "moves: expected an integer, got 2.5"},
             Case{R"({"moves":3000000000})", "moves: integer 3000000000 out of range"},
             Case{R"({"gameTime":1e300})", "gameTime: number out of range for a float"},
             Case{R"([1,2])", "expected an object, got an array"},
         }) {
        auto r = json::Parse<Submit>(text);
        EXPECT_FALSE(r) << text;
        // rfind with position 0 tests for a prefix, so the message may go on after the expected
        // part.
        EXPECT_EQ(r.error().rfind(error, 0), 0u) << text << " -> " << r.error();
    }

    auto deep = json::Parse<UndoData>(R"({"States":[{"DecksRecord":[{"CardsRecord":[]},{"CardsRecord":[{"Number":"x"}]}]}]})");
    EXPECT_EQ(deep.error(), "States[0].DecksRecord[1].CardsRecord[0].Number: expected an integer, got a string");

    Bag bag;
    // Map entries appear in the path as a quoted key in brackets. value_or turns an unexpected
    // success into an empty string, so the test fails there instead of reading an empty optional.
    EXPECT_EQ(json::Read(R"({"counts":{"a":1,"b":[]}})", bag).value_or(""),
              R"(counts["b"]: expected an integer, got an array)");
}

TEST(Records, IntegerRangesAreCheckedForEveryWidth) {
    struct Case {
        const char* text;
        bool ok;
    };
    // Most failing cases lie one step outside the range, where an unchecked cast would wrap
    // silently: 256 would become Kind 0, which is AWS, and -1 would become the largest u64.
    // 9223372036854775808 still fits an unsigned 64-bit integer, so the signed limit needs a check
    // of its own.
    for (auto [text, ok] : {
             Case{R"({"i8":-128,"u8":255,"i16":32767,"u16":65535})", true},
             Case{R"({"i8":128})", false},
             Case{R"({"u8":-1})", false},
             Case{R"({"u16":65536})", false},
             Case{R"({"u32":4294967296})", false},
             Case{R"({"i64":9223372036854775807,"u64":18446744073709551615})", true},
             Case{R"({"i64":9223372036854775808})", false},
             Case{R"({"u64":-1})", false},
             Case{R"({"i32":5.0,"u32":7e2})", true},  // whole numbers written as doubles
             Case{R"({"kind":1})", true},
             Case{R"({"kind":256})", false},
             Case{R"({"kind":"HTTP"})", false},
         }) {
        auto r = json::Parse<Widths>(text);
        EXPECT_EQ(r.ok(), ok) << text << " -> " << r.error();
    }
    auto r = json::Parse<Widths>(R"({"i32":5.0,"u32":7e2,"kind":0})");
    EXPECT_EQ(r->i32, 5);
    EXPECT_EQ(r->u32, 700u);
    EXPECT_EQ(r->kind, Kind::AWS);
}

TEST(Records, MalformedTextIsAnErrorNotACrash) {
    // Bytes that are not valid UTF-8 are an error when read, although Write replaces them. Text
    // after a complete value is an error too, even if it is another complete value.
    for (const char* text : {"", " ", "{", R"({"moves":})", R"({"moves":1,})", "[1,]", "{} x", "nul", R"({"a":"\x"})",
                             "{\"gameName\":\"\xff\"}", R"({"moves":1}{"moves":2})"}) {
        auto r = json::Parse<Submit>(text);
        EXPECT_FALSE(r) << text;
        EXPECT_EQ(r.error().rfind("malformed JSON", 0), 0u) << r.error();
    }
    // The brackets are balanced, so the nesting depth of 100 is the only reason to refuse this
    // text.
    std::string deep(100, '[');
    auto r = json::Parse<boost::json::value>(deep + std::string(100, ']'));
    EXPECT_FALSE(r);
}
