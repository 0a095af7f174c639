/*
 * Sends the wallet's requests to the server and turns the replies into the balance, NFT data and
 * events that the rest of the game reads. Most requests are built by Fresh and go out through
 * Send, which pairs each with a time-out; balance replies come back through Publish, which raises
 * them on the event bus, where UpdateData, subscribed in Start, stores them. Server times order
 * the replies, so an older one cannot overwrite a newer one. The static entry points work through
 * the single live instance, which Awake must claim before Start subscribes.
 */
#include "wallet/OstrelWalletController.hpp"

#include <algorithm>

#include "base/json/Records.hpp"
#include "common/CurrentTime.hpp"
#include "common/Framework.hpp"
#include "common/OstrelCommon.hpp"
#include "common/OstrelEvents.hpp"
#include "common/storage/Debug.hpp"
#include "common/storage/LocalPrefs.hpp"
#include "engine/core/GameObject.hpp"
#include "platform/Device.hpp"
#include "platform/DeviceDetails.hpp"
#include "platform/Platform.hpp"
#include "platform/UrlOpener.hpp"
#include "wallet/WalletDisplay.hpp"
#include "wallet/WalletTimings.hpp"
#include "wallet/WithdrawValidation.hpp"

namespace Ostrel::Wallet {

namespace t = wallet::timing;

namespace {

constexpr const char* kTag = "Wallet";
constexpr const char* kNothingPaid = "Nothing was paid out, please try again later";

// Both a missing and an empty error text count as success, so callers test the error through this
// and check the reply separately.
bool Succeeded(const Text& error) { return IsNullOrEmpty(error); }

// The device record of every wallet request, read when the request is made.
DeviceRecord ReadDevice() {
    const platform::DeviceDetails d = platform::ReadDeviceDetails();
    DeviceRecord r;
    r.batteryStatus = static_cast<int>(d.batteryStatus);
    r.batteryLevel = d.batteryLevel;
    r.deviceName = d.deviceName;
    r.deviceType = static_cast<int>(d.deviceType);
    r.graphicsDeviceName = d.graphicsDeviceName;
    r.graphicsMemorySize = d.graphicsMemorySize_mb;
    r.systemMemorySize = d.systemMemorySize_mb;
    r.operatingSystem = d.operatingSystem;
    r.processorCount = d.processorCount;
    r.processorType = d.processorType;
    // The platform's device facts refine the generic details when a framework is installed. The
    // operating system is replaced only by a non-empty value; without a device the model and
    // identifier keep their defaults.
    if (Framework::Installed()) {
        if (platform::Device* device = Framework::Platform().device) {
            const auto facts = device->Facts();
            r.deviceModel = facts.model;
            if (!facts.os.empty()) r.operatingSystem = facts.os;
            r.deviceUniqueIdentifier = device->UniqueId();
        }
    }
    return r;
}

std::optional<std::string> NoneIfEmpty(const std::string& s) {
    return s.empty() ? std::nullopt : std::optional<std::string>(s);
}

}  // namespace

// One request's outcome: settled by its reply or its time-out, whichever
// comes first; the other then finds it settled and does nothing.
struct OstrelWalletController::Pending {
    bool settled = false;
    // Set by Send and called by Timeout. It takes the request off the count and passes the error
    // to the caller with no reply.
    std::function<void(const std::string& error)> fail;
};

// ---- class-wide ----------------------------------------------------------------

void OstrelWalletController::SetWalletEnabled(bool enabled) {
    walletEnabled_ = enabled;
    OnWalletEnabled.Raise(enabled);
}

// Puts the class-wide state back to its starting values and drops the enabled-listeners. Awake
// registers it for the framework's teardown, so a later installation does not begin with the
// previous one's last reply or qualifiers.
void OstrelWalletController::ResetStatics() {
    walletEnabled_ = true;
    LastResponse.reset();
    GotInitialWallet = false;
    _overrideConfigQualifier = false;
    _httpQualifier.reset();
    _awsQualifier.reset();
    OnWalletEnabled.Clear();
}

std::string OstrelWalletController::Endpoint() {
    // Without a framework the base is empty and only the path remains. The "{0}" stays in the text
    // here; Send hands over the qualifier as a separate argument.
    const std::string base = Framework::Installed() ? Framework::Deployment().frameworkApiBaseUrl : std::string();
    return base + "/{0}/wallet";
}

std::optional<std::string> OstrelWalletController::CallQualifier() {
    // The settings' HTTP qualifier counts only when the settings also ask for the override;
    // otherwise the call gets none.
    return _overrideConfigQualifier ? _httpQualifier : std::nullopt;
}

bool OstrelWalletController::TryAddNextWinToWallet(std::function<void(int)> cb) {
    // False means that no claim was started and the callback will not be called: there is no
    // controller, wins pay nothing, or a claim is already under way.
    return instance && instance->ClaimWin(std::move(cb));
}

void OstrelWalletController::getWallet(std::function<void(bool)> onResponse) {
    if (!instance) {
        if (onResponse) onResponse(false);
        return;
    }
    // Callbacks are queued, not tied to one request: the next fetch to finish, well or badly,
    // answers all that are waiting. Resetting the count gives this call the full number of
    // retries.
    if (onResponse) instance->onGetResponse_.push_back(std::move(onResponse));
    instance->getWalletTries = 0;
    instance->GetWallet();
}

void OstrelWalletController::addToWalletValue(float amount) {
    Debug::Log("add to wallet value = " + std::to_string(amount), kTag);
    if (instance && instance->_walletDisplay) instance->_walletDisplay->addToWalletValue(amount);
}

const std::optional<NFTServerInfo>& OstrelWalletController::getNFTInfo() {
    // The function returns a reference, so the empty answer needs an object that outlives the
    // call.
    static const std::optional<NFTServerInfo> none;
    return instance ? instance->NFTInfo : none;
}

// ---- lifecycle -----------------------------------------------------------------

void OstrelWalletController::Awake() {
    // Only one controller may live. A second copy destroys its whole game object and leaves the
    // instance alone, which is how OnDestroy and Start recognise it.
    if (instance && instance != this) {
        engine::Destroy(&gameObject());
        return;
    }
    instance = this;
    // A source installed earlier, such as a test's, is kept.
    if (!BaseWalletPayload::deviceSource) BaseWalletPayload::deviceSource = ReadDevice;
    // The bus and the class-wide state end with the framework installation.
    if (Framework::Installed())
        Framework::AtTeardown([] {
            Event::Reset();
            ResetStatics();
            WalletDisplay::ForgetWinCount();
        });
}

void OstrelWalletController::OnDestroy() {
    // A second copy that removed itself leaves the live one's handler in place.
    if (instance != this) return;
    instance = nullptr;
    Event::GetWalletBalanceFromServer = nullptr;
}

void OstrelWalletController::Start() {
    // A rejected copy must not subscribe, or each bus event would be handled twice.
    if (instance != this) return;
    if (_walletHeaderDisplay) _walletDisplay = _walletHeaderDisplay->GetComponent<WalletDisplay>();
    _withdrawValidation = GetComponent<WithdrawValidation>();

    // The bus keeps these for the controller's life, which is the app's.
    auto& b = bus_;
    b.push_back(Event::OnLobbyReady.Subscribe([this] { OnLobbyReady(); }));
    // The server is asked to add the amount; the local balance changes only when its reply is
    // published.
    b.push_back(Event::OnTryAddToWallet.Subscribe([this](int amount) {
        auto payload = Fresh<AddToWalletPayload>();
        payload.amountToAdd = amount;
        Send<BaseResponse>(payload, [this](const Text& error, const std::optional<BaseResponse>& reply) {
            if (Succeeded(error) && reply) Publish(*reply, "");
        });
    }));
    b.push_back(Event::OnRVWatched.Subscribe([this](double revenue) { PostEvent("RV_Watched", revenue); }));
    b.push_back(Event::OnInterWatched.Subscribe([this](double revenue) { PostEvent("Inter_Watched", revenue); }));
    b.push_back(Event::OnBannerShown.Subscribe([this](double revenue) { PostEvent("Banner_Shown", revenue); }));
    b.push_back(Event::AttemptWithdraw.Subscribe(
        [this](int amount, const std::string& destination) { Withdraw(amount, destination); }));
    b.push_back(Event::SetWalletDisplayActive.Subscribe([this](bool visible) {
        if (_walletHeaderDisplay) _walletHeaderDisplay->SetActive(visible);
    }));
    b.push_back(Event::SetWalletClickable.Subscribe([this](bool clickable) { SetWalletClickable(clickable); }));
    b.push_back(Event::SetWalletIncrementable.Subscribe([this](bool flag) { SetWalletIncrementable(flag); }));
    b.push_back(Event::Transition::HideWelcome.Subscribe([this] { TryHideDisplay(_welcomeScreen); }));
    b.push_back(Event::Transition::GoToInfo.Subscribe([this] {
        if (!OstrelCommon::InReview()) TryShowDisplay(_infoScreenPrefab, _infoScreen);
    }));
    b.push_back(Event::Transition::HideInfo.Subscribe([this] { TryHideDisplay(_infoScreen); }));
    b.push_back(Event::Transition::OpenZebedee.Subscribe([this] { OpenZebedee(); }));
    b.push_back(Event::Transition::ShowMoreInfo.Subscribe([this] { OpenZebedee(); }));
    // This closes the loop: Publish raises the event and UpdateData stores what it carried. Other
    // listeners hear the same event.
    b.push_back(Event::OnServerResponse.Subscribe(
        [this](const BaseResponse& response, const std::string& context) { UpdateData(response, context); }));
    // Wallet data that arrives as text goes straight to UpdateData without being raised on the
    // bus, so UpdateData has to check for staleness itself.
    walletData_ = OstrelCommon::OnWalletData().Subscribe([this](const std::string& text) {
        auto parsed = engine::json::Parse<BaseResponse>(text);
        if (parsed)
            UpdateData(*parsed, "");
        else
            Debug::LogWarning("wallet data unreadable: " + parsed.error(), kTag);
    });
    // This handler is a plain class-wide function, not a bus connection, so it holds a weak
    // reference and OnDestroy clears it.
    Event::GetWalletBalanceFromServer = [self = engine::WeakRef<OstrelWalletController>(this)](const Event::Focus& f) {
        if (auto* c = self.get()) c->GetBalanceFromServer(f);
    };
    b.push_back(Event::OnJackpotClaimStart.Subscribe([this](const ClaimJackpotPayload& payload) {
        Debug::Log("claiming jackpot...", kTag);
        // The payload comes ready-made from the event, so the connected wallet's address and NFT
        // are added to a copy here, as Fresh does for the other requests. An empty NFT id leaves
        // the field as it came.
        ClaimJackpotPayload p = payload;
        if (cryptoWallet.connected && cryptoWallet.connected()) {
            if (cryptoWallet.walletAddress) p.walletAddress = cryptoWallet.walletAddress();
            if (cryptoWallet.selectedNftId) {
                const std::string id = cryptoWallet.selectedNftId();
                if (!id.empty()) p.nftID = id;
            }
        }
        Send<BaseResponse>(p, [this](const Text& error, const std::optional<BaseResponse>& reply) {
            if (!Succeeded(error) || !reply) {
                Debug::LogError("jackpot claim failed: " + error.value_or("no reply"), kTag);
                return;
            }
            // The new balance is held back until the jackpot animation is over, so that the header
            // does not give away the result early.
            StartRoutine(JackpotWait(*reply));
        });
    }));

    auto settings = [self = engine::WeakRef<OstrelWalletController>(this)](const std::string& text) {
        if (auto* c = self.get()) c->ApplySettings(text);
    };
    // Loading may finish before or after Start. The subscription covers the later case and the
    // direct check below covers the earlier one.
    loadingComplete_ = OstrelCommon::OnGameLoadingComplete().Subscribe([settings](bool complete) {
        if (complete) OstrelCommon::GetGameSettings(std::function<void(const std::string&)>(settings));
    });
    if (OstrelCommon::LoadingComplete())
        OstrelCommon::GetGameSettings(std::function<void(const std::string&)>(settings));
}

void OstrelWalletController::Init() {
    getWalletTries = 0;
    GetWallet();
}

// ---- requests ------------------------------------------------------------------

template <class Payload> Payload OstrelWalletController::Fresh() const {
    Payload payload;
    // The wallet connection is reached through optional hooks, so each is tested before it is
    // called. With no connected wallet the payload keeps its own defaults and the request goes out
    // as an ordinary one.
    if (cryptoWallet.connected && cryptoWallet.connected()) {
        if (cryptoWallet.walletAddress) payload.walletAddress = cryptoWallet.walletAddress();
        if (cryptoWallet.selectedNftId) {
            const std::string id = cryptoWallet.selectedNftId();
            if (!id.empty()) payload.nftID = id;
        }
    }
    return payload;
}

// Calls the server and promises that the callback runs at most once, with the reply or with the
// time-out error. It does not run at all if the controller has been destroyed by then, so
// callbacks may use the controller's members freely.
template <class Reply, class Payload>
void OstrelWalletController::Send(Payload payload,
                                  std::function<void(const Text& error, const std::optional<Reply>& reply)> done) {
    auto pending = std::make_shared<Pending>();
    // The callback is shared because two closures need it: the time-out's and the reply's.
    auto shared = std::make_shared<decltype(done)>(std::move(done));
    engine::WeakRef<OstrelWalletController> self(this);
    pending->fail = [self, shared](const std::string& error) {
        if (auto* c = self.get()) {
            --c->pending_;
            (*shared)(Text(error), std::nullopt);
        }
    };
    // Counted before the call, so that a reply arriving during the call itself still finds its own
    // request to take off.
    ++pending_;
    OstrelCommon::CallServer<Reply>(
        ServerRequestType::HTTP, Endpoint(), payload,
        TypedCallback<Reply>([self, pending, shared](const Text& error, const std::optional<Reply>& reply) {
            // The time-out has already given the caller its answer and lowered the count; doing
            // either again would report one request twice.
            if (pending->settled) {
                Debug::LogWarning("a wallet reply came after its time-out and was dropped", kTag);
                return;
            }
            pending->settled = true;
            if (auto* c = self.get()) {
                --c->pending_;
                (*shared)(error, reply);
            }
        }),
        CallQualifier());
    // The time-out is a routine and starts only on an active component; otherwise the reply alone
    // settles the request. If the reply has already come, the routine wakes, finds it settled and
    // ends.
    if (isActiveAndEnabled()) StartRoutine(Timeout(pending));
}

engine::Routine OstrelWalletController::Timeout(std::shared_ptr<Pending> pending) {
    co_await engine::WaitForSecondsRealtime(t::kRequestTimeout);
    if (pending->settled) co_return;
    // Marked before the failure is reported, so that a reply arriving from now on is dropped.
    pending->settled = true;
    Debug::LogWarning("a wallet request timed out", kTag);
    pending->fail(kTimeoutError);
}

// The three connection requests hand the reply straight to their caller; nothing is published and
// the balance is not touched here.
void OstrelWalletController::ConnectStart(ReplyTo<ConnectStartResponse> done) {
    Send<ConnectStartResponse>(Fresh<ConnectStartPayload>(), std::move(done));
}

void OstrelWalletController::ConnectStatus(const std::string& session, ReplyTo<ConnectStatusResponse> done) {
    auto payload = Fresh<ConnectStatusPayload>();
    payload.session = session;
    Send<ConnectStatusResponse>(payload, std::move(done));
}

void OstrelWalletController::DisconnectWallet(ReplyTo<BaseResponse> done) {
    Send<BaseResponse>(Fresh<DisconnectWalletPayload>(), std::move(done));
}

// ---- settings ------------------------------------------------------------------

void OstrelWalletController::ApplySettings(const std::string& text) {
    Debug::LogWarning(text, kTag);
    // Each section is parsed on its own from the same text, so one that cannot be read keeps its
    // earlier value without stopping the others.
    if (auto toast = engine::json::Parse<ToastSettingsWrapper>(text)) _toastSettings = toast->walletToastSettings;
    if (auto zbd = engine::json::Parse<ZebedeeLink>(text)) _zebedeeLink = *zbd;
    if (auto ln = engine::json::Parse<LightningLink>(text)) _lightningLink = *ln;
    const bool review = OstrelCommon::InReview();
    // GetWallet makes the same call after a successful fetch, because the settings and the wallet
    // may arrive in either order.
    if (_walletDisplay && !review && _toastSettings) _walletDisplay->SetReminderSettings(*_toastSettings);
    if (_minCashoutUI) _minCashoutUI->SetActive(!review);
    if (auto q = engine::json::Parse<QualifierWrapper>(text)) {
        // Empty qualifiers become no value at all, so CallQualifier never passes an empty string
        // on. Requests made before this point go out without an override.
        _overrideConfigQualifier = q->overrideConfigQualifier;
        _awsQualifier = NoneIfEmpty(q->walletQualifier);
        _httpQualifier = NoneIfEmpty(q->walletHTTPQualifier);
    }
}

// ---- the start-up fetch --------------------------------------------------------

void OstrelWalletController::GetWallet() {
    if (!OstrelEvents::GetAccountInfo()) OstrelEvents::SetAccountInfo();
    Send<NFTWalletResponse>(Fresh<GetWalletPayload>(), [this](const Text& error,
                                                              const std::optional<NFTWalletResponse>& reply) {
        // An inactive wallet is handled like a failed request. The header is hidden at once, even
        // while retries remain.
        if (!Succeeded(error) || !reply || !reply->active) {
            SetWalletEnabled(false);
            GotInitialWallet = false;
            if (_walletDisplay) _walletDisplay->SetCanvasGroup(false);
            // The retry is sent immediately, and the waiting callbacks are left for the last
            // attempt. With a limit of 2 there would be three requests in all: the first one and
            // two retries.
            if (getWalletTries < t::kStartupFetchRetries) {
                ++getWalletTries;
                GetWallet();
                return;
            }
            Debug::LogWarning("wallet fetch failed: " + error.value_or(reply ? "wallet inactive" : "no reply"), kTag);
            // The game loads without its wallet (the header stays hidden)
            // rather than waiting on it for ever.
            if (!Initialised()) OstrelPackageController::Init();
            FinishGetWallet(false);
            return;
        }
        SetWalletEnabled(true);
        // Another request sent at about the same time may have been answered with newer data. The
        // fetch still counts as a success, and the header is shown with what it already has.
        if (Stale(*reply)) {
            // An older picture than one already applied: keep the newer one.
            Debug::LogWarning("a wallet reply older than the last applied was dropped", kTag);
            if (_walletDisplay) _walletDisplay->SetCanvasGroup(true);
        } else {
            SetUpHeader(*reply, reply->nft);
        }
        // Passes the remembered state on again, now that the wallet is known to work.
        SetWalletClickable(_walletClickable);
        if (_walletDisplay && _toastSettings && !OstrelCommon::InReview())
            _walletDisplay->SetReminderSettings(*_toastSettings);
        GotInitialWallet = true;
        if (!Stale(*reply)) {
            // The NFT data is stored before the reply is published, so that a listener asking for
            // the cash-out amount does not get the new balance with the old NFT.
            NFTInfo = reply->nft;
            PassNft(NFTInfo);
            Publish(*reply, "");
        }
        if (!Initialised()) OstrelPackageController::Init();
        // Comes last, so that waiting callers find the balance, the NFT data and the package set
        // up.
        FinishGetWallet(true);
    });
}

void OstrelWalletController::FinishGetWallet(bool ok) {
    // The list is emptied before the calls. A callback that asks for the wallet again then joins
    // the next fetch instead of growing the list being walked.
    auto callbacks = std::exchange(onGetResponse_, {});
    for (auto& cb : callbacks) cb(ok);
}

void OstrelWalletController::SetUpHeader(const BaseResponse& reply, const std::optional<NFTServerInfo>& nft) {
    if (_walletDisplay) _walletDisplay->SetUp(ShownBalance(reply, nft));
}

void OstrelWalletController::PassNft(const std::optional<NFTServerInfo>& nft) {
    if (cryptoWallet.setNftInfo) cryptoWallet.setNftInfo(nft);
}

// ---- reply bookkeeping ---------------------------------------------------------

bool OstrelWalletController::Stale(const BaseResponse& response) const { return response.serverTime < lastServerTime_; }

// The way balance replies reach the rest of the game. A reply with the same server time as the
// last one still passes: after 500, one stamped 499 is dropped and another stamped 500 is raised.
void OstrelWalletController::Publish(const BaseResponse& response, const std::string& context) {
    if (Stale(response)) {
        Debug::LogWarning("a wallet reply older than the last applied was dropped", kTag);
        return;
    }
    Event::OnServerResponse.Raise(response, context);
}

void OstrelWalletController::UpdateData(const BaseResponse& response, const std::string& context) {
    if (Stale(response)) return;
    lastServerTime_ = std::max(lastServerTime_, response.serverTime);
    Debug::Log("Got new data:\n" + engine::json::Write(response), LogLevel::Info, kTag);
    LastResponse = response;
    // The first reply only sets the starting balance; it is not recorded as sats collected, since
    // there is nothing to compare it with.
    if (!_wallet) {
        _wallet = std::make_unique<Wallet>(response.currentWalletAmount);
    } else if (response.currentWalletAmount != _wallet->WalletAmount()) {
        const int diff = response.currentWalletAmount - _wallet->WalletAmount();
        if (diff > 0)
            OstrelEvents::RecordEventFromCurrentLocation("Sat_Collected", static_cast<float>(diff),
                                                         NoneIfEmpty(context),
                                                         static_cast<float>(response.currentWalletAmount));
        // While increments are held, the visible wallet stays put and the latest amount is
        // remembered. With 100 shown, a reply of 130 caches a difference of 30; a following 150
        // replaces it with 50, as both are measured from 100.
        if (_incrementWallet) {
            _wallet->UpdateWalletAmount(response.currentWalletAmount);
        } else {
            _cachedDiff = diff;
            _cachedWalletAmount = response.currentWalletAmount;
        }
    }
    // A reply without a win configuration leaves the last one in force.
    if (response.winConfig) _config = *response.winConfig;
}

void OstrelWalletController::SetWalletIncrementable(bool flag) {
    _incrementWallet = flag;
    // Turning the flag on releases a held amount; with nothing held, or no wallet yet, only the
    // flag changes. Clearing the difference afterwards keeps a second call from applying it again.
    if (!flag || _cachedDiff == 0 || !_wallet) return;
    _wallet->UpdateWalletAmount(_cachedWalletAmount);
    _cachedDiff = 0;
    _cachedWalletAmount = _wallet->WalletAmount();
}

int OstrelWalletController::getCashoutAmount() const {
    if (!LastResponse) return 0;
    // With a valid NFT connected, the player's share of the cash-out breakdown is returned instead
    // of the plain balance. Before any reply the answer is 0.
    if (NFTInfo && NFTInfo->validNFTConnected) return NFTInfo->cashoutBreakdown.withdrawAmounts.user;
    return LastResponse->currentWalletAmount;
}

float OstrelWalletController::getTotalWalletAmount() const {
    if (!LastResponse) return 0;
    // The full amount including the NFT's part, which is why it can differ from getCashoutAmount
    // while a valid NFT is connected.
    if (NFTInfo && NFTInfo->validNFTConnected) return NFTInfo->currentTotalAmount;
    return static_cast<float>(LastResponse->currentWalletAmount);
}

// ---- paid wins -----------------------------------------------------------------

bool OstrelWalletController::ClaimWin(std::function<void(int)> cb) {
    const int amount = _config.amountPerWin;
    if (amount <= 0 || claimingWin) return false;
    // The next paid win is not due yet. The request is accepted but pays 0, and the callback runs
    // at once, before this method returns.
    if (_config.NextWinTime() > CurrentTime::GetCurrentTime()) {
        if (cb) cb(0);
        return true;
    }
    // Blocks a second claim until this one is settled. Send reports a time-out too, so a lost
    // reply does not leave it set.
    claimingWin = true;
    // Taken before sending, to measure what the server really adds. With 100 before and 10 asked,
    // a reply of 104 grants 4, one of 95 grants 0 and one of 130 grants 10.
    const int before = LastResponse ? LastResponse->currentWalletAmount : 0;
    auto payload = Fresh<AddToWalletPayload>();
    payload.amountToAdd = amount;
    Send<NFTWalletResponse>(
        payload, [this, cb, amount, before](const Text& error, const std::optional<NFTWalletResponse>& reply) {
            claimingWin = false;
            if (!Succeeded(error) || !reply || !reply->active) {
                if (cb) cb(0);
                return;
            }
            NFTInfo = reply->nft;
            PassNft(NFTInfo);
            // Only what the server really credited flies as coins.
            const int granted = std::clamp(reply->currentWalletAmount - before, 0, amount);
            if (cb) cb(granted);
            if (reply->winConfig) _config = *reply->winConfig;
            // The callback has its amount already; the balance follows later, leaving time for the
            // coins to fly.
            StartRoutine(DelayedUpdate(*reply));
        });
    return true;
}

// The reply is held by value across the waits. If a newer one is applied meanwhile, Publish drops
// this one as stale.
engine::Routine OstrelWalletController::DelayedUpdate(NFTWalletResponse reply) {
    co_await engine::WaitForSeconds(t::kPaidWinUpdateDelay);
    if (cryptoWallet.verified && cryptoWallet.verified()) co_await engine::WaitForSeconds(t::kPaidWinNftExtraDelay);
    Publish(reply, "");
}

engine::Routine OstrelWalletController::JackpotWait(BaseResponse reply) {
    // With no hook installed there is no animation to wait for, and the routine goes straight on.
    co_await engine::WaitUntil([] { return !Event::HasFinishedJackpotAnim || Event::HasFinishedJackpotAnim(); });
    Publish(reply, "");
}

// ---- refresh, posts, withdrawal ------------------------------------------------

void OstrelWalletController::GetBalanceFromServer(const Event::Focus& focus) {
    OstrelCommon::ShowLoading();
    // Raised before the request, so that the start position is known by the time the reply changes
    // the balance.
    Event::SetWalletJuiceStartPosition.Raise(focus);
    Send<NFTWalletResponse>(Fresh<GetWalletPayload>(),
                            [this](const Text& error, const std::optional<NFTWalletResponse>& reply) {
                                // Runs for a reply and for a time-out alike, so the loading screen
                                // does not stay up after a failure. A failed refresh leaves the
                                // shown balance as it was.
                                OstrelCommon::HideLoading();
                                if (Succeeded(error) && reply && reply->active) Publish(*reply, "");
                            });
}

void OstrelWalletController::PostEvent(const std::string& name, double revenue) {
    auto payload = Fresh<PostEventDataPayload>();
    payload.eventData.name = name;
    payload.eventData.adRevenue = revenue;
    // The reply to an ad event carries a wallet state as well, so it is published like any other.
    Send<BaseResponse>(payload, [this](const Text& error, const std::optional<BaseResponse>& reply) {
        if (Succeeded(error) && reply) Publish(*reply, "");
    });
}

void OstrelWalletController::Withdraw(int amount, const std::string& destination) {
    // One withdrawal at a time, so that a second tap cannot ask for another payout while the first
    // is unanswered.
    if (withdrawing_) {
        Debug::LogWarning("a withdrawal is already on its way; this one was not sent", kTag);
        return;
    }
    OstrelCommon::ShowLoading();
    // Starts as the internal error text, which is what gets reported when there is no validation
    // component to give a better reason.
    std::string error = WithdrawValidation::_internalValidationerror;
    const int walletAmount = _wallet ? _wallet->WalletAmount() : 0;
    if (!_withdrawValidation || !_withdrawValidation->Validate(error)) {
        // A refused attempt reports the amount that was asked for; after a server answer the same
        // event carries the new balance instead.
        Event::OnWithdrawResponse.Raise(false, error, amount);
        OstrelEvents::RecordEventFromCurrentLocation("Sat_Redemption_Failed", static_cast<float>(walletAmount),
                                                     Text(error));
        OstrelCommon::HideLoading();
        return;
    }
    // Set only after validation, so a refused attempt does not block the next one.
    withdrawing_ = true;
    // The paid amount stays 0 until the server confirms it, and may then differ from the amount
    // asked for.
    lastWithdrawal_ = {amount, 0, destination};
    auto payload = Fresh<WithdrawWalletPayload>();
    payload.amount = amount;
    payload.gamertag = destination;
    Send<NFTWithdrawWalletResponse>(payload, [this](const Text& error,
                                                    const std::optional<NFTWithdrawWalletResponse>& reply) {
        withdrawing_ = false;
        OstrelCommon::HideLoading();
        // Paid means: no error, a reply, and sats actually sent.
        const bool ok = Succeeded(error) && reply && reply->withdrawalAmount > 0;
        std::string errorText = error.value_or("");
        // A reply can come without an error and still pay nothing, so the player gets a text for
        // that case.
        if (!ok && errorText.empty()) errorText = kNothingPaid;
        int newAmount = reply ? reply->currentWalletAmount : 0;
        if (ok) {
            lastWithdrawal_.paid_sats = reply->withdrawalAmount;
            OstrelEvents::RecordEventFromCurrentLocation("Sat_Redemption", static_cast<float>(reply->withdrawalAmount),
                                                         Text(reply->gamertag));
            // The NFT data goes first, as in GetWallet, since listeners to the published reply may
            // read it. The reported amount then switches to the player's share if a valid NFT is
            // connected.
            NFTInfo = reply->nft;
            PassNft(NFTInfo);
            Publish(*reply, "Withdraw");
            SetUpHeader(*reply, reply->nft);
            if (reply->nft && reply->nft->validNFTConnected)
                newAmount = reply->nft->cashoutBreakdown.withdrawAmounts.user;
        } else {
            OstrelEvents::RecordEventFromCurrentLocation(
                "Sat_Redemption_Failed", static_cast<float>(_wallet ? _wallet->WalletAmount() : 0), Text(errorText));
        }
        Event::OnWithdrawResponse.Raise(ok, ok ? std::string() : errorText, newAmount);
    });
}

// ---- screens, header, links ----------------------------------------------------

void OstrelWalletController::OnLobbyReady() {
    // Without a wallet there is nothing to welcome the player to; the
    // welcome waits for a lobby with a working wallet.
    if (!GotInitialWallet || !WalletEnabled()) return;
    // A missing key reads as 1, so a fresh install counts as a new player. The info button is
    // hidden only if the welcome screen really came up.
    if (LocalPrefs::GetInt(kNewPlayerKey, 1) == 1 && !OstrelCommon::InReview() &&
        TryShowDisplay(_welcomeScreenPrefab, _welcomeScreen))
        Event::SetWalletInfoButtonActive.Raise(false);
    LocalPrefs::SetInt(kNewPlayerKey, 0);
}

bool OstrelWalletController::TryShowDisplay(std::function<engine::GameObject*(engine::GameObject&)>& prefab,
                                            engine::WeakRef<engine::GameObject>& cached) {
    // The screen is built on first use and kept through a weak reference, so one that has been
    // destroyed is built again. Without a prefab or a parent the result is false and nothing
    // changes.
    if (!cached && prefab && _parent) cached = prefab(*_parent);
    if (!cached) return false;
    cached->SetActive(true);
    cached->SetAsLastSibling();
    return true;
}

bool OstrelWalletController::TryHideDisplay(engine::WeakRef<engine::GameObject>& cached) {
    if (!cached) return false;
    cached->SetActive(false);
    return true;
}

void OstrelWalletController::SetWalletClickable(bool clickable) {
    // The stored flag already includes the review state, so the call in GetWallet can pass it
    // through here again without changing its meaning.
    _walletClickable = clickable && !OstrelCommon::InReview();
    if (_walletDisplay) _walletDisplay->SetClickable(_walletClickable);
}

void OstrelWalletController::OpenZebedee() {
    // The settings' link is used only if present and not empty; otherwise the built-in default
    // opens.
    const std::string link = _zebedeeLink.zebedeeDownloadLink && !_zebedeeLink.zebedeeDownloadLink->empty()
                                 ? *_zebedeeLink.zebedeeDownloadLink
                                 : defaultZebedeeLink;
    // The click is recorded before the link is opened, and also when no opener has been set.
    OstrelEvents::RecordEventFromCurrentLocation("Link_Clicked", std::nullopt, Text(link));
    if (urlOpener) (void)urlOpener->Open(link);
}

void OstrelWalletController::OpenLightningLink() {
    const std::string link = _lightningLink.lightningDownloadLink ? _lightningLink.lightningDownloadLink->android : "";
    OstrelEvents::RecordEventFromCurrentLocation("Link_Clicked", std::nullopt, Text(link));
    Debug::Log("pressed lightning link :" + link, kTag);
    if (urlOpener) (void)urlOpener->Open(link);
}

}  // namespace Ostrel::Wallet
