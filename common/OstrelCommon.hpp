#pragma once
// The framework's hub: the game name, the server back ends by request kind,
// the remote configuration and settings texts, the loading-complete and
// in-review flags, and the app-wide hooks through which framework and
// feature components meet. Main thread only.
//
// Server calls: build a record derived from BasePayload, pick the kind and
// pass a callback; the call returns at once and the callback runs once, from
// a later frame (see ServerFunctions.hpp):
//
//   OstrelCommon::CallServer<CoreResponse>(ServerRequestType::AWS, "Vozeruzaz-Core", CoreGetPayload{},
//       [](const Text& error, const std::optional<CoreResponse>& reply) { ... });

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Hook.hpp"
#include "common/ServerFunctions.hpp"
#include "base/json/Records.hpp"

namespace Ostrel {

namespace detail {
// Builds the type-erased form of a typed callback.
template <class T>
TypedReply MakeTypedReply(TypedCallback<T> callback) {
    auto shared = std::make_shared<TypedCallback<T>>(std::move(callback));
    return TypedReply{
        [shared](std::string_view text) -> std::optional<std::string> {
            auto parsed = engine::json::Parse<T>(text);
            if (!parsed) return parsed.error();
            if (*shared) (*shared)(std::nullopt, std::optional<T>(std::move(*parsed)));
            return std::nullopt;
        },
        [shared](const std::string& error) {
            if (*shared) (*shared)(Text(error), std::nullopt);
        }};
}

// Reports a call of a kind that has no back end: the error line, then the
// callback (from the next frame) with that text.
void NoBackEnd(ServerRequestType type, std::function<void(const std::string& error)> fail);
}  // namespace detail

class OstrelCommon {
public:
    // ---- identity of the game ----
    static const std::string& GameName();
    static void SetGameName(std::string name);

    // ---- server back ends ----
    // Registers under its kind; a second one of the same kind is ignored (logged).
    static void SetServerInterface(std::shared_ptr<IServerFunctions> functions);
    // Null (logged at error level) when the kind has none.
    static IServerFunctions* TryGetServerFunctions(ServerRequestType type);
    static void SetAWSQualifier(const std::string& qualifier);
    static void SetHttpQualifier(const std::string& qualifier);

    // No payload (a fresh BasePayload is sent), no callback.
    static void CallServer(ServerRequestType type, const std::string& endpoint, const Qualifier& qualifier = {});
    // Any record, sent as it is, no callback.
    template <engine::json::Record R>
    static void CallServerWithoutBasePayload(ServerRequestType type, const std::string& endpoint, const R& record,
                                             const Qualifier& qualifier = {}) {
        if (auto* f = TryGetServerFunctions(type)) f->CallUntyped(endpoint, engine::json::Write(record), qualifier);
    }
    template <engine::json::Record P>
    static void CallServer(ServerRequestType type, const std::string& endpoint, const P& payload,
                           const Qualifier& qualifier = {}) {
        if (auto* f = TryGetServerFunctions(type)) f->CallNoReply(endpoint, engine::json::Write(payload), qualifier);
    }
    static void CallServer(ServerRequestType type, const std::string& endpoint, TextCallback callback,
                           const Qualifier& qualifier = {});
    template <engine::json::Record P>
    static void CallServer(ServerRequestType type, const std::string& endpoint, const P& payload,
                           TextCallback callback, const Qualifier& qualifier = {}) {
        CallText(type, endpoint, engine::json::Write(payload), std::move(callback), qualifier);
    }
    // (error)-only: the serverless kind calls it on every completion, the
    // HTTP kind on failure only.
    template <engine::json::Record P>
    static void CallServer(ServerRequestType type, const std::string& endpoint, const P& payload,
                           ErrorCallback callback, const Qualifier& qualifier = {}) {
        CallError(type, endpoint, engine::json::Write(payload), std::move(callback), qualifier);
    }
    template <class T>
    static void CallServer(ServerRequestType type, const std::string& endpoint, TypedCallback<T> callback,
                           const Qualifier& qualifier = {}) {
        CallTyped(type, endpoint, std::nullopt, detail::MakeTypedReply<T>(std::move(callback)), qualifier);
    }
    template <class T, engine::json::Record P>
    static void CallServer(ServerRequestType type, const std::string& endpoint, const P& payload,
                           TypedCallback<T> callback, const Qualifier& qualifier = {}) {
        CallTyped(type, endpoint, engine::json::Write(payload), detail::MakeTypedReply<T>(std::move(callback)),
                  qualifier);
    }
    static void CallServer_Get(ServerRequestType type, const std::string& endpoint, TextCallback callback,
                               const Qualifier& qualifier = {});
    template <class T>
    static void CallServer_Get(ServerRequestType type, const std::string& endpoint, TypedCallback<T> callback,
                               const Qualifier& qualifier = {}) {
        auto reply = detail::MakeTypedReply<T>(std::move(callback));
        if (auto* f = TryGetServerFunctions(type))
            f->GetTyped(endpoint, std::move(reply), qualifier);
        else
            detail::NoBackEnd(type, std::move(reply.fail));
    }

    // ---- remote configuration and settings ----
    static const Text& GetGameConfigText();
    static const Text& GetGameSettingsText();
    // Stores the text, applies its framework section (review flag, default
    // qualifiers; kept as they were when the text is not a JSON object), then
    // raises OnGameConfigSet.
    static void SetGameConfig(std::string text);
    static void SetGameSettings(std::string text);
    // At once when the text is known, else on every later set.
    static void GetGameConfig(std::function<void(const std::string&)> callback);
    static void GetGameSettings(std::function<void(const std::string&)> callback);
    // Parses into T first; a text that does not parse is logged and this
    // callback skipped (the other subscribers still run).
    template <class T>
    static void GetGameSettings(std::function<void(const T&)> callback) {
        GetGameSettings([callback = std::move(callback)](const std::string& text) {
            auto parsed = engine::json::Parse<T>(text);
            if (!parsed) {
                ReportSettingsParseFailure(parsed.error());
                return;
            }
            callback(*parsed);
        });
    }
    static bool InReview();
    static void SetInReview(bool inReview);
    static void GetInReview(std::function<void(bool)> callback);

    // ---- screen locations (from the event recorder) ----
    static std::vector<Text> SessionLocations();
    static Text GetCurrentLocation();

    // ---- loading ----
    static bool LoadingComplete();
    // Stores the flag and raises OnGameLoadingComplete with it.
    static void SetLoadingComplete(bool complete);
    // At once when loading has completed; otherwise once, at the next completion.
    static void GetGameLoaded(std::function<void(bool)> callback);

    // ---- loading overlay around server requests ----
    // Raise ShowLoading / HideLoading; the loading overlay subscribes to them.
    static void ShowLoading();
    static void HideLoading();

    // ---- flags no component reads ----
    static inline bool CanShowMessages = true;
    static inline bool GotStats = false;

    // ---- hooks ----
    static Hook<const std::string&>& OnGameConfigSet();
    static Hook<const std::string&>& OnGameSettingsSet();
    static Hook<bool>& OnReviewSet();
    static Hook<bool>& OnGameLoadingComplete();
    static Hook<const std::string&>& OnReferralDetected();
    static Hook<const std::string&, int, int>& OnStatValueIncreased();
    static Hook<const std::string&>& OnMessageData();
    static Hook<const std::string&>& OnWalletData();
    static Hook<>& OnShowLoading();
    static Hook<>& OnHideLoading();

    // Back to the state of a fresh process (framework teardown, tests).
    static void Reset();

private:
    static void CallText(ServerRequestType type, const std::string& endpoint, Body payload, TextCallback callback,
                         const Qualifier& qualifier);
    static void CallError(ServerRequestType type, const std::string& endpoint, Body payload,
                          ErrorCallback callback, const Qualifier& qualifier);
    static void CallTyped(ServerRequestType type, const std::string& endpoint, Body payload, TypedReply reply,
                          const Qualifier& qualifier);
    static void ReportSettingsParseFailure(const std::string& error);
};

}  // namespace Ostrel
