#include "shell/PopupsManager.hpp"

#include <cairo.h>

#include "common/OstrelCommon.hpp"
#include "common/OstrelEvents.hpp"
#include "common/storage/Debug.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"
#include "engine/input/PointerEvents.hpp"
#include "engine/render/Vector.hpp"
#include "engine/tween/TweenManager.hpp"
#include "engine/ui/Button.hpp"
#include "engine/ui/CanvasGroup.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/Text.hpp"
#include "game/InputBlocker.hpp"
#include "game/stats/CoreManager.hpp"
#include "game/stats/GameplaySummary.hpp"
#include "shell/Layout.hpp"
#include "shell/Popups.hpp"
#include "shell/ShellTimings.hpp"
#include "shell/Ui.hpp"

namespace shell {

namespace {

constexpr const char* kTag = "PopupsManager";

bool Shown(const PopupsManager::Ref& ref) { return ref && ref->activeInHierarchy(); }

}  // namespace

void PopupsManager::Awake() {
    // The framework's overlay calls around server requests land here.
    showLoading_ = Ostrel::OstrelCommon::OnShowLoading().Subscribe([this] { showLoading(); });
    hideLoading_ = Ostrel::OstrelCommon::OnHideLoading().Subscribe([this] { hideLoading(); });
    engine::WeakRef<PopupsManager> self(this);
    game::stats::CoreManager::SetErrorPopup([self](const std::string& fn, const std::string& message) {
        if (auto* p = self.get()) p->showError(fn, message);
    });
}

void PopupsManager::OnDestroy() {
    showLoading_.Disconnect();
    hideLoading_.Disconnect();
    if (instance == this) game::stats::CoreManager::SetErrorPopup({});
}

void PopupsManager::showLoading() {
    if (auto* o = loadingOverlay.get()) {
        o->SetActive(true);
        o->SetAsLastSibling();
        // The error popup stays above everything.
        if (auto* e = errorPopup.get(); e && e->shown()) e->gameObject().SetAsLastSibling();
    }
}

void PopupsManager::hideLoading() {
    if (auto* o = loadingOverlay.get()) o->SetActive(false);
}

bool PopupsManager::loadingShown() const { return Shown(loadingOverlay); }

void PopupsManager::showError(const std::string& errorFunction, const std::string& errorMessage) {
    if (auto* e = errorPopup.get()) e->ShowError(errorFunction, errorMessage);
    Ostrel::OstrelEvents::RecordEventFromCurrentLocation("Error_Popup_Shown", std::nullopt, errorFunction,
                                                         std::nullopt, errorMessage);
}

bool PopupsManager::errorShown() const {
    auto* e = errorPopup.get();
    return e && e->shown();
}

void PopupsManager::showInputBlocker() {
    if (auto* b = inputBlocker.get()) b->showInputBlocker();
}

void PopupsManager::hideInputBlocker() {
    if (auto* b = inputBlocker.get()) b->hideInputBlocker();
}

void PopupsManager::refreshInputBlocker() {
    if (auto* b = inputBlocker.get()) b->refreshInputBlocker();
}

int PopupsManager::inputBlock() const {
    auto* b = inputBlocker.get();
    return b ? b->holds() : 0;
}

bool PopupsManager::isInputBlockerOrLoadingActive() const {
    auto* b = inputBlocker.get();
    return (b && b->active()) || loadingShown();
}

bool PopupsManager::Animatable(engine::GameObject& popup) const {
    if (popup.Find("BG") && popup.Find("Content")) return true;
    Ostrel::Debug::Log("popup " + popup.name() + " has no BG or Content: it cannot slide", Ostrel::LogLevel::Error,
                       kTag);
    return false;
}

void PopupsManager::showAnimatedPopup(engine::GameObject& popup) {
    if (!Animatable(popup)) {
        popup.SetActive(true);
        return;
    }
    engine::GameObject* bg = popup.Find("BG");
    engine::GameObject* content = popup.Find("Content");
    world().tweens().Kill(*bg);
    world().tweens().Kill(*content);
    auto* backdrop = bg->GetComponent<engine::ui::Image>();
    if (backdrop) backdrop->SetAlpha(0);
    content->transform().SetAnchoredPosition({referenceWidth, 0});
    popup.SetActive(true);
    popup.SetAsLastSibling();
    if (auto* e = errorPopup.get(); e && e->shown()) e->gameObject().SetAsLastSibling();
    const auto d = timing::kPopupSlide;
    if (backdrop) engine::Tween::Fade(*backdrop, timing::kPopupBackdropAlpha, d);
    engine::Tween::AnchoredMove(*content, {0, 0}, d);
}

void PopupsManager::hideAnimatedPopup(engine::GameObject& popup) {
    if (!Animatable(popup)) {
        popup.SetActive(false);
        if (auto dismiss = std::exchange(onPopupDismiss, nullptr)) dismiss();
        return;
    }
    engine::GameObject* bg = popup.Find("BG");
    engine::GameObject* content = popup.Find("Content");
    const auto d = timing::kPopupSlide;
    if (auto* backdrop = bg->GetComponent<engine::ui::Image>()) engine::Tween::Fade(*backdrop, 0.0f, d);
    engine::WeakRef<engine::GameObject> ref(&popup);
    engine::WeakRef<PopupsManager> self(this);
    engine::Tween::AnchoredMove(*content, {-referenceWidth, 0}, d).OnComplete([ref, self] {
        if (auto* p = ref.get()) p->SetActive(false);
        if (auto* m = self.get())
            if (auto dismiss = std::exchange(m->onPopupDismiss, nullptr)) dismiss();
    });
}

void PopupsManager::showYouWin(std::function<void()> onDismiss) {
    onPopupDismiss = std::move(onDismiss);
    if (auto* p = youWin.get()) showAnimatedPopup(*p);
}

void PopupsManager::showYouLose(std::function<void()> onDismiss) {
    onPopupDismiss = std::move(onDismiss);
    if (auto* p = youLose.get()) showAnimatedPopup(*p);
}

void PopupsManager::hideYouWin() {
    if (auto* p = youWin.get(); p && p->activeSelf()) hideAnimatedPopup(*p);
}

void PopupsManager::hideYouLose() {
    if (auto* p = youLose.get(); p && p->activeSelf()) hideAnimatedPopup(*p);
}

void PopupsManager::showHowToPlay() {
    if (auto* p = howToPlay.get()) showAnimatedPopup(*p);
}

void PopupsManager::hideHowToPlay() {
    if (auto* p = howToPlay.get(); p && p->activeSelf()) hideAnimatedPopup(*p);
}

void PopupsManager::showGameplaySummary(bool won, std::int64_t time, int moves,
                                        const std::optional<game::stats::Core>& stats,
                                        const std::string& congratulation) {
    auto* popup = summary.get();
    if (!popup) return;
    if (auto* s = gameplaySummary.get()) {
        s->setInfo(won, time, moves, stats);
        s->setCongratulation(won ? congratulation : std::string());
    }
    // The buttons follow the kind of result.
    if (engine::GameObject* buttons = popup->Find("Content/Panel/Buttons")) {
        if (auto* g = buttons->Find("WonButtons")) g->SetActive(won);
        if (auto* g = buttons->Find("LostButtons")) g->SetActive(!won);
    }
    showAnimatedPopup(*popup);
}

void PopupsManager::hideGameplaySummary() {
    auto* popup = summary.get();
    if (!popup || !popup->activeSelf()) return;
    if (auto* s = gameplaySummary.get()) s->close();
    hideAnimatedPopup(*popup);
}

void PopupsManager::MessagePopup(const std::string&, std::function<void()>, std::function<void()>) {}

void PopupsManager::showAlert(const std::string& message) {
    if (auto* a = alertPopup.get()) {
        a->OpenPopup(message);
        a->gameObject().SetAsLastSibling();
    }
}

void PopupsManager::showQuery(const std::string& message, std::function<void()> onYes, std::function<void()> onNo) {
    auto* q = queryPopup.get();
    if (!q) return;
    engine::WeakRef<PopupsManager> self(this);
    q->Set(
        message,
        [self, onYes = std::move(onYes)] {
            if (auto* m = self.get()) m->hideQuery();
            if (onYes) onYes();
        },
        [self, onNo = std::move(onNo)] {
            if (auto* m = self.get()) m->hideQuery();
            if (onNo) onNo();
        });
    q->gameObject().SetActive(true);
    q->gameObject().SetAsLastSibling();
}

void PopupsManager::hideQuery() {
    if (auto* q = queryPopup.get()) q->gameObject().SetActive(false);
}

std::vector<std::string> PopupsManager::OpenPopups() const {
    std::vector<std::string> names;
    auto add = [&](const Ref& r, const char* name) {
        if (Shown(r)) names.push_back(name);
    };
    add(youWin, kYouWin);
    add(youLose, kYouLose);
    add(howToPlay, kHowToPlay);
    add(summary, kSummary);
    if (auto* a = alertPopup.get(); a && a->open()) names.push_back(kAlert);
    if (auto* q = queryPopup.get(); q && q->gameObject().activeInHierarchy()) names.push_back(kQuery);
    for (const FeaturePopup& f : featurePopups_)
        if (Shown(f.popup)) names.push_back(f.name);
    if (loadingShown()) names.push_back(kLoading);
    if (errorShown()) names.push_back(kError);
    return names;
}

bool PopupsManager::DismissTop() {
    if (auto* q = queryPopup.get(); q && q->gameObject().activeInHierarchy()) {
        hideQuery();
        return true;
    }
    if (auto* a = alertPopup.get(); a && a->open()) {
        a->Close();
        return true;
    }
    for (auto it = featurePopups_.rbegin(); it != featurePopups_.rend(); ++it)
        if (Shown(it->popup) && it->close) {
            it->close();
            return true;
        }
    if (Shown(howToPlay)) {
        hideHowToPlay();
        return true;
    }
    // The give-up question closes like "keep playing"; a result after a
    // win waits for its own buttons.
    if (Shown(summary)) {
        if (auto* s = gameplaySummary.get(); s && !s->hasWon()) {
            hideGameplaySummary();
            return true;
        }
    }
    return false;
}

void PopupsManager::RegisterPopup(std::string name, engine::GameObject* popup, std::function<void()> close) {
    featurePopups_.push_back(FeaturePopup{std::move(name), Ref(popup), std::move(close)});
}

// ---- building --------------------------------------------------------------

namespace {

using namespace shell::ui;
using engine::GameObject;
namespace L = shell::layout;

constexpr float kPanelW = kPopupPanelW;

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

// An animated popup: a dimmed backdrop and a full-canvas content layer with
// the panel centred in it. Returns the panel.
GameObject& AnimatedPopup(GameObject& parent, const char* name, float panelH, GameObject*& root) {
    root = parent.CreateChild(name, false);
    root->transform().Stretch();
    GameObject& bg = Fill(*root, "BG");
    Solid(bg, art::kBackdrop);  // takes the taps that miss the panel
    GameObject& content = Fill(*root, "Content");
    GameObject& panel = Box(content, "Panel", (L::kCanvasW - kPanelW) / 2, (L::kCanvasH - panelH) / 2, kPanelW, panelH);
    Paint(panel, art::Key("panel", static_cast<int>(panelH)), [](cairo_t* cr, int w, int h) { art::Panel(cr, w, h); });
    return panel;
}

// A plain popup: a dimmed backdrop over the whole canvas and the panel centred
// on it. Returns the panel.
GameObject& DimmedPopup(GameObject& parent, const char* name, float dimAlpha, float panelH, GameObject*& root) {
    root = parent.CreateChild(name, false);
    root->transform().Stretch();
    auto& dim = Solid(*root, art::kBackdrop);
    dim.SetAlpha(dimAlpha);
    GameObject& panel = Box(*root, "Panel", (L::kCanvasW - kPanelW) / 2, (L::kCanvasH - panelH) / 2, kPanelW, panelH);
    Paint(panel, art::Key("panel", static_cast<int>(panelH)), [](cairo_t* cr, int w, int h) { art::Panel(cr, w, h); });
    return panel;
}

// The round badge at the top of a panel.
void Badge(GameObject& panel, art::Icon icon, engine::render::Color color) {
    GameObject& badge = Box(panel, "Badge", kPanelW / 2 - 90, 50, 180, 180);
    Paint(badge, art::Key("badge", static_cast<int>(icon) * 1000 + color.r),
          [icon, color](cairo_t* cr, int w, int h) {
              cairo_arc(cr, w / 2.0, h / 2.0, std::min(w, h) / 2.0 - 2, 0, 6.2831853);
              cairo_set_source_rgba(cr, color.r / 255.0, color.g / 255.0, color.b / 255.0, 1);
              cairo_fill(cr);
              cairo_save(cr);
              cairo_translate(cr, w * 0.2, h * 0.2);
              art::PaintIcon(cr, static_cast<int>(w * 0.6), static_cast<int>(h * 0.6), icon, art::kWhite);
              cairo_restore(cr);
          });
}

// A time or moves figure: icon, value and caption in a soft tile.
engine::ui::Text& Figure(GameObject& parent, const char* name, art::Icon icon, const char* caption, float x, float y) {
    GameObject& tile = Box(parent, name, x, y, 380, 190);
    Paint(tile, art::Key("figureTile"), [](cairo_t* cr, int w, int h) {
        engine::render::paint::RoundedRectPath(cr, 1, 1, w - 2, h - 2, h * 0.2);
        cairo_set_source_rgba(cr, 0.24, 0.07, 0.31, 0.07);
        cairo_fill(cr);
    });
    GameObject& glyph = Box(tile, "Icon", 28, 55, 80, 80);
    Paint(glyph, art::Key("inkIcon", static_cast<int>(icon)),
          [icon](cairo_t* cr, int w, int h) { art::PaintIcon(cr, w, h, icon, art::kPink); });
    auto& value = Label(tile, "Value", "", 120, 28, 240, 90, Ink(64, true));
    value.SetAlignment(engine::render::HAlign::Left, engine::ui::VAlign::Middle);
    auto& cap = Label(tile, "Caption", caption, 120, 112, 240, 50, Muted(34));
    cap.SetAlignment(engine::render::HAlign::Left, engine::ui::VAlign::Middle);
    return value;
}

engine::ui::Text& StatRow(GameObject& parent, const char* name, const char* caption, float x, float y) {
    GameObject& row = Box(parent, name, x, y, 400, 80);
    auto& cap = Label(row, "Caption", caption, 0, 0, 250, 80, Muted(36));
    cap.SetAlignment(engine::render::HAlign::Left, engine::ui::VAlign::Middle);
    auto& value = Label(row, "Value", "", 230, 0, 170, 80, Ink(42, true));
    value.SetAlignment(engine::render::HAlign::Right, engine::ui::VAlign::Middle);
    return value;
}

void BuildSummary(GameObject& parent, PopupsManager& manager, const PopupsSetup& setup) {
    GameObject* root = nullptr;
    constexpr float kH = 1380;
    GameObject& panel = AnimatedPopup(parent, PopupsManager::kSummary, kH, root);
    manager.summary = root;
    auto& summary = root->AddComponent<game::stats::GameplaySummary>();
    manager.gameplaySummary = &summary;
    summary.shareSheet = setup.shareSheet;
    summary.hintsUsed = setup.gameplay.hintsUsed;
    summary.undosUsed = setup.gameplay.undosUsed;
    summary.checkShowReview = setup.checkShowReview;
    Badge(panel, art::Icon::Trophy, art::kOrange);

    // The two layouts share the panel; setInfo shows one of them.
    auto layout = [&](const char* name, bool online) -> GameObject& {
        GameObject& g = Box(panel, name, 0, 0, kPanelW, kH);
        auto& title = Label(g, "Title", "", 40, 250, kPanelW - 80, 110, Ink(86, true));
        auto& subtitle = Label(g, "Subtitle", "", 40, 360, kPanelW - 80, 60, Muted(40));
        LabelStyle cheer = Ink(40, true);
        cheer.color = art::kOrange;
        auto& congratulation = Label(g, "Congratulation", "", 40, 420, kPanelW - 80, 50, cheer);
        auto& time = Figure(g, "TotalTime", art::Icon::Clock, "Time", 70, 480);
        auto& moves = Figure(g, "TotalMoves", art::Icon::Moves, "Moves", kPanelW - 70 - 380, 480);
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
    GameObject& stats = Box(online, "Stats", 60, 680, kPanelW - 120, 360);
    const float colL = 0, colR = (kPanelW - 120) / 2 + 20;
    summary.played = &StatRow(stats, "Played", "Played", colL, 0);
    summary.wonText = &StatRow(stats, "Won", "Won", colR, 0);
    summary.winPercent = &StatRow(stats, "WinPercent", "Win rate", colL, 90);
    summary.bestTime = &StatRow(stats, "BestTime", "Best time", colR, 90);
    summary.avgTime = &StatRow(stats, "AvgTime", "Avg. time", colL, 180);
    summary.avgMoves = &StatRow(stats, "AvgMoves", "Avg. moves", colR, 180);
    summary.currentStreak = &StatRow(stats, "CurrentStreak", "Streak", colL, 270);
    summary.longestStreak = &StatRow(stats, "LongestStreak", "Best streak", colR, 270);
    GameObject& offline = layout("Offline", false);
    summary.popupContainer_offline = &offline;
    auto& note = Label(offline, "Note", "Play online to keep your statistics.", 60, 720, kPanelW - 120, 200, Muted(40));
    note.SetWrap(true);

    GameObject& buttons = Box(panel, "Buttons", 0, kH - 300, kPanelW, 200);
    engine::WeakRef<PopupsManager> mgr(&manager);
    engine::WeakRef<game::stats::GameplaySummary> sum(&summary);
    GameObject& won = Fill(buttons, "WonButtons");
    TextButton(won, "Share", "SHARE", art::ButtonStyle::Secondary, 70, 40, 370, 150, [sum] {
        if (auto* s = sum.get()) s->shareResults();
    });
    auto next = setup.gameplay.newDealAfterWin;
    TextButton(won, "NewDeal", next ? "NEW DEAL" : "CONTINUE", art::ButtonStyle::Primary, kPanelW - 70 - 370, 40, 370,
               150, [mgr, next] {
                   if (auto* m = mgr.get()) m->hideGameplaySummary();
                   if (next) next();
               });
    GameObject& lost = Fill(buttons, "LostButtons");
    TextButton(lost, "KeepPlaying", "KEEP PLAYING", art::ButtonStyle::Secondary, 70, 40, 370, 150, [mgr] {
        if (auto* m = mgr.get()) m->hideGameplaySummary();
    });
    auto giveUp = setup.gameplay.giveUp;
    TextButton(lost, "GiveUp", "GIVE UP", art::ButtonStyle::Danger, kPanelW - 70 - 370, 40, 370, 150,
               [mgr, giveUp] {
                   if (auto* m = mgr.get()) m->hideGameplaySummary();
                   if (giveUp) giveUp();
               });
}

void BuildResultPopup(GameObject& parent, const char* name, const char* title, const char* text, art::Icon icon,
                      engine::render::Color badge, PopupsManager& manager, PopupsManager::Ref& slot,
                      void (PopupsManager::*hide)()) {
    GameObject* root = nullptr;
    constexpr float kH = 820;
    GameObject& panel = AnimatedPopup(parent, name, kH, root);
    slot = root;
    Badge(panel, icon, badge);
    Label(panel, "Title", title, 40, 260, kPanelW - 80, 110, Ink(86, true));
    auto& body = Label(panel, "Text", text, 80, 380, kPanelW - 160, 140, Muted(42));
    body.SetWrap(true);
    engine::WeakRef<PopupsManager> mgr(&manager);
    TextButton(panel, "Continue", "CONTINUE", art::ButtonStyle::Primary, (kPanelW - 480) / 2, kH - 250, 480, 150,
               [mgr, hide] {
                   if (auto* m = mgr.get()) (m->*hide)();
               });
}

void BuildHowToPlay(GameObject& parent, PopupsManager& manager, const PopupsSetup& setup) {
    GameObject* root = nullptr;
    constexpr float kH = 1700;
    GameObject& panel = AnimatedPopup(parent, PopupsManager::kHowToPlay, kH, root);
    manager.howToPlay = root;
    Badge(panel, art::Icon::Rules, art::kPink);
    Label(panel, "Title", "How to play", 40, 250, kPanelW - 80, 110, Ink(80, true));
    auto& rules = Label(panel, "Rules", setup.rulesText, 70, 370, kPanelW - 140, kH - 370 - 290, Ink(36));
    rules.SetWrap(true);
    rules.SetAlignment(engine::render::HAlign::Left, engine::ui::VAlign::Top);
    rules.SetLineSpacing(1.1f);
    rules.SetAutoSize(true, 22, 36);
    engine::WeakRef<PopupsManager> mgr(&manager);
    TextButton(panel, "GotIt", "GOT IT", art::ButtonStyle::Primary, (kPanelW - 480) / 2, kH - 250, 480, 150, [mgr] {
        if (auto* m = mgr.get()) m->hideHowToPlay();
    });
}

void BuildLoading(GameObject& parent, PopupsManager& manager) {
    GameObject* root = parent.CreateChild(PopupsManager::kLoading, false);
    root->transform().Stretch();
    manager.loadingOverlay = root;
    auto& dim = Solid(*root, art::kBackdrop);
    dim.SetAlpha(0.6f);
    GameObject& card = Box(*root, "Card", (L::kCanvasW - 520) / 2, (L::kCanvasH - 300) / 2, 520, 300);
    Paint(card, art::Key("loadingCard"), [](cairo_t* cr, int w, int h) { art::Panel(cr, w, h); });
    GameObject& row = Box(card, "Squares", 80, 60, 360, 110);
    auto& wait = row.AddComponent<WaitingAnimation>();
    for (int i = 0; i < 5; ++i) {
        GameObject& sq = Box(row, "Square" + std::to_string(i), i * 74.0f + 6, 25, 56, 56);
        Paint(sq, art::Key("square"), [](cairo_t* cr, int w, int h) { art::Square(cr, w, h); });
        wait._squares.emplace_back(&sq);
    }
    Label(card, "Text", "Please wait", 20, 170, 480, 70, Muted(40));
}

void BuildError(GameObject& parent, PopupsManager& manager) {
    constexpr float kH = 900;
    GameObject* root = nullptr;
    GameObject& panel = DimmedPopup(parent, PopupsManager::kError, 0.86f, kH, root);
    Badge(panel, art::Icon::Close, art::kPink);
    Label(panel, "Title", "Something went wrong", 40, 250, kPanelW - 80, 100, Ink(66, true));
    auto& name = Label(panel, "Name", "", 60, 360, kPanelW - 120, 60, Muted(36));
    auto& detail = Label(panel, "Detail", "", 80, 430, kPanelW - 160, 190, Ink(40));
    detail.SetWrap(true);
    auto& popup = root->AddComponent<ErrorPopup>();
    popup.errorName = &name;
    popup.errorDetail = &detail;
    manager.errorPopup = &popup;
    engine::WeakRef<ErrorPopup> ref(&popup);
    TextButton(panel, "CloseApplication", "CLOSE APP", art::ButtonStyle::Danger, (kPanelW - 520) / 2, kH - 250, 520,
               150, [ref] {
                   if (auto* p = ref.get()) p->CloseApplication();
               });
}

void BuildAlert(GameObject& parent, PopupsManager& manager) {
    constexpr float kH = 640;
    GameObject* root = nullptr;
    GameObject& panel = DimmedPopup(parent, PopupsManager::kAlert, 0.6f, kH, root);
    auto& text = Label(panel, "Text", "", 80, 80, kPanelW - 160, 280, Ink(46));
    text.SetWrap(true);
    auto& alert = root->AddComponent<AlertPopup>();
    alert.alertText = &text;
    alert.panel = &panel;
    manager.alertPopup = &alert;
    engine::WeakRef<AlertPopup> ref(&alert);
    TextButton(panel, "Ok", "OK", art::ButtonStyle::Primary, (kPanelW - 400) / 2, kH - 240, 400, 150, [ref] {
        if (auto* a = ref.get()) a->Close();
    });
}

void BuildQuery(GameObject& parent, PopupsManager& manager) {
    constexpr float kH = 640;
    GameObject* root = nullptr;
    GameObject& panel = DimmedPopup(parent, PopupsManager::kQuery, 0.6f, kH, root);
    auto& text = Label(panel, "Text", "", 80, 80, kPanelW - 160, 280, Ink(46));
    text.SetWrap(true);
    auto& query = root->AddComponent<QueryPopup>();
    query.messageText = &text;
    query.noButton = &TextButton(panel, "No", "NO", art::ButtonStyle::Secondary, 70, kH - 240, 370, 150, {});
    query.yesButton = &TextButton(panel, "Yes", "YES", art::ButtonStyle::Primary, kPanelW - 70 - 370, kH - 240, 370,
                                  150, {});
    manager.queryPopup = &query;
}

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

engine::GameObject& BuildAnimatedPopup(engine::GameObject& parent, const char* name, float panelH,
                                       engine::GameObject*& root) {
    return AnimatedPopup(parent, name, panelH, root);
}

PopupsManager& BuildPopups(engine::GameObject& parent, const PopupsSetup& setup) {
    auto& manager = parent.AddComponent<PopupsManager>();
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
