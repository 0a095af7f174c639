#pragma once
// The game screen's popups: the continue prompt, out of moves, the
// integrity popup, no hints, the new-game choice and the result. Each is a
// full-screen object with a dimmed backdrop "BG" and a sliding panel
// "Content"; they slide in from the right and out to the left.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Component.hpp"
#include "engine/core/Math.hpp"

#include "engine/Fwd.hpp"

namespace game {

struct Table;
class CongratulationManager;

enum class PopupId {
    ContinuePrompt,
    OutOfMoves,
    SomethingsWrong,
    NoHints,
    NewGame,
    GameplaySummary,
    AutoComplete,  // not a modal: the offer above the buttons (AutoCompletePopup)
    ExitPrompt,    // the quit confirmation
    HistoryLost,   // a saved game came back without its damaged undo history
};
inline constexpr int kPopupCount = 9;
const char* PopupName(PopupId id);

// Small builders shared by the screen.
namespace ui_build {
engine::GameObject* Panel(engine::GameObject& parent, const std::string& name, engine::RectF rect, float radius,
                          unsigned fill_rgba, unsigned edge_rgba);
engine::ui::Text* Label(engine::GameObject& parent, const std::string& name, engine::RectF rect,
                        const std::string& text, float size, bool bold, unsigned rgba, bool centred = true);
engine::ui::Button* MakeButton(engine::GameObject& parent, const std::string& name, engine::RectF rect,
                               const std::string& label, unsigned fill_rgba, std::function<void()> onClick);
}  // namespace ui_build

class TablePopups : public engine::Component {
public:
    explicit TablePopups(Table& table) : table_(table) {}

    // Builds every popup under this object (once).
    void Build();
    void Show(PopupId id);
    void Hide(PopupId id, bool animated = true);
    bool IsOpen(PopupId id) const;
    std::vector<std::string> OpenNames() const;
    // The result popup: time, moves and (online) the statistics lines.
    void ShowSummary(bool won, int seconds, int moves, const std::string& stats);
    // The out-of-moves popup: `proven` says the deal is lost; otherwise the
    // popup offers a hint.
    void ShowOutOfMoves(bool proven);
    static constexpr const char* kLostText = "This deal can't be won from here";
    static constexpr const char* kStuckText = "No obvious move left. A hint may still find one.";
    // Fills the congratulation (CongratulationManager, one per game screen)
    // and returns it, for a result popup of the app's.
    std::string FillCongratulation();
    engine::GameObject* Root(PopupId id) const { return roots_[static_cast<std::size_t>(id)]; }

private:
    engine::GameObject* MakePopup(PopupId id, const std::string& title, const std::string& message,
                                  const std::vector<std::pair<std::string, std::function<void()>>>& buttons);

    Table& table_;
    std::array<engine::GameObject*, kPopupCount> roots_{};
    std::array<bool, kPopupCount> open_{};
    engine::ui::Text* summaryTitle_ = nullptr;
    engine::ui::Text* summaryBody_ = nullptr;
    engine::ui::Text* summaryCongrats_ = nullptr;
    CongratulationManager* congrats_ = nullptr;
};

}  // namespace game
