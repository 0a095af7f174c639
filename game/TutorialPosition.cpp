/*
 * Builds the tutorial's starting position as saved-game data: card tables become one snapshot,
 * followed by the list of card numbers. UndoPerformer::loadTutorialGame encodes and decodes the
 * result, then restores it like a stored game.
 */
#include "game/TutorialPosition.hpp"

#include <iterator>
#include <vector>

#include "game/rules/Card.hpp"

namespace game {

UndoData TutorialPosition()
{
    // The tutorial's fixed position: each entry is the card number with the
    // rank and suit it shows (some do not follow from the number).
    struct Entry {
        int number, rank, type;
        bool up;
        int color;  // -1: the suit's colour
    };
    // One row per tableau pile, one to seven cards, with the face-up card last. Number 46 shows
    // rank 8 of type 3, as 3 * 13 + 8 - 1 gives, but 34 shows rank 6 of type 0, so rank and type
    // must be written out.
    static const std::vector<std::vector<Entry>> kTableau = {
        {{34, 6, 0, true, -1}},
        {{46, 8, 3, false, -1}, {38, 1, 2, true, -1}},
        {{10, 11, 0, false, -1}, {33, 8, 2, false, -1}, {36, 11, 3, true, 0}},
        {{7, 8, 0, false, -1}, {17, 5, 1, false, -1}, {47, 9, 3, false, -1}, {49, 13, 2, true, 1}},
        {{19, 7, 1, false, -1},
         {28, 3, 2, false, -1},
         {45, 7, 3, false, -1},
         {4, 5, 0, false, -1},
         {6, 9, 2, true, -1}},
        {{9, 10, 0, false, -1},
         {29, 4, 2, false, -1},
         {11, 12, 0, false, -1},
         {27, 2, 2, false, -1},
         {18, 6, 1, false, -1},
         {23, 11, 1, true, -1}},
        {{0, 11, 0, false, -1},
         {44, 6, 3, false, -1},
         {5, 7, 0, false, -1},
         {8, 9, 0, false, -1},
         {35, 10, 2, false, -1},
         {1, 2, 0, false, -1},
         {16, 4, 1, true, -1}},
    };
    static const std::vector<Entry> kStock = {
        {40, 2, 3, false, -1},  {14, 2, 1, false, -1},  {12, 13, 0, false, -1}, {26, 1, 2, false, -1},
        {41, 3, 3, false, -1},  {2, 3, 0, false, -1},   {42, 4, 3, false, -1},  {22, 10, 1, false, -1},
        {37, 12, 2, false, -1}, {15, 3, 1, false, -1},  {43, 5, 3, false, -1},  {39, 1, 3, false, -1},
        {13, 1, 1, false, -1},  {48, 10, 3, false, -1}, {25, 13, 1, false, -1}, {21, 9, 1, false, -1},
        {50, 12, 3, false, -1}, {20, 8, 1, false, -1},  {32, 7, 2, false, -1},  {51, 13, 3, false, -1},
        {30, 5, 2, false, -1},  {31, 6, 2, false, -1},  {3, 4, 0, false, -1},   {24, 12, 1, false, -1},
    };
    // The 28 tableau numbers read backwards: last pile first, and each pile from its face-up card
    // down. Changing a number in kTableau means changing it here too.
    static const int kTail[] = {16, 1,  35, 8,  5,  44, 0,  23, 18, 27, 11, 29, 9,  6,
                                4,  45, 28, 19, 49, 47, 17, 7,  36, 33, 10, 38, 46, 34};
    auto record = [](const Entry& e) {
        rules::CardRecord r;
        r.CardNumber = e.number;
        r.Number = e.rank;
        r.CardType = e.type;
        // Cards 36 and 49 carry their own colour; the others take it from their type.
        r.CardColor = e.color >= 0 ? e.color : rules::Card::colorOfType(e.type);
        r.CardStatus = e.up ? 1 : 0;
        r.IsDraggable = e.up;
        return r;
    };
    UndoData data;  // limit off, allowance 0, counters 0
    rules::UndoStates s;
    // Sized before the indexing below; piles not filled here stay as empty records.
    s.DecksRecord.resize(rules::kPileCount);
    for (std::size_t i = 0; i < kTableau.size(); ++i)
        for (const auto& e : kTableau[i]) s.DecksRecord[rules::kFirstTableau + i].CardsRecord.push_back(record(e));
    for (const auto& e : kStock) s.DecksRecord[rules::kStock].CardsRecord.push_back(record(e));
    // The only snapshot: RestoreFrom shows the last one and then pops it, so the tutorial starts
    // with nothing to undo.
    data.States.push_back(s);
    // Stock first, then the tail: 24 + 28 = 52 numbers, which InitCardsNumberArray copies by index
    // into the deal order.
    for (const auto& e : kStock) data.CardsNums.push_back(e.number);
    data.CardsNums.insert(data.CardsNums.end(), std::begin(kTail), std::end(kTail));
    return data;
}

}  // namespace game
