#pragma once
// The back end as one object: storage, identity pool, functions and the HTTP
// listener on its own threads. The game starts it in-process on 127.0.0.1
// with a fresh port; brightpip-server runs the same object standalone.

#include "server/Clock.hpp"
#include "server/Config.hpp"
#include "server/Result.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace server {

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 0;  // 0: any free port
    std::filesystem::path dataDir;                   // database and key file; created when missing
    // postgresql://...: the database many instances share (each with the same
    // credentials.key in its data folder); empty: SQLite in dataDir.
    std::string database;
    std::optional<std::filesystem::path> configDir;  // replaces built-in configuration files
    std::string tlsCertFile;                         // both set: HTTPS
    std::string tlsKeyFile;
    int threads = 0;  // most HTTP worker threads (one per open connection); 0: 1024
    std::shared_ptr<const Clock> clock;              // default: the system clock
    // Runs on the settings read from server.json before they are used (tests and benchmarks tune limits).
    std::function<void(ServerSettings&)> adjustSettings;
};

class EmbeddedServer {
public:
    explicit EmbeddedServer(ServerOptions options);
    ~EmbeddedServer();
    EmbeddedServer(const EmbeddedServer&) = delete;
    EmbeddedServer& operator=(const EmbeddedServer&) = delete;

    // Opens the database, binds and starts serving; returns the base URL
    // ("http://127.0.0.1:PORT").
    Result<std::string> Start();
    // Stops accepting, lets requests in flight finish, writes what is queued
    // and closes the database. Safe to call twice.
    void Stop();

    bool Running() const;
    int Port() const;
    std::string BaseUrl() const;
    // Serves one connection of an in-process caller on its thread (the fuzz
    // targets feed whole requests this way); closes fd. Only while running.
    void ServeConnection(int fd, const std::string& address, int port);
    // Consistent copy of the database while it serves.
    Status Backup(const std::filesystem::path& target);

private:
    struct State;
    ServerOptions options_;
    std::unique_ptr<State> state_;
};

class Storage;
// The storage of an existing data folder (or of `database`, when named), for
// tools beside a running server.
Result<std::unique_ptr<Storage>> OpenDataFolder(const std::filesystem::path& dataDir, const std::string& database = {});

// Copies the database of a data folder (the server may be running on it).
Status BackupDataFolder(const std::filesystem::path& dataDir, const std::filesystem::path& target);

}  // namespace server
