/*
 * Both collectors request the advertising identifier and, if no request starts, build a record
 * with an empty one at once. They differ in lifetime: the shared checker is kept alive by its own
 * callback, while the component may go before the answer.
 */
#include "common/OstrelDeviceChecker.hpp"

#include "common/Account.hpp"
#include "common/Framework.hpp"

namespace Ostrel {

std::shared_ptr<OstrelDeviceChecker> OstrelDeviceChecker::Create() {
    auto checker = std::make_shared<OstrelDeviceChecker>();
    const bool started = Framework::Installed() &&
                         Framework::Platform().device->RequestAdvertisingId([checker](const std::string& id) {
                             checker->info_ = DeviceInfo::Make(id);
                             Account::SetIDFA(id);
                             OstrelEvents::Set(checker->info_, std::nullopt, std::nullopt);
                         });
    if (!started) {
        checker->info_ = DeviceInfo::Make("");
        OstrelEvents::Set(checker->info_, std::nullopt, std::nullopt);
    }
    return checker;
}

void DeviceChecker::Start() {
    // The token is destroyed with the component, so a late answer finds it expired and leaves the
    // dangling this alone.
    std::weak_ptr<bool> alive = alive_;
    const bool started = Framework::Installed() &&
                         Framework::Platform().device->RequestAdvertisingId([this, alive](const std::string& id) {
                             if (!alive.expired()) deviceInfo = DeviceInfo::Make(id);
                         });
    if (!started) deviceInfo = DeviceInfo::Make("");
}

}  // namespace Ostrel
