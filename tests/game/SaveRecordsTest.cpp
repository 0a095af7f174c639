/*
 * Checks the JSON text of a saved game in both directions: what EncodeUndoData writes, what
 * DecodeUndoData reads back, and which SaveDamage a broken text earns. The tests fill an UndoData,
 * mostly with FullTable snapshots built from Rec, encode it, and decode the text either untouched
 * or altered. The last entry of States is the position to resume, and the entries before it are
 * history, so damage to the two is classified differently.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/SaveRecords.hpp"

namespace game {
namespace {

// Derives suit, rank and colour from the card number, so a record cannot contradict itself: 34
// gives suit 34 / 13 = 2, rank 34 % 13 + 1 = 9 and colour 0.
rules::CardRecord Rec(int number, bool up, int indexZ, int sibling)
{
    rules::CardRecord r;
    r.CardNumber = number;
    r.CardType = number / 13;
    r.Number = number % 13 + 1;
    r.CardColor = (r.CardType == 1 || r.CardType == 3) ? 1 : 0;
    r.CardStatus = up ? 1 : 0;
    r.IsDraggable = up;
    r.IndexZ = indexZ;
    r.SiblingIndex = sibling;
    return r;
}

// A whole table: card n on tableau pile (n % 7) except the 24 stock cards.
rules::UndoStates FullTable()
{
    rules::UndoStates s;
    s.DecksRecord.resize(13);
    for (int n = 0; n < 52; ++n) {
        // Cards 24 to 51 fall four to a pile on piles 4 to 10, so card 28 is the first on pile 4
        // and card 30 lies on pile 6. Piles 0 to 3 and 11 stay empty.
        const int pile = n < 24 ? 12 : 4 + n % 7;
        s.DecksRecord[static_cast<std::size_t>(pile)].CardsRecord.push_back(Rec(n, pile != 12, n, n));
    }
    return s;
}

TEST(UndoData, WritesKeysInOrderWithoutWhitespace)
{
    UndoData d;
    d.IsCountable = true;
    d.AvailableUndoCounts = 2;
    d.Score = 40;
    d.Steps = 7;
    d.Time = 65;
    rules::UndoStates s;
    s.DecksRecord.resize(2);
    s.DecksRecord[1].CardsRecord.push_back(Rec(34, true, 3, 5));
    d.States.push_back(s);
    d.CardsNums = {3, 1};
    // The whole string is compared, so renaming, reordering or retyping a field fails here. A pile
    // without cards still writes its empty list, which keeps pile indexes in place.
    EXPECT_EQ(EncodeUndoData(d),
              R"({"IsCountable":true,"AvailableUndoCounts":2,"Score":40,"Steps":7,"Time":65,)"
              R"("States":[{"DecksRecord":[{"CardsRecord":[]},{"CardsRecord":[{"CardType":2,"CardNumber":34,)"
              R"("Number":9,"CardStatus":1,"CardColor":0,"IsDraggable":true,"IndexZ":3,"SiblingIndex":5}]}]}],)"
              R"("CardsNums":[3,1]})");
}

TEST(UndoData, RoundTripsAWholeTable)
{
    UndoData d;
    d.Steps = 3;
    d.States = {FullTable(), FullTable()};
    // The deal order must hold each of 0 to 51 once, or decoding reports History.
    for (int i = 0; i < 52; ++i) d.CardsNums.push_back(51 - i);
    const auto decoded = DecodeUndoData(EncodeUndoData(d));
    ASSERT_TRUE(decoded.usable()) << decoded.reason;
    EXPECT_EQ(decoded.data.States, d.States);
    EXPECT_EQ(decoded.data.CardsNums, d.CardsNums);
    EXPECT_EQ(decoded.data.Steps, 3);
}

TEST(UndoData, ReadsItsOwnTextAndToleratesOtherLayouts)
{
    UndoData d;
    d.IsCountable = true;
    d.AvailableUndoCounts = 1;
    d.Time = 3725;
    d.States = {FullTable(), FullTable(), rules::UndoStates{}};
    d.States[2].DecksRecord.resize(13);
    d.States.back() = FullTable();
    // 7 and 52 share no factor, so this visits every card once: 0, 7, ... 49, then 56 % 52 = 4.
    for (int i = 0; i < 52; ++i) d.CardsNums.push_back((i * 7) % 52);
    const std::string text = EncodeUndoData(d);
    const auto own = DecodeUndoData(text);
    ASSERT_TRUE(own.usable()) << own.reason;
    EXPECT_EQ(EncodeUndoData(own.data), text);

    // The same game with its keys in another order and spaces between them.
    std::string other = text;
    const auto at = other.find(R"("States")");
    // Starts after the opening brace and keeps the trailing comma, which the next line cuts off
    // before moving the counters behind States and CardsNums.
    const std::string counters = other.substr(1, at - 1);  // "IsCountable":...,"Time":3725,
    other = "{ " + other.substr(at, other.size() - at - 1) + " , " + counters.substr(0, counters.size() - 1) + " }";
    const auto tolerant = DecodeUndoData(other);
    ASSERT_TRUE(tolerant.usable()) << tolerant.reason;
    // Encoding again restores the standard layout, so one comparison covers every field.
    EXPECT_EQ(EncodeUndoData(tolerant.data), text);

    // Numbers the strict reader does not take still read or fail cleanly.
    std::string big = text;
    // The 11 is the length of the replaced key and value; the new number does not fit in 32 bits.
    big.replace(big.find(R"("Time":3725)"), 11, R"("Time":99999999999)");
    EXPECT_EQ(DecodeUndoData(big).damage, SaveDamage::Unreadable);
}

// Every way a stored text can be unusable, and how far it still goes.
TEST(UndoData, ClassifiesDamagedTexts)
{
    UndoData good;
    good.States = {FullTable()};
    for (int i = 0; i < 52; ++i) good.CardsNums.push_back(i);

    // Each case alters its own copy of the good save, and the encoder writes the broken data as it
    // stands.
    auto with = [&](auto change) {
        UndoData d = good;
        change(d);
        return EncodeUndoData(d);
    };
    struct Case {
        const char* name;
        std::string text;
        SaveDamage damage;
    };
    // The duplicate case turns stock card 0 into a second 30: the count stays 52 and each number
    // is in range, so only the set of cards is wrong.
    const Case cases[] = {
        {"not json", "{\"IsCountable\":fal", SaveDamage::Unreadable},
        {"wrong type", R"({"States":"x"})", SaveDamage::Unreadable},
        {"array at top", "[1,2]", SaveDamage::Unreadable},
        {"empty object", "{}", SaveDamage::NoPosition},
        {"no pile records", with([](UndoData& d) { d.States.back().DecksRecord.clear(); }), SaveDamage::NoPosition},
        {"twelve piles", with([](UndoData& d) { d.States.back().DecksRecord.pop_back(); }), SaveDamage::NoPosition},
        {"51 cards", with([](UndoData& d) { d.States.back().DecksRecord[12].CardsRecord.pop_back(); }),
         SaveDamage::NoPosition},
        {"53 cards", with([](UndoData& d) { d.States.back().DecksRecord[12].CardsRecord.push_back(Rec(0, false, 0, 0)); }),
         SaveDamage::NoPosition},
        {"rank out of range", with([](UndoData& d) { d.States.back().DecksRecord[4].CardsRecord[0].Number = 14; }),
         SaveDamage::NoPosition},
        {"card number 52", with([](UndoData& d) { d.States.back().DecksRecord[4].CardsRecord[0].CardNumber = 52; }),
         SaveDamage::NoPosition},
        {"bad earlier snapshot", with([](UndoData& d) {
             // Inserted in front, the empty snapshot leaves the full table last, so the position
             // survives and only the history is damaged.
             d.States.insert(d.States.begin(), rules::UndoStates{});
         }),
         SaveDamage::History},
        {"short deal order", with([](UndoData& d) { d.CardsNums.pop_back(); }), SaveDamage::History},
        {"repeated deal order", with([](UndoData& d) { d.CardsNums[0] = d.CardsNums[1]; }), SaveDamage::History},
        {"negative time", with([](UndoData& d) { d.Time = -1; }), SaveDamage::History},
        {"duplicate card", with([](UndoData& d) { d.States.back().DecksRecord[12].CardsRecord[0].CardNumber = 30; }),
         SaveDamage::CardSet},
    };
    for (const auto& c : cases) {
        const auto decoded = DecodeUndoData(c.text);
        EXPECT_EQ(decoded.damage, c.damage) << c.name << ": " << decoded.reason;
        EXPECT_FALSE(decoded.reason.empty()) << c.name;
    }
    // The unchanged save decodes, so each damage above comes from its one change.
    EXPECT_TRUE(DecodeUndoData(EncodeUndoData(good)).usable());
}

}  // namespace
}  // namespace game
