// The shell's popups built from their named layouts (PopupLayouts.hpp).
#include "shell/PopupLayouts.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/GameObject.hpp"
#include "engine/render/Vector.hpp"
#include "engine/ui/Button.hpp"
#include "engine/ui/Effects.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/Text.hpp"
#include "game/InputBlocker.hpp"
#include "game/stats/GameplaySummary.hpp"
#include "shell/Layout.hpp"
#include "shell/Popups.hpp"
#include "shell/PopupsManager.hpp"
#include "shell/Ui.hpp"

namespace shell {

namespace {

using namespace shell::ui;
using engine::GameObject;
namespace L = shell::layout;
namespace P = shell::popup_layout;
using P::kPanelW;

// The panel width is defined in two places, and the rectangles are worked out from this one.
// Change both together, or the build stops here.
static_assert(P::kPanelW == kPopupPanelW);

LabelStyle Ink(float size, bool bold = false) {
    LabelStyle s;
    s.size = size;
    s.color = art::kInk;
    s.bold = bold;
    return s;
}

LabelStyle Muted(float size) {
    LabelStyle s;
    s.size = size;
    s.color = art::kMuted;
    return s;
}

// Places a box from a layout rectangle, shifted by dx and dy. The shift lets one rectangle serve
// several places: the figure tile and the statistics row are both defined at 0, 0 and moved to
// where each copy belongs.
GameObject& At(GameObject& parent, const char* name, P::Rect r, float dx = 0, float dy = 0) {
    return Box(parent, name, r.x + dx, r.y + dy, r.w, r.h);
}

engine::ui::Text& LabelAt(GameObject& parent, const char* name, std::string text, P::Rect r, const LabelStyle& style,
                          float dx = 0, float dy = 0) {
    return Label(parent, name, std::move(text), r.x + dx, r.y + dy, r.w, r.h, style);
}

engine::ui::Button& ButtonAt(GameObject& parent, const char* name, const char* caption, art::ButtonStyle style,
                             P::Rect r, std::function<void()> onClick) {
    return TextButton(parent, name, caption, style, r.x, r.y, r.w, r.h, std::move(onClick));
}

// The left and right buttons of a pair, at height y of the panel.
P::Rect LeftOfPair(float y) { return {P::kPairButtonMargin, y, P::kPairButtonW, P::kButtonH}; }
// The right button is measured back from the panel's right edge: 940 - 70 - 370 puts it at x =
// 500. The left one covers 70 to 440, so a gap of 60 stays between them. A wider button or margin
// eats into that gap twice.
P::Rect RightOfPair(float y) { return {kPanelW - P::kPairButtonMargin - P::kPairButtonW, y, P::kPairButtonW, P::kButtonH}; }

// Centres a panel of the given height on the canvas. The child's name matters: showGameplaySummary
// reaches the buttons through the path Content/Panel/Buttons.
GameObject& Panel(GameObject& parent, float panelH) {
    GameObject& panel = Box(parent, "Panel", (L::kCanvasW - kPanelW) / 2, (L::kCanvasH - panelH) / 2, kPanelW, panelH);
    // The height goes into the key because it is what tells one panel's picture from another's;
    // the width is the same for all of them.
    Paint(panel, art::Key("panel", static_cast<int>(panelH)), [](cairo_t* cr, int w, int h) { art::Panel(cr, w, h); });
    return panel;
}

// An animated popup: a dimmed backdrop and a full-canvas content layer with
// the panel centred in it. Returns the panel.
GameObject& AnimatedPopup(GameObject& parent, const char* name, float panelH, GameObject*& root) {
    // The root starts inactive, so the popup stays hidden while it is being built, and the
    // builders can add components to it and fill in their fields before anything shows.
    root = parent.CreateChild(name, false);
    root->transform().Stretch();
    // PopupsManager looks up the children BG and Content by these names to fade the one and slide
    // the other. Under other names the popup would just appear and vanish, with an error in the
    // log.
    GameObject& bg = Fill(*root, "BG");
    Solid(bg, art::kBackdrop);  // takes the taps that miss the panel
    GameObject& content = Fill(*root, "Content");
    return Panel(content, panelH);
}

// A plain popup: a dimmed backdrop over the whole canvas and the panel centred
// on it. Returns the panel.
GameObject& DimmedPopup(GameObject& parent, const char* name, float dimAlpha, float panelH, GameObject*& root) {
    root = parent.CreateChild(name, false);
    root->transform().Stretch();
    // The backdrop is painted on the root itself, so there is no BG or Content child and this kind
    // of popup cannot go through showAnimatedPopup. It is shown by activating the root.
    auto& dim = Solid(*root, art::kBackdrop);
    dim.SetAlpha(dimAlpha);
    return Panel(*root, panelH);
}

// The round badge at the top of a panel.
void Badge(GameObject& panel, art::Icon icon, engine::render::Color color) {
    GameObject& badge = At(panel, "Badge", P::kBadge);
    // The key joins the icon and the red part of the colour. Red stays below 1000, so it cannot
    // run into the icon's digits: icon 3 with red 240 gives 3240. Green and blue are left out, so
    // two colours for the same icon need different reds to get different keys.
    Paint(badge, art::Key("badge", static_cast<int>(icon) * 1000 + color.r),
          [icon, color](cairo_t* cr, int w, int h) {
              // The radius stops 2 short of the edge, which keeps the rim of the circle from being
              // cut off by the picture's border.
              cairo_arc(cr, w / 2.0, h / 2.0, std::min(w, h) / 2.0 - 2, 0, 6.2831853);
              cairo_set_source_rgba(cr, color.r / 255.0, color.g / 255.0, color.b / 255.0, 1);
              cairo_fill(cr);
              cairo_save(cr);
              // An offset of 20% and a size of 60% leave equal margins on both sides. On a 180
              // badge the icon gets a 108 square that starts at 36.
              cairo_translate(cr, w * 0.2, h * 0.2);
              art::PaintIcon(cr, static_cast<int>(w * 0.6), static_cast<int>(h * 0.6), icon, art::kWhite);
              cairo_restore(cr);
          });
}

// A time or moves figure: icon, value and caption in a soft tile.
engine::ui::Text& Figure(GameObject& parent, const char* name, art::Icon icon, const char* caption, float x, float y) {
    using F = P::FigureTile;
    // The tile is shifted to x, y; what follows is placed inside the tile, so those rectangles
    // need no shift of their own.
    GameObject& tile = At(parent, name, F::tile, x, y);
    Paint(tile, art::Key("figureTile"), [](cairo_t* cr, int w, int h) {
        engine::render::paint::RoundedRectPath(cr, 1, 1, w - 2, h - 2, h * 0.2);
        cairo_set_source_rgba(cr, 0.24, 0.07, 0.31, 0.07);
        cairo_fill(cr);
    });
    GameObject& glyph = At(tile, "Icon", F::icon);
    Paint(glyph, art::Key("inkIcon", static_cast<int>(icon)),
          [icon](cairo_t* cr, int w, int h) { art::PaintIcon(cr, w, h, icon, art::kPink); });
    // The value starts empty and is returned, so that the caller can hand the label to the
    // component that fills it in later.
    auto& value = LabelAt(tile, "Value", "", F::value, Ink(F::valueSize, true));
    value.SetAlignment(engine::render::HAlign::Left, engine::ui::VAlign::Middle);
    auto& cap = LabelAt(tile, "Caption", caption, F::caption, Muted(F::captionSize));
    cap.SetAlignment(engine::render::HAlign::Left, engine::ui::VAlign::Middle);
    return value;
}

// One line of the statistics: the caption aligned left, the value aligned right, so values of
// different lengths end at the same edge. As with Figure, the empty value label is returned for
// the caller to keep.
engine::ui::Text& StatRow(GameObject& parent, const char* name, const char* caption, float x, float y) {
    using S = P::StatRow;
    GameObject& row = At(parent, name, S::row, x, y);
    auto& cap = LabelAt(row, "Caption", caption, S::caption, Muted(S::captionSize));
    cap.SetAlignment(engine::render::HAlign::Left, engine::ui::VAlign::Middle);
    auto& value = LabelAt(row, "Value", "", S::value, Ink(S::valueSize, true));
    value.SetAlignment(engine::render::HAlign::Right, engine::ui::VAlign::Middle);
    return value;
}

// Builds the result popup in two full layouts, online and offline, on one panel with one shared
// set of buttons. The labels are handed to GameplaySummary, which gets the result through setInfo,
// while the manager keeps the root for sliding it in and out.
void BuildSummary(GameObject& parent, PopupsManager& manager, const PopupsSetup& setup) {
    using S = P::Summary;
    GameObject* root = nullptr;
    GameObject& panel = AnimatedPopup(parent, PopupsManager::kSummary, S::height, root);
    manager.summary = root;
    // The component sits on the popup's root, above both layouts, so that it stays in place
    // whichever of the two is showing.
    auto& summary = root->AddComponent<game::stats::GameplaySummary>();
    manager.gameplaySummary = &summary;
    summary.shareSheet = setup.shareSheet;
    summary.hintsUsed = setup.gameplay.hintsUsed;
    summary.undosUsed = setup.gameplay.undosUsed;
    summary.checkShowReview = setup.checkShowReview;
    Badge(panel, art::Icon::Trophy, art::kOrange);

    // The two layouts share the panel; setInfo shows one of them.
    auto layout = [&](const char* name, bool online) -> GameObject& {
        // Each layout covers the whole panel from its top left corner, so the rectangles inside it
        // can be read directly as panel units. Both copies lie on the same spot and must not show
        // together.
        GameObject& g = Box(panel, name, 0, 0, kPanelW, S::height);
        auto& title = LabelAt(g, "Title", "", S::title, Ink(S::titleSize, true));
        auto& subtitle = LabelAt(g, "Subtitle", "", S::subtitle, Muted(S::subtitleSize));
        LabelStyle cheer = Ink(S::congratulationSize, true);
        cheer.color = art::kOrange;
        auto& congratulation = LabelAt(g, "Congratulation", "", S::congratulation, cheer);
        auto& time = Figure(g, "TotalTime", art::Icon::Clock, "Time", S::figureMargin, S::figuresY);
        // The right tile is measured from the panel's right edge: 940 - 70 - 380 = 490. The left
        // one runs from 70 to 450, which leaves 40 between the two.
        auto& moves = Figure(g, "TotalMoves", art::Icon::Moves, "Moves", kPanelW - S::figureMargin - P::FigureTile::tile.w,
                             S::figuresY);
        // The same code builds both layouts, but each has its own set of fields in
        // GameplaySummary. A label added to the layout needs a field in both branches.
        if (online) {
            summary.title = &title;
            summary.subtitle = &subtitle;
            summary.totalTime = &time;
            summary.totalMoves = &moves;
            summary.congratulation = &congratulation;
        } else {
            summary.title_offline = &title;
            summary.subtitle_offline = &subtitle;
            summary.totalTime_offline = &time;
            summary.totalMoves_offline = &moves;
            summary.congratulation_offline = &congratulation;
        }
        return g;
    };
    GameObject& online = layout("Online", true);
    summary.popupContainer = &online;
    GameObject& stats = At(online, "Stats", S::stats);
    // The right column starts at 820 / 2 + 20 = 430, past the left column's 400 wide rows. Four
    // rows at steps of 90 start at 0, 90, 180 and 270; the last ends at 350, inside the 360 high
    // area.
    const float colL = 0, colR = S::statsRightColumn, step = S::statsRowStep;
    summary.played = &StatRow(stats, "Played", "Played", colL, 0);
    summary.wonText = &StatRow(stats, "Won", "Won", colR, 0);
    summary.winPercent = &StatRow(stats, "WinPercent", "Win rate", colL, step);
    summary.bestTime = &StatRow(stats, "BestTime", "Best time", colR, step);
    summary.avgTime = &StatRow(stats, "AvgTime", "Avg. time", colL, 2 * step);
    summary.avgMoves = &StatRow(stats, "AvgMoves", "Avg. moves", colR, 2 * step);
    summary.currentStreak = &StatRow(stats, "CurrentStreak", "Streak", colL, 3 * step);
    summary.longestStreak = &StatRow(stats, "LongestStreak", "Best streak", colR, 3 * step);
    GameObject& offline = layout("Offline", false);
    summary.popupContainer_offline = &offline;
    auto& note = LabelAt(offline, "Note", "Play online to keep your statistics.", S::offlineNote, Muted(S::noteSize));
    note.SetWrap(true);

    // The buttons belong to the panel and not to a layout, so online and offline results share
    // them. The strip starts at 1380 - 300 = 1080, and with buttonsY the buttons cover 1120 to
    // 1270 of the panel.
    GameObject& buttons = At(panel, "Buttons", S::buttons);
    // The click handlers hold weak references and look them up at each click, so a click after the
    // manager or the summary is gone does nothing with it.
    engine::WeakRef<PopupsManager> mgr(&manager);
    engine::WeakRef<game::stats::GameplaySummary> sum(&summary);
    // The won and lost pairs fill the same strip and take the same places. showGameplaySummary
    // finds them by name and switches one on and the other off, so the names must match there.
    GameObject& won = Fill(buttons, "WonButtons");
    ButtonAt(won, "Share", "SHARE", art::ButtonStyle::Secondary, LeftOfPair(S::buttonsY), [sum] {
        if (auto* s = sum.get()) s->shareResults();
    });
    // Copied out of the setup, which is only a reference passed in for building, while the handler
    // runs much later. When no new deal is supplied, the button reads CONTINUE and just closes the
    // popup.
    auto next = setup.gameplay.newDealAfterWin;
    ButtonAt(won, "NewDeal", next ? "NEW DEAL" : "CONTINUE", art::ButtonStyle::Primary, RightOfPair(S::buttonsY),
             [mgr, next] {
                 // Hiding only starts the slide and returns, so the new deal begins while the
                 // popup is still on its way out.
                 if (auto* m = mgr.get()) m->hideGameplaySummary();
                 if (next) next();
             });
    GameObject& lost = Fill(buttons, "LostButtons");
    // Keeping on playing only closes the question. DismissTop takes the same route for a result
    // that is not a win.
    ButtonAt(lost, "KeepPlaying", "KEEP PLAYING", art::ButtonStyle::Secondary, LeftOfPair(S::buttonsY), [mgr] {
        if (auto* m = mgr.get()) m->hideGameplaySummary();
    });
    auto giveUp = setup.gameplay.giveUp;
    ButtonAt(lost, "GiveUp", "GIVE UP", art::ButtonStyle::Danger, RightOfPair(S::buttonsY), [mgr, giveUp] {
        if (auto* m = mgr.get()) m->hideGameplaySummary();
        if (giveUp) giveUp();
    });
}

// Shared by the win and the lose popup. The caller passes the manager's field that is to hold the
// popup and the manager's method that hides it; both must belong to the same popup, or the button
// would close the other one.
void BuildResultPopup(GameObject& parent, const char* name, const char* title, const char* text, art::Icon icon,
                      engine::render::Color badge, PopupsManager& manager, PopupsManager::Ref& slot,
                      void (PopupsManager::*hide)()) {
    using R = P::Result;
    GameObject* root = nullptr;
    GameObject& panel = AnimatedPopup(parent, name, R::height, root);
    slot = root;
    Badge(panel, icon, badge);
    LabelAt(panel, "Title", title, R::title, Ink(R::titleSize, true));
    auto& body = LabelAt(panel, "Text", text, R::text, Muted(R::textSize));
    body.SetWrap(true);
    engine::WeakRef<PopupsManager> mgr(&manager);
    // The method pointer is called on the manager at the click, so closing goes through the
    // manager, which slides the popup out and then runs the dismiss callback.
    ButtonAt(panel, "Continue", "CONTINUE", art::ButtonStyle::Primary, R::button, [mgr, hide] {
        if (auto* m = mgr.get()) (m->*hide)();
    });
}

void BuildHowToPlay(GameObject& parent, PopupsManager& manager, const PopupsSetup& setup) {
    using H = P::HowToPlay;
    GameObject* root = nullptr;
    GameObject& panel = AnimatedPopup(parent, PopupsManager::kHowToPlay, H::height, root);
    manager.howToPlay = root;
    Badge(panel, art::Icon::Rules, art::kPink);
    LabelAt(panel, "Title", "How to play", H::title, Ink(H::titleSize, true));
    auto& rules = LabelAt(panel, "Rules", setup.rulesText, H::rules, Ink(H::rulesSize));
    rules.SetWrap(true);
    rules.SetAlignment(engine::render::HAlign::Left, engine::ui::VAlign::Top);
    rules.SetLineSpacing(H::rulesLineSpacing);
    // The rules text comes from the setup and can be of any length. Its box is 1700 - 370 - 290 =
    // 1040 high and ends at 1410, 40 above the button; a long text may shrink from size 36 down to
    // 22 to fit it.
    rules.SetAutoSize(true, H::rulesMinSize, H::rulesSize);
    engine::WeakRef<PopupsManager> mgr(&manager);
    ButtonAt(panel, "GotIt", "GOT IT", art::ButtonStyle::Primary, H::button, [mgr] {
        if (auto* m = mgr.get()) m->hideHowToPlay();
    });
}

// Builds the waiting overlay: a dimmed canvas, a card, a row of pulsing squares and a turning
// ring. The manager shows and hides it by activating the root, with no slide.
void BuildLoading(GameObject& parent, PopupsManager& manager) {
    using W = P::Loading;
    GameObject* root = parent.CreateChild(PopupsManager::kLoading, false);
    root->transform().Stretch();
    manager.loadingOverlay = root;
    auto& dim = Solid(*root, art::kBackdrop);
    dim.SetAlpha(W::dimAlpha);
    GameObject& card = Box(*root, "Card", (L::kCanvasW - W::cardW) / 2, (L::kCanvasH - W::cardH) / 2, W::cardW, W::cardH);
    Paint(card, art::Key("loadingCard"), [](cairo_t* cr, int w, int h) { art::Panel(cr, w, h); });
    GameObject& row = At(card, "Squares", W::squares);
    // The component is added before its squares exist. That works because the root is still
    // inactive: WaitingAnimation reads the list in OnEnable, which comes when the overlay is first
    // shown.
    auto& wait = row.AddComponent<WaitingAnimation>();
    for (int i = 0; i < W::squareCount; ++i) {
        // With a step of 74 and an inset of 6 the five squares start at 6, 80, 154, 228 and 302.
        // The last one ends at 358, just inside the 360 wide row, so a sixth would need a smaller
        // step.
        GameObject& sq = Box(row, "Square" + std::to_string(i), i * W::squareStep + W::squareInset, W::squareY,
                             W::squareSize, W::squareSize);
        Paint(sq, art::Key("square"), [](cairo_t* cr, int w, int h) { art::Square(cr, w, h); });
        wait._squares.emplace_back(&sq);
    }
    LabelAt(card, "Text", "Please wait", W::text, Muted(W::textSize));
    // A ring turning beside the text for as long as the overlay shows.
    GameObject& spinner = Box(card, "Spinner", W::spinner.x, W::spinner.y, W::spinner.w, W::spinner.h);
    Paint(spinner, art::Key("spinner"), [](cairo_t* cr, int w, int h) {
        // The stroke reaches half its width beyond the radius. For a 46 box that is 18.4 + 3.2 =
        // 21.6, still within the 23 from centre to edge.
        const double r = std::min(w, h) * 0.4, line = std::min(w, h) * 0.14;
        cairo_set_line_width(cr, line);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_source_rgba(cr, 0.55, 0.45, 0.65, 0.35);
        cairo_arc(cr, w / 2.0, h / 2.0, r, 0, 2 * M_PI);
        cairo_stroke(cr);
        cairo_set_source_rgba(cr, 0.97, 0.62, 0.16, 1);
        // The bright part runs clockwise from the top, from -90 to 72 degrees, so it covers 162
        // degrees of the pale full ring. The gap is what makes the turning visible.
        cairo_arc(cr, w / 2.0, h / 2.0, r, -M_PI / 2, M_PI / 2.5);
        cairo_stroke(cr);
    }).SetRaycastTarget(false);
    spinner.AddComponent<engine::ui::RotateWhenActive>().linear = true;
}

// Builds the fatal error popup. Its component sits on the root because ShowError activates its own
// object, and the two empty labels are filled by the same call.
void BuildError(GameObject& parent, PopupsManager& manager) {
    using E = P::Error;
    GameObject* root = nullptr;
    GameObject& panel = DimmedPopup(parent, PopupsManager::kError, E::dimAlpha, E::height, root);
    Badge(panel, art::Icon::Close, art::kPink);
    LabelAt(panel, "Title", "Something went wrong", E::title, Ink(E::titleSize, true));
    auto& name = LabelAt(panel, "Name", "", E::name, Muted(E::nameSize));
    auto& detail = LabelAt(panel, "Detail", "", E::detail, Ink(E::detailSize));
    detail.SetWrap(true);
    auto& popup = root->AddComponent<ErrorPopup>();
    popup.errorName = &name;
    popup.errorDetail = &detail;
    manager.errorPopup = &popup;
    engine::WeakRef<ErrorPopup> ref(&popup);
    ButtonAt(panel, "CloseApplication", "CLOSE APP", art::ButtonStyle::Danger, E::button, [ref] {
        if (auto* p = ref.get()) p->CloseApplication();
    });
}

// The message panel the alert and the query share; returns the panel and
// sets the root and the message's label.
GameObject& MessagePanel(GameObject& parent, const char* name, GameObject*& root, engine::ui::Text*& text) {
    using M = P::Message;
    GameObject& panel = DimmedPopup(parent, name, M::dimAlpha, M::height, root);
    text = &LabelAt(panel, "Text", "", M::text, Ink(M::textSize));
    text->SetWrap(true);
    return panel;
}

void BuildAlert(GameObject& parent, PopupsManager& manager) {
    GameObject* root = nullptr;
    engine::ui::Text* text = nullptr;
    GameObject& panel = MessagePanel(parent, PopupsManager::kAlert, root, text);
    auto& alert = root->AddComponent<AlertPopup>();
    alert.alertText = text;
    // Only the panel grows and shrinks. The dimmed backdrop is on the root and keeps its full size
    // meanwhile.
    alert.panel = &panel;
    manager.alertPopup = &alert;
    engine::WeakRef<AlertPopup> ref(&alert);
    ButtonAt(panel, "Ok", "OK", art::ButtonStyle::Primary, P::Message::okButton, [ref] {
        if (auto* a = ref.get()) a->Close();
    });
}

void BuildQuery(GameObject& parent, PopupsManager& manager) {
    GameObject* root = nullptr;
    engine::ui::Text* text = nullptr;
    GameObject& panel = MessagePanel(parent, PopupsManager::kQuery, root, text);
    auto& query = root->AddComponent<QueryPopup>();
    query.messageText = text;
    // Both buttons are built without a handler. QueryPopup::Set gives them new ones for each
    // question, so the labels and buttons are made once and used again.
    query.noButton = &ButtonAt(panel, "No", "NO", art::ButtonStyle::Secondary, LeftOfPair(P::Message::buttonsY), {});
    query.yesButton = &ButtonAt(panel, "Yes", "YES", art::ButtonStyle::Primary, RightOfPair(P::Message::buttonsY), {});
    manager.queryPopup = &query;
}

// Builds the invisible layer that swallows input. The root stays active and only its child Area,
// which catches the pointer events, starts switched off.
void BuildInputBlocker(GameObject& parent, PopupsManager& manager) {
    GameObject* root = parent.CreateChild("InputBlocker");
    root->transform().Stretch();
    GameObject& area = Fill(*root, "Area");
    area.AddComponent<engine::RaycastArea>();
    area.AddComponent<game::EventSink>();
    area.SetActive(false);
    auto& blocker = root->AddComponent<game::InputBlocker>();
    manager.inputBlocker = &blocker;
}

}  // namespace

// Gives code outside this file the same frame as the popups here, with the BG and Content children
// that showAnimatedPopup needs. The popup comes back hidden; the caller fills the panel and can
// make it known through RegisterPopup.
engine::GameObject& BuildAnimatedPopup(engine::GameObject& parent, const char* name, float panelH,
                                       engine::GameObject*& root) {
    return AnimatedPopup(parent, name, panelH, root);
}

// Adds the manager to the parent first, since each builder stores its popup there. The order of
// the calls is the first stacking order, with the input blocker at the bottom and the loading and
// error popups on top; later shows move popups to the front.
PopupsManager& BuildPopups(engine::GameObject& parent, const PopupsSetup& setup) {
    auto& manager = parent.AddComponent<PopupsManager>();
    // The distance a popup slides. A full canvas width is needed for the content to start and end
    // completely out of view.
    manager.referenceWidth = L::kCanvasW;
    BuildInputBlocker(parent, manager);
    BuildResultPopup(parent, PopupsManager::kYouWin, "You win!", "Every card is home. Well played!",
                     art::Icon::Star, art::kOrange, manager, manager.youWin, &PopupsManager::hideYouWin);
    BuildResultPopup(parent, PopupsManager::kYouLose, "No moves left",
                     "The table is stuck this time. A new deal is waiting.", art::Icon::Cards, art::kViolet, manager,
                     manager.youLose, &PopupsManager::hideYouLose);
    BuildHowToPlay(parent, manager, setup);
    BuildSummary(parent, manager, setup);
    BuildAlert(parent, manager);
    BuildQuery(parent, manager);
    BuildLoading(parent, manager);
    BuildError(parent, manager);
    return manager;
}

}  // namespace shell
