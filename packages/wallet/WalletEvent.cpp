/*
 * Empties the wallet bus by clearing each hook and unsetting the three plain functions. The
 * handlers live in static members, so one left out of this list would survive into the next test;
 * a new bus entry needs its line here.
 */
#include "packages/wallet/WalletEvent.hpp"

namespace Ostrel::Wallet {

void Event::Reset() {
    OnLobbyReady.Clear();
    SetWalletJuiceStartPosition.Clear();
    GetWalletBalanceFromServer = nullptr;
    OnRVWatched.Clear();
    OnInterWatched.Clear();
    OnBannerShown.Clear();
    OnTryAddToWallet.Clear();
    AttemptWithdraw.Clear();
    OnWalletValueChanged.Clear();
    OnJackpotClaimStart.Clear();
    OnWalletSetJuiceStart.Clear();
    OnWalletSetJuiceFirstHit.Clear();
    OnWalletSetJuiceComplete.Clear();
    OnWithdrawResponse.Clear();
    SetWalletDisplayActive.Clear();
    SetWalletClickable.Clear();
    SetWalletIncrementable.Clear();
    SetWalletInfoButtonActive.Clear();
    OnServerResponse.Clear();
    // A Wallet that lives through a reset no longer answers here; the next one constructed
    // installs the function again.
    GetWalletAmount = nullptr;
    HasFinishedJackpotAnim = nullptr;
    Transition::HideWelcome.Clear();
    Transition::ShowMoreInfo.Clear();
    Transition::GoToInfo.Clear();
    Transition::HideInfo.Clear();
    Transition::GoToWithdraw.Clear();
    Transition::HideWithdraw.Clear();
    Transition::OpenZebedee.Clear();
}

}  // namespace Ostrel::Wallet
