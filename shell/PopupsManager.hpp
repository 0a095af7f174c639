#pragma once
// The one place through which the game shows its shared overlays: the
// loading overlay (also raised by the framework's ShowLoading / HideLoading
// around server requests), the fatal error popup, the counted input blocker,
// and the win/lose, how-to-play and result popups that slide in from the
// right over a dimmed backdrop and out to the left.
//
// An animated popup is an object with a child "BG" (the backdrop image) and a
// child "Content" (the panel that slides).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Object.hpp"
#include "engine/core/Signal.hpp"
#include "engine/core/Singleton.hpp"
#include "game/stats/Core.hpp"
#include "shell/ShellLinks.hpp"

#include "engine/Fwd.hpp"
namespace game {
class InputBlocker;
namespace stats {
class GameplaySummary;
}
}  // namespace game
#include "platform/Fwd.hpp"

namespace shell {

class ErrorPopup;
class AlertPopup;
class QueryPopup;

class PopupsManager : public engine::Singleton<PopupsManager> {
public:
    using Ref = engine::WeakRef<engine::GameObject>;

    // Popup names as the automation driver reports them.
    static constexpr const char* kLoading = "Loading";
    static constexpr const char* kError = "Error";
    static constexpr const char* kYouWin = "YouWin";
    static constexpr const char* kYouLose = "YouLose";
    static constexpr const char* kHowToPlay = "HowToPlay";
    static constexpr const char* kSummary = "GameplaySummary";
    static constexpr const char* kAlert = "Alert";
    static constexpr const char* kQuery = "Query";

    // ---- scene references ----
    float referenceWidth = 1080;  // the slide distance
    engine::WeakRef<ErrorPopup> errorPopup;
    Ref loadingOverlay, youWin, youLose, howToPlay, summary;
    engine::WeakRef<game::stats::GameplaySummary> gameplaySummary;
    engine::WeakRef<game::InputBlocker> inputBlocker;
    engine::WeakRef<AlertPopup> alertPopup;
    engine::WeakRef<QueryPopup> queryPopup;

    // ---- operations ----
    // No counting: one hide undoes any number of shows.
    void showLoading();
    void hideLoading();
    void showError(const std::string& errorFunction, const std::string& errorMessage);
    void showInputBlocker();
    void hideInputBlocker();
    void refreshInputBlocker();
    bool isInputBlockerOrLoadingActive() const;
    void showYouWin(std::function<void()> onDismiss);
    void showYouLose(std::function<void()> onDismiss);
    void hideYouWin();
    void hideYouLose();
    void showHowToPlay();
    void hideHowToPlay();
    // `congratulation`: the table's line for a won deal (empty: none).
    void showGameplaySummary(bool won, std::int64_t time, int moves, const std::optional<game::stats::Core>& stats,
                             const std::string& congratulation = {});
    void hideGameplaySummary();
    // Kept for callers of the framework's popup API; shows nothing.
    void MessagePopup(const std::string& message, std::function<void()> OnYes, std::function<void()> OnNo);
    void showAlert(const std::string& message);
    void showQuery(const std::string& message, std::function<void()> onYes, std::function<void()> onNo);
    void hideQuery();

    void showAnimatedPopup(engine::GameObject& popup);
    void hideAnimatedPopup(engine::GameObject& popup);

    // ---- state ----
    int inputBlock() const;
    bool loadingShown() const;
    bool errorShown() const;
    // Names of the popups that are open, in drawing order.
    std::vector<std::string> OpenPopups() const;
    // Closes the top popup the player may dismiss (alert, question,
    // how-to-play, give-up question, a feature's popup); false when there is none.
    bool DismissTop();
    // A feature's popup: reported by name while it shows; back closes it with `close`.
    void RegisterPopup(std::string name, engine::GameObject* popup, std::function<void()> close);

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    bool Animatable(engine::GameObject& popup) const;

    std::function<void()> onPopupDismiss;
    engine::Connection showLoading_, hideLoading_;
    struct FeaturePopup {
        std::string name;
        Ref popup;
        std::function<void()> close;
    };
    std::vector<FeaturePopup> featurePopups_;
};

// The panel width of every popup.
inline constexpr float kPopupPanelW = 940;

// A popup that slides (see showAnimatedPopup): `root` (made inactive under
// `parent`) with a dimmed "BG" and a "Content" layer holding the centred
// "Panel" of the given height, which is returned.
engine::GameObject& BuildAnimatedPopup(engine::GameObject& parent, const char* name, float panelH,
                                       engine::GameObject*& root);

// What the popups need from outside when they are built.
struct PopupsSetup {
    // The rules shown by the how-to-play popup.
    std::string rulesText;
    platform::ShareSheet* shareSheet = nullptr;
    GameplayLink gameplay;
    // The app-review prompt after an online win.
    std::function<void()> checkShowReview;
};

// Builds every popup under `parent` (which fills the phone canvas) with the
// manager on `parent`, and returns the manager. The input blocker sits first,
// so the popups above it stay tappable while it holds.
PopupsManager& BuildPopups(engine::GameObject& parent, const PopupsSetup& setup);

}  // namespace shell
