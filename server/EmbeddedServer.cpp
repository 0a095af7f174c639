#include "server/EmbeddedServer.hpp"

#include "server/Config.hpp"
#include "server/HttpService.hpp"
#include "server/Log.hpp"
#include "server/SecretBox.hpp"
#include "server/Sqlite.hpp"
#include "server/SqliteStorage.hpp"
#include "server/WorkerPool.hpp"

#include <httplib.h>

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <thread>

namespace server {
namespace {

constexpr const char* kDatabaseFile = "brightpip-server.db";
constexpr const char* kKeyFile = "credentials.key";
constexpr auto kMaintenanceEvery = std::chrono::seconds(60);

// A kept-alive connection holds its worker until the keep-alive time runs out,
// even after the server stopped listening. Closing the read side of every
// connection accepted on `port` ends them now; answers being written still go out.
void EndKeptAliveConnections(int port) {
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds) return;
    while (dirent* entry = ::readdir(fds)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == ::dirfd(fds)) continue;
        struct stat info {};
        if (::fstat(static_cast<int>(fd), &info) != 0 || !S_ISSOCK(info.st_mode)) continue;
        sockaddr_storage local{}, peer{};
        socklen_t localSize = sizeof local, peerSize = sizeof peer;
        if (::getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &localSize) != 0) continue;
        if (::getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) continue;
        int localPort = -1;
        if (local.ss_family == AF_INET) localPort = ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port);
        if (local.ss_family == AF_INET6) localPort = ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port);
        if (localPort == port) ::shutdown(static_cast<int>(fd), SHUT_RD);
    }
    ::closedir(fds);
}

}  // namespace

struct EmbeddedServer::State {
    std::shared_ptr<const Clock> clock;
    std::unique_ptr<ServerConfig> config;
    std::unique_ptr<SqliteStorage> storage;
    std::unique_ptr<SecretBox> box;
    std::unique_ptr<HttpService> service;
    std::unique_ptr<httplib::Server> http;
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
    if (std::filesystem::create_directories(options_.dataDir, ec))
        std::filesystem::permissions(options_.dataDir, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, ec);
    if (ec) return R::Fail("cannot create the data folder " + options_.dataDir.string() + ": " + ec.message());

    auto state = std::make_unique<State>();
    state->clock = options_.clock ? options_.clock : std::make_shared<SystemClock>();
    auto config = ServerConfig::Load(options_.configDir);
    if (!config) return R::Fail(config.error());
    state->config = std::make_unique<ServerConfig>(std::move(*config));
    if (options_.adjustSettings) options_.adjustSettings(state->config->mutableSettings());

    auto box = SecretBox::OpenOrCreate(options_.dataDir / kKeyFile);
    if (!box) return R::Fail(box.error());
    state->box = std::make_unique<SecretBox>(*box);
    StorageTuning tuning;
    tuning.readConnections = 8;
    auto storage = SqliteStorage::Open(options_.dataDir / kDatabaseFile, tuning);
    if (!storage) return R::Fail(storage.error());
    state->storage = std::move(*storage);

    const bool tls = !options_.tlsCertFile.empty() || !options_.tlsKeyFile.empty();
    if (tls) {
        if (options_.tlsCertFile.empty() || options_.tlsKeyFile.empty())
            return R::Fail("TLS needs both a certificate and a key file");
        auto ssl = std::make_unique<httplib::SSLServer>(options_.tlsCertFile.c_str(), options_.tlsKeyFile.c_str());
        if (!ssl->is_valid()) return R::Fail("cannot load the TLS certificate or key");
        state->http = std::move(ssl);
    } else {
        state->http = std::make_unique<httplib::Server>();
    }
    // Up to one worker per open connection (see WorkerPool); a few stay for quick answers.
    const auto maxThreads = static_cast<std::size_t>(options_.threads > 0 ? options_.threads : 1024);
    const std::size_t minThreads = std::min<std::size_t>(maxThreads, std::max(4u, std::thread::hardware_concurrency()));
    state->http->new_task_queue = [minThreads, maxThreads] { return new WorkerPool(minThreads, maxThreads); };
    state->http->set_keep_alive_max_count(100000);
    state->http->set_keep_alive_timeout(5);
    // The library listens with a backlog of 5, so a burst of new clients waits
    // out SYN retries; the listening socket is caught here to widen it.
    auto listening = std::make_shared<std::atomic<int>>(-1);
    state->http->set_socket_options([listening](int fd) {
        int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listening->store(fd);
    });
    state->http->set_read_timeout(10);
    state->http->set_write_timeout(10);
    state->http->set_tcp_nodelay(true);

    state->service = std::make_unique<HttpService>(*state->config, *state->storage, *state->box, *state->clock,
                                                   StandardFunctions(), tls);
    state->service->Register(*state->http);

    if (options_.port == 0) {
        state->port = state->http->bind_to_any_port(options_.host);
        if (state->port <= 0) return R::Fail("cannot listen on " + options_.host);
    } else {
        if (!state->http->bind_to_port(options_.host, options_.port))
            return R::Fail("cannot listen on " + options_.host + ":" + std::to_string(options_.port));
        state->port = options_.port;
    }
    if (int fd = listening->load(); fd >= 0) ::listen(fd, SOMAXCONN);
    const bool v6 = options_.host.find(':') != std::string::npos;
    state->baseUrl = std::string(tls ? "https" : "http") + "://" + (v6 ? "[" + options_.host + "]" : options_.host) +
                     ":" + std::to_string(state->port);

    State* s = state.get();
    s->listener = std::thread([s] { s->http->listen_after_bind(); });
    // Until the accept loop runs, stop() would find nothing to stop and a
    // Stop() right after Start() would wait for ever on the listener.
    for (int i = 0; i < 2000 && !s->http->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    s->maintenance = std::thread([s] {
        std::unique_lock lock(s->mutex);
        while (!s->wake.wait_for(lock, kMaintenanceEvery, [s] { return s->stopping; })) {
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
    state_->http->stop();
    EndKeptAliveConnections(state_->port);
    if (state_->listener.joinable()) state_->listener.join();
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_all();
    if (state_->maintenance.joinable()) state_->maintenance.join();
    state_->storage->Close();
    log::Info("back end at {} stopped", state_->baseUrl);
    state_.reset();
}

bool EmbeddedServer::Running() const { return state_ != nullptr; }
int EmbeddedServer::Port() const { return state_ ? state_->port : 0; }
std::string EmbeddedServer::BaseUrl() const { return state_ ? state_->baseUrl : std::string(); }

Status EmbeddedServer::Backup(const std::filesystem::path& target) {
    if (!state_) return Fail("the server is not running");
    return state_->storage->Backup(target.string());
}

Result<std::unique_ptr<Storage>> OpenDataFolder(const std::filesystem::path& dataDir) {
    using R = Result<std::unique_ptr<Storage>>;
    const std::filesystem::path file = dataDir / kDatabaseFile;
    std::error_code ec;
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
