#include "game/stats/CoreManager.hpp"

#include <memory>
#include <vector>

#include <boost/json/parse.hpp>

#include "common/Framework.hpp"
#include "common/OstrelCommon.hpp"
#include "common/OfflineController.hpp"
#include "common/storage/Debug.hpp"
#include "base/json/Records.hpp"

namespace game::stats {

namespace {

constexpr const char* kTag = "CoreManager";

struct State {
    std::optional<Core> core;
    // Kept for the process, as the class-wide list of subscribers is; a
    // screen that goes away uses Subscribe (its connection) instead.
    std::vector<CoreManager::Callback> kept;
    std::unique_ptr<engine::Signal<void(const Core&)>> connected =
        std::make_unique<engine::Signal<void(const Core&)>>();
    CoreManager::ErrorPopup errorPopup;
    std::function<bool()> isOnline;
    std::function<std::optional<CoreManager::WalletIdentity>()> wallet;
    bool teardownHooked = false;
};

State& S() {
    static State s;
    return s;
}

void HookTeardown() {
    if (S().teardownHooked || !Ostrel::Framework::Installed()) return;
    S().teardownHooked = true;
    Ostrel::Framework::AtTeardown(&CoreManager::Reset);
}

void ShowError(const char* context, const std::string& message) {
    Ostrel::Debug::Log(std::string(context) + ": " + message, Ostrel::LogLevel::Error, kTag);
    if (S().errorPopup) S().errorPopup(context, message);
}

void NotifySubscribers() {
    // Copies: a subscriber may subscribe again while it runs.
    const Core core = *S().core;
    auto kept = S().kept;
    for (auto& cb : kept)
        if (cb) cb(core);
    S().connected->Emit(core);
}

template <class P>
void AddWalletIdentity(P& payload) {
    if (!S().wallet) return;
    if (auto id = S().wallet()) {
        payload.walletAddress = id->walletAddress;
        if (!id->nftID.empty()) payload.nftID = id->nftID;
    }
}

// Sends one request and hands the parsed statistics (or the failure) on.
template <class P>
void CallForCore(const P& payload, std::function<void(const Core&)> ok, std::function<void(const std::string&)> fail) {
    HookTeardown();
    Ostrel::OstrelCommon::CallServer(
        Ostrel::ServerRequestType::AWS, CoreManager::lambdaName, payload,
        Ostrel::TextCallback([ok = std::move(ok), fail = std::move(fail)](const Ostrel::Text& error,
                                                                          const Ostrel::Text& reply) {
            if (!Ostrel::IsNullOrEmpty(error)) return fail(*error);
            if (!reply) return fail("no statistics in the reply");
            CoreParse parsed = ParseCore(*reply);
            if (!parsed.core) return fail(parsed.error);
            S().core = std::move(parsed.core);
            ok(*S().core);
        }));
}

}  // namespace

CoreParse ParseCore(std::string_view reply) {
    CoreParse out;
    boost::system::error_code ec;
    boost::json::value value = boost::json::parse(reply, ec);
    if (ec) {
        out.error = "statistics reply is not JSON: " + ec.message();
        return out;
    }
    if (!value.is_object()) {
        out.error = "statistics reply is not a record";
        return out;
    }
    Core core;
    if (auto error = engine::json::ReadValue(value, core)) {
        out.error = "statistics reply not understood: " + *error;
        return out;
    }
    out.core = std::move(core);
    return out;
}

void CoreManager::RequestCore(Callback onResponse, bool asSubscriberOnly) {
    CoreGetPayload payload;
    AddWalletIdentity(payload);
    CallForCore(
        payload,
        [onResponse = std::move(onResponse), asSubscriberOnly](const Core& core) {
            if (onResponse && !asSubscriberOnly) onResponse(core);
            NotifySubscribers();
        },
        [](const std::string& error) { ShowError(kGetContext, error); });
}

void CoreManager::GetCore(Callback callback, bool subscribe, bool forceRefresh) {
    if (subscribe && callback) S().kept.push_back(callback);
    if (!S().core && !forceRefresh) return;
    if (!forceRefresh) {
        if (callback) callback(*S().core);
        return;
    }
    RequestCore(std::move(callback), subscribe);
}

engine::Connection CoreManager::Subscribe(Callback callback) { return S().connected->Connect(std::move(callback)); }

void CoreManager::UpdateCore() { RequestCore({}, false); }

void CoreManager::SubmitCore(const CoreSubmitPayload& submitted, Callback onResponse) {
    CoreSubmitPayload payload = submitted;
    AddWalletIdentity(payload);
    CallForCore(
        payload,
        [onResponse = std::move(onResponse)](const Core& core) {
            if (onResponse) onResponse(core);
            NotifySubscribers();
        },
        [](const std::string& error) { ShowError(kSubmitContext, error); });
}

void CoreManager::SetName(const std::string& playerName, std::function<void()> callback) {
    HookTeardown();
    CoreSetNamePayload payload;
    payload.name = playerName;
    Ostrel::OstrelCommon::CallServer(
        Ostrel::ServerRequestType::AWS, lambdaName, payload,
        Ostrel::TextCallback([callback = std::move(callback)](const Ostrel::Text& error, const Ostrel::Text& reply) {
            if (!Ostrel::IsNullOrEmpty(error)) return ShowError(kSetNameContext, *error);
            if (!reply || reply->empty()) return ShowError(kSetNameContext, "no answer to the name change");
            if (callback) callback();
        }));
}

void CoreManager::FetchForStartup(std::function<void(const std::string& error)> done) {
    CoreGetPayload payload;
    AddWalletIdentity(payload);
    auto shared = std::make_shared<std::function<void(const std::string&)>>(std::move(done));
    CallForCore(
        payload,
        [shared](const Core&) {
            NotifySubscribers();
            if (*shared) (*shared)(std::string());
        },
        [shared](const std::string& error) {
            if (*shared) (*shared)(error.empty() ? std::string("statistics fetch failed") : error);
        });
}

const std::optional<Core>& CoreManager::core() { return S().core; }

std::size_t CoreManager::subscriberCount() { return S().kept.size() + S().connected->size(); }

void CoreManager::SetErrorPopup(ErrorPopup popup) { S().errorPopup = std::move(popup); }

void CoreManager::SetOnlineCheck(std::function<bool()> isOnline) { S().isOnline = std::move(isOnline); }

bool CoreManager::IsOnline() { return S().isOnline ? S().isOnline() : Ostrel::OfflineController::IsOnline(); }

void CoreManager::SetWalletIdentity(std::function<std::optional<WalletIdentity>()> identity) {
    S().wallet = std::move(identity);
}

void CoreManager::Reset() {
    State& s = S();
    s.core.reset();
    s.kept.clear();
    s.connected = std::make_unique<engine::Signal<void(const Core&)>>();
    s.errorPopup = {};
    s.isOnline = {};
    s.wallet = {};
    s.teardownHooked = false;
}

void CoreManager::submitGameLost() {
    if (!IsOnline()) return;
    CoreSubmitPayload payload;
    payload.gameWon = false;
    payload.moves = getStepCount ? getStepCount() : 0;
    payload.gameTime = getTimeCount ? getTimeCount() : 0;
    SubmitCore(payload, {});
}

}  // namespace game::stats
