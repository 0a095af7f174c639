#pragma once
// Collects the device details for the event recorder: asks the platform for
// the advertising identifier and, when it answers (or at once when it cannot
// ask), passes DeviceInfo on and fills Account::IDFA.

#include <memory>

#include "common/OstrelEvents.hpp"
#include "engine/core/Component.hpp"

namespace Ostrel {

class OstrelDeviceChecker {
public:
    // Starts the collection; the checker lives until the answer has arrived.
    static std::shared_ptr<OstrelDeviceChecker> Create();
    const DeviceInfo& GetDeviceInfo() const { return info_; }

private:
    DeviceInfo info_;
};

// The game's own collector: the same request into its own record, passed to nobody.
class DeviceChecker final : public engine::Component {
public:
    DeviceInfo deviceInfo;

protected:
    void Start() override;

private:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace Ostrel
