// The NFT bonus on the real shell against the real server over loopback: the
// status each reply's NFT block gives (badge, texts, cash-out variant), the
// chooser, the switch, the feature switched off, the browser sign-in with its
// failures and the reconnect after them, and the picture cache.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <fmt/format.h>

#include "common/OstrelCommon.hpp"
#include "common/storage/LocalPrefs.hpp"
#include "engine/ui/Button.hpp"
#include "engine/ui/CanvasGroup.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/Text.hpp"
#include "game/stats/CoreManager.hpp"
#include "platform/CryptoWallet.hpp"
#include "shell/PopupsManager.hpp"
#include "shell/TransitionsController.hpp"
#include "tests/common/fixtures/RawHttpServer.hpp"
#include "tests/shell/ShellHarness.hpp"
#include "tests/wallet/NftFixture.hpp"
#include "wallet/JuiceSpawner.hpp"
#include "wallet/NFTDisplay.hpp"
#include "wallet/NftImageCache.hpp"
#include "wallet/OstrelWalletController.hpp"
#include "wallet/WalletTimings.hpp"
#include "wallet/WithdrawScreen.hpp"

namespace {

using shelltest::Phone;
using wallettest::NftWorld;
namespace W = Ostrel::Wallet;
using Prefs = Ostrel::LocalPrefs;

constexpr const char* kAddress = "0x8ba1f109551bd432803012645ac136ddd64dba72";
const std::string kPage = Phone("Screens/Wallet/NFTPage/");

// Builds the "nft" block of a reply. The defaults describe a verified wallet with a 1.5 factor and
// no partner, so a test sets just the fields its case depends on.
struct Block {
    bool valid = true;
    std::string multiplier = "1.5";  // as written in the reply; empty: the key is left out
    std::string partnerID, partnerName;
    // The partner's part of the withdrawal as a fraction: 0.25 is 25%. In the cases below, a
    // partner with a share of 0 is a partner but not a guild.
    float share = 0;
    std::string image;
    std::string validNFTs = "[]";

    // The fields are pasted into the text without escaping, so a quote or backslash in one of them
    // would break the JSON. validNFTs is itself JSON and has to be a whole array.
    std::string Json() const {
        // The doubled braces are fmt's way to write a literal brace; single ones take an argument.
        std::string out = fmt::format(R"({{"validNFTConnected":{},"walletID":"{}","partnerID":"{}","partnerName":"{}",)"
                                      R"("nftImage":"{}",)",
                                      valid, kAddress, partnerID, partnerName, image);
        // The factor goes in as written, so "2" and "1.5" stay as the test spelled them, and an
        // empty one drops the key instead of sending an empty value.
        if (!multiplier.empty()) out += R"("earningsMultiplier":)" + multiplier + ",";
        // The total is fixed at 60 (40 base and 20 bonus), whatever `valid` says. The partner's
        // amount is cut to a whole number and the user gets the rest, so the two add up to 60: a
        // share of 0.25 gives 15 and 45. The split keeps the fractions, with the user first there
        // and the partner first in the amounts.
        out +=
            fmt::format(R"("cashoutBreakdown":{{"nftDisconnectedAmount":0,"totalBaseAmount":40,)"
                        R"("nftConnectedEarnings":{{"base":40,"bonus":20,"total":60}},)"
                        R"("withdrawAmounts":{{"partner":{},"user":{},"split":{{"user":{},"partner":{}}}}}}},)"
                        R"("currentTotalAmount":60,"currentWithdrawAmount":60,"validNFTs":{}}})",
                        static_cast<int>(60 * share), 60 - static_cast<int>(60 * share), 1 - share, share, validNFTs);
        return out;
    }
};

class NftBonusTest : public ::testing::Test {
protected:
    // The wallet is started here, but the NFT bonus is not: each test installs it once its
    // preferences and replies are ready. EXPECT is used because gtest's ASSERT macros cannot
    // return from a constructor.
    NftBonusTest() {
        Ostrel::OstrelCommon::SetLoadingComplete(true);
        EXPECT_TRUE(n.w.StartWallet());
    }
    // Usable only after Install, directly or through Returning, because that is where the
    // controller comes from.
    W::MetamaskController& m() { return n.metamask(); }
    // A player who connected in an earlier run.
    void Returning(const std::string& config = wallettest::kNftOn, wallet::NftSetup setup = {}) {
        // Stored before Install, so that the bonus already finds the address when it starts.
        Prefs::SetString(W::MetamaskController::kWalletAddressKey, kAddress);
        n.Install(config, setup);
        // With the feature off no connection ever comes, so the wait also ends on a disabled
        // controller; otherwise a test with kNftOff would time out here. A failing ASSERT leaves
        // this helper only, and the calling test goes on.
        ASSERT_TRUE(n.w.Await([&] { return m().configArrived() && (m().connected || !m().enabled()); }));
        // The refresh the connection asked for is answered before a test serves its own block.
        ASSERT_TRUE(n.w.Await([] { return W::OstrelWalletController::instance->pendingRequests() == 0; }));
        n.w.h.Frames(2);
    }
    // Looks for the first event with this description. `number` receives that event's value and is
    // left as it was when there is none.
    bool Recorded(const std::string& what, float* number = nullptr) const {
        for (const auto& [description, value] : n.w.events)
            if (description == what) {
                if (number) *number = value;
                return true;
            }
        return false;
    }
    std::string Painted(const engine::ui::Image* image) const { return image ? image->paintedKey() : "<none>"; }

    NftWorld n;
};

TEST(NftImageCacheName, TheAddressLosesItsSchemeDotsSpacesAndSlashes) {
    // The colon of a port stays in the name, and a scheme is dropped wherever it occurs, not just
    // at the front: the doubled one in the last case leaves "ab". The ".." steps of the third case
    // vanish with their dots and slashes.
    const std::pair<const char*, const char*> cases[] = {
        {"https://cdn.example.com/nft/7.png", "cdnexamplecomnft7png"},
        {"http://127.0.0.1:8080/a b/c.png", "127001:8080abcpng"},
        {"https://x.io/../../etc/passwd", "xioetcpasswd"},
        {"https://https://a.b", "ab"},
    };
    for (const auto& [url, name] : cases) EXPECT_EQ(W::NftImageCache::FileName(url), name) << url;
}

// The cases run one after another on the same shell, so each reply also has to undo what the one
// before it set. The last case, for instance, has to take the status of a verified player back to
// none.
TEST_F(NftBonusTest, EachReplySetsTheStatusTheBadgeAndTheCashoutVariant) {
    Returning();
    ASSERT_TRUE(m().connected);
    struct Case {
        const char* name;
        Block block;
        // A partner ID alone makes a partner; it takes a share above 0 as well to make a guild.
        // That is why the second case expects the plain NFT cash-out and the third the guild one.
        bool verified, partner, guild;
        // The controller keeps the bonus part of the factor, not the factor itself: 1.5 in the
        // reply becomes 0.5. A reply without the key gives 0, and so does the one with nothing
        // owned.
        float multiplier;
        const char* badge;
        const char* variant;  // the cash-out screen shown
    };
    Block partnerNoShare;
    partnerNoShare.partnerID = "knights";
    partnerNoShare.partnerName = "Knights";
    Block guild = partnerNoShare;
    guild.share = 0.25f;
    // Still a valid NFT: a missing factor takes away the bonus but not the verified status.
    Block noFactor;
    noFactor.multiplier.clear();
    Block none;
    none.valid = false;
    none.multiplier = "0";
    const Case cases[] = {
        {"one and a half", Block{}, true, false, false, 0.5f, "1.5X BONUS", "CashoutNFT"},
        {"partner without a share", partnerNoShare, true, true, false, 0.5f, "1.5X BONUS", "CashoutNFT"},
        {"guild", guild, true, true, true, 0.5f, "1.5X BONUS", "CashoutGuild"},
        {"no factor in the reply", noFactor, true, false, false, 0.0f, "0X BONUS", "CashoutNFT"},
        {"nothing owned", none, false, false, false, 0.0f, "NO NFT", "CashoutDefault"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        n.ServeNft(c.block.Json());
        // A served block changes nothing until a reply carries it, so a refresh is needed before
        // the status can be checked.
        ASSERT_TRUE(n.w.Refresh());
        n.w.h.Frames(2);
        EXPECT_EQ(m().verifiedNFT, c.verified);
        EXPECT_EQ(m().isPartner, c.partner);
        EXPECT_EQ(m().isGuild, c.guild);
        EXPECT_FLOAT_EQ(m().multiplier, c.multiplier);
        EXPECT_TRUE(m().headerNFTContainer->activeSelf());
        EXPECT_EQ(m().headerNFTLabel->plainText(), c.badge);
        // Checks all three variants and not just the expected one, so that a screen left on by the
        // case before is caught.
        for (const char* variant : {"CashoutDefault", "CashoutNFT", "CashoutGuild"})
            EXPECT_EQ(n.w.h.Find(Phone("Screens/Withdraw/") + variant)->activeSelf(), std::string(variant) == c.variant)
                << variant;
        EXPECT_EQ(n.w.ui.withdraw->isNFT, c.verified);
        EXPECT_EQ(n.w.ui.withdraw->isGuild, c.guild);
        if (c.verified) {
            EXPECT_EQ(Painted(m().headerNFTIcon), m().headerNFTON.key);
            EXPECT_EQ(m().nftDisplay->bottomText->plainText(), c.badge);
            EXPECT_EQ(m().mainText->text(), W::MetamaskController::ConnectedWithNftText());
            // The partner's display follows the partner, not the share: it is shown for the second
            // case too, where the share is 0.
            EXPECT_EQ(m().GuildDisplay->gameObject().activeSelf(), c.partner);
            if (c.partner) {
                EXPECT_EQ(m().GuildDisplay->bottomText->plainText(), "Knights");
            }
        } else {
            // An address without an NFT still counts as connected, so the header badge stays
            // visible and changes to the error pictures and the "NO NFT" text.
            EXPECT_EQ(Painted(m().headerNFTIcon), m().headerNFTError.key);
            EXPECT_EQ(Painted(m().nftContainer), m().nftContainerError.key);
            EXPECT_EQ(m().mainText->text(), W::MetamaskController::ConnectedWithoutNftText());
        }
    }
    // Recorded stops at the first match, so the later cases, such as the one whose bonus is 0,
    // cannot change the number read here.
    float number = -1;
    ASSERT_TRUE(Recorded("NFT_Connected", &number));
    EXPECT_FLOAT_EQ(number, 0.5f);
    // The wallet client asked with the connected address all along.
    EXPECT_GT(n.w.relay.Seen(std::string("\"walletAddress\":\"") + kAddress + "\""), 0);
}

TEST_F(NftBonusTest, TheGuildScreenShowsThePartnersTakeAndTheBreakdownItsCut) {
    Returning();
    Block guild;
    guild.partnerID = "knights";
    guild.partnerName = "Knights";
    guild.share = 0.25f;
    n.ServeNft(guild.Json());
    // The guild's numbers are in place before the cash-out screen is opened.
    ASSERT_TRUE(n.w.Refresh());
    n.w.h.Tap(Phone("Header/Wallet/Button"));
    n.w.Step(0.35);
    n.w.h.Tap(Phone("Screens/Wallet/CashOut"));
    // Waits for the player's own part: 60 in total less the partner's 15 is 45. Waiting for the
    // screen alone could read the texts before the amount is there.
    ASSERT_TRUE(n.w.Await([&] { return n.w.ui.withdraw->isActiveAndEnabled() && n.w.ui.withdraw->amount() == 45; }));
    n.w.Step(0.5);
    const std::string screen = Phone("Screens/Withdraw/CashoutGuild/");
    EXPECT_EQ(n.w.h.TextOf(screen + "TotalEarned"), "60");
    // The percentage comes from the share of 0.25 and the amount below from the 15 that the
    // partner takes, shown as a deduction.
    EXPECT_EQ(n.w.h.TextOf(screen + "GuildTakeTitle"), "Knights Take (25%)");
    EXPECT_EQ(n.w.h.TextOf(screen + "GuildTakeAmount"), "-15");
    n.w.h.Shot("nft-withdraw-guild");
    n.w.h.Tap(screen + "Breakdown");
    n.w.h.Frames(2);
    // The breakdown has one panel for guild members and one for the others, and only the first may
    // be visible here.
    EXPECT_TRUE(n.w.h.Active(Phone("Screens/Withdraw/CashoutBreakdown/Guild")));
    EXPECT_FALSE(n.w.h.Active(Phone("Screens/Withdraw/CashoutBreakdown/Standalone")));
    EXPECT_EQ(n.w.h.TextOf(Phone("Screens/Withdraw/CashoutBreakdown/Guild/GuildCut")), "25%");
    n.w.h.Shot("nft-breakdown-guild");
}

TEST_F(NftBonusTest, ThreeValidNftsAndNoneVerifiedOpenTheChooserAndPickingOneStoresItAndRefreshes) {
    Returning();
    Block many;
    // No NFT is verified, yet three are listed as valid: this combination is what opens the
    // chooser.
    many.valid = false;
    many.multiplier = "0";
    many.validNFTs = R"([{"id":"brightpip#1","image":"","multiplier":1.5},{"id":"brightpip#2","image":"",)"
                     R"("multiplier":2},{"id":"brightpip#3","image":"","multiplier":1.25}])";
    n.ServeNft(many.Json());
    ASSERT_TRUE(n.w.Refresh());
    n.w.Step(0.5);
    auto& chooser = *m().chooseNFTPopup;
    ASSERT_TRUE(chooser.gameObject().activeSelf());
    ASSERT_EQ(chooser.NFTItems.size(), 3u);
    EXPECT_TRUE(Recorded("Choose_NFT_Shown"));
    // A whole factor is written without decimals, "2X" and not "2.0X".
    EXPECT_EQ(n.w.h.TextOf(chooser.NFTItems[1]->gameObject().Path() + "/Bonus"), "2X BONUS");
    // Nothing is picked yet, so there is nothing to apply.
    EXPECT_FALSE(chooser.applyBtn->interactable());
    n.w.h.Shot("nft-chooser");

    // Picking the second through the event system; the others fade to half.
    n.w.h.Tap(chooser.NFTItems[0]->gameObject().Path());
    // The first item was tapped just before, so the selection has to move: item 0 must lose its
    // mark and outline when item 1 gets them.
    n.w.h.Tap(chooser.NFTItems[1]->gameObject().Path());
    // Gives the fade time to reach its end values, which are compared below.
    n.w.Step(0.4);
    EXPECT_FALSE(chooser.NFTItems[0]->selected);
    EXPECT_TRUE(chooser.NFTItems[1]->selected);
    EXPECT_TRUE(chooser.NFTItems[1]->outline->activeSelf());
    EXPECT_FALSE(chooser.NFTItems[0]->outline->activeSelf());
    // Item 2 was never tapped, and it is dimmed all the same because another one is selected.
    EXPECT_NEAR(chooser.NFTItems[2]->canvasGroup->alpha(), wallet::timing::kChooserDimmed, 1e-3);
    EXPECT_NEAR(chooser.NFTItems[1]->canvasGroup->alpha(), 1.0f, 1e-3);

    Block chosen;
    chosen.multiplier = "2";
    // Served before the tap on apply, because that tap asks the server again and its reply must
    // already carry the verified NFT.
    n.ServeNft(chosen.Json());
    ASSERT_TRUE(chooser.applyBtn->interactable());
    n.w.h.Tap(chooser.applyBtn->gameObject().Path());
    // The ID is stored and the popup closed by the tap itself; only the verified status has to
    // wait for the reply.
    EXPECT_EQ(Prefs::GetString(W::MetamaskController::kNftIdKey), "brightpip#2");
    EXPECT_FALSE(chooser.gameObject().activeSelf());
    ASSERT_TRUE(n.w.Await([&] { return m().verifiedNFT; }));
    // The stored ID goes out with the request, which is how the server learns which NFT was
    // picked.
    EXPECT_GT(n.w.relay.Seen("\"nftID\":\"brightpip#2\""), 0);
    // The factor less one again: 2 gives 1.
    EXPECT_FLOAT_EQ(m().multiplier, 1.0f);
    EXPECT_TRUE(m().switchNFTBtn->activeSelf());  // an NFT is stored

    // Switching forgets it and asks again.
    const int before = n.w.relay.Seen("\"requestType\":\"get\"");
    n.OpenNftPage();
    n.w.h.Tap(kPage + "SwitchNFT");
    EXPECT_FALSE(Prefs::HasKey(W::MetamaskController::kNftIdKey));
    ASSERT_TRUE(n.w.Await([&] { return n.w.relay.Seen("\"requestType\":\"get\"") > before; }));
}

// The configuration does arrive in this test, so it is the flag in it, and not a missing
// configuration, that keeps the stored address from connecting.
TEST_F(NftBonusTest, WithTheFeatureOffAStoredAddressDoesNotConnect) {
    Returning(wallettest::kNftOff);
    // Leaves time for a late connection to show up before its absence is checked.
    n.w.Step(0.5);
    EXPECT_TRUE(m().configArrived());
    EXPECT_FALSE(m().connected);
    EXPECT_FALSE(n.w.h.Find(Phone("Screens/Wallet/NFTBonus"))->activeSelf());
    EXPECT_FALSE(m().headerNFTContainer->activeSelf());
    // Sends at least one request with the feature off; without it, finding no address at the relay
    // would prove little.
    ASSERT_TRUE(n.w.Refresh());
    EXPECT_EQ(n.w.relay.Seen(kAddress), 0);
    EXPECT_FALSE(Recorded("Wallet_Connected"));
}

TEST_F(NftBonusTest, ConnectOpensTheSignInPageAndTheApprovedAddressConnects) {
    n.Install();
    EXPECT_FALSE(m().connected);
    EXPECT_TRUE(n.w.h.Find(Phone("Screens/Wallet/NFTBonus"))->activeSelf());
    EXPECT_EQ(m().mainText->text(), W::MetamaskController::NotConnectedText());
    // Scripted before Connect is tapped, so that the relay and not the server answers the session
    // request.
    n.ScriptSession(R"({"status":"pending"})");
    n.OpenNftPage();
    n.w.h.Tap(kPage + "Connect");
    ASSERT_TRUE(n.w.Await([&] { return !n.opener().opened.empty(); }));
    // This is the address from the scripted session reply. The opener only records it, and no
    // browser is started.
    EXPECT_EQ(n.opener().opened.back(), "http://127.0.0.1:9/connect-wallet?session=s-1");
    EXPECT_TRUE(m().connectingToWallet());
    n.w.Step(3);  // the player is still signing
    // A pending answer does not end the attempt: within these 3 seconds the status is asked for at
    // least twice.
    EXPECT_GE(n.w.relay.Seen("\"requestType\":\"connectStatus\""), 2);
    EXPECT_FALSE(m().connected);

    Block verified;
    // The block is served before the approval is scripted. The other way round, the first reply
    // after connecting could still carry the server's own block.
    n.ServeNft(verified.Json());
    // Takes effect at the next status question of the session that is already running.
    n.ScriptSession(std::string(R"({"status":"connected","walletAddress":")") + kAddress + "\"}");
    ASSERT_TRUE(n.w.Await([&] { return m().connected && m().verifiedNFT; }));
    EXPECT_FALSE(m().connectingToWallet());
    EXPECT_EQ(Prefs::GetString(W::MetamaskController::kWalletAddressKey), kAddress);
    EXPECT_TRUE(Recorded("Wallet_Connected"));
    n.w.h.Frames(2);
    EXPECT_EQ(m().headerNFTLabel->plainText(), "1.5X BONUS");
    EXPECT_TRUE(n.w.h.Active(kPage + "Disconnect"));
    EXPECT_FALSE(n.w.h.Active(kPage + "Connect"));
    n.w.h.Shot("nft-page-verified");

    // Disconnecting lets go of the address here and on the server.
    n.w.h.Tap(kPage + "Disconnect");
    // The local side is cleared by the tap itself, while the request to the server is only awaited
    // further down.
    EXPECT_FALSE(m().connected);
    EXPECT_FLOAT_EQ(m().multiplier, 1.0f);
    EXPECT_FALSE(Prefs::HasKey(W::MetamaskController::kWalletAddressKey));
    EXPECT_TRUE(Recorded("Wallet_Disconnected"));
    ASSERT_TRUE(n.w.Await([&] { return n.w.relay.Seen("\"requestType\":\"disconnectWallet\"") == 1; }));
    EXPECT_TRUE(n.w.h.Active(kPage + "Connect"));
    EXPECT_FALSE(m().headerNFTContainer->activeSelf());
}

TEST_F(NftBonusTest, BackFromTheWalletWithoutAnAddressFailsAndTheNextConnectStartsAfresh) {
    n.Install();
    // Install made the connection from the default setup. The cast reaches the browser
    // connection's counters and gives null if some other kind was installed.
    auto* browser = dynamic_cast<platform::BrowserWalletConnection*>(n.nft.connection);
    ASSERT_NE(browser, nullptr);
    // Install itself initialises the connection once, before anyone taps Connect.
    EXPECT_EQ(browser->initialisations(), 1);
    n.ScriptSession(R"({"status":"pending"})");
    n.OpenNftPage();
    n.w.h.Tap(kPage + "Connect");
    ASSERT_TRUE(n.w.Await([&] { return !n.opener().opened.empty(); }));
    // The app comes back without the approval: 2 s later it is a failure.
    n.w.h.world().SetApplicationPaused(true);
    n.w.h.world().SetApplicationPaused(false);
    // Stops 0.2 s short of the limit, and the next step goes 0.2 s past it. The error is thus
    // shown to come at the limit, neither at once on return nor much later.
    n.w.Step(std::chrono::duration<double>(wallet::timing::kWalletAppResumeWait).count() - 0.2);
    EXPECT_FALSE(n.w.h.Active(Phone("Popups/WalletConnectionError")));
    n.w.Step(0.4);
    EXPECT_TRUE(n.w.h.Active(Phone("Popups/WalletConnectionError")));
    EXPECT_FALSE(m().connectingToWallet());
    // The failed attempt gives up its wallet, so the next Connect has to initialise the connection
    // again, as the count of 2 below confirms.
    EXPECT_EQ(browser->Wallet(), nullptr);  // disposed
    EXPECT_FALSE(shell::PopupsManager::instance->loadingShown());
    n.w.h.Tap(Phone("Popups/WalletConnectionError/Content/Panel/Ok"));
    n.w.h.Frames(1);
    EXPECT_FALSE(n.w.h.Active(Phone("Popups/WalletConnectionError")));

    // Connect again: the connection is brought back and this time approved.
    n.ScriptSession(std::string(R"({"status":"connected","walletAddress":")") + kAddress + "\"}");
    n.w.h.Tap(kPage + "Connect");
    ASSERT_TRUE(n.w.Await([&] { return m().connected; }));
    EXPECT_EQ(browser->initialisations(), 2);
    // Two start requests mean that the second attempt asked for a new session instead of polling
    // the old one, although the script gives both the same ID.
    EXPECT_EQ(n.w.relay.Seen("\"requestType\":\"connectStart\""), 2);
    EXPECT_EQ(n.opener().opened.size(), 2u);
}

TEST_F(NftBonusTest, ARefusedOrNeverFinishedSignInShowsTheConnectionError) {
    // Each case has its status answer and the seconds to wait. A refusal is seen at one of the
    // next status questions, so 2 s are enough; a pending answer needs the 10 s limit set below to
    // run out, hence 12.
    const std::pair<const char*, double> cases[] = {{R"({"status":"refused","message":"another key signed"})", 2},
                                                    {R"({"status":"pending"})", 12}};
    wallet::NftSetup setup;
    // Replaces the default connection to get a short limit. It still uses the recording opener of
    // this world, so no browser is started.
    setup.connection = [this](platform::WalletSessionChannel& channel) {
        platform::BrowserWalletOptions o;
        o.giveUpAfterSeconds = 10;
        return std::make_unique<platform::BrowserWalletConnection>(channel, n.opener(), o);
    };
    n.Install(wallettest::kNftOn, setup);
    n.OpenNftPage();
    for (const auto& [status, seconds] : cases) {
        SCOPED_TRACE(status);
        n.ScriptSession(status);
        n.w.h.Tap(kPage + "Connect");
        // Makes sure that the attempt has really begun, so that the flag being false afterwards
        // means it ended.
        ASSERT_TRUE(n.w.Await([&] { return m().connectingToWallet(); }));
        n.w.Step(seconds);
        EXPECT_TRUE(n.w.h.Active(Phone("Popups/WalletConnectionError")));
        EXPECT_FALSE(m().connectingToWallet());
        EXPECT_FALSE(m().connected);
        EXPECT_FALSE(Prefs::HasKey(W::MetamaskController::kWalletAddressKey));
        // Closes the popup, so that the next case cannot pass on the error left by this one.
        m().closeConnectionError();
    }
}

// ---- pictures ------------------------------------------------------------------

class NftPictureTest : public NftBonusTest {
protected:
    NftPictureTest()
        : png(wallettest::SolidPng(16, 16, 0xFF20C060)), images([this](const fixtures::RawRequest& r) {
              // The target is compared as it was sent, still escaped. An ID that arrived with a
              // plain space or slash would get the 404 and fail the guild test.
              if (r.target == "/nft/7.png" || r.target == "/guilds/knights%20%2F1.png")
                  return fixtures::RawHttpServer::Reply(200, png, "Content-Type: image/png\r\n");
              return fixtures::RawHttpServer::Reply(404, "missing");
          }) {}
    // A verified reply whose NFT picture is at `path` of the picture server.
    void Show(const std::string& path) {
        Block b;
        b.image = images.Url(path);
        n.ServeNft(b.Json());
        ASSERT_TRUE(n.w.Refresh());
        n.OpenNftPage();
        // Loading ends on a failure too, so this helper also serves the test with the missing
        // picture.
        ASSERT_TRUE(n.w.Await([&] { return !m().nftDisplay->loading(); }));
        n.w.h.Frames(2);
    }
    // The name is made from the whole address, port included, so it has to be worked out from the
    // server's address and cannot be written down as a constant.
    std::filesystem::path Cached(const std::string& path) const {
        return n.data / "NFTS" / W::NftImageCache::FileName(images.Url(path));
    }
    // Declared before `images`, whose handler sends it: members are built in this order and
    // destroyed in reverse, so the picture exists for as long as the server does.
    std::string png;
    fixtures::RawHttpServer images;
};

TEST_F(NftPictureTest, ADownloadedPictureIsShownAndKeptAsPngAndTheNextShowingReadsIt) {
    Returning();
    Show("/nft/7.png");
    EXPECT_EQ(Painted(m().nftDisplay->logo), "nft:" + images.Url("/nft/7.png"));
    EXPECT_FALSE(m().nftDisplay->loadingIcon->activeSelf());
    ASSERT_TRUE(std::filesystem::exists(Cached("/nft/7.png")));
    auto stored = m().imageCache->ReadStored(images.Url("/nft/7.png"));
    // Checked with ASSERT because the next line dereferences it.
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->width, 16);
    EXPECT_EQ(images.RequestCount(), 1);

    // A display that shows it again finds it on disk: no second download.
    m().nftDisplay->currentLogo.reset();
    // The display's own copy has been dropped, so the same address must be loaded anew. The
    // request count staying at 1 shows that the picture came from the file.
    m().nftDisplay->updateUI(true, images.Url("/nft/7.png"), "1.5X BONUS");
    ASSERT_TRUE(n.w.Await([&] { return !m().nftDisplay->loading(); }));
    EXPECT_EQ(Painted(m().nftDisplay->logo), "nft:" + images.Url("/nft/7.png"));
    EXPECT_EQ(images.RequestCount(), 1);
}

TEST_F(NftPictureTest, AFailedDownloadLeavesTheDefaultLogo) {
    Returning();
    // The picture server answers this path with a 404.
    Show("/nft/gone.png");
    EXPECT_EQ(Painted(m().nftDisplay->logo), m().nftDisplay->defaultLogo.key);
    // The failed address is not kept as the current one.
    EXPECT_TRUE(m().nftDisplay->currentLogoUrl.empty());
    EXPECT_FALSE(m().nftDisplay->loadingIcon->activeSelf());
    // The body of the error reply must not end up in the cache as a picture.
    EXPECT_FALSE(std::filesystem::exists(Cached("/nft/gone.png")));
}

TEST_F(NftPictureTest, AFolderThatCannotBeWrittenStillShowsThePictureAndAnUnreadableFileIsFetchedAgain) {
    // "NFTS" is taken by a file: nothing can be stored.
    std::filesystem::create_directories(n.data);
    // Has to happen before the bonus is installed and shows its first picture. The temporary
    // stream closes at the end of the statement, so the file is complete by then.
    std::ofstream(n.data / "NFTS") << "not a folder";
    Returning();
    Show("/nft/7.png");
    EXPECT_EQ(Painted(m().nftDisplay->logo), "nft:" + images.Url("/nft/7.png"));
    // The obstacle is left alone: the cache neither deletes the file nor puts a folder in its
    // place.
    EXPECT_TRUE(std::filesystem::is_regular_file(n.data / "NFTS"));

    // A damaged file in the cache reads as none and the picture is downloaded.
    std::filesystem::remove(n.data / "NFTS");
    std::filesystem::create_directories(n.data / "NFTS");
    // The bytes begin like a PNG but are no picture, so the file exists under the right name and
    // fails only when it is decoded.
    std::ofstream(Cached("/nft/7.png"), std::ios::binary) << "\x89PNG broken";
    m().nftDisplay->currentLogo.reset();
    // The first half of the test has already downloaded the picture, so what counts is the
    // difference.
    const int before = images.RequestCount();
    m().nftDisplay->updateUI(true, images.Url("/nft/7.png"), "1.5X BONUS");
    ASSERT_TRUE(n.w.Await([&] { return !m().nftDisplay->loading(); }));
    EXPECT_EQ(images.RequestCount(), before + 1);
    EXPECT_EQ(Painted(m().nftDisplay->logo), "nft:" + images.Url("/nft/7.png"));
    EXPECT_TRUE(m().imageCache->ReadStored(images.Url("/nft/7.png")));  // stored whole again
}

}  // namespace

TEST_F(NftPictureTest, AGuildShowsItsLogoFromTheStorageAddressWithItsIdEscaped) {
    wallet::NftSetup setup;
    // Goes in with the setup, since the guild logo's address is built from this base and the
    // partner ID.
    setup.guildLogoBaseUrl = images.Url("/guilds/");
    Returning(wallettest::kNftOn, setup);
    Block guild;
    // The space and the slash are there to be escaped: "knights /1" must be asked for as
    // "knights%20%2F1.png". Left as it is, the slash would split the ID into a folder and a file
    // name.
    guild.partnerID = "knights /1";
    guild.partnerName = "Knights";
    guild.share = 0.1f;
    n.ServeNft(guild.Json());
    ASSERT_TRUE(n.w.Refresh());
    n.OpenNftPage();
    ASSERT_TRUE(n.w.Await([&] { return !m().GuildDisplay->loading(); }));
    n.w.h.Frames(2);
    EXPECT_TRUE(m().GuildDisplay->gameObject().activeSelf());
    EXPECT_EQ(Painted(m().GuildDisplay->logo), "nft:" + images.Url("/guilds/knights%20%2F1.png"));
    EXPECT_EQ(m().GuildDisplay->bottomText->plainText(), "Knights");
}

// ---- paid wins as the cards land -------------------------------------------------

class NftPaidWinsTest : public ::testing::Test {
protected:
    // Server settings under which a single card pays at once: 4 for a win, no interval between
    // wins, and a daily cap of 100 that one win cannot reach.
    static wallettest::WalletWorldOptions Paying() {
        wallettest::WalletWorldOptions o;
        o.server = [](server::ServerSettings& s) {
            s.wallet.paidWinsWithoutNft = true;
            s.wallet.amountPerWin = 4;
            s.wallet.winIntervalSeconds = 0;
            s.wallet.dailyWinCapSats = 100;
        };
        return o;
    }
    NftPaidWinsTest() {
        // Makes the game count as online whatever the machine's network is like.
        game::stats::CoreManager::SetOnlineCheck([] { return true; });
        Ostrel::OstrelCommon::SetLoadingComplete(true);
        EXPECT_TRUE(n.w.StartWallet());
    }
    // The online check is static and would outlive this test, so an empty one is put back.
    ~NftPaidWinsTest() override { game::stats::CoreManager::SetOnlineCheck({}); }
    std::string Header() { return n.w.h.TextOf(Phone("Header/Wallet/Button/Value")); }
    // Flying coins are children of the "Juice" object, so their number is its child count; 0 means
    // that all have landed.
    int CoinsFlying() { return static_cast<int>(n.w.h.Find(Phone("Juice"))->childCount()); }

    // Declared before the world: the options from Around hold a pointer to this host, which must
    // exist when the shell is built.
    wallettest::TableHost host;
    NftWorld n{host.Around(Paying())};
};

TEST_F(NftPaidWinsTest, ACardSentHomeByAVerifiedPlayerFliesTheWinAndThenItsBonusIntoTheHeader) {
    Prefs::SetString(W::MetamaskController::kWalletAddressKey, kAddress);
    Block verified;
    // Works before Install because it only changes the relay's replies; the first reply the bonus
    // sees is then already the verified one.
    n.ServeNft(verified.Json());
    n.Install();
    ASSERT_TRUE(n.w.Refresh());
    ASSERT_TRUE(n.metamask().verifiedNFT);
    n.w.Step(1.5);  // the header's count-up
    const std::string before = Header();

    host.Deal(n.w, wallettest::TableHost::TwoAcesUp());
    // Card 0 is one of the two aces that TwoAcesUp puts on top, so it can go home straight after
    // the deal.
    host.DoubleTap(n.w, 0);
    ASSERT_TRUE(n.w.Await([&] { return n.w.relay.Seen("\"requestType\":\"add\"") == 1; }));
    // Both texts are looked for together, so the win itself has to be reported with the connected
    // address.
    EXPECT_EQ(n.w.relay.SeenAll({"\"requestType\":\"add\"", std::string("\"walletAddress\":\"") + kAddress}), 1);
    ASSERT_TRUE(n.w.h.StepUntil([&] { return CoinsFlying() > 0; }, 2));
    // The base win first (4), then the bonus share of it (floor(4 × 0.5) = 2) from the badge.
    n.w.Step(1.2);
    ASSERT_TRUE(n.w.h.StepUntil([&] { return n.w.ui.spawner->nftHeaderShine->gameObject().activeSelf(); }, 3));
    n.w.Step(3);
    // Compared with the value read before the deal, so the starting balance does not matter: 4 for
    // the win and 2 for the bonus make 6.
    EXPECT_EQ(std::stoi(Header()), std::stoi(before) + 6);
    EXPECT_EQ(CoinsFlying(), 0);
}
