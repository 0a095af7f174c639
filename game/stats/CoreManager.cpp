/*
 * Fetches the player's statistics from the server, caches the latest copy in one process-wide
 * State and passes it to subscribers. Get, submit and resend requests go through CallForCore,
 * which parses the reply, stores it and then runs the caller's success handler, so subscribers are
 * told after the cache is filled. A submit that fails is written to a queue in LocalPrefs and sent
 * again by ResendPending, one entry at a time, when the connection returns, game loading completes
 * or another submit succeeds. Reset clears the state in memory and leaves that stored queue alone.
 */
#include "game/stats/CoreManager.hpp"

#include <memory>
#include <vector>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <random>

#include "base/json/Records.hpp"
#include "common/Framework.hpp"
#include "common/OfflineController.hpp"
#include "common/OstrelCommon.hpp"
#include "common/storage/Debug.hpp"
#include "common/storage/LocalPrefs.hpp"

namespace game::stats {

namespace {

constexpr const char* kTag = "CoreManager";

struct State {
    std::optional<Core> core;
    // Kept for the process, as the class-wide list of subscribers is; a
    // screen that goes away uses Subscribe (its connection) instead.
    std::vector<CoreManager::Callback> kept;
    // Held by pointer so that Reset can put a fresh signal in its place, which leaves the old
    // subscribers behind.
    std::unique_ptr<engine::Signal<void(const Core&)>> connected =
        std::make_unique<engine::Signal<void(const Core&)>>();
    CoreManager::ErrorPopup errorPopup;
    std::function<bool()> isOnline;
    std::function<std::optional<CoreManager::WalletIdentity>()> wallet;
    bool teardownHooked = false;
    // True while a resend waits for its answer; ResendPending returns at once then, so two
    // triggers close together don't send the same entry twice.
    bool resending = false;
    std::vector<engine::Connection> resendTriggers;
};

State& S() {
    static State s;
    return s;
}

// Runs at the start of requests and does its work once until Reset clears the flag. While the
// framework is not installed the flag stays false, so a later request tries again.
void HookTeardown() {
    if (S().teardownHooked || !Ostrel::Framework::Installed()) return;
    S().teardownHooked = true;
    Ostrel::Framework::AtTeardown(&CoreManager::Reset);
    // The queue goes out as soon as the back end can be reached again.
    S().resendTriggers.push_back(
        Ostrel::OfflineController::OnOnlineRestored().Subscribe([] { CoreManager::ResendPending(); }));
    S().resendTriggers.push_back(Ostrel::OstrelCommon::OnGameLoadingComplete().Subscribe([](bool done) {
        if (done) CoreManager::ResendPending();
    }));
}

// ---- the queue of submits not yet sent ----

struct Pending {
    // WriteQueue stores only the result fields and the id of this payload; ResendPending adds the
    // wallet identity anew before each send.
    CoreSubmitPayload payload;
    // Sends that have failed so far, counting the first one made by SubmitCore.
    int attempts = 0;
};

// Loads the queue from storage on each call, so storage is the one source of truth. Text that
// doesn't parse to an array gives an empty queue; a single bad entry is skipped and the others are
// kept.
std::vector<Pending> ReadQueue()
{
    std::vector<Pending> out;
    const std::string text = Ostrel::LocalPrefs::GetString(CoreManager::kPendingKey);
    if (text.empty()) return out;
    boost::system::error_code ec;
    const boost::json::value v = boost::json::parse(text, ec);
    if (ec || !v.is_array()) {
        Ostrel::Debug::Log("pending submits not readable; dropped", Ostrel::LogLevel::Error, kTag);
        return out;
    }
    for (const auto& e : v.as_array()) {
        const auto* o = e.if_object();
        if (!o) continue;
        Pending p;
        const auto* won = o->if_contains("gameWon");
        const auto* moves = o->if_contains("moves");
        const auto* time = o->if_contains("gameTime");
        const auto* id = o->if_contains("requestId");
        const auto* attempts = o->if_contains("attempts");
        // The result fields are required with their exact types; the id and the attempt count may
        // be absent, leaving no id and 0 attempts.
        if (!won || !won->is_bool() || !moves || !moves->is_int64() || !time || !time->is_int64()) continue;
        p.payload.gameWon = won->as_bool();
        p.payload.moves = static_cast<int>(moves->as_int64());
        p.payload.gameTime = static_cast<int>(time->as_int64());
        if (id && id->is_string()) p.payload.requestId = std::string(id->as_string());
        if (attempts && attempts->is_int64()) p.attempts = static_cast<int>(attempts->as_int64());
        out.push_back(std::move(p));
    }
    return out;
}

void WriteQueue(const std::vector<Pending>& queue)
{
    // An empty queue is stored as a missing key rather than as "[]".
    if (queue.empty()) {
        Ostrel::LocalPrefs::DeleteKey(CoreManager::kPendingKey);
        return;
    }
    boost::json::array a;
    for (const Pending& p : queue) {
        boost::json::object o;
        o["gameWon"] = p.payload.gameWon;
        o["moves"] = p.payload.moves;
        o["gameTime"] = p.payload.gameTime;
        if (p.payload.requestId) o["requestId"] = *p.payload.requestId;
        o["attempts"] = p.attempts;
        a.push_back(std::move(o));
    }
    Ostrel::LocalPrefs::SetString(CoreManager::kPendingKey, boost::json::serialize(a));
}

// Ids for submits that come without one: random, so two devices never share.
std::string NewRequestId()
{
    static std::mt19937_64 random{std::random_device{}()};
    static const char* digits = "0123456789abcdef";
    std::string id = "core-";
    // 24 hex digits carry 96 random bits. 16 divides the generator's 2^64 range evenly, so the
    // remainder favours no digit.
    for (int i = 0; i < 24; ++i) id += digits[random() % 16];
    return id;
}

void Enqueue(const CoreSubmitPayload& payload, const std::string& error)
{
    auto queue = ReadQueue();
    // The request id identifies a game's submit, so queueing the same one again leaves the stored
    // entry and its attempt count unchanged.
    for (const Pending& p : queue)
        if (p.payload.requestId == payload.requestId) return;  // already waiting
    Pending p;
    p.payload.gameWon = payload.gameWon;
    p.payload.moves = payload.moves;
    p.payload.gameTime = payload.gameTime;
    p.payload.requestId = payload.requestId;
    // The send that just failed counts as the first attempt.
    p.attempts = 1;
    queue.push_back(std::move(p));
    WriteQueue(queue);
    Ostrel::Debug::Log("submit not sent (" + error + "); kept to send again", Ostrel::LogLevel::Warning, kTag);
}

void ShowError(const char* context, const std::string& message) {
    Ostrel::Debug::Log(std::string(context) + ": " + message, Ostrel::LogLevel::Error, kTag);
    if (S().errorPopup) S().errorPopup(context, message);
}

// Needs a cached core: it is called from CallForCore's success handlers, which run after the core
// is stored.
void NotifySubscribers() {
    // Copies: a subscriber may subscribe again while it runs.
    const Core core = *S().core;
    auto kept = S().kept;
    for (auto& cb : kept)
        if (cb) cb(core);
    S().connected->Emit(core);
}

// Fills in the wallet fields from the provider given to SetWalletIdentity. With no provider, or
// when it returns nothing, the payload stays as it was; an empty nftID is left unset.
template <class P>
void AddWalletIdentity(P& payload) {
    if (!S().wallet) return;
    if (auto id = S().wallet()) {
        payload.walletAddress = id->walletAddress;
        if (!id->nftID.empty()) payload.nftID = id->nftID;
    }
}

// Sends one request and hands the parsed statistics (or the failure) on.
template <class P>
void CallForCore(const P& payload, std::function<void(const Core&)> ok, std::function<void(const std::string&)> fail) {
    HookTeardown();
    Ostrel::OstrelCommon::CallServer(
        Ostrel::ServerRequestType::AWS, CoreManager::lambdaName, payload,
        Ostrel::TextCallback([ok = std::move(ok), fail = std::move(fail)](const Ostrel::Text& error,
                                                                          const Ostrel::Text& reply) {
            // Three failures lead to the same handler: a transport error, a missing reply and a
            // reply that ParseCore refuses. None of them touches the cached core, so the last good
            // statistics stay available.
            if (!Ostrel::IsNullOrEmpty(error)) return fail(*error);
            if (!reply) return fail("no statistics in the reply");
            CoreParse parsed = ParseCore(*reply);
            if (!parsed.core) return fail(parsed.error);
            // Stored before the handler runs, because NotifySubscribers reads the core from the
            // state and not from an argument.
            S().core = std::move(parsed.core);
            ok(*S().core);
        }));
}

}  // namespace

// Fills a local Core and moves it out only once every step has succeeded, so a caller sees either
// a whole record or an error. An empty reply already fails as JSON, while "null" parses and is
// then refused by the object test.
CoreParse ParseCore(std::string_view reply) {
    CoreParse out;
    boost::system::error_code ec;
    boost::json::value value = boost::json::parse(reply, ec);
    if (ec) {
        out.error = "statistics reply is not JSON: " + ec.message();
        return out;
    }
    if (!value.is_object()) {
        out.error = "statistics reply is not a record";
        return out;
    }
    Core core;
    if (auto error = engine::json::ReadValue(value, core)) {
        out.error = "statistics reply not understood: " + *error;
        return out;
    }
    out.core = std::move(core);
    return out;
}

void CoreManager::RequestCore(Callback onResponse, bool asSubscriberOnly) {
    CoreGetPayload payload;
    AddWalletIdentity(payload);
    CallForCore(
        payload,
        [onResponse = std::move(onResponse), asSubscriberOnly](const Core& core) {
            // A callback that GetCore has just added to the kept list is reached by
            // NotifySubscribers; calling it here too would run it twice for one reply.
            if (onResponse && !asSubscriberOnly) onResponse(core);
            NotifySubscribers();
        },
        [](const std::string& error) { ShowError(kGetContext, error); });
}

// Without forceRefresh this sends no request: a cached core is handed over before the call
// returns, and with none cached the callback isn't run now. If it subscribed, it hears of the next
// core that arrives.
void CoreManager::GetCore(Callback callback, bool subscribe, bool forceRefresh) {
    if (subscribe && callback) S().kept.push_back(callback);
    if (!S().core && !forceRefresh) return;
    if (!forceRefresh) {
        if (callback) callback(*S().core);
        return;
    }
    RequestCore(std::move(callback), subscribe);
}

engine::Connection CoreManager::Subscribe(Callback callback) { return S().connected->Connect(std::move(callback)); }

// Refreshes the cache quietly: a failure is logged as a warning and doesn't open the error popup,
// unlike RequestCore.
void CoreManager::UpdateCore()
{
    CoreGetPayload payload;
    AddWalletIdentity(payload);
    CallForCore(
        payload, [](const Core&) { NotifySubscribers(); },
        [](const std::string& error) {
            Ostrel::Debug::Log(std::string(kGetContext) + " in the background: " + error, Ostrel::LogLevel::Warning,
                               kTag);
        });
}

void CoreManager::SubmitCore(const CoreSubmitPayload& submitted, Callback onResponse, std::function<void()> onQueued)
{
    CoreSubmitPayload payload = submitted;
    // The id is fixed before the first send, and the failure handler captures the same payload, so
    // the queued copy carries the id the server may already have seen.
    if (!payload.requestId || payload.requestId->empty()) payload.requestId = NewRequestId();
    AddWalletIdentity(payload);
    CallForCore(
        payload,
        [onResponse = std::move(onResponse)](const Core& core) {
            if (onResponse) onResponse(core);
            NotifySubscribers();
            // A successful submit shows that the server answers, so waiting entries go out now.
            ResendPending();
        },
        [payload, onQueued = std::move(onQueued)](const std::string& error) {
            Enqueue(payload, error);
            if (onQueued) onQueued();
        });
}

void CoreManager::ResendPending()
{
    // The queue is sent strictly one entry at a time from the front; each finished entry starts
    // the next through the handlers below.
    if (S().resending || !IsOnline()) return;
    auto queue = ReadQueue();
    if (queue.empty()) return;
    S().resending = true;
    CoreSubmitPayload payload = queue.front().payload;
    AddWalletIdentity(payload);
    const auto id = payload.requestId;
    // Settles the entry that was sent and returns true when it has left the queue. The flag is
    // cleared first, or the ResendPending call that follows would return at once.
    auto forget = [id](bool sent, const std::string& error) {
        S().resending = false;
        // Read again because submits may have been queued while the request was under way; the
        // entry is found by id, not by position.
        auto q = ReadQueue();
        auto it = std::find_if(q.begin(), q.end(), [&](const Pending& p) { return p.payload.requestId == id; });
        if (it == q.end()) return false;
        // With a limit of 3, a new entry starts at 1; the first failed resend makes it 2 and keeps
        // it, the second makes it 3 and drops it.
        if (!sent && ++it->attempts < kMaxSendAttempts) {
            WriteQueue(q);
            return false;
        }
        if (!sent)
            Ostrel::Debug::Log("submit dropped after " + std::to_string(it->attempts) + " attempts: " + error,
                               Ostrel::LogLevel::Error, kTag);
        q.erase(it);
        WriteQueue(q);
        return true;
    };
    CallForCore(
        payload,
        [forget](const Core&) {
            forget(true, {});
            NotifySubscribers();
            ResendPending();
        },
        [forget](const std::string& error) {
            // One failure ends this round; the next trigger tries again.
            if (forget(false, error)) ResendPending();
        });
}

std::size_t CoreManager::pendingSubmits() { return ReadQueue().size(); }

// The callback runs only after a non-empty answer; a failure goes to the error popup instead. The
// cached core is not changed, so a new name shows up there with a later fetch.
void CoreManager::SetName(const std::string& playerName, std::function<void()> callback) {
    HookTeardown();
    CoreSetNamePayload payload;
    payload.name = playerName;
    Ostrel::OstrelCommon::CallServer(
        Ostrel::ServerRequestType::AWS, lambdaName, payload,
        Ostrel::TextCallback([callback = std::move(callback)](const Ostrel::Text& error, const Ostrel::Text& reply) {
            if (!Ostrel::IsNullOrEmpty(error)) return ShowError(kSetNameContext, *error);
            if (!reply || reply->empty()) return ShowError(kSetNameContext, "no answer to the name change");
            if (callback) callback();
        }));
}

void CoreManager::FetchForStartup(std::function<void(const std::string& error)> done) {
    CoreGetPayload payload;
    AddWalletIdentity(payload);
    // Both handlers need the one callback and only one of them will use it, so they share it
    // instead of each holding its own.
    auto shared = std::make_shared<std::function<void(const std::string&)>>(std::move(done));
    CallForCore(
        payload,
        [shared](const Core&) {
            NotifySubscribers();
            if (*shared) (*shared)(std::string());
        },
        [shared](const std::string& error) {
            // An empty string tells the caller of success, so a failure without text gets a
            // message of its own.
            if (*shared) (*shared)(error.empty() ? std::string("statistics fetch failed") : error);
        });
}

const std::optional<Core>& CoreManager::core() { return S().core; }

std::size_t CoreManager::subscriberCount() { return S().kept.size() + S().connected->size(); }

void CoreManager::SetErrorPopup(ErrorPopup popup) { S().errorPopup = std::move(popup); }

void CoreManager::SetOnlineCheck(std::function<bool()> isOnline) { S().isOnline = std::move(isOnline); }

// A check set through SetOnlineCheck takes the place of OfflineController's answer.
bool CoreManager::IsOnline() { return S().isOnline ? S().isOnline() : Ostrel::OfflineController::IsOnline(); }

void CoreManager::SetWalletIdentity(std::function<std::optional<WalletIdentity>()> identity) {
    S().wallet = std::move(identity);
}

void CoreManager::Reset() {
    State& s = S();
    s.core.reset();
    s.kept.clear();
    s.connected = std::make_unique<engine::Signal<void(const Core&)>>();
    s.errorPopup = {};
    s.isOnline = {};
    s.wallet = {};
    // Lets the next request register the teardown and the resend triggers again, since the
    // connections are dropped below.
    s.teardownHooked = false;
    s.resending = false;
    s.resendTriggers.clear();
}

// Reports a loss with the step and time counts from the getters, or 0 where one isn't set. When
// offline it returns before SubmitCore, so nothing is queued.
void CoreManager::submitGameLost() {
    if (!IsOnline()) return;
    CoreSubmitPayload payload;
    payload.gameWon = false;
    payload.moves = getStepCount ? getStepCount() : 0;
    payload.gameTime = getTimeCount ? getTimeCount() : 0;
    SubmitCore(payload, {});
}

}  // namespace game::stats
