#pragma once
// Runs outside programs by argument vector (never through a shell), so no
// text of ours can change what runs.

#include <string>
#include <vector>

namespace platform {

class CommandRunner {
public:
    virtual ~CommandRunner() = default;
    // Runs argv[0] (looked up on PATH) and waits for it; its exit status, or
    // -1 when it could not be started or was killed.
    virtual int Run(const std::vector<std::string>& argv) = 0;
    // Replaces this process with argv[0] (an absolute path); returns only on failure.
    virtual void Exec(const std::vector<std::string>& argv) = 0;
};

class PosixCommandRunner final : public CommandRunner {
public:
    int Run(const std::vector<std::string>& argv) override;
    void Exec(const std::vector<std::string>& argv) override;
};

}  // namespace platform
