#pragma once
// The wallet's shared vocabulary: the local holder of the balance, the
// server's win configuration, and every JSON record exchanged with the wallet
// service. Field names are the JSON keys; amounts are whole sats in 32-bit
// integers (the NFT bonus block carries floats).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/describe/class.hpp>

#include "common/BasePayload.hpp"
#include "common/storage/DateTime.hpp"

namespace Ostrel::Wallet {

// ---- the balance ------------------------------------------------------------

class Wallet {
public:
    // Raises OnWalletValueChanged(0, amount) when amount is not 0, then
    // installs Event::GetWalletAmount as this wallet's amount.
    explicit Wallet(int amount);
    ~Wallet();
    Wallet(const Wallet&) = delete;
    Wallet& operator=(const Wallet&) = delete;

    int WalletAmount() const { return _walletAmount; }
    // Nothing when unchanged; otherwise OnWalletValueChanged(previous, new)
    // first, then the value is stored.
    void SetWalletAmount(int amount);
    void UpdateWalletAmount(int newAmount) { SetWalletAmount(newAmount); }

private:
    int _walletAmount = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// ---- server records ---------------------------------------------------------

struct WinConfig {
    float winRate = 0;
    int amountPerWin = 0;
    int winnableAmount = 0;
    bool canPlayFeature = false;
    std::int64_t nextWinTime = 0;  // Unix milliseconds

    // A time the calendar cannot hold (negative, or past year 9999) reads as
    // the epoch: no wait.
    DateTime NextWinTime() const;
};
BOOST_DESCRIBE_STRUCT(WinConfig, (), (winRate, amountPerWin, winnableAmount, canPlayFeature, nextWinTime))

// The twelve device keys, in their wire order.
struct DeviceRecord {
    int batteryStatus = 0;  // 0 Unknown, 1 Charging, 2 Discharging, 3 NotCharging, 4 Full
    float batteryLevel = -1;
    std::string deviceModel;
    std::string deviceName;
    int deviceType = 0;  // 0 Unknown, 1 Handheld, 2 Console, 3 Desktop
    std::string deviceUniqueIdentifier;
    std::string graphicsDeviceName;
    int graphicsMemorySize = 0;
    int systemMemorySize = 0;
    std::string operatingSystem;
    int processorCount = 0;
    std::string processorType;
};
BOOST_DESCRIBE_STRUCT(DeviceRecord, (),
                      (batteryStatus, batteryLevel, deviceModel, deviceName, deviceType, deviceUniqueIdentifier,
                       graphicsDeviceName, graphicsMemorySize, systemMemorySize, operatingSystem, processorCount,
                       processorType))

struct BaseWalletPayload : BasePayload {
    BaseWalletPayload();

    std::string deviceInfo;  // the device record, as JSON text

    // Reads the device now and serialises it.
    static std::string GetDeviceInfo();
    // Where device facts come from (the app installs the platform's); unset,
    // a record with only the unique identifier of the account.
    static inline std::function<DeviceRecord()> deviceSource;
};
BOOST_DESCRIBE_STRUCT(BaseWalletPayload, (BasePayload), (deviceInfo))

struct GetWalletPayload : BaseWalletPayload {
    std::string requestType = "get";
};
BOOST_DESCRIBE_STRUCT(GetWalletPayload, (BaseWalletPayload), (requestType))

struct EventDataInfo {
    std::string name;
    double adRevenue = 0;
};
BOOST_DESCRIBE_STRUCT(EventDataInfo, (), (name, adRevenue))

struct PostEventDataPayload : BaseWalletPayload {
    std::string requestType = "changeLimit";
    EventDataInfo eventData;
};
BOOST_DESCRIBE_STRUCT(PostEventDataPayload, (BaseWalletPayload), (requestType, eventData))

struct AddToWalletPayload : BaseWalletPayload {
    std::string requestType = "add";
    int amountToAdd = 0;
};
BOOST_DESCRIBE_STRUCT(AddToWalletPayload, (BaseWalletPayload), (requestType, amountToAdd))

struct WithdrawWalletPayload : BaseWalletPayload {
    std::string requestType = "withdraw";
    int amount = 0;
    std::string gamertag;
};
BOOST_DESCRIBE_STRUCT(WithdrawWalletPayload, (BaseWalletPayload), (requestType, amount, gamertag))

struct GetReferralCodePayload : BaseWalletPayload {
    std::string requestType = "referral";
    std::string referralRequestType = "get";
};
BOOST_DESCRIBE_STRUCT(GetReferralCodePayload, (BaseWalletPayload), (requestType, referralRequestType))

struct UseReferralCodePayload : BaseWalletPayload {
    std::string requestType = "referral";
    std::string referralRequestType = "use";
    std::string code;
};
BOOST_DESCRIBE_STRUCT(UseReferralCodePayload, (BaseWalletPayload), (requestType, referralRequestType, code))

struct ClaimJackpotPayload : BaseWalletPayload {
    std::string requestType = "claimJackpot";
};
BOOST_DESCRIBE_STRUCT(ClaimJackpotPayload, (BaseWalletPayload), (requestType))

// ---- replies ----------------------------------------------------------------

struct NotificationData {
    int amount = 0;
    std::string title;
    std::string body;
    std::string playerName;
    std::string jackpotName;
    bool Seen = false;
};
BOOST_DESCRIBE_STRUCT(NotificationData, (), (amount, title, body, playerName, jackpotName, Seen))

struct NFTGuildSplit {
    float user = 0;
    float partner = 0;
};
BOOST_DESCRIBE_STRUCT(NFTGuildSplit, (), (user, partner))

struct NFTWithdrawAmounts {
    int partner = 0;
    int user = 0;
    NFTGuildSplit split;
};
BOOST_DESCRIBE_STRUCT(NFTWithdrawAmounts, (), (partner, user, split))

struct NFTConnectedEarnings {
    int base = 0;
    float bonus = 0;
    float total = 0;
};
BOOST_DESCRIBE_STRUCT(NFTConnectedEarnings, (), (base, bonus, total))

// Missing or null parts read as zeros (a default record).
struct NFTCashoutBreakdown {
    int nftDisconnectedAmount = 0;
    int totalBaseAmount = 0;
    NFTConnectedEarnings nftConnectedEarnings;
    NFTWithdrawAmounts withdrawAmounts;
};
BOOST_DESCRIBE_STRUCT(NFTCashoutBreakdown, (),
                      (nftDisconnectedAmount, totalBaseAmount, nftConnectedEarnings, withdrawAmounts))

struct validNFT {
    std::string id;
    std::string image;
    float multiplier = 0;
};
BOOST_DESCRIBE_STRUCT(validNFT, (), (id, image, multiplier))

struct NFTServerInfo {
    bool validNFTConnected = false;
    std::string walletID;
    std::string partnerID;
    std::string partnerName;
    std::string nftImage;
    float currentBonusAmount = 0;
    float nextWin = 0;
    float earningsMultiplier = 0;
    NFTCashoutBreakdown cashoutBreakdown;
    float currentTotalAmount = 0;
    int currentWithdrawAmount = 0;
    std::vector<validNFT> validNFTs;

    // The multiplier as a factor: negative or not a number reads as 0.
    float SafeMultiplier() const;
};
BOOST_DESCRIBE_STRUCT(NFTServerInfo, (),
                      (validNFTConnected, walletID, partnerID, partnerName, nftImage, currentBonusAmount, nextWin,
                       earningsMultiplier, cashoutBreakdown, currentTotalAmount, currentWithdrawAmount, validNFTs))

struct BaseResponse : BasePayload {
    bool active = false;
    int currentWalletAmount = 0;
    std::optional<WinConfig> winConfig;
    int withdrawMin = -1;
    int nextWin_jackpotWheel = -1;
    std::int64_t nextWinTime_jackpotWheel = 0;
    std::int64_t serverTime = 0;
    std::vector<NotificationData> jackpotNotifications;
};
BOOST_DESCRIBE_STRUCT(BaseResponse, (BasePayload),
                      (active, currentWalletAmount, winConfig, withdrawMin, nextWin_jackpotWheel,
                       nextWinTime_jackpotWheel, serverTime, jackpotNotifications))

struct GetWalletResponse : BaseResponse {};
BOOST_DESCRIBE_STRUCT(GetWalletResponse, (BaseResponse), ())

struct WithdrawResponse : BaseResponse {
    std::string gamertag;
    int withdrawalAmount = 0;
};
BOOST_DESCRIBE_STRUCT(WithdrawResponse, (BaseResponse), (gamertag, withdrawalAmount))

struct ReferralBaseResponse : BaseResponse {
    std::string code;
    std::string context;
    int referralReward = 0;
    int newReferralCount = 0;
};
BOOST_DESCRIBE_STRUCT(ReferralBaseResponse, (BaseResponse), (code, context, referralReward, newReferralCount))

struct GetReferralCodeResponse : ReferralBaseResponse {};
BOOST_DESCRIBE_STRUCT(GetReferralCodeResponse, (ReferralBaseResponse), ())
struct UseReferralCodeResponse : ReferralBaseResponse {};
BOOST_DESCRIBE_STRUCT(UseReferralCodeResponse, (ReferralBaseResponse), ())

struct NFTWalletResponse : GetWalletResponse {
    std::optional<NFTServerInfo> nft;
};
BOOST_DESCRIBE_STRUCT(NFTWalletResponse, (GetWalletResponse), (nft))

struct NFTWithdrawWalletResponse : WithdrawResponse {
    std::optional<NFTServerInfo> nft;
};
BOOST_DESCRIBE_STRUCT(NFTWithdrawWalletResponse, (WithdrawResponse), (nft))

// The balance shown to the player: the NFT total when a valid NFT is
// connected, else the server's balance.
float ShownBalance(const BaseResponse& reply, const std::optional<NFTServerInfo>& nft);

}  // namespace Ostrel::Wallet
