#pragma once
// nginx as the HTTP load balancer in front of several brightpip-server
// instances: its configuration written to a fresh folder, one loopback port,
// round robin over the back ends, each request's back end in its access log.
// Runs in the foreground as one process and is stopped by its pid.

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/fixtures/ChildProcess.hpp"

namespace server::testing {

// A loopback port free at the moment of asking.
inline int FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

class Balancer {
public:
    static constexpr const char* kNginx = "/usr/sbin/nginx";

    // `backends`: host:port of each instance.
    Balancer(const std::filesystem::path& dir, const std::vector<std::string>& backends) : dir_(dir) {
        std::filesystem::create_directories(dir_);
        port_ = FreeLoopbackPort();
        std::ostringstream conf;
        conf << "daemon off;\nmaster_process off;\npid " << (dir_ / "nginx.pid").string() << ";\n"
             << "error_log " << (dir_ / "error.log").string() << " warn;\n"
             << "events { worker_connections 4096; }\n"
             << "http {\n"
             << "  log_format upstream '$status $upstream_addr';\n"
             << "  access_log " << (dir_ / "access.log").string() << " upstream;\n";
        for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
            conf << "  " << temp << "_temp_path " << (dir_ / temp).string() << ";\n";
        conf << "  upstream instances {\n";
        for (const std::string& b : backends) conf << "    server " << b << " max_fails=1 fail_timeout=30s;\n";
        conf << "    keepalive 64;\n  }\n"
             << "  server {\n    listen 127.0.0.1:" << port_ << ";\n"
             << "    client_max_body_size 8m;\n"
             << "    location / {\n"
             << "      proxy_pass http://instances;\n"
             << "      proxy_http_version 1.1;\n"
             << "      proxy_set_header Connection \"\";\n"
             // The signature covers the Host header: it must reach the instance as the client sent it.
             << "      proxy_set_header Host $http_host;\n"
             << "      proxy_set_header X-Forwarded-For $proxy_add_x_forwarded_for;\n"
             // A request that reached an instance is never sent to a second one (it may have
             // been carried out); one that could not be sent goes to the next.
             << "      proxy_next_upstream error timeout;\n"
             << "      proxy_connect_timeout 2s;\n"
             << "      proxy_read_timeout 60s;\n"
             << "    }\n  }\n}\n";
        std::ofstream(dir_ / "nginx.conf") << conf.str();
        pid_ = testchild::Start({{kNginx, "-p", dir_.string() + "/", "-c", (dir_ / "nginx.conf").string(), "-e",
                                  (dir_ / "error.log").string()}});
        // Ready once it accepts.
        for (int i = 0; i < 200 && !Accepting(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~Balancer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Balancer(const Balancer&) = delete;
    Balancer& operator=(const Balancer&) = delete;

    bool Accepting() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port_));
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return ok;
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string Errors() const {
        std::ifstream in(dir_ / "error.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Requests answered with `status`, by the back end that answered them (from the access log).
    std::map<std::string, int> AnsweredBy(int status) const {
        std::map<std::string, int> out;
        std::ifstream in(dir_ / "access.log");
        for (std::string line; std::getline(in, line);) {
            const std::size_t space = line.find(' ');
            if (space == std::string::npos || line.substr(0, space) != std::to_string(status)) continue;
            // A request tried on a dead instance first names both; the last one answered.
            std::string upstream = line.substr(space + 1);
            if (const std::size_t comma = upstream.rfind(", "); comma != std::string::npos)
                upstream = upstream.substr(comma + 2);
            out[upstream]++;
        }
        return out;
    }

private:
    std::filesystem::path dir_;
    int port_ = -1;
    pid_t pid_ = -1;
};

}  // namespace server::testing
