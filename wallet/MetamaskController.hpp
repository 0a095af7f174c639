#pragma once
// The NFT bonus: connects the player's crypto wallet, remembers its address
// and the chosen NFT (both go with the wallet requests), and turns the NFT
// block of every wallet reply into the player's status (verified, partner,
// guild, multiplier). It drives the NFT screen, the header badge and which of
// the three cash-out screens shows.
//
// The connection object may be disposed (a connection that did not complete);
// the next Connect initialises it again and connects once it is back.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.hpp"
#include "engine/core/Object.hpp"
#include "engine/core/Signal.hpp"
#include "engine/routine/Routine.hpp"
#include "packages/wallet/WalletRecords.hpp"
#include "wallet/MetamaskRecords.hpp"
#include "wallet/NftImageCache.hpp"

#include "engine/Fwd.hpp"

namespace platform {
class CryptoWallet;
class CryptoWalletConnection;
}  // namespace platform

namespace Ostrel::Wallet {

class NFTDisplay;
class ChooseNFTPopup;
class WithdrawScreen;

struct WalletLogo {
    std::string name;
    Picture picture;
};

class MetamaskController final : public engine::Component {
public:
    static inline MetamaskController* instance = nullptr;
    static constexpr const char* kWalletAddressKey = "WalletAddress";
    static constexpr const char* kNftIdKey = "NFTID";
    static constexpr const char* kLinkColor = "#CE79F3";
    static constexpr const char* kLog = "[METAMASKCONTROLLER] ";

    // ---- scene settings ----
    engine::GameObject *CTAConnect = nullptr, *CTAConnected = nullptr, *CTADisconnect = nullptr;
    NFTDisplay* nftDisplay = nullptr;  // the Part's NFTDisplay
    NFTDisplay* GuildDisplay = nullptr;
    engine::ui::Text* mainText = nullptr;
    engine::ui::Image* nftContainer = nullptr;
    Picture nftContainerDefault, nftContainerON, nftContainerError, nftContainerUnknown;
    engine::GameObject* headerNFTContainer = nullptr;
    engine::ui::Image* headerNFTIcon = nullptr;
    engine::ui::Text* headerNFTLabel = nullptr;
    Picture headerNFTON, headerNFTUnknown, headerNFTError, headerNFTOFF;
    engine::GameObject *cashoutScreenDefault = nullptr, *cashoutScreenNFT = nullptr, *cashoutScreenGuild = nullptr;
    // The withdrawal screen whose variant those three objects are.
    WithdrawScreen* withdrawScreen = nullptr;
    engine::GameObject* loadingNFT = nullptr;
    engine::GameObject* menuButton = nullptr;
    ChooseNFTPopup* chooseNFTPopup = nullptr;
    engine::GameObject* switchNFTBtn = nullptr;
    engine::GameObject* connectionErrorPopup = nullptr;
    std::vector<engine::GameObject*> satsUIElements;
    std::vector<WalletLogo> walletLogos;
    // Where guild logos are stored: partnerID + ".png" follows.
    std::string guildLogoBaseUrl;
    platform::CryptoWalletConnection* sdk = nullptr;
    std::shared_ptr<NftImageCache> imageCache;
    // Shows and hides popups with the shell's slide (unset: at once).
    std::function<void(engine::GameObject&, bool show)> showPopup;

    // ---- run-time state other components read ----
    bool connected = false;
    bool verifiedNFT = false;
    bool isPartner = false;
    bool isGuild = false;
    float multiplier = 1;

    // ---- operations ----
    std::string getWalletAddress() const;
    std::string getNFTID() const;
    void onWalletReturned(const std::optional<NFTServerInfo>& nftInfo);
    void GameLoaded(bool loaded);
    void connectWallet();
    void disconnectWallet();
    void switchNFT();
    void nftSelected(const std::string& id);
    void storeNFTImage(const NftSprite& sprite, const std::string& url);
    void getStoredImageAsync(const std::string& url, std::function<void(std::optional<NftSprite>)> callback);
    void closeConnectionError();

    // The three texts of the screen.
    static std::string Link(const std::string& id);
    static std::string NotConnectedText();
    static std::string ConnectedWithoutNftText();
    static std::string ConnectedWithNftText();

    // ---- for tests and the driver ----
    bool connectingToWallet() const { return connectingToWallet_; }
    bool selectedNFT() const { return selectedNFT_; }
    bool configArrived() const { return config_.has_value(); }
    bool enabled() const { return config_ && config_->metamaskEnabled; }
    const std::vector<std::string>& availableWallets() const { return availableWallets_; }
    const std::optional<NFTServerInfo>& lastNftInfo() const { return lastNft_; }
    // A debug build's address used instead of the stored one; always empty
    // in a release build.
    void SetFakeAddress(std::string address);

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;

private:
    engine::Routine WaitForWallet();
    engine::Routine ConnectionCheck();
    engine::Routine ResumeCheck();
    void Subscribe();
    void Ready();
    void ConnectionFailed(const std::string& why);
    void UpdateScreen();
    void FillDisplays();
    void ResetDisplays();
    void SetBadge(const Picture& picture);
    void SetContainer(const Picture& picture);
    void SetVariant();
    void Show(engine::GameObject* object, bool on);
    bool Loading() const;

    std::string fakeAddress;
    std::optional<ConfigMetaMask> config_;
    std::vector<std::string> availableWallets_;
    bool connectingToWallet_ = false;
    bool selectedNFT_ = false;
    bool connectWhenReady_ = false;
    bool waiting_ = false;  // the wait for the wallet object runs
    platform::CryptoWallet* subscribed_ = nullptr;
    std::optional<NFTServerInfo> lastNft_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    engine::Connection loadingComplete_;
};

}  // namespace Ostrel::Wallet
