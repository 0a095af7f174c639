/*
 * Runs verifyTournamentWin on wins the solver really found. WinFirstWinnableSeed plays the
 * solver's line through the rules and hands back the seed, the record and the counted moves, which
 * the tests first submit as they are. The refusal cases then change either the claim, a copy of
 * the record or the entry limit, so a refusal can be traced to that change. A second win, played
 * with draws of three, shows that empty entries do not disturb the replay.
 */
#include "game/rules/TournamentDeal.hpp"

#include <gtest/gtest.h>

#include "tests/game/rules/WonRecord.hpp"

namespace rules {
namespace {

TEST(TournamentDeal, AnHonestWinReplaysAndForgedOnesAreRefused)
{
    const auto won = golden::WinFirstWinnableSeed(1000);
    ASSERT_TRUE(won.has_value());
    // Claiming three moves too many is accepted, and the verified result carries the replayed
    // count instead of the claimed one.
    const TournamentClaim honest{won->seed, won->countedMoves + 3, won->countedMoves};
    const auto verified = verifyTournamentWin(honest, won->record, 10'000);
    ASSERT_TRUE(verified.ok()) << verified.error();
    EXPECT_EQ(verified->countedMoves, won->countedMoves);

    struct Case {
        const char* what;
        TournamentClaim claim;
        void (*tamper)(GameRecord&);
        // Only the last case lowers this to 10, with claim and record left genuine, so the limit
        // alone has to refuse it.
        std::size_t maxEntries = 10'000;
    };
    auto none = [](GameRecord&) {};
    const std::int64_t seed = won->seed;
    const int counted = won->countedMoves;
    const Case cases[] = {
        {"another seed", {seed + 1, counted, counted * 2}, none},
        {"seed 0", {0, counted, counted * 2}, none},
        {"a seed above the issued range", {std::int64_t{kTournamentSeedMax} + 1, counted, counted * 2}, none},
        {"fewer moves than replayed", {seed, counted - 1, counted * 2}, none},
        {"faster than five moves a second", {seed, counted, counted / 5 - 1}, none},
        {"a swapped pair of stock cards",
         {seed, counted, counted},
         [](GameRecord& r) {
             // The stock still holds the same cards, so only their order can give the change away.
             std::swap(r.initialState.DecksRecord[kStock].CardsRecord[0],
                       r.initialState.DecksRecord[kStock].CardsRecord[1]);
         }},
        {"a face-down card shown face up",
         {seed, counted, counted},
         [](GameRecord& r) { r.initialState.DecksRecord[kWaste - 1].CardsRecord[0].CardStatus = 1; }},
        {"an illegal move",
         {seed, counted, counted},
         [](GameRecord& r) {
             for (GameRecordMove& m : r.moves)
                 if (isTableau(m.targetDeck)) {
                     // The new target always differs from the old one, and the break keeps it to
                     // one altered move.
                     m.targetDeck = m.targetDeck == kFirstTableau ? kFirstTableau + 1 : kFirstTableau;
                     break;
                 }
         }},
        {"the last move left out", {seed, counted, counted}, [](GameRecord& r) { r.moves.pop_back(); }},
        {"too many entries", {seed, counted, counted}, none, 10},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps one tampering out of the next.
        GameRecord forged = won->record;
        c.tamper(forged);
        EXPECT_FALSE(verifyTournamentWin(c.claim, forged, c.maxEntries).ok()) << c.what;
    }
}

TEST(TournamentDeal, EmptyEntriesAndDrawsOfThreeReplay)
{
    const auto won = golden::WinFirstWinnableSeed(1000, DeckRule::THREE_RULE);
    ASSERT_TRUE(won.has_value());
    // The table writes an empty entry for an action that moved nothing, one per snapshot.
    GameRecord withEmpties = won->record;
    withEmpties.moves.insert(withEmpties.moves.begin() + 2, 2, GameRecordMove{});
    withEmpties.moves.push_back(GameRecordMove{});
    // The claim still names the original move count. Were empty entries counted, the replay would
    // exceed it and be refused, as in the case of fewer moves than replayed.
    EXPECT_TRUE(verifyTournamentWin({won->seed, won->countedMoves, won->countedMoves}, withEmpties, 10'000).ok());
}

}  // namespace
}  // namespace rules
