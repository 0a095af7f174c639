/*
 * Writes amounts into a text element, either at once or through a routine that interpolates frame
 * by frame, with both paths sharing one rounding step so they end on the same figure.
 */
#include "wallet/ResourceDisplay.hpp"

#include <algorithm>
#include <cmath>

#include "engine/time/Time.hpp"
#include "engine/ui/Text.hpp"
#include "packages/wallet/WalletEvent.hpp"
#include "wallet/WalletFormat.hpp"
#include "wallet/WalletTimings.hpp"

namespace Ostrel::Wallet {

namespace t = wallet::timing;

void ResourceDisplay::OnEnable() { Set(0, 0, Event::GetWalletAmount ? Event::GetWalletAmount() : 0); }

// Ties go to the even neighbour when rounding: 2.5 shows as 2, 3.5 as 4.
double ResourceDisplay::Shape(double value) const { return _roundToInt ? RoundHalfToEven(value) : value; }

void ResourceDisplay::Show(double value) {
    if (_text) _text->SetText(FillPattern(_format, FormatAmount(value)));
}

void ResourceDisplay::Set(double from, double increment, double to) {
    const double target = Shape(to);
    // The increment only picks the path: from 10 to 15 with increment 0 jumps straight to 15.
    if (std::fabs(increment) <= 0.001) {
        Show(target);
        return;
    }
    // Two running counts would overwrite each other's text.
    if (count_.running()) StopRoutine(count_);
    if (isActiveAndEnabled()) count_ = StartRoutine(Count(from, to));
}

engine::Routine ResourceDisplay::Count(double from, double to) {
    const double length = std::chrono::duration<double>(t::kBalanceCount).count();
    double elapsed = 0;
    while (elapsed <= length) {
        const double p = std::clamp(elapsed / length, 0.0, 1.0);
        Show(Shape(from + (to - from) * p));
        co_await engine::NextFrame();
        elapsed += time().deltaTime;
    }
    // The loop ends before drawing the full value, so this lands exactly on the target.
    Show(Shape(to));
}

}  // namespace Ostrel::Wallet
