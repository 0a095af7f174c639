/*
 * Builds the table's popups once, then shows and hides them by sliding their content across the
 * screen over a fading backdrop. `Build` sends each one through `MakePopup`, which uses the app's
 * look when there is one and the plain look here otherwise, and stores the root under its id.
 * `Show` and `Hide` work on those roots and keep `open_` in step; the auto-complete popup is a
 * separate object that they only forward to. Parts are found by child name ("BG", "Content",
 * "Content/Panel/Title"), so a look must use these names. `ShowOutOfMoves` and `ShowSummary`
 * rewrite texts before showing, so they need `Build` to have run.
 */
#include "game/TablePopups.hpp"

#include <fmt/format.h>

#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"
#include "engine/tween/Tween.hpp"
#include "engine/tween/TweenManager.hpp"
#include "engine/ui/Button.hpp"
#include "engine/ui/Effects.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/Text.hpp"
#include "game/AutoComplete.hpp"
#include "game/CardArt.hpp"
#include "game/CongratulationManager.hpp"
#include "game/GameManager.hpp"
#include "game/HintManager.hpp"
#include "game/Table.hpp"
#include "game/TableTimings.hpp"

namespace game {

namespace t = timing;
using engine::RectF;
using engine::Vec2;

// The names serve as object names of the popup roots and as the entries of `OpenNames`. The switch
// has no default, so a compiler can warn about an id added without a name; a value outside the
// enum gives an empty string.
const char* PopupName(PopupId id)
{
    switch (id) {
        case PopupId::ContinuePrompt: return "ContinuePrompt";
        case PopupId::OutOfMoves: return "OutOfMoves";
        case PopupId::SomethingsWrong: return "SomethingsWrong";
        case PopupId::NoHints: return "NoHints";
        case PopupId::NewGame: return "NewGame";
        case PopupId::GameplaySummary: return "GameplaySummary";
        case PopupId::AutoComplete: return "AutoComplete";
        case PopupId::ExitPrompt:
            return "ExitPrompt";
        case PopupId::HistoryLost:
            return "HistoryLost";
    }
    return "";
}

namespace ui_build {
namespace {

// Colours are written 0xRRGGBBAA, and each cast keeps the low byte of the shifted value:
// 0x2f8a4aff becomes 47, 138, 74, 255.
engine::render::Color ToColor(unsigned rgba)
{
    return {static_cast<uint8_t>(rgba >> 24), static_cast<uint8_t>(rgba >> 16), static_cast<uint8_t>(rgba >> 8),
            static_cast<uint8_t>(rgba)};
}

// The same packing as `ToColor`, scaled to 0..1 for the painter: an alpha byte of 0x60 is 96 /
// 255, about 0.38.
art::Rgba ToRgba(unsigned rgba)
{
    return {((rgba >> 24) & 0xff) / 255.0, ((rgba >> 16) & 0xff) / 255.0, ((rgba >> 8) & 0xff) / 255.0,
            (rgba & 0xff) / 255.0};
}

// Both anchors and the pivot sit at the parent's origin corner, so the rectangle is a fixed offset
// and size that does not follow the parent when it is resized.
void Place(engine::GameObject& g, RectF r)
{
    auto& tr = g.transform();
    tr.SetAnchors({0, 0}, {0, 0});
    tr.SetPivot({0, 0});
    tr.SetAnchoredPosition({r.x, r.y});
    tr.SetSize({r.w, r.h});
}

}  // namespace

engine::GameObject* Panel(engine::GameObject& parent, const std::string& name, RectF rect, float radius,
                          unsigned fill_rgba, unsigned edge_rgba)
{
    auto* g = parent.CreateChild(name);
    Place(*g, rect);
    auto& image = g->AddComponent<engine::ui::Image>();
    const art::Rgba fill = ToRgba(fill_rgba), edge = ToRgba(edge_rgba);
    // The key holds fill, edge and radius, which is all the painter captures. A new input to the
    // painting belongs in the key too, or panels that look different would share one name.
    image.SetPainted(fmt::format("panel/{:08x}/{:08x}/{}", fill_rgba, edge_rgba, radius),
                     [fill, edge, radius](cairo_t* cr, int w, int h) {
                         // The radius is a percentage of the painted height, so corners keep their
                         // proportion at any scale: 22 on a button painted 116 high gives about
                         // 25.5.
                         art::PaintPanel(cr, w, h, fill, edge, radius * static_cast<double>(h) / 100.0);
                     });
    return g;
}

engine::ui::Text* Label(engine::GameObject& parent, const std::string& name, RectF rect, const std::string& text,
                        float size, bool bold, unsigned rgba, bool centred)
{
    auto* g = parent.CreateChild(name);
    Place(*g, rect);
    auto& label = g->AddComponent<engine::ui::Text>();
    label.SetText(text);
    label.SetFontSize(size);
    label.SetBold(bold);
    label.SetColor(ToColor(rgba));
    // A label takes no pointer hits, so a press on a button's text reaches the button under it.
    label.SetRaycastTarget(false);
    label.SetAlignment(centred ? engine::render::HAlign::Center : engine::render::HAlign::Left,
                       engine::ui::VAlign::Middle);
    return &label;
}

// The button is a panel with a click component and a label over its full area. An empty `onClick`
// adds no listener.
engine::ui::Button* MakeButton(engine::GameObject& parent, const std::string& name, RectF rect,
                               const std::string& label, unsigned fill_rgba, std::function<void()> onClick)
{
    auto* g = Panel(parent, name, rect, 22, fill_rgba, 0xffffff60);
    auto& button = g->AddComponent<engine::ui::Button>();
    g->AddComponent<engine::ui::ScaleButton>();
    // The font follows the height up to a cap of 44: a height of 100 gives 42, while 116 would
    // give 48.7 and is held at 44.
    auto* text = Label(*g, "Label", {0, 0, rect.w, rect.h}, label, std::min(44.0f, rect.h * 0.42f), true, 0xffffffff);
    text->gameObject().transform().Stretch();  // stays centred when the button is resized
    if (onClick) button.onClick.AddListener(std::move(onClick));
    return &button;
}

}  // namespace ui_build

namespace {

// The table's own look, for a table without the app's.
PopupLook::Built BuildOwnPopup(engine::GameObject& parent, const std::string& name, const std::string& title,
                               const std::string& message, const std::vector<PopupLook::Action>& actions)
{
    PopupLook::Built built;
    // The child names and nesting matter to the code below: the backdrop and the content are
    // direct children of the root, the texts lie inside "Panel", and the buttons lie beside it
    // under "Content", each named by its label.
    auto* root = parent.CreateChild(name, false);
    root->transform().Stretch();
    auto* bg = root->CreateChild("BG");
    bg->transform().Stretch();
    auto& dim = bg->AddComponent<engine::ui::Image>();
    dim.SetColor({8, 12, 20, 255});
    // The backdrop starts fully transparent; `Show` fades it in.
    dim.SetAlpha(0);

    const float w = 860, rows = static_cast<float>(actions.size());
    // Each action adds a row of 140. Two buttons give a height of 610, with tops at 320 and 460;
    // the last one ends at 576, which leaves a margin of 34 at any count above zero.
    const float h = 330 + rows * 140;
    auto* content = root->CreateChild("Content");
    auto& tr = content->transform();
    // With anchors and pivot in the middle, local position 0 is the centre of the screen, which is
    // where the slide in `Show` ends.
    tr.SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    tr.SetPivot({0.5f, 0.5f});
    tr.SetSize({w, h});
    tr.SetAnchoredPosition({0, 0});
    auto* panel = ui_build::Panel(*content, "Panel", {0, 0, w, h}, 6, 0x1f2a44f4, 0xe9c46aff);
    built.title = ui_build::Label(*panel, "Title", {30, 30, w - 60, 90}, title, 60, true, 0xffe9a8ff);
    built.message = ui_build::Label(*panel, "Message", {50, 130, w - 100, 170}, message, 38, false, 0xf0f0f0ff);
    float y = 320;
    for (const auto& action : actions) {
        ui_build::MakeButton(*content, action.label, {100, y, w - 200, 116}, action.label, 0x2f8a4aff, action.onClick);
        y += 140;
    }
    built.root = root;
    built.panel = panel;
    return built;
}

}  // namespace

// Makes one popup and wraps its button actions so that each press closes the popup first.
engine::GameObject* TablePopups::MakePopup(PopupId id, const std::string& title, const std::string& message,
                                           const std::vector<std::pair<std::string, std::function<void()>>>& buttons)
{
    std::vector<PopupLook::Action> actions;
    for (const auto& [label, action] : buttons) {
        // The action is copied because `buttons` may be a temporary that ends with the call, while
        // the lambda stays with the button.
        auto fn = action;
        const PopupId self = id;
        actions.push_back({label, [this, self, fn] {
                               // Closing comes before the action, so an action that opens this
                               // same popup again leaves it open. An empty action makes a button
                               // that only closes, as "Cancel" and "Keep playing" do.
                               Hide(self);
                               if (fn) fn();
                           }});
    }
    auto& look = table_.services.popupLook;
    const PopupLook::Built built = look ? look->Build(gameObject(), PopupName(id), title, message, actions)
                                        : BuildOwnPopup(gameObject(), PopupName(id), title, message, actions);
    // The summary is the popup whose texts change with each game, so its labels are kept for
    // `ShowSummary`, and a third label for the congratulation is added to whichever look built the
    // panel.
    if (id == PopupId::GameplaySummary && built.panel) {
        summaryTitle_ = built.title;
        summaryBody_ = built.message;
        const float w = built.panel->transform().size().x;
        summaryCongrats_ =
            ui_build::Label(*built.panel, "Congratulation", {30, 100, w - 60, 50}, "", 34, true, 0xe9c46aff);
    }
    roots_[static_cast<std::size_t>(id)] = built.root;
    return built.root;
}

// The lambdas hold the table and read `session` and `hints` when pressed, so those pointers may be
// set after this call but must be set before a button is used. `AutoComplete` gets no popup here.
void TablePopups::Build()
{
    gameObject().transform().Stretch();
    Table& table = table_;
    MakePopup(PopupId::ContinuePrompt, "Welcome back!", "Your last game is waiting. Carry on where you left off?",
              {{"Continue", [&table] { table.session->OnClickContinueYesBtn(); }},
               {"New game", [&table] { table.session->OnClickContinueNoBtn(); }}});
    // The label "Hint" is also the object name that `ShowOutOfMoves` looks up to hide the button;
    // the two must change together.
    MakePopup(PopupId::OutOfMoves, "No more moves", kLostText,
              {{"Hint", [&table] { table.hints->HintButtonAction(); }},
               {"New deal",
                [&table] {
                    table.session->triggerShuffleEvent();
                    table.session->OnClickModalRandom();
                }},
               {"Replay", [&table] { table.session->OnClickModalReplay(); }},
               {"Keep playing", {}}});
    MakePopup(PopupId::SomethingsWrong, "Something went wrong",
              "The saved game was damaged and could not be restored. A fresh deal is ready.", {{"OK", {}}});
    MakePopup(PopupId::HistoryLost, "Welcome back!", "Your game is back, but its undo history was damaged and is gone.",
              {{"OK", {}}});
    MakePopup(PopupId::NoHints, "No hints", "There is no useful move to suggest. Try the stock.", {{"OK", {}}});
    MakePopup(PopupId::NewGame, "New game", "Deal a fresh game, or play this deal again from the start?",
              {{"New deal",
                [&table] {
                    table.session->triggerShuffleEvent();
                    table.session->OnClickModalRandom();
                }},
               {"Replay", [&table] { table.session->OnClickModalReplay(); }},
               {"Cancel", {}}});
    MakePopup(PopupId::ExitPrompt, "Quit the game?", "Your game is saved and waits for you.",
              {{"Quit", [&table] { table.session->OnClickExitYesBtn(); }},
               {"Stay", [&table] { table.session->OnClickExitNoBtn(); }}});
    // The message is empty because `ShowSummary` writes it each time.
    MakePopup(PopupId::GameplaySummary, "Solved!", "", {{"New game", [&table] { table.session->OnClickWinNewGame(); }}});
}

// One popup serves two cases: a position proven lost, where a hint has nothing to offer and its
// button is hidden, and a player who only seems stuck. Both texts and the button are set on every
// call, since the last call may have left the other case. A part that is not found is left as it
// is.
void TablePopups::ShowOutOfMoves(bool proven)
{
    if (auto* root = Root(PopupId::OutOfMoves)) {
        if (auto* title = root->Find("Content/Panel/Title"))
            title->GetComponent<engine::ui::Text>()->SetText(proven ? "No more moves" : "Stuck?");
        if (auto* message = root->Find("Content/Panel/Message"))
            message->GetComponent<engine::ui::Text>()->SetText(proven ? kLostText : kStuckText);
        if (auto* hint = root->Find("Content/Hint")) hint->SetActive(!proven);
    }
    Show(PopupId::OutOfMoves);
}

void TablePopups::Show(PopupId id)
{
    if (id == PopupId::AutoComplete) {
        if (table_.autoCompletePopup) table_.autoCompletePopup->gameObject().SetActive(true);
        open_[static_cast<std::size_t>(id)] = true;
        return;
    }
    auto* root = Root(id);
    if (!root) return;
    open_[static_cast<std::size_t>(id)] = true;
    // The last sibling is drawn on top, so the newest popup covers those already open.
    root->SetAsLastSibling();
    auto* bg = root->Find("BG");
    auto* content = root->Find("Content");
    auto* dim = bg->GetComponent<engine::ui::Image>();
    // A slide-out may still be running when the popup is shown again; it is stopped so that it
    // does not pull the content away from the new slide.
    world().tweens().Kill(*content);
    dim->SetAlpha(0);
    const float width = gameObject().transform().size().x;
    // The content starts one screen width to the right before the root is switched on, so it is
    // not seen at its resting place first. `Hide` leaves to the left: at a width of 1080 the path
    // is 1080, 0, -1080.
    content->transform().SetLocalPosition({width, 0});
    root->SetActive(true);
    engine::Tween::Fade(*dim, t::kPopupBackdropAlpha, t::kPopupSlide);
    engine::Tween::LocalMove(*content, {0, 0}, t::kPopupSlide);
}

// The popup counts as closed from this call on, though it stays visible until the slide ends.
// Without animation, or when it cannot be seen anyway, the root is switched off at once.
void TablePopups::Hide(PopupId id, bool animated)
{
    const auto i = static_cast<std::size_t>(id);
    if (id == PopupId::AutoComplete) {
        open_[i] = false;
        if (table_.autoCompletePopup) table_.autoCompletePopup->Hide(animated);
        return;
    }
    auto* root = Root(id);
    if (!root) return;
    open_[i] = false;
    if (!animated || !root->activeInHierarchy()) {
        root->SetActive(false);
        return;
    }
    auto* bg = root->Find("BG");
    auto* content = root->Find("Content");
    const float width = gameObject().transform().size().x;
    engine::Tween::Fade(*bg->GetComponent<engine::ui::Image>(), 0, t::kPopupSlide);
    engine::Tween::LocalMove(*content, {-width, 0}, t::kPopupSlide).OnComplete([this, root, i] {
        // If `Show` reopened the popup during the slide-out, `open_` is true again and the root
        // must stay active.
        if (!open_[i]) root->SetActive(false);
    });
}

bool TablePopups::IsOpen(PopupId id) const { return open_[static_cast<std::size_t>(id)]; }

// Names come in the order of the ids, not in the order the popups were opened.
std::vector<std::string> TablePopups::OpenNames() const
{
    std::vector<std::string> out;
    for (int i = 0; i < kPopupCount; ++i)
        if (open_[static_cast<std::size_t>(i)]) out.emplace_back(PopupName(static_cast<PopupId>(i)));
    return out;
}

// The manager is created on the first call that finds a random source and is reused after that. It
// gets its label only then, so the summary popup must already be built. With no source the result
// is an empty string and the label is not touched.
std::string TablePopups::FillCongratulation()
{
    if (!congrats_ && table_.random) {
        congrats_ = &gameObject().AddComponent<CongratulationManager>(*table_.random);
        congrats_->CongratulationText = summaryCongrats_;
    }
    if (!congrats_) return {};
    congrats_->CongratulationTextFill();
    return congrats_->lastText();
}

// The same popup reports a win and asks about giving up. When the game is not won, the
// congratulation is cleared, or the text of an earlier win would still show.
void TablePopups::ShowSummary(bool won, int seconds, int moves, const std::string& stats)
{
    if (summaryTitle_) summaryTitle_->SetText(won ? "Solved!" : "End game?");
    if (won)
        FillCongratulation();
    else if (summaryCongrats_)
        summaryCongrats_->SetText("");
    if (summaryBody_) {
        std::string body = won ? "You nailed another deck!" : "You sure you want to give up?";
        body += "\nTime " + GameManager::TimeText(seconds) + "   " + GameManager::MovesText(moves);
        // Statistics get a line of their own only when there are some, so the body has two lines
        // or more.
        if (!stats.empty()) body += "\n" + stats;
        summaryBody_->SetText(body);
    }
    Show(PopupId::GameplaySummary);
}

}  // namespace game
