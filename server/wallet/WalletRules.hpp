#pragma once
// What the server pays for, in one place: who may claim paid wins, how much,
// how often and how much a day.

#include "server/Config.hpp"
#include "server/Storage.hpp"
#include "server/wallet/Nft.hpp"

#include <chrono>
#include <cstdint>
#include <string>

namespace server::wallet {

constexpr std::chrono::milliseconds kDay = std::chrono::hours(24);

inline std::int64_t DayOf(std::int64_t unixMs) { return unixMs / kDay.count(); }

// What the server knows about a player beyond the wallet row.
struct Standing {
    bool nftVerified = false;  // the bound address owns the chosen eligible NFT now
    double multiplier = 1;     // of paid wins while verified
    NftStatus nft;
};

struct PaidWinTerms {
    bool eligible = false;
    std::string refusal;  // why not, when not eligible
    std::int64_t amountPerWin = 0;
    std::int64_t creditPerWin = 0;  // with the NFT bonus
    std::int64_t dailyCapSats = 0;
    std::int64_t winnableTodaySats = 0;
    std::chrono::milliseconds interval{0};
};

PaidWinTerms PaidWinTermsFor(const WalletSettings& settings, const Standing& standing, const WalletView& wallet,
                             std::int64_t nowMs);

// Millionths of a dollar, clamped to [0, the largest one event may report].
std::int64_t ClampedRevenueMicros(const WalletSettings& settings, double dollars);

}  // namespace server::wallet
