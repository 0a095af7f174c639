/*
 * Builds the wallet's part of the phone's interface from engine objects and hands the pieces to
 * the components that run it. BuildWalletUi makes the header pill first, then the two screens, the
 * coin and overlay layers, and last an inactive host whose components receive their references
 * before it is switched on. Signals from the navigator and from loading then move the pill and
 * announce the lobby, through connections held on the pill's object. MakeWalletHooks gives the
 * card table a stateless adapter that looks up the running wallet components at each call.
 */
#include "wallet/WalletUi.hpp"

#include "common/OstrelCommon.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/Scene.hpp"
#include "engine/ui/Button.hpp"
#include "engine/ui/CanvasGroup.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/InputField.hpp"
#include "engine/ui/Text.hpp"
#include "game/GameServices.hpp"
#include "packages/wallet/WalletEvent.hpp"
#include "platform/UrlOpener.hpp"
#include "shell/Art.hpp"
#include "shell/Layout.hpp"
#include "shell/MenuScreen.hpp"
#include "shell/Screens.hpp"
#include "shell/TransitionsController.hpp"
#include "shell/Ui.hpp"
#include "wallet/JuiceSpawner.hpp"
#include "wallet/MetamaskController.hpp"
#include "wallet/OstrelWalletController.hpp"
#include "wallet/ResourceDisplay.hpp"
#include "wallet/WalletDisplay.hpp"
#include "wallet/WalletScreens.hpp"
#include "wallet/WithdrawScreen.hpp"
#include "wallet/WithdrawValidation.hpp"

namespace wallet {

using namespace shell::ui;
namespace art = shell::art;
namespace screen = shell::screen;
using shell::BuildScreenFrame;
using shell::TransitionsController;
namespace L = shell::layout;
namespace W = Ostrel::Wallet;
using engine::GameObject;

namespace {

// ---- layout: the header pill --------------------------------------------------
// Beside the profile button on the lobby; at the right edge where the logo shows.
constexpr float kPillW = 250, kPillY = 30, kPillH = 86;
// Leaves a 16-unit gap between the pill's right edge and the header button. The two positions
// therefore differ by one button width plus 16.
constexpr float kPillXBesideProfile = L::kCanvasW - L::kHeaderMargin - L::kHeaderButton - 16 - kPillW;
constexpr float kPillXAtEdge = L::kCanvasW - L::kHeaderMargin - kPillW;
// The pill is built in this place and stays there until the first screen change calls PlacePill.
constexpr float kPillX = kPillXBesideProfile;
constexpr float kPillCoin = 64;
constexpr float kPillInfo = 56;
// Comes to 30 + 86 + 2 = 118 on the canvas, or 88 inside the pill's box. The line ends at 122,
// within the box height of 86 + 34 + 4 = 124.
constexpr float kMinTextY = kPillY + kPillH + 2, kMinTextH = 34;
constexpr float kToastW = 820, kToastH = 190, kToastY = L::kHeaderH + 20;

// ---- layout: the "Wallet" screen ----------------------------------------------
constexpr float kBalanceTop = L::kContentTop + 180;
constexpr float kBalanceH = 300;
constexpr float kWalletButtonsTop = kBalanceTop + kBalanceH + 80;
constexpr float kWalletButtonH = 150;

// ---- layout: the "Withdraw" screen --------------------------------------------
constexpr float kAmountTop = L::kContentTop + 150;
constexpr float kAmountH = 130;
// Each row from here to the download button starts where the previous one ends plus a gap, so
// changing one height shifts the rest. Measured from the content top, the mode row is at 310, the
// input at 420, the error at 560, the submit button at 670 and the download button at 850, ending
// at 960.
constexpr float kModeTop = kAmountTop + kAmountH + 30;
constexpr float kModeH = 90;
constexpr float kInputTop = kModeTop + kModeH + 20;
constexpr float kInputH = 130;
constexpr float kErrorTop = kInputTop + kInputH + 10;
constexpr float kErrorH = 90;
constexpr float kSubmitTop = kErrorTop + kErrorH + 20;
constexpr float kSubmitH = 150;
constexpr float kDownloadTop = kSubmitTop + kSubmitH + 30;
constexpr float kDownloadH = 110;
// Links and rules are measured from the bottom edge, not from the rows above. The links end 350
// above the bottom and the rules start at 330, which leaves 20 between them; growing the upper
// chain does not push them down.
constexpr float kLinksTop = L::kCanvasH - 430;
constexpr float kRulesTop = L::kCanvasH - 330;
constexpr float kRulesH = 300;

// ---- layout: welcome and info -------------------------------------------------
constexpr float kCardX = 90, kCardY = 380, kCardW = L::kCanvasW - 180, kCardH = 1100;

constexpr float kRowW = L::kCanvasW - 2 * L::kSideMargin;

// Keeps the shell's subscriptions for the wallet as long as its objects live.
class WalletLinks final : public engine::Component {
public:
    std::vector<engine::Connection> held;
};

// The placeholders are numbered by position in the _formatArgs list set in BuildWithdrawScreen, so
// the text and that list have to change together.
constexpr const char* kOfficialRules =
    "{0} - Official rules. Sats are paid only to players who are eligible where they live. "
    "Withdrawals go to the gamertag or Lightning address you enter; payments cannot be reversed. "
    "{1} is not a sponsor of this game and is not involved in any way. {2} {3} and {4}.";

LabelStyle Style(float size, bool bold = false, engine::render::Color color = art::kWhite) {
    LabelStyle s;
    s.size = size;
    s.bold = bold;
    s.color = color;
    return s;
}

void PaintCoin(engine::ui::Image& image) {
    image.SetPainted(art::Key("walletCoin"), [](cairo_t* cr, int w, int h) { art::Coin(cr, w, h); });
}

engine::ui::Image& CoinIcon(GameObject& parent, std::string name, float x, float y, float size) {
    GameObject& g = Box(parent, std::move(name), x, y, size, size);
    auto& image = g.AddComponent<engine::ui::Image>();
    PaintCoin(image);
    // The icon sits on top of buttons and rows, so it must let taps through to what lies under it.
    image.SetRaycastTarget(false);
    return image;
}

// The key includes the tint, so the green and the gold glow count as two different paintings.
// Painting also resets the alpha to 0: a glow is invisible after each call until something raises
// its alpha again.
void PaintGlow(engine::ui::Image& image, bool green) {
    const engine::render::Color c =
        green ? engine::render::Color{90, 255, 150, 230} : engine::render::Color{255, 210, 80, 230};
    image.SetPainted(art::Key("walletGlow", green ? 1 : 0), [c](cairo_t* cr, int w, int h) { art::Glow(cr, w, h, c); });
    image.SetColor({255, 255, 255, 0});
}

// A full-screen card over a dim backdrop, with a title and a body.
GameObject& Overlay(GameObject& parent, const char* name, const char* title, const char* body) {
    // Created inactive, so the welcome and info components added by the callers can be given their
    // buttons before they start. Whoever asked for the overlay has to activate it.
    GameObject* root = parent.CreateChild(name, false);
    root->transform().Stretch();
    Solid(Fill(*root, "BG"), engine::render::Color{10, 2, 16, 220});
    GameObject& card = Box(*root, "Content", kCardX, kCardY, kCardW, kCardH);
    Paint(card, art::Key("walletCard"), [](cairo_t* cr, int w, int h) { art::Toast(cr, w, h); });
    CoinIcon(card, "Coin", (kCardW - 200) / 2, 60, 200);
    Label(card, "Title", title, 40, 290, kCardW - 80, 110, Style(64, true, art::kGold));
    auto body_style = Style(40);
    body_style.wrap = true;
    Label(card, "Body", body, 70, 420, kCardW - 140, 380, body_style);
    return *root;
}

// Serves as a prefab: each call builds a new inactive screen under the parent. The buttons get
// empty callbacks because WelcomeScreen::Start binds their actions, and the card is found again by
// the name "Content" that Overlay gives it.
GameObject* BuildWelcome(GameObject& parent) {
    GameObject& root = Overlay(parent, "WalletWelcome", "Play and earn sats",
                               "Cards that reach a foundation can pay you bitcoin. Your sats collect in the wallet "
                               "at the top of the screen; cash them out to ZBD or any Lightning wallet.");
    GameObject& card = *root.Find("Content");
    auto& more = TextButton(card, "MoreInfo", "HOW IT WORKS", art::ButtonStyle::Secondary, 90, kCardH - 350,
                            kCardW - 180, 130, {});
    auto& cont =
        TextButton(card, "Continue", "LET'S PLAY", art::ButtonStyle::Primary, 90, kCardH - 190, kCardW - 180, 140, {});
    auto& screen = root.AddComponent<W::WelcomeScreen>();
    screen._continueButton = &cont;
    screen._moreInfoButton = &more;
    return &root;
}

// Built like the welcome screen. Close and Continue are separate buttons with the same effect,
// since InfoScreen::Start binds both to the hide transition.
GameObject* BuildInfo(GameObject& parent) {
    GameObject& root = Overlay(parent, "WalletInfo", "Your wallet",
                               "Sats are tiny pieces of a bitcoin. Win them by playing, watch them fly into your "
                               "wallet, and withdraw them once you reach the minimum cash-out. Withdrawals go to "
                               "a ZBD gamertag or a Lightning address and arrive within seconds.");
    GameObject& card = *root.Find("Content");
    auto& close = IconButton(card, "Close", art::Icon::Close, kCardW - 140, 30, 100, {});
    auto& cont =
        TextButton(card, "Continue", "GOT IT", art::ButtonStyle::Primary, 90, kCardH - 190, kCardW - 180, 140, {});
    auto& screen = root.AddComponent<W::InfoScreen>();
    screen._closeButton = &close;
    screen._continueButton = &cont;
    return &root;
}

// The pill at x; the toast below the header stays centred on the phone.
void PlacePill(GameObject& pill, float x) {
    // The toast is a child of the pill, so its local x is the wanted screen x less the pill's x.
    // If the pill moves 100 to the right, the toast's local x drops by 100 and its place on the
    // phone stays the same.
    Place(pill, x, kPillY, kPillW, kPillH + kMinTextH + 4);
    if (GameObject* toast = pill.Find("Reminder"))
        Place(*toast, (L::kCanvasW - kToastW) / 2 - x, kToastY - kPillY, kToastW, kToastH);
}

// The balance pill, the minimum line, the info button and the toast.
W::WalletDisplay& BuildHeaderPill(GameObject& header, TransitionsController& navigator) {
    GameObject& pill = Box(header, "Wallet", kPillX, kPillY, kPillW, kPillH + kMinTextH + 4);
    auto& group = pill.AddComponent<engine::ui::CanvasGroup>();
    GameObject& body = Box(pill, "Button", 0, 0, kPillW, kPillH);
    Paint(body, art::Key("walletPill"), [](cairo_t* cr, int w, int h) { art::WalletPill(cr, w, h); });
    auto& button = shell::ui::Pressable(body);
    // The callback holds a weak reference, so a tap after the navigator is gone does nothing. The
    // other navigation callbacks built here do the same.
    engine::WeakRef<TransitionsController> nav(&navigator);
    button.onClick.AddListener([nav] {
        if (auto* n = nav.get()) n->showGuilds();
    });
    GameObject& shine = Box(body, "HeaderShine", -30, -20, kPillW + 60, kPillH + 40);
    auto& headerShine = shine.AddComponent<engine::ui::Image>();
    headerShine.SetRaycastTarget(false);
    PaintGlow(headerShine, false);
    shine.SetActive(false);
    // Siblings draw in order, so coming first keeps the glow behind the coin, the value and the
    // info button. It reaches past the pill by 30 on the left and right and by 20 above and below.
    shine.SetAsFirstSibling();
    // Centred on the coin with 22 units to spare on each side: the coin starts at x 24, so the
    // glow starts at 2 and is 64 + 44 = 108 wide.
    GameObject& iconShine = Box(body, "IconShine", 2, (kPillH - kPillCoin) / 2 - 22, kPillCoin + 44, kPillCoin + 44);
    auto& iconGlow = iconShine.AddComponent<engine::ui::Image>();
    iconGlow.SetRaycastTarget(false);
    PaintGlow(iconGlow, false);
    iconShine.SetActive(false);
    CoinIcon(body, "Coin", 24, (kPillH - kPillCoin) / 2, kPillCoin);
    // The value starts at 24 + 64 + 6 = 94 and is 250 - 94 - 56 - 18 = 82 wide, so it ends at 176,
    // just before the info button at 250 - 56 - 14 = 180.
    constexpr float kValueX = 24 + kPillCoin + 6;
    auto& value =
        Label(body, "Value", "0", kValueX, 0, kPillW - kValueX - kPillInfo - 18, kPillH, Style(44, true, art::kGold));
    value.SetAutoSize(true, 24, 44);  // large balances shrink to fit the pill
    value.SetRaycastTarget(false);
    auto& info = IconButton(body, "Info", art::Icon::Info, kPillW - kPillInfo - 14, (kPillH - kPillInfo) / 2, kPillInfo,
                            {}, false);
    // Must come after the button exists, because Button_ShowInfo looks for it on its own object
    // when it awakes. The empty callback passed above is filled in that way.
    info.gameObject().AddComponent<W::Button_ShowInfo>();
    auto& minimum = Label(pill, "MinCashout", "", 0, kMinTextY - kPillY, kPillW, kMinTextH, Style(26));
    minimum.SetRichText(true);
    // <sprite=1> and <sprite=3> of the two formats: the sats coin.
    if (auto* context = engine::ui::UiContext::Of(header.world())) {
        // Without a UI context the label gets no sprites, but the rest of the pill is still built.
        // The coin is painted at 48 by 48 under its own key, apart from the larger icon coins.
        const engine::ui::Sprite coin =
            context->Painted(art::Key("walletCoin", 1), 48, 48, [](cairo_t* cr, int w, int h) { art::Coin(cr, w, h); });
        // A sprite tag picks its picture by position in this list, so the empty entries at 0 and 2
        // are needed to keep the coins at 1 and 3.
        minimum.SetSprites({engine::ui::Sprite{}, coin, engine::ui::Sprite{}, coin});
    }

    // The toast hangs below the header, centred on the phone.
    GameObject& toast = Box(pill, "Reminder", (L::kCanvasW - kToastW) / 2 - kPillX, kToastY - kPillY, kToastW, kToastH);
    Paint(toast, art::Key("walletToast"), [](cairo_t* cr, int w, int h) { art::Toast(cr, w, h); });
    CoinIcon(toast, "Coin", 40, (kToastH - 100) / 2, 100);
    auto& title = Label(toast, "Title", "", 170, 30, kToastW - 210, 64, Style(44, true, art::kGold));
    auto sub_style = Style(32);
    sub_style.wrap = true;
    auto& subtitle = Label(toast, "Subtitle", "", 170, 96, kToastW - 210, 70, sub_style);
    // Hidden until a reminder is due; the display gets the object together with its two texts
    // below.
    toast.SetActive(false);

    auto& display = pill.AddComponent<W::WalletDisplay>();
    display._canvasGroup = &group;
    display._valueText = &value;
    display._button = &button;
    display._minWithdrawText = &minimum;
    display._reminderObject = &toast;
    display._reminderTitle = &title;
    display._reminderSubtitle = &subtitle;
    display._moreInfoButton = &info.gameObject();
    // Just the minimum line is listed for recolouring; the gold balance text is left out.
    display._textsToColor = {&minimum};
    display.SetCanvasGroup(false);
    return display;
}

GameObject& BuildWalletScreen(GameObject& screens, TransitionsController& navigator) {
    GameObject& root = BuildScreenFrame(screens, screen::Wallet, "Wallet");
    GameObject& balance = Box(root, "Balance", L::kSideMargin, kBalanceTop, kRowW, kBalanceH);
    Paint(balance, art::Key("tile", 7), [](cairo_t* cr, int w, int h) { art::Tile(cr, w, h); });
    CoinIcon(balance, "Coin", 60, (kBalanceH - 150) / 2, 150);
    auto& amount = Label(balance, "Amount", "0", 240, 40, kRowW - 300, 150, Style(96, true, art::kGold));
    Label(balance, "Unit", "sats", 240, 190, kRowW - 300, 60, Style(40));
    // The counter sits on the screen's root and writes into the amount label, which shows 0 until
    // then.
    auto& counter = root.AddComponent<W::ResourceDisplay>();
    counter._text = &amount;
    counter._roundToInt = true;
    engine::WeakRef<TransitionsController> nav(&navigator);
    TextButton(root, "CashOut", "CASH OUT", art::ButtonStyle::Primary, L::kSideMargin, kWalletButtonsTop, kRowW,
               kWalletButtonH, [nav] {
                   if (auto* n = nav.get()) n->ShowWithdraw();
               });
    auto& how = TextButton(root, "HowItWorks", "HOW IT WORKS", art::ButtonStyle::Ghost, L::kSideMargin,
                           kWalletButtonsTop + kWalletButtonH + 40, kRowW, kWalletButtonH, {});
    how.gameObject().AddComponent<W::Button_ShowInfo>();
    navigator.RegisterScreen(screen::Wallet, &root);
    return root;
}

// The NFT cash-out breakdown over the withdrawal screen (the variants'
// rows come with the NFT bonus, which knows which variant shows).
void BuildNftParts(GameObject& root, W::WithdrawScreen& screen) {
    // Stretched over the whole withdrawal screen and created inactive, so its backdrop covers
    // nothing until the breakdown is opened.
    GameObject* breakdownRoot = root.CreateChild("CashoutBreakdown", false);
    breakdownRoot->transform().Stretch();
    Solid(Fill(*breakdownRoot, "BG"), engine::render::Color{10, 2, 16, 220});
    auto& breakdown = breakdownRoot->AddComponent<W::CashoutBreakdown>();
    // The button's right edge lies 10 inside the card's right edge, and its bottom at 580 leaves
    // 20 above the popups, which start at 600.
    IconButton(*breakdownRoot, "Close", art::Icon::Close, L::kCanvasW - 90 - 110, 480, 100,
               [ref = engine::WeakRef<GameObject>(breakdownRoot)] {
                   if (auto* b = ref.get()) b->SetActive(false);
               });
    auto popup = [&](const char* name, float h) -> GameObject& {
        GameObject& p = Box(*breakdownRoot, name, 90, 600, L::kCanvasW - 180, h);
        Paint(p, art::Key("walletCard"), [](cairo_t* cr, int w, int h2) { art::Toast(cr, w, h2); });
        // Each popup is inactive inside an inactive root, so showing one takes both activations.
        // The close button switches off the root alone and leaves the popup's own state as it was;
        // whoever opens the breakdown has to set which popup shows.
        p.SetActive(false);
        return p;
    };
    // Makes one row and returns its value text, not the caption. The caption runs from 50 to 550
    // and the value from 550 to 50 short of the popup's right edge, so both sides have the same
    // margin.
    auto line = [](GameObject& p, const char* name, const char* caption, float y) -> engine::ui::Text& {
        auto left = Style(34);
        left.align = engine::render::HAlign::Left;
        Label(p, std::string(name) + "Caption", caption, 50, y, 500, 60, left);
        auto right = Style(34, true, art::kGold);
        right.align = engine::render::HAlign::Right;
        return Label(p, name, "0", 550, y, L::kCanvasW - 180 - 600, 60, right);
    };
    // Both popups open with the NFT earnings and the optional row without NFT.
    struct EarningsRows {
        engine::ui::Text *base, *bonus, *nonNft;
        GameObject *additional, *separator;
    };
    // The caller chooses where the optional row goes, which leaves room for other rows in between.
    // With 60 and 200, base is at 60, bonus at 130, the optional row at 200 and the separator at
    // 280.
    auto earnings = [&](GameObject& p, float firstY, float extraY) {
        EarningsRows r{};
        r.base = &line(p, "BaseNFT", "Base earnings", firstY);
        r.bonus = &line(p, "BonusNFT", "NFT bonus", firstY + 70);
        // Caption and value share this box, so switching off one object hides the whole row. The
        // separator is a separate object and has to be switched along with it.
        GameObject& extra = Box(p, "AdditionalEarnings", 0, extraY, L::kCanvasW - 180, 70);
        r.additional = &extra;
        r.nonNft = &line(extra, "NonNFTEarnings", "Without NFT", 0);
        GameObject& sep = Box(p, "Separator", 50, extraY + 80, L::kCanvasW - 280, 4);
        Solid(sep, art::kFaintWhite);
        r.separator = &sep;
        return r;
    };
    GameObject& standalone = popup("Standalone", 450);
    breakdown.standalonePopup = &standalone;
    const EarningsRows own = earnings(standalone, 60, 200);
    breakdown.baseNFT = own.base;
    breakdown.bonusNFT = own.bonus;
    breakdown.additionalEarnings = own.additional;
    breakdown.nonNFTEarnings = own.nonNft;
    breakdown.additionalEarningsSeparator = own.separator;
    breakdown.totalUser = &line(standalone, "TotalUser", "You receive", 330);

    // Two guild rows at 200 and 270 fit between the bonus row and the optional row, which is why
    // the latter starts at 340 here. The separator follows at 420 and the totals at 450 and 530,
    // inside a height of 650.
    GameObject& guild = popup("Guild", 650);
    breakdown.guildPopup = &guild;
    breakdown.guildName = &line(guild, "GuildName", "Guild", 200);
    breakdown.guildCut = &line(guild, "GuildCut", "Guild cut", 270);
    const EarningsRows shared = earnings(guild, 60, 340);
    breakdown.baseNFT_guild = shared.base;
    breakdown.bonusNFT_guild = shared.bonus;
    breakdown.additionalEarnings_guild = shared.additional;
    breakdown.nonNFTEarnings_guild = shared.nonNft;
    breakdown.additionalEarningsSeparator_guild = shared.separator;
    breakdown.totalGuild = &line(guild, "TotalGuild", "Guild receives", 450);
    breakdown.totalUser_guild = &line(guild, "TotalUser", "You receive", 530);
    screen.cashoutBreakdown = &breakdown;
}

W::WithdrawScreen& BuildWithdrawScreen(GameObject& screens, TransitionsController& navigator,
                                       platform::UrlOpener* urlOpener) {
    GameObject& root = BuildScreenFrame(screens, screen::Withdraw, "Cash out");
    // Built inactive: the screen's Awake binds its buttons once every part is set.
    GameObject& amountRow = Box(root, "Amount", L::kSideMargin, kAmountTop, kRowW, kAmountH);
    CoinIcon(amountRow, "Coin", (kRowW - 520) / 2, (kAmountH - 100) / 2, 100);
    auto& amount =
        Label(amountRow, "Value", "0", (kRowW - 520) / 2 + 120, 0, 420, kAmountH, Style(88, true, art::kGold));
    // Left alignment keeps the first digit next to the coin, however many digits the amount has.
    amount.SetAlignment(engine::render::HAlign::Left, engine::ui::VAlign::Middle);

    // This caption and the Lightning one occupy the same rectangle, as do the two wallet buttons
    // further down, so one payout mode may be visible at a time.
    GameObject& zbd = Box(root, "ZBD", L::kSideMargin, kModeTop, kRowW, kModeH);
    Label(zbd, "Caption", "Send your sats to your ZBD gamertag", 0, 0, kRowW, kModeH, Style(38));
    GameObject& lightning = Box(root, "Lightning", L::kSideMargin, kModeTop, kRowW, kModeH);
    Label(lightning, "Caption", "Send your sats to your Lightning address", 0, 0, kRowW, kModeH, Style(38));

    GameObject& input = Box(root, "Input", L::kSideMargin, kInputTop, kRowW, kInputH);
    auto& background = input.AddComponent<engine::ui::Image>();
    // Used here for the first painting and later handed to the screen, which can repaint the box
    // when the entry is invalid. It captures nothing, so a copy stays valid after this function
    // returns.
    auto paintBox = [](engine::ui::Image& image, bool error) {
        image.SetPainted(art::Key("walletInput", error ? 1 : 0),
                         [error](cairo_t* cr, int w, int h) { art::InputBox(cr, w, h, error); });
    };
    paintBox(background, false);
    auto& field = input.AddComponent<engine::ui::InputField>();
    auto textStyle = Style(44);
    textStyle.align = engine::render::HAlign::Left;
    auto& text = Label(input, "Text", "", 40, 0, kRowW - 80, kInputH, textStyle);
    field.SetTextComponent(&text);
    auto hintStyle = Style(44, false, engine::render::Color{255, 255, 255, 110});
    hintStyle.align = engine::render::HAlign::Left;
    // The hint has the same rectangle, size and alignment as the typed text, so the words do not
    // jump when typing starts.
    auto& hint = Label(input, "Placeholder", "Gamertag...", 40, 0, kRowW - 80, kInputH, hintStyle);
    field.SetPlaceholder(&hint);

    auto errorStyle = Style(32, false, art::kPink);
    errorStyle.wrap = true;
    auto& error = Label(root, "Error", "", L::kSideMargin, kErrorTop, kRowW, kErrorH, errorStyle);

    auto& submit = TextButton(root, "Submit", "WITHDRAW", art::ButtonStyle::Primary, L::kSideMargin, kSubmitTop, kRowW,
                              kSubmitH, {});
    auto& submitGroup = submit.gameObject().AddComponent<engine::ui::CanvasGroup>();
    auto& download = TextButton(root, "Download", "GET THE ZBD APP", art::ButtonStyle::Ghost, L::kSideMargin,
                                kDownloadTop, kRowW, kDownloadH, {});
    auto& lightningLink = TextButton(root, "LightningWallet", "GET A LIGHTNING WALLET", art::ButtonStyle::Ghost,
                                     L::kSideMargin, kDownloadTop, kRowW, kDownloadH, {});

    auto linkStyle = Style(30);
    auto& links = Label(root, "Links", "", L::kSideMargin, kLinksTop, kRowW, 80, linkStyle);
    links.SetRichText(true);
    // The ids inside the link tags, not the visible words, identify what was tapped. The captions
    // can be reworded freely, but an id is shared with the links controller.
    links.SetText("<link=\"Marketplace\"><u>NFT marketplace</u></link>     <link=\"Discord\"><u>Community</u></link>");
    // Unlike the other labels here that switch raycasts off, this one has to receive taps for its
    // links to work.
    links.SetRaycastTarget(true);
    auto& linksController = links.gameObject().AddComponent<W::WalletLinksController>();
    linksController.text = &links;
    // Without an opener the callback stays unset. With one, the raw pointer is captured, so the
    // opener must outlive this screen; the result of opening is deliberately dropped.
    if (urlOpener) linksController.openUrl = [urlOpener](const std::string& url) { (void)urlOpener->Open(url); };

    auto rulesStyle = Style(24, false, engine::render::Color{255, 255, 255, 170});
    rulesStyle.wrap = true;
    auto& rulesText = Label(root, "OfficialRules", "", L::kSideMargin, kRulesTop, kRowW, kRulesH, rulesStyle);
    auto& rules = rulesText.gameObject().AddComponent<W::OfficialRules_PlatformDependent>();
    rules.target = &rulesText;
    rules._baseText = kOfficialRules;
    // The order supplies {0} to {4}: the product name fills {0}, the platform fills {1} in the
    // sponsor sentence, and the last three entries form the closing line.
    rules._formatArgs = {{W::FormatString::ProductName, {}},
                         {W::FormatString::Platform, {}},
                         {W::FormatString::CopyrightYear, {}},
                         {W::FormatString::Ostrel, {}},
                         {W::FormatString::Lertso, {}}};
    // Comes after the base text and the arguments are set, since the text is formatted from both.
    rulesText.SetText(rules.FormattedText());

    // Created after the rows and buttons, so the particles draw above them. They use the same coin
    // painting as the icons.
    GameObject& burst = Fill(root, "Particles");
    auto& particles = burst.AddComponent<W::CelebrationParticles>();
    particles.paintParticle = PaintCoin;

    auto& screen = root.AddComponent<W::WithdrawScreen>();
    screen._amountText = &amount;
    screen._inputField = &field;
    screen._submitButton = &submit;
    screen._submitButtonCanvasGroup = &submitGroup;
    screen._downloadButton = &download;
    screen._lightningLinkButton = &lightningLink;
    screen._errorText = &error;
    screen._invalidColor = art::kPink;
    screen._inputFieldBG = &background;
    screen.paintInputBackground = paintBox;
    screen.particles = &particles;
    // Each list pairs a caption with the button of its wallet. Because the pairs overlap,
    // switching modes means hiding one whole list and showing the other.
    screen.ZBDUIElements = {&zbd, &download.gameObject()};
    screen.LightningUIElements = {&lightning, &lightningLink.gameObject()};
    BuildNftParts(root, screen);
    engine::WeakRef<TransitionsController> nav(&navigator);
    screen.goBack = [nav] {
        if (auto* n = nav.get()) n->goBack();
    };
    navigator.RegisterScreen(screen::Withdraw, &root);
    return screen;
}

}  // namespace

// Returns an untouched WalletUi when the phone has no "Header" or "Screens" child, so callers must
// check its pointers before use. The pill has to be built before the coin spawner and the
// controller, which look up its parts by path.
WalletUi BuildWalletUi(engine::Scene& scene, GameObject& phone, TransitionsController& navigator,
                       platform::UrlOpener* urlOpener) {
    WalletUi ui;
    GameObject* header = phone.Find("Header");
    GameObject* screens = phone.Find("Screens");
    if (!header || !screens) return ui;

    ui.display = &BuildHeaderPill(*header, navigator);
    navigator.walletHeader = &ui.display->gameObject();
    auto& links = ui.display->gameObject().AddComponent<WalletLinks>();
    engine::WeakRef<W::WalletDisplay> display(ui.display);
    // The header follows the top bar's colour at every screen change.
    links.held.push_back(navigator.screenChanged.Connect([display, profile = navigator.profile](const std::string&) {
        auto* d = display.get();
        if (!d) return;
        d->SetColorTo(art::kWhite);
        const bool besideProfile = profile && profile->activeSelf();
        PlacePill(d->gameObject(), besideProfile ? kPillXBesideProfile : kPillXAtEdge);
    }));

    ui.walletScreen = &BuildWalletScreen(*screens, navigator);
    ui.withdraw = &BuildWithdrawScreen(*screens, navigator, urlOpener);

    // Coins fly above the screens and the header, under the overlays and the popups.
    GameObject& coins = Fill(phone, "Juice");
    GameObject& overlays = Fill(phone, "WalletOverlays");
    if (GameObject* popups = phone.Find("Popups")) {
        // The index is read before anything moves. With the popups at 2, the coins take 2 and push
        // the popups to 3, then the overlays take 3 and push them to 4. Without a "Popups" child
        // both layers stay last, coins below overlays.
        const int at = popups->siblingIndex();
        coins.SetSiblingIndex(at);
        overlays.SetSiblingIndex(at + 1);
    }

    // Starts inactive so that none of its components awakes before its fields are set; the
    // activation further down must stay after the last assignment.
    GameObject* host = scene.CreateRoot("OstrelWalletController", false);
    auto& spawner = host->AddComponent<W::JuiceSpawner>();
    spawner.juiceCanvas = &coins;
    // These paths repeat the object names given in BuildHeaderPill. Renaming the pill, its button,
    // the coin or a glow there means changing them here, as the glow lookups are dereferenced at
    // once.
    spawner.satIconHeader = header->Find("Wallet/Button/Coin");
    spawner.satsHeader = header->Find("Wallet/Button");
    spawner.satsHeaderShine = header->Find("Wallet/Button/HeaderShine")->GetComponent<engine::ui::Image>();
    spawner.satsIconShine = header->Find("Wallet/Button/IconShine")->GetComponent<engine::ui::Image>();
    // The header and icon glows share one painter, whose flag picks green or gold. Since it also
    // clears the alpha, a fade-in has to follow the painting, not precede it.
    spawner.paintHeaderGlow = PaintGlow;
    spawner.paintIconGlow = PaintGlow;
    // Builds a new 72 by 72 coin for each request. Raycasts are off so that coins in flight do not
    // swallow taps meant for the screen below.
    spawner.spawnItemPrefab = [](GameObject& parent) -> GameObject& {
        GameObject& coin = Box(parent, "Coin", 0, 0, 72, 72);
        auto& image = coin.AddComponent<engine::ui::Image>();
        image.SetRaycastTarget(false);
        PaintCoin(image);
        coin.AddComponent<W::JuiceItem>().image = &image;
        return coin;
    };
    ui.spawner = &spawner;

    host->AddComponent<W::WithdrawValidation>();
    auto& controller = host->AddComponent<W::OstrelWalletController>();
    controller._parent = &overlays;
    // Functions rather than finished objects: neither overlay exists until the controller calls
    // for it, and it is then built under the parent it passes.
    controller._welcomeScreenPrefab = BuildWelcome;
    controller._infoScreenPrefab = BuildInfo;
    controller._walletHeaderDisplay = &ui.display->gameObject();
    controller._minCashoutUI = header->Find("Wallet/MinCashout");
    controller.urlOpener = urlOpener;
    ui.controller = &controller;
    // Wakes the host's components together, now that their references are in place.
    host->SetActive(true);

    // The lobby on screen is the wallet's cue for its first-run welcome.
    auto lobbyReady = [] { W::Event::OnLobbyReady.Raise(); };
    // The cue needs both a finished load and the lobby on screen, and either can come last. This
    // subscription covers loading that ends while the lobby shows; the next one covers reaching
    // the lobby after loading.
    links.held.push_back(Ostrel::OstrelCommon::OnGameLoadingComplete().Subscribe(
        [lobbyReady, nav = engine::WeakRef<TransitionsController>(&navigator)](bool done) {
            if (auto* n = nav.get(); done && n && n->currentScreen == screen::Lobby) lobbyReady();
        }));
    // Raises the cue at each return to the lobby, not just the first, so its listeners have to
    // cope with repeats.
    links.held.push_back(navigator.screenChanged.Connect([lobbyReady](const std::string& name) {
        if (name == screen::Lobby && Ostrel::OstrelCommon::LoadingComplete()) lobbyReady();
    }));
    return ui;
}

namespace {

// The table's paid wins go to the wallet client; coins and the count-up to
// the header. A claim the client drops still answers the table (with 0), so
// the table's reward routine never waits for ever.
class ShellWalletHooks final : public game::WalletHooks {
public:
    // The crypto-wallet component's verdict and its extra share (the
    // reply's factor less one): the bonus coins are that share of the win.
    bool nftBonusVerified() const override {
        // Without a running component the answer is false, so the table treats the player as
        // having no bonus.
        const auto* m = W::MetamaskController::instance;
        return m && m->verifiedNFT;
    }
    float nftMultiplier() const override {
        const auto* m = W::MetamaskController::instance;
        // Zero unless verified, whatever multiplier is stored. With a stored share of 0.5, a win
        // of 100 sats brings 50 bonus coins.
        return m && m->verifiedNFT ? m->multiplier : 0.0f;
    }
    void TryAddNextWinToWallet(std::function<void(int)> granted) override {
        // Both the client's callback and the fallback below need the function. Moving it straight
        // into the lambda would leave nothing to call when the client returns false. It must not
        // be empty, and a client that returns false must not use the callback as well, or the
        // table is answered twice.
        auto shared = std::make_shared<std::function<void(int)>>(std::move(granted));
        if (!W::OstrelWalletController::TryAddNextWinToWallet([shared](int amount) { (*shared)(amount); }))
            (*shared)(0);
    }
    void spawnSats(int amount_sats, float fromX, float fromY) override {
        // With no spawner the coins are skipped silently. The balance does not depend on them, as
        // it is raised through addToWalletValue.
        if (auto* s = W::JuiceSpawner::instance) s->spawnSats(amount_sats, {fromX, fromY});
    }
    void spawnSatsNFT(int amount_sats) override {
        if (auto* s = W::JuiceSpawner::instance) s->spawnSatsNFT(amount_sats);
    }
    void addToWalletValue(int amount_sats) override {
        // The client counts in float, which holds whole sats exactly up to 16,777,216.
        W::OstrelWalletController::addToWalletValue(static_cast<float>(amount_sats));
    }
    void getWallet() override { W::OstrelWalletController::getWallet(); }
};

}  // namespace

// The adapter keeps no pointers into the scene, so it can be made before the wallet's objects and
// can outlive them.
std::shared_ptr<game::WalletHooks> MakeWalletHooks() { return std::make_shared<ShellWalletHooks>(); }

}  // namespace wallet
