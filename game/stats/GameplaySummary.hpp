#pragma once
// The result popup after a deal: the deal's time and moves and, when online,
// the updated statistics; for a give-up question the same popup asks "End
// game?". Its layout is built by the app shell (which owns the popup art)
// and handed the labels below; the popup manager shows, fills and hides it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/core/Component.hpp"
#include "engine/core/Object.hpp"
#include "game/stats/Core.hpp"

#include "engine/Fwd.hpp"
#include "platform/Fwd.hpp"

namespace game::stats {

class GameplaySummary : public engine::Component {
public:
    static constexpr const char* kWonTitle = "Solved!";
    static constexpr const char* kLostTitle = "End game?";
    static constexpr const char* kWonSubtitle = "You nailed another deck!";
    static constexpr const char* kLostSubtitle = "You sure you want to give up?";
    static constexpr const char* kProductName = "Vozeruzaz: Brightpip";
    static constexpr const char* kLinkPrefix = "Play Vozeruzaz Now! ";

    // ---- layout (set by the builder) ----
    engine::WeakRef<engine::GameObject> popupContainer;
    engine::WeakRef<engine::ui::Text> title, subtitle, totalTime, totalMoves, played, wonText, winPercent, bestTime,
        avgTime, avgMoves, currentStreak, longestStreak;
    engine::WeakRef<engine::GameObject> popupContainer_offline;
    engine::WeakRef<engine::ui::Text> title_offline, subtitle_offline, totalTime_offline, totalMoves_offline;
    // The table's congratulation (CongratulationTextFill), in both layouts.
    engine::WeakRef<engine::ui::Text> congratulation, congratulation_offline;

    // ---- what it needs from outside ----
    // The line appended to a shared result: the prefix and the store page link (a setting).
    static std::string _linkAndroid;
    static inline const std::string _linkiOS = kLinkPrefix;
    platform::ShareSheet* shareSheet = nullptr;
    // The session's hint and undo counts for the shared text.
    std::function<int()> hintsUsed;
    std::function<int()> undosUsed;
    // The app-review prompt, asked after a win shown while online.
    std::function<void()> checkShowReview;

    void setInfo(bool won, std::int64_t time, int moves, const std::optional<Core>& stats);
    // Empty clears it (a lost game has none).
    void setCongratulation(const std::string& text);
    void close();
    void shareResults();
    static std::string changeSecondsToTimeString(std::int64_t seconds);

    bool hasWon() const { return _hasWon; }
    bool shownOnline() const { return shownOnline_; }
    // The text shareResults hands to the share sheet.
    std::string ShareText() const;
    static std::string BuildShareText(const std::string& totalTimeText, const std::string& totalMovesText, int hints,
                                      int undos, const std::string& link);

private:
    bool _hasWon = false;
    bool shownOnline_ = false;
};

}  // namespace game::stats
