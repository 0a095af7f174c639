/*
 * Shows the player's statistics as eight tiles above a list of best times. BuildProfile creates
 * the labels and leaves weak references to them in the component. Start then subscribes to the
 * statistics client, and a delivery runs Show, which overwrites the tile texts and rebuilds the
 * list through MakeRow. Until the first delivery the tiles read "--". A label or container that no
 * longer exists is passed over.
 */
#include "shell/ProfileScreen.hpp"

#include <algorithm>

#include "engine/core/GameObject.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/LayoutGroup.hpp"
#include "engine/ui/Text.hpp"
#include "game/stats/CoreManager.hpp"
#include "game/stats/TimeText.hpp"
#include "shell/Art.hpp"
#include "shell/Layout.hpp"
#include "shell/MenuScreen.hpp"
#include "shell/Screens.hpp"
#include "shell/TransitionsController.hpp"
#include "shell/Ui.hpp"

namespace shell {

using namespace shell::ui;
namespace L = shell::layout;

namespace {
constexpr float kRowW = L::kCanvasW - 2 * L::kSideMargin;
constexpr float kRowH = 104;

void Put(const engine::WeakRef<engine::ui::Text>& t, const std::string& text) {
    if (auto* label = t.get()) label->SetText(text);
}
}  // namespace

void ProfileScreen::Start() {
    // Subscribed for the process, as the statistics client keeps its
    // subscribers; a screen that is gone is simply skipped.
    engine::WeakRef<ProfileScreen> self(this);
    game::stats::CoreManager::GetCore(
        [self](const game::stats::Core& stats) {
            // The callback can outlive the screen, so it holds the weak reference and not `this`,
            // which would dangle.
            if (auto* s = self.get()) s->Show(stats);
        },
        true, false);
}

// May run any number of times: texts are overwritten and old rows are replaced, not added to. The
// tiles come first, so without a container only the list and its note go without an update.
void ProfileScreen::Show(const game::stats::Core& stats) {
    using game::stats::changeSecondsToTimeString;
    Put(played, std::to_string(stats.played));
    Put(won, std::to_string(stats.won));
    Put(longestStreak, std::to_string(stats.bestStreak));
    Put(currentStreak, std::to_string(stats.currentStreak));
    Put(winPercent, game::stats::WinPercentText(stats.winRatio));
    // A player without a win has no best time to format, so the missing value is tested before it
    // is read.
    Put(bestTime, stats.bestTime ? changeSecondsToTimeString(stats.bestTime->time) : std::string("--"));
    Put(averageTime, changeSecondsToTimeString(stats.averagetime));
    Put(averageMoves, game::stats::FormatUpToTwoDecimals(stats.averageMoves));

    engine::GameObject* container = bestTimesContainer.get();
    if (!container) return;
    // A destroyed row can remain among the children for a while, next to a new row of the same
    // name; rowCount allows for this.
    for (engine::GameObject* row : container->Children()) engine::Destroy(row);
    // Caps the list without sorting it: eight entries give rows 1 to 5 in the order received, two
    // give two rows, and none leaves only the note.
    const std::size_t n = std::min<std::size_t>(stats.bestTimes.size(), kBestTimesShown);
    for (std::size_t i = 0; i < n; ++i) MakeRow(*container, static_cast<int>(i) + 1, stats.bestTimes[i]);
    if (auto* note = emptyNote.get()) note->SetActive(n == 0);
}

// Counts the rows that will stay. Rows already marked for destruction by Show are left out, so a
// count taken right after a refresh is not inflated by the old ones.
std::size_t ProfileScreen::rowCount() const {
    auto* container = bestTimesContainer.get();
    if (!container) return 0;
    std::size_t live = 0;
    for (engine::GameObject* row : container->Children())
        if (!row->IsDestroying()) ++live;
    return live;
}

// Sets the size of a row but no position: the vertical layout group that BuildProfile puts on the
// container stacks the rows.
void ProfileScreen::MakeRow(engine::GameObject& container, int number, const game::stats::BestTime& entry) {
    engine::GameObject* row = container.CreateChild("BestTime" + std::to_string(number));
    row->transform().SetAnchors({0, 0}, {0, 0});
    row->transform().SetPivot({0.5f, 0.5f});
    row->transform().SetSizeDelta({kRowW, kRowH});
    row->transform().SetLocalScale(1.0f);
    Paint(*row, art::Key("tile", 5), [](cairo_t* cr, int w, int h) { art::Tile(cr, w, h); });
    LabelStyle ns;
    ns.size = 46;
    ns.bold = true;
    ns.color = art::kGold;
    Label(*row, "Number", std::to_string(number), 20, 0, 100, kRowH, ns);
    LabelStyle ts;
    ts.size = 46;
    ts.bold = true;
    ts.align = engine::render::HAlign::Left;
    Label(*row, "Time", game::stats::changeSecondsToTimeString(entry.time), 150, 0, 320, kRowH, ts);
    LabelStyle ds;
    ds.size = 36;
    ds.align = engine::render::HAlign::Right;
    ds.color = engine::render::Color{255, 210, 230, 230};
    // Starts at 440 and is kRowW - 480 wide, so the right-aligned date ends 40 short of the row's
    // edge.
    auto& date = Label(*row, "Date", entry.date, 440, 0, kRowW - 480, kRowH, ds);
    // The date is a string from the statistics data, so it is shown literally and not parsed as
    // markup.
    date.SetRichText(false);
}

engine::GameObject& BuildProfile(engine::GameObject& screens, TransitionsController& navigator,
                                 std::function<void()> inviteFriend) {
    engine::GameObject& root = BuildScreenFrame(screens, screen::Profile, "Profile");
    auto& profile = root.AddComponent<ProfileScreen>();

    // `slot` points at the component's field that receives the value label, so one loop can build
    // and wire all the tiles.
    struct Tile {
        const char* name;
        const char* caption;
        art::Icon icon;
        engine::WeakRef<engine::ui::Text>* slot;
    };
    // The order here is the order on screen, left to right and then down, two to a line.
    const Tile tiles[8] = {
        {"Played", "Played", art::Icon::Cards, &profile.played},
        {"Won", "Won", art::Icon::Trophy, &profile.won},
        {"WinPercent", "Win rate", art::Icon::Percent, &profile.winPercent},
        {"BestTime", "Best time", art::Icon::Clock, &profile.bestTime},
        {"AverageTime", "Avg. time", art::Icon::Clock, &profile.averageTime},
        {"AverageMoves", "Avg. moves", art::Icon::Moves, &profile.averageMoves},
        {"CurrentStreak", "Streak", art::Icon::Streak, &profile.currentStreak},
        {"LongestStreak", "Best streak", art::Icon::Star, &profile.longestStreak},
    };
    constexpr float kGap = 24;
    // Two tiles and the one gap between them take up exactly kRowW.
    const float tileW = (kRowW - kGap) / 2;
    constexpr float kTileH = 150;
    engine::GameObject& grid = Box(root, "Statistics", L::kSideMargin, L::kContentTop + 150, kRowW, 4 * (kTileH + kGap));
    for (int i = 0; i < 8; ++i) {
        const float x = (i % 2) * (tileW + kGap);
        const float y = (i / 2) * (kTileH + kGap);
        engine::GameObject& tile = Box(grid, tiles[i].name, x, y, tileW, kTileH);
        Paint(tile, art::Key("tile", 6), [](cairo_t* cr, int w, int h) { art::Tile(cr, w, h); });
        engine::GameObject& icon = Box(tile, "Icon", 28, (kTileH - 70) / 2, 70, 70);
        // The icon's number is part of the key, so different icons do not share a picture. The
        // lambda copies the icon because `tiles` is gone once this function returns.
        Paint(icon, art::Key("goldIcon", static_cast<int>(tiles[i].icon)),
              [ic = tiles[i].icon](cairo_t* cr, int w, int h) { art::PaintIcon(cr, w, h, ic, art::kGold); });
        LabelStyle vs;
        vs.size = 50;
        vs.bold = true;
        vs.align = engine::render::HAlign::Left;
        auto& value = Label(tile, "Value", "--", 120, 18, tileW - 140, 70, vs);
        LabelStyle cs;
        cs.size = 32;
        cs.align = engine::render::HAlign::Left;
        cs.color = engine::render::Color{255, 210, 230, 220};
        Label(tile, "Caption", tiles[i].caption, 120, 86, tileW - 140, 46, cs);
        *tiles[i].slot = &value;
    }

    // Follows the grid's height: 4 * (150 + 24) = 696, so the caption sits at kContentTop + 150 +
    // 696 + 40 = kContentTop + 886.
    const float listTop = L::kContentTop + 150 + 4 * (kTileH + kGap) + 40;
    LabelStyle hs;
    hs.size = 44;
    hs.bold = true;
    hs.align = engine::render::HAlign::Left;
    Label(root, "BestTimesCaption", "Best times", L::kSideMargin, listTop, kRowW, 70, hs);
    // Room for five rows of 104 with 16 between them, 600 in all. The 5 here and in the button's
    // position below must follow kBestTimesShown if that changes.
    engine::GameObject& list = Box(root, "BestTimes", L::kSideMargin, listTop + 90, kRowW, 5 * (kRowH + 16));
    auto& column = list.AddComponent<engine::ui::VerticalLayoutGroup>();
    column.spacing = 16;
    column.childAlignment = engine::ui::ChildAlignment::UpperCenter;
    profile.bestTimesContainer = &list;
    LabelStyle es;
    es.size = 38;
    es.color = engine::render::Color{255, 210, 230, 200};
    es.wrap = true;
    // Takes the same place as the list's first rows; Show makes it visible only when there are no
    // rows.
    auto& empty = Label(root, "NoBestTimes", "Win a deal to set your first best time.", L::kSideMargin, listTop + 90,
                        kRowW, 120, es);
    profile.emptyNote = &empty.gameObject();
    // An empty function means no button. Otherwise it is centred 10 below the list's room, at
    // listTop + 90 + 600 + 10.
    if (inviteFriend)
        TextButton(root, "InviteFriend", "INVITE A FRIEND", art::ButtonStyle::Ghost, (L::kCanvasW - 720) / 2,
                   listTop + 90 + 5 * (kRowH + 16) + 10, 720, 110, std::move(inviteFriend));

    navigator.RegisterScreen(screen::Profile, &root);
    return root;
}

}  // namespace shell
