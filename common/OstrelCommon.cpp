/*
 * Keeps the hub's values in one function-local static and its hooks in another, and forwards
 * server calls to the back end registered for the requested kind. A call looks its back end up
 * through TryGetServerFunctions; when there is none, the calls that carry a callback end in
 * detail::NoBackEnd, which answers them through a deferred task. Setters that raise a hook store
 * the value first, so a subscriber reading the hub back sees the new one. The callback getters for
 * config, settings, review and loading either answer from the stored value or wait for the next
 * set.
 */
#include "common/OstrelCommon.hpp"

#include <map>

#include "common/BaseConfig.hpp"
#include "common/Framework.hpp"
#include "common/OstrelEvents.hpp"
#include "common/storage/Debug.hpp"
#include "engine/net/HttpClient.hpp"

namespace Ostrel {

namespace {

constexpr const char* kTag = "OstrelCommon";

struct HubState {
    std::string gameName;
    std::map<ServerRequestType, std::shared_ptr<IServerFunctions>> serverFunctions;
    Text gameConfig;
    Text gameSettings;
    bool inReview = false;
    // Tells "not in review" apart from "not told yet", which inReview alone can't do because false
    // is a valid answer; GetInReview relies on the difference.
    bool inReviewSet = false;
    bool loadingComplete = false;
};

HubState& S() {
    static HubState s;
    return s;
}

struct Hooks {
    Hook<const std::string&> gameConfigSet{"OnGameConfigSet"};
    Hook<const std::string&> gameSettingsSet{"OnGameSettingsSet"};
    Hook<bool> reviewSet{"OnReviewSet"};
    Hook<bool> loadingComplete{"OnGameLoadingComplete"};
    Hook<const std::string&> referralDetected{"OnReferralDetected"};
    Hook<const std::string&, int, int> statValueIncreased{"OnStatValueIncreased"};
    Hook<const std::string&> messageData{"OnMessageData"};
    Hook<const std::string&> walletData{"OnWalletData"};
    Hook<> showLoading{"ShowLoading"};
    Hook<> hideLoading{"HideLoading"};
    // GetGameLoaded callbacks waiting for the next completion (each runs once).
    std::vector<std::function<void(bool)>> waitingForLoaded;
};

Hooks& H() {
    static Hooks h;
    return h;
}

}  // namespace

namespace detail {

void ReportHookFailure(const std::string& hook, const char* what) {
    Debug::Log("Error in " + hook + " subscriber: " + what, LogLevel::Error, kTag);
}

void NoBackEnd(ServerRequestType, std::function<void(const std::string& error)> fail) {
    // TryGetServerFunctions has logged the line; the text below is what the caller sees.
    if (!fail) return;
    // Defer needs the installed framework's HTTP client; before installation the caller is left
    // with the logged line alone.
    if (!Framework::Installed()) return;
    const std::string error = std::string("no server back end of this kind is registered");
    // Deferring keeps the failure asynchronous like a real reply: calling fail here would run the
    // caller's callback before its CallServer had returned.
    Framework::Http().Defer([fail = std::move(fail), error] { fail(error); });
}

}  // namespace detail

const char* ToString(ServerRequestType type) {
    switch (type) {
        case ServerRequestType::AWS: return "AWS";
        case ServerRequestType::HTTP: return "HTTP";
    }
    return "Unknown";
}

const std::string& OstrelCommon::GameName() { return S().gameName; }
void OstrelCommon::SetGameName(std::string name) { S().gameName = std::move(name); }

void OstrelCommon::SetServerInterface(std::shared_ptr<IServerFunctions> functions) {
    if (!functions) return;
    // Must be read before the pointer is moved into the map below, which leaves functions empty.
    const ServerRequestType type = functions->ServerFunctionType();
    if (S().serverFunctions.count(type)) {
        Debug::Log(std::string("Server functions already contains a handler for ") + ToString(type),
                   LogLevel::Message, kTag);
        return;
    }
    S().serverFunctions.emplace(type, std::move(functions));
}

// The pointer is borrowed from the map's shared_ptr. Entries are never replaced, so it can be used
// until Reset drops them; don't keep it beyond that.
IServerFunctions* OstrelCommon::TryGetServerFunctions(ServerRequestType type) {
    auto it = S().serverFunctions.find(type);
    if (it == S().serverFunctions.end()) {
        Debug::Log(std::string("Attempted to call server function of type not initialised: ") + ToString(type),
                   LogLevel::Error, kTag);
        return nullptr;
    }
    return it->second.get();
}

// Looks the kind up directly because a missing back end is no error here: SetGameConfig sets both
// qualifiers even if one kind is registered. The value isn't remembered for a back end added
// later, so registration has to come before the configuration.
void OstrelCommon::SetAWSQualifier(const std::string& qualifier) {
    auto it = S().serverFunctions.find(ServerRequestType::AWS);
    if (it != S().serverFunctions.end()) it->second->SetQualifier(qualifier);
}

void OstrelCommon::SetHttpQualifier(const std::string& qualifier) {
    auto it = S().serverFunctions.find(ServerRequestType::HTTP);
    if (it != S().serverFunctions.end()) it->second->SetQualifier(qualifier);
}

void OstrelCommon::CallServer(ServerRequestType type, const std::string& endpoint, const Qualifier& qualifier) {
    if (auto* f = TryGetServerFunctions(type)) f->CallNoReply(endpoint, std::nullopt, qualifier);
}

void OstrelCommon::CallServer(ServerRequestType type, const std::string& endpoint, TextCallback callback,
                              const Qualifier& qualifier) {
    CallText(type, endpoint, std::nullopt, std::move(callback), qualifier);
}

void OstrelCommon::CallServer_Get(ServerRequestType type, const std::string& endpoint, TextCallback callback,
                                  const Qualifier& qualifier) {
    if (auto* f = TryGetServerFunctions(type)) {
        f->GetText(endpoint, std::move(callback), qualifier);
        return;
    }
    // Adapts the one-argument failure to the text callback: the error goes first, and the reply is
    // an empty string, not an absent text. The callback is moved here only because the branch
    // above has returned without touching it.
    detail::NoBackEnd(type, [callback = std::move(callback)](const std::string& error) {
        if (callback) callback(Text(error), Text(std::string()));
    });
}

void OstrelCommon::CallText(ServerRequestType type, const std::string& endpoint, Body payload,
                            TextCallback callback, const Qualifier& qualifier) {
    if (auto* f = TryGetServerFunctions(type)) {
        f->CallText(endpoint, std::move(payload), std::move(callback), qualifier);
        return;
    }
    detail::NoBackEnd(type, [callback = std::move(callback)](const std::string& error) {
        if (callback) callback(Text(error), Text(std::string()));
    });
}

void OstrelCommon::CallError(ServerRequestType type, const std::string& endpoint, Body payload,
                             ErrorCallback callback, const Qualifier& qualifier) {
    if (auto* f = TryGetServerFunctions(type)) {
        f->CallError(endpoint, std::move(payload), std::move(callback), qualifier);
        return;
    }
    detail::NoBackEnd(type, [callback = std::move(callback)](const std::string& error) {
        if (callback) callback(Text(error));
    });
}

void OstrelCommon::CallTyped(ServerRequestType type, const std::string& endpoint, Body payload, TypedReply reply,
                             const Qualifier& qualifier) {
    if (auto* f = TryGetServerFunctions(type)) {
        f->CallTyped(endpoint, std::move(payload), std::move(reply), qualifier);
        return;
    }
    // No adapter is needed: reply already carries a failure half that takes the error text.
    detail::NoBackEnd(type, std::move(reply.fail));
}

// ---- configuration and settings ----

const Text& OstrelCommon::GetGameConfigText() { return S().gameConfig; }
const Text& OstrelCommon::GetGameSettingsText() { return S().gameSettings; }

void OstrelCommon::SetGameConfig(std::string text) {
    S().gameConfig = text;
    // An object that lacks a qualifier still leads to a call, with an empty string, whereas text
    // that isn't an object skips all three setters. SetInReview raises its own hook, so review
    // subscribers run before the config subscribers below.
    if (auto config = ReadBaseConfig(text)) {
        SetInReview(config->isInReview);
        SetAWSQualifier(config->awsQualifier.value_or(std::string()));
        SetHttpQualifier(config->httpQualifier.value_or(std::string()));
    } else {
        Debug::Log("Game config is not a JSON object; review flag and qualifiers kept", LogLevel::Warning, kTag);
    }
    // Raised for unparsable text too. It passes the local copy, not the stored text: a subscriber
    // that sets another config would otherwise change the string that the remaining subscribers
    // receive by reference.
    H().gameConfigSet.Raise(text);
}

void OstrelCommon::SetGameSettings(std::string text) {
    S().gameSettings = text;
    H().gameSettingsSet.Raise(text);
}

// An empty stored text counts as unknown. A callback answered at once isn't kept: with "{}" stored
// it runs now and misses the next SetGameConfig, while one passed in before any text runs on each
// later set. Code that must follow changes should subscribe to OnGameConfigSet.
void OstrelCommon::GetGameConfig(std::function<void(const std::string&)> callback) {
    if (IsNullOrEmpty(S().gameConfig))
        H().gameConfigSet.Keep(std::move(callback));
    else
        callback(*S().gameConfig);
}

// Same rule as GetGameConfig. The typed overload also arrives here, with its parsing wrapped
// around the callback.
void OstrelCommon::GetGameSettings(std::function<void(const std::string&)> callback) {
    if (IsNullOrEmpty(S().gameSettings))
        H().gameSettingsSet.Keep(std::move(callback));
    else
        callback(*S().gameSettings);
}

void OstrelCommon::ReportSettingsParseFailure(const std::string& error) {
    Debug::Log("Game settings do not fit a subscriber's record: " + error, LogLevel::Error, kTag);
}

bool OstrelCommon::InReview() { return S().inReview; }

void OstrelCommon::SetInReview(bool inReview) {
    S().inReviewSet = true;
    S().inReview = inReview;
    H().reviewSet.Raise(inReview);
}

void OstrelCommon::GetInReview(std::function<void(bool)> callback) {
    if (S().inReviewSet)
        callback(S().inReview);
    else
        H().reviewSet.Keep(std::move(callback));
}

std::vector<Text> OstrelCommon::SessionLocations() { return OstrelEvents::AllRecordedLocastions(); }
Text OstrelCommon::GetCurrentLocation() { return OstrelEvents::LastRecordedLocation(); }

// ---- loading ----

bool OstrelCommon::LoadingComplete() { return S().loadingComplete; }

// Hook subscribers run before the one-time waiters. With false the waiters stay queued, since they
// were promised a completion.
void OstrelCommon::SetLoadingComplete(bool complete) {
    S().loadingComplete = complete;
    H().loadingComplete.Raise(complete);
    if (!complete) return;
    // The list is taken out before any callback runs, because a callback may set the flag back to
    // false and register again; that would grow the vector during the loop. The clear() after it
    // gives the moved-from vector a definite empty state.
    auto waiting = std::move(H().waitingForLoaded);
    H().waitingForLoaded.clear();
    for (auto& cb : waiting) {
        // Caught per callback so that one failure doesn't cost the others their only call: if the
        // second of three throws, the third still runs.
        try {
            cb(true);
        } catch (const std::exception& e) {
            detail::ReportHookFailure("GetGameLoaded", e.what());
        }
    }
}

void OstrelCommon::GetGameLoaded(std::function<void(bool)> callback) {
    // Dropped here because an empty function would throw when called, either right away or later
    // from the queue.
    if (!callback) return;
    if (S().loadingComplete)
        callback(true);
    else
        H().waitingForLoaded.push_back(std::move(callback));
}

void OstrelCommon::ShowLoading() { H().showLoading.Raise(); }
void OstrelCommon::HideLoading() { H().hideLoading.Raise(); }

Hook<const std::string&>& OstrelCommon::OnGameConfigSet() { return H().gameConfigSet; }
Hook<const std::string&>& OstrelCommon::OnGameSettingsSet() { return H().gameSettingsSet; }
Hook<bool>& OstrelCommon::OnReviewSet() { return H().reviewSet; }
Hook<bool>& OstrelCommon::OnGameLoadingComplete() { return H().loadingComplete; }
Hook<const std::string&>& OstrelCommon::OnReferralDetected() { return H().referralDetected; }
Hook<const std::string&, int, int>& OstrelCommon::OnStatValueIncreased() { return H().statValueIncreased; }
Hook<const std::string&>& OstrelCommon::OnMessageData() { return H().messageData; }
Hook<const std::string&>& OstrelCommon::OnWalletData() { return H().walletData; }
Hook<>& OstrelCommon::OnShowLoading() { return H().showLoading; }
Hook<>& OstrelCommon::OnHideLoading() { return H().hideLoading; }

void OstrelCommon::Reset() {
    // One assignment covers the fields of HubState, and it releases the hub's hold on the back
    // ends. The hooks are cleared one by one, so a hook added to Hooks needs its own line here.
    S() = HubState{};
    Hooks& h = H();
    h.gameConfigSet.Clear();
    h.gameSettingsSet.Clear();
    h.reviewSet.Clear();
    h.loadingComplete.Clear();
    h.referralDetected.Clear();
    h.statValueIncreased.Clear();
    h.messageData.Clear();
    h.walletData.Clear();
    h.showLoading.Clear();
    h.hideLoading.Clear();
    h.waitingForLoaded.clear();
    // These two flags live in the class, outside HubState, so their starting values are repeated
    // by hand and must match the header.
    CanShowMessages = true;
    GotStats = false;
}

}  // namespace Ostrel
