#pragma once
// The client of the statistics service "Vozeruzaz-Core": fetches the
// player's statistics, submits each finished game, sets the display name,
// keeps the last answer for every screen and tells subscribers whenever the
// statistics change. Main thread only; answers arrive from later frames.
//
// A failed fetch the player asked for, or a failed name change, shows the
// fatal error popup with its context name ("getstatscallback", "setName") and
// calls neither the continuation nor the subscribers; the held statistics stay
// as they were. The popup lives in the shell, which installs it with
// SetErrorPopup. A network blip must not end the app, so a background fetch
// (UpdateCore) that fails is only logged, and a submit that fails is kept in
// the preference store ("PendingCoreSubmits") and sent again, with the same
// request id, when the connection comes back, when loading completes and at
// the next submit; a submit refused kMaxSendAttempts times is dropped.

#include <functional>
#include <optional>
#include <string>

#include "engine/core/Component.hpp"
#include "engine/core/Signal.hpp"
#include "game/stats/Core.hpp"

namespace game::stats {

class CoreManager : public engine::Component {
public:
    using Callback = std::function<void(const Core&)>;
    using ErrorPopup = std::function<void(const std::string& errorFunction, const std::string& errorMessage)>;

    static constexpr const char* lambdaName = "Vozeruzaz-Core";
    static constexpr const char* kGetContext = "getstatscallback";
    static constexpr const char* kSubmitContext = "submitCore";
    static constexpr const char* kSetNameContext = "setName";

    // ---- class-wide ----
    // Hands the statistics to `callback`:
    //  - subscribe: callback joins the subscribers (kept for the process);
    //  - no statistics held and no forceRefresh: nothing more now;
    //  - no forceRefresh: callback runs at once with the held statistics;
    //  - forceRefresh: a fetch; its answer reaches callback once (as a
    //    subscriber when it is one).
    static void GetCore(Callback callback, bool subscribe, bool forceRefresh);
    // A subscription that ends with the returned connection (screens).
    [[nodiscard]] static engine::Connection Subscribe(Callback callback);
    // Fetches without a continuation; subscribers are told.
    static void UpdateCore();
    // `onQueued` (may be empty) runs instead of `onResponse` when the game
    // could not be sent now and waits in the queue.
    static void SubmitCore(const CoreSubmitPayload& payload, Callback onResponse, std::function<void()> onQueued = {});
    // Sends the queued submits, oldest first, one at a time.
    static void ResendPending();
    static std::size_t pendingSubmits();
    static constexpr const char* kPendingKey = "PendingCoreSubmits";
    static constexpr int kMaxSendAttempts = 8;
    // `callback` runs on success (may be empty).
    static void SetName(const std::string& playerName, std::function<void()> callback);
    // The start-up fetch: like a fetch, but a failure goes to `done` with its
    // text instead of the fatal popup (start-up retries and then carries on).
    static void FetchForStartup(std::function<void(const std::string& error)> done);

    // The last statistics received, or none.
    static const std::optional<Core>& core();
    static std::size_t subscriberCount();

    static void SetErrorPopup(ErrorPopup popup);
    // Connectivity as the statistics see it; until set, the connectivity
    // component's flag.
    static void SetOnlineCheck(std::function<bool()> isOnline);
    static bool IsOnline();
    // The connected crypto wallet, when there is one: its address and the
    // held NFT id go with "get" and "submit".
    struct WalletIdentity {
        std::string walletAddress;
        std::string nftID;
    };
    static void SetWalletIdentity(std::function<std::optional<WalletIdentity>()> identity);

    // Back to a fresh process (tests; also run at framework teardown).
    static void Reset();

    // ---- instance: the game screen's give-up action ----
    // The session's counters (the game session provides them).
    std::function<int()> getStepCount;
    std::function<int()> getTimeCount;
    // When online, submits the current deal as lost with the session's moves
    // and seconds, no continuation.
    void submitGameLost();

private:
    static void RequestCore(Callback onResponse, bool asSubscriberOnly);
};

}  // namespace game::stats
