#pragma once
// A throwaway PostgreSQL cluster for one test process: initdb and pg_ctl on a
// fresh folder, reachable only over a Unix socket in that folder, trust
// authentication for one user. initdb refuses to run as root, so under root
// the cluster belongs to the system's postgres user (or nobody). Started on
// first use; a small guard process stops it (pg_ctl, by the postmaster's pid
// file) and removes its folder as soon as the test process ends, however it ends.

#include "server/Postgres.hpp"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace server::testing {

struct PgClusterOptions {
    bool durable = false;  // fsync as in production (benchmarks); tests skip it
    int maxConnections = 200;
};

class PgCluster {
public:
    static constexpr const char* kBin = "/usr/lib/postgresql/15/bin";
    static constexpr const char* kUser = "brightpip";
    using Options = PgClusterOptions;

    // The cluster of this process, started on first use; nullptr (and `error`) when it cannot start.
    static PgCluster* Shared(std::string* error = nullptr, Options options = {}) {
        static std::mutex mutex;
        static PgCluster* shared = nullptr;
        static std::string failure;
        std::lock_guard lock(mutex);
        if (!shared && failure.empty()) {
            auto* cluster = new PgCluster();
            failure = cluster->Start(options);
            if (failure.empty()) {
                shared = cluster;
                std::atexit([] { shared->Stop(); });
            } else {
                delete cluster;
            }
        }
        if (error) *error = failure;
        return shared;
    }

    // A URI of a new, empty database of this cluster.
    std::string FreshDatabase() {
        static std::atomic<int> counter{0};
        const std::string name = "t" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
        auto admin = pg::Connection::Open(Uri("postgres"));
        if (!admin) return {};
        // The name is ours (digits and letters), not outside input.
        const std::string create = "CREATE DATABASE " + name;
        if (!(*admin)->Exec(create.c_str())) return {};
        return Uri(name);
    }

    // Stops the server (dropping every connection) and starts it again on the same data.
    bool Restart() { return Run({Bin("pg_ctl"), "-D", (dir_ / "data").string(), "-m", "fast", "-w", "restart"}) == 0; }

    std::string Uri(const std::string& database) const {
        return "postgresql://" + std::string(kUser) + "@/" + database + "?host=" + dir_.string();
    }
    const std::filesystem::path& dir() const { return dir_; }

    // The guard sees its pipe close and stops the cluster; also what happens when this process dies.
    void Stop() {
        if (guard_ <= 0) return;
        ::close(guardPipe_);
        int status = 0;
        while (::waitpid(guard_, &status, 0) < 0 && errno == EINTR) {
        }
        guard_ = -1;
        dir_.clear();
    }

private:
    static std::string Bin(const char* name) { return std::string(kBin) + "/" + name; }

    // Runs a program as the cluster's owner and waits; its output goes to the
    // cluster's log. Everything is made ready before the fork: the child only makes system calls.
    int Run(const std::vector<std::string>& argv) const {
        const std::string logPath = (dir_ / "tools.log").string();
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        const pid_t child = ::fork();
        if (child < 0) return -1;
        if (child == 0) {
            const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (log >= 0) {
                ::dup2(log, 1);
                ::dup2(log, 2);
            }
            if (::chdir(dir_.c_str()) != 0) ::_exit(126);
            if (owner_) {
                if (::setgroups(0, nullptr) != 0 || ::setgid(owner_->gid) != 0 || ::setuid(owner_->uid) != 0)
                    ::_exit(126);
            }
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string Start(const Options& options) {
        if (!std::filesystem::exists(Bin("initdb"))) return std::string("no PostgreSQL 15 in ") + kBin;
        char pattern[] = "/tmp/brightpip-pg-XXXXXX";
        if (!::mkdtemp(pattern)) return "cannot make a folder for the cluster";
        dir_ = pattern;
        if (::geteuid() == 0) {
            for (const char* name : {"postgres", "nobody"}) {
                if (passwd* pw = ::getpwnam(name)) {
                    owner_ = Owner{pw->pw_uid, pw->pw_gid};
                    break;
                }
            }
            if (!owner_) return "running as root and no user to own the cluster";
            if (::chown(dir_.c_str(), owner_->uid, owner_->gid) != 0) return "cannot hand the folder over";
        }
        ::chmod(dir_.c_str(), 0700);
        const std::string data = (dir_ / "data").string();
        if (Run({Bin("initdb"), "-D", data, "-U", kUser, "-A", "trust", "-E", "UTF8", "--locale=C", "--no-sync"}) != 0)
            return "initdb failed: " + Log();
        std::string settings = "-k " + dir_.string() +
                               " -c listen_addresses='' -c max_connections=" + std::to_string(options.maxConnections);
        if (!options.durable) settings += " -c fsync=off -c synchronous_commit=off -c full_page_writes=off";
        if (Run({Bin("pg_ctl"), "-D", data, "-l", (dir_ / "server.log").string(), "-o", settings, "-w", "start"}) != 0)
            return "pg_ctl start failed: " + Log();
        return StartGuard();
    }

    // A shell that waits for end of input on a pipe only this process holds
    // (close-on-exec: the servers a test starts do not inherit it), then stops
    // the cluster. Only system calls run between fork and exec.
    std::string StartGuard() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return "cannot make the guard's pipe";
        const std::string script = "read line; '" + Bin("pg_ctl") + "' -D '" + (dir_ / "data").string() +
                                   "' -m immediate -w stop >/dev/null 2>&1; rm -rf '" + dir_.string() + "'";
        guard_ = ::fork();
        if (guard_ < 0) return "cannot start the guard";
        if (guard_ == 0) {
            ::dup2(fds[0], 0);  // dup2 clears close-on-exec on the copy
            ::setsid();         // a terminal's ^C reaches the tests, not the guard
            if (owner_ && (::setgroups(0, nullptr) != 0 || ::setgid(owner_->gid) != 0 || ::setuid(owner_->uid) != 0))
                ::_exit(126);
            ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[0]);
        guardPipe_ = fds[1];
        return {};
    }

    std::string Log() const {
        std::string out;
        for (const char* name : {"tools.log", "server.log"}) {
            std::ifstream in(dir_ / name);
            out += std::string(std::istreambuf_iterator<char>(in), {});
        }
        return out;
    }

    struct Owner {
        uid_t uid;
        gid_t gid;
    };
    std::filesystem::path dir_;
    std::optional<Owner> owner_;
    pid_t guard_ = -1;
    int guardPipe_ = -1;
};

}  // namespace server::testing
