#pragma once
// The HTTP server's workers. The HTTP library serves each connection on one
// thread until the connection has been idle for the keep-alive time, so a
// fixed pool stalls as soon as more clients keep connections open than there
// are threads. This pool grows to `maxThreads` when every worker is busy and
// lets extra threads go after a quiet spell.

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace server {

class WorkerPool final : public httplib::TaskQueue {
public:
    WorkerPool(std::size_t minThreads, std::size_t maxThreads,
               std::chrono::milliseconds idleExit = std::chrono::seconds(30));
    ~WorkerPool() override;

    void enqueue(std::function<void()> job) override;
    // Runs what is queued, then joins every thread.
    void shutdown() override;

    std::size_t Threads() const;

private:
    void Work();
    void SpawnLocked();

    const std::size_t min_;
    const std::size_t max_;
    const std::chrono::milliseconds idleExit_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable gone_;
    std::deque<std::function<void()>> jobs_;
    std::map<std::thread::id, std::thread> threads_;
    std::vector<std::thread> finished_;  // exited on their own; joined later
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace server
