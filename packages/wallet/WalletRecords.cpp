/*
 * Holds the wallet balance and announces its changes on the bus, and derives safe values from the
 * server and device records.
 */
#include "packages/wallet/WalletRecords.hpp"

#include <cmath>
#include <limits>

#include "base/json/Records.hpp"
#include "common/Account.hpp"
#include "packages/wallet/WalletEvent.hpp"

namespace Ostrel::Wallet {

Wallet::Wallet(int amount) {
    if (amount != 0) {
        Event::OnWalletValueChanged.Raise(0, amount);
        _walletAmount = amount;
    }
    // The function outlives nothing: it reads 0 once this wallet is gone.
    Event::GetWalletAmount = [this, alive = std::weak_ptr<bool>(alive_)] { return alive.lock() ? _walletAmount : 0; };
}

Wallet::~Wallet() = default;

void Wallet::SetWalletAmount(int amount) {
    if (amount == _walletAmount) return;
    const int previous = _walletAmount;
    // Raised before the store, so a listener that asks GetWalletAmount during the change still
    // gets the previous amount; the new one is in the second argument.
    Event::OnWalletValueChanged.Raise(previous, amount);
    _walletAmount = amount;
}

DateTime WinConfig::NextWinTime() const {
    // Milliseconds whose ticks would not fit the calendar are not a time.
    constexpr std::int64_t kMaxMs = (DateTime::kMaxTicks - DateTime::kUnixEpochTicks) / 10'000;
    // A tick is 100 ns, hence 10,000 per millisecond in the limit. The range is checked before the
    // conversion, and kMaxMs itself is still accepted.
    if (nextWinTime < 0 || nextWinTime > kMaxMs) return DateTime::FromUnixMilliseconds(0);
    return DateTime::FromUnixMilliseconds(nextWinTime);
}

float NFTServerInfo::SafeMultiplier() const {
    // The finite check is what stops infinity, which would pass the comparison with 0.
    return std::isfinite(earningsMultiplier) && earningsMultiplier > 0 ? earningsMultiplier : 0.0f;
}

BaseWalletPayload::BaseWalletPayload() : deviceInfo(GetDeviceInfo()) {}

std::string BaseWalletPayload::GetDeviceInfo() {
    DeviceRecord record;
    if (deviceSource) record = deviceSource();
    // Also covers an installed source that could not supply an identifier.
    if (record.deviceUniqueIdentifier.empty()) record.deviceUniqueIdentifier = Account::UID();
    return engine::json::Write(record);
}

float ShownBalance(const BaseResponse& reply, const std::optional<NFTServerInfo>& nft) {
    if (nft && nft->validNFTConnected) return nft->currentTotalAmount;
    // A float holds each whole amount exactly up to 16,777,216.
    return static_cast<float>(reply.currentWalletAmount);
}

}  // namespace Ostrel::Wallet
