#pragma once
// Cross-promotion: three lists of outbound links from the game settings'
// "crossPromoLinks" (our other games, social links, the lobby's strip),
// each entry an icon, a caption and a web link opened outside the app.
// Icons come through the image loader (cached on disk) and fall back to
// the entry's own picture when they cannot be fetched.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/describe/class.hpp>

#include "common/Hook.hpp"
#include "engine/core/Component.hpp"
#include "engine/core/Object.hpp"
#include "engine/core/Signal.hpp"
#include "engine/routine/Routine.hpp"
#include "engine/ui/Sprite.hpp"

#include "engine/Fwd.hpp"

namespace shell {

struct CrossPromoLinkData {
    std::string displayText;
    std::string link;
    std::string icon;
};
BOOST_DESCRIBE_STRUCT(CrossPromoLinkData, (), (displayText, link, icon))

struct CrossPromoLink {
    CrossPromoLinkData android;
    CrossPromoLinkData ios;
};
BOOST_DESCRIBE_STRUCT(CrossPromoLink, (), (android, ios))

struct CrossPromoLinks {
    std::vector<CrossPromoLink> games;
    std::vector<CrossPromoLink> social;
    std::vector<CrossPromoLink> lobby;
};
BOOST_DESCRIBE_STRUCT(CrossPromoLinks, (), (games, social, lobby))

struct CrossPromoData {
    CrossPromoLinks crossPromoLinks;
};
BOOST_DESCRIBE_STRUCT(CrossPromoData, (), (crossPromoLinks))

// One entry as it runs: the platform's data and, once fetched, its icon.
struct CrossPromoEntry {
    CrossPromoLinkData data;
    engine::ui::Sprite Icon;  // empty until fetched (and when the fetch failed)
    bool iconSet = false;     // the fetch finished, either way
    Ostrel::Hook<> OnTextureSet{"OnTextureSet"};
};
using CrossPromoList = std::vector<std::shared_ptr<CrossPromoEntry>>;

struct CrossPromoLists {
    CrossPromoList games, social, lobby;
};

// Only web links leave the app from a promotion.
bool IsWebLink(const std::string& url);

class CrossPromoController : public engine::Component {
public:
    // The lists, or null until the settings arrived.
    static const CrossPromoLists* GetData();
    static Ostrel::Hook<>& OnDataSet();
    static void Reset();

    // The platform's entry of each link: android, else ios.
    bool android = false;
    // Fetches an icon (the image loader's LoadTexture); empty: none are fetched.
    std::function<void(const std::string& url, std::function<void(engine::ui::Sprite)> done)> fetchIcon;

    // Parses the settings text; the lists stay as they were when it has none.
    void OnSettings(const std::string& text);

protected:
    void Start() override;

private:
    engine::Routine FetchIcons(CrossPromoList list);
};

class CrossPromoElement : public engine::Component {
public:
    engine::WeakRef<engine::ui::Image> icon;
    engine::WeakRef<engine::ui::Text> caption;  // may be empty
    // Opens a link outside the app; the error text when it did not.
    std::function<std::optional<std::string>(const std::string&)> openUrl;
    // Fills the player's own parts of a link (empty text: not known yet); none: links as they are.
    std::function<std::string(const std::string&)> resolveLink;
    std::shared_ptr<CrossPromoEntry> data;
    bool ImageLoaded = false;

    void Set(std::shared_ptr<CrossPromoEntry> entry);
    void SetSprite();
    // False when the link was refused (not a web link) or could not be opened.
    bool OpenLink();

private:
    engine::Connection waiting_;
};

// What a display makes an entry with: the entry's object under `parent`, at
// `index` of `count` (so a long list can make its entries smaller).
using CrossPromoTemplate = std::function<CrossPromoElement&(engine::GameObject& parent, int index, int count)>;

// The more-games and social lists: filled the first time they are shown after the data arrived.
class PromoListDisplay : public engine::Component {
public:
    enum class Which { Games, Social } which = Which::Games;
    engine::WeakRef<engine::GameObject> parent;
    CrossPromoTemplate makeEntry;
    std::vector<engine::WeakRef<CrossPromoElement>> _elements;

protected:
    void OnEnable() override;
};

// The lobby's strip: hidden each time the lobby shows; its entries are made
// (and it is shown) the first time the data is there, at once or when it
// arrives while the lobby shows.
class LobbyPromoDisplay : public engine::Component {
public:
    engine::WeakRef<engine::GameObject> parent;
    engine::WeakRef<engine::ui::CanvasGroup> canvasGroup;  // may be empty
    CrossPromoTemplate makeEntry;
    std::vector<engine::WeakRef<CrossPromoElement>> _elements;
    bool _listenerSet = false;
    bool made = false;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void Show(bool shown);
    void Make();
    engine::Connection listener_;
};

struct CrossPromoSetup {
    bool android = false;
    std::function<std::optional<std::string>(const std::string&)> openUrl;
    std::function<std::string(const std::string&)> resolveLink;
};

// Links may name the player's referral code as "{referralCode}" (the invite page).
inline constexpr const char* kReferralCodeField = "{referralCode}";
// `link` with the code in place of the field; empty when it names the field and the code is not known.
std::string WithReferralCode(const std::string& link, const std::optional<std::string>& code);

// The controller, the settings screen's two lists (opened from buttons in
// its title row) and the lobby's strip.
void BuildCrossPromo(engine::Scene& scene, engine::GameObject& settingsScreen, engine::GameObject& lobby,
                     const CrossPromoSetup& setup);

}  // namespace shell
