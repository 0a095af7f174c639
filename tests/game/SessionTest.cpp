// The session and the saved game through the real screen: counters over
// time, the stored text, restarts over the same data folder, damaged saves,
// and the faults of the session that are mended (pause saves, second wins,
// stale histories and counts).
#include <gtest/gtest.h>

#include "TableFixture.hpp"
#include "base/prefs/PrefsStore.hpp"
#include "engine/app/App.hpp"
#include "engine/audio/Audio.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"
#include "engine/input/EventSystem.hpp"
#include "engine/ui/Text.hpp"
#include "game/Card.hpp"
#include "game/CardLogic.hpp"
#include "game/GameManager.hpp"
#include "game/HintManager.hpp"
#include "game/SaveRecords.hpp"
#include "game/Table.hpp"
#include "game/TablePopups.hpp"
#include "game/UndoPerformer.hpp"

namespace game {
namespace {

using testing::TableFixture;
using Pos = TableFixture::Setup;

using testing::C;
using testing::D;
using testing::H;
using testing::Move;
using testing::S;

// A missing key and an empty text both read as "" here, so tests that must show the saved game is
// gone ask prefs.Has instead.
std::string Stored(TableFixture& f) { return f.table().prefs.GetString(keys::kLastGame).value_or(""); }

// A label that is not found under TopBar reads as empty text, so a renamed label shows up as a
// failed comparison and not as a null dereference.
std::string LabelText(TableFixture& f, const char* name)
{
    auto* g = f.screen().gameObject().Find(std::string("TopBar/") + name);
    return g ? g->GetComponent<engine::ui::Text>()->text() : "";
}

// Statistics service double: online or not, every submission kept.
class RecordingResults : public GameResults {
public:
    bool online = true;
    std::vector<CoreSubmit> submitted;
    // Runs parallel to submitted: entry i is the saved text as it stood when submission i arrived,
    // empty when no folder was given or nothing was stored.
    std::vector<std::string> storedWhenSubmitted;
    std::filesystem::path folder;  // read what is stored at the moment of a submission
    bool isOnline() const override { return online; }
    void SubmitCore(const CoreSubmit& p, std::function<void(const std::string&)> onResponse) override
    {
        submitted.push_back(p);
        std::string stored;
        // Opens a second store on the folder and so does not rely on the table's own store object.
        // Without a folder the entry stays empty but is still pushed, which keeps the two vectors
        // the same length.
        if (!folder.empty())
            if (auto store = engine::prefs::PrefsStore::Open(folder); store.store)
                stored = store.store->GetString(keys::kLastGame).value_or("");
        storedWhenSubmitted.push_back(stored);
        // The answer arrives inside the call, so whatever the game does on a response has run
        // before SubmitCore returns.
        if (onResponse) onResponse("Played 1   Won 1");
    }
    void showLoading() override {}
    void hideLoading() override {}
};

TEST(GameManager, TimeLabelIsZeroPaddedAndDropsHours)
{
    struct Case {
        int seconds;
        const char* text;
    };
    // 3725 s is 62 minutes and 5 seconds; the minutes wrap at 60, so it reads "02:05", the same
    // text as 125 s. 3599 is the last value before that wrap.
    for (const auto& c : {Case{0, "00:00"}, Case{5, "00:05"}, Case{125, "02:05"}, Case{3725, "02:05"},
                          Case{3599, "59:59"}})
        EXPECT_EQ(GameManager::TimeText(c.seconds), c.text) << c.seconds;
}

TEST(GameManager, ScoreLosesThirtyEveryThirtySecondsButNeverGoesNegative)
{
    TableFixture f;
    f.Load(Pos().Put(4, S(1)).Put(5, H(1)));
    f.Ok(Move(S(1), 0));  // +10, and the first move starts the timer
    f.Settle();
    f.Ok(Move(H(1), 1));
    f.Settle();
    auto& s = *f.table().session;
    // Each ace on its foundation brought ten points. The total is below thirty, so the penalty
    // works out at 20 - 30 = -10 and has to be kept and shown as 0.
    EXPECT_EQ(s._scoreCount, 20);
    EXPECT_TRUE(s.timerRunning());
    // Settling has already used some game time, so the steps below are measured from the count
    // reached here. With t0 = 1 they are 27.99 s and 1.02 s, and the second one crosses the
    // thirtieth second.
    const int t0 = s._timeCount;
    f.driver().Step(29 - t0 - 0.01);
    EXPECT_EQ(s._scoreCount, 20);
    f.driver().Step(1.02);
    EXPECT_EQ(s._timeCount, 30);
    EXPECT_EQ(s._scoreCount, 0);
    EXPECT_EQ(LabelText(f, "Score"), "0");
    EXPECT_EQ(LabelText(f, "Time"), "00:30");
    EXPECT_EQ(LabelText(f, "Moves"), "2 Moves");
    // A new deal resets everything and stops the clock until the next move.
    f.Deal(TableFixture::Identity());
    EXPECT_EQ(LabelText(f, "Time"), "00:00");
    EXPECT_FALSE(s.timerRunning());
    f.driver().Step(5);
    EXPECT_EQ(s._timeCount, 0);
}

TEST(UndoPerformer, SavedTextHasTheStoredFormatByteForByte)
{
    TableFixture f;
    f.Deal(TableFixture::Identity());
    // The pause is what writes the save, so the text is taken before the game resumes.
    f.Ok(R"({"do":"pause"})");
    const std::string text = Stored(f);
    f.Ok(R"({"do":"resume"})");
    const std::string prefix =
        R"({"IsCountable":false,"AvailableUndoCounts":3,"Score":0,"Steps":0,"Time":0,"States":[{"DecksRecord":[)"
        R"({"CardsRecord":[]},{"CardsRecord":[]},{"CardsRecord":[]},{"CardsRecord":[]},)";
    // The four empty piles in the prefix are the foundations, piles 0 to 3. A mismatch has to end
    // the test here, because the search for the next pile starts at prefix.size() and would cut
    // out the wrong piece, or throw on a text that is too short.
    ASSERT_EQ(text.substr(0, prefix.size()), prefix);
    // Tableau pile 1 holds the king of diamonds, face up; card objects were
    // made in order, so its object is number 51 and lies on top of the deal.
    const auto pile1 = text.substr(prefix.size(), text.find("]}", prefix.size()) + 2 - prefix.size());
    // Card 51 gives type 51 / 13 = 3 and number 51 % 13 + 1 = 13. The literal stops right after
    // the IndexZ key, so its value is not pinned by this test.
    const std::string king =
        R"({"CardsRecord":[{"CardType":3,"CardNumber":51,"Number":13,"CardStatus":1,"CardColor":1,"IsDraggable":true,"IndexZ":)";
    EXPECT_EQ(pile1.substr(0, king.size()), king);
    // CardsNums keeps the deal order, here 0 to 51, with a comma between numbers but none after
    // the last.
    std::string tail = R"(]}],"CardsNums":[)";
    for (int i = 0; i < 52; ++i) tail += std::to_string(i) + (i < 51 ? "," : "");
    tail += "]}";
    // Sizes are unsigned: with a text shorter than the tail, the subtraction below would wrap to a
    // huge offset and substr would throw.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_EQ(text.find(' '), std::string::npos);
    EXPECT_EQ(text.find('\n'), std::string::npos);
}

TEST(UndoPerformer, SavesAfterMovesUndosAndRestoresMatchTheRecordWriter)
{
    TableFixture f;
    f.Deal(TableFixture::Identity());
    auto& undo = *f.table().undo;
    // The comparison has to happen while the game is still paused. Resuming takes the pause's
    // snapshot off the history again, and the stored text would then hold one snapshot more than
    // StatesData.
    auto check = [&](const char* when) {
        f.Ok(R"({"do":"pause"})");
        // The history with the pause's snapshot on top, as the record writer writes it.
        EXPECT_EQ(Stored(f), EncodeUndoData(undo.StatesData)) << when;
        f.Ok(R"({"do":"resume"})");
    };
    check("dealt");
    f.Ok(Move(D(11), 8));
    f.Settle();
    for (int i = 0; i < 3; ++i) {
        f.Ok(R"({"do":"stock"})");
        f.Settle();
    }
    check("after four actions");
    f.Ok(R"({"do":"undo"})");
    f.Settle();
    check("after an undo");
    // The text restored is the one the check after the undo has just stored, so the next check
    // shows that reading it and writing it again loses nothing.
    EXPECT_TRUE(f.table().session->LoadGame());  // the history now comes from the text
    f.Settle();
    check("after a restore");
    // This draw puts a newly taken snapshot on top of decoded ones, so the last text mixes both
    // kinds.
    f.Ok(R"({"do":"stock"})");
    f.Settle();
    check("after a restore and a draw");
}

TEST(GameManager, PauseAndResumeLeaveHistoryAndRecordAsTheyWere)
{
    TableFixture f;
    f.Deal(TableFixture::Identity());
    f.Ok(Move(D(11), 8));
    f.Settle();
    f.Ok(R"({"do":"stock"})");
    f.Settle();
    auto& undo = *f.table().undo;
    // Both values are copies, so changes to the live history during the pause cannot alter what is
    // expected afterwards.
    const auto states = undo.StatesData.States;
    const auto record = undo.getGameRecord();
    f.Ok(R"({"do":"pause"})");
    // Shows that the pause really saved; without that, an unchanged history below would prove
    // little.
    EXPECT_FALSE(Stored(f).empty());
    f.Ok(R"({"do":"resume"})");
    EXPECT_EQ(undo.StatesData.States, states);
    EXPECT_EQ(undo.getGameRecord(), record);
}

TEST(GameManager, ARestartOffersTheSameGameWithItsCountersAndUndos)
{
    const auto folder = TableFixture::FreshFolder();
    boost::json::value piles;
    {
        // The first run lives in a block of its own, so its app and store are gone before the
        // second run opens the same folder.
        TableFixture::Options o;
        o.folder = folder;
        // Undos are limited here, so the number left is part of what must survive the restart: 3
        // at the deal, 2 after the one undo below.
        o.gameplay.config.IsCountable = true;
        TableFixture f(o);
        f.Deal(TableFixture::Identity());
        f.Ok(Move(D(11), 8));
        f.Settle();
        f.Ok(R"({"do":"stock"})");
        f.Settle();
        f.Ok(R"({"do":"undo"})");
        f.Settle();
        f.Ok(R"({"do":"stock"})");
        f.Settle();
        piles = f.Ok(R"({"do":"table"})")["piles"];
        f.Ok(R"({"do":"quit"})");
    }
    TableFixture::Options o;
    o.folder = folder;
    o.gameplay.config.IsCountable = true;
    TableFixture g(o);
    auto screen = g.Ok(R"({"do":"screen"})");
    // Stops the test when no popup is open, since entry 0 of the array is read next.
    ASSERT_EQ(screen["popups"].as_array().size(), 1u);
    EXPECT_EQ(screen["popups"].as_array()[0].as_string(), "ContinuePrompt");
    EXPECT_TRUE(g.Ok(R"({"do":"continue","yes":true})")["prompt"].as_bool());
    g.Settle();
    auto t = g.Ok(R"({"do":"table"})");
    EXPECT_EQ(t["piles"], piles);
    // The card move, the draw, the undo and the second draw make four: an undo adds a move and
    // does not take one back.
    EXPECT_EQ(t["moves"].as_int64(), 4);
    EXPECT_EQ(g.table().undo->_availableUndoCounts, 2);
    EXPECT_TRUE(t["undoAvailable"].as_bool());
    // The earlier snapshots came along: undo goes back one action.
    g.Ok(R"({"do":"undo"})");
    g.Settle();
    // Pile 11 is the waste. The last action was a draw, so undoing it leaves the waste empty
    // again.
    EXPECT_EQ(g.Pile(11).size(), 0u);
    // Replaying deals the saved deal order again.
    g.table().session->OnClickModalReplay();
    g.Settle();
    // Card 51 alone on pile 4 is what the identity order deals there, so the order itself was
    // restored and not just the position.
    EXPECT_EQ(g.Pile(4), (std::vector<int>{51}));
    // The fixture deletes only a folder it made itself; one passed in through the options is the
    // test's to remove.
    std::filesystem::remove_all(folder);
}

TEST(UndoPerformer, DamagedSavesNeverCrashAndAreReportedOnce)
{
    // Steps 5, time 50 and score 30 are not zero, so the zero checks further down can tell a fresh
    // deal from counters left over from the save.
    const std::string good = TableFixture::SaveTextOf(Pos().Put(4, S(1)), 5, 50, 30);
    std::string dup = good;
    // The pattern is 15 characters long with its comma, so it cannot match 10 to 19. The result
    // still has 52 records, but card 0 appears twice and card 1 is gone.
    dup.replace(dup.find(R"("CardNumber":1,)"), 15, R"("CardNumber":0,)");
    struct Case {
        const char* name;
        std::string text;
        bool offered;  // the continue prompt appears
        bool integrityPopup;
    };
    // Only the doubled card gets past the check made at the start: its prompt opens, and the
    // damage comes out when the player continues. The other texts are found out during the start
    // and open no prompt.
    const Case cases[] = {
        // Every one is reported with the integrity popup, never dropped silently.
        {"not json", "{\"IsCountable\":tr", false, true},
        {"wrong shape", R"({"States":{"a":1}})", false, true},
        {"no snapshot", R"({"IsCountable":false,"States":[]})", false, true},
        {"51 cards", good.substr(0, good.find(R"({"CardType")")) + good.substr(good.find(R"(},{"CardType")") + 2),
         false, true},
        {"a card twice", dup, true, true},
    };
    for (const auto& c : cases) {
        const auto folder = TableFixture::FreshFolder();
        {
            // Written as an earlier run left it.
            auto store = engine::prefs::PrefsStore::Open(folder);
            // Without this mark the start takes the text for an old save and discards it, as
            // OldSavesAreDiscardedOnceAtTheFirstStart shows, and the damage would not be what is
            // tested.
            store.store->SetInt(keys::kSavedStateChanged, 1);
            store.store->SetString(keys::kLastGame, c.text);
        }
        auto results = std::make_shared<RecordingResults>();
        results->folder = folder;
        TableFixture::Options o;
        o.folder = folder;
        o.services.results = results;
        TableFixture f(o);
        auto& popups = *f.table().popups;
        EXPECT_EQ(popups.IsOpen(PopupId::ContinuePrompt), c.offered) << c.name;
        if (c.offered) f.Ok(R"({"do":"continue","yes":true})");
        f.Settle();
        EXPECT_EQ(popups.IsOpen(PopupId::SomethingsWrong), c.integrityPopup) << c.name;
        // A new deal is on the table, with fresh counters, and the text is gone.
        auto t = f.Ok(R"({"do":"table"})");
        EXPECT_EQ(t["moves"].as_int64(), 0) << c.name;
        EXPECT_EQ(f.table().session->_scoreCount, 0) << c.name;
        // A fresh deal puts 1 + 2 + ... + 7 = 28 cards on the tableau, which leaves 24 of the 52
        // in the stock, pile 12.
        EXPECT_EQ(f.Pile(12).size(), 24u) << c.name;
        EXPECT_FALSE(f.table().prefs.Has(keys::kLastGame)) << c.name;
        // Reported as a lost game once, while it was still stored.
        ASSERT_EQ(results->submitted.size(), 1u) << c.name;
        EXPECT_FALSE(results->submitted[0].gameWon);
        // The full text here means the report goes out before the key is removed. With the order
        // turned round this entry would be empty.
        EXPECT_EQ(results->storedWhenSubmitted[0], c.text) << c.name;
        std::filesystem::remove_all(folder);
    }
}

// A damaged history under a sound current position: "Continue" puts that
// position back with its counters and an empty undo, and says so.
TEST(UndoPerformer, ADamagedHistoryKeepsTheGameAndDropsOnlyTheHistory)
{
    const std::string good = TableFixture::SaveTextOf(Pos().Put(4, S(1)).Put(5, H(2)), 5, 50, 30);
    std::string text = good;
    // The offset 10 is the length of the searched key with its colon and bracket, so the snapshot
    // without piles goes in front as the oldest one. The last entry, which is the current
    // position, stays intact.
    text.insert(text.find(R"("States":[)") + 10, R"({"DecksRecord":[]},)");
    const auto folder = TableFixture::FreshFolder();
    {
        auto store = engine::prefs::PrefsStore::Open(folder);
        store.store->SetInt(keys::kSavedStateChanged, 1);
        store.store->SetString(keys::kLastGame, text);
    }
    auto results = std::make_shared<RecordingResults>();
    TableFixture::Options o;
    o.folder = folder;
    o.services.results = results;
    TableFixture f(o);
    auto& popups = *f.table().popups;
    ASSERT_TRUE(popups.IsOpen(PopupId::ContinuePrompt));
    f.Ok(R"({"do":"continue","yes":true})");
    f.Settle();
    EXPECT_TRUE(popups.IsOpen(PopupId::HistoryLost));
    EXPECT_FALSE(popups.IsOpen(PopupId::SomethingsWrong));
    EXPECT_EQ(f.Pile(4), std::vector<int>{S(1)});
    EXPECT_EQ(f.Pile(5), std::vector<int>{H(2)});
    auto t = f.Ok(R"({"do":"table"})");
    // The counters do not depend on the snapshots: the 5 steps of the save survive while undo has
    // nothing left to go back to.
    EXPECT_EQ(t["moves"].as_int64(), 5);
    EXPECT_FALSE(t["undoAvailable"].as_bool());
    EXPECT_TRUE(results->submitted.empty());  // nothing was lost
    std::filesystem::remove_all(folder);
}

TEST(UndoPerformer, OldSavesAreDiscardedOnceAtTheFirstStart)
{
    const auto folder = TableFixture::FreshFolder();
    {
        auto store = engine::prefs::PrefsStore::Open(folder);
        // The text itself is sound. It counts as old because kSavedStateChanged is not set beside
        // it.
        store.store->SetString(keys::kLastGame, TableFixture::SaveTextOf(Pos()));
    }
    TableFixture::Options o;
    o.folder = folder;
    TableFixture f(o);
    EXPECT_FALSE(f.table().popups->IsOpen(PopupId::ContinuePrompt));
    // Once the mark is stored, later starts keep their saves; without it every start would discard
    // them.
    EXPECT_EQ(f.table().prefs.GetInt(keys::kSavedStateChanged, 0), 1);
    std::filesystem::remove_all(folder);
}

// Pausing saves only a deal being played; everywhere else the stored game stays as it was.
TEST(GameManager, PauseSavesOnlyADealInProgress)
{
    const std::string earlier = TableFixture::SaveTextOf(Pos().Put(4, S(1)), 3, 30, 10);
    // The store is local to the lambda, so it is closed by the time the folder is returned and a
    // fixture opens it.
    auto prepared = [&] {
        const auto folder = TableFixture::FreshFolder();
        auto store = engine::prefs::PrefsStore::Open(folder);
        store.store->SetInt(keys::kSavedStateChanged, 1);
        store.store->SetString(keys::kLastGame, earlier);
        return folder;
    };
    {
        // Before the first opening (the screen built but not shown yet).
        TableFixture::Options o;
        o.folder = prepared();
        o.gameplay.openOnStart = false;
        TableFixture f(o);
        f.Ok(R"({"do":"pause"})");
        EXPECT_EQ(Stored(f), earlier);
        f.Ok(R"({"do":"resume"})");
        std::filesystem::remove_all(o.folder);
    }
    {
        // With the continue prompt open, and during the deal that "no" starts.
        TableFixture::Options o;
        o.folder = prepared();
        TableFixture f(o);
        ASSERT_TRUE(f.table().popups->IsOpen(PopupId::ContinuePrompt));
        f.Ok(R"({"do":"pause"})");
        EXPECT_EQ(Stored(f), earlier);
        f.Ok(R"({"do":"resume"})");
        // The handler only starts the deal. After 0.3 s it is still running, which the ASSERT
        // confirms before the pause is tried in the middle of it.
        f.table().session->OnClickContinueNoBtn();
        f.driver().Step(0.3);
        ASSERT_TRUE(f.table().logic->dealing());
        f.Ok(R"({"do":"pause"})");
        EXPECT_EQ(Stored(f), earlier);
        f.Ok(R"({"do":"resume"})");
        f.Settle();
        // Once dealt, the deal in progress replaces it.
        f.Ok(R"({"do":"pause"})");
        EXPECT_NE(Stored(f), earlier);
        f.Ok(R"({"do":"resume"})");
        std::filesystem::remove_all(o.folder);
    }
}

Pos AllButOneOnFoundations()
{
    // Every card on its foundation except the king of diamonds, on the tableau.
    Pos p;
    // The foundation's pile number is the suit: suit 3, rank 12 goes on pile 3 as card 3 * 13 + 12
    // - 1 = 50. With the king added below all 52 cards are placed, so SaveTextOf has none left for
    // the stock.
    for (int suit = 0; suit < 4; ++suit)
        for (int rank = 1; rank <= 13; ++rank)
            if (!(suit == 3 && rank == 13)) p.Put(suit, suit * 13 + rank - 1);
    p.Put(4, D(13));
    return p;
}

TEST(GameManager, AWonDealCannotBeSavedUndoneOrWonTwice)
{
    auto results = std::make_shared<RecordingResults>();
    TableFixture::Options o;
    o.services.results = results;
    TableFixture f(o);
    f.Load(AllButOneOnFoundations());
    f.Ok(R"({"do":"pause"})");
    f.Ok(R"({"do":"resume"})");
    // A saved game has to exist before the win, or its absence afterwards would say nothing about
    // the win removing it.
    ASSERT_TRUE(f.table().prefs.Has(keys::kLastGame));
    ASSERT_TRUE(f.Ok(Move(D(13), 3))["accepted"].as_bool());
    f.Settle();
    auto t = f.Ok(R"({"do":"table"})");
    EXPECT_TRUE(t["won"].as_bool());
    EXPECT_EQ(t["moves"].as_int64(), 1);  // the winning move counts before the clock stops
    EXPECT_FALSE(f.table().session->timerRunning());
    EXPECT_FALSE(f.table().prefs.Has(keys::kLastGame));
    EXPECT_FALSE(t["undoAvailable"].as_bool());
    // The command still answers ok after a win, but it must leave the deal won and the cards where
    // they are.
    f.Ok(R"({"do":"undo"})");
    f.Settle();
    EXPECT_TRUE(f.Ok(R"({"do":"table"})")["won"].as_bool());
    f.Ok(R"({"do":"pause"})");
    EXPECT_FALSE(f.table().prefs.Has(keys::kLastGame));
    f.Ok(R"({"do":"resume"})");
    // Still one submission, although an undo and a pause came after the win.
    ASSERT_EQ(results->submitted.size(), 1u);
    EXPECT_TRUE(results->submitted[0].gameWon);
    EXPECT_TRUE(f.table().popups->IsOpen(PopupId::GameplaySummary));
    EXPECT_FALSE(f.table().popups->IsOpen(PopupId::OutOfMoves));
}

TEST(CardLogic, EveryNewDealStartsWithNoHistoryRecordOrCounts)
{
    TableFixture f;
    f.Deal(TableFixture::Identity());
    f.Ok(R"({"do":"stock"})");
    f.Settle();
    f.Ok(R"({"do":"hint"})");
    f.Settle();
    f.Ok(R"({"do":"undo"})");
    f.Settle();
    f.Ok(R"({"do":"stock"})");
    f.Settle();
    // Both counts are static and so shared by every GameManager in the process, even across
    // fixtures. They must be above zero here, or the zero checks after the new deal would pass
    // without any reset.
    ASSERT_GT(GameManager::hintsUsed, 0);
    ASSERT_GT(GameManager::undosUsed, 0);
    // The screen controller's deal of a tournament or return (no collect, no reset of its own).
    f.table().session->shuffleGameplay();
    f.Settle();
    auto& undo = *f.table().undo;
    EXPECT_TRUE(undo.StatesData.States.empty());
    EXPECT_TRUE(undo.getGameRecord().moves.empty());
    EXPECT_EQ(GameManager::hintsUsed, 0);
    EXPECT_EQ(GameManager::undosUsed, 0);
    EXPECT_FALSE(f.Ok(R"({"do":"table"})")["undoAvailable"].as_bool());
    // The player's new deal through the real buttons does the same.
    f.Ok(R"({"do":"stock"})");
    f.Settle();
    f.Ok(R"({"do":"newgame"})");
    f.Settle();
    EXPECT_TRUE(undo.StatesData.States.empty());
    EXPECT_EQ(f.Ok(R"({"do":"table"})")["moves"].as_int64(), 0);
}

TEST(CardLogic, TurningTheWasteOverRebuildsHintsWithoutAMove)
{
    TableFixture f;
    // Stock of one ace; after drawing it and turning over, no hint may name it.
    Pos p;
    // The stock gets a single card, so the first tap draws it and the second turns the waste over.
    // The other cards lie face down under the one open card on pile 10, which has nowhere to go
    // and so brings no hint of its own.
    for (int n = 0; n < 52; ++n)
        if (n != H(1) && n != C(5)) p.Put(10, n, false);
    p.Put(10, C(5));
    p.Put(12, H(1), false);
    f.Load(p);
    f.Ok(R"({"do":"stock"})");
    f.Settle();
    ASSERT_FALSE(f.table().hints->Hints.empty());  // the ace on the waste
    f.Ok(R"({"do":"stock"})");                     // turn-over
    f.Settle();
    // The draw is the one move counted; turning the waste over adds none.
    EXPECT_EQ(f.Ok(R"({"do":"table"})")["moves"].as_int64(), 1);
    for (const auto& h : f.table().hints->Hints) EXPECT_NE(h.HintCard->deck, f.table().logic->PackDeck);
    EXPECT_TRUE(f.table().hints->Hints.empty());
    EXPECT_EQ(f.table().logic->PackDeck->backgroundName(), "pack_deck_rotate");
}

TEST(UndoPerformer, TheTutorialsUnlimitedUndoStaysInTheTutorial)
{
    TableFixture::Options o;
    // The screen is set up with limited undos and the tutorial switches the limit off. The next
    // ordinary deal has to bring back this setting together with the full count of 3.
    o.gameplay.config.IsCountable = true;
    TableFixture f(o);
    auto& undo = *f.table().undo;
    ASSERT_TRUE(undo.loadTutorialGame());
    f.Settle();
    EXPECT_FALSE(undo.IsCountable);
    // Card 34 is 2 * 13 + 8, the nine of suit 2, so the tutorial's own fixed position is on the
    // table.
    EXPECT_EQ(f.Pile(4), (std::vector<int>{34}));
    EXPECT_EQ(f.Pile(12).size(), 24u);
    EXPECT_TRUE(undo.StatesData.States.empty());
    f.Deal(TableFixture::Identity());
    EXPECT_TRUE(undo.IsCountable);
    EXPECT_EQ(undo._availableUndoCounts, 3);
    f.Ok(R"({"do":"pause"})");
    EXPECT_NE(Stored(f).find(R"({"IsCountable":true,)"), std::string::npos);
    f.Ok(R"({"do":"resume"})");
}

}  // namespace
}  // namespace game

namespace game {
namespace {

// The statistics service as a network blip leaves it: nothing is answered,
// the game waits in its queue.
class QueueingResults final : public GameResults {
public:
    std::vector<CoreSubmit> submitted;
    // Goes up on each show and down on each hide, so 0 at the end means the loading screen was
    // closed as often as it was opened.
    int loading = 0;
    std::vector<bool> shownWithStats;
    bool isOnline() const override { return true; }
    void SubmitCore(const CoreSubmit& p, std::function<void(const std::string&)>) override { submitted.push_back(p); }
    // Reports the game as queued inside the call and drops the response callback, so a caller that
    // waited for the response alone would wait for good.
    void SubmitCore(const CoreSubmit& p, std::function<void(const std::string&)>,
                    std::function<void()> onQueued) override
    {
        submitted.push_back(p);
        if (onQueued) onQueued();
    }
    void showLoading() override { ++loading; }
    void hideLoading() override { --loading; }
    bool ShowResult(bool, int, int, bool withStats, const std::string&) override
    {
        shownWithStats.push_back(withStats);
        return true;
    }
};

TEST(GameManager, AWinWhoseSubmitWaitsShowsTheResultWithoutStatistics)
{
    // The test keeps its own shared pointer, so the recorded calls stay readable after the options
    // are moved into the fixture.
    auto results = std::make_shared<QueueingResults>();
    TableFixture::Options o;
    o.services.results = results;
    TableFixture f(std::move(o));
    Pos last;
    for (int suit = 0; suit < 4; ++suit)
        for (int rank = 1; rank <= 13; ++rank)
            if (!(suit == 3 && rank == 13)) last.Put(suit, suit * 13 + rank - 1);
    last.Put(4, D(13));
    f.Load(last);
    f.Ok(Move(D(13), 3));
    f.Settle();
    ASSERT_EQ(results->submitted.size(), 1u);
    EXPECT_TRUE(results->submitted[0].gameWon);
    EXPECT_FALSE(results->submitted[0].dealId.empty());
    EXPECT_EQ(results->loading, 0);
    // One entry that is false: the result was shown exactly once, and without statistics.
    EXPECT_EQ(results->shownWithStats, std::vector<bool>{false});

    // The next deal's result is another game for the statistics.
    f.Load(last);
    f.Ok(Move(D(13), 3));
    f.Settle();
    ASSERT_EQ(results->submitted.size(), 2u);
    // Both deals have identical cards, so the id cannot be derived from the position alone; each
    // deal needs a new one.
    EXPECT_NE(results->submitted[1].dealId, results->submitted[0].dealId);
}

}  // namespace
}  // namespace game

namespace game {
namespace {

// A failed ASSERT leaves only this helper and not the test that called it: the failure is recorded
// and the test goes on without the tap.
void TapCentre(TableFixture& f, const engine::GameObject* g)
{
    ASSERT_NE(g, nullptr);
    const auto c = g->transform().worldBounds().center();
    f.driver().Tap(c.x, c.y);
}

TEST(GameManager, ExitAsksFirstStayBringsTheCardsBackQuitQuits)
{
    TableFixture f;
    f.Settle();
    auto& layer = *f.table().cardLayer;
    auto& popups = *f.table().popups;
    TapCentre(f, f.screen().gameObject().Find("BottomButtons/Exit"));
    EXPECT_FALSE(layer.activeSelf());
    ASSERT_TRUE(popups.IsOpen(PopupId::ExitPrompt));
    f.driver().Step(0.5);
    TapCentre(f, popups.Root(PopupId::ExitPrompt)->Find("Content/Stay"));
    f.driver().Step(0.4);
    EXPECT_FALSE(layer.activeSelf());  // 0.42 s of game time first
    f.driver().Step(0.05);
    EXPECT_TRUE(layer.activeSelf());
    EXPECT_FALSE(f.app().world().quitRequested());

    TapCentre(f, f.screen().gameObject().Find("BottomButtons/Exit"));
    f.driver().Step(0.5);
    TapCentre(f, popups.Root(PopupId::ExitPrompt)->Find("Content/Quit"));
    // Quitting is delayed like staying: not requested after 0.4 s, requested by 0.45 s.
    f.driver().Step(0.4);
    EXPECT_FALSE(f.app().world().quitRequested());
    f.driver().Step(0.05);
    EXPECT_TRUE(f.app().world().quitRequested());
}

TEST(GameManager, CoveringScreensHideTheCardsAndAnAdsCloseShowsThemAgain)
{
    TableFixture f;
    f.Settle();
    auto& session = *f.table().session;
    auto& layer = *f.table().cardLayer;
    // The handlers share one signature, so the loop can call each through a member pointer. Each
    // pass ends with the cards showing again, which the next pass needs for its first check to
    // mean something.
    for (void (GameManager::*hide)() : {&GameManager::OnClickSettingBtn, &GameManager::OnClickPlayBtn}) {
        (session.*hide)();
        EXPECT_FALSE(layer.activeSelf());
        session.OnClickAdsCloseBtn();
        // The two steps bracket the delay: the cards are still hidden at 0.4 s and back by 0.45 s.
        f.driver().Step(0.4);
        EXPECT_FALSE(layer.activeSelf());
        f.driver().Step(0.05);
        EXPECT_TRUE(layer.activeSelf());
    }
}

TEST(GameManager, AudioMuteSwitchesAfterHalfASecondAndIsStored)
{
    TableFixture f;
    f.Settle();
    engine::Audio& audio = f.app().world().audio();
    ASSERT_FALSE(audio.muted());
    f.table().session->AudioManagerMute(audio);
    // The switch falls between the two steps: still audible after 0.45 s, muted after 0.55 s.
    f.driver().Step(0.45);
    EXPECT_FALSE(audio.muted());
    f.driver().Step(0.1);
    EXPECT_TRUE(audio.muted());
    // The default passed in is the opposite of the value expected, so a key that was never written
    // fails the check. The same holds in reverse after the second switch, with default 0 and
    // expected 1.
    EXPECT_EQ(f.table().prefs.GetInt(keys::kSound, 1), 0);
    // The desktop's M key on the table is the same switch.
    f.app().world().events().SendKey(engine::KeyEvent{engine::KeyAction::Other, 'm'});
    f.driver().Step(0.55);
    EXPECT_FALSE(audio.muted());
    EXPECT_EQ(f.table().prefs.GetInt(keys::kSound, 0), 1);
}

}  // namespace
}  // namespace game
