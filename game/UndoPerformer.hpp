#pragma once
// The history of the deal (a snapshot of the 13 piles before every action),
// undo within an optional per-deal allowance, the move record derived from
// the snapshots, and the saved game under "LastGameKey".

#include <array>
#include <optional>
#include <string>

#include "engine/core/Component.hpp"
#include "game/SaveRecords.hpp"
#include "game/rules/Card.hpp"
#include "game/rules/GameRecord.hpp"

namespace game {

class Deck;
struct Table;

// What a restore from the stored text came to.
enum class LoadOutcome {
    Restored,
    NoGame,   // nothing stored
    Damaged,  // stored text unusable: deleted, a new deal started
};

class UndoPerformer : public engine::Component {
public:
    bool IsCountable = false;
    int DefaultUndoCounts = 0;
    UndoData StatesData;
    rules::GameRecord gameRecord;
    int _availableUndoCounts = 0;
    const char* _lastGameKey = "LastGameKey";

    explicit UndoPerformer(Table& table);

    void ResetUndoStates();
    void AddUndoState(const std::array<Deck*, rules::kPileCount>& decks);
    void Undo();
    void RemoveLastUndoState();
    void UpdateUndoCounts();
    bool IsHasUndoState() const;

    void SaveGame(int time, int steps, int score);
    bool IsHasGame() const;
    LoadOutcome LoadGame();
    void DeleteLastGame();
    bool loadTutorialGame();

    const rules::GameRecord& getGameRecord() const { return gameRecord; }
    void InitCardsNumberArray();

    // The last stored text's size (for the benchmarks and the log).
    std::size_t lastSavedBytes() const { return saveBuffer_.size(); }

protected:
    void Awake() override;

private:
    rules::UndoStates Snapshot(const std::array<Deck*, rules::kPileCount>& decks) const;
    void RestoreSnapshot(const rules::UndoStates& state);
    bool RestoreFrom(UndoData data, bool fromStore);

    void PopState();

    Table& table_;
    bool configuredCountable_ = false;
    std::string saveBuffer_;  // reused: a long game's text is megabytes
    // The stored text of each snapshot, made once when it is taken (the
    // history only grows at its end), so a save copies instead of encoding
    // the whole history again. May lag behind after a restore.
    std::vector<std::string> encodedStates_;
};

}  // namespace game
