#pragma once
// Everything one game screen's components reach each other and the app
// through. Owned by the screen; lives exactly as long as its components.

#include <memory>

#include "game/GameServices.hpp"
#include "game/TablePrefs.hpp"

#include "engine/Fwd.hpp"

namespace rules {
class RandomSource;
class Solver;
}

namespace game {

class AutoCompleteManager;
class AutoCompletePopup;
class CardLogic;
class CardSpritesManager;
class GameManager;
class GameplayScreen;
class HintManager;
class InputBlocker;
class LevelCompleteAnimation;
class TablePopups;
class UndoPerformer;

// Scene settings of the table.
struct TableConfig {
    bool UseLoadLastGameOption = true;  // offer to continue a saved game at the first opening
    bool IsCountable = false;           // undo is limited (a restored game may say otherwise)
    int DefaultUndoCounts = 3;          // the per-deal allowance when limited
};

struct Table {
    TableConfig config;
    TablePrefs prefs{nullptr};
    GameServices services;

    CardLogic* logic = nullptr;
    GameManager* session = nullptr;
    UndoPerformer* undo = nullptr;
    HintManager* hints = nullptr;
    AutoCompleteManager* autoComplete = nullptr;
    AutoCompletePopup* autoCompletePopup = nullptr;
    InputBlocker* blocker = nullptr;
    LevelCompleteAnimation* celebration = nullptr;
    CardSpritesManager* sprites = nullptr;
    TablePopups* popups = nullptr;
    GameplayScreen* screen = nullptr;

    engine::GameObject* root = nullptr;       // the game screen
    engine::GameObject* cardLayer = nullptr;  // parent of the 52 cards
    engine::GameObject* pileLayer = nullptr;  // the placeholders
    engine::GameObject* effectsLayer = nullptr;  // bursts, above the cards
    engine::GameObject* bottomButtons = nullptr;

    std::shared_ptr<rules::Solver> solver;  // made on first use
    // Where random deals come from (the platform's generator unless a test
    // or the driver gives a seeded one).
    std::shared_ptr<rules::RandomSource> random;
};

}  // namespace game
