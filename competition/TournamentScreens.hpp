#pragma once
// The tournament screens: a list entry (TournamentButton), the prize popup
// (TournamentPrizeInfo), the player-details popup (EnterInfoTournament), the
// result summary (TournamentSummary), the rules screen and the ended popup,
// and the builder that puts them and the controller into the main scene.
// Texts from the server (prize names, rules) are shown as typed, never read
// as markup.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "competition/TournamentArt.hpp"
#include "competition/TournamentRecords.hpp"
#include "engine/core/Component.hpp"
#include "engine/core/Object.hpp"
#include "engine/tween/Tween.hpp"

#include "engine/Fwd.hpp"
#include "platform/Fwd.hpp"
namespace shell {
class PopupsManager;
class TransitionsController;
struct GameplayBridge;
}  // namespace shell

namespace competition {

class TournamentsController;

// "Ends " and the local end time as "d MMM, HH:mm".
std::string EndsText(std::int64_t endDateMs);
// A duration: "{0:00}:{1:00}" under an hour, else "{0:00}:{1:00}:{2:00}" (days not shown).
std::string DurationText(int seconds);
// wins / played * 100 as "0.##" and "%" ("0%" with nothing played).
std::string WinPercentText(int wins, int played);

class TournamentButton : public engine::Component {
public:
    engine::WeakRef<engine::ui::Image> background, icon;
    engine::WeakRef<engine::ui::Text> label, countdown;
    engine::WeakRef<engine::GameObject> loading;
    std::vector<TournamentButtonUISet> uiAssets = DefaultButtonAssets();
    std::string type;
    std::string _imageUrl;

    void setInfo(const TournamentInfo& info);
    void pressed();

protected:
    void OnEnable() override;

private:
    void fetchIcon(const std::string& url);
};

class TournamentPrizeInfo : public engine::Component {
public:
    engine::WeakRef<engine::ui::Text> title, countdown;
    engine::WeakRef<engine::GameObject> loading;
    engine::WeakRef<engine::ui::Image> image;
    std::string type;
    std::optional<Picture> currentImage;
    std::string currentImageUrl;
    std::string _imageUrl;
    std::function<void()> hideBanner;

    void setInfo(const TournamentInfo& info);

protected:
    void OnEnable() override;
    void Update() override;

private:
    void fetch(const std::string& url);
    void showHeld();
};

class EnterInfoTournament : public engine::Component {
public:
    static constexpr const char* kNameKey = "Tournament_username";
    static constexpr const char* kEmailKey = "Tournament_email";

    engine::WeakRef<engine::ui::InputField> nameField, emailField;
    engine::WeakRef<engine::GameObject> nameTick, emailTick;
    engine::WeakRef<engine::ui::Button> cta;

    void enterTournament();
    static bool NameAcceptable(const std::string& name);
    static bool EmailAcceptable(const std::string& email);

protected:
    void Start() override;

private:
    void validate();
};

class TournamentSummary : public engine::Component {
public:
    static inline std::string _link =
        "Play Vozeruzaz Now! https://play.google.com/store/apps/details?id=com.vozeruzaz.brightpip";

    engine::WeakRef<engine::ui::Text> totalTime, totalMoves, played, won, winPercent, bestTime, fewestMoves;
    std::vector<engine::WeakRef<engine::GameObject>> growWhenEnabled;
    platform::ShareSheet* shareSheet = nullptr;

    void setInfo(int time, int moves, const TournamentStats& stats);
    void shareResults();

protected:
    void OnEnable() override;

private:
    std::vector<engine::Tween> grow_;
};

struct TournamentScreensSetup {
    platform::ShareSheet* shareSheet = nullptr;
    std::function<void()> hideBanner;
};

struct TournamentScreensBuilt {
    TournamentsController* controller = nullptr;
    engine::GameObject* list = nullptr;
    engine::GameObject* rules = nullptr;
};

// Builds the list and rules screens under `screens`, the popups under
// `popupsRoot`, the header countdown under the phone's header, the lobby's
// entry, and the controller (on its own root of `scene`'s owner, `host`).
// The table's links (redraw, record, saved game) are the caller's to fill.
TournamentScreensBuilt BuildTournamentScreens(engine::GameObject& host, engine::GameObject& screens,
                                              engine::GameObject& popupsRoot, engine::GameObject* header,
                                              shell::TransitionsController& navigator, shell::PopupsManager& popups,
                                              const TournamentScreensSetup& setup);

// The controller reaches the table through the game screen, once it is built:
// its redraw, its last snapshot, the deal's record and the saved game.
void ConnectTournamentsToTable(TournamentsController& controller, shell::GameplayBridge& bridge);

}  // namespace competition
