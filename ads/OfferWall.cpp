/*
 * Connects an offerwall SDK to the game's hooks: calls go to `sdk` when one is set, and its
 * answers come back as OnInitComplete and OnPlacementClosed.
 */
#include "ads/OfferWall.hpp"

#include "common/Account.hpp"
#include "common/OstrelCommon.hpp"
#include "common/storage/Debug.hpp"

namespace Ostrel {

void OfferWall::Log(const std::string& msg) const { Debug::Log(std::string(thisClassName()) + " - " + msg); }

void AdjoeOfferWall::Init(bool) {
    if (!sdk) return;
    // The SDK may answer after this component is gone, so the callback holds a weak reference and
    // then does nothing.
    engine::WeakRef<AdjoeOfferWall> self(this);
    sdk->Init(hash, OstrelCommon::GameName() + "_" + Account::UID(), [self](bool ok, const std::string& error) {
        auto* me = self.get();
        if (!me) return;
        if (ok)
            me->OnInitComplete.Raise();
        else
            Debug::LogError("Adjoe Init FAIL: " + error);
    });
}

void AdjoeOfferWall::ShowContent() {
    if (sdk) sdk->ShowOfferwall();
}

void AdjoeOfferWall::SetupListeners() {
    if (!sdk) return;
    engine::WeakRef<AdjoeOfferWall> self(this);
    sdk->SetOfferwallClosedListener([self](const std::string& message) {
        auto* me = self.get();
        if (!me) return;
        me->Log("Adjoe Offerwall closed. msg: " + message);
        me->OnPlacementClosed.Raise();
    });
}

// A resume before loading completes is ignored, because OfferwallController makes the first start
// at that point.
void AdjoeOfferWall::OnApplicationPause(bool paused) {
    // Back from the background: the SDK starts again.
    if (!paused && OstrelCommon::LoadingComplete()) Init(true);
}

}  // namespace Ostrel
