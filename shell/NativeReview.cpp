/*
 * Decides when the player is asked for a rating and supplies the dialog that asks. NativeReview
 * fetches the review info on start and later hands it to its service; RatingDialog is that service
 * here, showing a popup and posting the answer. A flow is open from LaunchReviewFlow until Close,
 * and the stored completion callback marks it as running. BuildRatingDialog puts both components
 * on one inactive object and activates it once the popup is in place.
 */
#include "shell/NativeReview.hpp"

#include "common/BasePayload.hpp"
#include "common/OstrelCommon.hpp"
#include "common/storage/Debug.hpp"
#include "common/storage/LocalPrefs.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/Scene.hpp"
#include "engine/ui/Button.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/InputField.hpp"
#include "engine/ui/Text.hpp"
#include "shell/AnalyticsStream.hpp"
#include "shell/Art.hpp"
#include "shell/Layout.hpp"
#include "shell/Ui.hpp"

namespace shell {

namespace {

constexpr const char* kTag = "NativeReview";

struct ReviewRequest : Ostrel::BasePayload {
    std::string requestType = "review";
    int stars = 0;
    std::string comment;
};
// Boost.Describe knows only the members listed here. A new field must be added to the list as
// well, or code that walks the description will not see it.
BOOST_DESCRIBE_STRUCT(ReviewRequest, (Ostrel::BasePayload), (requestType, stars, comment))

}  // namespace

bool NativeReview::_hasSeenReview() { return Ostrel::LocalPrefs::GetInt(kHasReviewedKey) == 1; }

void NativeReview::Start() {
    // A player who has already been asked needs no review info, so none is requested.
    if (!_hasSeenReview()) LoadNativeReview();
}

void NativeReview::LoadNativeReview() {
    if (!service) return;
    engine::WeakRef<NativeReview> self(this);
    // The answer may come during this call, as it does from RatingDialog, or later, so the
    // component is held weakly. On an error _reviewInfo stays empty.
    service->RequestReviewFlow([self](platform::ReviewErrorCode error, const platform::ReviewInfo& info) {
        auto* r = self.get();
        if (!r || error != platform::ReviewErrorCode::NoError) return;
        r->_reviewInfo = info;
    });
}

void NativeReview::CheckShowReview() {
    Ostrel::Debug::Log("[REVIEW] check show review", Ostrel::LogLevel::Message, kTag);
    if (_hasSeenReview()) return;
    // The flag is written before the info is checked, so a call that finds no info also counts as
    // the one prompt.
    Ostrel::LocalPrefs::SetInt(kHasReviewedKey, 1);
    Ostrel::Debug::Log("[REVIEW] show review", Ostrel::LogLevel::Message, kTag);
    if (!_reviewInfo || !service) return;
    engine::WeakRef<NativeReview> self(this);
    service->LaunchReviewFlow(*_reviewInfo, [self](platform::ReviewErrorCode error) {
        // The info is good for one launch and is dropped when the flow ends, even with an error.
        // The logging below needs no component, so it works after this one is destroyed.
        if (auto* r = self.get()) r->_reviewInfo.reset();
        if (error != platform::ReviewErrorCode::NoError)
            Ostrel::Debug::Log(std::string("error displaying review: ") + platform::ReviewErrorCodeName(error),
                               Ostrel::LogLevel::Error, kTag);
    });
}

// ---- the desktop dialog ----------------------------------------------------------

void RatingDialog::RequestReviewFlow(std::function<void(platform::ReviewErrorCode, const platform::ReviewInfo&)> done) {
    // Our dialog needs nothing in advance; without its popup there is no dialog.
    if (!popup) {
        done(platform::ReviewErrorCode::NoReviewInfo, {});
        return;
    }
    done(platform::ReviewErrorCode::NoError, platform::ReviewInfo{"rating-dialog"});
}

void RatingDialog::LaunchReviewFlow(const platform::ReviewInfo&, std::function<void(platform::ReviewErrorCode)> done) {
    auto* p = popup.get();
    // A second launch while a flow is open is refused as InvalidRequest and leaves the first one's
    // callback untouched. A missing popup gives ErrorUnknown instead.
    if (!p || done_) {
        done(p ? platform::ReviewErrorCode::InvalidRequest : platform::ReviewErrorCode::ErrorUnknown);
        return;
    }
    done_ = std::move(done);
    // Clears what the previous flow left behind. DrawStars has to follow, as it also disables the
    // send button while no star is chosen.
    chosenStars = 0;
    if (auto* c = comment.get()) c->SetText("");
    DrawStars();
    p->SetActive(true);
    p->SetAsLastSibling();
}

bool RatingDialog::Open() const { return popup && popup.get()->activeSelf(); }

void RatingDialog::PickStars(int count) {
    // Values outside the range are pulled to the nearest end: 0 becomes 1 and 7 becomes 5. Once a
    // star is picked, the choice can't go back to none.
    chosenStars = std::clamp(count, 1, 5);
    DrawStars();
}

void RatingDialog::DrawStars() {
    // With three stars chosen, indexes 0 to 2 turn gold and 3 and 4 turn grey.
    for (std::size_t i = 0; i < stars.size(); ++i)
        if (auto* image = stars[i].get())
            image->SetColor(static_cast<int>(i) < chosenStars ? art::kGold : engine::render::Color{128, 104, 140, 110});
    if (auto* b = send.get()) b->SetInteractable(chosenStars > 0);
}

void RatingDialog::Send() {
    if (chosenStars <= 0) return;
    ReviewRequest request;
    request.stars = chosenStars;
    if (auto* c = comment.get()) request.comment = c->text();
    // The callback captures nothing, so it can run after the dialog is gone. A failed post is only
    // logged; the player isn't told and it isn't tried again here.
    Ostrel::ErrorCallback posted = [](const Ostrel::Text& error) {
        if (Ostrel::IsNullOrEmpty(error))
            Ostrel::Debug::Log("Rating sent", Ostrel::LogLevel::Info, kTag);
        else
            Ostrel::Debug::Log("Rating not sent: " + *error, Ostrel::LogLevel::Warning, kTag);
    };
    Ostrel::OstrelCommon::CallServer(Ostrel::ServerRequestType::AWS, AnalyticsStream::kFunction, request,
                                     std::move(posted));
    // Closes without waiting for the server's answer.
    Close();
}

void RatingDialog::NotNow() { Close(); }

void RatingDialog::Close() {
    if (auto* p = popup.get()) p->SetActive(false);
    // Like the store's flow: it completes whether or not the player rated.
    if (auto done = std::exchange(done_, nullptr)) done(platform::ReviewErrorCode::NoError);
}

namespace {
using namespace shell::ui;
namespace L = shell::layout;
constexpr float kW = 940, kH = 1040;
constexpr float kStar = 130, kStarGap = 20;
}  // namespace

RatingDialog& BuildRatingDialog(engine::Scene& scene, engine::GameObject& popupsRoot) {
    engine::GameObject* holder = scene.CreateRoot("NativeReview", false);
    auto& dialog = holder->AddComponent<RatingDialog>();
    // The buttons live under the popups' root, not under the dialog's own object, so they may
    // outlast it and must hold it weakly.
    engine::WeakRef<RatingDialog> self(&dialog);

    engine::GameObject* popup = popupsRoot.CreateChild("RateGame", false);
    popup->transform().Stretch();
    Solid(*popup, art::kBackdrop).SetAlpha(0.86f);
    engine::GameObject& panel = Box(*popup, "Panel", (L::kCanvasW - kW) / 2, (L::kCanvasH - kH) / 2, kW, kH);
    Paint(panel, art::Key("panel", static_cast<int>(kH)), [](cairo_t* cr, int w, int h) { art::Panel(cr, w, h); });
    LabelStyle ts;
    ts.size = 64;
    ts.bold = true;
    ts.color = art::kInk;
    Label(panel, "Title", "Enjoying Brightpip?", 40, 60, kW - 80, 100, ts);
    LabelStyle ms;
    ms.size = 38;
    ms.color = art::kMuted;
    ms.wrap = true;
    Label(panel, "Text", "Tap a star to rate the game. A word of why helps us too.", 80, 170, kW - 160, 120, ms);
    // Five stars and four gaps take 5 * 130 + 4 * 20 = 730 units, which leaves (940 - 730) / 2 =
    // 105 on each side.
    engine::GameObject& row =
        Box(panel, "Stars", (kW - 5 * kStar - 4 * kStarGap) / 2, 310, 5 * kStar + 4 * kStarGap, kStar);
    for (int i = 0; i < 5; ++i) {
        engine::GameObject& star = Box(row, "Star" + std::to_string(i + 1), i * (kStar + kStarGap), 0, kStar, kStar);
        // The stars are painted white so that DrawStars can tint one shared picture either gold or
        // grey.
        auto& image = Paint(star, art::Key("ratingStar"),
                            [](cairo_t* cr, int w, int h) { art::PaintIcon(cr, w, h, art::Icon::Star, art::kWhite); });
        // The order matters: DrawStars and PickStars rely on index i being star i + 1.
        dialog.stars.emplace_back(&image);
        ui::Pressable(star).onClick.AddListener([self, i] {
            if (auto* d = self.get()) d->PickStars(i + 1);
        });
    }
    engine::GameObject& input = Box(panel, "Comment", 70, 480, kW - 140, 170);
    Solid(input, engine::render::Color{52, 22, 68, 22});
    auto& field = input.AddComponent<engine::ui::InputField>();
    field.SetCharacterLimit(RatingDialog::kMaxCommentLength);
    LabelStyle fs;
    fs.size = 36;
    fs.color = art::kInk;
    fs.align = engine::render::HAlign::Left;
    fs.wrap = true;
    auto& text = Label(input, "Text", "", 30, 0, kW - 200, 170, fs);
    // With rich text off, tags typed by the player appear as plain characters.
    text.SetRichText(false);
    field.SetTextComponent(&text);
    // The placeholder copies the text's style and box so that both start at the same spot; only
    // the colour differs.
    LabelStyle hs = fs;
    hs.color = art::kMuted;
    field.SetPlaceholder(&Label(input, "Placeholder", "Your comment (optional)", 30, 0, kW - 200, 170, hs));
    dialog.comment = &field;
    TextButton(panel, "NotNow", "NOT NOW", art::ButtonStyle::Secondary, 70, kH - 250, 380, 150, [self] {
        if (auto* d = self.get()) d->NotNow();
    });
    // This button starts at 940 - 70 - 380 = 490 and the other ends at 450, which leaves 40
    // between them.
    dialog.send =
        &TextButton(panel, "Send", "SEND", art::ButtonStyle::Primary, kW - 70 - 380, kH - 250, 380, 150, [self] {
            if (auto* d = self.get()) d->Send();
        });
    // Must be set before the activation below: the request made on start is answered with
    // NoReviewInfo while there is no popup.
    dialog.popup = popup;

    auto& review = holder->AddComponent<NativeReview>();
    // A plain pointer is enough, since both components sit on the same object.
    review.service = &dialog;
    holder->SetActive(true);
    return dialog;
}

}  // namespace shell
