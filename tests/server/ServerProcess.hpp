#pragma once
// brightpip-server as a child process of the test, its output read back line
// by line; stopped by its pid.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace server::testing {

// brightpip-server as a child process, its first output line read back.
class ServerProcess {
public:
    explicit ServerProcess(std::vector<std::string> args) {
        int out[2];
        if (::pipe(out) != 0) return;
        // Made before the fork: the child may only make async-signal-safe calls.
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(BRIGHTPIP_SERVER_EXE));
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // a test that dies takes its servers with it
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            ::execv(BRIGHTPIP_SERVER_EXE, argv.data());
            ::_exit(127);
        }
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
