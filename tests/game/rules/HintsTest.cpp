#include "game/rules/Hints.hpp"

#include <gtest/gtest.h>

#include "game/rules/Rules.hpp"
#include "tests/game/rules/TablePositions.hpp"

namespace rules {
namespace {

using testing::F;
using testing::n;
using testing::T;
using testing::table;

HintLists hintsOf(const Position& pos, HintMode mode = HintMode::Play)
{
    return generateHints(pos, CardOrder::pileOrderOf(pos), mode);
}

HintElement hint(const Position& pos, const char* card, int to)
{
    return {n(card), *pos.find(n(card)), to};
}

TEST(HintManager, PointlessMovesAreNeitherHintsNorAutomatic)
{
    // A king alone in its pile, with empty piles about.
    const Position king = table({{T(1), "KS"}});
    EXPECT_TRUE(hintsOf(king).Hints.empty());
    EXPECT_TRUE(hintsOf(king).AutoCompleteHints.empty());

    // A red six on a face-up black seven, another black seven elsewhere.
    const Position lateral = table({{T(1), "7S 6H"}, {T(2), "7C"}});
    EXPECT_TRUE(hintsOf(lateral).Hints.empty());
    EXPECT_TRUE(hintsOf(lateral).AutoCompleteHints.empty());
}

TEST(HintManager, TheSameMovesFromTheWasteAreBoth)
{
    const Position king = table({{kWaste, "KS"}});
    const HintLists k = hintsOf(king);
    ASSERT_EQ(k.Hints.size(), 7u);  // every empty tableau pile, left to right
    EXPECT_EQ(k.Hints.front(), hint(king, "KS", T(1)));
    EXPECT_EQ(k.AutoCompleteHints, k.Hints);

    const Position six = table({{kWaste, "6H"}, {T(1), "7S"}, {T(2), "7C"}});
    const HintLists s = hintsOf(six);
    const std::vector<HintElement> both = {hint(six, "6H", T(1)), hint(six, "6H", T(2))};
    EXPECT_EQ(s.Hints, both);
    EXPECT_EQ(s.AutoCompleteHints, both);
}

TEST(HintManager, FoundationComesFirstAndTheDoubleTapTakesIt)
{
    const Position pos = table({{F(1), "AS"}, {T(1), "#9D 2S"}, {T(2), "3H"}});
    const HintLists lists = hintsOf(pos);
    const std::vector<HintElement> expected = {hint(pos, "2S", F(1)), hint(pos, "2S", T(2))};
    EXPECT_EQ(lists.Hints, expected);
    ASSERT_TRUE(doubleTapMove(lists, n("2S")).has_value());
    EXPECT_EQ(doubleTapMove(lists, n("2S"))->toPile, F(1));
    // A card with no automatic move has no double-tap destination (it shakes).
    EXPECT_FALSE(doubleTapMove(lists, n("3H")).has_value());
    // Foundation cards are never moved by a hint.
    for (const HintElement& h : lists.Hints) EXPECT_NE(h.from.pile, F(1));
}

TEST(HintManager, CardArrayOrderDecidesBetweenCards)
{
    const Position pos = table({{T(1), "#KC 9H"}, {T(2), "6C"}, {T(3), "TS"}, {kWaste, "5D"}});
    const HintElement nine = hint(pos, "9H", T(3));
    const HintElement five = hint(pos, "5D", T(2));
    // After a restore the card objects are in pile order.
    EXPECT_EQ(hintsOf(pos).Hints, (std::vector<HintElement>{nine, five}));
    // After a deal they are in deal order, whatever pile the cards lie in.
    CardOrder dealt;
    dealt.numbers[0] = static_cast<std::uint8_t>(n("5D"));
    dealt.numbers[1] = static_cast<std::uint8_t>(n("TS"));
    dealt.numbers[2] = static_cast<std::uint8_t>(n("9H"));
    dealt.numbers[3] = static_cast<std::uint8_t>(n("6C"));
    dealt.numbers[4] = static_cast<std::uint8_t>(n("KC"));
    dealt.count = 5;
    EXPECT_EQ(generateHints(pos, dealt, HintMode::Play).Hints, (std::vector<HintElement>{five, nine}));
}

TEST(HintManager, OutOfMovesVerdictUnderBothRules)
{
    // A tableau with no move at all: four nines and three fives on face-down cards.
    const auto stuck = [](const char* stock, const char* waste) {
        Position pos = table({{T(1), "#AC 9S"}, {T(2), "#AD 9C"}, {T(3), "#AH 9H"}, {T(4), "#AS 9D"},
                              {T(5), "#2H 5S"}, {T(6), "#3H 5C"}, {T(7), "#4H 5H"}});
        testing::fill(pos, kStock, stock);
        testing::fill(pos, kWaste, waste);
        return pos;
    };
    struct Case {
        const char* what;
        const char* stock;  // bottom first; the red eight is the only card that can go anywhere
        const char* waste;
        bool outOfMovesDrawOne;
        bool outOfMovesDrawThree;
    };
    const Case cases[] = {
        {"nothing playable", "#QS #JH #QC #JD", "KC", true, true},
        {"the eight deep in the stock", "#8H #QS #JH #QC #JD", "", false, false},  // shown last by the coming draws
        {"the eight under the waste top", "#QS #JH", "8H KC", false, true},
        // Waste KC, stock s0..s3: three draws show s1, then s0; after the turn-over s2 and s0 show.
        {"the eight as the next card drawn", "#QS #JH #QC #8H", "KC", false, true},
        {"the eight third from the top", "#QS #JH #8H #QC", "KC", false, false},
        {"the eight second from the bottom", "#QS #8H #JH #QC", "KC", false, false},
        {"the eight on the waste", "#QS #JH", "KC 8H", false, false},
    };
    for (const Case& c : cases) {
        const Position pos = stuck(c.stock, c.waste);
        const HintLists lists = hintsOf(pos);
        EXPECT_EQ(isOutOfMoves(pos, DeckRule::ONE_RULE, lists), c.outOfMovesDrawOne) << c.what;
        EXPECT_EQ(isOutOfMoves(pos, DeckRule::THREE_RULE, lists), c.outOfMovesDrawThree) << c.what;
    }

    // A hint for a tableau card is a move under either rule.
    const Position freed = table({{T(1), "#AC 9S"}, {T(2), "#3C 8H"}});
    EXPECT_FALSE(isOutOfMoves(freed, DeckRule::ONE_RULE, hintsOf(freed)));
    EXPECT_FALSE(isOutOfMoves(freed, DeckRule::THREE_RULE, hintsOf(freed)));

    // A won table is never out of moves.
    Position won;
    testing::foundationsUpTo(won, 13, 13, 13, 13);
    EXPECT_FALSE(isOutOfMoves(won, DeckRule::ONE_RULE, hintsOf(won)));
}

TEST(AutoCompleteManager, OfferNeedsEverythingFaceUpAndAtMostOneWasteCard)
{
    const auto endgame = [](const char* waste, bool faceDown) {
        Position pos;
        testing::foundationsUpTo(pos, 12, 12, 12, 11);
        testing::fill(pos, T(1), faceDown ? "#KS" : "KS");
        testing::fill(pos, T(2), "KH");
        testing::fill(pos, T(3), "KC");
        testing::fill(pos, kWaste, waste);
        return pos;
    };
    struct Case {
        const char* what;
        Position pos;
        bool offered;
    };
    const Case cases[] = {
        {"one waste card", endgame("QD", false), true},
        {"empty waste", [] {
             Position p;
             testing::foundationsUpTo(p, 12, 13, 13, 13);
             testing::fill(p, T(1), "KS");
             return p;
         }(),
         true},
        {"two waste cards", endgame("QD KD", false), false},
        {"a face-down card", endgame("QD", true), false},
        {"cards left in the stock", [] {
             Position p;
             testing::foundationsUpTo(p, 12, 13, 13, 13);
             testing::fill(p, kStock, "#KS");
             return p;
         }(),
         false},
    };
    for (const Case& c : cases) EXPECT_EQ(autoCompleteOffered(c.pos, hintsOf(c.pos)), c.offered) << c.what;
}

TEST(AutoCompleteManager, PlaysTheAutomaticListInOrderToTheWin)
{
    Position pos;
    testing::foundationsUpTo(pos, 5, 5, 5, 5);
    testing::fill(pos, T(1), "KS QH JS TH 9S 8H 7S 6H");
    testing::fill(pos, T(2), "KH QS JH TS 9H 8S 7H 6S");
    testing::fill(pos, T(3), "KC QD JC TD 9C 8D 7C 6D");
    testing::fill(pos, T(4), "KD QC JD TC 9D 8C 7D 6C");
    ASSERT_TRUE(autoCompleteOffered(pos, hintsOf(pos)));
    const CardOrder order = CardOrder::pileOrderOf(pos);
    const std::vector<HintElement> played = playAutoComplete(pos, order);
    EXPECT_TRUE(isWon(pos));
    ASSERT_EQ(played.size(), 32u);
    // Each time the first card of the card array that can go up goes up.
    const char* firstMoves[] = {"6H", "6S", "7S", "7H", "8H", "8S", "9S", "9H"};
    for (std::size_t i = 0; i < std::size(firstMoves); ++i) EXPECT_EQ(played[i].card, n(firstMoves[i])) << i;
    for (const HintElement& h : played) EXPECT_TRUE(isFoundation(h.toPile));
}

TEST(AutoCompleteManager, TableauMovesEarlierInTheCardArrayComeFirst)
{
    Position pos = table({{T(1), "5H"}, {T(2), "6S"}, {T(3), "4H"}});
    testing::fill(pos, F(2), "AH 2H 3H");
    const std::vector<HintElement> played = playAutoComplete(pos, CardOrder::pileOrderOf(pos));
    const std::vector<int> cards = [&] {
        std::vector<int> v;
        for (const HintElement& h : played) v.push_back(h.card);
        return v;
    }();
    EXPECT_EQ(cards, (std::vector<int>{n("5H"), n("4H"), n("5H")}));
    EXPECT_EQ(played[0].toPile, T(2));
    // It stops when nothing automatic is left: the six of spades stays (kings only on empty piles).
    EXPECT_EQ(pos.top(T(2)), testing::card("6S"));
}

}  // namespace
}  // namespace rules
