/*
 * Drives the wallet header: a balance that counts to its new value, the minimum cash-out line and
 * the reminder toast. SetUp gives the first balance, reveals the header and listens for server
 * replies, which carry the minimum. addToWalletValue counts a reward in and raises a start event,
 * which leads to ReminderCheck once SetReminderSettings has subscribed it, and a complete event at
 * the end of the count. currentAmount_ takes the new total at once while the text catches up. The
 * win count is static, so displays share it, and is mirrored in LocalPrefs.
 */
#include "wallet/WalletDisplay.hpp"

#include <cmath>

#include "common/storage/Debug.hpp"
#include "common/storage/LocalPrefs.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/ui/Button.hpp"
#include "engine/ui/CanvasGroup.hpp"
#include "engine/ui/Text.hpp"
#include "packages/wallet/WalletEvent.hpp"
#include "wallet/OstrelWalletController.hpp"
#include "wallet/WalletFormat.hpp"
#include "wallet/WalletTimings.hpp"

namespace Ostrel::Wallet {

namespace t = wallet::timing;

namespace {

// Sums the squared channel differences, each as a fraction of 1. A single step in one channel
// already gives (1/255)^2, about 0.000015, which is far above the bound, so colours of 8-bit
// channels match only when they are equal.
bool SameColor(engine::render::Color a, engine::render::Color b) {
    auto d = [](std::uint8_t x, std::uint8_t y) {
        const double v = (static_cast<double>(x) - y) / 255.0;
        return v * v;
    };
    return d(a.r, b.r) + d(a.g, b.g) + d(a.b, b.b) + d(a.a, b.a) < 1e-10;
}

bool Whole(double v) { return std::floor(v) == v; }

}  // namespace

// -1 marks the count as not read yet. The first call reads the store, with 0 for a player who has
// no entry, and later calls use the cached value.
int WalletDisplay::WinCount() {
    if (winCount_ == -1) winCount_ = LocalPrefs::GetInt(ToastReminderSettings::kWinCountKey, 0);
    return winCount_;
}

// Cache and store are written together, so a read after ForgetWinCount gives the same number.
void WalletDisplay::SetWinCount(int count) {
    winCount_ = count;
    LocalPrefs::SetInt(ToastReminderSettings::kWinCountKey, count);
}

// The header stays invisible and takes no input until SetUp has a balance to show.
void WalletDisplay::Awake() {
    SetCanvasGroup(false);
    if (_reminderObject) _reminderObject->SetActive(false);
}

void WalletDisplay::OnEnable() {
    if (_reminderObject) _reminderObject->SetActive(false);
}

void WalletDisplay::SetUp(float amount) {
    // The count starts at currentAmount_, which is 0 at first, so a first balance of 250 runs from
    // 0 to 250. No juice event is raised here, so setting up does not count as a win.
    updateAmountTween(amount);
    SetCanvasGroup(true);
    // Subscribing again replaces the earlier handle, so repeats change nothing.
    infoButton_ = Event::SetWalletInfoButtonActive.Subscribe([this](bool visible) {
        if (_moreInfoButton) _moreInfoButton->SetActive(visible);
    });
    serverResponse_ = Event::OnServerResponse.Subscribe([this](const BaseResponse& reply, const std::string&) {
        if (reply.withdrawMin != _withdrawMin) SetWithdrawMin(reply.withdrawMin);
    });
    // A reply that came before the subscription above is picked up here. Without one the minimum
    // is unknown (-1) and its line is blank.
    if (const auto& last = OstrelWalletController::LastResponse) {
        SetWithdrawMin(last->withdrawMin);
    } else {
        _withdrawMin = -1;
        if (_minWithdrawText) _minWithdrawText->SetText("");
    }
}

void WalletDisplay::addToWalletValue(float amount) {
    Debug::Log("update amount tween = " + FormatAmount(currentAmount_ + amount), "Wallet");
    // Both ends are taken before updateAmountTween changes currentAmount_. The events carry whole
    // numbers: 10.4 plus 5.2 is announced as 10 to 16.
    const int from = static_cast<int>(std::lround(currentAmount_));
    const int to = static_cast<int>(std::lround(currentAmount_ + amount));
    updateAmountTween(currentAmount_ + amount);
    // A reward counting into the header is what the reminder toasts follow.
    Event::OnWalletSetJuiceStart.Raise(from, to);
    countTween_.OnComplete([this, from, to] {
        // The end figure is written before the event goes out, so listeners find the header
        // already at its final text.
        if (_valueText) _valueText->SetText(FormatAmount(currentAmount_));
        Event::OnWalletSetJuiceComplete.Raise(from, to);
    });
}

void WalletDisplay::updateAmountTween(float newAmount) {
    // Stops the earlier count from writing the text alongside the new one. The new count starts
    // from the earlier target, not from the figure on screen.
    if (countTween_.IsActive()) countTween_.Pause();
    const double start = currentAmount_;
    const double target = newAmount;
    // Between two whole balances the steps are rounded too, so no decimals flicker by: halfway
    // from 10 to 13 is 11.5 and shows as 12. If either end has a fraction, the steps keep theirs.
    const bool whole = Whole(start) && Whole(target);
    currentAmount_ = newAmount;
    countTween_ =
        engine::Tween::Value(gameObject(), 0.0f, 1.0f, t::kBalanceCount, [this, start, target, whole](float p) {
            const double v = start + (target - start) * p;
            ShowAmount(whole ? std::round(v) : v, whole);
        });
    countTween_.OnComplete([this, target, whole] { ShowAmount(target, whole); });
}

void WalletDisplay::ShowAmount(double value, bool /*whole*/) {
    if (_valueText) _valueText->SetText(FormatAmount(value));
}

void WalletDisplay::SetCanvasGroup(bool active) {
    if (!_canvasGroup) return;
    // Alpha and input change together, so an invisible header does not take taps.
    _canvasGroup->SetAlpha(active ? 1.0f : 0.0f);
    _canvasGroup->SetBlocksRaycasts(active);
    _canvasGroup->SetInteractable(active);
}

void WalletDisplay::SetReminderSettings(const ToastReminderSettings& settings) {
    _reminderSettings = settings;
    // Reminders start here: ReminderCheck does not hear balance changes raised before this
    // subscription, and they are not added to the win count.
    juiceStart_ = Event::OnWalletSetJuiceStart.Subscribe([this](int from, int to) { ReminderCheck(from, to); });
}

void WalletDisplay::SetClickable(bool clickable) {
    if (_button) _button->SetInteractable(clickable);
    if (clickable && _waitingForWalletClickable) {
        // Cleared before the toast starts, so one waiting toast is shown once. It appears without
        // delay, since it has already waited for the button.
        _waitingForWalletClickable = false;
        if (isActiveAndEnabled()) reminder_ = StartRoutine(ShowReminder(0));
    }
}

void WalletDisplay::SetColorTo(engine::render::Color color) {
    for (auto* text : _textsToColor)
        if (text) text->SetColor(color);
    for (auto* image : _imagesToColor)
        if (image) image->SetColor(color);
    // Stored before RenderMinimum, which picks the white or black pattern by this colour.
    _currentColor = color;
    RenderMinimum();
}

void WalletDisplay::SetWithdrawMin(int value) {
    _withdrawMin = value;
    RenderMinimum();
}

void WalletDisplay::RenderMinimum() {
    if (!_minWithdrawText) return;
    // Blank for the unknown value -1 and also for 0 and 1. The line first appears at a minimum of
    // 2.
    if (_withdrawMin < 2) {
        _minWithdrawText->SetText("");
        return;
    }
    // The initial colour is black with alpha 0, which does not equal opaque black, so the white
    // pattern is used until SetColorTo sets {0, 0, 0, 255}.
    const bool black = SameColor(_currentColor, engine::render::Color{0, 0, 0, 255});
    _minWithdrawText->SetText(
        FillPattern(black ? _minWithdrawFormatBlack : _minWithdrawFormatWhite, std::to_string(_withdrawMin)));
}

std::optional<WalletDisplay::Toast> WalletDisplay::TryGetWinDisplayForWin(int from, int to) {
    // The count goes up and is saved before the settings are looked at, so each call counts as one
    // win even when no toast results. Calling this just to peek would shift later win-count
    // reminders.
    const int count = WinCount() + 1;
    SetWinCount(count);
    if (!_reminderSettings) return std::nullopt;
    for (const auto& config : _reminderSettings->displayConfigs) {
        bool match = false;
        // A win count has to equal the threshold, so it matches on one win only. A value has to
        // cross it: with a threshold of 100, going from 90 to 100 matches and from 100 to 120 does
        // not.
        if (config.type == static_cast<int>(ThresholdType::OnWinCount))
            match = count == config.threshold;
        else if (config.type == static_cast<int>(ThresholdType::OnValuePassed))
            match = from < config.threshold && config.threshold <= to;
        if (!match) continue;
        auto text = _reminderSettings->displayText.find(config.displayId);
        // An entry whose text is not in the table is passed over, and a later entry can still
        // match.
        if (text == _reminderSettings->displayText.end()) continue;
        return Toast{text->second.title, text->second.subtitle, config.showImmediate};
    }
    return std::nullopt;
}

void WalletDisplay::ReminderCheck(int from, int to) {
    if (!_reminderSettings) return;
    auto toast = TryGetWinDisplayForWin(from, to);
    if (!toast) return;
    if (_reminderTitle) _reminderTitle->SetText(toast->title);
    if (_reminderSubtitle) _reminderSubtitle->SetText(toast->subtitle);
    // Without a button this is false, so a toast not marked immediate waits for
    // SetClickable(true).
    const bool clickable = _button && _button->IsInteractable();
    if (toast->showImmediate || clickable) {
        if (isActiveAndEnabled()) reminder_ = StartRoutine(ShowReminder(_immediateShowDelay));
    } else {
        _waitingForWalletClickable = true;
    }
}

bool WalletDisplay::reminderShowing() const { return _reminderObject && _reminderObject->activeSelf(); }

engine::Routine WalletDisplay::ShowReminder(double delay) {
    if (delay > 0) co_await engine::WaitForSeconds(delay);
    // Checked after the wait, because the object may have gone in the meantime.
    if (!_reminderObject) co_return;
    _reminderObject->SetActive(true);
    // The toast's one-shot animation: pop in, hold, and back.
    auto& object = *_reminderObject;
    // The previous toast ended at scale 0, so the scale has to be set again before each run.
    object.transform().SetLocalScale({0.6f, 0.6f});
    reminderAnimation_ = engine::Tween::Sequence(world());
    reminderAnimation_.SetLink(object);
    // One sixth of the whole time: one part to pop in, four to hold and one to shrink add up to
    // kReminderShow.
    const auto third = t::kReminderShow / 6;
    reminderAnimation_.Append(engine::Tween::Scale(object, 1.0f, third).SetEase(engine::Ease::OutBack));
    reminderAnimation_.AppendInterval(third * 4);
    reminderAnimation_.Append(engine::Tween::Scale(object, 0.0f, third).SetEase(engine::Ease::InBack));
    co_await engine::WaitUntil([this] { return !reminderAnimation_.IsPlaying(); });
    if (_reminderObject) _reminderObject->SetActive(false);
}

}  // namespace Ostrel::Wallet
