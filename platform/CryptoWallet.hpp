#pragma once
// The crypto-wallet connection: initialise it, wait for its wallet object,
// ask that object to connect (the player approves in their wallet) and read
// the approved address once it reports ready.
//
// On the desktop the wallet is the browser wallet the player already uses:
// Connect asks our server for a one-time session, opens the session's page in
// the system browser (the page has the wallet sign in) and then asks the
// server, at most once per poll interval of the caller's real clock, how the
// session stands. Everything runs on the caller's thread: answers of the
// session channel arrive between frames, and Update drives the polling.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class UrlOpener;

// The server side of a browser sign-in.
class WalletSessionChannel {
public:
    struct Session {
        std::string id;
        std::string url;  // the page the browser opens
    };
    enum class State { Pending, Connected, Expired, Refused, Unreachable };
    struct Status {
        State state = State::Pending;
        std::string address;  // Connected only
        std::string message;  // why, for Refused and Unreachable
    };

    virtual ~WalletSessionChannel() = default;
    // `done` runs once, later: the session, or none and the error text.
    virtual void StartSession(std::function<void(std::optional<Session>, std::string error)> done) = 0;
    virtual void QuerySession(const std::string& id, std::function<void(Status)> done) = 0;
};

// The wallet object: what a connection attempt produced.
class CryptoWallet {
public:
    virtual ~CryptoWallet() = default;
    // Starts an approval; it ends in one ready or one failed notification.
    virtual void Connect() = 0;
    // The approved address, lower case; empty before the first approval.
    virtual std::string SelectedAddress() const = 0;

    // Handlers stay for the object's life (it dies with Dispose).
    void OnReady(std::function<void()> handler) { ready_.push_back(std::move(handler)); }
    void OnFailed(std::function<void(const std::string& why)> handler) { failed_.push_back(std::move(handler)); }

protected:
    void RaiseReady();
    void RaiseFailed(const std::string& why);

private:
    std::vector<std::function<void()>> ready_;
    std::vector<std::function<void(const std::string&)>> failed_;
};

class CryptoWalletConnection {
public:
    virtual ~CryptoWalletConnection() = default;
    // May be called again after Dispose: a fresh wallet object follows.
    virtual void Initialise() = 0;
    // Null until the connection is ready for use, and after Dispose.
    virtual CryptoWallet* Wallet() = 0;
    virtual void Dispose() = 0;
    // Once per frame, with the real clock (seconds, unaffected by time scale).
    virtual void Update(double realSeconds) = 0;
};

// "0x" and 40 hex digits.
bool IsWalletAddress(const std::string& text);

struct BrowserWalletOptions {
    double pollIntervalSeconds = 1.0;
    // An approval not finished by then fails (the player never came back).
    double giveUpAfterSeconds = 180.0;
};

class BrowserWalletConnection final : public CryptoWalletConnection {
public:
    BrowserWalletConnection(WalletSessionChannel& channel, UrlOpener& urlOpener, BrowserWalletOptions options = {});
    ~BrowserWalletConnection() override;

    void Initialise() override;
    CryptoWallet* Wallet() override;
    void Dispose() override;
    void Update(double realSeconds) override;

    int initialisations() const { return initialisations_; }

private:
    class BrowserWallet;
    WalletSessionChannel& channel_;
    UrlOpener& urlOpener_;
    BrowserWalletOptions options_;
    std::shared_ptr<BrowserWallet> wallet_;
    bool initialising_ = false;
    double now_ = 0;
    int initialisations_ = 0;
};

}  // namespace platform
