#pragma once
// The NFT bonus on the shell's screens: the NFT page of the "Wallet" screen
// (its entry button hidden while the feature is off), the badge under the
// header's balance, the NFT chooser and the connection error popups, and the
// three cash-out variants of the withdrawal screen; the crypto-wallet
// connection (the browser sign-in through our server) on the controller's
// object. Call it after BuildWalletUi; it links the wallet client, the table's
// paid wins, the statistics and the daily bonus to the controller.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/Fwd.hpp"
#include "platform/Fwd.hpp"

namespace Ostrel::Wallet {
class MetamaskController;
}
namespace platform {
class CryptoWalletConnection;
class WalletSessionChannel;
}  // namespace platform

namespace wallet {

struct WalletUi;

struct NftSetup {
    // The app's persistent data folder ("NFTS" goes under it); empty: the
    // preference store's folder.
    std::filesystem::path dataFolder;
    platform::UrlOpener* urlOpener = nullptr;
    std::string guildLogoBaseUrl;
    // Replaces the browser sign-in (tests); unset: the desktop's.
    std::function<std::unique_ptr<platform::CryptoWalletConnection>(platform::WalletSessionChannel&)> connection;
};

struct NftUi {
    Ostrel::Wallet::MetamaskController* controller = nullptr;
    platform::CryptoWalletConnection* connection = nullptr;
    engine::GameObject* page = nullptr;  // the NFT page
};

NftUi InstallNftBonus(engine::Scene& scene, engine::GameObject& phone, const WalletUi& walletUi, const NftSetup& setup);

}  // namespace wallet
