#pragma once
// What the shell asks of the parts around it. Each is a set of callbacks the
// composition root fills from the table, the tournaments, the tutorial and
// the ads; an empty callback means the part is not in this build (its
// buttons are then not shown).

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Object.hpp"

#include "engine/Fwd.hpp"

namespace shell {

// The game screen and its session.
struct GameplayLink {
    // Builds the game screen under `parent` (which fills the phone canvas;
    // the header covers the top shell::layout::kHeaderH units) and returns
    // its root.
    std::function<engine::GameObject*(engine::GameObject& parent)> build;
    std::function<void()> InitGameState;    // the first opening: continue prompt or new deal
    std::function<void()> shuffleGameplay;  // a new random deal without the collect animation
    std::function<void()> stopTimer;        // the game screen closed
    // Desktop keys on the game screen.
    std::function<void()> undo;
    std::function<void()> newDeal;
    std::function<void()> hint;
    // The settings changed the look or the draw rule.
    std::function<void()> updateBGAndCards;
    std::function<void()> updateCardRule;
    // The hand the table is laid out for (switched from the settings).
    std::function<void()> switchOrientation;
    std::function<bool()> leftHanded;
    // For the result popup's share text.
    std::function<int()> hintsUsed;
    std::function<int()> undosUsed;
    // The result popup's buttons: the next deal after a win, giving up.
    std::function<void()> newDealAfterWin;
    std::function<void()> giveUp;
    // The table's own popups that are open (the driver reports them; the
    // back button waits for the player's answer while one shows).
    std::function<std::vector<std::string>()> openPopups;
};

struct TournamentLink {
    std::function<bool()> isTournamentActive;
    std::function<void()> exitTournament;
    std::function<void()> checkIfTournamentFinished;
    std::function<void()> showPrizeInfo;
    // The header's tournament countdown, when the tournaments build one.
    engine::WeakRef<engine::GameObject> countdown;
};

struct TutorialLink {
    std::function<bool()> tutorialActive;
    std::function<void(bool showGameplay)> startTutorial;
};

// Outbound links (settings; empty: the entry is not shown).
struct ExternalLinks {
    std::string discord;
    std::string twitter;
    std::string ostrel;
    std::string moreGames;
};

}  // namespace shell
