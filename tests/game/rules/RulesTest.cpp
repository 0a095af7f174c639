/*
 * Checks the rules of the table: what a card is, which pile takes it, how moves and stock taps
 * change a position, and when a table is complete or won. Positions are written as card strings,
 * bottom card first, with # for face down. tryMove and tapStock change the position they are
 * given, so tests with a table of cases take a fresh position per case. Whole positions are often
 * compared, which also covers the order and face of cards the move should not touch.
 */
#include "game/rules/Rules.hpp"

#include "game/rules/Deal.hpp"

#include <gtest/gtest.h>

#include "tests/game/rules/TablePositions.hpp"

namespace rules {
namespace {

using testing::F;
using testing::n;
using testing::T;
using testing::table;

// A card number splits into suit and rank as suit * 13 + rank - 1: 34 is 2 * 13 + 8, so suit 2 and
// rank 9. Suits 1 and 3 are red, colour 1.
TEST(Card, IdentityFollowsTheCardNumber)
{
    struct Case {
        int number, type, rank, color;
    };
    const Case cases[] = {
        {0, 0, 1, 0},    // ace of spades
        {12, 0, 13, 0},  // king of spades
        {13, 1, 1, 1},   // ace of hearts
        {25, 1, 13, 1},  // king of hearts
        {34, 2, 9, 0},   // nine of clubs
        {39, 3, 1, 1},   // ace of diamonds
        {51, 3, 13, 1},  // king of diamonds
    };
    for (const Case& c : cases) {
        const Card card = Card::fromNumber(c.number, true);
        EXPECT_EQ(card.CardNumber(), c.number);
        EXPECT_EQ(card.CardType(), c.type) << c.number;
        EXPECT_EQ(card.Number(), c.rank) << c.number;
        EXPECT_EQ(card.CardColor(), c.color) << c.number;
        EXPECT_EQ(card.CardStatus(), 1);
        EXPECT_EQ(card.turned(false).CardStatus(), 0);
    }
}

TEST(Card, StoredFaceOverridesTheNumber)
{
    // A saved position may carry a rank, suit or colour that its number does not give.
    const Card c = Card::withFace(36, 3, 11, 0, true);  // number of the ten of clubs, shown as a black jack of diamonds
    EXPECT_EQ(c.CardNumber(), 36);
    EXPECT_EQ(c.CardType(), 3);
    EXPECT_EQ(c.Number(), 11);
    EXPECT_EQ(c.CardColor(), 0);
    // The rank, 11, fits on either queen, so colour alone decides. Going by the diamond suit would
    // swap the two results: accepted on the black queen, refused on the red one.
    Position pos = table({{T(1), "QS"}});
    // Black on black: the stored colour counts, not the suit's.
    EXPECT_FALSE(acceptCard(pos, T(1), c, true, false));
    pos = table({{T(1), "QH"}});
    EXPECT_TRUE(acceptCard(pos, T(1), c, true, false));
}

TEST(Acceptance, EveryPileKindFollowsTheRulebook)
{
    struct Case {
        const char* what;
        const char* targetCards;  // bottom first
        int target;
        const char* card;
        // Matters for foundations, which take one card at a time; a tableau pile also takes a card
        // that carries others.
        bool topOfItsPile;
        // Lifts the top-of-pile condition for foundations, but not the suit and rank rules; it
        // opens neither the waste nor the stock.
        bool justChecking;
        bool accepted;
    };
    // Foundations are not tied to a suit by their index: diamonds start F(1) here, while spades
    // build on F(2).
    const Case cases[] = {
        {"ace starts a foundation", "", F(1), "AD", true, false, true},
        {"a two does not", "", F(1), "2D", true, false, false},
        {"same suit one higher builds", "AS 2S 3S 4S 5S", F(2), "6S", true, false, true},
        {"other suit refused", "AS 2S 3S 4S 5S", F(2), "6C", true, false, false},
        {"two higher refused", "AS 2S 3S 4S 5S", F(2), "7S", true, false, false},
        {"a card with cards on it refused", "AS 2S 3S 4S 5S", F(2), "6S", false, false, false},
        {"... unless just checking", "AS 2S 3S 4S 5S", F(2), "6S", false, true, true},
        {"king starts an empty tableau pile", "", T(3), "KH", true, false, true},
        {"a queen does not", "", T(3), "QH", true, false, false},
        {"red seven on black eight", "#2C 8S", T(3), "7H", true, false, true},
        {"with cards on it too", "#2C 8C", T(3), "7D", false, false, true},
        {"red seven on red eight refused", "8D", T(3), "7H", true, false, false},
        {"red seven on black nine refused", "9S", T(3), "7H", true, false, false},
        {"black on black refused", "8S", T(3), "7C", true, false, false},
        {"the waste never", "", kWaste, "KH", true, true, false},
        {"the stock never", "", kStock, "AS", true, true, false},
    };
    for (const Case& c : cases) {
        Position pos;
        testing::fill(pos, c.target, c.targetCards);
        EXPECT_EQ(acceptCard(pos, c.target, testing::card(c.card), c.topOfItsPile, c.justChecking), c.accepted) << c.what;
    }
}

TEST(Acceptance, RunOfThreeGoesToTableauButNotToFoundation)
{
    Position pos = table({{F(1), "AH 2H 3H 4H"}, {T(1), "#KC 5H 4S 3D"}, {T(2), "6C"}});
    // Places count from the bottom of the pile, starting at 0: index 0 is the face-down KC, index
    // 1 the 5H with 4S and 3D on it.
    const CardPlace five{T(1), 1};
    EXPECT_FALSE(acceptCard(pos, F(1), five, false));
    EXPECT_TRUE(acceptCard(pos, F(1), five, true));
    EXPECT_TRUE(canCardMoveToAPosition(pos, pos.at(T(1), 1)));
    // The real move follows the strict answer, not the just-checking one: the 5H fits on the 4H
    // but still carries two cards.
    EXPECT_EQ(tryMove(pos, n("5H"), F(1)), MoveRefusal::NotAccepted);
    MoveResult result;
    ASSERT_EQ(tryMove(pos, n("5H"), T(2), &result), MoveRefusal::None);
    // The count covers the whole run, 5H 4S 3D, and flipped reports that the KC it uncovered was
    // turned face up.
    EXPECT_EQ(result.moved, 3);
    EXPECT_TRUE(result.flipped);
    EXPECT_EQ(pos, table({{F(1), "AH 2H 3H 4H"}, {T(1), "KC"}, {T(2), "6C 5H 4S 3D"}}));
}

TEST(Moves, RefusedDropsLeaveThePositionAsItWas)
{
    const Position start = table({{T(1), "#9D 8S 7H"}, {T(2), "9H"}, {T(3), "8C"}, {kWaste, "6S 7D"}, {kStock, "#KS"}});
    struct Case {
        const char* card;
        int target;
        MoveRefusal refusal;
    };
    // The 6S would fit on the red 7H and the KS on the empty pile, so those two are refused only
    // for where they lie.
    const Case cases[] = {
        {"9D", T(2), MoveRefusal::NotPickable},  // face down
        {"6S", T(1), MoveRefusal::NotPickable},  // under the waste's top card
        {"KS", T(4), MoveRefusal::NotPickable},  // a stock card
        {"8S", T(1), MoveRefusal::SamePile},
        {"7H", T(2), MoveRefusal::NotAccepted},
        {"7D", kWaste, MoveRefusal::BadPile},
        {"QH", T(2), MoveRefusal::NoSuchCard},
    };
    for (const Case& c : cases) {
        // Each case gets its own copy, so a refused drop that did change something could not spoil
        // the cases after it.
        Position pos = start;
        EXPECT_EQ(tryMove(pos, n(c.card), c.target), c.refusal) << c.card;
        EXPECT_EQ(pos, start) << c.card;
    }
    Position pos = start;
    EXPECT_EQ(tryMove(pos, n("7D"), T(3)), MoveRefusal::None);
    EXPECT_EQ(pos.top(kWaste), testing::card("6S"));
    // Taking 8S and 7H away uncovers the 9D, which the expected position below shows face up.
    EXPECT_EQ(tryMove(pos, n("8S"), T(2)), MoveRefusal::None);  // a run off a face-up card keeps its order
    EXPECT_EQ(pos, table({{T(1), "9D"}, {T(2), "9H 8S 7H"}, {T(3), "8C 7D"}, {kWaste, "6S"}, {kStock, "#KS"}}));
}

TEST(Moves, FoundationTopCanComeBackToTheTableau)
{
    Position pos = table({{F(1), "AS 2S 3S"}, {T(1), "4H"}});
    // The 2S would not fit on the 4H either; NotPickable shows that the card's place is checked
    // before the target pile.
    EXPECT_EQ(tryMove(pos, n("2S"), T(1)), MoveRefusal::NotPickable);
    EXPECT_EQ(tryMove(pos, n("3S"), T(1)), MoveRefusal::None);
    EXPECT_EQ(pos.count(F(1)), 2);
}

TEST(Stock, DrawOneAndTurnOverDealTheSameOrderAgain)
{
    Position pos = table({{kStock, "#AS #2S #3S"}});  // 3S on top
    std::vector<int> firstPass, secondPass;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tapStock(pos, DeckRule::ONE_RULE), (StockTap{StockTapKind::Drew, 1}));
        firstPass.push_back(pos.top(kWaste).CardNumber());
        EXPECT_TRUE(pos.top(kWaste).faceUp());
    }
    // With the stock empty, the fourth tap moves the waste back face down in reverse order, so the
    // 3S, drawn first and lowest in the waste, is on top again. The second field counts the cards
    // moved.
    EXPECT_EQ(tapStock(pos, DeckRule::ONE_RULE), (StockTap{StockTapKind::TurnedOver, 3}));
    EXPECT_EQ(pos, table({{kStock, "#AS #2S #3S"}}));
    for (int i = 0; i < 3; ++i) {
        tapStock(pos, DeckRule::ONE_RULE);
        secondPass.push_back(pos.top(kWaste).CardNumber());
    }
    EXPECT_EQ(firstPass, (std::vector<int>{n("3S"), n("2S"), n("AS")}));
    EXPECT_EQ(secondPass, firstPass);
    // With both stock and waste empty there is nothing to draw or turn over.
    Position none;
    EXPECT_EQ(tapStock(none, DeckRule::ONE_RULE).kind, StockTapKind::Nothing);
    EXPECT_EQ(tapStock(none, DeckRule::THREE_RULE).kind, StockTapKind::Nothing);
}

TEST(Stock, DrawThreeEmptiesTwentyFourCardsInEightTapsThenTurnsOver)
{
    Position pos = dealPosition(identityDealOrder());
    const Position dealt = pos;
    // The deal leaves 24 cards in the stock, so eight taps of three empty it exactly and the ninth
    // is the turn-over.
    for (int tap = 1; tap <= 8; ++tap) {
        const StockTap t = tapStock(pos, DeckRule::THREE_RULE);
        EXPECT_EQ(t, (StockTap{StockTapKind::Drew, 3})) << tap;
    }
    EXPECT_TRUE(pos.empty(kStock));
    EXPECT_EQ(pos.count(kWaste), 24);
    EXPECT_EQ(tapStock(pos, DeckRule::THREE_RULE), (StockTap{StockTapKind::TurnedOver, 24}));
    EXPECT_EQ(pos, dealt);
    tapStock(pos, DeckRule::THREE_RULE);
    // The same first three again, the third drawn on top.
    EXPECT_EQ(pos.count(kWaste), 3);
    // Cards go over one by one: the old stock top ends lowest in the waste, and the card two below
    // it, at index 24 - 3 = 21, ends on top. They are turned before comparing because equality
    // includes the face.
    EXPECT_EQ(pos.at(kWaste, 0), dealt.top(kStock).turned(true));
    EXPECT_EQ(pos.top(kWaste), dealt.at(kStock, dealt.count(kStock) - 3).turned(true));
}

TEST(Stock, DrawThreeWithTwoCardsDrawsBothInOneTap)
{
    Position pos = table({{kStock, "#AS #2S"}, {kWaste, "5D"}});
    // A short stock gives what it has; the waste is not turned over to make up three. The 2S goes
    // first, so the AS ends on top.
    EXPECT_EQ(tapStock(pos, DeckRule::THREE_RULE), (StockTap{StockTapKind::Drew, 2}));
    EXPECT_EQ(pos, table({{kWaste, "5D 2S AS"}}));
}

TEST(Table, WinAndIntegrityChecks)
{
    Position won;
    testing::foundationsUpTo(won, 13, 13, 13, 13);
    EXPECT_TRUE(isWon(won));
    EXPECT_TRUE(allCardsAreThere(won));

    Position almost = won;
    const Card king = almost.pop(F(4));
    EXPECT_FALSE(isWon(almost));
    EXPECT_FALSE(allCardsAreThere(almost));  // 51 cards
    // Which pile holds a card does not matter to this check, only that all 52 are present.
    almost.push(T(1), king);
    EXPECT_TRUE(allCardsAreThere(almost));
    // The count is still 52 here, so the check must look at which cards they are, not just how
    // many.
    almost.set(T(1), 0, Card::fromNumber(0, true));  // two aces of spades, no king of diamonds
    EXPECT_FALSE(allCardsAreThere(almost));
}

}  // namespace
}  // namespace rules
