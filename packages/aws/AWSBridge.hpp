#pragma once
// A typed, cached call of one serverless function, for answers that several
// screens need. A bridge with `Shared` set reads and writes the one cache of
// its response type (so every shared bridge of that type sees the same last
// answer and the same listeners); otherwise it keeps its own.
//
//   AWSGetter<CoreResponse> core("Vozeruzaz-Core", true);
//   core.Get(CoreGetPayload{}, [](const std::optional<CoreResponse>& c) { ... }, /*subscribe=*/true);
//
// Only successful answers reach the cache and the listeners; a failure is
// logged and the cache keeps its previous value. Listeners registered through
// a bridge stay while that bridge lives (or until Unregister).

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "common/OstrelCommon.hpp"
#include "common/storage/Debug.hpp"
#include "engine/core/Signal.hpp"

namespace Ostrel::AWS {

namespace detail {
// The last answer of each response type, for shared bridges.
std::map<std::type_index, std::any>& SharedCache();
void ClearSharedCache();
void LogBridgeFailure(const std::string& lambda, const std::string& error);
}  // namespace detail

template <class TResponse>
class AWSBridge {
public:
    using Listener = std::function<void(const TResponse&)>;
    using Callback = std::function<void(const std::optional<TResponse>&)>;
    using Handle = std::size_t;

    std::string Lambda;
    bool Shared = false;

    explicit AWSBridge(std::string lambda, bool shared = false)
        : Lambda(std::move(lambda)), Shared(shared), inner_(std::make_shared<Inner>()) {}
    virtual ~AWSBridge() = default;
    AWSBridge(const AWSBridge&) = delete;
    AWSBridge& operator=(const AWSBridge&) = delete;

    // The last answer, or none.
    std::optional<TResponse> Cache() const {
        if (!Shared) return inner_->cache;
        auto& map = detail::SharedCache();
        auto it = map.find(std::type_index(typeid(TResponse)));
        if (it == map.end()) return std::nullopt;
        return std::any_cast<const TResponse&>(it->second);
    }

    // Stores the record and tells the listeners.
    void SetCache(const TResponse& record) {
        if (Shared) {
            detail::SharedCache()[std::type_index(typeid(TResponse))] = record;
            SharedListeners().Emit(record);
        } else {
            inner_->cache = record;
            inner_->listeners.Emit(record);
        }
    }

    template <engine::json::Record P>
    void Request(const P& payload, Callback onResponse = {}) {
        std::weak_ptr<Inner> weak = inner_;
        const bool shared = Shared;
        const std::string lambda = Lambda;
        OstrelCommon::CallServer<TResponse>(
            ServerRequestType::AWS, Lambda, payload,
            [weak, shared, lambda, onResponse = std::move(onResponse)](const Text& error,
                                                                       const std::optional<TResponse>& reply) {
                if (!IsNullOrEmpty(error) || !reply) {
                    detail::LogBridgeFailure(lambda, error.value_or(std::string()));
                    return;
                }
                if (shared) {
                    detail::SharedCache()[std::type_index(typeid(TResponse))] = *reply;
                    SharedListeners().Emit(*reply);
                } else {
                    auto inner = weak.lock();
                    if (!inner) return;  // the bridge is gone: nobody owns its cache
                    inner->cache = *reply;
                    inner->listeners.Emit(*reply);
                }
                if (onResponse) onResponse(reply);
            });
    }

    Handle Register(Listener listener) {
        auto& signal = Shared ? SharedListeners() : inner_->listeners;
        subscriptions_.emplace_back(next_handle_, signal.Connect(std::move(listener)));
        return next_handle_++;
    }

    void Unregister(Handle handle) {
        std::erase_if(subscriptions_, [&](const auto& s) { return s.first == handle; });
    }

protected:
    static engine::Signal<void(const TResponse&)>& SharedListeners() {
        static engine::Signal<void(const TResponse&)> signal;
        return signal;
    }

private:
    struct Inner {
        std::optional<TResponse> cache;
        engine::Signal<void(const TResponse&)> listeners;
    };
    std::shared_ptr<Inner> inner_;
    std::vector<std::pair<Handle, engine::Connection>> subscriptions_;
    Handle next_handle_ = 1;
};

// With TPayload given, the operations also come without a payload and send
// a fresh default TPayload.
template <class TResponse, class TPayload = void>
class AWSGetter;

template <class TResponse>
class AWSGetter<TResponse, void> : public AWSBridge<TResponse> {
public:
    using Base = AWSBridge<TResponse>;
    using typename Base::Callback;
    using Base::Base;

    // subscribe: the callback also hears every later answer (and nothing at
    // once); forceRefresh: ask the server now instead of reading the cache.
    template <engine::json::Record P>
    void Get(const P& payload, Callback callback, bool subscribe = false, bool forceRefresh = false) {
        if (subscribe) this->Register([callback](const TResponse& r) { callback(std::optional<TResponse>(r)); });
        if (forceRefresh) {
            this->Request(payload, callback);
            return;
        }
        if (!subscribe) callback(this->Cache());
    }

    // The cached answer at once, then a fresh one.
    template <engine::json::Record P>
    void GetAndRefresh(const P& payload, Callback callback, bool subscribe = false, bool /*forceRefresh*/ = false) {
        callback(this->Cache());
        Get(payload, std::move(callback), subscribe, true);
    }

    // Updates the cache and its listeners only.
    template <engine::json::Record P>
    void Refresh(const P& payload) {
        this->Request(payload);
    }
};

template <class TResponse, class TPayload>
class AWSGetter : public AWSGetter<TResponse, void> {
public:
    using Base = AWSGetter<TResponse, void>;
    using typename Base::Callback;
    using Base::Base;
    using Base::Get;
    using Base::GetAndRefresh;
    using Base::Refresh;

    void Get(Callback callback, bool subscribe = false, bool forceRefresh = false) {
        Base::Get(TPayload{}, std::move(callback), subscribe, forceRefresh);
    }
    void GetAndRefresh(Callback callback, bool subscribe = false, bool forceRefresh = false) {
        Base::GetAndRefresh(TPayload{}, std::move(callback), subscribe, forceRefresh);
    }
    void Refresh() { Base::Refresh(TPayload{}); }
};

template <class TResponse, class TPayload = void>
class AWSSetter;

template <class TResponse>
class AWSSetter<TResponse, void> : public AWSBridge<TResponse> {
public:
    using Base = AWSBridge<TResponse>;
    using typename Base::Callback;
    using Base::Base;

    template <engine::json::Record P>
    void Submit(const P& payload, Callback callback = {}) {
        this->Request(payload, std::move(callback));
    }
};

template <class TResponse, class TPayload>
class AWSSetter : public AWSSetter<TResponse, void> {
public:
    using Base = AWSSetter<TResponse, void>;
    using typename Base::Callback;
    using Base::Base;
    using Base::Submit;

    void Submit(Callback callback = {}) { Base::Submit(TPayload{}, std::move(callback)); }
};

}  // namespace Ostrel::AWS
