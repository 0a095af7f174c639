#pragma once
// The offerwall provider: OfferWall is the base, AdjoeOfferWall the adapter
// over an offerwall SDK (initialise with the app key and a user id, tell
// whether it is initialised, show, tell when it closes). The desktop's SDK
// is HouseOfferwallSdk: our server's offer list.

#include <functional>
#include <string>

#include "common/Hook.hpp"
#include "engine/core/Component.hpp"

namespace Ostrel {

class OfferwallSdk {
public:
    virtual ~OfferwallSdk() = default;
    // `done(true, "")` once ready, `done(false, error)` when not.
    virtual void Init(const std::string& appKey, const std::string& userId,
                      std::function<void(bool ok, const std::string& error)> done) = 0;
    virtual bool IsInitialized() const = 0;
    virtual void ShowOfferwall() = 0;
    // Replaces the listener; it hears the closing message.
    virtual void SetOfferwallClosedListener(std::function<void(const std::string& message)> listener) = 0;
};

class OfferWall : public engine::Component {
public:
    Hook<> OnInitComplete{"OnInitComplete"};
    Hook<> OnPlacementClosed{"OnPlacementClosed"};
    Hook<> OnCurrencyEarned{"OnCurrencyEarned"};
    Hook<> OnPlacementReady{"OnPlacementReady"};
    Hook<> OnPlacementShowStart{"OnPlacementShowStart"};

    virtual const char* thisClassName() const = 0;
    void Log(const std::string& msg) const;

    virtual bool IsContentReady() const = 0;
    virtual void Init(bool loaded) = 0;
    virtual void ShowContent() = 0;
    virtual void SetupListeners() = 0;
    virtual void CleanupListeners() = 0;
};

class AdjoeOfferWall : public OfferWall {
public:
    // The offerwall service's app key for this game (an account setting).
    std::string hash;
    OfferwallSdk* sdk = nullptr;

    const char* thisClassName() const override { return "AdjoeOfferWall"; }
    bool IsContentReady() const override { return sdk && sdk->IsInitialized(); }
    void Init(bool loaded) override;
    void ShowContent() override;
    void SetupListeners() override;
    void CleanupListeners() override {}

protected:
    void OnApplicationPause(bool paused) override;
};

}  // namespace Ostrel
