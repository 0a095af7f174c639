#pragma once
// brightpip-server as a child process of the test, its output read back line
// by line; stopped by its pid.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/common/fixtures/ChildProcess.hpp"

namespace server::testing {

// brightpip-server as a child process, its first output line read back.
class ServerProcess {
public:
    explicit ServerProcess(std::vector<std::string> args) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        testchild::Options child{{BRIGHTPIP_SERVER_EXE}};
        child.argv.insert(child.argv.end(), args.begin(), args.end());
        child.out = out[1];
        pid_ = testchild::Start(std::move(child));
        ::close(out[1]);
        output_ = ::fdopen(out[0], "r");
    }
    ~ServerProcess() {
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (output_) std::fclose(output_);
    }
    // The base URL from the "listening on URL" line; empty when the server did not start.
    std::string Url() {
        const std::string prefix = "listening on ";
        for (std::string line = ReadLine(); !line.empty(); line = ReadLine())
            if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
        return {};
    }
    std::string ReadLine() {
        char line[512] = {};
        if (!output_ || !std::fgets(line, sizeof line, output_)) return {};
        std::string text = line;
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }
    // Exit status after the signal, or -1.
    int StopWith(int signal) {
        ::kill(pid_, signal);
        return Wait();
    }
    pid_t Pid() const { return pid_; }
    int Wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        waited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    FILE* output_ = nullptr;
    bool waited_ = false;
};

}  // namespace server::testing
