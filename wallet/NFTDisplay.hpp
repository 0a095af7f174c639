#pragma once
// One NFT or guild logo with its label (NFTDisplay), and the chooser of one
// NFT among several eligible ones (ChooseNFTPopup with a ChooseNFTItem each).
// Pictures come from the image cache first, else from a download that is
// then cached; a display that is not active keeps the address and loads it
// when it is next enabled.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.hpp"
#include "engine/core/Object.hpp"
#include "engine/routine/Routine.hpp"
#include "packages/wallet/WalletRecords.hpp"
#include "wallet/NftImageCache.hpp"

#include "engine/Fwd.hpp"

namespace Ostrel::Wallet {

class ChooseNFTPopup;

// Cache first, else a download that is then stored; `done` gets the picture
// or none. Shared by the displays and the chooser's items.
engine::Routine LoadNftPicture(std::string url, std::function<void(std::optional<NftSprite>)> done);

class NFTDisplay final : public engine::Component {
public:
    engine::GameObject *verifiedStatus = nullptr, *notConnectedStatus = nullptr;
    engine::ui::Image* logo = nullptr;
    engine::ui::Text* bottomText = nullptr;
    engine::GameObject* loadingIcon = nullptr;
    Picture defaultLogo;

    std::optional<Picture> currentLogo;
    std::string currentLogoUrl;
    std::string _imageUrl;

    void updateUI(bool connected, const std::string& imageUrl, const std::string& label);
    bool loading() const { return loading_; }

protected:
    void OnEnable() override;

private:
    engine::Routine LoadImage(std::string url);
    void ShowLogo(const Picture& picture);

    bool loading_ = false;
};

class ChooseNFTItem final : public engine::Component {
public:
    engine::ui::Image* NFTIcon = nullptr;
    engine::ui::Text *idText = nullptr, *bonusText = nullptr;
    engine::GameObject* outline = nullptr;
    engine::ui::CanvasGroup* canvasGroup = nullptr;
    engine::GameObject* loadingIcon = nullptr;
    Picture defaultIcon;
    bool selected = false;
    ChooseNFTPopup* chooseNFTPopup = nullptr;
    std::string nftID;
    std::optional<validNFT> _nft;

    void setInfo(const validNFT& nft);
    void select();
    void unselect();

protected:
    void OnEnable() override;

private:
    void Load();
};

class ChooseNFTPopup final : public engine::Component {
public:
    engine::GameObject* NFTContainer = nullptr;
    // Builds one item under the container.
    std::function<ChooseNFTItem&(engine::GameObject& container)> NFTPrefab;
    engine::ui::Button* applyBtn = nullptr;
    ChooseNFTItem* selectedNFT = nullptr;
    std::vector<ChooseNFTItem*> NFTItems;
    // Where apply hands the chosen id (the crypto-wallet component).
    std::function<void(const std::string& id)> onApply;

    void setInfo(const std::vector<validNFT>& validNFTs);
    void itemSelected(ChooseNFTItem& item);
    void apply();

protected:
    void Awake() override;
};

}  // namespace Ostrel::Wallet
