#include "server/wallet/Payouts.hpp"

namespace server::wallet {

PayoutOutcome SandboxProvider::Pay(const PayoutOrder& order) {
    return PayoutOutcome{PayoutResult::Paid, "sandbox-" + order.providerKey, "sandbox: no real sats were sent"};
}

PayoutOutcome SandboxProvider::Check(const PayoutRecord& payout) {
    return PayoutOutcome{PayoutResult::Paid, "sandbox-" + payout.providerKey, "sandbox: no real sats were sent"};
}

Result<std::unique_ptr<PayoutProvider>> MakePayoutProvider(const WalletSettings& settings) {
    using R = Result<std::unique_ptr<PayoutProvider>>;
    if (settings.payoutProvider == "sandbox" || settings.payoutProvider.empty())
        return R::Ok(std::make_unique<SandboxProvider>());
    return R::Fail("unknown payout provider '" + settings.payoutProvider + "' (sandbox, zbd or lnd)");
}

}  // namespace server::wallet
