/*
 * Fills the result popup after a deal and turns what it shows into a text to share. setInfo picks
 * the online or the offline layout and keeps the choice in shownOnline_, which close and ShareText
 * read later, so setInfo has to run before them. Labels are weak references, and one that is
 * absent is skipped, so a layout may leave some out.
 */
#include "game/stats/GameplaySummary.hpp"

#include <fmt/format.h>

#include "common/storage/Debug.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/ui/Text.hpp"
#include "game/stats/CoreManager.hpp"
#include "game/stats/TimeText.hpp"
#include "platform/ShareSheet.hpp"

namespace game::stats {

// Starts as the bare prefix; until something else is assigned, a shared text ends with the prefix
// alone.
std::string GameplaySummary::_linkAndroid = GameplaySummary::kLinkPrefix;

namespace {
void Put(const engine::WeakRef<engine::ui::Text>& label, const std::string& text) {
    if (auto* t = label.get()) t->SetText(text);
}
// An absent label reads as an empty string, which leaves a gap in the shared text but does not
// stop the share.
std::string PlainOf(const engine::WeakRef<engine::ui::Text>& label) {
    auto* t = label.get();
    return t ? t->plainText() : std::string();
}
void Show(const engine::WeakRef<engine::GameObject>& object, bool on) {
    if (auto* o = object.get()) o->SetActive(on);
}
}  // namespace

// The stats:: qualifier matters: without it the name would find this member itself and recurse
// without end.
std::string GameplaySummary::changeSecondsToTimeString(std::int64_t seconds) {
    return stats::changeSecondsToTimeString(seconds);
}

void GameplaySummary::setInfo(bool won, std::int64_t time, int moves, const std::optional<Core>& stats) {
    _hasWon = won;
    const char* titleText = won ? kWonTitle : kLostTitle;
    const char* subtitleText = won ? kWonSubtitle : kLostSubtitle;
    // The online layout needs statistics to fill; without them (an offline
    // win, or a failed submit shown anyway) the offline layout is the honest one.
    shownOnline_ = CoreManager::IsOnline() && stats.has_value();
    // Both containers are switched on every call, because the popup may still have the other
    // layout active from an earlier deal.
    Show(popupContainer, shownOnline_);
    Show(popupContainer_offline, !shownOnline_);
    if (shownOnline_) {
        const Core& s = *stats;
        Put(title, titleText);
        Put(subtitle, subtitleText);
        Put(totalTime, changeSecondsToTimeString(time));
        Put(totalMoves, std::to_string(moves));
        Put(played, std::to_string(s.played));
        Put(wonText, std::to_string(s.won));
        Put(winPercent, WinPercentText(s.winRatio));
        // bestTime is optional; the dashes keep a missing record from reading as 00:00.
        Put(bestTime, s.bestTime ? changeSecondsToTimeString(s.bestTime->time) : std::string("--"));
        Put(avgTime, changeSecondsToTimeString(s.averagetime));
        Put(avgMoves, FormatUpToTwoDecimals(s.averageMoves));
        Put(currentStreak, std::to_string(s.currentStreak));
        Put(longestStreak, std::to_string(s.bestStreak));
    } else {
        Put(title_offline, titleText);
        Put(subtitle_offline, subtitleText);
        Put(totalTime_offline, changeSecondsToTimeString(time));
        Put(totalMoves_offline, std::to_string(moves));
    }
}

// Writes both layouts whichever one is showing, so it can run before or after setInfo.
void GameplaySummary::setCongratulation(const std::string& text)
{
    if (auto* t = congratulation.get()) t->SetText(text);
    if (auto* t = congratulation_offline.get()) t->SetText(text);
}

void GameplaySummary::close() {
    if (_hasWon && shownOnline_ && checkShowReview) checkShowReview();
}

// With "01:05", "42", 1 hint and 0 undos the middle lines read "Completed in 01:05", "42 Moves"
// and "1 Hints   0 Undos".
std::string GameplaySummary::BuildShareText(const std::string& totalTimeText, const std::string& totalMovesText,
                                            int hints, int undos, const std::string& link) {
    return fmt::format("I just completed another solitaire!\nCompleted in {}\n{} Moves\n{} Hints   {} Undos\n\n{}",
                       totalTimeText, totalMovesText, hints, undos, link);
}

// Takes time and moves back from the labels of the layout in use, so the shared figures match the
// popup. A counter hook that is not set counts as 0.
std::string GameplaySummary::ShareText() const {
    const bool online = shownOnline_;
    return BuildShareText(PlainOf(online ? totalTime : totalTime_offline),
                          PlainOf(online ? totalMoves : totalMoves_offline), hintsUsed ? hintsUsed() : 0,
                          undosUsed ? undosUsed() : 0, _linkAndroid);
}

void GameplaySummary::shareResults() {
    if (!shareSheet) {
        Ostrel::Debug::Log("no share sheet on this device", Ostrel::LogLevel::Warning, "GameplaySummary");
        return;
    }
    platform::ShareRequest request;
    request.text = ShareText();
    request.subject = kProductName;
    request.mimeType = "text/plain";
    request.chooser = true;
    // Share hands back an error text on failure; it is only logged, and the player sees no message
    // from here.
    if (auto error = shareSheet->Share(request))
        Ostrel::Debug::Log("share failed: " + *error, Ostrel::LogLevel::Warning, "GameplaySummary");
}

}  // namespace game::stats
