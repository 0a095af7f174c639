#include "game/UndoPerformer.hpp"

#include <fmt/format.h>

#include "base/json/Records.hpp"

#include "engine/core/GameObject.hpp"
#include "game/Card.hpp"
#include "game/CardLogic.hpp"
#include "game/Deck.hpp"
#include "game/GameManager.hpp"
#include "game/HintManager.hpp"
#include "game/Table.hpp"
#include "game/TableLog.hpp"
#include "game/TablePopups.hpp"
#include "game/TablePrefs.hpp"
#include "game/TutorialPosition.hpp"

namespace game {

namespace {

// Long texts are cut in the log line itself, so a megabyte save costs no copy.
constexpr std::size_t kLoggedTextBytes = 4096;

std::string Logged(const char* what, const std::string& text)
{
    if (text.size() <= kLoggedTextBytes) return what + text;
    return fmt::format("{}{}... ({} bytes)", what, std::string_view(text).substr(0, kLoggedTextBytes), text.size());
}

}  // namespace

UndoPerformer::UndoPerformer(Table& table) : table_(table)
{
    IsCountable = table.config.IsCountable;
    DefaultUndoCounts = table.config.DefaultUndoCounts;
    _availableUndoCounts = DefaultUndoCounts;
}

void UndoPerformer::Awake()
{
    // Saved games from before this format are discarded once.
    if (!table_.prefs.Has(keys::kSavedStateChanged)) {
        if (HasStoredGame()) DeleteLastGame();
        table_.prefs.SetInt(keys::kSavedStateChanged, 1);
    }
}

void UndoPerformer::ResetUndoStates()
{
    StatesData.States.clear();
    encodedStates_.clear();
    // A deal always starts under the table's own undo setting; a restored
    // game (or the tutorial) changes it for that deal only.
    IsCountable = table_.config.IsCountable;
    _availableUndoCounts = DefaultUndoCounts;
    gameRecord = rules::GameRecord{};
}

void UndoPerformer::AddUndoState(rules::UndoStates snapshot)
{
    StatesData.States.push_back(std::move(snapshot));
    if (encodedStates_.size() + 1 == StatesData.States.size())
        encodedStates_.push_back(engine::json::Write(StatesData.States.back()));
    const bool first = StatesData.States.size() == 1;
    rules::updateGameRecord(gameRecord, StatesData.States);
    if (first) {
        std::string line = "initial state = ";
        for (const auto& deck : gameRecord.initialState.DecksRecord)
            for (const auto& c : deck.CardsRecord) line += std::to_string(c.CardNumber) + ", ";
        TableLog().Info(line);
    }
}

bool UndoPerformer::IsHasUndoState() const
{
    return !StatesData.States.empty() && (!IsCountable || _availableUndoCounts != 0);
}

void UndoPerformer::Undo()
{
    CardLogic& logic = *table_.logic;
    // After the win check the deal is over: undo would bring the won
    // position back and let it be won (and reported) twice.
    if (logic.animating() || logic.won() || logic.dealing() || StatesData.States.empty()) return;
    if (IsCountable) {
        if (_availableUndoCounts <= 0) return;
        --_availableUndoCounts;
    }
    RestoreSnapshot(StatesData.States.back());
    if (table_.hints) table_.hints->UpdateAvailableForDragCards(false);
    if (table_.session) table_.session->CardMove(true);
    PopState();
    if (!gameRecord.moves.empty()) {
        rules::removeLastMove(gameRecord);
        TableLog().Info("removed move: " + std::to_string(gameRecord.moves.size()));
    }
    ++GameManager::undosUsed;
}

void UndoPerformer::PopState()
{
    if (!StatesData.States.empty()) StatesData.States.pop_back();
    if (encodedStates_.size() > StatesData.States.size()) encodedStates_.resize(StatesData.States.size());
}

void UndoPerformer::RemoveLastUndoState()
{
    PopState();
    if (!gameRecord.moves.empty()) rules::removeLastMove(gameRecord);
}

void UndoPerformer::UpdateUndoCounts()
{
    if (IsCountable) _availableUndoCounts = DefaultUndoCounts;
}

void UndoPerformer::RestoreSnapshot(const rules::UndoStates& state)
{
    CardLogic& logic = *table_.logic;
    // The position first: the piles' layout takes the draggable flags from it.
    const bool exact = logic.ResetPosition(state);
    std::size_t k = 0;
    for (int p = 0; p < rules::kPileCount; ++p) {
        Deck* deck = logic.AllDeckArray[static_cast<std::size_t>(p)];
        deck->CardsArray.clear();
        if (static_cast<std::size_t>(p) < state.DecksRecord.size()) {
            for (const auto& r : state.DecksRecord[static_cast<std::size_t>(p)].CardsRecord) {
                if (k >= logic.CardsArray.size()) break;
                Card* card = logic.CardsArray[k++];
                card->CancelDrag();
                card->IndexZ = r.IndexZ;
                card->SetIdentity(r.CardType, r.CardNumber, r.Number, r.CardColor, r.CardStatus, r.IsDraggable);
                card->deck = deck;
                card->gameObject().SetSiblingIndex(r.SiblingIndex);
                card->gameObject().transform().SetLocalRotationY(0);
                card->gameObject().transform().SetLocalScale(1.0f);
                deck->CardsArray.push_back(card);
            }
        }
        deck->UpdateCardsPosition(false);
    }
    // Card objects left over (a short snapshot) belong to no pile.
    for (; k < logic.CardsArray.size(); ++k) {
        logic.CardsArray[k]->deck = nullptr;
        logic.CardsArray[k]->gameObject().SetActive(false);
    }
    if (!exact) {
        logic.AdoptViewPosition();
        for (Deck* deck : logic.AllDeckArray) deck->UpdateCardsPosition(false);
    }
    logic.SetPackDeckBg();
}

void UndoPerformer::SaveGame(int time, int steps, int score)
{
    StatesData.IsCountable = IsCountable;
    StatesData.AvailableUndoCounts = _availableUndoCounts;
    StatesData.Time = time;
    StatesData.Steps = steps;
    StatesData.Score = score;
    StatesData.CardsNums.assign(table_.logic->CardNumberArray.begin(), table_.logic->CardNumberArray.end());
    // The same bytes the record writer gives for StatesData, with the
    // snapshots' texts copied from where they were made.
    const auto& states = StatesData.States;
    while (encodedStates_.size() < states.size()) encodedStates_.push_back(engine::json::Write(states[encodedStates_.size()]));
    std::size_t total = 256 + StatesData.CardsNums.size() * 3;
    for (const auto& e : encodedStates_) total += e.size() + 1;
    saveBuffer_.clear();
    saveBuffer_.reserve(total);
    saveBuffer_ += fmt::format(R"({{"IsCountable":{},"AvailableUndoCounts":{},"Score":{},"Steps":{},"Time":{},"States":[)",
                               StatesData.IsCountable, StatesData.AvailableUndoCounts, StatesData.Score,
                               StatesData.Steps, StatesData.Time);
    for (std::size_t i = 0; i < encodedStates_.size(); ++i) {
        if (i) saveBuffer_ += ',';
        saveBuffer_ += encodedStates_[i];
    }
    saveBuffer_ += R"(],"CardsNums":[)";
    for (std::size_t i = 0; i < StatesData.CardsNums.size(); ++i) {
        if (i) saveBuffer_ += ',';
        saveBuffer_ += std::to_string(StatesData.CardsNums[i]);
    }
    saveBuffer_ += "]}";
    TableLog().Info(Logged("Save game: ", saveBuffer_));
    table_.prefs.SetString(_lastGameKey, saveBuffer_);
}

bool UndoPerformer::IsHasGame() const
{
    const auto text = table_.prefs.GetString(_lastGameKey);
    if (!text) return false;
    return DecodeUndoData(*text).offerable();
}

bool UndoPerformer::HasStoredGame() const { return table_.prefs.Has(_lastGameKey); }

void UndoPerformer::DeleteLastGame() { table_.prefs.Delete(_lastGameKey); }

void UndoPerformer::InitCardsNumberArray()
{
    auto& order = table_.logic->CardNumberArray;
    for (std::size_t i = 0; i < order.size() && i < StatesData.CardsNums.size(); ++i) order[i] = StatesData.CardsNums[i];
}

LoadOutcome UndoPerformer::LoadGame()
{
    const auto text = table_.prefs.GetString(_lastGameKey);
    if (!text) {
        table_.logic->checkAllCardsAreThere();
        return LoadOutcome::NoGame;
    }
    TableLog().Info(Logged("Load game: ", *text));
    DecodedGame decoded = DecodeUndoData(*text);
    if (!decoded.usable()) {
        TableLog().Error("saved game is damaged: " + decoded.reason);
        // Only the history is gone: the game goes on from where it was.
        if (auto salvaged = LastPositionOnly(decoded)) {
            RestoreFrom(std::move(*salvaged), true);
            table_.logic->checkAllCardsAreThere();
            if (table_.popups) table_.popups->Show(PopupId::HistoryLost);
            table_.logic->checkThereArePossibleMoves();
            return LoadOutcome::Restored;
        }
        // Never silently: the player hears that the saved game was lost.
        if (table_.popups) table_.popups->Show(PopupId::SomethingsWrong);
        // The session reports it as lost (while it is still stored, so the
        // report is not skipped) and deals a new game.
        if (table_.session) table_.session->SubmitOldGameDataAndPlayNewGame();
        return LoadOutcome::Damaged;
    }
    RestoreFrom(std::move(decoded.data), true);
    table_.logic->checkAllCardsAreThere();
    table_.logic->checkThereArePossibleMoves();
    return LoadOutcome::Restored;
}

bool UndoPerformer::RestoreFrom(UndoData data, bool)
{
    StatesData = std::move(data);
    encodedStates_.clear();
    IsCountable = StatesData.IsCountable;
    _availableUndoCounts = StatesData.AvailableUndoCounts;
    InitCardsNumberArray();
    RestoreSnapshot(StatesData.States.back());
    PopState();
    // The record lines up with the restored history, entry for entry, so an
    // undo after the restore drops the right move.
    gameRecord = rules::recordOf(StatesData.States);
    if (table_.hints) table_.hints->UpdateAvailableForDragCards(false);
    table_.logic->MarkGameRestored();
    return true;
}

bool UndoPerformer::loadTutorialGame()
{
    // Through the same text as a stored game.
    DecodedGame decoded = DecodeUndoData(EncodeUndoData(TutorialPosition()));
    if (!decoded.usable()) {
        TableLog().Error("tutorial position is unusable: " + decoded.reason);
        return false;
    }
    RestoreFrom(std::move(decoded.data), false);
    table_.logic->checkAllCardsAreThere();
    table_.logic->checkThereArePossibleMoves();
    return true;
}

}  // namespace game
