#pragma once
// A real development chain for tests: tests/chain/start-chain.js runs ganache
// on 127.0.0.1 (npm packages from scripts/bootstrap), deploys our test
// collection and serves a test browser wallet. One chain per test program,
// started on first use and stopped by pid when the program ends. Also: the
// server's NFT settings for that chain, and headless Chromium opening the
// connect page with the test wallet in it.

#include "server/Config.hpp"
#include "tests/common/fixtures/ChildProcess.hpp"

#include <httplib.h>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace chaintest {

#ifndef BRIGHTPIP_CHAIN_DIR
#error "BRIGHTPIP_CHAIN_DIR must name tests/chain (the CMake of a test using this fixture sets it)"
#endif

// A child process in its own throwaway folder, stopped by pid.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { Stop(); }

    // Starts `argv` with stdout into a pipe (when `pipeOut`) and stderr into `logFile`.
    // The child dies with the test process, however that ends.
    bool Start(const std::vector<std::string>& argv, const std::filesystem::path& logFile, bool pipeOut) {
        int out[2] = {-1, -1};
        if (pipeOut && ::pipe2(out, O_CLOEXEC) != 0) return false;
        const int logFd = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (logFd < 0) {
            for (int fd : out)
                if (fd >= 0) ::close(fd);
            return false;
        }
        testchild::Options child(argv);
        child.in = testchild::kNull;
        child.out = pipeOut ? out[1] : logFd;
        child.err = logFd;
        pid_ = testchild::Start(std::move(child));
        ::close(logFd);
        if (pipeOut) {
            ::close(out[1]);
            out_ = out[0];
        }
        if (pid_ < 0) {
            pid_ = -1;
            return false;
        }
        return true;
    }

    // The first line the child writes, within `timeout`; empty when none came.
    std::string FirstLine(std::chrono::milliseconds timeout) {
        std::string line;
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{out_, POLLIN, 0};
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(1, left.count()))) <= 0) continue;
            char c;
            if (::read(out_, &c, 1) != 1) break;
            if (c == '\n') return line;
            line.push_back(c);
        }
        return {};
    }

    bool Exited() {
        if (pid_ <= 0) return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return true;
        }
        return false;
    }

    void Stop() {
        if (out_ >= 0) ::close(out_);
        out_ = -1;
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 50 && !Exited(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
};

inline std::filesystem::path ThrowawayFolder(const std::string& tag) {
    static int counter = 0;
    auto dir = std::filesystem::temp_directory_path() /
               ("brightpip-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

inline std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Chain {
public:
    // The program's chain, started on first use.
    static Chain& Shared() {
        static Chain chain;
        return chain;
    }

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& RpcUrl() const { return rpcUrl_; }
    std::int64_t ChainId() const { return chainId_; }
    const std::string& Contract() const { return contract_; }                    // lower case
    const std::string& Account(std::size_t i) const { return accounts_.at(i); }  // lower case, unlocked
    // The test wallet's script, for NftSettings::testWalletScript.
    std::string WalletScript() const { return walletUrl_ + "/provider.js"; }

    // A JSON-RPC call to the chain: the result, or an error text.
    boost::json::value Rpc(const std::string& method, boost::json::array params, std::string* error = nullptr) const {
        httplib::Client client(rpcUrl_);
        client.set_read_timeout(std::chrono::seconds(20));
        boost::json::object call{{"jsonrpc", "2.0"}, {"id", 1}, {"method", method}, {"params", std::move(params)}};
        auto r = client.Post("/", boost::json::serialize(call), "application/json");
        std::string why;
        boost::json::value out;
        if (!r) {
            why = "no answer from the chain";
        } else {
            boost::system::error_code ec;
            auto v = boost::json::parse(r->body, ec);
            if (ec || !v.is_object())
                why = "not JSON-RPC: " + r->body;
            else if (auto* e = v.as_object().if_contains("error"))
                why = boost::json::serialize(*e);
            else if (auto* res = v.as_object().if_contains("result"))
                out = *res;
        }
        if (error) *error = why;
        return out;
    }

    // The deployer mints `tokenId` to `to`; true when the chain took it.
    bool Mint(const std::string& to, std::uint64_t tokenId) const {
        return Send(accounts_.at(0), "40c10f19" + Word(to) + Word(tokenId));  // mint(address,uint256)
    }
    // `from` (an account of the chain) gives `tokenId` to `to`.
    bool Transfer(const std::string& from, const std::string& to, std::uint64_t tokenId) const {
        return Send(from, "23b872dd" + Word(from) + Word(to) + Word(tokenId));  // transferFrom(address,address,uint256)
    }
    // personal_sign of `message` by an account of the chain, as a wallet answers it.
    std::string Sign(const std::string& account, const std::string& message) const {
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string hex = "0x";
        for (unsigned char c : message) {
            hex.push_back(kDigits[c >> 4]);
            hex.push_back(kDigits[c & 15]);
        }
        auto v = Rpc("eth_sign", boost::json::array{account, hex});
        return v.is_string() ? std::string(v.as_string()) : std::string();
    }

    ~Chain() {
        child_.Stop();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

private:
    Chain() {
        folder_ = ThrowawayFolder("chain");
        const std::string dir = BRIGHTPIP_CHAIN_DIR;
        if (!std::filesystem::exists(dir + "/node_modules/ganache") ||
            !std::filesystem::exists(dir + "/node_modules/solc")) {
            error_ = "tests/chain/node_modules lacks ganache or solc: run scripts/bootstrap";
            return;
        }
        if (!child_.Start({"node", dir + "/start-chain.js"}, folder_ / "chain.log", true)) {
            error_ = "node did not start (scripts/bootstrap installs it)";
            return;
        }
        const std::string line = child_.FirstLine(std::chrono::seconds(90));
        boost::system::error_code ec;
        auto v = boost::json::parse(line, ec);
        if (line.empty() || ec || !v.is_object()) {
            error_ = "the chain did not come up: " + ReadText(folder_ / "chain.log");
            return;
        }
        const auto& o = v.as_object();
        rpcUrl_ = std::string(o.at("rpcUrl").as_string());
        walletUrl_ = std::string(o.at("walletUrl").as_string());
        contract_ = std::string(o.at("contract").as_string());
        chainId_ = o.at("chainId").as_int64();
        for (const auto& a : o.at("accounts").as_array()) accounts_.emplace_back(a.as_string());
    }

    static std::string Word(std::uint64_t n) {
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string out(64, '0');
        for (int i = 63; n != 0; --i, n >>= 4) out[i] = kDigits[n & 15];
        return out;
    }
    static std::string Word(const std::string& address) { return std::string(24, '0') + address.substr(2); }

    bool Send(const std::string& from, const std::string& data) const {
        std::string error;
        auto hash = Rpc("eth_sendTransaction",
                        boost::json::array{boost::json::object{
                            {"from", from}, {"to", contract_}, {"data", "0x" + data}, {"gas", "0x493e0"}}},
                        &error);
        if (!hash.is_string()) return false;
        auto receipt = Rpc("eth_getTransactionReceipt", boost::json::array{hash});
        return receipt.is_object() && receipt.as_object().at("status") == "0x1";
    }

    std::filesystem::path folder_;
    Child child_;
    std::string error_;
    std::string rpcUrl_, walletUrl_, contract_;
    std::int64_t chainId_ = 0;
    std::vector<std::string> accounts_;
};

// The server's NFT settings for the chain: its collection "brightpip" counts
// `multiplier` times, images from a fixed pattern, the test wallet on the page.
inline server::NftSettings NftSettings(const Chain& chain, double multiplier = 1.5) {
    server::NftSettings s;
    s.nodeUrl = chain.RpcUrl();
    s.chainId = chain.ChainId();
    s.rpcTimeoutMs = 3000;
    s.cacheSeconds = 30;
    s.collections.push_back(
        {"brightpip", chain.Contract(), multiplier, true, "https://nft.example/images/{id}.png", ""});
    s.testWalletScript = chain.WalletScript();
    return s;
}

// Headless Chromium on the connect page `connectUrl` with the test wallet
// reporting account `account` and signing with `signer` (-1: the same).
// Runs until `done()` holds or `timeout` passes, then stops the browser by
// pid; answers whether `done()` held. `log` gets the browser's output.
inline bool ConnectInBrowser(const std::string& connectUrl, int account, const std::function<bool()>& done,
                             std::chrono::milliseconds timeout = std::chrono::seconds(60), int signer = -1,
                             std::string* log = nullptr) {
    const auto profile = ThrowawayFolder("chromium");
    std::string url = connectUrl + "#account=" + std::to_string(account);
    if (signer >= 0) url += "&signer=" + std::to_string(signer);
    std::vector<std::string> argv{"chromium",
                                  "--headless",
                                  "--disable-gpu",
                                  "--disable-quic",
                                  "--no-first-run",
                                  "--disable-background-networking",
                                  "--disable-component-update",
                                  "--disable-sync",
                                  "--enable-logging=stderr",
                                  "--user-data-dir=" + profile.string()};
    if (::geteuid() == 0) argv.push_back("--no-sandbox");
    argv.push_back(url);
    bool held = false;
    {
        Child browser;
        if (browser.Start(argv, profile / "browser.log", false)) {
            const auto until = std::chrono::steady_clock::now() + timeout;
            while (!(held = done()) && std::chrono::steady_clock::now() < until && !browser.Exited())
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (!held) held = done();
        }
    }
    if (log) *log = ReadText(profile / "browser.log");
    std::error_code ec;
    std::filesystem::remove_all(profile, ec);
    return held;
}

}  // namespace chaintest
