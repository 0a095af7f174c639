#pragma once
// Jackpot announcements: wallet replies carry recent jackpot wins of other
// players; the biggest unseen one shows as a toast after a short random
// delay, no more often than the settings allow. Names come from other
// players: they are shown as written, never read as markup.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <boost/describe/class.hpp>

#include "engine/core/Component.hpp"
#include "engine/core/Object.hpp"
#include "engine/core/Signal.hpp"
#include "engine/routine/Routine.hpp"
#include "packages/wallet/WalletRecords.hpp"

namespace engine {
class GameObject;
namespace ui {
class Text;
}
}  // namespace engine

namespace Ostrel::Wallet::Notifications {

struct WheelOption {
    float weighting = 0;
    std::string type;
    int amount = 0;
    std::string spriteName;
    std::string id;
};
BOOST_DESCRIBE_STRUCT(WheelOption, (), (weighting, type, amount, spriteName, id))

struct ToastNotificationSettings {
    int minTimeBetweenToasts = 0;  // seconds
    float showDelayMinTime = 0;
    float showDelayMaxTime = 0;
};
BOOST_DESCRIBE_STRUCT(ToastNotificationSettings, (), (minTimeBetweenToasts, showDelayMinTime, showDelayMaxTime))

// Top-level keys of the game settings text.
struct JackpotWheelSettings {
    bool isActive = false;
    int segmentCount = 0;
    std::vector<std::string> order;
    std::vector<WheelOption> WheelOptions;
    std::optional<ToastNotificationSettings> toastNotificationSettings;
};
BOOST_DESCRIBE_STRUCT(JackpotWheelSettings, (),
                      (isActive, segmentCount, order, WheelOptions, toastNotificationSettings))

class NotificationDisplay : public engine::Component {
public:
    engine::WeakRef<engine::ui::Text> _title, _body, _amount;
    // Seconds the toast stays before it goes (its appearance's end).
    double _showSeconds = 4;

    void Show(const NotificationData& data);
    // "{0}" in `body` becomes the player's name as written; nothing else is read.
    static std::string BodyText(const std::string& body, const std::string& playerName);
    // "#,##0.##" for whole amounts.
    static std::string AmountText(int amount);

private:
    engine::Routine Appear();
};

class NotificationController : public engine::Component {
public:
    engine::WeakRef<engine::GameObject> _notificationParent;
    std::function<NotificationDisplay&(engine::GameObject& parent)> _notificationPrefab;
    bool _tryShowNotifOnDataSet = true;

    std::optional<JackpotWheelSettings> _jackpotWheelSettings;
    std::optional<std::vector<NotificationData>> _jackpotNotifications;
    double _nextShowNotifTime = 0;  // unscaled seconds

    static inline std::function<void(const std::string& jackpotName)> TryShowNotification;

    void OnServerResponse(const BaseResponse& reply, const std::string& context);
    void TryShow(const std::string& jackpotName);
    // Random delay in [min, max]; tests fix it.
    std::function<double(double min, double max)> randomDelay;

protected:
    void Start() override;
    void OnDestroy() override;

private:
    engine::Routine ShowLater(double delay, NotificationData data);
    engine::Connection reply_;
};

}  // namespace Ostrel::Wallet::Notifications
