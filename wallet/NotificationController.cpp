/*
 * Turns the jackpot wins carried by wallet replies into toasts. Start wires the controller to the
 * reply event and the game settings; a reply with a changed list replaces the stored one and leads
 * to TryShow, which picks one win and marks it seen. ShowLater then waits, builds a display under
 * the parent and hands it the win, and the display destroys itself when its time is up. Nothing
 * shows until both a list and active settings with a toast section have arrived.
 */
#include "wallet/NotificationController.hpp"

#include <random>

#include "common/OstrelCommon.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"
#include "engine/ui/Text.hpp"
#include "packages/wallet/WalletEvent.hpp"

namespace Ostrel::Wallet::Notifications {

std::string NotificationDisplay::BodyText(const std::string& body, const std::string& playerName) {
    std::string out;
    for (std::size_t i = 0; i < body.size(); ++i) {
        // The three characters of the placeholder are skipped by this step and the loop's own
        // increment. The inserted name is never scanned, so a player called "{0}" is not expanded
        // again.
        if (body.compare(i, 3, "{0}") == 0) {
            out += playerName;
            i += 2;
        } else {
            out += body[i];
        }
    }
    return out;
}

std::string NotificationDisplay::AmountText(int amount) {
    // Widened before the sign is flipped, because the lowest int has no positive counterpart.
    std::string digits = std::to_string(amount < 0 ? -static_cast<long long>(amount) : amount);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever a multiple of three digits remains: 1234567 gets one before
        // index 1 (6 left) and index 4 (3 left), giving 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return amount < 0 ? "-" + out : out;
}

void NotificationDisplay::Show(const NotificationData& data) {
    auto put = [](const engine::WeakRef<engine::ui::Text>& ref, const std::string& text) {
        if (auto* t = ref.get()) {
            t->SetRichText(false);  // another player's name may hold anything
            t->SetText(text);
        }
    };
    put(_title, data.title);
    put(_body, BodyText(data.body, data.playerName));
    put(_amount, AmountText(data.amount));
    gameObject().SetActive(true);
    StartRoutine(Appear());
}

engine::Routine NotificationDisplay::Appear() {
    co_await engine::WaitForSecondsRealtime(_showSeconds);
    engine::Destroy(&gameObject());
}

void NotificationController::Start() {
    // The static hook below can outlive this component, so it holds a weak reference and does
    // nothing once the controller is gone.
    engine::WeakRef<NotificationController> self(this);
    TryShowNotification = [self](const std::string& name) {
        if (auto* c = self.get()) c->TryShow(name);
    };
    reply_ = Event::OnServerResponse.Subscribe([self](const BaseResponse& r, const std::string& context) {
        if (auto* c = self.get()) c->OnServerResponse(r, context);
    });
    OstrelCommon::GetGameSettings<JackpotWheelSettings>([self](const JackpotWheelSettings& s) {
        if (auto* c = self.get()) c->_jackpotWheelSettings = s;
    });
    // A function set before Start is kept. The default returns the lower bound when the range is
    // empty or reversed, which the distribution could not take.
    if (!randomDelay)
        randomDelay = [](double lo, double hi) {
            static std::mt19937 rng{std::random_device{}()};
            return hi > lo ? std::uniform_real_distribution<double>(lo, hi)(rng) : lo;
        };
}

void NotificationController::OnDestroy() { reply_.Disconnect(); }

void NotificationController::OnServerResponse(const BaseResponse& reply, const std::string&) {
    const auto& list = reply.jackpotNotifications;
    // Sizes are compared first, so the name loop never indexes past the stored list.
    bool fresh = !_jackpotNotifications || _jackpotNotifications->size() != list.size();
    for (std::size_t i = 0; !fresh && i < list.size(); ++i)
        fresh = (*_jackpotNotifications)[i].playerName != list[i].playerName;
    if (!fresh) return;  // the same list keeps its seen marks
    _jackpotNotifications = list;
    for (auto& n : *_jackpotNotifications) n.Seen = false;
    if (_tryShowNotifOnDataSet) TryShow("");
}

void NotificationController::TryShow(const std::string& jackpotName) {
    if (!_jackpotNotifications || !_jackpotWheelSettings || !_jackpotWheelSettings->toastNotificationSettings ||
        !_jackpotWheelSettings->isActive)
        return;
    NotificationData* best = nullptr;
    // An empty name matches every jackpot. On equal amounts the earlier entry wins, since only a
    // larger one replaces it.
    for (auto& n : *_jackpotNotifications)
        if (!n.Seen && (jackpotName.empty() || n.jackpotName == jackpotName) && (!best || n.amount > best->amount))
            best = &n;
    if (!best) return;
    const double now = world().time().unscaledTime;
    if (now <= _nextShowNotifTime && _nextShowNotifTime > 0) return;  // too soon: it stays unseen
    const ToastNotificationSettings& t = *_jackpotWheelSettings->toastNotificationSettings;
    // The gap counts from the choice, not from the toast's appearance: chosen at 100 with a gap of
    // 30, the next must come after 130. The initial 0 lets the first through.
    _nextShowNotifTime = now + t.minTimeBetweenToasts;
    best->Seen = true;
    // The win is passed by value, because a new reply may replace the list while the routine
    // waits.
    StartRoutine(ShowLater(randomDelay(t.showDelayMinTime, t.showDelayMaxTime), *best));
}

engine::Routine NotificationController::ShowLater(double delay, NotificationData data) {
    co_await engine::WaitForSecondsRealtime(delay);
    auto* parent = _notificationParent.get();
    if (!parent || !_notificationPrefab) co_return;
    _notificationPrefab(*parent).Show(data);
}

}  // namespace Ostrel::Wallet::Notifications
