#pragma once
// The real payout providers: ZBD's REST API, and a self-hosted LND node paid
// through its REST API after LNURL-pay has turned the address into an invoice.

#include "server/wallet/Payouts.hpp"

namespace server::wallet {

// ZBD: gamertags and Lightning addresses; amounts in millisatoshis as text.
class ZbdProvider final : public PayoutProvider {
public:
    ZbdProvider(ZbdSettings settings, std::string apiKey) : settings_(std::move(settings)), apiKey_(std::move(apiKey)) {}
    std::string Name() const override { return "zbd"; }
    bool SupportsGamertags() const override { return true; }
    PayoutOutcome Pay(const PayoutOrder& order) override;
    PayoutOutcome Check(const PayoutRecord& payout) override;

private:
    ZbdSettings settings_;
    std::string apiKey_;  // never logged
};

// LND: Lightning addresses only.
class LndProvider final : public PayoutProvider {
public:
    LndProvider(LndSettings settings, LnurlSettings lnurl, std::string macaroonHex)
        : settings_(std::move(settings)), lnurl_(std::move(lnurl)), macaroonHex_(std::move(macaroonHex)) {}
    std::string Name() const override { return "lnd"; }
    bool SupportsGamertags() const override { return false; }
    PayoutOutcome Pay(const PayoutOrder& order) override;
    PayoutOutcome Check(const PayoutRecord& payout) override;

private:
    LndSettings settings_;
    LnurlSettings lnurl_;
    std::string macaroonHex_;  // never logged
};

}  // namespace server::wallet
