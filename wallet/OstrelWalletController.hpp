#pragma once
// The one component that talks to the wallet service: the start-up fetch,
// paid-win claims, balance refreshes, credit and ad-revenue posts,
// withdrawals behind the local gate, jackpot claims; it keeps the last reply
// for the other wallet components and opens the wallet's welcome and info
// screens and the payment apps' download pages.
//
// Every call it sends ends in exactly one outcome: the reply, an error, or a
// time-out after kRequestTimeout (on the engine's real clock), after which a
// late reply is dropped. Replies carry the server's serverTime; one older
// than the last applied is dropped too, so a delayed answer can never roll
// the balance back.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/describe/class.hpp>

#include "common/OstrelPackageController.hpp"
#include "common/ServerFunctions.hpp"
#include "engine/core/Object.hpp"
#include "engine/core/Signal.hpp"
#include "engine/routine/Routine.hpp"
#include "packages/wallet/WalletEvent.hpp"
#include "packages/wallet/WalletRecords.hpp"
#include "wallet/MetamaskRecords.hpp"
#include "wallet/WalletSettings.hpp"

#include "engine/Fwd.hpp"
#include "platform/Fwd.hpp"

namespace Ostrel::Wallet {

class WalletDisplay;
class WithdrawValidation;

// What the crypto-wallet connection (the NFT bonus) offers the client; empty
// parts mean "not connected".
struct CryptoWalletLink {
    std::function<bool()> connected;
    std::function<std::string()> walletAddress;
    std::function<std::string()> selectedNftId;
    std::function<void(const std::optional<NFTServerInfo>&)> setNftInfo;
    std::function<bool()> verified;
};

class OstrelWalletController final : public OstrelPackageController {
public:
    static inline OstrelWalletController* instance = nullptr;
    static constexpr const char* LambdaName = "Framework-Wallet";
    static constexpr const char* kNewPlayerKey = "OstrelWallet_NewPlayer";
    static constexpr const char* kTimeoutError = "The wallet did not answer in time";

    // ---- scene settings ----
    engine::GameObject* _parent = nullptr;
    std::function<engine::GameObject*(engine::GameObject&parent)> _welcomeScreenPrefab, _infoScreenPrefab;
    engine::GameObject* _walletHeaderDisplay = nullptr;
    engine::GameObject* _minCashoutUI = nullptr;
    platform::UrlOpener* urlOpener = nullptr;
    std::string defaultZebedeeLink = "https://zbd.gg/download";
    CryptoWalletLink cryptoWallet;

    // ---- class-wide state ----
    static bool WalletEnabled() { return walletEnabled_; }
    static void SetWalletEnabled(bool enabled);
    static inline Hook<bool> OnWalletEnabled{"OnWalletEnabled"};
    static inline std::optional<BaseResponse> LastResponse;
    static inline bool GotInitialWallet = false;
    static inline bool _overrideConfigQualifier = false;
    static inline std::optional<std::string> _httpQualifier, _awsQualifier;

    // ---- instance state ----
    int getWalletTries = 0;
    std::optional<NFTServerInfo> NFTInfo;
    bool claimingWin = false;
    int _cachedDiff = 0, _cachedWalletAmount = 0;

    // ---- operations for other components ----
    // Claims one paid win; cb gets the sats granted (0: refused or failed).
    // Returns false when the claim was dropped (no win configured, or one
    // already in flight): then cb is never called.
    static bool TryAddNextWinToWallet(std::function<void(int granted_sats)> cb);
    // A fresh start-up fetch; onResponse(true) after it succeeded, (false)
    // once it finally failed. Every caller since the last outcome hears it.
    static void getWallet(std::function<void(bool ok)> onResponse = {});
    static void addToWalletValue(float amount);
    static const std::optional<NFTServerInfo>& getNFTInfo();

    // The crypto-wallet connection's requests: a browser sign-in session, its
    // status, and the unbinding of the address on disconnect.
    template <class Reply> using ReplyTo = std::function<void(const Text& error, const std::optional<Reply>& reply)>;
    void ConnectStart(ReplyTo<ConnectStartResponse> done);
    void ConnectStatus(const std::string& session, ReplyTo<ConnectStatusResponse> done);
    void DisconnectWallet(ReplyTo<BaseResponse> done);

    void Init() override;
    int getCashoutAmount() const;
    float getTotalWalletAmount() const;
    void OpenLightningLink();
    Wallet* wallet() const { return _wallet.get(); }
    const WinConfig& config() const { return _config; }
    WalletDisplay* display() const { return _walletDisplay.get(); }

    // A withdrawal has been sent and its outcome has not arrived.
    bool withdrawalInFlight() const { return withdrawing_; }
    // The last withdrawal's figures: what was asked and what the server paid.
    struct WithdrawalOutcome {
        int submitted_sats = 0;
        int paid_sats = 0;
        std::string destination;
    };
    const WithdrawalOutcome& lastWithdrawal() const { return lastWithdrawal_; }
    std::int64_t lastServerTime() const { return lastServerTime_; }
    // Wallet calls sent and not yet ended (by reply, error or time-out).
    int pendingRequests() const { return pending_; }

    // The wallet's full URL pattern ("{0}" is the stage).
    static std::string Endpoint();
    static std::optional<std::string> CallQualifier();

    // Back to a fresh process (tests).
    static void ResetStatics();

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    struct Pending;
    template <class Reply, class Payload>
    void Send(Payload payload, std::function<void(const Text& error, const std::optional<Reply>& reply)> done);
    template <class Payload> Payload Fresh() const;
    engine::Routine Timeout(std::shared_ptr<Pending> pending);

    void ApplySettings(const std::string& text);
    void GetWallet();
    void FinishGetWallet(bool ok);
    void UpdateData(const BaseResponse& response, const std::string& context);
    bool Stale(const BaseResponse& response) const;
    void Publish(const BaseResponse& response, const std::string& context);
    void SetUpHeader(const BaseResponse& reply, const std::optional<NFTServerInfo>& nft);
    void PassNft(const std::optional<NFTServerInfo>& nft);
    bool ClaimWin(std::function<void(int)> cb);
    engine::Routine DelayedUpdate(NFTWalletResponse reply);
    engine::Routine JackpotWait(BaseResponse reply);
    void GetBalanceFromServer(const Event::Focus& focus);
    void Withdraw(int amount, const std::string& destination);
    void PostEvent(const std::string& name, double revenue);
    void OnLobbyReady();
    void SetWalletClickable(bool clickable);
    void SetWalletIncrementable(bool flag);
    void OpenZebedee();
    bool TryShowDisplay(std::function<engine::GameObject*(engine::GameObject&)>& prefab,
                        engine::WeakRef<engine::GameObject>& cached);
    static bool TryHideDisplay(engine::WeakRef<engine::GameObject>& cached);

    static inline bool walletEnabled_ = true;

    std::unique_ptr<Wallet> _wallet;
    WinConfig _config;
    engine::WeakRef<WalletDisplay> _walletDisplay;
    engine::WeakRef<engine::GameObject> _welcomeScreen, _infoScreen;
    bool _walletClickable = true, _incrementWallet = true;
    std::optional<ToastReminderSettings> _toastSettings;
    ZebedeeLink _zebedeeLink;
    LightningLink _lightningLink;
    WithdrawValidation* _withdrawValidation = nullptr;
    std::vector<std::function<void(bool)>> onGetResponse_;
    bool fetching_ = false;
    bool withdrawing_ = false;
    int pending_ = 0;
    WithdrawalOutcome lastWithdrawal_;
    std::int64_t lastServerTime_ = 0;
    std::vector<engine::Connection> bus_;
    engine::Connection loadingComplete_, walletData_;
};

}  // namespace Ostrel::Wallet
