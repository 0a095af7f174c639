#pragma once
// The withdrawal screen: collects a ZBD gamertag or, where ZBD is not
// offered, a Lightning address; checks it as the player types; submits the
// withdrawal through the bus; shows the result; on success counts the shown
// amount down and goes back. Around it: the NFT cash-out breakdown, the
// marketplace and Discord links, and the official rules.
//
// Submit stays off while a withdrawal is on its way (the screen fills twice
// per opening, and typing re-runs the input check; neither may re-enable it
// then). A second fill after the fresh fetch keeps what the player typed.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.hpp"
#include "engine/core/Signal.hpp"
#include "engine/input/PointerEvents.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/routine/Routine.hpp"
#include "packages/wallet/WalletRecords.hpp"

#include "engine/Fwd.hpp"

namespace Ostrel::Wallet {

class OstrelWalletController;

// A short burst of coins over the screen; its duration paces the count-down.
class CelebrationParticles final : public engine::Component {
public:
    std::function<void(engine::ui::Image&)> paintParticle;
    int count = 24;
    engine::Duration duration() const;
    void Play();
    bool playing() const { return playing_; }

private:
    engine::Routine Burst();
    bool playing_ = false;
};

class CashoutBreakdown final : public engine::Component {
public:
    engine::GameObject* guildPopup = nullptr;
    engine::ui::Text *baseNFT_guild = nullptr, *bonusNFT_guild = nullptr, *guildName = nullptr, *guildCut = nullptr,
                     *nonNFTEarnings_guild = nullptr, *totalGuild = nullptr, *totalUser_guild = nullptr;
    engine::GameObject *additionalEarnings_guild = nullptr, *additionalEarningsSeparator_guild = nullptr;
    engine::GameObject* standalonePopup = nullptr;
    engine::ui::Text *baseNFT = nullptr, *bonusNFT = nullptr, *nonNFTEarnings = nullptr, *totalUser = nullptr;
    engine::GameObject *additionalEarnings = nullptr, *additionalEarningsSeparator = nullptr;
    float standaloneHeightShort = 450, standaloneHeightTall = 550;

    void setInfo(const std::optional<NFTServerInfo>& nftInfo, bool guild);
};

class WithdrawScreen final : public engine::Component {
public:
    static constexpr const char* kGamertagKey = "Gamertag";
    static constexpr const char* kLightningAddressKey = "LightningAddress";
    static constexpr const char* kDailyLimitText =
        "Daily withdrawal limit exceeded, come back tomorrow to withdraw more";

    // ---- scene settings ----
    engine::ui::Text* _amountText = nullptr;
    engine::ui::InputField* _inputField = nullptr;
    engine::ui::Button* _submitButton = nullptr;
    engine::ui::CanvasGroup* _submitButtonCanvasGroup = nullptr;
    engine::ui::Button* _downloadButton = nullptr;
    engine::ui::Button* _lightningLinkButton = nullptr;
    engine::ui::Text* _errorText = nullptr;
    engine::render::Color _validColor{255, 255, 255, 255};
    engine::render::Color _invalidColor{255, 255, 255, 255};
    engine::ui::Image* _inputFieldBG = nullptr;
    std::function<void(engine::ui::Image&, bool error)> paintInputBackground;
    CelebrationParticles* particles = nullptr;
    std::vector<engine::GameObject*> ZBDUIElements, LightningUIElements;
    engine::ui::Text *totalEarned = nullptr, *guildTakeTitle = nullptr, *guildTakeAmount = nullptr,
                     *baseEarnings = nullptr, *NFTEarnings = nullptr;
    // The guild variant's own line of the total.
    engine::ui::Text* totalEarned_guild = nullptr;
    CashoutBreakdown* cashoutBreakdown = nullptr;
    bool isNFT = false, isGuild = false;
    // The crypto-wallet component's guild flag; unset: standalone.
    std::function<bool()> guildFlag;
    // Back to the previous screen.
    std::function<void()> goBack;

    // ---- operations ----
    void showCashoutBreakdown();
    void openLightningLink();
    static bool IsValidEmail(const std::string& text);

    // ---- state, for tests and the driver ----
    int amount() const { return _amount; }
    bool isZBD() const { return _isZBD; }
    bool submitEnabled() const;
    bool celebrating() const { return celebrating_; }

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    OstrelWalletController* controller() const;
    bool InFlight() const;
    void Fill(bool again);
    void FillNft(const std::optional<NFTServerInfo>& nft);
    void InputCheck(const std::string& text);
    void SetSubmit(bool enabled);
    void Submit();
    void Result(bool success, const std::string& error, int newAmount);
    void ShowError(const std::string& text);
    engine::Routine SuccessSequence(int from, int to);

    int _amount = 0;
    bool _isZBD = true;
    bool submitOn_ = false;
    bool awaitingResult_ = false;
    bool typed_ = false;  // the player edited the input since the screen opened
    bool filling_ = false;
    bool celebrating_ = false;
    std::string submittedDestination_;
    bool submittedZbd_ = true;
    int submittedAmount_ = 0;
    std::shared_ptr<bool> openToken_;
    engine::Connection response_;
};

class WalletLinksController final : public engine::Component, public engine::IPointerClickHandler {
public:
    engine::ui::Text* text = nullptr;
    std::string marketplaceUrl = "https://brightpip.example/";
    std::string discordUrl;
    std::function<void(const std::string& url)> openUrl;

    void OnPointerClick(engine::PointerEventData& e) override;
    // What a tap on link `index` opens.
    std::string UrlFor(const std::string& id) const;

protected:
    void Start() override;
};

enum class FormatString {
    ProductName = 0,
    Year = 1,
    CopyrightYear = 2,
    Platform = 3,
    Ostrel = 4,
    Lertso = 5,
    Custom = 6
};

struct CustomFormat {
    std::string AndroidValue;
    std::string IOSValue;
};

struct FormatArgs {
    FormatString Format = FormatString::ProductName;
    CustomFormat CustomValues;
    std::string GetFormatString() const;
};

class OfficialRules_PlatformDependent final : public engine::Component {
public:
    static inline std::string productName = "Vozeruzaz: Brightpip";
    static inline std::string makerName = "Ostrel";
    static inline std::string secondCompanyName = "Lertso";

    engine::ui::Text* target = nullptr;
    std::string _baseText;
    std::vector<FormatArgs> _formatArgs;

    std::string FormattedText() const;

protected:
    void Awake() override;
};

}  // namespace Ostrel::Wallet
