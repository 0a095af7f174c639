#pragma once
// The NFT bonus on the wallet's world: the real shell and wallet client
// against the real server over loopback, through the relay, which can put a
// chosen NFT block into every wallet reply or answer the connect requests
// from a script.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Recording.hpp"
#include "shell/GameplayBridge.hpp"
#include "tests/wallet/WalletFixture.hpp"
#include "wallet/MetamaskController.hpp"
#include "wallet/NftUi.hpp"

namespace wallettest {

// Game configurations with the feature on and off (the stages as the server's).
inline const std::string kNftOn = R"({"awsQualifier":"live","httpQualifier":"live","metamaskEnabled":true})";
inline const std::string kNftOff = R"({"awsQualifier":"live","httpQualifier":"live","metamaskEnabled":false})";

// A PNG of the given size in one colour (premultiplied ARGB).
std::string SolidPng(int width, int height, std::uint32_t argb);

// The game screen in the wallet's world, with the wallet's paid wins.
class TableHost {
public:
    // The options with the game screen added to the shell they build.
    WalletWorldOptions Around(WalletWorldOptions options);
    // Opens the game screen and deals `order` (the deck order a deal consumes).
    void Deal(WalletWorld& w, const std::vector<int>& order);
    // Two quick taps on the card, as a player sends it home.
    void DoubleTap(WalletWorld& w, int card);
    // The identity order with the aces of spades and hearts on top of
    // tableau piles 1 and 2.
    static std::vector<int> TwoAcesUp();
    game::Table& table();

    std::shared_ptr<shell::GameplayBridge> bridge;
};

class NftWorld {
public:
    explicit NftWorld(WalletWorldOptions options = {});

    // Installs the NFT bonus under this game configuration and lets it start.
    void Install(const std::string& config = kNftOn, wallet::NftSetup setup = {});
    // From now on every wallet reply carries this "nft" block (JSON text).
    void ServeNft(std::string block);
    // The connect requests answered by the relay: a session, then `status`
    // (a JSON object) for every status question.
    void ScriptSession(const std::string& statusJson);
    // Lobby → the header's wallet → the NFT page, as a player taps.
    void OpenNftPage();

    Ostrel::Wallet::MetamaskController& metamask() { return *nft.controller; }
    platform::RecordingUrlOpener& opener() { return w.h.framework().device().urlOpener; }

    WalletWorld w;
    std::filesystem::path data;
    wallet::NftUi nft;

private:
    // Read on the relay's thread.
    struct Status {
        std::mutex mutex;
        std::string json;
    };
    std::shared_ptr<Status> status_ = std::make_shared<Status>();
    bool scripted_ = false;
};

}  // namespace wallettest
