/*
 * Lets the player choose a card back and a table background, flip switches and copy the user id.
 * Taps reach the component through callbacks holding a weak reference. The handlers store the new
 * value in LocalPrefs, call the table's hook where one is set, and redraw from what is stored, so
 * the pictures follow the preferences. The left-handed switch instead reads and changes its state
 * through hooks. BuildSettings assembles the screen; AddSettingsToggle may add rows afterwards and
 * then spaces all toggle rows anew.
 */
#include "shell/SettingsScreen.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "common/Account.hpp"
#include "common/storage/Debug.hpp"
#include "common/storage/LocalPrefs.hpp"
#include "engine/audio/Audio.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"
#include "engine/tween/TweenManager.hpp"
#include "engine/ui/Button.hpp"
#include "engine/ui/CanvasGroup.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/Text.hpp"
#include "game/TablePrefs.hpp"
#include "platform/Clipboard.hpp"
#include "shell/Art.hpp"
#include "shell/Layout.hpp"
#include "shell/MenuScreen.hpp"
#include "shell/Screens.hpp"
#include "shell/ShellTimings.hpp"
#include "shell/TransitionsController.hpp"
#include "shell/Ui.hpp"

namespace shell {

namespace {
constexpr const char* kTag = "SettingsScreen";

// Reuses the group if the object has one, so playing the feedback again does not add a second.
engine::ui::CanvasGroup& GroupOf(engine::GameObject& g) {
    auto* cg = g.GetComponent<engine::ui::CanvasGroup>();
    return cg ? *cg : g.AddComponent<engine::ui::CanvasGroup>();
}

void PaintToggle(engine::ui::Image* image, bool on) {
    if (!image) return;
    image->SetPainted(art::Key("toggle", on ? 1 : 0), [on](cairo_t* cr, int w, int h) { art::Toggle(cr, w, h, on); });
}
}  // namespace

std::string SettingsScreen::UserIdLine() { return "USER ID: " + Ostrel::Account::UID(); }

// Off when nothing is stored, whereas haptics and sound default to on. In all three only a stored
// 1 counts as on.
bool SettingsScreen::ThreeCardDrawOn() { return Ostrel::LocalPrefs::GetInt(game::keys::kThreeCardDraw, 0) == 1; }

bool SettingsScreen::HapticsOn() { return Ostrel::LocalPrefs::GetInt(game::keys::kHapticEnabled, 1) == 1; }

bool SettingsScreen::SoundOn() { return Ostrel::LocalPrefs::GetInt(game::keys::kSound, 1) == 1; }

// Clears all markers before showing one, so at most one is visible whatever was shown before. Only
// the markers change; an out-of-range stored value is not rewritten.
void SettingsScreen::SetMarker(const std::vector<engine::WeakRef<engine::GameObject>>& markers, int index) {
    for (const auto& m : markers)
        if (auto* g = m.get()) g->SetActive(false);
    // A stored index outside the choices shows the first (as the table draws it).
    if (index < 0 || index >= static_cast<int>(markers.size())) index = 0;
    if (!markers.empty())
        if (auto* g = markers[static_cast<std::size_t>(index)].get()) g->SetActive(true);
}

// The markers are set from storage once, here, and afterwards only by the pick handlers. The
// switches are also redrawn whenever the screen is enabled.
void SettingsScreen::Start() {
    SetMarker(CardMarkers, Ostrel::LocalPrefs::GetInt(game::keys::kCardBack, 0));
    SetMarker(BackgroundMarkers, Ostrel::LocalPrefs::GetInt(game::keys::kBackground, 0));
    DrawToggles();
}

// Refreshes what may have changed while the screen was closed. The references are checked before
// use, so it does no harm if they are not filled in yet.
void SettingsScreen::OnEnable() {
    if (auto* t = userIdText.get()) t->SetText(UserIdLine());
    DrawToggles();
}

void SettingsScreen::OnDisable() {
    // A feedback cut short by leaving the screen must not stay half-shown
    // or keep the next copy from playing it.
    fade_.Kill();
    // Both tweens are stopped before the position is restored, or a running rise would move the
    // label away again.
    rise_.Kill();
    if (auto* fb = copiedFeedback.get()) {
        // The home height is known only once the feedback has played; before that the label has
        // not moved and its position is left alone.
        if (feedbackHomeKnown_) {
            engine::Vec2 p = fb->transform().anchoredPosition();
            fb->transform().SetAnchoredPosition({p.x, feedbackHomeY_});
        }
        fb->SetActive(false);
    }
    feedbackAnimating = false;
}

void SettingsScreen::DrawToggles() {
    PaintToggle(threeCardDrawToggle.get(), ThreeCardDrawOn());
    PaintToggle(hapticsToggle.get(), HapticsOn());
    PaintToggle(soundToggle.get(), SoundOn());
    // Without a hook to ask, the switch is drawn as off.
    PaintToggle(leftHandToggle.get(), leftHanded && leftHanded());
}

// The hook takes no index, so the preference has to be written first for the table to find the new
// choice there.
void SettingsScreen::PickCard(int index) {
    Ostrel::LocalPrefs::SetInt(game::keys::kCardBack, index);
    Ostrel::Debug::Log(fmt::format("Picked card marker {}", index), Ostrel::LogLevel::Message, kTag);
    if (updateBGAndCards) updateBGAndCards();
    SetMarker(CardMarkers, index);
}

void SettingsScreen::PickBackground(int index) {
    Ostrel::LocalPrefs::SetInt(game::keys::kBackground, index);
    Ostrel::Debug::Log(fmt::format("Picked background marker {}", index), Ostrel::LogLevel::Message, kTag);
    if (updateBGAndCards) updateBGAndCards();
    SetMarker(BackgroundMarkers, index);
}

void SettingsScreen::toggle3CardDraw() {
    // The default must match the one in ThreeCardDrawOn. If they differed, the first tap on an
    // unset preference would store the state already on display.
    const int was = Ostrel::LocalPrefs::GetInt(game::keys::kThreeCardDraw, 0);
    Ostrel::LocalPrefs::SetInt(game::keys::kThreeCardDraw, was == 0 ? 1 : 0);
    // Called after the write, since the hook is not told the new value.
    if (updateCardRule) updateCardRule();
    DrawToggles();
}

void SettingsScreen::toggleHaptics() {
    const int was = Ostrel::LocalPrefs::GetInt(game::keys::kHapticEnabled, 1);
    Ostrel::LocalPrefs::SetInt(game::keys::kHapticEnabled, was == 0 ? 1 : 0);
    DrawToggles();
}

void SettingsScreen::toggleSound() {
    const int was = Ostrel::LocalPrefs::GetInt(game::keys::kSound, 1);
    // Anything but 1 becomes 1, in step with SoundOn, which treats any other value as off.
    Ostrel::LocalPrefs::SetInt(game::keys::kSound, was == 1 ? 0 : 1);
    // Reads the value just stored: going from 1 to 0 makes SoundOn false and mutes the audio at
    // once.
    world().audio().SetMuted(!SoundOn());
    DrawToggles();
}

// Stores nothing itself. The hook makes the change, and DrawToggles then asks `leftHanded` for the
// result, so the order matters.
void SettingsScreen::toggleLeftHand() {
    if (switchOrientation) switchOrientation();
    DrawToggles();
}

// Copies the whole line as displayed, "USER ID: " included. SetText returns an error text on
// failure and nothing on success.
void SettingsScreen::copyUserID() {
    const std::string line = UserIdLine();
    if (!clipboard) {
        Ostrel::Debug::Log("no clipboard on this device", Ostrel::LogLevel::Warning, kTag);
    } else if (auto error = clipboard->SetText(line)) {
        Ostrel::Debug::Log("copy failed: " + *error, Ostrel::LogLevel::Warning, kTag);
    }
    // Only one feedback may run at a time: a second one would take the label's position in
    // mid-rise for its home.
    if (!feedbackAnimating && isActiveAndEnabled()) StartRoutine(CopiedFeedback());
}

// Fades the label in while it rises, holds it, fades it out, then puts it back and hides it.
// Leaving the screen can cut this short at any wait, so OnDisable does the clean-up for that case.
engine::Routine SettingsScreen::CopiedFeedback() {
    engine::GameObject* fb = copiedFeedback.get();
    if (!fb) co_return;
    feedbackAnimating = true;
    auto& group = GroupOf(*fb);
    const engine::Vec2 home = fb->transform().anchoredPosition();
    // Kept in members, not only in this routine, so that OnDisable can restore the height after an
    // interruption.
    feedbackHomeY_ = home.y;
    feedbackHomeKnown_ = true;
    // Made transparent before it is activated, so it does not flash at full opacity.
    group.SetAlpha(0);
    fb->SetActive(true);
    fade_ = engine::Tween::Fade(group, 1.0f, timing::kCopiedFadeIn);
    // Y grows downwards in this layout, so rising means subtracting.
    rise_ = engine::Tween::AnchoredMove(*fb, {home.x, home.y - timing::kCopiedRise_px}, timing::kCopiedRise);
    co_await engine::WaitForSecondsRealtime(timing::kCopiedHold);
    fade_ = engine::Tween::Fade(group, 0.0f, timing::kCopiedFadeOut);
    co_await engine::WaitForSecondsRealtime(timing::kCopiedDropWait);
    const engine::Vec2 now = fb->transform().anchoredPosition();
    // Undoes the rise by adding the same distance: from a home of 100, a rise of 40 ends at 60 and
    // returns to 100. This holds only if the rise has finished, so kCopiedRise must not exceed
    // kCopiedHold plus kCopiedDropWait.
    fb->transform().SetAnchoredPosition({now.x, now.y + timing::kCopiedRise_px});
    fb->SetActive(false);
    // The flag stays set for one more frame, so a copy made in the frame that hides the label does
    // not start the feedback again.
    co_await engine::NextFrame();
    feedbackAnimating = false;
}

// ---- building --------------------------------------------------------------

namespace {

using namespace shell::ui;
namespace L = shell::layout;

constexpr float kThumbW = 168;
constexpr float kThumbH = 240;
constexpr float kThumbGap = 30;
// Five less than kToggleStep, which leaves a narrow gap between rows.
constexpr float kToggleRowH = 130;
constexpr float kToggleTop = 1030;
constexpr float kToggleStep = 135;

LabelStyle Section() {
    LabelStyle s;
    s.size = 40;
    s.bold = true;
    s.align = engine::render::HAlign::Left;
    s.color = engine::render::Color{255, 210, 230, 255};
    return s;
}

// Builds one captioned line of thumbnails, card backs or table backgrounds depending on `backs`.
// Markers are appended in index order, and SetMarker relies on a marker's place in the vector
// being its choice number.
void Choices(engine::GameObject& root, const char* name, const char* caption, float y, bool backs,
             std::vector<engine::WeakRef<engine::GameObject>>& markers, std::function<void(int)> pick) {
    Label(root, std::string(name) + "Caption", caption, L::kSideMargin, y, 900, 60, Section());
    engine::GameObject& row = Box(root, name, L::kSideMargin, y + 70, L::kCanvasW - 2 * L::kSideMargin, kThumbH);
    for (int i = 0; i < SettingsScreen::kChoices; ++i) {
        // Thumbnails advance by 168 + 30 = 198, so choice 2 starts at 396.
        engine::GameObject& choice = Box(row, std::string("Choice") + std::to_string(i), i * (kThumbW + kThumbGap), 0,
                                         kThumbW, kThumbH);
        if (backs)
            Paint(choice, art::Key("cardBackThumb", i),
                  [i](cairo_t* cr, int w, int h) { art::CardBackThumb(cr, w, h, i); });
        else
            Paint(choice, art::Key("backgroundThumb", i),
                  [i](cairo_t* cr, int w, int h) { art::BackgroundThumb(cr, w, h, i); });
        // Each button keeps its own copy of `pick` and `i`, as both are gone when the loop and the
        // function end.
        Pressable(choice).onClick.AddListener([pick, i] { pick(i); });
        engine::GameObject& marker = Fill(choice, "Marker");
        // The marker covers the whole thumbnail, so it must let taps through to the button
        // beneath.
        Paint(marker, art::Key("marker"), [](cairo_t* cr, int w, int h) { art::Marker(cr, w, h); })
            .SetRaycastTarget(false);
        marker.SetActive(false);
        markers.emplace_back(&marker);
    }
}

// Features add their row in the slot after the screen's own four.
constexpr float kFeatureRowY = kToggleTop + 4 * kToggleStep;
// Leaves room for five rows, the screen's four and one feature row: 1030 + 5 * 135 + 20 = 1725.
constexpr float kUserIdY = kToggleTop + 5 * kToggleStep + 20;

// Returns the switch image so the caller can repaint it; it is drawn as off until then. The child
// names "Label" and "Toggle" matter, because AddSettingsToggle finds rows by them.
engine::ui::Image& ToggleRow(engine::GameObject& root, const char* name, const char* caption, float y,
                             std::function<void()> toggle) {
    const float w = L::kCanvasW - 2 * L::kSideMargin;
    engine::GameObject& row = Box(root, name, L::kSideMargin, y, w, kToggleRowH);
    Paint(row, art::Key("tile", 3), [](cairo_t* cr, int pw, int ph) { art::Tile(cr, pw, ph); });
    LabelStyle ls;
    ls.size = 46;
    ls.bold = true;
    ls.align = engine::render::HAlign::Left;
    Label(row, "Label", caption, 50, 0, w - 300, kToggleRowH, ls);
    engine::GameObject& sw = Box(row, "Toggle", w - 50 - 190, (kToggleRowH - 100) / 2, 190, 100);
    auto& image = Paint(sw, art::Key("toggle", 0), [](cairo_t* cr, int pw, int ph) { art::Toggle(cr, pw, ph, false); });
    // Only the switch reacts to a tap, not the rest of the row.
    Pressable(sw).onClick.AddListener(std::move(toggle));
    return image;
}

}  // namespace

engine::GameObject& BuildSettings(engine::GameObject& screens, TransitionsController& navigator,
                                  const SettingsSetup& setup) {
    engine::GameObject& root = BuildScreenFrame(screens, screen::Settings, "Settings");
    auto& settings = root.AddComponent<SettingsScreen>();
    settings.clipboard = setup.clipboard;
    // The hooks are copied here, so navigator.gameplay must be filled in before this call; later
    // changes to it do not reach the screen.
    settings.updateBGAndCards = navigator.gameplay.updateBGAndCards;
    settings.updateCardRule = navigator.gameplay.updateCardRule;
    settings.switchOrientation = navigator.gameplay.switchOrientation;
    settings.leftHanded = navigator.gameplay.leftHanded;
    // Button callbacks hold this instead of a plain pointer, so a tap after the component is gone
    // does nothing.
    engine::WeakRef<SettingsScreen> self(&settings);

    Choices(root, "CardBacks", "Card back", 340, true, settings.CardMarkers, [self](int i) {
        if (auto* s = self.get()) s->PickCard(i);
    });
    Choices(root, "Backgrounds", "Table", 700, false, settings.BackgroundMarkers, [self](int i) {
        if (auto* s = self.get()) s->PickBackground(i);
    });
    settings.threeCardDrawToggle = &ToggleRow(root, "ThreeCardDraw", "Draw three cards", kToggleTop, [self] {
        if (auto* s = self.get()) s->toggle3CardDraw();
    });
    settings.hapticsToggle = &ToggleRow(root, "Haptics", "Haptic feedback", kToggleTop + kToggleStep, [self] {
        if (auto* s = self.get()) s->toggleHaptics();
    });
    settings.soundToggle = &ToggleRow(root, "Sound", "Sound", kToggleTop + 2 * kToggleStep, [self] {
        if (auto* s = self.get()) s->toggleSound();
    });
    settings.leftHandToggle = &ToggleRow(root, "LeftHand", "Left-handed table", kToggleTop + 3 * kToggleStep, [self] {
        if (auto* s = self.get()) s->toggleLeftHand();
    });

    const float w = L::kCanvasW - 2 * L::kSideMargin;
    engine::GameObject& idRow = Box(root, "UserId", L::kSideMargin, kUserIdY, w, 170);
    Paint(idRow, art::Key("tile", 4), [](cairo_t* cr, int pw, int ph) { art::Tile(cr, pw, ph); });
    LabelStyle ids;
    ids.size = 34;
    ids.align = engine::render::HAlign::Left;
    ids.wrap = true;
    auto& idText = Label(idRow, "Text", "", 50, 0, w - 260, 170, ids);
    // The id is shown character for character, without being read as markup.
    idText.SetRichText(false);
    settings.userIdText = &idText;
    auto& copy = IconButton(idRow, "Copy", art::Icon::Copy, w - 40 - 130, 20, 130, [self] {
        if (auto* s = self.get()) s->copyUserID();
    });
    (void)copy;
    // Rises from the top of the user id row into the gap above it.
    engine::GameObject& feedback = Box(root, "Copied", L::kSideMargin + w - 300, kUserIdY - 20, 300, 90);
    // The pill overlaps the copy button, so its image must not catch taps meant for the button.
    Paint(feedback, art::Key("pill", 1), [](cairo_t* cr, int pw, int ph) { art::Pill(cr, pw, ph, art::kOrange); })
        .SetRaycastTarget(false);
    LabelStyle fs;
    fs.size = 40;
    fs.bold = true;
    FillLabel(feedback, "Label", "Copied!", fs);
    feedback.SetActive(false);
    settings.copiedFeedback = &feedback;

    navigator.RegisterScreen(screen::Settings, &root);
    return root;
}

// Adds a feature's row and hands back its parts. The tap handler is empty: the caller attaches its
// own to the returned button and repaints the image through PaintSettingsToggle. `name` must
// differ from the screen's other children, because the row is looked up by it.
SettingsToggle AddSettingsToggle(engine::GameObject& settingsScreen, const char* name, const char* caption) {
    engine::ui::Image& image = ToggleRow(settingsScreen, name, caption, kFeatureRowY, [] {});
    engine::GameObject& row = *settingsScreen.Find(name);
    // Every toggle row (the screen's and the features', in the order added)
    // shares the room above the user id: more rows, closer together.
    std::vector<engine::GameObject*> rows;
    // A row is recognised by having both a "Toggle" and a "Label" child, which leaves out the user
    // id row with its "Text" and "Copy". The row just added qualifies, so the division below never
    // meets a zero count.
    for (std::size_t i = 0; i < settingsScreen.childCount(); ++i)
        if (engine::GameObject* c = settingsScreen.GetChild(i); c && c->Find("Toggle") && c->Find("Label"))
            rows.push_back(c);
    // The room is 1725 - 20 - 1030 = 675. Five rows keep the full step of 135 and height of 130;
    // six get a step of 112.5 and a height of 107.5.
    const float step = std::min(kToggleStep, (kUserIdY - 20 - kToggleTop) / static_cast<float>(rows.size()));
    const float rowH = std::min(kToggleRowH, step - 5);
    const float w = L::kCanvasW - 2 * L::kSideMargin;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Repositions all rows, not just the new one, since the step depends on their number.
        // Label and switch are placed again to stay centred in the changed height; the switch
        // itself keeps its size.
        Place(*rows[i], L::kSideMargin, kToggleTop + i * step, w, rowH);
        Place(*rows[i]->Find("Label"), 50, 0, w - 300, rowH);
        Place(*rows[i]->Find("Toggle"), w - 50 - 190, (rowH - 100) / 2, 190, 100);
    }
    return SettingsToggle{&row, row.Find("Label")->GetComponent<engine::ui::Text>(),
                          image.gameObject().GetComponent<engine::ui::Button>(), &image};
}

// Gives features the same switch picture as the screen's own rows. It changes only the image, so
// storing the state is left to the caller.
void PaintSettingsToggle(engine::ui::Image& image, bool on) { PaintToggle(&image, on); }

}  // namespace shell
