#pragma once
// The review prompt: the store's rating dialog, asked for once in the
// player's lifetime after a won game whose summary closed online.
// "HasReviewed" is stored (1) before the dialog is asked for, so a failed or
// unavailable dialog is never asked for again.
//
// The desktop's review service is our own small rating dialog (stars and an
// optional comment) whose answer goes to our server.

#include <functional>
#include <optional>
#include <string>

#include "engine/core/Component.hpp"
#include "engine/core/Object.hpp"
#include "engine/core/Singleton.hpp"
#include "platform/Analytics.hpp"

#include "engine/Fwd.hpp"

namespace shell {

class NativeReview final : public engine::Singleton<NativeReview> {
public:
    static constexpr const char* kHasReviewedKey = "HasReviewed";

    platform::ReviewService* service = nullptr;
    // Obtained in advance; none until the request completed without error.
    std::optional<platform::ReviewInfo> _reviewInfo;

    static bool _hasSeenReview();
    // When the game summary closes after a won game while online.
    void CheckShowReview();
    void LoadNativeReview();

protected:
    void Start() override;
};

// The desktop's rating dialog, as the review service.
class RatingDialog final : public engine::Component, public platform::ReviewService {
public:
    static constexpr int kMaxCommentLength = 500;

    engine::WeakRef<engine::GameObject> popup;
    std::vector<engine::WeakRef<engine::ui::Image>> stars;
    engine::WeakRef<engine::ui::InputField> comment;
    engine::WeakRef<engine::ui::Button> send;
    int chosenStars = 0;

    void RequestReviewFlow(std::function<void(platform::ReviewErrorCode, const platform::ReviewInfo&)> done) override;
    void LaunchReviewFlow(const platform::ReviewInfo& info,
                          std::function<void(platform::ReviewErrorCode)> done) override;

    void PickStars(int count);
    // Posts the rating to our server and closes.
    void Send();
    void NotNow();
    bool Open() const;

private:
    void Close();
    void DrawStars();
    std::function<void(platform::ReviewErrorCode)> done_;
};

// The dialog under the popups' layer and the prompt on its own object.
RatingDialog& BuildRatingDialog(engine::Scene& scene, engine::GameObject& popupsRoot);

}  // namespace shell
