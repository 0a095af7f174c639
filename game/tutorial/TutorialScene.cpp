// The tutorial's scene: the overlay over the phone canvas (highlights, the
// step popups, the welcome popup, the skip button, the hand) and the
// table's first-play banner. Layout numbers are in TutorialTimings.hpp.

#include <cairo.h>

#include <cmath>

#include "engine/core/GameObject.hpp"
#include "engine/ui/Button.hpp"
#include "engine/ui/CanvasGroup.hpp"
#include "engine/ui/Effects.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/Text.hpp"
#include "game/CardArt.hpp"
#include "game/Table.hpp"
#include "game/TablePopups.hpp"
#include "game/tutorial/TutorialController.hpp"
#include "game/tutorial/TutorialTimings.hpp"

namespace game {

namespace L = tutorial::layout;
using engine::GameObject;
using engine::RectF;
using engine::Vec2;
using tutorial::StepMove;

namespace {

constexpr unsigned kPanelFill = 0x17324fee, kPanelEdge = 0xf2c14eff;
constexpr unsigned kTitleInk = 0xf2c14eff, kTextInk = 0xffffffff;
constexpr unsigned kPrimary = 0x2e9e5bff, kGhost = 0x3a4e66ff;
constexpr float kPhoneW = 1080, kPhoneH = 1920;

// Anchors to the parent's (0, 0) corner and positions the pivot point, so the rectangle covers the
// same area whichever pivot is given. With {100, 200, 300, 50} and a pivot of {0.5, 0.5} the
// anchored position is (250, 225). The pivot only decides which point stays still when the object
// is scaled, so a rectangle may be placed again just to change it.
void Place(GameObject& g, RectF r, Vec2 pivot = {0, 0})
{
    auto& tr = g.transform();
    tr.SetAnchors({0, 0}, {0, 0});
    tr.SetPivot(pivot);
    tr.SetAnchoredPosition({r.x + r.w * pivot.x, r.y + r.h * pivot.y});
    tr.SetSize({r.w, r.h});
}

// A glowing gold frame around a card.
void PaintMarker(cairo_t* cr, int w, int h)
{
    const double line = std::max(4.0, w * 0.04);
    // The same outline is stroked three times, widest and faintest first: 2.1 line widths at alpha
    // 0.25, then 1.4 at 0.5, then 0.7 at 0.75. The narrow bright stroke must come last to stay on
    // top of the glow.
    for (int i = 3; i >= 1; --i) {
        art::RoundedRect(cr, line, line, w - 2 * line, h - 2 * line, w * 0.1);
        cairo_set_source_rgba(cr, 0.95, 0.76, 0.31, 0.25 * (4 - i));
        cairo_set_line_width(cr, line * i * 0.7);
        cairo_stroke(cr);
    }
}

// A hand pointing up; the fingertip is at (0.3 w, 0) (the object's pivot).
void PaintHand(cairo_t* cr, int w, int h, bool pressing)
{
    // Pressing lowers the fingertip while the finger's base stays at 0.62 h, so the finger looks
    // shorter. At a height of 190 the tip moves from 3.8 to 19 units below the top edge.
    const double top = pressing ? 0.1 * h : 0.02 * h;
    cairo_set_line_width(cr, std::max(3.0, w * 0.035));
    auto shape = [&] {
        art::RoundedRect(cr, 0.2 * w, top, 0.2 * w, 0.62 * h - top, 0.1 * w);   // index finger
        art::RoundedRect(cr, 0.16 * w, 0.44 * h, 0.7 * w, 0.52 * h, 0.16 * w);  // palm and folded fingers
    };
    shape();
    cairo_set_source_rgba(cr, 1, 0.93, 0.85, 1);
    cairo_fill(cr);
    // cairo_fill clears the path, so the shape is built a second time for its outline.
    shape();
    cairo_set_source_rgba(cr, 0.2, 0.15, 0.12, 1);
    cairo_stroke(cr);
    for (int k = 1; k <= 2; ++k) {  // the folded fingers' creases
        cairo_move_to(cr, (0.4 + 0.15 * k) * w, 0.5 * h);
        cairo_line_to(cr, (0.4 + 0.15 * k) * w, 0.66 * h);
    }
    cairo_stroke(cr);
    if (pressing) {  // the ring of a press around the tip
        cairo_arc(cr, 0.3 * w, top, 0.16 * w, 0, 2 * M_PI);
        cairo_set_source_rgba(cr, 0.95, 0.76, 0.31, 0.9);
        cairo_stroke(cr);
    }
}

// The image is taken out of pointer hits because markers and the hand lie over the very cards the
// player has to drag or tap.
engine::ui::Image& Painted(GameObject& g, const char* key, engine::ui::UiContext::Painter painter)
{
    auto& image = g.AddComponent<engine::ui::Image>();
    image.SetPainted(key, std::move(painter));
    image.SetRaycastTarget(false);
    return image;
}

// A panel that lets the pointer through (only its buttons take it).
GameObject* QuietPanel(GameObject& parent, const std::string& name, RectF rect)
{
    // Relies on ui_build::Panel putting an Image on the object it returns; the component is used
    // without a null check.
    GameObject* g = ui_build::Panel(parent, name, rect, 12, kPanelFill, kPanelEdge);
    g->GetComponent<engine::ui::Image>()->SetRaycastTarget(false);
    return g;
}

// Builds one popup, left inactive. Only the step with no move gets a Play button, since no move on
// the table can advance it. Object names count from one, so index 0 becomes "Step1".
GameObject* BuildStep(GameObject& popups, std::size_t index, const tutorial::TutorialStep& step,
                      TutorialController& controller)
{
    const float w = kPhoneW - 2 * L::kStepPopupX;
    GameObject* panel =
        QuietPanel(popups, "Step" + std::to_string(index + 1), {L::kStepPopupX, L::kStepPopupY, w, L::kStepPopupH});
    panel->SetActive(false);
    ui_build::Label(*panel, "Title", {40, 24, w - 80, 70}, step.title, 48, true, kTitleInk);
    const bool last = step.move == StepMove::None;
    // The last step's text is shorter to make room for the button: it ends at 100 + 130 = 230,
    // exactly where Play starts (360 - 130). The other texts run to 330 within the 360-high panel.
    auto* text =
        ui_build::Label(*panel, "Message", {40, 100, w - 80, last ? 130.0f : 230.0f}, step.text, 36, false, kTextInk);
    text->SetWrap(true);
    if (last) {
        // The handler holds a weak reference, so a press after the controller is gone does
        // nothing.
        engine::WeakRef<TutorialController> self(&controller);
        auto* play = ui_build::MakeButton(*panel, "Play", {(w - 360) / 2, L::kStepPopupH - 130, 360, 100}, "Play",
                                          kPrimary, [self] {
                                              if (auto* c = self.get()) c->finishTutorial();
                                          });
        // It pulses from its centre while the last step shows.
        Place(play->gameObject(), {(w - 360) / 2, L::kStepPopupH - 130, 360, 100}, {0.5f, 0.5f});
        play->gameObject().AddComponent<engine::ui::GrowOnEnable>();
    }
    return panel;
}

// Builds the markers of one step in an inactive layer. They start at the origin with a provisional
// size, since this builder knows the step's card number but not where that card lies.
GameObject* BuildHighlight(GameObject& layer, std::size_t index, const tutorial::TutorialStep& step)
{
    GameObject* highlight = layer.CreateChild("Highlight" + std::to_string(index + 1), false);
    highlight->transform().Stretch();
    auto marker = [&](const char* name) {
        GameObject* m = highlight->CreateChild(name);
        Place(*m, {0, 0, 150, 210}, {0.5f, 0.5f});
        Painted(*m, "tutorialMarker", PaintMarker);
    };
    // A drag gets both markers, a double tap or stock step only "Card from", and the last step
    // none. Code that looks up "Card to" must therefore expect it to be absent.
    if (step.move != StepMove::None) marker("Card from");
    if (step.move == StepMove::Drag) marker("Card to");
    return highlight;
}

void BuildWelcome(GameObject& popups, TutorialController& controller)
{
    GameObject* welcome = popups.CreateChild("Welcome", false);
    welcome->transform().Stretch();
    const RectF box{L::kWelcomeX, L::kWelcomeY, kPhoneW - 2 * L::kWelcomeX, L::kWelcomeH};
    // The parts grow one after another from their own centres.
    std::vector<GameObject*> parts;
    GameObject* panel = QuietPanel(*welcome, "Panel", box);
    Place(*panel, box, {0.5f, 0.5f});
    parts.push_back(panel);
    const RectF titleRect{box.x + 30, box.y + 24, box.w - 60, 70};
    auto* title = ui_build::Label(*welcome, "Title", titleRect, "Welcome to Brightpip!", 50, true, kTitleInk);
    Place(title->gameObject(), titleRect, {0.5f, 0.5f});
    parts.push_back(&title->gameObject());
    const RectF textRect{box.x + 40, box.y + 100, box.w - 80, 140};
    auto* text = ui_build::Label(*welcome, "Message", textRect,
                                 "New to solitaire, or to this table? A short tutorial shows you the moves on a "
                                 "deal of its own.",
                                 36, false, kTextInk);
    text->SetWrap(true);
    Place(text->gameObject(), textRect, {0.5f, 0.5f});
    parts.push_back(&text->gameObject());
    engine::WeakRef<TutorialController> self(&controller);
    // Two equal buttons share the width left by three gaps of 60: (960 - 180) / 2 = 390. Start
    // spans 120 to 510 and Not now 570 to 960, which leaves 60 before the box's right edge at
    // 1020.
    const float buttonW = (box.w - 3 * 60) / 2;
    const RectF start{box.x + 60, box.y + 264, buttonW, 100};
    auto* startButton = ui_build::MakeButton(*welcome, "Start", start, "Show me", kPrimary, [self] {
        if (auto* c = self.get()) c->startTutorial(true);
    });
    Place(startButton->gameObject(), start, {0.5f, 0.5f});
    parts.push_back(&startButton->gameObject());
    const RectF later{box.x + 120 + buttonW, box.y + 264, buttonW, 100};
    auto* laterButton = ui_build::MakeButton(*welcome, "NotNow", later, "Not now", kGhost, [self] {
        if (auto* c = self.get()) c->closeWelcome();
    });
    Place(laterButton->gameObject(), later, {0.5f, 0.5f});
    parts.push_back(&laterButton->gameObject());
    controller.startingPopup = welcome;
    // The list keeps the order in which the parts were added: panel, title, message, Start, Not
    // now. A part added above takes its place in that sequence.
    for (GameObject* p : parts) controller.startingPopupElements.emplace_back(p);
}

// The manager sits on the holder and not on the banner, because the banner starts inactive and has
// to be switched on from outside. With w = 1040 the message ends at 770 and the button starts at
// 790, so they don't overlap.
void BuildFirstPlay(Table& table)
{
    GameObject* holder = table.root->CreateChild("FirstPlay");
    holder->transform().Stretch();
    auto& manager = holder->AddComponent<TutorialManager>();
    // Over the labels row, clear of every pile and button of the table.
    const float w = kPhoneW - 40;
    GameObject* banner = QuietPanel(*holder, "Overlay", {20, 10, w, 130});
    banner->SetActive(false);
    auto* text =
        ui_build::Label(*banner, "Message", {30, 10, w - 300, 110},
                        "Drag cards to move them; double-tap one to send it home.", 34, false, kTextInk, false);
    text->SetWrap(true);
    engine::WeakRef<TutorialManager> self(&manager);
    ui_build::MakeButton(*banner, "GotIt", {w - 250, 20, 220, 90}, "Got it", kPrimary, [self] {
        if (auto* m = self.get()) m->CloseTutorial();
    });
    manager.overlay = banner;
    manager.cardLayer = table.cardLayer;
    // The callback keeps a plain pointer, so the table must outlive the manager's use of it. It
    // reads table.popups at each call, and a table without popups counts as having no prompt open.
    Table* t = &table;
    manager.continuePromptOpen = [t] { return t->popups && t->popups->IsOpen(PopupId::ContinuePrompt); };
}

}  // namespace

// The root is created inactive and switched on only at the end, once the controller's references
// are filled in. The logic and undo pointers are copied from the table here, so they must be set
// before this call.
TutorialController& BuildTutorial(GameObject& parent, Table& table, TutorialNavigation navigation)
{
    GameObject* root = parent.CreateChild("Tutorial", false);
    root->transform().Stretch();
    auto& controller = root->AddComponent<TutorialController>();
    controller.table = &table;
    controller.cardLogic = table.logic;
    controller.undoPerformer = table.undo;
    controller.navigation = std::move(navigation);

    GameObject* highlights = root->CreateChild("Highlights");
    highlights->transform().Stretch();
    GameObject* popups = root->CreateChild("Popups", false);
    popups->transform().Stretch();
    controller.mainPopup = popups;
    // One highlight and one popup are added per step, so index i means the same step in steps,
    // highlightSteps and popupSteps. Skipping an entry in one list would shift it against the
    // others.
    for (std::size_t i = 0; i < controller.steps.size(); ++i) {
        controller.highlightSteps.emplace_back(BuildHighlight(*highlights, i, controller.steps[i]));
        controller.popupSteps.emplace_back(BuildStep(*popups, i, controller.steps[i], controller));
    }
    BuildWelcome(*popups, controller);

    GameObject* controls = root->CreateChild("Controls", false);
    controls->transform().Stretch();
    engine::WeakRef<TutorialController> self(&controller);
    // The button's corner lands at (820, 1790), 100 units below the step popups, which end at 1330
    // + 360 = 1690.
    ui_build::MakeButton(*controls, "Skip", {kPhoneW - 40 - L::kSkipW, kPhoneH - 40 - L::kSkipH, L::kSkipW, L::kSkipH},
                         "Skip", kGhost, [self] {
                             if (auto* c = self.get()) c->skipTutorial();
                         });
    controller.staticUIElements = controls;

    GameObject* hand = root->CreateChild("Hand", false);
    // The pivot is the fingertip, so moving the hand to a point puts the tip there with no further
    // offset.
    Place(*hand, {0, 0, L::kHandSize.x, L::kHandSize.y}, {0.3f, 0.0f});
    hand->AddComponent<engine::ui::CanvasGroup>().SetBlocksRaycasts(false);
    for (bool pressing : {false, true}) {
        GameObject* pose = hand->CreateChild(pressing ? "Pressing" : "Pointing", !pressing);
        pose->transform().Stretch();
        Painted(*pose, pressing ? "tutorialHandPressing" : "tutorialHandPointing",
                [pressing](cairo_t* cr, int w, int h) { PaintHand(cr, w, h, pressing); });
        (pressing ? controller.handPressing : controller.handPointing) = pose;
    }
    controller.hand = hand;
    // The bottom buttons are optional; a table without them adds nothing to the list.
    if (table.bottomButtons) controller.hideOnTutorial.emplace_back(table.bottomButtons);
    // The first-play banner goes under the table's own root, so it doesn't depend on whether the
    // tutorial overlay is active.
    BuildFirstPlay(table);
    root->SetActive(true);
    return controller;
}

}  // namespace game
