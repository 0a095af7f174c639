/*
 * Registers two automation commands that read wallet and NFT state and write it as named fields of
 * a JSON reply. The display, withdraw screen and NFT controller are captured as weak references,
 * while the wallet controller is looked up through its static instance when the command runs. A
 * part that is gone leaves its fields out or gives a neutral value, except in "nft", which fails
 * without its controller. The handlers change no wallet state themselves, though "wallet" can step
 * the driver first. The caller receives the connections of both commands.
 */
#include "wallet/WalletCommands.hpp"

#include <boost/json.hpp>

#include "engine/automation/Command.hpp"
#include "engine/automation/Driver.hpp"
#include "engine/automation/Registry.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/ui/CanvasGroup.hpp"
#include "engine/ui/Text.hpp"
#include "wallet/MetamaskController.hpp"
#include "wallet/NFTDisplay.hpp"
#include "wallet/NftUi.hpp"
#include "wallet/OstrelWalletController.hpp"
#include "wallet/WalletDisplay.hpp"
#include "wallet/WalletUi.hpp"
#include "wallet/WithdrawScreen.hpp"

namespace wallet {

namespace W = Ostrel::Wallet;

namespace {

// The guild screen is tested first, so it wins if both screens are active. A null screen counts as
// inactive.
const char* Variant(const W::MetamaskController& m) {
    if (m.cashoutScreenGuild && m.cashoutScreenGuild->activeSelf()) return "guild";
    if (m.cashoutScreenNFT && m.cashoutScreenNFT->activeSelf()) return "nft";
    return "default";
}

}  // namespace

std::vector<engine::Connection> RegisterWalletCommands(engine::automation::Registry& registry, const WalletUi& ui,
                                                       const NftUi& nft) {
    std::vector<engine::Connection> out;
    // Weak, because the registered command can be run after the scene's objects are gone. get()
    // then gives null and the fields read from that object stay out of the reply.
    engine::WeakRef<W::WalletDisplay> display(ui.display);
    engine::WeakRef<W::WithdrawScreen> withdraw(ui.withdraw);
    out.push_back(registry.AddCommand(
        "wallet", [display, withdraw](engine::automation::Command& c, engine::automation::Driver& d) {
            auto& r = c.reply();
            auto* controller = W::OstrelWalletController::instance;
            // Optionally first lets the wallet's calls in flight end (at most 30 s of virtual time).
            if (c.BoolOr("untilAnswered", false)) {
                for (int frames = 0; controller && controller->pendingRequests() > 0 && frames < 1800; ++frames)
                    d.Step(1.0 / 60);
                // The steps run game code, so the instance is read again and the reply is filled
                // from the present one.
                controller = W::OstrelWalletController::instance;
            }
            if (c.failed()) return;
            // A null balance means that no wallet is held yet, which keeps it apart from a real
            // balance of 0.
            if (controller && controller->wallet())
                r["balance"] = controller->wallet()->WalletAmount();
            else
                r["balance"] = nullptr;
            r["enabled"] = W::OstrelWalletController::WalletEnabled();
            r["gotInitialWallet"] = W::OstrelWalletController::GotInitialWallet;
            r["cashout"] = controller ? controller->getCashoutAmount() : 0;
            r["withdrawing"] = controller && controller->withdrawalInFlight();
            // Inside this block d is the display and hides the driver parameter of the same name.
            // A display without a text component reports an empty string.
            if (auto* d = display.get()) {
                r["shown"] = d->_valueText ? d->_valueText->plainText() : "";
                r["counting"] = d->updatingAmount();
                r["minCashout"] = d->_minWithdrawText ? d->_minWithdrawText->plainText() : "";
                // SetCanvasGroup(false) hides the header through its alpha and leaves the object
                // active, so both have to be checked.
                r["header"] = d->gameObject().activeInHierarchy() && d->_canvasGroup && d->_canvasGroup->alpha() > 0;
            }
            r["pending"] = controller ? controller->pendingRequests() : 0;
            if (controller) {
                const auto& last = controller->lastWithdrawal();
                r["lastWithdrawal"] = {
                    {"submitted", last.submitted_sats}, {"paid", last.paid_sats}, {"destination", last.destination}};
            }
            // The key is present only while the screen is active and enabled, so its absence tells
            // a script that the screen is not open.
            if (auto* w = withdraw.get(); w && w->isActiveAndEnabled()) {
                r["withdrawScreen"] = {{"amount", w->amount()},
                                       {"shown", w->_amountText ? w->_amountText->plainText() : ""},
                                       {"zbd", w->isZBD()},
                                       {"submit", w->submitEnabled()},
                                       {"celebrating", w->celebrating()},
                                       {"error", w->_errorText ? w->_errorText->plainText() : ""}};
            }
        }));
    engine::WeakRef<W::MetamaskController> metamask(nft.controller);
    out.push_back(registry.AddCommand("nft", [metamask](engine::automation::Command& c, engine::automation::Driver&) {
        auto* m = metamask.get();
        if (!m) return c.Fail("the NFT bonus is not in this build");
        auto& r = c.reply();
        r["enabled"] = m->enabled();
        r["connected"] = m->connected;
        r["connecting"] = m->connectingToWallet();
        r["verified"] = m->verifiedNFT;
        r["partner"] = m->isPartner;
        r["guild"] = m->isGuild;
        r["multiplier"] = m->multiplier;
        r["address"] = m->getWalletAddress();
        r["nftId"] = m->getNFTID();
        // The label can keep its text while its container is hidden, so the container decides
        // whether a badge is reported.
        r["badge"] = m->headerNFTContainer && m->headerNFTContainer->activeSelf() && m->headerNFTLabel
                         ? m->headerNFTLabel->plainText()
                         : "";
        r["cashoutVariant"] = Variant(*m);
        r["checking"] = m->loadingNFT && m->loadingNFT->activeSelf();
        // Stays an empty array when the chooser is closed, so the key is there in both cases.
        boost::json::array items;
        if (m->chooseNFTPopup && m->chooseNFTPopup->gameObject().activeSelf())
            for (auto* item : m->chooseNFTPopup->NFTItems) items.push_back(boost::json::value(item->nftID));
        r["chooser"] = items;
    }));
    return out;
}

}  // namespace wallet
