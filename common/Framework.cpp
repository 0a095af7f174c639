/*
 * Holds the services the app installs in one process-wide State, which Install fills and the
 * Installation's destructor empties. The accessors dereference that state unchecked, so Http() and
 * the services behind Platform() may be used only while an installation lives.
 */
#include "common/Framework.hpp"

#include <vector>

#include "common/Account.hpp"
#include "common/CurrentTime.hpp"
#include "common/OfflineController.hpp"
#include "common/OstrelPackageController.hpp"
#include "common/OstrelCommon.hpp"
#include "common/OstrelEvents.hpp"
#include "common/RequestSigner.hpp"
#include "common/Settings.hpp"
#include "common/storage/Debug.hpp"

namespace Ostrel {

namespace {

struct State {
    bool installed = false;
    FrameworkContext context;
    std::vector<void (*)()> resets;
};

State& S() {
    static State s;
    return s;
}

}  // namespace

std::unique_ptr<Framework::Installation> Framework::Install(FrameworkContext context) {
    if (S().installed || !context.http || !context.platform.device || !context.platform.clock ||
        !context.platform.reachability) {
        Debug::Log("Framework install refused: already installed or a service is missing", LogLevel::Error,
                   "Framework");
        return nullptr;
    }
    S().installed = true;
    S().context = std::move(context);
    // The constructor is private and open only to Framework, which rules out make_unique.
    return std::unique_ptr<Installation>(new Installation());
}

Framework::Installation::~Installation() {
    // Newest first: later layers may still use the hub while they reset.
    auto resets = std::move(S().resets);
    // The loop walks a list moved out of the state, so a reset that calls AtTeardown cannot
    // invalidate its iterators.
    for (auto it = resets.rbegin(); it != resets.rend(); ++it) (*it)();
    Settings::Reset();
    LoadingProgress::Reset();
    OfflineController::ResetHooks();
    CurrentTime::ResetStatics();
    RequestSigning::Reset();
    OstrelEvents::Reset();
    Account::Reset();
    OstrelCommon::Reset();
    // Cleared last, so the context stays reachable while the resets above run.
    S() = State{};
}

bool Framework::Installed() { return S().installed; }
engine::net::HttpClient& Framework::Http() { return *S().context.http; }
const platform::Services& Framework::Platform() { return S().context.platform; }
const DeploymentSettings& Framework::Deployment() { return S().context.deployment; }

void Framework::AtTeardown(void (*reset)()) {
    // Registering the same function again has no effect, so callers may repeat it freely.
    for (auto r : S().resets)
        if (r == reset) return;
    S().resets.push_back(reset);
}

}  // namespace Ostrel
