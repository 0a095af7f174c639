/*
 * Requests the player's assets and writes the answer to the debug log, or passes the error to the
 * popup manager. Of the reply only a count is kept.
 */
#include "ads/NeftaController.hpp"

#include "ads/OfferwallRecords.hpp"
#include "base/json/Records.hpp"
#include "common/OstrelCommon.hpp"
#include "common/storage/Debug.hpp"
#include "shell/PopupsManager.hpp"

namespace ads {

void NeftaController::getUser() {
    engine::WeakRef<NeftaController> self(this);
    Ostrel::OstrelCommon::CallServer<GetNeftaResponse>(
        Ostrel::ServerRequestType::AWS, lambdaName, GetNeftaRequest{},
        [self](const Ostrel::Text& error, const std::optional<GetNeftaResponse>& reply) {
            auto* me = self.get();
            if (!me) return;
            if (!Ostrel::IsNullOrEmpty(error) || !reply) {
                if (auto* p = me->popups.get()) p->showError(kErrorContext, error.value_or("no reply"));
                return;
            }
            // Counts successful replies, including one with no assets; a failed call leaves it
            // unchanged.
            ++me->answers_;
            Ostrel::Debug::Log("NEFTA response: " + engine::json::Write(*reply));
            for (const NeftaAsset& asset : reply->assets) {
                Ostrel::Debug::Log("User has asset: name = " + asset.asset_name + " and id = " + asset.asset_id);
                // Trait lines don't name their asset; they belong to the asset line logged just
                // before them.
                for (const auto& [name, value] : asset.traits)
                    Ostrel::Debug::Log("Asset has trait: " + name + " with value = " + value);
            }
        });
}

}  // namespace ads
