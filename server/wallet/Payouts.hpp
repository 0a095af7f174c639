#pragma once
// Payout providers: what pays a withdrawal once the ledger has moved the sats
// into pending payouts. A provider never holds a lock of ours while it talks
// to the network, and it answers one of three things: paid, failed for sure
// (nothing left and nothing will: the wallet gives the sats back), or
// unknown (the payment may still land: it stays pending and is asked about
// later, never paid again).

#include "server/Config.hpp"
#include "server/Storage.hpp"
#include "server/wallet/Destination.hpp"

#include <functional>
#include <memory>
#include <string>

namespace server::wallet {

struct PayoutOrder {
    std::string providerKey;  // the provider's idempotency key, from the payout record
    std::int64_t sats = 0;
    Destination destination;
    std::string description;
    // Stores the provider's reference of the payment before it is sent, so
    // that a crash in between still leaves something to ask about; false:
    // not stored, and nothing may be sent.
    std::function<bool(const std::string& providerRef)> beforeSend;
};

enum class PayoutResult { Paid, Failed, Unknown };

struct PayoutOutcome {
    PayoutResult result = PayoutResult::Unknown;
    std::string providerRef;  // the provider's id of the payment
    std::string detail;       // what happened, in words (for the player when it failed)
};

class PayoutProvider {
public:
    virtual ~PayoutProvider() = default;
    virtual std::string Name() const = 0;
    virtual bool SupportsGamertags() const = 0;
    // No real money moves (the embedded default).
    virtual bool IsSandbox() const { return false; }
    virtual PayoutOutcome Pay(const PayoutOrder& order) = 0;
    // Asks what became of a payout whose outcome was unknown.
    virtual PayoutOutcome Check(const PayoutRecord& payout) = 0;
};

// Marks every payout paid without sending anything, and says so.
class SandboxProvider final : public PayoutProvider {
public:
    std::string Name() const override { return "sandbox"; }
    bool SupportsGamertags() const override { return true; }
    bool IsSandbox() const override { return true; }
    PayoutOutcome Pay(const PayoutOrder& order) override;
    PayoutOutcome Check(const PayoutRecord& payout) override;
};

// The provider the settings name (sandbox, zbd or lnd), or an error.
Result<std::unique_ptr<PayoutProvider>> MakePayoutProvider(const WalletSettings& settings);

}  // namespace server::wallet
