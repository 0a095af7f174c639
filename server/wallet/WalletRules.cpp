/*
 * Decides whether a player may be paid for a win, how much and up to what daily total, from
 * settings and values passed in, without touching storage or the clock. The daily cap grows with
 * the ad revenue counted today.
 */
#include "server/wallet/WalletRules.hpp"

#include <algorithm>
#include <cmath>

namespace server::wallet {

PaidWinTerms PaidWinTermsFor(const WalletSettings& settings, const Standing& standing, const WalletView& wallet,
                             std::int64_t nowMs) {
    PaidWinTerms terms;
    terms.interval = std::chrono::seconds(std::max<std::int64_t>(0, settings.winIntervalSeconds));
    if (!settings.active) {
        terms.refusal = "The wallet is switched off.";
        return terms;
    }
    if (!standing.nftVerified && !settings.paidWinsWithoutNft) {
        terms.refusal = "Paid wins are for players with a verified NFT.";
        return terms;
    }
    if (settings.amountPerWin <= 0) {
        terms.refusal = "Paid wins are switched off.";
        return terms;
    }
    const std::int64_t day = DayOf(nowMs);
    // Counters stamped with another day count as zero, so no nightly reset is needed.
    const std::int64_t revenueToday = wallet.revenueDay == day ? wallet.revenueMicros : 0;
    // At 400 sats per dollar, 250,000 micros ($0.25) add 250,000 * 400 / 1,000,000 = 100 sats.
    const std::int64_t revenueCap =
        std::min(settings.maxRevenueCapSats, revenueToday * settings.capSatsPerRevenueDollar / 1'000'000);
    terms.dailyCapSats = std::max<std::int64_t>(0, settings.dailyWinCapSats) + std::max<std::int64_t>(0, revenueCap);
    const std::int64_t wonToday = wallet.winDay == day ? wallet.winSats : 0;
    terms.winnableTodaySats = std::max<std::int64_t>(0, terms.dailyCapSats - wonToday);
    terms.amountPerWin = settings.amountPerWin;
    terms.creditPerWin =
        standing.nftVerified ? BonusCredit(settings.amountPerWin, standing.multiplier) : settings.amountPerWin;
    terms.eligible = true;
    return terms;
}

std::int64_t ClampedRevenueMicros(const WalletSettings& settings, double dollars) {
    // NaN and infinity stop here, since llround has no usable result for them; with a limit of
    // 0.5, a report of 2 dollars gives 500,000.
    if (!std::isfinite(dollars) || dollars <= 0) return 0;
    return static_cast<std::int64_t>(std::llround(std::min(dollars, settings.maxAdRevenuePerEvent) * 1e6));
}

}  // namespace server::wallet
