/*
 * Builds the interface of the NFT bonus inside the existing wallet screens and connects it to one
 * MetamaskController. InstallNftBonus creates the controller's object, chooses the wallet
 * connection, then has the builders add the page, the header badge, the two popups and the
 * withdrawal variants, each of which stores pointers to its parts in the controller. Presses
 * travel the other way, through weak references that do nothing once the controller is gone.
 * Connection requests go through a session channel that translates the wallet service's replies.
 * At the end the wallet requests and the statistics get functions that look up the current
 * controller on every call, and the controller's object is activated.
 */
#include "wallet/NftUi.hpp"

#include <cairo.h>

#include <algorithm>

#include "common/storage/LocalPrefs.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/Scene.hpp"
#include "engine/ui/Button.hpp"
#include "engine/ui/CanvasGroup.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/LayoutGroup.hpp"
#include "engine/ui/Text.hpp"
#include "game/stats/CoreManager.hpp"
#include "platform/CryptoWallet.hpp"
#include "platform/UrlOpener.hpp"
#include "shell/Art.hpp"
#include "shell/Layout.hpp"
#include "shell/PopupsManager.hpp"
#include "shell/Ui.hpp"
#include "wallet/JuiceSpawner.hpp"
#include "wallet/MetamaskController.hpp"
#include "wallet/NFTDisplay.hpp"
#include "wallet/OstrelWalletController.hpp"
#include "wallet/WalletDisplay.hpp"
#include "wallet/WalletTimings.hpp"
#include "wallet/WalletUi.hpp"
#include "wallet/WithdrawScreen.hpp"

namespace wallet {

using namespace shell::ui;
namespace art = shell::art;
namespace L = shell::layout;
namespace W = Ostrel::Wallet;
using engine::GameObject;
using engine::render::Color;

namespace {

// ---- layout: the NFT page (y from the top of the phone) -------------------------
constexpr float kRowW = L::kCanvasW - 2 * L::kSideMargin;
// Each block starts where the one above ends plus a gap. Measured from kContentTop the tops are
// 130 for the container, 580 for the loading line, 650 for the text, 1270 for the buttons, 1440
// for the switch and 1570 for the last line.
constexpr float kContainerTop = L::kContentTop + 130, kContainerH = 440;
// Two displays of this width stand side by side in the container, 40 in from either edge.
constexpr float kDisplayW = 420, kLogo = 260;
constexpr float kLoadingTop = kContainerTop + kContainerH + 10, kLoadingH = 60;
constexpr float kTextTop = kLoadingTop + kLoadingH + 10, kTextH = 600;
constexpr float kCtaTop = kTextTop + kTextH + 20, kCtaH = 140;
constexpr float kSwitchTop = kCtaTop + kCtaH + 30, kSwitchH = 110;
constexpr float kEarningTop = kSwitchTop + kSwitchH + 20, kEarningH = 60;
// The last line ends at kContentTop + 1630, so making any block above taller can stop the build
// here.
static_assert(kEarningTop + kEarningH <= L::kCanvasH - 20, "the page's last line fits the phone");
// ---- layout: the header badge, under the balance pill ----------------------------
constexpr float kBadgeY = 86 + 34 + 10, kBadgeW = 250, kBadgeH = 64, kBadgeIcon = 52;
// ---- layout: the popups ----------------------------------------------------------
constexpr float kChooserH = 1250, kItemW = 820, kItemH = 170, kItemIcon = 130;
constexpr float kErrorH = 620;
// ---- layout: the withdrawal screen's variants ------------------------------------
constexpr float kVariantTop = 1190, kVariantRowH = 60;

// Each popup is built and registered under the same constant, so the two names cannot drift apart.
constexpr const char* kChooserName = "ChooseNFT";
constexpr const char* kConnectionErrorName = "WalletConnectionError";

LabelStyle Style(float size, bool bold = false, Color color = art::kWhite) {
    LabelStyle s;
    s.size = size;
    s.bold = bold;
    s.color = color;
    return s;
}

// ---- our pictures ----------------------------------------------------------------

void Source(cairo_t* cr, Color c) { cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0); }

// A gem in a ring: the NFT mark in the colour of a state.
void Gem(cairo_t* cr, int w, int h, Color c) {
    // Everything is measured from the shorter side, so the mark stays round in a box that is not
    // square.
    const double s = std::min(w, h), cx = w / 2.0, cy = h / 2.0;
    // The radius of 0.46 plus half the line width of 0.05 reaches 0.485 of the side, just inside
    // the edge. For the 52 unit badge icon that is about 25.2 of the 26 available.
    cairo_arc(cr, cx, cy, s * 0.46, 0, 6.2832);
    // The ring is filled with the same colour at an alpha of 60 out of 255; the path is preserved
    // so the outline can use it.
    Source(cr, Color{c.r, c.g, c.b, 60});
    cairo_fill_preserve(cr);
    Source(cr, c);
    cairo_set_line_width(cr, s * 0.05);
    cairo_stroke(cr);
    cairo_move_to(cr, cx, cy - s * 0.28);
    cairo_line_to(cr, cx + s * 0.24, cy - s * 0.06);
    cairo_line_to(cr, cx, cy + s * 0.3);
    cairo_line_to(cr, cx - s * 0.24, cy - s * 0.06);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// A rounded frame: the container behind the two displays.
void Frame(cairo_t* cr, int w, int h, Color c) {
    // The inset of 3 leaves room for the 5 wide line, which reaches 2.5 beyond its path.
    const double r = 36, x = 3, y = 3, fw = w - 6, fh = h - 6;
    // Starts without a current point; otherwise cairo would draw a line from the old one to the
    // first arc. The four arcs run clockwise from the top right, and cairo joins them with the
    // straight sides.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + fw - r, y + r, r, -1.5708, 0);
    cairo_arc(cr, x + fw - r, y + fh - r, r, 0, 1.5708);
    cairo_arc(cr, x + r, y + fh - r, r, 1.5708, 3.1416);
    cairo_arc(cr, x + r, y + r, r, 3.1416, 4.7124);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.06);
    cairo_fill_preserve(cr);
    Source(cr, c);
    cairo_set_line_width(cr, 5);
    cairo_stroke(cr);
}

// One colour per state, used alike for the frame and the badge icon. The fourth number is the
// alpha.
constexpr Color kOn{90, 230, 140, 255}, kError{255, 88, 120, 255}, kUnknown{255, 190, 70, 255},
    kOff{170, 150, 180, 255};

// The key has to tell colours apart, so callers give each colour of one key its own variant
// number. The colour is captured by value because the painter runs after this call has returned.
W::Picture GemPicture(const char* key, int variant, Color c) {
    return W::Picture{art::Key(key, variant), [c](cairo_t* cr, int w, int h) { Gem(cr, w, h, c); }};
}
W::Picture FramePicture(int variant, Color c) {
    return W::Picture{art::Key("nftFrame", variant), [c](cairo_t* cr, int w, int h) { Frame(cr, w, h, c); }};
}

// ---- the session channel: the wallet service's connect requests -------------------

class ServerSessionChannel final : public platform::WalletSessionChannel {
public:
    // Success needs a reply with a session id; a reply without one is reported as a failure even
    // when no error came with it. The reply's expiresAt is not passed on.
    void StartSession(std::function<void(std::optional<Session>, std::string)> done) override {
        auto* wallet = W::OstrelWalletController::instance;
        if (!wallet) return done(std::nullopt, "no wallet service");
        wallet->ConnectStart([done](const Ostrel::Text& error, const std::optional<W::ConnectStartResponse>& reply) {
            if (!Ostrel::IsNullOrEmpty(error) || !reply || reply->session.empty())
                return done(std::nullopt, error.value_or("no connection session"));
            done(Session{reply->session, reply->url}, "");
        });
    }

    // Maps the service's status words to states. Only Connected carries an address, and Expired
    // and Refused carry the service's message. A failed request or an unknown word becomes
    // Unreachable, which keeps "no usable answer" apart from a refusal by the service.
    void QuerySession(const std::string& id, std::function<void(Status)> done) override {
        auto* wallet = W::OstrelWalletController::instance;
        if (!wallet) return done(Status{State::Unreachable, "", "no wallet service"});
        wallet->ConnectStatus(id,
                              [done](const Ostrel::Text& error, const std::optional<W::ConnectStatusResponse>& reply) {
                                  if (!Ostrel::IsNullOrEmpty(error) || !reply)
                                      return done(Status{State::Unreachable, "", error.value_or("")});
                                  const std::string& s = reply->status;
                                  if (s == "pending") return done(Status{State::Pending, "", ""});
                                  if (s == "connected") return done(Status{State::Connected, reply->walletAddress, ""});
                                  if (s == "expired") return done(Status{State::Expired, "", reply->message});
                                  if (s == "refused") return done(Status{State::Refused, "", reply->message});
                                  done(Status{State::Unreachable, "", "unknown session status " + s});
                              });
    }
};

// Keeps the connection and its channel as long as the controller's object.
class NftConnectionHolder final : public engine::Component {
public:
    // Declared before the connection, which is built on a reference to it: members are destroyed
    // in reverse order, so the connection goes first. Swapping the two would leave it with a dead
    // channel.
    std::unique_ptr<platform::WalletSessionChannel> channel;
    std::unique_ptr<platform::CryptoWalletConnection> connection;
};

void Hide(GameObject& popup) { popup.SetActive(false); }

// ---- builders --------------------------------------------------------------------

W::NFTDisplay& BuildDisplay(GameObject& parent, const char* name, float x, const W::Picture& defaultLogo) {
    // Everything is placed relative to this box, 400 high: the logo from 20 to 280, the label at
    // 290 and the status line from 350 to 394.
    GameObject& root = Box(parent, name, x, 20, kDisplayW, kContainerH - 40);
    auto& display = root.AddComponent<W::NFTDisplay>();
    GameObject& logo = Box(root, "Logo", (kDisplayW - kLogo) / 2, 20, kLogo, kLogo);
    display.logo = &logo.AddComponent<engine::ui::Image>();
    display.logo->SetRaycastTarget(false);
    display.defaultLogo = defaultLogo;
    // Painted right away, so the display has a logo before its first updateUI.
    display.logo->SetPainted(defaultLogo.key, defaultLogo.painter);
    // Centred on the logo: x is (420 - 80) / 2 = 170 and y is 20 + (260 - 80) / 2 = 110.
    GameObject& spinner = Box(root, "Loading", (kDisplayW - 80) / 2, 20 + (kLogo - 80) / 2, 80, 80);
    Paint(spinner, art::Key("nftSpinner"), [](cairo_t* cr, int w, int h) {
        // An arc of about three quarters of a circle, left open.
        cairo_arc(cr, w / 2.0, h / 2.0, w * 0.4, 0, 4.7);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
        cairo_set_line_width(cr, w * 0.1);
        cairo_stroke(cr);
    }).SetRaycastTarget(false);
    spinner.SetActive(false);
    display.loadingIcon = &spinner;
    auto& label = Label(root, "Label", "", 0, kLogo + 30, kDisplayW, 60, Style(40, true, art::kGold));
    label.SetRaycastTarget(false);
    display.bottomText = &label;
    // The two status labels share one spot, so just one may be active. Until the first updateUI
    // that is "NOT CONNECTED".
    auto& verified = Label(root, "Verified", "VERIFIED", 0, kLogo + 90, kDisplayW, 44, Style(30, true, kOn));
    auto& missing = Label(root, "NotConnected", "NOT CONNECTED", 0, kLogo + 90, kDisplayW, 44, Style(30, false, kOff));
    display.verifiedStatus = &verified.gameObject();
    display.notConnectedStatus = &missing.gameObject();
    verified.gameObject().SetActive(false);
    return display;
}

GameObject& BuildPage(GameObject& walletScreen, W::MetamaskController& c, const W::Picture& defaultLogo,
                      platform::UrlOpener* urlOpener) {
    // The page is a child of the wallet screen and covers it. The entry button made in
    // InstallNftBonus opens it and the close button only deactivates it, so its state survives.
    GameObject* page = walletScreen.CreateChild("NFTPage", false);
    page->transform().Stretch();
    ScreenBackground(Fill(*page, "Background"));
    Label(*page, "Title", "NFT bonus", L::kSideMargin, L::kContentTop, kRowW, 110, Style(76, true));
    // Below the header's NFT badge.
    IconButton(*page, "Close", art::Icon::Close, L::kCanvasW - L::kSideMargin - 100, L::kContentTop + 40, 100,
               [ref = engine::WeakRef<GameObject>(page)] {
                   if (auto* p = ref.get()) p->SetActive(false);
               });

    GameObject& container = Box(*page, "Container", L::kSideMargin, kContainerTop, kRowW, kContainerH);
    c.nftContainer = &container.AddComponent<engine::ui::Image>();
    c.nftContainer->SetRaycastTarget(false);
    c.nftDisplay = &BuildDisplay(container, "NFTDisplay", 40, defaultLogo);
    c.GuildDisplay = &BuildDisplay(container, "GuildDisplay", kRowW - kDisplayW - 40, defaultLogo);
    // Only the NFT display is visible at first; the guild one waits for the controller.
    c.GuildDisplay->gameObject().SetActive(false);

    auto& checking = Label(*page, "LoadingNFT", "Checking your NFT...", L::kSideMargin, kLoadingTop, kRowW, kLoadingH,
                           Style(36, false, art::kGold));
    checking.gameObject().SetActive(false);
    c.loadingNFT = &checking.gameObject();

    auto body = Style(36);
    body.wrap = true;
    body.align = engine::render::HAlign::Left;
    body.valign = engine::ui::VAlign::Top;
    auto& text = Label(*page, "MainText", "", L::kSideMargin, kTextTop, kRowW, kTextH, body);
    text.SetRichText(true);
    // Unlike most labels here this one takes touches, since its text can contain links.
    text.SetRaycastTarget(true);
    auto& links = text.gameObject().AddComponent<W::WalletLinksController>();
    links.text = &text;
    // The opener is captured as a plain pointer and must outlive the page. Without one, openUrl
    // stays unset. The result of Open is ignored on purpose.
    if (urlOpener) links.openUrl = [urlOpener](const std::string& url) { (void)urlOpener->Open(url); };
    c.mainText = &text;

    engine::WeakRef<W::MetamaskController> ref(&c);
    // Makes a button handler from a controller method. The controller is looked up at the press,
    // so a press after its destruction does nothing.
    auto call = [ref](void (W::MetamaskController::*action)()) {
        return [ref, action] {
            if (auto* m = ref.get()) (m->*action)();
        };
    };
    auto& connect = TextButton(*page, "Connect", "CONNECT WALLET", art::ButtonStyle::Primary, L::kSideMargin, kCtaTop,
                               kRowW, kCtaH, call(&W::MetamaskController::connectWallet));
    c.CTAConnect = &connect.gameObject();
    // Two halves and the gap of 30 fill the row exactly. The "connected" label and the disconnect
    // button therefore cover the same area as the connect button, and the controller gets a
    // pointer to each so that it can switch between them.
    constexpr float kHalf = (kRowW - 30) / 2;
    auto& connectedLabel =
        Label(*page, "Connected", "WALLET CONNECTED", L::kSideMargin, kCtaTop, kHalf, kCtaH, Style(40, true, kOn));
    c.CTAConnected = &connectedLabel.gameObject();
    auto& disconnect =
        TextButton(*page, "Disconnect", "DISCONNECT", art::ButtonStyle::Secondary, L::kSideMargin + kHalf + 30, kCtaTop,
                   kHalf, kCtaH, call(&W::MetamaskController::disconnectWallet));
    c.CTADisconnect = &disconnect.gameObject();
    auto& switchNft = TextButton(*page, "SwitchNFT", "SWITCH NFT", art::ButtonStyle::Ghost, L::kSideMargin, kSwitchTop,
                                 kRowW, kSwitchH, call(&W::MetamaskController::switchNFT));
    switchNft.gameObject().SetActive(false);
    c.switchNFTBtn = &switchNft.gameObject();
    auto& earning = Label(*page, "EarningSats", "Every card you send to a foundation can earn you boosted sats.",
                          L::kSideMargin, kEarningTop, kRowW, kEarningH, Style(32, false, art::kGold));
    earning.gameObject().SetActive(false);
    // A list, so further elements that belong with the earning line can be shown and hidden
    // together with it.
    c.satsUIElements = {&earning.gameObject()};
    return *page;
}

void BuildBadge(GameObject& pill, W::MetamaskController& c, W::JuiceSpawner* spawner) {
    // A child of the balance pill, so it moves and disappears with it.
    GameObject& badge = Box(pill, "NFT", 0, kBadgeY, kBadgeW, kBadgeH);
    Paint(badge, art::Key("nftBadge"), [](cairo_t* cr, int w, int h) {
        art::Pill(cr, w, h, Color{24, 6, 34, 220});
    }).SetRaycastTarget(false);
    // Larger than the badge by 20 on the left and right and by 14 above and below, so the glow
    // shows around the edge.
    GameObject& shine = Box(badge, "Shine", -20, -14, kBadgeW + 40, kBadgeH + 28);
    auto& glow = shine.AddComponent<engine::ui::Image>();
    glow.SetPainted(art::Key("walletGlow", 1), [](cairo_t* cr, int w, int h) {
        art::Glow(cr, w, h, Color{90, 255, 150, 230});
    });
    glow.SetRaycastTarget(false);
    // Fully transparent at rest, and the object is inactive as well; the glow is handed to the
    // spawner below.
    glow.SetColor({255, 255, 255, 0});
    shine.SetActive(false);
    // Siblings are drawn in order, so being first puts the glow behind the icon and the label.
    shine.SetAsFirstSibling();
    GameObject& icon = Box(badge, "Icon", 10, (kBadgeH - kBadgeIcon) / 2, kBadgeIcon, kBadgeIcon);
    c.headerNFTIcon = &icon.AddComponent<engine::ui::Image>();
    c.headerNFTIcon->SetRaycastTarget(false);
    // Starts at 52 + 16 = 68 and is 250 - 52 - 26 = 172 wide, which leaves 10 free at the right
    // edge.
    auto& label =
        Label(badge, "Label", "", kBadgeIcon + 16, 0, kBadgeW - kBadgeIcon - 26, kBadgeH, Style(30, true, art::kWhite));
    label.SetRaycastTarget(false);
    c.headerNFTLabel = &label;
    c.headerNFTContainer = &badge;
    badge.SetActive(false);
    // Optional: without a spawner the badge works, but nothing receives its icon and glow.
    if (spawner) {
        spawner->nftHeader = &icon;
        spawner->nftHeaderShine = &glow;
    }
}

W::ChooseNFTPopup& BuildChooser(GameObject& popups, W::MetamaskController& c, const W::Picture& defaultLogo) {
    // Filled in by BuildAnimatedPopup. The root is what gets shown, hidden and registered, while
    // the content goes into the returned panel.
    GameObject* root = nullptr;
    GameObject& panel = shell::BuildAnimatedPopup(popups, kChooserName, kChooserH, root);
    const float w = shell::kPopupPanelW;
    auto title = Style(56, true, art::kInk);
    Label(panel, "Title", "Choose your NFT", 40, 40, w - 80, 90, title);
    auto hint = Style(34, false, art::kMuted);
    hint.wrap = true;
    Label(panel, "Hint", "Your wallet holds more than one NFT that earns a bonus. Pick the one to play with.", 60, 130,
          w - 120, 110, hint);
    // The list is 1250 - 260 - 220 = 770 high. Four rows of 170 with gaps of 20 need 740; a fifth
    // would need 930 and run past the apply button's top at 1060.
    GameObject& list = Box(panel, "Items", (w - kItemW) / 2, 260, kItemW, kChooserH - 260 - 220);
    auto& layout = list.AddComponent<engine::ui::VerticalLayoutGroup>();
    layout.spacing = 20;
    layout.childAlignment = engine::ui::ChildAlignment::UpperCenter;
    // Gets no handler here: ChooseNFTPopup::Awake adds it, and only if applyBtn is set by then.
    auto& apply =
        TextButton(panel, "Apply", "APPLY", art::ButtonStyle::Primary, (w - 460) / 2, kChooserH - 190, 460, 150, {});
    auto& popup = root->AddComponent<W::ChooseNFTPopup>();
    popup.NFTContainer = &list;
    popup.applyBtn = &apply;
    // Called by setInfo for each NFT, long after this function has returned, so the default logo
    // is captured by value.
    popup.NFTPrefab = [defaultLogo](GameObject& container) -> W::ChooseNFTItem& {
        int shown = 0;  // items of an earlier list are inactive on their way out
        // setInfo deactivates the old rows before it builds new ones, so only the new list is
        // counted and its names start at "Item0" again.
        for (GameObject* child : container.Children()) shown += child->activeSelf() ? 1 : 0;
        GameObject& row = Box(container, "Item" + std::to_string(shown), 0, 0, kItemW, kItemH);
        auto& item = row.AddComponent<W::ChooseNFTItem>();
        // Needed for the dimming: itemSelected skips rows without a canvas group.
        item.canvasGroup = &row.AddComponent<engine::ui::CanvasGroup>();
        Paint(row, art::Key("panel", static_cast<int>(kItemH)),
              [](cairo_t* cr, int pw, int ph) { art::Tile(cr, pw, ph); });
        auto& button = shell::ui::Pressable(row);
        // The handler goes through a weak reference because a new list destroys the rows of the
        // old one.
        button.onClick.AddListener([ref = engine::WeakRef<W::ChooseNFTItem>(&item)] {
            if (auto* i = ref.get()) i->select();
        });
        GameObject& outline = Box(row, "Outline", 0, 0, kItemW, kItemH);
        Paint(outline, art::Key("nftOutline"), [](cairo_t* cr, int pw, int ph) {
            Frame(cr, pw, ph, art::kGold);
        }).SetRaycastTarget(false);
        outline.SetActive(false);
        // Stays hidden until select shows it.
        item.outline = &outline;
        GameObject& icon = Box(row, "Icon", 20, (kItemH - kItemIcon) / 2, kItemIcon, kItemIcon);
        item.NFTIcon = &icon.AddComponent<engine::ui::Image>();
        item.NFTIcon->SetRaycastTarget(false);
        item.defaultIcon = defaultLogo;
        GameObject& spinner = Box(row, "Loading", 20, (kItemH - kItemIcon) / 2, kItemIcon, kItemIcon);
        spinner.SetActive(false);
        item.loadingIcon = &spinner;
        auto left = Style(40, true, art::kInk);
        left.align = engine::render::HAlign::Left;
        item.idText = &Label(row, "Id", "", kItemIcon + 50, 20, kItemW - kItemIcon - 80, 64, left);
        auto bonus = Style(34, true, art::kOrange);
        bonus.align = engine::render::HAlign::Left;
        item.bonusText = &Label(row, "Bonus", "", kItemIcon + 50, 90, kItemW - kItemIcon - 80, 56, bonus);
        // Neither text takes touches, so a press on them reaches the row itself.
        item.idText->SetRaycastTarget(false);
        item.bonusText->SetRaycastTarget(false);
        return item;
    };
    engine::WeakRef<W::MetamaskController> ref(&c);
    // The popup does not close itself on apply; it only hands the id to the controller.
    popup.onApply = [ref](const std::string& id) {
        if (auto* m = ref.get()) m->nftSelected(id);
    };
    // Without a manager the popup still exists but is not registered. The registered action just
    // hides it, which leaves the selection as it was and does not call onApply.
    if (auto* manager = shell::PopupsManager::instance)
        manager->RegisterPopup(kChooserName, root, [r = engine::WeakRef<GameObject>(root)] {
            if (auto* g = r.get()) Hide(*g);
        });
    return popup;
}

GameObject& BuildConnectionError(GameObject& popups, W::MetamaskController& c) {
    GameObject* root = nullptr;
    GameObject& panel = shell::BuildAnimatedPopup(popups, kConnectionErrorName, kErrorH, root);
    const float w = shell::kPopupPanelW;
    Label(panel, "Title", "Not connected", 40, 40, w - 80, 90, Style(56, true, art::kInk));
    auto body = Style(38, false, art::kInk);
    body.wrap = true;
    Label(panel, "Message", "We couldn't connect to your wallet. Approve the connection in your wallet and try again.",
          60, 150, w - 120, 220, body);
    engine::WeakRef<W::MetamaskController> ref(&c);
    // The button and the action registered with the manager both call closeConnectionError, so the
    // controller learns of the closing either way. Merely hiding the popup would bypass it.
    TextButton(panel, "Ok", "OK", art::ButtonStyle::Primary, (w - 460) / 2, kErrorH - 190, 460, 150, [ref] {
        if (auto* m = ref.get()) m->closeConnectionError();
    });
    if (auto* manager = shell::PopupsManager::instance)
        manager->RegisterPopup(kConnectionErrorName, root, [ref] {
            if (auto* m = ref.get()) m->closeConnectionError();
        });
    return *root;
}

// The withdrawal screen's three variants: plain, NFT and guild.
void BuildVariants(W::WithdrawScreen& screen, W::MetamaskController& c) {
    GameObject& root = screen.gameObject();
    // Adds one line to a block: the caption takes the left 60 percent and the value, which starts
    // as "0", the right 40. The value is returned so that the screen can fill it in, and index 2
    // lands at 2 * 60 = 120.
    auto row = [](GameObject& block, const char* name, const char* caption, int index) -> engine::ui::Text& {
        auto left = Style(34);
        left.align = engine::render::HAlign::Left;
        auto& title = Label(block, std::string(name) + "Caption", caption, 0, index * kVariantRowH, kRowW * 0.6f,
                            kVariantRowH, left);
        (void)title;
        auto right = Style(34, true, art::kGold);
        right.align = engine::render::HAlign::Right;
        return Label(block, name, "0", kRowW * 0.6f, index * kVariantRowH, kRowW * 0.4f, kVariantRowH, right);
    };
    engine::WeakRef<W::WithdrawScreen> ref(&screen);
    // Shared by both breakdown buttons. The screen is held weakly, as a button may be pressed
    // while it is being torn down.
    auto breakdown = [ref] {
        if (auto* s = ref.get()) s->showCashoutBreakdown();
    };
    // The three blocks start at the same height and replace one another, so at most one should be
    // active.
    GameObject& plain = Box(root, "CashoutDefault", L::kSideMargin, kVariantTop, kRowW, kVariantRowH);
    auto hint = Style(30, false, Color{255, 255, 255, 170});
    hint.wrap = true;
    Label(plain, "Hint", "Connect a wallet holding a bonus NFT and your winnings grow.", 0, 0, kRowW, kVariantRowH,
          hint);

    GameObject& nft = Box(root, "CashoutNFT", L::kSideMargin, kVariantTop, kRowW, kVariantRowH * 4);
    screen.totalEarned = &row(nft, "TotalEarned", "Total earned", 0);
    screen.baseEarnings = &row(nft, "BaseEarnings", "Base earnings", 1);
    screen.NFTEarnings = &row(nft, "NFTEarnings", "NFT bonus", 2);
    // Three rows end at 180 and the button starts at 190. The guild block has only two rows but
    // uses the same offset, so the button does not jump between variants.
    TextButton(nft, "Breakdown", "SEE BREAKDOWN", art::ButtonStyle::Ghost, 0, kVariantRowH * 3 + 10, kRowW, 90,
               breakdown);

    GameObject& guild = Box(root, "CashoutGuild", L::kSideMargin, kVariantTop, kRowW, kVariantRowH * 4);
    screen.totalEarned_guild = &row(guild, "TotalEarned", "Total earned", 0);
    auto left = Style(34);
    left.align = engine::render::HAlign::Left;
    screen.guildTakeTitle = &Label(guild, "GuildTakeTitle", "", 0, kVariantRowH, kRowW * 0.6f, kVariantRowH, left);
    auto right = Style(34, true, art::kPink);
    right.align = engine::render::HAlign::Right;
    screen.guildTakeAmount =
        &Label(guild, "GuildTakeAmount", "", kRowW * 0.6f, kVariantRowH, kRowW * 0.4f, kVariantRowH, right);
    TextButton(guild, "Breakdown", "SEE BREAKDOWN", art::ButtonStyle::Ghost, 0, kVariantRowH * 3 + 10, kRowW, 90,
               breakdown);

    // The plain variant is the one left visible until the controller picks another.
    nft.SetActive(false);
    guild.SetActive(false);
    // The celebration and the breakdown stay drawn over the variants' rows.
    if (screen.particles) screen.particles->gameObject().SetAsLastSibling();
    if (screen.cashoutBreakdown) screen.cashoutBreakdown->gameObject().SetAsLastSibling();
    c.cashoutScreenDefault = &plain;
    c.cashoutScreenNFT = &nft;
    c.cashoutScreenGuild = &guild;
    c.withdrawScreen = &screen;
    engine::WeakRef<W::MetamaskController> cref(&c);
    // Asked on each call instead of stored, so a later change of isGuild is seen. It reads false
    // once the controller is gone.
    screen.guildFlag = [cref] {
        auto* m = cref.get();
        return m && m->isGuild;
    };
}

}  // namespace

NftUi InstallNftBonus(engine::Scene& scene, GameObject& phone, const WalletUi& walletUi, const NftSetup& setup) {
    NftUi ui;
    GameObject* popups = phone.Find("Popups");
    // These three are required. The check comes before anything is created, so a refusal leaves
    // the scene untouched and returns an empty NftUi. The spawner, the withdrawal screen and the
    // wallet controller may be missing.
    if (!walletUi.walletScreen || !walletUi.display || !popups) return ui;

    GameObject* host = scene.CreateRoot("MetamaskController", false);
    auto& holder = host->AddComponent<NftConnectionHolder>();
    // Created before any connection, which takes it by reference.
    holder.channel = std::make_unique<ServerSessionChannel>();
    // A connection supplied by the setup wins over the browser one. With neither that nor an
    // opener, no connection is made and sdk stays null.
    if (setup.connection) {
        holder.connection = setup.connection(*holder.channel);
    } else if (setup.urlOpener) {
        platform::BrowserWalletOptions options;
        options.pollIntervalSeconds = timing::kSessionPollSeconds;
        options.giveUpAfterSeconds = timing::kSessionGiveUpSeconds;
        holder.connection =
            std::make_unique<platform::BrowserWalletConnection>(*holder.channel, *setup.urlOpener, options);
    }
    auto& c = host->AddComponent<W::MetamaskController>();
    // A borrowed pointer: the holder on the same object owns the connection.
    c.sdk = holder.connection.get();
    std::filesystem::path folder = setup.dataFolder;
    // Without a folder from the setup, pictures go beside the file of the local preferences.
    if (folder.empty()) folder = Ostrel::LocalPrefs::Store().File().parent_path();
    c.imageCache = std::make_shared<W::NftImageCache>(folder);
    c.guildLogoBaseUrl = setup.guildLogoBaseUrl;
    // The variant numbers mean the same state for the frames and the badge icons: 0 off, 1 on, 2
    // error, 3 unknown.
    c.nftContainerDefault = FramePicture(0, kOff);
    c.nftContainerON = FramePicture(1, kOn);
    c.nftContainerError = FramePicture(2, kError);
    c.nftContainerUnknown = FramePicture(3, kUnknown);
    c.headerNFTON = GemPicture("nftBadgeIcon", 1, kOn);
    c.headerNFTOFF = GemPicture("nftBadgeIcon", 0, kOff);
    c.headerNFTError = GemPicture("nftBadgeIcon", 2, kError);
    c.headerNFTUnknown = GemPicture("nftBadgeIcon", 3, kUnknown);
    // Has a key of its own because it is gold, while variant 0 of the badge icon is the off
    // colour.
    const W::Picture defaultLogo = GemPicture("nftDefaultLogo", 0, art::kGold);

    GameObject& page = BuildPage(*walletUi.walletScreen, c, defaultLogo, setup.urlOpener);
    ui.page = &page;
    // The entry to the NFT page, on the wallet screen under its other buttons.
    float entryTop = L::kContentTop;
    // Finds the lowest button edge among the direct children and adds a gap of 40: a button
    // centred at 1000 and 150 high gives 1000 + 75 + 40 = 1115. With no buttons the entry stays at
    // kContentTop.
    for (GameObject* child : walletUi.walletScreen->Children()) {
        if (child == &page || !child->GetComponent<engine::ui::Button>()) continue;
        const auto& t = child->transform();
        entryTop = std::max(entryTop, t.anchoredPosition().y + t.sizeDelta().y / 2 + 40);
    }
    auto& entry = TextButton(*walletUi.walletScreen, "NFTBonus", "NFT BONUS", art::ButtonStyle::Secondary,
                             L::kSideMargin, entryTop, kRowW, 150, [ref = engine::WeakRef<GameObject>(&page)] {
                                 if (auto* p = ref.get()) p->SetActive(true);
                             });
    entry.gameObject().SetActive(false);  // until the configuration enables the feature
    c.menuButton = &entry.gameObject();
    page.SetAsLastSibling();  // over the wallet screen's buttons

    BuildBadge(walletUi.display->gameObject(), c, walletUi.spawner);
    c.chooseNFTPopup = &BuildChooser(*popups, c, defaultLogo);
    c.connectionErrorPopup = &BuildConnectionError(*popups, c);
    // Only showing goes through the manager, which animates it. Hiding, or showing without a
    // manager, just switches the object.
    c.showPopup = [](GameObject& popup, bool show) {
        auto* manager = shell::PopupsManager::instance;
        if (show && manager)
            manager->showAnimatedPopup(popup);
        else
            popup.SetActive(show);
    };
    if (walletUi.withdraw) BuildVariants(*walletUi.withdraw, c);

    // The wallet requests, the statistics and the table read the connection here.
    if (walletUi.controller) {
        // The functions look up the instance on each call and hold no pointer. With no controller
        // they answer false or an empty string, and setNftInfo drops what it is given.
        W::CryptoWalletLink link;
        link.connected = [] { return W::MetamaskController::instance && W::MetamaskController::instance->connected; };
        link.walletAddress = [] {
            return W::MetamaskController::instance ? W::MetamaskController::instance->getWalletAddress()
                                                   : std::string();
        };
        link.selectedNftId = [] {
            return W::MetamaskController::instance ? W::MetamaskController::instance->getNFTID() : std::string();
        };
        link.setNftInfo = [](const std::optional<W::NFTServerInfo>& nft) {
            if (auto* m = W::MetamaskController::instance) m->onWalletReturned(nft);
        };
        link.verified = [] { return W::MetamaskController::instance && W::MetamaskController::instance->verifiedNFT; };
        walletUi.controller->cryptoWallet = link;
    }
    // Installed even when there is no wallet controller. An unconnected wallet gives no identity
    // at all instead of one with empty fields.
    game::stats::CoreManager::SetWalletIdentity([]() -> std::optional<game::stats::CoreManager::WalletIdentity> {
        auto* m = W::MetamaskController::instance;
        if (!m || !m->connected) return std::nullopt;
        return game::stats::CoreManager::WalletIdentity{m->getWalletAddress(), m->getNFTID()};
    });
    // Comes last, so the controller becomes active with its pictures, page parts, popups and
    // connection already in place. Activating it earlier could let it run against null pointers.
    host->SetActive(true);
    ui.controller = &c;
    ui.connection = holder.connection.get();
    return ui;
}

}  // namespace wallet
