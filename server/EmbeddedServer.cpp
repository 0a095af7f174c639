/*
 * Assembles the back end from its parts and runs it on two threads, one serving HTTP and one doing
 * periodic maintenance. Start builds everything in a local State and moves it into state_ only
 * once both threads exist, so a start that returns an error leaves the object stopped and can be
 * tried again. Stop takes it down in order: HTTP first, then maintenance, then storage. A null
 * state_ means not running, and the accessors and Backup test for it. The two free functions at
 * the end work on a data folder without a server object.
 */
#include "server/EmbeddedServer.hpp"

#include "server/Config.hpp"
#include "server/HttpFront.hpp"
#include "server/HttpService.hpp"
#include "server/Log.hpp"
#include "server/PgStorage.hpp"
#include "server/SecretBox.hpp"
#include "server/Sqlite.hpp"
#include "server/SqliteStorage.hpp"

#include <httplib.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <thread>

#include <unistd.h>

namespace server {
namespace {

constexpr const char* kDatabaseFile = "brightpip-server.db";
constexpr const char* kKeyFile = "credentials.key";
constexpr auto kMaintenanceEvery = std::chrono::seconds(60);

}  // namespace

// Members are destroyed in reverse order: http goes before the service its callback points to, and
// the service before the box, storage, config and clock it was built on. Both threads must be
// joined before that, because destroying a joinable std::thread ends the process.
struct EmbeddedServer::State {
    std::shared_ptr<const Clock> clock;
    std::unique_ptr<ServerConfig> config;
    std::unique_ptr<SqlStorage> storage;
    std::unique_ptr<SecretBox> box;
    std::unique_ptr<HttpService> service;
    std::unique_ptr<HttpFront> http;
    std::thread listener;
    std::thread maintenance;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    int port = 0;
    std::string baseUrl;
};

EmbeddedServer::EmbeddedServer(ServerOptions options) : options_(std::move(options)) {}

EmbeddedServer::~EmbeddedServer() { Stop(); }

Result<std::string> EmbeddedServer::Start() {
    using R = Result<std::string>;
    if (state_) return R::Fail("the server is already running");
    if (options_.dataDir.empty()) return R::Fail("the server needs a data folder");
    std::error_code ec;
    // create_directories returns true only when it made the folder, so only a new one is narrowed
    // to its owner; an existing folder keeps its mode. Either call reports failure through ec,
    // checked below.
    if (std::filesystem::create_directories(options_.dataDir, ec))
        std::filesystem::permissions(options_.dataDir, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, ec);
    if (ec) return R::Fail("cannot create the data folder " + options_.dataDir.string() + ": " + ec.message());

    auto state = std::make_unique<State>();
    state->clock = options_.clock ? options_.clock : std::make_shared<SystemClock>();
    auto config = ServerConfig::Load(options_.configDir);
    if (!config) return R::Fail(config.error());
    if (auto checked = config->CheckNotifications(state->clock->NowMs()); !checked) return R::Fail(checked.error());
    state->config = std::make_unique<ServerConfig>(std::move(*config));
    // Runs before the limits, payouts and service below read the settings, so a change made here
    // reaches them all.
    if (options_.adjustSettings) options_.adjustSettings(state->config->mutableSettings());

    auto box = SecretBox::OpenOrCreate(options_.dataDir / kKeyFile);
    if (!box) return R::Fail(box.error());
    state->box = std::make_unique<SecretBox>(*box);
    if (!options_.database.empty()) {
        auto storage = PgStorage::Open(options_.database, PgTuning{});
        if (!storage) return R::Fail(storage.error());
        state->storage = std::move(*storage);
    } else {
        StorageTuning tuning;
        tuning.readConnections = 8;
        auto storage = SqliteStorage::Open(options_.dataDir / kDatabaseFile, tuning);
        if (!storage) return R::Fail(storage.error());
        state->storage = std::move(*storage);
    }

    // One file name alone already turns tls on and then fails the check, so a half-configured
    // server refuses to start instead of quietly serving plain HTTP.
    const bool tls = !options_.tlsCertFile.empty() || !options_.tlsKeyFile.empty();
    if (tls && (options_.tlsCertFile.empty() || options_.tlsKeyFile.empty()))
        return R::Fail("TLS needs both a certificate and a key file");
    const ServerSettings& settings = state->config->settings();
    const ConnectionSettings& c = settings.connections;
    // Fractions survive and the result is at least one millisecond: 2.5 gives 2500 ms, 0 or a
    // negative value gives 1 ms.
    auto seconds = [](double s) {
        return std::chrono::milliseconds(static_cast<std::int64_t>(std::max(0.001, s) * 1000));
    };
    // Settings are clamped before the cast to an unsigned type, where -1 would become a huge
    // limit. Zero workers is passed on as it is, since HttpFront then falls back to
    // maxConnections.
    FrontLimits limits;
    limits.maxConnections = static_cast<std::size_t>(std::max(1, c.maxOpen));
    limits.workers = static_cast<std::size_t>(std::max(0, options_.threads));
    limits.perAddress = static_cast<std::size_t>(std::max(1, c.perAddress));
    limits.reserve = static_cast<std::size_t>(std::max(0, c.reserve));
    limits.requestDeadline = seconds(c.requestSeconds);
    limits.keepAlive = seconds(c.keepAliveSeconds);
    limits.maxBodyBytes = static_cast<std::uint64_t>(std::max<std::int64_t>(0, settings.maxRequestBytes));
    limits.unlimitedAddresses = settings.trustedProxies;

    auto payouts = wallet::MakePayoutProvider(state->config->settings().wallet);
    if (!payouts) return R::Fail(payouts.error());
    if ((*payouts)->IsSandbox())
        log::Warning("payouts go to the sandbox provider: withdrawals are marked paid and no real sats are sent");
    state->service = std::make_unique<HttpService>(*state->config, *state->storage, *state->box, *state->clock,
                                                   StandardFunctions(), tls, std::move(*payouts));
    HttpService* service = state->service.get();
    state->http = std::make_unique<HttpFront>(
        limits, [service](const httplib::Request& req, httplib::Response& res) { service->FillError(req, res); });
    if (tls && !state->http->UseTls(options_.tlsCertFile, options_.tlsKeyFile))
        return R::Fail("cannot load the TLS certificate or key");
    // Routes are in place before Bind, because clients can connect from the moment the socket
    // listens, even before the listener thread reaches Serve.
    state->service->Register(*state->http);

    state->port = state->http->Bind(options_.host, options_.port);
    if (state->port <= 0) return R::Fail("cannot listen on " + options_.host + ":" + std::to_string(options_.port));
    // A colon marks an IPv6 literal, which needs brackets so that its own colons do not run into
    // the port: ::1 with port 8080 becomes [::1]:8080.
    const bool v6 = options_.host.find(':') != std::string::npos;
    state->baseUrl = std::string(tls ? "https" : "http") + "://" + (v6 ? "[" + options_.host + "]" : options_.host) +
                     ":" + std::to_string(state->port);

    // The threads keep this raw pointer. Moving the unique_ptr into state_ below does not move the
    // State itself, so it stays valid until Stop resets it.
    State* s = state.get();
    s->listener = std::thread([s] { s->http->Serve(); });
    s->maintenance = std::thread([s] {
        std::unique_lock lock(s->mutex);
        // wait_for returns false when the interval passes with stopping unset, which leads to
        // Maintain, and true once stopping is set, which ends the thread. The first maintenance
        // therefore comes 60 seconds after the start.
        while (!s->wake.wait_for(lock, kMaintenanceEvery, [s] { return s->stopping; })) {
            // Maintain runs unlocked so that Stop can set the flag meanwhile; the predicate is
            // tested again before the next sleep.
            lock.unlock();
            s->service->Maintain();
            lock.lock();
        }
    });
    state_ = std::move(state);
    log::Info("back end serving at {} (data in {})", state_->baseUrl, options_.dataDir.string());
    return R::Ok(state_->baseUrl);
}

void EmbeddedServer::Stop() {
    if (!state_) return;
    // Idle connections close; every request already arriving or running is answered.
    state_->http->Stop();
    if (state_->listener.joinable()) state_->listener.join();
    {
        // Setting the flag under the mutex keeps it from falling between the maintenance thread's
        // predicate check and its sleep, where the notification would be lost.
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_all();
    if (state_->maintenance.joinable()) state_->maintenance.join();
    // Closed only after both threads are joined, since requests and maintenance work on the
    // storage.
    state_->storage->Close();
    log::Info("back end at {} stopped", state_->baseUrl);
    state_.reset();
}

bool EmbeddedServer::Running() const { return state_ != nullptr; }
int EmbeddedServer::Port() const { return state_ ? state_->port : 0; }
std::string EmbeddedServer::BaseUrl() const { return state_ ? state_->baseUrl : std::string(); }

void EmbeddedServer::ServeConnection(int fd, const std::string& address, int port) {
    if (state_)
        state_->http->ServeConnection(fd, address, port);
    else
        ::close(fd);
}

Status EmbeddedServer::Backup(const std::filesystem::path& target) {
    if (!state_) return Fail("the server is not running");
    return state_->storage->Backup(target.string());
}

Result<std::unique_ptr<Storage>> OpenDataFolder(const std::filesystem::path& dataDir, const std::string& database) {
    using R = Result<std::unique_ptr<Storage>>;
    if (!database.empty()) {
        auto storage = PgStorage::Open(database, PgTuning{1});
        if (!storage) return R::Fail(storage.error());
        return R::Ok(std::move(*storage));
    }
    const std::filesystem::path file = dataDir / kDatabaseFile;
    std::error_code ec;
    // A missing file is an error here, while Start opens the same path unchecked.
    if (!std::filesystem::exists(file, ec)) return R::Fail("no database in " + dataDir.string());
    StorageTuning tuning;
    tuning.readConnections = 1;
    auto storage = SqliteStorage::Open(file, tuning);
    if (!storage) return R::Fail(storage.error());
    return R::Ok(std::move(*storage));
}

Status BackupDataFolder(const std::filesystem::path& dataDir, const std::filesystem::path& target) {
    const std::filesystem::path file = dataDir / kDatabaseFile;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return Fail("no database in " + dataDir.string());
    auto db = sqlite::Database::Open(file, true);
    if (!db) return Fail(db.error());
    std::filesystem::path partial = target;
    // The copy grows beside the target, b.db.partial for b.db, and is renamed once complete, so a
    // failed copy leaves an earlier backup at target untouched.
    partial += ".partial";
    std::filesystem::remove(partial, ec);
    if (auto s = (*db)->BackupTo(partial); !s) {
        std::filesystem::remove(partial, ec);
        return s;
    }
    std::filesystem::rename(partial, target, ec);
    if (ec) return Fail("cannot move the backup into place: " + ec.message());
    return Ok();
}

}  // namespace server
