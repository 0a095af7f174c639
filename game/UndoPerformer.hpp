#pragma once
// The history of the deal (a snapshot of the 13 piles before every action),
// undo within an optional per-deal allowance, the move record derived from
// the snapshots, and the saved game under "LastGameKey" (its one owner).

#include <array>
#include <optional>
#include <string>

#include "engine/core/Component.hpp"
#include "game/SaveRecords.hpp"
#include "game/TablePrefs.hpp"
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
    // The saved game's stored key: this class is the only one that reads,
    // writes or deletes it.
    const char* _lastGameKey = keys::kLastGame;

    explicit UndoPerformer(Table& table);

    void ResetUndoStates();
    // Appends a snapshot (CardLogic::Snapshot) and updates the move record.
    void AddUndoState(rules::UndoStates snapshot);
    void Undo();
    void RemoveLastUndoState();
    void UpdateUndoCounts();
    bool IsHasUndoState() const;

    void SaveGame(int time, int steps, int score);
    bool IsHasGame() const;
    // Any text is stored, usable or not.
    bool HasStoredGame() const;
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
    void RestoreSnapshot(const rules::UndoStates& state);
    bool RestoreFrom(UndoData data, bool fromStore);

    void PopState();

    Table& table_;
    std::string saveBuffer_;  // reused: a long game's text is megabytes
    // The stored text of each snapshot, made once when it is taken (the
    // history only grows at its end), so a save copies instead of encoding
    // the whole history again. May lag behind after a restore.
    std::vector<std::string> encodedStates_;
};

}  // namespace game
