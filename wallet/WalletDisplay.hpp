#pragma once
// The wallet header of the top bar: the counting balance, the minimum
// cash-out line, the more-info button and the reminder toast. It reacts to
// the wallet client and the bus; it never talks to the server.

#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.hpp"
#include "engine/core/Signal.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/routine/Routine.hpp"
#include "engine/tween/Tween.hpp"
#include "wallet/WalletSettings.hpp"

#include "engine/Fwd.hpp"

namespace Ostrel::Wallet {

struct BaseResponse;

class WalletDisplay final : public engine::Component {
public:
    // ---- scene settings ----
    engine::ui::CanvasGroup* _canvasGroup = nullptr;
    engine::ui::Text* _valueText = nullptr;
    engine::ui::Button* _button = nullptr;
    engine::ui::Text* _minWithdrawText = nullptr;
    std::string _minWithdrawFormatWhite = "Min Cashout: <sprite=1> {0}";
    std::string _minWithdrawFormatBlack = "Min Cashout: <sprite=3> {0}";
    engine::GameObject* _reminderObject = nullptr;
    engine::ui::Text* _reminderTitle = nullptr;
    engine::ui::Text* _reminderSubtitle = nullptr;
    double _immediateShowDelay = 0.5;
    engine::GameObject* _moreInfoButton = nullptr;
    std::vector<engine::ui::Text*> _textsToColor;
    std::vector<engine::ui::Graphic*> _imagesToColor;

    // ---- operations ----
    void SetUp(float amount);
    void addToWalletValue(float amount);
    void SetCanvasGroup(bool active);
    void SetReminderSettings(const ToastReminderSettings& settings);
    void SetClickable(bool clickable);
    void SetColorTo(engine::render::Color color);
    int WithdrawMin() const { return _withdrawMin; }
    void SetWithdrawMin(int value);

    // ---- state, for the screens and tests ----
    float currentAmount() const { return currentAmount_; }
    bool updatingAmount() const { return countTween_.IsActive(); }
    bool waitingForWalletClickable() const { return _waitingForWalletClickable; }
    bool reminderShowing() const;
    static int WinCount();
    static void SetWinCount(int count);
    // The next read goes to the preference store again.
    static void ForgetWinCount() { winCount_ = -1; }

    // The reminder check of a balance change (the first matching entry wins).
    struct Toast {
        std::string title, subtitle;
        bool showImmediate = false;
    };
    std::optional<Toast> TryGetWinDisplayForWin(int from, int to);

protected:
    void Awake() override;
    void OnEnable() override;

private:
    void updateAmountTween(float newAmount);
    void ShowAmount(double value, bool whole);
    void ReminderCheck(int from, int to);
    engine::Routine ShowReminder(double delay);
    void RenderMinimum();

    std::optional<ToastReminderSettings> _reminderSettings;
    bool _waitingForWalletClickable = false;
    int _withdrawMin = -1;
    engine::render::Color _currentColor{0, 0, 0, 0};
    float currentAmount_ = 0;
    engine::Tween countTween_;
    engine::Tween reminderAnimation_;
    engine::RoutineHandle reminder_;
    engine::Connection infoButton_, serverResponse_, juiceStart_;
    static inline int winCount_ = -1;
};

}  // namespace Ostrel::Wallet
