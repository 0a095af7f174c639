/*
 * Turns the settings text into three shared lists of link entries and builds the panels, buttons
 * and lobby strip that show them. The controller asks for the settings when it starts, stores the
 * parsed lists in one process-wide state, raises the data hook and then starts an icon routine per
 * list. Displays read that state, make an element for each entry and hand it the shared entry,
 * whose hook tells the element when the icon fetch has finished. A click runs from the row's
 * button to OpenLink, which resolves the link, checks it and passes it to the opener.
 */
#include "shell/CrossPromo.hpp"

#include <algorithm>
#include <cctype>
#include <tuple>

#include "base/json/Records.hpp"
#include "common/HideInReview.hpp"
#include "common/OstrelCommon.hpp"
#include "common/storage/Debug.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/Scene.hpp"
#include "engine/ui/Button.hpp"
#include "engine/ui/CanvasGroup.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/LoadHelper.hpp"
#include "engine/ui/Text.hpp"
#include "shell/Art.hpp"
#include "shell/Layout.hpp"
#include "shell/Ui.hpp"

namespace shell {

namespace {

constexpr const char* kTag = "CrossPromo";

// Belongs to the process and not to the controller, so displays need no pointer to the controller
// and the lists outlast it until Reset.
struct PromoState {
    std::unique_ptr<CrossPromoLists> data;
    Ostrel::Hook<> dataSet{"OnDataSet"};
};
PromoState& S() {
    static PromoState s;
    return s;
}

// Makes fresh entries in the order of the links. They are shared because elements and icon fetches
// may still hold one after the lists have been replaced.
CrossPromoList Entries(const std::vector<CrossPromoLink>& links, bool android) {
    CrossPromoList out;
    for (const CrossPromoLink& l : links) {
        auto entry = std::make_shared<CrossPromoEntry>();
        entry->data = android ? l.android : l.ios;
        out.push_back(std::move(entry));
    }
    return out;
}

}  // namespace

bool IsWebLink(const std::string& url) {
    const auto colon = url.find("://");
    if (colon == std::string::npos || colon + 3 >= url.size()) return false;
    std::string scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The scheme is compared in lower case, so "HTTPS" passes too. A space, control character or
    // DEL anywhere in the text refuses the whole link.
    return (scheme == "http" || scheme == "https") &&
           std::none_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7F; });
}

// ---- controller --------------------------------------------------------------

const CrossPromoLists* CrossPromoController::GetData() { return S().data.get(); }
Ostrel::Hook<>& CrossPromoController::OnDataSet() { return S().dataSet; }
// Destroys the lists object, as a later successful OnSettings does, so a pointer from GetData must
// not be kept across either call. Entries held elsewhere live on.
void CrossPromoController::Reset() {
    S().data.reset();
    S().dataSet.Clear();
}

void CrossPromoController::Start() {
    // The settings may arrive after this component is gone; the weak reference then turns the
    // reply into nothing.
    engine::WeakRef<CrossPromoController> self(this);
    Ostrel::OstrelCommon::GetGameSettings([self](const std::string& text) {
        if (auto* c = self.get()) c->OnSettings(text);
    });
}

void CrossPromoController::OnSettings(const std::string& text) {
    auto parsed = engine::json::Parse<CrossPromoData>(text);
    if (!parsed) {
        Ostrel::Debug::Log("Game settings have no readable crossPromoLinks: " + parsed.error(),
                           Ostrel::LogLevel::Warning, kTag);
        return;
    }
    const CrossPromoLinks& links = parsed->crossPromoLinks;
    // Filled completely before it replaces the stored lists, so a reader finds either the old set
    // or the whole new one.
    auto data = std::make_unique<CrossPromoLists>();
    data->games = Entries(links.games, android);
    data->social = Entries(links.social, android);
    data->lobby = Entries(links.lobby, android);
    S().data = std::move(data);
    // Raised after the lists are stored, because the listeners read them back through GetData.
    OnDataSet().Raise();
    const CrossPromoLists* d = GetData();
    // One routine per list, so a slow icon in one does not hold up the others.
    StartRoutine(FetchIcons(d->games));
    StartRoutine(FetchIcons(d->social));
    // The strip's icons too: without them its entries would never get a picture.
    StartRoutine(FetchIcons(d->lobby));
}

// The list is taken by value: the copy lives in the coroutine's frame, so the loop stays valid
// when the stored lists are replaced or reset between two icons.
engine::Routine CrossPromoController::FetchIcons(CrossPromoList list) {
    for (const auto& entry : list) {
        // Shared with the fetch: the routine may be stopped before it answers.
        auto finished = std::make_shared<bool>(false);
        auto done = [entry, finished](engine::ui::Sprite sprite) {
            entry->Icon = std::move(sprite);
            // Set for an empty sprite as well, and before the hook is raised, so an element
            // attached later takes the direct path in Set and does not wait for a hook that has
            // already fired.
            entry->iconSet = true;
            *finished = true;
            entry->OnTextureSet.Raise();
        };
        // Without a fetcher, or with an icon address that is no web link, the entry finishes at
        // once with an empty sprite. A fetcher has to call done on failure too, since the loop
        // waits for it before the next entry.
        if (fetchIcon && IsWebLink(entry->data.icon))
            fetchIcon(entry->data.icon, done);
        else
            done({});
        // One after another, in list order.
        engine::WaitUntil fetched(
            [finished] { return *finished; });  // named: g++ 12 destroys a temporary's captures twice
        co_await fetched;
    }
}

// ---- entries -------------------------------------------------------------------

void CrossPromoElement::Set(std::shared_ptr<CrossPromoEntry> entry) {
    // The entry must not be null, as its text is read on the next line.
    data = std::move(entry);
    if (auto* c = caption.get()) c->SetText(data->data.displayText);
    // If the fetch has finished, its result is applied now; otherwise the element subscribes and
    // SetSprite runs when the hook is raised.
    if (data->iconSet) {
        SetSprite();
        return;
    }
    engine::WeakRef<CrossPromoElement> self(this);
    waiting_ = data->OnTextureSet.Subscribe([self] {
        if (auto* e = self.get()) e->SetSprite();
    });
}

void CrossPromoElement::SetSprite() {
    // An entry reports its icon once, so the subscription has done its work; on the direct path
    // from Set there may be none to drop.
    waiting_ = {};
    // Without a fetched picture the entry keeps the picture it was made with.
    if (data && data->Icon)
        if (auto* image = icon.get()) image->SetSprite(data->Icon);
    // Means that the wait is over, not that a picture came: it is set after a failed fetch too.
    ImageLoaded = true;
}

// With code "AB12", "c={referralCode}" becomes "c=AB12"; a link without the field comes back
// unchanged. The empty text for an unknown code fails IsWebLink, so OpenLink refuses such a link
// when this serves as its resolver.
std::string WithReferralCode(const std::string& link, const std::optional<std::string>& code) {
    const auto at = link.find(kReferralCodeField);
    if (at == std::string::npos) return link;
    if (!code || code->empty()) return {};
    std::string out = link;
    out.replace(at, std::char_traits<char>::length(kReferralCodeField), *code);
    return out;
}

bool CrossPromoElement::OpenLink() {
    if (!data) return false;
    const std::string url = resolveLink ? resolveLink(data->data.link) : data->data.link;
    // Checked after resolving, so whatever the resolver put into the link has to pass as well.
    if (!IsWebLink(url)) {
        Ostrel::Debug::Log("Promotion link refused (not a web address)", Ostrel::LogLevel::Warning, kTag);
        return false;
    }
    if (!openUrl) return false;
    // The opener returns a text only on failure; an empty optional means the link was opened.
    if (auto error = openUrl(url)) {
        Ostrel::Debug::Log("Promotion link not opened: " + *error, Ostrel::LogLevel::Warning, kTag);
        return false;
    }
    return true;
}

// ---- displays ------------------------------------------------------------------

void PromoListDisplay::OnEnable() {
    const CrossPromoLists* data = CrossPromoController::GetData();
    // A non-empty _elements marks the list as filled. Nothing subscribes here: if the data is
    // missing or the list is empty, the next enable simply tries again.
    if (!_elements.empty() || !data || !makeEntry || !parent) return;
    const CrossPromoList& list = which == Which::Games ? data->games : data->social;
    for (std::size_t i = 0; i < list.size(); ++i) {
        CrossPromoElement& e = makeEntry(*parent.get(), static_cast<int>(i), static_cast<int>(list.size()));
        // Set comes after makeEntry because it writes to the caption and icon that the template
        // has just attached.
        e.Set(list[i]);
        _elements.emplace_back(&e);
    }
}

void LobbyPromoDisplay::Show(bool shown) {
    // Hides through the group and leaves the object active. Deactivating it would run OnDisable,
    // which drops the listener that waits for the data.
    if (auto* group = canvasGroup.get()) {
        group->SetAlpha(shown ? 1.0f : 0.0f);
        group->SetInteractable(shown);
        group->SetBlocksRaycasts(shown);
    }
}

void LobbyPromoDisplay::OnEnable() {
    Show(false);
    if (made) return;
    if (CrossPromoController::GetData()) {
        Make();
        return;
    }
    engine::WeakRef<LobbyPromoDisplay> self(this);
    listener_ = CrossPromoController::OnDataSet().Subscribe([self] {
        if (auto* d = self.get()) d->Make();
    });
    _listenerSet = true;
}

// Stops waiting while the lobby is hidden. Lists that arrive meanwhile are not missed, since the
// next OnEnable looks at GetData first.
void LobbyPromoDisplay::OnDisable() {
    listener_ = {};
    _listenerSet = false;
}

void LobbyPromoDisplay::Make() {
    listener_ = {};
    _listenerSet = false;
    // Set before the checks below, so an empty lobby list also counts as made and is not tried
    // again.
    made = true;
    const CrossPromoLists* data = CrossPromoController::GetData();
    if (!data || data->lobby.empty() || !makeEntry || !parent) return;
    for (std::size_t i = 0; i < data->lobby.size(); ++i) {
        CrossPromoElement& e = makeEntry(*parent.get(), static_cast<int>(i), static_cast<int>(data->lobby.size()));
        e.Set(data->lobby[i]);
        _elements.emplace_back(&e);
    }
    // Reached only with at least one entry, so an empty strip stays invisible and lets clicks
    // through.
    Show(true);
}

// ---- building ------------------------------------------------------------------

namespace {

using namespace shell::ui;
namespace L = shell::layout;

constexpr float kPanelW = 940;
constexpr float kPanelH = 1300;
constexpr float kRowH = 170;
constexpr float kRowGap = 24;
// 1300 - 420 = 880. The list starts at 200 in the panel and so ends at 1080, 30 above the close
// button at 1300 - 190 = 1110.
constexpr float kListH = kPanelH - 420;
constexpr float kIconPx = 120;
constexpr float kTitleButton = 110;
constexpr float kTileW = 220;
constexpr float kTileH = 250;
constexpr float kTileGap = 20;
constexpr float kStripTop = 190;

// An entry's button, icon and caption; the icon starts with a picture of our own.
CrossPromoElement& Element(engine::GameObject& row, engine::GameObject& iconBox, engine::ui::Text& caption,
                           const CrossPromoSetup& setup) {
    auto& image = Paint(iconBox, art::Key("promoIcon"),
                        [](cairo_t* cr, int w, int h) { art::PaintIcon(cr, w, h, art::Icon::Link, art::kGold); });
    image.SetPreserveAspect(true);
    // The picture must not catch the click, which is meant for the button on the row.
    image.SetRaycastTarget(false);
    auto& element = row.AddComponent<CrossPromoElement>();
    element.icon = &image;
    element.caption = &caption;
    element.openUrl = setup.openUrl;
    element.resolveLink = setup.resolveLink;
    engine::WeakRef<CrossPromoElement> self(&element);
    ui::Pressable(row).onClick.AddListener([self] {
        if (auto* e = self.get()) e->OpenLink();
    });
    return element;
}

CrossPromoTemplate ListRow(const CrossPromoSetup& setup) {
    // The setup is captured by copy, because the template is called long after BuildCrossPromo has
    // returned.
    return [setup](engine::GameObject& parent, int index, int count) -> CrossPromoElement& {
        const float w = kPanelW - 80;
        // Rows shrink so that every entry fits above the close button.
        const float rowH = std::min(kRowH, (kListH - (count - 1) * kRowGap) / std::max(count, 1));
        // Four entries would allow (880 - 72) / 4 = 202, so rows stay at 170 and icons at 120. Six
        // give (880 - 120) / 6, about 126.7, and an icon of about 106.7, which keeps 10 free above
        // and below.
        const float iconPx = std::min(kIconPx, rowH - 20);
        engine::GameObject& row = Box(parent, "Entry" + std::to_string(index), 0, index * (rowH + kRowGap), w, rowH);
        Paint(row, art::Key("tile", 5), [](cairo_t* cr, int pw, int ph) { art::Tile(cr, pw, ph); });
        engine::GameObject& icon = Box(row, "Icon", 30, (rowH - iconPx) / 2, iconPx, iconPx);
        LabelStyle ls;
        ls.size = 44;
        ls.bold = true;
        ls.color = art::kInk;
        ls.align = engine::render::HAlign::Left;
        auto& caption = Label(row, "Caption", "", 190, 0, w - 220, rowH, ls);
        return Element(row, icon, caption, setup);
    };
}

CrossPromoTemplate StripTile(const CrossPromoSetup& setup) {
    // The count is ignored: tiles keep their size and stack downwards in steps of 270, so the
    // third starts at 540.
    return [setup](engine::GameObject& parent, int index, int) -> CrossPromoElement& {
        engine::GameObject& tile =
            Box(parent, "Entry" + std::to_string(index), 0, index * (kTileH + kTileGap), kTileW, kTileH);
        Paint(tile, art::Key("tile", 6), [](cairo_t* cr, int pw, int ph) { art::Tile(cr, pw, ph); });
        engine::GameObject& icon = Box(tile, "Icon", (kTileW - 130) / 2, 18, 130, 130);
        LabelStyle ls;
        ls.size = 28;
        ls.bold = true;
        ls.wrap = true;
        // The icon ends at 18 + 130 = 148; the caption runs from 154 to 244, inside the tile's
        // 250.
        auto& caption = Label(tile, "Caption", "", 10, 154, kTileW - 20, 90, ls);
        return Element(tile, icon, caption, setup);
    };
}

// A list panel over the settings screen, shown by its button in the title row.
engine::GameObject& ListPanel(engine::GameObject& settings, const char* name, const char* title,
                              PromoListDisplay::Which which, const CrossPromoSetup& setup) {
    // Created inactive and left so: the display's fields are set below before the title button
    // first activates the overlay.
    engine::GameObject* overlay = settings.CreateChild(name, false);
    overlay->transform().Stretch();
    Solid(*overlay, art::kBackdrop).SetAlpha(0.86f);
    engine::GameObject& panel =
        Box(*overlay, "Panel", (L::kCanvasW - kPanelW) / 2, (L::kCanvasH - kPanelH) / 2, kPanelW, kPanelH);
    Paint(panel, art::Key("panel", static_cast<int>(kPanelH)), [](cairo_t* cr, int w, int h) { art::Panel(cr, w, h); });
    LabelStyle ts;
    ts.size = 64;
    ts.bold = true;
    ts.color = art::kInk;
    Label(panel, "Title", title, 40, 60, kPanelW - 80, 100, ts);
    engine::GameObject& list = Box(panel, "List", 40, 200, kPanelW - 80, kListH);
    engine::WeakRef<engine::GameObject> hide(overlay);
    TextButton(panel, "Close", "CLOSE", art::ButtonStyle::Secondary, (kPanelW - 400) / 2, kPanelH - 190, 400, 140,
               [hide] {
                   if (auto* o = hide.get()) o->SetActive(false);
               });
    // Sits on the overlay itself, so showing the overlay is what runs OnEnable and fills the list.
    auto& display = overlay->AddComponent<PromoListDisplay>();
    display.which = which;
    display.parent = &list;
    display.makeEntry = ListRow(setup);
    return *overlay;
}

}  // namespace

void BuildCrossPromo(engine::Scene& scene, engine::GameObject& settingsScreen, engine::GameObject& lobby,
                     const CrossPromoSetup& setup) {
    // Kept inactive until android and fetchIcon are set, since the settings reply is handled with
    // both.
    engine::GameObject* holder = scene.CreateRoot("CrossPromoController", false);
    auto& controller = holder->AddComponent<CrossPromoController>();
    controller.android = setup.android;
    if (auto* images = engine::ui::LoadHelper::instance)
        controller.fetchIcon = [images](const std::string& url, std::function<void(engine::ui::Sprite)> done) {
            // A failed load is passed on as an empty sprite, so done is called either way and the
            // icon routine can move on.
            images->LoadTexture(url).Then(
                [done = std::move(done)](const engine::ui::TextureResult& r) { done(r ? *r : engine::ui::Sprite{}); });
        };
    holder->SetActive(true);

    engine::GameObject& games =
        ListPanel(settingsScreen, "MoreGames", "More games", PromoListDisplay::Which::Games, setup);
    engine::GameObject& social =
        ListPanel(settingsScreen, "Social", "Follow us", PromoListDisplay::Which::Social, setup);
    const float y = L::kContentTop;
    float x = L::kCanvasW - L::kSideMargin - kTitleButton;
    // Laid out from the right edge: the first button is the rightmost, and the next sits 110 + 20
    // = 130 further left.
    for (auto [name, icon, overlay] : {std::tuple{"SocialButton", art::Icon::Share, &social},
                                       std::tuple{"MoreGamesButton", art::Icon::Star, &games}}) {
        engine::WeakRef<engine::GameObject> show(overlay);
        auto& button = IconButton(settingsScreen, name, icon, x, y, kTitleButton, [show] {
            if (auto* o = show.get()) {
                o->SetActive(true);
                // The overlays were made before the title buttons, so the opened one is moved
                // behind them in sibling order.
                o->SetAsLastSibling();
            }
        });
        // Cross-promotion is not shown while the version is in store review.
        button.gameObject().AddComponent<Ostrel::HideInReview>();
        x -= kTitleButton + 20;
    }

    // Inactive until parent, group and template are set; the activation at the end runs OnEnable,
    // which needs the group to hide the strip.
    engine::GameObject* strip = lobby.CreateChild("PromoStrip", false);
    Place(*strip, L::kCanvasW - 40 - kTileW, kStripTop, kTileW, kTileH);
    auto& display = strip->AddComponent<LobbyPromoDisplay>();
    display.parent = strip;
    display.canvasGroup = &strip->AddComponent<engine::ui::CanvasGroup>();
    display.makeEntry = StripTile(setup);
    strip->AddComponent<Ostrel::HideInReview>();
    strip->SetActive(true);
}

}  // namespace shell
