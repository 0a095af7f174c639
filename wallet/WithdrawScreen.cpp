/*
 * Takes a withdrawal from the opening of the screen to the return to the previous one, and fills
 * the NFT breakdown, the text links and the rules text. Each opening fills the screen from what
 * the controller already holds, then again once the wallet fetch succeeds. Submit records what it
 * sends and raises a bus event; the answer returns through the subscription made in Awake and ends
 * in an error or in the count-down. Scene pointers may be null, so they are tested before use.
 */
#include "wallet/WithdrawScreen.hpp"

#include <cmath>
#include <random>

#include <fmt/format.h>

#include "common/ButtonExtensions.hpp"
#include "common/CurrentTime.hpp"
#include "common/OstrelCommon.hpp"
#include "common/storage/Debug.hpp"
#include "common/storage/LocalPrefs.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"
#include "engine/time/Time.hpp"
#include "engine/tween/Tween.hpp"
#include "engine/ui/Button.hpp"
#include "engine/ui/CanvasGroup.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/InputField.hpp"
#include "engine/ui/Text.hpp"
#include "packages/wallet/WalletEvent.hpp"
#include "wallet/AddressCheck.hpp"
#include "wallet/OstrelWalletController.hpp"
#include "wallet/WalletFormat.hpp"
#include "wallet/WalletTimings.hpp"

namespace Ostrel::Wallet {

namespace t = wallet::timing;

// ---- celebration ---------------------------------------------------------------

engine::Duration CelebrationParticles::duration() const { return t::kCelebration; }

void CelebrationParticles::Play() {
    // An inactive layer plays nothing. SuccessSequence takes only its timing from duration(), so
    // the count-down runs either way.
    if (!isActiveAndEnabled()) return;
    StartRoutine(Burst());
}

engine::Routine CelebrationParticles::Burst() {
    playing_ = true;
    auto& layer = gameObject();
    const auto size = layer.transform().size();
    std::mt19937 random(static_cast<unsigned>(layer.world().time().frameCount));
    std::uniform_real_distribution<float> angle(0.0f, 6.2831853f), reach(0.25f, 0.5f);
    for (int i = 0; i < count; ++i) {
        auto* p = layer.CreateChild("Particle");
        p->transform().SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
        p->transform().SetSize({48, 48});
        p->transform().SetLocalPosition({0, 0});
        auto& image = p->AddComponent<engine::ui::Image>();
        image.SetRaycastTarget(false);
        if (paintParticle) paintParticle(image);
        // Both axes scale with the width, so the coins spread over a ring and not an ellipse: a
        // layer 1000 wide puts them 250 to 500 from the centre.
        const float a = angle(random), r = reach(random) * size.x;
        engine::Tween::LocalMove(*p, {std::cos(a) * r, std::sin(a) * r}, duration() * 0.6)
            .SetEase(engine::Ease::OutQuad);
        // The fade starts as the move ends: with a duration of 2 s the coin travels for 1.2 s,
        // fades for 0.8 s and is then destroyed. The weak reference covers a coin that is already
        // gone by then.
        engine::Tween::Fade(image, 0.0f, duration() * 0.4)
            .SetDelay(duration() * 0.6)
            .OnComplete([ref = engine::WeakRef<engine::GameObject>(p)] {
                if (auto* g = ref.get()) engine::Destroy(g);
            });
    }
    co_await engine::WaitForSeconds(duration());
    playing_ = false;
}

// ---- cash-out breakdown --------------------------------------------------------

namespace {

void SetText(engine::ui::Text* text, const std::string& value) {
    if (text) text->SetText(value);
}
void Show(engine::GameObject* object, bool on) {
    if (object) object->SetActive(on);
}
std::string Percent(float fraction) { return fmt::format("{}", fraction * 100.0f); }

}  // namespace

// Writes one variant, shows its popup and hides the other, so one object can switch between guild
// and standalone from call to call. Without info the values come from a default-constructed
// record.
void CashoutBreakdown::setInfo(const std::optional<NFTServerInfo>& nftInfo, bool guild) {
    const NFTServerInfo nft = nftInfo.value_or(NFTServerInfo{});
    const auto& b = nft.cashoutBreakdown;
    const bool additional = b.nftDisconnectedAmount != 0;
    if (guild) {
        SetText(baseNFT_guild, FormatAmount(b.nftConnectedEarnings.base));
        SetText(bonusNFT_guild, FormatAmount(b.nftConnectedEarnings.bonus));
        SetText(guildName, nft.partnerName);
        SetText(guildCut, Percent(b.withdrawAmounts.split.partner) + "%");
        Show(additionalEarnings_guild, additional);
        Show(additionalEarningsSeparator_guild, additional);
        if (additional) SetText(nonNFTEarnings_guild, FormatAmount(b.nftDisconnectedAmount));
        SetText(totalGuild, FormatAmount(b.withdrawAmounts.partner));
        SetText(totalUser_guild, FormatAmount(b.withdrawAmounts.user));
    } else {
        SetText(baseNFT, FormatAmount(b.nftConnectedEarnings.base));
        SetText(bonusNFT, FormatAmount(b.nftConnectedEarnings.bonus));
        Show(additionalEarnings, additional);
        Show(additionalEarningsSeparator, additional);
        if (additional) SetText(nonNFTEarnings, FormatAmount(b.nftDisconnectedAmount));
        if (standalonePopup) {
            auto size = standalonePopup->transform().size();
            // Only the height changes, to make room for the extra row: by default 550 with it and
            // 450 without.
            standalonePopup->transform().SetSize({size.x, additional ? standaloneHeightTall : standaloneHeightShort});
        }
        SetText(totalUser, FormatAmount(b.withdrawAmounts.user));
    }
    Show(guildPopup, guild);
    Show(standalonePopup, !guild);
}

// ---- the screen ----------------------------------------------------------------

bool WithdrawScreen::IsValidEmail(const std::string& text) { return Ostrel::Wallet::IsValidEmail(text); }

OstrelWalletController* WithdrawScreen::controller() const { return OstrelWalletController::instance; }

// awaitingResult_ covers this screen's own request from before the event is raised until Result
// takes the answer; the controller's flag also covers a withdrawal this screen is not waiting for.
bool WithdrawScreen::InFlight() const {
    const auto* c = controller();
    return awaitingResult_ || (c && c->withdrawalInFlight());
}

bool WithdrawScreen::submitEnabled() const { return submitOn_; }

void WithdrawScreen::Awake() {
    if (_submitButton)
        ButtonExtensions::AddAction(
            *_submitButton, [this] { Submit(); }, true);
    if (_downloadButton)
        ButtonExtensions::AddAction(
            *_downloadButton, [] { Event::Transition::OpenZebedee.Raise(); }, true);
    if (_lightningLinkButton)
        ButtonExtensions::AddAction(
            *_lightningLinkButton, [this] { openLightningLink(); }, true);
    response_ = Event::OnWithdrawResponse.Subscribe(
        [this](bool success, const std::string& error, int newAmount) { Result(success, error, newAmount); });
    if (_inputField) {
        _inputField->SetCharacterLimit(kDestinationMaxCharacters);
        _inputField->onValueChanged.AddListener([this](const std::string& text) {
            // Text put in by Fill does not count as typing; only the player's own edits may stop
            // the second fill from replacing it.
            if (!filling_) typed_ = true;
            InputCheck(text);
        });
    }
}

void WithdrawScreen::OnEnable() {
    typed_ = false;
    celebrating_ = false;
    OstrelCommon::ShowLoading();
    Fill(false);
    // Tokens tell this opening's fetch from one of an earlier opening.
    openToken_ = std::make_shared<bool>(true);
    // Only the token's lifetime matters, its value is never read. OnDisable drops the one strong
    // owner and a new opening replaces it, so lock() fails for a late reply, which then can
    // neither hide a newer opening's loading display nor refill its fields.
    std::weak_ptr<bool> token = openToken_;
    engine::WeakRef<WithdrawScreen> self(this);
    OstrelWalletController::getWallet([self, token](bool ok) {
        auto* screen = self.get();
        if (!screen || !token.lock()) return;
        OstrelCommon::HideLoading();
        if (ok) screen->Fill(true);
    });
}

void WithdrawScreen::OnDisable() {
    openToken_.reset();
    // A reply that comes after this point returns early, so the loading display has to be taken
    // down here.
    OstrelCommon::HideLoading();
}

// The amount and the kind of destination must be set before the button is decided, because
// InputCheck and the test near the end read both.
void WithdrawScreen::Fill(bool again) {
    if (_errorText) {
        _errorText->SetText("");
        _errorText->SetColor(_invalidColor);
    }
    auto* c = controller();
    _amount = c ? c->getCashoutAmount() : 0;
    SetText(_amountText, FormatAmount(_amount));
    if (_inputFieldBG && paintInputBackground) paintInputBackground(*_inputFieldBG, false);
    const auto& last = OstrelWalletController::LastResponse;
    // Until a wallet response exists the screen assumes ZBD. The second fill can switch it to
    // Lightning, and the visible elements, the placeholder and the preference key follow.
    _isZBD = !last || last->zebedeeSupported;
    for (auto* g : ZBDUIElements) Show(g, _isZBD);
    for (auto* g : LightningUIElements) Show(g, !_isZBD);
    if (_inputField) {
        if (auto* placeholder = _inputField->placeholder())
            placeholder->SetText(_isZBD ? "Gamertag..." : "Lightning Address...");
        // The second fill keeps what the player typed since the first.
        if (!again || !typed_) {
            filling_ = true;
            _inputField->SetTextWithoutNotify(LocalPrefs::GetString(_isZBD ? kGamertagKey : kLightningAddressKey, ""));
            filling_ = false;
        }
    }
    const std::string text = _inputField ? _inputField->text() : std::string();
    // Text typed between the fills is judged again, since the fetch may have changed the amount or
    // the kind: "ann" will do as a gamertag but has to pass IsValidEmail once the screen turns to
    // Lightning. A prefilled destination need only be non-empty, as Result stores it after a
    // successful withdrawal.
    if (again && typed_)
        InputCheck(text);
    else
        SetSubmit(_amount > 0 && !text.empty() && !InFlight());
    if (isNFT) FillNft(c ? c->NFTInfo : std::nullopt);
}

void WithdrawScreen::FillNft(const std::optional<NFTServerInfo>& nftInfo) {
    const NFTServerInfo nft = nftInfo.value_or(NFTServerInfo{});
    SetText(totalEarned, FormatAmount(nft.currentTotalAmount));
    SetText(totalEarned_guild, FormatAmount(nft.currentTotalAmount));
    if (isGuild) {
        // With a partner named Oak and a split of 0.125 the title reads "Oak Take (12.5%)"; the
        // split is a fraction, not a percentage.
        SetText(guildTakeTitle,
                nft.partnerName + " Take (" + Percent(nft.cashoutBreakdown.withdrawAmounts.split.partner) + "%)");
        SetText(guildTakeAmount, "-" + FormatAmount(nft.cashoutBreakdown.withdrawAmounts.partner));
    } else {
        SetText(baseEarnings, FormatAmount(nft.cashoutBreakdown.totalBaseAmount));
        SetText(NFTEarnings, FormatAmount(nft.cashoutBreakdown.nftConnectedEarnings.bonus));
    }
}

// Runs on each edit and wipes the last error first, so typing after a refused withdrawal clears
// the message and can turn the button back on. Only a Lightning address has a format rule here.
void WithdrawScreen::InputCheck(const std::string& text) {
    if (_errorText) _errorText->SetText("");
    if (_inputField && _inputField->textComponent()) _inputField->textComponent()->SetColor(_validColor);
    if (_inputFieldBG && paintInputBackground) paintInputBackground(*_inputFieldBG, false);
    const bool destinationOk = _isZBD ? !text.empty() : IsValidEmail(text);
    SetSubmit(_amount > 0 && destinationOk && !InFlight());
}

void WithdrawScreen::SetSubmit(bool enabled) {
    submitOn_ = enabled;
    if (_submitButton) _submitButton->SetInteractable(enabled);
    if (_submitButtonCanvasGroup) _submitButtonCanvasGroup->SetAlpha(enabled ? 1.0f : 0.5f);
}

void WithdrawScreen::Submit() {
    if (!submitOn_ || InFlight() || !_inputField) return;
    submittedDestination_ = _inputField->text();
    submittedZbd_ = _isZBD;
    submittedAmount_ = _amount;
    // Must be set before the event is raised: Result ignores answers while it is false, so one
    // given inside Raise would be lost. The copies above keep what was sent apart from fields that
    // an edit or a second fill can change.
    awaitingResult_ = true;
    SetSubmit(false);
    Event::AttemptWithdraw.Raise(_amount, submittedDestination_);
}

void WithdrawScreen::ShowError(const std::string& text) {
    SetText(_errorText, text);
    if (_errorText) _errorText->SetColor(_invalidColor);
    if (_inputFieldBG && paintInputBackground) paintInputBackground(*_inputFieldBG, true);
}

void WithdrawScreen::Result(bool success, const std::string& error, int newAmount) {
    if (!isActiveAndEnabled() || !awaitingResult_) return;
    awaitingResult_ = false;
    SetSubmit(true);
    if (success) {
        // What was sent, not what the field holds now.
        LocalPrefs::SetString(submittedZbd_ ? kGamertagKey : kLightningAddressKey, submittedDestination_);
        StartRoutine(SuccessSequence(_amount, newAmount));
        const auto* c = controller();
        // A success can pay less than was asked: 300 paid of 500 submitted is partial, and the
        // limit message then shows during the count-down.
        const bool partial = c && c->lastWithdrawal().paid_sats < submittedAmount_;
        if (partial) ShowError(kDailyLimitText);
        return;
    }
    // The button stays off after a failure until the input is checked again, which the next edit
    // does.
    SetSubmit(false);
    ShowError(error);
}

engine::Routine WithdrawScreen::SuccessSequence(int from, int to) {
    celebrating_ = true;
    if (particles) particles->Play();
    if (isNFT) FillNft(controller() ? controller()->NFTInfo : std::nullopt);
    const double duration = (particles ? particles->duration() : engine::Duration(t::kCelebration)).seconds();
    // The count takes the first half and the target is held for the rest. With 2 s, going from
    // 1000 to 400 shows 700 at 0.5 s and 400 from 1 s on, where the clamp keeps p at 1.
    const double half = duration * 0.5;
    double elapsed = 0;
    while (elapsed < duration) {
        const double p = std::clamp(elapsed / half, 0.0, 1.0);
        SetText(_amountText, FormatAmount(RoundHalfToEven(from + (to - from) * p)));
        elapsed += time().deltaTime;
        co_await engine::NextFrame();
    }
    // A long frame can end the loop before p has reached 1, so the exact target is written once
    // more.
    SetText(_amountText, FormatAmount(to));
    _amount = to;
    co_await engine::WaitForSeconds(t::kAfterCelebration);
    celebrating_ = false;
    if (goBack) goBack();
}

void WithdrawScreen::showCashoutBreakdown() {
    if (!cashoutBreakdown) return;
    cashoutBreakdown->gameObject().SetActive(true);
    // The variant is asked for on each call through guildFlag; the isGuild field only picks the
    // lines in FillNft.
    cashoutBreakdown->setInfo(controller() ? controller()->NFTInfo : std::nullopt, guildFlag && guildFlag());
}

void WithdrawScreen::openLightningLink() {
    if (auto* c = controller()) c->OpenLightningLink();
}

// ---- links and rules -----------------------------------------------------------

void WalletLinksController::Start() {
    OstrelCommon::GetGameSettings<WalletURLSettings>(
        [self = engine::WeakRef<WalletLinksController>(this)](const WalletURLSettings& s) {
            auto* me = self.get();
            // The settings may arrive after this component is gone, which the weak reference
            // detects. Without WalletURLs the addresses already in the fields stay.
            if (!me || !s.WalletURLs) return;
            me->marketplaceUrl = s.WalletURLs->NFTMarketplace;
            me->discordUrl = s.WalletURLs->Discord;
        });
}

std::string WalletLinksController::UrlFor(const std::string& id) const {
    if (id == "Discord") return discordUrl;
    if (id == "Marketplace") return marketplaceUrl;
    return {};
}

void WalletLinksController::OnPointerClick(engine::PointerEventData& e) {
    if (!text) return;
    const int index = text->FindLink(e.position);
    // The index is tested at both ends before the cast, since a negative one would become a huge
    // std::size_t.
    if (index < 0 || index >= static_cast<int>(text->links().size())) return;
    const std::string& id = text->links()[static_cast<std::size_t>(index)];
    const std::string url = UrlFor(id);
    Debug::Log(fmt::format("URL clicked: linkInfo[{}].id={}   ==>   url={}", index, id, url));
    if (openUrl) openUrl(url);
}

std::string FormatArgs::GetFormatString() const {
    const int year = CurrentTime::GetCurrentTime().Year();
    switch (Format) {
        case FormatString::ProductName:
            return OfficialRules_PlatformDependent::productName;
        case FormatString::Year:
            return std::to_string(year);
        case FormatString::CopyrightYear:
            return "\xC2\xA9" + std::to_string(year);
        case FormatString::Platform:
            return "Google";
        case FormatString::Ostrel:
            return OfficialRules_PlatformDependent::makerName;
        case FormatString::Lertso:
            return OfficialRules_PlatformDependent::secondCompanyName;
        case FormatString::Custom:
            return CustomValues.AndroidValue;
    }
    return {};
}

// Replaces {n} by argument n, counted from 0, in a single pass, so braces inside an inserted value
// are not expanded again. With two arguments {1} gives the second and {7} vanishes, while {} and
// {name} are copied as they stand.
std::string OfficialRules_PlatformDependent::FormattedText() const {
    std::string out;
    for (std::size_t i = 0; i < _baseText.size();) {
        if (_baseText[i] == '{') {
            const auto close = _baseText.find('}', i);
            if (close != std::string::npos && close > i + 1) {
                const std::string digits = _baseText.substr(i + 1, close - i - 1);
                // At most three digits keeps std::stoul from overflowing; a longer number such as
                // {1000} stays in the text as written.
                if (digits.find_first_not_of("0123456789") == std::string::npos && digits.size() < 4) {
                    const std::size_t n = std::stoul(digits);
                    if (n < _formatArgs.size()) out += _formatArgs[n].GetFormatString();
                    i = close + 1;
                    continue;
                }
            }
        }
        out += _baseText[i++];
    }
    return out;
}

void OfficialRules_PlatformDependent::Awake() {
    // A target set beforehand wins over the Text on the same object. The text is built once, here.
    if (!target) target = GetComponent<engine::ui::Text>();
    if (target) target->SetText(FormattedText());
}

}  // namespace Ostrel::Wallet
