/*
 * Runs queued jobs on threads that are started as they are needed and leave after an idle spell.
 * One mutex guards the queue, the thread map and the counters, and a worker lets go of it while
 * its job runs. A worker that leaves moves its own handle to finished_, because a thread cannot
 * join itself; the next enqueue or shutdown joins it.
 */
#include "server/WorkerPool.hpp"

namespace server {

WorkerPool::WorkerPool(std::size_t minThreads, std::size_t maxThreads, std::chrono::milliseconds idleExit)
    : min_(minThreads), max_(std::max<std::size_t>(1, std::max(minThreads, maxThreads))), idleExit_(idleExit) {}

WorkerPool::~WorkerPool() { shutdown(); }

void WorkerPool::SpawnLocked() {
    // The caller holds mutex_, so the new thread waits at the top of Work until its handle is in
    // threads_, where it later looks itself up.
    std::thread t([this] { Work(); });
    const auto id = t.get_id();
    threads_.emplace(id, std::move(t));
}

void WorkerPool::enqueue(std::function<void()> job) {
    std::vector<std::thread> reap;
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        reap.swap(finished_);
        // Jobs waiting beyond the idle workers need threads of their own.
        if (jobs_.size() > idle_ && threads_.size() < max_) SpawnLocked();
    }
    wake_.notify_one();
    for (auto& t : reap) t.join();
}

void WorkerPool::Work() {
    std::unique_lock lock(mutex_);
    while (true) {
        if (jobs_.empty()) {
            if (stopping_) break;
            ++idle_;
            const bool woken = wake_.wait_for(lock, idleExit_, [&] { return stopping_ || !jobs_.empty(); });
            --idle_;
            // With a minimum of 2 and 3 idle threads, the first to time out leaves and the others
            // wait again.
            if (!woken && threads_.size() > min_) break;
            continue;
        }
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
    auto self = threads_.find(std::this_thread::get_id());
    if (self != threads_.end()) {
        finished_.push_back(std::move(self->second));
        threads_.erase(self);
    }
    gone_.notify_all();
}

void WorkerPool::shutdown() {
    std::vector<std::thread> done;
    {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        wake_.notify_all();
        gone_.wait(lock, [&] { return threads_.empty(); });
        done.swap(finished_);
    }
    for (auto& t : done) t.join();
}

std::size_t WorkerPool::Threads() const {
    std::lock_guard lock(mutex_);
    return threads_.size();
}

}  // namespace server
