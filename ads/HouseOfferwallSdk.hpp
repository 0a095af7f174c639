#pragma once
// The desktop's offerwall SDK: the offer list our server serves, drawn full
// screen with the engine's widgets. Each offer shows its progress (checked
// by the server from the player's own statistics); a finished one has a
// claim button, and the server's offerwall pays it through its signed
// postback. Closing tells the closed listener.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ads/OfferWall.hpp"
#include "ads/OfferwallRecords.hpp"
#include "engine/core/Component.hpp"
#include "engine/core/Object.hpp"

#include "engine/Fwd.hpp"

namespace shell {
class PopupsManager;
}

namespace ads {

class HouseOfferwallSdk final : public engine::Component, public Ostrel::OfferwallSdk {
public:
    static constexpr const char* kPopup = "Offerwall";

    engine::WeakRef<engine::GameObject> overlayParent;
    engine::WeakRef<shell::PopupsManager> popups;

    void Init(const std::string& appKey, const std::string& userId,
              std::function<void(bool ok, const std::string& error)> done) override;
    bool IsInitialized() const override { return initialized_; }
    void ShowOfferwall() override;
    void SetOfferwallClosedListener(std::function<void(const std::string& message)> listener) override {
        closed_ = std::move(listener);
    }

    // ---- what the screen shows (tests, the driver) ----
    bool shown() const;
    const std::vector<Offer>& offers() const { return offers_; }
    void Claim(const std::string& offerId);
    void Close();
    // Claims answered so far, by offer id, with the server's status.
    const std::vector<std::pair<std::string, std::string>>& claims() const { return claims_; }

protected:
    void OnDestroy() override;

private:
    void Refresh();
    void Draw();
    engine::GameObject* Holder();

    bool initialized_ = false;
    std::string userId_;
    std::function<void(const std::string&)> closed_;
    std::vector<Offer> offers_;
    std::vector<std::pair<std::string, std::string>> claims_;
    engine::WeakRef<engine::GameObject> holder_, list_;
    engine::WeakRef<engine::ui::Text> note_;
};

}  // namespace ads
