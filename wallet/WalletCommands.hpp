#pragma once
// The wallet's automation commands: {"do":"wallet"} reports the balance the
// client holds, what the header shows and the last withdrawal's figures;
// {"do":"nft"} the crypto-wallet connection and the NFT bonus as the player
// sees them.

#include <vector>

#include "engine/core/Signal.hpp"

namespace engine::automation {
class Registry;
}

namespace wallet {

struct WalletUi;
struct NftUi;

[[nodiscard]] std::vector<engine::Connection> RegisterWalletCommands(engine::automation::Registry& registry,
                                                                     const WalletUi& ui, const NftUi& nft);

}  // namespace wallet
