// Headless scene tests of the table: drops, the stock, taps, undo and hints,
// driven through the automation driver on the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>

#include "TableFixture.hpp"
#include "base/log/Log.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/ui/Text.hpp"
#include "game/Card.hpp"
#include "game/CardLogic.hpp"
#include "game/Deck.hpp"
#include "game/GameManager.hpp"
#include "game/HintManager.hpp"
#include "game/InputBlocker.hpp"
#include "game/Table.hpp"
#include "game/TablePopups.hpp"
#include "game/UndoPerformer.hpp"
#include "game/rules/GameRecord.hpp"
#include "game/rules/Rules.hpp"

namespace game {
namespace {

using testing::TableFixture;
using Pos = TableFixture::Setup;

using testing::C;
using testing::D;
using testing::H;
using testing::Move;
using testing::S;

// Reads the counter from the driver's table reply rather than from a game object. Ok fails the
// test if the reply is not ok, so a bad reply cannot pass as a count.
int Moves(TableFixture& f) { return static_cast<int>(f.Ok(R"({"do":"table"})")["moves"].as_int64()); }

TEST(CardLogic, DropsFollowTheRulebook)
{
    // `accepted` holds for both the rules check and the drop on the screen. A refusal is still an
    // ok reply, so the loop can send each drop through Ok.
    struct Case {
        const char* name;
        Pos setup;
        int card, to;
        bool accepted;
    };
    // Piles 0 to 3 are foundations, 4 to 10 the tableau, 11 the waste and 12 the stock. Most
    // refusals miss by one condition: the red seven on a red eight has the right rank but the
    // wrong colour, and on a black nine the right colour but a rank two above.
    const Case cases[] = {
        {"ace onto an empty foundation", Pos().Put(4, S(1)), S(1), 0, true},
        {"two onto an empty foundation", Pos().Put(4, S(2)), S(2), 0, false},
        {"king onto an empty tableau pile", Pos().Put(4, S(1), false).Put(4, S(13)), S(13), 5, true},
        {"queen onto an empty tableau pile", Pos().Put(4, S(12)), S(12), 5, false},
        {"red seven onto a black eight", Pos().Put(4, S(8)).Put(5, H(7)), H(7), 4, true},
        {"red seven onto a red eight", Pos().Put(4, D(8)).Put(5, H(7)), H(7), 4, false},
        {"red seven onto a black nine", Pos().Put(4, S(9)).Put(5, H(7)), H(7), 4, false},
        {"a run of three onto a foundation",
         Pos().Put(0, H(1)).Put(0, H(2)).Put(4, H(3)).Put(4, S(2)).Put(4, D(1)), H(3), 0, false},
        {"a run of three onto a tableau pile", Pos().Put(5, C(4)).Put(4, H(3)).Put(4, S(2)).Put(4, D(1)), H(3), 5,
         true},
        {"a card back onto its own pile", Pos().Put(4, S(8)).Put(4, H(7)), H(7), 4, false},
        {"the waste top onto a foundation", Pos().Put(11, D(1)), D(1), 2, true},
        {"a foundation top back onto the tableau", Pos().Put(0, S(1)).Put(0, S(2)).Put(4, H(3)), S(2), 4, true},
    };
    // One fixture serves all the cases. Load puts a whole new position on the table each time, so
    // no case builds on the one before it.
    TableFixture f;
    for (const auto& c : cases) {
        f.Load(c.setup);
        // The table takes what the server's replay takes: one rules check.
        const rules::Position before = f.table().logic->position();
        // The card is looked up in the copy taken before the drop, because canMoveCards needs the
        // place it starts from and the drop may change that.
        const auto place = before.find(c.card);
        ASSERT_TRUE(place) << c.name;
        EXPECT_EQ(rules::canMoveCards(before, *place, c.to), c.accepted) << c.name;
        auto r = f.Ok(Move(c.card, c.to));
        EXPECT_EQ(r["accepted"].as_bool(), c.accepted) << c.name;
        f.Settle();
        const auto pile = f.Pile(c.to);
        const bool there = std::find(pile.begin(), pile.end(), c.card) != pile.end();
        // Being on the target pile normally proves the drop was taken. A card dropped on its own
        // pile is there although the drop was refused, so this case is told apart by its name.
        const bool wasThere = std::string(c.name) == "a card back onto its own pile";
        EXPECT_EQ(there, c.accepted || wasThere) << c.name;
        // A refused drop lays the group back where it was and counts nothing.
        EXPECT_EQ(Moves(f), c.accepted ? 1 : 0) << c.name;
    }
}

TEST(CardLogic, ACardOverTwoPilesGoesToTheEarlierOne)
{
    // Both black eights would take the red seven, so the rules alone cannot choose between piles 5
    // and 6. This pins down the choice when the dragged card lies over two legal targets.
    TableFixture f;
    f.Load(Pos().Put(4, H(7)).Put(5, S(8)).Put(6, C(8)));
    auto& screen = f.screen();
    Card* seven = f.table().logic->FindCard(H(7));
    const auto grab = screen.GrabPoint(*seven);
    const auto a = screen.DropPoint(*seven, grab, 5), b = screen.DropPoint(*seven, grab, 6);
    // Halfway between the two drop points the card is equally far from both piles, so the result
    // cannot come from one of them being nearer.
    const float x = (a.x + b.x) / 2, y = a.y;
    // The move command names a pile and would settle the question beforehand, so this drag is
    // given in screen coordinates.
    f.Ok(R"({"do":"drag","from":[)" + std::to_string(grab.x) + "," + std::to_string(grab.y) + "],\"to\":[" +
         std::to_string(x) + "," + std::to_string(y) + "]}");
    f.Settle();
    EXPECT_EQ(f.Pile(5), (std::vector<int>{S(8), H(7)}));
    EXPECT_EQ(f.Pile(6), (std::vector<int>{C(8)}));
}

TEST(CardLogic, DraggedGroupFollowsThePointerExactly)
{
    // The pointer events go straight to the app, because the positions must be read while the drag
    // is still held. A driver move would already have let go.
    TableFixture f;
    f.Load(Pos().Put(4, C(4)).Put(4, H(3)).Put(4, S(2)));
    Card* three = f.table().logic->FindCard(H(3));
    Card* two = f.table().logic->FindCard(S(2));
    auto& app = f.app();
    const auto grab = f.screen().GrabPoint(*three);
    // Copied before the press. It serves both to measure the drag and to check that the card comes
    // home afterwards.
    const auto start = three->localPosition();
    // The press, the moves and the release carry the same pointer id, -1, so that they make one
    // gesture.
    app.PointerDown(-1, grab);
    app.PointerMove(-1, grab + engine::Vec2{60, 90});
    app.StepFrames(1);
    // The card moved by the pointer's whole way from the press, with the card on it.
    const float k = f.screen().ToScreen({1, 0}).x - f.screen().ToScreen({0, 0}).x;
    EXPECT_NEAR((three->localPosition().x - start.x) * k, 60, 0.5);
    EXPECT_NEAR((three->localPosition().y - start.y) * k, 90, 0.5);
    // Measured against the three and not against the start, so it shows that the two keeps its
    // normal spacing in the pile while both are moving.
    EXPECT_NEAR(two->localPosition().y - three->localPosition().y, three->deck->_verticalSpace, 0.01);
    app.PointerUp(-1, grab + engine::Vec2{60, 90});
    f.Settle();
    EXPECT_NEAR(three->localPosition().x, start.x, 0.01);  // an illegal drop returns the group
}

TEST(CardLogic, DrawThreeCountsOneMovePerTapAndTurnsOverInOrder)
{
    TableFixture f;
    f.Ok(R"({"do":"rule","drawThree":true})");
    f.Deal(TableFixture::Identity());
    // The identity deal leaves 24 cards in the stock, numbered 0 to 23 from the bottom. Three per
    // tap empties it in exactly 8 taps, so the ninth tap is the turn-over.
    for (int tap = 1; tap <= 8; ++tap) {
        f.Ok(R"({"do":"stock"})");
        f.Settle();
        EXPECT_EQ(Moves(f), tap);
        if (tap == 1) {
            // Cards leave the stock one after another from the top, so 23 lands first and 21 ends
            // as the playable waste top.
            EXPECT_EQ(f.Pile(11), (std::vector<int>{23, 22, 21}));
        }
    }
    EXPECT_TRUE(f.Pile(12).empty());
    EXPECT_EQ(f.Pile(11).size(), 24u);
    f.Ok(R"({"do":"stock"})");  // the turn-over counts no move
    f.Settle();
    EXPECT_EQ(Moves(f), 8);
    EXPECT_TRUE(f.Pile(11).empty());
    EXPECT_EQ(f.Pile(12).size(), 24u);
    f.Ok(R"({"do":"stock"})");
    f.Settle();
    // The same three cards as on the first tap prove that the turn-over restored the original
    // stock order instead of leaving it reversed.
    EXPECT_EQ(f.Pile(11), (std::vector<int>{23, 22, 21}));
    EXPECT_EQ(Moves(f), 9);
    // Switching the rule changes the very next tap.
    f.Ok(R"({"do":"rule","drawThree":false})");
    f.Ok(R"({"do":"stock"})");
    f.Settle();
    // Three cards were in the waste from the last draw of three, and a draw of one makes four.
    EXPECT_EQ(f.Pile(11).size(), 4u);
}

TEST(CardLogic, DrawThreeWithTwoStockCardsDrawsBothAsOneMove)
{
    TableFixture f;
    f.Ok(R"({"do":"rule","drawThree":true})");
    Pos s;
    // Cards that a setup does not name go into the stock. The other 50 are therefore named on pile
    // 10, which leaves exactly two cards to draw.
    for (int n = 0; n < 52; ++n)
        if (n != S(5) && n != S(6)) s.Put(10, n, false);
    s.Put(12, S(5), false).Put(12, S(6), false);
    f.Load(s);
    f.Ok(R"({"do":"stock"})");
    f.Settle();
    // The six was on top of the stock, so it is drawn first and lies under the five.
    EXPECT_EQ(f.Pile(11), (std::vector<int>{S(6), S(5)}));
    EXPECT_EQ(Moves(f), 1);
}

TEST(CardLogic, StockTapWhileAnimatingIsRefused)
{
    TableFixture f;
    f.Deal(TableFixture::Identity());
    // The log is shared by the process, so old lines are cleared. The refusal found below must
    // then come from this test.
    engine::log::ClearLines();
    f.Ok(R"({"do":"stock"})");
    // A tap through the screen meets the input blocker; the stock itself
    // refuses one that gets through during the 0.21 s.
    EXPECT_TRUE(f.table().blocker->active());
    // Called directly to get past the input blocker, and before Settle, while the first draw is
    // still moving. Only the stock's own guard can refuse it here.
    f.table().logic->OnClickPack();
    f.Settle();
    // One card and one move show that the second tap was dropped, not queued until the animation
    // ended.
    EXPECT_EQ(f.Pile(11), (std::vector<int>{23}));
    EXPECT_EQ(Moves(f), 1);
    const auto lines = engine::log::LastLines(200);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("on click pack animating!") != std::string::npos; }));
}

TEST(CardLogic, FlippingTheLastCoverCountsOneMoveAfterTheFlip)
{
    TableFixture f;
    // The nine lies face down under the seven, so moving the seven away forces a flip on the
    // source pile.
    f.Load(Pos().Put(4, S(8)).Put(5, D(9), false).Put(5, H(7)));
    f.Ok(Move(H(7), 4));
    // Read before Settle on purpose: the seven's drop has been accepted, yet the counter must
    // still be 0.
    EXPECT_EQ(Moves(f), 0);  // counted when the flip of the source pile ends
    EXPECT_TRUE(f.table().blocker->active());
    f.Settle();
    EXPECT_EQ(Moves(f), 1);
    EXPECT_TRUE(f.FaceUp(5, 0));
    EXPECT_FALSE(f.table().blocker->active());
}

TEST(CardLogic, AnAnimationStoppedHalfWayReleasesItsBlockerHold)
{
    TableFixture f;
    f.Load(Pos().Put(4, S(8)).Put(5, D(9), false).Put(5, H(7)));
    f.Ok(Move(H(7), 4));
    ASSERT_TRUE(f.table().blocker->active());  // the source pile's flip holds it
    // Disabling the source pile stops its flip before the flip can finish normally. The hold must
    // be given back on this path too, or input would stay blocked for good.
    f.table().logic->AllDeckArray[5]->SetEnabled(false);
    EXPECT_FALSE(f.table().blocker->active());
    // Enabled again before play goes on, so that the stock tap below meets a table with all its
    // piles working.
    f.table().logic->AllDeckArray[5]->SetEnabled(true);
    f.Ok(R"({"do":"stock"})");  // input works again
    f.Settle();
    EXPECT_EQ(f.Pile(11).size(), 1u);
}

TEST(GameplayScreen, AResizedWindowLaysTheTableOutAgain)
{
    TableFixture f;
    f.Deal(TableFixture::Identity());
    Card* king = f.table().logic->FindCard(D(13));
    const auto portrait = king->gameObject().transform().worldBounds();
    // The fixture starts at 1080 by 1920, so this swaps portrait for landscape.
    f.app().Resize(1920, 1080);
    // The layout is checked after a short step, which gives the app frames in which to act on the
    // new size.
    f.driver().Step(0.05);
    const auto landscape = king->gameObject().transform().worldBounds();
    EXPECT_NE(landscape.w, portrait.w);
    // Every pile's first card lies on the screen.
    for (Deck* d : f.table().logic->AllDeckArray) {
        const auto p = f.screen().ToScreen(d->position());
        EXPECT_GE(p.x, 0);
        EXPECT_LE(p.x, 1920);
        EXPECT_GE(p.y, 0);
        EXPECT_LE(p.y, 1080);
    }
    // And the table still plays.
    EXPECT_TRUE(f.Ok(Move(D(11), 8))["accepted"].as_bool());
}

TEST(Card, DoubleTapSendsTheCardToItsBestPlace)
{
    TableFixture f;
    // The two of hearts fits the foundation and the black three; the foundation wins.
    f.Load(Pos().Put(0, H(1)).Put(4, S(3)).Put(5, H(2)));
    // Card 14 is the two of hearts: 13 for the suit plus 2 - 1.
    f.Ok(R"({"do":"doubletap","card":14})");
    f.Settle();
    EXPECT_EQ(f.Pile(0), (std::vector<int>{H(1), H(2)}));
    EXPECT_EQ(Moves(f), 1);
    EXPECT_EQ(GameManager::hintsUsed, 0);  // a double tap is no hint
}

TEST(Card, TapsTooFarApartOrOnAFaceDownCardMoveNothing)
{
    TableFixture f;
    f.Load(Pos().Put(0, H(1)).Put(5, S(9), false).Put(5, H(2)));
    Card* two = f.table().logic->FindCard(H(2));
    const auto p = f.screen().GrabPoint(*two);
    f.driver().Tap(p.x, p.y);
    // The two of hearts would fit on the ace in pile 0, so it would leave if the taps counted as a
    // pair. A gap of 0.6 s must make them two single taps.
    f.driver().Step(0.6);
    f.driver().Tap(p.x, p.y);
    f.Settle();
    EXPECT_EQ(f.Pile(5), (std::vector<int>{S(9), H(2)}));

    // A face-down card shakes: outline shown and taps blocked while it does.
    f.Load(Pos().Put(0, H(1)).Put(5, S(9), false).Put(5, S(10), false).Put(5, H(2)));
    Card* down = f.table().logic->FindCard(S(10));
    // Card 9 is the ten of spades, which lies face down under the two. The command is answered ok
    // although no card moves.
    f.Ok(R"({"do":"doubletap","card":9})");
    // The outline and the blocker are read before Settle, since both must be gone again once the
    // shake ends.
    EXPECT_TRUE(down->outlineObject().activeSelf());
    EXPECT_TRUE(f.table().blocker->active());
    f.Settle();
    EXPECT_FALSE(down->outlineObject().activeSelf());
    EXPECT_EQ(Moves(f), 0);
}

TEST(UndoPerformer, UndoTwiceReturnsToTheDealAndEmptiesTheRecord)
{
    TableFixture f;
    f.Deal(TableFixture::Identity());
    // The piles as the driver reports them, kept to compare the whole table after the undos, faces
    // and order included.
    const auto dealt = f.Ok(R"({"do":"table"})")["piles"];
    ASSERT_TRUE(f.Ok(Move(D(11), 8))["accepted"].as_bool());  // jack of diamonds onto the queen of clubs
    f.Settle();
    f.Ok(R"({"do":"stock"})");
    f.Settle();
    // Held by reference, so the check after the undos sees the live record and not a copy from
    // this moment.
    const auto& record = f.table().undo->getGameRecord();
    ASSERT_EQ(record.moves.size(), 1u);  // the draw is recorded with the next snapshot
    EXPECT_EQ(record.moves[0].sourceDeck, 5);
    EXPECT_EQ(record.moves[0].targetDeck, 8);
    f.Ok(R"({"do":"undo"})");
    f.Settle();
    f.Ok(R"({"do":"undo"})");
    f.Settle();
    auto t = f.Ok(R"({"do":"table"})");
    EXPECT_EQ(t["piles"], dealt);
    // An undo adds to the move counter instead of taking its action's count back: 1 for the drop,
    // 1 for the draw and 2 for the undos.
    EXPECT_EQ(t["moves"].as_int64(), 4);  // two actions and two undos
    EXPECT_FALSE(t["undoAvailable"].as_bool());
    EXPECT_TRUE(record.moves.empty());
    EXPECT_EQ(record.initialState.DecksRecord.size(), 13u);
    EXPECT_EQ(GameManager::undosUsed, 2);
}

// Entry i of the move record is the action between snapshots i and i + 1,
// through taps that move nothing, undos and a restore, and the record replays
// to the table's position.
TEST(UndoPerformer, TheRecordStaysAlignedWithTheHistory)
{
    TableFixture f;
    Pos s;
    // All cards but the king and the queen lie face down on pile 10, so stock taps later in the
    // test have no card to draw or turn over.
    for (int n = 0; n < 52; ++n)
        if (n != S(13) && n != H(12)) s.Put(10, n, false);
    s.Put(4, S(13)).Put(5, H(12));
    f.Load(s);  // stock and waste empty
    auto& undo = *f.table().undo;
    // Checks three things: the lengths match, the record kept step by step equals one rebuilt from
    // the snapshots, and a replay reaches the newest snapshot. A failed ASSERT leaves just this
    // lambda, so the test goes on to its next stage.
    auto aligned = [&](const char* when) {
        const auto& states = undo.StatesData.States;
        ASSERT_EQ(undo.getGameRecord().moves.size() + 1, states.size()) << when;
        EXPECT_EQ(undo.getGameRecord(), rules::recordOf(states)) << when;
        // Both draw rules are allowed, so the replay does not depend on which one the table is
        // using.
        const auto replayed = rules::replayGameRecord(undo.getGameRecord(), true, true);
        ASSERT_TRUE(replayed.ok()) << when << ": " << replayed.error();
        // Compared with the last snapshot and not with the table, because an action enters the
        // record when the next snapshot is taken.
        EXPECT_EQ(replayed->position, *rules::positionOf(states.back())) << when;
    };
    ASSERT_TRUE(f.Ok(Move(H(12), 4))["accepted"].as_bool());
    f.Settle();
    for (int i = 0; i < 3; ++i) {
        f.Ok(R"({"do":"stock"})");
        f.Settle();
    }
    aligned("after a drop and three taps on an empty stock");
    // The drop and three taps took four snapshots. The last tap has no snapshot after it yet,
    // which leaves three entries.
    EXPECT_EQ(undo.getGameRecord().moves.size(), 3u);
    f.Ok(R"({"do":"undo"})");
    f.Settle();
    aligned("after an undo");
    // Saved and restored: the record is rebuilt from the restored history.
    undo.SaveGame(0, 0, 0);
    ASSERT_EQ(f.table().session->LoadGame(), true);
    f.Settle();
    aligned("after a restore");
    f.Ok(R"({"do":"undo"})");
    f.Settle();
    aligned("after an undo past the restore");
    f.Ok(R"({"do":"undo"})");  // the drop, made before the restore
    f.Settle();
    EXPECT_EQ(f.Pile(4), (std::vector<int>{S(13)}));
    EXPECT_TRUE(undo.getGameRecord().moves.empty());
}

TEST(UndoPerformer, LimitedUndoAllowsThreePerDeal)
{
    TableFixture::Options o;
    // The limit applies when IsCountable is set. The options are filled in before the fixture is
    // built, as the screen gets them at construction.
    o.gameplay.config.IsCountable = true;
    o.gameplay.config.DefaultUndoCounts = 3;
    TableFixture f(o);
    f.Deal(TableFixture::Identity());
    for (int i = 0; i < 4; ++i) {
        f.Ok(R"({"do":"stock"})");
        f.Settle();
    }
    for (int i = 0; i < 4; ++i) {
        f.Ok(R"({"do":"undo"})");
        f.Settle();
    }
    // Four draws less three undos leave the first card drawn, 23.
    EXPECT_EQ(f.Pile(11), (std::vector<int>{23}));  // the fourth undo did nothing
    f.Deal(TableFixture::Identity());
    f.Ok(R"({"do":"stock"})");
    f.Settle();
    // A new deal must bring the allowance back to 3 after the last deal used it up.
    EXPECT_EQ(f.table().undo->_availableUndoCounts, 3);
    f.Ok(R"({"do":"undo"})");
    f.Settle();
    EXPECT_TRUE(f.Pile(11).empty());
}

TEST(UndoPerformer, TappingAnEmptyStockStillTakesASnapshot)
{
    TableFixture f;
    Pos s;
    // The whole pack goes on pile 10 with just card 51 face up, so stock and waste are both empty.
    for (int n = 0; n < 52; ++n) s.Put(10, n, n == 51);
    f.Load(s);
    const auto before = f.Ok(R"({"do":"table"})")["piles"];
    f.Ok(R"({"do":"stock"})");
    f.Settle();
    // The tap moves nothing but still takes a history entry. The undo below uses up that entry, so
    // the piles stay the same.
    EXPECT_EQ(f.table().undo->StatesData.States.size(), 1u);
    f.Ok(R"({"do":"undo"})");
    f.Settle();
    auto t = f.Ok(R"({"do":"table"})");
    EXPECT_EQ(t["piles"], before);
    // The tap on the empty stock counted nothing; this one move is the undo.
    EXPECT_EQ(t["moves"].as_int64(), 1);
}

class RecordingEvents : public GameEvents {
public:
    std::vector<std::string> names;
    // Keeps the first argument, the event's name, and drops the rest, since the tests ask just
    // which events came and how often.
    void RecordEventFromCurrentLocation(const std::string& d, double, const std::string&, double, const std::string&,
                                        const std::string&) override
    {
        names.push_back(d);
    }
    int Count(const std::string& n) const { return static_cast<int>(std::count(names.begin(), names.end(), n)); }
};

TEST(HintManager, HintButtonShowsHintsInTurnAndCountsThem)
{
    // Shared, so the test can still read the events after handing the recorder to the game's
    // services.
    auto events = std::make_shared<RecordingEvents>();
    TableFixture::Options o;
    o.services.events = events;
    TableFixture f(o);
    // Two hints: the two of spades up, the red seven onto the black eight.
    f.Load(Pos().Put(0, S(1)).Put(4, S(8)).Put(5, D(9), false).Put(5, H(7)).Put(6, S(3), false).Put(6, S(2)));
    auto& hints = *f.table().hints;
    ASSERT_EQ(hints.Hints.size(), 2u);
    std::vector<int> shown;
    for (int press = 0; press < 3; ++press) {
        // Read before the press, because pressing moves the index on to the next hint.
        const int index = hints.CurrentHintIndex;
        shown.push_back(hints.Hints[static_cast<std::size_t>(index)].HintCard->CardNumber);
        f.Ok(R"({"do":"hint"})");
        f.Settle();
    }
    // With two hints the third press wraps round to the first one, whichever of the two that was.
    EXPECT_EQ(shown[0], shown[2]);
    EXPECT_NE(shown[0], shown[1]);
    EXPECT_EQ(GameManager::hintsUsed, 3);
    EXPECT_EQ(events->Count("Hint_Used"), 3);
    EXPECT_EQ(Moves(f), 0);  // showing a hint moves nothing
    EXPECT_EQ(f.Pile(5), (std::vector<int>{D(9), H(7)}));
}

// The dead position: one face-up two on a pile of face-down cards; nothing can go.
Pos Dead(std::vector<int> stock)
{
    Pos s;
    // Buries all cards but the two and the chosen stock face down in pile 4. The stock must not
    // hold the two of spades, or that card would be on the table twice.
    for (int n = 0; n < 52; ++n)
        if (n != S(2) && std::find(stock.begin(), stock.end(), n) == stock.end()) s.Put(4, n, false);
    s.Put(4, S(2));
    // Listed bottom first, so the last card given is the first one drawn.
    for (int n : stock) s.Put(12, n, false);
    return s;
}

TEST(CardLogic, OutOfMovesVerdictFollowsTheDrawRule)
{
    // Stock bottom to top: 5, 6 of spades, the ace of hearts, 7 of spades. One
    // at a time the ace comes up; three at a time it never shows.
    struct Case {
        bool drawThree;
        std::vector<int> stock;
        bool outOfMoves;
    };
    // In threes, 5 6 A 7 turns up 7, A, 6 and shows the six, then the five alone, and a turn-over
    // repeats the same order. With 5 A 6 7 the first draw ends on the ace, which can go up.
    const Case cases[] = {
        {false, {}, true},
        {true, {}, true},
        {false, {S(5), S(6), H(1), S(7)}, false},
        {true, {S(5), S(6), H(1), S(7)}, true},
        {true, {S(5), H(1), S(6), S(7)}, false},
    };
    for (const auto& c : cases) {
        auto events = std::make_shared<RecordingEvents>();
        TableFixture::Options o;
        o.services.events = events;
        TableFixture f(o);
        // Set before Load, because the verdict is given on the loaded position and depends on the
        // rule in force.
        f.Ok(std::string(R"({"do":"rule","drawThree":)") + (c.drawThree ? "true" : "false") + "}");
        f.Load(Dead(c.stock));
        EXPECT_EQ(f.table().popups->IsOpen(PopupId::OutOfMoves), c.outOfMoves) << c.drawThree << " " << c.stock.size();
        EXPECT_EQ(events->Count("Solitaire_OOM"), c.outOfMoves ? 1 : 0);
    }
}

TEST(HintManager, AHintOntoATableauPileEndsOneStepBelowItsTopEveryTime)
{
    TableFixture f;
    f.Load(Pos().Put(4, S(8)).Put(5, D(9), false).Put(5, H(7)));
    auto& hints = *f.table().hints;
    ASSERT_EQ(hints.Hints.size(), 1u);
    Card* seven = f.table().logic->FindCard(H(7));
    Card* eight = f.table().logic->FindCard(S(8));
    // Home and target are worked out before the first showing, so the second is held to the same
    // end point. A target computed from a moved card would let drift go unnoticed.
    const auto home = seven->localPosition();
    const auto target = eight->localPosition() + engine::Vec2{0, eight->deck->_verticalSpace};
    for (int showing = 0; showing < 2; ++showing) {
        f.Ok(R"({"do":"hint"})");  // one frame of the 0.75 s slide has run
        // The slide is 45 frames at 60 per second. One has run and this adds 43, so the card is
        // seen one frame before the end. The tolerance of 0.5 covers the way still left.
        f.driver().Step(0.75 - 2.0 / 60);
        EXPECT_NEAR(seven->localPosition().x, target.x, 0.5) << showing;
        EXPECT_NEAR(seven->localPosition().y, target.y, 0.5) << showing;
        f.Settle();
        EXPECT_NEAR(seven->localPosition().y, home.y, 0.01);  // and back
    }
}

TEST(HintManager, NoHintShowsThePopupAndRecordsNothing)
{
    auto events = std::make_shared<RecordingEvents>();
    TableFixture::Options o;
    o.services.events = events;
    TableFixture f(o);
    f.Load(Dead({}));
    // Loading a dead position opens the out-of-moves popup. It is hidden first so that the hint
    // request is what decides which popup is open.
    f.table().popups->Hide(PopupId::OutOfMoves, false);
    f.Ok(R"({"do":"hint"})");
    f.Settle();
    EXPECT_TRUE(f.table().popups->IsOpen(PopupId::NoHints));
    EXPECT_EQ(events->Count("Hint_Used"), 0);
    EXPECT_EQ(GameManager::hintsUsed, 0);
}

}  // namespace
}  // namespace game

namespace game {
namespace {

TEST(GameCommands, BadArgumentsAreRefusedAndChangeNothing)
{
    TableFixture f;
    f.Deal(TableFixture::Identity());
    // The whole reply is kept, not just the piles, so a refused command that changed the move
    // counter would also be noticed.
    const auto before = f.Ok(R"({"do":"table"})");
    std::string shortOrder = "[";
    // Numbers 0 to 50 without repeats: the one thing wrong with this order is that it is a card
    // short.
    for (int i = 0; i < 51; ++i) shortOrder += std::to_string(i) + (i < 50 ? "," : "]");
    // Several values sit just past a limit: card 52 follows the last card, 51, and pile 13 follows
    // the stock, 12. Others leave out an argument or give one of the wrong type.
    const char* bad[] = {
        R"({"do":"move","card":52,"to":4})",
        R"({"do":"move","card":-1,"to":4})",
        R"({"do":"move","card":49,"to":13})",
        R"({"do":"move","card":49})",
        R"({"do":"move","card":"x","to":4})",
        R"({"do":"doubletap","card":77})",
        R"({"do":"deal","order":[1,1,2]})",
        R"({"do":"continue"})",
        R"({"do":"rule"})",
        R"({"do":"appearance","background":9})",
    };
    for (const char* line : bad) {
        // Sent with Do, since Ok would fail the test on the refusal that is wanted here.
        auto r = f.Do(line);
        EXPECT_FALSE(r["ok"].as_bool()) << line;
        EXPECT_FALSE(r["error"].as_string().empty()) << line;
    }
    EXPECT_FALSE(f.Do(R"({"do":"deal","order":)" + shortOrder + "}")["ok"].as_bool());
    f.Settle();
    EXPECT_EQ(f.Ok(R"({"do":"table"})"), before);
}

}  // namespace
}  // namespace game

namespace game {
namespace {

// A position the quick check calls stuck (no hint, nothing in the stock) but
// the solver wins: the way out starts with moves the hint lists leave out.
TableFixture::Setup StuckButWinnable()
{
    TableFixture::Setup s;
    // Each foundation is built up to its six, 24 cards in all. The piles below hold the other 28,
    // which leaves nothing for the stock.
    for (int suit = 0; suit < 4; ++suit)
        for (int rank = 1; rank <= 6; ++rank) s.Put(suit, suit * 13 + rank - 1);
    // Card numbers bottom first, true for face up. A legal move does exist: card 7, the eight of
    // spades, can go onto 21, the nine of hearts, but it uncovers a king that is face up already.
    const std::vector<std::pair<int, std::vector<std::pair<int, bool>>>> piles = {
        {4, {{23, false}, {48, false}, {34, true}, {33, true}}},
        {5, {{35, true}, {21, true}}},
        {6, {{46, false}, {49, false}, {11, true}}},
        {7, {{45, false}, {12, true}, {7, true}}},
        {8, {{24, false}, {22, false}, {38, false}, {8, false}, {6, false}, {50, true}}},
        {9, {{36, false}, {32, false}, {10, false}, {19, false}, {25, false}, {20, true}, {9, true}}},
        {10, {{47, false}, {51, false}, {37, true}}},
    };
    for (const auto& [pile, cards] : piles)
        for (const auto& [card, up] : cards) s.Put(pile, card, up);
    return s;
}

TEST(CardLogic, OutOfMovesSaysLostOnlyWhenTheSolverProvesIt)
{
    struct Case {
        const char* name;
        TableFixture::Setup setup;
        bool proven;
    };
    // Both positions open the same popup. They differ in its text and in whether it offers a hint.
    const Case cases[] = {
        {"nothing can ever move", Dead({}), true},
        {"stuck at a glance, winnable", StuckButWinnable(), false},
    };
    for (const auto& c : cases) {
        TableFixture f;
        f.Load(c.setup);
        f.Settle();
        auto& popups = *f.table().popups;
        ASSERT_TRUE(popups.IsOpen(PopupId::OutOfMoves)) << c.name;
        auto* root = popups.Root(PopupId::OutOfMoves);
        const auto message = root->Find("Content/Panel/Message")->GetComponent<engine::ui::Text>()->text();
        EXPECT_EQ(message, c.proven ? TablePopups::kLostText : TablePopups::kStuckText) << c.name;
        EXPECT_EQ(root->Find("Content/Hint")->activeSelf(), !c.proven) << c.name;
        // A lost game has its hint button hidden, so the rest applies to the winnable position
        // alone.
        if (c.proven) continue;
        // The hint it offers is the solver's: the popup closes and a move is shown.
        f.driver().Step(0.5);
        const auto centre = root->Find("Content/Hint")->transform().worldBounds().center();
        f.driver().Tap(centre.x, centre.y);
        // A short step instead of Settle, to catch the hint while it is still being shown.
        f.driver().Step(0.1);
        EXPECT_FALSE(popups.IsOpen(PopupId::OutOfMoves));
        EXPECT_TRUE(f.table().hints->IsHintProcess) << c.name;
    }
}

}  // namespace
}  // namespace game
