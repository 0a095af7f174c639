/*
 * Builds the tournament screens and popups in code and gives their components their behaviour.
 * BuildTournamentScreens adds the controller to the host, hands it the objects it fills in later,
 * and wires both directions: the navigator's calls into the controller and the controller's links
 * back to screens and popups. ConnectTournamentsToTable adds the links that reach the card table.
 * Records flow from the controller into the setInfo methods, which write the texts and start
 * picture downloads; presses flow back to the controller. Callbacks that may outlive a component
 * hold a weak reference and do nothing once it is gone.
 */
#include "competition/TournamentScreens.hpp"

#include <ctime>

#include <fmt/format.h>

#include "base/text/EmailAddress.hpp"
#include "common/storage/LocalPrefs.hpp"
#include "competition/CompetitionUi.hpp"
#include "competition/TournamentTimings.hpp"
#include "competition/TournamentsController.hpp"
#include "competition/TournamentsLayout.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/ui/Button.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/InputField.hpp"
#include "engine/ui/Text.hpp"
#include "engine/ui/Utf8.hpp"
#include "game/CardLogic.hpp"
#include "game/UndoPerformer.hpp"
#include "platform/ShareSheet.hpp"
#include "shell/Art.hpp"
#include "shell/GameplayBridge.hpp"
#include "shell/Layout.hpp"
#include "shell/MenuScreen.hpp"
#include "shell/PopupsManager.hpp"
#include "shell/Screens.hpp"
#include "shell/TransitionsController.hpp"
#include "shell/Ui.hpp"

namespace competition {

namespace L = shell::layout;
namespace T = tournaments_layout;
namespace art = shell::art;
using engine::GameObject;
using shell::ui::Box;
using shell::ui::Label;
using shell::ui::LabelStyle;
using shell::ui::TextButton;

namespace {

void Show(engine::ui::Image* image, const Picture& p) {
    if (image) image->SetPainted(p.key, p.painter);
}

// Turns a method without arguments into a callback for buttons, popups and links. The weak
// reference is resolved at each call, so a press that arrives after the component is destroyed has
// no effect.
template <class C> std::function<void()> Call(engine::WeakRef<C> ref, void (C::*method)()) {
    return [ref, method] {
        if (auto* c = ref.get()) (c->*method)();
    };
}

std::string Two(std::int64_t v) { return fmt::format("{:02}", v); }

}  // namespace

// ---- texts ----------------------------------------------------------------------

std::string EndsText(std::int64_t endDateMs) {
    static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Whole seconds are enough because the text stops at minutes: 1700000000000 ms becomes
    // 1700000000 s. localtime_r then converts to the device's time zone, so players in different
    // zones read different hours for the same end date. It writes into the caller's own tm, not a
    // shared static one.
    const std::time_t seconds = static_cast<std::time_t>(endDateMs / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    return fmt::format("Ends {} {}, {:02}:{:02}", local.tm_mday, kMonths[local.tm_mon % 12], local.tm_hour,
                       local.tm_min);
}

// Shows minutes and seconds below one hour and adds the hours from 3600 on: 125 gives "02:05",
// 3599 gives "59:59" and 3725 gives "01:02:05". Negative input counts as 0 and gives "00:00".
std::string DurationText(int seconds) {
    if (seconds < 0) seconds = 0;
    const int h = seconds / 3600 % 24;
    const int m = seconds / 60 % 60;
    const int s = seconds % 60;
    if (seconds < 3600) return Two(m) + ":" + Two(s);
    return Two(h) + ":" + Two(m) + ":" + Two(s);
}

std::string WinPercentText(int wins, int played) {
    // Also keeps the division below away from zero for a player without games.
    if (played <= 0) return "0%";
    const float percent = static_cast<float>(wins) / static_cast<float>(played) * 100.0f;
    // Two decimals are printed first and the trailing zeros cut afterwards: 1 of 8 goes "12.50" to
    // "12.5%", and 1 of 2 goes "50.00" to "50." to "50%". The point always stops the loop, so the
    // zeros of "100.00" before it survive and the result is "100%".
    std::string text = fmt::format("{:.2f}", percent);
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text + "%";
}

// ---- a list entry ----------------------------------------------------------------

void TournamentButton::setInfo(const TournamentInfo& info) {
    // The first entry stands in for a type without its own pictures. The search does not stop at a
    // match, so with duplicate types the last one wins. An empty list leaves the pictures as they
    // are.
    const TournamentButtonUISet* set = uiAssets.empty() ? nullptr : &uiAssets.front();
    for (const auto& s : uiAssets)
        if (s.type == info.type) set = &s;
    if (set) {
        Show(background.get(), set->buttonBG);
        Show(icon.get(), set->icon);
    }
    if (auto* l = label.get()) l->SetText(info.prize.buttonText);
    if (auto* c = countdown.get()) c->SetText(EndsText(info.endDate));
    type = info.type;
    if (info.prize.buttonImage.empty()) return;
    // An inactive entry only notes the address, and OnEnable starts the download once the entry is
    // shown. An active one has already had its OnEnable, so it fetches at once.
    if (gameObject().activeInHierarchy())
        fetchIcon(info.prize.buttonImage);
    else
        _imageUrl = info.prize.buttonImage;
}

void TournamentButton::OnEnable() {
    if (!_imageUrl.empty()) fetchIcon(_imageUrl);
}

void TournamentButton::fetchIcon(const std::string& url) {
    // The placeholder replaces the icon while the download runs. The callback swaps them back on
    // success and on failure alike, so after a failure the icon painted by setInfo shows again
    // instead of an endless placeholder.
    if (auto* i = icon.get()) i->gameObject().SetActive(false);
    if (auto* l = loading.get()) l->SetActive(true);
    // The list may be rebuilt before the answer arrives, so the callback must not hold a plain
    // pointer to this entry.
    engine::WeakRef<TournamentButton> self(this);
    FetchPicture(url, [self](std::optional<Picture> picture) {
        auto* me = self.get();
        if (!me) return;
        if (picture) {
            Show(me->icon.get(), *picture);
            // Cleared only on success: an address noted by setInfo stays in place after a failure,
            // and the next OnEnable tries it again.
            me->_imageUrl.clear();
        }
        if (auto* i = me->icon.get()) i->gameObject().SetActive(true);
        if (auto* l = me->loading.get()) l->SetActive(false);
    });
}

void TournamentButton::pressed() {
    if (auto* c = TournamentsController::instance) c->playTournament(type);
}

// ---- the prize popup ---------------------------------------------------------------

void TournamentPrizeInfo::setInfo(const TournamentInfo& info) {
    if (auto* t = title.get()) t->SetText(info.prize.name);
    if (auto* c = countdown.get()) c->SetText(EndsText(info.endDate));
    type = info.type;
    // Works like the list entry: fetch now if the popup is showing, otherwise leave the address
    // for OnEnable.
    if (gameObject().activeInHierarchy())
        fetch(info.prize.image);
    else
        _imageUrl = info.prize.image;
}

// With no address waiting, the popup shows what it already holds, so reopening it costs no
// download.
void TournamentPrizeInfo::OnEnable() {
    if (!_imageUrl.empty())
        fetch(_imageUrl);
    else
        showHeld();
}

void TournamentPrizeInfo::Update() {
    // Runs on each update while the popup is enabled, not just once on opening. The function comes
    // from the setup and may be unset, and calling an empty std::function would throw.
    if (hideBanner) hideBanner();
}

// Common end of all paths through fetch: no address, picture already held, download succeeded,
// download failed. It swaps the placeholder for the held picture or the trophy. Clearing _imageUrl
// here means that a failed address is not tried again on the next OnEnable, unlike in
// TournamentButton.
void TournamentPrizeInfo::showHeld() {
    if (auto* l = loading.get()) l->SetActive(false);
    Show(image.get(), currentImage ? *currentImage : TrophyPicture());
    if (auto* i = image.get()) i->gameObject().SetActive(true);
    _imageUrl.clear();
}

void TournamentPrizeInfo::fetch(const std::string& url) {
    // One decoded picture is kept together with its address, so asking for the same address again
    // shows it straight from memory.
    if (url.empty() || (currentImage && currentImageUrl == url)) return showHeld();
    if (auto* i = image.get()) i->gameObject().SetActive(false);
    if (auto* l = loading.get()) l->SetActive(true);
    engine::WeakRef<TournamentPrizeInfo> self(this);
    // The address is captured as a copy because OnEnable passes _imageUrl itself by reference, and
    // showHeld clears that member. The copy becomes the key for the held picture.
    FetchPicture(url, [self, url](std::optional<Picture> picture) {
        auto* me = self.get();
        if (!me) return;
        if (picture) {
            me->currentImage = std::move(picture);
            me->currentImageUrl = url;
        } else {
            // Picture and address are dropped together. If the old address stayed without its
            // picture, the pair would no longer describe what is held; with both gone, showHeld
            // falls back to the trophy.
            me->currentImage.reset();
            me->currentImageUrl.clear();
        }
        me->showHeld();
    });
}

// ---- the player's details -------------------------------------------------------------

bool EnterInfoTournament::NameAcceptable(const std::string& name) {
    // Spaces around the name do not count (the server trims them too).
    const auto first = name.find_first_not_of(' ');
    // An empty name and one made of spaces both end here, which also keeps npos out of the substr
    // below.
    if (first == std::string::npos) return false;
    // For " Ann " the first letter is at 1 and the last at 3, so the length is 3 - 1 + 1 = 3 and
    // the name passes the limit of at least three.
    const std::string trimmed = name.substr(first, name.find_last_not_of(' ') - first + 1);
    return engine::ui::utf8::Count(trimmed) > 2;
}

bool EnterInfoTournament::EmailAcceptable(const std::string& email) { return ::text::IsEmailAddress(email); }

// Starts with everything off, then listens to both fields, then loads the details saved by
// enterTournament. Returning players therefore find their fields filled in and the button ready if
// the saved values still pass.
void EnterInfoTournament::Start() {
    if (auto* b = cta.get()) b->SetInteractable(false);
    if (auto* t = nameTick.get()) t->SetActive(false);
    if (auto* t = emailTick.get()) t->SetActive(false);
    engine::WeakRef<EnterInfoTournament> self(this);
    for (auto* f : {nameField.get(), emailField.get()})
        if (f)
            f->onValueChanged.AddListener([self](const std::string&) {
                if (auto* me = self.get()) me->validate();
            });
    if (auto* f = nameField.get()) f->SetText(Ostrel::LocalPrefs::GetString(kNameKey, ""));
    if (auto* f = emailField.get()) f->SetText(Ostrel::LocalPrefs::GetString(kEmailKey, ""));
    // Sets the ticks and the button from the loaded texts without relying on SetText to raise
    // onValueChanged.
    validate();
}

// Runs after each change in either field and judges both afresh, so the button always matches the
// pair. A missing field counts as not acceptable; the check comes first in each condition because
// the text is read through the same reference.
void EnterInfoTournament::validate() {
    const bool nameOk = nameField.get() && NameAcceptable(nameField->text());
    const bool emailOk = emailField.get() && EmailAcceptable(emailField->text());
    if (auto* t = nameTick.get()) t->SetActive(nameOk);
    if (auto* t = emailTick.get()) t->SetActive(emailOk);
    if (auto* b = cta.get()) b->SetInteractable(nameOk && emailOk);
}

// Reached through the confirm button, which validate keeps disabled until both values pass. The
// texts are saved as typed, spaces included, before the controller is told, so they are there for
// the next Start whatever the controller does with them.
void EnterInfoTournament::enterTournament() {
    if (!nameField.get() || !emailField.get()) return;
    const std::string name = nameField->text();
    const std::string email = emailField->text();
    Ostrel::LocalPrefs::SetString(kNameKey, name);
    Ostrel::LocalPrefs::SetString(kEmailKey, email);
    if (auto* c = TournamentsController::instance) c->userInfoEntered(name, email);
}

// ---- the summary ------------------------------------------------------------------------

void TournamentSummary::setInfo(int time, int moves, const TournamentStats& stats) {
    // Writes a text only where the label still exists, so a panel built without some rows can be
    // filled too. The time and moves are those of the game just finished; the other rows come from
    // the player's totals.
    auto set = [](const engine::WeakRef<engine::ui::Text>& t, const std::string& text) {
        if (auto* l = t.get()) l->SetText(text);
    };
    set(totalTime, DurationText(time));
    set(totalMoves, std::to_string(moves));
    set(played, std::to_string(stats.gamesPlayed));
    set(won, std::to_string(stats.wins));
    set(winPercent, WinPercentText(stats.wins, stats.gamesPlayed));
    set(bestTime, DurationText(stats.bestTime));
    set(fewestMoves, std::to_string(stats.leastMoves));
}

void TournamentSummary::OnEnable() {
    // Tweens left from an earlier showing are stopped first. Otherwise they would keep scaling the
    // same rows that are set back to zero below, and the two animations would fight over them.
    for (auto& t : grow_) t.Kill();
    grow_.clear();
    for (auto& ref : growWhenEnabled) {
        GameObject* g = ref.get();
        if (!g) continue;
        g->transform().SetLocalScale(0.0f);
        auto tween = engine::Tween::Scale(*g, 1.0f, timing::kSummaryGrow);
        tween.SetDelay(timing::kSummaryGrowDelay);
        // Kept so that the next OnEnable can stop it.
        grow_.push_back(tween);
    }
}

void TournamentSummary::shareResults() {
    if (!shareSheet) return;
    platform::ShareRequest request;
    request.subject = "Vozeruzaz: Brightpip";
    // Takes the time and moves from the labels, so the message matches what the player sees: a
    // game of 125 seconds reads "Completed in 02:05". It therefore depends on setInfo having
    // filled them.
    request.text = "I just completed another solitaire!\nCompleted in " + (totalTime.get() ? totalTime->text() : "") +
                   "\n" + (totalMoves.get() ? totalMoves->text() : "") + " Moves\n\n" + _link;
    shareSheet->Share(request);
}

// ---- building -----------------------------------------------------------------------------

namespace {

// One line of the summary: the caption takes the left half and the value the right half of the
// panel less 80 on each side. The value starts blank and is returned for the caller to keep, since
// setInfo fills it later. The row also joins the list that OnEnable grows, so a new row needs no
// further step to be animated.
engine::ui::Text& SummaryRow(GameObject& panel, const char* name, const char* caption, float y,
                             std::vector<engine::WeakRef<GameObject>>& grow) {
    const float w = shell::kPopupPanelW;
    GameObject& row = Box(panel, name, 80, y, w - 160, 90);
    Label(row, "Caption", caption, 0, 0, (w - 160) / 2, 90, Style(44, false, engine::render::HAlign::Left, art::kInk));
    auto& value = Label(row, "Value", "", (w - 160) / 2, 0, (w - 160) / 2, 90,
                        Style(48, true, engine::render::HAlign::Right, art::kViolet));
    grow.push_back(&row);
    return value;
}

GameObject& Tick(GameObject& parent, float x, float y) {
    GameObject& tick = Box(parent, "Tick", x, y, 70, 70);
    shell::ui::Paint(tick, art::Key("icon", static_cast<int>(art::Icon::Check)),
                     [](cairo_t* cr, int w, int h) { art::PaintIcon(cr, w, h, art::Icon::Check, art::kPink); });
    return tick;
}

}  // namespace

TournamentScreensBuilt BuildTournamentScreens(GameObject& host, GameObject& screens, GameObject& popupsRoot,
                                              GameObject* header, shell::TransitionsController& navigator,
                                              shell::PopupsManager& popups, const TournamentScreensSetup& setup) {
    TournamentScreensBuilt built;
    auto& controller = host.AddComponent<TournamentsController>();
    built.controller = &controller;
    // The callbacks below capture these instead of the references passed in, because buttons,
    // links and popups may call them after one of the targets has been destroyed.
    engine::WeakRef<TournamentsController> cref(&controller);
    engine::WeakRef<shell::TransitionsController> nav(&navigator);
    engine::WeakRef<shell::PopupsManager> pm(&popups);
    const float w = shell::kPopupPanelW;
    const float contentW = L::kCanvasW - 2 * L::kSideMargin;

    // The list.
    GameObject& list = shell::BuildScreenFrame(screens, shell::screen::Tournaments, "Tournaments");
    built.list = &list;
    GameObject& container = Box(list, "List", L::kSideMargin, T::kListTop, contentW, 4 * (T::kEntryH + T::kEntryGap));
    controller.listContainer = &container;
    auto& none = Label(list, "NoTournaments", "No tournaments are running right now. Come back soon!", L::kSideMargin,
                       T::kListTop, contentW, 300, Style(46));
    none.SetWrap(true);
    controller.noTournamentsText = &none.gameObject();
    // The details popup is built further down, so it is looked up by name when the button is
    // pressed, not now.
    auto& edit = TextButton(list, "EditDetails", "EDIT MY DETAILS", art::ButtonStyle::Ghost, (L::kCanvasW - 600) / 2,
                            T::kEditTop, 600, 130, [pm] {
                                if (auto* p = pm.get())
                                    p->showAnimatedPopup(*p->gameObject().Find(TournamentsController::kDetailsPopup));
                            });
    controller.editDetailsButton = &edit.gameObject();
    controller.makeEntry = [](GameObject& parent, const TournamentInfo& info) -> TournamentButton* {
        // The number of entries already there decides the position: the first sits at 0, the
        // second at kEntryH + kEntryGap. Old entries must have left the container before the list
        // is refilled, or the new ones start below them.
        const std::size_t index = parent.Children().size();
        const float entryW = L::kCanvasW - 2 * L::kSideMargin;
        GameObject& entry =
            Box(parent, "Entry_" + info.type, 0, index * (T::kEntryH + T::kEntryGap), entryW, T::kEntryH);
        auto& button = entry.AddComponent<TournamentButton>();
        button.background = &shell::ui::Solid(entry, art::kViolet);
        GameObject& icon = Box(entry, "Icon", T::kIconX, (T::kEntryH - T::kIcon) / 2, T::kIcon, T::kIcon);
        button.icon = &icon.AddComponent<engine::ui::Image>();
        GameObject& loading = Box(entry, "Loading", T::kIconX, (T::kEntryH - T::kIcon) / 2, T::kIcon, T::kIcon);
        Label(loading, "Text", "...", 0, 0, T::kIcon, T::kIcon, Style(60, true));
        loading.SetActive(false);
        button.loading = &loading;
        button.label = &PlainLabel(entry, "Label", T::kLabelX, T::kLabelTop, entryW - T::kLabelX - 30, 90,
                                   Style(54, true, engine::render::HAlign::Left));
        button.countdown = &Label(entry, "Ends", "", T::kLabelX, T::kEndsTop, entryW - T::kLabelX - 30, 60,
                                  Style(36, false, engine::render::HAlign::Left));
        engine::WeakRef<TournamentButton> bref(&button);
        shell::ui::Pressable(entry).onClick.AddListener(Call(bref, &TournamentButton::pressed));
        // Comes after the assignments above: setInfo skips references that are still empty, so an
        // earlier call would leave the label, countdown and pictures unset without any error.
        button.setInfo(info);
        return &button;
    };
    navigator.RegisterScreen(shell::screen::Tournaments, &list);

    // The rules screen.
    GameObject& rules = shell::BuildScreenFrame(screens, shell::screen::TournamentRules, "Rules");
    built.rules = &rules;
    GameObject& rulesBg = Box(rules, "Background", 0, L::kHeaderH, L::kCanvasW, 1920 - L::kHeaderH);
    rulesBg.SetAsFirstSibling();
    controller.rulesBackground = &rulesBg.AddComponent<engine::ui::Image>();
    auto& rulesText = PlainLabel(rules, "Rules", L::kSideMargin, T::kRulesTop, contentW, T::kRulesH,
                                 Style(42, false, engine::render::HAlign::Left));
    rulesText.SetWrap(true);
    controller.rulesText = &rulesText;
    auto& prizeText = PlainLabel(rules, "TournamentText", L::kSideMargin, T::kPrizeTextTop, contentW, 300,
                                 Style(44, true, engine::render::HAlign::Left, art::kGold));
    prizeText.SetWrap(true);
    controller.tournamentText = &prizeText;
    navigator.RegisterScreen(shell::screen::TournamentRules, &rules);

    // Each BuildAnimatedPopup call below sets this to the new popup's root and returns the panel
    // inside it. Contents go on the panel, the component and the registration on the root. Finish
    // with one popup before building the next, as the variable is reused.
    GameObject* root = nullptr;
    // The prize popup.
    GameObject& prizePanel =
        shell::BuildAnimatedPopup(popupsRoot, TournamentsController::kPrizePopup, T::kPrizeH, root);
    auto& prize = root->AddComponent<TournamentPrizeInfo>();
    prize.hideBanner = setup.hideBanner;
    prize.title = &PlainLabel(prizePanel, "Title", 40, 50, w - 80, 100,
                              Style(58, true, engine::render::HAlign::Center, art::kInk));
    prize.countdown = &Label(prizePanel, "Ends", "", 40, 150, w - 80, 60,
                             Style(38, false, engine::render::HAlign::Center, art::kMuted));
    GameObject& image = Box(prizePanel, "Image", (w - 460) / 2, 240, 460, 460);
    prize.image = &image.AddComponent<engine::ui::Image>();
    prize.image->SetPreserveAspect(true);
    GameObject& prizeLoading = Box(prizePanel, "Loading", (w - 460) / 2, 240, 460, 460);
    Label(prizeLoading, "Text", "...", 0, 0, 460, 460, Style(80, true, engine::render::HAlign::Center, art::kMuted));
    prizeLoading.SetActive(false);
    prize.loading = &prizeLoading;
    TextButton(prizePanel, "Rules", "RULES", art::ButtonStyle::Secondary, 70, 780, 370, 150,
               Call(cref, &TournamentsController::showTournamentRules));
    // Shared by the PLAY button and the popup's registration, so both ways of leaving do the same:
    // they hide the popup and start nothing themselves.
    auto closePrize = [pm] {
        if (auto* p = pm.get())
            if (auto* g = p->gameObject().Find(TournamentsController::kPrizePopup)) p->hideAnimatedPopup(*g);
    };
    TextButton(prizePanel, "Play", "PLAY", art::ButtonStyle::Primary, w - 70 - 370, 780, 370, 150, closePrize);
    controller.prizePopup = &prize;
    popups.RegisterPopup(TournamentsController::kPrizePopup, root, closePrize);

    // The player's details.
    GameObject& detailsPanel =
        shell::BuildAnimatedPopup(popupsRoot, TournamentsController::kDetailsPopup, T::kDetailsH, root);
    Label(detailsPanel, "Title", "Your details", 40, 50, w - 80, 100,
          Style(58, true, engine::render::HAlign::Center, art::kInk));
    auto& explain =
        Label(detailsPanel, "Explain", "We contact the winners to hand over their prizes. Nobody else sees these.", 60,
              150, w - 120, 140, Style(36, false, engine::render::HAlign::Center, art::kMuted));
    explain.SetWrap(true);
    auto& details = root->AddComponent<EnterInfoTournament>();
    auto& name = Field(detailsPanel, "Name", "Your name", 60, 320, w - 220, 120, 42);
    name.SetCharacterLimit(64);
    details.nameField = &name;
    details.nameTick = &Tick(detailsPanel, w - 140, 345);
    auto& email = Field(detailsPanel, "Email", "Your e-mail", 60, 480, w - 220, 120, 42);
    // Uses the address checker's own limit, so the field and the check cannot drift apart.
    email.SetCharacterLimit(static_cast<int>(::text::kMaxEmailBytes));
    email.SetContentType(engine::ui::ContentType::EmailAddress);
    details.emailField = &email;
    GameObject& emailTick = Tick(detailsPanel, w - 140, 505);
    // Both ticks are created as "Tick" in the same panel; the new name keeps them apart when
    // looked up by name.
    emailTick.SetName("EmailTick");
    details.emailTick = &emailTick;
    engine::WeakRef<EnterInfoTournament> dref(&details);
    // Goes through the controller instead of hiding the popup here, so the controller learns that
    // the player declined. The registration below uses the same method, which makes both exits
    // equal.
    TextButton(detailsPanel, "Cancel", "NOT NOW", art::ButtonStyle::Secondary, 70, 680, 370, 150,
               Call(cref, &TournamentsController::userInfoDismissed));
    details.cta = &TextButton(detailsPanel, "Confirm", "ENTER", art::ButtonStyle::Primary, w - 70 - 370, 680, 370, 150,
                              Call(dref, &EnterInfoTournament::enterTournament));
    popups.RegisterPopup(TournamentsController::kDetailsPopup, root,
                         Call(cref, &TournamentsController::userInfoDismissed));

    // The summary.
    GameObject& summaryPanel =
        shell::BuildAnimatedPopup(popupsRoot, TournamentsController::kSummaryPopup, T::kSummaryH, root);
    auto& summary = root->AddComponent<TournamentSummary>();
    summary.shareSheet = setup.shareSheet;
    Label(summaryPanel, "Title", "Tournament win!", 40, 40, w - 80, 100,
          Style(60, true, engine::render::HAlign::Center, art::kInk));
    summary.totalTime = &SummaryRow(summaryPanel, "TotalTime", "Time", 170, summary.growWhenEnabled);
    summary.totalMoves = &SummaryRow(summaryPanel, "TotalMoves", "Moves", 270, summary.growWhenEnabled);
    summary.played = &SummaryRow(summaryPanel, "Played", "Played", 400, summary.growWhenEnabled);
    summary.won = &SummaryRow(summaryPanel, "Won", "Wins", 500, summary.growWhenEnabled);
    summary.winPercent = &SummaryRow(summaryPanel, "WinPercent", "Win rate", 600, summary.growWhenEnabled);
    summary.bestTime = &SummaryRow(summaryPanel, "BestTime", "Best time", 700, summary.growWhenEnabled);
    summary.fewestMoves = &SummaryRow(summaryPanel, "FewestMoves", "Fewest moves", 800, summary.growWhenEnabled);
    engine::WeakRef<TournamentSummary> sref(&summary);
    // Leaving the summary also means playing again: the button and the registered close action
    // share this callback, so neither can hide the popup without telling the controller. The popup
    // is asked to hide first, then the controller carries on.
    auto closeSummary = [pm, cref] {
        if (auto* p = pm.get())
            if (auto* g = p->gameObject().Find(TournamentsController::kSummaryPopup)) p->hideAnimatedPopup(*g);
        if (auto* c = cref.get()) c->playAgain();
    };
    TextButton(summaryPanel, "Share", "SHARE", art::ButtonStyle::Secondary, 70, 980, 370, 150,
               Call(sref, &TournamentSummary::shareResults));
    TextButton(summaryPanel, "PlayAgain", "PLAY AGAIN", art::ButtonStyle::Primary, w - 70 - 370, 980, 370, 150,
               closeSummary);
    controller.summaryPopup = &summary;
    popups.RegisterPopup(TournamentsController::kSummaryPopup, root, closeSummary);

    // The ended popup.
    GameObject& endedPanel =
        shell::BuildAnimatedPopup(popupsRoot, TournamentsController::kEndedPopup, T::kEndedH, root);
    auto& endedText = Label(endedPanel, "Text", "This tournament has ended. Thanks for playing!", 60, 60, w - 120, 240,
                            Style(50, true, engine::render::HAlign::Center, art::kInk));
    endedText.SetWrap(true);
    auto closeEnded = [pm] {
        if (auto* p = pm.get())
            if (auto* g = p->gameObject().Find(TournamentsController::kEndedPopup)) p->hideAnimatedPopup(*g);
    };
    TextButton(endedPanel, "Ok", "OK", art::ButtonStyle::Primary, (w - 400) / 2, 360, 400, 150, closeEnded);
    popups.RegisterPopup(TournamentsController::kEndedPopup, root, closeEnded);

    // The header countdown and the wins counter.
    if (header) {
        // Built only when a header was passed in. Without one, the countdown references of the
        // controller and the navigator are left untouched by this function.
        GameObject& countdown =
            Box(*header, "TournamentCountdown", T::kCountdownX, 30, T::kCountdownW, L::kHeaderH - 60);
        controller.countdownLarge =
            &Label(countdown, "Large", "", 0, 0, T::kCountdownW, L::kHeaderH - 60, Style(56, true));
        // Occupies the same box as the large label, so the two are meant to be shown in turn, not
        // together.
        controller.countdownSmall =
            &Label(countdown, "Small", "", 0, 0, T::kCountdownW, L::kHeaderH - 60, Style(56, true));
        // kTicketsX is measured from the header, but the label is a child of the countdown box, so
        // the box's own offset is taken off.
        controller.ticketsCount = &Label(countdown, "Tickets", "0", T::kTicketsX - T::kCountdownX, 0, 120,
                                         L::kHeaderH - 60, Style(48, true, engine::render::HAlign::Center, art::kGold));
        countdown.SetActive(false);
        controller.headerCountdown = &countdown;
        navigator.tournaments.countdown = &countdown;
    }

    // The navigator's view.
    navigator.tournaments.isTournamentActive = [cref] { return cref.get() && cref->isTournamentActive(); };
    navigator.tournaments.exitTournament = Call(cref, &TournamentsController::exitTournament);
    // Needs its own lambda because Call accepts only methods without arguments, and this one takes
    // a parameter, passed here as null.
    navigator.tournaments.checkIfTournamentFinished = [cref] {
        if (auto* c = cref.get()) c->checkIfTournamentFinished(nullptr);
    };
    navigator.tournaments.showPrizeInfo = Call(cref, &TournamentsController::showPrizeInfo);

    // The controller's view of the shell.
    TournamentsLinks& links = controller.links;
    // The links are written straight into the controller through the reference, so it can move
    // between screens and popups without holding the navigator or the popup manager. The five
    // links that concern the table are set separately by ConnectTournamentsToTable.
    links.showTournamentsScreen = [nav] {
        if (auto* n = nav.get()) n->showTournaments();
    };
    links.showGameplayTournaments = [nav] {
        if (auto* n = nav.get()) n->showGameplayTournaments();
    };
    links.showRulesScreen = [nav] {
        if (auto* n = nav.get()) n->showTournamentRules();
    };
    links.goBack = [nav] {
        if (auto* n = nav.get()) n->goBack();
    };
    links.showLoading = [pm] {
        if (auto* p = pm.get()) p->showLoading();
    };
    links.hideLoading = [pm] {
        if (auto* p = pm.get()) p->hideLoading();
    };
    links.hideInputBlocker = [pm] {
        if (auto* p = pm.get()) p->hideInputBlocker();
    };
    links.showError = [pm](const std::string& context, const std::string& message) {
        if (auto* p = pm.get()) p->showError(context, message);
    };
    // Popups are found by the name they were built with; a name that is not found does nothing.
    links.showPopup = [pm](const std::string& name) {
        if (auto* p = pm.get())
            if (auto* g = p->gameObject().Find(name)) p->showAnimatedPopup(*g);
    };
    // Hides a popup only while it is active, so the controller may ask without knowing whether it
    // is open, and a closed one does not play its hiding animation.
    links.hidePopup = [pm](const std::string& name) {
        if (auto* p = pm.get())
            if (auto* g = p->gameObject().Find(name); g && g->activeSelf()) p->hideAnimatedPopup(*g);
    };

    // The lobby's way in.
    if (GameObject* logo = screens.Find(std::string(shell::screen::Lobby) + "/Logo")) {
        // Depends on the lobby and its logo being in place before this function runs; otherwise no
        // button is made and lobbyIndicator stays as it was. The x centres the 640 wide button: on
        // a logo 840 wide it is (840 - 640) / 2 = 100.
        auto& enter = TextButton(*logo, "Tournaments", "TOURNAMENTS", art::ButtonStyle::Primary,
                                 (logo->transform().sizeDelta().x - 640) / 2, T::kLobbyButtonTop, 640, 110, [cref] {
                                     if (auto* c = cref.get()) c->showTournaments(true);
                                 });
        controller.lobbyIndicator = &enter.gameObject();
        // Starts hidden; the controller holds it as lobbyIndicator and can show it from there.
        enter.gameObject().SetActive(false);
    }
    return built;
}

// Fills the links that act on the cards. The callbacks keep a reference to the bridge, not a weak
// one, so the bridge must live as long as the controller may use its links.
void ConnectTournamentsToTable(TournamentsController& controller, shell::GameplayBridge& bridge) {
    // Looked up afresh at each call, because the screen may be absent now or be replaced later.
    // Each user checks for null, and for the part of the table it needs.
    auto table = [&bridge]() -> game::Table* { return bridge.screen ? &bridge.screen->table() : nullptr; };
    TournamentsLinks& links = controller.links;
    // The inner function is tested when called, so one assigned to the bridge after this point is
    // still picked up.
    links.updateBGAndCards = [&bridge] {
        if (bridge.link.updateBGAndCards) bridge.link.updateBGAndCards();
    };
    links.writeUndoState = [table] {
        if (auto* t = table(); t && t->logic) t->logic->WriteUndoState();
    };
    // Without a table or its undo part the caller gets an empty record, so it needs no null check
    // of its own.
    links.gameRecord = [table] {
        auto* t = table();
        return t && t->undo ? t->undo->getGameRecord() : rules::GameRecord{};
    };
    links.deleteLastGame = [table] {
        if (auto* t = table(); t && t->undo) t->undo->DeleteLastGame();
    };
    // The same deletion as deleteLastGame, followed by a reset of the undo states, both on the one
    // table looked up at the start.
    links.deleteLastGameAndResetUndo = [table] {
        if (auto* t = table(); t && t->undo) {
            t->undo->DeleteLastGame();
            t->undo->ResetUndoStates();
        }
    };
}

}  // namespace competition
