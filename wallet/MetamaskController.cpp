/*
 * Keeps the state of the crypto wallet connection and of the NFT bonus, and redraws the screen,
 * badge and cash-out variant from it. A connection runs from connectWallet through the wallet's
 * ready callback, which stores the address, to ConnectionCheck, which marks the player connected
 * and asks for the wallet. The reply comes back through onWalletReturned, which derives the status
 * flags that UpdateScreen draws. An address saved earlier enters this path at ConnectionCheck,
 * without the wallet app. Nothing counts as connected until the game config has arrived and
 * enables the feature.
 */
#include "wallet/MetamaskController.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <fmt/format.h>

#include "base/json/Records.hpp"
#include "common/OstrelCommon.hpp"
#include "common/OstrelEvents.hpp"
#include "common/storage/Debug.hpp"
#include "common/storage/LocalPrefs.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/time/Time.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/Text.hpp"
#include "platform/CryptoWallet.hpp"
#include "wallet/NFTDisplay.hpp"
#include "wallet/OstrelWalletController.hpp"
#include "wallet/WalletTimings.hpp"
#include "wallet/WithdrawScreen.hpp"

namespace Ostrel::Wallet {

namespace t = wallet::timing;

namespace {

constexpr const char* kParagraph = "\n\n";
constexpr const char* kPartnerSoon = "NFTs of our partner guilds will soon be able to join the game as well.";

// A factor of 1.5 reads "1.5X BONUS".
std::string BonusLabel(float earningsMultiplier) { return fmt::format("{}X BONUS", earningsMultiplier); }

// The partner id goes into an address: anything but the unreserved
// characters is escaped, so the id cannot change the address's path.
std::string EscapeForUrl(const std::string& text) {
    std::string out;
    // Read as unsigned char because isalnum is undefined for negative values, which bytes above
    // 0x7F could otherwise be. Text in UTF-8 is escaped byte by byte, and "a/b" becomes "a%2Fb".
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~')
            out += static_cast<char>(c);
        else
            out += fmt::format("%{:02X}", c);
    }
    return out;
}

void RefreshWallet() {
    // A refresh that never succeeds still takes the loading indicator down.
    OstrelWalletController::getWallet([](bool ok) {
        // Success is left alone here; onWalletReturned takes the indicator down after a choice of
        // NFT.
        if (!ok) OstrelCommon::HideLoading();
    });
}

}  // namespace

// ---- texts ---------------------------------------------------------------------

std::string MetamaskController::Link(const std::string& id) {
    // The id is both the link's target and its visible text, so renaming a link in the texts below
    // also changes what a click reports.
    return fmt::format("<color={}><b><u><link=\"{}\">{}</link></u></b></color>", kLinkColor, id, id);
}

std::string MetamaskController::NotConnectedText() {
    return std::string(
               "Connect your wallet and link an NFT of the Ostrel collection to the game to earn a bonus on "
               "everything you win. ") +
           kPartnerSoon + kParagraph +
           "To connect to your wallet, you'll need to have the MetaMask app installed with your wallet imported. "
           "Once you're connected, we will verify that you own an NFT." +
           kParagraph + "If you're having trouble connecting your wallet, please reach out to us on " +
           Link("Discord") + "." + kParagraph + "Don't own an NFT? Get yours here: " + Link("Marketplace") + ".";
}

std::string MetamaskController::ConnectedWithoutNftText() {
    return std::string("We couldn't find a valid NFT in your wallet. ") + kPartnerSoon + kParagraph +
           "If you don't own an NFT yet, you can get one on our " + Link("Marketplace") + "." + kParagraph +
           "If you do own an NFT and are experiencing issues, please reach out to us on " + Link("Discord") + "." +
           kParagraph +
           "Make sure that we've identified your NFT before you start playing, to ensure that you receive the "
           "bonus effect on your earnings.";
}

std::string MetamaskController::ConnectedWithNftText() {
    return std::string("Your NFT has been successfully identified, which means you're ready to play! ") + kParagraph +
           "If you encounter any problems related to your NFT during gameplay, you can return to this screen for "
           "troubleshooting." +
           kParagraph + "If you have any questions about your NFT, please reach out to us on " + Link("Discord") +
           ". We will do our best to guide you and resolve your issues.";
}

// ---- lifecycle -----------------------------------------------------------------

void MetamaskController::Awake() {
    // The first controller stays. A second one removes its whole game object, not just this
    // component.
    if (instance && instance != this) {
        engine::Destroy(&gameObject());
        return;
    }
    instance = this;
}

void MetamaskController::OnDestroy() {
    // A duplicate being destroyed must not clear the pointer to the controller that stays.
    if (instance == this) instance = nullptr;
}

void MetamaskController::SetFakeAddress(std::string address) {
#ifdef NDEBUG
    (void)address;
    Debug::LogWarning(std::string(kLog) + "fakeAddress is a debug setting and is ignored here");
#else
    fakeAddress = std::move(address);
#endif
}

void MetamaskController::Start() {
    // A duplicate turned away in Awake must not subscribe or start routines.
    if (instance != this) return;
    // The callbacks below can arrive after this object is gone. The token expires with the
    // controller, so they test it before they touch any member.
    std::weak_ptr<bool> alive = alive_;
    loadingComplete_ = OstrelCommon::OnGameLoadingComplete().Subscribe([this, alive](bool loaded) {
        if (alive.lock()) GameLoaded(loaded);
    });
    OstrelCommon::GetGameConfig([this, alive](const std::string& text) {
        if (!alive.lock()) return;
        auto parsed = engine::json::Parse<ConfigMetaMask>(text);
        // Text that does not parse still yields a default config. Leaving config_ empty would keep
        // ConnectionCheck waiting for good.
        config_ = parsed ? *parsed : ConfigMetaMask{};
        Show(menuButton, config_->metamaskEnabled);
    });
    OstrelCommon::GetGameSettings([this, alive](const std::string& text) {
        if (!alive.lock()) return;
        // Settings that do not parse leave the list as it was.
        if (auto parsed = engine::json::Parse<AvailableWalletsSettings>(text))
            availableWallets_ = parsed->availableWallets;
    });
    if (sdk) {
        sdk->Initialise();
        StartRoutine(WaitForWallet());
    }
    // An address from an earlier session is enough to count as connected again; this does not wait
    // for the wallet object.
    if (!getWalletAddress().empty()) StartRoutine(ConnectionCheck());
    UpdateScreen();
}

void MetamaskController::Update() {
    if (sdk) sdk->Update(time().realtimeSinceStartup());
}

void MetamaskController::OnApplicationPause(bool paused) {
    // Coming back to the app during an attempt starts a grace period, as the player may have left
    // the wallet app without approving.
    if (!paused && connectingToWallet_) StartRoutine(ResumeCheck());
}

// ---- the connection ------------------------------------------------------------

std::string MetamaskController::getWalletAddress() const {
    // A fake address takes precedence over the stored one and is returned in lower case; the
    // stored one is returned as it was saved.
    if (!fakeAddress.empty()) {
        std::string lower = fakeAddress;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return lower;
    }
    return LocalPrefs::GetString(kWalletAddressKey, "");
}

std::string MetamaskController::getNFTID() const { return LocalPrefs::GetString(kNftIdKey, ""); }

engine::Routine MetamaskController::WaitForWallet() {
    // While this is set, connectWallet only notes its request, so two waits never run side by
    // side.
    waiting_ = true;
    co_await engine::WaitUntil([this] { return sdk->Wallet() != nullptr; });
    waiting_ = false;
    Subscribe();
    // The request is cleared before it is acted on, so one press leads to one connect. Subscribe
    // has to come first, or the answer to that connect would find no handler.
    if (std::exchange(connectWhenReady_, false)) connectWallet();
}

void MetamaskController::Subscribe() {
    platform::CryptoWallet* wallet = sdk ? sdk->Wallet() : nullptr;
    // Registering twice on the same object would run both handlers twice for each answer.
    if (!wallet || wallet == subscribed_) return;
    subscribed_ = wallet;
    std::weak_ptr<bool> alive = alive_;
    wallet->OnReady([this, alive] {
        if (alive.lock()) Ready();
    });
    wallet->OnFailed([this, alive](const std::string& why) {
        if (alive.lock()) ConnectionFailed(why);
    });
}

void MetamaskController::connectWallet() {
    if (!sdk) return;
    platform::CryptoWallet* wallet = sdk->Wallet();
    if (!wallet) {
        // Disposed after a failed attempt (or not ready yet): bring the
        // connection back and connect as soon as it is.
        OstrelCommon::ShowLoading();
        // WaitForWallet picks this up once the object exists. If a wait is already running,
        // setting the flag is enough.
        connectWhenReady_ = true;
        if (!waiting_) {
            sdk->Initialise();
            StartRoutine(WaitForWallet());
        }
        return;
    }
    OstrelCommon::ShowLoading();
    // Set before Connect, because ConnectionFailed ignores failures while no attempt is marked as
    // running, including one reported during the call itself.
    connectingToWallet_ = true;
    wallet->Connect();
}

void MetamaskController::Ready() {
    OstrelCommon::HideLoading();
    platform::CryptoWallet* wallet = sdk ? sdk->Wallet() : nullptr;
    const std::string address = wallet ? wallet->SelectedAddress() : std::string();
    connectingToWallet_ = false;
    // An empty address ends the attempt quietly: the stored address and the connected flag stay as
    // they are.
    if (address.empty()) return;
    LocalPrefs::SetString(kWalletAddressKey, address);
    StartRoutine(ConnectionCheck());
}

engine::Routine MetamaskController::ConnectionCheck() {
    // The stored address can be ready before the config is, so the decision waits for it.
    co_await engine::WaitUntil([this] { return config_.has_value(); });
    if (!config_->metamaskEnabled) co_return;
    connected = true;
    // Before the game has loaded, the request is left to GameLoaded, which finds connected already
    // set. Whichever of the two happens last sends it.
    if (OstrelCommon::LoadingComplete()) {
        Show(loadingNFT, true);
        Debug::Log(std::string(kLog) + "get wallet from metamask connected");
        RefreshWallet();
    }
    UpdateScreen();
    OstrelEvents::RecordEventFromCurrentLocation("Wallet_Connected");
}

engine::Routine MetamaskController::ResumeCheck() {
    co_await engine::WaitForSecondsRealtime(t::kWalletAppResumeWait);
    // If Ready ran during the wait it has cleared connectingToWallet_, and the attempt is not
    // reported as failed.
    if (connectingToWallet_ && !connected) ConnectionFailed("back from the wallet without an address");
}

void MetamaskController::ConnectionFailed(const std::string& why) {
    // Failures and resume checks that arrive after the attempt has ended are dropped, so the popup
    // opens once per attempt.
    if (!connectingToWallet_) return;
    Debug::LogWarning(std::string(kLog) + "connection failed: " + why);
    connectingToWallet_ = false;
    if (connectionErrorPopup) {
        if (showPopup)
            showPopup(*connectionErrorPopup, true);
        else
            connectionErrorPopup->SetActive(true);
    }
    // The object answers nothing more; the next Connect initialises again.
    if (sdk) sdk->Dispose();
    // Forgotten together with the disposed object. A new wallet could be created at the same
    // address, and Subscribe would then take it for the old one and skip it.
    subscribed_ = nullptr;
    OstrelCommon::HideLoading();
}

void MetamaskController::closeConnectionError() {
    if (!connectionErrorPopup) return;
    if (showPopup)
        showPopup(*connectionErrorPopup, false);
    else
        connectionErrorPopup->SetActive(false);
}

void MetamaskController::disconnectWallet() {
    Debug::Log(std::string(kLog) + "metamask disconnected");
    connectingToWallet_ = false;
    // Both keys go before the wallet is read again below, so that request no longer carries the
    // old address or NFT.
    LocalPrefs::DeleteKey(kWalletAddressKey);
    LocalPrefs::DeleteKey(kNftIdKey);
    Show(switchNFTBtn, false);
    if (GuildDisplay) GuildDisplay->gameObject().SetActive(false);
    // Reset before UpdateScreen, which draws from these flags and so falls into its not-connected
    // branch.
    connected = verifiedNFT = isPartner = isGuild = false;
    multiplier = 1;
    UpdateScreen();
    if (OstrelCommon::LoadingComplete()) {
        // The server lets go of the address, then the wallet is read afresh.
        if (auto* wallet = OstrelWalletController::instance)
            wallet->DisconnectWallet(
                [](const Text&, const std::optional<BaseResponse>&) { OstrelWalletController::getWallet(); });
        else
            OstrelWalletController::getWallet();
    }
    OstrelEvents::RecordEventFromCurrentLocation("Wallet_Disconnected");
}

void MetamaskController::GameLoaded(bool loaded) {
    // Without a connection there is nothing to ask for yet; ConnectionCheck sends the request
    // itself if the player connects after loading.
    if (!loaded || !connected) return;
    Show(loadingNFT, true);
    Debug::Log(std::string(kLog) + "get wallet from game loaded");
    RefreshWallet();
    UpdateScreen();
}

// ---- replies and choices -------------------------------------------------------

void MetamaskController::onWalletReturned(const std::optional<NFTServerInfo>& nftInfo) {
    lastNft_ = nftInfo;
    if (selectedNFT_) OstrelCommon::HideLoading();
    // Hidden before UpdateScreen at the end, because Loading() reads this object's active state.
    // Left on, a reply without an NFT would still show "..." instead of "NO NFT".
    Show(loadingNFT, false);
    // Each flag builds on the one before: a guild is a partner with a withdrawal share above zero,
    // and a partner is a verified NFT with a partner id. The order also keeps a missing block from
    // being dereferenced, since verifiedNFT is then false.
    verifiedNFT = nftInfo && nftInfo->validNFTConnected;
    isPartner = verifiedNFT && !nftInfo->partnerID.empty();
    isGuild = isPartner && nftInfo->cashoutBreakdown.withdrawAmounts.split.partner > 0;
    if (nftInfo) {
        if (verifiedNFT) {
            // A reply without the factor must not count the header down.
            const float extra = nftInfo->earningsMultiplier - 1;
            // Holds the bonus on top of the base amount: a factor of 1.5 gives 0.5. A factor of 0
            // would give -1 and is raised to 0, and a NaN or infinite factor also gives 0.
            multiplier = std::isfinite(extra) ? std::max(0.0f, extra) : 0.0f;
            OstrelEvents::RecordEventFromCurrentLocation("NFT_Connected", multiplier);
        } else if (nftInfo->validNFTs.size() > 1 && chooseNFTPopup) {
            // The popup opens only when there is a real choice. With one candidate or none, the
            // screen shows the text for a missing NFT instead.
            chooseNFTPopup->setInfo(nftInfo->validNFTs);
            if (showPopup)
                showPopup(chooseNFTPopup->gameObject(), true);
            else
                chooseNFTPopup->gameObject().SetActive(true);
            OstrelEvents::RecordEventFromCurrentLocation("Choose_NFT_Shown");
        }
    }
    UpdateScreen();
}

void MetamaskController::nftSelected(const std::string& id) {
    selectedNFT_ = true;
    // Stored before the refresh below, so the request already carries the new choice.
    LocalPrefs::SetString(kNftIdKey, id);
    if (chooseNFTPopup) {
        if (showPopup)
            showPopup(chooseNFTPopup->gameObject(), false);
        else
            chooseNFTPopup->gameObject().SetActive(false);
    }
    OstrelCommon::ShowLoading();
    RefreshWallet();
}

void MetamaskController::switchNFT() {
    // Dropping the stored id makes the refresh go out without a choice. A reply that is not
    // verified and lists several NFTs then opens the popup again.
    LocalPrefs::DeleteKey(kNftIdKey);
    selectedNFT_ = true;
    OstrelCommon::ShowLoading();
    RefreshWallet();
}

// ---- the screen ----------------------------------------------------------------

void MetamaskController::Show(engine::GameObject* object, bool on) {
    // Scene objects are optional; one that is not set is skipped.
    if (object) object->SetActive(on);
}

// The indicator object itself is the state: there is no separate flag, so showing or hiding it
// changes what UpdateScreen draws.
bool MetamaskController::Loading() const { return loadingNFT && loadingNFT->activeSelf(); }

void MetamaskController::SetBadge(const Picture& picture) {
    if (headerNFTIcon) headerNFTIcon->SetPainted(picture.key, picture.painter);
}

void MetamaskController::SetContainer(const Picture& picture) {
    if (nftContainer) nftContainer->SetPainted(picture.key, picture.painter);
}

void MetamaskController::UpdateScreen() {
    // Draws one of three states: connected with a verified NFT, connected without one, or not
    // connected. It only reads the flags, so callers update those first. The buttons shared by
    // both connected states are set here once.
    if (connected) {
        Show(CTAConnected, true);
        Show(CTADisconnect, true);
        Show(CTAConnect, false);
        Show(headerNFTContainer, true);
    }
    if (connected && verifiedNFT) {
        FillDisplays();
        if (mainText) mainText->SetText(ConnectedWithNftText());
        // Switching is offered only if the player picked an NFT; one the server matched without a
        // stored choice has nothing to drop.
        Show(switchNFTBtn, LocalPrefs::HasKey(kNftIdKey));
        for (auto* g : satsUIElements) Show(g, true);
    } else if (connected) {
        // While the reply is pending the badge stays neutral and the main text is left alone, so
        // the player is not told that an NFT is missing before the answer is in.
        if (Loading()) {
            SetBadge(headerNFTOFF);
            SetContainer(nftContainerDefault);
        } else {
            SetBadge(headerNFTError);
            SetContainer(nftContainerError);
            if (mainText) mainText->SetText(ConnectedWithoutNftText());
        }
        if (headerNFTLabel) headerNFTLabel->SetText(Loading() ? "..." : "NO NFT");
        ResetDisplays();
        for (auto* g : satsUIElements) Show(g, false);
    } else {
        ResetDisplays();
        Show(CTAConnect, true);
        Show(CTAConnected, false);
        Show(CTADisconnect, false);
        Show(headerNFTContainer, false);
        SetContainer(nftContainerDefault);
        if (mainText) mainText->SetText(NotConnectedText());
        for (auto* g : satsUIElements) Show(g, false);
    }
    SetVariant();
}

void MetamaskController::FillDisplays() {
    SetBadge(headerNFTON);
    SetContainer(nftContainerON);
    // The copy falls back to a default record, so the fields below can be read even without a
    // reply.
    const NFTServerInfo nft = lastNft_.value_or(NFTServerInfo{});
    const std::string label = BonusLabel(nft.earningsMultiplier);
    if (headerNFTLabel) headerNFTLabel->SetText(label);
    if (nftDisplay) nftDisplay->updateUI(true, nft.nftImage, label);
    if (!GuildDisplay) return;
    if (isPartner) {
        GuildDisplay->gameObject().SetActive(true);
        // With no base address the logo stays empty rather than becoming a bare file name.
        // Otherwise a partner id of "a b" ends the address with "a%20b.png".
        const std::string logo =
            guildLogoBaseUrl.empty() ? std::string() : guildLogoBaseUrl + EscapeForUrl(nft.partnerID) + ".png";
        GuildDisplay->updateUI(true, logo, nft.partnerName);
    } else {
        GuildDisplay->gameObject().SetActive(false);
    }
}

void MetamaskController::ResetDisplays() {
    if (nftDisplay) nftDisplay->updateUI(false, "", "");
    if (GuildDisplay) GuildDisplay->updateUI(false, "", "");
}

void MetamaskController::SetVariant() {
    // The three conditions exclude each other, so exactly one variant is on: the default without a
    // verified NFT, otherwise guild or NFT depending on isGuild.
    Show(cashoutScreenDefault, !verifiedNFT);
    Show(cashoutScreenGuild, verifiedNFT && isGuild);
    Show(cashoutScreenNFT, verifiedNFT && !isGuild);
    if (withdrawScreen) {
        // The withdrawal screen gets the same decision as the objects above; the two must change
        // together or it would act for a variant that is not showing.
        withdrawScreen->isNFT = verifiedNFT;
        withdrawScreen->isGuild = verifiedNFT && isGuild;
    }
}

// ---- the image cache -----------------------------------------------------------

void MetamaskController::storeNFTImage(const NftSprite& sprite, const std::string& url) {
    if (imageCache) imageCache->storeNFTImage(sprite, url);
}

void MetamaskController::getStoredImageAsync(const std::string& url,
                                             std::function<void(std::optional<NftSprite>)> callback) {
    // Without a cache the callback is answered at once with no image, so a caller waiting for it
    // is not left hanging.
    if (imageCache)
        imageCache->getStoredImageAsync(url, std::move(callback));
    else if (callback)
        callback(std::nullopt);
}

}  // namespace Ostrel::Wallet
