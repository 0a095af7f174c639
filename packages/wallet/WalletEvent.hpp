#pragma once
// The wallet's in-process bus: the game, the wallet screens and the wallet
// client meet here without references to each other. Main thread only.
//
// Every list entry is an Ostrel::Hook: Subscribe() hands back a connection
// that unsubscribes itself (screens and the header use it, so a destroyed
// screen is never called); Keep() holds a handler for the rest of the
// process, which is what the long-lived wallet client does with its own
// handlers (they are never removed, as the bus has always worked).
// Raising an entry nobody listens to does nothing.
//
// GetWalletAmount and HasFinishedJackpotAnim are single replaceable
// functions, and GetWalletBalanceFromServer has one assigned handler.

#include <functional>
#include <optional>
#include <string>

#include "common/Hook.hpp"
#include "engine/core/Math.hpp"

namespace Ostrel::Wallet {

struct BaseResponse;
struct ClaimJackpotPayload;

class Event {
public:
    using Focus = std::optional<engine::RectF>;

    static inline Hook<> OnLobbyReady{"OnLobbyReady"};
    static inline Hook<const Focus&> SetWalletJuiceStartPosition{"SetWalletJuiceStartPosition"};
    // Assigned, not appended: the last assignment is the one handler.
    static inline std::function<void(const Focus&)> GetWalletBalanceFromServer;
    static inline Hook<double> OnRVWatched{"OnRVWatched"};
    static inline Hook<double> OnInterWatched{"OnInterWatched"};
    static inline Hook<double> OnBannerShown{"OnBannerShown"};
    static inline Hook<int> OnTryAddToWallet{"OnTryAddToWallet"};
    static inline Hook<int, const std::string&> AttemptWithdraw{"AttemptWithdraw"};
    static inline Hook<int, int> OnWalletValueChanged{"OnWalletValueChanged"};
    static inline Hook<const ClaimJackpotPayload&> OnJackpotClaimStart{"OnJackpotClaimStart"};
    static inline Hook<int, int> OnWalletSetJuiceStart{"OnWalletSetJuiceStart"};
    static inline Hook<int, int> OnWalletSetJuiceFirstHit{"OnWalletSetJuiceFirstHit"};
    static inline Hook<int, int> OnWalletSetJuiceComplete{"OnWalletSetJuiceComplete"};
    static inline Hook<bool, const std::string&, int> OnWithdrawResponse{"OnWithdrawResponse"};
    static inline Hook<bool> SetWalletDisplayActive{"SetWalletDisplayActive"};
    static inline Hook<bool> SetWalletClickable{"SetWalletClickable"};
    static inline Hook<bool> SetWalletIncrementable{"SetWalletIncrementable"};
    static inline Hook<bool> SetWalletInfoButtonActive{"SetWalletInfoButtonActive"};
    static inline Hook<const BaseResponse&, const std::string&> OnServerResponse{"OnServerResponse"};
    // Unset until the first Wallet is constructed.
    static inline std::function<int()> GetWalletAmount;
    // Unset counts as finished.
    static inline std::function<bool()> HasFinishedJackpotAnim;

    // Raises GetWalletBalanceFromServer when it has a handler.
    static void RequestBalanceFromServer(const Focus& focus = std::nullopt) {
        if (GetWalletBalanceFromServer) GetWalletBalanceFromServer(focus);
    }

    class Transition {
    public:
        static inline Hook<> HideWelcome{"HideWelcome"};
        static inline Hook<> ShowMoreInfo{"ShowMoreInfo"};
        static inline Hook<> GoToInfo{"GoToInfo"};
        static inline Hook<> HideInfo{"HideInfo"};
        static inline Hook<> GoToWithdraw{"GoToWithdraw"};
        static inline Hook<> HideWithdraw{"HideWithdraw"};
        static inline Hook<> OpenZebedee{"OpenZebedee"};
    };

    // Drops every handler (process teardown, test isolation).
    static void Reset();
};

}  // namespace Ostrel::Wallet
