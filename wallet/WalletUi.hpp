#pragma once
// The wallet on the shell's screens: the balance pill in the header, the coin
// layer, the welcome and info screens, the "Wallet" and "Withdraw" screens
// (registered with the navigator), and the wallet client on its own object
// (for the start-up sequence's first wave). The composition root calls it
// after BuildShell; the table's paid wins reach it through WalletHooks.

#include <memory>

#include "engine/Fwd.hpp"
#include "game/Fwd.hpp"
#include "platform/Fwd.hpp"
namespace Ostrel::Wallet {
class JuiceSpawner;
class OstrelWalletController;
class WalletDisplay;
class WithdrawScreen;
}  // namespace Ostrel::Wallet

namespace shell {
class TransitionsController;
}

namespace wallet {

struct WalletUi {
    Ostrel::Wallet::OstrelWalletController* controller = nullptr;
    Ostrel::Wallet::WalletDisplay* display = nullptr;
    Ostrel::Wallet::JuiceSpawner* spawner = nullptr;
    Ostrel::Wallet::WithdrawScreen* withdraw = nullptr;
    engine::GameObject* walletScreen = nullptr;
};

// `phone` is the 1080 x 1920 layout holding "Screens" and "Header".
WalletUi BuildWalletUi(engine::Scene& scene, engine::GameObject& phone, shell::TransitionsController& navigator,
                       platform::UrlOpener* urlOpener);

// The table's view of the wallet: paid wins, coins and the header count.
std::shared_ptr<game::WalletHooks> MakeWalletHooks();

}  // namespace wallet
