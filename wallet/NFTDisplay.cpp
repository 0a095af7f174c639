/*
 * Loads a picture for an image address and shows it, either as a display's logo or as the icon of
 * a chooser row. Both go through the same two steps: ask the controller's cache, then download on
 * a miss, with a shared Fetch record that the callback fills and the waiting routine polls. An
 * address given while a component is inactive is kept in its fields and picked up by OnEnable. In
 * the chooser, a pressed row reports to the popup, which tracks the one selection and passes its
 * id to onApply.
 */
#include "wallet/NFTDisplay.hpp"

#include <fmt/format.h>

#include "common/ButtonExtensions.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/tween/Tween.hpp"
#include "engine/ui/Button.hpp"
#include "engine/ui/CanvasGroup.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/Text.hpp"
#include "wallet/MetamaskController.hpp"
#include "wallet/WalletTimings.hpp"

namespace Ostrel::Wallet {

namespace t = wallet::timing;

namespace {

void Show(engine::GameObject* object, bool on) {
    if (object) object->SetActive(on);
}

void Put(engine::ui::Image* image, const Picture& picture) {
    if (image) image->SetPainted(picture.key, picture.painter);
}

// One answer of the cache or of a download, awaited by a routine.
struct Fetch {
    // Set last by the callbacks, so sprite is final once this reads true; an empty sprite then
    // means no picture.
    bool done = false;
    std::optional<NftSprite> sprite;
};

// The record is shared, so a callback that arrives after the waiting routine is gone still writes
// to live memory. Without a controller it is done at once with no sprite, which sends the caller
// on to the download.
std::shared_ptr<Fetch> ReadCached(const std::string& url) {
    auto fetch = std::make_shared<Fetch>();
    auto* metamask = MetamaskController::instance;
    if (!metamask) {
        fetch->done = true;
        return fetch;
    }
    metamask->getStoredImageAsync(url, [fetch](std::optional<NftSprite> sprite) {
        fetch->sprite = std::move(sprite);
        fetch->done = true;
    });
    return fetch;
}

// A picture that arrives is also stored in the cache.
std::shared_ptr<Fetch> Download(const std::string& url) {
    auto fetch = std::make_shared<Fetch>();
    DownloadNftImage(url, [fetch, url](std::optional<NftSprite> sprite) {
        // Stored before the move below, which would leave nothing to write.
        if (sprite)
            if (auto* metamask = MetamaskController::instance) metamask->storeNFTImage(*sprite, url);
        fetch->sprite = std::move(sprite);
        fetch->done = true;
    });
    return fetch;
}

}  // namespace

// The url is taken by value because the routine outlives the call that started it. Each path that
// runs to its end calls done once.
engine::Routine LoadNftPicture(std::string url, std::function<void(std::optional<NftSprite>)> done) {
    auto cached = ReadCached(url);
    engine::WaitUntil cachedDone(
        [cached] { return cached->done; });  // named: g++ 12 destroys a temporary's captures twice
    co_await cachedDone;
    if (cached->sprite) {
        done(std::move(cached->sprite));
        co_return;
    }
    auto fetched = Download(url);
    engine::WaitUntil fetchedDone(
        [fetched] { return fetched->done; });  // named: g++ 12 destroys a temporary's captures twice
    co_await fetchedDone;
    done(std::move(fetched->sprite));
}

// ---- NFTDisplay ----------------------------------------------------------------

void NFTDisplay::updateUI(bool connected, const std::string& imageUrl, const std::string& label) {
    if (bottomText) {
        bottomText->SetText(label);
        // The label is fully opaque when connected and fades to the dimmed alpha otherwise.
        engine::Tween::Fade(*bottomText, connected ? 1.0f : t::kNftLabelDimmed, t::kNftLabelFade);
    }
    Show(verifiedStatus, connected);
    Show(notConnectedStatus, !connected);
    if (imageUrl.empty()) {
        StopAllRoutines();
        // A stopped routine never reaches its own reset of this flag, and OnEnable would refuse to
        // load while it stays set.
        loading_ = false;
        _imageUrl.clear();
        Show(loadingIcon, false);
        ShowLogo(defaultLogo);
        return;
    }
    // Kept even when inactive, so that OnEnable finds it.
    _imageUrl = imageUrl;
    if (isActiveAndEnabled()) {
        // Ends the load of an earlier address, which could otherwise finish late and replace the
        // newer logo.
        StopAllRoutines();
        StartRoutine(LoadImage(imageUrl));
    }
}

void NFTDisplay::OnEnable() {
    if (!_imageUrl.empty() && !loading_) StartRoutine(LoadImage(_imageUrl));
}

void NFTDisplay::ShowLogo(const Picture& picture) { Put(logo, picture); }

engine::Routine NFTDisplay::LoadImage(std::string url) {
    loading_ = true;
    ShowLogo(defaultLogo);
    Show(loadingIcon, true);
    auto cached = ReadCached(url);
    engine::WaitUntil cachedDone(
        [cached] { return cached->done; });  // named: g++ 12 destroys a temporary's captures twice
    co_await cachedDone;
    if (cached->sprite) {
        currentLogo = cached->sprite->picture();
        currentLogoUrl = url;
        Show(loadingIcon, false);
    }
    // A picture held from an earlier load counts only if it came from this url; one from another
    // address leads to a download.
    if (!currentLogo || currentLogoUrl != url) {
        ShowLogo(defaultLogo);
        Show(loadingIcon, true);
        auto fetched = Download(url);
        engine::WaitUntil fetchedDone(
            [fetched] { return fetched->done; });  // named: g++ 12 destroys a temporary's captures twice
        co_await fetchedDone;
        if (fetched->sprite) {
            currentLogo = fetched->sprite->picture();
            currentLogoUrl = url;
        } else {
            // The default stands in, so currentLogo has a value for the dereference below.
            // Clearing its url lets a later load of the same address try again.
            currentLogo = defaultLogo;
            currentLogoUrl.clear();
        }
        Show(loadingIcon, false);
    }
    // Looked up after the waits, since the wallet may have disconnected meanwhile. Clearing the
    // address stops OnEnable from loading it again; when not connected it stays for the next
    // enable.
    auto* metamask = MetamaskController::instance;
    if (metamask && metamask->connected) {
        ShowLogo(*currentLogo);
        _imageUrl.clear();
    }
    loading_ = false;
}

// ---- the chooser ---------------------------------------------------------------

void ChooseNFTItem::setInfo(const validNFT& nft) {
    _nft = nft;
    nftID = nft.id;
    selected = false;
    Show(outline, false);
    if (idText) idText->SetText(nft.id);
    if (bonusText) bonusText->SetText(fmt::format("{}X BONUS", nft.multiplier));
    Put(NFTIcon, defaultIcon);
    if (isActiveAndEnabled()) Load();
}

void ChooseNFTItem::OnEnable() {
    if (_nft) Load();
}

void ChooseNFTItem::Load() {
    if (!_nft || _nft->image.empty()) return;
    const std::string url = _nft->image;
    // The url was copied first because this destroys the record that held it.
    _nft.reset();  // loaded once
    Show(loadingIcon, true);
    // The row may be destroyed by a new list while the picture is on its way, hence the weak
    // reference.
    StartRoutine(LoadNftPicture(url, [self = engine::WeakRef<ChooseNFTItem>(this)](std::optional<NftSprite> sprite) {
        auto* me = self.get();
        if (!me) return;
        Show(me->loadingIcon, false);
        if (sprite) Put(me->NFTIcon, sprite->picture());
    }));
}

void ChooseNFTItem::select() {
    if (selected) return;
    selected = true;
    Show(outline, true);
    // Undoes the dimming that an earlier choice of another row left on this one.
    if (canvasGroup) engine::Tween::Fade(*canvasGroup, 1.0f, t::kChooserFade);
    if (chooseNFTPopup) chooseNFTPopup->itemSelected(*this);
}

void ChooseNFTItem::unselect() {
    selected = false;
    Show(outline, false);
}

void ChooseNFTPopup::Awake() {
    if (applyBtn)
        ButtonExtensions::AddAction(
            *applyBtn, [this] { apply(); }, true);
}

void ChooseNFTPopup::setInfo(const std::vector<validNFT>& validNFTs) {
    if (applyBtn) applyBtn->SetInteractable(false);
    // Dropped before the rows are destroyed, so neither the selection nor the list points at a
    // dead item.
    selectedNFT = nullptr;
    NFTItems.clear();
    if (!NFTContainer || !NFTPrefab) return;
    for (engine::GameObject* child : NFTContainer->Children()) {
        // Destroyed at the end of the frame; inactive at once, so the layout skips it.
        child->SetActive(false);
        engine::Destroy(child);
    }
    for (const validNFT& nft : validNFTs) {
        ChooseNFTItem& item = NFTPrefab(*NFTContainer);
        item.gameObject().transform().SetLocalScale({1, 1});
        item.gameObject().transform().SetLocalPosition({0, 0});
        item.chooseNFTPopup = this;
        item.setInfo(nft);
        NFTItems.push_back(&item);
    }
}

void ChooseNFTPopup::itemSelected(ChooseNFTItem& item) {
    if (selectedNFT && selectedNFT != &item) selectedNFT->unselect();
    selectedNFT = &item;
    if (applyBtn) applyBtn->SetInteractable(true);
    // With rows A, B and C, choosing B dims A and C; choosing C next unselects B and dims A and B.
    // Rows are compared by id, so one sharing the chosen id is not dimmed.
    for (ChooseNFTItem* other : NFTItems)
        if (other->nftID != item.nftID && other->canvasGroup)
            engine::Tween::Fade(*other->canvasGroup, t::kChooserDimmed, t::kChooserFade);
}

void ChooseNFTPopup::apply() {
    // onApply is read at the press, so it may be set after Awake.
    if (selectedNFT && onApply) onApply(selectedNFT->nftID);
}

}  // namespace Ostrel::Wallet
