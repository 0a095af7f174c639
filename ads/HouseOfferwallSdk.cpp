/*
 * Fetches the offer list from the server, draws it as rows on a full-screen layer, and turns a tap
 * on a finished offer into a claim. Replies land in offers_, and Draw rebuilds the rows from it,
 * so what the player sees follows the server's last answer. An answered claim leads to a fresh
 * fetch instead of a local change to the row. The layer is made on first show and then switched on
 * and off. Callbacks hold a weak reference and return when the component is gone, since a reply or
 * a tap may outlive it.
 */
#include "ads/HouseOfferwallSdk.hpp"

#include "ads/AdsLayout.hpp"
#include "ads/HouseAdsRecords.hpp"
#include "common/OstrelCommon.hpp"
#include "common/storage/Debug.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/ui/Text.hpp"
#include "shell/Art.hpp"
#include "shell/Layout.hpp"
#include "shell/PopupsManager.hpp"
#include "shell/Ui.hpp"

namespace ads {

using engine::GameObject;
using namespace shell::ui;
namespace art = shell::art;
namespace L = ads::layout;
namespace SL = shell::layout;

namespace {
constexpr const char* kTag = "HouseOfferwall";

// Wrapping is always on. With left false the alignment keeps LabelStyle's default, as the title,
// the note and the status text do.
LabelStyle Text(float size, bool bold, engine::render::Color color, bool left = true) {
    LabelStyle s;
    s.size = size;
    s.bold = bold;
    s.color = color;
    s.wrap = true;
    if (left) s.align = engine::render::HAlign::Left;
    return s;
}
}  // namespace

void HouseOfferwallSdk::Init(const std::string&, const std::string& userId,
                             std::function<void(bool, const std::string&)> done) {
    userId_ = userId;
    // Ready once the server answers its offer list.
    engine::WeakRef<HouseOfferwallSdk> self(this);
    Ostrel::OstrelCommon::CallServer<OffersResponse>(
        Ostrel::ServerRequestType::AWS, kAdsFunction, OffersPayload{},
        [self, done](const Ostrel::Text& error, const std::optional<OffersResponse>& reply) {
            auto* s = self.get();
            if (!s) return;
            if (!Ostrel::IsNullOrEmpty(error) || !reply) {
                if (done) done(false, error.value_or("no offer list"));
                return;
            }
            // Flag and list are set before done runs, so a callback that asks for either sees the
            // new state. After a failure both stay as they were.
            s->initialized_ = true;
            s->offers_ = reply->offers;
            if (done) done(true, "");
        });
}

GameObject* HouseOfferwallSdk::Holder() {
    // The weak reference turns null once the layer is destroyed, so the next call builds a new
    // one, and note_ is pointed at the new label with it.
    if (auto* h = holder_.get()) return h;
    GameObject* parent = overlayParent.get();
    if (!parent) return nullptr;
    GameObject* holder = parent->CreateChild(kPopup, false);
    holder->transform().Stretch();
    Solid(*holder, art::kNight);
    LabelStyle title = Text(72, true, art::kGold, false);
    Label(*holder, "Title", "Earn sats", L::kSideMargin, 120, SL::kCanvasW - 2 * L::kSideMargin, 120, title);
    note_ = &Label(*holder, "Note", "", L::kSideMargin, 240, SL::kCanvasW - 2 * L::kSideMargin, 70,
                   Text(34, false, art::kMuted, false));
    engine::WeakRef<HouseOfferwallSdk> self(this);
    IconButton(*holder, "Close", art::Icon::Close, SL::kCanvasW - L::kCloseSize - L::kCloseMargin, L::kCloseMargin,
               L::kCloseSize, [self] {
                   if (auto* s = self.get()) s->Close();
               });
    holder_ = holder;
    // The manager is optional. Its close callback takes the same path as the button, so the closed
    // listener hears of both.
    if (auto* p = popups.get())
        p->RegisterPopup(kPopup, holder, [self] {
            if (auto* s = self.get()) s->Close();
        });
    return holder;
}

bool HouseOfferwallSdk::shown() const {
    auto* h = holder_.get();
    return h && h->activeSelf();
}

void HouseOfferwallSdk::ShowOfferwall() {
    GameObject* holder = Holder();
    if (!holder) return;
    holder->SetActive(true);
    // Other layers may have joined the same parent since the last show, so the holder is moved to
    // the end each time.
    holder->SetAsLastSibling();
    // The last known list appears at once, and the reply to Refresh redraws it. If that request
    // fails, these rows stay and only the note changes.
    Draw();
    Refresh();
}

void HouseOfferwallSdk::Refresh() {
    engine::WeakRef<HouseOfferwallSdk> self(this);
    Ostrel::OstrelCommon::CallServer<OffersResponse>(
        Ostrel::ServerRequestType::AWS, kAdsFunction, OffersPayload{},
        [self](const Ostrel::Text& error, const std::optional<OffersResponse>& reply) {
            auto* s = self.get();
            if (!s) return;
            if (!Ostrel::IsNullOrEmpty(error) || !reply) {
                if (auto* n = s->note_.get()) n->SetText("The offers could not be loaded. Try again later.");
                return;
            }
            s->offers_ = reply->offers;
            if (auto* n = s->note_.get())
                n->SetText("Paid today: " + std::to_string(reply->paidTodaySats) + " of " +
                           std::to_string(reply->dailyCapSats) + " sats");
            s->Draw();
        });
}

void HouseOfferwallSdk::Draw() {
    GameObject* holder = holder_.get();
    if (!holder) return;
    // The rows are drawn afresh from the last list.
    if (auto* old = list_.get()) {
        // Hidden first, so the old rows are out of sight even if the destruction takes effect
        // later.
        old->SetActive(false);
        engine::Destroy(old);
    }
    GameObject* list = &Fill(*holder, "Offers");
    list_ = list;
    const float w = SL::kCanvasW - 2 * L::kSideMargin;
    engine::WeakRef<HouseOfferwallSdk> self(this);
    // Top of the current row. With a row height of 200 and a gap of 20, say, rows start at 0, 220
    // and 440 below the list top.
    float y = L::kOfferListTop;
    for (const Offer& offer : offers_) {
        GameObject& row = Box(*list, "Offer_" + offer.id, L::kSideMargin, y, w, L::kOfferRowH);
        Paint(row, art::Key("tile", 13), [](cairo_t* cr, int pw, int ph) { art::Tile(cr, pw, ph); });
        // The text starts at 40 and ends at w - kOfferButtonW - 40, ten units short of the
        // button's left edge.
        Label(row, "Title", offer.title, 40, 18, w - L::kOfferButtonW - 80, 70, Text(42, true, art::kWhite));
        Label(row, "Description", offer.description, 40, 88, w - L::kOfferButtonW - 80, 70,
              Text(30, false, engine::render::Color{255, 255, 255, 200}));
        // Progress is capped at the goal for display: 7 against a goal of 5 shows 5.
        Label(row, "Progress",
              std::to_string(std::min(offer.progress, offer.goal)) + " / " + std::to_string(offer.goal) + "   " +
                  std::to_string(offer.sats) + " sats",
              40, 156, w - L::kOfferButtonW - 80, 50, Text(32, true, art::kGold));
        const float bx = w - L::kOfferButtonW - 30, by = (L::kOfferRowH - L::kOfferButtonH) / 2;
        // Only "done" gets a button; "paid" shows PAID, and any other status reads OPEN.
        if (offer.status == "done") {
            // The tap handler needs its own copy of the id, because offers_ is replaced by later
            // replies while the button exists.
            const std::string id = offer.id;
            TextButton(row, "Claim", "CLAIM", art::ButtonStyle::Primary, bx, by, L::kOfferButtonW, L::kOfferButtonH,
                       [self, id] {
                           if (auto* s = self.get()) s->Claim(id);
                       });
        } else {
            Label(row, "Status", offer.status == "paid" ? "PAID" : "OPEN", bx, by, L::kOfferButtonW, L::kOfferButtonH,
                  Text(38, true, offer.status == "paid" ? art::kGold : art::kMuted, false));
        }
        y += L::kOfferRowH + L::kOfferRowGap;
    }
}

void HouseOfferwallSdk::Claim(const std::string& offerId) {
    ClaimOfferPayload payload;
    payload.offerId = offerId;
    engine::WeakRef<HouseOfferwallSdk> self(this);
    Ostrel::OstrelCommon::CallServer<ClaimOfferResponse>(
        Ostrel::ServerRequestType::AWS, kAdsFunction, payload,
        [self, offerId](const Ostrel::Text& error, const std::optional<ClaimOfferResponse>& reply) {
            auto* s = self.get();
            if (!s) return;
            // A failed claim is only logged: nothing is recorded or redrawn, so the CLAIM button
            // stays for another try.
            if (!Ostrel::IsNullOrEmpty(error) || !reply) {
                Ostrel::Debug::Log("offer claim failed: " + error.value_or("no reply"), Ostrel::LogLevel::Warning,
                                   kTag);
                return;
            }
            // Every answer is appended whatever its status, so claiming one offer twice leaves two
            // entries.
            s->claims_.emplace_back(offerId, reply->status);
            if (reply->status == "capped")
                if (auto* n = s->note_.get()) n->SetText("Today's offer limit is reached: come back tomorrow");
            s->Refresh();
        });
}

void HouseOfferwallSdk::Close() {
    auto* h = holder_.get();
    // Closing a hidden or never built wall does nothing, so the listener is told once per closing.
    if (!h || !h->activeSelf()) return;
    // Hidden before the listener runs, so shown() is already false there.
    h->SetActive(false);
    if (closed_) closed_("closed by the player");
}

void HouseOfferwallSdk::OnDestroy() {
    // The layer hangs under overlayParent, so it is destroyed explicitly; the closed listener is
    // not called.
    if (auto* h = holder_.get()) engine::Destroy(h);
}

}  // namespace ads
