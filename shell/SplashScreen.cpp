/*
 * Builds the two start-up splash scenes and runs them while the main scene loads behind them. Each
 * splash starts the load with activation held back, waits until progress reaches the hold point,
 * fades out and then allows activation, which lets the main scene take over. The maker splash also
 * waits for its logo: the words animation ends with an event, SplashSceneEvent passes it on, and
 * LogoFinish() grows the logo and sets the flag that Watch() is waiting for. The game splash has
 * no such condition and waits for the load alone.
 */
#include "shell/SplashScreen.hpp"

#include <algorithm>
#include <cctype>

#include "common/storage/Debug.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/Scene.hpp"
#include "engine/core/World.hpp"
#include "engine/tween/TweenManager.hpp"
#include "engine/ui/CanvasGroup.hpp"
#include "shell/Art.hpp"
#include "shell/Canvas.hpp"
#include "shell/Layout.hpp"
#include "shell/ShellTimings.hpp"
#include "shell/Ui.hpp"

namespace shell {

namespace {
// Load progress at which both splashes treat the main scene as ready while its activation is held
// back.
constexpr float kHoldPoint = 0.9f;

engine::ui::CanvasGroup& GroupOf(engine::GameObject& g) {
    auto* cg = g.GetComponent<engine::ui::CanvasGroup>();
    return cg ? *cg : g.AddComponent<engine::ui::CanvasGroup>();
}
}  // namespace

// Case is ignored, so "Maker" and "OSTREL" both select the maker splash. Anything else, an empty
// setting included, selects the game splash. The lambda takes unsigned char because std::tolower
// is undefined for negative values.
SplashKind ParseSplashKind(const std::string& setting) {
    std::string s = setting;
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return (s == "maker" || s == "ostrel") ? SplashKind::Maker : SplashKind::Game;
}

// ---- LogoAnimator ----------------------------------------------------------

void LogoAnimator::SetTrigger(const std::string& trigger) {
    // Other trigger names are ignored, and the animation plays once per component however often it
    // is triggered.
    if (trigger != kPlayAnimation || played_) return;
    played_ = true;
    StartRoutine(Play());
}

engine::Routine LogoAnimator::Play() {
    engine::GameObject& g = gameObject();
    if (style == Style::Words) {
        auto& group = GroupOf(g);
        // The built position is remembered as the target before the words are shifted by 40 units,
        // so the tween ends exactly where the scene builder put them.
        const engine::Vec2 home = g.transform().anchoredPosition();
        g.transform().SetAnchoredPosition({home.x, home.y + 40});
        group.SetAlpha(0);
        engine::Tween::Fade(group, 1.0f, duration);
        engine::Tween::AnchoredMove(g, home, duration).SetEase(engine::Ease::OutCubic);
    } else {
        g.transform().SetLocalScale(engine::Vec2{0, 1});
        engine::Tween::Scale(g, engine::Vec2{1, 1}, duration).SetEase(engine::Ease::OutCubic);
    }
    // The wait has the same length as the tweens above, so listeners hear the event at about the
    // moment the movement ends.
    co_await engine::WaitForSeconds(duration);
    onAnimationEvent.Invoke();
}

void SplashSceneEvent::splashAnimationEvent() {
    if (auto* s = splashScreen.get()) s->animationGrowEvent();
}

// ---- OstrelSplashScreen ------------------------------------------------------

void OstrelSplashScreen::Start() { StartRoutine(Run()); }

void OstrelSplashScreen::playAnimations() {
    if (auto* a = wordsAnimator.get()) a->SetTrigger(kPlayAnimation);
    if (auto* a = linesAnimator.get()) a->SetTrigger(kPlayAnimation);
}

void OstrelSplashScreen::loadScene() {
    if (load_) return;
    load_ = world().LoadSceneAsync(kMainScene);
    // Activation is switched off right after the request; otherwise the main scene could replace
    // the splash as soon as it has loaded.
    if (load_) load_->allowSceneActivation = false;
}

void OstrelSplashScreen::animationGrowEvent() {
    // One logo finish per splash run, whichever event comes first.
    if (finishing_) return;
    finishing_ = true;
    StartRoutine(LogoFinish());
}

engine::Routine OstrelSplashScreen::Run() {
    co_await engine::WaitForSeconds(timing::kMakerSplashStart);
    // The load must be requested before Watch() starts, because Watch() ends at once when there is
    // no load.
    loadScene();
    playAnimations();
    StartRoutine(Watch());
}

engine::Routine OstrelSplashScreen::LogoFinish() {
    if (auto* logo = ostrelLogo.get()) {
        // Scaled to zero before it is activated, so the logo does not flash at full size.
        logo->transform().SetLocalScale(0.0f);
        logo->SetActive(true);
        engine::Tween::Scale(*logo, 1.0f, timing::kMakerLogoGrow).SetEase(engine::Ease::OutBack);
    }
    // The hold is counted from the start of the growth: of its 1500 ms, 800 go to growing and
    // about 700 show the full logo. With the 200 ms start delay and the 900 ms words animation,
    // the flag is set after about 2600 ms at the earliest.
    co_await engine::WaitForSeconds(timing::kMakerLogoHold);
    finishedAnimation = true;
}

engine::Routine OstrelSplashScreen::Watch() {
    if (!load_) co_return;
    std::shared_ptr<engine::SceneLoad> load = load_;
    // A named awaiter: g++ 12 destroys a capturing lambda twice when it sits
    // in a co_await's temporary.
    engine::WaitUntil heldAndFinished(
        [this, load] { return load->isDone() || (load->progress() >= kHoldPoint && finishedAnimation); });
    co_await heldAndFinished;
    // A load that is already done has no activation left to release, so the fade is skipped.
    if (load->isDone()) co_return;
    if (auto* cg = canvasGroup.get()) engine::Tween::Fade(*cg, 0.0f, timing::kMakerSplashFade);
    co_await engine::WaitForSecondsRealtime(timing::kMakerSplashFadeWait);
    // Released after the fade wait, so the main scene does not cut the fade short.
    load->allowSceneActivation = true;
}

// ---- SplashScreen ----------------------------------------------------------

void SplashScreen::Start() { StartRoutine(Run()); }

void SplashScreen::loadScene() {
    if (load_) return;
    load_ = world().LoadSceneAsync(kMainScene);
    if (load_) load_->allowSceneActivation = false;
}

engine::Routine SplashScreen::Run() {
    // Lets two frames pass before the load is requested.
    for (int i = 0; i < timing::kGameSplashFrames; ++i) co_await engine::NextFrame();
    loadScene();
    if (!load_) co_return;
    std::shared_ptr<engine::SceneLoad> load = load_;
    engine::WaitUntil held([load] { return load->progress() >= kHoldPoint; });  // named: see Watch()
    co_await held;
    // From the hold point to activation takes about a second: 200 ms of holding, then 800 ms for
    // the fade.
    co_await engine::WaitForSecondsRealtime(timing::kGameSplashHold);
    if (auto* logo = SolitaireLogo.get()) engine::Tween::Fade(*logo, 0.0f, timing::kGameSplashFade);
    co_await engine::WaitForSecondsRealtime(timing::kGameSplashFadeWait);
    load->allowSceneActivation = true;
}

// ---- scenes ----------------------------------------------------------------

namespace {

using namespace shell::ui;
namespace L = shell::layout;

void BuildGameSplash(engine::Scene& scene) {
    engine::GameObject& phone = BuildCanvas(scene, "SplashCanvas");
    engine::GameObject& bg = Fill(phone, "Background");
    ScreenBackground(bg);
    engine::GameObject& logo = Box(phone, "SolitaireLogo", 90, 560, 900, 640);
    Paint(logo, art::Key("logo"), [](cairo_t* cr, int w, int h) { art::Logo(cr, w, h); });
    auto& group = logo.AddComponent<engine::ui::CanvasGroup>();
    auto& splash = phone.AddComponent<SplashScreen>();
    splash.SolitaireLogo = &group;
}

// The scene starts as a plain background: the logo is inactive, the words are transparent and the
// lines have zero width. Each stays that way until its step of the sequence runs. The fade at the
// end acts on the group of the whole canvas, so it takes the background along.
void BuildMakerSplash(engine::Scene& scene) {
    engine::GameObject& phone = BuildCanvas(scene, "SplashCanvas");
    engine::GameObject& bg = Fill(phone, "Background");
    Solid(bg, art::kNight);
    auto& group = phone.AddComponent<engine::ui::CanvasGroup>();

    engine::GameObject& logo = Box(phone, "OstrelLogo", (L::kCanvasW - 300) / 2, 560, 300, 300);
    Paint(logo, art::Key("makerEmblem"), [](cairo_t* cr, int w, int h) { art::MakerEmblem(cr, w, h); });
    logo.SetActive(false);

    engine::GameObject& words = Box(phone, "Words", 140, 920, L::kCanvasW - 280, 260);
    Paint(words, art::Key("makerWords"), [](cairo_t* cr, int w, int h) { art::MakerWords(cr, w, h); });
    auto& wordsAnimator = words.AddComponent<LogoAnimator>();
    wordsAnimator.style = LogoAnimator::Style::Words;
    wordsAnimator.duration = timing::kMakerWordsAnimation;
    // Keeps the words hidden during the start delay. Play() finds this group through GroupOf() and
    // fades it in.
    words.AddComponent<engine::ui::CanvasGroup>().SetAlpha(0);

    engine::GameObject& lines = Box(phone, "Lines", 0, 0, L::kCanvasW, L::kCanvasH);
    engine::GameObject& top = Box(lines, "Top", 200, 900, L::kCanvasW - 400, 6);
    Paint(top, art::Key("makerLine"), [](cairo_t* cr, int w, int h) { art::MakerLine(cr, w, h); });
    engine::GameObject& bottom = Box(lines, "Bottom", 200, 1200, L::kCanvasW - 400, 6);
    Paint(bottom, art::Key("makerLine"), [](cairo_t* cr, int w, int h) { art::MakerLine(cr, w, h); });
    auto& linesAnimator = lines.AddComponent<LogoAnimator>();
    linesAnimator.style = LogoAnimator::Style::Lines;
    linesAnimator.duration = timing::kMakerLinesAnimation;
    lines.transform().SetLocalScale(engine::Vec2{0, 1});

    auto& splash = phone.AddComponent<OstrelSplashScreen>();
    splash.canvasGroup = &group;
    splash.wordsAnimator = &wordsAnimator;
    splash.linesAnimator = &linesAnimator;
    splash.ostrelLogo = &logo;
    auto& event = words.AddComponent<SplashSceneEvent>();
    event.splashScreen = &splash;
    engine::WeakRef<SplashSceneEvent> ref(&event);
    // The words animator alone gets a listener, so the end of the lines animation does not start
    // the logo.
    wordsAnimator.onAnimationEvent.AddListener([ref] {
        if (auto* e = ref.get()) e->splashAnimationEvent();
    });
}

}  // namespace

// Both scenes are registered whatever the kind; the kind decides just which name is returned.
std::string RegisterSplashScenes(engine::World& world, SplashKind kind) {
    world.RegisterScene(kGameSplashScene, &BuildGameSplash);
    world.RegisterScene(kMakerSplashScene, &BuildMakerSplash);
    return kind == SplashKind::Maker ? kMakerSplashScene : kGameSplashScene;
}

}  // namespace shell
