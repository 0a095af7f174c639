#include "game/rules/GameRecord.hpp"

#include <gtest/gtest.h>

#include "game/rules/Deal.hpp"
#include "game/rules/Rules.hpp"
#include "tests/game/rules/TablePositions.hpp"

namespace rules {
namespace {

using testing::n;
using testing::T;
using testing::table;

// Plays actions on a position the way the table does: a snapshot before each
// action, and the record updated after each snapshot.
struct Session {
    Position pos;
    std::vector<UndoStates> history;
    GameRecord record;

    void snapshot()
    {
        history.push_back(snapshotOf(pos));
        updateGameRecord(record, history);
    }
    void move(const char* card, int to)
    {
        snapshot();
        ASSERT_EQ(tryMove(pos, n(card), to), MoveRefusal::None) << card;
    }
    void tap(DeckRule rule)
    {
        snapshot();
        tapStock(pos, rule);
    }
};

GameRecordMove expectedMove(const char* card, bool faceUp, int source, int sourceIndex, int target, int targetIndex)
{
    GameRecordMove m;
    const Card c = testing::card(card).turned(faceUp);
    m.card.CardType = c.CardType();
    m.card.CardNumber = c.CardNumber();
    m.card.Number = c.Number();
    m.card.CardStatus = c.CardStatus();
    m.card.CardColor = c.CardColor();
    m.sourceDeck = source;
    m.sourceDeckIndex = sourceIndex;
    m.targetDeck = target;
    m.targetDeckIndex = targetIndex;
    return m;
}

// The record's cards are compared by the fields the record keeps meaning of.
void expectSameMoves(const std::vector<GameRecordMove>& actual, const std::vector<GameRecordMove>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_TRUE(sameMove(actual[i], expected[i])) << "move " << i << ": card " << actual[i].card.CardNumber << " "
                                                      << actual[i].sourceDeck << "/" << actual[i].sourceDeckIndex << " -> "
                                                      << actual[i].targetDeck << "/" << actual[i].targetDeckIndex;
    }
}

TEST(GameRecord, MovesDrawsAndTurnOverAreDerivedFromSnapshots)
{
    Session s;
    s.pos = table({{T(1), "#9D 8S"}, {T(2), "9H"}, {kStock, "#AS #2S #3S #4S"}});
    s.move("8S", T(2));                  // a drag that uncovers 9D
    s.tap(DeckRule::THREE_RULE);         // 4S, 3S, 2S to the waste
    s.tap(DeckRule::THREE_RULE);         // the last card, AS
    s.tap(DeckRule::THREE_RULE);         // turn-over
    s.snapshot();                        // as before a submission, so the last action is recorded

    EXPECT_EQ(s.record.initialState, s.history.front());
    expectSameMoves(s.record.moves, {
                                        expectedMove("8S", true, T(1), 1, T(2), 1),
                                        // a draw of three names the deepest of the three cards
                                        expectedMove("2S", false, kStock, 1, kWaste, 0),
                                        expectedMove("AS", false, kStock, 0, kWaste, 3),
                                        expectedMove("4S", true, kWaste, 0, kStock, 0),
                                    });
}

// Entry i is the action between snapshots i and i + 1, also for actions that
// move nothing, and through undos: the server replays the record against the
// history, so the two never drift apart.
TEST(GameRecord, EveryActionGivesOneEntryAlignedWithTheSnapshots)
{
    Session s;
    s.pos = table({{T(1), "KS"}, {kStock, "#AS"}});
    auto undo = [&s] {
        s.pos = *positionOf(s.history.back());
        s.history.pop_back();
        removeLastMove(s.record);
    };
    auto aligned = [&s](const char* when) {
        ASSERT_EQ(s.record.moves.size() + 1, s.history.size()) << when;
        EXPECT_EQ(s.record, recordOf(s.history)) << when;
    };
    s.tap(DeckRule::ONE_RULE);  // AS to the waste
    s.tap(DeckRule::ONE_RULE);  // turn-over
    s.tap(DeckRule::ONE_RULE);  // AS again
    s.snapshot();
    aligned("after three taps");
    undo();
    undo();
    aligned("after two undos");
    // Taps on an empty stock and waste: one empty entry each, never merged.
    s.pos = table({{T(1), "KS"}});
    for (int i = 0; i < 3; ++i) s.tap(DeckRule::ONE_RULE);
    s.snapshot();
    aligned("after no-op taps");
    ASSERT_EQ(s.record.moves.size(), 5u);
    for (std::size_t i = 2; i < 5; ++i) EXPECT_TRUE(isEmptyMove(s.record.moves[i])) << i;
    undo();
    aligned("after undoing a no-op tap");
    EXPECT_FALSE(deriveMove(s.history[2], s.history[3]).has_value());
}

TEST(GameRecord, UndoDropsTheLastMoveAndKeepsTheInitialState)
{
    Session s;
    s.pos = dealPosition(identityDealOrder());
    s.tap(DeckRule::ONE_RULE);
    s.tap(DeckRule::ONE_RULE);
    s.snapshot();
    ASSERT_EQ(s.record.moves.size(), 2u);
    // Two undos: snapshots and moves leave together.
    for (int i = 0; i < 2; ++i) {
        s.history.pop_back();
        removeLastMove(s.record);
    }
    EXPECT_TRUE(s.record.moves.empty());
    EXPECT_EQ(s.record.initialState, snapshotOf(dealPosition(identityDealOrder())));
}

TEST(GameRecord, ReplayFollowsTheRulesAndRejectsTamperedRecords)
{
    Session s;
    s.pos = table({{T(1), "#9D 8S"}, {T(2), "9H"}, {kStock, "#AS #2S #3S #4S"}});
    s.move("8S", T(2));
    s.tap(DeckRule::THREE_RULE);
    s.tap(DeckRule::THREE_RULE);
    s.tap(DeckRule::THREE_RULE);
    s.snapshot();

    const auto replayed = replayGameRecord(s.record, false, true);
    ASSERT_TRUE(replayed.ok()) << replayed.error();
    EXPECT_EQ(replayed->position, s.pos);
    EXPECT_EQ(replayed->movesApplied, 4);
    EXPECT_FALSE(replayed->won);

    // A draw of three cards is no draw-one move.
    EXPECT_FALSE(replayGameRecord(s.record, true, false).ok());

    struct Case {
        const char* what;
        void (*tamper)(GameRecord&);
    };
    const Case cases[] = {
        {"another card", [](GameRecord& r) { r.moves[0].card.CardNumber = n("9D"); }},
        {"a target that refuses it", [](GameRecord& r) { r.moves[0].targetDeck = T(3), r.moves[0].targetDeckIndex = 0; }},
        {"a wrong target index", [](GameRecord& r) { r.moves[0].targetDeckIndex = 0; }},
        {"a pile out of range", [](GameRecord& r) { r.moves[1].sourceDeck = 13; }},
        {"a turn-over of half the waste", [](GameRecord& r) { r.moves[3].sourceDeckIndex = 2, r.moves[3].card.CardNumber = n("2S"); }},
        {"a damaged initial state", [](GameRecord& r) { r.initialState.DecksRecord.pop_back(); }},
    };
    for (const Case& c : cases) {
        GameRecord bad = s.record;
        c.tamper(bad);
        EXPECT_FALSE(replayGameRecord(bad, true, true).ok()) << c.what;
    }

    // One entry at a time: a refused entry leaves the position as it was.
    Position pos = *positionOf(s.record.initialState);
    GameRecordMove wrong = s.record.moves[0];
    wrong.targetDeck = T(3), wrong.targetDeckIndex = 0;
    const Position before = pos;
    EXPECT_FALSE(applyRecordedMove(pos, wrong, true, true).ok());
    EXPECT_EQ(pos, before);
    for (const GameRecordMove& m : s.record.moves) ASSERT_TRUE(applyRecordedMove(pos, m, false, true).ok());
    EXPECT_EQ(pos, s.pos);
}

TEST(Snapshot, RoundTripKeepsStoredFacesAndRejectsDamagedSnapshots)
{
    Position pos = dealPosition(identityDealOrder());
    tapStock(pos, DeckRule::ONE_RULE);
    UndoStates snap = snapshotOf(pos);
    const auto back = positionOf(snap);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, pos);
    // The waste's top card is draggable, stock cards are not, face-down tableau cards are not.
    EXPECT_TRUE(snap.DecksRecord[kWaste].CardsRecord.back().IsDraggable);
    EXPECT_FALSE(snap.DecksRecord[kStock].CardsRecord.back().IsDraggable);
    EXPECT_FALSE(snap.DecksRecord[kWaste - 1].CardsRecord.front().IsDraggable);
    EXPECT_TRUE(snap.DecksRecord[kWaste - 1].CardsRecord.back().IsDraggable);

    // A record whose face does not follow its number keeps its face.
    UndoStates odd = snap;
    odd.DecksRecord[T(1)].CardsRecord[0].CardColor = 0;  // a black king of diamonds
    const auto oddPos = positionOf(odd);
    ASSERT_TRUE(oddPos.ok());
    EXPECT_EQ(oddPos->top(T(1)).CardColor(), 0);
    EXPECT_EQ(oddPos->top(T(1)).CardType(), 3);

    struct Case {
        const char* what;
        void (*damage)(UndoStates&);
    };
    const Case cases[] = {
        {"twelve piles", [](UndoStates& u) { u.DecksRecord.pop_back(); }},
        {"a card number out of range", [](UndoStates& u) { u.DecksRecord[4].CardsRecord[0].CardNumber = 52; }},
        {"a rank out of range", [](UndoStates& u) { u.DecksRecord[4].CardsRecord[0].Number = 0; }},
        {"a status out of range", [](UndoStates& u) { u.DecksRecord[4].CardsRecord[0].CardStatus = 2; }},
        {"a colour out of range", [](UndoStates& u) { u.DecksRecord[4].CardsRecord[0].CardColor = 3; }},
        {"more than 52 cards", [](UndoStates& u) { u.DecksRecord[0].CardsRecord.push_back(u.DecksRecord[4].CardsRecord[0]); }},
    };
    for (const Case& c : cases) {
        UndoStates bad = snap;
        c.damage(bad);
        EXPECT_FALSE(positionOf(bad).ok()) << c.what;
    }

    // Complete in shape but with a card twice: accepted as a snapshot, caught by the integrity check.
    UndoStates twice = snap;
    twice.DecksRecord[T(1)].CardsRecord[0] = twice.DecksRecord[T(2)].CardsRecord[0];
    const auto twicePos = positionOf(twice);
    ASSERT_TRUE(twicePos.ok());
    EXPECT_FALSE(allCardsAreThere(*twicePos));
}

}  // namespace
}  // namespace rules
