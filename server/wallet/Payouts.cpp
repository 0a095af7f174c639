/*
 * Builds the payout provider the wallet settings name and implements the sandbox one.
 * MakePayoutProvider gathers the credentials first, so a missing key, URL or macaroon is reported
 * when the provider is made and not at the first withdrawal. Secrets found in the environment win
 * over those from settings or files.
 */
#include "server/wallet/Payouts.hpp"

#include "server/wallet/Providers.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace server::wallet {

// The reference is derived from the order's key, so Check gives the same one for the same payout.
PayoutOutcome SandboxProvider::Pay(const PayoutOrder& order) {
    return PayoutOutcome{PayoutResult::Paid, "sandbox-" + order.providerKey, "sandbox: no real sats were sent"};
}

PayoutOutcome SandboxProvider::Check(const PayoutRecord& payout) {
    return PayoutOutcome{PayoutResult::Paid, "sandbox-" + payout.providerKey, "sandbox: no real sats were sent"};
}

namespace {

// A secret from the environment variable when it is set, else the fallback.
std::string FromEnvironment(const std::string& variable, const std::string& fallback) {
    // A variable that is set but empty counts as unset and yields the fallback.
    if (!variable.empty())
        if (const char* value = std::getenv(variable.c_str()); value && *value) return value;
    return fallback;
}

// Returns the macaroon as the hex text the LND provider sends in its header. The environment value
// is taken as hex already; the file holds raw bytes and is encoded here.
Result<std::string> MacaroonHex(const LndSettings& lnd) {
    using R = Result<std::string>;
    std::string hex = FromEnvironment(lnd.macaroonEnv, "");
    if (hex.empty() && !lnd.macaroonFile.empty()) {
        std::ifstream in(lnd.macaroonFile, std::ios::binary);
        if (!in) return R::Fail("cannot read the LND macaroon file");
        std::ostringstream bytes;
        bytes << in.rdbuf();
        static constexpr char kDigits[] = "0123456789abcdef";
        // The unsigned type matters: with a signed char, bytes above 127 would give a negative
        // index into kDigits. Byte 0x0a becomes "0a".
        for (unsigned char c : bytes.str()) {
            hex.push_back(kDigits[c >> 4]);
            hex.push_back(kDigits[c & 15]);
        }
    }
    // all_of is true for an empty range, so emptiness is tested separately; an empty macaroon file
    // ends up here as well.
    if (hex.empty() || !std::all_of(hex.begin(), hex.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return R::Fail("the lnd payout provider needs a macaroon (file or hex in the environment)");
    return R::Ok(hex);
}

}  // namespace

Result<std::unique_ptr<PayoutProvider>> MakePayoutProvider(const WalletSettings& settings) {
    using R = Result<std::unique_ptr<PayoutProvider>>;
    // An empty setting selects the sandbox, while a misspelt name falls through to the error at
    // the end.
    if (settings.payoutProvider == "sandbox" || settings.payoutProvider.empty())
        return R::Ok(std::make_unique<SandboxProvider>());
    if (settings.payoutProvider == "zbd") {
        std::string key = FromEnvironment(settings.zbd.apiKeyEnv, settings.zbd.apiKey);
        if (key.empty()) return R::Fail("the zbd payout provider needs an API key (setting or environment)");
        if (settings.zbd.apiBaseUrl.empty()) return R::Fail("the zbd payout provider needs apiBaseUrl");
        return R::Ok(std::make_unique<ZbdProvider>(settings.zbd, std::move(key)));
    }
    if (settings.payoutProvider == "lnd") {
        if (settings.lnd.restUrl.empty()) return R::Fail("the lnd payout provider needs restUrl");
        auto macaroon = MacaroonHex(settings.lnd);
        if (!macaroon) return R::Fail(macaroon.error());
        return R::Ok(std::make_unique<LndProvider>(settings.lnd, settings.lnurl, std::move(*macaroon)));
    }
    return R::Fail("unknown payout provider '" + settings.payoutProvider + "' (sandbox, zbd or lnd)");
}

}  // namespace server::wallet
