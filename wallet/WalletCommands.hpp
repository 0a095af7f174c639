#pragma once
// The wallet's automation command: {"do":"wallet"} reports the balance the
// client holds, what the header shows and the last withdrawal's figures.

#include <vector>

#include "engine/core/Signal.hpp"

namespace engine::automation {
class Registry;
}

namespace wallet {

struct WalletUi;

[[nodiscard]] std::vector<engine::Connection> RegisterWalletCommands(engine::automation::Registry& registry,
                                                                     const WalletUi& ui);

}  // namespace wallet
