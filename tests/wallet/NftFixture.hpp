#pragma once
// The NFT bonus on the wallet's world: the real shell and wallet client
// against the real server over loopback, through the relay, which can put a
// chosen NFT block into every wallet reply or answer the connect requests
// from a script.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Recording.hpp"
#include "tests/wallet/WalletFixture.hpp"
#include "wallet/MetamaskController.hpp"
#include "wallet/NftUi.hpp"

namespace wallettest {

// Game configurations with the feature on and off (the stages as the server's).
inline const std::string kNftOn = R"({"awsQualifier":"live","httpQualifier":"live","metamaskEnabled":true})";
inline const std::string kNftOff = R"({"awsQualifier":"live","httpQualifier":"live","metamaskEnabled":false})";

// A PNG of the given size in one colour (premultiplied ARGB).
std::string SolidPng(int width, int height, std::uint32_t argb);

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
