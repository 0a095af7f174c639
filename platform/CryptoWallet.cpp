/*
 * Connects a crypto wallet through the browser: a session is asked for over a channel, its page is
 * opened, and the channel is polled until it reports an address, a refusal or an expiry, or time
 * runs out. The connection object owns the wallet, creates it in Update and drives it from there;
 * the wallet's clock is the time passed in, so without regular updates it neither polls nor gives
 * up. Answers come back through callbacks that hold the wallet weakly and carry the attempt's
 * number, so late ones are ignored.
 */
#include "platform/CryptoWallet.hpp"

#include <algorithm>
#include <cctype>

#include "base/log/Log.hpp"
#include "platform/UrlOpener.hpp"

namespace platform {

namespace {
const engine::log::Channel kLog("CryptoWallet");
}

void CryptoWallet::RaiseReady() {
    // A handler may dispose of this object: walk a copy.
    auto handlers = ready_;
    for (auto& h : handlers) h();
}

// Walks a copy for the same reason as RaiseReady.
void CryptoWallet::RaiseFailed(const std::string& why) {
    auto handlers = failed_;
    for (auto& h : handlers) h(why);
}

// Checks the form alone: "0x" and 40 hex digits, 42 characters in all. Upper and lower case are
// both accepted, and a checksum expressed in the case is not verified.
bool IsWalletAddress(const std::string& text) {
    if (text.size() != 42 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
    return std::all_of(text.begin() + 2, text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// One attempt at a time: Starting (asking for a session), Waiting (the page
// is open, polling), then Idle again with an address or a failure.
class BrowserWalletConnection::BrowserWallet final : public CryptoWallet,
                                                     public std::enable_shared_from_this<BrowserWallet> {
public:
    BrowserWallet(WalletSessionChannel& channel, UrlOpener& opener, const BrowserWalletOptions& options)
        : channel_(channel), opener_(opener), options_(options) {}

    void Connect() override {
        if (phase_ != Phase::Idle) {
            kLog.Info("a connection is already on its way");
            return;
        }
        phase_ = Phase::Starting;
        ++attempt_;
        // weak_from_this works only on an object held by a shared_ptr, which is how Update makes
        // it.
        std::weak_ptr<BrowserWallet> self = weak_from_this();
        const int attempt = attempt_;
        channel_.StartSession([self, attempt](std::optional<WalletSessionChannel::Session> session, std::string error) {
            auto me = self.lock();
            // Drops the answer if the wallet is gone, a newer attempt has begun, or this one has
            // already moved on.
            if (!me || me->attempt_ != attempt || me->phase_ != Phase::Starting) return;
            me->Opened(std::move(session), error);
        });
    }

    std::string SelectedAddress() const override { return address_; }

    void Tick(double now) {
        now_ = now;
        if (phase_ != Phase::Waiting) return;
        // Tested before the polling, so a query without an answer cannot hold off the time limit.
        if (now_ >= giveUpAt_) {
            Fail("the wallet did not connect in time");
            return;
        }
        if (querying_ || now_ < nextPoll_) return;
        // Set before the call, so an answer given from inside QuerySession can clear it again.
        querying_ = true;
        nextPoll_ = now_ + options_.pollIntervalSeconds;
        std::weak_ptr<BrowserWallet> self = weak_from_this();
        const int attempt = attempt_;
        channel_.QuerySession(session_, [self, attempt](WalletSessionChannel::Status status) {
            auto me = self.lock();
            // Leaves querying_ alone for an old attempt, as the flag now belongs to the newer one.
            if (!me || me->attempt_ != attempt) return;
            me->querying_ = false;
            if (me->phase_ == Phase::Waiting) me->Heard(status);
        });
    }

private:
    enum class Phase { Idle, Starting, Waiting };

    void Opened(std::optional<WalletSessionChannel::Session> session, const std::string& error) {
        if (!session) {
            Fail(error.empty() ? "no connection session" : error);
            return;
        }
        // Open returns an error text on failure; the attempt then ends before any polling starts.
        if (auto refused = opener_.Open(session->url)) {
            Fail("the browser could not be opened: " + *refused);
            return;
        }
        session_ = session->id;
        phase_ = Phase::Waiting;
        // Both times count from the opening of the page: at 100 s with an interval of 2 s, the
        // first query is due at 102 s.
        giveUpAt_ = now_ + options_.giveUpAfterSeconds;
        nextPoll_ = now_ + options_.pollIntervalSeconds;
    }

    void Heard(const WalletSessionChannel::Status& status) {
        using State = WalletSessionChannel::State;
        switch (status.state) {
            case State::Pending:
                return;
            case State::Unreachable:
                // The server may come back before the player gives up.
                kLog.Info("connection session not reachable: " + status.message);
                return;
            case State::Connected:
                if (!IsWalletAddress(status.address)) {
                    Fail("the server named no valid address");
                    return;
                }
                // Stored in lower case, so one address written in different cases compares equal.
                // A later failed attempt does not clear it.
                address_ = status.address;
                std::transform(address_.begin(), address_.end(), address_.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                phase_ = Phase::Idle;
                RaiseReady();
                return;
            case State::Expired:
                Fail("the connection session expired");
                return;
            case State::Refused:
                Fail(status.message.empty() ? "the wallet refused" : status.message);
                return;
        }
    }

    void Fail(const std::string& why) {
        kLog.Warning("wallet connection failed: " + why);
        // Back to Idle before the handlers run, so one of them may call Connect again at once.
        phase_ = Phase::Idle;
        querying_ = false;
        RaiseFailed(why);
    }

    WalletSessionChannel& channel_;
    UrlOpener& opener_;
    BrowserWalletOptions options_;
    Phase phase_ = Phase::Idle;
    int attempt_ = 0;
    std::string session_;
    std::string address_;
    bool querying_ = false;
    double now_ = 0, nextPoll_ = 0, giveUpAt_ = 0;
};

BrowserWalletConnection::BrowserWalletConnection(WalletSessionChannel& channel, UrlOpener& urlOpener,
                                                 BrowserWalletOptions options)
    : channel_(channel), urlOpener_(urlOpener), options_(options) {}

BrowserWalletConnection::~BrowserWalletConnection() = default;

void BrowserWalletConnection::Initialise() {
    if (wallet_) return;
    ++initialisations_;
    // The wallet object appears at the next Update, as an SDK's does once ready.
    initialising_ = true;
}

CryptoWallet* BrowserWalletConnection::Wallet() { return wallet_.get(); }

void BrowserWalletConnection::Dispose() {
    // Answers still on their way find the object gone and are dropped.
    wallet_.reset();
    // Also cancels an Initialise whose wallet has not been created yet.
    initialising_ = false;
}

void BrowserWalletConnection::Update(double realSeconds) {
    now_ = realSeconds;
    if (initialising_) {
        initialising_ = false;
        // The new wallet is ticked in this same call, so its clock is set before a caller can
        // fetch it and connect.
        wallet_ = std::make_shared<BrowserWallet>(channel_, urlOpener_, options_);
    }
    // Keep the object alive while it runs its handlers.
    if (auto wallet = wallet_) wallet->Tick(now_);
}

}  // namespace platform
